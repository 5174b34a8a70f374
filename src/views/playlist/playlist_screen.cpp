/*
 * Shows the playlists as a grid of focusable tiles beside a panel with the device's details, and
 * runs connecting, editing and deleting from a dialog per tile. The tiles mirror the state of
 * PlayListBloc: a change there makes rebuildTiles() throw them away and create new ones, with one
 * extra tile at the end for adding. m_index is the selected tile; keys, hovering and focus changes
 * all update it, and updateHighlight() draws it. The longer actions are coroutines that hold the
 * screen through a QPointer where they need it after waiting.
 */
#include "views/playlist/playlist_screen.h"

#include "shared/utils/pending_work.h"
#include "shared/widgets/focus_later.h"

#include "blocs/playlist/play_list_bloc.h"
#include "l10n/app_localizations.h"
#include "repositories/playlist/playlist_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_values.h"
#include "shared/config/service_registry.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/app_style.h"
#include "shared/utils/setting_rules.h"
#include "shared/widgets/app_dialogs.h"
#include "shared/widgets/background_widget.h"
#include "shared/widgets/key_actions.h"
#include "shared/widgets/loading_widget.h"
#include "shared/widgets/logo_widget.h"
#include "shared/widgets/navigator.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/qr_code_view.h"
#include "shared/widgets/text_btn.h"
#include "views/app/app_ui_delegate.h"
#include "views/playlist/edit_playlist_screen.h"
#include "views/setting/key_passing_scroll_area.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Upper limit for the wait in connectPlaylist(), which looks every 100 ms and so makes at most 100
// rounds.
constexpr int kConnectWaitMs = 10000;

QString text(const char16_t *key)
{
    return appLocalizations().text(key);
}

// Centred and wrapping, so that longer translations grow downwards and do not widen the panel.
QLabel *label(const QString &content, const QFont &font, const QString &color, QWidget *parent)
{
    auto *l = new QLabel(content, parent);
    l->setFont(font);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color));
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    return l;
}

// Connect / Edit / Delete, one above the other; each first closes the dialog.
class PlaylistActions : public QWidget
{
public:
    // The callbacks are copied into the buttons' tap handlers, because the array that lists them
    // here ends with the constructor.
    PlaylistActions(std::function<void()> onConnect, std::function<void()> onEdit, std::function<void()> onDelete)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(30, 6, 30, 6);
        column->setSpacing(12);
        const struct {
            const char16_t *key;
            std::function<void()> action;
        } entries[] = {{u"connect", std::move(onConnect)}, {u"edit", std::move(onEdit)}, {u"delete", std::move(onDelete)}};
        for (const auto &entry : entries) {
            auto *button = new NormalBtn(text(entry.key), this);
            button->setButtonHeight(44);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            auto action = entry.action;
            // The dialog is closed before the action runs, so that a page or dialog opened by the
            // action does not end up beneath this one.
            button->setOnTap([this, action] {
                if (Page *page = Page::of(this))
                    page->closePage();
                if (action)
                    action();
            });
            m_buttons.append(button);
            column->addWidget(button);
        }
        // This widget is not inside a dialog yet while it is being constructed, so the focus is
        // set from the event loop. The QPointer covers a button deleted before then.
        QPointer<QWidget> first(m_buttons.first());
        QTimer::singleShot(0, this, [first] {
            if (first)
                first->setFocus(Qt::OtherFocusReason);
        });
    }

protected:
    // Lets the focus keys move between the three buttons; keys not handled there go on to the base
    // class.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (DialogPage::handleFocusKey(event, m_buttons))
            return;
        QWidget::keyPressEvent(event);
    }

private:
    QList<QWidget *> m_buttons;
};

} // namespace

// A null playlist makes this the tile for adding one: paintEvent() draws a plus sign and
// PlaylistScreen::activate() opens an empty form.
PlaylistItem::PlaylistItem(PlayListModelPtr playlist, bool connected, QWidget *parent)
    : QWidget(parent)
    , m_playlist(std::move(playlist))
    , m_connected(connected)
{
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(110);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Sets the highlight only, not the keyboard focus. Returning early spares the other tiles a
// repaint, since updateHighlight() calls this on every tile.
void PlaylistItem::setFocused(bool focused)
{
    if (m_focused == focused)
        return;
    m_focused = focused;
    update();
}

void PlaylistItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A smaller inset makes the focused tile five pixels larger on each side without changing the
    // layout.
    const qreal inset = m_focused ? 2 : 7;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // Raised: a dark shadow below right, a light edge above left.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 97));
    p.drawRoundedRect(box.translated(2, 3), 14, 14);
    p.setBrush(QColor(255, 255, 255, m_focused ? 70 : 34));
    // The border of the connected playlist wins over the focus border, so a tile that is both
    // shows its focus by its size and brighter fill.
    p.setPen(m_connected ? QPen(AppStyle::focusColor, 2.5) : m_focused ? QPen(QColor(255, 255, 255, 200), 1.5) : QPen(QColor(255, 255, 255, 40), 1));
    p.drawRoundedRect(box, 14, 14);

    const auto &fonts = AppFonts::textDarkTheme();
    const QRect inner = box.toRect().adjusted(18, 12, -18, -12);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const Qt::Alignment side = rtl ? Qt::AlignRight : Qt::AlignLeft;
    if (!m_playlist) {
        p.setPen(Qt::white);
        QFont plus = AppFonts::sized(fonts.headlineLarge, 40);
        p.setFont(plus);
        const int plusH = QFontMetrics(plus).height();
        // The plus ends just below the middle and the caption starts under it. With the middle at
        // 54 and a plus 56 high, it covers rows 4 to 59 and the caption begins at 62.
        p.drawText(QRect(inner.left(), inner.center().y() - plusH + 6, inner.width(), plusH), Qt::AlignCenter,
                   QStringLiteral("+"));
        p.setFont(fonts.titleLarge);
        p.drawText(QRect(inner.left(), inner.center().y() + 8, inner.width(), QFontMetrics(fonts.titleLarge).height()),
                   Qt::AlignCenter,
                   QFontMetrics(fonts.titleLarge).elidedText(text(u"add_playlist"), Qt::ElideRight, inner.width()));
        return;
    }
    int top = inner.top();
    if (m_connected) {
        const QString badge = text(u"connected");
        const QFont badgeFont = fonts.titleSmall;
        const QFontMetrics fm(badgeFont);
        // The badge is its text plus 20 pixels, but never wider than the tile's inner area. In
        // that narrow case the text is shortened to fit.
        const int w = qMin(inner.width(), fm.horizontalAdvance(badge) + 20);
        // The badge sits on the side opposite the title's leading edge: on the right normally, on
        // the left in a right-to-left layout.
        const QRect badgeRect(rtl ? inner.left() : inner.right() - w, top, w, fm.height() + 6);
        p.setPen(Qt::NoPen);
        p.setBrush(AppStyle::focusColor);
        p.drawRoundedRect(badgeRect, badgeRect.height() / 2.0, badgeRect.height() / 2.0);
        p.setPen(QColor(20, 20, 20));
        p.setFont(badgeFont);
        p.drawText(badgeRect, Qt::AlignCenter, fm.elidedText(badge, Qt::ElideRight, w - 10));
        top = badgeRect.bottom() + 6;
    }
    const QFont titleFont = AppFonts::sized(fonts.titleLarge, 22);
    const QFontMetrics titleMetrics(titleFont);
    p.setPen(Qt::white);
    p.setFont(titleFont);
    // The title ends around the middle with the second line below it, unless the badge pushes both
    // down. In a tile 110 high without focus the inner area starts at 19 and its middle is 54: a
    // title 30 high starts at 24, but below a badge 24 high it starts at 48.
    const int titleTop = qMax(top, inner.center().y() - titleMetrics.height());
    p.drawText(QRect(inner.left(), titleTop, inner.width(), titleMetrics.height()), side | Qt::AlignVCenter,
               titleMetrics.elidedText(m_playlist->title, Qt::ElideRight, inner.width()));
    const QFont urlFont = fonts.bodyMedium;
    const QFontMetrics urlMetrics(urlFont);
    p.setFont(urlFont);
    p.setPen(m_playlist->pinProtected ? AppStyle::focusColor : AppStyle::dimTextColor);
    // A protected playlist shows a notice in place of its address.
    const QString second = m_playlist->pinProtected ? text(u"protected") : m_playlist->url;
    p.drawText(QRect(inner.left(), titleTop + titleMetrics.height() + 4, inner.width(), urlMetrics.height()),
               side | Qt::AlignVCenter, urlMetrics.elidedText(second, Qt::ElideRight, inner.width()));
}

// Hovering selects a tile just as the arrow keys do, through the callback set in rebuildTiles().
void PlaylistItem::enterEvent(QEnterEvent *event)
{
    if (m_focusMe)
        m_focusMe();
    QWidget::enterEvent(event);
}

// Acts on release inside the tile, so pressing and then dragging off it cancels the click. The
// tile is selected before it is activated, which keeps m_index on the tile the dialog belongs to.
void PlaylistItem::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    if (!m_focused && m_focusMe)
        m_focusMe();
    if (m_activateMe)
        m_activateMe();
}

// Reports focus however it arrived, so that m_index also follows changes that did not go through
// focusTile().
void PlaylistItem::focusInEvent(QFocusEvent *event)
{
    emit focusGained();
    QWidget::focusInEvent(event);
}

// buildUi() must run first, because rebuildTiles() puts its tiles into the grid made there.
PlaylistScreen::PlaylistScreen(QWidget *parent)
    : Page(parent)
{
    buildUi();
    // The screen also works without the bloc and then shows just the tile for adding.
    if (ServiceRegistry::instance().isRegistered<PlayListBloc>())
        connect(&locator<PlayListBloc>(), &BlocBase::changed, this, &PlaylistScreen::rebuildTiles);
    connect(&appLanguageNotifier(), &AppLanguageNotifier::languageChanged, this, &PlaylistScreen::retranslate);
    rebuildTiles();
}

PlaylistScreen::~PlaylistScreen() = default;

// Most labels are created empty here and get their text from retranslate() at the end, so the
// wording is set in one place for the first display and for later language changes.
void PlaylistScreen::buildUi()
{
    const auto &fonts = AppFonts::textDarkTheme();
    const QString yellow = AppStyle::focusColor.name();
    auto *content = new QWidget();
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Playlists panel: five sevenths.
    auto *left = new QWidget(content);
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(10, 0, 24, 14);
    leftColumn->setSpacing(10);
    m_header = new HeaderView(text(u"change_playlist"), [this] { closePage(); }, left);
    leftColumn->addWidget(m_header);
    auto *scroll = new KeyPassingScrollArea(left);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area must not take the focus itself, as the selection depends on the tiles
    // holding it.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_gridHost = new QWidget();
    m_gridHost->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *gridColumn = new QVBoxLayout(m_gridHost);
    gridColumn->setContentsMargins(10, 4, 10, 4);
    m_grid = new QGridLayout();
    m_grid->setHorizontalSpacing(10);
    m_grid->setVerticalSpacing(10);
    // Equal stretch fixes the columns at a third each, so a single tile does not spread over the
    // whole width.
    for (int c = 0; c < 3; ++c)
        m_grid->setColumnStretch(c, 1);
    gridColumn->addLayout(m_grid);
    gridColumn->addStretch(1);
    scroll->setWidget(m_gridHost);
    scroll->viewport()->setAutoFillBackground(false);
    leftColumn->addWidget(scroll, 1);
    m_notificationTitle = label(QString(), fonts.titleLarge, QStringLiteral("white"), left);
    m_notificationBody = label(QString(), fonts.bodyLarge, QStringLiteral("white"), left);
    leftColumn->addWidget(m_notificationTitle);
    leftColumn->addWidget(m_notificationBody);
    m_version = label(QString(), fonts.bodyMedium, QStringLiteral("rgba(255,255,255,150)"), left);
    leftColumn->addWidget(m_version);
    row->addWidget(left, 5);

    // Information panel: two sevenths, a white line on its leading edge.
    auto *right = new QWidget(content);
    right->setObjectName(QStringLiteral("infoPanel"));
    right->setAttribute(Qt::WA_StyledBackground);
    right->setStyleSheet(QStringLiteral("#infoPanel { border-left: 2px solid white; background: transparent; }"));
    auto *rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(24, 20, 24, 20);
    rightColumn->setSpacing(10);
    rightColumn->addStretch(1);
    m_qr = new QRCodeView(220, QString(), right);
    m_qr->setFixedSize(220, 220);
    rightColumn->addWidget(m_qr, 0, Qt::AlignHCenter);
    m_scan = label(QString(), fonts.titleMedium, yellow, right);
    rightColumn->addWidget(m_scan);
    m_site = new TextBtn(AppSettings::webSiteUrl, right);
    m_site->setTextStyle(AppFonts::sized(fonts.titleLarge, 21));
    m_site->setSelected(true);
    m_site->setFocused(true); // drawn in yellow
    // The caption and the address that is opened are two separate constants; changing one does not
    // change the other.
    m_site->setOnTap([] {
        if (ServiceRegistry::instance().isRegistered<UtilRepository>()) {
            if (UiDelegate *ui = locator<UtilRepository>().ui())
                ui->openUrl(QUrl(AppValues::playlistsPageUrl));
        }
    });
    rightColumn->addWidget(m_site, 0, Qt::AlignHCenter);
    m_manage = label(QString(), AppFonts::sized(fonts.bodyLarge, 17), QStringLiteral("white"), right);
    rightColumn->addWidget(m_manage);
    rightColumn->addSpacing(6);
    const QFont valueFont = AppFonts::sized(fonts.titleMedium, 20);
    m_macLabel = label(QString(), fonts.titleMedium, QStringLiteral("white"), right);
    rightColumn->addWidget(m_macLabel);
    m_mac = new CopyTextWidget(AppValues::macAddress, QStringLiteral("Copied MAC address"), 0, &valueFont, right);
    rightColumn->addWidget(m_mac, 0, Qt::AlignHCenter);
    m_keyLabel = label(QString(), fonts.titleMedium, QStringLiteral("white"), right);
    rightColumn->addWidget(m_keyLabel);
    m_key = new CopyTextWidget(AppValues::deviceKey, QStringLiteral("Copied Device Key"), 0, &valueFont, right);
    rightColumn->addWidget(m_key, 0, Qt::AlignHCenter);
    // Recolours the value inside each copy widget through its QLabel child, and leaves it as it is
    // if there is none.
    for (CopyTextWidget *copy : {m_mac, m_key}) {
        if (auto *value = copy->findChild<QLabel *>())
            value->setStyleSheet(QStringLiteral("color: %1;").arg(yellow));
    }
    rightColumn->addStretch(1);
    row->addWidget(right, 2);

    framePage(this, content);
    // A child of the page and not of the content, so it lies outside the layouts; setLoading() and
    // resizeEvent() centre it by hand.
    m_spinner = new LoadingWidget(AppStyle::spinnerSize, this);
    m_spinner->hide();
    // Needs all the labels above to exist, as it writes to them without testing for null.
    retranslate();
}

// Runs once from buildUi(), when m_items is still empty, and again on each language change. The
// tiles look up their texts while painting, so a repaint is enough for them.
void PlaylistScreen::retranslate()
{
    m_header->setTitle(text(u"change_playlist"));
    m_notificationTitle->setText(text(u"notification_title"));
    // A line height of 1.5.
    m_notificationBody->setText(QStringLiteral("<div style=\"line-height:150%\">%1</div>")
                                    .arg(text(u"notification_body").toHtmlEscaped()));
    // Strips the normal and the full-width colon from a caption. The version line then adds its
    // own separator, so "Version:" becomes "Version : " followed by the number, not a doubled
    // colon.
    const auto plain = [](const char16_t *key) { return text(key).remove(QLatin1Char(':')).remove(QChar(0xFF1A)).trimmed(); };
    m_version->setText(plain(u"version") + QStringLiteral(" : ") + AppValues::appVersion);
    m_scan->setText(text(u"scan_code"));
    m_manage->setText(text(u"to_add_manage"));
    m_macLabel->setText(plain(u"mac_address"));
    m_keyLabel->setText(plain(u"device_key"));
    setLayoutDirection(appLocalizations().textDirection());
    for (PlaylistItem *item : m_items)
        item->update();
}

// Replaces all tiles on every change of the bloc's state. The selected index and, if a tile had
// it, the keyboard focus are carried over to the new tiles.
void PlaylistScreen::rebuildTiles()
{
    PlayListModelList playlists;
    QString selected;
    if (ServiceRegistry::instance().isRegistered<PlayListBloc>()) {
        const PlayListState &state = locator<PlayListBloc>().state();
        playlists = state.playlists.value_or(PlayListModelList());
        selected = state.selectedPlaylistId.value_or(QString());
    }
    // Must be read before the old tiles are dropped. Focus is restored only if a tile had it, so a
    // rebuild in the background does not take it from a dialog or another page.
    const bool hadFocus = m_index >= 0 && m_index < m_items.size() && m_items[m_index]->hasFocus();
    // Deferred deletion lets a tile finish an event it may still be handling when the state
    // changes.
    for (PlaylistItem *item : m_items)
        item->deleteLater();
    m_items.clear();
    m_playlists = playlists;
    // Runs one step past the last playlist, where the null entry becomes the tile for adding. Four
    // playlists give indexes 0 to 4, placed three to a row, so index 4 is the second tile of the
    // second row.
    for (int i = 0; i <= playlists.size(); ++i) {
        const PlayListModelPtr playlist = i < playlists.size() ? playlists[i] : nullptr;
        // An empty selected id means that nothing is connected, so it must not match a playlist
        // whose own id is empty.
        auto *item = new PlaylistItem(playlist, playlist && !selected.isEmpty() && playlist->id == selected, m_gridHost);
        // The callbacks can keep a fixed index because tiles are never inserted or removed singly;
        // the whole set is rebuilt.
        item->setOnFocusMe([this, i] { focusTile(i); });
        item->setOnActivateMe([this, i] { activate(i); });
        connect(item, &PlaylistItem::focusGained, this, [this, i] {
            m_index = i;
            updateHighlight();
        });
        m_grid->addWidget(item, i / 3, i % 3);
        m_items.append(item);
    }
    // The last valid index equals the number of playlists. With the selection on index 4 and one
    // of four playlists deleted, it moves to 3, the tile for adding.
    if (m_index > playlists.size())
        m_index = playlists.size();
    updateHighlight();
    if (hadFocus)
        m_items[m_index]->setFocus(Qt::OtherFocusReason);
}

// Goes over all tiles, so at most one is highlighted and an index outside the list leaves none.
void PlaylistScreen::updateHighlight()
{
    for (int i = 0; i < m_items.size(); ++i)
        m_items[i]->setFocused(i == m_index);
}

// The highlight changes at once, while the keyboard focus follows through focusLater(). An index
// outside the grid is ignored.
void PlaylistScreen::focusTile(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    m_index = index;
    updateHighlight();
    focusLater(m_items[index]);
}

// Both Enter and a click end here. Nothing happens while a connection is being made, so no dialog
// can open over the spinner.
void PlaylistScreen::activate(int index)
{
    if (index < 0 || index >= m_items.size() || m_loading)
        return;
    const PlayListModelPtr playlist = m_items[index]->playlist();
    if (!playlist) {
        openEdit(nullptr);
        return;
    }
    showActions(playlist);
}

// The dialog's callbacks hold the screen weakly, as it may be gone when a button is pressed, and
// keep their own copy of the playlist pointer, as the tile may have been rebuilt by then.
void PlaylistScreen::showActions(const PlayListModelPtr &playlist)
{
    QPointer<PlaylistScreen> self(this);
    auto *actions = new PlaylistActions(
        [self, playlist] {
            if (self)
                self->connectPlaylist(playlist);
        },
        [self, playlist] {
            if (self)
                self->editPlaylist(playlist);
        },
        [self, playlist] {
            if (self)
                self->deletePlaylist(playlist);
        });
    showAlertDialog(actions, playlist->title, 260, 320);
}

// Besides showing the spinner, m_loading makes activate(), connectPlaylist() and keyPressEvent()
// refuse to act. raise() is needed because the spinner shares the page with the content.
void PlaylistScreen::setLoading(bool loading)
{
    m_loading = loading;
    m_spinner->setVisible(loading);
    if (loading) {
        m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
        m_spinner->raise();
    }
}

// Centres the spinner even while it is hidden and picks the size of the QR code: 300 pixels a side
// in a large window, otherwise 220.
void PlaylistScreen::resizeEvent(QResizeEvent *event)
{
    Page::resizeEvent(event);
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    QWidget *w = window();
    const bool large = w && AppUiDelegate::isLargeWindow(w->size());
    const int qr = large ? 300 : 220;
    m_qr->setMaximumSize(qr, qr);
    m_qr->setFixedSize(qr, qr);
}

// Returns the focus to the selected tile. With no valid selection the page takes it, so that
// keyPressEvent() still receives keys.
void PlaylistScreen::pageActivated()
{
    if (m_index >= 0 && m_index < m_items.size())
        m_items[m_index]->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

// Asks the bloc to select the playlist, then polls its state until that has happened. The page
// closes in the same way when time runs out, without reporting an error.
QCoro::Task<void> PlaylistScreen::connectPlaylist(PlayListModelPtr playlist)
{
    if (!playlist || m_loading)
        co_return;
    PlayListBloc &bloc = locator<PlayListBloc>();
    // Choosing the playlist that is already connected just leaves the page, without activating it
    // again.
    if (bloc.state().selectedPlaylistId.value_or(QString()) == playlist->id) {
        closePage();
        co_return;
    }
    QPointer<PlaylistScreen> self(this);
    setLoading(true);
    bloc.selectPlayList(playlist->id, false);
    // Until the activation has finished, at most 10 seconds.
    for (int waited = 0; waited < kConnectWaitMs; waited += 100) {
        // The bloc is looked up afresh in each round, since it may have been unregistered during
        // the wait and a reference from before would then dangle.
        if (!ServiceRegistry::instance().isRegistered<PlayListBloc>())
            break;
        const PlayListState &state = locator<PlayListBloc>().state();
        // Both conditions are needed: the status alone could still belong to the playlist selected
        // before.
        if (state.status == PlayListProcessStatus::SELECTED && state.selectedPlaylistId.value_or(QString()) == playlist->id)
            break;
        co_await waitMs(100);
        if (!self)
            co_return;
    }
    if (!self)
        co_return;
    self->setLoading(false);
    self->closePage();
}

// Demo and protected playlists are turned away here with a message; openEdit() itself does not
// check for them.
void PlaylistScreen::editPlaylist(const PlayListModelPtr &playlist)
{
    if (!playlist)
        return;
    if (playlist->demo) {
        showToast(text(u"cant_edit_demo"));
        return;
    }
    if (playlist->pinProtected) {
        showToast(QStringLiteral("Disabled to edit playlist"));
        return;
    }
    openEdit(playlist);
}

// Opens the form for a record, or for a new playlist when given null.
QCoro::Task<void> PlaylistScreen::openEdit(PlayListModelPtr playlist)
{
    if (!m_editAllowed)
        co_return;
    // Falls back to the main navigator when this page has none of its own; without either, nothing
    // opens and editing stays allowed.
    Navigator *nav = navigator() ? navigator() : Navigator::main();
    if (!nav)
        co_return;
    // Stays false until the pushed page's task has finished, so a second Enter or click cannot
    // stack another form on top.
    m_editAllowed = false;
    QPointer<PlaylistScreen> self(this);
    QCoro::Task<void> shown = nav->push(new EditPlaylistScreen(playlist));
    co_await shown;
    if (self)
        self->m_editAllowed = true;
}

// Only asks for confirmation; runDelete() does the work once the user agrees.
void PlaylistScreen::deletePlaylist(const PlayListModelPtr &playlist)
{
    if (!playlist)
        return;
    QPointer<PlaylistScreen> self(this);
    showYesNoAlertDialog(
        [self, playlist] {
            if (self)
                self->runDelete(playlist);
        },
        text(u"delete_playlist_desc"), text(u"delete_playlist"), 250);
}

// Refuses demo playlists, otherwise deletes and reports the result. The tiles are not touched
// here, because they follow the bloc's state through rebuildTiles().
QCoro::Task<void> PlaylistScreen::runDelete(PlayListModelPtr playlist)
{
    if (playlist->demo) {
        showToast(text(u"cant_delete_demo"));
        co_return;
    }
    QPointer<DialogPage> progress = showProgressing();
    QCoro::Task<bool> deleting = locator<PlaylistRepository>().deletePlaylist(playlist->id);
    const bool ok = co_await deleting;
    // The progress dialog may already have been closed and deleted during the wait, which leaves
    // this pointer null.
    if (progress)
        progress->closePage();
    showToast(ok ? QStringLiteral("Success to delete playlist") : QStringLiteral("Failed to delete  playlist"));
    // A short pause before the list is read, which gives pending events a chance to run first.
    co_await waitMs(50);
    if (!ServiceRegistry::instance().isRegistered<PlayListBloc>())
        co_return;
    const auto &playlists = locator<PlayListBloc>().state().playlists;
    // With no playlist left there is nothing to choose from, so the program starts again from the
    // splash. A list that was never set counts the same as an empty one.
    if (!playlists || playlists->isEmpty()) {
        if (UiDelegate *ui = locator<UtilRepository>().ui())
            ui->replaceWithSplash();
    }
}

// Turns keys into moves on the grid. Keys without an action here go to the base page.
void PlaylistScreen::keyPressEvent(QKeyEvent *event)
{
    KeyAction action = keyActionOf(event);
    if (action == KeyAction::Other) {
        Page::keyPressEvent(event);
        return;
    }
    // Accepted even when ignored below, so that a held key or one pressed while loading does not
    // travel on to a parent widget.
    event->accept();
    if (event->isAutoRepeat() || m_loading)
        return;
    // In a right-to-left layout the grid is mirrored, so the Left key has to lead to the next
    // tile.
    action = swapLeftRightForLayout(action, layoutDirection());
    // Counts the playlists without the tile for adding, whose index is therefore n itself.
    const int n = int(m_playlists.size());
    int next = -1;
    switch (action) {
    case KeyAction::Back:
        closePage();
        return;
    case KeyAction::Enter:
        if (m_index >= 0)
            activate(m_index);
        return;
    case KeyAction::Right:
    // Tab steps forward like Right, in place of Qt's own focus chain.
    case KeyAction::Tab:
        next = SettingRules::playlistGridMove(m_index, SettingRules::GridKey::Right, n);
        break;
    case KeyAction::Left:
        next = SettingRules::playlistGridMove(m_index, SettingRules::GridKey::Left, n);
        break;
    case KeyAction::Down:
        next = SettingRules::playlistGridMove(m_index, SettingRules::GridKey::Down, n);
        break;
    case KeyAction::Up:
        next = SettingRules::playlistGridMove(m_index, SettingRules::GridKey::Up, n);
        break;
    default:
        return;
    }
    // A negative result means there is no tile to move to, and the selection stays where it is.
    if (next >= 0)
        focusTile(next);
}
