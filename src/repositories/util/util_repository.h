#pragma once

#include "repositories/util/ui_delegate.h"

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class HttpClient;

// Process-wide utility service: device identity, the parental code, the support form, formatting
// helpers, and the user-interface requests of core code (forwarded to the registered UiDelegate).
// Threading: UI thread only.
class UtilRepository
{
public:
    UtilRepository();
    ~UtilRepository();

    // --- device identity and service (util_repository.cpp)
    // The hardware address identifying this computer: stored "device-id" first, then derived.
    QCoro::Task<QString> getDeviceId();
    // Parental PIN: "lock-code", else the configured default.
    QString getLockCode() const;
    // Sends the support contact form to the device service; true when the service accepted it.
    QCoro::Task<bool> sendMessage(const QString &name, const QString &email, const QString &message);
    // The full contact form (phone and subject may be empty).
    QCoro::Task<bool> sendMessage(const QString &name, const QString &email, const QString &phone,
                                  const QString &subject, const QString &message);
    // Records notifications as read in "read-notifications": every notification of the
    // notification state (isAll) or the one id. Storage faults are swallowed.
    QCoro::Task<void> readNoti(bool isAll = false, const QString &notiId = QString());
    // Parses a colour as the device service sends it ("#RRGGBB", "RRGGBB", "AARRGGBB", with or
    // without "#"); invalid text gives MODAL_COLOR's initial value.
    static QColor stringToColor(const QString &text);

    // --- formatting and tests (util_format.cpp)
    QString getTimeFormat() const;                                  // "HH:mm" or "hh:mm a"
    QString getProgramTime(const QString &stamp) const;            // seconds since 1970 UTC
    QString getDateFromStamp(const QString &stamp, const QString &pattern) const;
    static QString getTimeStrFromSeconds(qint64 seconds);
    static QString decodeBase64(const QString &text);
    static bool isAdult(const QString &name);
    static bool isVideoFile(const QString &path);
    static bool isEqualLists(const QStringList &a, const QStringList &b);

    // --- user interface (forwarded; harmless no-ops when no delegate is registered)
    void setUiDelegate(UiDelegate *delegate) { m_ui = delegate; }
    UiDelegate *ui() const { return m_ui; }
    void showToast(const QString &message) const;
    // The parental PIN prompt (a modal dialog in the main window). Completes when the prompt has
    // closed: true when the right PIN was entered, after running `action` (when given); false on
    // Cancel, Escape, a click outside, or when no user interface is registered. The action runs
    // at most once and after the prompt has closed. A correct PIN unlocks this one call only.
    //   const bool open = co_await locator<UtilRepository>().showLockAlert();
    // Callers guard their own `this` across the wait (the prompt may outlive the calling page).
    QCoro::Task<bool> showLockAlert(std::function<void()> action = {});
    bool isFullScreen() const;
    QSize getDisplaySize() const;

private:
    UiDelegate *m_ui = nullptr;
    std::unique_ptr<HttpClient> m_http;
};
