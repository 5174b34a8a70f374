// guide_bench: times the XMLTV guide reader against reading and counting the lines of the same
// file, measures the reader's peak memory, opening a cached guide of 20,000 channels and
// now/next lookups. Modes:
//   guide_bench gen CHANNELS DAYS OUT.xml [OUT.xml.gz]   a guide centred on now
//   guide_bench count FILE | read FILE | idle            one measured child run each
//   guide_bench run PLAIN.xml GZ.xml.gz BIG.xml          everything, one line per target
//   guide_bench cache                                    only the cached guide's figures
#include "../content/bench_process.h"

#include "repositories/content/guide_builder.h"
#include "repositories/content/guide_store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include <zlib.h>

namespace {

using Clock = std::chrono::steady_clock;

// The first argument selects a mode: making guide files, one measured job, or the full comparison.
// For the comparison, runAll starts this program again as count, read and idle children, so that
// each job's peak memory is its own, and sets the reader against the line count in time and
// against the idle process in memory. It ends with cacheFigures, which works inside the calling
// process on a cache it builds in a temporary folder. The guide files must exist before a run.
// Failures give a nonzero exit code, while missed targets are only printed.
double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// 18 words; the "% 18" in generate relies on this count.
const char *const kWords[] = {"river", "city", "night", "market", "garden", "storm", "harbour", "summer", "signal",
    "mountain", "kitchen", "story", "journey", "island", "window", "engine", "archive", "festival"};

// The time is formatted in UTC, which is what makes the fixed +0000 correct. Epoch 0 gives
// "19700101000000 +0000".
std::string xmltvTime(qint64 epoch)
{
    const QDateTime t = QDateTime::fromSecsSinceEpoch(epoch, Qt::UTC);
    return t.toString(QStringLiteral("yyyyMMddHHmmss")).toStdString() + " +0000";
}

// Half-hour and hour slots, a title, a sub-title now and then and a description of about
// 400 bytes: about 600 bytes of XML per programme, as national guides have.
int generate(int channels, int days, const char *path, const char *gzPath)
{
    QFile out(QString::fromLocal8Bit(path));
    if (!out.open(QIODevice::WriteOnly))
        return 1;
    // Without a gzip path gz stays null and just the plain file is written. With one, both files
    // receive the same XML, so their results can be compared.
    gzFile gz = gzPath ? gzopen(gzPath, "wb6") : nullptr;
    std::string buffer;
    // Collects about 8 MiB before writing, so memory stays bounded however large the guide gets.
    // The forced call at the end writes the remainder.
    const auto flush = [&](bool force) {
        if (!force && buffer.size() < (8u << 20))
            return;
        out.write(buffer.data(), qint64(buffer.size()));
        if (gz)
            gzwrite(gz, buffer.data(), unsigned(buffer.size()));
        buffer.clear();
    };
    buffer += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n<tv>\n";
    for (int c = 0; c < channels; ++c) {
        buffer += "  <channel id=\"bench" + std::to_string(c) + ".tv\">\n    <display-name>Bench Channel "
            + std::to_string(c) + "</display-name>\n    <icon src=\"http://logos.example/" + std::to_string(c)
            + ".png\"/>\n  </channel>\n";
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Starts half the days before now, rounded down to a half hour by integer division. With now
    // at 1000000 and 2 days, 913600 / 1800 is 507, so from is 912600.
    const qint64 from = (now - qint64(days) * 86400 / 2) / 1800 * 1800;
    const qint64 to = from + qint64(days) * 86400;
    unsigned seed = 12345;
    // A small linear congruential generator with a fixed seed; unsigned overflow wraps as
    // intended. The low 8 bits are shifted out because they repeat after short periods, leaving 0
    // to 65535.
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
    for (int c = 0; c < channels; ++c) {
        const std::string channel = "bench" + std::to_string(c) + ".tv";
        for (qint64 start = from; start < to;) {
            // One slot in three lasts an hour. Slots follow each other without gaps, and the last
            // may end half an hour after to.
            const qint64 stop = start + (next() % 3 == 0 ? 3600 : 1800);
            buffer += "  <programme start=\"" + xmltvTime(start) + "\" stop=\"" + xmltvTime(stop) + "\" channel=\""
                + channel + "\">\n    <title lang=\"en\">The " + kWords[next() % 18] + " " + kWords[next() % 18]
                + "</title>\n";
            if (next() % 2)
                buffer += "    <sub-title lang=\"en\">Episode " + std::to_string(next() % 40 + 1) + "</sub-title>\n";
            buffer += "    <desc lang=\"en\">";
            // The end is a position in buffer, so buffer must not be flushed until the description
            // is complete. That is why flush runs once per programme, at its end.
            const size_t descEnd = buffer.size() + 360 + next() % 80;
            while (buffer.size() < descEnd) {
                buffer += kWords[next() % 18];
                buffer += next() % 9 == 0 ? ". " : " ";
            }
            // The entity gives the reader something to decode in each description.
            buffer += "&amp; more.</desc>\n    <category lang=\"en\">Documentary</category>\n"
                      "    <episode-num system=\"xmltv_ns\">1.4.0/1</episode-num>\n  </programme>\n";
            start = stop;
            flush(false);
        }
    }
    buffer += "</tv>\n";
    flush(true);
    if (gz)
        gzclose(gz);
    return 0;
}

bool isGzip(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(2);
    // Judges by the two gzip magic bytes, not by the file name. The uchar casts matter where char
    // is signed, as 0x8B would then compare as a negative number. A file shorter than two bytes
    // counts as plain.
    return head.size() == 2 && uchar(head[0]) == 0x1F && uchar(head[1]) == 0x8B;
}

// The reference: read the file (inflating a gzip one) and count its lines.
int countLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const bool gzip = isGzip(path);
    z_stream zs{};
    // Adding 16 to the window bits tells zlib to expect a gzip header and trailer instead of its
    // own format.
    if (gzip)
        inflateInit2(&zs, 16 + MAX_WBITS);
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    QByteArray plain(256 << 10, Qt::Uninitialized);
    qint64 lines = 0;
    const auto count = [&lines](const char *p, qsizetype n) {
        const char *end = p + n;
        // When p reaches end the length is 0 and memchr returns null, which ends the loop.
        while ((p = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p))))) {
            ++lines;
            ++p;
        }
    };
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        if (n <= 0)
            break;
        if (!gzip) {
            count(chunk.constData(), n);
            continue;
        }
        zs.next_in = reinterpret_cast<Bytef *>(chunk.data());
        zs.avail_in = uInt(n);
        // One chunk of input can inflate to many times the size of plain, so inflate repeats as
        // long as it fills the output. Space left over means the input is used up and the next
        // chunk is needed.
        do {
            zs.next_out = reinterpret_cast<Bytef *>(plain.data());
            zs.avail_out = uInt(plain.size());
            const int ret = inflate(&zs, Z_NO_FLUSH);
            // Counts before looking at ret, because the call that reports the end of the stream
            // may also deliver the last bytes.
            count(plain.constData(), plain.size() - zs.avail_out);
            // Also reached when the input ran out exactly as the output filled: the next call then
            // has nothing to do and does not return Z_OK. The break leaves the inner loop only,
            // and reading goes on.
            if (ret != Z_OK)
                break;
        } while (zs.avail_out == 0);
    }
    if (gzip)
        inflateEnd(&zs);
    std::printf("%lld lines\n", static_cast<long long>(lines));
    return 0;
}

// The player's path: read, inflate, parse, keep a week either side and write the cache.
int readGuide(const QString &path)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    GuideWanted all;
    all.all = true;
    GuideBuilder builder(all, now - 7 * 86400, now + 7 * 86400);
    const GuideSourceReport report = builder.readFile(path);
    QTemporaryDir dir;
    // The cache is written only if reading reported no fault. Its cost belongs to the measured
    // run, and the temporary folder goes away on return.
    if (!report.fault.isEmpty() || !builder.write(dir.filePath(QStringLiteral("guide.cache")), now, 0)) {
        std::fprintf(stderr, "read failed: %s\n", qPrintable(report.fault));
        return 1;
    }
    std::printf("%lld programmes kept of %lld\n", static_cast<long long>(builder.programmesKept()),
        static_cast<long long>(report.programmesRead));
    return 0;
}

// A cache of 20,000 channels with a week either side, written through the builder directly.
QString writeBigCache(const QString &dir, qint64 now, int channels, int perChannel)
{
    GuideWanted all;
    all.all = true;
    GuideBuilder builder(all, now - 7 * 86400, now + 7 * 86400);
    // For 100 programmes a step is 1209600 / 100 = 12096 seconds, so they fill the two weeks
    // without gaps. perChannel must not be zero.
    const qint64 step = 14 * 86400 / perChannel;
    for (int c = 0; c < channels; ++c) {
        XmltvChannel channel;
        channel.id = "big" + QByteArray::number(c) + ".tv";
        channel.names = {"Big Channel " + QByteArray::number(c)};
        builder.channel(channel);
        builder.wantsProgrammesOf(channel.id);
        for (int i = 0; i < perChannel; ++i) {
            XmltvProgramme p;
            p.channel = channel.id;
            p.start = now - 7 * 86400 + i * step;
            p.stop = p.start + step;
            p.title = "Programme " + QByteArray::number(i);
            p.desc = QByteArray(120, 'd');
            builder.programme(p);
        }
    }
    const QString path = dir + QStringLiteral("/big.cache");
    // An empty path tells the caller that writing failed.
    return builder.write(path, now, 0) ? path : QString();
}

// The target text is only a label. The caller decides ok, so a changed limit must be edited in
// both places.
void line(const char *what, double figure, const char *unit, const char *target, bool ok)
{
    std::printf("%-34s %10.2f %-4s (target %s) %s\n", what, figure, unit, target, ok ? "ok" : "MISSED");
}

int cacheFigures();

int runAll(const char *argv0, const char *plain, const char *gz, const char *big)
{
    // The children are started by this fixed name from the folder of the running program, so the
    // binary has to be called guide_bench.
    const std::string self = siblingPath(argv0, "guide_bench");
    // Runs a mode three times and returns the fastest run whole, so its peak memory is that of the
    // same run and not the highest of the three. A failure ends the entire program.
    const auto run = [&](const char *mode, const char *file) {
        ProcessRun best;
        for (int i = 0; i < 3; ++i) {
            ProcessRun r = file ? runProcess({self, mode, file}) : runProcess({self, mode});
            if (!r.ok) {
                std::fprintf(stderr, "%s %s failed\n", mode, file ? file : "");
                std::exit(1);
            }
            if (i == 0 || r.wallMs < best.wallMs)
                best = r;
        }
        return best;
    };
    // An idle child sets up Qt and exits. Subtracting its peak leaves what reading adds: 95 MB
    // against 20 MB counts as 75 MB of growth.
    const ProcessRun idle = run("idle", nullptr);
    for (const char *file : {plain, gz}) {
        const ProcessRun reference = run("count", file);
        const ProcessRun reader = run("read", file);
        const double ratio = reader.wallMs / reference.wallMs;
        std::fprintf(stderr, "%s: count %.0f ms, read %.0f ms (%s)\n", file, reference.wallMs, reader.wallMs,
            reader.output.c_str());
        // Compares pointers, not texts, which works because the loop variable is a copy of plain
        // or gz itself.
        line(file == plain ? "read plain guide / line count" : "read gzip guide / inflate+count", ratio, "x", "<= 3x",
            ratio <= 3.0);
        const double grown = reader.peakMb - idle.peakMb;
        line(file == plain ? "peak memory growth, plain" : "peak memory growth, gzip", grown, "MB", "<= 100 MB",
            grown <= 100.0);
    }
    // The big guide is read once, and only its memory is judged; its time just goes to stderr.
    const ProcessRun large = runProcess({self, "read", big});
    if (!large.ok)
        return 1;
    const double grownBig = large.peakMb - idle.peakMb;
    std::fprintf(stderr, "%s: read %.0f ms (%s)\n", big, large.wallMs, large.output.c_str());
    line("peak memory growth, 1 GB guide", grownBig, "MB", "<= 100 MB", grownBig <= 100.0);
    return cacheFigures();
}

// Opening a big cached guide and looking channels up in it.
int cacheFigures()
{
    QTemporaryDir dir;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString cache = writeBigCache(dir.path(), now, 20000, 100);
    if (cache.isEmpty())
        return 1;
    double openMs = 1e9;
    std::shared_ptr<const GuideStore> store;
    for (int i = 0; i < 5; ++i) {
        // Frees the previous store before the clock starts, so its teardown is not counted in the
        // next opening.
        store.reset();
        const auto start = Clock::now();
        store = GuideStore::open(cache);
        // A lookup of the last channel is part of the timed span, so the figure covers a store
        // that is ready to answer and not merely opened.
        const auto match = store ? store->match(u"big19999.tv", u"") : GuideStore::Match();
        openMs = std::min(openMs, msSince(start));
        if (match.channel < 0)
            return 1;
    }
    line("open cached guide, 20,000 channels", openMs, "ms", "<= 100 ms", openMs <= 100.0);

    const int lookups = 20000;
    QStringList ids;
    // 7919 shares no factor with 20000, so the lookups reach each channel exactly once in
    // scattered order: 0, 7919, 15838, 3757 and so on. The ids say BIG where the cache has big, so
    // a match must ignore case. They are built before timing starts.
    for (int i = 0; i < lookups; ++i)
        ids.append(QStringLiteral("BIG%1.tv").arg((i * 7919) % 20000));
    const auto start = Clock::now();
    int found = 0;
    for (int i = 0; i < lookups; ++i) {
        const GuideStore::Match match = store->match(ids.at(i), u"");
        // Programme 50 of each channel starts at now - 604800 + 50 * 12096, which is exactly now,
        // so a current programme exists for each lookup.
        found += store->nowNext(match.channel, now).first >= 0;
    }
    // Milliseconds times 1000 over the count: 40 ms for 20000 lookups is 2 us each.
    const double perLookupUs = msSince(start) * 1000.0 / lookups;
    // A single miss fails the benchmark, so the figure stands for successful lookups only.
    if (found != lookups)
        return 1;
    line("now/next of one channel", perLookupUs, "us", "<= 50 us", perLookupUs <= 50.0);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "gen" && (argc == 5 || argc == 6))
        return generate(std::atoi(argv[2]), std::atoi(argv[3]), argv[4], argc == 6 ? argv[5] : nullptr);
    if (mode == "count" && argc == 3)
        return countLines(QString::fromLocal8Bit(argv[2]));
    if (mode == "read" && argc == 3)
        return readGuide(QString::fromLocal8Bit(argv[2]));
    // Placed after the creation of QCoreApplication so that the idle baseline includes its memory,
    // as the other modes do.
    if (mode == "idle")
        return 0;
    if (mode == "cache")
        return cacheFigures();
    if (mode == "run" && argc == 5)
        return runAll(argv[0], argv[2], argv[3], argv[4]);
    std::fputs("usage: guide_bench gen CHANNELS DAYS OUT.xml [OUT.xml.gz] | count FILE | read FILE | idle | "
               "run PLAIN GZ BIG\n",
        stderr);
    return 2;
}
