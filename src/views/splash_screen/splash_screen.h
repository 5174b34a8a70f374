#pragma once

#include "shared/widgets/page.h"

#include <qcoro/qcorotask.h>

class QLabel;
class QMovie;

// The first page: restores the remembered identity and theme values, finds the device
// identifier and starts the device-service load, which later replaces this page by the home
// screen. Shows the background, the loading picture and the device's identity remembered from an
// earlier start.
class SplashScreen : public Page
{
    Q_OBJECT
public:
    explicit SplashScreen(QWidget *parent = nullptr);
    ~SplashScreen() override;

    // The identity lines, or an empty text while the MAC address or the device key is unknown.
    static QString identityText();
    QLabel *identityLabel() const { return m_identity; }
    // Restores macAddress, deviceKey, themeImage, MODAL_COLOR and showArchiveIcon from the core box.
    static void restoreValues();

protected:
    void pageActivated() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QCoro::Task<void> startUp();
    void refreshIdentity();

    QLabel *m_identity;
    QMovie *m_movie;
    bool m_started = false;
};
