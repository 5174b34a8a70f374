#pragma once

// A main window with the navigation stack over a fresh registry and store (device_test_env.h),
// the real user interface registered, and a fake device service answering the requests.

#include "device_test_env.h"
#include "fake_device_service.h"

#include "shared/widgets/navigator.h"
#include "shared/widgets/page.h"
#include "views/app/app_ui_delegate.h"

#include <QApplication>
#include <QCursor>
#include <QTest>
#include <QWidget>

#include <memory>

class SettingTestEnv
{
public:
    explicit SettingTestEnv(QSize size = QSize(1280, 720))
    {
        AppValues::apiUrl = service.apiUrl();
        window = std::make_unique<QWidget>();
        window->resize(size);
        nav = new Navigator(window.get());
        nav->resize(window->size());
        Navigator::setMain(nav);
        nav->replaceAll(new Page());
        appUi = std::make_unique<AppUiDelegate>(window.get());
        locator<UtilRepository>().setUiDelegate(appUi.get());
        QCursor::setPos(0, 0); // hovering would move focus
        window->show();
        QApplication::setActiveWindow(window.get());
    }

    ~SettingTestEnv()
    {
        locator<UtilRepository>().setUiDelegate(nullptr);
        window.reset();
        Navigator::setMain(nullptr);
    }

    // Sends a key to whatever holds the keyboard focus (the top page when nothing does).
    void press(int key, const QString &text = QString())
    {
        QWidget *target = window->focusWidget() ? window->focusWidget() : nav->top();
        QTest::keyClick(target, Qt::Key(key), Qt::NoModifier);
        Q_UNUSED(text);
    }
    void type(const QString &text)
    {
        QWidget *target = window->focusWidget() ? window->focusWidget() : nav->top();
        QTest::keyClicks(target, text);
    }
    template <typename T>
    T *topContent() const
    {
        return nav->top() ? nav->top()->findChild<T *>() : nullptr;
    }

    DeviceTestEnv env;
    FakeDeviceService service;
    std::unique_ptr<QWidget> window;
    Navigator *nav = nullptr;
    std::unique_ptr<AppUiDelegate> appUi;
};
