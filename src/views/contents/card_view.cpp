/*
 * Paints a scrolling grid or a single row of cards from a CardModel and reports hovers and clicks.
 * All geometry starts from cellSize(): cardRect() places cards by it, indexAt() reverses that, and
 * updateScrollRange() fits the scroll bar, so a change of card count or cell size has to go
 * through updateScrollRange(). The scroll bar's value is the only scroll position. Each paint
 * draws the cards near the visible part, mostly from a cache of finished tiles, then asks for the
 * pictures around them; a picture that arrives causes the next paint.
 */
#include "views/contents/card_view.h"

#include "shared/theme/app_style.h"
#include "shared/widgets/network_image_loader.h"
#include "views/contents/card_models.h"
#include "views/contents/vod_paint.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

namespace {
// One callback shared by all views in the process; while it is empty, paintEvent() reports
// nothing.
std::function<void(qint64)> &paintTimer()
{
    static std::function<void(qint64)> timer;
    return timer;
}
} // namespace

CardView::CardView(Mode mode, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_mode(mode)
{
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, move events come only while a button is held, and hovered() would not fire
    // on plain pointer moves.
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // scrolled by keys, wheel and selection; the bars would only cover the posters
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_animation = new QVariantAnimation(this);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        (m_mode == Mode::Grid ? verticalScrollBar() : horizontalScrollBar())->setValue(v.toInt());
    });
    // A picture arrived: repaint once per frame at most.
    connect(&NetworkImageLoader::instance(), &NetworkImageLoader::loaded, this, [this] {
        // Pictures that arrive while a repaint is waiting share it: ten arrivals within 16 ms cost
        // one update.
        if (m_updateQueued)
            return;
        m_updateQueued = true;
        QTimer::singleShot(16, this, [this] {
            m_updateQueued = false;
            viewport()->update();
        });
    });
}

void CardView::setPaintTimer(std::function<void(qint64)> timer)
{
    paintTimer() = std::move(timer);
}

void CardView::setModel(CardModel *model)
{
    // The old model may live on elsewhere; its later changes must no longer touch this view.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (model) {
        // Serves resets, row changes and marks changed in place alike. The selected index is left
        // as it is, so the caller sets it anew if the rows now mean something else.
        const auto changed = [this] {
            updateScrollRange();
            viewport()->update();
        };
        connect(model, &QAbstractItemModel::modelReset, this, changed);
        connect(model, &QAbstractItemModel::dataChanged, this, changed);
        connect(model, &QAbstractItemModel::rowsInserted, this, changed);
        connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
    }
    updateScrollRange();
    viewport()->update();
}

void CardView::setStyle(const Style &style)
{
    m_style = style;
    updateScrollRange();
    viewport()->update();
}

void CardView::setColumns(int columns)
{
    // The column count is a divisor in updateScrollRange() and cardRect(), so it must stay at 1 or
    // more.
    if (columns == m_columns || columns < 1)
        return;
    m_columns = columns;
    updateScrollRange();
    viewport()->update();
}

// Matters to the Row mode only; a grid takes its card size from the viewport width, the columns
// and the aspect.
void CardView::setCardSize(const QSize &size)
{
    m_style.cardSize = size;
    updateScrollRange();
    viewport()->update();
}

QSize CardView::cellSize() const
{
    if (m_mode == Mode::Row)
        return m_style.cardSize + QSize(m_style.spacing, 0);
    // One spacing is set aside for the left margin, and each cell holds a card plus one gap. A
    // viewport 1000 wide with spacing 10 and 5 columns gives cells of 990 / 5 = 198 and cards 188
    // wide; an aspect of 0.5 makes them 376 high and the cell 386.
    const int w = std::max(1, (viewport()->width() - m_style.spacing) / std::max(1, m_columns));
    const int cardW = w - m_style.spacing;
    const int cardH = int(std::round(cardW / m_style.aspect));
    return QSize(w, cardH + m_style.spacing);
}

void CardView::updateScrollRange()
{
    const int count = m_model ? m_model->rowCount() : 0;
    const QSize cell = cellSize();
    if (m_mode == Mode::Grid) {
        // Rounds up, so a part-filled last row counts: 11 cards in 5 columns are 15 / 5 = 3 rows,
        // and no cards are 0 rows.
        const int rows = (count + m_columns - 1) / m_columns;
        // The cells include the gap after each row; the extra spacing is the margin before the
        // first.
        const int content = rows * cell.height() + m_style.spacing;
        verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
        verticalScrollBar()->setPageStep(viewport()->height());
        verticalScrollBar()->setSingleStep(cell.height() / 3);
    } else {
        const int content = count * cell.width() + m_style.spacing;
        horizontalScrollBar()->setRange(0, std::max(0, content - viewport()->width()));
        horizontalScrollBar()->setPageStep(viewport()->width());
        horizontalScrollBar()->setSingleStep(cell.width() / 3);
    }
}

// The result is in viewport coordinates with the scroll position already taken off, so it may lie
// outside the viewport.
QRect CardView::cardRect(int index) const
{
    const QSize cell = cellSize();
    const int s = m_style.spacing;
    if (m_mode == Mode::Grid) {
        const int row = index / m_columns;
        int col = index % m_columns;
        // Right to left, the first card of a row stands in the last column: with 5 columns, column
        // 0 becomes 4.
        if (isRightToLeft())
            col = m_columns - 1 - col;
        return QRect(s + col * cell.width(), s + row * cell.height() - verticalScrollBar()->value(),
                     cell.width() - s, cell.height() - s);
    }
    int x = s + index * cell.width() - horizontalScrollBar()->value();
    if (isRightToLeft())
        x = viewport()->width() - x - m_style.cardSize.width();
    return QRect(x, (viewport()->height() - m_style.cardSize.height()) / 2, m_style.cardSize.width(),
                 m_style.cardSize.height());
}

// Divides the position by the cell size to guess one card, then lets cardRect() confirm it, so the
// cost does not grow with the list. Gaps and margins give -1.
int CardView::indexAt(const QPoint &pos) const
{
    const int count = m_model ? m_model->rowCount() : 0;
    if (count == 0)
        return -1;
    const QSize cell = cellSize();
    int guess = 0;
    if (m_mode == Mode::Grid) {
        const int row = (pos.y() + verticalScrollBar()->value()) / std::max(1, cell.height());
        int col = pos.x() / std::max(1, cell.width());
        if (isRightToLeft())
            col = m_columns - 1 - col;
        // Pixels left over when the width does not divide evenly fall outside the columns, on
        // either side of the range depending on the direction.
        if (col < 0 || col >= m_columns)
            return -1;
        guess = row * m_columns + col;
    } else {
        const int x = isRightToLeft() ? viewport()->width() - pos.x() : pos.x();
        guess = (x + horizontalScrollBar()->value()) / std::max(1, cell.width());
    }
    if (guess < 0 || guess >= count)
        return -1;
    return cardRect(guess).contains(pos) ? guess : -1;
}

// The index is stored unchecked; -1 or one past the end simply paints no selection and does not
// scroll.
void CardView::setSelected(int index, bool scroll)
{
    m_selected = index;
    viewport()->update();
    if (!scroll || index < 0 || !m_model || index >= m_model->rowCount())
        return;
    const QRect r = cardRect(index);
    if (m_mode == Mode::Row) {
        // Brings the chosen card to the leading edge, one spacing in, until the end of the row
        // stops it.
        const int target = std::clamp(index * cellSize().width(), 0, horizontalScrollBar()->maximum());
        animateTo(target, 200);
        return;
    }
    // A grid moves only if the card is cut off. Scrolled to 500 with the card's top at -40 and
    // spacing 10, the target is 500 - 40 - 10 = 450, which leaves the card 10 below the upper
    // edge.
    const int top = verticalScrollBar()->value();
    if (r.top() < 0)
        animateTo(top + r.top() - m_style.spacing, 150);
    else if (r.bottom() > viewport()->height())
        animateTo(top + r.bottom() - viewport()->height() + m_style.spacing, 150);
}

void CardView::scrollToTop(int ms)
{
    animateTo(0, ms);
}

void CardView::animateTo(int value, int ms)
{
    QScrollBar *bar = m_mode == Mode::Grid ? verticalScrollBar() : horizontalScrollBar();
    value = std::clamp(value, bar->minimum(), bar->maximum());
    // Stopped before the direct jump below as well, or the next tick of a running animation would
    // overwrite the new value.
    m_animation->stop();
    if (ms <= 0 || !isVisible()) {
        bar->setValue(value);
        return;
    }
    m_animation->setStartValue(bar->value());
    m_animation->setEndValue(value);
    m_animation->setDuration(ms);
    m_animation->start();
}

void CardView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    // Tiles for about two screens of pixels: scrolling back a little finds them, and a long
    // scroll through a big catalogue does not pile up tens of megabytes of pictures.
    const QSize device = viewport()->size() * devicePixelRatioF();
    // The cost is in KiB at 4 bytes a pixel, the same unit paintEvent() uses when it inserts a
    // tile. A 1920 x 1080 device area allows 16200 KiB.
    m_tiles.setMaxCost(std::max(kMinTileKiB, 2 * device.width() * device.height() * 4 / 1024));
}

void CardView::scrollContentsBy(int, int)
{
    // Cards are placed from the scroll bar at paint time, so nothing has to be moved here.
    viewport()->update();
}

void CardView::mouseMoveEvent(QMouseEvent *event)
{
    const int index = indexAt(event->position().toPoint());
    // Signals once on entering a card. A gap resets the hover to -1, so coming back to the same
    // card signals again.
    if (index != m_hover) {
        m_hover = index;
        if (index >= 0)
            emit hovered(index);
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void CardView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const int index = indexAt(event->position().toPoint());
        // A left release on a card ends here; other buttons and releases in a gap go on to the
        // base class.
        if (index >= 0) {
            emit clicked(index);
            return;
        }
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

// Runs after each paint, so scrolling, resizing or new rows lead to requests without further
// calls.
void CardView::preload()
{
    // Ask for the next two screens of pictures (the loader skips what it has or is fetching).
    const int count = m_model ? m_model->rowCount() : 0;
    if (count == 0)
        return;
    const QSize cell = cellSize();
    int first = 0, last = 0;
    if (m_mode == Mode::Grid) {
        // Covers one screen back as well as two ahead. With rows 200 high, a viewport of 1000, 5
        // columns and a scroll of 2000, the top row is 10 and a screen counts 6 rows, so cards 20
        // to 145 are asked for, as far as they exist.
        const int rowH = std::max(1, cell.height());
        const int top = verticalScrollBar()->value();
        const int screenRows = viewport()->height() / rowH + 1;
        first = std::max(0, (top / rowH - screenRows)) * m_columns;
        last = std::min(count - 1, ((top / rowH) + 3 * screenRows + 1) * m_columns);
    } else {
        const int colW = std::max(1, cell.width());
        const int left = horizontalScrollBar()->value();
        const int screen = viewport()->width() / colW + 1;
        first = std::max(0, left / colW - screen);
        last = std::min(count - 1, left / colW + 3 * screen);
    }
    auto &loader = NetworkImageLoader::instance();
    for (int i = first; i <= last; ++i) {
        const QString url = m_model->data(m_model->index(i), CardModel::ImageRole).toString();
        // Failed pictures are passed over, otherwise every paint would ask for them again.
        if (!url.isEmpty() && loader.cached(url).isNull() && !loader.isPending(url) && !loader.hasFailed(url))
            loader.request(url);
    }
}

// Draws from back to front: ground, picture, title band, progress bar, badges, selection frame.
// The result is kept as a tile, so it must not depend on the scroll position.
void CardView::paintTile(QPainter &p, const QRectF &r, const Card &card, bool selected) const
{
    const qreal dpr = devicePixelRatioF();
        if (m_style.yellowCard) {
            p.setPen(Qt::NoPen);
            p.setBrush(selected ? QColor::fromRgba(0xFFFFFF37) : QColor(255, 255, 255, 30));
            p.drawRoundedRect(r, m_style.radius, m_style.radius);
        }
        if (m_style.imageInset.isNull()) {
            VodPaint::posterOrPlaceholder(p, r, card.imageUrl, dpr, m_style.radius, m_style.placeholder);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(AppStyle::logoGroundColor);
            p.drawRoundedRect(r, m_style.radius, m_style.radius);
            VodPaint::posterOrPlaceholder(p, r.marginsRemoved(m_style.imageInset), card.imageUrl, dpr, m_style.radius / 2,
                                          m_style.placeholder, true);
        }
        // The clip cuts the square band and bar to the card's rounded corners; restore() lifts it
        // before the badges and the frame.
        p.save();
        QPainterPath clip;
        clip.addRoundedRect(r, m_style.radius, m_style.radius);
        p.setClipPath(clip);
        const qreal band = r.height() * m_style.bandRatio;
        if (m_style.yellowCard && selected)
            VodPaint::titleBand(p, r, card.title, band, QColor::fromRgba(0xFFFFFF37), Qt::black, true);
        else if (m_style.yellowCard)
            VodPaint::titleBand(p, r, card.title, band, QColor::fromRgba(0xE0394C5C), Qt::white, true);
        else
            VodPaint::titleBand(p, r, card.title, band, QColor(0, 0, 0, 180), Qt::white, false);
        if (card.progress > 0) {
            // Whole tenths round down: 0.57 fills 0.5 of the bar, and 0.05 shows the pale track
            // with no red. Both forms stop at a full bar.
            const qreal fraction = card.progressTenths ? std::min(10, int(card.progress * 10)) / 10.0
                                                       : std::clamp(card.progress, 0.0, 1.0);
            const qreal h = std::max<qreal>(4, r.height() * 0.02);
            const QRectF bar(r.left(), r.bottom() - h, r.width(), h);
            p.fillRect(bar, QColor(255, 255, 255, 90));
            QRectF red = bar;
            red.setWidth(bar.width() * fraction);
            // Right to left, the bar fills from the right edge.
            if (isRightToLeft())
                red.moveRight(bar.right());
            p.fillRect(red, AppStyle::dangerColor);
        }
        p.restore();
        VodPaint::badges(p, r, card.liked, card.ratingText, card.showRating, isRightToLeft());
        if (selected) {
            p.setPen(QPen(AppStyle::focusColor, m_style.yellowCard ? 2 : 3));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r, m_style.radius, m_style.radius);
        }
    }

void CardView::paintEvent(QPaintEvent *)
{
    QElapsedTimer timer;
    timer.start();
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const int count = m_model ? m_model->rowCount() : 0;
    const qreal dpr = devicePixelRatioF();
    const QRect area = viewport()->rect();
    // Without a model or cards, last is -1: the loop does not run and no selection matches, so the
    // model pointer is not used.
    int first = 0, last = count - 1;
    const QSize cell = cellSize();
    if (m_mode == Mode::Grid) {
        const int rowH = std::max(1, cell.height());
        // Scrolled to 450 with rows 200 high and 5 columns, painting starts at row 2, card 10. For
        // an area 1000 high it ends at card (1450 / 200 + 1) * 5 - 1 = 39, which includes the row
        // cut by the lower edge.
        first = std::max(0, verticalScrollBar()->value() / rowH * m_columns);
        last = std::min(count - 1, ((verticalScrollBar()->value() + area.height()) / rowH + 1) * m_columns - 1);
    } else {
        const int colW = std::max(1, cell.width());
        first = std::max(0, horizontalScrollBar()->value() / colW);
        last = std::min(count - 1, (horizontalScrollBar()->value() + area.width()) / colW + 1);
    }
    auto paintCard = [&](int i, bool selected) {
        const Card card = m_model->card(i);
        QRectF r = cardRect(i);
        if (selected && m_style.grow)
            r.adjust(-r.width() * 0.04, -r.height() * 0.04, r.width() * 0.04, r.height() * 0.04);
        // A finished tile is kept as a picture: scrolling then only copies pictures.
        const bool hasImage = !VodPaint::poster(card.imageUrl, r.size().toSize(), dpr, true).isNull();
        // A change in one of these values makes a new key, and the old tile stays until the cache
        // drops it. The picture flag lets the real poster replace a tile painted with the
        // placeholder. The flags add up without overlap: selected, liked and with a picture, left
        // to right, is 8 + 4 + 2 = 14.
        const QString key = card.id + QLatin1Char('|') + card.title + QLatin1Char('|') + card.imageUrl
            + QLatin1Char('|') + QString::number(r.width()) + QLatin1Char('x') + QString::number(r.height())
            + QLatin1Char('|') + QString::number(int(selected) * 8 + int(card.liked) * 4 + int(hasImage) * 2
                                                 + int(isRightToLeft()))
            + QLatin1Char('|') + QString::number(int(card.progress * 1000)) + QLatin1Char('|') + card.ratingText;
        if (const QPixmap *hit = m_tiles.object(key)) {
            p.drawPixmap(r.topLeft(), *hit);
            return;
        }
        // In device pixels, with two to spare for rounding: a 100 x 150 card at ratio 2 gets a 202
        // x 302 pixmap.
        const QSize device = (r.size() * dpr).toSize() + QSize(2, 2);
        QPixmap tile(device);
        tile.setDevicePixelRatio(dpr);
        tile.fill(Qt::transparent);
        {
            // The inner block ends this painter before the pixmap is drawn and copied.
            QPainter tp(&tile);
            tp.setRenderHint(QPainter::Antialiasing);
            paintTile(tp, QRectF(QPointF(0, 0), r.size()), card, selected);
        }
        p.drawPixmap(r.topLeft(), tile);
        // The cache owns the new pixmap and may delete it at once if it costs more than the limit,
        // so the local tile is drawn first. The copy shares its pixels.
        m_tiles.insert(key, new QPixmap(tile), std::max(1, device.width() * device.height() * 4 / 1024));
    };
    for (int i = first; i <= last; ++i) {
        if (i != m_selected)
            paintCard(i, false);
    }
    // the selected card grows over its neighbours
    if (m_selected >= first && m_selected <= last)
        paintCard(m_selected, true);
    p.end();
    preload();
    // The reported nanoseconds include the preload.
    if (paintTimer())
        paintTimer()(timer.nsecsElapsed());
}
