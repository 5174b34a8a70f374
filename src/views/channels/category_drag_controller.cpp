/*
 * Turns a long press on a category row into a drag. The viewport's mouse events pass through the
 * event filter: a left press on a movable row arms a timer, whose timeout lifts the row, and from
 * then on moves shift a floating picture until a release or cancel() clears it. m_pressRow links
 * the steps, holding the row from press to drop.
 */
#include "views/channels/category_drag_controller.h"

#include "views/channels/channel_list_models.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>

#include <algorithm>

CategoryDragController::CategoryDragController(QAbstractItemView *view, CategoryListModel *model, QWidget *host,
                                               DropHandler onDrop)
    : QObject(view)
    , m_view(view)
    , m_viewport(view->viewport())
    , m_model(model)
    , m_host(host)
    , m_onDrop(std::move(onDrop))
{
    m_pressTimer.setSingleShot(true);
    m_pressTimer.setInterval(pressMs);
    connect(&m_pressTimer, &QTimer::timeout, this, [this] { start(); });
    m_viewport->installEventFilter(this);
}

CategoryDragController::~CategoryDragController()
{
    delete m_image;
}

void CategoryDragController::cancel()
{
    // The timer goes first: a press still being held would otherwise start a drag after the
    // cancel.
    m_pressTimer.stop();
    if (m_dragging)
        finish(false, QPoint());
    m_pressRow = -1;
}

bool CategoryDragController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_viewport)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const int row = m_view->indexAt(mouse->position().toPoint()).row();
        // indexAt() gives row -1 over empty space, so this test rejects that as well as the fixed
        // rows.
        if (row >= firstMovableRow) {
            m_pressRow = row;
            m_pressPos = mouse->position().toPoint();
            m_pressTimer.start();
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (m_dragging) {
            if (m_image) {
                const QPoint onHost = m_view->viewport()->mapTo(m_host, mouse->position().toPoint());
                m_image->move(m_image->x(), onHost.y() - m_image->height() / 2);
            }
            // Swallowed, so the view doesn't act on the move as well while a row is carried.
            return true;
        }
        // moving away before the press is long enough is a scroll or a click, not a drag
        if (m_pressTimer.isActive() && (mouse->position().toPoint() - m_pressPos).manhattanLength() > 12)
            m_pressTimer.stop();
        return false;
    }
    case QEvent::MouseButtonRelease: {
        m_pressTimer.stop();
        if (m_dragging) {
            finish(true, static_cast<QMouseEvent *>(event)->position().toPoint());
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

void CategoryDragController::start()
{
    // The list may have shrunk during the hold, so the row is checked again.
    if (m_pressRow < firstMovableRow || m_pressRow >= m_model->rowCount())
        return;
    m_dragging = true;
    const QRect rowRect = m_view->visualRect(m_model->index(m_pressRow, 0));
    // Grabbed before setDragged(), after which the row is painted empty.
    QPixmap image = m_view->viewport()->grab(rowRect);
    // The floor of 100 keeps the clamp's bounds in order: a 320 px window gives 80, raised to 100,
    // while 1200 px gives 300.
    const int maxWidth = std::max(100, m_host->window()->width() / 4);
    const int width = std::clamp(image.width(), 100, maxWidth);
    image = image.scaled(width, std::max(50, image.height()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_model->setDragged(m_pressRow);
    delete m_image;
    m_image = new QLabel(m_host);
    m_image->setPixmap(image);
    m_image->resize(image.size());
    m_image->move(m_view->viewport()->mapTo(m_host, rowRect.topLeft()));
    m_image->show();
    m_image->raise();
}

void CategoryDragController::finish(bool drop, const QPoint &viewportPos)
{
    const int from = m_pressRow;
    const int to = drop ? m_view->indexAt(viewportPos).row() : -1;
    // Drag state is cleared before the handler runs, so a cancel() from within it finds nothing
    // left to end. `to` can equal `from`.
    m_dragging = false;
    m_model->setDragged(-1);
    delete m_image;
    m_pressRow = -1;
    if (drop && to >= firstMovableRow && m_onDrop)
        m_onDrop(from, to);
}
