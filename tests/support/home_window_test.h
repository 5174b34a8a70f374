#pragma once

// The application's window with the home screen on top, as the end-to-end tests drive it: the
// real navigator and user-interface services, and keys that arrive through the window system.

#include "../unit/playlist/device_test_env.h"

#include "repositories/util/util_repository.h"
#include "shared/widgets/navigator.h"
#include "views/app/app_ui_delegate.h"
#include "views/home_screen/home_screen.h"

#include <QApplication>
#include <QCursor>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

class HomeWindowTest : public ::testing::Test
{
protected:
    static constexpr int kLong = 60000; // media start-up on a busy machine

    void showHome()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(1280, 720);
        m_nav = new Navigator(m_window.get());
        m_nav->resize(m_window->size());
        Navigator::setMain(m_nav);
        m_ui = std::make_unique<AppUiDelegate>(m_window.get());
        locator<UtilRepository>().setUiDelegate(m_ui.get());
        m_home = new HomeScreen();
        m_nav->replaceAll(m_home);
        QCursor::setPos(0, 0);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        activate();
    }

    void closeHome()
    {
        locator<UtilRepository>().setUiDelegate(nullptr);
        m_window.reset();
        m_ui.reset();
        Navigator::setMain(nullptr);
        m_nav = nullptr;
        m_home = nullptr;
    }

    void activate()
    {
        m_window->activateWindow();
        QApplication::setActiveWindow(m_window.get());
        waitUntil([&] { return QApplication::activeWindow() == m_window.get(); }, 5000);
    }

    // A key as the window receives it from the X server: through the window system to the widget
    // holding the focus, with the application-wide key filters on the way; then a pause for the
    // pages' 50 ms focus moves, which can come late on a busy machine.
    void press(Qt::Key key)
    {
        activate();
        QTest::keyClick(m_window->windowHandle(), key);
        testsupport::spin(150);
        waitUntil([] { return QApplication::focusWidget() != nullptr; }, 10000);
    }

    template <typename T>
    T *waitTop()
    {
        T *page = nullptr;
        waitUntil([&] { return (page = qobject_cast<T *>(m_nav->top())) != nullptr; }, kLong);
        return page;
    }

    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<AppUiDelegate> m_ui;
    Navigator *m_nav = nullptr;
    HomeScreen *m_home = nullptr;
};
