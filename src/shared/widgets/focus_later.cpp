/*
 * Moves keyboard focus after a delay, testing at that later moment whether the widget may still
 * take it.
 */
#include "shared/widgets/focus_later.h"

#include "shared/widgets/navigator.h"
#include "shared/widgets/page.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

bool isOnTopPage(const QWidget *widget)
{
    if (!widget || !widget->isVisible())
        return false;
    Page *page = Page::of(const_cast<QWidget *>(widget));
    if (!page)
        return true;
    // A closing page is refused even while its navigator still has it on top.
    if (page->isClosing())
        return false;
    Navigator *nav = page->navigator();
    return !nav || nav->top() == page;
}

void focusLater(QWidget *widget, std::function<void()> move, int delayMs)
{
    if (!widget)
        return;
    QPointer<QWidget> guard(widget);
    // The widget is the timer's context, so deleting it cancels the call.
    QTimer::singleShot(delayMs, widget, [guard, move = std::move(move)] {
        if (!guard || !isOnTopPage(guard))
            return;
        if (move)
            move();
        else
            guard->setFocus(Qt::OtherFocusReason);
    });
}
