#pragma once

#include <QPointer>
#include <QWidget>

class Navigator;

// One entry of the navigation stack: a full-window page or a dialog drawn over the page below.
// The navigator owns it; closing it (closePage, Escape, a dialog button) emits closed() and then
// deletes it later. Lifetime: never delete a page directly while it is on the stack.
class Page : public QWidget
{
    Q_OBJECT
public:
    explicit Page(QWidget *parent = nullptr);
    ~Page() override;

    // Overlays (dialogs) leave the page below visible and keep it alive.
    virtual bool isOverlay() const { return false; }

    // Removes this page from its navigator; safe to call more than once.
    void closePage();
    bool isClosing() const { return m_closing; }
    Navigator *navigator() const;

    // Finds the page holding a widget (dialog content uses it to close its dialog).
    static Page *of(QWidget *widget);

signals:
    void closed();

protected:
    friend class Navigator;
    // Runs whenever the page becomes the top of the stack (pushed or uncovered).
    virtual void pageActivated() {}
    // Runs once, after the page's first frame has been drawn (lists know their sizes by then).
    virtual void afterFirstLayout() {}
    void showEvent(QShowEvent *event) override;
    // Escape closes the page; pages with their own back logic override keyPressEvent.
    void keyPressEvent(QKeyEvent *event) override;
    // Tab goes to the page's key handler, not to Qt's focus chain.
    bool focusNextPrevChild(bool next) override;

private:
    QPointer<QWidget> m_savedFocus;
    bool m_closing = false;
    bool m_firstLayoutScheduled = false;
};
