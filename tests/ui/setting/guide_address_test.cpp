// The guide address a person enters for the connected playlist on its edit form: typed, refused
// when it is not a web address, stored in the playlist's box and read by the next guide load,
// which fetches it instead of the playlist's own guide.

#include "setting_test_env.h"

#include "l10n/app_localizations.h"
#include "repositories/content/content_repository.h"
#include "repositories/content/guide_repository.h"
#include "shared/widgets/app_dialogs.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/normal_input_widget.h"
#include "shared/widgets/text_btn.h"
#include "views/playlist/edit_playlist_screen.h"
#include "views/playlist/playlist_screen.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <gtest/gtest.h>

namespace {

PlayListModelPtr playlist(const QString &id, const QString &url)
{
    auto p = std::make_shared<PlayListModel>();
    p->id = id;
    p->url = url;
    p->title = QStringLiteral("List ") + id;
    return p;
}

// One channel on air now, under the given title.
QByteArray guideXml(const QByteArray &title)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const auto time = [](qint64 t) {
        return QDateTime::fromSecsSinceEpoch(t, Qt::UTC).toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + " +0000";
    };
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n<channel id=\"news.tv\"><display-name>News</display-name></channel>\n"
           "<programme start=\"" + time(now - 600) + "\" stop=\"" + time(now + 600) + "\" channel=\"news.tv\"><title>"
        + title + "</title></programme>\n</tv>\n";
}

struct GuideAddressFixture {
    GuideAddressFixture()
    {
        t.env.openDataBox(QStringLiteral("a"));
        locator<PlayListBloc>().updatePlayLists({playlist("a", t.service.m3uUrl()), playlist("b", "http://x/b.m3u")});
        locator<PlayListBloc>().selectPlayList(QStringLiteral("a"), true);
        auto news = std::make_shared<ChannelModel>();
        news->id = QStringLiteral("1");
        news->title = QStringLiteral("News");
        news->tvgId = QStringLiteral("news.tv");
        channel = news;
        // The playlist names its own guide; nothing was entered yet.
        guide().prepare(QStringLiteral("a"), GuideRepository::enteredAddress(), {guides.baseUrl() + QStringLiteral("/own.xml")},
            {channel});
        screen = new PlaylistScreen();
        t.nav->push(screen);
        screen->setFocus();
    }
    ~GuideAddressFixture() { setAppLanguage(QStringLiteral("en")); }

    static GuideRepository &guide() { return locator<ContentRepository>().guide(); }
    QString onAir() const
    {
        const ProgramGuide now = guide().programsNow(*channel, QDateTime::currentSecsSinceEpoch());
        return now.currentProgram ? QString::fromUtf8(QByteArray::fromBase64(now.currentProgram->title.toLatin1())) : QString();
    }
    int fetched(const QString &path) const
    {
        int n = 0;
        for (const auto &request : guides.requests)
            n += request.path() == path ? 1 : 0;
        return n;
    }
    QString stored() const { return locator<StorageRepository>().getStringData(QStringLiteral("guide-url")); }

    // Edit on tile i, through the keys: focus the tile, Enter, then the dialog's second button.
    EditPlaylistScreen *edit(int tile)
    {
        screen->focusTile(tile);
        if (!QTest::qWaitFor([&] { return t.window->focusWidget() == screen->item(tile); }, 10000))
            return nullptr;
        t.press(Qt::Key_Return);
        auto *dialog = qobject_cast<AlertDialog *>(t.nav->top());
        if (!dialog)
            return nullptr;
        dialog->findChildren<NormalBtn *>().value(1)->activate();
        auto *form = qobject_cast<EditPlaylistScreen *>(t.nav->top());
        const bool focused = form && QTest::qWaitFor([&] { return t.window->focusWidget() == form->nameInput()->field(); }, 10000);
        return focused ? form : nullptr;
    }
    // Replaces the focused field's text the way a person does: select all, then type.
    void retype(const QString &text)
    {
        QTest::keyClick(t.window->focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(t.window->focusWidget(), Qt::Key_Backspace);
        t.type(text);
    }

    SettingTestEnv t;
    FakeHttpServer guides{[](const FakeHttpServer::Request &request) -> FakeHttpServer::Reply {
        if (request.path() == QLatin1String("/own.xml"))
            return {200, "text/xml", guideXml("Own News")};
        if (request.path() == QLatin1String("/mine.xml"))
            return {200, "text/xml", guideXml("My News")};
        return {404, "text/plain", "not found"};
    }};
    ChannelModelPtr channel;
    PlaylistScreen *screen = nullptr;
};

} // namespace

TEST(GuideAddress, EnteredAddressIsStoredAndReplacesThePlaylistGuide)
{
    GuideAddressFixture f;
    ASSERT_TRUE(waitUntil([&] { return f.onAir() == QStringLiteral("Own News"); }));
    EditPlaylistScreen *form = f.edit(0);
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->guideInput(), nullptr);
    EXPECT_TRUE(form->guideInput()->isVisible());
    EXPECT_EQ(form->guideInput()->text(), QString());
    EXPECT_EQ(form->guideInput()->field()->placeholderText(), appLocalizations().text(u"guide_url_hint"));

    // Name, Tab to the address, Tab to the guide address.
    f.t.press(Qt::Key_Tab);
    f.t.press(Qt::Key_Tab);
    ASSERT_EQ(f.t.window->focusWidget(), form->guideInput()->field());

    // Not a web address: refused with a message, nothing sent or stored.
    for (const QString &refused : {QStringLiteral("ftp://127.0.0.1/guide.xml"), QStringLiteral("guide.example/epg.xml"),
             QStringLiteral("file:///etc/passwd")}) {
        f.retype(refused);
        f.t.press(Qt::Key_Return);
        EXPECT_FALSE(form->guideInput()->isValid()) << refused.toStdString();
        EXPECT_TRUE(form->guideMessage()->isVisible()) << refused.toStdString();
        EXPECT_EQ(form->guideMessage()->text(), appLocalizations().text(u"guide_url_invalid"));
    }
    EXPECT_EQ(f.t.service.count(QStringLiteral("add_playlist")), 0);
    EXPECT_EQ(f.stored(), QString());

    // A web address clears the message as it is typed; Enter saves the form.
    const QString mine = f.guides.baseUrl() + QStringLiteral("/mine.xml");
    f.retype(mine);
    EXPECT_TRUE(form->guideInput()->isValid());
    EXPECT_FALSE(form->guideMessage()->isVisible());
    f.t.press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return f.t.nav->top() == f.screen; }));
    EXPECT_EQ(f.t.service.lastPayload(QStringLiteral("add_playlist")).value(QLatin1String("playlist_id")).toString(),
        QStringLiteral("a"));
    EXPECT_EQ(f.stored(), mine);
    // The guide now comes from the entered address.
    ASSERT_TRUE(waitUntil([&] { return f.onAir() == QStringLiteral("My News"); }));
    EXPECT_EQ(f.fetched(QStringLiteral("/mine.xml")), 1);

    // Emptied again: back to the playlist's own guide, which fails to download now. The cache
    // made from the entered address does not stand in for it.
    f.guides.setHandler([](const FakeHttpServer::Request &) { return FakeHttpServer::Reply{500, "text/plain", "down"}; });
    const int ownBefore = f.fetched(QStringLiteral("/own.xml"));
    form = f.edit(0);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->guideInput()->text(), mine);
    QTest::mouseClick(form->guideInput()->field(), Qt::LeftButton);
    ASSERT_EQ(f.t.window->focusWidget(), form->guideInput()->field());
    f.retype(QString());
    QTest::mouseClick(form->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f.t.nav->top() == f.screen; }));
    EXPECT_EQ(f.stored(), QString());
    ASSERT_TRUE(waitUntil([&] { return f.fetched(QStringLiteral("/own.xml")) == ownBefore + 1 && !f.guide().loading(); }));
    EXPECT_EQ(f.onAir(), QString());
}

TEST(GuideAddress, OfferedOnlyForTheConnectedPlaylistAsAnM3uAddress)
{
    GuideAddressFixture f;
    // Another playlist's box is not open here: its form has no guide address.
    EditPlaylistScreen *other = f.edit(1);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->guideInput(), nullptr);
    f.t.press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return f.t.nav->top() == f.screen; }));

    EditPlaylistScreen *form = f.edit(0);
    ASSERT_NE(form, nullptr);
    // Xtream Codes accounts have their provider's guide: the field hides and Tab passes it by.
    QTest::mouseClick(form->xtreamTab(), Qt::LeftButton);
    EXPECT_FALSE(form->guideInput()->isVisible());
    form->passwordInput()->field()->setFocus(Qt::TabFocusReason);
    f.t.press(Qt::Key_Tab);
    EXPECT_EQ(f.t.window->focusWidget(), form->submitButton());
    // Back to the M3U address: Up from the submit button reaches the guide address.
    QTest::mouseClick(form->generalTab(), Qt::LeftButton);
    EXPECT_TRUE(form->guideInput()->isVisible());
    form->submitButton()->setFocus(Qt::TabFocusReason);
    f.t.press(Qt::Key_Up);
    EXPECT_EQ(f.t.window->focusWidget(), form->guideInput()->field());
    f.t.press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return f.t.nav->top() == f.screen; }));
    EXPECT_EQ(f.stored(), QString());
}

TEST(GuideAddress, MirroredRightToLeft)
{
    setAppLanguage(QStringLiteral("ar"));
    GuideAddressFixture f;
    EditPlaylistScreen *form = f.edit(0);
    ASSERT_NE(form, nullptr);
    NormalInputWidget *guide = form->guideInput();
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->layoutDirection(), Qt::RightToLeft);
    auto *label = guide->findChild<QLabel *>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), appLocalizations().text(u"guide_url"));
    // Label, text and message start at the right edge, and the texts fit.
    EXPECT_TRUE(QStyle::visualAlignment(label->layoutDirection(), label->alignment()) & Qt::AlignRight);
    EXPECT_TRUE(QStyle::visualAlignment(guide->field()->layoutDirection(), guide->field()->alignment()) & Qt::AlignRight);
    EXPECT_LE(label->sizeHint().width(), label->width());
    f.t.press(Qt::Key_Tab);
    f.t.press(Qt::Key_Tab);
    ASSERT_EQ(f.t.window->focusWidget(), guide->field());
    f.retype(QStringLiteral("rtsp://127.0.0.1/x"));
    f.t.press(Qt::Key_Return);
    ASSERT_TRUE(form->guideMessage()->isVisible());
    EXPECT_EQ(form->guideMessage()->layoutDirection(), Qt::RightToLeft);
    EXPECT_TRUE(QStyle::visualAlignment(Qt::RightToLeft, form->guideMessage()->alignment()) & Qt::AlignRight);
    EXPECT_LE(form->guideMessage()->heightForWidth(form->guideMessage()->width()), form->guideMessage()->height());
}
