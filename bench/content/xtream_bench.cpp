// Cached Xtream start: decoding the stored lists into records against QJsonDocument::fromJson
// alone on the same text. Each side runs in its own process so peak memory is its own.
//   xtream_bench MOVIES.json SERIES.json CHANNELS.json [RUNS]
#include "bench_process.h"

#include "repositories/content/provider_list_decoder.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Compares two decoders by starting this same program with --qt or --fast, once per side and
// round. Each child loads the three files through readPadded, times just the decoding and prints
// its milliseconds and element count, which main reads back from the pipe. Peak memory comes from
// the whole child process, file texts included. main keeps the best time and the highest peak of
// each side; a failed child ends the benchmark, a missed target is only printed.
QByteArray readPadded(const char *path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray data;
    // Reserves room past the end for the decoder, while size() stays the true text length. The
    // later resize keeps this capacity.
    data.reserve(file.size() + ProviderListDecoder::paddingBytes());
    data.resize(file.size());
    file.read(data.data(), file.size());
    return data;
}

double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int qtMode(char **files)
{
    // The files are read before the clock starts, so disk time is left out.
    QByteArray texts[3] = {readPadded(files[0]), readPadded(files[1]), readPadded(files[2])};
    const double start = nowMs();
    qsizetype count = 0;
    for (const QByteArray &t : texts) {
        const QJsonDocument doc = QJsonDocument::fromJson(t);
        // Counts top-level elements. A text that fails to parse gives an empty array and adds 0.
        count += doc.array().size();
    }
    std::printf("%.1f %lld\n", nowMs() - start, (long long)count);
    return 0;
}

int fastMode(char **files)
{
    auto movies = std::make_shared<const QByteArray>(readPadded(files[0]));
    auto series = std::make_shared<const QByteArray>(readPadded(files[1]));
    auto channels = std::make_shared<const QByteArray>(readPadded(files[2]));
    ListMarks marks;
    // These ids lie in the ranges gen_content_fixtures hands out: movies from 100000, series from
    // 5000.
    marks.favorites = IdSet(QStringList{QStringLiteral("100010"), QStringLiteral("5003")});
    marks.resume = ResumeMap(QStringList{QStringLiteral("100020-0.35")});
    const double start = nowMs();
    const auto m = ProviderListDecoder::decodeMovies(movies, marks);
    const auto s = ProviderListDecoder::decodeSeries(series, marks);
    const auto c = ProviderListDecoder::decodeChannels(channels, marks);
    const double elapsed = nowMs() - start;
    // Released after elapsed is taken, so freeing the texts is not timed.
    movies.reset();
    series.reset();
    channels.reset();
    // main scans this line as "%lf %lld", as it does the one from qtMode; keep the formats in
    // step.
    std::printf("%.1f %lld\n", elapsed, (long long)(m.list.size() + s.list.size() + c.list.size()));
    // One list that is not Ok makes the child fail, and with it the benchmark.
    return m.status == ProviderListDecoder::Status::Ok && s.status == ProviderListDecoder::Status::Ok
            && c.status == ProviderListDecoder::Status::Ok
        ? 0
        : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // argv + 2 makes the first file files[0], so the five arguments checked here cover files[0] to
    // files[2].
    if (argc >= 5 && std::strcmp(argv[1], "--qt") == 0)
        return qtMode(argv + 2);
    if (argc >= 5 && std::strcmp(argv[1], "--fast") == 0)
        return fastMode(argv + 2);
    if (argc < 4) {
        std::fprintf(stderr, "usage: xtream_bench MOVIES.json SERIES.json CHANNELS.json [RUNS]\n");
        return 2;
    }
    const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;
    double jsonMb = 0;
    // The size of a QFile can be asked without opening it.
    for (int i = 1; i <= 3; ++i)
        jsonMb += double(QFile(QString::fromLocal8Bit(argv[i])).size()) / (1024.0 * 1024.0);
    double qtBest = 1e18, qtPeak = 0, fastBest = 1e18, fastPeak = 0;
    long long records = 0, qtCount = 0;
    for (int i = 0; i < runs; ++i) {
        const ProcessRun qt = runProcess({argv[0], "--qt", argv[1], argv[2], argv[3]});
        const ProcessRun fast = runProcess({argv[0], "--fast", argv[1], argv[2], argv[3]});
        if (!qt.ok || !fast.ok) {
            std::fprintf(stderr, "a run failed\n");
            return 1;
        }
        double ms = 0;
        // Takes the time the child measured itself, not wallMs, which would add process start and
        // file reading.
        std::sscanf(qt.output.c_str(), "%lf %lld", &ms, &qtCount);
        qtBest = std::min(qtBest, ms);
        qtPeak = std::max(qtPeak, qt.peakMb);
        std::sscanf(fast.output.c_str(), "%lf %lld", &ms, &records);
        fastBest = std::min(fastBest, ms);
        fastPeak = std::max(fastPeak, fast.peakMb);
    }
    std::printf("json            %.1f MB, %lld elements\n", jsonMb, qtCount);
    std::printf("QJsonDocument   %.0f ms (parse only), %.1f MB peak\n", qtBest, qtPeak);
    std::printf("decoder         %.0f ms (into %lld records), %.1f MB peak\n", fastBest, records, fastPeak);
    // Qt's time is on top, so higher is better: 200 ms against 40 ms gives 5.00x.
    const double speedup = qtBest / fastBest;
    const double memoryRatio = fastPeak / jsonMb;
    std::printf("Xtream decode    %.2fx faster than QJsonDocument (target >= 4x) %s\n", speedup,
                speedup >= 4.0 ? "ok" : "MISSED");
    std::printf("Xtream peak      %.2fx the JSON size (target < 3x) %s\n", memoryRatio,
                memoryRatio < 3.0 ? "ok" : "MISSED");
    return 0;
}
