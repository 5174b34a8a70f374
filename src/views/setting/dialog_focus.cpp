/*
 * Turns key presses into focus moves over a list of widgets that the caller passes in with each
 * call, so no position is remembered between keys. handleKey looks up where the focus is with
 * focusedIndex, works out the next position and lets focusAt apply it; Left and Right index the
 * button row directly instead. A false result leaves the key unaccepted, for the caller to pass
 * on.
 */
#include "views/setting/dialog_focus.h"

#include "shared/widgets/key_actions.h"

#include <QKeyEvent>
#include <QWidget>

namespace DialogFocus {

int focusedIndex(const QList<QWidget *> &ring)
{
    if (ring.isEmpty() || !ring.first())
        return -1;
    const QWidget *focus = ring.first()->window()->focusWidget(); // also while the window is inactive
    for (int i = 0; i < ring.size(); ++i) {
        if (ring[i] && focus && (ring[i] == focus || ring[i]->isAncestorOf(focus)))
            return i;
    }
    return -1;
}

void focusAt(const QList<QWidget *> &ring, int index)
{
    if (index >= 0 && index < ring.size() && ring[index] && ring[index]->isEnabled())
        ring[index]->setFocus(Qt::TabFocusReason);
}

bool handleKey(QKeyEvent *event, const QList<QWidget *> &ring, const QList<QWidget *> &buttonRow)
{
    const KeyAction action = keyActionOf(event);
    int step = 0;
    const int current = focusedIndex(ring);
    switch (action) {
    case KeyAction::Down:
    case KeyAction::Tab:
        step = 1;
        break;
    case KeyAction::Up:
        step = -1;
        break;
    case KeyAction::Left:
    case KeyAction::Right: {
        // Left and Right are claimed only while a button of the row has the focus, so a text field
        // keeps them for its cursor.
        const int inRow = current >= 0 ? buttonRow.indexOf(ring[current]) : -1;
        if (inRow < 0)
            return false;
        event->accept();
        if (!event->isAutoRepeat()) {
            const int next = inRow + (action == KeyAction::Right ? 1 : -1);
            if (next >= 0 && next < buttonRow.size())
                buttonRow[next]->setFocus(Qt::TabFocusReason);
        }
        return true;
    }
    default:
        return false;
    }
    event->accept();
    if (event->isAutoRepeat())
        return true;
    // Nothing focused yet: the first key only brings the focus in.
    const int next = current < 0 ? 0 : qBound(0, current + step, int(ring.size()) - 1);
    // With four targets, Down on index 3 gives qBound(0, 4, 3) = 3 and the focus stays. An empty
    // ring gives 0, which focusAt rejects.
    focusAt(ring, next);
    return true;
}

} // namespace DialogFocus
