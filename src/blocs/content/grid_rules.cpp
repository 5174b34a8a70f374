/*
 * Works out what a browsing grid shows and where a key press leads. Rows are indices into the
 * content list; they pass through title search, category filter and sort, and then the last
 * watched item may move to the front. The title index must therefore describe that same list.
 * Category order, visibility and counts are computed separately from the category list, and key
 * handling maps a position to a move without storing any selection.
 */
#include "blocs/content/grid_rules.h"

#include "blocs/content/title_index.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace GridRules {

namespace {
// These ids must stay equal to the ones in ContentRules::pinnedCategoryIds, or pruning would drop
// the categories that are filtered by mark here.
const QString allId = QStringLiteral("all");
const QString favoritesId = QStringLiteral("favorites");
const QString recentId = QStringLiteral("recent");
const QString continueId = QStringLiteral("continue-watching");
} // namespace

qint64 addedValue(const QString &added)
{
    bool ok = false;
    // Blank, fractional or otherwise unreadable text counts as 0.
    const qint64 value = added.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

double ratingValue(const QString &rating)
{
    bool ok = false;
    const double value = rating.trimmed().toDouble(&ok);
    // Parsing accepts "nan" and "inf", so the finite test is needed: NaN would upset both ordering
    // by rating and the rounding to stars.
    return ok && std::isfinite(value) ? value : 0.0;
}

QString ratingText(const QString &rating)
{
    return QString::number(ratingValue(rating), 'f', 1);
}

int progressTenths(double progress)
{
    // Written as a negation so that NaN, which fails every comparison, also gives 0.
    if (!(progress > 0))
        return 0;
    // Truncates rather than rounds: 0.57 gives 5, 0.05 gives 0, and 1.2 is held at 10.
    return std::clamp(int(progress * 10), 0, 10);
}

QString lastWatchedId(const QStringList &resumeEntries, bool series)
{
    if (resumeEntries.isEmpty() || resumeEntries.first().isEmpty())
        return QString();
    // Only the first entry counts. "88-0.4" gives "88"; for a series "12:345-0.4" is cut to
    // "12:345" and then to "12".
    QString id = resumeEntries.first().section(QLatin1Char('-'), 0, 0);
    if (series)
        id = id.section(QLatin1Char(':'), 0, 0);
    return id;
}

CategoryModelList orderedCategories(const CategoryModelList &categories, const QStringList &storedOrder,
                                    QStringList *order)
{
    QStringList ids;
    ids.reserve(categories.size());
    // Entries must be non-null, as ids are read without a check.
    for (const auto &category : categories)
        ids.push_back(category->id);
    QStringList stored = storedOrder;
    stored.removeAll(QString());
    // The size test catches duplicates that the sets hide: a stored {a, b, b} equals {a, b} as a
    // set but has three items. Any added or removed category discards the whole stored order.
    const bool sameSet = !stored.isEmpty() && QSet<QString>(stored.begin(), stored.end()) == QSet<QString>(ids.begin(), ids.end())
        && stored.size() == ids.size();
    if (!sameSet) {
        if (order)
            *order = ids;
        return categories;
    }
    QHash<QString, CategoryModelPtr> byId;
    for (const auto &category : categories)
        byId.insert(category->id, category);
    CategoryModelList result;
    result.reserve(categories.size());
    // Equal sets mean each stored id is found, so this lookup does not append a null category.
    for (const auto &id : stored)
        result.push_back(byId.value(id));
    if (order)
        *order = stored;
    return result;
}

CategoryModelList visibleCategories(const CategoryModelList &categories, const QString &categorySearch,
                                    const QStringList &hiddenIds)
{
    const QString folded = categorySearch.toLower();
    const QSet<QString> hidden(hiddenIds.begin(), hiddenIds.end());
    CategoryModelList result;
    for (const auto &category : categories) {
        if (!folded.isEmpty() && !category->title.toLower().contains(folded))
            continue;
        if (hidden.contains(category->id))
            continue;
        result.push_back(category);
    }
    return result;
}

int resolvedCategoryIndex(int index, int count, bool categorySearchActive)
{
    if (count <= 0)
        return -1;
    // An index of -1 means nothing chosen yet. It opens the second category, or the first while a
    // category search is active or when there is just one. With 5 categories, -1 gives 1 and an
    // out-of-range 7 gives 0.
    if (index == -1)
        return categorySearchActive || count < 2 ? 0 : 1;
    if (index >= count || index < 0)
        return 0;
    return index;
}

bool inCategory(const ContentModel &content, const QString &categoryId)
{
    if (categoryId == allId)
        return true;
    // The mark-based categories look at the record's state rather than its category, so one movie
    // with progress 0.3 in category "5" appears under "5", "all" and "continue-watching".
    if (categoryId == continueId)
        return content.progress > 0;
    if (categoryId == favoritesId)
        return content.liked;
    if (categoryId == recentId)
        return content.watched;
    return content.categoryId == categoryId;
}

void sortRows(std::vector<int> &rows, const TitleIndex &index, int order)
{
    // Stable sorting keeps ties in the order the rows arrived, so equal ratings or dates don't
    // shuffle between calls.
    switch (order) {
    case ByAdded:
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return index.added(a) > index.added(b); });
        break;
    case ByRating:
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return index.rating(a) > index.rating(b); });
        break;
    case AToZ:
        std::stable_sort(rows.begin(), rows.end(),
                         [&](int a, int b) { return index.alphabeticRank(a) < index.alphabeticRank(b); });
        break;
    case ZToA:
        std::stable_sort(rows.begin(), rows.end(),
                         [&](int a, int b) { return index.alphabeticRank(a) > index.alphabeticRank(b); });
        break;
    default: // by number: the provider's order
        break;
    }
}

std::vector<int> gridRows(const ContentModelList &contents, TitleIndex &index, const QString &categoryId,
                          const QString &searchTitle, int order, const QString &lastWatchedId)
{
    const std::vector<int> &candidates = index.search(searchTitle);
    std::vector<int> rows;
    if (categoryId == allId) {
        // A copy, so the sort below leaves the index's own search result in its order.
        rows = candidates;
    } else {
        for (int row : candidates) {
            const auto &record = contents[row];
            if (record && inCategory(*record, categoryId))
                rows.push_back(row);
        }
    }
    sortRows(rows, index, order);
    if ((categoryId == continueId || categoryId == recentId) && !lastWatchedId.isEmpty()) {
        const auto it = std::find_if(rows.begin(), rows.end(),
                                     [&](int row) { return contents[row] && contents[row]->id == lastWatchedId; });
        // Moves one row to the front and shifts those before it by one: {4, 7, 9} with 9 last
        // watched becomes {9, 4, 7}. It has to follow the sort, which would otherwise undo it.
        if (it != rows.end())
            std::rotate(rows.begin(), it, it + 1);
    }
    return rows;
}

QHash<QString, int> categoryCounts(const ContentModelList &contents, const CategoryModelList &categories)
{
    QHash<QString, int> counts;
    int liked = 0, watched = 0, resumed = 0;
    for (const auto &record : contents) {
        if (!record)
            continue;
        ++counts[record->categoryId.toString()];
        liked += record->liked;
        watched += record->watched;
        resumed += record->progress > 0;
    }
    // Inserted after the loop so that these totals replace any count gathered from a record whose
    // category id happens to be the same.
    counts.insert(allId, int(contents.size()));
    counts.insert(favoritesId, liked);
    counts.insert(recentId, watched);
    counts.insert(continueId, resumed);
    QHash<QString, int> result;
    // Categories without records get 0, and counts for ids not in the list are left out.
    for (const auto &category : categories)
        result.insert(category->id, counts.value(category->id));
    return result;
}

QStringList movedOrder(const QStringList &order, int from, int to)
{
    if (from < 0 || to < 0 || from >= order.size() || to >= order.size() || from == to)
        return order;
    QStringList result = order;
    // to is the item's final position: moving 0 to 2 in {a, b, c, d} gives {b, c, a, d}.
    result.move(from, to);
    return result;
}

} // namespace GridRules

namespace GridKeys {

// columns must be at least 1, since Left divides by it. A key that leads nowhere returns a default
// Move.
Move move(const Where &w, Key key)
{
    using K = Move::Kind;
    if (key == Key::Back)
        return {K::Back};
    if (w.categoryPane) {
        switch (key) {
        case Key::Down: {
            const int next = w.categoryIndex < 0 ? 0 : w.categoryIndex + 1;
            if (next < w.categoryCount)
                return {K::SelectCategory, next, true};
            return {};
        }
        case Key::Up: {
            const int previous = w.categoryIndex - 1;
            if (w.categoryIndex >= 0 && previous >= 0)
                return {K::SelectCategory, previous, true};
            return {};
        }
        case Key::Right:
            // With no category selected, Right first selects one; only the next press enters the
            // tiles.
            if (w.categoryIndex < 0)
                return w.categoryCount > 0 ? Move{K::SelectCategory, 0} : Move{};
            return w.tileCount > 0 ? Move{K::SelectTile, 0} : Move{};
        case Key::Left:
            if (w.categoryIndex < 0 && w.categoryCount > 0)
                return {K::SelectCategory, 0};
            return {};
        default:
            return {};
        }
    }
    switch (key) {
    case Key::Down: {
        // Needs a tile directly below: with 4 columns and 9 tiles, 4 leads to 8 but 5 stays put,
        // as 9 does not exist.
        const int next = w.contentIndex < 0 ? 0 : w.contentIndex + w.columns;
        return next < w.tileCount ? Move{K::SelectTile, next, true} : Move{};
    }
    case Key::Up: {
        const int next = w.contentIndex < 0 ? 0 : w.contentIndex - w.columns;
        return next >= 0 && next < w.tileCount ? Move{K::SelectTile, next, true} : Move{};
    }
    case Key::Right: {
        // Follows list order, so from the last column it continues at the start of the next row.
        const int next = w.contentIndex < 0 ? 0 : w.contentIndex + 1;
        return next < w.tileCount ? Move{K::SelectTile, next} : Move{};
    }
    case Key::Left:
        // Left does not wrap to the previous row: from the first column, such as tile 8 with 4
        // columns, it goes to the category pane.
        if (w.contentIndex >= 0 && w.contentIndex % w.columns == 0) {
            if (w.categoryCount <= 0)
                return {};
            Move m{K::SelectCategory, w.categoryIndex < 0 ? 0 : w.categoryIndex};
            m.resetTiles = false;
            return m;
        }
        if (w.contentIndex < 0)
            return w.tileCount > 0 ? Move{K::SelectTile, 0} : Move{};
        // Tile 0 was handled as first column above, so the index here can't drop below 0.
        return {K::SelectTile, w.contentIndex - 1};
    case Key::Enter:
        return w.contentIndex >= 0 && w.contentIndex < w.tileCount ? Move{K::Open, w.contentIndex} : Move{};
    default:
        return {};
    }
}

} // namespace GridKeys
