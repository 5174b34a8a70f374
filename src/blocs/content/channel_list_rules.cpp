/*
 * Works out what the channel, catch-up and archive lists show. ChannelIndex does the costly work
 * once per channel list: lowercase titles, rows by category, hashed ids and the order by name.
 * recompute() picks the categories and the selected one, then channelsOf() filters and sorts by
 * row number through the index. prepareSharedIndex() can build that index on a worker ahead of
 * time, and sharedIndex() collects it or builds one on the spot. Both use one slot without a lock,
 * so they must be called from the same thread; the list rules themselves keep no state between
 * calls.
 */
#include "blocs/content/channel_list_rules.h"

#include "l10n/date_format.h"
#include "repositories/util/parental_gate.h"
#include "repositories/util/util_repository.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace ChannelListRules {

namespace {

// These ids select by rule and not by a channel's own category: the whole list, the ids watched
// lately, and the liked channels.
const QString kAll = QStringLiteral("all");
const QString kRecent = QStringLiteral("recent");
const QString kFavorites = QStringLiteral("favorites");

} // namespace

// Lowercase titles are joined into one string, with the start of each row kept apart and one extra
// entry at the end, so row r lies between entries r and r + 1. "BBC" and "CNN" give the starts 0,
// 3 and 6. A null channel keeps its row number but gets an empty title, category slot -1 and no id
// entry.
ChannelIndex::ChannelIndex(const ChannelModelList &channels)
    : m_channels(channels)
{
    const int count = int(channels.size());
    m_titleStart.reserve(size_t(count) + 1);
    m_categorySlot.resize(size_t(count), -1);
    m_idHashes.reserve(size_t(count));
    QString titles;
    for (int row = 0; row < count; ++row) {
        m_titleStart.push_back(qint32(titles.size()));
        const ChannelModelPtr &channel = channels[row];
        if (!channel)
            continue;
        titles += channel->title.toString().toLower();
        const QString categoryId = channel->categoryId.toString();
        auto slot = m_slotById.constFind(categoryId);
        // Categories get slot numbers in order of first appearance, so later filtering compares
        // integers instead of strings. The new slot is the size of m_rowsBySlot before it grows,
        // which keeps the number and the position equal.
        if (slot == m_slotById.constEnd()) {
            slot = m_slotById.insert(categoryId, int(m_rowsBySlot.size()));
            m_rowsBySlot.emplace_back();
        }
        m_categorySlot[size_t(row)] = *slot;
        m_rowsBySlot[size_t(*slot)].push_back(row);
        m_idHashes.emplace_back(quint32(qHash(channel->id.toString())), qint32(row));
    }
    m_titleStart.push_back(qint32(titles.size()));
    titles.squeeze();
    m_titles = std::move(titles);
    for (auto &rows : m_rowsBySlot)
        rows.shrink_to_fit();
    // Sorted by hash and then by row, as the binary search in firstRowOf() needs.
    std::sort(m_idHashes.begin(), m_idHashes.end());

    m_ascending.resize(size_t(count));
    for (int row = 0; row < count; ++row)
        m_ascending[size_t(row)] = row;
    // The comparison reads titles through lowerTitle(), so the joined text and the starts must be
    // complete by now. The stable sort leaves channels with equal titles in list order.
    std::stable_sort(m_ascending.begin(), m_ascending.end(),
                     [this](int a, int b) { return lowerTitle(a) < lowerTitle(b); });
}

int ChannelIndex::firstRowOf(const QString &channelId) const
{
    const quint32 hash = quint32(qHash(channelId));
    // Rows start at 0, so a row of -1 sorts before every entry of this hash and the search lands
    // on its first one. Only 32 bits of the hash are kept, so different ids may share it and the
    // id itself is compared below.
    auto it = std::lower_bound(m_idHashes.begin(), m_idHashes.end(), std::make_pair(hash, qint32(-1)));
    // Rows of one hash are in row order: the first whose id really matches wins.
    for (; it != m_idHashes.end() && it->first == hash; ++it) {
        const ChannelModelPtr &channel = m_channels[it->second];
        if (channel && channel->id == channelId)
            return it->second;
    }
    return -1;
}

namespace {

// Holds the finished index and, while a build is under way, its future together with the list it
// is built from. The last two are set and cleared together.
struct SharedIndexSlot {
    ChannelIndexPtr ready;
    ChannelModelList pendingList;
    QFuture<ChannelIndexPtr> pending;
};

SharedIndexSlot &sharedIndexSlot()
{
    static SharedIndexSlot slot;
    return slot;
}

bool sameList(const ChannelModelList &a, const ChannelModelList &b)
{
    // Lists that share one buffer are equal without a look at their elements; only separate
    // buffers of the same size are compared one by one.
    return a.size() == b.size() && (a.constData() == b.constData() || std::equal(a.cbegin(), a.cend(), b.cbegin()));
}

} // namespace

// Does nothing for an empty list, or when the index for this list is ready or already being built.
// For another list, the earlier build is not cancelled, but its result is dropped.
void prepareSharedIndex(const ChannelModelList &channels)
{
    SharedIndexSlot &slot = sharedIndexSlot();
    if (channels.isEmpty() || (slot.ready && slot.ready->matches(channels))
        || (slot.pending.isValid() && sameList(slot.pendingList, channels)))
        return;
    slot.ready.reset(); // the old list's index goes with it
    slot.pendingList = channels;
    // The lambda captures the list by value, so the worker keeps its own hold on it while the
    // caller moves on.
    slot.pending = QtConcurrent::run([channels] { return std::make_shared<const ChannelIndex>(channels); });
}

ChannelIndexPtr sharedIndex(const ChannelModelList &channels)
{
    SharedIndexSlot &slot = sharedIndexSlot();
    // A build under way for this very list is waited for, since result() blocks until the worker
    // is done. A build for a different list is left pending.
    if (slot.pending.isValid() && sameList(slot.pendingList, channels)) {
        slot.ready = slot.pending.result();
        slot.pending = {};
        slot.pendingList = {};
    }
    if (!slot.ready || !slot.ready->matches(channels))
        slot.ready = std::make_shared<const ChannelIndex>(channels);
    return slot.ready;
}

bool ChannelIndex::matches(const ChannelModelList &channels) const
{
    if (channels.size() != m_channels.size())
        return false;
    if (channels.constData() == m_channels.constData())
        return true;
    return std::equal(channels.cbegin(), channels.cend(), m_channels.cbegin());
}

const std::vector<int> &ChannelIndex::rowsOf(const QString &categoryId) const
{
    // An unknown category gets a shared empty vector, so the returned reference is always valid.
    static const std::vector<int> none;
    const int slot = slotOf(categoryId);
    return slot < 0 ? none : m_rowsBySlot[size_t(slot)];
}

QStringList categoryOrder(const CategoryModelList &categories, const QStringList &storedOrder)
{
    QStringList current;
    current.reserve(categories.size());
    for (const auto &category : categories) {
        if (category)
            current.append(category->id);
    }
    // The stored order counts only as a whole: with three stored ids and four current categories
    // it is ignored and the playlist's own order is used.
    const bool usable = !storedOrder.isEmpty() && storedOrder.size() == current.size()
                        && UtilRepository::isEqualLists(storedOrder, current);
    return usable ? storedOrder : current;
}

ChannelModelList channelsOf(const QString &categoryId, const QString &search, const QStringList &recentIds,
                            const QString &sortType, const ChannelIndex &index)
{
    const ChannelModelList &all = index.channels();
    const QString query = search.toLower();
    ChannelModelList shown;

    // Recent channels keep the order of recentIds, whatever the sort type. Ids that are no longer
    // in the list are skipped.
    if (categoryId == kRecent) {
        for (const QString &id : recentIds) {
            const int row = index.firstRowOf(id);
            if (row >= 0 && index.lowerTitle(row).contains(query))
                shown.append(all[row]);
        }
        return shown;
    }

    const bool isAll = categoryId == kAll;
    const bool isFavorites = categoryId == kFavorites;
    const int slot = index.slotOf(categoryId);
    auto keep = [&](int row) {
        const ChannelModelPtr &channel = all[row];
        if (!channel)
            return false;
        if (isFavorites && !channel->liked)
            return false;
        if (!isAll && !isFavorites && index.categorySlot(row) != slot)
            return false;
        return query.isEmpty() || index.lowerTitle(row).contains(query);
    };
    // An id without a slot has no channels, so this spares the walk through the whole list.
    if (!isAll && !isFavorites && slot < 0)
        return shown;

    if (sortType == QLatin1String("a-z") || sortType == QLatin1String("z-a")) {
        const bool descending = sortType == QLatin1String("z-a");
        // The limit is one sixteenth of the list: among 16000 channels, a category of 999 is
        // sorted by itself, while one of 1000 takes the path over the prepared name order.
        const std::vector<int> &own = index.rowsOf(categoryId);
        // A small category is faster to sort on its own than to pick out of every channel.
        if (!isAll && !isFavorites && own.size() * 16 < size_t(all.size())) {
            std::vector<int> rows;
            for (int row : own) {
                if (keep(row))
                    rows.push_back(row);
            }
            std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
                // Descending swaps the operands instead of reversing the result, so channels with
                // equal titles stay in list order both ways.
                return descending ? index.lowerTitle(b) < index.lowerTitle(a) : index.lowerTitle(a) < index.lowerTitle(b);
            });
            shown.reserve(qsizetype(rows.size()));
            for (int row : rows)
                shown.append(all[row]);
            return shown;
        }
        // Match in list order (the titles lie in memory in that order), then walk the name
        // order over the marks: both passes read memory front to back.
        std::vector<char> matched(size_t(all.size()), 0);
        qsizetype count = 0;
        for (int row = 0; row < int(all.size()); ++row) {
            if (keep(row)) {
                matched[size_t(row)] = 1;
                ++count;
            }
        }
        shown.reserve(count);
        index.forEachSorted(descending, [&](int row) {
            if (matched[size_t(row)])
                shown.append(all[row]);
        });
        return shown;
    }

    if (isAll || isFavorites) {
        // With no search and no sorting, the list goes back as it is, without a walk; null entries
        // are not filtered out here.
        if (isAll && query.isEmpty())
            return all;
        for (int row = 0; row < int(all.size()); ++row) {
            if (keep(row))
                shown.append(all[row]);
        }
        return shown;
    }
    for (int row : index.rowsOf(categoryId)) {
        if (keep(row))
            shown.append(all[row]);
    }
    return shown;
}

int indexOfCategory(const CategoryModelList &categories, const QString &id)
{
    for (int i = 0; i < categories.size(); ++i) {
        if (categories[i] && categories[i]->id == id)
            return i;
    }
    return -1;
}

static int indexOfChannel(const ChannelModelList &channels, const ChannelModelPtr &channel)
{
    if (!channel)
        return -1;
    // Looks for an equal pointer first and for the id after that, so a channel is still found when
    // the list holds a different object for it.
    const int at = int(channels.indexOf(channel));
    if (at >= 0)
        return at;
    for (int i = 0; i < channels.size(); ++i) {
        if (channels[i] && channels[i]->id == channel->id)
            return i;
    }
    return -1;
}

// Keeps the cursor on the previewed channel when the list changes. If the cursor was on row 5 and
// that channel is now on row 8, the result is 8; if it is gone and three channels remain, the
// result is 2. Without a previewed channel, a row still in range is kept. An empty list gives -1.
int keptChannelRow(const ChannelModelList &channels, int row, const ChannelModelPtr &previewed)
{
    if (channels.isEmpty())
        return -1;
    if (row >= 0 && row < channels.size() && (!previewed || channels[row] == previewed))
        return row;
    const int at = indexOfChannel(channels, previewed);
    if (at >= 0)
        return at;
    return row < 0 ? -1 : std::min(row, int(channels.size()) - 1);
}

Result recompute(const Input &input, const ChannelIndex &index)
{
    Result result;
    result.categoryIndex = input.categoryIndex;
    if (!input.categories.isEmpty()) {
        result.categoryOrder = categoryOrder(input.categories, input.storedOrder);
        // Maps each id to its first category, so the order above can be walked by id; ids without
        // a category are skipped.
        QHash<QString, CategoryModelPtr> byId;
        for (const auto &category : input.categories) {
            if (category && !byId.contains(category->id))
                byId.insert(category->id, category);
        }
        const QString query = input.categorySearch.toLower();
        for (const QString &id : result.categoryOrder) {
            const CategoryModelPtr category = byId.value(id);
            if (!category)
                continue;
            if (!query.isEmpty() && !category->title.toLower().contains(query))
                continue;
            if (input.hiddenCategoryIds.contains(id))
                continue;
            result.categories.append(category);
        }
    }

    if (!result.categories.isEmpty()) {
        // A category to keep, given by id, wins over the index. An index counts as the user's
        // choice only when no such id was given and it is in range; if the id was given but is no
        // longer listed, the index is just a fallback. An index of -1 becomes 1 when there are at
        // least two categories and no search, otherwise 0; index 7 among four categories becomes
        // 0.
        const int kept = input.keepCategoryId.isEmpty() ? -1 : indexOfCategory(result.categories, input.keepCategoryId);
        const bool chosen = input.keepCategoryId.isEmpty() && result.categoryIndex >= 0
                            && result.categoryIndex < result.categories.size();
        if (kept >= 0)
            result.categoryIndex = kept;
        else if (result.categoryIndex == -1)
            result.categoryIndex = (!input.categorySearch.isEmpty() || result.categories.size() < 2) ? 0 : 1;
        else if (result.categoryIndex >= result.categories.size() || result.categoryIndex < -1)
            result.categoryIndex = 0;
        // A category nobody chose (the index fell onto it) must not open past the PIN: the first
        // one that needs none is taken instead, or none at all.
        if (kept < 0 && !chosen
            && ParentalGate::needsPin({result.categories[result.categoryIndex]->title, {}, {}})) {
            // If every listed category needs the PIN, this -1 stays, no category is selected and
            // the channel list remains empty.
            result.categoryIndex = -1;
            for (int i = 0; i < result.categories.size(); ++i) {
                if (!ParentalGate::needsPin({result.categories[i]->title, {}, {}})) {
                    result.categoryIndex = i;
                    break;
                }
            }
        }
        if (result.categoryIndex >= 0)
            result.selectedCategory = result.categories[result.categoryIndex];
    }

    if (!index.channels().isEmpty() && result.selectedCategory)
        result.channels =
            channelsOf(result.selectedCategory->id, input.search, input.recentIds, input.sortType, index);
    return result;
}

int countFor(const QString &categoryId, const ChannelIndex &index)
{
    if (categoryId == kAll)
        return int(index.channels().size());
    // These two counts come from flags on the channels, since no list of recent ids is passed in.
    if (categoryId == kRecent || categoryId == kFavorites) {
        const bool recent = categoryId == kRecent;
        int count = 0;
        for (const auto &channel : index.channels()) {
            if (channel && (recent ? channel->watched : channel->liked))
                ++count;
        }
        return count;
    }
    return index.countOf(categoryId);
}

// The rows from and to refer to the shown ids, while order may also hold hidden ones. With order
// A, H, B, C and H hidden, dragging A from row 0 to row 1 gives H, B, A, C, shown as B, A, C. Rows
// out of range or equal leave the order unchanged.
QStringList reorderCategories(const QStringList &order, const QStringList &shownIds, int from, int to)
{
    if (from < 0 || to < 0 || from >= shownIds.size() || to >= shownIds.size() || from == to)
        return order;
    if (shownIds == order) {
        QStringList moved = order;
        moved.move(from, to);
        return moved;
    }
    const QString dragged = shownIds[from];
    const QString target = shownIds[to];
    QStringList moved = order;
    if (!moved.removeOne(dragged))
        return order;
    // Looked up after the dragged id is taken out, because the removal shifts every later
    // position.
    const qsizetype at = moved.indexOf(target);
    if (at < 0)
        return order;
    // Dragged down it goes after the target, up before it: either way it takes the target's row.
    moved.insert(from < to ? at + 1 : at, dragged);
    return moved;
}

ProgramModelList programsFromCurrent(const ProgramModelList &programs, const ProgramModelPtr &current, int limit)
{
    ProgramModelList shown;
    if (!current)
        return shown;
    const qsizetype at = programs.indexOf(current);
    if (at < 0)
        return shown;
    // Starts with the current programme itself. Near the end there are fewer than the limit: with
    // ten programmes, the current one at index 8 and a limit of 5, two are returned.
    return programs.mid(at, limit);
}

ProgramModelPtr programOnAir(const ProgramModelList &programs, qint64 nowSeconds)
{
    for (const auto &program : programs) {
        if (!program)
            continue;
        // Start and end are text holding epoch seconds. A programme with an unreadable stamp is
        // passed over, and the first match in list order wins.
        bool startOk = false, endOk = false;
        const qint64 start = program->start.toLongLong(&startOk);
        const qint64 end = program->end.toLongLong(&endOk);
        if (startOk && endOk && start < nowSeconds && nowSeconds < end)
            return program;
    }
    return nullptr;
}


// The selected list may be a general one such as "all", so its title alone does not tell; the
// channel's own category and its title are checked too. A channel whose category is unknown is not
// recorded.
bool mayRecordRecent(const QString &selectedCategoryTitle, const CategoryModelPtr &ownCategory,
                     const QString &channelTitle)
{
    if (!ownCategory)
        return false;
    return !UtilRepository::isAdult(selectedCategoryTitle) && !UtilRepository::isAdult(ownCategory->title)
        && !UtilRepository::isAdult(channelTitle);
}

} // namespace ChannelListRules

namespace CatchUpRules {

// Turns epoch seconds in text form into a date. Text that is not a number gives an empty string,
// which days() leaves out.
QString localDay(const QString &stampSeconds)
{
    bool ok = false;
    const qint64 seconds = stampSeconds.toLongLong(&ok);
    if (!ok)
        return QString();
    return formatEpochSeconds(seconds, u"yyyy-MM-dd");
}

// Lists each day once, in the order in which the programmes first reach it; nothing is sorted
// here.
QStringList days(const ProgramModelList &programs)
{
    QStringList result;
    for (const auto &program : programs) {
        if (!program)
            continue;
        const QString day = localDay(program->start);
        if (!day.isEmpty() && !result.contains(day))
            result.append(day);
    }
    return result;
}

// Falls back to 0 when today is not listed, and also when there are no days at all, so a caller
// must check for an empty list before using the index.
int initialDay(const QStringList &days, const QString &today)
{
    const qsizetype at = days.indexOf(today);
    return at < 0 ? 0 : int(at);
}

ProgramModelList programsOfDay(const ProgramModelList &programs, const QString &day, qint64 nowSeconds)
{
    ProgramModelList shown;
    for (const auto &program : programs) {
        if (!program)
            continue;
        if (localDay(program->start) == day) {
            shown.append(program);
            continue;
        }
        // The programme on air is added even when it began on another day: one that started at
        // 23:30 and is still running at 00:10 also appears under the new day.
        bool startOk = false, endOk = false;
        const qint64 start = program->start.toLongLong(&startOk);
        const qint64 end = program->end.toLongLong(&endOk);
        if (startOk && endOk && start < nowSeconds && nowSeconds < end)
            shown.append(program);
    }
    return shown;
}

} // namespace CatchUpRules

namespace ReplyRules {

ArchivedCategories archivedCategories(const CategoryModelList &categories, const ChannelModelList &channels,
                                      const QSet<QString> &hiddenIds, const QString &search)
{
    // Archived channels are counted per category in one pass, so each category below needs a
    // single lookup. Categories without any are left out, and an empty search matches every title.
    QHash<QString, int> archived;
    for (const auto &channel : channels) {
        if (channel && channel->tvArchive)
            ++archived[channel->categoryId.toString()];
    }
    const QString query = search.toLower();
    ArchivedCategories result;
    for (const auto &category : categories) {
        if (!category || hiddenIds.contains(category->id))
            continue;
        const int count = archived.value(category->id);
        if (count == 0 || !category->title.toLower().contains(query))
            continue;
        // Both lists grow together, so counts[i] always belongs to categories[i].
        result.categories.append(category);
        result.counts.append(count);
    }
    return result;
}

ChannelModelList archivedChannels(const ChannelModelList &channels, const QString &categoryId)
{
    ChannelModelList result;
    for (const auto &channel : channels) {
        if (channel && channel->tvArchive && channel->categoryId == categoryId)
            result.append(channel);
    }
    return result;
}

ChannelModelList searched(const ChannelModelList &channels, const QString &search)
{
    if (search.isEmpty())
        return channels;
    const QString query = search.toLower();
    ChannelModelList result;
    for (const auto &channel : channels) {
        if (channel && channel->title.toString().toLower().contains(query))
            result.append(channel);
    }
    return result;
}

int gridMove(int focused, int delta, int count)
{
    // A focus outside the grid starts again at 0. A step that would leave the grid is refused:
    // with ten cells, moving by 4 from cell 3 gives 7, but from cell 8 the focus stays on 8. With
    // a count of 0 the focus comes back unchanged.
    const int next = (focused < 0 || focused >= count) ? 0 : focused + delta;
    return next >= 0 && next < count ? next : focused;
}

} // namespace ReplyRules
