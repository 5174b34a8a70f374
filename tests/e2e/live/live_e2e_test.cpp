// Live TV and catch-up from the home screen, against the stand-in provider, with the real
// pages, the real engine and the real user-interface services. Waits on events only.

#include "home_window_test.h"

#include "blocs/content/content_bloc.h"
#include "demo_server.h"
#include "platform/media/mpv_player.h"
#include "shared/widgets/app_dialogs.h"
#include "shared/widgets/background_widget.h"
#include "shared/widgets/navigator.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/text_btn.h"
#include "views/app/app_ui_delegate.h"
#include "views/channels/catch_up_screen.h"
#include "views/channels/channel_list_models.h"
#include "views/channels/channel_player.h"
#include "views/widgets/player_control_bar.h"
#include "views/channels/channels_screen.h"
#include "views/contents_screen/contents_screen.h"
#include "views/home_screen/home_screen.h"
#include "views/reply/reply_screen.h"
#include "views/setting/pin_code_widget.h"
#include "shared/widgets/normal_input_widget.h"
#include "repositories/util/util_repository.h"

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class LiveEndToEnd : public HomeWindowTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.isRunning()) << m_server.errorText().toStdString();
        AppValues::m3uMode = false;
        AppValues::xtreamHost = m_server.xtreamHost();
        AppValues::xtreamUsername = m_server.xtreamUser();
        AppValues::xtreamPassword = m_server.xtreamPassword();
        AppValues::xtreamApiUrl = m_server.xtreamHost() + QStringLiteral("/player_api.php?username=demo&password=demo");
        env.openDataBox(QStringLiteral("p1"));
        ContentBloc &bloc = locator<ContentBloc>();
        testsupport::await(bloc.loadContents());
        ASSERT_TRUE(waitUntil([&] { return bloc.state().status == ContentProcessStatus::LOADED; }, kLong));
        ASSERT_FALSE(bloc.state().channels.isEmpty());

        showHome();
    }

    void TearDown() override
    {
        closeHome();
        MpvPlayer::waitForDisposals();
    }

    DemoServer m_server;
    DeviceTestEnv env;
};

} // namespace

TEST_F(LiveEndToEnd, HomeLiveTvCategoryChannelPreviewFullWindowZapAndBack)
{
    m_home->activate(HomeScreen::LiveTv);
    auto *shell = waitTop<ContentsScreen>();
    ASSERT_NE(shell, nullptr);
    auto *channels = qobject_cast<ChannelsScreen *>(shell->body());
    ASSERT_NE(channels, nullptr);
    ASSERT_EQ(channels->categoryIndex(), 1) << "'all' first";

    // Down twice: favourites, then the provider's first category.
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    ASSERT_EQ(channels->categoryIndex(), 3);
    const QString categoryId = channels->selectedCategory()->id;
    ASSERT_FALSE(channels->channels().isEmpty());
    for (const auto &channel : channels->channels())
        EXPECT_EQ(channel->categoryId.toString(), categoryId);

    // Right previews the category's first channel; the shared engine plays it.
    press(Qt::Key_Right);
    const ChannelModelPtr first = channels->channels().first();
    ASSERT_EQ(channels->selectedChannel(), first);
    PlayerEngine *engine = shell->player();
    EXPECT_TRUE(waitUntil([&] { return engine->playing(); }, kLong));
    EXPECT_TRUE(engine->currentUrl().endsWith(QStringLiteral("/") + first->id.toString() + QStringLiteral(".ts")))
        << engine->currentUrl().toStdString();
    EXPECT_FALSE(channels->isFullWindow());

    // Enter plays it full-window without reopening the stream.
    const int opens = channels->channelPlayer()->openCount();
    // Enter with the focus outside the page only brings it back: wait for it to arrive.
    const auto focusInside = [&] {
        QWidget *focus = QApplication::focusWidget();
        return focus && (focus == channels || channels->isAncestorOf(focus));
    };
    ASSERT_TRUE(waitUntil(focusInside, 10000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
    press(Qt::Key_Return);
    ASSERT_TRUE(channels->isFullWindow());
    EXPECT_TRUE(shell->isBarHidden());
    EXPECT_EQ(channels->channelPlayer()->openCount(), opens);
    EXPECT_TRUE(env.items("watched-channels").contains(first->id.toString()));

    // The control bar's next zaps to the neighbour.
    ASSERT_GE(channels->channels().size(), 2);
    const ChannelModelPtr second = channels->channels()[1];
    channels->channelPlayer()->skip(true);
    EXPECT_EQ(channels->selectedChannel(), second);
    EXPECT_TRUE(waitUntil([&] {
        return engine->playing() && engine->currentUrl().endsWith(QStringLiteral("/") + second->id.toString() + QStringLiteral(".ts"));
    }, kLong));

    // Escape leaves full-window, a second Escape leaves Live TV.
    press(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !channels->isFullWindow(); }, 10000));
    EXPECT_FALSE(shell->isBarHidden());
    press(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return m_nav->top() == m_home; }, 10000));
    EXPECT_EQ(locator<ContentBloc>().state().selectedChannelCategoryIndex, -1);
}

TEST_F(LiveEndToEnd, HomeCatchUpCategoryChannelPastProgrammePlaysThroughTimeshift)
{
    m_home->activate(HomeScreen::CatchUp);
    auto *reply = waitTop<ReplyScreen>();
    ASSERT_NE(reply, nullptr);
    ASSERT_FALSE(reply->categories().isEmpty());
    press(Qt::Key_Right);
    ASSERT_EQ(reply->focusedIndex(), 0);
    press(Qt::Key_Return);
    auto *channelsPage = waitTop<ReplyChannelScreen>();
    ASSERT_NE(channelsPage, nullptr);
    ASSERT_FALSE(channelsPage->channels().isEmpty());
    for (const auto &channel : channelsPage->channels())
        EXPECT_TRUE(channel->tvArchive);
    press(Qt::Key_Right);
    press(Qt::Key_Return);
    auto *catchUp = waitTop<CatchUpScreen>();
    ASSERT_NE(catchUp, nullptr);
    ASSERT_TRUE(waitUntil([&] { return catchUp->programsLoaded(); }, kLong));

    // A past day holds archived programmes: choose it with the keys, then the first archived one.
    press(Qt::Key_Up);
    int row = -1;
    for (int i = 0; i < catchUp->dayPrograms().size() && row < 0; ++i) {
        if (catchUp->dayPrograms()[i]->hasArchive)
            row = i;
    }
    ASSERT_GE(row, 0);
    press(Qt::Key_Right);
    for (int i = 0; i < row; ++i)
        press(Qt::Key_Down);
    ASSERT_EQ(catchUp->selectedProgram(), row);
    press(Qt::Key_Return);
    press(Qt::Key_Return); // a second Enter opens nothing more

    ChannelPlayer *player = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return m_nav->top() != catchUp && (player = m_nav->top()->findChild<ChannelPlayer *>()) != nullptr;
    }, kLong));
    const int depth = m_nav->depth();
    EXPECT_TRUE(player->ownsEngine());
    // Framed like every page: the window's title bar stays reachable over the recording.
    const TitleBar *titleBar = m_nav->top()->findChild<TitleBar *>();
    ASSERT_NE(titleBar, nullptr);
    EXPECT_TRUE(titleBar->isVisible());
    EXPECT_TRUE(waitUntil([&] { return player->engine() && player->engine()->playing(); }, kLong));
    EXPECT_TRUE(player->engine()->currentUrl().contains(QStringLiteral("/streaming/timeshift.php")))
        << player->engine()->currentUrl().toStdString();
    testsupport::spin(300);
    EXPECT_EQ(m_nav->depth(), depth);

    // Leaving a recording asks first; "Yes" closes the player and releases its engine.
    press(Qt::Key_Escape);
    YesNoDialog *question = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (question = qobject_cast<YesNoDialog *>(m_nav->top())) != nullptr; }, 10000));
    QTest::mouseClick(question->yesButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return m_nav->top() == catchUp; }, 10000));
}

TEST_F(LiveEndToEnd, AdultCategoryAsksThePinOnceForItsChannels)
{
    m_home->activate(HomeScreen::LiveTv);
    auto *shell = waitTop<ContentsScreen>();
    ASSERT_NE(shell, nullptr);
    auto *channels = qobject_cast<ChannelsScreen *>(shell->body());
    ASSERT_NE(channels, nullptr);
    const int last = int(channels->categories().size()) - 1;
    ASSERT_TRUE(UtilRepository::isAdult(channels->categories()[last]->title)) << "the stand-in's last category";
    while (channels->categoryIndex() < last - 1)
        press(Qt::Key_Down);

    // Down onto the adult category opens the PIN prompt; a wrong PIN keeps it open.
    press(Qt::Key_Down);
    PinCodeWidget *pin = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (pin = m_nav->top()->findChild<PinCodeWidget *>()) != nullptr; }, 10000));
    EXPECT_EQ(channels->categoryIndex(), last - 1);
    QTest::keyClicks(pin->input()->field(), QStringLiteral("1111"));
    QTest::keyClick(pin->input()->field(), Qt::Key_Return);
    testsupport::spin(200);
    ASSERT_TRUE(m_nav->top()->findChild<PinCodeWidget *>() != nullptr);
    EXPECT_EQ(channels->categoryIndex(), last - 1);
    QTest::keyClicks(pin->input()->field(), QStringLiteral("7391"));
    QTest::keyClick(pin->input()->field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return m_nav->top() == shell && channels->categoryIndex() == last; }, 10000));

    // Its channels open without another prompt.
    testsupport::spin(200);
    press(Qt::Key_Right);
    press(Qt::Key_Down);
    EXPECT_EQ(m_nav->top(), shell);
    EXPECT_EQ(channels->channelIndex(), 1);
    EXPECT_TRUE(UtilRepository::isAdult(channels->selectedChannel()->title.toString()));
}

TEST_F(LiveEndToEnd, FullWindowIsLeftAndEnteredAgainByKeysAndTheBackButton)
{
    // Home: an arrow puts the keys on the tiles (the focus check), Left back to Live TV.
    press(Qt::Key_Right);
    press(Qt::Key_Left);
    press(Qt::Key_Return);
    auto *shell = waitTop<ContentsScreen>();
    ASSERT_NE(shell, nullptr);
    auto *channels = qobject_cast<ChannelsScreen *>(shell->body());
    ASSERT_NE(channels, nullptr);
    // A click on the selected "all" row puts the keys on the lists.
    QListView *categories = channels->categoryList();
    QTest::mouseClick(categories->viewport(), Qt::LeftButton, {},
                      categories->visualRect(categories->model()->index(1, 0)).center());
    ASSERT_TRUE(waitUntil([&] { return m_window->focusWidget() == categories; }, 10000));
    ASSERT_GE(channels->channels().size(), 4);
    PlayerEngine *engine = shell->player();
    const auto plays = [&](const ChannelModelPtr &channel) {
        return waitUntil([&] {
            return engine->playing()
                && engine->currentUrl().endsWith(QStringLiteral("/") + channel->id.toString() + QStringLiteral(".ts"));
        }, kLong);
    };

    // Right enters the channel list: the previewed first channel plays full-window at once.
    press(Qt::Key_Right);
    ASSERT_TRUE(channels->isFullWindow());
    ASSERT_TRUE(plays(channels->channels()[0]));

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(channels->isFullWindow());
        EXPECT_TRUE(shell->isBarHidden());
        // Leave by Escape, or by the bar's back button as the pointer finds it.
        if (round % 2 == 0) {
            press(Qt::Key_Escape);
        } else {
            auto *bar = channels->channelPlayer()->controlBar();
            QTest::mouseMove(bar, bar->rect().center());
            ASSERT_TRUE(waitUntil([&] { return bar->controlsVisible(); }, 10000));
            auto *back = bar->findChild<BackBtn *>();
            ASSERT_NE(back, nullptr);
            ASSERT_TRUE(waitUntil([&] { return back->isVisible(); }, 10000));
            QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
        }
        ASSERT_TRUE(waitUntil([&] { return !channels->isFullWindow(); }, 10000)) << "full window cannot be left";
        EXPECT_FALSE(shell->isBarHidden());
        // The keys are on the channel list, on the channel that played.
        const int played = channels->channelIndex();
        ASSERT_EQ(channels->channels()[played], channels->selectedChannel());
        // The window's focus widget: the video view may have taken the window's activation.
        ASSERT_TRUE(waitUntil([&] { return m_window->focusWidget() == channels->channelList(); }, 10000))
            << (m_window->focusWidget() ? m_window->focusWidget()->metaObject()->className() : "no focus");
        EXPECT_EQ(channels->channelList()->currentIndex().row(), played);

        // Down zaps the preview to the next channel, Up back and Down again; Enter plays it full-window.
        press(Qt::Key_Down);
        ASSERT_EQ(channels->selectedChannel(), channels->channels()[played + 1]);
        EXPECT_FALSE(channels->isFullWindow());
        EXPECT_TRUE(plays(channels->channels()[played + 1]));
        press(Qt::Key_Up);
        ASSERT_EQ(channels->selectedChannel(), channels->channels()[played]);
        press(Qt::Key_Down);
        ASSERT_EQ(channels->selectedChannel(), channels->channels()[played + 1]);
        press(Qt::Key_Return);
        ASSERT_TRUE(channels->isFullWindow());
    }

    // Out of full window, Escape leaves Live TV for the home screen.
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !channels->isFullWindow(); }, 10000));
    press(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return m_nav->top() == m_home; }, 10000));
}
