#pragma once

#include "models/channel_model.h"
#include "models/content_model.h"

#include <QList>
#include <QString>

#include <vector>

// Lower-cased titles of one content list, folded once when the list arrives, with the sort keys
// of the grid. Searching narrows from the previous result while the text only grows, so typing
// over a few hundred thousand titles stays cheap.
// Threading: UI thread; a built index is read-only apart from the search memo.
class TitleIndex
{
public:
    TitleIndex() = default;
    explicit TitleIndex(const ContentModelList &contents);
    explicit TitleIndex(const ChannelModelList &channels);

    int size() const { return int(m_prefix.size()); }
    // Place of the row in the A-Z order of folded titles (equal titles share a place).
    int alphabeticRank(int row) const { return m_rank[size_t(row)]; }
    qint64 added(int row) const { return m_added[size_t(row)]; }
    double rating(int row) const { return m_rating[size_t(row)]; }

    // Rows whose folded title contains the folded query, in list order; every row for "".
    const std::vector<int> &search(const QString &query);

    // True when the index was built from this very list (same records in the same places).
    bool matches(const ContentModelList &contents) const;
    bool matches(const ChannelModelList &channels) const;

private:
    void append(const QString &folded);
    // Compares the folded titles of two rows (code unit order).
    int compareRows(int a, int b) const;
    void finish();
    // Both append the matching rows to `rows`.
    template <typename Char>
    void scan(const Char *text, qsizetype n, const Char *needle, qsizetype m, std::vector<int> &rows) const;
    template <typename Char>
    void narrowRows(const Char *text, const Char *needle, qsizetype m, std::vector<int> &rows) const;

    // Every folded title in one buffer, each followed by a separator no title holds, so one
    // substring scan covers the whole list. One byte per character while every title is Latin-1
    // (most catalogues): half the memory and half the bytes each keystroke reads.
    QByteArray m_narrow;
    QString m_wide;
    bool m_isWide = false;
    std::vector<int> m_starts; // row -> offset into the buffer; one extra entry at the end
    std::vector<quint64> m_prefix;
    // Per row, which of a-z and 0-9 the folded title holds: the first letter typed (the one that
    // matches the most rows) is answered from these alone.
    std::vector<quint64> m_letters;
    std::vector<int> m_rank;
    std::vector<qint64> m_added;
    std::vector<double> m_rating;
    const void *m_first = nullptr;
    const void *m_last = nullptr;
    const void *m_data = nullptr;
    // Search memo: the last query and its rows.
    QString m_lastQuery;
    std::vector<int> m_lastRows;
    std::vector<int> m_spareRows; // the result before, kept for its buffer
    bool m_hasLast = false;
    std::vector<int> m_all;
};

// One index per list, kept for the lists the pages are showing (movies, series, channels), so
// the grid and the search page fold each list once. Rebuilt when the list changes.
TitleIndex &sharedTitleIndex(const ContentModelList &contents);
TitleIndex &sharedTitleIndex(const ChannelModelList &channels);
