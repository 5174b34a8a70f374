/*
 * Builds the settings menu from a table of tiles and runs each tile's action by its index.
 * Hovering, arrow keys and Tab meet in changeFocus(), which sets m_current, moves the highlight
 * and asks for the keyboard focus; a tile that gains focus by another route reports back and
 * updates m_current too. Clicks and Enter meet in onClick(), whose switch must keep the order of
 * the table. Dialogs and the playlists page share m_navigationAllowed: it is cleared before one
 * opens and set again when it has finished, so only one can be open at a time.
 */
#include "views/setting/setting_screen.h"

#include "shared/widgets/focus_later.h"

#include "blocs/content/content_bloc.h"
#include "l10n/app_localizations.h"
#include "repositories/util/support_links.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_values.h"
#include "shared/config/service_registry.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/app_style.h"
#include "shared/utils/setting_rules.h"
#include "shared/widgets/app_dialogs.h"
#include "shared/widgets/asset_image.h"
#include "shared/widgets/background_widget.h"
#include "shared/widgets/icon_btn.h"
#include "shared/widgets/key_actions.h"
#include "shared/widgets/logo_widget.h"
#include "shared/widgets/navigator.h"
#include "views/app/app_ui_delegate.h"
#include "views/page_factory.h"
#include "views/setting/lock_category_list_widget.h"
#include "views/setting/setting_automatic_widget.h"
#include "views/setting/setting_clear_widget.h"
#include "views/setting/setting_contact_widget.h"
#include "views/setting/setting_language_widget.h"
#include "views/setting/setting_live_widget.h"
#include "views/setting/setting_lock_widget.h"
#include "views/setting/setting_picture_widget.h"
#include "views/setting/setting_subtitle_widget.h"
#include "views/setting/setting_theme_widget.h"
#include "views/setting/setting_user_agent_widget.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// One row per tile, found by the tile's index. That index also selects the case in onClick(), the
// place in the layout bands and the entry in m_tiles, so moving a row means changing all of them.
struct TileSpec {
    // A localization key, not the shown text. retranslate() looks it up again on each language
    // change.
    const char16_t *label;
    const char *asset;
    int iconLarge;  // icon width in a large window
    int iconNormal; // and in a normal one
};

// Tiles 0 and 1 are the large ones (icon over the label).
const TileSpec kTiles[SettingScreen::TileCount] = {
    {u"parent_control", "lock.png", 60, 50},
    {u"change_language", "change_language.png", 60, 50},
    {u"change_playlist", "playlist.png", 35, 30},
    {u"hide_live_category", "hiding.png", 30, 25},
    {u"hide_vod_category", "hiding.png", 30, 25},
    {u"hide_series_category", "hiding.png", 30, 25},
    {u"clear_history_channels", "delete_history.png", 30, 25},
    {u"clear_history_movies", "delete_history.png", 30, 25},
    {u"clear_history_series", "delete_history.png", 30, 25},
    {u"clear_cache", "delete_history.png", 30, 25},
    {u"live_setting", "icon_live.png", 30, 25},
    {u"time_format", "timmer.png", 30, 25},
    {u"user_agent", "agent.svg", 30, 30},
    {u"automatic", "automatic.png", 30, 25},
    {u"subtitle_settings", "subtitle.png", 30, 25},
    {u"pip_setting", "pip_position.png", 30, 25},
    {u"change_theme", "theme.svg", 30, 25},
    {u"contact_us", "contact_us.png", 30, 25},
};

// Looks the key up at the time of the call, so the result follows the current language; a stored
// copy would go stale after a change.
QString text(const char16_t *key)
{
    return appLocalizations().text(key);
}

// An image button of the contact dialog's header; the brand pictures keep their colours.
class ContactButton : public QWidget
{
public:
    ContactButton(const QString &asset, int height, QUrl url, QWidget *parent)
        : QWidget(parent)
        , m_asset(asset)
        , m_url(std::move(url))
    {
        // The width follows the picture's proportions but is never below the height. A 200 x 100
        // picture at height 30 becomes 200 * 30 / 100 = 60 wide; a 50 x 100 one would be 15 and is
        // raised to 30. A picture without a height gives a square and avoids dividing by zero.
        const QSize natural = AssetImage::naturalSize(asset);
        const int width = natural.height() > 0 ? qMax(height, natural.width() * height / natural.height()) : height;
        // 4 pixels on each side for the hover and focus background; paintEvent() takes the same 8
        // off again to get the picture's size. Change both together.
        setFixedSize(width + 8, height + 8);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    QUrl url() const { return m_url; }
    // The header sits outside the form: keys other than Enter go to the form's key handling.
    void setKeyTarget(QWidget *target) { m_keyTarget = target; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_hover || hasFocus()) {
            // Only the keyboard focus draws the outline. Hovering alone gets the pale fill, so the
            // two states can be told apart.
            p.setPen(hasFocus() ? QPen(AppStyle::focusColor, 2) : Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 40));
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
        }
        // The pixmap is requested for the screen's pixel ratio, so its raw size can be larger than
        // the space it fills. Centring therefore uses the device-independent size: at ratio 2 a
        // pixmap of 120 x 60 pixels counts as 60 x 30.
        const QPixmap picture = AssetImage::pixmap(m_asset, size() - QSize(8, 8), devicePixelRatioF());
        const QSizeF logical = picture.deviceIndependentSize();
        p.drawPixmap(QPointF((width() - logical.width()) / 2, (height() - logical.height()) / 2), picture);
    }
    void enterEvent(QEnterEvent *event) override
    {
        m_hover = true;
        update();
        QWidget::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        m_hover = false;
        update();
        QWidget::leaveEvent(event);
    }
    // Acts on release and only inside the button, so a press can be called off by dragging away
    // before letting go.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            open();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (keyActionOf(event) == KeyAction::Enter && !event->isAutoRepeat()) {
            event->accept();
            open();
            return;
        }
        // sendEvent() delivers at once, and the form's handler decides whether the event ends up
        // accepted. With no form set, or after it is destroyed, the key takes the normal QWidget
        // route to the parent.
        if (m_keyTarget) {
            QCoreApplication::sendEvent(m_keyTarget, event);
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent *event) override
    {
        update();
        QWidget::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        update();
        QWidget::focusOutEvent(event);
    }

private:
    void open()
    {
        // Failures to launch are swallowed by the launcher.
        if (ServiceRegistry::instance().isRegistered<UtilRepository>()) {
            // Without a registered repository or a UI delegate the click does nothing.
            if (UiDelegate *ui = locator<UtilRepository>().ui())
                ui->openUrl(m_url);
        }
    }

    QString m_asset;
    QUrl m_url;
    // A QPointer because the form is a separate widget and may be destroyed before this button; it
    // then reads as null.
    QPointer<QWidget> m_keyTarget;
    bool m_hover = false;
};

} // namespace

// The widgets must exist before the language signal is connected, since retranslate() uses the
// header, the tiles and both footer labels without checking them.
SettingScreen::SettingScreen(QWidget *parent)
    : Page(parent)
{
    buildUi();
    connect(&appLanguageNotifier(), &AppLanguageNotifier::languageChanged, this, &SettingScreen::retranslate);
}

SettingScreen::~SettingScreen() = default;

// Creates the tiles in index order first and places them in the bands afterwards, so the layout
// can change without touching the indices.
void SettingScreen::buildUi()
{
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 0, 20, 14);
    column->setSpacing(8);
    m_header = new HeaderView(text(u"settings"), [this] { closePage(); }, content);
    column->addWidget(m_header);

    for (int i = 0; i < TileCount; ++i) {
        // The label starts empty; retranslate() at the end of buildUi() fills it.
        auto *tile = new IconBtn(QString(), QString::fromLatin1(kTiles[i].asset), content);
        const bool large = i <= 1;
        tile->setAxis(large ? Qt::Vertical : Qt::Horizontal);
        tile->setGrowBy(5);
        tile->setMaxLines(2);
        // Leaving a tile clears the highlight only while that tile is still the current one. If
        // tile 4 reports the pointer entering before tile 3 reports it leaving, m_current is
        // already 4 and the late report from 3 changes nothing.
        tile->setOnHover([this, i](bool inside) {
            if (inside) {
                changeFocus(i);
            } else if (m_current == i) {
                changeFocus(-1);
            }
        });
        tile->setOnTap([this, i] { onClick(i); });
        // Keeps m_current right when the focus arrives by another way than changeFocus(), such as
        // a click. It sets the index directly, because changeFocus() would ask for the focus once
        // more.
        connect(tile, &IconBtn::focusGained, this, [this, i] {
            m_current = i;
            updateHighlight();
        });
        m_tiles[size_t(i)] = tile;
    }

    // Equal stretch shares the height evenly, so in the first band two tiles fill the same height
    // as four in the stack beside them.
    const auto stack = [&](std::initializer_list<int> indices) {
        auto *box = new QVBoxLayout();
        box->setSpacing(6);
        for (int i : indices)
            box->addWidget(m_tiles[size_t(i)], 1);
        return box;
    };
    const auto side = [&](std::initializer_list<int> indices) {
        auto *box = new QHBoxLayout();
        box->setSpacing(6);
        for (int i : indices)
            box->addWidget(m_tiles[size_t(i)], 1);
        return box;
    };
    auto *first = new QHBoxLayout();
    first->setSpacing(6);
    first->addLayout(stack({0, 1}), 1);
    first->addLayout(stack({2, 3, 4, 5}), 1);
    first->addLayout(stack({6, 7, 8, 9}), 1);
    // Stretch 4 against 1 for each row below: the stacks of four get tiles about as high as the
    // single rows, and tiles 0 and 1 about twice that.
    column->addLayout(first, 4);
    column->addLayout(side({10, 11, 12}), 1);
    column->addLayout(side({13, 14, 15}), 1);
    column->addLayout(side({16, 17}), 1);

    m_identity = new QLabel(content);
    m_identity->setFont(AppFonts::textDarkTheme().titleMedium);
    m_identity->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    // Lets the user select the address and key with the mouse and copy them.
    m_identity->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_version = new QLabel(content);
    m_version->setFont(AppFonts::textDarkTheme().bodyMedium);
    m_version->setStyleSheet(QStringLiteral("color: rgba(255,255,255,150); background: transparent;"));
    column->addWidget(m_identity, 0, Qt::AlignHCenter);
    column->addWidget(m_version, 0, Qt::AlignHCenter);

    framePage(this, content);
    // Must come last: it writes to every widget made above.
    retranslate();
}

// Runs at construction, on each language change and from the language dialog's callback. It
// replaces whole texts and appends to none, so running it twice for one change does no harm.
void SettingScreen::retranslate()
{
    m_header->setTitle(text(u"settings"));
    for (int i = 0; i < TileCount; ++i)
        m_tiles[size_t(i)]->setLabel(text(kTiles[i].label));
    // Labels carry no trailing colon here: " : " separates label and value.
    const auto label = [](const char16_t *key) { return text(key).remove(QLatin1Char(':')).remove(QChar(0xFF1A)).trimmed(); };
    // The label helper strips both the ASCII colon and the full-width one (U+FF1A), so a
    // translation that ends in either still shows a single " : " before the value.
    m_identity->setText(label(u"mac_address") + QStringLiteral(" : ") + AppValues::macAddress
                        + QStringLiteral("          ") + label(u"device_key") + QStringLiteral(" : ")
                        + AppValues::deviceKey);
    m_version->setText(label(u"version") + QStringLiteral(" : ") + AppValues::appVersion);
    // Mirrors the layout for right-to-left languages. keyPressEvent() reads the same direction to
    // swap Left and Right, so keys and picture change together.
    setLayoutDirection(appLocalizations().textDirection());
}

// Reads the labels themselves, so it returns what is on screen: the identity line, a line break,
// the version line.
QString SettingScreen::footerText() const
{
    return m_identity->text() + QLatin1Char('\n') + m_version->text();
}

// Returns null for an index outside the table, so callers have to check.
IconBtn *SettingScreen::tile(int index) const
{
    return index >= 0 && index < TileCount ? m_tiles[size_t(index)] : nullptr;
}

// The choice depends on the size of the whole window, not of this page. It is repeated on each
// resize of the page, so crossing the limit switches all icon widths at once; the text sizes
// depend only on the tile's index.
void SettingScreen::applyWindowSize()
{
    QWidget *w = window();
    m_largeWindow = w && AppUiDelegate::isLargeWindow(w->size());
    const auto &fonts = AppFonts::textDarkTheme();
    for (int i = 0; i < TileCount; ++i) {
        IconBtn *tile = m_tiles[size_t(i)];
        tile->setIconWidth(m_largeWindow ? kTiles[i].iconLarge : kTiles[i].iconNormal);
        tile->setTextStyle(i <= 1 ? AppFonts::sized(fonts.headlineMedium, 22) : AppFonts::sized(fonts.titleMedium, 17));
    }
}

void SettingScreen::resizeEvent(QResizeEvent *event)
{
    Page::resizeEvent(event);
    applyWindowSize();
}

bool SettingScreen::tileHasFocus() const
{
    return focusedTile() >= 0;
}

// Also counts focus on a child inside a tile. Returns -1 when the focus is elsewhere or nowhere,
// which callers use as "no tile".
int SettingScreen::focusedTile() const
{
    const QWidget *focus = window()->focusWidget(); // also while the window is not active
    for (int i = 0; i < TileCount; ++i) {
        if (focus && (focus == m_tiles[size_t(i)] || m_tiles[size_t(i)]->isAncestorOf(focus)))
            return i;
    }
    return -1;
}

// The highlight follows m_current, not the keyboard focus. At most one tile matches, and a value
// of -1 clears them all.
void SettingScreen::updateHighlight()
{
    for (int i = 0; i < TileCount; ++i)
        m_tiles[size_t(i)]->setFocused(i == m_current);
}

void SettingScreen::changeFocus(int index)
{
    // The page itself takes the focus from the tile, so key presses still arrive here and the next
    // arrow key can start again at tile 0.
    if (index < 0 && tileHasFocus())
        setFocus(Qt::OtherFocusReason);
    m_current = index;
    updateHighlight();
    if (index < 0 || index >= TileCount)
        return;
    // m_current and the highlight are set before the focus is requested, so the tile's focusGained
    // report finds the same index and changes nothing visible.
    focusLater(m_tiles[size_t(index)]);
}

void SettingScreen::afterFirstLayout()
{
    changeFocus(0);
}

// m_current is kept while a dialog or page is open, which is how the opening tile is found again.
// Without a current tile the page takes the focus, unless a tile already has it.
void SettingScreen::pageActivated()
{
    // Back from a page or dialog: the keyboard returns to the tile that opened it.
    if (m_current >= 0 && m_current < TileCount)
        m_tiles[size_t(m_current)]->setFocus(Qt::OtherFocusReason);
    else if (!tileHasFocus())
        setFocus(Qt::OtherFocusReason);
}

void SettingScreen::keyPressEvent(QKeyEvent *event)
{
    KeyAction action = keyActionOf(event);
    if (action == KeyAction::Other) {
        Page::keyPressEvent(event);
        return;
    }
    event->accept();
    // Repeats are accepted but not acted on: a held arrow moves one tile and a held Enter opens
    // one dialog, and the repeats don't travel on to a parent.
    if (event->isAutoRepeat())
        return;
    // Has to happen before the switch, so that the cases below work in reading order and need no
    // knowledge of the direction.
    action = swapLeftRightForLayout(action, layoutDirection());
    switch (action) {
    case KeyAction::Back:
        closePage();
        return;
    case KeyAction::Enter: {
        const int focused = focusedTile();
        if (focused >= 0)
            onClick(focused);
        return;
    }
    case KeyAction::Tab: {
        const int focused = focusedTile();
        // Tab stops at the end instead of wrapping: from tile 17, 18 < 18 is false and nothing
        // moves. Without a focused tile it does nothing either.
        if (focused >= 0 && focused + 1 < TileCount)
            changeFocus(focused + 1);
        return;
    }
    case KeyAction::Up:
    case KeyAction::Down:
    case KeyAction::Left:
    case KeyAction::Right: {
        // With no tile focused, the first arrow of any direction only enters the grid at tile 0.
        if (!tileHasFocus()) {
            changeFocus(0);
            return;
        }
        // The axis picks the set of lists and the direction picks the step within a list: Down and
        // Right both go forward, Up and Left both go back.
        const bool vertical = action == KeyAction::Up || action == KeyAction::Down;
        const bool forward = action == KeyAction::Down || action == KeyAction::Right;
        const int from = focusedTile();
        const int next = SettingRules::nextInLists(vertical ? SettingRules::columnLists() : SettingRules::rowLists(),
                                                   from, forward);
        // A negative result means there is no neighbour that way. Passing the old index again
        // keeps the focus and the highlight where they were.
        changeFocus(next >= 0 ? next : from);
        return;
    }
    default:
        return;
    }
}

// Takes over content and headerOption: they go to the dialog, or are deleted here if another
// dialog or page is open. The title is taken by value because the coroutine's frame has to keep it
// across the wait.
QCoro::Task<void> SettingScreen::openDialog(QWidget *content, QString title, int height, int width, bool lockTitle,
                                            QWidget *headerOption)
{
    if (!m_navigationAllowed) {
        delete content;
        delete headerOption;
        co_return;
    }
    // Cleared before the dialog is shown, so a second click or Enter arriving while it opens is
    // refused.
    m_navigationAllowed = false;
    AlertDialogOptions options;
    if (lockTitle) {
        options.titleStyle = AppFonts::textDarkTheme().headlineSmall;
        options.showBorder = false;
    }
    options.headerOptionView = headerOption;
    // The screen may be destroyed while the dialog is open. After the co_await, members may be
    // reached only through this pointer.
    QPointer<SettingScreen> self(this);
    QCoro::Task<void> shown = showAlertDialog(content, title, height, width, options);
    co_await shown;
    if (self)
        self->m_navigationAllowed = true;
}

// Uses the navigator that holds this page, or else the main one. If there is no navigator or no
// page, it returns before touching m_navigationAllowed, which would otherwise stay false and block
// every tile.
QCoro::Task<void> SettingScreen::openPlaylists()
{
    if (!m_navigationAllowed)
        co_return;
    Navigator *nav = navigator() ? navigator() : Navigator::main();
    Page *page = nav ? PageFactory::create(PageRoute{PageKind::Playlists}) : nullptr;
    if (!page)
        co_return;
    m_navigationAllowed = false;
    QPointer<SettingScreen> self(this);
    QCoro::Task<void> shown = nav->push(page);
    co_await shown;
    if (self)
        self->m_navigationAllowed = true;
}

// The coroutines started here are not awaited: a QCoro task starts running at once and goes on by
// itself when the returned object is dropped. onClick() therefore returns while the dialog is
// still open, and m_navigationAllowed guards against a second one.
void SettingScreen::onClick(int index)
{
    // Checked before any dialog content is created, so a refused click builds nothing.
    if (index < 0 || index >= TileCount || !m_navigationAllowed)
        return;
    const QString title = text(kTiles[index].label);
    switch (index) {
    case 0:
        openDialog(new SettingLockWidget(), title, 550, 550, true);
        break;
    case 1: {
        // The callback is handed to the dialog's widget and may be called after this screen has
        // gone.
        QPointer<SettingScreen> self(this);
        openDialog(new SettingLanguageWidget([self] {
                       if (self)
                           self->retranslate();
                   }),
                   title, 600, 600);
        break;
    }
    case 2:
        openPlaylists();
        break;
    case 3:
    case 4:
    case 5: {
        // 3 gives channel, 4 movie and 5 series. The three tiles share one dialog, whose title is
        // an instruction instead of the tile's label.
        const ContentsType kind = index == 3 ? ContentsType::channel : index == 4 ? ContentsType::movie : ContentsType::series;
        openDialog(new LockCategoryListWidget(kind), text(u"select_categories_you_want_to_hide"), 530, 600);
        break;
    }
    case 6:
        openDialog(new SettingClearWidget(ContentsType::channel), text(u"clear_channel_header"), 600, 600);
        break;
    case 7:
        openDialog(new SettingClearWidget(ContentsType::movie), text(u"clear_movie_header"), 600, 600);
        break;
    case 8:
        openDialog(new SettingClearWidget(ContentsType::series), text(u"clear_series_header"), 600, 600);
        break;
    case 9:
        confirmClearCache();
        break;
    case 10:
        openDialog(new SettingLiveWidget(), title, 650, 600);
        break;
    case 11:
        openDialog(new SettingTimeWidget(), title, 330, 600);
        break;
    case 12:
        openDialog(new SettingUserAgentWidget(), title, 400, 600);
        break;
    case 13:
        openDialog(new SettingAutomaticWidget(), title, 400, 600);
        break;
    case 14:
        openDialog(new SettingSubtitleWidget(), title, 600, 600);
        break;
    case 15:
        openDialog(new SettingPictureWidget(), text(u"pip_setting_descr"), 350, 600);
        break;
    case 16:
        openDialog(new SettingThemeWidget(), title, 350, 600);
        break;
    case 17:
        openContact();
        break;
    default:
        break;
    }
}

// Same pattern as openDialog(), with a yes/no question. The flag is set again once the question is
// finished, whatever the answer. The action captures nothing from this screen, so it doesn't
// depend on the screen still existing.
QCoro::Task<void> SettingScreen::confirmClearCache()
{
    if (!m_navigationAllowed)
        co_return;
    m_navigationAllowed = false;
    QPointer<SettingScreen> self(this);
    QCoro::Task<void> shown = showYesNoAlertDialog(
        [] {
            // No restart follows: the marks are reset in place and the stores emptied.
            if (ServiceRegistry::instance().isRegistered<ContentBloc>())
                locator<ContentBloc>().clearLocalContent(ContentsType::none, {});
        },
        text(u"clear_cache_descr"), text(u"clear_cache"), 300);
    co_await shown;
    if (self)
        self->m_navigationAllowed = true;
}

// Builds the header buttons before the form, because the form needs the list of buttons and each
// button then needs the form as its key target.
void SettingScreen::openContact()
{
    auto *buttons = new QWidget();
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const struct {
        QUrl url;
        const char *asset;
        int height;
    } contacts[] = {
        {SupportLinks::whatsapp(AppValues::supportWhatsapp), "contact_whatsapp.png", 30},
        {SupportLinks::telegram(AppValues::supportTelegram), "contact_tele.png", 30},
        {SupportLinks::email(AppValues::supportEmail), "contact_mail.png", 30},
        {SupportLinks::viber(AppValues::supportViber), "contact_viber.svg", 35},
    };
    int shown = 0;
    QList<QWidget *> focusable;
    for (const auto &contact : contacts) {
        // A contact without a link gets no button, so the row holds only those that lead
        // somewhere.
        if (contact.url.isEmpty())
            continue;
        auto *button = new ContactButton(QString::fromLatin1(contact.asset), contact.height, contact.url, buttons);
        button->setObjectName(QString::fromLatin1(contact.asset));
        row->addWidget(button);
        focusable.append(button);
        ++shown;
    }
    // An empty row is dropped and null is passed on, which means no header widget. The focusable
    // list is empty in that case, so nothing keeps a pointer into the deleted row.
    if (shown == 0) {
        delete buttons;
        buttons = nullptr;
    }
    auto *form = new SettingContactWidget();
    form->setHeaderButtons(focusable);
    // The cast is valid because the loop above puts only ContactButton objects in the list.
    for (QWidget *button : focusable)
        static_cast<ContactButton *>(button)->setKeyTarget(form);
    openDialog(form, text(u"contact_us"), 550, 600, false, buttons);
}
