#pragma once

#include "shared/widgets/page.h"

#include <qcoro/qcorotask.h>

class QLabel;
class QMovie;
class QTimer;

// The first page: restores the remembered identity and theme values, finds the device
// identifier and starts the device-service load, which later replaces this page by the home
// screen. Shows the background, the loading picture and the device's identity remembered from an
// earlier start, and, while the device service keeps it waiting, which connection attempt runs.
class SplashScreen : public Page
{
    Q_OBJECT
public:
    explicit SplashScreen(QWidget *parent = nullptr);
    ~SplashScreen() override;

    // The identity lines, or an empty text while the MAC address or the device key is unknown.
    static QString identityText();
    QLabel *identityLabel() const { return m_identity; }
    // "Connecting… attempt 2 of 3" in the interface language.
    static QString connectingText(int attempt);
    QLabel *connectingLabel() const { return m_connecting; }
    // Restores macAddress, deviceKey, themeImage, MODAL_COLOR and showArchiveIcon from the core box.
    static void restoreValues();

protected:
    void pageActivated() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QCoro::Task<void> startUp();
    void refreshIdentity();
    void refreshConnecting();

    QLabel *m_identity;
    QLabel *m_connecting;
    QMovie *m_movie;
    QTimer *m_connectingTimer;
    int m_attempt = 0;
    qint64 m_attemptSince = 0;
    bool m_started = false;
};
