#pragma once

#include "repositories/util/parental_gate.h"

#include "blocs/content/grid_rules.h"
#include "blocs/content/title_index.h"
#include "models/category_model.h"
#include "models/content_model.h"
#include "models/contents_type.h"
#include "views/contents_screen/contents_screen.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class CardView;
class ContentCardModel;
class NormalBtn;
class QLabel;
class MarqueeListView;
class CategoryDragController;
class CategoryListModel;
class QStackedWidget;
class SearchView;

// The movies or series body of the contents shell: categories with a category search on the
// left, the poster grid of the selected category on the right with its order and heading.
// It reads the content state and keeps its own selection; titles and categories whose names look
// adult are behind the PIN. Works standalone (tests host it in any page).
class ContentScreen : public QWidget, public ContentsTab
{
    Q_OBJECT
public:
    ContentScreen(ContentsType contentType, std::function<void()> onBack, QWidget *parent = nullptr);
    ~ContentScreen() override;

    // The shell switched between movies and series: same screen, reset for the new type.
    void setContentType(ContentsType contentType);
    ContentsType contentType() const { return m_contentType; }
    bool switchContentType(ContentsType type) override
    {
        setContentType(type);
        return true;
    }

    // For tests and the shell.
    int categoryIndex() const { return m_categoryIndex; }
    int contentIndex() const { return m_contentIndex; }
    bool categoryPaneActive() const { return m_categoryPaneActive; }
    bool navigationAllowed() const { return m_navigationAllowed; }
    int columns() const { return m_columns; }
    int orderIndex() const { return m_orderIndex; }
    const CategoryModelList &categories() const { return m_categories; }
    CategoryModelPtr selectedCategory() const { return m_selectedCategory; }
    ContentModelList shownContents() const;
    QString headingText() const;
    CardView *grid() const { return m_grid; }
    MarqueeListView *categoryList() const { return m_categoryList; }
    SearchView *categorySearch() const { return m_categorySearch; }

    void selectCategory(int index, bool resetTiles = true);
    void selectTile(int index);
    void changeOrder(int index);
    QCoro::Task<void> openTile(int index);
    // Runs the grid's key table for one key (the screen's own handler).
    void handleKey(GridKeys::Key key);
    // Recomputes now instead of at the next redraw.
    void reload();
    // Drops the category row `from` on the row `to` (rows above 2 only): saves the new order and
    // selects the target row, behind the PIN when it is adult.
    void dropCategory(int from, int to);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildUi();
    void stateChanged();
    void recompute();
    void refreshView();
    void updateColumns();
    // What opening a title of the grid asks the parental gate: its own category, its title and
    // the category shown.
    ParentalGate::Opening openingOf(const ContentModelPtr &record) const;
    int rowOf(const ContentModelPtr &record) const;
    void showOrderMenu();
    QCoro::Task<void> guardedMove(GridKeys::Move move);
    const ContentModelList &stateContents() const;
    const CategoryModelList &stateCategories() const;
    TitleIndex &titleIndex();

    ContentsType m_contentType;
    std::function<void()> m_onBack;
    CategoryModelList m_categories;
    CategoryModelPtr m_selectedCategory;
    QStringList m_hiddenCategoryIds;
    QStringList m_categoryOrder;
    QString m_lastWatchedId;
    QString m_searchTitle;
    QString m_categorySearchTitle;
    int m_categoryIndex = -1;
    int m_contentIndex = -1;
    int m_columns = 5;
    int m_orderIndex = 0;
    bool m_categoryPaneActive = true;
    bool m_navigationAllowed = true;
    bool m_reloadNeeded = true;
    bool m_firstShown = false;
    std::vector<int> m_rows;
    std::unique_ptr<TitleIndex> m_index;

    QStackedWidget *m_stack = nullptr;
    QWidget *m_body = nullptr;
    SearchView *m_categorySearch = nullptr;
    MarqueeListView *m_categoryList = nullptr;
    CategoryListModel *m_categoryModel = nullptr;
    CategoryDragController *m_categoryDrag = nullptr;
    NormalBtn *m_orderBtn = nullptr;
    QLabel *m_heading = nullptr;
    CardView *m_grid = nullptr;
    ContentCardModel *m_gridModel = nullptr;
};
