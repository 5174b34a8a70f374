#include "blocs/content/title_index.h"

#include "blocs/content/grid_rules.h"

#include <algorithm>
#include <cstring>
#include <string_view>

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

// Bit of a lower-case ASCII letter or digit in a row's letter mask; -1 for anything else.
int letterBit(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return c - u'a';
    if (c >= u'0' && c <= u'9')
        return 26 + (c - u'0');
    return -1;
}

bool isLatin1(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() > 0xff)
            return false;
    }
    return true;
}

} // namespace

void TitleIndex::append(const QString &folded)
{
    if (m_starts.empty())
        m_starts.push_back(0);
    QString clean = folded;
    clean.replace(separator, QLatin1Char(' '));
    if (!m_isWide && !isLatin1(clean)) {
        // The first title beyond Latin-1 moves the whole buffer to UTF-16.
        m_wide = QString::fromLatin1(m_narrow);
        m_narrow = QByteArray();
        m_isWide = true;
    }
    if (m_isWide) {
        m_wide += clean;
        m_wide += separator;
        m_starts.push_back(int(m_wide.size()));
    } else {
        for (QChar c : clean)
            m_narrow += char(c.unicode());
        m_narrow += char(separator.unicode());
        m_starts.push_back(int(m_narrow.size()));
    }
    quint64 prefix = 0;
    for (int i = 0; i < 4; ++i)
        prefix = (prefix << 16) | (i < clean.size() ? clean[i].unicode() : 0);
    m_prefix.push_back(prefix);
    quint64 letters = 0;
    for (QChar c : clean) {
        if (const int bit = letterBit(c.unicode()); bit >= 0)
            letters |= quint64(1) << bit;
    }
    m_letters.push_back(letters);
}

int TitleIndex::compareRows(int a, int b) const
{
    const qsizetype aStart = m_starts[size_t(a)], aSize = m_starts[size_t(a) + 1] - aStart - 1;
    const qsizetype bStart = m_starts[size_t(b)], bSize = m_starts[size_t(b) + 1] - bStart - 1;
    if (m_isWide)
        return QStringView(m_wide).mid(aStart, aSize).compare(QStringView(m_wide).mid(bStart, bSize));
    // Latin-1 bytes compare unsigned, in the same order as their code points.
    return std::string_view(m_narrow.constData() + aStart, size_t(aSize))
        .compare(std::string_view(m_narrow.constData() + bStart, size_t(bSize)));
}

void TitleIndex::finish()
{
    if (m_starts.empty())
        m_starts.push_back(0);
    m_narrow.squeeze();
    m_wide.squeeze();
    // the A-Z order once, so sorting by title later compares integers
    std::vector<int> order(m_prefix.size());
    std::iota(order.begin(), order.end(), 0);
    const auto less = [this](int a, int b) {
        if (m_prefix[size_t(a)] != m_prefix[size_t(b)])
            return m_prefix[size_t(a)] < m_prefix[size_t(b)];
        return compareRows(a, b) < 0;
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

qsizetype findChar(const char *t, qsizetype from, qsizetype end, char c)
{
    if (from >= end)
        return end;
    const void *hit = std::memchr(t + from, c, size_t(end - from));
    return hit ? static_cast<const char *>(hit) - t : end;
}

} // namespace

// One pass over the whole buffer: the first character is compared in a tight loop, the rest
// only where it matches; a hit jumps to the next title.
template <typename Char>
void TitleIndex::scan(const Char *t, qsizetype n, const Char *q, qsizetype m, std::vector<int> &rows) const
{
    if (m == 0 || n == 0)
        return;
    const Char first = q[0];
    size_t row = 0;
    qsizetype i = 0;
    const qsizetype last = n - m + 1; // a match must start before this
    while (i < last) {
        i = findChar(t, i, last, first);
        if (i >= last)
            break;
        if (m > 1 && std::memcmp(t + i + 1, q + 1, size_t(m - 1) * sizeof(Char)) != 0) {
            ++i;
            continue;
        }
        while (m_starts[row + 1] <= i)
            ++row;
        rows.push_back(int(row));
        i = m_starts[row + 1];
    }
}

// The rows of the previous result whose title holds the needle.
template <typename Char>
void TitleIndex::narrowRows(const Char *t, const Char *q, qsizetype m, std::vector<int> &rows) const
{
    rows.reserve(m_lastRows.size());
    const std::basic_string_view<Char> needle(q, size_t(m));
    for (int row : m_lastRows) {
        const qsizetype start = m_starts[size_t(row)];
        const std::basic_string_view<Char> title(t + start, size_t(m_starts[size_t(row) + 1] - start - 1));
        if (title.find(needle) != std::basic_string_view<Char>::npos)
            rows.push_back(row);
    }
}

TitleIndex::TitleIndex(const ContentModelList &contents)
{
    const size_t n = size_t(contents.size());
    m_starts.reserve(n + 1);
    m_prefix.reserve(n);
    m_letters.reserve(n);
    m_narrow.reserve(qsizetype(n) * 24);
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
    m_letters.reserve(n);
    m_narrow.reserve(qsizetype(n) * 24);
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
    // The previous result's buffer is reused: a fresh one of a few hundred kilobytes per
    // keystroke costs more in page faults than the search itself.
    std::vector<int> rows = std::move(m_spareRows);
    rows.clear();
    if (const int bit = folded.size() == 1 ? letterBit(folded[0].unicode()) : -1; bit >= 0) {
        const quint64 wanted = quint64(1) << bit;
        for (size_t row = 0; row < m_letters.size(); ++row) {
            if (m_letters[row] & wanted)
                rows.push_back(int(row));
        }
    } else if (folded.contains(separator)) {
        // no title holds the separator
    } else if (m_isWide) {
        const auto *t = reinterpret_cast<const char16_t *>(m_wide.constData());
        const auto *q = reinterpret_cast<const char16_t *>(folded.constData());
        if (narrow)
            narrowRows(t, q, folded.size(), rows);
        else
            scan(t, m_wide.size(), q, folded.size(), rows);
    } else if (isLatin1(folded)) {
        // A text beyond Latin-1 is in no title of a Latin-1 buffer.
        const QByteArray q = folded.toLatin1();
        const char *t = m_narrow.constData();
        if (narrow)
            narrowRows(t, q.constData(), q.size(), rows);
        else
            scan(t, m_narrow.size(), q.constData(), q.size(), rows);
    }
    m_lastQuery = folded;
    m_spareRows = std::move(m_lastRows);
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
