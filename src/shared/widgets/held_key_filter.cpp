#include "shared/widgets/held_key_filter.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <QWindow>

HeldKeyFilter &HeldKeyFilter::instance()
{
    static HeldKeyFilter *filter = [] {
        auto *f = new HeldKeyFilter();
        qApp->installEventFilter(f);
        return f;
    }();
    return *filter;
}

HeldKeyFilter::HeldKeyFilter()
    : QObject(qApp)
{
}

void HeldKeyFilter::watch(QWidget *widget)
{
    if (!widget)
        return;
    for (auto it = m_widgets.begin(); it != m_widgets.end();) {
        if (!*it)
            it = m_widgets.erase(it);
        else if (*it == widget)
            return;
        else
            ++it;
    }
    m_widgets.append(widget);
}

bool HeldKeyFilter::isWatchedWindow(const QObject *object) const
{
    // Key events reach a window's QWindow once, before Qt hands them from widget to widget.
    if (!object->isWindowType())
        return false;
    for (const auto &w : m_widgets) {
        if (w && w->window()->windowHandle() == object)
            return true;
    }
    return false;
}

int HeldKeyFilter::keyId(const QKeyEvent *event)
{
    return event->key() != 0 && event->key() != Qt::Key_unknown ? event->key() : -int(event->nativeScanCode()) - 1;
}

bool HeldKeyFilter::repeatsInTextField(const QObject *focus, int key)
{
    if (!focus)
        return false;
    const bool textField = qobject_cast<const QLineEdit *>(focus) || qobject_cast<const QTextEdit *>(focus)
        || qobject_cast<const QPlainTextEdit *>(focus) || qobject_cast<const QAbstractSpinBox *>(focus);
    if (!textField)
        return false;
    // These leave or confirm the field: they are navigation, not typing.
    switch (key) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return false;
    default:
        return true;
    }
}

bool HeldKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        if (!isWatchedWindow(watched))
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        const int id = keyId(key);
        // The X server's repeat is a release and a press with one time stamp, after the key was
        // down for at least a repeat interval. When the pair is not queued together Qt reports a
        // real release and a new press: the shared stamp gives it away.
        const Stamps stamps = m_stamps.value(id);
        const quint64 now = key->timestamp();
        const quint64 shortest = stamps.repeating ? kShortestRepeatMs : kShortestRepeatDelayMs;
        const bool repeatPair = now != 0 && stamps.released == now && stamps.pressed != 0
                                && stamps.released >= stamps.pressed + shortest;
        const bool held = key->isAutoRepeat() || m_down.contains(id) || repeatPair;
        m_down.insert(id);
        m_stamps[id].pressed = now;
        m_stamps[id].repeating = held;
        if (held && repeatsInTextField(QGuiApplication::focusObject(), key->key()))
            return false;
        return held;
    }
    case QEvent::KeyRelease: {
        // From any window: a press in the main window may be released over a dialog window.
        if (!watched->isWindowType())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->isAutoRepeat())
            return isWatchedWindow(watched) && !repeatsInTextField(QGuiApplication::focusObject(), key->key());
        m_down.remove(keyId(key));
        m_stamps[keyId(key)].released = key->timestamp();
        return false;
    }
    case QEvent::ApplicationStateChange:
        if (QGuiApplication::applicationState() != Qt::ApplicationActive)
            m_down.clear();
        return false;
    case QEvent::FocusOut:
    case QEvent::WindowDeactivate: {
        // Releases that happen while the window does not have the keyboard never reach it.
        const auto *widget = qobject_cast<const QWidget *>(watched);
        if (isWatchedWindow(watched) || (widget && widget->isWindow() && widget->windowHandle()
                                         && isWatchedWindow(widget->windowHandle())))
            m_down.clear();
        return false;
    }
    default:
        return false;
    }
}
