/*
 * Lays out the playlist form once in the constructor and afterwards only shows, hides and relabels
 * parts of it through setType(). Text edits and tab changes both end in revalidate(), which marks
 * nothing as wrong until submit() has set m_submitted. submit() reads the verdicts back from the
 * inputs, sends the edit as a coroutine and holds m_busy so that a second one cannot start
 * meanwhile. The guide widgets exist only in some cases, so their pointers are tested for null
 * throughout. focusRing() and keyPressEvent() have to match what setType() left visible.
 */
#include "views/playlist/edit_playlist_screen.h"

#include "shared/widgets/focus_later.h"

#include "blocs/playlist/play_list_bloc.h"
#include "l10n/app_localizations.h"
#include "repositories/content/content_repository.h"
#include "repositories/content/guide_repository.h"
#include "repositories/playlist/playlist_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_values.h"
#include "shared/config/service_registry.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/app_style.h"
#include "shared/utils/setting_rules.h"
#include "shared/widgets/app_dialogs.h"
#include "shared/widgets/asset_image.h"
#include "shared/widgets/background_widget.h"
#include "shared/widgets/key_actions.h"
#include "shared/widgets/logo_widget.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/normal_input_widget.h"
#include "shared/widgets/text_btn.h"
#include "views/app/app_ui_delegate.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString text(const char16_t *key)
{
    return appLocalizations().text(key);
}

// A tab caption with the yellow underline when it is the current type.
class TypeTab : public TextBtn
{
public:
    using TextBtn::TextBtn;
    // Assigning this repaints nothing, so setType() calls update() on both tabs afterwards.
    bool current = false;

protected:
    // The base class paints the caption first, then the bar goes over the lowest three pixel rows:
    // rows 45 to 47 of a tab 48 pixels high.
    void paintEvent(QPaintEvent *event) override
    {
        TextBtn::paintEvent(event);
        if (!current)
            return;
        QPainter p(this);
        p.fillRect(QRect(0, height() - 3, width(), 3), AppStyle::focusColor);
    }
    // Copies the real keyboard focus into the TextBtn flag that controls how the caption is drawn;
    // focusOutEvent() takes it back.
    void focusInEvent(QFocusEvent *event) override
    {
        setFocused(true);
        TextBtn::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        setFocused(false);
        TextBtn::focusOutEvent(event);
    }
};

// The translucent panel the fields sit on.
class FormPanel : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 60), 1));
        p.setBrush(QColor(0, 0, 0, 90));
        // The half pixel inset puts the middle of the one pixel pen on pixel centres. Without it
        // the outline would straddle the widget's edge and lose its outer half.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }
};

} // namespace

// A null playlist means adding, a record means editing; m_playlist does not change later, and
// submit() tells the two cases apart by it.
EditPlaylistScreen::EditPlaylistScreen(PlayListModelPtr playlist, QWidget *parent)
    : Page(parent)
    , m_playlist(std::move(playlist))
{
    const auto &fonts = AppFonts::textDarkTheme();
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(10, 0, 10, 20);
    column->setSpacing(14);
    column->addWidget(new HeaderView(text(u"add_playlist").toUpper(), [this] { closePage(); }, content));

    auto *tabs = new QHBoxLayout();
    tabs->setSpacing(40);
    m_generalTab = new TypeTab(text(u"add_m3u").toUpper(), content);
    m_xtreamTab = new TypeTab(text(u"xtreme_codes").toUpper(), content);
    const QFont tabFont = AppFonts::sized(fonts.titleLarge, 20);
    for (TextBtn *tab : {m_generalTab, m_xtreamTab}) {
        tab->setTextStyle(tabFont);
        // The tabs must be able to hold keyboard focus, because keyPressEvent() recognises them by
        // comparing the window's focus widget with them.
        tab->setFocusPolicy(Qt::StrongFocus);
    }
    // Room for the whole caption (long in some languages), letter spacing included.
    m_generalTab->setMinimumWidth(QFontMetrics(tabFont).horizontalAdvance(text(u"add_m3u").toUpper()) + 48);
    m_xtreamTab->setMinimumWidth(QFontMetrics(tabFont).horizontalAdvance(text(u"xtreme_codes").toUpper()) + 48);
    m_generalTab->setOnTap([this] { setType(Type::General); });
    m_xtreamTab->setOnTap([this] { setType(Type::Xtream); });
    tabs->addStretch(1);
    tabs->addWidget(m_generalTab);
    tabs->addWidget(m_xtreamTab);
    tabs->addStretch(1);
    column->addLayout(tabs);

    auto *panel = new FormPanel(content);
    panel->setMaximumWidth(1100);
    auto *form = new QVBoxLayout(panel);
    form->setContentsMargins(40, 24, 40, 28);
    form->setSpacing(18);
    auto *identity = new QHBoxLayout();
    auto *userIcon = new QLabel(panel);
    userIcon->setPixmap(AssetImage::pixmap(QStringLiteral("user.svg"), QSize(24, 24), devicePixelRatioF(), QColor(Qt::white)));
    identity->addWidget(userIcon);
    auto *macLabel = new QLabel(text(u"mac_address"), panel);
    macLabel->setFont(fonts.titleMedium);
    macLabel->setStyleSheet(QStringLiteral("color: white;"));
    identity->addWidget(macLabel);
    identity->addStretch(1);
    auto *macValue = new QLabel(AppValues::macAddress, panel);
    macValue->setFont(fonts.titleMedium);
    macValue->setStyleSheet(QStringLiteral("color: %1;").arg(AppStyle::focusColor.name()));
    macValue->setTextInteractionFlags(Qt::TextSelectableByMouse);
    identity->addWidget(macValue);
    form->addLayout(identity);

    const QString example = QStringLiteral("http://") + QStringLiteral("server_domain") + QStringLiteral(":8080");
    auto *fields = new QGridLayout();
    fields->setHorizontalSpacing(24);
    fields->setVerticalSpacing(16);
    m_name = new NormalInputWidget(text(u"playlist_name"), QStringLiteral("Name"), 44, 0, panel);
    m_address = new NormalInputWidget(text(u"enter_m3u"), example, 44, 0, panel);
    // The caption is taken as a QLabel child of the input, so that setType() can reword it. The
    // search may find none, which is why setType() tests the pointer.
    m_addressLabel = m_address->findChild<QLabel *>();
    fields->addWidget(m_name, 0, 0);
    fields->addWidget(m_address, 0, 1);
    // User name and password share one container, so a single setVisible() call in setType() shows
    // or hides both.
    m_accountRow = new QWidget(panel);
    auto *account = new QHBoxLayout(m_accountRow);
    account->setContentsMargins(0, 0, 0, 0);
    account->setSpacing(24);
    m_username = new NormalInputWidget(text(u"username"), QStringLiteral("Username"), 44, 0, m_accountRow);
    m_password = new NormalInputWidget(text(u"password"), QStringLiteral("Password"), 44, 0, m_accountRow);
    account->addWidget(m_username);
    account->addWidget(m_password);
    fields->addWidget(m_accountRow, 1, 0, 1, 2);
    fields->setColumnStretch(0, 1);
    fields->setColumnStretch(1, 1);
    // The guide address is kept in the data box of the active playlist only.
    const std::optional<QString> connected = locator<PlayListBloc>().state().selectedPlaylistId;
    // Decided once, here: unless a record is being edited, it is the connected one and its data
    // box is open, m_guide, m_guideRow and m_guideMessage all stay null.
    if (m_playlist && connected && *connected == m_playlist->id && locator<StorageRepository>().isDataOpen()) {
        m_guideRow = new QWidget(panel);
        auto *guide = new QVBoxLayout(m_guideRow);
        guide->setContentsMargins(0, 0, 0, 0);
        guide->setSpacing(6);
        m_guide = new NormalInputWidget(text(u"guide_url"), text(u"guide_url_hint"), 44, 0, m_guideRow);
        m_guide->setText(GuideRepository::enteredAddress());
        m_guideMessage = new QLabel(text(u"guide_url_invalid"), m_guideRow);
        m_guideMessage->setFont(fonts.titleSmall);
        m_guideMessage->setStyleSheet(QStringLiteral("color: #FF5252;"));
        m_guideMessage->setWordWrap(true);
        m_guideMessage->hide();
        guide->addWidget(m_guide);
        guide->addWidget(m_guideMessage);
        fields->addWidget(m_guideRow, 2, 0, 1, 2);
    }
    form->addLayout(fields);
    for (NormalInputWidget *input : {m_name, m_address, m_username, m_password, m_guide}) {
        // m_guide is null when the guide row was not built.
        if (input)
            input->setOnChange([this](const QString &) { revalidate(); });
    }
    // Enter in a field goes to the next one; in the last it submits.
    connect(m_name->field(), &QLineEdit::returnPressed, this, [this] { m_address->field()->setFocus(Qt::TabFocusReason); });
    // The field that follows depends on the type at the moment Enter is pressed: the user name for
    // Xtream, the guide if it is shown, otherwise none, and the form is submitted.
    connect(m_address->field(), &QLineEdit::returnPressed, this, [this] {
        if (m_type == Type::Xtream)
            m_username->field()->setFocus(Qt::TabFocusReason);
        else if (guideShown())
            m_guide->field()->setFocus(Qt::TabFocusReason);
        else
            submit();
    });
    if (m_guide)
        connect(m_guide->field(), &QLineEdit::returnPressed, this, [this] { submit(); });
    connect(m_username->field(), &QLineEdit::returnPressed, this, [this] { m_password->field()->setFocus(Qt::TabFocusReason); });
    connect(m_password->field(), &QLineEdit::returnPressed, this, [this] { submit(); });

    m_submit = new NormalBtn(text(m_playlist ? u"str_update_playlist" : u"add_playlist").toUpper(), panel);
    m_submit->setButtonHeight(48);
    m_submit->setFixedButtonWidth(260);
    m_submit->setOnTap([this] { submit(); });
    form->addWidget(m_submit, 0, Qt::AlignHCenter);

    auto *center = new QHBoxLayout();
    center->addStretch(1);
    // Six eighths of the row: a width of 1200 gives the panel about 900 pixels, and from about
    // 1467 on its maximum of 1100 takes over.
    center->addWidget(panel, 6);
    center->addStretch(1);
    column->addLayout(center);
    column->addStretch(1);

    // Only the title and the address are filled in from the record. The form opens on the M3U tab
    // in this case too.
    if (m_playlist) {
        m_name->setText(m_playlist->title);
        m_address->setText(m_playlist->url);
    }
    framePage(this, content);
    setLayoutDirection(appLocalizations().textDirection());
    // Comes last because setType() writes to the tabs, the account row and the inputs, which must
    // all exist. It also gives the account row its initial hidden state.
    setType(Type::General);
}

// Switching only changes visibility and captions, so texts typed for the other type survive a
// change of tab and back.
void EditPlaylistScreen::setType(Type type)
{
    m_type = type;
    // The cast holds because the constructor creates both tabs as TypeTab; the header knows them
    // only as TextBtn.
    static_cast<TypeTab *>(m_generalTab)->current = type == Type::General;
    static_cast<TypeTab *>(m_xtreamTab)->current = type == Type::Xtream;
    m_generalTab->setSelected(type == Type::General);
    m_xtreamTab->setSelected(type == Type::Xtream);
    m_generalTab->update();
    m_xtreamTab->update();
    m_accountRow->setVisible(type == Type::Xtream);
    // Xtream Codes accounts have their provider's guide.
    if (m_guideRow)
        m_guideRow->setVisible(type == Type::General);
    // One input serves both types, as the M3U address or as the server of the account, so its text
    // is kept and only the caption changes.
    if (m_addressLabel)
        m_addressLabel->setText(text(type == Type::General ? u"enter_m3u" : u"port"));
    // The set of required fields depends on the type, so the marks have to be worked out again.
    revalidate();
}

QString EditPlaylistScreen::playlistUrl() const
{
    const QString address = m_address->text().trimmed();
    if (m_type == Type::General)
        return address;
    // Only the address is trimmed. User name and password are passed on exactly as typed, since a
    // blank may belong to them.
    return SettingRules::xtreamPlaylistUrl(address, m_username->text(), m_password->text());
}

// Asks the type and not isVisible(), which would be false for as long as the page itself is not on
// screen.
bool EditPlaylistScreen::guideShown() const
{
    return m_guide && m_type == Type::General;
}

// Before the first submit every field counts as valid, so an empty new form does not open full of
// errors. From then on the marks follow each keystroke.
void EditPlaylistScreen::revalidate()
{
    if (!m_submitted) {
        for (NormalInputWidget *input : {m_name, m_address, m_username, m_password, m_guide}) {
            if (input)
                input->setValid(true);
        }
        return;
    }
    // A name or address made only of blanks counts as empty, in line with the trimming done before
    // sending.
    m_name->setValid(!m_name->text().trimmed().isEmpty());
    m_address->setValid(!m_address->text().trimmed().isEmpty());
    // Account fields count as valid in the General type; otherwise two hidden empty fields would
    // stop submit() without any visible reason.
    m_username->setValid(m_type == Type::General || !m_username->text().isEmpty());
    m_password->setValid(m_type == Type::General || !m_password->text().isEmpty());
    if (m_guide) {
        // A hidden guide field counts as valid as well, whatever text it still holds.
        const bool guideOk = !guideShown() || GuideRepository::acceptsAddress(m_guide->text());
        m_guide->setValid(guideOk);
        m_guideMessage->setVisible(!guideOk);
    }
}

// Everything before the co_await may use the members freely. After it the page may be gone, so the
// rest works with local copies and reaches the page only through self.
QCoro::Task<void> EditPlaylistScreen::submit()
{
    if (m_busy)
        co_return;
    m_submitted = true;
    // m_submitted has to be set first, or revalidate() would mark every field valid and the loop
    // below would let anything through. A return from that loop leaves m_busy false, so the user
    // can correct the field and try again.
    revalidate();
    for (NormalInputWidget *input : {m_name, m_address, m_username, m_password, m_guide}) {
        if (input && !input->isValid())
            co_return;
    }
    m_busy = true;
    const bool adding = !m_playlist;
    // An empty id goes with adding; editing passes the id of the record.
    const QString id = m_playlist ? m_playlist->id : QString();
    const QString type = m_type == Type::General ? QStringLiteral("general") : QStringLiteral("xc");
    const QString guideAddress = guideShown() ? m_guide->text() : QString();
    // Kept apart from the text so that a hidden guide field leaves the stored address alone, while
    // an emptied one that passed the check is still stored.
    const bool saveGuide = guideShown();
    QPointer<EditPlaylistScreen> self(this);
    QPointer<DialogPage> progress = showProgressing();
    QCoro::Task<bool> editing =
        locator<PlaylistRepository>().editPlaylist(id, m_name->text().trimmed(), playlistUrl(), type);
    const bool ok = co_await editing;
    if (progress)
        progress->closePage();
    const QString verb = adding ? QStringLiteral("add") : QStringLiteral("edit");
    if (!ok) {
        showToast(QStringLiteral("Failed to ") + verb + QStringLiteral("  playlist"));
        // Without this the form would ignore every further attempt after a failure.
        if (self)
            self->m_busy = false;
        co_return;
    }
    // The guide address is this device's own: it goes with a successful edit, into the box of
    // the playlist still connected.
    if (saveGuide && locator<PlayListBloc>().state().selectedPlaylistId == id)
        locator<ContentRepository>().guide().setEnteredAddress(id, guideAddress);
    showToast(QStringLiteral("Success to ") + verb + QStringLiteral(" playlist"));
    if (!self)
        co_return;
    self->m_busy = false;
    const PlayListModelPtr current = locator<PlaylistRepository>().getCurrentPlaylst();
    if (current && !current->demo) {
        self->closePage();
        co_return;
    }
    // A demo playlist in use, or none activated yet: start again from the splash, which
    // activates what the device now lists.
    if (UiDelegate *ui = locator<UtilRepository>().ui())
        ui->replaceWithSplash();
}

// The order in which the focus keys visit the form. Hidden fields are left out because they cannot
// take focus. The two tabs share the first place, which keyPressEvent() gives to the one that has
// the focus.
QList<QWidget *> EditPlaylistScreen::focusRing() const
{
    QList<QWidget *> ring{m_generalTab, m_name->field(), m_address->field()};
    if (m_type == Type::Xtream)
        ring << m_username->field() << m_password->field();
    if (guideShown())
        ring << m_guide->field();
    ring << m_submit;
    return ring;
}

// The tabs get the first chance at a key, then the focus ring, then the base page. A held key
// skips the tab part, so auto-repeat cannot switch the type over and over.
void EditPlaylistScreen::keyPressEvent(QKeyEvent *event)
{
    KeyAction action = keyActionOf(event);
    QWidget *focus = window()->focusWidget();
    const bool onTab = focus == m_generalTab || focus == m_xtreamTab;
    if (onTab && !event->isAutoRepeat()) {
        // The tabs: Left/Right move between them (mirrored right-to-left), Enter or Space picks one.
        action = swapLeftRightForLayout(action, layoutDirection());
        if (action == KeyAction::Left || action == KeyAction::Right) {
            event->accept();
            (action == KeyAction::Left ? m_generalTab : m_xtreamTab)->setFocus(Qt::TabFocusReason);
            return;
        }
        if (action == KeyAction::Enter || event->key() == Qt::Key_Space) {
            event->accept();
            setType(focus == m_generalTab ? Type::General : Type::Xtream);
            return;
        }
    }
    QList<QWidget *> ring = focusRing();
    // Puts the focused tab into the ring, so that moving on from the Xtream tab starts at the
    // first place and not from a widget the ring does not contain.
    if (focus == m_xtreamTab)
        ring[0] = m_xtreamTab;
    if (DialogPage::handleFocusKey(event, ring))
        return;
    Page::keyPressEvent(event);
}

void EditPlaylistScreen::resizeEvent(QResizeEvent *event)
{
    Page::resizeEvent(event);
    QWidget *w = window();
    m_largeWindow = w && AppUiDelegate::isLargeWindow(w->size());
}

void EditPlaylistScreen::afterFirstLayout()
{
    focusLater(m_name->field());
}
