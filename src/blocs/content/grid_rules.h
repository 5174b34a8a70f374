#pragma once

#include "models/category_model.h"
#include "models/content_model.h"

#include <QString>
#include <QStringList>
#include <QHash>

#include <vector>

class TitleIndex;

// The movies and series grid's rules, as functions of their inputs so tests reach them without
// a window.
namespace GridRules {

enum Order { ByAdded = 0, ByNumber = 1, ByRating = 2, AToZ = 3, ZToA = 4, OrderCount = 5 };

// "added" as an integer; anything else counts as 0.
qint64 addedValue(const QString &added);
// Rating as a number; empty or not a number counts as 0.
double ratingValue(const QString &rating);
// The badge text: one decimal, "0.0" when the rating is not a number.
QString ratingText(const QString &rating);
// The red part of a tile's progress bar in whole tenths (0..10).
int progressTenths(double progress);

// The id of the title watched last: the first resume entry's part before "-", for series also
// before ":". Empty when there is none.
QString lastWatchedId(const QStringList &resumeEntries, bool series);

// The categories in the stored order when it holds exactly the same ids, else unchanged.
// `order` receives the ids in the order used.
CategoryModelList orderedCategories(const CategoryModelList &categories, const QStringList &storedOrder,
                                    QStringList *order = nullptr);
// Categories whose name holds the category search (lower-cased), without the hidden ones.
CategoryModelList visibleCategories(const CategoryModelList &categories, const QString &categorySearch,
                                    const QStringList &hiddenIds);
// The category selected after a recompute: -1 picks "all" (index 1), or 0 with a category search
// or fewer than two categories; past the end picks 0. -1 when there are no categories.
int resolvedCategoryIndex(int index, int count, bool categorySearchActive);

// Whether a title belongs to a category (synthetic ids included).
bool inCategory(const ContentModel &content, const QString &categoryId);

// The grid of one category: membership, title search, order, and in "continue-watching" or
// "recent" the title watched last moved to the head. Rows index `contents`; `index` must have
// been built from `contents`.
std::vector<int> gridRows(const ContentModelList &contents, TitleIndex &index, const QString &categoryId,
                          const QString &searchTitle, int order, const QString &lastWatchedId);

// Sorts rows (stable, so equal keys keep the provider's order).
void sortRows(std::vector<int> &rows, const TitleIndex &index, int order);

// Number of titles per category id, synthetic categories included.
QHash<QString, int> categoryCounts(const ContentModelList &contents, const CategoryModelList &categories);

// Moves the id at position `from` to position `to` (category drag).
QStringList movedOrder(const QStringList &order, int from, int to);

} // namespace GridRules

// Key handling of the grid page as a table from (where the selection is, key) to a move.
namespace GridKeys {

enum class Key { Back, Enter, Left, Right, Up, Down };

struct Where {
    bool categoryPane = true;
    int categoryIndex = -1;
    int contentIndex = -1;
    int columns = 5;
    int categoryCount = 0;
    int tileCount = 0;
};

struct Move {
    enum Kind { None, Back, SelectCategory, SelectTile, Open } kind = None;
    int index = -1;
    // Category moves: PIN first when the category's name looks adult. Tile moves: PIN first when
    // the category's name does not and the title's does.
    bool pinCheck = false;
    bool resetTiles = true; // for SelectCategory
};

Move move(const Where &where, Key key);

} // namespace GridKeys
