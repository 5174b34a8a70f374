/*
 * Browses catch-up content in two grids: archived categories first, then one category's channels,
 * and from a channel the catch-up page. Each change of the content state runs redraw(), which lets
 * the subclass fill the shared model; the view then paints its rows through the delegate. The base
 * page owns the focused index, and the model only mirrors it for painting, so the two are set
 * together. Keys and clicks both end in openFocused(), which passes the parental gate before a
 * page is pushed. A subclass must build its grid before finishPage(), because that call already
 * fills it.
 */
#include "views/reply/reply_screen.h"

#include "repositories/util/parental_gate.h"

#include "blocs/content/channel_list_rules.h"
#include "blocs/content/content_bloc.h"
#include "l10n/app_localizations.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/service_registry.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/app_style.h"
#include "shared/widgets/background_widget.h"
#include "shared/widgets/key_actions.h"
#include "shared/widgets/loading_widget.h"
#include "shared/widgets/logo_widget.h"
#include "shared/widgets/navigator.h"
#include "shared/widgets/network_image.h"
#include "shared/widgets/network_image_loader.h"
#include "shared/widgets/normal_input_widget.h"
#include "shared/widgets/text_btn.h"
#include "views/channels/catch_up_screen.h"
#include "views/channels/live_icons.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Paints both kinds of row. Positions are worked out left to right and each rectangle is flipped
// just before drawing, so one set of numbers serves both layout directions.
class ReplyItemDelegate : public QStyledItemDelegate
{
public:
    ReplyItemDelegate(bool channels, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_channels(channels)
    {
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool focused = index.data(ReplyListModel::FocusedRole).toBool();
        const bool hover = option.state & QStyle::State_MouseOver;
        const bool rtl = option.direction == Qt::RightToLeft;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(option.rect).adjusted(6, 6, -6, -6);
        p->setBrush(focused || hover ? QColor(255, 255, 255, 64) : AppStyle::surfaceColor);
        p->setPen(focused ? QPen(AppStyle::focusColor, AppStyle::focusBorderWidth) : Qt::NoPen);
        p->drawRoundedRect(box, 10, 10);
        // Reflects a rectangle about the middle of the box. With a box from 6 to 294, a rectangle
        // from 22 to 58 moves to 242 to 278, so its 16 pixel margin lands on the other side.
        auto mirrored = [&](QRectF r) {
            if (rtl)
                r.moveLeft(box.left() + box.right() - r.right());
            return r;
        };
        const Qt::Alignment lead = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
        const QFont nameFont = AppFonts::sized(AppFonts::textDarkTheme().titleMedium, 18);
        const QFont smallFont = AppFonts::sized(AppFonts::textDarkTheme().bodyMedium, 15);
        qreal x = box.left() + 16;
        // Keeps the text clear of the arrow, which starts 36 pixels from the box edge, leaving a
        // gap of 4.
        qreal right = box.right() - 40;
        LiveIcons::paintArrow(*p, mirrored(QRectF(box.right() - 36, box.top(), 28, box.height())), Qt::white, !rtl);
        if (m_channels) {
            p->setFont(smallFont);
            p->setPen(AppStyle::dimTextColor);
            p->drawText(mirrored(QRectF(x, box.top(), 36, box.height())), Qt::AlignCenter,
                        QString::number(index.row() + 1));
            x += 44;
            // In a box 84 pixels tall the logo area is 72 by 64.
            const QRectF logoRect = mirrored(QRectF(x, box.top() + 10, 72, box.height() - 20));
            const QString url = index.data(ReplyListModel::IconRole).toString();
            QImage logo;
            if (!url.isEmpty()) {
                NetworkImageLoader &loader = NetworkImageLoader::instance();
                logo = loader.cached(url);
                // Painting runs often, so a logo is requested only when it is neither cached, on
                // its way nor already failed; without the last test a broken address would be
                // asked for on each repaint. The placeholder is drawn meanwhile.
                if (logo.isNull() && !loader.isPending(url) && !loader.hasFailed(url))
                    loader.request(url);
            }
            if (!logo.isNull())
                paintImageFitted(*p, logo, logoRect, false);
            else
                LiveIcons::paintLogoPlaceholder(*p, logoRect);
            x += 84;
        } else {
            const QString count = QString::number(index.data(ReplyListModel::CountRole).toInt());
            // The count takes just the width of its digits, and the name gives up that width plus
            // 8 pixels.
            const qreal width = QFontMetricsF(smallFont).horizontalAdvance(count) + 8;
            p->setFont(smallFont);
            p->setPen(AppStyle::dimTextColor);
            p->drawText(mirrored(QRectF(right - width, box.top(), width, box.height())), Qt::AlignCenter, count);
            right -= width + 8;
        }
        p->setFont(nameFont);
        p->setPen(Qt::white);
        // With a box from 0 to 400, a channel name runs from 144 (16 + 44 + 84) to 360; a category
        // name with a count 30 wide runs from 16 to 322.
        const QRectF nameRect = mirrored(QRectF(x, box.top(), right - x, box.height()));
        p->drawText(nameRect, lead,
                    QFontMetricsF(nameFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                       nameRect.width()));
        p->restore();
    }

private:
    bool m_channels;
};

// The header's search field drives one of the content state's texts; Up/Down/Enter/Escape go
// to the page's key handler.
SearchView *makeSearch(bool firstText, QWidget *parent, QObject *filter)
{
    SearchView::Options options;
    options.kind = ContentsType::none;
    options.firstText = firstText;
    auto *search = new SearchView(options, parent);
    search->setFixedWidth(320);
    // The filter goes on the inner line edit because that is the widget that receives the typed
    // keys.
    search->field()->installEventFilter(filter);
    return search;
}

// Hands Up, Down and Back to the page and reports them as handled, so the line edit does not see
// them. Left and Right stay with the field, where they move the text cursor.
bool searchFieldKey(QObject *watched, QEvent *event, Page *page)
{
    auto *field = qobject_cast<QLineEdit *>(watched);
    if (!field || event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const KeyAction action = keyActionOf(key);
    if (action == KeyAction::Up || action == KeyAction::Down || action == KeyAction::Back) {
        QCoreApplication::sendEvent(page, key);
        return true;
    }
    return false;
}

// Arrow keys over a grid of `columns`: Up and Down move a row, Left and Right one place.
int gridMoveFor(KeyAction action, int focused, int columns, int count)
{
    // Turns a direction into a signed step through the row-major list: with 3 columns, Down is +3
    // and Up is -3. What happens at the edges is decided by ReplyRules::gridMove, which is why the
    // item count goes along.
    switch (action) {
    case KeyAction::Down:
        return ReplyRules::gridMove(focused, columns, count);
    case KeyAction::Up:
        return ReplyRules::gridMove(focused, -columns, count);
    case KeyAction::Right:
        return ReplyRules::gridMove(focused, 1, count);
    case KeyAction::Left:
        return ReplyRules::gridMove(focused, -1, count);
    default:
        return focused;
    }
}

} // namespace

// ---------------------------------------------------------------- grid and model

ReplyGridView::ReplyGridView(int columns, int rowHeight, QWidget *parent)
    : QListView(parent)
    , m_columns(columns)
    , m_rowHeight(rowHeight)
{
    // List mode with a left-to-right flow and wrapping places the items row by row, which the key
    // handling relies on when it steps by the column count.
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setMouseTracking(true);
    // The view takes neither keyboard focus nor a selection: the page handles the keys, and the
    // highlight comes from the model's FocusedRole.
    setFocusPolicy(Qt::NoFocus);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"
                                 " QScrollBar:vertical { width: 6px; background: transparent; }"
                                 " QScrollBar::handle:vertical { background: rgba(255,255,255,60); border-radius: 3px; }"
                                 " QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"));
}

// Derives the cell width from the new size, before the base class handles the resize. Rounding
// down keeps the columns within the width: 1008 pixels and 3 columns give 1000 / 3 = 333, or 999
// in total. The lower bound of 1 avoids empty or negative cells in a very narrow view.
void ReplyGridView::resizeEvent(QResizeEvent *event)
{
    const int width = std::max(1, (event->size().width() - 8) / m_columns);
    setGridSize(QSize(width, m_rowHeight));
    QListView::resizeEvent(event);
}

// Skips the reset when nothing differs, since redraw() calls this on each state change and a reset
// makes the view start over. The flag is part of the test because equal categories still need a
// reset if channels are on display.
void ReplyListModel::setCategories(const CategoryModelList &categories, const QList<int> &counts)
{
    if (m_categories == categories && m_counts == counts && !m_showsChannels)
        return;
    beginResetModel();
    m_showsChannels = false;
    m_categories = categories;
    m_counts = counts;
    endResetModel();
}

void ReplyListModel::setChannels(const ChannelModelList &channels)
{
    if (m_channels == channels && m_showsChannels)
        return;
    beginResetModel();
    // The flag decides what rowCount() and data() answer, so it may change only between the begin
    // and end of the reset.
    m_showsChannels = true;
    m_channels = channels;
    endResetModel();
}

// Repaints just the two affected rows: moving from 2 to 5 signals rows 2 and 5. The range test
// drops -1, meaning no focus, and an old row that no longer exists after the list has shrunk.
void ReplyListModel::setFocused(int row)
{
    if (row == m_focused)
        return;
    const int old = m_focused;
    m_focused = row;
    for (int r : {old, row}) {
        if (r >= 0 && r < rowCount())
            emit dataChanged(index(r), index(r));
    }
}

int ReplyListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent has no children.
    if (parent.isValid())
        return 0;
    return int(m_showsChannels ? m_channels.size() : m_categories.size());
}

QVariant ReplyListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int row = index.row();
    if (role == FocusedRole)
        return row == m_focused;
    if (m_showsChannels) {
        const ChannelModelPtr &channel = m_channels[row];
        if (role == Qt::DisplayRole)
            return channel->title.toString();
        if (role == IconRole)
            return channel->icon.toString();
        return {};
    }
    if (role == Qt::DisplayRole)
        return m_categories[row]->title;
    // A count list shorter than the categories yields 0 instead of reading past its end.
    if (role == CountRole)
        return row < m_counts.size() ? m_counts[row] : 0;
    return {};
}

// ---------------------------------------------------------------- ReplyGridPage

ReplyGridPage::ReplyGridPage(QWidget *parent)
    : Page(parent)
{
}

// Calls the subclass's fill() through redraw(), so it belongs at the end of the subclass's own
// constructor: by then the override is in effect and the members it reads are set. Using the page
// as the connection's context ends the subscription when the page is destroyed.
void ReplyGridPage::finishPage(QWidget *content)
{
    framePage(this, content);

    connect(&locator<ContentBloc>(), &BlocBase::changed, this, [this] { redraw(); });
    setFocus(Qt::OtherFocusReason);
    redraw();
}

void ReplyGridPage::redraw()
{
    const ContentState &state = locator<ContentBloc>().state();
    // The model is left untouched while loading, so the former rows remain in it until the next
    // fill.
    if (state.status == ContentProcessStatus::LOADING) {
        m_stack->setCurrentWidget(m_loading);
        return;
    }
    fill(state);
    // Comes after the fill because setFocused() checks rows against the current row count. The
    // index itself is not clamped when the list shrinks; openFocused() tests it again.
    m_model->setFocused(m_focusedIndex);
    m_stack->setCurrentWidget(m_grid);
}

void ReplyGridPage::buildGrid(QWidget *body, int columns, int rowHeight, bool channelTiles)
{
    m_stack = new QStackedLayout(body);
    m_loading = new QWidget(body);
    auto *loadingLayout = new QVBoxLayout(m_loading);
    loadingLayout->addWidget(new LoadingWidget(AppStyle::spinnerSize, m_loading), 0, Qt::AlignCenter);
    m_grid = new ReplyGridView(columns, rowHeight, body);
    m_model = new ReplyListModel(m_grid);
    m_grid->setModel(m_model);
    m_grid->setItemDelegate(new ReplyItemDelegate(channelTiles, m_grid));
    // The first widget added to a stacked layout becomes the current one, so the spinner shows
    // until redraw() chooses.
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_grid);
    // A click moves the focus to the clicked row first, as openFocused() takes no argument and
    // reads the shared index.
    connect(m_grid, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        m_focusedIndex = index.row();
        m_model->setFocused(m_focusedIndex);
        openFocused();
    });
}

// Runs as a coroutine that callers start without waiting for it. Both arguments are taken by value
// so that they outlive the caller while it is suspended; whatever `make` captures must also remain
// valid that long.
QCoro::Task<void> ReplyGridPage::openGated(ParentalGate::Opening opening, std::function<Page *()> make)
{
    if (!m_navigationAllowed)
        co_return;
    Navigator *nav = navigator() ? navigator() : Navigator::main();
    if (!nav)
        co_return;
    // Set before the first suspension, so a second Enter or click while the PIN is being asked
    // returns at once.
    m_navigationAllowed = false;
    QPointer<ReplyGridPage> self(this);
    QPointer<Navigator> navGuard(nav);
    QCoro::Task<bool> asked = ParentalGate::pass(std::move(opening));
    const bool ok = co_await asked;
    // The page or the navigator may have been destroyed during the wait, so no member may be
    // touched before this test.
    if (!self || !navGuard)
        co_return;
    if (!ok) {
        self->m_navigationAllowed = true;
        co_return;
    }
    // The page is created only after the gate has agreed. The flag stays down until the push task
    // finishes.
    QCoro::Task<void> shown = nav->push(make());
    co_await shown;
    if (self)
        self->m_navigationAllowed = true;
}

void ReplyGridPage::keyPressEvent(QKeyEvent *event)
{
    const KeyAction action = keyActionForLayout(event, this);
    // Ignoring the event lets Qt offer these keys to the parent widget.
    if (action == KeyAction::Other || action == KeyAction::Tab) {
        event->ignore();
        return;
    }
    event->accept();
    // Repeats are swallowed after being accepted: a held arrow moves one cell, and a held Enter
    // opens once.
    if (event->isAutoRepeat())
        return;
    if (action == KeyAction::Back) {
        close();
        return;
    }
    if (action == KeyAction::Enter) {
        openFocused();
        return;
    }
    const int count = itemCount();
    m_focusedIndex = gridMoveFor(action, m_focusedIndex, m_grid->columns(), count);
    m_model->setFocused(m_focusedIndex);
    // Guards against an index outside the list, as when there are no rows to scroll to.
    if (m_focusedIndex >= 0 && m_focusedIndex < count)
        m_grid->scrollTo(m_model->index(m_focusedIndex, 0));
    // The arrows leave the search field for the grid.
    if (QWidget *focus = QApplication::focusWidget(); focus && focus != this)
        setFocus(Qt::OtherFocusReason);
}

bool ReplyGridPage::eventFilter(QObject *watched, QEvent *event)
{
    if (searchFieldKey(watched, event, this))
        return true;
    return Page::eventFilter(watched, event);
}

// ---------------------------------------------------------------- ReplyScreen

ReplyScreen::ReplyScreen(QWidget *parent)
    : ReplyGridPage(parent)
{
    // Read once, when the page is built, and needed before finishPage(), whose first fill already
    // uses the set. Later changes to the stored list do not reach an open page.
    const QStringList hidden = locator<StorageRepository>().getLockedCategories(ContentsType::channel);
    for (const QString &id : hidden) {
        if (!id.isEmpty())
            m_hiddenCategoryIds.insert(id);
    }

    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 12);
    auto *header = new QHBoxLayout();
    header->setContentsMargins(0, 0, 20, 0);
    header->addWidget(new HeaderView(appLocalizations().text(u"catch_up"), [this] { close(); }, content), 1);
    header->addWidget(makeSearch(true, content, this));
    column->addLayout(header);

    auto *body = new QWidget(content);
    buildGrid(body, 2, 72, false);
    column->addWidget(body, 1);
    body->setContentsMargins(20, 0, 20, 0);

    finishPage(content);
}

void ReplyScreen::fill(const ContentState &state)
{
    const auto result =
        ReplyRules::archivedCategories(state.channelCategories, state.channels, m_hiddenCategoryIds, state.searchTitle);
    // Keeps the same list, in the same order, that the model receives, so a row number is valid in
    // both.
    m_categories = result.categories;
    m_model->setCategories(result.categories, result.counts);
}

void ReplyScreen::openFocused()
{
    if (m_focusedIndex < 0 || m_focusedIndex >= m_categories.size())
        return;
    // Holds the category itself, not its row, because a state change during the PIN prompt may
    // refill the list.
    const CategoryModelPtr category = m_categories[m_focusedIndex];
    openGated({category->title, {}, {}}, [category] {
        // Evaluated after the gate has agreed, so the channels come from the state at that moment,
        // not from when Enter was pressed.
        const ChannelModelList channels =
            ReplyRules::archivedChannels(locator<ContentBloc>().state().channels, category->id);
        return new ReplyChannelScreen(category, channels);
    });
}

void ReplyScreen::close()
{
    // The flag matches the one given to makeSearch() in the constructor. Clearing on the way out
    // keeps the search from carrying over to the next visit.
    locator<ContentBloc>().clearSearch(true);
    closePage();
}

// ---------------------------------------------------------------- ReplyChannelScreen

ReplyChannelScreen::ReplyChannelScreen(CategoryModelPtr category, ChannelModelList channels, QWidget *parent)
    : ReplyGridPage(parent)
    , m_category(std::move(category))
    , m_channels(std::move(channels))
{
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 10, 20, 12);
    auto *header = new QHBoxLayout();
    header->setSpacing(14);
    header->addWidget(new BackBtn([this] { close(); }, content));
    // The category may be null; the title is then blank.
    auto *title = new QLabel(m_category ? m_category->title : QString(), content);
    title->setFont(AppFonts::textDarkTheme().headlineMedium);
    title->setStyleSheet(QStringLiteral("color: white;"));
    header->addWidget(title, 1);
    header->addWidget(makeSearch(false, content, this));
    header->addSpacing(20);
    header->addWidget(new LogoWidget(0, 40, false, content));
    column->addLayout(header);

    auto *body = new QWidget(content);
    buildGrid(body, 3, 96, true);
    column->addWidget(body, 1);

    finishPage(content);
}

void ReplyChannelScreen::fill(const ContentState &state)
{
    // Filters from the full list passed to the constructor, not from the previous result, so
    // shortening the search text brings channels back. Channels added to the content state later
    // do not appear here.
    m_shown = ReplyRules::searched(m_channels, state.secondSearchTitle);
    m_model->setChannels(m_shown);
}

void ReplyChannelScreen::openFocused()
{
    // The index refers to the filtered list. If a search leaves 2 channels while the index is
    // still 5, nothing opens.
    if (m_focusedIndex < 0 || m_focusedIndex >= m_shown.size())
        return;
    const ChannelModelPtr channel = m_shown[m_focusedIndex];
    // The category was unlocked to get here; a channel with an adult name in another asks.
    const QString categoryTitle = m_category ? m_category->title : QString();
    openGated({categoryTitle, channel->title.toString(), categoryTitle},
              [channel] { return new CatchUpScreen(channel); });
}

void ReplyChannelScreen::close()
{
    // Uses the other flag from the category page, matching this page's own search field.
    locator<ContentBloc>().clearSearch(false);
    closePage();
}
