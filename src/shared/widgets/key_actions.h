#pragma once

#include <qnamespace.h>

class QKeyEvent;
class QWidget;

// The named keys every page reacts to; everything else is Other.
enum class KeyAction { Other, Back, Enter, Tab, Left, Right, Up, Down };

KeyAction keyActionOf(const QKeyEvent *event);

// Right-to-left: keys follow the screen. A page keeps its grids and chains in left-to-right order
// ("Right" = the next column); in a right-to-left layout the screen is mirrored, so the key Left
// must move to the next column and Right to the previous one. These swap Left and Right for a
// right-to-left direction and leave every other action (and left-to-right) as it is.
//
// In a page's key handler, use
//     const KeyAction action = keyActionForLayout(event, this);
// instead of keyActionOf(event) wherever Left and Right move horizontally. Dialogs are always
// left-to-right, so they need no swap.
KeyAction swapLeftRightForLayout(KeyAction action, Qt::LayoutDirection direction);
KeyAction keyActionForLayout(const QKeyEvent *event, const QWidget *widget);
