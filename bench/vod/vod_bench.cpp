// Grid and search figures with a big catalogue: one search keystroke over every title (100k and
// 300k), the five orders of 100k titles, opening the movies grid to its first drawn frame,
// scrolling the "all" grid at 1920 x 1080 for 5 s (paint time per frame), and resident memory.
// Usage: vod_bench DIR (movies.json, series.json, big.m3u from gen_content_fixtures)

#include "blocs/content/content_bloc.h"
#include "blocs/content/detail_rules.h"
#include "blocs/content/grid_rules.h"
#include "blocs/content/title_index.h"
#include "blocs/episods/episods_bloc.h"
#include "repositories/content/m3u_parser.h"
#include "repositories/content/provider_list_decoder.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_values.h"
#include "shared/config/service_registry.h"
#include "views/contents/card_view.h"
#include "views/contents/content_screen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

class BenchBloc : public ContentBloc
{
public:
    void set(ContentState state) { emitState(std::move(state)); }
};

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

double rssMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

void report(const char *what, double figure, const char *unit, double target)
{
    std::printf("%-58s %9.2f %-3s target <= %8.2f %s  %s\n", what, figure, unit, target, unit,
                figure <= target ? "ok" : "MISSED");
}

// CPU time of this thread: on a shared machine the wall clock mostly measures other programs.
double threadMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Worst single keystroke (CPU time) while typing each word letter by letter, then erasing it.
double worstKeystrokeMs(const std::function<void(const QString &)> &search)
{
    const QStringList words{"the", "star", "night", "love", "a", "man", "war", "x", "zz", "mo"};
    double worst = 0;
    std::vector<double> all;
    for (int round = 0; round < 3; ++round) {
        for (const QString &word : words) {
            for (int n = 1; n <= word.size(); ++n) {
                const double start = threadMs();
                search(word.left(n));
                const double ms = threadMs() - start;
                worst = std::max(worst, ms);
                all.push_back(ms);
                if (round == 0 && ms > 2.0)
                    std::printf("  (slow keystroke \"%s\": %.2f ms)\n", qPrintable(word.left(n)), ms);
            }
            for (int n = int(word.size()) - 1; n >= 0; --n) {
                const double start = threadMs();
                search(word.left(n));
                worst = std::max(worst, threadMs() - start);
            }
        }
    }
    std::sort(all.begin(), all.end());
    std::printf("  (keystrokes: median %.2f ms, 90th percentile %.2f ms)\n", all[all.size() / 2],
                all[all.size() * 9 / 10]);
    return worst;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: vod_bench DIR\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir data;
    ServiceRegistry &registry = ServiceRegistry::instance();
    registry.registerLazySingleton<StorageRepository>([] { return new StorageRepository(); });
    registry.registerLazySingleton<UtilRepository>([] { return new UtilRepository(); });
    registry.registerLazySingleton<EpisodsBloc>([] { return new EpisodsBloc(); });
    auto bloc = std::make_shared<BenchBloc>();
    registry.registerSingleton<ContentBloc>(bloc);
    AppValues::localDataPath = data.path();
    {
        QCoro::Task<void> core = locator<StorageRepository>().initCoreStorage();
        QCoro::waitFor(core);
        QCoro::Task<void> box = locator<StorageRepository>().initDataStroage(QStringLiteral("bench"));
        QCoro::waitFor(box);
    }

    const double rssStart = rssMb();
    QByteArray moviesJson = readAll(dir + "/movies.json");
    QByteArray seriesJson = readAll(dir + "/series.json");
    const qsizetype jsonBytes = moviesJson.size() + seriesJson.size();
    ListMarks marks;
    // As the program reads its cache: the text moves into the decoder, whose records keep it.
    ContentModelList movies =
        ProviderListDecoder::decodeMovies(ProviderListDecoder::prepare(std::move(moviesJson)), marks).list;
    ContentModelList series =
        ProviderListDecoder::decodeSeries(ProviderListDecoder::prepare(std::move(seriesJson)), marks).list;
    if (movies.size() < 100000 || series.size() < 20000) {
        std::fprintf(stderr, "fixtures missing: %lld movies, %lld series\n", qlonglong(movies.size()),
                     qlonglong(series.size()));
        return 1;
    }
    // a few categories, as a provider has them
    CategoryModelList movieCategories;
    for (const char *id : {"all", "continue-watching", "favorites"}) {
        auto c = std::make_shared<CategoryModel>();
        c->id = QString::fromLatin1(id);
        movieCategories << c;
    }
    QSet<QString> seen;
    for (const auto &m : movies) {
        const QString id = m->categoryId.toString();
        if (!seen.contains(id)) {
            seen.insert(id);
            auto c = std::make_shared<CategoryModel>();
            c->id = id;
            c->title = QStringLiteral("Category ") + id;
            movieCategories << c;
        }
    }
    for (int i = 0; i < movies.size(); i += 37)
        movies[i]->progress = 0.5;

    // --- folding and ranking the titles when the list loads
    {
        QElapsedTimer t;
        t.start();
        TitleIndex probe(movies);
        std::printf("  (folding and ranking 100k titles at load: %.1f ms)\n", t.nsecsElapsed() / 1e6);
    }
    // --- search keystrokes over all titles (the search page's three lists), 100k + 20k
    {
        ChannelModelList noChannels;
        TitleIndex &mi = sharedTitleIndex(movies);
        TitleIndex &si = sharedTitleIndex(series);
        TitleIndex &ci = sharedTitleIndex(noChannels);
        const double worst = worstKeystrokeMs([&](const QString &q) {
            DetailRules::searchRows(false, q, noChannels, ci, movies, mi, series, si);
        });
        report("search keystroke, 100k movies + 20k series (worst)", worst, "ms", 2.0);
    }

    // --- the five orders of 100k titles
    {
        TitleIndex &index = sharedTitleIndex(movies);
        const char *names[] = {"added", "number", "rating", "A-Z", "Z-A"};
        for (int order = 0; order < GridRules::OrderCount; ++order) {
            double worst = 0;
            for (int run = 0; run < 3; ++run) {
                QElapsedTimer t;
                t.start();
                std::vector<int> rows = GridRules::gridRows(movies, index, QStringLiteral("all"), QString(), order,
                                                            QString());
                worst = std::max(worst, t.nsecsElapsed() / 1e6);
            }
            const std::string what = std::string("order of 100k titles by ") + names[order] + " (worst of 3)";
            report(what.c_str(), worst, "ms", 60.0);
        }
    }

    // --- opening Movies to the first drawn grid, from cached content (title index cold)
    QWidget window;
    window.resize(1920, 1080);
    double openMs = 0;
    std::vector<qint64> paints;
    bool firstPaint = false;
    QElapsedTimer openTimer;
    CardView::setPaintTimer([&](qint64 ns) {
        if (!firstPaint) {
            firstPaint = true;
            openMs = openTimer.nsecsElapsed() / 1e6;
        }
        paints.push_back(ns);
    });
    {
        ContentModelList fresh = movies; // same records, a list the index has not seen
        fresh.detach();
        ContentState state;
        state.status = ContentProcessStatus::LOADED;
        state.movies = fresh;
        state.movieCategories = movieCategories;
        state.series = series;
        bloc->set(state);
    }
    // the indexes are built when the lists load, as the program does
    sharedTitleIndex(bloc->state().movies);
    sharedTitleIndex(bloc->state().series);
    openTimer.start();
    auto *screen = new ContentScreen(ContentsType::movie, [] {}, &window);
    screen->resize(window.size());
    window.show();
    while (!firstPaint && openTimer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    report("opening Movies to the first drawn grid", openMs, "ms", 300.0);

    // --- scrolling the "all" grid for 5 s, paint time per frame
    paints.clear();
    QScrollBar *bar = screen->grid()->verticalScrollBar();
    QElapsedTimer scroll;
    scroll.start();
    int value = 0;
    while (scroll.elapsed() < 5000) {
        value += 40;
        if (value > bar->maximum())
            value = 0;
        bar->setValue(value);
        screen->grid()->viewport()->repaint();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    std::sort(paints.begin(), paints.end());
    const double p95 = paints.empty() ? 0 : paints[size_t(paints.size() * 0.95)] / 1e6;
    report("scrolling the all grid 5 s at 1920x1080, p95 paint", p95, "ms", 16.0);

    // --- memory with the catalogue loaded
    const double rss = rssMb();
    const double limit = 2.5 * double(jsonBytes) / (1024.0 * 1024.0) + 150.0;
    std::printf("  (resident %.1f MB at start, %.1f MB now; cached JSON %.1f MB; %zu frames painted)\n", rssStart,
                rss, jsonBytes / (1024.0 * 1024.0), paints.size());
    report("resident memory with 100k movies + 20k series", rss, "MB", std::min(limit, 260.0));

    // --- 300k entries from a large M3U: one search keystroke over all titles
    {
        M3uContents m3u = M3uParser::parse(ProviderListDecoder::prepare(readAll(dir + "/big.m3u")), M3uMarks());
        const qsizetype total = m3u.movies.size() + m3u.series.size() + m3u.channels.size();
        TitleIndex &mi = sharedTitleIndex(m3u.movies);
        TitleIndex &si = sharedTitleIndex(m3u.series);
        TitleIndex &ci = sharedTitleIndex(m3u.channels);
        const double worst = worstKeystrokeMs([&](const QString &q) {
            DetailRules::searchRows(false, q, m3u.channels, ci, m3u.movies, mi, m3u.series, si);
        });
        const std::string what = "search keystroke, M3U " + std::to_string(total) + " titles (worst)";
        report(what.c_str(), worst, "ms", 6.0);
    }
    CardView::setPaintTimer({});
    return 0;
}
