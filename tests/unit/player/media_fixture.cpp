/*
 * Builds test media by running ffmpeg as a child process on synthetic pictures and tones. Each
 * maker assembles an argument list and hands it to run(), which blocks until ffmpeg ends and turns
 * the outcome into a bool. The movie also needs two subtitle files, which are written to the
 * target folder first and stay there beside the result.
 */
#include "media_fixture.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

namespace mediafixture {

namespace {

bool run(const QStringList &args)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    // -y replaces an output left by an earlier run without asking.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                             QStringLiteral("-y")}
                     + args);
    // Also false when ffmpeg cannot be started, for example because it is not installed.
    if (!ffmpeg.waitForFinished(120000))
        return false;
    return ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

bool writeSrt(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // One cue over the whole movie: the text is there wherever playback stands.
    file.write(QStringLiteral("1\n00:00:00,000 --> 00:00:06,000\n%1\n\n").arg(text).toUtf8());
    return true;
}

} // namespace

bool makeMovie(const QString &dir)
{
    const QString en = dir + QStringLiteral("/en.srt");
    const QString de = dir + QStringLiteral("/de.srt");
    if (!writeSrt(en, QStringLiteral("Hello subtitle")) || !writeSrt(de, QStringLiteral("Hallo Untertitel")))
        return false;
    // Maps name inputs by position: 0 is the picture, 1 and 2 the tones, 3 and 4 the subtitles.
    // Metadata counts per type in map order, so s:a:1 labels the 880 Hz tone; reordering the maps
    // would shift the labels.
    return run({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=6",
                "-f", "lavfi", "-i", "sine=frequency=440:duration=6",
                "-f", "lavfi", "-i", "sine=frequency=880:duration=6",
                "-i", en, "-i", de,
                "-map", "0:v", "-map", "1:a", "-map", "2:a", "-map", "3:s", "-map", "4:s",
                "-c:v", "mpeg4", "-q:v", "5", "-g", "12", "-c:a", "mp2", "-c:s", "srt",
                "-metadata:s:a:0", "language=eng", "-metadata:s:a:0", "title=English",
                "-metadata:s:a:1", "language=fre", "-metadata:s:a:1", "title=Francais",
                "-metadata:s:s:0", "language=eng", "-metadata:s:s:1", "language=ger",
                dir + QStringLiteral("/movie.mkv")});
}

bool makeClip(const QString &dir, const QString &name, double seconds)
{
    const QString d = QString::number(seconds);
    return run({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=" + d,
                "-f", "lavfi", "-i", "sine=frequency=440:duration=" + d,
                "-c:v", "mpeg4", "-q:v", "5", "-g", "12", "-c:a", "mp2", dir + u'/' + name});
}

bool makeLive(const QString &dir, const QString &name, double seconds, int hue)
{
    const QString d = QString::number(seconds);
    // The container is forced to MPEG-TS whatever the name ends in. With 25 frames a second, -g 12
    // puts keyframes at most 0.48 s apart.
    return run({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=" + d + ",hue=h=" + QString::number(hue),
                "-f", "lavfi", "-i", "sine=frequency=660:duration=" + d,
                "-c:v", "mpeg2video", "-q:v", "4", "-g", "12", "-bf", "0", "-c:a", "mp2", "-b:a", "128k",
                "-f", "mpegts", "-muxrate", "0", dir + u'/' + name});
}

} // namespace mediafixture
