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
// top of the navigation stack changes, and on SIGUSR1 "state JSON", the user's settings, PIN,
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

    QFile m_file;
    QPointer<QWidget> m_window;
    QTimer *m_timer;
    QSocketNotifier *m_notifier = nullptr;
    QString m_page;
    bool m_windowSent = false;
};
