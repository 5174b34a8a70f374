#include "blocs/content/title_index.h"

#include "blocs/content/grid_rules.h"

#include <numeric>

namespace {

template <typename List>
void remember(const List &list, const void *&data, const void *&first, const void *&last)
{
    data = list.constData();
    first = list.isEmpty() ? nullptr : list.first().get();
    last = list.isEmpty() ? nullptr : list.last().get();
}

template <typename List>
bool same(const List &list, int size, const void *data, const void *first, const void *last)
{
    if (list.size() != size)
        return false;
    if (list.isEmpty())
        return true;
    return list.constData() == data && list.first().get() == first && list.last().get() == last;
}

} // namespace

TitleIndex::TitleIndex(const ContentModelList &contents)
{
    const size_t n = size_t(contents.size());
    m_titles.reserve(n);
    m_added.reserve(n);
    m_rating.reserve(n);
    for (const auto &record : contents) {
        if (!record) {
            m_titles.emplace_back();
            m_added.push_back(0);
            m_rating.push_back(0);
            continue;
        }
        m_titles.push_back(record->title.toString().toLower());
        m_added.push_back(GridRules::addedValue(record->added.toString()));
        m_rating.push_back(GridRules::ratingValue(record->rating.toString()));
    }
    m_all.resize(n);
    std::iota(m_all.begin(), m_all.end(), 0);
    remember(contents, m_data, m_first, m_last);
}

TitleIndex::TitleIndex(const ChannelModelList &channels)
{
    const size_t n = size_t(channels.size());
    m_titles.reserve(n);
    for (const auto &record : channels)
        m_titles.push_back(record ? record->title.toString().toLower() : QString());
    m_added.assign(n, 0);
    m_rating.assign(n, 0);
    m_all.resize(n);
    std::iota(m_all.begin(), m_all.end(), 0);
    remember(channels, m_data, m_first, m_last);
}

bool TitleIndex::matches(const ContentModelList &contents) const
{
    return same(contents, size(), m_data, m_first, m_last);
}

bool TitleIndex::matches(const ChannelModelList &channels) const
{
    return same(channels, size(), m_data, m_first, m_last);
}

const std::vector<int> &TitleIndex::search(const QString &query)
{
    if (query.isEmpty())
        return m_all;
    const QString folded = query.toLower();
    if (m_hasLast && folded == m_lastQuery)
        return m_lastRows;
    // A longer text that holds the previous one can only match a subset of its rows.
    const bool narrow = m_hasLast && folded.contains(m_lastQuery);
    std::vector<int> rows;
    if (narrow) {
        rows.reserve(m_lastRows.size());
        for (int row : m_lastRows) {
            if (m_titles[size_t(row)].contains(folded))
                rows.push_back(row);
        }
    } else {
        for (size_t row = 0; row < m_titles.size(); ++row) {
            if (m_titles[row].contains(folded))
                rows.push_back(int(row));
        }
    }
    m_lastQuery = folded;
    m_lastRows = std::move(rows);
    m_hasLast = true;
    return m_lastRows;
}

namespace {
template <typename List>
TitleIndex &shared(const List &list)
{
    static TitleIndex cache[3];
    static int next = 0;
    for (auto &entry : cache) {
        if (entry.size() > 0 && entry.matches(list))
            return entry;
    }
    if (list.isEmpty()) {
        static TitleIndex empty;
        empty = TitleIndex(list);
        return empty;
    }
    TitleIndex &slot = cache[next];
    next = (next + 1) % 3;
    slot = TitleIndex(list);
    return slot;
}
} // namespace

TitleIndex &sharedTitleIndex(const ContentModelList &contents)
{
    return shared(contents);
}

TitleIndex &sharedTitleIndex(const ChannelModelList &channels)
{
    return shared(channels);
}
