/*
 * Turns movie, series, channel and cast records into the plain cards that a card view paints. The
 * content and channel models keep a list plus a vector of positions into it, while the two cast
 * models show their list as it stands. Setters swap the data inside a model reset, and card()
 * builds a fresh card at each call, so a mark changed inside a record shows at the next read.
 */
#include "views/contents/card_models.h"

#include "blocs/content/grid_rules.h"

QVariant CardModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // Each role builds a whole card to read one field; a row whose record is null yields an empty
    // string here, not an invalid variant.
    switch (role) {
    case Qt::DisplayRole:
        return card(index.row()).title;
    case IdRole:
        return card(index.row()).id;
    case ImageRole:
        return card(index.row()).imageUrl;
    default:
        return {};
    }
}

void ContentCardModel::setRows(const ContentModelList &contents, std::vector<int> rows, bool movies)
{
    beginResetModel();
    m_contents = contents;
    m_rows = std::move(rows);
    m_movies = movies;
    endResetModel();
}

int ContentCardModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

ContentModelPtr ContentCardModel::record(int row) const
{
    if (row < 0 || row >= int(m_rows.size()))
        return nullptr;
    // With rows {4, 7}, row 1 gives entry 7 of the list. value() returns a null pointer when the
    // stored position lies outside the list.
    return m_contents.value(m_rows[size_t(row)]);
}

Card ContentCardModel::card(int row) const
{
    Card card;
    const ContentModelPtr r = record(row);
    if (!r)
        return card;
    card.id = r->id.toString();
    card.title = r->title.toString();
    card.imageUrl = r->icon.toString();
    card.liked = r->liked;
    card.showRating = true;
    card.ratingText = GridRules::ratingText(r->rating.toString());
    // Series keep progress 0, so no bar is painted for them.
    if (m_movies) {
        card.progress = r->progress;
        card.progressTenths = true;
    }
    return card;
}

void ContentCardModel::refreshMarks()
{
    // An empty list has no last index to name in the signal.
    if (!m_rows.empty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1));
}

void ChannelCardModel::setRows(const ChannelModelList &channels, std::vector<int> rows)
{
    beginResetModel();
    m_channels = channels;
    m_rows = std::move(rows);
    endResetModel();
}

int ChannelCardModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

ChannelModelPtr ChannelCardModel::record(int row) const
{
    if (row < 0 || row >= int(m_rows.size()))
        return nullptr;
    return m_channels.value(m_rows[size_t(row)]);
}

Card ChannelCardModel::card(int row) const
{
    Card card;
    const ChannelModelPtr r = record(row);
    if (!r)
        return card;
    card.id = r->id.toString();
    card.title = r->title.toString();
    card.imageUrl = r->icon.toString();
    card.liked = r->liked;
    return card;
}

void CastCardModel::setCast(const CastModelList &cast)
{
    beginResetModel();
    m_cast = cast;
    endResetModel();
}

int CastCardModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_cast.size());
}

Card CastCardModel::card(int row) const
{
    Card card;
    // A null entry still counts as a row and gives a blank card.
    if (row < 0 || row >= m_cast.size() || !m_cast[row])
        return card;
    card.id = m_cast[row]->id;
    card.title = m_cast[row]->name;
    card.imageUrl = m_cast[row]->icon;
    return card;
}

void CastMovieCardModel::setMovies(const CastMovieModelList &movies)
{
    beginResetModel();
    m_movies = movies;
    endResetModel();
}

int CastMovieCardModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_movies.size());
}

Card CastMovieCardModel::card(int row) const
{
    Card card;
    if (row < 0 || row >= m_movies.size() || !m_movies[row])
        return card;
    card.id = m_movies[row]->id;
    card.title = m_movies[row]->title;
    card.imageUrl = m_movies[row]->icon;
    return card;
}
