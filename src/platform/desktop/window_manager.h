#pragma once

class QWidget;

// Window placement helpers for the main window.
namespace WindowManager {

// The window-ready action: minimum and initial size 1280 x 720, centred, maximised, shown.
void prepareMainWindow(QWidget *window);
void centerOnScreen(QWidget *window);

} // namespace WindowManager
