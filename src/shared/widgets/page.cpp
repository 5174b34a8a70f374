/*
 * Gives a stack entry its link to the Navigator that is its direct parent, its handling of Back
 * and a one-time hook after it is first shown.
 */
#include "shared/widgets/page.h"

#include "shared/widgets/key_actions.h"
#include "shared/widgets/navigator.h"

#include <QKeyEvent>
#include <QTimer>

Page::Page(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

Page::~Page() = default;

void Page::closePage()
{
    if (m_closing)
        return;
    if (Navigator *nav = navigator())
        nav->close(this);
}

Navigator *Page::navigator() const
{
    return qobject_cast<Navigator *>(parentWidget());
}

Page *Page::of(QWidget *widget)
{
    // The search starts with the widget itself, so a page finds itself; null means no page
    // encloses it.
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *page = qobject_cast<Page *>(w))
            return page;
    }
    return nullptr;
}

void Page::keyPressEvent(QKeyEvent *event)
{
    if (keyActionOf(event) == KeyAction::Back) {
        if (!event->isAutoRepeat()) {
            Navigator *nav = navigator();
            // The last page stays open, yet the key is still consumed. Repeats are swallowed too,
            // so holding Back closes one page.
            if (nav && nav->depth() > 1)
                closePage();
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Page::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_firstLayoutScheduled)
        return;
    m_firstLayoutScheduled = true;
    // Queued behind the first paint of this page.
    QTimer::singleShot(0, this, [this] {
        if (!m_closing)
            afterFirstLayout();
    });
}

bool Page::focusNextPrevChild(bool)
{
    return false;
}
