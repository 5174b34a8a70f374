#include "blocs/content/title_index.h"

#include "blocs/content/grid_rules.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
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

namespace {
constexpr QChar separator(u'\x1f');
}

void TitleIndex::append(const QString &folded)
{
    if (m_starts.empty())
        m_starts.push_back(0);
    QString clean = folded;
    clean.replace(separator, QLatin1Char(' '));
    m_text += clean;
    m_text += separator;
    m_starts.push_back(int(m_text.size()));
    quint64 prefix = 0;
    for (int i = 0; i < 4; ++i)
        prefix = (prefix << 16) | (i < clean.size() ? clean[i].unicode() : 0);
    m_prefix.push_back(prefix);
}

bool TitleIndex::rowContains(int row, QStringView needle) const
{
    return foldedTitle(row).contains(needle);
}

void TitleIndex::finish()
{
    if (m_starts.empty())
        m_starts.push_back(0);
    // the A-Z order once, so sorting by title later compares integers
    std::vector<int> order(m_prefix.size());
    std::iota(order.begin(), order.end(), 0);
    const auto less = [this](int a, int b) {
        if (m_prefix[size_t(a)] != m_prefix[size_t(b)])
            return m_prefix[size_t(a)] < m_prefix[size_t(b)];
        return foldedTitle(a).compare(foldedTitle(b)) < 0;
    };
    std::sort(order.begin(), order.end(), less);
    m_rank.assign(order.size(), 0);
    int rank = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && less(order[i - 1], order[i]))
            ++rank;
        m_rank[size_t(order[i])] = rank;
    }
}

namespace {

// Position of the next `c` in t[from, end), or end.
qsizetype findChar(const char16_t *t, qsizetype from, qsizetype end, char16_t c)
{
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi16(short(c));
    for (; i + 8 <= end; i += 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + i));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(block, wanted));
        if (mask)
            return i + (__builtin_ctz(unsigned(mask)) >> 1);
    }
#endif
    for (; i < end; ++i) {
        if (t[i] == c)
            return i;
    }
    return end;
}

} // namespace

// One pass over the whole buffer: the first character is compared in a tight loop, the rest
// only where it matches; a hit jumps to the next title.
std::vector<int> TitleIndex::scan(QStringView needle) const
{
    std::vector<int> rows;
    const qsizetype m = needle.size();
    const qsizetype n = m_text.size();
    if (m == 0 || n == 0)
        return rows;
    const char16_t *t = reinterpret_cast<const char16_t *>(m_text.constData());
    const char16_t *q = reinterpret_cast<const char16_t *>(needle.utf16());
    const char16_t first = q[0];
    size_t row = 0;
    qsizetype i = 0;
    const qsizetype last = n - m + 1; // a match must start before this
    while (i < last) {
        i = findChar(t, i, last, first);
        if (i >= last)
            break;
        if (m > 1 && std::memcmp(t + i + 1, q + 1, size_t(m - 1) * sizeof(char16_t)) != 0) {
            ++i;
            continue;
        }
        while (m_starts[row + 1] <= i)
            ++row;
        rows.push_back(int(row));
        i = m_starts[row + 1];
    }
    return rows;
}

TitleIndex::TitleIndex(const ContentModelList &contents)
{
    const size_t n = size_t(contents.size());
    m_starts.reserve(n + 1);
    m_prefix.reserve(n);
    m_text.reserve(qsizetype(n) * 24);
    m_added.reserve(n);
    m_rating.reserve(n);
    for (const auto &record : contents) {
        if (!record) {
            append(QString());
            m_added.push_back(0);
            m_rating.push_back(0);
            continue;
        }
        append(record->title.toString().toLower());
        m_added.push_back(GridRules::addedValue(record->added.toString()));
        m_rating.push_back(GridRules::ratingValue(record->rating.toString()));
    }
    finish();
    m_all.resize(n);
    std::iota(m_all.begin(), m_all.end(), 0);
    remember(contents, m_data, m_first, m_last);
}

TitleIndex::TitleIndex(const ChannelModelList &channels)
{
    const size_t n = size_t(channels.size());
    m_starts.reserve(n + 1);
    m_prefix.reserve(n);
    m_text.reserve(qsizetype(n) * 24);
    for (const auto &record : channels)
        append(record ? record->title.toString().toLower() : QString());
    m_added.assign(n, 0);
    m_rating.assign(n, 0);
    finish();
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
    // A longer text that holds the previous one can only match a subset of its rows; narrowing
    // pays when that subset is small, else one scan of the buffer is quicker.
    const bool narrow = m_hasLast && folded.contains(m_lastQuery) && m_lastRows.size() * 8 < size_t(size());
    std::vector<int> rows;
    if (narrow) {
        rows.reserve(m_lastRows.size());
        for (int row : m_lastRows) {
            if (rowContains(row, folded))
                rows.push_back(row);
        }
    } else if (!folded.contains(separator)) {
        rows = scan(folded);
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
