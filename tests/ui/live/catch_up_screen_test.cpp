/*
 * Drives the catch-up page with key events against guide data fetched from a demo server. Set-up
 * points the API address at that server, takes the first channel that has an archive and swaps the
 * real player for a bare page whose openings are counted. A test then calls open(), which pushes
 * the page and waits for its programmes before anything is checked. The player creator is shared
 * by the whole class CatchUpScreen, so it is installed before a test and removed after it.
 */
#include "live_test_env.h"

#include "demo_server.h"
#include "l10n/date_format.h"
#include "repositories/content/content_repository.h"
#include "shared/widgets/page.h"
#include "views/channels/catch_up_screen.h"

#include <QDateTime>
#include <QListView>

namespace {

class CatchUpScreenTest : public LiveTestBase
{
protected:
    void SetUp() override
    {
        LiveTestBase::SetUp();
        ASSERT_TRUE(m_server.isRunning()) << m_server.errorText().toStdString();
        // Must come after the base set-up, which points the same address at a port where nothing
        // listens.
        AppValues::xtreamApiUrl = m_server.xtreamHost() + QStringLiteral("/player_api.php?username=demo&password=demo");
        const ChannelModelList channels = testsupport::await(locator<ContentRepository>().getChannels());
        for (const auto &channel : channels) {
            if (channel->tvArchive) {
                m_channel = channel;
                break;
            }
        }
        ASSERT_TRUE(m_channel);
        CatchUpScreen::setPlayerCreator([this](const ChannelModelPtr &channel) -> Page * {
            ++playersOpened;
            EXPECT_EQ(channel, m_channel);
            m_player = new Page();
            return m_player;
        });
    }

    void TearDown() override
    {
        // The creator captured this fixture, and googletest builds a new fixture for every test,
        // so a creator left behind would point at a destroyed object.
        CatchUpScreen::setPlayerCreator({});
        LiveTestBase::TearDown();
    }

    CatchUpScreen *open()
    {
        auto *page = new CatchUpScreen(m_channel);
        m_nav->push(page);
        // ASSERT_ macros return without a value and cannot be used in a function that returns a
        // pointer. A timeout is therefore recorded as a failure and the test carries on.
        EXPECT_TRUE(QTest::qWaitFor([&] { return page->programsLoaded(); }, 30000));
        return page;
    }

    void press(CatchUpScreen *, Qt::Key key) { typeKey(key); }

    // First row of the day's list whose archive flag is as asked; -1 when none.
    static int rowWithArchive(const CatchUpScreen *page, bool archive)
    {
        const ProgramModelList &list = page->dayPrograms();
        for (int i = 0; i < list.size(); ++i) {
            if (list[i]->hasArchive == archive)
                return i;
        }
        return -1;
    }

    DemoServer m_server;
    ChannelModelPtr m_channel;
    // Turns null by itself when the page is destroyed.
    QPointer<Page> m_player;
    int playersOpened = 0;
};

} // namespace

TEST_F(CatchUpScreenTest, GuideDaysWithTodaySelectedAndTheKeys)
{
    CatchUpScreen *page = open();
    ASSERT_GE(page->days().size(), 3);
    const QString today = formatDate(QDateTime::currentDateTime(), u"yyyy-MM-dd");
    ASSERT_TRUE(page->days().contains(today));
    EXPECT_EQ(page->days()[page->selectedDay()], today);
    EXPECT_TRUE(page->isDayPaneActive());
    ASSERT_FALSE(page->dayPrograms().isEmpty());
    // The bloc's state is expected to hold the programmes of the selected day, not those of the
    // whole guide.
    EXPECT_EQ(bloc().state().programs->size(), page->dayPrograms().size());

    const int todayIndex = page->selectedDay();
    press(page, Qt::Key_Up);
    EXPECT_EQ(page->selectedDay(), todayIndex - 1);
    press(page, Qt::Key_Down);
    EXPECT_EQ(page->selectedDay(), todayIndex);
    // Right with no programme selected selects the first one.
    press(page, Qt::Key_Right);
    EXPECT_FALSE(page->isDayPaneActive());
    EXPECT_EQ(page->selectedProgram(), 0);
    press(page, Qt::Key_Down);
    EXPECT_EQ(page->selectedProgram(), 1);
    press(page, Qt::Key_Tab); // back to the days
    EXPECT_TRUE(page->isDayPaneActive());
    EXPECT_EQ(page->selectedDay(), todayIndex);
    // Choosing a day resets the programme selection.
    EXPECT_EQ(page->selectedProgram(), -1);
}

TEST_F(CatchUpScreenTest, ProgrammeWithoutArchiveShowsAToastAndPlaysNothing)
{
    CatchUpScreen *page = open();
    // The days ahead have no archive.
    page->selectDay(int(page->days().size()) - 1);
    const int row = rowWithArchive(page, false);
    ASSERT_GE(row, 0);
    page->playProgram(row);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !env.ui.toasts.isEmpty(); }, 10000));
    EXPECT_EQ(env.ui.toasts.last(), QStringLiteral("Unavailable to play the program"));
    EXPECT_EQ(playersOpened, 0);
}

TEST_F(CatchUpScreenTest, RepeatedEnterOpensThePlayerOnce)
{
    CatchUpScreen *page = open();
    int row = rowWithArchive(page, true);
    // The day selected on opening may have no archived programme, so days are tried from the first
    // on until a row is found. The day that gave the row stays selected.
    for (int day = 0; row < 0 && day < page->days().size(); ++day) {
        page->selectDay(day);
        row = rowWithArchive(page, true);
    }
    ASSERT_GE(row, 0) << "the demo channel has archived programmes";
    page->selectProgram(row);
    for (int i = 0; i < 4; ++i)
        press(page, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return playersOpened > 0; }, 10000));
    // A surplus player could still appear after the first one, so events run a little longer
    // before the count is checked.
    testsupport::spin(200);
    EXPECT_EQ(playersOpened, 1);
    EXPECT_EQ(bloc().state().selectedProgramIndex, row);
    EXPECT_FALSE(page->navigationAllowed());
    m_player->closePage();
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->navigationAllowed(); }, 10000));
}

TEST_F(CatchUpScreenTest, FailedGuideLeavesEmptyLists)
{
    // Replaces the demo server's address before the page opens. open() still waits for
    // programsLoaded(), so a failed request has to end the loading too.
    AppValues::xtreamApiUrl = QStringLiteral("http://127.0.0.1:9/player_api.php?username=u&password=p");
    CatchUpScreen *page = open();
    EXPECT_TRUE(page->days().isEmpty());
    EXPECT_TRUE(page->dayPrograms().isEmpty());
    // With both lists empty, Enter and Down have no row to act on and must neither crash nor open
    // a player.
    press(page, Qt::Key_Return);
    press(page, Qt::Key_Down);
    EXPECT_EQ(playersOpened, 0);
}
