#pragma once

#include "shared/widgets/page.h"

#include <functional>

class NormalBtn;

// Shown after repeated failed loads from the device service: the message, the picture, a button
// that closes the view and tries again, and EXIT.
class NoConnectView : public Page
{
    Q_OBJECT
public:
    explicit NoConnectView(std::function<void()> retry, QWidget *parent = nullptr);
    bool isOverlay() const override { return true; }

    NormalBtn *retryButton() const { return m_retry; }
    NormalBtn *exitButton() const { return m_exit; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void pageActivated() override;

private:
    std::function<void()> m_onRetry;
    NormalBtn *m_retry;
    NormalBtn *m_exit;
};

// Shown when the active playlist has no content; its button opens the playlists screen on top.
class PlaylistNoContentView : public QWidget
{
    Q_OBJECT
public:
    explicit PlaylistNoContentView(QWidget *parent = nullptr);
};
