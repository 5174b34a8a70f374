/*
 * Shows a list of choices with check boxes and reports which row the user picked, without changing
 * a check mark itself. CheckListModel holds the rows, CheckRowDelegate draws them and
 * CheckListView turns keys and clicks into signals. Marks change only through calls on the model,
 * whose dataChanged signal then has the view repaint. Arrow keys move the current row through
 * moveToRow(), while a click leaves it alone.
 */
#include "views/setting/check_list_view.h"

#include "shared/widgets/focus_later.h"

#include "shared/theme/app_fonts.h"
#include "shared/theme/app_style.h"
#include "shared/widgets/key_actions.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>

void CheckListModel::setRows(std::vector<Row> rows)
{
    // The reset makes an attached view drop its current index, so currentRow() gives -1 until a
    // row is made current again.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void CheckListModel::setChecked(int row, bool checked)
{
    // A row out of range or already in the wanted state ends here, so no needless change is
    // signalled.
    if (row < 0 || row >= int(m_rows.size()) || m_rows[size_t(row)].checked == checked)
        return;
    m_rows[size_t(row)].checked = checked;
    emit dataChanged(index(row), index(row), {Qt::CheckStateRole});
}

int CheckListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CheckListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row &row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return row.label;
    case Qt::CheckStateRole:
        return row.checked ? Qt::Checked : Qt::Unchecked;
    case Qt::UserRole:
        return row.id;
    default:
        return {};
    }
}

namespace {

// The label cut after two lines, the second elided.
QString twoLines(const QString &text, const QFont &font, int width)
{
    const QFontMetrics fm(font);
    if (fm.horizontalAdvance(text) <= width)
        return text;
    // The layout is asked for one line only, to learn where the text breaks at this width. The
    // rest goes to the second line, where elidedText() shortens it if it is still too long. The
    // trims drop the space at the break.
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        layout.endLayout();
        return text;
    }
    first.setLineWidth(width);
    const QString head = text.left(first.textLength());
    layout.endLayout();
    const QString rest = text.mid(first.textLength());
    return head.trimmed() + QLatin1Char('\n') + fm.elidedText(rest.trimmed(), Qt::ElideRight, width);
}

} // namespace

void CheckRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The view uses one painter for many rows, so pen, brush and font are put back at the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(option.rect).adjusted(2, 3, -2, -3);
    // The second test keeps the highlight on the current row while the keyboard focus is
    // elsewhere.
    const bool current = option.state & QStyle::State_HasFocus
        || (option.widget && qobject_cast<const QListView *>(option.widget)
            && static_cast<const QListView *>(option.widget)->currentIndex() == index);
    const bool hover = option.state & QStyle::State_MouseOver;
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    p->setBrush(QColor(255, 255, 255, current || hover ? 56 : 20));
    // The order decides: a current row gets the focus border even when it is also checked.
    p->setPen(current ? QPen(AppStyle::focusColor, 2) : checked ? QPen(Qt::white, 1.5) : QPen(Qt::NoPen));
    p->drawRoundedRect(box, 10, 10);

    const qreal s = 20;
    const bool rtl = option.direction == Qt::RightToLeft;
    // The check box stands 14 in from the trailing edge, which is the left one in a right-to-left
    // layout.
    const QRectF check(rtl ? box.left() + 14 : box.right() - s - 14, box.center().y() - s / 2, s, s);
    p->setBrush(checked ? QColor(Qt::white) : QColor(Qt::transparent));
    p->setPen(QPen(Qt::white, 1.6));
    p->drawRoundedRect(check, 4, 4);
    if (checked) {
        QPainterPath tick;
        tick.moveTo(check.left() + 4.5, check.center().y());
        tick.lineTo(check.left() + 8.5, check.bottom() - 5);
        tick.lineTo(check.right() - 4, check.top() + 5);
        p->setBrush(Qt::NoBrush);
        p->setPen(QPen(QColor(30, 30, 30), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p->drawPath(tick);
    }

    const QFont font = AppFonts::textDarkTheme().titleMedium;
    p->setFont(font);
    p->setPen(Qt::white);
    // The check side keeps 48 free: 14 margin, 20 box and 14 gap. The remaining width also tells
    // twoLines() where to break.
    const QRect textRect =
        box.toRect().adjusted(rtl ? int(s) + 28 : 16, 2, rtl ? -16 : -int(s) - 28, -2);
    p->drawText(textRect, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                twoLines(index.data(Qt::DisplayRole).toString(), font, textRect.width()));
    p->restore();
}

QSize CheckRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Without a usable width the hint falls back to 240. The height is the same for each row,
    // which setUniformItemSizes(true) relies on.
    return QSize(option.rect.width() > 0 ? option.rect.width() : 240, rowHeight);
}

CheckListView::CheckListView(QWidget *parent)
    : QListView(parent)
    , m_model(new CheckListModel(this))
{
    setModel(m_model);
    setItemDelegate(new CheckRowDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"
                                 " QScrollBar:vertical { width: 6px; background: transparent; }"
                                 " QScrollBar::handle:vertical { background: rgba(255,255,255,90); border-radius: 3px; }"
                                 " QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"));
}

int CheckListView::currentRow() const
{
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

void CheckListView::moveToRow(int row)
{
    // Also catches the -1 that Down computes in an empty list.
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QModelIndex index = m_model->index(row);
    setCurrentIndex(index);
    scrollTo(index);
    // The old and the new current row both change their look, so the whole viewport is repainted.
    viewport()->update();
    focusLater(this);
}

void CheckListView::keyPressEvent(QKeyEvent *event)
{
    const KeyAction action = keyActionOf(event);
    const bool space = event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier;
    if (action != KeyAction::Up && action != KeyAction::Down && action != KeyAction::Enter && !space) {
        // The base class is not called, because it would start its own keyboard search on letters;
        // the ignored event goes to the parent instead.
        event->ignore();
        return;
    }
    event->accept();
    if (event->isAutoRepeat())
        return;
    // With no current row, -1, both arrows land on row 0 of a filled list: qMax(0, -2) and
    // qMin(count - 1, 0). On the last of 5 rows Down gives qMin(4, 5) = 4 and stays.
    const int row = currentRow();
    if (action == KeyAction::Up)
        moveToRow(qMax(0, row - 1));
    else if (action == KeyAction::Down)
        moveToRow(qMin(m_model->rowCount() - 1, row + 1));
    else if (row >= 0)
        emit activatedRow(row);
}

void CheckListView::mousePressEvent(QMouseEvent *event)
{
    // The base class would move the current row; a click only chooses.
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_pressPos = event->position().toPoint();
    }
    event->accept();
}

void CheckListView::mouseMoveEvent(QMouseEvent *event)
{
    // Both distances are added: a move by 5 and 3 is still a click, 5 and 4 is not. Moving back
    // does not revive the click.
    if (m_pressed && (event->position().toPoint() - m_pressPos).manhattanLength() > 8)
        m_pressed = false; // a drag scrolls, it does not choose
    viewport()->update();
    event->accept();
}

void CheckListView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pressed && event->button() == Qt::LeftButton) {
        m_pressed = false;
        // The row under the release point counts; empty space below the rows gives an invalid
        // index and no signal.
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid())
            emit clickedRow(index.row());
    }
    event->accept();
}

// Qt sends the second press of a double click here instead of to mousePressEvent(), so m_pressed
// stays false and the release after it emits nothing. A double click therefore chooses once.
void CheckListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}
