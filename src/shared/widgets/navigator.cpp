#include "shared/widgets/navigator.h"

#include "shared/widgets/plain_text_labels.h"

#include "shared/widgets/held_key_filter.h"
#include "shared/widgets/page.h"

#include <QApplication>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>


namespace {
QPointer<Navigator> g_main;
}

Navigator::Navigator(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // Every page and dialog of this window ignores held keys.
    HeldKeyFilter::instance().watch(this);
    PlainTextLabels::install();
}

Navigator::~Navigator()
{
    // Let awaiting callers finish before the pages go with us.
    const auto pages = m_pages;
    m_pages.clear();
    for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
        if (Page *p = *it) {
            p->m_closing = true;
            emit p->closed();
        }
    }
}

Navigator *Navigator::main()
{
    return g_main.data();
}

void Navigator::setMain(Navigator *navigator)
{
    g_main = navigator;
}

namespace {

// Resumes the pusher right when the page announces its closing, before it is deleted, so that
// whatever the pusher does next (re-allowing navigation, say) happens in the same step.
struct PageClosed {
    QPointer<Page> page;
    bool await_ready() const noexcept { return !page || page->isClosing(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        QObject::connect(page, &Page::closed, page, [handle]() { handle.resume(); }, Qt::SingleShotConnection);
    }
    void await_resume() const noexcept {}
};

} // namespace

QCoro::Task<void> Navigator::push(Page *page)
{
    QPointer<Page> guard(page);
    showPage(page);
    // A named awaiter: GCC 12 may destroy a temporary one twice.
    PageClosed closed{guard};
    co_await closed;
}

void Navigator::showPage(Page *page)
{
    if (Page *current = top()) {
        QWidget *focus = window()->focusWidget(); // also while the window is not active
        if (focus && (focus == current || current->isAncestorOf(focus)))
            current->m_savedFocus = focus;
    }
    page->setParent(this);
    page->setGeometry(rect());
    m_pages.append(page);
    updateVisibility();
    page->raise();
    activateTop();
    emit stackChanged();
}

void Navigator::replaceAll(Page *page)
{
    const auto old = m_pages;
    m_pages.clear();
    for (auto it = old.rbegin(); it != old.rend(); ++it) {
        if (Page *p = *it) {
            p->m_closing = true;
            p->hide();
            emit p->closed();
            p->deleteLater();
        }
    }
    showPage(page);
}

void Navigator::pop()
{
    if (m_pages.size() > 1)
        close(top());
}

void Navigator::close(Page *page)
{
    if (!page || page->m_closing || !m_pages.contains(page))
        return;
    const bool wasTop = page == top();
    remove(page);
    if (wasTop)
        activateTop();
    emit stackChanged();
    emit page->closed();
    page->deleteLater();
}

void Navigator::remove(Page *page)
{
    page->m_closing = true;
    m_pages.removeAll(page);
    page->hide();
    updateVisibility();
}

Page *Navigator::top() const
{
    for (auto it = m_pages.rbegin(); it != m_pages.rend(); ++it) {
        if (*it)
            return *it;
    }
    return nullptr;
}

QList<Page *> Navigator::pages() const
{
    QList<Page *> out;
    for (const auto &p : m_pages) {
        if (p)
            out.append(p);
    }
    return out;
}

void Navigator::updateVisibility()
{
    // Everything from the topmost full page upwards is visible; pages below it are hidden.
    bool covered = false;
    for (auto it = m_pages.rbegin(); it != m_pages.rend(); ++it) {
        Page *p = *it;
        if (!p)
            continue;
        p->setVisible(!covered);
        if (!p->isOverlay())
            covered = true;
    }
}

void Navigator::activateTop()
{
    Page *page = top();
    if (!page)
        return;
    QWidget *focus = page->m_savedFocus;
    page->m_savedFocus = nullptr;
    if (focus && focus->isVisible())
        focus->setFocus(Qt::OtherFocusReason);
    else
        page->setFocus(Qt::OtherFocusReason);
    page->pageActivated();
}

void Navigator::resizeEvent(QResizeEvent *event)
{
    for (const auto &p : m_pages) {
        if (p)
            p->setGeometry(QRect(QPoint(0, 0), event->size()));
    }
    QWidget::resizeEvent(event);
}
