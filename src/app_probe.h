#pragma once

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>

class QSocketNotifier;
class QTimer;
class QWidget;

// For scripted runs of the real program (tests/monkey): appends what a driver cannot see from
// outside to a file, one line each: "window ID" once the window exists, "page NAME DEPTH" when the
// top of the navigation stack changes, "spots JSON" with the screen rectangles of the top page and
// of its visible widgets named "tile-…" (so a driver can aim at the window and at a section), and
// on SIGUSR1 "state JSON", the user's settings, PIN,
// favourites and resume positions as the store holds them. Off unless TARVIK_PROBE_FILE is set.
// Threading: UI thread; the signal only wakes a notifier.
class AppProbe : public QObject
{
    Q_OBJECT
public:
    AppProbe(const QString &path, QWidget *window, QObject *parent = nullptr);
    ~AppProbe() override;

    // The user data a restart must keep, as a JSON object.
    static QByteArray userState();

private:
    void write(const QByteArray &line);
    void poll();
    QByteArray spotsOf(QWidget *page) const;

    QFile m_file;
    QPointer<QWidget> m_window;
    QTimer *m_timer;
    QSocketNotifier *m_notifier = nullptr;
    QString m_page;
    QByteArray m_spots;
    int m_polls = 0;
    bool m_windowSent = false;
};
