/*
 * Places the main window and switches it between its normal and its picture-in-picture form.
 * Entering and leaving each set size limits, stay-on-top flag, size and position anew, undoing the
 * other. Nothing is remembered in between, so leaving ends maximised whatever the state was
 * before.
 */
#include "platform/desktop/window_manager.h"

#include "repositories/player/player_rules.h"
#include "shared/theme/app_style.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace WindowManager {

namespace {

QScreen *screenOf(QWidget *window)
{
    // Can still be null when there is no primary screen, so callers test the result.
    return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

// Changing the stays-on-top flag re-creates the native window; only do it when it changes.
void setOnTop(QWidget *window, bool onTop)
{
    if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != onTop)
        window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
}

} // namespace

void centerOnScreen(QWidget *window)
{
    QScreen *screen = screenOf(window);
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // The frame includes title bar and borders, and move() takes the frame's corner too. A 1280 x
    // 720 frame on an available area of 1920 x 1040 at the origin lands at (320, 160).
    QRect frame = window->frameGeometry();
    frame.moveCenter(available.center());
    window->move(frame.topLeft());
}

void prepareMainWindow(QWidget *window)
{
    const QSize size(AppStyle::minWindowWidth, AppStyle::minWindowHeight);
    window->setMinimumSize(size);
    window->resize(size);
    centerOnScreen(window);
    window->showMaximized();
    window->activateWindow();
}

void resizeCentred(QWidget *window, const QSize &size)
{
    if (window->isMaximized() || window->isFullScreen())
        window->showNormal();
    window->resize(size);
    centerOnScreen(window);
}

void enterPictureWindow(QWidget *window, int corner)
{
    if (window->isMaximized() || window->isFullScreen())
        window->showNormal();
    window->setMinimumSize(PlayerRules::pictureMinimumSize);
    window->setMaximumSize(PlayerRules::pictureMaximumSize);
    window->resize(PlayerRules::pictureWindowSize);
    setOnTop(window, true);
    if (QScreen *screen = screenOf(window))
        window->move(PlayerRules::pictureWindowRect(screen->availableGeometry(), corner).topLeft());
    // Changing a window flag hides a visible widget in Qt, so it must be shown again.
    window->show();
}

void leavePictureWindow(QWidget *window)
{
    const QSize normal = PlayerRules::normalWindowSize;
    window->setMinimumSize(normal);
    const QScreen *primary = QGuiApplication::primaryScreen();
    // expandedTo() keeps the maximum from falling below the minimum: a 1024 x 768 display gives
    // 1280 x 768.
    window->setMaximumSize(primary ? primary->size().expandedTo(normal) : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    setOnTop(window, false);
    window->resize(normal);
    centerOnScreen(window);
    window->showMaximized();
}

} // namespace WindowManager
