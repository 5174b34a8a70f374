#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

class QKeyEvent;
class QWidget;

// Held keys do not repeat, anywhere in the program's window. One filter on the application sees
// every key event as the window receives it (before any page or dialog does) and drops a press of
// a key that is already down, or whose time stamp equals the key's last release (the X server's
// repeat pair, when Qt does not see both halves at once): the auto-repeat flag alone is not
// enough, since under X11 it depends on the server's detectable auto-repeat. Text fields still get repeated characters and
// cursor keys, so holding Backspace or Left keeps working while typing.
//
// Every Navigator registers its window, so each page and dialog gets this without doing anything.
// Threading: UI thread only.
class HeldKeyFilter : public QObject
{
    Q_OBJECT
public:
    static HeldKeyFilter &instance();

    // Filters the key events of the window that holds this widget (idempotent).
    void watch(QWidget *widget);
    // The keys held down now (for tests).
    int heldKeyCount() const { return int(m_down.size()); }
    // Forgets every held key (the window lost the keyboard, so releases may never arrive).
    void clear() { m_down.clear(); }

    // Whether a repeat of this key may reach the focused widget: typing in a text field.
    static bool repeatsInTextField(const QObject *focus, int key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    HeldKeyFilter();
    bool isWatchedWindow(const QObject *object) const;
    static int keyId(const QKeyEvent *event);

    QList<QPointer<QWidget>> m_widgets;
    QSet<int> m_down;
    // The X server repeats no faster than this: a key released sooner after its press was not
    // repeated by it.
    static constexpr quint64 kShortestRepeatMs = 10;
    // Servers wait at least this long before a key's first repeat; a press that took the program
    // a few milliseconds to handle must not make the next click look like one.
    static constexpr quint64 kShortestRepeatDelayMs = 150;
    // Each key's last press and release time stamps, and whether that press was a repeat.
    struct Stamps {
        quint64 pressed = 0;
        quint64 released = 0;
        bool repeating = false;
    };
    QHash<int, Stamps> m_stamps;
};
