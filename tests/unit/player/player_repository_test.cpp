/*
 * Checks PlayerRepository against a real StorageRepository in a temporary directory: the
 * comma-separated history lists, the addresses for streams and catch-up, stored preferences, seek
 * and volume steps, and the choice of tracks. The fixture opens the storage and fills the
 * AppValues globals before each test, and the repository reads both when it is called, so tests
 * steer it by changing them between calls. Engine and user interface are fakes that write down the
 * requests they get, and the assertions compare those records. The larger rule sets are tables of
 * cases run through one loop, which prints the case on failure.
 */
#include "repositories/player/player_repository.h"

#include "repositories/storage/storage_repository.h"
#include "repositories/util/ui_delegate.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_values.h"
#include "shared/config/service_registry.h"
#include "test_support.h"

#include <QDate>
#include <QDateTime>
#include <QTemporaryDir>
#include <QTime>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using testsupport::await;

// Records what the steps ask of the engine.
class FakeEngine : public PlayerEngine
{
public:
    // Tests assign these fields directly and the getters hand them back. A request does not change
    // them: seek(15) leaves m_position as it was, so a test that needs a new state must set it
    // itself.
    double m_position = 0, m_duration = 0, m_volume = 100;
    // Targets in the order they were requested, so a test can check the number of seeks as well as
    // their values.
    QList<double> seeks;
    QList<double> volumes;
    MediaTrackList m_subs, m_audio;
    // These hold track ids, not list positions; the index shown in the dialog has to be found by
    // looking the id up.
    QString m_currentSub = QStringLiteral("auto"), m_currentAudio = QStringLiteral("auto");

    bool open(const QString &, const QString &, const QString & = QString()) override { return true; }
    bool openLocalFile(const QString &) override { return true; }
    void stop() override {}
    void play() override {}
    void pause() override {}
    void toggle() override {}
    void seek(double seconds) override { seeks.append(seconds); }
    double volume() const override { return m_volume; }
    void setVolume(double volume) override { volumes.append(volume); }
    double rate() const override { return 1; }
    void setRate(double) override {}
    bool loop() const override { return false; }
    void setLoop(bool) override {}
    MediaTrackList audioTracks() const override { return m_audio; }
    MediaTrackList subtitleTracks() const override { return m_subs; }
    QString currentAudioTrack() const override { return m_currentAudio; }
    QString currentSubtitleTrack() const override { return m_currentSub; }
    void setAudioTrack(const QString &) override {}
    void setSubtitleTrack(const QString &) override {}
    double position() const override { return m_position; }
    double duration() const override { return m_duration; }
    double buffered() const override { return 0; }
    bool buffering() const override { return false; }
    bool playing() const override { return true; }
    bool completed() const override { return false; }
    QString currentUrl() const override { return {}; }
    int videoWidth() const override { return 0; }
    int videoHeight() const override { return 0; }
    QString subtitleText() const override { return {}; }
};

// Keeps the toast texts for comparison. The other calls do nothing or give fixed answers, and the
// callbacks handed to the dialogs are not run.
class RecordingUi : public UiDelegate
{
public:
    QStringList toasts;
    void showToast(const QString &message) override { toasts.append(message); }
    void showYesNo(const QString &, const QString &, std::function<void()>, std::function<void()>) override {}
    void showNoConnection(std::function<void()>) override {}
    void replaceWithHome() override {}
    void replaceWithSplash() override {}
    void openUrl(const QUrl &) override {}
    bool isFullScreen() const override { return true; }
    QSize displaySize() const override { return {1920, 1080}; }
};

class PlayerRepositoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes the test framework skip the test body, so no test runs
        // against an unusable directory.
        ASSERT_TRUE(m_dir.isValid());
        // Has to be set before the storage is created and opened below, so that its data lands in
        // the temporary directory.
        AppValues::localDataPath = m_dir.path();
        // Drops what an earlier test registered; the storage must be a fresh object that opens
        // this test's directory.
        ServiceRegistry::instance().reset();
        ServiceRegistry::instance().registerLazySingleton<StorageRepository>([] { return new StorageRepository; });
        // Two stores are needed: the core one holds the preferences, and the playlist box "p1"
        // opened next holds the history lists.
        await(storage().initCoreStorage());
        await(storage().initDataStroage(QStringLiteral("p1")));
        // AppValues are globals and outlive a test. StreamAddresses, for example, leaves another
        // user name behind and RecordAddressesFollowM3uMode leaves m3uMode on, so all of them are
        // set again here.
        AppValues::xtreamHost = QStringLiteral("http://srv.example:8080");
        AppValues::xtreamUsername = QStringLiteral("user");
        AppValues::xtreamPassword = QStringLiteral("pass");
        AppValues::serverTimeOffset = 0;
        AppValues::m3uMode = false;
    }
    // Runs before the fixture's members are destroyed, so the registry is cleared while the
    // temporary directory still exists.
    void TearDown() override { ServiceRegistry::instance().reset(); }

    static StorageRepository &storage() { return locator<StorageRepository>(); }

    QTemporaryDir m_dir;
    // Constructed before SetUp registers the storage, so the repository has to look the storage up
    // when a method is called, not in its constructor.
    PlayerRepository m_repo;
};

// One history operation with the exact stored text before and after it.
struct HistoryCase {
    const char *name;
    // A callable rather than a method pointer, because the operations take different arguments.
    // The task it returns is run to its end by await in the loop.
    std::function<QCoro::Task<bool>(PlayerRepository &)> operation;
    const char *key;
    QString before;
    QString after;
    // False stands for a refused request. It does not mean "nothing changed": removing an absent
    // id, or watching an id that is already listed, leaves the text alone and still gives true.
    bool result = true;
};

TEST_F(PlayerRepositoryTest, HistoryListsFollowTheirTextRules)
{
    using CT = ContentsType;
    // An empty text behaves like one empty entry, so appending "12" gives ",12" and putting it in
    // front gives "12,". Favourites toggle at the end of the list; watched ids go to the front
    // unless already present. Resume entries are id, "-" and the fraction with two decimals: 0.456
    // for "12" becomes "12-0.46", the old "12-0.20" goes, and the result is "12-0.46,3-0.10". Ids
    // are compared whole, so "1" does not match "12-0.20".
    const QList<HistoryCase> cases = {
        {"first favourite appended to an empty list", [](auto &r) { return r.liked(CT::movie, "12"); },
         "favorite-movies", "", ",12"},
        {"liked twice is gone", [](auto &r) { return r.liked(CT::movie, "12"); }, "favorite-movies", ",12", ""},
        {"liked a third time is appended again", [](auto &r) { return r.liked(CT::movie, "12"); },
         "favorite-movies", "", ",12"},
        {"toggle removes from the middle", [](auto &r) { return r.liked(CT::series, "12"); }, "favorite-series",
         "5,12,7", "5,7"},
        {"toggle appends at the end", [](auto &r) { return r.liked(CT::channel, "4"); }, "favorite-channels",
         "1,2", "1,2,4"},
        {"episode favourite", [](auto &r) { return r.liked(CT::episod, "3-9"); }, "favorite-episods", "3-8",
         "3-8,3-9"},
        {"first watched put in front of an empty list", [](auto &r) { return r.watched(CT::movie, "12"); },
         "watched-movies", "", "12,"},
        {"watched again stays where it is", [](auto &r) { return r.watched(CT::movie, "12"); }, "watched-movies",
         "5,12", "5,12"},
        {"watched newest first", [](auto &r) { return r.watched(CT::channel, "7"); }, "watched-channels", "5,12",
         "7,5,12"},
        {"watched episode", [](auto &r) { return r.watched(CT::episod, "3-9"); }, "watched-episods", "3-8",
         "3-9,3-8"},
        {"resume replaces the older entry and goes first",
         [](auto &r) { return r.saveToContinueWatching(CT::movie, "12", 0.456); }, "continue-watch-movies",
         "3-0.10,12-0.20", "12-0.46,3-0.10"},
        {"first resume entry of an empty list", [](auto &r) { return r.saveToContinueWatching(CT::movie, "12", 0.35); },
         "continue-watch-movies", "", "12-0.35,"},
        {"resume matches the whole id, not a prefix",
         [](auto &r) { return r.saveToContinueWatching(CT::movie, "1", 0.5); }, "continue-watch-movies",
         "12-0.20", "1-0.50,12-0.20"},
        {"other kinds resume as movies", [](auto &r) { return r.saveToContinueWatching(CT::series, "8", 1.0); },
         "continue-watch-movies", "3-0.10", "8-1.00,3-0.10"},
        {"episode resume", [](auto &r) { return r.saveToContinueWatching(CT::episod, "3:9", 0.5); },
         "continue-watch-episods", "3:9-0.20,3:8-0.10", "3:9-0.50,3:8-0.10"},
        {"remove takes the first matching entry", [](auto &r) { return r.removeFromContinueWatching("12"); },
         "continue-watch-movies", "3-0.10,12-0.20,12-0.30", "3-0.10,12-0.30"},
        {"remove of an absent id keeps the list", [](auto &r) { return r.removeFromContinueWatching("9"); },
         "continue-watch-movies", ",3-0.10", ",3-0.10"},
        {"remove never touches episodes", [](auto &r) { return r.removeFromContinueWatching("3:9"); },
         "continue-watch-episods", "3:9-0.50", "3:9-0.50"},
        {"favourites of other kinds are refused", [](auto &r) { return r.liked(CT::program, "5"); },
         "favorite-movies", "1", "1", false},
        {"watched of other kinds is refused", [](auto &r) { return r.watched(CT::file, "5"); }, "watched-movies",
         "1", "1", false},
        {"an empty id matches nothing and is not stored", [](auto &r) { return r.liked(CT::movie, ""); },
         "favorite-movies", ",1", ",1", false},
        {"a fraction that is not a number is not stored",
         [](auto &r) { return r.saveToContinueWatching(CT::movie, "12", std::nan("")); }, "continue-watch-movies",
         "3-0.10", "3-0.10", false},
    };
    for (const HistoryCase &c : cases) {
        // Each case writes its own starting text, so the cases do not depend on their order, even
        // those whose names read like a sequence.
        storage().saveStringData(QString::fromLatin1(c.key), c.before);
        EXPECT_EQ(await(c.operation(m_repo)), c.result) << c.name;
        // Compares the raw text, not a parsed list, so a leading or trailing comma counts as part
        // of the stored format.
        EXPECT_EQ(storage().getStringData(QString::fromLatin1(c.key)), c.after) << c.name;
    }
}

// With a storage that is registered but not opened, the history operations must report false
// instead of failing harder, and reading a preference must still work.
TEST_F(PlayerRepositoryTest, HistoryReportsFalseWithoutAnOpenPlaylistBox)
{
    // Replaces the opened storage from SetUp by a new one on which neither init call is made.
    ServiceRegistry::instance().reset();
    ServiceRegistry::instance().registerLazySingleton<StorageRepository>([] { return new StorageRepository; });
    EXPECT_FALSE(await(m_repo.liked(ContentsType::movie, QStringLiteral("1"))));
    EXPECT_FALSE(await(m_repo.watched(ContentsType::movie, QStringLiteral("1"))));
    EXPECT_FALSE(await(m_repo.saveToContinueWatching(ContentsType::movie, QStringLiteral("1"), 0.5)));
    EXPECT_FALSE(await(m_repo.removeFromContinueWatching(QStringLiteral("1"))));
    // Preferences fall back to their defaults.
    EXPECT_DOUBLE_EQ(m_repo.getSubtitleSize(), 40.0);
}

// Live streams end in ".ts" whatever extension is passed, even an empty one; movies and series
// keep theirs. User and password are percent-encoded as single path segments, so "/" becomes %2F
// and cannot split the path, and non-ASCII letters are encoded from their UTF-8 bytes: é gives
// %C3%A9.
TEST_F(PlayerRepositoryTest, StreamAddresses)
{
    struct Case {
        QString kind, id, extension, user, password, expected;
    };
    const QList<Case> cases = {
        {"live", "101", "m3u8", "user", "pass", "http://srv.example:8080/live/user/pass/101.ts"},
        {"live", "101", "", "user", "pass", "http://srv.example:8080/live/user/pass/101.ts"},
        {"movie", "55", "mkv", "user", "pass", "http://srv.example:8080/movie/user/pass/55.mkv"},
        {"series", "7", "mp4", "AbC123", "xyz789", "http://srv.example:8080/series/AbC123/xyz789/7.mp4"},
        {"movie", "55", "mp4", "a b", "p@ss/w?rd#&=%", "http://srv.example:8080/movie/a%20b/p%40ss%2Fw%3Frd%23%26%3D%25/55.mp4"},
        {"live", "9", "ts", QString::fromUtf8("jos\xc3\xa9"), "x", "http://srv.example:8080/live/jos%C3%A9/x/9.ts"},
    };
    for (const Case &c : cases) {
        // getPlayUrl takes the credentials from the globals, not as arguments; the host stays the
        // one from SetUp.
        AppValues::xtreamUsername = c.user;
        AppValues::xtreamPassword = c.password;
        EXPECT_EQ(m_repo.getPlayUrl(c.kind, c.id, c.extension), c.expected) << c.expected.toStdString();
    }
}

TEST_F(PlayerRepositoryTest, CatchUpAddresses)
{
    // Built from local wall-clock time. The expected texts are local time too, so they do not
    // depend on the time zone of the machine.
    const qint64 start = QDateTime(QDate(2024, 3, 5), QTime(21, 30, 0)).toSecsSinceEpoch();
    struct Case {
        qint64 offset;
        QString start, end, user, expected;
    };
    const QString base = QStringLiteral("http://srv.example:8080/streaming/timeshift.php?username=");
    // The offset is subtracted from the start: 3600 turns 21:30 into 20:30, and -1800 gives 22:00.
    // Seconds are cut off and the duration is in whole minutes, rounded down: 45 * 60 + 59 s gives
    // 45, and 30 s gives 0. A start that is not a number, an empty end, or an end before the start
    // gives an empty address.
    const QList<Case> cases = {
        {0, QString::number(start), QString::number(start + 45 * 60 + 59), "user",
         base + "user&password=pass&stream=42&start=2024-03-05:21-30&duration=45"},
        {0, QString::number(start + 59), QString::number(start + 59 + 3600), "user",
         base + "user&password=pass&stream=42&start=2024-03-05:21-30&duration=60"},
        {3600, QString::number(start), QString::number(start + 60), "user",
         base + "user&password=pass&stream=42&start=2024-03-05:20-30&duration=1"},
        {-1800, QString::number(start), QString::number(start + 30), "user",
         base + "user&password=pass&stream=42&start=2024-03-05:22-00&duration=0"},
        {0, QString::number(start), QString::number(start + 600), "me&you",
         base + "me%26you&password=pass&stream=42&start=2024-03-05:21-30&duration=10"},
        {0, "21:30", QString::number(start), "user", ""},
        {0, QString::number(start), "", "user", ""},
        {0, QString::number(start), QString::number(start - 60), "user", ""},
    };
    for (const Case &c : cases) {
        AppValues::serverTimeOffset = c.offset;
        AppValues::xtreamUsername = c.user;
        ProgramModel program;
        program.start = c.start;
        program.end = c.end;
        EXPECT_EQ(m_repo.getProgramPlayUrl(QStringLiteral("42"), program), c.expected) << c.expected.toStdString();
    }
}

// The same records are asked for twice: first the address is built from id and extension, then, in
// m3u mode, the record's own address is used unchanged.
TEST_F(PlayerRepositoryTest, RecordAddressesFollowM3uMode)
{
    ChannelModel channel;
    channel.id = QStringLiteral("5");
    channel.extension = QStringLiteral("m3u8");
    channel.m3uUrl = QStringLiteral("http://list.example/ch5.m3u8");
    ContentModel movie;
    movie.id = QStringLiteral("8");
    movie.extension = QStringLiteral("avi");
    movie.m3uUrl = QStringLiteral("http://list.example/m8.avi");
    EpisodModel episod;
    episod.id = QStringLiteral("77");
    episod.extension = QStringLiteral("mkv");
    episod.m3uUrl = QStringLiteral("http://list.example/e77.mkv");
    ProgramModel program;
    // 3600 s apart, which gives the duration of 60 minutes checked below.
    program.start = QStringLiteral("1700000000");
    program.end = QStringLiteral("1700003600");

    EXPECT_EQ(m_repo.channelUrl(channel), QStringLiteral("http://srv.example:8080/live/user/pass/5.ts"));
    EXPECT_EQ(m_repo.movieUrl(movie), QStringLiteral("http://srv.example:8080/movie/user/pass/8.avi"));
    EXPECT_EQ(m_repo.episodUrl(episod), QStringLiteral("http://srv.example:8080/series/user/pass/77.mkv"));
    // Compares just the ending, because the start time in the address depends on the local time
    // zone.
    EXPECT_TRUE(m_repo.programUrl(channel, &program).endsWith(QStringLiteral("&duration=60")));
    // Without a programme there is nothing to catch up on, so the result is empty rather than the
    // live address.
    EXPECT_TRUE(m_repo.programUrl(channel, nullptr).isEmpty());

    AppValues::m3uMode = true;
    EXPECT_EQ(m_repo.channelUrl(channel), channel.m3uUrl.toString());
    EXPECT_EQ(m_repo.movieUrl(movie), movie.m3uUrl.toString());
    EXPECT_EQ(m_repo.episodUrl(episod), episod.m3uUrl.toString());
    // In m3u mode the programme is ignored and the channel's address is returned.
    EXPECT_EQ(m_repo.programUrl(channel, &program), channel.m3uUrl.toString());
}

// Goes through three states of the core storage: nothing stored, valid values, and values that
// cannot be read.
TEST_F(PlayerRepositoryTest, PreferencesAndTheirDefaults)
{
    EXPECT_TRUE(m_repo.getSubtitleEnabled());
    EXPECT_DOUBLE_EQ(m_repo.getSubtitleSize(), 40.0);
    // The argument picks the colour: false for the text, true for the background. Unset, these are
    // opaque white and a partly transparent black, written as alpha, red, green, blue.
    EXPECT_EQ(m_repo.getSubtitleColor(false).rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(m_repo.getSubtitleColor(true).rgba(), 0xDE000000u);
    EXPECT_EQ(m_repo.getPicturePostion(), 0);
    EXPECT_DOUBLE_EQ(m_repo.getPictureSize(), 400.0);

    storage().saveCoreData(QStringLiteral("subtitle-enabled"), QStringLiteral("0"));
    storage().saveCoreData(QStringLiteral("subtitle-size"), QStringLiteral("44.0"));
    // Colours are stored as the decimal text of the 32-bit value, not as hex.
    storage().saveCoreData(QStringLiteral("subtitle-color"), QString::number(0xFFFFEB3Bu));
    storage().saveCoreData(QStringLiteral("subtitle-background-color"), QString::number(0x80102030u));
    storage().saveCoreData(QStringLiteral("pip-position"), QStringLiteral("2"));
    storage().saveCoreData(QStringLiteral("pip-size"), QStringLiteral("520.5"));
    EXPECT_FALSE(m_repo.getSubtitleEnabled());
    EXPECT_DOUBLE_EQ(m_repo.getSubtitleSize(), 44.0);
    EXPECT_EQ(m_repo.getSubtitleColor(false).rgba(), 0xFFFFEB3Bu);
    EXPECT_EQ(m_repo.getSubtitleColor(true).rgba(), 0x80102030u);
    EXPECT_EQ(m_repo.getPicturePostion(), 2);
    EXPECT_DOUBLE_EQ(m_repo.getPictureSize(), 520.5);

    // Anything but "1" hides subtitles; unreadable numbers fall back to the defaults.
    storage().saveCoreData(QStringLiteral("subtitle-enabled"), QStringLiteral("true"));
    storage().saveCoreData(QStringLiteral("subtitle-size"), QStringLiteral("big"));
    storage().saveCoreData(QStringLiteral("subtitle-color"), QStringLiteral("#FFFFFF"));
    storage().saveCoreData(QStringLiteral("subtitle-background-color"), QString::number(-16777216)); // signed form
    storage().saveCoreData(QStringLiteral("pip-position"), QStringLiteral("x"));
    EXPECT_FALSE(m_repo.getSubtitleEnabled());
    EXPECT_DOUBLE_EQ(m_repo.getSubtitleSize(), 40.0);
    EXPECT_EQ(m_repo.getSubtitleColor(false).rgba(), 0xFFFFFFFFu);
    // The signed text -16777216 has the same 32 bits as 0xFF000000, so the reader has to accept
    // negative numbers as well. The result differs from the default 0xDE000000, which shows that
    // the value was really read.
    EXPECT_EQ(m_repo.getSubtitleColor(true).rgba(), 0xFF000000u);
    EXPECT_EQ(m_repo.getPicturePostion(), 0);
}

// Seeking moves by 10 s and is held between 0 and the duration: from 95 of 100 the target is 100,
// not 105, and from 7 it is 0, not -3.
TEST_F(PlayerRepositoryTest, EngineStepsReadTheEngineNow)
{
    struct Case {
        const char *name;
        double position, duration;
        // A method pointer is enough here, since both steps take just the engine; position and
        // duration come from it at the moment of the call.
        void (PlayerRepository::*step)(PlayerEngine &) const;
        double expected;
    };
    const QList<Case> cases = {
        {"forward in the middle", 5, 100, &PlayerRepository::seekForward, 15},
        {"forward exactly 10 s before the end", 90, 100, &PlayerRepository::seekForward, 100},
        {"forward 5 s before the end goes to the end", 95, 100, &PlayerRepository::seekForward, 100},
        {"back in the middle", 25, 100, &PlayerRepository::seekPreview, 15},
        {"back at exactly 10 s", 10, 100, &PlayerRepository::seekPreview, 0},
        {"back at 7 s goes to the start", 7, 100, &PlayerRepository::seekPreview, 0},
    };
    for (const Case &c : cases) {
        FakeEngine engine;
        engine.m_position = c.position;
        engine.m_duration = c.duration;
        (m_repo.*c.step)(engine);
        // Fatal, because first() on an empty list is not allowed.
        ASSERT_EQ(engine.seeks.size(), 1) << c.name;
        EXPECT_DOUBLE_EQ(engine.seeks.first(), c.expected) << c.name;
    }

    FakeEngine engine;
    engine.m_volume = 130;
    m_repo.volumUp(engine);
    // Set by hand, since the fake does not apply the 140 it was just asked for. The steps are 10
    // each way, and going up from 130 is not capped at 100.
    engine.m_volume = 40;
    m_repo.volumDown(engine);
    EXPECT_EQ(engine.volumes, (QList<double>{140, 30}));
}

// Follows a track choice from the filter through the dialog to the callback, including the case
// where there is nothing to choose.
TEST_F(PlayerRepositoryTest, TrackChoices)
{
    const MediaTrack autoTrack{"auto", "", ""};
    const MediaTrack noTrack{"no", "", ""};
    const MediaTrack titled{"1", "Director", ""};
    const MediaTrack lang{"2", "", "ger"};
    const MediaTrack bare{"3", "", ""};
    // A track needs a title or a language to be listed; "auto" and "no" stay without either. The
    // order of the rest is kept.
    EXPECT_EQ(PlayerRepository::filterTracks({autoTrack, noTrack, bare, titled, lang}),
              (MediaTrackList{autoTrack, noTrack, titled, lang}));
    EXPECT_EQ(PlayerRepository::filterTracks({bare}), MediaTrackList{});
    // "auto" and "no" alone are no real choice, so they do not count.
    EXPECT_FALSE(PlayerRepository::hasChoosableTracks({autoTrack, noTrack}));
    EXPECT_TRUE(PlayerRepository::hasChoosableTracks({autoTrack, lang}));

    RecordingUi ui;
    // The fixture registers just the storage; the toasts below go through UtilRepository to this
    // delegate.
    ServiceRegistry::instance().registerLazySingleton<UtilRepository>([] { return new UtilRepository; });
    locator<UtilRepository>().setUiDelegate(&ui);
    QStringList titles;
    MediaTrackList shown;
    // Starts at -2 so that the -1 expected for an unknown track cannot be mistaken for a presenter
    // that was not called.
    int shownIndex = -2;
    m_repo.setTrackDialogPresenter([&](QObject *, const QString &title, const MediaTrackList &tracks, int index,
                                       std::function<void(const MediaTrack &)> chosen) {
        titles.append(title);
        shown = tracks;
        shownIndex = index;
        // Plays the user and picks the last entry at once, which lets the test check picked right
        // after the call.
        chosen(tracks.last());
    });
    FakeEngine engine;
    QList<MediaTrack> picked;
    auto onChosen = [&](const MediaTrack &track) { picked.append(track); };

    // The filter drops the bare track, which leaves "auto" and "no"; so this list and the empty
    // audio list below both end in a toast, and no dialog opens.
    engine.m_subs = {autoTrack, noTrack, bare};
    m_repo.setSubtitle(nullptr, engine, onChosen);
    engine.m_audio = {};
    m_repo.setAutioTrack(nullptr, engine, onChosen);
    EXPECT_EQ(ui.toasts, (QStringList{"No subtitle or not loading yet", "No audio tracks or not loading yet"}));
    EXPECT_TRUE(titles.isEmpty());

    engine.m_subs = {autoTrack, noTrack, bare, lang};
    engine.m_currentSub = QStringLiteral("2");
    m_repo.setSubtitle(nullptr, engine, onChosen);
    EXPECT_EQ(titles, QStringList{"Subtitle Track"});
    EXPECT_EQ(shown, (MediaTrackList{autoTrack, noTrack, lang}));
    // The index counts in the filtered list: the track with id "2" is at 3 in the engine's list,
    // but at 2 once the bare track is gone.
    EXPECT_EQ(shownIndex, 2);
    engine.m_audio = {autoTrack, noTrack, titled};
    // No track has this id, so the dialog opens with no entry selected, index -1.
    engine.m_currentAudio = QStringLiteral("7");
    m_repo.setAutioTrack(nullptr, engine, onChosen);
    EXPECT_EQ(titles.last(), QStringLiteral("Audio Track"));
    EXPECT_EQ(shownIndex, -1);
    EXPECT_EQ(picked, (QList<MediaTrack>{lang, titled}));
}

} // namespace
