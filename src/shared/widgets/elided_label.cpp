/*
 * Shows one line of text, cut with an ellipsis to the width the layout grants. Measuring, eliding
 * and painting all use the font AppFonts::forText returns for the full text, so the cut matches
 * what is drawn. Nothing is cached: the shown text is worked out anew from the current width
 * whenever it is needed.
 */
#include "shared/widgets/elided_label.h"

#include "shared/theme/app_fonts.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString &text)
{
    m_text = text;
    updateGeometry();
    update();
}

void ElidedLabel::setTextColor(const QColor &color)
{
    m_color = color;
    update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

QString ElidedLabel::shownText() const
{
    const QFontMetricsF fm(AppFonts::forText(font(), m_text));
    return fm.elidedText(m_text, Qt::ElideRight, contentsRect().width());
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetricsF fm(AppFonts::forText(font(), m_text));
    // Rounded up with 2 px to spare, so a label given its hint is not elided by rounding: an
    // advance of 80.3 asks for 83.
    return QSize(qCeil(fm.horizontalAdvance(m_text)) + 2, qCeil(fm.height()));
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Zero width lets the layout squeeze the label below its text.
    return QSize(0, sizeHint().height());
}

QList<ShownText> ElidedLabel::shownTexts() const
{
    if (m_text.isEmpty())
        return {};
    return {ShownText{m_text, {shownText()}, AppFonts::forText(font(), m_text), qreal(contentsRect().width()), true}};
}

bool ElidedLabel::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        if (isElided())
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), m_text, this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(AppFonts::forText(font(), m_text));
    p.setPen(m_color);
    p.drawText(contentsRect(), int(m_alignment), shownText());
}
