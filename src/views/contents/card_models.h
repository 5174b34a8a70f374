#pragma once

#include "models/cast_model.h"
#include "models/cast_movie_model.h"
#include "models/channel_model.h"
#include "models/content_model.h"

#include <QAbstractListModel>
#include <QString>

#include <vector>

// One card as the card views paint it.
struct Card {
    QString id;
    QString title;
    QString imageUrl;
    bool liked = false;
    bool showRating = false;
    QString ratingText;
    double progress = 0;     // bar along the bottom when above 0
    bool progressTenths = false; // the bar covers whole tenths
};

// Cards built on demand from shared records: a list of 100,000 titles costs one row index each.
class CardModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles { IdRole = Qt::UserRole + 1, ImageRole };
    using QAbstractListModel::QAbstractListModel;
    virtual Card card(int row) const = 0;
    QVariant data(const QModelIndex &index, int role) const override;
};

// Movies or series, through a row list into the state's list.
class ContentCardModel : public CardModel
{
    Q_OBJECT
public:
    using CardModel::CardModel;
    void setRows(const ContentModelList &contents, std::vector<int> rows, bool movies);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    Card card(int row) const override;
    ContentModelPtr record(int row) const;
    // Marks changed in place: repaint without a reset.
    void refreshMarks();

private:
    ContentModelList m_contents;
    std::vector<int> m_rows;
    bool m_movies = true;
};

class ChannelCardModel : public CardModel
{
    Q_OBJECT
public:
    using CardModel::CardModel;
    void setRows(const ChannelModelList &channels, std::vector<int> rows);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    Card card(int row) const override;
    ChannelModelPtr record(int row) const;

private:
    ChannelModelList m_channels;
    std::vector<int> m_rows;
};

class CastCardModel : public CardModel
{
    Q_OBJECT
public:
    using CardModel::CardModel;
    void setCast(const CastModelList &cast);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    Card card(int row) const override;

private:
    CastModelList m_cast;
};

class CastMovieCardModel : public CardModel
{
    Q_OBJECT
public:
    using CardModel::CardModel;
    void setMovies(const CastMovieModelList &movies);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    Card card(int row) const override;

private:
    CastMovieModelList m_movies;
};
