#pragma once

#include <QWidget>

class Navigator;

// The one main window: frameless (pages draw their own title bar) and filled by the navigation
// stack. Closing it ends the program.
class AppWindow : public QWidget
{
    Q_OBJECT
public:
    explicit AppWindow(QWidget *parent = nullptr);
    ~AppWindow() override;

    Navigator *navigator() const { return m_navigator; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    Navigator *m_navigator;
};
