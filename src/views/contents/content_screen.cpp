/*
 * Shows a library of movies or series as a category list beside a grid of cards, drawn from the
 * shared ContentBloc state. Changes to the state, category or sort order set m_reloadNeeded and
 * call refreshView(), which picks the spinner, the empty view or the lists, and runs recompute()
 * when something is outdated. Keys from the list, grid and search field come in through
 * eventFilter(), are turned into moves by GridKeys, and end in guardedMove() or openTile(). Those
 * two may wait for a parental prompt, so they look up their target again or check the screen's
 * state afterwards. m_categoryPaneActive says which side the keys act on.
 */
#include "views/contents/content_screen.h"

#include "repositories/util/parental_gate.h"
#include "shared/utils/pending_work.h"
#include "shared/widgets/focus_later.h"

#include "blocs/content/channel_list_rules.h"
#include "blocs/content/content_bloc.h"
#include "blocs/episods/episods_bloc.h"
#include "l10n/app_localizations.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_values.h"
#include "shared/config/service_registry.h"
#include "shared/theme/app_style.h"
#include "shared/widgets/key_actions.h"
#include "shared/widgets/loading_widget.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/normal_input_widget.h"
#include "views/contents/card_models.h"
#include "views/contents/card_view.h"
#include "views/channels/category_drag_controller.h"
#include "views/channels/channel_list_models.h"
#include "views/contents/vod_routes.h"
#include "views/widgets/no_connect_view.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The position in this table is the order index that the menu, the button label and
// GridRules::gridRows() share. Moving an entry would put the wrong name on a sort order, and the
// clamp in orderText() has to follow the table's length.
const char *const orderKeys[] = {"order_by_added", "order_by_number", "order_by_rating", "sort_a_z", "sort_z_a"};

// Indices outside the table are pulled to its ends, so -1 reads the first entry and 7 the last.
QString orderText(int index)
{
    return appLocalizations().text(QString::fromLatin1(orderKeys[std::clamp(index, 0, 4)]));
}

} // namespace

// ---------------------------------------------------------------- ContentScreen

ContentScreen::ContentScreen(ContentsType contentType, std::function<void()> onBack, QWidget *parent)
    : QWidget(parent)
    , m_contentType(contentType)
    , m_onBack(std::move(onBack))
{
    setFocusPolicy(Qt::StrongFocus);
    // The locked categories are read before the first refreshView(), because recompute() uses them
    // to filter the category list.
    m_hiddenCategoryIds = locator<StorageRepository>().getLockedCategories(m_contentType);
    buildUi();
    connect(&locator<ContentBloc>(), &BlocBase::changed, this, &ContentScreen::stateChanged);
    refreshView();
}

ContentScreen::~ContentScreen() = default;

void ContentScreen::buildUi()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // refreshView() addresses these pages by number, so the order of the addWidget() calls counts:
    // 0 is the spinner, 1 the empty view and 2 the lists.
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);

    auto *loading = new QWidget(m_stack);
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new LoadingWidget(AppStyle::spinnerSize, loading), 0, Qt::AlignCenter);
    m_stack->addWidget(loading);
    m_stack->addWidget(new PlaylistNoContentView(m_stack));

    m_body = new QWidget(m_stack);
    auto *row = new QHBoxLayout(m_body);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(16);

    auto *pane = new QWidget(m_body);
    auto *paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    SearchView::Options options;
    options.kind = m_contentType;
    options.firstText = false;
    options.hint = appLocalizations().text(u"search_category");
    m_categorySearch = new SearchView(options, pane);
    paneLayout->addWidget(m_categorySearch);
    m_categoryList = new MarqueeListView(pane);
    m_categoryModel = new CategoryListModel(m_categoryList);
    m_categoryList->setModel(m_categoryModel);
    m_categoryList->setItemDelegate(new CategoryItemDelegate(m_categoryList));
    m_categoryList->setFrameShape(QFrame::NoFrame);
    m_categoryList->setAttribute(Qt::WA_TranslucentBackground);
    m_categoryList->viewport()->setAutoFillBackground(false);
    m_categoryList->setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
    m_categoryList->setMouseTracking(true);
    m_categoryList->setUniformItemSizes(true);
    // The view's own selection is switched off because the highlight comes from the model:
    // setSelected() gives it the row and whether the category pane is active.
    m_categoryList->setSelectionMode(QAbstractItemView::NoSelection);
    m_categoryList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_categoryList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list would otherwise use the arrow keys for its own current row. The filter passes them
    // to this screen first; the grid and the search field get the same filter below.
    m_categoryList->installEventFilter(this);
    // A click goes through guardedMove() like a key press, so both share its lookup and its
    // parental prompt.
    connect(m_categoryList, &QListView::clicked, this, [this](const QModelIndex &index) {
        guardedMove(GridKeys::Move{GridKeys::Move::SelectCategory, index.row(), true});
    });
    m_categoryDrag = new CategoryDragController(m_categoryList, m_categoryModel, this,
                                                [this](int from, int to) { dropCategory(from, to); });
    paneLayout->addWidget(m_categoryList, 1);
    row->addWidget(pane, 1);

    auto *gridPane = new QWidget(m_body);
    auto *gridLayout = new QVBoxLayout(gridPane);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    auto *header = new QHBoxLayout();
    // the label names the order the grid starts with (newest first)
    m_orderBtn = new NormalBtn(orderText(m_orderIndex), gridPane);
    m_orderBtn->setTrailingIcon(QStringLiteral("arrow_down.svg"));
    m_orderBtn->setOnTap([this] { showOrderMenu(); });
    header->addWidget(m_orderBtn);
    header->addSpacing(16);
    m_heading = new QLabel(gridPane);
    QFont headingFont = m_heading->font();
    headingFont.setPixelSize(22);
    headingFont.setBold(true);
    m_heading->setFont(headingFont);
    m_heading->setStyleSheet(QStringLiteral("color:white;"));
    header->addWidget(m_heading, 1);
    gridLayout->addLayout(header);
    m_grid = new CardView(CardView::Mode::Grid, gridPane);
    m_gridModel = new ContentCardModel(m_grid);
    m_grid->setModel(m_gridModel);
    CardView::Style style;
    style.aspect = 0.8;
    style.bandRatio = 0.2;
    m_grid->setStyle(style);
    m_grid->installEventFilter(this);
    // Pointing at a card already selects it and moves the keys to the grid; clicking opens it by
    // its own index.
    connect(m_grid, &CardView::hovered, this, [this](int index) { selectTile(index); });
    connect(m_grid, &CardView::clicked, this, [this](int index) { openTile(index); });
    gridLayout->addWidget(m_grid, 1);
    row->addWidget(gridPane, 3);
    m_stack->addWidget(m_body);
    m_categorySearch->field()->installEventFilter(this);
}

// Hands out the list inside the bloc's state, not a copy, so don't keep the reference across a
// wait or a state change.
const ContentModelList &ContentScreen::stateContents() const
{
    const ContentState &state = locator<ContentBloc>().state();
    return m_contentType == ContentsType::series ? state.series : state.movies;
}

const CategoryModelList &ContentScreen::stateCategories() const
{
    const ContentState &state = locator<ContentBloc>().state();
    return m_contentType == ContentsType::series ? state.seriesCategories : state.movieCategories;
}

TitleIndex &ContentScreen::titleIndex()
{
    return sharedTitleIndex(stateContents());
}

void ContentScreen::setContentType(ContentsType contentType)
{
    if (contentType == m_contentType)
        return;
    // A drag in progress refers to rows of the old list, so it ends before those rows are
    // replaced.
    m_categoryDrag->cancel();
    // Taken before anything is reset. Scrolling to the top makes sense only if both lists had
    // something in them.
    const bool hadLists = !m_categories.isEmpty() && !m_rows.empty();
    m_categoryIndex = -1;
    m_contentIndex = -1;
    if (hadLists) {
        m_categoryList->scrollToTop();
        m_grid->scrollToTop(300);
    }
    m_reloadNeeded = true;
    // The type has to change before the locked categories are read and the view refreshed, since
    // the state lists and storage keys are chosen by it. The index of -1 set above is turned into
    // a real row by recompute().
    m_contentType = contentType;
    m_hiddenCategoryIds = locator<StorageRepository>().getLockedCategories(m_contentType);
    refreshView();
}

void ContentScreen::stateChanged()
{
    const ContentState &state = locator<ContentBloc>().state();
    // LOADING sets the flag although refreshView() then just shows the spinner; the flag waits for
    // the lists to come back. Statuses not named in this method still reach refreshView(), which
    // notices changed search texts by itself.
    if (state.status == ContentProcessStatus::LOADED || state.status == ContentProcessStatus::LOADING)
        m_reloadNeeded = true;
    // marks (liked, watched, progress) change records in place: counts and grid may change too
    if (state.status == ContentProcessStatus::LIKED || state.status == ContentProcessStatus::WATCHED
        || state.status == ContentProcessStatus::CLEARED)
        m_reloadNeeded = true;
    refreshView();
}

void ContentScreen::reload()
{
    m_reloadNeeded = true;
    refreshView();
}

// Chooses the page to show and rebuilds only if needed. The two early returns leave m_reloadNeeded
// as it was, so a rebuild asked for during loading happens on the first call that finds contents.
void ContentScreen::refreshView()
{
    const ContentState &state = locator<ContentBloc>().state();
    if (state.status == ContentProcessStatus::LOADING) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (stateContents().isEmpty()) {
        m_stack->setCurrentIndex(1);
        return;
    }
    m_stack->setCurrentIndex(2);
    if (m_reloadNeeded || state.searchTitle != m_searchTitle || state.secondSearchTitle != m_categorySearchTitle)
        recompute();
}

// Rebuilds both lists from the state in a fixed order: categories, selected category, its rows,
// then the models and widgets. Later steps read the fields set by earlier ones.
void ContentScreen::recompute()
{
    const ContentState &state = locator<ContentBloc>().state();
    // These copies are what refreshView() compares with the state next time; if they were not
    // updated, each later call would rebuild again.
    m_searchTitle = state.searchTitle;
    m_categorySearchTitle = state.secondSearchTitle;
    const ContentModelList &contents = stateContents();
    auto &storage = locator<StorageRepository>();
    const bool series = m_contentType == ContentsType::series;

    const QString last = GridRules::lastWatchedId(
        storage.getListData(series ? QStringLiteral("continue-watch-episods") : QStringLiteral("continue-watch-movies")),
        series);
    // An empty result keeps the id from an earlier pass.
    if (!last.isEmpty())
        m_lastWatchedId = last;

    // Also fills m_categoryOrder, and does so before the search and lock filters run.
    // dropCategory() relies on this when it merges a drag among the visible rows into the wider
    // order.
    CategoryModelList categories = GridRules::orderedCategories(
        stateCategories(),
        storage.getListData(series ? QStringLiteral("category-order-series") : QStringLiteral("category-order-movie")),
        &m_categoryOrder);
    categories = GridRules::visibleCategories(categories, m_categorySearchTitle, m_hiddenCategoryIds);
    m_categories = categories;

    m_rows.clear();
    if (!m_categories.isEmpty()) {
        // The old index may be -1 or lie beyond a list that the search has shortened. It must come
        // back valid, because the next line uses it without a check.
        m_categoryIndex = GridRules::resolvedCategoryIndex(m_categoryIndex, int(m_categories.size()),
                                                           !m_categorySearchTitle.isEmpty());
        m_selectedCategory = m_categories[m_categoryIndex];
        m_rows = GridRules::gridRows(contents, titleIndex(), m_selectedCategory->id, m_searchTitle, m_orderIndex,
                                     m_lastWatchedId);
    } else {
        m_selectedCategory.reset();
    }
    // The counts are built in the same order as m_categories, one number per row. A category
    // absent from the hash gets 0, the default of value().
    const QHash<QString, int> counts = GridRules::categoryCounts(contents, m_categories);
    std::vector<int> countList;
    for (const auto &category : m_categories)
        countList.push_back(counts.value(category->id));
    m_categoryModel->setCategories(m_categories, countList);
    m_categoryModel->setSelected(m_categoryIndex, m_categoryPaneActive);
    m_gridModel->setRows(contents, m_rows, !series);
    // With 10 rows left, an old index of 10 or more is dropped. A smaller one is kept and then
    // stands for whatever title is now in that place.
    if (m_contentIndex >= int(m_rows.size()))
        m_contentIndex = -1;
    // While the category pane is active the grid shows no selected card, but m_contentIndex keeps
    // its value for the key logic.
    m_grid->setSelected(m_categoryPaneActive ? -1 : m_contentIndex, false);
    m_heading->setText(headingText());
    m_reloadNeeded = false;
}

// The number is the count of rows after the title search, not the category's full count. A label
// of Drama with 12 matching titles reads Drama(12).
QString ContentScreen::headingText() const
{
    if (m_categories.isEmpty() || !m_selectedCategory)
        return QString();
    return CategoryListModel::labelOf(*m_selectedCategory) + QStringLiteral("(") + QString::number(m_rows.size())
        + QStringLiteral(")");
}

ContentModelList ContentScreen::shownContents() const
{
    ContentModelList list;
    for (int i = 0; i < m_gridModel->rowCount(); ++i)
        list << m_gridModel->record(i);
    return list;
}

void ContentScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Runs on each showing, since the window may have changed size while this screen was hidden.
    // The focus below is set on the first showing alone, so coming back doesn't take it away from
    // where it was.
    updateColumns();
    if (m_firstShown)
        return;
    m_firstShown = true;
    // after the first frame: the selected category row takes the focus
    QTimer::singleShot(0, this, [this] {
        if (!m_categories.isEmpty())
            focusLater(m_categoryList);
        else
            focusLater(this);
    });
}

void ContentScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateColumns();
}

void ContentScreen::updateColumns()
{
    // With a UI delegate full screen decides; without one the window must exceed both limits.
    // m_columns also goes to GridKeys in handleKey(), so Up and Down move by the same number of
    // cards as the grid paints.
    const bool large = locator<UtilRepository>().ui() ? locator<UtilRepository>().isFullScreen()
                                                      : (window()->width() > AppStyle::largeWindowWidth
                                                         && window()->height() > AppStyle::largeWindowHeight);
    m_columns = large ? 6 : 5;
    m_grid->setColumns(m_columns);
}

// Carries out a category change that has already been allowed; the parental check is done earlier,
// in guardedMove(). An index out of range is ignored.
void ContentScreen::selectCategory(int index, bool resetTiles)
{
    if (index < 0 || index >= m_categories.size())
        return;
    m_categoryIndex = index;
    m_selectedCategory = m_categories[index];
    if (resetTiles)
        m_contentIndex = -1;
    // Set before refreshView(), because recompute() reads it for the highlight in both panes.
    // Scrolling comes after, when the model holds the new rows.
    m_categoryPaneActive = true;
    m_reloadNeeded = true;
    refreshView();
    m_categoryList->scrollTo(m_categoryModel->index(index));
    if (resetTiles)
        m_grid->scrollToTop(300);
    focusLater(m_categoryList);
}

void ContentScreen::dropCategory(int from, int to)
{
    const int movable = CategoryDragController::firstMovableRow;
    // Both ends must lie in the movable part of the list, so nothing can be dragged into or out of
    // the fixed rows at the top.
    if (from < movable || to < movable || from >= m_categories.size() || to >= m_categories.size() || from == to)
        return;
    QStringList shown;
    for (const auto &category : m_categories)
        shown.append(category->id);
    // from and to count visible rows, while m_categoryOrder can also hold categories hidden by a
    // search or a lock. The visible ids are passed along so that the rows can be matched to the
    // full order.
    const QStringList order = ChannelListRules::reorderCategories(m_categoryOrder, shown, from, to);
    if (order == m_categoryOrder)
        return;
    m_categoryOrder = order;
    const bool series = m_contentType == ContentsType::series;
    // Saved before the refresh because recompute() reads the order back from storage; the other
    // way round the rows would jump back to their old places.
    locator<StorageRepository>().saveListData(
        series ? QStringLiteral("category-order-series") : QStringLiteral("category-order-movie"), order);
    // The rows moved under the selection: keep the selected category until the target is taken
    // (an adult target asks for the PIN first and may be refused).
    const QString selectedId = m_selectedCategory ? m_selectedCategory->id : QString();
    m_reloadNeeded = true;
    refreshView();
    // The first refresh kept the row number, not the category. If row 3 is dragged to row 6 while
    // row 5 is selected, the selected category is now in row 4, so the index is corrected and the
    // grid rebuilt for it.
    for (int i = 0; i < m_categories.size(); ++i) {
        if (m_categories[i]->id == selectedId && i != m_categoryIndex) {
            m_categoryIndex = i;
            m_reloadNeeded = true;
            refreshView();
            break;
        }
    }
    guardedMove(GridKeys::Move{GridKeys::Move::SelectCategory, to, true});
}

// No rebuild is needed because the rows stay the same; just the highlight moves, from the category
// list to the grid. The range check also absorbs the -1 that rowOf() returns for a title no longer
// shown.
void ContentScreen::selectTile(int index)
{
    if (index < 0 || index >= m_gridModel->rowCount())
        return;
    m_contentIndex = index;
    m_categoryPaneActive = false;
    m_categoryModel->setSelected(m_categoryIndex, false);
    m_grid->setSelected(index, true);
    focusLater(m_grid);
}

void ContentScreen::changeOrder(int index)
{
    if (index < 0 || index >= GridRules::OrderCount)
        return;
    // The index drives the sorting in recompute(), so it has to be set before refreshView(). The
    // grid then returns to the top, since the old scroll position means nothing in the new order.
    m_orderIndex = index;
    m_orderBtn->setLabel(orderText(index));
    m_reloadNeeded = true;
    refreshView();
    m_grid->scrollToTop(300);
}

void ContentScreen::showOrderMenu()
{
    auto *menu = new QMenu(this);
    // A new menu is made for each use and frees itself on closing, so no pointer to it is kept.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(QStringLiteral("QMenu{background:#1e2430;color:white;padding:6px;font-size:16px;}"
                                       "QMenu::item{padding:8px 18px;}QMenu::item:selected{background:#3a4250;}"));
    // The active order is found by comparing texts with the button's label, so the label must be
    // set through orderText(), as changeOrder() does.
    const QString current = m_orderBtn->label();
    for (int i = 0; i < GridRules::OrderCount; ++i) {
        QAction *action = menu->addAction(orderText(i));
        if (orderText(i) == current) {
            QFont f = action->font();
            f.setBold(true);
            action->setFont(f);
            action->setIcon(QIcon()); // current option: shown in the highlight colour below
            action->setCheckable(true);
            action->setChecked(true);
        }
        connect(action, &QAction::triggered, this, [this, i] { changeOrder(i); });
    }
    // popup() returns at once. The choice arrives later through the triggered signal, which
    // carries its index by value.
    menu->popup(m_orderBtn->mapToGlobal(QPoint(0, m_orderBtn->height())));
}

// Carries out a selection after asking for permission where the move requires it. The category or
// title is held by pointer before the prompt opens, since the lists may be rebuilt while it waits.
// If permission is refused or the screen is gone, nothing changes.
QCoro::Task<void> ContentScreen::guardedMove(GridKeys::Move move)
{
    using K = GridKeys::Move::Kind;
    QPointer<ContentScreen> self(this);
    if (move.kind == K::SelectCategory) {
        if (move.index < 0 || move.index >= m_categories.size())
            co_return;
        const CategoryModelPtr category = m_categories[move.index];
        if (move.pinCheck) {
            QCoro::Task<bool> asked = ParentalGate::pass({category->title, {}, {}});
            const bool ok = co_await asked;
            if (!self || !ok)
                co_return;
        }
        // The rows may have moved while the prompt was open: the category counts, not its row.
        const int at = ChannelListRules::indexOfCategory(self->m_categories, category->id);
        // A category that disappeared during the prompt gives -1 and the move is dropped.
        if (at >= 0)
            self->selectCategory(at, move.resetTiles);
        co_return;
    }
    if (move.kind == K::SelectTile) {
        const ContentModelPtr record = m_gridModel->record(move.index);
        if (move.pinCheck && record) {
            QCoro::Task<bool> asked = ParentalGate::pass(openingOf(record));
            const bool ok = co_await asked;
            if (!self || !ok)
                co_return;
        }
        // The title is looked up again for the same reason. If it has gone, rowOf() gives -1; with
        // no record the original index is used. selectTile() checks the range in both cases.
        const int at = record ? self->rowOf(record) : move.index;
        self->selectTile(at);
    }
}

// Collects the titles the parental check needs: the record's own category, the record and the
// category being shown. record must not be null; the callers test it first.
ParentalGate::Opening ContentScreen::openingOf(const ContentModelPtr &record) const
{
    const ContentState &state = locator<ContentBloc>().state();
    const CategoryModelList &kinds = m_contentType == ContentsType::series ? state.seriesCategories : state.movieCategories;
    // Searches the state's full category list and not m_categories, which leaves out categories
    // hidden by a search or a lock. If the category is unknown, its title stays empty.
    const int own = ChannelListRules::indexOfCategory(kinds, record->categoryId.toString());
    return {own >= 0 ? kinds[own]->title : QString(), record->title.toString(),
            m_selectedCategory ? m_selectedCategory->title : QString()};
}

int ContentScreen::rowOf(const ContentModelPtr &record) const
{
    for (int i = 0; i < m_gridModel->rowCount(); ++i) {
        // Compares the pointers and not the ids, because a provider may list one id twice and the
        // two cards must stay distinct.
        if (m_gridModel->record(i) == record)
            return i;
    }
    return -1;
}

// Asks for permission, opens the fitting page and stays suspended until that page is done.
QCoro::Task<void> ContentScreen::openTile(int index)
{
    const ContentModelPtr record = m_gridModel->record(index);
    if (!record)
        co_return;
    QPointer<ContentScreen> self(this);
    QCoro::Task<bool> asked = ParentalGate::pass(openingOf(record));
    const bool ok = co_await asked;
    if (!self || !ok)
        co_return;
    // Tested after the prompt, not before it: two clicks can each be waiting for an answer, and
    // the first to get through closes the way for the other.
    if (!m_navigationAllowed)
        co_return;
    m_navigationAllowed = false;
    Page *page = nullptr;
    bool redrawAfter = false;
    if (m_contentType == ContentsType::series) {
        if (AppValues::m3uMode) {
            // In m3u mode the episodes are requested from the record before the series page is
            // created. Navigation is already blocked, so a click during the 50 ms wait can't open
            // a second page; the screen may still vanish in that time, hence the new check.
            locator<EpisodsBloc>().loadEpisods(record, QJsonObject());
            co_await waitMs(50);
            if (!self)
                co_return;
        }
        page = VodRoutes::seriesDetail(ContentsType::series, record);
    } else if (m_selectedCategory && m_selectedCategory->id == QLatin1String("continue-watching")) {
        // Entries of the continue-watching category go straight to the player, skipping the detail
        // page. Playing can change that category's contents and order, so the lists are rebuilt
        // afterwards.
        page = VodRoutes::player(ContentsType::movie, record, nullptr);
        redrawAfter = true;
    } else {
        page = VodRoutes::contentDetail(ContentsType::movie, record);
    }
    QCoro::Task<void> shown = VodRoutes::push(this, page);
    co_await shown;
    if (!self)
        co_return;
    // Reached once the opened page is gone; until then further openings stop at the test above.
    m_navigationAllowed = true;
    if (redrawAfter)
        reload();
}

void ContentScreen::handleKey(GridKeys::Key key)
{
    // Gathers the current position and list sizes for GridKeys::move(), which decides what the key
    // means. This method just carries out the result, so a change of key behaviour belongs there.
    GridKeys::Where where;
    where.categoryPane = m_categoryPaneActive;
    where.categoryIndex = m_categoryIndex;
    where.contentIndex = m_contentIndex;
    where.columns = m_columns;
    where.categoryCount = int(m_categories.size());
    where.tileCount = m_gridModel->rowCount();
    const GridKeys::Move move = GridKeys::move(where, key);
    switch (move.kind) {
    case GridKeys::Move::Back:
        // Blocks openings before leaving, so that a prompt answered late in openTile() can't push
        // a page over the previous screen.
        m_navigationAllowed = false;
        if (m_onBack)
            m_onBack();
        return;
    case GridKeys::Move::Open:
        openTile(move.index);
        return;
    case GridKeys::Move::SelectCategory:
    case GridKeys::Move::SelectTile:
        guardedMove(move);
        return;
    default:
        return;
    }
}

// Sees events before the search field, list and grid do. Returning true keeps a key from the
// widget, and false lets the widget handle it as usual.
bool ContentScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const KeyAction action = keyActionOf(key);
        if (watched == m_categorySearch->field()) {
            // typing stays in the field; Down leaves it for the categories, Escape goes back
            if (action == KeyAction::Down && !key->isAutoRepeat()) {
                // Set before handleKey(), which reads it to decide which pane the key acts on.
                // Otherwise Down from the field could move through the grid.
                m_categoryPaneActive = true;
                handleKey(GridKeys::Key::Down);
                return true;
            }
            if (action == KeyAction::Back) {
                keyPressEvent(key);
                return true;
            }
            // The remaining keys, such as Left, Right and Enter, go to the field, so the text
            // cursor works normally while typing.
            return false;
        }
        // For the list and the grid, the navigation keys are taken away from the widgets' built-in
        // scrolling. Tab and unknown keys fall through to the default handling.
        if (action != KeyAction::Other && action != KeyAction::Tab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ContentScreen::keyPressEvent(QKeyEvent *event)
{
    KeyAction action = keyActionOf(event);
    if (action == KeyAction::Other || action == KeyAction::Tab) {
        QWidget::keyPressEvent(event); // the shell handles Tab
        return;
    }
    // Accepted before the repeat test, so a held key is swallowed here and not passed to the
    // parent. Holding an arrow therefore moves one step per press.
    event->accept();
    if (event->isAutoRepeat())
        return;
    // The swap comes before the translation to grid keys, so GridKeys can work as if the layout
    // ran left to right.
    action = swapLeftRightForLayout(action, layoutDirection());
    switch (action) {
    case KeyAction::Back:
        handleKey(GridKeys::Key::Back);
        break;
    case KeyAction::Enter:
        handleKey(GridKeys::Key::Enter);
        break;
    case KeyAction::Left:
        handleKey(GridKeys::Key::Left);
        break;
    case KeyAction::Right:
        handleKey(GridKeys::Key::Right);
        break;
    case KeyAction::Up:
        handleKey(GridKeys::Key::Up);
        break;
    case KeyAction::Down:
        handleKey(GridKeys::Key::Down);
        break;
    default:
        break;
    }
}
