#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class Page;

// The one stack of full-window pages and in-window dialogs. The bottom entry stays until it is
// replaced; every entry fills the navigator. Its window ignores held keys (HeldKeyFilter).
// Threading: UI thread only.
class Navigator : public QWidget
{
    Q_OBJECT
public:
    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    // The navigator of the main window (dialogs and toasts without a context use it).
    static Navigator *main();
    static void setMain(Navigator *navigator);

    // Shows the page on top and completes when it has been closed. The navigator takes
    // ownership. Awaiting is optional; a caller's coroutine must guard its own `this`.
    QCoro::Task<void> push(Page *page);
    // Closes every entry (top first) and shows the page alone.
    void replaceAll(Page *page);
    // Closes the top entry unless it is the only page.
    void pop();
    // Closes one entry wherever it sits; the entries above it stay.
    void close(Page *page);

    Page *top() const;
    int depth() const { return m_pages.size(); }
    QList<Page *> pages() const;

signals:
    void stackChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showPage(Page *page);
    void remove(Page *page);
    void updateVisibility();
    void activateTop();

    QList<QPointer<Page>> m_pages;
};
