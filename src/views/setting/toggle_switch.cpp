/*
 * Paints an on/off switch and the rounded row that can hold it. A left click ends in setOn(), the
 * one place where the state changes after construction; it asks for a repaint and then tells the
 * change handler. The row lays out an optional icon, a stretching label and an optional control,
 * which it takes over as its child.
 */
#include "views/setting/toggle_switch.h"

#include "shared/theme/app_fonts.h"
#include "shared/theme/app_style.h"
#include "shared/widgets/asset_image.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

ToggleSwitch::ToggleSwitch(bool on, QWidget *parent)
    : QWidget(parent)
    , m_on(on)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void ToggleSwitch::setOn(bool on)
{
    // Setting the present value calls no handler, so a handler that sets the switch again to the
    // same value does not loop.
    if (m_on == on)
        return;
    m_on = on;
    update();
    if (m_onChange)
        m_onChange(on);
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At the fixed 52 x 30 size the track is 48 x 20 with an end radius of 10.
    const QRectF track = QRectF(rect()).adjusted(2, 5, -2, -5);
    p.setPen(Qt::NoPen);
    p.setBrush(m_on ? QColor(AppStyle::focusColor.red(), AppStyle::focusColor.green(), AppStyle::focusColor.blue(), 150)
                    : QColor(255, 255, 255, 60));
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // With height 30 the knob is 26 across; its left edge is at 2 when off and at 52 - 26 - 2 = 24
    // when on, leaving 2 pixels at either side.
    const qreal d = height() - 4;
    const QRectF knob(m_on ? width() - d - 2 : 2, 2, d, d);
    p.setBrush(m_on ? AppStyle::focusColor : QColor(230, 230, 230));
    p.drawEllipse(knob);
}

void ToggleSwitch::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        setOn(!m_on);
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

SettingControlRow::SettingControlRow(const QString &iconAsset, const QString &label, QWidget *control, QWidget *parent)
    : QWidget(parent)
{
    setMinimumHeight(52);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 4, 14, 4);
    row->setSpacing(12);
    if (!iconAsset.isEmpty()) {
        auto *icon = new QLabel(this);
        icon->setPixmap(AssetImage::pixmap(iconAsset, QSize(26, 26), devicePixelRatioF(), QColor(Qt::white)));
        icon->setFixedSize(28, 28);
        row->addWidget(icon);
    }
    auto *text = new QLabel(label, this);
    text->setFont(AppFonts::textDarkTheme().titleMedium);
    text->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    text->setWordWrap(true);
    text->setMinimumWidth(60);
    row->addWidget(text, 1);
    if (control) {
        control->setParent(this);
        row->addWidget(control, 0, Qt::AlignVCenter);
    }
}

void SettingControlRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 20));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
}
