/*
 * Lets the user pick a colour on a hue and saturation disc with a brightness bar below, and
 * reports each step at once through a callback. ColorWheel keeps the colour in HSV form; mouse and
 * keys change it and end in changed(), which repaints and calls back. ColorPickerWidget adds the
 * OK and Cancel buttons and hands the caller's callback to the wheel, so the caller can follow the
 * choice live. Unless OK was pressed, its destructor calls back once more with the starting
 * colour.
 */
#include "views/setting/color_wheel.h"

#include "l10n/app_localizations.h"
#include "shared/theme/app_style.h"
#include "shared/widgets/key_actions.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/page.h"
#include "shared/widgets/app_dialogs.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

ColorWheel::ColorWheel(const QColor &start, QWidget *parent)
    : QWidget(parent)
    , m_color(start.toHsv())
{
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(200, 240);
    setCursor(Qt::CrossCursor);
}

// Repaints but does not call back, so a caller can use it from its own change handler without a
// loop.
void ColorWheel::setColor(const QColor &color)
{
    m_color = color.toHsv();
    update();
}

QRectF ColorWheel::wheelRect() const
{
    // In a widget of 200 by 240 the side is 200, and the margin of 4 leaves a disc of 192. The 40
    // kept free below hold the bar, which then runs from y 214 to 232.
    const qreal side = qMin<qreal>(width(), height() - 40);
    return QRectF((width() - side) / 2, 0, side, side).adjusted(4, 4, -4, -4);
}

QRectF ColorWheel::barRect() const
{
    const QRectF wheel = wheelRect();
    return QRectF(wheel.left(), height() - 26, wheel.width(), 18);
}

void ColorWheel::resizeEvent(QResizeEvent *event)
{
    m_wheel = QImage();
    QWidget::resizeEvent(event);
}

void ColorWheel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF wheel = wheelRect();
    const int side = int(wheel.width());
    // The disc does not depend on the chosen colour, so the image is kept until the size changes.
    if (m_wheel.size() != QSize(side, side) && side > 0) {
        // Drawn once per size: hue by angle, saturation by distance, full brightness.
        m_wheel = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels and the loop skips those outside the circle, so they
        // are cleared first.
        m_wheel.fill(Qt::transparent);
        const qreal r = side / 2.0;
        for (int y = 0; y < side; ++y) {
            auto *line = reinterpret_cast<QRgb *>(m_wheel.scanLine(y));
            for (int x = 0; x < side; ++x) {
                const qreal dx = x + 0.5 - r, dy = y + 0.5 - r;
                const qreal d = std::sqrt(dx * dx + dy * dy);
                if (d > r)
                    continue;
                // Image y grows downwards, hence -dy, which makes 90 degrees point up. atan2 gives
                // -180 to 180: a pixel straight below the centre gives -90 and becomes 270.
                qreal angle = qRadiansToDegrees(std::atan2(-dy, dx));
                if (angle < 0)
                    angle += 360;
                line[x] = QColor::fromHsvF(float(angle / 360.0), float(qMin<qreal>(1.0, d / r)), 1.0f).rgba();
            }
        }
    }
    p.drawImage(wheel.topLeft(), m_wheel);
    // Darkened by the brightness, so the wheel shows what will be picked.
    p.setPen(Qt::NoPen);
    // Black with an opacity of 1 - v scales what lies under it by v: at v = 0.4 the alpha is about
    // 153 of 255 and 40 percent of the light is left.
    p.setBrush(QColor(0, 0, 0, int(255 * (1.0 - m_color.valueF()))));
    p.drawEllipse(wheel);
    const qreal r = wheel.width() / 2.0;
    // A grey has no hue and reports -1, which is taken as 0. Hue 90 with saturation 0.5 puts the
    // marker half a radius straight above the centre.
    const qreal angle = qDegreesToRadians(qreal(qMax(0, m_color.hsvHue())));
    const QPointF marker = wheel.center() + QPointF(std::cos(angle), -std::sin(angle)) * r * m_color.hsvSaturationF();
    p.setBrush(Qt::NoBrush);
    // A wide black ring under a thin white one keeps the marker visible on light and dark colours.
    p.setPen(QPen(Qt::black, 3));
    p.drawEllipse(marker, 7, 7);
    p.setPen(QPen(Qt::white, 1.5));
    p.drawEllipse(marker, 7, 7);

    const QRectF bar = barRect();
    QLinearGradient gradient(bar.topLeft(), bar.topRight());
    QColor bright = m_color;
    bright.setHsvF(bright.hsvHueF() < 0 ? 0 : bright.hsvHueF(), bright.hsvSaturationF(), 1.0);
    gradient.setColorAt(0, Qt::black);
    gradient.setColorAt(1, bright);
    p.setPen(QPen(hasFocus() ? AppStyle::focusColor : QColor(255, 255, 255, 160), 1.5));
    p.setBrush(gradient);
    p.drawRoundedRect(bar, 6, 6);
    const qreal x = bar.left() + bar.width() * m_color.valueF();
    p.setPen(QPen(Qt::white, 3));
    p.drawLine(QPointF(x, bar.top() - 3), QPointF(x, bar.bottom() + 3));
}

void ColorWheel::pick(const QPointF &pos, bool fromBar)
{
    // Alpha is kept and passed back in, because setHsvF() would otherwise set it to 1.
    const float alpha = m_color.alphaF();
    if (fromBar) {
        const QRectF bar = barRect();
        // A drag may run past the bar, so the result is bound to 0 to 1. On a bar from 4 to 196, x
        // = 100 gives 0.5.
        const qreal v = qBound<qreal>(0, (pos.x() - bar.left()) / bar.width(), 1);
        m_color.setHsvF(qMax<float>(0, m_color.hsvHueF()), m_color.hsvSaturationF(), float(v), alpha);
    } else {
        const QRectF wheel = wheelRect();
        const QPointF d = pos - wheel.center();
        qreal angle = qRadiansToDegrees(std::atan2(-d.y(), d.x()));
        if (angle < 0)
            angle += 360;
        // Beyond the rim the saturation stays at 1, so a drag outside the disc changes only the
        // hue.
        const qreal s = qMin<qreal>(1.0, std::hypot(d.x(), d.y()) / (wheel.width() / 2));
        // Picking on the wheel of a black colour would change nothing visible: lift it.
        const float v = m_color.valueF() < 0.05f ? 1.0f : m_color.valueF();
        m_color.setHsvF(float(angle / 360.0), float(s), v, alpha);
    }
    changed();
}

void ColorWheel::changed()
{
    update();
    if (m_onChange)
        m_onChange(m_color);
}

void ColorWheel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Decided once at the press, with a small margin around the bar. A drag that leaves the bar
    // goes on changing brightness, and one begun on the disc does not switch to the bar.
    m_dragBar = barRect().adjusted(-4, -6, 4, 6).contains(event->position());
    pick(event->position(), m_dragBar);
}

void ColorWheel::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        pick(event->position(), m_dragBar);
}

void ColorWheel::keyPressEvent(QKeyEvent *event)
{
    const KeyAction action = keyActionOf(event);
    const float alpha = m_color.alphaF();
    float h = qMax<float>(0, m_color.hsvHueF()), s = m_color.hsvSaturationF(), v = m_color.valueF();
    switch (action) {
    case KeyAction::Left:
        // One step is 10 degrees. The added 1 keeps the sum positive, because fmod keeps the sign:
        // hue 0 goes to 35/36, which is 350 degrees.
        h = std::fmod(h + 1.0f - 1.0f / 36, 1.0f);
        break;
    case KeyAction::Right:
        h = std::fmod(h + 1.0f / 36, 1.0f);
        break;
    case KeyAction::Up:
        s = qMin(1.0f, s + 0.1f);
        break;
    case KeyAction::Down:
        // At no saturation Down leaves the wheel for the buttons.
        if (s <= 0.001f) {
            // The ignored key goes up to ColorPickerWidget, whose keyPressEvent() moves the focus.
            event->ignore();
            return;
        }
        s = qMax(0.0f, s - 0.1f);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // The same lift as in pick(): on near black a new hue or saturation could not be seen.
    if (v < 0.05f)
        v = 1.0f;
    m_color.setHsvF(h, s, v, alpha);
    changed();
}

ColorPickerWidget::ColorPickerWidget(const QColor &start, std::function<void(const QColor &)> onChange, QWidget *parent)
    : QWidget(parent)
    , m_start(start)
    , m_onChange(onChange)
{
    const auto &l10n = appLocalizations();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_wheel = new ColorWheel(start, this);
    m_wheel->setOnChange(onChange);
    column->addWidget(m_wheel, 1);
    auto *row = new QHBoxLayout();
    auto *ok = new NormalBtn(l10n.text(u"ok").toUpper(), this);
    auto *cancel = new NormalBtn(l10n.text(u"cancel").toUpper(), this);
    for (NormalBtn *b : {ok, cancel}) {
        b->setFixedButtonWidth(130);
        b->setButtonHeight(40);
    }
    ok->setOnTap([this] {
        // Set before closing, because the destructor reads it to decide whether to restore the
        // starting colour.
        m_confirmed = true;
        if (Page *page = Page::of(this))
            page->closePage();
    });
    cancel->setOnTap([this] {
        if (Page *page = Page::of(this))
            page->closePage();
    });
    m_ok = ok;
    m_cancel = cancel;
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    row->addStretch(1);
    column->addLayout(row);
    QPointer<ColorWheel> wheel(m_wheel);
    // The focus is set from the event loop, once the constructor and its caller are done. With
    // this as context, the call is dropped if the picker is gone by then.
    QTimer::singleShot(0, this, [wheel] {
        if (wheel)
            wheel->setFocus(Qt::OtherFocusReason);
    });
}

// The callback runs during destruction, so whatever it captures has to outlive this widget. It is
// called even when the colour was never changed.
ColorPickerWidget::~ColorPickerWidget()
{
    // Cancel, Escape, a click outside or the page going away: every way out but OK.
    if (!m_confirmed && m_onChange)
        m_onChange(m_start);
}

void ColorPickerWidget::keyPressEvent(QKeyEvent *event)
{
    // Also receives the keys that the wheel passes up, such as Down at no saturation.
    if (DialogPage::handleFocusKey(event, {m_wheel, m_ok, m_cancel}, {m_ok, m_cancel}))
        return;
    QWidget::keyPressEvent(event);
}
