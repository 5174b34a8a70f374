#pragma once

#include "models/category_model.h"
#include "models/channel_model.h"
#include "models/program_model.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <vector>

// The live channels screen's list rules, free of widgets so tests and benchmarks call them.
namespace ChannelListRules {

// Per channel list, everything the filters need ready-made: lower-cased titles, category ids as
// text, the first row of each id, the rows of each category and the two name orders. Building
// it walks the list once; filtering and sorting then never build a text per channel.
// Threading: build on any thread; a built index is read-only.
class ChannelIndex
{
public:
    ChannelIndex() = default;
    explicit ChannelIndex(const ChannelModelList &channels);

    // Whether the index was built from exactly these records, in this order.
    bool matches(const ChannelModelList &channels) const;

    const ChannelModelList &channels() const { return m_channels; }
    QStringView lowerTitle(int row) const
    {
        return QStringView(m_titles).mid(m_titleStart[size_t(row)], m_titleStart[size_t(row) + 1] - m_titleStart[size_t(row)]);
    }
    // Slot of the row's category id; -1 for a channel without a usable record.
    int categorySlot(int row) const { return m_categorySlot[size_t(row)]; }
    // Slot of a category id, -1 when no channel has it.
    int slotOf(const QString &categoryId) const { return m_slotById.value(categoryId, -1); }
    // -1 when no channel has the id.
    int firstRowOf(const QString &channelId) const;
    const std::vector<int> &rowsOf(const QString &categoryId) const;
    int countOf(const QString &categoryId) const { return int(rowsOf(categoryId).size()); }
    // Rows by lower-cased name, ascending; equal names keep the provider's order.
    const std::vector<int> &ascendingRows() const { return m_ascending; }
    // Calls visit(row) in name order, ascending or descending; equal names always keep the
    // provider's order.
    template <typename Visit>
    void forEachSorted(bool descending, Visit visit) const
    {
        if (!descending) {
            for (int row : m_ascending)
                visit(row);
            return;
        }
        size_t end = m_ascending.size();
        while (end > 0) {
            size_t begin = end - 1;
            while (begin > 0 && lowerTitle(m_ascending[begin - 1]) == lowerTitle(m_ascending[end - 1]))
                --begin;
            for (size_t i = begin; i < end; ++i)
                visit(m_ascending[i]);
            end = begin;
        }
    }

private:
    ChannelModelList m_channels;
    // Every lower-cased title in one buffer, read front to back by the filters.
    QString m_titles;
    std::vector<qint32> m_titleStart;
    std::vector<qint32> m_categorySlot;
    QHash<QString, int> m_slotById;
    std::vector<std::vector<int>> m_rowsBySlot;
    // (hash of id, row), sorted: the first row of an id without a text per channel.
    std::vector<std::pair<quint32, qint32>> m_idHashes;
    std::vector<int> m_ascending;
};

using ChannelIndexPtr = std::shared_ptr<const ChannelIndex>;

// The index of the channel list in use, kept for the whole process: the Live TV page opens and
// closes often. prepareSharedIndex() starts building it on a worker thread as soon as a list
// arrives, so that opening the page finds it ready; sharedIndex() returns it, waiting for a build
// of the same list still running, or building it on the spot.
// Threading: UI thread.
void prepareSharedIndex(const ChannelModelList &channels);
ChannelIndexPtr sharedIndex(const ChannelModelList &channels);

struct Input {
    CategoryModelList categories;   // provider order, fixed categories first
    QStringList storedOrder;        // "category-order-channel"
    QString categorySearch;
    QSet<QString> hiddenCategoryIds;
    int categoryIndex = -1;
    // The category shown before, when the selection was not changed since: it keeps its row by id
    // when the shown list changes under it (a search, a new order).
    QString keepCategoryId;
    QString search;
    QStringList recentIds;          // most recent first
    QString sortType;               // "default", "a-z" or "z-a"
};

struct Result {
    CategoryModelList categories;   // shown, in display order
    QStringList categoryOrder;      // every category id in display order
    int categoryIndex = -1;         // corrected
    CategoryModelPtr selectedCategory;
    ChannelModelList channels;      // shown
};

// Categories in the stored order when it names exactly the current ids, else in provider order.
QStringList categoryOrder(const CategoryModelList &categories, const QStringList &storedOrder);

// Categories: stored order, category search, hidden ones dropped, index corrected (kept by id
// when asked; a category reached by index alone that needs the PIN is passed over). Channels of
// the selected category: "all" every channel (also of hidden categories), "recent" by recency
// (first channel of each id, missing ids skipped), "favorites" the liked ones, any other its own;
// then the search text, then the sort (never for "recent").
Result recompute(const Input &input, const ChannelIndex &index);

// Channels of one category id, searched and sorted as in recompute().
ChannelModelList channelsOf(const QString &categoryId, const QString &search, const QStringList &recentIds,
                            const QString &sortType, const ChannelIndex &index);

// Items counted for a category row: every channel for "all", watched ones for "recent", liked
// ones for "favorites", the category's own otherwise.
int countFor(const QString &categoryId, const ChannelIndex &index);

// The order after dropping the row at `from` on the row at `to` of the shown list: the dragged
// row takes the target's row in the shown list. When some ids are not shown (hidden or searched
// away) it moves next to the target id (after it when dragged down, before it when dragged up),
// so the unseen ids keep their places. The order is unchanged when a position is out of range.
QStringList reorderCategories(const QStringList &order, const QStringList &shownIds, int from, int to);

// The programme guide of the preview: from the programme on air, at most `limit` entries.
// Empty when the current programme is not in the list.
ProgramModelList programsFromCurrent(const ProgramModelList &programs, const ProgramModelPtr &current, int limit);
// The first programme with start < now < end (whole seconds), or null.
ProgramModelPtr programOnAir(const ProgramModelList &programs, qint64 nowSeconds);

// Position of the category id in the list, -1 when absent.
int indexOfCategory(const CategoryModelList &categories, const QString &id);
// The row to keep after the channel list changed: the row itself while it still shows the
// previewed channel, else the previewed channel's new row, else the row clamped into the list
// (-1 for an empty list or no row).
int keptChannelRow(const ChannelModelList &channels, int row, const ChannelModelPtr &previewed);
// Whether a channel may enter the watched history: no adult name on the selected category, its
// own category or itself; an unknown own category records nothing.
bool mayRecordRecent(const QString &selectedCategoryTitle, const CategoryModelPtr &ownCategory,
                     const QString &channelTitle);

} // namespace ChannelListRules

// The catch-up page's day and programme rules.
namespace CatchUpRules {

// Local date "yyyy-MM-dd" of seconds since 1970 written as text; empty when not a number.
QString localDay(const QString &stampSeconds);
// Distinct start days in order of first appearance.
QStringList days(const ProgramModelList &programs);
// Position of today in days, else 0.
int initialDay(const QStringList &days, const QString &today);
// Programmes starting on the day plus those on air at now (start < now < end), in list order.
ProgramModelList programsOfDay(const ProgramModelList &programs, const QString &day, qint64 nowSeconds);

} // namespace CatchUpRules

// The catch-up list pages' rules.
namespace ReplyRules {

// Live categories that are not hidden, have a channel with an archive, and whose lower-cased
// name contains the search text; the counts of archived channels go alongside.
struct ArchivedCategories {
    CategoryModelList categories;
    QList<int> counts;
};
ArchivedCategories archivedCategories(const CategoryModelList &categories, const ChannelModelList &channels,
                                      const QSet<QString> &hiddenIds, const QString &search);
// The channels of a category that have an archive, in list order.
ChannelModelList archivedChannels(const ChannelModelList &channels, const QString &categoryId);
// Channels whose lower-cased name contains the search text (all when it is empty).
ChannelModelList searched(const ChannelModelList &channels, const QString &search);
// A grid move by delta from focused among count items: from -1 or past the end it starts at 0;
// a move that leaves the list keeps the focus where it is.
int gridMove(int focused, int delta, int count);

} // namespace ReplyRules
