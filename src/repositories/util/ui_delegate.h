#pragma once

#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>

#include <qcoro/qcorotask.h>

// What the core logic asks of the user interface. The ui layer implements it and registers it at
// start-up; tests register a recording fake. Threading: UI thread only.
class UiDelegate
{
public:
    virtual ~UiDelegate() = default;

    virtual void showToast(const QString &message) = 0;
    // A yes/no question; "Yes" closes then runs onYes, "No" runs onNo then closes.
    virtual void showYesNo(const QString &title, const QString &message, std::function<void()> onYes,
                           std::function<void()> onNo) = 0;
    // The full-window no-connection view; retry closes it and runs the action.
    virtual void showNoConnection(std::function<void()> retry) = 0;
    // Replaces the whole navigation stack with the home screen.
    virtual void replaceWithHome() = 0;
    // Replaces the whole navigation stack with the splash (reload).
    virtual void replaceWithSplash() = 0;
    // Opens an address in the system browser or mail client (callers pass checked URLs only).
    virtual void openUrl(const QUrl &url) = 0;
    // Window wider than 1500 and taller than 800 logical pixels.
    virtual bool isFullScreen() const = 0;
    virtual QSize displaySize() const = 0;
    // The parental PIN prompt; completes when it has closed, true when the right PIN was entered.
    // Not pure so that recording fakes need not answer it (they answer false: nothing unlocks).
    virtual QCoro::Task<bool> showLockAlert();
};
