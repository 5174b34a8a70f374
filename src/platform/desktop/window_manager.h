#pragma once

class QSize;
class QWidget;

// Window placement helpers for the main window.
namespace WindowManager {

// The window-ready action: minimum and initial size 1280 x 720, centred, maximised, shown.
void prepareMainWindow(QWidget *window);
void centerOnScreen(QWidget *window);
// Leaves maximised or full-screen state, sets the size and centres the window.
void resizeCentred(QWidget *window, const QSize &size);

// Picture-in-picture: the whole window becomes a 350 x 220 always-on-top window in a corner of
// the screen (0 bottom right, 1 top right, 2 top left, 3 bottom left), at least 200 x 150 and at
// most 1200 x 800.
void enterPictureWindow(QWidget *window, int corner);
// Back to the normal window: at least 1280 x 720, at most the display, not on top, centred and
// then maximised.
void leavePictureWindow(QWidget *window);

} // namespace WindowManager
