#include "platform/media/media_init.h"
#include "shared/theme/app_style.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    initMediaEngine();
    QWidget window;
    window.setMinimumSize(AppStyle::minWindowWidth, AppStyle::minWindowHeight);
    window.resize(AppStyle::minWindowWidth, AppStyle::minWindowHeight);
    window.showMaximized();
    return app.exec();
}
