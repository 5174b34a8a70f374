/*
 * Turns key presses into the small set of actions that pages handle, in two steps: the key code is
 * mapped to an action, then Left and Right are exchanged if the layout direction is right-to-left.
 */
#include "shared/widgets/key_actions.h"

#include <QKeyEvent>
#include <QWidget>

KeyAction keyActionOf(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Back:
        return KeyAction::Back;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        return KeyAction::Enter;
    // Tab counts only without Shift, Ctrl or Alt, so a combination such as Ctrl+Tab becomes Other
    // and is not taken for plain Tab.
    case Qt::Key_Tab:
        return event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier) ? KeyAction::Other
                                                                                                 : KeyAction::Tab;
    case Qt::Key_Left:
        return KeyAction::Left;
    case Qt::Key_Right:
        return KeyAction::Right;
    case Qt::Key_Up:
        return KeyAction::Up;
    case Qt::Key_Down:
        return KeyAction::Down;
    default:
        return KeyAction::Other;
    }
}

KeyAction swapLeftRightForLayout(KeyAction action, Qt::LayoutDirection direction)
{
    if (direction != Qt::RightToLeft)
        return action;
    if (action == KeyAction::Left)
        return KeyAction::Right;
    if (action == KeyAction::Right)
        return KeyAction::Left;
    return action;
}

KeyAction keyActionForLayout(const QKeyEvent *event, const QWidget *widget)
{
    const KeyAction action = keyActionOf(event);
    // With a null widget there is no direction to ask for, so the action is returned unswapped.
    return widget ? swapLeftRightForLayout(action, widget->layoutDirection()) : action;
}
