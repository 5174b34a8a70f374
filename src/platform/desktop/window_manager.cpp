#include "platform/desktop/window_manager.h"

#include "shared/theme/app_style.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace WindowManager {

void centerOnScreen(QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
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

} // namespace WindowManager
