/*
 * Makes test clips with ffmpeg the first time they are asked for and hands back their paths.
 * ensure answers at once for a clip on disk; otherwise it parks the callback in m_waiting, queues
 * the name once and calls startNext, which runs one process at a time. When that process ends, its
 * finish step moves the result into place, calls the parked callbacks and starts the next name.
 * Nothing here is locked, so calls must stay on the object's own thread.
 */
#include "media_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

const QString kFont = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");

// Builds the -vf filter that prints the label and clock. Without the font it returns ffmpeg's
// pass-through filter "null", so clips are still made, only without text. A colon separates filter
// options, hence the escaped one in the clock expression.
QString overlay(const QString &label)
{
    if (!QFileInfo::exists(kFont))
        return QStringLiteral("null");
    // A running clock makes frozen or looping pictures obvious.
    return QStringLiteral("drawtext=fontfile=%1:text='%2  %{pts\\:hms}':fontsize=22:fontcolor=white:"
                          "box=1:boxcolor=black@0.6:boxborderw=6:x=12:y=h-th-16")
        .arg(kFont, label);
}

} // namespace

MediaStore::MediaStore(QString dir, QObject *parent) : QObject(parent), m_dir(std::move(dir))
{
    QDir().mkpath(m_dir);
}

QStringList MediaStore::clipNames()
{
    // Live clips first: they are short and what a player opens first.
    return {"live-0.ts", "live-1.ts", "live-2.ts", "live-3.ts", "episode.mp4", "movie.mp4", "movie.mkv",
            "episode.mkv", "archive.ts"};
}

MediaStore::~MediaStore()
{
    if (m_process) {
        // Disconnecting first keeps the kill from reaching finish, which would call waiting
        // callbacks and start another clip during destruction. Callbacks still parked are dropped
        // uncalled.
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(5000);
        QFile::remove(m_partial);
    }
}

bool MediaStore::isKnown(const QString &name)
{
    return clipNames().contains(name);
}

// done may run before this returns: at once when the clip exists or the name is unknown, and also
// when ffmpeg is not found, because startNext then fails the job on the spot.
void MediaStore::ensure(const QString &name, std::function<void(QString)> done)
{
    const QString path = m_dir + u'/' + name;
    if (QFileInfo::exists(path)) {
        done(path);
        return;
    }
    if (!isKnown(name)) {
        done(QString());
        return;
    }
    auto &waiting = m_waiting[name];
    waiting.append(std::move(done));
    // Only the first waiter queues the name; later ones share its run. Don't use waiting after
    // startNext, which may remove the entry it refers to.
    if (waiting.size() == 1) {
        m_queue.append(name);
        startNext();
    }
}

bool MediaStore::writeSubtitles(const QString &path, const QString &text, int seconds) const
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    int n = 1;
    // Cues start every 5 s and last 4 s, so 30 seconds gives six, the last from 00:00:25,000 to
    // 00:00:29,000.
    for (int t = 0; t + 4 <= seconds; t += 5, ++n) {
        auto stamp = [](int s) {
            return QStringLiteral("%1:%2:%3,000").arg(s / 3600, 2, 10, QLatin1Char('0')).arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                .arg(s % 60, 2, 10, QLatin1Char('0'));
        };
        f.write(QStringLiteral("%1\n%2 --> %3\n%4 %1\n\n").arg(n).arg(stamp(t), stamp(t + 4), text).toUtf8());
    }
    return true;
}

// Builds the command line and, for movies and episodes, also writes the .srt files it names as
// inputs, so it must run before ffmpeg starts. The order of inputs matters, since -map refers to
// them by position.
QStringList MediaStore::argumentsFor(const QString &name, const QString &output) const
{
    const QString base = QFileInfo(name).completeBaseName();
    const QString ext = QFileInfo(name).suffix();
    QStringList args = {"-nostdin", "-y", "-v", "error"};
    QString filter;
    auto video = [&](const QString &source, int seconds, const QString &label) {
        args << "-f" << "lavfi" << "-i" << QStringLiteral("%1=size=426x240:rate=25:duration=%2").arg(source).arg(seconds);
        filter = overlay(label);
    };
    auto sine = [&](int freq, int seconds) {
        args << "-f" << "lavfi" << "-i" << QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2").arg(freq).arg(seconds);
    };
    // At 25 frames a second, -g 25 keeps keyframes at most one second apart.
    const QStringList x264 = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "25", "-bf", "0"};
    const QStringList aac = {"-c:a", "aac", "-b:a", "64k"};

    if (base == u"movie" || base == u"episode") {
        const bool movie = base == u"movie";
        const int seconds = movie ? 180 : 30;
        video(movie ? "testsrc" : "testsrc2", seconds, movie ? "MOVIE" : "EPISODE");
        sine(440, seconds);
        if (movie)
            sine(660, seconds);
        const QString en = m_dir + u'/' + base + QStringLiteral("-en.srt");
        const QString fr = m_dir + u'/' + base + QStringLiteral("-fr.srt");
        writeSubtitles(en, QStringLiteral("English subtitle"), seconds);
        args << "-i" << en;
        if (movie) {
            writeSubtitles(fr, QString::fromUtf8("Sous-titre français"), seconds);
            args << "-i" << fr;
        }
        // Movie inputs are 0 picture, 1 and 2 tones, 3 and 4 subtitles; an episode has one tone,
        // so its subtitles are input 2.
        const int subsAt = movie ? 3 : 2;
        args << "-map" << "0:v" << "-map" << "1:a";
        if (movie)
            args << "-map" << "2:a";
        args << "-map" << QStringLiteral("%1:s").arg(subsAt);
        if (movie)
            args << "-map" << QStringLiteral("%1:s").arg(subsAt + 1);
        // MP4 does not take SRT as it is, so there the subtitles are converted to mov_text.
        args << "-vf" << filter << x264 << aac << "-c:s" << (ext == u"mkv" ? "srt" : "mov_text");
        args << "-metadata:s:a:0" << "language=eng" << "-metadata:s:a:0" << "title=English";
        args << "-metadata:s:s:0" << "language=eng" << "-metadata:s:s:0" << "title=English";
        if (movie) {
            args << "-metadata:s:a:1" << "language=fra" << "-metadata:s:a:1" << "title=French";
            args << "-metadata:s:s:1" << "language=fra" << "-metadata:s:s:1" << "title=French";
        }
        if (ext == u"mp4")
            args << "-movflags" << "+faststart";
        // The format is named because the output ends in .part, which tells ffmpeg nothing.
        args << "-f" << (ext == u"mkv" ? "matroska" : "mp4") << output;
        return args;
    }
    if (base.startsWith(u"live-") || base == u"archive") {
        static const char *sources[] = {"testsrc", "smptebars", "testsrc2", "rgbtestsrc"};
        const bool live = base != u"archive";
        // mid(5) drops "live-": live-2 gives variant 2, so testsrc2 and a 550 Hz tone.
        const int variant = live ? base.mid(5).toInt() : 0;
        const int seconds = live ? 20 : 60;
        video(QString::fromLatin1(sources[variant % 4]), seconds, live ? QStringLiteral("LIVE %1").arg(variant) : QStringLiteral("ARCHIVE"));
        sine(330 + 110 * variant, seconds);
        args << "-map" << "0:v" << "-map" << "1:a" << "-vf" << filter << x264 << aac << "-f" << "mpegts" << output;
        return args;
    }
    return {};
}

void MediaStore::startNext()
{
    if (m_running || m_queue.isEmpty())
        return;
    const QString name = m_queue.takeFirst();
    const QString path = m_dir + u'/' + name;
    // The process id keeps servers that share the folder off each other's temporary files.
    const QString temp = m_dir + QStringLiteral("/.%1.%2.part").arg(name).arg(QCoreApplication::applicationPid());
    auto finish = [this, name, path, temp](bool ok) {
        // Another server may have made the clip meanwhile. Its file is kept, and counts as success
        // below even if this run failed.
        if (ok && !QFileInfo::exists(path))
            ok = QFile::rename(temp, path);
        QFile::remove(temp);
        // The running state is cleared and the waiters taken out before any callback runs, since a
        // callback may call ensure again and start a new job.
        m_running = false;
        m_process = nullptr;
        const auto waiting = m_waiting.take(name);
        for (const auto &done : waiting)
            done(ok || QFileInfo::exists(path) ? path : QString());
        startNext();
    };
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        finish(false);
        return;
    }
    m_running = true;
    auto *process = new QProcess(this);
    m_process = process;
    m_partial = temp;
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    connect(process, &QProcess::finished, this, [process, finish](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        finish(status == QProcess::NormalExit && code == 0);
    });
    connect(process, &QProcess::errorOccurred, this, [process, finish](QProcess::ProcessError error) {
        // A crash also emits finished, but a failed start does not. Handling only the latter here
        // keeps finish from running twice.
        if (error == QProcess::FailedToStart) {
            process->deleteLater();
            finish(false);
        }
    });
    process->start(ffmpeg, argumentsFor(name, temp));
}
