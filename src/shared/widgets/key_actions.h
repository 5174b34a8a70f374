#pragma once

class QKeyEvent;

// The named keys every page reacts to; everything else is Other.
enum class KeyAction { Other, Back, Enter, Tab, Left, Right, Up, Down };

KeyAction keyActionOf(const QKeyEvent *event);
