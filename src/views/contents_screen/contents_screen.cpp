/*
 * Runs the page shell around one browser at a time: a top bar above, and below it the body widget
 * made for the current type. A type change goes through switchTo(), which sets m_contentType first
 * and then brings body, search field and bar in line with it. m_focusedBarItem holds the
 * highlighted bar item, or -1 for none; button callbacks, the application's focus signal and the
 * key handler write it, and refreshBar() draws it. The live body borrows the shell's player as a
 * plain pointer, so it has to be destroyed before the player.
 */
#include "views/contents_screen/contents_screen.h"

#include "shared/widgets/focus_later.h"

#include "blocs/content/content_bloc.h"
#include "l10n/app_localizations.h"
#include "platform/media/mpv_player.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_values.h"
#include "shared/config/service_registry.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/app_style.h"
#include "shared/widgets/background_widget.h"
#include "shared/widgets/key_actions.h"
#include "shared/widgets/logo_widget.h"
#include "shared/widgets/normal_input_widget.h"
#include "views/channels/channels_screen.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <map>

namespace {

// The map is a local static built on the first call, so a creator can be registered at start-up
// without depending on the order in which static objects are constructed.
std::map<ContentsType, ContentsScreen::TabCreator> &tabCreators()
{
    static std::map<ContentsType, ContentsScreen::TabCreator> creators;
    return creators;
}

// The round back button and the three type pills of the top bar. Each is a focus handle: it
// tells the shell when it gains the focus or the pointer.
class BarButton : public QWidget
{
public:
    enum class Kind { Back, Tab };

    BarButton(Kind kind, QWidget *parent)
        : QWidget(parent)
        , m_kind(kind)
    {
        // With StrongFocus a click gives the focus just as Tab does, so both end in focusInEvent()
        // and reach the shell through onFocus.
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        if (kind == Kind::Back)
            setFixedSize(44, 44);
        else
            setFixedHeight(42);
    }

    // Measures the text with the widget's present font, so setFont() has to come first. A text 50
    // px wide gives a pill of 50 + 44 = 94 px, which leaves 22 px on each side.
    void setLabel(const QString &label)
    {
        m_label = label;
        const QFontMetricsF metrics(font());
        setFixedWidth(int(metrics.horizontalAdvance(m_label)) + 44);
        update();
    }
    QString label() const { return m_label; }
    void setCurrent(bool current)
    {
        m_current = current;
        update();
    }
    // The look is set by the shell and not read from hasFocus(), so a button can light up before
    // the focus has reached it.
    void setFocusedLook(bool focused)
    {
        m_focused = focused;
        update();
    }

    std::function<void()> onFocus;
    std::function<void(bool)> onHover;
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset keeps the 2 px outline inside the widget: half of the pen's width falls
        // outside the path and would be cut off at the edge.
        const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        const int lighter = m_focused ? 80 : 28;
        if (m_kind == Kind::Back) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, lighter));
            p.drawEllipse(box);
            // Arrow pointing back (mirrored in right-to-left layouts).
            const bool rtl = layoutDirection() == Qt::RightToLeft;
            // The sign flips the x offsets below: with 1 the arrow's tip lies 8 px left of the
            // centre, with -1 it lies 8 px right of it.
            const qreal dir = rtl ? -1 : 1;
            const QPointF c = box.center();
            p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawLine(QPointF(c.x() - dir * 8, c.y()), QPointF(c.x() + dir * 8, c.y()));
            p.drawLine(QPointF(c.x() - dir * 8, c.y()), QPointF(c.x() - dir * 1, c.y() - 7));
            p.drawLine(QPointF(c.x() - dir * 8, c.y()), QPointF(c.x() - dir * 1, c.y() + 7));
            return;
        }
        // The current tab keeps the faint fill of 28 even when focused; the focus colour on its
        // outline and text marks it instead.
        p.setBrush(QColor(255, 255, 255, m_current ? 28 : lighter));
        p.setPen(m_current ? QPen(AppStyle::focusColor, 2) : QPen(QColor(255, 255, 255, 40), 1));
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        p.setFont(font());
        p.setPen(m_current ? AppStyle::focusColor : QColor(Qt::white));
        p.drawText(box, Qt::AlignCenter, m_label);
    }
    void focusInEvent(QFocusEvent *event) override
    {
        QWidget::focusInEvent(event);
        if (onFocus)
            onFocus();
    }
    void enterEvent(QEnterEvent *) override
    {
        if (onHover)
            onHover(true);
    }
    void leaveEvent(QEvent *) override
    {
        if (onHover)
            onHover(false);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The tap fires on release and only inside the button, so pressing and then dragging away
        // cancels it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }

private:
    Kind m_kind;
    QString m_label;
    bool m_current = false;
    bool m_focused = false;
};

// Inverse of tabOfType() for items 1 to 3. Item 0, the back button, would fall into the default
// and give series, so callers handle it before they come here.
ContentsType typeOfTab(int item)
{
    switch (item) {
    case 1:
        return ContentsType::channel;
    case 2:
        return ContentsType::movie;
    default:
        return ContentsType::series;
    }
}

int tabOfType(ContentsType type)
{
    switch (type) {
    case ContentsType::channel:
        return 1;
    case ContentsType::movie:
        return 2;
    default:
        return 3;
    }
}

} // namespace

void ContentsScreen::setTabCreator(ContentsType type, TabCreator creator)
{
    if (creator)
        tabCreators()[type] = std::move(creator);
    else
        tabCreators().erase(type);
}

bool ContentsScreen::readChannelAutoPlay()
{
    const QString stored = locator<StorageRepository>().getCoreData(QString::fromLatin1(StorageKeys::channelAutoPlay));
    return stored.isEmpty() || stored == QLatin1String("1");
}

// A type other than movie or series opens as live TV, so the page starts on a type that has a tab
// of its own.
ContentsScreen::ContentsScreen(ContentsType type, QWidget *parent)
    : Page(parent)
    , m_contentType(type == ContentsType::movie || type == ContentsType::series ? type : ContentsType::channel)
    , m_player(std::make_unique<MpvPlayer>(MpvPlayer::Buffer::shared))
{
    AppValues::channelAutoPlay = readChannelAutoPlay();
    m_focusedBarItem = tabOfType(m_contentType);

    auto *content = new QWidget(this);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // The bar's search view takes its kind from m_contentType, which the initialiser list has
    // already set by now.
    buildBar();
    m_column->addWidget(m_bar);

    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    m_frame = new BackgroundWidget(content, true, this);
    frame->addWidget(m_frame);

    setFocusPolicy(Qt::StrongFocus);
    setFocus(Qt::OtherFocusReason);
    // When a field gives the focus away (Enter in a search field), the page's key handler takes
    // it, so that the keys still reach the page.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (!now && old && isAncestorOf(old) && isVisible() && !isClosing())
            setFocus(Qt::OtherFocusReason);
        // Focus inside the body ends the bar's highlight. The test against -1 avoids a redraw for
        // each focus move within the body.
        if (now && m_body && m_body->isAncestorOf(now) && m_focusedBarItem != -1) {
            m_focusedBarItem = -1;
            refreshBar();
        }
    });
    rebuildBody();
    refreshBar();
}

ContentsScreen::~ContentsScreen()
{
    // The body's players hold the engine by reference: they go first.
    delete m_body;
    m_player->dispose();
}

PlayerEngine *ContentsScreen::player() const
{
    return m_player.get();
}

QWidget *ContentsScreen::barItem(int index) const
{
    if (index >= 0 && index < 4)
        return m_barButtons[index];
    // The field is looked up on each call because rebuildSearch() replaces the view, and a kept
    // pointer would then dangle.
    if (index == 4)
        return m_search ? m_search->field() : nullptr;
    return nullptr;
}

void ContentsScreen::buildBar()
{
    const auto &l10n = appLocalizations();
    m_bar = new QWidget(this);
    auto *row = new QHBoxLayout(m_bar);
    row->setContentsMargins(20, 10, 20, 10);
    row->setSpacing(12);

    auto *back = new BarButton(BarButton::Kind::Back, m_bar);
    back->onTap = [this] { goBack(); };
    back->onFocus = [this] {
        m_focusedBarItem = 0;
        refreshBar();
    };
    // Unlike on the tabs, leaving the back button clears the index: the next Tab starts again at
    // item 0, and Enter is no longer taken as a press of a bar button.
    back->onHover = [this](bool inside) {
        if (inside)
            focusBarItem(0);
        else
            m_focusedBarItem = -1; // no redraw
    };
    m_barButtons[0] = back;
    row->addWidget(back);

    const char16_t *labels[] = {u"live_tv", u"movies", u"series"};
    for (int i = 1; i <= 3; ++i) {
        auto *tab = new BarButton(BarButton::Kind::Tab, m_bar);
        // The font goes before the label, since setLabel() fixes the width from it.
        tab->setFont(AppFonts::sized(AppFonts::textDarkTheme().titleSmall, 16));
        tab->setLabel(l10n.text(QStringView(labels[i - 1])));
        // The focus is asked for after the switch, because switchTo() may replace the body and
        // does replace the search field.
        tab->onTap = [this, i] {
            switchTo(typeOfTab(i));
            focusBarItem(i);
        };
        tab->onFocus = [this, i] {
            m_focusedBarItem = i;
            refreshBar();
        };
        tab->onHover = [this, i](bool inside) {
            if (inside)
                focusBarItem(i);
        };
        m_barButtons[i] = tab;
        row->addWidget(tab);
    }
    m_gap = new QWidget(m_bar);
    row->addWidget(m_gap);
    m_searchSlot = new QWidget(m_bar);
    auto *slotLayout = new QHBoxLayout(m_searchSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    m_searchSlot->setFixedWidth(320);
    row->addWidget(m_searchSlot);
    row->addStretch(1);
    row->addWidget(new LogoWidget(0, 40, false, m_bar));
    rebuildSearch();
}

// The kind is handed over when the view is constructed, so a type change needs a new view. The
// event filter goes with the old field and has to be installed again, or Tab, Up, Down and Back
// typed in the field would not reach eventFilter().
void ContentsScreen::rebuildSearch()
{
    delete m_search;
    SearchView::Options options;
    options.kind = m_contentType;
    options.firstText = true;
    m_search = new SearchView(options, m_searchSlot);
    m_searchSlot->layout()->addWidget(m_search);
    m_search->field()->installEventFilter(this);
}

void ContentsScreen::refreshBar()
{
    for (int i = 0; i < 4; ++i) {
        // The cast relies on buildBar() storing nothing but BarButton objects in this array.
        auto *button = static_cast<BarButton *>(m_barButtons[i]);
        // Focus and current type are separate marks: with series shown and the back button
        // focused, button 0 gets the focused look and button 3 the current one. Item 4, the search
        // field, lights no button.
        button->setFocusedLook(m_focusedBarItem == i);
        button->setCurrent(i > 0 && tabOfType(m_contentType) == i);
    }
    const bool large = locator<UtilRepository>().isFullScreen();
    m_gap->setFixedWidth(large ? 60 : 20);
}

// Returns a widget without a parent and never null; rebuildBody() gives it its place. Live TV is
// built here directly, so a creator registered for the channel type is not consulted.
QWidget *ContentsScreen::createBody()
{
    if (m_contentType == ContentsType::channel) {
        ChannelsScreen::Actions actions;
        // The callbacks hold a QPointer, so a call that comes after the shell is gone does
        // nothing.
        QPointer<ContentsScreen> self(this);
        actions.fullWindowChanged = [self](bool full) {
            if (self)
                self->setBarHidden(full);
        };
        actions.back = [self] {
            if (self)
                self->goBack();
        };
        actions.refresh = [self] {
            if (self)
                self->update();
        };
        actions.pictureModeChanged = [self](bool on) {
            if (self)
                self->setTitleBarShown(!on);
        };
        return new ChannelsScreen(m_player.get(), actions, nullptr);
    }
    const auto it = tabCreators().find(m_contentType);
    if (it != tabCreators().end() && it->second) {
        ContentsTabHost host;
        host.type = m_contentType;
        QPointer<ContentsScreen> self(this);
        host.goBack = [self] {
            if (self)
                self->goBack();
        };
        // A creator may return null; the empty widget below then stands in, so that m_body can be
        // used without a check in rebuildBody().
        if (QWidget *body = it->second(host))
            return body;
    }
    return new QWidget(); // no browser for this type yet
}

void ContentsScreen::rebuildBody()
{
    if (m_body) {
        m_column->removeWidget(m_body);
        m_body->hide();
        // Deletion waits for the event loop, so a handler of the old body that is still on the
        // call stack can finish. Taking it out of the layout and hiding it first keeps it from
        // showing beside the new one.
        m_body->deleteLater();
    }
    m_body = createBody();
    m_body->setParent(m_column->parentWidget());
    // The stretch of 1 gives the body the height that the bar leaves over.
    m_column->addWidget(m_body, 1);
    m_body->show();
}

// From movies to series the present browser is asked to change over, and a new one is built only
// if it declines or is no ContentsTab. From live TV to movies, or back, the body is always
// rebuilt. Choosing the current type again does nothing.
void ContentsScreen::switchTo(ContentsType type)
{
    if (type == m_contentType)
        return;
    if (type != ContentsType::channel)
        m_player->pause();
    const ContentsType old = m_contentType;
    m_contentType = type;
    const bool keepGrid = old != ContentsType::channel && type != ContentsType::channel && m_body;
    // ContentsTab is not a QWidget, so the dynamic_cast looks across to the second base of the
    // browser and gives null when there is none.
    auto *tab = keepGrid ? dynamic_cast<ContentsTab *>(m_body.data()) : nullptr;
    if (!tab || !tab->switchContentType(type))
        rebuildBody();
    // The live screen may have hidden the bar for its full window, and once it is replaced it can
    // no longer ask for the bar back.
    setBarHidden(false);
    rebuildSearch();
    refreshBar();
}

void ContentsScreen::focusBarItem(int index)
{
    if (index < 0 || index > 4)
        return;
    m_focusedBarItem = index;
    refreshBar();
    // The widget is looked up inside the callback, since the search field may have been replaced
    // meanwhile. The index is set again because focus or hover events may have changed it, and the
    // search field has no onFocus callback that would record it.
    focusLater(this, [this, index] {
        if (QWidget *item = barItem(index))
            item->setFocus(Qt::TabFocusReason);
        m_focusedBarItem = index;
        refreshBar();
    });
}

void ContentsScreen::goBack()
{
    // The flag is never reset: once the page is leaving, a further click, key or request from the
    // body must not clear the state or close the page a second time.
    if (m_leaving)
        return;
    m_leaving = true;
    ContentBloc &bloc = locator<ContentBloc>();
    bloc.selectChannel(true, -1);
    bloc.clearSearch(false);
    bloc.clearSearch(true);
    AppValues::channelAutoPlay = readChannelAutoPlay();
    closePage();
}

void ContentsScreen::setBarHidden(bool hidden)
{
    // The flag does more than mirror the visibility: while it is set, keyPressEvent() does not let
    // Tab walk through the bar.
    m_hideBar = hidden;
    m_bar->setVisible(!hidden);
}

void ContentsScreen::setTitleBarShown(bool shown)
{
    m_showTitleBar = shown;
    m_frame->setTitleBarVisible(shown);
}

// Puts the focus on the tab of the opening type, the index that the constructor stored.
void ContentsScreen::afterFirstLayout()
{
    focusBarItem(m_focusedBarItem);
}

void ContentsScreen::keyPressEvent(QKeyEvent *event)
{
    const KeyAction action = keyActionOf(event);
    QWidget *focus = QApplication::focusWidget();
    const bool fromBody = focus && m_body && (focus == m_body || m_body->isAncestorOf(focus));
    // Holding Tab would race through the bar and holding Enter would press again and again, so
    // their repeats are swallowed. Repeated arrows go on to the body.
    if (event->isAutoRepeat() && (action == KeyAction::Tab || action == KeyAction::Enter)) {
        event->accept();
        return;
    }
    if (action == KeyAction::Tab && !m_hideBar) {
        // Tab walks 0, 1, 2, 3, 4 and then 0 again; from the body, where the index is -1, it
        // enters at the back button.
        focusBarItem(m_focusedBarItem < 0 || m_focusedBarItem >= 4 ? 0 : m_focusedBarItem + 1);
        event->accept();
        return;
    }
    if (action == KeyAction::Enter && !fromBody && m_focusedBarItem >= 0 && m_focusedBarItem <= 3) {
        if (m_focusedBarItem == 0)
            goBack();
        else
            switchTo(typeOfTab(m_focusedBarItem));
        event->accept();
        return;
    }
    // Everything else is the browser's; keys that came up from it stop here.
    if (!fromBody && m_body && !m_forwarding && action != KeyAction::Other) {
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat());
        bool used = false;
        // The live screen takes the key by a direct call and answers with a bool, so nothing
        // travels up the parent chain here.
        if (auto *channels = qobject_cast<ChannelsScreen *>(m_body.data())) {
            used = channels->handleKey(&copy);
        } else {
            // A browser that ignores the key lets it travel back up here: the flag stops that.
            m_forwarding = true;
            copy.ignore();
            QApplication::sendEvent(m_body, &copy);
            m_forwarding = false;
            used = copy.isAccepted();
        }
        if (used) {
            event->accept();
            return;
        }
    }
    // A Back key that came up from the body has fromBody set, so it skips the forwarding above and
    // closes the page here.
    if (action == KeyAction::Back && !m_forwarding)
        goBack();
    event->accept();
}

bool ContentsScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The search field keeps Left/Right for its cursor; Up, Down and Tab belong to the page.
    // The event's type first: a search view being destroyed still sends its field's last events.
    if (event->type() == QEvent::KeyPress && m_search && watched == m_search->field()) {
        auto *key = static_cast<QKeyEvent *>(event);
        const KeyAction action = keyActionOf(key);
        if (action == KeyAction::Tab || action == KeyAction::Up || action == KeyAction::Down
            || action == KeyAction::Back) {
            // The focus is still in the search field, so keyPressEvent() sees a key from outside
            // the body and passes Up and Down on to it. Returning true keeps the key from the
            // field itself.
            keyPressEvent(key);
            return true;
        }
    }
    return Page::eventFilter(watched, event);
}
