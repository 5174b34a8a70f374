/*
 * Computes successor states and filtered lists by value: inputs stay untouched and the caller gets
 * a new object to use. The state functions copy the current state and change only the status and
 * the fields concerned, so the rest carries over. The history functions read an entry either as
 * text keyed by what precedes its first dash or as a bare id, and keep the order they were given.
 */
#include "blocs/content/content_rules.h"

namespace ContentRules {

const QStringList &pinnedCategoryIds()
{
    static const QStringList ids{QStringLiteral("all"), QStringLiteral("recent"), QStringLiteral("continue-watching"),
                                 QStringLiteral("favorites")};
    return ids;
}

CategoryModelList pruneCategories(const CategoryModelList &categories, const QSet<QString> &usedCategoryIds)
{
    CategoryModelList kept;
    for (const auto &category : categories) {
        if (!category)
            continue;
        if (pinnedCategoryIds().contains(category->id) || usedCategoryIds.contains(category->id))
            kept.append(category);
    }
    return kept;
}

bool matchesSearch(const QString &text, const QString &query)
{
    return query.isEmpty() || text.toLower().contains(query.toLower());
}

std::optional<ContentState> selectChannel(const ContentState &current, bool isCategory, int index)
{
    ContentState next = current;
    if (isCategory) {
        if (index == current.selectedChannelCategoryIndex)
            return std::nullopt;
        next.status = ContentProcessStatus::SELECTED_CATEGORY;
        next.selectedChannelCategoryIndex = index;
        // Dropping the old channel index makes any later pick from 0 up count as a change, even
        // the index that was selected before.
        next.selectedChannelIndex = -1;
    } else {
        if (index == current.selectedChannelIndex)
            return std::nullopt;
        next.status = ContentProcessStatus::SELECTED_CONTENT;
        next.selectedChannelIndex = index;
    }
    return next;
}

ContentState clearedSearch(const ContentState &current, bool isFirst)
{
    ContentState next = current;
    next.status = ContentProcessStatus::SEARCHED;
    if (isFirst) {
        next.searchTitle.clear();
        next.selectedChannelIndex = -1;
        next.selectedChannelCategoryIndex = -1;
    } else {
        next.secondSearchTitle.clear();
    }
    return next;
}

QStringList withoutKeyedEntries(const QStringList &entries, const QStringList &ids)
{
    QStringList kept;
    for (const QString &entry : entries) {
        if (entry.isEmpty())
            continue;
        // The whole key is compared: with ids {"12"}, "12-0.5" goes while "123-0.5" stays.
        if (!ids.contains(entry.section(QLatin1Char('-'), 0, 0)))
            kept.append(entry);
    }
    return kept;
}

QStringList withoutIds(const QStringList &entries, const QStringList &ids)
{
    QStringList kept;
    for (const QString &entry : entries) {
        if (!entry.isEmpty() && !ids.contains(entry))
            kept.append(entry);
    }
    return kept;
}

double resumeProgress(const QStringList &entries, const QString &key)
{
    for (const QString &entry : entries) {
        if (entry.section(QLatin1Char('-'), 0, 0) != key)
            continue;
        bool ok = false;
        const double value = entry.section(QLatin1Char('-'), -1).toDouble(&ok);
        // The first entry with the key decides, so an unreadable fraction there gives 0 and later
        // duplicates are not consulted. "88-0.42" with key "88" gives 0.42.
        return ok ? value : 0.0;
    }
    return 0.0;
}

} // namespace ContentRules
