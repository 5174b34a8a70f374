/*
 * Feeds an XMLTV source to a GuideBuilder, writes what it kept to a cache file in a temporary
 * folder, then opens that file as a GuideStore and prints from it. The builder's report supplies
 * the format, the counts read and the fault; the store supplies the window, the counts kept and
 * the matches. A playlist, when given, is parsed first because its channels decide what the
 * builder is asked to keep. A fault in the guide is printed and still ends with 0; 1 means a
 * playlist or cache that could not be used, 2 bad arguments.
 */
#include "guide_command.h"

#include "repositories/content/guide_builder.h"
#include "repositories/content/guide_repository.h"
#include "repositories/content/guide_store.h"
#include "repositories/content/m3u_parser.h"
#include "shared/net/http_client.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <cstdio>

namespace {

int usage()
{
    std::fputs("usage: tarvik-inspect guide FILE|URL [--playlist FILE]\n"
               "Reads an XMLTV guide (plain or gzip) as the player does and prints its channels with\n"
               "the programmes kept (a week back to a week ahead), the window, any fault, and with\n"
               "--playlist which of the playlist's channels match a guide channel and by what.\n",
        stderr);
    return 2;
}

void print(const QString &line)
{
    // Written by length rather than as a format string, so percent signs in a guide's text come
    // out unchanged.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

QString when(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Hands the download straight to the builder: this tool has no window to keep responsive.
class BuilderSink : public HttpStreamSink
{
public:
    // Keeps a reference, so the builder must outlive the sink.
    explicit BuilderSink(GuideBuilder &builder) : m_builder(builder) {}
    // The room is constant because push() consumes a chunk at once and nothing queues up here.
    qint64 room() const override { return 1024 * 1024; }
    // The builder's answer is remembered for wantsMore(), which lets the transfer end early.
    void push(QByteArray chunk) override { m_wants = m_builder.feed(chunk); }
    bool wantsMore() const override { return m_wants; }
    // Tells a transfer that the builder ended from one that failed; both may look the same to the
    // caller of stream().
    bool readerStopped() const { return !m_wants; }

private:
    GuideBuilder &m_builder;
    bool m_wants = true;
};

} // namespace

int inspectGuide(const QStringList &arguments)
{
    QStringList args = arguments;
    QString playlistPath;
    // The option may stand before or after the source: "--playlist a.m3u g.xml" leaves just
    // "g.xml". A second --playlist leaves three arguments and ends in the usage text.
    const qsizetype flag = args.indexOf(QStringLiteral("--playlist"));
    if (flag >= 0) {
        if (flag + 1 >= args.size())
            return usage();
        playlistPath = args.at(flag + 1);
        args.remove(flag, 2);
    }
    if (args.size() != 1)
        return usage();
    const QString source = args.first();

    ChannelModelList channels;
    if (!playlistPath.isEmpty()) {
        QFile file(playlistPath);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "tarvik-inspect: cannot read %s\n", qUtf8Printable(playlistPath));
            return 1;
        }
        channels = M3uParser::parse(std::make_shared<const QByteArray>(file.readAll()), M3uMarks()).channels;
    }
    GuideWanted wanted = playlistPath.isEmpty() ? GuideWanted() : GuideRepository::wanted(channels);
    // Without a playlist there is nothing to choose by, so the whole guide is kept.
    wanted.all = playlistPath.isEmpty();

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    constexpr qint64 day = 24 * 3600;
    // The window reaches equally far both ways: with keepDays at 7 that is 604800 seconds before
    // and after now.
    GuideBuilder builder(wanted, now - GuideRepository::keepDays * day, now + GuideRepository::keepDays * day);
    const QUrl url(source);
    GuideSourceReport report;
    // A plain path has no scheme and so goes to readFile().
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) {
        HttpOptions options;
        options.connectTimeoutMs = options.sendTimeoutMs = options.receiveTimeoutMs = 180000;
        options.maxBodyBytes = XmltvLimits().maxInputBytes;
        HttpClient client(options);
        BuilderSink sink(builder);
        // The source has to be begun before the transfer, since push() feeds the builder while
        // stream() is still running.
        builder.beginSource(source);
        auto transfer = client.stream(url, {}, sink);
        const bool received = QCoro::waitFor(transfer);
        // A download cut short because the builder wanted no more counts as received, not as a
        // broken transfer.
        report = builder.endSource(received || sink.readerStopped());
    } else {
        report = builder.readFile(source);
    }

    // Declared before the store, so the store is released before the folder and its cache are
    // deleted.
    QTemporaryDir dir;
    const QString cachePath = dir.filePath(QStringLiteral("guide.cache"));
    if (!dir.isValid() || !builder.write(cachePath, now, 0)) {
        std::fprintf(stderr, "tarvik-inspect: cannot write the guide's cache in %s\n", qUtf8Printable(dir.path()));
        return 1;
    }
    const std::shared_ptr<const GuideStore> store = GuideStore::open(cachePath);
    if (!store)
        return 1;

    print(QStringLiteral("guide: %1").arg(source));
    print(QStringLiteral("format: %1, %2 bytes read, %3 bytes of XML")
              .arg(report.compressed ? QStringLiteral("gzip") : QStringLiteral("plain"))
              .arg(report.bytes)
              .arg(report.xmlBytes));
    print(QStringLiteral("read: %1 channels, %2 programmes").arg(report.channelsRead).arg(report.programmesRead));
    print(QStringLiteral("fault: %1").arg(report.fault.isEmpty() ? QStringLiteral("none") : report.fault));
    print(QStringLiteral("window: %1 to %2 (local time)").arg(when(store->windowStart()), when(store->windowEnd())));
    print(QStringLiteral("kept: %1 channels, %2 programmes").arg(store->channelCount()).arg(store->programmeTotal()));
    for (int c = 0; c < store->channelCount(); ++c) {
        const int count = store->programmeCount(c);
        QString line = QStringLiteral("  %1  \"%2\"  %3 programmes")
                           .arg(QString::fromUtf8(store->channelId(c)), QString::fromUtf8(store->channelName(c)))
                           .arg(count);
        // Guards the two lookups below: a channel without programmes has no first or last one.
        if (count > 0) {
            line += QStringLiteral("  %1 .. %2")
                        .arg(when(store->programme(c, 0).start), when(store->programme(c, count - 1).stop));
        }
        print(line);
    }
    if (playlistPath.isEmpty())
        return 0;

    // The totals are printed above the lines but known after the loop, so the lines are held back
    // until then.
    int byId = 0, byName = 0, unmatched = 0;
    QStringList lines;
    for (const ChannelModelPtr &channel : std::as_const(channels)) {
        const QString tvgId = channel->tvgId.toString();
        const GuideStore::Match match = store->match(QStringView(tvgId), QStringView(channel->title.toString()));
        QString how;
        switch (match.by) {
        case GuideStore::By::Id:
            ++byId;
            how = QStringLiteral("by id %1").arg(QString::fromUtf8(store->channelId(match.channel)));
            break;
        case GuideStore::By::Name:
            ++byName;
            how = QStringLiteral("by name %1").arg(QString::fromUtf8(store->channelId(match.channel)));
            break;
        case GuideStore::By::None:
            ++unmatched;
            how = QStringLiteral("unmatched");
            break;
        }
        // Passing the three strings in one arg() call replaces them in a single pass, so a title
        // that contains "%2" stays as it is.
        lines.append(QStringLiteral("  \"%1\"  tvg-id=%2  %3")
                         .arg(channel->title.toString(), tvgId.isEmpty() ? QStringLiteral("-") : tvgId, how));
    }
    print(QStringLiteral("playlist: %1 channels, %2 matched by id, %3 by name, %4 unmatched")
              .arg(channels.size())
              .arg(byId)
              .arg(byName)
              .arg(unmatched));
    for (const QString &line : std::as_const(lines))
        print(line);
    return 0;
}
