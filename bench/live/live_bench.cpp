// Live TV list speed and memory on big accounts:
//   - recomputing the channel list of "all" for a one-letter and a three-letter search
//     (worst of 50 keystrokes each), at 20,000 channels (Xtream list) and 100,000 (M3U);
//   - switching category (worst of 50 switches);
//   - opening Live TV from cached content to the first drawn channel list;
//   - the resident memory the loaded account adds to the player, against its cached JSON size.
//
// Usage:
//   live_bench --generate DIR            writes categories.json, channels.json (20,000 channels in
//                                        200 categories) and big.m3u (100,000 channels)
//   live_bench CATEGORIES.json CHANNELS.json PLAYLIST.m3u
// Each target prints one line: the figure, the target and "ok" or "MISSED".
// Run under xvfb-run (the page holds an OpenGL video view).

#include "blocs/content/channel_list_rules.h"
#include "blocs/content/content_bloc.h"
#include "platform/media/media_init.h"
#include "platform/media/mpv_player.h"
#include "platform/media/video_view.h"
#include "repositories/content/m3u_parser.h"
#include "repositories/content/provider_list_decoder.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/app_values.h"
#include "shared/config/register_services.h"
#include "shared/config/service_registry.h"
#include "shared/widgets/navigator.h"
#include "views/channels/channel_list_models.h"
#include "views/channels/channels_screen.h"
#include "views/contents_screen/contents_screen.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <clocale>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kXtreamChannels = 20000;
constexpr int kXtreamCategories = 200;
constexpr int kM3uChannels = 100000;
constexpr int kKeystrokes = 50;
constexpr int kOpenings = 10;

const char *const kWords[] = {"News", "Sport", "Movie", "Kids", "Music", "Cinema", "Nature", "Travel", "Comedy",
                              "Drama", "World", "Arena", "Planet", "Action", "Family", "Retro", "Premium", "Gold",
                              "Extra", "Live", "Channel", "Classic", "Euro", "Asia", "Latino", "Science", "History"};
const char *const kRegions[] = {"UK", "US", "DE", "FR", "IT", "ES", "NL", "PL", "TR", "AR", "IN", "BR"};

std::string channelName(int i)
{
    const unsigned h = unsigned(i) * 2654435761u;
    return std::string(kRegions[h % 12]) + ": " + kWords[(h >> 8) % 27] + " " + kWords[(h >> 16) % 27] + " "
        + std::to_string(i + 1) + ((h >> 24) % 5 == 0 ? " HD" : "");
}

bool generate(const std::string &dir)
{
    std::ofstream categories(dir + "/categories.json");
    categories << '[';
    for (int c = 0; c < kXtreamCategories; ++c) {
        categories << (c ? "," : "") << "{\"category_id\":\"" << (c + 1) << "\",\"category_name\":\""
                   << kWords[c % 27] << ' ' << (c + 1) << "\",\"parent_id\":0}";
    }
    categories << ']';

    std::ofstream channels(dir + "/channels.json");
    channels << '[';
    for (int i = 0; i < kXtreamChannels; ++i) {
        const int category = 1 + int((unsigned(i) * 40503u) % kXtreamCategories);
        channels << (i ? "," : "") << "{\"num\":" << (i + 1) << ",\"name\":\"" << channelName(i)
                 << "\",\"stream_type\":\"live\",\"stream_id\":" << (i + 1)
                 << ",\"stream_icon\":\"http://logos.example.com/" << (i + 1)
                 << ".png\",\"epg_channel_id\":\"ch" << (i + 1) << ".example\",\"added\":\"1700000000\","
                 << "\"is_adult\":\"0\",\"category_id\":\"" << category
                 << "\",\"custom_sid\":\"\",\"tv_archive\":" << (i % 4 == 0 ? 1 : 0)
                 << ",\"direct_source\":\"\",\"tv_archive_duration\":" << (i % 4 == 0 ? 3 : 0) << '}';
    }
    channels << ']';

    std::ofstream m3u(dir + "/big.m3u");
    m3u << "#EXTM3U\n";
    for (int i = 0; i < kM3uChannels; ++i) {
        const int group = int((unsigned(i) * 40503u) % 500);
        m3u << "#EXTINF:-1 tvg-id=\"ch" << i << "\" tvg-name=\"" << channelName(i)
            << "\" tvg-logo=\"http://logos.example.com/" << i << ".png\" group-title=\"Group " << group << "\","
            << channelName(i) << "\nhttp://provider.example.com/live/user/pass/" << (i + 1) << ".ts\n";
    }
    return categories.good() && channels.good() && m3u.good();
}

QByteArray readFile(const char *path)
{
    QFile file(QString::fromLocal8Bit(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// CPU time of this thread: on a shared machine the wall clock mostly measures other programs.
double threadMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// CPU time of every thread of the process (the GL rasteriser's and the engine's threads too).
double processMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Live memory: freed blocks are handed back first, so only what is still held counts.
double residentMb()
{
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void line(const char *what, double figure, const char *unit, double target, bool lowerIsBetter = true)
{
    const bool ok = lowerIsBetter ? figure <= target : figure >= target;
    std::printf("%-62s %9.2f %s  target <= %.2f %s  %s\n", what, figure, unit, target, unit, ok ? "ok" : "MISSED");
    std::fflush(stdout);
}

class BenchContentBloc : public ContentBloc
{
public:
    void set(ContentState state) { emitState(std::move(state)); }
};

// Worst time of the screen's list step (rules, then the list model) over the keystrokes.
double worstSearch(const ChannelListRules::Input &base, const ChannelListRules::ChannelIndex &index, int letters)
{
    ChannelListModel model;
    double worst = 0;
    for (int k = 0; k < kKeystrokes; ++k) {
        ChannelListRules::Input input = base;
        const std::string word = kWords[(k * 7) % 27];
        input.search = QString::fromStdString(word.substr(size_t(k % 3), size_t(letters))).toLower();
        if (k % 2)
            input.search = input.search.toUpper(); // the screen lower-cases whatever is typed
        const double start = threadMs();
        const ChannelListRules::Result result = ChannelListRules::recompute(input, index);
        model.setChannels(result.channels);
        worst = std::max(worst, threadMs() - start);
        if (result.channels.isEmpty() && letters == 1)
            std::fprintf(stderr, "unexpected empty result for '%s'\n", qPrintable(input.search));
    }
    return worst;
}

double worstCategorySwitch(const ChannelListRules::Input &base, const ChannelListRules::ChannelIndex &index,
                           int categories)
{
    ChannelListModel model;
    double worst = 0;
    for (int k = 0; k < kKeystrokes; ++k) {
        ChannelListRules::Input input = base;
        input.categoryIndex = 3 + (k * 37) % std::max(1, categories - 3);
        if (k % 10 == 0)
            input.categoryIndex = 1; // now and then back to "all"
        const double start = threadMs();
        const ChannelListRules::Result result = ChannelListRules::recompute(input, index);
        model.setChannels(result.channels);
        worst = std::max(worst, threadMs() - start);
    }
    return worst;
}

void measureLists(const char *label, const CategoryModelList &categories, const ChannelModelList &channels,
                  double searchTarget)
{
    const ChannelListRules::ChannelIndex index(channels);
    ChannelListRules::Input base;
    base.categories = categories;
    base.categoryIndex = 1;
    base.sortType = QStringLiteral("default");
    for (const char *sort : {"default", "a-z"}) {
        base.sortType = QString::fromLatin1(sort);
        for (int letters : {1, 3}) {
            const std::string what = std::string(label) + ", \"all\", " + std::to_string(letters) + "-letter search, "
                + sort + " (worst of 50, CPU)";
            line(what.c_str(), worstSearch(base, index, letters), "ms", searchTarget);
        }
    }
    base.sortType = QStringLiteral("default");
    const std::string what = std::string(label) + ", switching category (worst of 50, CPU)";
    line(what.c_str(), worstCategorySwitch(base, index, int(categories.size())), "ms", 8.0);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::string(argv[1]) == "--generate")
        return generate(argv[2]) ? 0 : 1;
    if (argc != 4) {
        std::fprintf(stderr, "usage: live_bench --generate DIR | live_bench CATEGORIES.json CHANNELS.json PLAYLIST.m3u\n");
        return 2;
    }

    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    // The program checks for OpenGL before its window opens, which loads the GL driver: that
    // memory belongs to the process, not to the page.
    if (!VideoView::canCreateOpenGLContext()) {
        std::fprintf(stderr, "live_bench: no OpenGL; run it under xvfb-run\n");
        return 1;
    }
    initMediaEngine();
    QTemporaryDir dataDir;
    AppValues::localDataPath = dataDir.path();
    registerServices();
    auto bloc = std::make_shared<BenchContentBloc>();
    ServiceRegistry::instance().registerSingleton<ContentBloc>(bloc);
    QCoro::waitFor(locator<StorageRepository>().initCoreStorage());
    QCoro::waitFor(locator<StorageRepository>().initDataStroage(QStringLiteral("bench")));
    // Guide requests go nowhere: only the lists are measured.
    AppValues::xtreamApiUrl = QStringLiteral("http://127.0.0.1:9/player_api.php?username=u&password=p");
    AppValues::xtreamHost = QStringLiteral("http://127.0.0.1:9");
    AppValues::channelAutoPlay = false; // no stream is opened

    QWidget window;
    window.resize(1920, 1080);
    auto *nav = new Navigator(&window);
    nav->resize(window.size());
    Navigator::setMain(nav);
    nav->replaceAll(new Page());
    window.show();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();

    // --- the Xtream account, as the content state holds it after reading the cache
    const double baseMb = residentMb();
    // As the player reads its cache: the text goes to the decoder, which the records keep alive.
    QByteArray categoriesJson = readFile(argv[1]);
    QByteArray channelsJson = readFile(argv[2]);
    const qint64 cachedBytes = categoriesJson.size() + channelsJson.size();
    auto categories = ProviderListDecoder::decodeCategories(ProviderListDecoder::prepare(std::move(categoriesJson)));
    auto channels =
        ProviderListDecoder::decodeChannels(ProviderListDecoder::prepare(std::move(channelsJson)), ListMarks{});
    if (channels.list.size() != kXtreamChannels || categories.list.size() != kXtreamCategories) {
        std::fprintf(stderr, "fixtures did not decode (%lld channels, %lld categories)\n",
                     qlonglong(channels.list.size()), qlonglong(categories.list.size()));
        return 1;
    }
    SyntheticCategories::prependSeriesOrChannel(categories.list);
    // The screen's filter index belongs to the account's data too.
    const double recordsMb = residentMb() - baseMb;
    auto index = std::make_unique<ChannelListRules::ChannelIndex>(channels.list);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    const double accountMb = residentMb() - baseMb;
    std::printf("%-62s %9.2f MB  (records %.2f MB, filter index %.2f MB)\n", "20k: account in memory", accountMb,
                recordsMb, accountMb - recordsMb);
    index.reset();
    ContentState state;
    state.status = ContentProcessStatus::LOADED;
    state.channelCategories = categories.list;
    state.channels = channels.list;
    bloc->set(state);

    // The program starts the channel index on a worker thread when the lists load, while the home
    // screen shows; a moment on the home screen is given here too.
    ChannelListRules::prepareSharedIndex(state.channels);
    for (QElapsedTimer home; !home.isValid() || home.elapsed() < 500;) {
        if (!home.isValid())
            home.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    // --- opening Live TV: page built, lists computed, the channel list drawn once; ten times
    std::vector<double> openWall, openCpu, openProcessCpu;
    ContentsScreen *shell = nullptr;
    ChannelsScreen *channelsScreen = nullptr;
    for (int run = 0; run < kOpenings; ++run) {
        if (shell) {
            nav->pop();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents();
            MpvPlayer::waitForDisposals();
        }
        QElapsedTimer opening;
        opening.start();
        const double openingCpu = threadMs();
        const double openingProcessCpu = processMs();
        shell = new ContentsScreen(ContentsType::channel);
        channelsScreen = qobject_cast<ChannelsScreen *>(shell->body());
        bool drawn = false;
        struct PaintWatch : QObject {
            bool *flag;
            explicit PaintWatch(bool *f) : flag(f) {}
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Paint)
                    *flag = true;
                return false;
            }
        } watch(&drawn);
        channelsScreen->channelList()->viewport()->installEventFilter(&watch);
        nav->push(shell);
        while (!drawn && opening.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        openCpu.push_back(threadMs() - openingCpu);
        openProcessCpu.push_back(processMs() - openingProcessCpu);
        openWall.push_back(double(opening.nsecsElapsed()) / 1e6);
        channelsScreen->channelList()->viewport()->removeEventFilter(&watch);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    line("20k: opening Live TV to the first drawn channel list (wall, median of 10)", median(openWall), "ms", 300.0);
    std::printf("%-62s %9.2f ms  (UI thread CPU, median; all threads %.2f ms; first opening %.2f ms wall)\n",
                "20k: the same, CPU", median(openCpu), median(openProcessCpu), openWall.front());
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();

    const double pageMb = residentMb() - baseMb - accountMb;
    const double cachedMb = double(cachedBytes) / (1024.0 * 1024.0);
    std::printf("%-62s %9.2f MB\n", "20k: cached JSON of the account", cachedMb);
    line("20k: account's resident memory / cached JSON size", accountMb / cachedMb, "x", 2.5);
    line("20k: the Live TV page on top (engine, video view, page)", pageMb, "MB", 80.0);

    measureLists("20k Xtream", categories.list, channels.list, 8.0);

    // --- 100,000 channels from a large M3U
    QByteArray playlist = readFile(argv[3]);
    const M3uContents m3u = M3uParser::parse(ProviderListDecoder::prepare(std::move(playlist)), M3uMarks{});
    if (m3u.channels.size() != kM3uChannels) {
        std::fprintf(stderr, "the playlist gave %lld channels\n", qlonglong(m3u.channels.size()));
        return 1;
    }
    measureLists("100k M3U", m3u.channelCategories, m3u.channels, 16.0);

    delete shell;
    MpvPlayer::waitForDisposals();
    return 0;
}
