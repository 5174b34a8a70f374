/*
 * Checks the playlist grid, its action dialog and the form for adding or editing a playlist.
 * PlaylistsFixture fills the playlist state, then builds the grid on top of the base page, so
 * depth 1 means the grid has closed and 2 that nothing lies above it. Grid tests focus a tile and
 * press keys, while form tests push the form directly; both then compare the stack, the playlist
 * state and the requests the fake service recorded. Input goes to whichever widget has focus, so
 * focus is awaited before keys that depend on it.
 */
#include "setting_test_env.h"

#include "l10n/app_localizations.h"
#include "shared/widgets/app_dialogs.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/normal_input_widget.h"
#include "shared/widgets/text_btn.h"
#include "views/page_factory.h"
#include "views/playlist/edit_playlist_screen.h"
#include "views/playlist/playlist_screen.h"

#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

// The title comes from the id: "c" gives "List c", which a test below expects in the form's name
// field.
PlayListModelPtr playlist(const QString &id, const QString &url, bool demo = false, bool isProtected = false)
{
    auto p = std::make_shared<PlayListModel>();
    p->id = id;
    p->url = url;
    p->title = QStringLiteral("List ") + id;
    p->demo = demo;
    p->pinProtected = isProtected;
    return p;
}

struct PlaylistsFixture {
    // The member t is built before this body runs, so the services that locator looks up already
    // exist. Lists go in before the selection, which refers to one of them by id.
    explicit PlaylistsFixture(PlayListModelList lists, const QString &selected = QString())
    {
        locator<PlayListBloc>().updatePlayLists(lists);
        if (!selected.isEmpty())
            locator<PlayListBloc>().selectPlayList(selected, true);
        screen = new PlaylistScreen();
        t.nav->push(screen);
        screen->setFocus();
    }
    // Page creators are global. One set by a test may refer to that test's local variables, so it
    // must not remain for the next.
    ~PlaylistsFixture() { PageFactory::resetCreators(); }

    // Runs one of the action dialog's buttons for tile i: 0 Connect, 1 Edit, 2 Delete.
    void action(int tile, int button)
    {
        screen->focusTile(tile);
        // Return goes to the focused widget, so the tile must really have the focus before the key
        // is sent. A failed ASSERT leaves only action(), which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(QTest::qWaitFor([&] { return t.window->focusWidget() == screen->item(tile); }, 10000));
        t.press(Qt::Key_Return);
        auto *dialog = qobject_cast<AlertDialog *>(t.nav->top());
        ASSERT_NE(dialog, nullptr);
        const QList<NormalBtn *> buttons = dialog->findChildren<NormalBtn *>();
        // The button index relies on the order of the dialog's children; this check keeps 0 to 2
        // within range.
        ASSERT_EQ(buttons.size(), 3);
        buttons[button]->activate();
    }

    SettingTestEnv t;
    PlaylistScreen *screen = nullptr;
};

} // namespace

TEST(PlaylistsGrid, KeysWithFourPlaylists)
{
    PlaylistsFixture f({playlist("a", "u"), playlist("b", "u"), playlist("c", "u"), playlist("d", "u")});
    // Four playlists and the add tile make five, so the valid indexes are 0 to 4 and the add tile
    // is 4.
    ASSERT_EQ(f.screen->tileCount(), 5);
    EXPECT_EQ(f.screen->focusedIndex(), -1);
    // A row holds three tiles: Down from 1 gives 1 + 3 = 4, and Up from 4 gives 1. Down from 2
    // would give 5, past the last index, so focus stays at 2. Left at 0 and Right at 4 stay as
    // well, while Tab moves on from 3 to 4.
    const struct {
        int from;
        Qt::Key key;
        int to;
    } cases[] = {
        {-1, Qt::Key_Right, 0}, {1, Qt::Key_Down, 4}, {2, Qt::Key_Down, 2},
        {3, Qt::Key_Tab, 4},    {4, Qt::Key_Right, 4}, {0, Qt::Key_Left, 0}, {4, Qt::Key_Up, 1},
    };
    for (const auto &c : cases) {
        // A start of -1 means that no tile has focus. That row has to come first, since each row
        // leaves a tile focused.
        if (c.from >= 0) {
            f.screen->focusTile(c.from);
            ASSERT_TRUE(QTest::qWaitFor([&] { return f.t.window->focusWidget() == f.screen->item(c.from); }, 10000));
        }
        f.t.press(c.key);
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.t.window->focusWidget() == f.screen->item(c.to); }, 10000))
            << c.from << " key " << c.key;
        EXPECT_EQ(f.screen->focusedIndex(), c.to);
    }
    // Enter on the add tile opens the empty form.
    f.screen->focusTile(4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.t.window->focusWidget() == f.screen->item(4); }, 10000));
    f.t.press(Qt::Key_Return);
    auto *form = qobject_cast<EditPlaylistScreen *>(f.t.nav->top());
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->nameInput()->text().isEmpty());
}

TEST(PlaylistsGrid, DownFromNothingFocusedGoesToTheThirdTile)
{
    PlaylistsFixture f({playlist("a", "u"), playlist("b", "u"), playlist("c", "u"), playlist("d", "u")});
    // The target fits a step of one row from the index for no focus: -1 + 3 = 2.
    f.t.press(Qt::Key_Down);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.t.window->focusWidget() == f.screen->item(2); }, 10000));
}

TEST(PlaylistsGrid, ConnectedBadgeAndProtectedRows)
{
    PlaylistsFixture f({playlist("a", "http://x/a.m3u"), playlist("b", "http://x/b.m3u", false, true)}, "b");
    EXPECT_FALSE(f.screen->item(0)->isConnected());
    EXPECT_TRUE(f.screen->item(1)->isConnected());
    EXPECT_TRUE(f.screen->item(2)->isAddTile());
    // A new list from the playlist state redraws the grid.
    locator<PlayListBloc>().updatePlayLists({playlist("a", "u")});
    // One playlist and the add tile make two.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.screen->tileCount() == 2; }, 10000));
}

TEST(PlaylistsActions, ConnectOnTheConnectedPlaylistGoesStraightBack)
{
    PlaylistsFixture f({playlist("a", "http://x/a.m3u"), playlist("b", "http://x/b.m3u")}, "a");
    // Taken after the setup, so only requests caused by Connect can change the count.
    const int requestsBefore = f.t.service.server.requests.size();
    ASSERT_NO_FATAL_FAILURE(f.action(0, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.t.nav->depth() == 1; }, 10000));
    EXPECT_EQ(f.t.service.server.requests.size(), requestsBefore); // nothing reloaded
    EXPECT_EQ(locator<ContentBloc>().state().status, ContentProcessStatus::INIT);
}

TEST(PlaylistsActions, ConnectWaitsForTheActivation)
{
    PlaylistsFixture f({playlist("a", "http://127.0.0.1:9/none.m3u"), playlist("b", QString())}, "a");
    // The fake service belongs to f, so its address is unknown until f exists. Playlist "b"
    // therefore starts with an empty address and gets the real one here, before Connect needs it.
    locator<PlayListBloc>().updatePlayLists({playlist("a", "http://127.0.0.1:9/none.m3u"), playlist("b", f.t.service.m3uUrl())});
    ASSERT_NO_FATAL_FAILURE(f.action(1, 0));
    // Checked straight after the button: activation is still running, and the grid stays up,
    // marked as loading, until it is done.
    EXPECT_TRUE(f.screen->isLoading());
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.t.nav->depth() == 1; }, 30000));
    EXPECT_EQ(locator<PlayListBloc>().state().selectedPlaylistId, QStringLiteral("b"));
    EXPECT_EQ(locator<PlayListBloc>().state().status, PlayListProcessStatus::SELECTED);
}

TEST(PlaylistsActions, DemoAndProtectedPlaylistsCannotBeEdited)
{
    PlaylistsFixture f({playlist("a", "u", true), playlist("b", "u", false, true), playlist("c", "http://x/c.m3u")});
    for (int tile : {0, 1}) {
        ASSERT_NO_FATAL_FAILURE(f.action(tile, 1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.t.nav->top() == f.screen; }, 10000));
        // The base page and the grid make 2, so no form was pushed for the demo or the protected
        // playlist.
        EXPECT_EQ(f.t.nav->depth(), 2) << tile;
    }
    ASSERT_NO_FATAL_FAILURE(f.action(2, 1));
    auto *form = qobject_cast<EditPlaylistScreen *>(f.t.nav->top());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->nameInput()->text(), QStringLiteral("List c"));
    EXPECT_EQ(form->addressInput()->text(), QStringLiteral("http://x/c.m3u"));
    EXPECT_EQ(form->type(), EditPlaylistScreen::Type::General);
    EXPECT_EQ(form->submitButton()->label(), appLocalizations().text(u"str_update_playlist").toUpper());
}

TEST(PlaylistsActions, ProtectedPlaylistCanBeDeleted)
{
    PlaylistsFixture f({playlist("a", "u"), playlist("b", "u", false, true)}, "a");
    int splashes = 0;
    // Counts how often a splash page is requested and supplies a plain page for it.
    PageFactory::setCreator(PageKind::Splash, [&](const PageRoute &) {
        ++splashes;
        return new Page();
    });
    ASSERT_NO_FATAL_FAILURE(f.action(1, 2));
    auto *question = qobject_cast<YesNoDialog *>(f.t.nav->top());
    ASSERT_NE(question, nullptr);
    // Delete only asks; the playlist is removed after this answer. Protection blocks editing but
    // not deletion.
    question->answerYes();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.screen->tileCount() == 2; }, 30000));
    EXPECT_EQ(f.t.service.count(QStringLiteral("delete_playlist")), 1);
    EXPECT_EQ(splashes, 0); // one playlist is left
}

namespace {

// The form is given no playlist, so it adds a new one.
EditPlaylistScreen *openForm(SettingTestEnv &t)
{
    auto *form = new EditPlaylistScreen();
    t.nav->push(form);
    return form;
}

} // namespace

TEST(EditPlaylist, RequiredFieldsPerType)
{
    SettingTestEnv t;
    EditPlaylistScreen *form = openForm(t);
    // Nothing is red before the first submit.
    EXPECT_TRUE(form->nameInput()->isValid());
    QTest::mouseClick(form->xtreamTab(), Qt::LeftButton);
    EXPECT_EQ(form->type(), EditPlaylistScreen::Type::Xtream);
    EXPECT_TRUE(form->usernameInput()->isVisible());
    form->nameInput()->field()->setText(QStringLiteral("Mine"));
    form->addressInput()->field()->setText(QStringLiteral("http://tv.example:8080"));
    form->usernameInput()->field()->setText(QStringLiteral("user"));
    // Only the password is still empty, so it alone is marked, and one invalid field is enough to
    // hold back the request.
    QTest::mouseClick(form->submitButton(), Qt::LeftButton);
    EXPECT_TRUE(form->nameInput()->isValid());
    EXPECT_TRUE(form->usernameInput()->isValid());
    EXPECT_FALSE(form->passwordInput()->isValid());
    EXPECT_EQ(t.service.count(QStringLiteral("add_playlist")), 0);
    // Typing fixes the mark at once.
    form->passwordInput()->field()->setText(QStringLiteral("p"));
    EXPECT_TRUE(form->passwordInput()->isValid());
    // Back to the general type: the account row hides, its texts stay, the address goes alone.
    QTest::mouseClick(form->generalTab(), Qt::LeftButton);
    EXPECT_FALSE(form->usernameInput()->isVisible());
    EXPECT_EQ(form->usernameInput()->text(), QStringLiteral("user"));
    // The hidden account texts are kept but must not leak into the address while the general type
    // is chosen.
    EXPECT_EQ(form->playlistUrl(), QStringLiteral("http://tv.example:8080"));
    form->nameInput()->field()->clear();
    QTest::mouseClick(form->submitButton(), Qt::LeftButton);
    EXPECT_FALSE(form->nameInput()->isValid());
    EXPECT_EQ(t.service.count(QStringLiteral("add_playlist")), 0);
}

TEST(EditPlaylist, XtreamAccountIsSentWithEncodedCredentials)
{
    SettingTestEnv t;
    locator<PlayListBloc>().updatePlayLists({playlist("a", "http://x/a.m3u")});
    locator<PlayListBloc>().selectPlayList(QStringLiteral("a"), true);
    EditPlaylistScreen *form = openForm(t);
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.window->focusWidget() == form->nameInput()->field(); }, 10000));
    // Typed, as a user would: name, Enter, address, Enter, user, Enter, password, Enter submits.
    QTest::mouseClick(form->xtreamTab(), Qt::LeftButton);
    // Clicking the tab may move the focus, so it is put back on the name field; from there each
    // Return moves one field on, and the last one submits.
    form->nameInput()->field()->setFocus();
    t.type(QStringLiteral("Home TV"));
    t.press(Qt::Key_Return);
    t.type(QStringLiteral("http://tv.example:8080"));
    t.press(Qt::Key_Return);
    t.type(QStringLiteral("me&you"));
    t.press(Qt::Key_Return);
    t.type(QStringLiteral("p#ss 1"));
    t.press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.nav->depth() == 1; }, 30000));
    const QJsonObject sent = t.service.lastPayload(QStringLiteral("add_playlist"));
    // The account goes into the query, where a raw & would start another parameter and a raw #
    // would end the query. So "me&you" becomes me%26you, and "p#ss 1" becomes p%23ss%201.
    EXPECT_EQ(sent.value(QLatin1String("playlist_url")).toString(),
              QStringLiteral("http://tv.example:8080/get.php?username=me%26you&password=p%23ss%201"));
    EXPECT_EQ(sent.value(QLatin1String("playlist_type")).toString(), QStringLiteral("xc"));
    // An empty id marks a new playlist; an update would carry the id of the existing one.
    EXPECT_EQ(sent.value(QLatin1String("playlist_id")).toString(), QString());
    EXPECT_EQ(sent.value(QLatin1String("playlist_name")).toString(), QStringLiteral("Home TV"));
    // One playlist was there before, so the saved one makes two and stands at the end.
    const auto &lists = *locator<PlayListBloc>().state().playlists;
    ASSERT_EQ(lists.size(), 2);
    EXPECT_EQ(lists.last()->title, QStringLiteral("Home TV"));
}

TEST(EditPlaylist, FailureKeepsTheForm)
{
    SettingTestEnv t;
    // Set before submitting, so the add request is answered with a server error.
    t.service.addStatus = 500;
    EditPlaylistScreen *form = openForm(t);
    form->nameInput()->field()->setText(QStringLiteral("Mine"));
    form->addressInput()->field()->setText(QStringLiteral("http://x/list.m3u"));
    QTest::mouseClick(form->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return t.service.count(QStringLiteral("add_playlist")) == 1; }));
    // The count above shows only that the request arrived. This pause gives the form time to
    // handle the failed reply, so that a form closing by mistake would be noticed.
    testsupport::spin(100);
    EXPECT_EQ(t.nav->top(), form);
    EXPECT_EQ(form->nameInput()->text(), QStringLiteral("Mine"));
}
