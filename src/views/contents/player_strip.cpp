/*
 * Draws a row of title cards and turns mouse, wheel and key input into a scroll position, a
 * focused card and a reported choice. The scroll position m_scroll counts items, not pixels, and
 * may be fractional. Painting and hit testing both get their geometry from itemRect(), so they
 * move together. Key moves and the wheel go through scrollTo(), whose animation writes m_scroll
 * back on each tick. Enter, Escape, a click and the close button all end in choose(), which only
 * emits a signal, so hiding or deleting the strip is left to the receiver.
 */
#include "views/contents/player_strip.h"

#include "repositories/util/util_repository.h"
#include "shared/config/service_registry.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/app_style.h"
#include "shared/widgets/asset_image.h"
#include "shared/widgets/network_image.h"
#include "shared/widgets/network_image_loader.h"
#include "views/widgets/player_widgets.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kCloseButton = 40;
constexpr int kSideMargin = 24;

} // namespace

PlayerStrip::PlayerStrip(QWidget *parent)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
{
    // itemRect() counts from the left edge and the Right key raises the index, so a right-to-left
    // locale must not mirror the strip; it would also flip the captions' AlignLeft.
    setLayoutDirection(Qt::LeftToRight);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_scroll = value.toDouble();
        update();
    });
    m_close = new PlayerButton(PlayerButton::Glyph::ListDown, kCloseButton, this);
    m_close->setOnTap([this] { choose(-1); });
    // Pictures that were missing during a paint are requested there, so this repaint is what makes
    // them appear once they arrive.
    connect(&NetworkImageLoader::instance(), &NetworkImageLoader::loaded, this, [this] { update(); });
}

int PlayerStrip::stripHeight(bool largeWindow)
{
    return largeWindow ? 300 : 230;
}

bool PlayerStrip::large() const
{
    const QWidget *top = window();
    return top && top->width() > AppStyle::largeWindowWidth && top->height() > AppStyle::largeWindowHeight;
}

QSize PlayerStrip::sizeHint() const
{
    return QSize(800, stripHeight(large()));
}

// The card height is what remains after the close button and 24 px of margins, at a ratio of
// 16:10. A strip 230 high gives 166 and a width of 265, cut down from 265.6.
QSize PlayerStrip::itemSize() const
{
    const int h = height() - kCloseButton - 24;
    return QSize(int(h * 16.0 / 10.0), h);
}

// With cards 265 wide the step is 281, so at scroll 2.5 item 3 starts at 24 + 0.5 * 281 = 164.5.
QRectF PlayerStrip::itemRect(int index) const
{
    const QSize size = itemSize();
    const double step = size.width() + spacing();
    return QRectF(kSideMargin + (index - m_scroll) * step, 12, size.width(), size.height());
}

int PlayerStrip::itemAt(const QPoint &point) const
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (itemRect(i).contains(point))
            return i;
    }
    return -1;
}

// The last card has no gap after it, so one spacing is added to the usable width before dividing.
// At width 1280 and step 281, 1248 / 281 shows 4.44 items; ten items then scroll to at most 5.56,
// which puts the last card's right edge at the side margin.
double PlayerStrip::maxScroll() const
{
    const QSize size = itemSize();
    const double step = size.width() + spacing();
    const double visible = (width() - 2 * kSideMargin + spacing()) / std::max(1.0, step);
    return std::max(0.0, m_items.size() - visible);
}

// Keeps the focus inside the new list: an index past the end moves to the last item, an empty list
// gives -1, and a first filling focuses item 0.
void PlayerStrip::setItems(const QList<Item> &items)
{
    m_items = items;
    if (m_focus >= m_items.size())
        m_focus = m_items.isEmpty() ? -1 : int(m_items.size()) - 1;
    if (m_focus < 0 && !m_items.isEmpty())
        m_focus = 0;
    update();
}

// An index outside the current items is ignored, so call this after setItems(). Before the first
// show it only stores the focus, and showEvent() does the scrolling.
void PlayerStrip::setInitialIndex(int index)
{
    if (index >= 0 && index < m_items.size())
        m_focus = index;
    if (m_firstShown && m_focus > 5)
        scrollTo(m_focus - 2, 300);
    update();
}

void PlayerStrip::scrollTo(double first, int durationMs)
{
    first = std::clamp(first, 0.0, std::max(maxScroll(), 0.0));
    // A running animation would overwrite m_scroll on its next tick, so it stops before either
    // branch. Restarting from the current m_scroll keeps a change of target from jumping.
    m_animation->stop();
    if (durationMs <= 0 || !isVisible()) {
        m_scroll = first;
        update();
        return;
    }
    m_animation->setDuration(durationMs);
    m_animation->setStartValue(m_scroll);
    m_animation->setEndValue(first);
    m_animation->start();
}

void PlayerStrip::moveFocus(int delta)
{
    if (m_items.isEmpty())
        return;
    const int next = std::clamp(m_focus + delta, 0, int(m_items.size()) - 1);
    if (next == m_focus)
        return;
    m_focus = next;
    // With focus 5 of 10 this gives (3 % 10 + 10) % 10 = 3, leaving two cards to the left of the
    // focused one; near the end scrollTo() limits the value to maxScroll().
    if (m_focus > 2) {
        const int count = int(m_items.size());
        scrollTo(((m_focus - 2) % count + count) % count, 300);
    } else {
        scrollTo(0, 300);
    }
    update();
}

// An index outside the list is reported as -1, so Enter on an empty strip, where m_focus is -1,
// just closes it.
void PlayerStrip::choose(int index)
{
    emit chosen(index >= 0 && index < m_items.size() ? index : -1);
}

void PlayerStrip::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
    if (m_firstShown)
        return;
    m_firstShown = true;
    // After the first frame: bring a far focused item into view.
    QTimer::singleShot(0, this, [this] {
        if (m_focus > 5)
            scrollTo(m_focus - 2, 300);
    });
}

void PlayerStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_close->move((width() - kCloseButton) / 2, height() - kCloseButton - 6);
}

void PlayerStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QLinearGradient band(0, 0, 0, height());
    band.setColorAt(0, QColor(0, 0, 0, 170));
    band.setColorAt(1, QColor(0, 0, 0, 235));
    p.fillRect(rect(), band);

    const AppFonts &fonts = AppFonts::textDarkTheme();
    const QFont font = fonts.titleSmall;
    const QFontMetricsF fm(font);
    const int captionHeight = int(fm.lineSpacing() * 2 + 12);
    for (int i = 0; i < m_items.size(); ++i) {
        QRectF r = itemRect(i);
        // Skipping cards outside the widget also means that their pictures are not requested until
        // they scroll into view.
        if (r.right() < 0 || r.left() > width())
            continue;
        // Only the painted card grows; itemAt() uses the plain rectangle, so hovering does not
        // change the hit area.
        if (i == m_hover)
            r = r.adjusted(-4, -4, 4, 4);
        const Item &item = m_items.at(i);
        QPainterPath clip;
        clip.addRoundedRect(r, 10, 10);
        p.save();
        p.setClipPath(clip);
        p.fillRect(r, QColor(40, 44, 52));
        QImage image;
        if (!item.imageUrl.isEmpty()) {
            NetworkImageLoader &loader = NetworkImageLoader::instance();
            image = loader.cached(item.imageUrl);
            // Painting happens on every scroll tick, so a picture already pending or failed must
            // not be requested again.
            if (image.isNull() && !loader.isPending(item.imageUrl) && !loader.hasFailed(item.imageUrl))
                loader.request(item.imageUrl);
        }
        const QRectF pictureArea(r.left(), r.top(), r.width(), r.height() - captionHeight);
        // A loaded picture covers the whole card, with the caption band over its lower part; the
        // placeholder is centred in the area above the band.
        if (!image.isNull()) {
            paintImageFitted(p, image, QRectF(r.topLeft(), r.size()), true);
        } else if (!item.placeholder.isEmpty()) {
            const QSize box(int(pictureArea.width() * 0.45), int(pictureArea.height() * 0.6));
            const QPixmap pixmap = AssetImage::pixmap(item.placeholder, box, devicePixelRatioF());
            const QSizeF size = pixmap.deviceIndependentSize();
            p.drawPixmap(QPointF(pictureArea.center().x() - size.width() / 2,
                                 pictureArea.center().y() - size.height() / 2),
                         pixmap);
        }
        // Caption band with the title on at most two lines.
        const QRectF caption(r.left(), r.bottom() - captionHeight, r.width(), captionHeight);
        p.fillRect(caption, QColor(0, 0, 0, 170));
        p.setFont(font);
        p.setPen(i == m_focus ? AppStyle::focusColor : QColor(Qt::white));
        // The layout only finds the line breaks. If text remains after the second line, everything
        // from that line's start is elided to one line.
        QTextLayout layout(item.title, font);
        layout.beginLayout();
        double y = caption.top() + 6;
        for (int line = 0; line < 2; ++line) {
            QTextLine textLine = layout.createLine();
            if (!textLine.isValid())
                break;
            textLine.setLineWidth(caption.width() - 16);
            QString text = item.title.mid(textLine.textStart(), textLine.textLength());
            if (line == 1 && textLine.textStart() + textLine.textLength() < item.title.size())
                text = fm.elidedText(item.title.mid(textLine.textStart()), Qt::ElideRight, caption.width() - 16);
            p.drawText(QRectF(caption.left() + 8, y, caption.width() - 16, fm.lineSpacing()),
                       Qt::AlignLeft | Qt::AlignVCenter, text.trimmed());
            y += fm.lineSpacing();
        }
        layout.endLayout();
        p.restore();
        // Drawn after restore() so the card's clip no longer applies; the 1.5 px inset keeps the 3
        // px stroke inside the card.
        if (i == m_focus) {
            p.setPen(QPen(AppStyle::focusColor, 3));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), 10, 10);
        }
    }
}

void PlayerStrip::keyPressEvent(QKeyEvent *event)
{
    // Repeats are accepted, not ignored, so a held key does not travel on to the parent widget.
    if (event->isAutoRepeat()) {
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Back:
        choose(-1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        choose(m_focus);
        break;
    case Qt::Key_Right:
        moveFocus(1);
        break;
    case Qt::Key_Left:
        moveFocus(-1);
        break;
    case Qt::Key_Tab:
        moveFocus(1);
        break;
    case Qt::Key_Backtab:
        moveFocus(-1);
        break;
    default:
        event->ignore();
        return;
    }
    event->accept();
}

// Returning false stops Qt from moving the focus away on Tab, so Tab and Backtab reach
// keyPressEvent().
bool PlayerStrip::focusNextPrevChild(bool)
{
    return false;
}

void PlayerStrip::mouseMoveEvent(QMouseEvent *event)
{
    const int hover = itemAt(event->position().toPoint());
    if (hover != m_hover) {
        m_hover = hover;
        update();
    }
    event->accept();
}

void PlayerStrip::leaveEvent(QEvent *)
{
    m_hover = -1;
    update();
}

void PlayerStrip::mouseReleaseEvent(QMouseEvent *event)
{
    const int index = itemAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index >= 0) {
        m_focus = index;
        update();
        choose(index);
    }
    event->accept();
}

void PlayerStrip::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    // The axis with the larger movement counts, and 120 units move one item: 240 moves two towards
    // the start, while less than 120 divides to 0. The focus stays where it is.
    const int steps = (std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y()) / 120;
    if (steps != 0)
        scrollTo(m_scroll - steps, 150);
    event->accept();
}
