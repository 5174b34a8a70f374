/*
 * Checks the timing rules of PlayerWatchdog and the PlayerRules functions for resuming,
 * neighbours, programmes, window placement, subtitles, stream errors and folder listings. The
 * watchdog tests set the state of a fake engine, advance a fake clock by hand and then read the
 * status, the shared counters and the emitted signals, so no real time passes. The rule tests are
 * mostly tables of inputs and results placed on both sides of each limit. Only the folder listing
 * touches the disk, in a temporary directory.
 */
#include "fake_engine.h"
#include "repositories/player/player_rules.h"
#include "repositories/player/player_watchdog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using PlayerRules::ResumeAction;
using PlayerRules::StreamFailure;

// A watchdog over a fake engine, ticked by hand, with its own counters.
struct Rig {
    // Engine and counters are declared before the watchdog that uses them, so they are destroyed
    // after it.
    FakeEngine engine;
    // Shared with the watchdog: tests read its counts here, and preset or reset them to steer it.
    PlayerCounters counters;
    // Points to the clock the watchdog owns, so it must not be used once the watchdog is gone.
    FakeClock *clock = nullptr;
    std::unique_ptr<PlayerWatchdog> watchdog;

    Rig()
    {
        // The clock writes its own address into the pointer, because ownership moves to the
        // watchdog and the test could not reach it otherwise.
        watchdog = std::make_unique<PlayerWatchdog>(&engine, std::make_unique<FakeClock>(&clock), counters);
        watchdog->start();
    }
};

TEST(PlayerWatchdogTest, StreamThatNeverStartsIsRetriedThreeTimesThenFails)
{
    Rig rig;
    QSignalSpy retries(rig.watchdog.get(), &PlayerWatchdog::retryRequested);
    // The fake engine is neither buffering nor playing, so each tick counts as a failed start and
    // asks for a retry; the fourth tick gives up.
    rig.clock->tick(3);
    EXPECT_EQ(retries.count(), 3);
    EXPECT_EQ(rig.counters.retries, 3);
    EXPECT_NE(rig.watchdog->status(), PlayerStatus::error);
    rig.clock->tick();
    EXPECT_EQ(rig.watchdog->status(), PlayerStatus::error);
    // error ends the retries.
    rig.clock->tick(5);
    EXPECT_EQ(retries.count(), 3);
    EXPECT_EQ(rig.watchdog->status(), PlayerStatus::error);
}

TEST(PlayerWatchdogTest, BufferingForTwentyOneTicksEndsInError)
{
    Rig rig;
    rig.engine.isBuffering = true;
    // The limit lies between 21 and 22: after 21 ticks the status is still buffering, and the next
    // one turns it into an error.
    rig.clock->tick(21);
    EXPECT_EQ(rig.watchdog->status(), PlayerStatus::buffering);
    EXPECT_EQ(rig.counters.bufferingSeconds, 21);
    rig.clock->tick();
    EXPECT_EQ(rig.watchdog->status(), PlayerStatus::error);
}

TEST(PlayerWatchdogTest, RetryClearsTheBufferingSeconds)
{
    Rig rig;
    rig.engine.isBuffering = true;
    rig.clock->tick(15);
    rig.engine.isBuffering = false;
    // Neither buffering nor playing for one tick triggers a retry, which must set the 15 counted
    // seconds back to 0.
    rig.clock->tick();
    EXPECT_EQ(rig.counters.bufferingSeconds, 0);
    EXPECT_EQ(rig.counters.retries, 1);
    rig.engine.isBuffering = true;
    // Had the 15 been kept, the count would pass the limit during these 21 ticks and the status
    // would be error.
    rig.clock->tick(21);
    EXPECT_EQ(rig.watchdog->status(), PlayerStatus::buffering);
}

// An engine that says it is playing but has a duration of 0.1 s or less is still treated as
// buffering. Real playback clears both counters, so earlier retries do not count against a later
// interruption.
TEST(PlayerWatchdogTest, AShortLiveDurationCountsAsBuffering)
{
    struct Case {
        double duration;
        PlayerStatus expected;
    };
    const Case cases[] = {
        {0.0, PlayerStatus::buffering},
        {0.1, PlayerStatus::buffering},
        {0.15, PlayerStatus::playing},
        {7200.0, PlayerStatus::playing},
    };
    for (const Case &c : cases) {
        Rig rig;
        // Preset so that the return to 0 on playing can be seen.
        rig.counters.retries = 2;
        rig.engine.isPlaying = true;
        rig.engine.dur = c.duration;
        rig.clock->tick();
        EXPECT_EQ(rig.watchdog->status(), c.expected) << c.duration;
        if (c.expected == PlayerStatus::playing) {
            EXPECT_EQ(rig.counters.retries, 0) << c.duration;
            EXPECT_EQ(rig.counters.bufferingSeconds, 0) << c.duration;
        } else {
            EXPECT_EQ(rig.counters.bufferingSeconds, 1) << c.duration;
        }
    }
}

// Further ticks do not clear an error while the counters stand. After a reset the next tick judges
// the engine afresh: first buffering, then playing.
TEST(PlayerWatchdogTest, ErrorStaysUntilTheCountersAreResetAndTheStreamPlays)
{
    Rig rig;
    rig.engine.isBuffering = true;
    rig.clock->tick(22);
    ASSERT_EQ(rig.watchdog->status(), PlayerStatus::error);
    rig.clock->tick(3);
    EXPECT_EQ(rig.watchdog->status(), PlayerStatus::error);
    // A skip, back or channel change resets the counters; buffering is counted afresh.
    rig.counters.reset();
    rig.clock->tick();
    EXPECT_EQ(rig.watchdog->status(), PlayerStatus::buffering);
    rig.engine.isBuffering = false;
    rig.engine.isPlaying = true;
    rig.engine.dur = 30;
    rig.clock->tick();
    EXPECT_EQ(rig.watchdog->status(), PlayerStatus::playing);
}

// With the stopped flag set, ticks neither count nor request anything, although the idle engine
// would otherwise lead to retries.
TEST(PlayerWatchdogTest, StoppedPlayerIsLeftAlone)
{
    Rig rig;
    QSignalSpy retries(rig.watchdog.get(), &PlayerWatchdog::retryRequested);
    rig.watchdog->setStopped(true);
    rig.clock->tick(10);
    EXPECT_EQ(retries.count(), 0);
    EXPECT_EQ(rig.watchdog->status(), PlayerStatus::none);
    EXPECT_EQ(rig.counters.retries, 0);
}

TEST(PlayerWatchdogTest, EngineBufferingShowsAtOnceAndAGoneEngineStopsTicking)
{
    // Held by pointer here instead of in a Rig, so that the test can destroy the engine while the
    // watchdog lives on.
    auto engine = std::make_unique<FakeEngine>();
    PlayerCounters counters;
    FakeClock *clock = nullptr;
    PlayerWatchdog watchdog(engine.get(), std::make_unique<FakeClock>(&clock), counters);
    watchdog.start();
    // No tick has happened yet; the status has to follow the signal directly.
    emit engine->bufferingChanged(true);
    EXPECT_EQ(watchdog.status(), PlayerStatus::buffering);
    QSignalSpy ticked(&watchdog, &PlayerWatchdog::ticked);
    engine.reset();
    // The clock still fires, but without an engine the watchdog must not report a tick or use the
    // old pointer.
    clock->tick(3);
    EXPECT_EQ(ticked.count(), 0);
    watchdog.stop();
    EXPECT_FALSE(clock->running);
}

TEST(PlayerRulesTest, ResumeDecisions)
{
    struct Case {
        double position, duration;
        ResumeAction action;
        double fraction;
    };
    // Position is cut to whole seconds and must be above 10 to be saved. With 30 s or less left
    // the entry is removed: 5370 of 5400 removes, 5369 leaves 31 s and saves 5369 / 5400 = 0.9943.
    // The fraction is 0 unless the action is save.
    const Case cases[] = {
        {8, 5400, ResumeAction::none, 0},
        {10.9, 5400, ResumeAction::none, 0},       // whole seconds: 10
        {2400, 5400, ResumeAction::save, 0.4444},  // 40 min of 90
        {11, 100, ResumeAction::save, 0.11},
        {5380, 5400, ResumeAction::remove, 0},     // 20 s before the end
        {5370, 5400, ResumeAction::remove, 0},     // exactly 30 s left
        {5369, 5400, ResumeAction::save, 0.9943},
        {60, 0, ResumeAction::none, 0},            // unknown duration
    };
    for (const Case &c : cases) {
        const auto decision = PlayerRules::resumeDecision(c.position, c.duration);
        EXPECT_EQ(decision.action, c.action) << c.position << " of " << c.duration;
        EXPECT_NEAR(decision.fraction, c.fraction, 1e-4) << c.position << " of " << c.duration;
    }
}

TEST(PlayerRulesTest, ResumeOfferAndItsText)
{
    EXPECT_EQ(PlayerRules::resumeOfferSeconds(7200, 0.5), 3600);
    EXPECT_EQ(PlayerRules::resumeOfferSeconds(7200.9, 0.5), 3600);
    // 33.9 s is cut to 33, not rounded up.
    EXPECT_EQ(PlayerRules::resumeOfferSeconds(100, 0.339), 33);
    EXPECT_EQ(PlayerRules::resumeOfferSeconds(0, 0.5), 0);
    // Hours appear only when there are any: 59 gives "00:59", while 3725 s is 1 h, 2 min and 5 s
    // and gives "01:02:05".
    const std::pair<qint64, const char *> texts[] = {
        {3600, "01:00:00"}, {59, "00:59"}, {3725, "01:02:05"}, {0, "00:00"}, {36000, "10:00:00"}};
    for (const auto &[seconds, text] : texts)
        EXPECT_EQ(PlayerRules::resumePositionText(seconds), QString::fromLatin1(text)) << seconds;
}

TEST(PlayerRulesTest, MovieLeavesTheResumeListOnlyInItsLastSeconds)
{
    // Duration comes first here, the reverse of resumeDecision. The window has two ends: 29 s and
    // 6 s left remove the entry, 30 s and 5 s do not.
    const std::tuple<double, double, bool> cases[] = {
        {100, 70, false},   // 30 s left
        {100, 71, true},    // 29 s
        {100, 94, true},    // 6 s
        {100, 95, false},   // 5 s
        {100, 0.5, false},  // before the first second
        {0.5, 0.2, false},
    };
    for (const auto &[duration, position, removed] : cases)
        EXPECT_EQ(PlayerRules::removeNearEnd(duration, position), removed) << position << " of " << duration;
}

// Arguments are the count, the current index and whether to go forward; -1 means no neighbour. An
// unknown current index of -1 also gives -1, although adding one would point at entry 0.
TEST(PlayerRulesTest, NeighboursStopAtTheEnds)
{
    EXPECT_EQ(PlayerRules::neighbourIndex(3, 0, true), 1);
    EXPECT_EQ(PlayerRules::neighbourIndex(3, 2, true), -1);
    EXPECT_EQ(PlayerRules::neighbourIndex(3, 0, false), -1);
    EXPECT_EQ(PlayerRules::neighbourIndex(3, 2, false), 1);
    EXPECT_EQ(PlayerRules::neighbourIndex(3, -1, true), -1);
    EXPECT_EQ(PlayerRules::neighbourIndex(0, 0, true), -1);
}

// Start and end are stored as decimal text in seconds, the form the rules have to parse.
ProgramModelPtr programme(qint64 start, qint64 end)
{
    auto p = std::make_shared<ProgramModel>();
    p->start = QString::number(start);
    p->end = QString::number(end);
    return p;
}

TEST(PlayerRulesTest, LiveProgrammeInformation)
{
    const qint64 now = 10000;
    const ProgramModelList list = {programme(7000, 9000), programme(9000, 11000), programme(11000, 13000)};
    auto info = PlayerRules::liveProgrammes(list, now);
    EXPECT_EQ(info.current, list.at(1));
    EXPECT_EQ(info.next, list.at(2));
    // 1000 of the 2000 s between 9000 and 11000 have passed.
    EXPECT_NEAR(PlayerRules::elapsedShare(*info.current, now), 0.5, 1e-9);

    // Nothing on air: no current, the second entry as next.
    info = PlayerRules::liveProgrammes(list, 20000);
    EXPECT_EQ(info.current, nullptr);
    EXPECT_EQ(info.next, list.at(1));
    // The last one on air has no next.
    info = PlayerRules::liveProgrammes(list, 12000);
    EXPECT_EQ(info.current, list.at(2));
    EXPECT_EQ(info.next, nullptr);
    EXPECT_EQ(PlayerRules::liveProgrammes({}, now).next, nullptr);

    // Catch-up goes by list index instead of time, and an index past the end gives no current
    // programme.
    info = PlayerRules::catchUpProgrammes(list, 0);
    EXPECT_EQ(info.current, list.at(0));
    EXPECT_EQ(info.next, list.at(1));
    EXPECT_EQ(PlayerRules::catchUpProgrammes(list, 3).current, nullptr);
}

TEST(PlayerRulesTest, PictureWindowCorners)
{
    const QRect screen(0, 0, 1920, 1040);
    // 0 is bottom right, 1 top right, 2 top left and 3 bottom left; other numbers fall back to 0.
    // The window is 350 x 220, so the right edge gives x = 1920 - 350 = 1570 and the bottom y =
    // 1040 - 220 = 820.
    const std::pair<int, QPoint> cases[] = {
        {0, {1570, 820}}, {1, {1570, 0}}, {2, {0, 0}}, {3, {0, 820}}, {7, {1570, 820}}, {-1, {1570, 820}}};
    for (const auto &[corner, topLeft] : cases) {
        const QRect rect = PlayerRules::pictureWindowRect(screen, corner);
        EXPECT_EQ(rect.topLeft(), topLeft) << corner;
        EXPECT_EQ(rect.size(), QSize(350, 220)) << corner;
    }
}

TEST(PlayerRulesTest, SubtitleSizesSnapToTheSliderAndAreStoredAsReals)
{
    // Sizes are held between 20 and 100 and go down to a step of 4: 39.9 gives 36, although 40 is
    // nearer.
    const std::pair<double, double> snaps[] = {{44, 44}, {45, 44}, {10, 20}, {200, 100}, {40, 44}, {39.9, 36}};
    for (const auto &[in, out] : snaps)
        EXPECT_DOUBLE_EQ(PlayerRules::snapSubtitleSize(in), out) << in;
    // Whole sizes keep one decimal, so the stored text reads as a real number.
    EXPECT_EQ(PlayerRules::subtitleSizeText(44), QStringLiteral("44.0"));
    EXPECT_EQ(PlayerRules::subtitleSizeText(100), QStringLiteral("100.0"));
    EXPECT_EQ(PlayerRules::subtitleSizeText(42.5), QStringLiteral("42.5"));
    EXPECT_EQ(PlayerRules::resolutionText(1920, 1080), QStringLiteral("1920 x 1080"));
    // A missing height gives an empty text rather than "1920 x 0".
    EXPECT_EQ(PlayerRules::resolutionText(1920, 0), QString());
}

TEST(PlayerRulesTest, StreamFailureReasons)
{
    // The reason is found in the message text, and an uninformative line beside it does not hide
    // it. Both connection errors start alike, so the ending decides between refused and timed out.
    // A general "loading failed" gives none.
    const std::pair<QStringList, StreamFailure> cases[] = {
        {{QStringLiteral("HTTP error 404 Not Found"), QStringLiteral("Failed to open http://x/1.ts.")},
         StreamFailure::notFound},
        {{QStringLiteral("HTTP error 403 Forbidden")}, StreamFailure::refused},
        {{QStringLiteral("Server returned 401 Unauthorized (authorization failed)")}, StreamFailure::refused},
        {{QStringLiteral("HTTP error 429 Too Many Requests")}, StreamFailure::busy},
        {{QStringLiteral("HTTP error 503 Service Unavailable")}, StreamFailure::busy},
        {{QStringLiteral("Server returned 5XX Server Error reply")}, StreamFailure::busy},
        {{QStringLiteral("Connection to tcp://127.0.0.1:9 failed: Connection refused")},
         StreamFailure::connectionRefused},
        {{QStringLiteral("Connection to tcp://10.0.0.1:80 failed: Connection timed out")}, StreamFailure::timedOut},
        {{QStringLiteral("Failed to recognize file format."), QStringLiteral("unrecognized file format")},
         StreamFailure::unsupportedFormat},
        {{QStringLiteral("loading failed")}, StreamFailure::none},
        {{}, StreamFailure::none},
    };
    for (const auto &[messages, expected] : cases)
        EXPECT_EQ(PlayerRules::classifyStreamFailure(messages), expected) << messages.join(u'|').toStdString();
    // No reason has no key, so callers must expect a null pointer.
    EXPECT_EQ(PlayerRules::streamFailureKey(StreamFailure::none), nullptr);
    EXPECT_STREQ(PlayerRules::streamFailureKey(StreamFailure::notFound), "stream_not_found");
}

} // namespace

namespace {

TEST(PlayerRulesTest, FolderListingKeepsVideoFilesInNameOrder)
{
    QTemporaryDir dir;
    for (const char *name : {"Part 10.mp4", "part 2.MKV.avi", "Part 2.mp4", "notes.txt", "Part 02b.mov", "clip.mkv"}) {
        // Opening for writing creates an empty file; the listing therefore goes by names, not by
        // content.
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QDir(dir.path()).mkpath(QStringLiteral("Part 3.mp4")); // a folder, not a file
    // "part 2.MKV.avi" counts by its last suffix. Numbers compare by value, so 10 comes after 2,
    // where plain text order would put it first. notes.txt, clip.mkv and the folder are not in the
    // expected list.
    const QStringList files = PlayerRules::videoFilesBeside(dir.filePath(QStringLiteral("Part 2.mp4")));
    QStringList names;
    for (const QString &file : files)
        names.append(QFileInfo(file).fileName());
    // Case is ignored and "02" counts as 2: "." sorts before letters.
    EXPECT_EQ(names, (QStringList{QStringLiteral("part 2.MKV.avi"), QStringLiteral("Part 2.mp4"),
                                  QStringLiteral("Part 02b.mov"), QStringLiteral("Part 10.mp4")}));
    EXPECT_EQ(PlayerRules::indexOfPath(files, dir.filePath(QStringLiteral("Part 10.mp4"))), 3);
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE(PlayerRules::videoFilesBeside(dir.filePath(QStringLiteral("gone/x.mp4"))).isEmpty());
}

} // namespace
