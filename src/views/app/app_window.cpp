/*
 * Hosts the navigation stack, stretched over the whole window, and registers it as the main one.
 */
#include "views/app/app_window.h"

#include "shared/widgets/navigator.h"

#include <QResizeEvent>

AppWindow::AppWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_navigator(new Navigator(this))
{
    setWindowTitle(QStringLiteral("Tarvik Player"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setStyleSheet(QStringLiteral("AppWindow { background: #0B1424; }"));
    // A navigator that is already registered stays the main one.
    if (!Navigator::main())
        Navigator::setMain(m_navigator);
}

AppWindow::~AppWindow()
{
    // The navigator is destroyed with this window, so its registration must go first.
    if (Navigator::main() == m_navigator)
        Navigator::setMain(nullptr);
}

void AppWindow::resizeEvent(QResizeEvent *event)
{
    m_navigator->setGeometry(QRect(QPoint(0, 0), event->size()));
    QWidget::resizeEvent(event);
}
