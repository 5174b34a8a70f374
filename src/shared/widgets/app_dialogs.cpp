/*
 * Puts modal dialogs and short messages over the main window and runs their keyboard focus. A
 * DialogPage holds a body widget in a centred box; each resize calls the virtual layoutBox, where
 * subclasses place their widgets inside that body. Key presses go through handleFocusKey, which
 * picks a target in a ring of focusable widgets, and what it declines falls to Enter handling or
 * to Page. The show functions push a page on the main navigator, which must be set by then; a
 * toast is a plain child of the window instead and is dropped when there is no navigator.
 */
#include "shared/widgets/app_dialogs.h"

#include "l10n/app_localizations.h"
#include "shared/config/app_values.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/app_style.h"
#include "shared/widgets/key_actions.h"
#include "shared/widgets/loading_widget.h"
#include "shared/widgets/logo_widget.h"
#include "shared/widgets/navigator.h"
#include "shared/widgets/normal_btn.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScroller>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

namespace {

// Least free space, in pixels, on each side of a dialog box and at the left and right of a toast.
constexpr int kWindowMargin = 24;

// The round white badge with the logo that sits over a dialog's top edge.
class LogoBadge : public QWidget
{
public:
    explicit LogoBadge(QWidget *parent)
        : QWidget(parent)
    {
        // The 12 px margins and the logo's size (badge minus 24) belong together: change one and
        // the logo no longer fits the space the layout leaves it.
        setFixedSize(AppStyle::logoBadgeSize, AppStyle::logoBadgeSize);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->addWidget(new LogoWidget(AppStyle::logoBadgeSize - 24, AppStyle::logoBadgeSize - 24, false, this));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The shadow goes first, and its ellipse reaches 4 px lower than the white disc, so only a
        // rim shows below the disc.
        p.setBrush(QColor(0, 0, 0, 70));
        p.drawEllipse(QRectF(rect()).adjusted(1, 3, -1, 1));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(rect()).adjusted(2, 1, -2, -3));
    }
};

// A pill-shaped message that sizes and places itself once, in the constructor, and is deleted when
// it closes, by its own timer or by the next showToast. It does not follow later resizes of the
// window.
class Toast : public QWidget
{
public:
    Toast(QWidget *window, const QString &message, int bottomPadding, int width)
        : QWidget(window)
        , m_message(message)
    {
        // Clicks go through to the page below, so a toast never blocks a button it covers.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_DeleteOnClose);
        const int w = qMin(width, window->width() - 2 * kWindowMargin);
        const QFontMetrics fm(AppFonts::textDarkTheme().bodyLarge);
        // An estimate from the unwrapped text width; the 32 is the 16 px paintEvent leaves on
        // either side. At w = 300 a 600 px text gives 600 / 268 + 1 = 3 lines. Longer texts get no
        // more than three lines of height, and the inner qMax keeps the divisor above zero in a
        // tiny window.
        const int lines = qMax(1, qMin(3, fm.horizontalAdvance(message) / qMax(1, w - 32) + 1));
        const int h = qMax(AppStyle::toastHeight, lines * fm.height() + 20);
        // Distance from the window's lower edge to the toast's. With negative padding in a window
        // 800 high it is 370, which puts the toast's lower edge at y = 430, 30 px below the
        // middle.
        const int bottom = bottomPadding >= 0 ? bottomPadding : window->height() / 2 - 30;
        setGeometry((window->width() - w) / 2, window->height() - bottom - h, w, h);
        // With the toast as context object the timer dies with it, so a toast replaced early gets
        // no late call.
        QTimer::singleShot(AppStyle::toastDurationMs, this, &QWidget::close);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppStyle::toastColor);
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.setPen(Qt::white);
        p.setFont(AppFonts::forText(AppFonts::textDarkTheme().bodyLarge, m_message));
        p.drawText(rect().adjusted(16, 4, -16, -4), Qt::AlignCenter | Qt::TextWordWrap, m_message);
    }

private:
    QString m_message;
};

// The toast now on screen. It deletes itself, and the QPointer turns null then, so showToast can
// test it at any time.
QPointer<Toast> g_toast;

// Callers push on the result straight away, so the main navigator has to be set before the first
// dialog is shown.
Navigator *mainNavigator()
{
    Navigator *nav = Navigator::main();
    Q_ASSERT_X(nav, "dialogs", "the main window's navigator is not set");
    return nav;
}

QLabel *makeLabel(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(AppFonts::forText(font, text)); // texts from the service may be in any script
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

DialogPage::DialogPage(const QSize &boxSize, bool framed, QWidget *parent)
    : Page(parent)
    , m_bgColor(AppConstants::MODAL_COLOR)
    , m_framed(framed)
    , m_boxSize(boxSize)
    , m_body(new QWidget(this))
{
    setLayoutDirection(Qt::LeftToRight);
    setAttribute(Qt::WA_NoSystemBackground);
    // An unframed dialog has no badge; m_badge stays null and resizeEvent tests for that.
    if (framed)
        m_badge = new LogoBadge(this);
}

// Half a badge is reserved because that much sticks out above the box. Lowering a framed box by a
// quarter of the badge centres box and protruding half together. A box 600 wide in a window 500
// wide becomes 500 - 48 = 452; the 100 x 100 floor keeps the limit from going to zero or below in
// a very small window.
QRect DialogPage::boxRect() const
{
    const QSize available = size() - QSize(2 * kWindowMargin, 2 * kWindowMargin + AppStyle::logoBadgeSize / 2);
    const QSize box = m_boxSize.boundedTo(available.expandedTo(QSize(100, 100)));
    return QRect(QPoint((width() - box.width()) / 2, (height() - box.height()) / 2 + (m_framed ? AppStyle::logoBadgeSize / 4 : 0)),
                 box);
}

// Called from resizeEvent and not from the constructor, so an override can rely on the widgets its
// own constructor made. Overrides call this version first, since it gives the body the size they
// divide up.
void DialogPage::layoutBox()
{
    m_body->setGeometry(boxRect());
}

void DialogPage::resizeEvent(QResizeEvent *event)
{
    layoutBox();
    if (m_badge) {
        const QRect box = boxRect();
        // Centred on the box's top edge, half above and half inside. The badge is a sibling of the
        // body, as a child would be clipped at that edge; raise() keeps it on top of the body.
        m_badge->move(box.center().x() - m_badge->width() / 2, box.top() - m_badge->height() / 2);
        m_badge->raise();
    }
    Page::resizeEvent(event);
}

void DialogPage::showEvent(QShowEvent *event)
{
    // Done on showing and not in the constructor, because the content is put into the body after
    // that. Repeated shows do no harm: viewports already set up are skipped.
    setScrollBehavior(m_body);
    Page::showEvent(event);
}

// Built anew on each call, so widgets that were hidden, disabled or added since the last key press
// are taken into account.
QList<QWidget *> DialogPage::focusStops() const
{
    QList<QWidget *> stops;
    const QList<QWidget *> all = findChildren<QWidget *>();
    for (QWidget *w : all) {
        // isVisibleTo(this) asks whether the widget would show once the dialog does, so the list
        // is also right before the dialog is on screen.
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisibleTo(this))
            continue;
        // A plain scroll area only scrolls; item views are stops (their arrows move the current row).
        if (qobject_cast<QAbstractScrollArea *>(w) && !qobject_cast<QAbstractItemView *>(w))
            continue;
        bool inside = false; // a line edit inside a spin box, a list's viewport
        // findChildren reaches a parent before its children, so an outer stop is already in the
        // list when its inner widgets come up. Anything inside an item view is left out even if
        // the view itself is no stop.
        for (QWidget *p = w->parentWidget(); p && p != this; p = p->parentWidget()) {
            if (stops.contains(p) || qobject_cast<QAbstractItemView *>(p)) {
                inside = true;
                break;
            }
        }
        if (!inside)
            stops.append(w);
    }
    const auto position = [this](const QWidget *w) { return w->mapTo(this, QPoint(0, 0)); };
    std::stable_sort(stops.begin(), stops.end(), [&](const QWidget *a, const QWidget *b) {
        const QPoint pa = position(a);
        const QPoint pb = position(b);
        // Widgets whose tops are a few pixels apart sit on one row.
        if (qAbs(pa.y() - pb.y()) > 8)
            return pa.y() < pb.y();
        return pa.x() < pb.x();
    });
    return stops;
}

int DialogPage::focusedIndex(const QList<QWidget *> &ring)
{
    // The ring may hold null entries. The first real widget serves only to find the window, as
    // this static function has no dialog to ask.
    const QWidget *anchor = nullptr;
    for (const QWidget *w : ring) {
        if (w) {
            anchor = w;
            break;
        }
    }
    if (!anchor)
        return -1;
    const QWidget *focus = anchor->window()->focusWidget(); // also while the window is inactive
    for (int i = 0; i < ring.size(); ++i) {
        // The ancestor test makes a compound widget count as one stop: focus in a spin box's line
        // edit gives the index of the spin box.
        if (ring[i] && focus && (ring[i] == focus || ring[i]->isAncestorOf(focus)))
            return i;
    }
    return -1;
}

namespace {

// The stops of the ring on the same line as ring[index], left to right.
QList<QWidget *> lineOf(const QList<QWidget *> &ring, int index)
{
    // ring[index] must not be null; an index from focusedIndex meets that.
    QWidget *stop = ring[index];
    QWidget *top = stop->window();
    const int y = stop->mapTo(top, QPoint(0, 0)).y();
    QList<QWidget *> line;
    for (QWidget *w : ring) {
        // Measured from the chosen stop alone: with its top at 100, stops with tops from 92 to 108
        // are on its line. The stop itself always qualifies, so the result is never empty.
        if (w && qAbs(w->mapTo(top, QPoint(0, 0)).y() - y) <= 8)
            line.append(w);
    }
    std::stable_sort(line.begin(), line.end(), [top](const QWidget *a, const QWidget *b) {
        return a->mapTo(top, QPoint(0, 0)).x() < b->mapTo(top, QPoint(0, 0)).x();
    });
    return line;
}

// The sign of step only chooses the focus reason, which widgets can react to; a QLineEdit, for
// one, selects its text when reached by Tab. A null or disabled stop in a caller's ring leaves the
// focus where it is, without trying the one after it.
void focusStop(QWidget *stop, int step)
{
    if (stop && stop->isEnabled())
        stop->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

} // namespace

std::pair<NormalBtn *, NormalBtn *> addActionAndCancel(QWidget *content, QBoxLayout *column, const QString &actionText,
                                                       const QString &cancelText, std::function<void()> onAction,
                                                       int buttonWidth)
{
    auto *row = new QHBoxLayout();
    row->setSpacing(20);
    auto *action = new NormalBtn(actionText, content);
    auto *cancel = new NormalBtn(cancelText, content);
    for (NormalBtn *b : {action, cancel}) {
        b->setFixedButtonWidth(buttonWidth);
        b->setButtonHeight(44);
    }
    action->setOnTap(std::move(onAction));
    // The page is looked up when the button is tapped, not here, so the content may be built
    // before it is placed in a dialog. The action button does not close anything; onAction has to
    // do that if wanted.
    cancel->setOnTap([content] {
        if (Page *page = Page::of(content))
            page->closePage();
    });
    row->addStretch(1);
    row->addWidget(action);
    row->addWidget(cancel);
    row->addStretch(1);
    column->addLayout(row);
    return {action, cancel};
}

bool DialogPage::handleFocusKey(QKeyEvent *event, const QList<QWidget *> &ring, const QList<QWidget *> &row)
{
    // Shift+Tab can arrive as Key_Backtab or as Key_Tab with Shift held. It is sorted out before
    // keyActionOf so that the second form is not taken for a forward Tab.
    const bool backtab = event->key() == Qt::Key_Backtab
        || (event->key() == Qt::Key_Tab && (event->modifiers() & Qt::ShiftModifier));
    const KeyAction action = backtab ? KeyAction::Other : keyActionOf(event);
    int step = 0;
    bool wrap = false;
    bool sideways = false;
    if (backtab) {
        step = -1;
        wrap = true;
    } else {
        switch (action) {
        case KeyAction::Tab:
            step = 1;
            wrap = true;
            break;
        case KeyAction::Down:
            step = 1;
            break;
        case KeyAction::Up:
            step = -1;
            break;
        case KeyAction::Right:
        case KeyAction::Left:
            step = action == KeyAction::Right ? 1 : -1;
            sideways = true;
            break;
        default:
            // Not a focus key: the event is left as it came, and the caller goes on with its own
            // handling.
            return false;
        }
    }
    event->accept();
    // A held key moves one stop per press. The repeats still count as handled, so they do not get
    // through to other handlers.
    if (event->isAutoRepeat() || ring.isEmpty())
        return true;
    const int current = focusedIndex(ring);
    if (sideways) {
        const int inRow = focusedIndex(row);
        // The caller's row wins when it holds the focus; otherwise the line is worked out from
        // positions around the focused stop. With no focus at all the line is empty and the key
        // falls through to the ring below.
        const QList<QWidget *> line = inRow >= 0 ? row : (current >= 0 ? lineOf(ring, current) : QList<QWidget *>());
        const int at = inRow >= 0 ? inRow : focusedIndex(line);
        // Left and Right neither wrap nor leave a line of several stops. On the second of two
        // buttons Right gives next = 2, nothing moves, and the key is still consumed.
        if (line.size() > 1 && at >= 0) {
            const int next = at + step;
            if (next >= 0 && next < line.size())
                focusStop(line[next], step);
            return true;
        }
        // A stop alone on its line: Left and Right step through the ring like Up and Down.
    }
    const int count = int(ring.size());
    // Nothing focused yet: the first key only brings the focus in.
    int next = current < 0 ? (step > 0 ? 0 : count - 1) : current + step;
    // C++ keeps the sign in %, hence the added count. Shift+Tab on the first of 4 stops: -1 % 4 =
    // -1, plus 4 is 3, the last stop. Tab on the last: 4 % 4 = 0.
    if (wrap)
        next = (next % count + count) % count;
    // Without wrapping, a step past either end is out of range and does nothing. next equals
    // current when Tab wraps round a ring of one.
    if (next >= 0 && next < count && next != current)
        focusStop(ring[next], step);
    return true;
}

// The same stepping as in handleFocusKey over the dialog's own stops, but the result tells whether
// a new stop was chosen, not whether a key was used up.
bool DialogPage::moveFocusBy(int step, bool wrap)
{
    const QList<QWidget *> stops = focusStops();
    if (stops.isEmpty())
        return false;
    const int index = focusedIndex(stops);
    int next = index < 0 ? (step > 0 ? 0 : int(stops.size()) - 1) : index + step;
    if (wrap)
        next = (next % int(stops.size()) + int(stops.size())) % int(stops.size());
    if (next < 0 || next >= stops.size() || next == index)
        return false;
    stops[next]->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void DialogPage::pageActivated()
{
    QWidget *focus = window()->focusWidget();
    if (focus && focus != this && isAncestorOf(focus))
        return; // uncovered again: the focus stays where the user left it
    // An initial focus widget that was deleted (the QPointer is null) or is hidden in this dialog
    // gives way to the first stop.
    QWidget *first = m_initialFocus && m_initialFocus->isVisibleTo(this) ? m_initialFocus.data() : nullptr;
    if (!first) {
        const QList<QWidget *> stops = focusStops();
        first = stops.isEmpty() ? nullptr : stops.first();
    }
    if (first)
        first->setFocus(Qt::OtherFocusReason);
}

void DialogPage::keyPressEvent(QKeyEvent *event)
{
    // Repeats are dropped before anything else, so a key still held down from the page below
    // cannot close this dialog or move its focus.
    if (event->isAutoRepeat()) {
        event->accept();
        return;
    }
    if (handleFocusKey(event, focusStops()))
        return;
    switch (keyActionOf(event)) {
    case KeyAction::Enter: {
        // Buttons take Enter themselves; here nothing is focused yet, so the first stop gets it.
        event->accept();
        QWidget *focus = window()->focusWidget();
        if (!focus || focus == this || !isAncestorOf(focus))
            moveFocusBy(1, false);
        return;
    }
    default:
        Page::keyPressEvent(event);
    }
}

void DialogPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), AppStyle::scrimColor);
    if (!m_framed)
        return;
    // Half a pixel inwards puts the one-pixel pen on pixel centres, which keeps the straight edges
    // sharp under antialiasing.
    const QRectF box = QRectF(boxRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(m_bgColor);
    p.setPen(QPen(QColor(255, 255, 255, 200), 1));
    p.drawRoundedRect(box, AppStyle::dialogRadius, AppStyle::dialogRadius);
    // m_ruleY stays -1 until a subclass sets it in layoutBox, so a plain framed dialog draws no
    // rule.
    if (m_showRule && m_ruleY >= 0) {
        p.setPen(QPen(QColor(255, 255, 255, 170), 1));
        p.drawLine(QPointF(box.left() + 1, box.top() + m_ruleY + 0.5), QPointF(box.right() - 1, box.top() + m_ruleY + 0.5));
    }
}

void DialogPage::mousePressEvent(QMouseEvent *event)
{
    // Presses that child widgets leave unhandled arrive here too, so the position is checked: one
    // on an empty spot inside the box must not close the dialog.
    if (m_dismissible && event->button() == Qt::LeftButton && !boxRect().contains(event->position().toPoint())) {
        event->accept();
        closePage();
        return;
    }
    Page::mousePressEvent(event);
}

// Takes the height before the width, the reverse of QSize. The content and the header option view
// are reparented into the dialog and are deleted with it, so callers must not reuse them
// afterwards.
AlertDialog::AlertDialog(QWidget *content, const QString &title, int height, int width,
                         const AlertDialogOptions &options)
    : DialogPage(QSize(width, height), true)
    , m_content(content)
    , m_padding(options.contentPadding)
{
    if (options.bgColor)
        m_bgColor = *options.bgColor;
    setDismissible(options.dismissible);
    m_showRule = options.showBorder;
    m_header = new QWidget(body());
    auto *row = new QHBoxLayout(m_header);
    // The badge's lower half hangs into the header band; the top margin keeps the title nearly
    // clear of it.
    row->setContentsMargins(24, AppStyle::logoBadgeSize / 2 - 6, 24, 4);
    m_title = makeLabel(title, options.titleStyle.value_or(AppFonts::textDarkTheme().titleMedium), m_header);
    m_title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The band's height is fixed in layoutBox, so a second title line would have no room.
    m_title->setWordWrap(false);
    if (options.headerOptionView) {
        m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        row->addWidget(m_title, 1);
        options.headerOptionView->setParent(m_header);
        row->addWidget(options.headerOptionView);
    } else {
        row->addWidget(m_title, 1);
    }
    if (content)
        content->setParent(body());
}

void AlertDialog::layoutBox()
{
    // Goes first: the header and content are measured from the body's new size.
    DialogPage::layoutBox();
    const int headerHeight = AppStyle::dialogHeaderHeight + AppStyle::logoBadgeSize / 2 - 16;
    m_header->setGeometry(0, 0, body()->width(), headerHeight);
    // The body fills the box, so a height inside the body is also the offset from the box's top
    // that paintEvent expects. The content starts one pixel lower, clear of the rule.
    m_ruleY = headerHeight;
    if (m_content)
        m_content->setGeometry(QRect(0, headerHeight + 1, body()->width(), body()->height() - headerHeight - 1)
                                   .marginsRemoved(m_padding));
}

YesNoDialog::YesNoDialog(std::function<void()> onYes, const QString &message, const QString &title, int height,
                         std::function<void()> onCancel)
    : DialogPage(QSize(600, height), true)
    , m_onYes(std::move(onYes))
    , m_onCancel(std::move(onCancel))
{
    const auto &fonts = AppFonts::textDarkTheme();
    m_title = makeLabel(title, fonts.headlineSmall, body());
    m_message = makeLabel(message, fonts.bodyLarge, body());
    m_yes = new NormalBtn(appLocalizations().text(u"yes"), body());
    m_no = new NormalBtn(appLocalizations().text(u"no"), body());
    for (NormalBtn *b : {m_yes, m_no}) {
        b->setFixedButtonWidth(160);
        b->setButtonHeight(44);
    }
    m_yes->setOnTap([this] { answerYes(); });
    m_no->setOnTap([this] { answerNo(); });
    setInitialFocus(m_yes);
}

// m_answered lets just one answer through, so a second tap or key press while the dialog is
// closing cannot run a callback again.
void YesNoDialog::answerYes()
{
    if (m_answered)
        return;
    m_answered = true;
    // Copied to a local because closePage may end this dialog's life; after that call no member
    // may be touched.
    auto action = m_onYes;
    closePage();
    if (action)
        action();
}

void YesNoDialog::answerNo()
{
    if (m_answered)
        return;
    m_answered = true;
    // Here the callback runs while the dialog is still open and might itself close or delete it,
    // so the pointer is checked before closePage.
    QPointer<YesNoDialog> self(this);
    if (m_onCancel)
        m_onCancel();
    if (self)
        closePage();
}

// Left and Right name a button outright instead of stepping, so pressing Left on "Yes" changes
// nothing. Tab is not handled here and reaches the ring rule in DialogPage through the default
// case.
void YesNoDialog::keyPressEvent(QKeyEvent *event)
{
    const KeyAction action = keyActionOf(event);
    if (event->isAutoRepeat()) {
        event->accept();
        return;
    }
    switch (action) {
    case KeyAction::Left:
        m_yes->setFocus(Qt::TabFocusReason);
        return;
    case KeyAction::Right:
        m_no->setFocus(Qt::TabFocusReason);
        return;
    case KeyAction::Up:
    case KeyAction::Down:
        // Qt delivers key events already accepted, so a bare return consumes the key and it does
        // not travel to the parent widget.
        return; // one row of buttons
    case KeyAction::Back:
        answerNo();
        return;
    case KeyAction::Enter: {
        QWidget *focus = window()->focusWidget(); // also while the window is not active
        if (focus == m_yes) {
            answerYes();
            return;
        }
        if (focus == m_no) {
            answerNo();
            return;
        }
        // Nothing chosen yet: the page below decides.
        const QList<Page *> pages = navigator() ? navigator()->pages() : QList<Page *>();
        const int index = pages.indexOf(this);
        // The entry before this one is the page directly beneath. At index 0 there is none, and -1
        // means this dialog is not on a navigator; either way the key is dropped.
        if (index > 0)
            QCoreApplication::sendEvent(pages.at(index - 1), event);
        return;
    }
    default:
        DialogPage::keyPressEvent(event);
    }
}

void YesNoDialog::layoutBox()
{
    DialogPage::layoutBox();
    const QRect area = body()->rect().adjusted(24, AppStyle::logoBadgeSize / 2 + 4, -24, -20);
    // Must match the setButtonHeight value in the constructor, or the message area and the button
    // row no longer fit together.
    const int buttonsH = 44;
    const int titleH = m_title->sizeHint().height() + 8;
    m_title->setGeometry(area.left(), area.top(), area.width(), titleH);
    // The message gets what the title and buttons leave. In an area 200 high with a title of 40
    // that is 200 - 40 - 44 - 12 = 104.
    m_message->setGeometry(area.left(), area.top() + titleH, area.width(), area.height() - titleH - buttonsH - 12);
    const int gap = 40;
    // The pair is centred as one block: two buttons 160 wide with the gap make 360, so "Yes"
    // starts 180 px left of the centre.
    const int total = m_yes->width() + gap + m_no->width();
    const int x = area.center().x() - total / 2;
    m_yes->move(x, area.bottom() - buttonsH);
    m_no->move(x + m_yes->width() + gap, area.bottom() - buttonsH);
}

// A QCoro task starts running when called, so the dialog is pushed before the caller gets the task
// back. title is a reference that may be gone once the coroutine suspends; use it only before
// co_await.
QCoro::Task<void> showAlertDialog(QWidget *content, const QString &title, int height, int width,
                                  AlertDialogOptions options)
{
    QCoro::Task<void> shown = mainNavigator()->push(new AlertDialog(content, title, height, width, options));
    co_await shown;
}

QCoro::Task<void> showYesNoAlertDialog(std::function<void()> onYes, const QString &message, const QString &title,
                                       int height, std::function<void()> onCancel)
{
    QCoro::Task<void> shown =
        mainNavigator()->push(new YesNoDialog(std::move(onYes), message, title, height, std::move(onCancel)));
    co_await shown;
}

void showToast(const QString &message, int bottomPadding, int width)
{
    Navigator *nav = Navigator::main();
    if (!nav || message.isEmpty())
        return;
    QWidget *window = nav->window();
    // One toast at a time: the old one goes at once instead of lying under the new one until its
    // timer ends.
    if (g_toast)
        g_toast->close();
    g_toast = new Toast(window, message, bottomPadding, width);
    // A child added to a window already on screen stays hidden until shown; raise() then lifts it
    // above the open pages.
    g_toast->show();
    g_toast->raise();
}

// Returns without waiting for the page to close. The page stays dismissible, so a click outside
// can close it before the caller does; a caller that keeps the pointer should hold it in a
// QPointer.
DialogPage *showProgressing()
{
    auto *page = new DialogPage(QSize(AppStyle::spinnerSize, AppStyle::spinnerSize), false);
    auto *layout = new QVBoxLayout(page->body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new LoadingWidget(AppStyle::spinnerSize, page->body()), 0, Qt::AlignCenter);
    mainNavigator()->push(page);
    return page;
}

void setScrollBehavior(QWidget *root)
{
    if (!root)
        return;
    QList<QAbstractScrollArea *> areas = root->findChildren<QAbstractScrollArea *>();
    // findChildren leaves out the widget it is called on, so a root that scrolls itself is added
    // by hand.
    if (auto *self = qobject_cast<QAbstractScrollArea *>(root))
        areas.prepend(self);
    for (QAbstractScrollArea *area : areas) {
        QWidget *viewport = area->viewport();
        // The mark sits on the viewport itself, so it lasts as long as the gesture's target and a
        // second call for the same area changes nothing.
        if (viewport->property("tarvikDragScroll").toBool())
            continue;
        viewport->setProperty("tarvikDragScroll", true);
        QScroller::grabGesture(viewport, QScroller::LeftMouseButtonGesture);
        // scrollerProperties() hands out a copy; the changes below take effect only through
        // setScrollerProperties at the end.
        QScrollerProperties props = QScroller::scroller(viewport)->scrollerProperties();
        // No resistance distance, no overshoot distance and both policies off: a drag or flick
        // stops dead at the end of the list instead of bouncing.
        props.setScrollMetric(QScrollerProperties::OvershootDragResistanceFactor, 0.0);
        props.setScrollMetric(QScrollerProperties::OvershootScrollDistanceFactor, 0.0);
        props.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                             QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
        props.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                             QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
        QScroller::scroller(viewport)->setScrollerProperties(props);
    }
}
