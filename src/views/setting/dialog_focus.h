#pragma once

#include <QList>

class QKeyEvent;
class QWidget;

// Keyboard focus inside a dialog's content: an ordered ring of focus targets (fields, lists,
// buttons). Down and Tab go forward, Up back (never past either end); Left and Right move only
// between neighbouring buttons of one row. Dialogs are laid out left-to-right in every language,
// so Left and Right are never swapped here.
namespace DialogFocus {

// Position of the target that holds the keyboard focus (the target or a child of it); -1 none.
int focusedIndex(const QList<QWidget *> &ring);
void focusAt(const QList<QWidget *> &ring, int index);
// Handles Up, Down and Tab over the ring, and Left/Right inside `buttonRow` (a sub-list of the
// ring). True when the key was one of those (it is then consumed, held keys included).
bool handleKey(QKeyEvent *event, const QList<QWidget *> &ring, const QList<QWidget *> &buttonRow = {});

} // namespace DialogFocus
