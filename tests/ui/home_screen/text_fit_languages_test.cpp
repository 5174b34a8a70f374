/*
 * Walks the home screen, its drawer and its dialogs through every supported language and collects
 * each text that does not fit its place. A LanguageLayout applies the language, builds a window of
 * a given size and gathers the faults; the test opens one page at a time, checks it and closes it
 * again. The language and the main navigator are shared by the process, so the order in which
 * layouts are built and destroyed matters. The test fails once at the end with the full list of
 * faults.
 */
#include "l10n/app_localizations.h"
#include "models/notification_model.h"
#include "shared/config/app_values.h"
#include "shared/config/service_registry.h"
#include "shared/widgets/app_dialogs.h"
#include "shared/widgets/navigator.h"
#include "shared/widgets/text_fit.h"
#include "test_support.h"
#include "views/app/tarvik_app.h"
#include "views/home_screen/home_screen.h"
#include "views/home_screen/noti_list_widget.h"
#include "views/widgets/no_connect_view.h"

#include <QApplication>
#include <QCursor>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Lays out the home screen, the drawer and every dialog of the kit in one language and window
// size, and collects the texts that are cut.
class LanguageLayout
{
public:
    LanguageLayout(const QString &code, QSize size)
        : m_code(code)
    {
        // The language comes first, so that the widgets are built and laid out with its texts and
        // not translated afterwards.
        TarvikApp::applyLanguage(code);
        m_window = std::make_unique<QWidget>();
        m_window->resize(size);
        m_nav = new Navigator(m_window.get());
        m_nav->resize(size);
        Navigator::setMain(m_nav);
        m_home = new HomeScreen();
        m_nav->push(m_home);
        m_window->show();
        settle();
    }
    ~LanguageLayout()
    {
        m_window.reset();
        Navigator::setMain(nullptr);
    }

    void settle() { testsupport::spin(30); }

    // Adds one line for each cut text in the window, such as "de 1280x720, home: " followed by the
    // fault. The last two values go in with one arg() call, so a percent sign in the first is not
    // taken for a place to fill.
    void check(const QString &what, int waitMs = 30)
    {
        testsupport::spin(waitMs);
        for (const QString &fault : TextFit::clippedTexts(m_window.get()))
            problems << QStringLiteral("%1 %2x%3, %4: %5")
                            .arg(m_code)
                            .arg(m_window->width())
                            .arg(m_window->height())
                            .arg(what, fault);
    }

    // The drawer slides in; its texts are checked once it is fully open.
    void waitForDrawer()
    {
        auto *drawer = qobject_cast<NotiListWidget *>(m_nav->top());
        ASSERT_NE(drawer, nullptr);
        // QRect::right() is the last column inside the rectangle, hence the -1: in a drawer 1280
        // wide the open panel ends at 1279.
        EXPECT_TRUE(QTest::qWaitFor(
            [drawer] { return drawer->panel()->geometry().right() == drawer->width() - 1; }, 20000));
    }

    // Leaves the home screen alone, so the call does nothing when no page was opened on top of it.
    void closeTop()
    {
        if (Page *top = m_nav->top(); top && top != m_home)
            top->closePage();
        settle();
    }

    QStringList problems;
    QString m_code;
    std::unique_ptr<QWidget> m_window;
    Navigator *m_nav = nullptr;
    HomeScreen *m_home = nullptr;
};

// Its id is not "update_app", so it stands for an ordinary service message next to the update
// offer.
NotificationModelPtr plainNotification()
{
    auto n = std::make_shared<NotificationModel>();
    n->id = QStringLiteral("n1");
    n->title = QStringLiteral("Maintenance tonight");
    n->message = QStringLiteral("The service is updated between 02:00 and 03:00.");
    n->createdAt = QStringLiteral("1735689600000");
    return n;
}

} // namespace

TEST(TextFitLanguages, NoKitTextIsCutInAnyLanguage)
{
    ServiceRegistry::instance().reset();
    QCursor::setPos(0, 0);
    AppValues::appVersion = QStringLiteral("1.0.0");
    AppValues::latestAppVersion = QStringLiteral("1.1.0"); // the update offer is in the drawer
    AppValues::macAddress = QStringLiteral("00:1A:2B:3C:4D:5E");
    AppValues::deviceKey = QStringLiteral("483920");
    QStringList problems;
    for (const QString &code : TarvikApp::languageCodes()) {
        LanguageLayout at(code, QSize(1280, 720));
        at.check(QStringLiteral("home"));
        at.m_home->tile(HomeScreen::Movies)->setFocus(); // a focused tile grows
        at.check(QStringLiteral("home, Movies focused"));

        at.m_home->activate(HomeScreen::Notifications);
        at.waitForDrawer();
        at.check(QStringLiteral("drawer"));
        at.closeTop();
        // An empty list shows the drawer's text for having no notifications, which the offer would
        // otherwise hide.
        at.m_nav->push(new NotiListWidget({}));
        at.waitForDrawer();
        at.check(QStringLiteral("empty drawer"));
        at.closeTop();

        at.m_home->activate(HomeScreen::Exit);
        at.check(QStringLiteral("exit question"));
        at.closeTop();
        at.m_home->activate(HomeScreen::Account);
        at.check(QStringLiteral("account"));
        at.closeTop();
        // The head of the list is the update offer, because the latest version set above is newer
        // than the running one.
        at.m_home->openNotification(at.m_home->notifications().value(0));
        at.check(QStringLiteral("update offer"));
        at.closeTop();
        at.m_home->openNotification(plainNotification());
        at.check(QStringLiteral("notification"));
        at.closeTop();
        at.m_nav->push(new NoConnectView([] {}));
        at.check(QStringLiteral("no connection"));
        at.closeTop();
        problems << at.problems;

        // This layout takes over as the main navigator while the first one still exists, so the
        // first is not used after this. At the end of the round the large one is destroyed first.
        LanguageLayout large(code, QSize(1920, 1080));
        large.check(QStringLiteral("home"));
        problems << large.problems;
    }
    // Goes back to English, because the language outlives this test and other tests compare
    // English texts.
    TarvikApp::applyLanguage(QStringLiteral("en"));
    EXPECT_TRUE(problems.isEmpty()) << problems.size() << " cut texts:\n"
                                    << problems.join(QLatin1Char('\n')).toStdString();
}
