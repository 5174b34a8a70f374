#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// Test media made with ffmpeg on first use and kept in a cache folder, so nothing is downloaded.
// Files are written under a temporary name and renamed, so several servers may share the folder.
// Clips: "movie.mp4"/"movie.mkv" (3 min, two audio and two subtitle tracks), "episode.mp4"/
// "episode.mkv" (30 s), "live-0.ts".."live-3.ts" (20 s loops), "archive.ts" (1 min).
// Threading: UI thread; one ffmpeg runs at a time.
class MediaStore : public QObject
{
    Q_OBJECT
public:
    explicit MediaStore(QString dir, QObject *parent = nullptr);
    // Stops a running ffmpeg and removes its unfinished file.
    ~MediaStore() override;

    // Calls done with the clip's path once it exists, or with an empty path when it cannot be made.
    void ensure(const QString &name, std::function<void(QString)> done);
    static bool isKnown(const QString &name);
    static QStringList clipNames();

private:
    void startNext();
    QStringList argumentsFor(const QString &name, const QString &output) const;
    bool writeSubtitles(const QString &path, const QString &text, int seconds) const;

    QString m_dir;
    QHash<QString, QList<std::function<void(QString)>>> m_waiting;
    QStringList m_queue;
    bool m_running = false;
    class QProcess *m_process = nullptr;
    QString m_partial;
};
