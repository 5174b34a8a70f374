#pragma once

#include <QPalette>

// The program's dark colours as a palette, for the few standard Qt dialogs it shows (the file
// picker), so that they match the window behind them.
QPalette appDarkPalette();
// The same, as a style sheet for the parts of those dialogs that the palette does not reach.
QString appDarkDialogStyleSheet();
