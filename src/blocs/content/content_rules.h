#pragma once

#include "blocs/content/content_state.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The content state's transitions that need no services: tests call them directly.
namespace ContentRules {

// The synthetic categories at the head of every category list; they survive pruning.
const QStringList &pinnedCategoryIds();

// Keeps, in order, the pinned categories and those some record points at.
CategoryModelList pruneCategories(const CategoryModelList &categories, const QSet<QString> &usedCategoryIds);

template <typename List>
QSet<QString> usedCategoryIds(const List &records)
{
    QSet<QString> ids;
    ids.reserve(records.size());
    for (const auto &record : records) {
        if (record)
            ids.insert(record->categoryId.toString());
    }
    return ids;
}

// The browsing screens' filter: empty query, or the text contains it, both lower-cased.
bool matchesSearch(const QString &text, const QString &query);

// Channel and category selection; nothing when the index is already selected.
std::optional<ContentState> selectChannel(const ContentState &current, bool isCategory, int index);

// The first search clears both channel indices too; the second only its own text.
ContentState clearedSearch(const ContentState &current, bool isFirst);

// Entries whose part before the first "-" is one of ids are dropped (resume and episode lists).
QStringList withoutKeyedEntries(const QStringList &entries, const QStringList &ids);
// Entries equal to one of ids are dropped; empty items too.
QStringList withoutIds(const QStringList &entries, const QStringList &ids);

// The fraction after the last "-" of the first entry keyed by key (the part before its first
// "-"); 0 when there is none or it does not read as a number.
double resumeProgress(const QStringList &entries, const QString &key);

} // namespace ContentRules
