/*
 * Gives a fixed square widget one action, run by a left click, Enter or Space, with a repaint on
 * each focus change.
 */
#include "views/setting/tap_tile.h"

#include "shared/widgets/key_actions.h"

#include <QKeyEvent>
#include <QMouseEvent>

TapTile::TapTile(int side, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
{
    setFixedSize(side, side);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void TapTile::mouseReleaseEvent(QMouseEvent *event)
{
    // A press released outside the tile does nothing, so a click can be called off by dragging
    // away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

void TapTile::keyPressEvent(QKeyEvent *event)
{
    // Auto-repeat is filtered so that a held key acts once.
    if ((keyActionOf(event) == KeyAction::Enter || event->key() == Qt::Key_Space) && !event->isAutoRepeat() && m_onTap) {
        event->accept();
        m_onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TapTile::focusInEvent(QFocusEvent *event)
{
    update();
    QWidget::focusInEvent(event);
}

void TapTile::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}
