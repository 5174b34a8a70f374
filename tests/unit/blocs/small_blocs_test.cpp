/*
 * Drives the notification, theme, language, playlist and user blocs through the locator and checks
 * both the states they publish and what they leave in core storage. Tests seed env's storage, call
 * one bloc, then read the bloc's state and env.core(). Steps that finish later are awaited with
 * waitUntil, while the others are asserted straight after the call, so those assertions also
 * require the call to be synchronous. Where the order of states matters, a StateRecorder is
 * connected just before the calls whose states count.
 */
#include "../playlist/device_test_env.h"
#include "l10n/app_localizations.h"
#include "state_recorder.h"

#include <gtest/gtest.h>

namespace {

NotificationModelPtr notification(const QString &id)
{
    auto n = std::make_shared<NotificationModel>();
    n->id = id;
    return n;
}

// The image address is derived from the id, so theme("t2", ...) ends in t2.png, which the
// selection test compares with the applied and the stored image.
ThemeModelPtr theme(const QString &id, const QString &color)
{
    auto t = std::make_shared<ThemeModel>();
    t->id = id;
    t->image = QStringLiteral("https://img.example/") + id + QStringLiteral(".png");
    t->dialogColor = color;
    return t;
}

class SmallBlocsTest : public ::testing::Test
{
protected:
    DeviceTestEnv env;
};

TEST_F(SmallBlocsTest, ReadingANotificationRecordsItOnceAndDropsIt)
{
    NotificationBloc &bloc = locator<NotificationBloc>();
    env.storage().saveCoreData("read-notifications", "old");
    // The list is delivered before the recorder connects, so the four states counted below come
    // from the two reads alone.
    bloc.updateNotifications({notification("a"), notification("b")});
    StateRecorder<NotificationBloc, NotificationState> recorder(bloc);

    bloc.read("a");
    ASSERT_TRUE(waitUntil([&] { return bloc.state().status == NotiProcessStatus::READ; }));
    // "a" has already left the list, yet the bloc still publishes SELECT and READ. The wait counts
    // states because the status may still be READ from the first call.
    bloc.read("a");
    ASSERT_TRUE(waitUntil([&] { return recorder.states.size() == 4; }));
    EXPECT_EQ(env.core("read-notifications"), QStringLiteral("old,a"));
    ASSERT_EQ(bloc.state().notifications->size(), 1);
    EXPECT_EQ(bloc.state().notifications->first()->id, QStringLiteral("b"));
    EXPECT_EQ(recorder.statuses<NotiProcessStatus>(),
              (QList<NotiProcessStatus>{NotiProcessStatus::SELECT, NotiProcessStatus::READ, NotiProcessStatus::SELECT,
                                        NotiProcessStatus::READ}));

    // Only "b" is left unread, so its id alone is appended: "old,a" becomes "old,a,b".
    bloc.readAll();
    ASSERT_TRUE(waitUntil([&] { return bloc.state().status == NotiProcessStatus::READ_ALL; }));
    EXPECT_EQ(env.core("read-notifications"), QStringLiteral("old,a,b"));
    EXPECT_TRUE(bloc.state().notifications->isEmpty());
}

TEST_F(SmallBlocsTest, ReadingAllBeforeAnyListArrivedKeepsTheStoredList)
{
    NotificationBloc &bloc = locator<NotificationBloc>();
    env.storage().saveCoreData("read-notifications", "x,y");
    // No list was delivered, so there are no ids to append. The stored text must survive, and the
    // state must end with an empty list rather than with no list at all.
    bloc.readAll();
    ASSERT_TRUE(waitUntil([&] { return bloc.state().status == NotiProcessStatus::READ_ALL; }));
    EXPECT_EQ(env.core("read-notifications"), QStringLiteral("x,y"));
    ASSERT_TRUE(bloc.state().notifications.has_value());
    EXPECT_TRUE(bloc.state().notifications->isEmpty());

    testsupport::await(locator<UtilRepository>().readNoti(false, QString())); // nothing to record
    EXPECT_EQ(env.core("read-notifications"), QStringLiteral("x,y"));
}

TEST_F(SmallBlocsTest, ThemesFallBackToTheFirstAndApplyOnlyOnSelection)
{
    ThemeBloc &bloc = locator<ThemeBloc>();
    env.storage().saveCoreData("theme-current-id", "withdrawn");
    // A known colour is set first so that the check after loading can prove that falling back to
    // t1 did not apply its #112233.
    AppConstants::MODAL_COLOR = QColor::fromRgba(0xFF548692);
    bloc.loadThemes({theme("t1", "#112233"), theme("t2", "80445566")});
    ASSERT_TRUE(waitUntil([&] { return bloc.state().status == ThemeProcessStatus::LOADED; }));
    EXPECT_EQ(bloc.state().currentThemeId, QStringLiteral("t1"));
    EXPECT_EQ(AppConstants::MODAL_COLOR.rgba(), 0xFF548692u);

    // Everything is asserted without waiting. The colour text has eight digits, so its first two
    // are the alpha (0x80), and it is stored exactly as the theme supplied it.
    bloc.selectTheme("t2");
    EXPECT_EQ(bloc.state().status, ThemeProcessStatus::SELECTED);
    EXPECT_EQ(bloc.state().currentThemeId, QStringLiteral("t2"));
    EXPECT_EQ(AppConstants::MODAL_COLOR.rgba(), 0x80445566u);
    EXPECT_EQ(AppValues::themeImage, QStringLiteral("https://img.example/t2.png"));
    EXPECT_EQ(env.core("theme-current-id"), QStringLiteral("t2"));
    EXPECT_EQ(env.core("theme-current-modal-color"), QStringLiteral("80445566"));
    EXPECT_EQ(env.core("theme-current-image"), QStringLiteral("https://img.example/t2.png"));

    // the stored id is kept when offered; an unknown selection stops after SELECT
    bloc.loadThemes({theme("t1", ""), theme("t2", "")});
    // The status was SELECTED before this load, so LOADED can only come from the new list.
    ASSERT_TRUE(waitUntil([&] { return bloc.state().status == ThemeProcessStatus::LOADED; }));
    EXPECT_EQ(bloc.state().currentThemeId, QStringLiteral("t2"));
    bloc.selectTheme("nope");
    EXPECT_EQ(bloc.state().status, ThemeProcessStatus::SELECT);
    EXPECT_EQ(env.core("theme-current-id"), QStringLiteral("t2"));

    // An empty list never reaches LOADED. Spinning first gives a late state change the chance to
    // show up before the status is checked.
    bloc.loadThemes({});
    testsupport::spin(30);
    EXPECT_EQ(bloc.state().status, ThemeProcessStatus::LOADING);
}

TEST(StringToColor, DialogColourTexts)
{
    // Six digits get alpha FF, eight digits bring their own alpha first, and '#' is optional. All
    // other texts give the default 0xFF548692. "-12345" and "0x1234" have the right length of six
    // and would pass a lenient number parser, so each character has to be a hex digit.
    const struct {
        const char *text;
        QRgb expected;
    } cases[] = {
        {"", 0xFF548692},          {"#112233", 0xFF112233}, {"112233", 0xFF112233}, {"80112233", 0x80112233},
        {"#80112233", 0x80112233}, {"xyz", 0xFF548692},     {"#1122334455", 0xFF548692},
        {"-12345", 0xFF548692},    {"0x1234", 0xFF548692},  {" 112233", 0xFF548692},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UtilRepository::stringToColor(QString::fromLatin1(c.text)).rgba(), c.expected) << c.text;
}

TEST_F(SmallBlocsTest, LanguageCodesAreStoredAndPublishedInSmallLetters)
{
    LocalizationBloc &bloc = locator<LocalizationBloc>();
    StateRecorder<LocalizationBloc, LocalizationState> recorder(bloc);
    bloc.selectLanguage("DE");
    EXPECT_EQ(recorder.statuses<LocalizationProcessStatus>(),
              (QList<LocalizationProcessStatus>{LocalizationProcessStatus::SELECT, LocalizationProcessStatus::SELECTED}));
    EXPECT_EQ(bloc.state().selectedCode, QStringLiteral("de"));
    EXPECT_EQ(env.core("language-code"), QStringLiteral("de"));
    EXPECT_EQ(appLocalizations().languageCode(), QStringLiteral("de"));
    // appLocalizations() is a free function outside env, so the test ends on "en" instead of
    // leaving "de" to later tests.
    bloc.selectLanguage("en");
}

TEST_F(SmallBlocsTest, RecordingTheActivePlaylistDoesNotActivateAgain)
{
    PlayListBloc &bloc = locator<PlayListBloc>();
    auto p = std::make_shared<PlayListModel>();
    p->id = QStringLiteral("p1");
    bloc.updatePlayLists({p});
    // With true as second argument the playlist only becomes the selected one. An activation would
    // show as a value under recent-playlist-id.
    bloc.selectPlayList("p1", true);
    EXPECT_EQ(bloc.state().status, PlayListProcessStatus::SELECTED);
    EXPECT_EQ(bloc.state().selectedPlaylistId, QStringLiteral("p1"));
    EXPECT_TRUE(env.core("recent-playlist-id").isEmpty()); // no activation ran
}

TEST_F(SmallBlocsTest, ExpiryUpdatePublishesBothSteps)
{
    UserBloc &bloc = locator<UserBloc>();
    StateRecorder<UserBloc, UserState> recorder(bloc);
    // The first state still carries the old, empty expiry and only the second has the new one. The
    // recorder keeps copies, so the first can be checked after the second has arrived.
    bloc.updateExpired("1767225600");
    ASSERT_TRUE(waitUntil([&] { return bloc.state().status == UserProcessStatus::EXPIRE_UPDATED; }));
    ASSERT_EQ(recorder.states.size(), 2);
    EXPECT_EQ(recorder.states[0].status, UserProcessStatus::EXPIRE_UPDATE);
    EXPECT_TRUE(recorder.states[0].expireAt.isEmpty());
    EXPECT_EQ(recorder.states[1].expireAt, QStringLiteral("1767225600"));
}

} // namespace
