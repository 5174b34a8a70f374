#pragma once

#include "repositories/util/ui_delegate.h"

#include <QPointer>

class QWidget;

// The user-interface requests of core code, answered by the main window's navigation stack.
class AppUiDelegate : public UiDelegate
{
public:
    explicit AppUiDelegate(QWidget *window);

    void showToast(const QString &message) override;
    void showYesNo(const QString &title, const QString &message, std::function<void()> onYes,
                   std::function<void()> onNo) override;
    void showNoConnection(std::function<void()> retry) override;
    void replaceWithHome() override;
    void replaceWithSplash() override;
    // Web pages (http, https) open in the browser; mail and chat links in their programs;
    // everything else is refused.
    void openUrl(const QUrl &url) override;
    bool isFullScreen() const override;
    QSize displaySize() const override;
    // The PIN prompt: 350 x 400, titled with the localized "parent_control" without ":" in capitals.
    QCoro::Task<bool> showLockAlert() override;

    // The large-window rule shared by every page: wider than 1500 and taller than 800.
    static bool isLargeWindow(const QSize &size);

private:
    QPointer<QWidget> m_window;
};
