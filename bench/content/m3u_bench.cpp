// M3U parsing, whole process against a program that only reads the file and counts its lines,
// and optionally against another build's parser (this program built from an earlier version).
//   m3u_bench PLAYLIST.m3u [RUNS] [BASELINE_M3U_BENCH]
#include "bench_process.h"

#include "repositories/content/m3u_parser.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The program plays two parts: main drives the benchmark, and with --parse it becomes the child
// that parses one playlist. In each round the driver runs the line counter, itself and, if given,
// a baseline program, which must accept --parse too. It keeps the lowest wall time and the highest
// peak of each side and judges their ratios. A failed run ends the benchmark with 1, while a
// missed target is only printed. The line counter must lie in the same folder as this program.
static int parseMode(const char *path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    auto text = std::make_shared<const QByteArray>(file.readAll());
    file.close();
    M3uMarks marks;
    // A few ids are set so that the parser is handed marks that are not empty.
    marks.favoriteMovies = IdSet(QStringList{QStringLiteral("10"), QStringLiteral("20")});
    marks.watchedChannels = IdSet(QStringList{QStringLiteral("3")});
    const M3uContents result = M3uParser::parse(text, marks);
    qsizetype episodes = 0;
    for (const auto &s : result.series)
        episodes += s->episods.size();
    std::printf("movies %lld series %lld episodes %lld channels %lld categories %lld/%lld/%lld\n",
        (long long)result.movies.size(), (long long)result.series.size(), (long long)episodes,
        (long long)result.channels.size(), (long long)result.movieCategories.size(),
        (long long)result.seriesCategories.size(), (long long)result.channelCategories.size());
    // A process that ends has no need to hand every record back to the allocator.
    std::fflush(stdout);
    // _Exit skips destructors and also the flushing of stdio, hence the fflush above: output to a
    // pipe is buffered, and the driver would otherwise receive no counts.
    std::_Exit(0);
}

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--parse") == 0)
        return parseMode(argv[2]);
    if (argc < 2) {
        std::fprintf(stderr, "usage: m3u_bench PLAYLIST.m3u [RUNS] [BASELINE_M3U_BENCH]\n");
        return 2;
    }
    // Text that is not a number gives 0 and is raised to 1, so at least one round replaces the
    // starting values of 1e18.
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    QFile file(QString::fromLocal8Bit(argv[1]));
    const double fileMb = double(file.size()) / (1024.0 * 1024.0);
    const std::string reference = siblingPath(argv[0], "m3u_line_count");
    const std::string baseline = argc > 3 ? argv[3] : std::string();
    double refBest = 1e18, refPeak = 0, ownBest = 1e18, ownPeak = 0, baseBest = 1e18, basePeak = 0;
    std::string summary;
    for (int i = 0; i < runs; ++i) {
        // Interleaved, so that the load of a shared machine falls on every side alike.
        const ProcessRun ref = runProcess({reference, argv[1]});
        const ProcessRun own = runProcess({argv[0], "--parse", argv[1]});
        if (!ref.ok || !own.ok) {
            std::fprintf(stderr, "a run failed\n");
            return 1;
        }
        if (!baseline.empty()) {
            const ProcessRun base = runProcess({baseline, "--parse", argv[1]});
            if (!base.ok) {
                std::fprintf(stderr, "a baseline run failed\n");
                return 1;
            }
            baseBest = std::min(baseBest, base.wallMs);
            basePeak = std::max(basePeak, base.peakMb);
        }
        // Other load can only add time, so the lowest wall time is the closest to the true cost.
        // For memory the worst round counts.
        refBest = std::min(refBest, ref.wallMs);
        refPeak = std::max(refPeak, ref.peakMb);
        ownBest = std::min(ownBest, own.wallMs);
        ownPeak = std::max(ownPeak, own.peakMb);
        // Each round parses the same file, so the counts of the last one are enough.
        summary = own.output;
    }
    std::printf("file            %.1f MB\n%s", fileMb, summary.c_str());
    std::printf("reference       %.0f ms wall, %.1f MB peak (read + count lines)\n", refBest, refPeak);
    std::printf("parser          %.0f ms wall, %.1f MB peak\n", ownBest, ownPeak);
    // Parser 300 ms against reference 200 ms gives 1.50x, within the target.
    const double timeRatio = ownBest / refBest;
    // Both figures are in units of 1024 * 1024 bytes, so they divide directly.
    const double memoryRatio = ownPeak / fileMb;
    std::printf("M3U parse time   %.2fx the line-count reference (target <= 2x) %s\n", timeRatio,
                timeRatio <= 2.0 ? "ok" : "MISSED");
    std::printf("M3U peak memory  %.2fx the file size (target < 3x) %s\n", memoryRatio,
                memoryRatio < 3.0 ? "ok" : "MISSED");
    if (!baseline.empty()) {
        std::printf("baseline        %.0f ms wall, %.1f MB peak (%s)\n", baseBest, basePeak, baseline.c_str());
        const double baseRatio = ownBest / baseBest;
        std::printf("M3U parse time   %.2fx the baseline parser (target <= 1.10x) %s\n", baseRatio,
                    baseRatio <= 1.10 ? "ok" : "MISSED");
    }
    return 0;
}
