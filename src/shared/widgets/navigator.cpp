#include "shared/widgets/navigator.h"

#include "shared/widgets/page.h"

#include <QApplication>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>

#include <qcoro/qcorosignal.h>

namespace {
QPointer<Navigator> g_main;
}

Navigator::Navigator(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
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

QCoro::Task<void> Navigator::push(Page *page)
{
    QPointer<Page> guard(page);
    show(page);
    if (!guard || guard->isClosing())
        co_return;
    co_await qCoro(page, &Page::closed);
}

void Navigator::show(Page *page)
{
    if (Page *current = top()) {
        QWidget *focus = QApplication::focusWidget();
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
    show(page);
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
