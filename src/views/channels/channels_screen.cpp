/*
 * Runs the live television page: a searchable category list, the channels of the chosen category,
 * and a preview pane whose player can move to a full-window page. The content bloc holds the
 * selected rows; this screen mirrors them, recomputes its lists when marks, searches or choices
 * change, and writes corrected rows back. State changes pass through redraw(), which picks the
 * stacked page, fills the models and rebuilds the player. Clicked rows and the Up and Down keys go
 * through openCategory() and openChannel(), which consult the parental gate before selecting. Work
 * that finishes later holds a guarded pointer to the screen and looks at the current rows again.
 */
#include "views/channels/channels_screen.h"

#include "blocs/content/content_bloc.h"
#include "l10n/app_localizations.h"
#include "repositories/content/content_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_values.h"
#include "shared/config/service_registry.h"
#include "shared/theme/app_style.h"
#include "repositories/util/parental_gate.h"
#include "shared/widgets/focus_later.h"
#include "shared/widgets/key_actions.h"
#include "shared/widgets/loading_widget.h"
#include "shared/widgets/navigator.h"
#include "shared/widgets/normal_input_widget.h"
#include "shared/widgets/page.h"
#include "platform/media/mpv_player.h"
#include "repositories/player/player_watchdog.h"
#include "views/channels/channel_player.h"
#include "views/widgets/player_control_bar.h"
#include "views/channels/category_drag_controller.h"
#include "views/channels/channel_list_models.h"
#include "views/channels/preview_pane.h"
#include "views/channels/catch_up_screen.h"
#include "views/widgets/no_connect_view.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace ChannelListRules;

namespace {

// Stands in until a real category is chosen, so m_selectedCategory is not null from the start.
// recompute() tests for this id and does not try to keep the placeholder's row.
CategoryModelPtr placeholderCategory()
{
    auto category = std::make_shared<CategoryModel>();
    category->id = QStringLiteral("none");
    category->title = QString();
    return category;
}

// Null and the made-up "none" channel both mean that nothing is chosen; this is asked before a
// channel is played, fetched, recorded or marked.
bool isPlaceholder(const ChannelModelPtr &channel)
{
    return !channel || channel->id == QLatin1String("none");
}

} // namespace

// The order matters: the placeholders, hidden ids, sort type and widgets must exist before the
// closing redraw(), which may already compute the lists and start a programme fetch.
ChannelsScreen::ChannelsScreen(MpvPlayer *player, Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_player(player)
    , m_actions(std::move(actions))
{
    auto noneChannel = std::make_shared<ChannelModel>();
    noneChannel->id = QStringLiteral("none");
    m_selectedChannel = noneChannel;
    m_selectedCategory = placeholderCategory();

    StorageRepository &storage = locator<StorageRepository>();
    const QStringList hidden = storage.getLockedCategories(ContentsType::channel);
    for (const QString &id : hidden) {
        if (!id.isEmpty())
            m_hiddenCategoryIds.insert(id);
    }
    m_sortType = storage.getCoreData(QString::fromLatin1(StorageKeys::sortChannelType));
    if (m_sortType.isEmpty())
        m_sortType = QStringLiteral("default");

    buildUi();
    connect(&locator<ContentBloc>(), &BlocBase::changed, this, &ChannelsScreen::onStateChanged);
    // The screen itself takes the keyboard while a preview button is highlighted, see
    // focusPreviewButton().
    setFocusPolicy(Qt::StrongFocus);
    redraw();
}

ChannelsScreen::~ChannelsScreen() = default;

QWidget *ChannelsScreen::previewButton(int which) const
{
    return m_preview->button(which);
}

// Follows m_fullWindow, so it gives the widget into which setFullWindowLayout() last moved the
// player.
QWidget *ChannelsScreen::playerSlot() const
{
    return m_fullWindow ? m_fullPage : m_preview->playerSlot();
}

// Builds four stacked pages: loading, no content, lists and full window. The full-window page
// starts empty; setFullWindowLayout() moves the one player into it and back, so no second player
// widget is needed.
void ChannelsScreen::buildUi()
{
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_loading = new QWidget(this);
    auto *loadingLayout = new QVBoxLayout(m_loading);
    loadingLayout->addWidget(new LoadingWidget(AppStyle::spinnerSize, m_loading), 0, Qt::AlignCenter);
    m_noContent = new PlaylistNoContentView(this);

    m_listsPage = new QWidget(this);
    auto *row = new QHBoxLayout(m_listsPage);
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(8);

    auto *categoryPane = new QWidget(m_listsPage);
    auto *categoryColumn = new QVBoxLayout(categoryPane);
    categoryColumn->setContentsMargins(0, 0, 0, 0);
    categoryColumn->setSpacing(8);
    SearchView::Options options;
    options.kind = ContentsType::channel;
    options.firstText = false;
    options.hint = appLocalizations().text(u"search_category");
    m_categorySearch = new SearchView(options, categoryPane);
    categoryColumn->addWidget(m_categorySearch);
    m_categoryView = new MarqueeListView(categoryPane);
    m_categoryModel = new CategoryListModel(m_categoryView);
    m_categoryView->setModel(m_categoryModel);
    m_categoryView->setItemDelegate(new CategoryItemDelegate(m_categoryView));
    categoryColumn->addWidget(m_categoryView, 1);

    m_channelView = new MarqueeListView(m_listsPage);
    m_channelModel = new ChannelListModel(m_channelView);
    m_channelView->setModel(m_channelModel);
    m_channelView->setItemDelegate(new ChannelItemDelegate(m_channelView));

    m_preview = new PreviewPane(m_listsPage);
    // The stretch shares add up to 81: of 810 px left after margins and spacing, the panes get
    // about 200, 250 and 360 px, as far as their minimum sizes allow.
    row->addWidget(categoryPane, 20);
    row->addWidget(m_channelView, 25);
    row->addWidget(m_preview, 36);

    m_fullPage = new QWidget(this);
    m_fullPage->setAutoFillBackground(true);
    QPalette black = m_fullPage->palette();
    black.setColor(QPalette::Window, Qt::black);
    m_fullPage->setPalette(black);
    auto *fullLayout = new QVBoxLayout(m_fullPage);
    fullLayout->setContentsMargins(0, 0, 0, 0);

    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_noContent);
    m_stack->addWidget(m_listsPage);
    m_stack->addWidget(m_fullPage);

    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(m_categoryView),
                                    static_cast<QAbstractItemView *>(m_channelView)}) {
        // List views act on arrow keys themselves, so eventFilter() has to see the keys first.
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
    }
    m_categorySearch->field()->installEventFilter(this);
    // The controller reports a finished drop as two row numbers; dropCategory() turns them into a
    // stored order of ids.
    m_categoryDrag = new CategoryDragController(m_categoryView, m_categoryModel, this,
                                                [this](int from, int to) { dropCategory(from, to); });
    connect(m_categoryView, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        // A clicked row is already in sight, so no scrolling to it is asked for.
        openCategory(index.row(), false);
    });
    connect(m_channelView, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        openChannel(index.row());
    });
    m_preview->button(0)->setOnTap([this] { openCatchUp(); });
    m_preview->button(1)->setOnTap([this] { toggleFavorite(); });
    // disposeOnBack is false because the preview goes on with the same engine after full window is
    // left.
    m_channelPlayer = new ChannelPlayer(m_player.data(), ContentsType::channel, false, m_preview->playerSlot());
    m_preview->playerSlot()->layout()->addWidget(m_channelPlayer);
    // The row is checked against the previewed channel itself, because a search or a change of
    // category can leave a different channel in that row.
    connect(m_channelPlayer, &ChannelPlayer::clicked, this, [this] {
        // A click on the preview plays the channel full-window (and records it as recent).
        if (!m_fullWindow && AppValues::channelAutoPlay && !isPlaceholder(m_selectedChannel) && m_channelIndex >= 0
            && m_channelIndex < m_channels.size() && m_channels[m_channelIndex] == m_selectedChannel)
            selectChannel(m_channelIndex);
    });
    connect(m_channelPlayer, &ChannelPlayer::backRequested, this, [this] { leaveFullWindow(); });
    connect(m_channelPlayer, &ChannelPlayer::skipRequested, this, [this](bool next) { zap(next); });
    // The shell's refresh, when one is given, runs first; the player is then rebuilt with the
    // current inputs in either case.
    connect(m_channelPlayer, &ChannelPlayer::retryRequested, this, [this] {
        if (m_actions.refresh)
            m_actions.refresh();
        rebuildPlayer();
    });
    connect(m_channelPlayer, &ChannelPlayer::pictureModeChanged, this, [this](bool on) {
        if (m_fullWindow && m_actions.pictureModeChanged)
            m_actions.pictureModeChanged(on);
    });
}

// Derives the inputs afresh from the screen's fields, so callers change the fields first and then
// call this. The placeholder is passed as null, which leaves the player with no address to open.
void ChannelsScreen::rebuildPlayer()
{
    ChannelPlayer::Inputs inputs;
    inputs.channel = isPlaceholder(m_selectedChannel) ? nullptr : m_selectedChannel;
    inputs.active = m_playerActive;
    inputs.preview = !m_fullWindow;
    inputs.autoPlay = AppValues::channelAutoPlay;
    m_channelPlayer->rebuild(inputs);
}

void ChannelsScreen::onStateChanged()
{
    // A mark changed in place: "favorites" and "recent" (and their counts) are built from marks.
    const ContentProcessStatus status = locator<ContentBloc>().state().status;
    if (status == ContentProcessStatus::LIKED || status == ContentProcessStatus::WATCHED)
        m_reloadNeeded = true;
    // Other statuses leave the flag as it is; redraw() still recomputes by itself when a search
    // text differs.
    redraw();
}

void ChannelsScreen::redraw()
{
    const ContentState &state = locator<ContentBloc>().state();
    // Returns before anything is computed, so m_reloadNeeded stays set for the first redraw that
    // has content.
    if (state.status == ContentProcessStatus::LOADING || state.status == ContentProcessStatus::INIT) {
        m_stack->setCurrentWidget(m_loading);
        return;
    }
    if (state.channels.isEmpty()) {
        m_stack->setCurrentWidget(m_noContent);
        return;
    }
    bool recomputed = false;
    // Copied now because recompute() clears m_firstLoad, while the write-back at the end still has
    // to know.
    const bool firstLoad = m_firstLoad;
    if (m_reloadNeeded || state.searchTitle != m_searchTitle || state.secondSearchTitle != m_categorySearchTitle)
        recomputed = recompute();
    syncModels();
    updatePreview();
    m_stack->setCurrentWidget(m_fullWindow ? m_fullPage : m_listsPage);
    // Rows the computation corrected (kept by id, clamped, the first channel) become the state's
    // rows too, so the keys, Enter and zapping agree with what is shown. A selection cleared by
    // someone else (leaving the page) stays cleared.
    if (!recomputed)
        return;
    ContentBloc &bloc = locator<ContentBloc>();
    // Copied before the calls below: selectChannel() may signal a change that runs redraw() again,
    // and that can alter the members.
    const int category = m_categoryIndex;
    const int channel = m_channelIndex;
    // If the state says row 12 and the computation settled on 7, then 7 is written back. If the
    // state says -1, the row is written on the first load only.
    if (bloc.state().selectedChannelCategoryIndex != category && (firstLoad || bloc.state().selectedChannelCategoryIndex != -1))
        bloc.selectChannel(true, category);
    if (bloc.state().selectedChannelIndex != channel && (firstLoad || bloc.state().selectedChannelIndex != -1))
        bloc.selectChannel(false, channel);
}

// Gathers the state, the searches and the stored settings into one Input, lets ChannelListRules
// compute the lists, then settles which row and channel stay selected. The search texts are
// remembered so that redraw() notices when they next differ.
bool ChannelsScreen::recompute()
{
    const ContentState &state = locator<ContentBloc>().state();
    // Kept in a member because syncModels() takes the item counts from it afterwards.
    m_index = sharedIndex(state.channels);

    Input input;
    input.categories = state.channelCategories;
    input.categorySearch = state.secondSearchTitle;
    input.search = state.searchTitle;
    input.categoryIndex = state.selectedChannelCategoryIndex;
    // Nobody chose another category since the last computation: the shown one keeps its row by id
    // whatever the search or the order did to the list.
    const bool sameChoice = !m_firstLoad && state.selectedChannelCategoryIndex == m_categoryIndex
                            && m_selectedCategory && m_selectedCategory->id != QLatin1String("none");
    // For example, the shown category was in row 6 and a search leaves it in row 2: the state
    // still says 6, so the id has to go along for the category to be found.
    if (sameChoice)
        input.keepCategoryId = m_selectedCategory->id;
    input.hiddenCategoryIds = m_hiddenCategoryIds;
    input.sortType = m_sortType;
    StorageRepository &storage = locator<StorageRepository>();
    if (!input.categories.isEmpty())
        input.storedOrder = storage.getListData(QString::fromLatin1(StorageKeys::categoryOrderChannel));
    input.recentIds = storage.getWatchedContents(ContentsType::channel);

    m_searchTitle = state.searchTitle;
    m_categorySearchTitle = state.secondSearchTitle;
    // Starts from the state's row, which may not fit the new list; it is corrected once the result
    // is in.
    m_channelIndex = state.selectedChannelIndex;

    const Result result = ChannelListRules::recompute(input, *m_index);
    // Compared before m_selectedCategory is replaced below; afterwards the two ids would agree
    // whenever there is a result.
    const bool sameCategory = sameChoice && result.selectedCategory && result.selectedCategory->id == m_selectedCategory->id;
    m_categoryOrder = result.categoryOrder;
    m_categories = result.categories;
    m_categoryIndex = result.categoryIndex;
    // Without a resulting category the previous object stays, so later readers of its id and title
    // still find one.
    if (result.selectedCategory)
        m_selectedCategory = result.selectedCategory;
    // A list filtered to nothing keeps the previewed channel.
    m_channels = result.channels;
    // The same category's list changed (a search, a mark): the row follows the previewed channel,
    // or stays inside the list.
    if (sameCategory && !m_firstLoad && !isPlaceholder(m_selectedChannel))
        m_channelIndex = keptChannelRow(m_channels, m_channelIndex, m_selectedChannel);
    else if (m_channelIndex >= m_channels.size())
        m_channelIndex = m_channels.isEmpty() ? -1 : int(m_channels.size()) - 1;

    // On the first load row -1 becomes row 0, and the channel found there goes into the preview
    // and has its programmes fetched. A row past the end was already clamped, 12 in a list of 5
    // becoming 4. The flag is cleared even for an empty list, so this preselection gets one chance
    // only.
    if (m_firstLoad) {
        if (!m_channels.isEmpty()) {
            if (m_channelIndex == -1)
                m_channelIndex = 0;
            if (m_channelIndex < m_channels.size()) {
                m_selectedChannel = m_channels[m_channelIndex];
                fetchPrograms();
            }
        }
        m_firstLoad = false;
    }
    m_reloadNeeded = false;
    return true;
}

void ChannelsScreen::syncModels()
{
    // Until recompute() has run once there is no index to count from.
    if (!m_index)
        return;
    std::vector<int> counts;
    counts.reserve(m_categories.size());
    // A null category still gets an entry, zero, because labels and counts are matched by
    // position.
    for (const auto &category : m_categories)
        counts.push_back(category ? countFor(category->id, *m_index) : 0);
    m_categoryModel->setCategories(m_categories, counts);
    m_categoryModel->setSelected(m_categoryIndex, m_categoryPaneActive);
    m_channelModel->setShowArchiveIcon(AppValues::showArchiveIcon);
    m_channelModel->setChannels(m_channels);
    m_channelModel->setSelected(m_channelIndex);
}

void ChannelsScreen::updatePreview()
{
    // fetchPrograms() may hold more programmes than the pane shows; mid() gives at most four and
    // copes with a shorter list.
    m_preview->show(isPlaceholder(m_selectedChannel) ? nullptr : m_selectedChannel, m_programs.mid(0, 4));
    for (int i = 0; i < 2; ++i)
        m_preview->button(i)->setHighlighted(m_buttonFocus == i);
    // Callers that only moved the button highlight come through here too, which costs no stream
    // restart while the same address is playing.
    rebuildPlayer();
}

// Scrolling needs laid-out rows, so it waits for the next turn of the event loop. The flag limits
// this to the first time the screen is shown.
void ChannelsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_firstLayoutDone)
        return;
    m_firstLayoutDone = true;
    QPointer<ChannelsScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->afterFirstLayout();
    });
}

// Rows up to the threshold count as already in view. Beyond it, the row three places above goes to
// the top, which leaves some context: with threshold 10, row 25 puts row 22 at the top, while row
// 10 scrolls nothing. With threshold 0, row 2 would give -1 and is held at 0.
void ChannelsScreen::scrollNear(MarqueeListView *view, int row, int threshold)
{
    if (row <= threshold || !view->model() || row >= view->model()->rowCount())
        return;
    view->scrollTo(view->model()->index(std::max(0, row - 3), 0), QAbstractItemView::PositionAtTop);
}

void ChannelsScreen::afterFirstLayout()
{
    const ContentState &state = locator<ContentBloc>().state();
    scrollNear(m_channelView, state.selectedChannelIndex, 10);
    scrollNear(m_categoryView, state.selectedChannelCategoryIndex, 10);
    // The shell keeps the top-bar focus it gave at start; the category row is our own handle.
    if (m_categories.isEmpty())
        return;
    // With no category chosen (-1) the first row is used. Only the current row is set, without
    // taking the keyboard.
    const int row = state.selectedChannelCategoryIndex >= 0 ? state.selectedChannelCategoryIndex : 0;
    if (row < m_categories.size())
        m_categoryView->setCurrentIndex(m_categoryModel->index(row, 0));
}

// ---------------------------------------------------------------- selection

void ChannelsScreen::selectCategory(int index, bool scrollTo)
{
    // The state gets the row first, because recompute() reads the choice from there. A row other
    // than m_categoryIndex also tells it not to keep the old category by id. The previewed channel
    // is left alone, so it goes on playing while the user looks through categories.
    ContentBloc &bloc = locator<ContentBloc>();
    bloc.selectChannel(true, index);
    m_programs.clear();
    m_programsLoaded = false;
    m_categoryPaneActive = true;
    m_buttonFocus = -1;
    // A changed row alone does not make redraw() recompute; it looks at this flag and at the
    // search texts.
    m_reloadNeeded = true;
    redraw();
    QPointer<ChannelsScreen> self(this);
    focusLater(this, [self, scrollTo] {
        self->m_channelView->scrollToTop();
        // Read again instead of using the index passed in, since the computation may have settled
        // on another row.
        const int row = self->m_categoryIndex;
        if (scrollTo && row >= 0 && row < self->m_categoryModel->rowCount())
            self->m_categoryView->scrollTo(self->m_categoryModel->index(row, 0));
        self->focusCategoryRow(row);
    });
}

// The first choice of a channel shows it in the preview; choosing it again, while its row and the
// preview agree, opens full window and may record it as recent.
void ChannelsScreen::selectChannel(int index)
{
    if (index < 0 || index >= m_channels.size())
        return;
    m_categoryPaneActive = false;
    m_buttonFocus = -1;
    // This is application-wide state, not the screen's own. While it is off, rebuildPlayer()
    // leaves the player paused and black.
    AppValues::channelAutoPlay = true;
    m_reloadNeeded = true;
    // The row alone is not enough: after a change of category, row 3 can hold another channel than
    // the one previewed from row 3 before.
    if (index == m_channelIndex && m_channels[index] == m_selectedChannel) {
        m_listMode = false;
        setFullWindowLayout(true);
        recordRecent(m_selectedChannel);
    } else {
        PlayerCounters::shared().reset();
        // The channel has to be set and m_programsLoaded cleared before the fetch, which captures
        // the channel and returns at once when the flag is set.
        m_selectedChannel = m_channels[index];
        m_programs.clear();
        m_currentProgram.reset();
        m_programsLoaded = false;
        fetchPrograms();
        // Told last, so that a redraw set off by the bloc already previews the new channel.
        locator<ContentBloc>().selectChannel(false, index);
    }
    redraw();
    QPointer<ChannelsScreen> self(this);
    focusLater(this, [self] {
        // In full window the keys belong to the player, so a row in the hidden lists must not take
        // them.
        if (!self->m_fullWindow)
            self->focusChannelRow(self->m_channelIndex);
    });
}

void ChannelsScreen::setFullWindowLayout(bool full)
{
    if (m_fullWindow == full)
        return;
    // Set before the move because rebuildPlayer() derives the preview input from it. That change
    // from preview to full window is also what arms the player's back() again.
    m_fullWindow = full;
    // The player widget moves between the preview pane and the whole screen.
    QWidget *from = full ? m_preview->playerSlot() : m_fullPage;
    QWidget *to = full ? m_fullPage : m_preview->playerSlot();
    // Only direct children are taken, so the player moves as a whole with the view and bar inside
    // it.
    const auto children = from->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        to->layout()->addWidget(child);
        // Qt hides a widget when it gets a new parent, so it has to be shown again.
        child->show();
    }
    m_stack->setCurrentWidget(full ? m_fullPage : m_listsPage);
    rebuildPlayer(); // full-window the player takes the keyboard itself
    // Focus already inside the page is left where it is. Otherwise the page takes it, and keys it
    // does not use travel up to this screen, where Escape still leaves.
    if (full && !m_fullPage->isAncestorOf(QApplication::focusWidget()))
        m_fullPage->setFocus(Qt::OtherFocusReason);
    // Back in the lists the keys are on the played channel's row, not on the preview's bar.
    if (!full)
        focusChannelRow(m_channelIndex);
    if (m_actions.fullWindowChanged)
        m_actions.fullWindowChanged(full);
}

void ChannelsScreen::leaveFullWindow()
{
    if (!m_fullWindow)
        return;
    // Arms the Back key for the lists: handleKey() passes the next one to the shell and clears the
    // flag.
    m_listMode = true;
    m_reloadNeeded = true;
    setFullWindowLayout(false);
    m_categoryPaneActive = false;
    redraw();
    QPointer<ChannelsScreen> self(this);
    focusLater(this, [self] {
        // Rows up to 8 are not scrolled at all. The threshold of 0 then lets the others through:
        // row 9 puts row 6 at the top.
        if (self->m_categoryIndex > 8)
            self->scrollNear(self->m_categoryView, self->m_categoryIndex, 0);
        if (self->m_channelIndex > 8)
            self->scrollNear(self->m_channelView, self->m_channelIndex, 0);
        const ChannelModelPtr channel = self->m_selectedChannel;
        // Time has passed in full window, so the programme on air is worked out again from the
        // list stored in the channel, without a new request. If none is on air, the pane keeps
        // what it has.
        if (channel && !channel->programs.isEmpty()) {
            const ProgramModelPtr onAir = programOnAir(channel->programs, QDateTime::currentSecsSinceEpoch());
            if (onAir) {
                self->m_currentProgram = onAir;
                self->m_programs = programsFromCurrent(channel->programs, onAir, 4);
                self->updatePreview();
            }
        }
        self->focusChannelRow(self->m_channelIndex);
    }, 20);
}

void ChannelsScreen::zap(bool next)
{
    const int current = locator<ContentBloc>().state().selectedChannelIndex;
    const int target = next ? current + 1 : current - 1;
    // There is no wrapping: previous from row 0 gives -1, and next from the last row gives the
    // list's size. The separate test of current is needed because -1 would otherwise take next to
    // row 0.
    if (target < 0 || target >= m_channels.size() || current < 0)
        return;
    // The fields change before the bloc is told, so a redraw that it sets off already plays the
    // target channel.
    m_selectedChannel = m_channels[target];
    m_channelIndex = target;
    m_programs.clear();
    m_currentProgram.reset();
    m_programsLoaded = false;
    fetchPrograms();
    ContentBloc &bloc = locator<ContentBloc>();
    bloc.selectChannel(false, target);
    bloc.watched(ContentsType::channel, m_selectedChannel->id.toString());
    redraw();
}

// This can differ from the shown category, for instance within "favorites" or "recent". The
// state's full list is searched, because m_categories may be narrowed by a search. The result is
// null when no category has the channel's id.
CategoryModelPtr ChannelsScreen::ownCategoryOf(const ChannelModelPtr &channel) const
{
    if (!channel)
        return nullptr;
    const QString id = channel->categoryId.toString();
    for (const auto &category : locator<ContentBloc>().state().channelCategories) {
        if (category && category->id == id)
            return category;
    }
    return nullptr;
}

void ChannelsScreen::recordRecent(const ChannelModelPtr &channel)
{
    if (isPlaceholder(channel))
        return;
    const QString selectedTitle = m_selectedCategory ? m_selectedCategory->title : QString();
    // The decision rests on the shown category's title, the channel's own category and the
    // channel's title; a refusal leaves the watched list untouched.
    if (!mayRecordRecent(selectedTitle, ownCategoryOf(channel), channel->title.toString()))
        return;
    locator<ContentBloc>().watched(ContentsType::channel, channel->id.toString());
}

// Callers drop the returned task: a QCoro task starts at once and runs to its end without being
// awaited.
QCoro::Task<void> ChannelsScreen::fetchPrograms()
{
    if (m_programsLoaded || isPlaceholder(m_selectedChannel))
        co_return;
    QPointer<ChannelsScreen> self(this);
    // The copy keeps the channel alive during the wait and shows afterwards whether the selection
    // has moved: if A is chosen and then B, the answer for A finds B selected and stops.
    const ChannelModelPtr channel = m_selectedChannel;
    QCoro::Task<ProgramGuide> request = locator<ContentRepository>().getPrograms(channel);
    const ProgramGuide guide = co_await request;
    // Another channel was chosen meanwhile: its own fetch fills the pane.
    if (!self || self->m_selectedChannel != channel)
        co_return;
    if (!guide.isEmpty() && guide.currentProgram) {
        self->m_programs = programsFromCurrent(guide.programs, guide.currentProgram, 10);
        self->m_currentProgram = guide.currentProgram;
        // Stored in the channel as well, where leaveFullWindow() later looks for the programme on
        // air.
        channel->programs = self->m_programs;
        channel->currentProgram = guide.currentProgram;
    }
    // Set for an empty guide too, so the same channel is not asked for again until a new choice
    // clears the flag.
    self->m_programsLoaded = true;
    self->updatePreview();
}

void ChannelsScreen::openCatchUp()
{
    // The flag keeps a second tap or key press from opening another page while the first is still
    // up.
    if (isPlaceholder(m_selectedChannel) || m_catchUpOpen)
        return;
    runCatchUp();
}

QCoro::Task<void> ChannelsScreen::runCatchUp()
{
    Navigator *nav = Navigator::main();
    if (!nav)
        co_return;
    Page *page = new CatchUpScreen(m_selectedChannel);
    QPointer<ChannelsScreen> self(this);
    m_catchUpOpen = true;
    // Pauses the live player before the new page covers it; the screen stays in this state until
    // the page has closed.
    m_playerActive = false;
    rebuildPlayer();
    QCoro::Task<void> shown = nav->push(page);
    co_await shown;
    // The screen may have been deleted while the page was open, so its members are reached only
    // through the guard from here on.
    if (!self)
        co_return;
    self->m_catchUpOpen = false;
    // Must be set before redraw(), which passes it to the player. The paused engine then counts as
    // stopped, so the live stream is opened anew instead of going on from where it paused.
    self->m_playerActive = true;
    self->redraw();
}

void ChannelsScreen::toggleFavorite()
{
    if (isPlaceholder(m_selectedChannel))
        return;
    locator<ContentBloc>().liked(ContentsType::channel, m_selectedChannel->id.toString(), !m_selectedChannel->liked);
    m_reloadNeeded = true;
}

void ChannelsScreen::dropCategory(int from, int to)
{
    // The first three rows are fixed and can be neither moved nor dropped upon: from row 5 to row
    // 3 is allowed, to row 2 is not.
    if (from <= 2 || to <= 2 || from >= m_categories.size() || to >= m_categories.size() || from == to)
        return;
    // Under a search, from and to count only the shown rows, so the shown ids go along with the
    // whole order and the move is worked out on ids.
    QStringList shown;
    for (const auto &category : m_categories)
        shown.append(category->id);
    const QStringList order = reorderCategories(m_categoryOrder, shown, from, to);
    if (order == m_categoryOrder)
        return;
    m_categoryOrder = order;
    locator<StorageRepository>().saveListData(QString::fromLatin1(StorageKeys::categoryOrderChannel), order);
    // The shown selection keeps its category by id; the dropped one opens like any other.
    m_reloadNeeded = true;
    redraw();
    // Comes after the redraw, because the target row is looked up in the recomputed list.
    openCategory(to, false);
}

// ---------------------------------------------------------------- focus

void ChannelsScreen::focusCategoryRow(int row)
{
    if (row < 0 || row >= m_categoryModel->rowCount())
        return;
    // The row is set before the focus, because a Qt item view that gets the focus without a
    // current row picks one itself.
    m_categoryView->setCurrentIndex(m_categoryModel->index(row, 0));
    m_categoryView->setFocus(Qt::OtherFocusReason);
}

void ChannelsScreen::focusChannelRow(int row)
{
    if (row < 0 || row >= m_channelModel->rowCount())
        return;
    m_channelView->setCurrentIndex(m_channelModel->index(row, 0));
    m_channelView->setFocus(Qt::OtherFocusReason);
}

// The buttons are only highlighted: the keyboard goes to the screen, and handleKey() steers by
// m_buttonFocus. A value of -1 removes the highlight and leaves it to the caller to place the
// focus.
void ChannelsScreen::focusPreviewButton(int which)
{
    m_buttonFocus = which;
    updatePreview();
    if (which >= 0)
        setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------- pointer

void ChannelsScreen::openCategory(int row, bool scrollTo)
{
    // Callers may pass a row one step outside the list; it simply ends here.
    if (row < 0 || row >= m_categories.size())
        return;
    const CategoryModelPtr category = m_categories[row];
    QPointer<ChannelsScreen> self(this);
    // The selection changes only inside the callback, so a prompt that is not passed leaves
    // everything as it was.
    ParentalGate::open({category->title, {}, {}}, [self, category, scrollTo] {
        if (!self)
            return;
        // The list may have changed while the prompt was open: the category counts, not its row.
        const int at = indexOfCategory(self->m_categories, category->id);
        if (at >= 0)
            self->selectCategory(at, scrollTo);
    });
}

void ChannelsScreen::openChannel(int row)
{
    if (row < 0 || row >= m_channels.size())
        return;
    const ChannelModelPtr channel = m_channels[row];
    // Playing the previewed channel full-window needs no PIN: it was unlocked to preview it.
    if (row == m_channelIndex && channel == m_selectedChannel) {
        selectChannel(row);
        return;
    }
    const CategoryModelPtr own = ownCategoryOf(channel);
    const QString within = m_selectedCategory ? m_selectedCategory->title : QString();
    QPointer<ChannelsScreen> self(this);
    // The gate gets three titles, because a channel can be reached through a list other than its
    // own category: its own category, the channel itself and the category shown. An unknown own
    // category gives an empty title.
    ParentalGate::open({own ? own->title : QString(), channel->title.toString(), within}, [self, channel] {
        if (!self)
            return;
        // Looked up again since the list may have changed during the prompt; a channel that is no
        // longer in it is not selected.
        const int at = int(self->m_channels.indexOf(channel));
        if (at >= 0)
            self->selectChannel(at);
    });
}

// ---------------------------------------------------------------- keys

void ChannelsScreen::keyCategoryStep(int delta)
{
    // With nothing chosen, both directions start at row 0. From row 0 a step up gives -1, which
    // openCategory() ignores, so the list does not wrap.
    const int target = m_categoryIndex == -1 ? 0 : m_categoryIndex + delta;
    openCategory(target, true);
}

void ChannelsScreen::keyChannelStep(int delta)
{
    // The same rule as for categories: in a list of 40, a step down from row 39 gives 40, which
    // openChannel() ignores.
    const int target = m_channelIndex == -1 ? 0 : m_channelIndex + delta;
    openChannel(target);
}

// On the previewed channel's row this leads to full window, on another row to the preview;
// selectChannel() tells the two apart.
void ChannelsScreen::keyChannelAt()
{
    openChannel(m_channelIndex < 0 ? 0 : m_channelIndex);
}

// False means the focus had been elsewhere and was only fetched back. Enter in the channel list
// relies on this: the first press restores the focus and the next one opens the row.
bool ChannelsScreen::focusCheck()
{
    QWidget *focus = QApplication::focusWidget();
    const bool inside = focus && (focus == this || isAncestorOf(focus));
    if (inside)
        return true;
    if (m_categoryPaneActive)
        focusCategoryRow(m_categoryIndex < 0 ? 0 : m_categoryIndex);
    else
        focusChannelRow(m_channelIndex < 0 ? 0 : m_channelIndex);
    return false;
}

// Returns true when the key is used up. The states are tested in a fixed order, and an earlier one
// hides those after it: full window, Back, a page without lists, the preview buttons, the category
// pane and last the channel pane.
bool ChannelsScreen::handleKey(QKeyEvent *event)
{
    KeyAction action = keyActionOf(event);
    if (action == KeyAction::Other || action == KeyAction::Tab)
        return false;
    // Repeats of a held key are swallowed, otherwise holding Down would open one channel after
    // another.
    if (event->isAutoRepeat())
        return true;
    // Swapped once here for right-to-left layouts, so the branches below can treat Left and Right
    // alike in both directions.
    action = swapLeftRightForLayout(action, layoutDirection());

    if (m_fullWindow) {
        // The player's own controls handle full-window keys; Escape leaves when it is not there.
        if (action == KeyAction::Back) {
            leaveFullWindow();
            return true;
        }
        return false;
    }
    if (action == KeyAction::Back) {
        if (m_listMode) {
            // Cleared before the call, so another Back does not reach the shell a second time. The
            // key counts as used in either case.
            m_listMode = false;
            if (m_actions.back)
                m_actions.back();
        }
        return true;
    }
    // While loading or without content there are no rows to steer, so the key is left to others.
    if (m_stack->currentWidget() != m_listsPage)
        return false;

    if (m_buttonFocus >= 0) {
        switch (action) {
        case KeyAction::Left:
            if (m_buttonFocus == 0) {
                // The highlight goes first: with m_buttonFocus still at 0, the next keys would go
                // on steering the buttons instead of the list.
                focusPreviewButton(-1);
                focusChannelRow(m_channelIndex < 0 ? 0 : m_channelIndex);
            } else {
                focusPreviewButton(0);
            }
            break;
        case KeyAction::Right:
            // There are two buttons, so Right ends on the second from either one.
            focusPreviewButton(1);
            break;
        case KeyAction::Enter:
            if (m_buttonFocus == 0)
                openCatchUp();
            else
                toggleFavorite();
            break;
        default:
            break;
        }
        return true;
    }

    if (m_categoryPaneActive) {
        switch (action) {
        case KeyAction::Down:
            keyCategoryStep(+1);
            break;
        case KeyAction::Up:
            keyCategoryStep(-1);
            break;
        case KeyAction::Right:
            // Once the channel is selected, selectChannel() turns the category pane off, so moving
            // right and choosing a channel are one step.
            keyChannelAt();
            break;
        case KeyAction::Enter:
            focusCheck();
            break;
        default:
            break;
        }
        return true;
    }

    switch (action) {
    case KeyAction::Down:
        keyChannelStep(+1);
        break;
    case KeyAction::Up:
        keyChannelStep(-1);
        break;
    case KeyAction::Left:
        // Selecting the shown category again is what hands the keys back to its pane.
        selectCategory(m_categoryIndex < 0 ? 0 : m_categoryIndex, true);
        break;
    case KeyAction::Right:
        // Beyond the table: the preview's buttons are reachable from the keyboard too.
        if (!isPlaceholder(m_selectedChannel))
            focusPreviewButton(0);
        break;
    case KeyAction::Enter:
        if (focusCheck())
            keyChannelAt();
        break;
    default:
        break;
    }
    return true;
}

// An ignored key travels on to the parent widget, which lets the shell act on what this screen
// leaves.
void ChannelsScreen::keyPressEvent(QKeyEvent *event)
{
    if (handleKey(event))
        event->accept();
    else
        event->ignore();
}

// Returning true keeps an event from the watched widget. Key presses on the two lists always end
// that way, so the views' built-in row stepping and type-ahead never compete with handleKey().
bool ChannelsScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == m_categoryView || watched == m_channelView)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (handleKey(key))
            return true;
        // Tab and other keys go up to the shell.
        if (keyActionOf(key) == KeyAction::Tab || keyActionOf(key) == KeyAction::Other) {
            // The filter keeps the key from the view, so it is sent to this screen by hand; Qt
            // then offers a key that stays ignored to the parents in turn.
            key->ignore();
            QApplication::sendEvent(this, key);
            return true;
        }
        // Reached by keys that handleKey() declined although they have a meaning, for instance in
        // full window. They are dropped so that the view does not act on them.
        return true;
    }
    if (event->type() == QEvent::KeyPress && watched == m_categorySearch->field()) {
        auto *key = static_cast<QKeyEvent *>(event);
        const KeyAction action = keyActionOf(key);
        // Up and Down leave the field for the lists.
        if (action == KeyAction::Up || action == KeyAction::Down) {
            handleKey(key);
            return true;
        }
        // The remaining keys, Left, Right and Enter among them, stay with the field and the text
        // being typed.
        return false;
    }
    return QWidget::eventFilter(watched, event);
}
