#pragma once

#include <QWidget>

#include <functional>

// A small square choice of a settings dialog: focusable, acted on by a click, Enter or Space, and
// redrawn when the focus comes or goes. Subclasses paint it, focus mark included.
class TapTile : public QWidget
{
public:
    TapTile(int side, std::function<void()> onTap, QWidget *parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    std::function<void()> m_onTap;
};
