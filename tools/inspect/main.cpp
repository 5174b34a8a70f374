// tarvik-inspect playlist FILE|URL [--summary]: prints what the player makes of an M3U playlist.
// tarvik-inspect guide FILE|URL [--playlist FILE]: the same for an XMLTV guide (guide_command.h).
#include "guide_command.h"
#include "repositories/content/m3u_inspection.h"
#include "shared/net/http_client.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QUrl>

#include <cstdio>
#include <optional>

namespace {

// The player's own download limit for a playlist.
constexpr qint64 maxPlaylistBytes = 512ll * 1024 * 1024;

int usage()
{
    std::fputs("usage: tarvik-inspect playlist FILE|URL [--summary]\n"
               "       tarvik-inspect guide FILE|URL [--playlist FILE]\n"
               "Prints one JSON object per entry the player lists (id, kind, name, category, logo,\n"
               "address, headers, tvg-id and catch-up attributes), then a summary: counts per kind,\n"
               "entries left out and why, request headers refused and why. --summary prints only\n"
               "the summary.\n",
        stderr);
    return 2;
}

// The size is checked before reading, so a file over the limit is not loaded. An empty file gives
// an empty array, which is not a failure.
std::optional<QByteArray> readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxPlaylistBytes)
        return std::nullopt;
    return file.readAll();
}

// Blocks until the reply is in, running the event loop meanwhile, so a QCoreApplication must
// exist. A refused or failed request gives nullopt, as an unreadable file does.
std::optional<QByteArray> download(const QUrl &url)
{
    HttpOptions options;
    options.connectTimeoutMs = options.sendTimeoutMs = options.receiveTimeoutMs = 180000;
    options.maxBodyBytes = maxPlaylistBytes;
    HttpClient client(options);
    auto request = client.get(url);
    const HttpResponse response = QCoro::waitFor(request);
    if (!response.ok())
        return std::nullopt;
    return response.body;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // The guide command branches off before "--summary" is looked for, because it has its own
    // options. The user agent is set on both paths before an HttpClient is made.
    if (!args.isEmpty() && args.first() == QLatin1String("guide")) {
        HttpClient::setDefaultUserAgent(QStringLiteral("Tarvik Player"));
        return inspectGuide(args.mid(1));
    }
    // The flag may stand anywhere: "playlist --summary x.m3u" leaves the two arguments that the
    // next check requires.
    const bool summaryOnly = args.removeAll(QStringLiteral("--summary")) > 0;
    if (args.size() != 2 || args[0] != QLatin1String("playlist"))
        return usage();
    HttpClient::setDefaultUserAgent(QStringLiteral("Tarvik Player"));

    const QString source = args[1];
    const QUrl url(source);
    const bool remote = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    const std::optional<QByteArray> text = remote ? download(url) : readFile(source);
    // Tests whether there was a result, not whether it has text, so an empty playlist is still
    // described.
    if (!text) {
        std::fprintf(stderr, "tarvik-inspect: cannot read %s\n", qUtf8Printable(source));
        return 1;
    }
    const QByteArray out = M3uInspection::describe(std::make_shared<const QByteArray>(*text), summaryOnly);
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return 0;
}
