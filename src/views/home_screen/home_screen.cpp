/*
 * Shows the start page, whose tiles and icon buttons share one index across the tile array, the
 * focus chains and activate(). Keys and hover move the Qt focus; the focus signal then records the
 * tile in m_current, and updateHighlight() draws it. With no tile chosen the page itself holds the
 * focus, so that keys still arrive. Bloc signals and language changes lead to refresh(), which
 * recomputes the bell, the playlist line and the highlight. Section pages open through openPage(),
 * which lets in one at a time.
 */
#include "views/home_screen/home_screen.h"

#include "shared/widgets/focus_later.h"

#include "blocs/notification/notification_bloc.h"
#include "blocs/playlist/play_list_bloc.h"
#include "blocs/user/user_bloc.h"
#include "l10n/app_localizations.h"
#include "l10n/date_format.h"
#include "platform/desktop/file_picker.h"
#include "platform/desktop/update_downloader.h"
#include "platform/desktop/url_launcher.h"
#include "repositories/content/content_repository.h"
#include "shared/config/app_values.h"
#include "shared/config/service_registry.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/app_style.h"
#include "shared/widgets/app_dialogs.h"
#include "shared/widgets/background_widget.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/icon_btn.h"
#include "shared/widgets/key_actions.h"
#include "shared/widgets/logo_widget.h"
#include "shared/widgets/navigator.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/qr_code_view.h"
#include "views/app/app_ui_delegate.h"
#include "views/home_screen/noti_list_widget.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Marks the notice made on this device. withUpdateNotification() uses it to find an entry already
// there, and openNotification() to choose the download and store buttons.
const QString kUpdateId = QStringLiteral("update_app");
// Used twice: as the tiles' growth margin and as the extra inset of the top and bottom bands. Both
// have to agree, or the bands no longer line up with the drawn tile edges.
constexpr int kTileGrowBy = 6;

// The handler is replaceable, so the exit paths can be run without ending the process.
std::function<void(int)> &exitHandler()
{
    static std::function<void(int)> handler = [](int code) { QCoreApplication::exit(code); };
    return handler;
}

// A rounded translucent holder for a row of icon buttons.
class IconGroup : public QWidget
{
public:
    explicit IconGroup(QWidget *parent)
        : QWidget(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 4, 8, 4);
        row->setSpacing(4);
    }
    // The cast holds as long as the layout is the QHBoxLayout that the constructor installed.
    void add(QWidget *w) { static_cast<QHBoxLayout *>(layout())->addWidget(w); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 40), 1));
        p.setBrush(QColor(255, 255, 255, 28));
        // The half pixel inset centres the 1 px outline on whole pixels and keeps it inside the
        // widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
};

QLabel *whiteLabel(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(AppFonts::forText(font, text)); // notifications may be in any script
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    return label;
}

} // namespace

// Each chain is a path from top to bottom, written with tile indices. A tile may stand in several
// chains, and nextInChains() takes the first that leads on, so the order decides: Up from 4
// (favorites) gives 3 (catch-up) by the first chain, not 1 (movies) by the second.
const std::vector<HomeScreen::Chain> &HomeScreen::verticalChains()
{
    static const std::vector<Chain> chains = {
        {0, 3, 4}, {1, 4}, {6, 2, 5, 10}, {7, 2, 5, 10}, {8, 2, 5, 10}, {9, 2, 5, 10}, {6, 2, 5, 11}, {6, 2, 5, 12},
    };
    return chains;
}

// Paths from left to right. The first two differ only in their start, so Right leads from both
// live TV (0) and catch-up (3) to movies (1), while Left from movies goes to live TV because that
// chain comes first.
const std::vector<HomeScreen::Chain> &HomeScreen::horizontalChains()
{
    static const std::vector<Chain> chains = {
        {0, 1, 2, 6, 7, 8, 9},
        {3, 1, 2, 6, 7, 8, 9},
        {4, 5, 10, 11, 12},
    };
    return chains;
}

// A chain in which the tile has no neighbour on that side is passed over, and the search goes on
// in the next. Down from 2 gives 5 through {6, 2, 5, 10}; Right from 9 ends each chain that holds
// it, so 9 itself comes back and the focus stays.
int HomeScreen::nextInChains(const std::vector<Chain> &chains, int current, bool forward)
{
    for (const Chain &chain : chains) {
        for (size_t i = 0; i < chain.size(); ++i) {
            if (chain[i] != current)
                continue;
            if (forward && i + 1 < chain.size())
                return chain[i + 1];
            if (!forward && i > 0)
                return chain[i - 1];
        }
    }
    return current;
}

// Takes the expiry as epoch seconds in text form. Empty text means no limit; text that is no whole
// number, such as "abc", and a time the formatter turns into nothing both give "Unknown". Spaces
// around the number do no harm.
QString HomeScreen::expiryText(const QString &expireAt)
{
    if (expireAt.isEmpty())
        return QStringLiteral("Unlimited");
    bool ok = false;
    const qint64 seconds = expireAt.trimmed().toLongLong(&ok);
    if (!ok)
        return QStringLiteral("Unknown");
    const QString text = formatEpochSeconds(seconds, u"yyyy-MM-dd");
    return text.isEmpty() ? QStringLiteral("Unknown") : text;
}

// Returns the list with the update notice in front, or unchanged if there is nothing to add. The
// clock value comes in as an argument, so the result depends on no hidden time.
NotificationModelList HomeScreen::withUpdateNotification(const NotificationModelList &list, const QString &appVersion,
                                                         const QString &latestVersion, qint64 nowMs)
{
    // Before the service has announced a version there is nothing to offer.
    if (latestVersion.isEmpty() || appVersion == latestVersion)
        return list;
    // updateNotifications() stores the result and passes it in again at the next refresh; without
    // this check each refresh would add one more notice.
    for (const auto &n : list) {
        if (n && n->id == kUpdateId)
            return list;
    }
    auto update = std::make_shared<NotificationModel>();
    update->id = kUpdateId;
    update->title = appLocalizations().text(u"update_title");
    update->message = appLocalizations().text(u"update_descr").replace(QStringLiteral("@version"), latestVersion);
    update->targetDeviceTypes = {QStringLiteral("windows")};
    update->createdAt = QString::number(nowMs);
    NotificationModelList out = list;
    out.prepend(update);
    return out;
}

void HomeScreen::setExitHandler(std::function<void(int)> handler)
{
    // An empty function brings back the default, so exitProcess() never calls an empty handler.
    exitHandler() = handler ? std::move(handler) : [](int code) { QCoreApplication::exit(code); };
}

void HomeScreen::exitProcess(int code)
{
    exitHandler()(code);
}

HomeScreen::HomeScreen(QWidget *parent)
    : Page(parent)
{
    // The widgets come first: the signals connected below, and the refresh at the end, write to
    // them.
    buildUi();
    auto &registry = ServiceRegistry::instance();
    if (registry.isRegistered<NotificationBloc>()) {
        auto &bloc = locator<NotificationBloc>();
        m_notifications = bloc.state().notifications.value_or(NotificationModelList());
        connect(&bloc, &BlocBase::changed, this, [this] {
            // The bloc's list replaces ours, and the update notice is lost with it; refresh() puts
            // it back.
            m_notifications = locator<NotificationBloc>().state().notifications.value_or(NotificationModelList());
            refresh();
        });
    }
    if (registry.isRegistered<PlayListBloc>())
        connect(&locator<PlayListBloc>(), &BlocBase::changed, this, &HomeScreen::refresh);
    if (registry.isRegistered<UserBloc>())
        connect(&locator<UserBloc>(), &BlocBase::changed, this, &HomeScreen::refresh);
    connect(&appLanguageNotifier(), &AppLanguageNotifier::languageChanged, this, &HomeScreen::retranslate);
    refresh();
}

HomeScreen::~HomeScreen() = default;

void HomeScreen::buildUi()
{
    const auto &fonts = AppFonts::textDarkTheme();
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(30, 12, 30, 18);
    column->setSpacing(10);

    // Top band: logo, clock in the middle, icons on the right.
    auto *top = new QGridLayout();
    // Three equal columns keep the clock in the middle of the window, whatever the widths of the
    // logo and the icons.
    top->setColumnStretch(0, 1);
    top->setColumnStretch(1, 1);
    top->setColumnStretch(2, 1);
    m_logo = new LogoWidget(0, 64, false, content);
    top->addWidget(m_logo, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    m_topBand = top;
    m_clock = new TimeCounter(true, content);
    top->addWidget(m_clock, 0, 1, Qt::AlignCenter);
    auto *topIcons = new IconGroup(content);
    const struct {
        int index;
        const char *asset;
        int size;
    } topIconSpec[] = {{Search, "search.svg", 30}, {Account, "user.svg", 25}, {Settings, "setting.svg", 25},
                       {Notifications, "notification.svg", 25}};
    for (const auto &item : topIconSpec) {
        auto *button = new IconBtn1(QString::fromLatin1(item.asset), item.size, topIcons);
        m_tiles[item.index] = button;
        topIcons->add(button);
    }
    // The cast holds because the loop above fills this slot with an IconBtn1. The mark for news
    // stays on for good; whether there are any notifications shows in the button's visibility.
    m_notificationButton = static_cast<IconBtn1 *>(m_tiles[Notifications]);
    m_notificationButton->setHasNoti(true);
    top->addWidget(topIcons, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
    column->addLayout(top);

    // Middle band: the section tiles.
    const struct {
        int index;
        const char *asset;
        bool large;
    } sectionSpec[] = {{LiveTv, "live_tv.svg", true},   {Movies, "movies.svg", true},
                       {Series, "series.svg", true},    {CatchUp, "catchup.svg", false},
                       {Favorites, "favorites.svg", false}, {Playlists, "playlists.svg", false}};
    for (const auto &item : sectionSpec) {
        auto *tile = new IconBtn(QString(), QString::fromLatin1(item.asset), content);
        tile->setAxis(item.large ? Qt::Vertical : Qt::Horizontal);
        tile->setIconWidth(item.large ? 96 : 40);
        tile->setTextStyle(item.large ? AppFonts::sized(fonts.headlineMedium, 26) : fonts.titleLarge);
        tile->setGrowBy(kTileGrowBy);
        m_tiles[item.index] = tile;
        // Section tiles are kept a second time under their own type, so that labels and sizes can
        // be set without a cast. The slots of the icon buttons are not in this array.
        m_sectionTiles[item.index] = tile;
    }
    auto *middle = new QVBoxLayout();
    middle->setSpacing(4);
    auto *upper = new QHBoxLayout();
    upper->setSpacing(4);
    auto *first = new QVBoxLayout();
    first->setSpacing(4);
    // Live TV and catch-up share the first column 3 to 1, while movies and series take its full
    // height. The upper row and the lower row share the height 7 to 2.
    first->addWidget(m_tiles[LiveTv], 3);
    first->addWidget(m_tiles[CatchUp], 1);
    upper->addLayout(first, 1);
    upper->addWidget(m_tiles[Movies], 1);
    upper->addWidget(m_tiles[Series], 1);
    auto *lower = new QHBoxLayout();
    lower->setSpacing(4);
    lower->addWidget(m_tiles[Favorites], 1);
    lower->addWidget(m_tiles[Playlists], 1);
    middle->addLayout(upper, 7);
    middle->addLayout(lower, 2);
    m_middleBand = middle;
    column->addLayout(middle, 1);

    // Bottom band: the active playlist, then local file, reload and exit.
    auto *bottom = new QHBoxLayout();
    m_playlistLabel = new ElidedLabel(QString(), content);
    m_playlistLabel->setFont(AppFonts::sized(fonts.titleMedium, 20));
    bottom->addWidget(m_playlistLabel, 1, Qt::AlignLeft | Qt::AlignVCenter);
    auto *bottomIcons = new IconGroup(content);
    const struct {
        int index;
        const char *asset;
    } bottomSpec[] = {{LocalFile, "folder.png"}, {Reload, "refresh.svg"}, {Exit, "turnoff.svg"}};
    for (const auto &item : bottomSpec) {
        auto *button = new IconBtn1(QString::fromLatin1(item.asset), 25, bottomIcons);
        m_tiles[item.index] = button;
        bottomIcons->add(button);
    }
    bottom->addWidget(bottomIcons, 0, Qt::AlignRight | Qt::AlignVCenter);
    column->addLayout(bottom);
    m_bottomBand = bottom;

    // Names for scripted runs that aim at a section (tests/monkey).
    const char *const tileNames[TileCount] = {"live-tv",  "movies",        "series",     "catch-up", "favorites",
                                              "playlists", "search",       "account",    "settings", "notifications",
                                              "local-file", "reload",      "exit"};
    // Needs each slot of m_tiles filled, which the three loops above do together. The names follow
    // the order of the tile indices.
    for (int i = 0; i < TileCount; ++i) {
        QWidget *w = m_tiles[i];
        w->setObjectName(QStringLiteral("tile-") + QLatin1String(tileNames[i]));
        // Leaving a tile passes -1, which drops the highlight. The flag records that the pointer
        // set it, so followPointer() may take it away later.
        const auto hover = [this, i](bool inside) {
            m_focusFromPointer = true;
            moveFocus(inside ? i : -1);
        };
        const auto tap = [this, i] {
            m_focusFromPointer = true;
            activate(i);
        };
        if (auto *tile = qobject_cast<IconBtn *>(w)) {
            tile->setOnHover(hover);
            tile->setOnTap(tap);
            // This signal is what sets m_current when a tile gets the focus, by key, pointer or
            // code; moveFocus() relies on it.
            connect(tile, &IconBtn::focusGained, this, [this, i] { tileFocused(i); });
        } else if (auto *icon = qobject_cast<IconBtn1 *>(w)) {
            icon->setOnHover(hover);
            icon->setOnTap(tap);
            connect(icon, &IconBtn1::focusGained, this, [this, i] { tileFocused(i); });
        }
    }

    framePage(this, content);
    // Comes last because it writes labels, margins and sizes to the tiles and bands made above.
    retranslate();
}

void HomeScreen::retranslate()
{
    applyLargeWindowMargins(); // the text styles follow the language's script
    const auto &l10n = appLocalizations();
    const char *keys[] = {"live_tv", "movies", "series", "catch_up", "favorites", "playlists"};
    // The keys stand in the order of the first six tile indices, LiveTv to Playlists, because the
    // loop counter serves for both.
    for (int i = 0; i < 6; ++i)
        m_sectionTiles[i]->setLabel(l10n.text(QString::fromLatin1(keys[i])));
    refresh();
}

QWidget *HomeScreen::tile(int index) const
{
    return index >= 0 && index < TileCount ? m_tiles[index] : nullptr;
}

// Asks isHidden() and not isVisible(): a tile that was not hidden itself counts as present even
// while the whole page is off the screen.
bool HomeScreen::isPresent(int index) const
{
    QWidget *w = tile(index);
    return w && !w->isHidden();
}

// A tile counts only if it is the focus widget itself; the page holding the focus, as it does
// after moveFocus(-1), gives false.
bool HomeScreen::tileHasFocus() const
{
    QWidget *focus = window()->focusWidget(); // also while the window is not active
    return focus && std::find(m_tiles.begin(), m_tiles.end(), focus) != m_tiles.end();
}

void HomeScreen::refresh()
{
    QWidget *w = window();
    m_largeWindow = w && AppUiDelegate::isLargeWindow(w->size());
    updateNotifications();
    updatePlaylistBlock();
    updateHighlight();
}

void HomeScreen::updateNotifications()
{
    m_notifications = withUpdateNotification(m_notifications, AppValues::appVersion, AppValues::latestAppVersion,
                                             QDateTime::currentMSecsSinceEpoch());
    const bool present = !m_notifications.isEmpty();
    // Equal values mean that the button is in the wrong state: hidden while there are
    // notifications, or shown while there are none. Otherwise nothing is touched.
    if (m_notificationButton->isHidden() == present) {
        // Qt hands the focus of a widget being hidden to the next one in the tab order, which
        // would highlight an unrelated tile. Giving it to the page first prevents that.
        if (!present && m_notificationButton->hasFocus())
            setFocus(Qt::OtherFocusReason);
        m_notificationButton->setVisible(present);
    }
}

QString HomeScreen::playlistText() const
{
    return m_playlistLabel->text();
}

// Starts from empty text, so the line is cleared when there are no playlists or none matches the
// selected id. On the way it stores the expiry text for the account dialog, which happens only
// while there is at least one playlist.
void HomeScreen::updatePlaylistBlock()
{
    QString text;
    if (ServiceRegistry::instance().isRegistered<PlayListBloc>()) {
        const PlayListState &state = locator<PlayListBloc>().state();
        if (state.playlists && !state.playlists->isEmpty()) {
            if (ServiceRegistry::instance().isRegistered<UserBloc>())
                m_playlistExpiry = expiryText(locator<UserBloc>().state().expireAt);
            const QString currentId = state.selectedPlaylistId.value_or(QString());
            for (const auto &playlist : *state.playlists) {
                if (playlist && !currentId.isEmpty() && playlist->id == currentId) {
                    // The translation may bring its own colon; it is removed so that only the one
                    // added here remains.
                    text = appLocalizations().text(u"current_playlist").remove(QLatin1Char(':')) + QStringLiteral(" : ")
                        + playlist->title;
                    break;
                }
            }
        }
    }
    m_playlistLabel->setText(text);
}

void HomeScreen::updateHighlight()
{
    for (int i = 0; i < TileCount; ++i) {
        if (auto *tile = qobject_cast<IconBtn *>(m_tiles[i]))
            tile->setFocused(i == m_current);
        else if (auto *icon = qobject_cast<IconBtn1 *>(m_tiles[i]))
            icon->setFocused(i == m_current);
    }
}

void HomeScreen::applyLargeWindowMargins()
{
    const int side = m_largeWindow ? 80 : 20;
    m_middleBand->setContentsMargins(side, 8, side, 8);
    // The logo, the clock and the icon groups line up with the tile grid's edges and grow with
    // the window as the tiles do (the icons themselves keep their sizes; their buttons grow).
    // The tiles are drawn inset by their growth margin; the bands follow their drawn edges.
    const int edge = side + kTileGrowBy;
    m_topBand->setContentsMargins(edge, 0, edge, 0);
    m_bottomBand->setContentsMargins(edge, 0, edge, 0);
    QWidget *w = window();
    // The window is measured against 1280 by 720, the tighter side decides, and the result stays
    // between 1 and 1.6. At 1920 by 1080 it is 1.5, so the logo box is 96 px high and the search
    // button 75 px; at 2560 by 1440 the 2.0 is cut to 1.6.
    const qreal scale = w ? qBound(1.0, qMin(w->width() / 1280.0, w->height() / 720.0), 1.6) : 1.0;
    m_logo->setBoxSize(0, qRound(64 * scale));
    m_clock->setScale(scale);
    // The loops here and below run over index ranges, so they depend on the order of the tile
    // indices: icon buttons from Search to Exit, large tiles from LiveTv to Series, small ones
    // from CatchUp to Playlists.
    for (int i = Search; i <= Exit; ++i) {
        if (auto *icon = qobject_cast<IconBtn1 *>(m_tiles[i]))
            icon->setBoxSize(qRound((i == Search ? 50 : 45) * scale));
    }
    const auto &fonts = AppFonts::textDarkTheme();
    for (int i = LiveTv; i <= Series; ++i) {
        m_sectionTiles[i]->setIconWidth(m_largeWindow ? 130 : 96);
        m_sectionTiles[i]->setTextStyle(AppFonts::sized(fonts.headlineMedium, m_largeWindow ? 32 : 26));
    }
    for (int i = CatchUp; i <= Playlists; ++i) {
        m_sectionTiles[i]->setIconWidth(m_largeWindow ? 48 : 40);
        m_sectionTiles[i]->setTextStyle(AppFonts::sized(fonts.titleLarge, m_largeWindow ? 24 : 20));
    }
}

void HomeScreen::resizeEvent(QResizeEvent *event)
{
    Page::resizeEvent(event);
    QWidget *w = window();
    // The size class is renewed before the margins are applied, since they are chosen by it.
    m_largeWindow = w && AppUiDelegate::isLargeWindow(w->size());
    applyLargeWindowMargins();
}

// Runs the pointer check first, as it may give a tile the focus. Only if no tile has it does the
// page take the focus, so that the first arrow key is not lost.
void HomeScreen::pageActivated()
{
    followPointer();
    if (!tileHasFocus())
        setFocus(Qt::OtherFocusReason);
    refresh();
}

int HomeScreen::tileUnderPointer() const
{
    const QPoint global = QCursor::pos();
    for (int i = 0; i < TileCount; ++i) {
        QWidget *w = m_tiles[i];
        // The position is turned into each tile's own coordinates, so parents and layout direction
        // need no extra care. A hidden bell is left out by isVisible().
        if (w && w->isVisible() && w->rect().contains(w->mapFromGlobal(global)))
            return i;
    }
    return -1;
}

void HomeScreen::followPointer()
{
    // The pointer may have moved while a dialog or page covered us; no enter or leave event
    // told the tiles. A tile under the pointer takes the highlight; a highlight that the
    // pointer gave goes when the pointer is elsewhere; a keyboard highlight stays.
    const int under = tileUnderPointer();
    if (under >= 0) {
        m_focusFromPointer = true;
        moveFocus(under);
    } else if (m_focusFromPointer && m_current >= 0) {
        moveFocus(-1);
    }
}

// The one place where a focused tile becomes m_current, so highlight and arrow keys start from the
// tile that has the focus.
void HomeScreen::tileFocused(int index)
{
    m_current = index;
    updateHighlight();
}

// A negative index takes the highlight away. For a tile only the focus is moved; m_current follows
// through the tile's focusGained signal and tileFocused().
void HomeScreen::moveFocus(int index)
{
    if (index < 0) {
        // With the focus left on the tile, Enter would still open it without a highlight. On the
        // page, Enter finds no tile and the next arrow key starts at live TV.
        if (tileHasFocus())
            setFocus(Qt::OtherFocusReason);
        m_current = index;
        updateHighlight();
        return;
    }
    // An absent tile (the bell without notifications) cannot take the focus: it stays put.
    if (isPresent(index))
        m_tiles[index]->setFocus(Qt::OtherFocusReason);
}

void HomeScreen::focusFirstTileLater()
{
    // Set here already, so the highlight shows at once and does not wait for the focus.
    m_current = LiveTv;
    updateHighlight();
    focusLater(this, [this] { moveFocus(LiveTv); });
}

void HomeScreen::keyPressEvent(QKeyEvent *event)
{
    // Left and Right as seen on the screen: the grid is mirrored in a right-to-left layout.
    const KeyAction action = keyActionForLayout(event, this);
    if (action == KeyAction::Other) {
        Page::keyPressEvent(event);
        return;
    }
    event->accept();
    // Repeats are accepted but not acted on: a held key moves one tile and opens one page.
    if (event->isAutoRepeat())
        return;
    // From here on the highlight belongs to the keyboard, and followPointer() leaves it alone when
    // the pointer is not over a tile.
    m_focusFromPointer = false;
    switch (action) {
    case KeyAction::Back:
        showExitConfirmation();
        return;
    case KeyAction::Enter: {
        // While the exit question is open, an Enter that reaches this page counts as its Yes.
        if (m_exitDialogOpen) {
            exitProcess(0);
            return;
        }
        QWidget *focus = window()->focusWidget(); // also while the window is not active
        const auto it = std::find(m_tiles.begin(), m_tiles.end(), focus);
        // The distance from the start of the array is the tile's index. With the focus on the page
        // itself nothing is found, and Enter does nothing.
        if (it != m_tiles.end())
            activate(int(it - m_tiles.begin()));
        return;
    }
    case KeyAction::Tab: {
        if (!tileHasFocus()) {
            focusFirstTileLater(); // the same focus check as the arrows
            return;
        }
        // Tab goes through the tiles in index order and skips absent ones: without notifications
        // it goes from 8 (settings) to 10 (local file). It stops at the last tile and does not
        // wrap.
        int next = m_current + 1;
        while (next < TileCount && !isPresent(next))
            ++next;
        if (next < TileCount)
            moveFocus(next);
        return;
    }
    case KeyAction::Up:
    case KeyAction::Down:
    case KeyAction::Left:
    case KeyAction::Right: {
        if (!tileHasFocus()) {
            focusFirstTileLater();
            return;
        }
        const bool vertical = action == KeyAction::Up || action == KeyAction::Down;
        const bool forward = action == KeyAction::Down || action == KeyAction::Right;
        // Up and Left walk a chain backwards. At the end of a chain the same index comes back, and
        // moveFocus() then sets the focus where it already is.
        moveFocus(nextInChains(vertical ? verticalChains() : horizontalChains(), m_current, forward));
        return;
    }
    default:
        return;
    }
}

void HomeScreen::activate(int index)
{
    switch (index) {
    case LiveTv:
        openPage(PageRoute{PageKind::Contents, ContentsType::channel});
        break;
    case Movies:
        openPage(PageRoute{PageKind::Contents, ContentsType::movie});
        break;
    case Series:
        openPage(PageRoute{PageKind::Contents, ContentsType::series});
        break;
    case CatchUp:
        openPage(PageRoute{PageKind::Reply});
        break;
    case Favorites:
        // Favorites uses the same page kind as Search, told apart by the flag in the route.
        openPage(PageRoute{PageKind::Search, ContentsType::none, true});
        break;
    case Playlists:
        openPage(PageRoute{PageKind::Playlists});
        break;
    case Search:
        openPage(PageRoute{PageKind::Search});
        break;
    case Account:
        showAccountDialog();
        break;
    case Settings:
        openPage(PageRoute{PageKind::Setting});
        break;
    case Notifications:
        openNotificationDrawer();
        break;
    case LocalFile:
        openLocalFile();
        break;
    case Reload:
        reload();
        break;
    case Exit:
        showExitConfirmation();
        break;
    default:
        break;
    }
}

// A coroutine that pushes the page and waits for the push to finish; until then further calls
// return at once, so a double click opens one page. The route is taken by value because it has to
// outlive the caller's temporary.
QCoro::Task<void> HomeScreen::openPage(PageRoute route)
{
    if (!m_navigationAllowed)
        co_return;
    Navigator *nav = navigator() ? navigator() : Navigator::main();
    Page *page = nav ? PageFactory::create(route) : nullptr;
    if (!page)
        co_return;
    // Set only once there is a page to push. Were it set before the checks above, an early return
    // would leave navigation blocked.
    m_navigationAllowed = false;
    // This page may be deleted while the coroutine waits, for instance by reload(), so after the
    // wait it is reached only through the guarded pointer.
    QPointer<HomeScreen> self(this);
    QCoro::Task<void> shown = nav->push(page);
    co_await shown;
    if (self)
        self->m_navigationAllowed = true;
}

void HomeScreen::openLocalFile()
{
    // Checked before the file dialog appears, so the user is not asked for a file that openPage()
    // would then refuse to open.
    if (!m_navigationAllowed)
        return;
    const QString path = FilePicker::pickVideoFile(window());
    // An empty path means that no file was picked, and the page stays as it is.
    if (path.isEmpty())
        return;
    openPage(PageRoute{PageKind::Player, ContentsType::file, false, path});
}

void HomeScreen::reload()
{
    // The local content data goes first, so the start sequence that begins again with the splash
    // page does not find it.
    if (ServiceRegistry::instance().isRegistered<ContentRepository>())
        locator<ContentRepository>().clearLocalContentsData();
    Navigator *nav = navigator() ? navigator() : Navigator::main();
    if (Page *splash = PageFactory::create(PageRoute{PageKind::Splash}); nav && splash)
        nav->replaceAll(splash); // this page is closed and deleted later
}

void HomeScreen::showExitConfirmation()
{
    if (m_exitDialogOpen)
        return;
    // Set before the dialog is shown: it stops a second question and changes what Enter does in
    // keyPressEvent().
    m_exitDialogOpen = true;
    QPointer<HomeScreen> self(this);
    // However the question closes (Yes, No, Escape, a click outside), it is no longer open.
    [](QPointer<HomeScreen> self) -> QCoro::Task<void> {
        const QString message = appLocalizations().text(u"exit_description");
        const QString title = appLocalizations().text(u"exit");
        std::function<void()> onYes = [] { exitProcess(0); };
        std::function<void()> onNo = [self] {
            if (self)
                self->m_exitDialogOpen = false;
        };
        // The guarded pointer is passed as a parameter and not captured, because parameters live
        // in the coroutine's frame, while captures would go with the temporary lambda at the first
        // wait.
        QCoro::Task<void> question = showYesNoAlertDialog(std::move(onYes), message, title, 250, std::move(onNo));
        co_await question;
        if (self)
            self->m_exitDialogOpen = false;
    }(self);
}

void HomeScreen::showAccountDialog()
{
    const auto &l10n = appLocalizations();
    const auto &fonts = AppFonts::textDarkTheme();
    auto *content = new QWidget();
    auto *grid = new QGridLayout(content);
    grid->setContentsMargins(16, 0, 16, 0);
    grid->setHorizontalSpacing(28);
    grid->setVerticalSpacing(26);
    const struct {
        QString label;
        QString value;
        bool selectable;
    } rows[] = {
        {l10n.text(u"mac_address"), AppValues::macAddress, true},
        {l10n.text(u"device_key"), AppValues::deviceKey, true},
        {l10n.text(u"playlist_expire_date"), m_playlistExpiry, false},
    };
    // The box keeps its size; the rows fill it in larger type, centred, readable from a distance.
    grid->setRowStretch(0, 1);
    // Row 0 and the row after the last entry are empty and stretch alike, which centres the
    // entries. With three entries they take rows 1 to 3, and r ends at 4.
    int r = 1;
    for (const auto &row : rows) {
        QLabel *label = whiteLabel(row.label, AppFonts::sized(fonts.titleMedium, 20), content);
        label->setWordWrap(true);
        // Replaces the white set by whiteLabel() with a dimmer one, so the values stand out from
        // their names.
        label->setStyleSheet(QStringLiteral("color: rgba(255,255,255,190); background: transparent;"));
        grid->addWidget(label, r, 0, Qt::AlignLeft | Qt::AlignVCenter);
        QLabel *value = whiteLabel(row.value, AppFonts::sized(fonts.titleLarge, 22), content);
        value->setWordWrap(true);
        // Only the address and the key can be selected for copying; the expiry date is plain text.
        if (row.selectable)
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(value, r, 1, Qt::AlignLeft | Qt::AlignVCenter);
        ++r;
    }
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 3);
    grid->setRowStretch(r, 1);
    showAlertDialog(content, l10n.text(u"account"), 370, 600);
}

// Shows the list as it stands now, with the update notice if there is one. The drawer only reports
// choices; reading and clearing are done here through the bloc.
void HomeScreen::openNotificationDrawer()
{
    Navigator *nav = navigator() ? navigator() : Navigator::main();
    if (!nav)
        return;
    auto *drawer = new NotiListWidget(m_notifications);
    connect(drawer, &NotiListWidget::notificationChosen, this, &HomeScreen::openNotification);
    connect(drawer, &NotiListWidget::clearAllChosen, this, [] {
        if (ServiceRegistry::instance().isRegistered<NotificationBloc>())
            locator<NotificationBloc>().readAll();
    });
    nav->push(drawer);
}

void HomeScreen::openNotification(const NotificationModelPtr &notification)
{
    if (!notification)
        return;
    // The entry is marked as read before its dialog opens, whichever button closes it later.
    if (ServiceRegistry::instance().isRegistered<NotificationBloc>())
        locator<NotificationBloc>().read(notification->id);
    const auto &l10n = appLocalizations();
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto *scroll = new QScrollArea(content);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus); // the keys go to the buttons below
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
    QLabel *message = whiteLabel(notification->message, AppFonts::sized(AppFonts::textDarkTheme().bodyLarge, 18), scroll);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    scroll->setWidget(message);
    column->addWidget(scroll, 1);

    // The dialog page does not exist yet at this point, so the lambda looks it up from the content
    // widget at the time of the click.
    const auto closeDialog = [content] {
        if (Page *page = Page::of(content))
            page->closePage();
    };
    if (notification->id == kUpdateId) {
        auto *download = new NormalBtn(l10n.text(u"download_exe_file"), content);
        auto *store = new NormalBtn(l10n.text(u"update_from_store"), content);
        for (NormalBtn *b : {download, store}) {
            b->setFixedButtonWidth(260);
            b->setButtonHeight(44);
            column->addWidget(b, 0, Qt::AlignHCenter);
        }
        const QString version = AppValues::latestAppVersion;
        // The dialog can be closed while the download runs, and the content widget goes with it.
        // closeDialog holds a plain pointer to that widget, so the guard is tested before it is
        // called.
        QPointer<QWidget> guard(content);
        download->setOnTap([guard, version, closeDialog] {
            [](QPointer<QWidget> guard, QString version, std::function<void()> close) -> QCoro::Task<void> {
                // The dialog closes when the task ends, whatever its bool result, which is not
                // looked at.
                QCoro::Task<bool> step = UpdateDownloader::downloadAndRun(version);
                co_await step;
                if (guard)
                    close();
            }(guard, version, closeDialog);
        });
        store->setOnTap([closeDialog] {
            UrlLauncher::openWebUrl(QUrl(AppSettings::storePageUrl));
            closeDialog();
        });
    } else {
        auto *ok = new NormalBtn(l10n.text(u"ok").toUpper(), content);
        ok->setFixedButtonWidth(160);
        ok->setButtonHeight(44);
        ok->setOnTap(closeDialog);
        column->addWidget(ok, 0, Qt::AlignHCenter);
    }
    showAlertDialog(content, notification->title, 450, 500);
}
