/*
 * Tests the choice of the start-up language, the splash screen, the large-window limit, the filter
 * for web links, the installer address and the no-connection view. Much of the state involved is
 * shared by the whole process: AppValues, AppConstants, AppSettings, the current language, the
 * main Navigator and the service registry. What a test leaves there is seen by the tests after it,
 * hence the resets at their ends. The splash tests that need services register them afresh, point
 * localDataPath at a temporary folder and open the core storage before they create a page.
 */
#include "demo_server.h"
#include "l10n/app_localizations.h"
#include "platform/desktop/update_downloader.h"
#include "platform/desktop/url_launcher.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/app_values.h"
#include "shared/config/register_services.h"
#include "shared/config/service_registry.h"
#include "test_support.h"
#include "views/app/app_ui_delegate.h"
#include "views/app/tarvik_app.h"
#include "views/splash_screen/splash_screen.h"
#include "views/widgets/no_connect_view.h"
#include "shared/widgets/navigator.h"
#include "shared/widgets/normal_btn.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Gives each test a newly opened core storage in its own temporary folder, so no language is
// stored when the test begins.
class LanguageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Set before the storage is opened, so that the data goes into the temporary folder.
        AppValues::localDataPath = m_dir.path();
        m_storage = std::make_unique<StorageRepository>();
        testsupport::await(m_storage->initCoreStorage());
        ASSERT_TRUE(m_storage->isCoreOpen());
    }
    // The language belongs to the process, not to the fixture, so English is put back for the
    // tests that follow.
    void TearDown() override { setAppLanguage(QStringLiteral("en")); }

    // Reads the stored code directly, so the tests can tell what was saved from what
    // chooseInitialLanguage() returned.
    QString stored() const { return m_storage->getCoreData(QString::fromLatin1(StorageKeys::languageCode)); }

    // Declared before the storage and therefore destroyed after it: the folder is still there
    // while the repository is torn down.
    QTemporaryDir m_dir;
    std::unique_ptr<StorageRepository> m_storage;
};

} // namespace

TEST_F(LanguageTest, FirstStartTakesASupportedSystemLanguageAndStoresIt)
{
    EXPECT_EQ(TarvikApp::chooseInitialLanguage(*m_storage, QStringLiteral("de")), QStringLiteral("de"));
    EXPECT_EQ(stored(), QStringLiteral("de"));
    // Stored wins over the system from now on.
    EXPECT_EQ(TarvikApp::chooseInitialLanguage(*m_storage, QStringLiteral("fr")), QStringLiteral("de"));
}

TEST_F(LanguageTest, UnsupportedOrUnknownSystemLanguageGivesEnglish)
{
    EXPECT_EQ(TarvikApp::chooseInitialLanguage(*m_storage, QStringLiteral("ja")), QStringLiteral("en"));
    // The fallback is saved like a real choice, so from then on it also wins over the system
    // language.
    EXPECT_EQ(stored(), QStringLiteral("en"));
}

TEST_F(LanguageTest, WithdrawnCodesAreMapped)
{
    // "in" is the withdrawn ISO 639 code for Indonesian; "id" replaced it.
    EXPECT_EQ(TarvikApp::chooseInitialLanguage(*m_storage, QStringLiteral("in")), QStringLiteral("id"));
}

TEST_F(LanguageTest, UnreadableSystemLanguageGivesEnglish)
{
    // A null string stands for a system language that could not be read.
    EXPECT_EQ(TarvikApp::chooseInitialLanguage(*m_storage, QString()), QStringLiteral("en"));
}

TEST(Locale, PortugueseVariants)
{
    EXPECT_EQ(TarvikApp::localeFor(QStringLiteral("pt_br")).territory(), QLocale::Brazil);
    EXPECT_EQ(TarvikApp::localeFor(QStringLiteral("pt_BR")).territory(), QLocale::Brazil);
    // Plain "pt" has to mean Portugal, although CLDR's likely territory for Portuguese is Brazil;
    // a locale built from the language alone could pick the wrong one.
    EXPECT_EQ(TarvikApp::localeFor(QStringLiteral("pt")).territory(), QLocale::Portugal);
    EXPECT_EQ(TarvikApp::localeFor(QStringLiteral("pt")).language(), QLocale::Portuguese);
    EXPECT_EQ(TarvikApp::localeFor(QStringLiteral("de")).language(), QLocale::German);

    // The lower-case spelling goes in and the canonical "pt_BR" comes out.
    TarvikApp::applyLanguage(QStringLiteral("pt_br"));
    EXPECT_EQ(appLocalizations().languageCode(), QStringLiteral("pt_BR"));
    TarvikApp::applyLanguage(QStringLiteral("pt"));
    EXPECT_EQ(appLocalizations().languageCode(), QStringLiteral("pt"));
    // Arabic turns the layout of the whole application round. Going back to English checks the
    // other direction and leaves later widget tests with a left-to-right layout.
    TarvikApp::applyLanguage(QStringLiteral("ar"));
    EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
    TarvikApp::applyLanguage(QStringLiteral("en"));
    EXPECT_EQ(QApplication::layoutDirection(), Qt::LeftToRight);
}

TEST(Locale, TwentyFourLanguagesInOrder)
{
    // The first, third and last entries are pinned besides the count, so a reordering that moves
    // one of them fails even with 24 codes.
    const QStringList &codes = TarvikApp::languageCodes();
    EXPECT_EQ(codes.size(), 24);
    EXPECT_EQ(codes.first(), QStringLiteral("ar"));
    EXPECT_EQ(codes.at(2), QStringLiteral("pt_BR"));
    EXPECT_EQ(codes.last(), QStringLiteral("zh"));
}

TEST(Splash, IdentityLinesOnlyWhenBothValuesAreKnown)
{
    setAppLanguage(QStringLiteral("en"));
    // With the key set and the address empty, the text must be empty as a whole rather than show
    // one line alone.
    AppValues::macAddress.clear();
    AppValues::deviceKey = QStringLiteral("123456");
    EXPECT_TRUE(SplashScreen::identityText().isEmpty());
    AppValues::macAddress = QStringLiteral("00:1A:2B:3C:4D:5E");
    EXPECT_EQ(SplashScreen::identityText(),
              QStringLiteral("Mac Address : 00:1A:2B:3C:4D:5E\nDevice Key : 123456"));
    AppValues::macAddress.clear();
    AppValues::deviceKey.clear();
}

TEST(Splash, ShowsOnlyTheIdentityAndColourRememberedFromAnEarlierStart)
{
    setAppLanguage(QStringLiteral("en"));
    // Drops services left by an earlier test before registering new ones, so the storage opened
    // below starts without old state.
    ServiceRegistry::instance().reset();
    registerServices();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    AppValues::localDataPath = dir.path();
    StorageRepository &storage = locator<StorageRepository>();
    testsupport::await(storage.initCoreStorage());
    ASSERT_TRUE(storage.isCoreOpen());
    AppValues::apiUrl.clear(); // the device service stays out of reach
    QWidget window;
    window.resize(1280, 720);
    auto *nav = new Navigator(&window);
    nav->resize(window.size());
    Navigator::setMain(nav);
    window.show();

    // First start: nothing stored, a colour left in memory by a theme chosen before clearing.
    const QColor initial = QColor::fromRgba(0xFF548692);
    // Red differs from both the initial colour and the one stored later, so the comparison below
    // can succeed only after the colour has been replaced.
    AppConstants::MODAL_COLOR = QColor(Qt::red);
    auto *first = new SplashScreen();
    nav->replaceAll(first);
    QTRY_COMPARE_WITH_TIMEOUT(AppConstants::MODAL_COLOR, initial, 10000);
    // The service answers while the splash is up: the lines still stay away.
    AppValues::macAddress = QStringLiteral("00:1A:2B:3C:4D:5E");
    AppValues::deviceKey = QStringLiteral("123456");
    // Nothing signals that the label stays hidden, so the test gives the splash 1.5 seconds in
    // which it could appear. Both values are in memory by now, but neither has been stored.
    QTest::qWait(1500);
    EXPECT_FALSE(first->identityLabel()->isVisible());

    // A later start shows what the service stored.
    storage.saveCoreData(QString::fromLatin1(StorageKeys::macAddress), QStringLiteral("00:1A:2B:3C:4D:5E"));
    storage.saveCoreData(QString::fromLatin1(StorageKeys::deviceKey), QStringLiteral("123456"));
    // The colour is stored as eight hex digits in the order alpha, red, green, blue: "FF102030" is
    // expected back as 0xFF102030.
    storage.saveCoreData(QString::fromLatin1(StorageKeys::themeCurrentModalColor), QStringLiteral("FF102030"));
    // A new SplashScreen plays the part of the next start: the same process, but with the identity
    // and the colour now in storage.
    auto *second = new SplashScreen();
    nav->replaceAll(second);
    QTRY_VERIFY_WITH_TIMEOUT(second->identityLabel()->isVisible(), 10000);
    EXPECT_EQ(second->identityLabel()->text(),
              QStringLiteral("Mac Address : 00:1A:2B:3C:4D:5E\nDevice Key : 123456"));
    EXPECT_EQ(AppConstants::MODAL_COLOR, QColor::fromRgba(0xFF102030));
    // The navigator is a child of the local window and dies with it, so the global pointer is
    // cleared first.
    Navigator::setMain(nullptr);
    AppValues::macAddress.clear();
    AppValues::deviceKey.clear();
    // Puts back the colour that the first splash produced, since the stored one would otherwise
    // stay for later tests.
    AppConstants::MODAL_COLOR = initial;
    ServiceRegistry::instance().reset();
}

// While the device service keeps the splash waiting, it says which of the three attempts runs.
TEST(Splash, SaysWhichConnectionAttemptIsWaiting)
{
    setAppLanguage(QStringLiteral("en"));
    // Two slow failures in a row: attempt 1 waits, fails, then attempt 2 waits.
    DemoServer server({QStringLiteral("--fault"), QStringLiteral("api/auth=delay:6000@2"), QStringLiteral("--fault"),
                       QStringLiteral("api/auth=status:500@2")});
    // Both rules end in @2, so they cover the first two auth requests: each waits 6000 ms and then
    // gets status 500.
    ASSERT_TRUE(server.isRunning()) << qPrintable(server.errorText());
    ServiceRegistry::instance().reset();
    registerServices();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    AppValues::localDataPath = dir.path();
    StorageRepository &storage = locator<StorageRepository>();
    testsupport::await(storage.initCoreStorage());
    ASSERT_TRUE(storage.isCoreOpen());
    AppValues::apiUrl = server.apiUrl();
    // Declared after the server and so destroyed before it; the pages are gone by the time the
    // server is stopped.
    QWidget window;
    window.resize(1280, 720);
    auto *nav = new Navigator(&window);
    nav->resize(window.size());
    Navigator::setMain(nav);
    window.show();

    auto *splash = new SplashScreen();
    nav->replaceAll(splash);
    QLabel *label = splash->connectingLabel();
    // The 6-second delay keeps the first attempt on screen long enough for the text to be checked
    // before the second one replaces it.
    QTRY_VERIFY_WITH_TIMEOUT(label->isVisible(), 30000);
    EXPECT_EQ(label->text(), QStringLiteral("Connecting… attempt 1 of 3"));
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), QStringLiteral("Connecting… attempt 2 of 3"), 30000);
    EXPECT_TRUE(label->isVisible());
    // Below the loading picture, not over it, and within the window.
    const QRect text = label->contentsRect().translated(label->mapTo(&window, QPoint(0, 0)));
    // The rectangle is in window coordinates. With a height of 720 the text must begin below 360 +
    // 100 = 460.
    EXPECT_GT(text.top(), window.height() / 2 + 100);
    EXPECT_TRUE(window.rect().contains(text));

    Navigator::setMain(nullptr);
    // The address points at a server that stops at the end of this test, so later tests must not
    // find it here.
    AppValues::apiUrl.clear();
    ServiceRegistry::instance().reset();
}

// The attempt line reads naturally in every language, with both numbers in it.
TEST(Splash, AttemptTextInEveryLanguage)
{
    // This splash is never shown; it lends its label's font and width for measuring the texts.
    const SplashScreen splash;
    const QFontMetrics metrics(splash.connectingLabel()->font());
    for (const QString &code : supportedLanguageCodes()) {
        // Adds the language code to any failure message inside the loop.
        SCOPED_TRACE(code.toStdString());
        setAppLanguage(code);
        const QString text = SplashScreen::connectingText(2);
        // 2 is the attempt passed in and 3 the total; both must survive each translation as plain
        // digits.
        EXPECT_TRUE(text.contains(QLatin1Char('2')) && text.contains(QLatin1Char('3'))) << qPrintable(text);
        EXPECT_FALSE(text.contains(QLatin1Char('@'))) << qPrintable(text);
        // The text's full advance must stay below the label's width, so that it fits on one line.
        EXPECT_LT(metrics.horizontalAdvance(text), splash.connectingLabel()->width()) << qPrintable(text);
    }
    setAppLanguage(QStringLiteral("en"));
    EXPECT_EQ(SplashScreen::connectingText(2), QStringLiteral("Connecting… attempt 2 of 3"));
}

TEST(LargeWindow, StrictlyLargerThan1500By800)
{
    // Both limits are exclusive and both must be passed: 1501 by 800 fails on the height, 1500 by
    // 801 on the width.
    EXPECT_FALSE(AppUiDelegate::isLargeWindow(QSize(1500, 800)));
    EXPECT_FALSE(AppUiDelegate::isLargeWindow(QSize(1501, 800)));
    EXPECT_FALSE(AppUiDelegate::isLargeWindow(QSize(1500, 801)));
    EXPECT_TRUE(AppUiDelegate::isLargeWindow(QSize(1501, 801)));
}

TEST(WebLinks, OnlyHttpAndHttpsOpenInTheBrowser)
{
    // Besides the scheme, the rows cover an upper-case scheme, which QUrl lower-cases when
    // parsing, an https address without a host, and an empty address.
    const struct {
        const char *url;
        bool allowed;
    } cases[] = {
        {"https://store.example.com/tarvik", true},
        {"http://127.0.0.1:8080/download", true},
        {"HTTPS://EXAMPLE.COM/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/setup.exe", false},
        {"smb://server/share/setup.exe", false},
        {"https:///no-host", false},
        {"", false},
    };
    // The address is streamed into the message, because the line number is the same for every row.
    for (const auto &c : cases)
        EXPECT_EQ(UrlLauncher::isAllowedWebUrl(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;
}

TEST(UpdateOffer, InstallerAddressCarriesTheVersion)
{
    EXPECT_EQ(UpdateDownloader::installerFileName(QStringLiteral("2.1.0")), QStringLiteral("TarvikPlayer-v2.1.0.exe"));
    // The version goes into the last part of the configured address: TarvikPlayer.exe becomes
    // TarvikPlayer-v2.1.0.exe in the same folder.
    AppSettings::installerDownloadUrl = QStringLiteral("https://dl.example.com/asset/download/Windows/TarvikPlayer.exe");
    EXPECT_EQ(UpdateDownloader::installerUrl(QStringLiteral("2.1.0")),
              QUrl(QStringLiteral("https://dl.example.com/asset/download/Windows/TarvikPlayer-v2.1.0.exe")));
    // An address that is not a web link gives an invalid URL, and so does an empty setting below;
    // callers have to test isValid().
    AppSettings::installerDownloadUrl = QStringLiteral("file:///tmp/TarvikPlayer.exe");
    EXPECT_FALSE(UpdateDownloader::installerUrl(QStringLiteral("2.1.0")).isValid());
    AppSettings::installerDownloadUrl.clear();
    EXPECT_FALSE(UpdateDownloader::installerUrl(QStringLiteral("2.1.0")).isValid());
}

namespace {
// Stands in for the splash: a colour the backdrop must let through.
class RedPage : public Page
{
protected:
    // Fills the page with one known colour, so that the backdrop's strength can be computed from a
    // single pixel.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Qt::red); }
};
} // namespace

TEST(NoConnection, RetryClosesTheViewThenRetries)
{
    QWidget window;
    window.resize(1280, 720);
    auto *nav = new Navigator(&window);
    nav->resize(window.size());
    Navigator::setMain(nav);
    nav->replaceAll(new RedPage());
    window.show();
    AppUiDelegate delegate(&window);
    // -1 is no possible depth, so it shows a callback that never ran.
    int depthAtRetry = -1;
    // The callback records the depth at the moment of the retry. A value of 1 proves that the view
    // had already been removed; with the view still open it would be 2.
    delegate.showNoConnection([&] { depthAtRetry = nav->depth(); });
    auto *view = qobject_cast<NoConnectView *>(nav->top());
    ASSERT_NE(view, nullptr);
    // A modal over the page below: black at 87 % lets 13 % of the red through.
    const QColor corner = window.grab().toImage().pixelColor(5, 5);
    // 13 % of 255 is about 33. Black adds no colour and the page has no green or blue, so those
    // two stay near 0.
    EXPECT_NEAR(corner.red(), 33, 3);
    EXPECT_LE(corner.green(), 2);
    EXPECT_LE(corner.blue(), 2);
    EXPECT_EQ(view->retryButton()->label(), QStringLiteral("RETRY"));
    EXPECT_EQ(view->exitButton()->label(), QStringLiteral("EXIT"));
    // Sent straight to the view, so the result does not depend on which widget holds the keyboard
    // focus.
    QTest::keyClick(view, Qt::Key_Escape); // nothing behind it to go back to
    EXPECT_EQ(nav->top(), view);
    // The click is delivered synchronously, so the view must have closed and the callback must
    // have run when this line returns.
    QTest::mouseClick(view->retryButton(), Qt::LeftButton);
    EXPECT_EQ(depthAtRetry, 1);
    EXPECT_EQ(nav->depth(), 1);
    Navigator::setMain(nullptr);
}
