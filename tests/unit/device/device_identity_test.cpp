/*
 * Checks how the device identifier is found, stored and sent, and how support contacts become
 * links. The listing parser and the link builders are called directly with text, while the
 * UtilRepository tests use a fixture whose environment supplies storage and a user interface
 * delegate. AppValues holds process-wide values such as deviceId and apiUrl, so a test sets or
 * clears what it depends on before the call.
 */
#include "../playlist/device_test_env.h"
#include "../playlist/fake_device_service.h"
#include "repositories/util/device_identity.h"
#include "repositories/util/support_links.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// The Wi-Fi adapter comes first and has a physical address too, so a parser that took the first
// address in the text would return the wrong one.
const char *const listing = R"(
Windows IP Configuration

   Host Name . . . . . . . . . . . . : DESK
   Primary Dns Suffix  . . . . . . . :

Wireless LAN adapter Wi-Fi:

   Physical Address. . . . . . . . . : AA-AA-AA-AA-AA-AA

Ethernet adapter Ethernet:

   Connection-specific DNS Suffix  . :
   Description . . . . . . . . . . . : Intel(R) Ethernet Connection
   Physical Address. . . . . . . . . : 00-1A-2B-3C-4D-5E
   DHCP Enabled. . . . . . . . . . . : Yes
)";

TEST(DeviceIdentity, ListingWalk)
{
    // The expected address has its dashes replaced by colons. The rows also cover the label "MAC
    // Address", CRLF line ends, an adapter without an address, a label without a colon, and empty
    // text; where no address is found the result is nullopt.
    const struct {
        QString text;
        std::optional<QString> expected;
    } cases[] = {
        {QString::fromLatin1(listing), QStringLiteral("00:1A:2B:3C:4D:5E")},
        {QStringLiteral("Ethernet adapter Ethernet 2:\r\n  MAC Address . : 11-22-33-44-55-66\r\n"),
         QStringLiteral("11:22:33:44:55:66")},
        // the first matching adapter wins, and its walk may run into the next adapter's lines
        {QStringLiteral("Ethernet adapter Ethernet:\n Media State . : disconnected\n"
                        "Ethernet adapter Ethernet 2:\n Physical Address. : 01-02-03-04-05-06\n"
                        "Ethernet adapter Ethernet 3:\n Physical Address. : 0A-0B-0C-0D-0E-0F\n"),
         QStringLiteral("01:02:03:04:05:06")},
        {QStringLiteral("Ethernet adapter Ethernet:\n Description . : no address here\n"), std::nullopt},
        {QStringLiteral("Wireless LAN adapter Wi-Fi:\n Physical Address. : AA-AA-AA-AA-AA-AA\n"), std::nullopt},
        {QStringLiteral("Ethernet adapter Ethernet:\n Physical Address without colon\n"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DeviceIdentity::macFromIpconfigListing(c.text), c.expected) << c.text.toStdString();
}

// GoogleTest builds a new fixture object for every test, so env is set up anew each time. The
// repository is looked up through the locator on each call and not kept here.
class UtilRepositoryTest : public ::testing::Test
{
protected:
    UtilRepository &util() { return locator<UtilRepository>(); }
    DeviceTestEnv env;
};

TEST_F(UtilRepositoryTest, StoredIdentifierWinsAndTheDerivedOneIsKept)
{
    // A stored id is returned unchanged and also copied into AppValues::deviceId.
    env.storage().saveCoreData("device-id", "00:11:22:33:44:55");
    EXPECT_EQ(testsupport::await(util().getDeviceId()), QStringLiteral("00:11:22:33:44:55"));
    EXPECT_EQ(AppValues::deviceId, QStringLiteral("00:11:22:33:44:55"));

    // An empty stored id counts as none. AppValues::deviceId is cleared as well, so the value
    // found there afterwards must come from the second call.
    env.storage().saveCoreData("device-id", QString());
    AppValues::deviceId.clear();
    const QString derived = testsupport::await(util().getDeviceId());
#ifndef Q_OS_WIN
    // Linux: the system's machine id
    QFile machineId(QStringLiteral("/etc/machine-id"));
    // The comparison is skipped where the file cannot be opened. trimmed() takes off the line end
    // that follows the id in the file.
    if (machineId.open(QIODevice::ReadOnly)) {
        EXPECT_EQ(derived, QString::fromLatin1(machineId.readAll()).trimmed());
    }
#endif
    EXPECT_FALSE(derived.contains(QLatin1Char('{')));
    EXPECT_EQ(AppValues::deviceId, derived);
    // The derived id is written back to storage, so a later start finds it as the stored one.
    EXPECT_EQ(env.core("device-id"), derived);
}

TEST_F(UtilRepositoryTest, LockCodeDefaultsToTheConfiguredCode)
{
    // Nothing has been stored yet, so the configured default answers; once a code is saved, that
    // one wins.
    EXPECT_EQ(util().getLockCode(), AppSettings::defaultLockCode);
    env.storage().saveCoreData("lock-code", "2580");
    EXPECT_EQ(util().getLockCode(), QStringLiteral("2580"));
}

TEST_F(UtilRepositoryTest, ContactFormGoesToTheServiceScrambled)
{
    FakeDeviceService service;
    // Must be set before sendMessage, which takes the service's address from here.
    AppValues::apiUrl = service.apiUrl();
    EXPECT_TRUE(testsupport::await(util().sendMessage("Ann", "ann@example.com", "+1 555", "Help", "It stops")));
    // Exactly one request: a message sent twice would fail here. count takes the full path,
    // lastPayload the bare endpoint name.
    ASSERT_EQ(service.count(QStringLiteral("/api/add_contact_us")), 1);
    const QJsonObject sent = service.lastPayload(QStringLiteral("add_contact_us"));
    // The id is sent as the base64 of its UTF-8 text, not in plain form.
    EXPECT_EQ(sent.value("device_id").toString(), QString::fromLatin1(AppValues::deviceId.toUtf8().toBase64()));
    EXPECT_EQ(sent.value("device_type").toString(), QStringLiteral("Windows"));
    EXPECT_EQ(sent.value("name").toString(), QStringLiteral("Ann"));
    EXPECT_EQ(sent.value("email").toString(), QStringLiteral("ann@example.com"));
    EXPECT_EQ(sent.value("phone").toString(), QStringLiteral("+1 555"));
    EXPECT_EQ(sent.value("subject").toString(), QStringLiteral("Help"));
    EXPECT_EQ(sent.value("message").toString(), QStringLiteral("It stops"));

    // From here on the service answers 500, which has to come back as false, as does the refused
    // connection further down.
    service.server.setHandler([](const FakeHttpServer::Request &) { return FakeHttpServer::Reply{500, "text/plain", ""}; });
    EXPECT_FALSE(testsupport::await(util().sendMessage("Ann", "a@b.c", "It stops")));
    AppValues::apiUrl = QStringLiteral("http://127.0.0.1:1/api/"); // nothing listens there
    EXPECT_FALSE(testsupport::await(util().sendMessage("Ann", "a@b.c", "It stops")));
}

TEST_F(UtilRepositoryTest, UserInterfaceRequestsAreForwarded)
{
    util().showToast("Saved");
    // The delegate in env records the toast, which shows that the repository passes it on.
    EXPECT_EQ(env.ui.toasts, QStringList{"Saved"});
    EXPECT_TRUE(util().isFullScreen());
    EXPECT_EQ(util().getDisplaySize(), QSize(1920, 1080));
    // Without a delegate the toast is dropped and isFullScreen() falls back to false; the recorded
    // count stays at 1.
    util().setUiDelegate(nullptr);
    util().showToast("dropped");
    EXPECT_FALSE(util().isFullScreen());
    EXPECT_EQ(env.ui.toasts.size(), 1);
}

TEST(SupportLinks, ServerContactsBecomeFixedSafeAddresses)
{
    // The plus sign and the spaces are removed, so "+1 555 0001" becomes 15550001. The Telegram
    // name likewise loses its leading @.
    EXPECT_EQ(SupportLinks::whatsapp("+1 555 0001").toString(), QStringLiteral("https://api.whatsapp.com/send?phone=15550001"));
    EXPECT_EQ(SupportLinks::telegram("@tarvik_help").toString(), QStringLiteral("https://t.me/tarvik_help"));
    EXPECT_EQ(SupportLinks::viber("+15550001").toString(), QStringLiteral("viber://chat?number=15550001"));
    EXPECT_EQ(SupportLinks::email("help@tarvik.example").toString(), QStringLiteral("mailto:help@tarvik.example"));

    // anything that could change the address or its kind gives no link
    for (const QString &hostile : {QStringLiteral("1555&text=x"), QStringLiteral("javascript:alert(1)"),
                                   QStringLiteral("../../etc"), QString()})
        EXPECT_TRUE(SupportLinks::whatsapp(hostile).isEmpty()) << hostile.toStdString();
    // A slash or a question mark would turn the name into a longer path or a query on the fixed
    // host, so the result is an empty URL.
    for (const QString &hostile : {QStringLiteral("evil.example/x"), QStringLiteral("a?b=c"), QStringLiteral("")})
        EXPECT_TRUE(SupportLinks::telegram(hostile).isEmpty()) << hostile.toStdString();
    // In a mailto link a "?" starts extra header fields such as bcc, and a line break could add
    // another header line, so these addresses give no link.
    for (const QString &hostile : {QStringLiteral("a@b.c?bcc=x@y.z"), QStringLiteral("a@b.c\r\nBcc: x"),
                                   QStringLiteral("file:///etc/passwd"), QStringLiteral("nobody")})
        EXPECT_TRUE(SupportLinks::email(hostile).isEmpty()) << hostile.toStdString();

    // Accepted here are https, mailto and viber addresses. The local file, script, network share
    // and empty URLs below must be refused.
    EXPECT_TRUE(SupportLinks::isOpenable(QUrl("https://tarvik.example/playlists?mac_address=a")));
    EXPECT_TRUE(SupportLinks::isOpenable(SupportLinks::email("help@tarvik.example")));
    EXPECT_TRUE(SupportLinks::isOpenable(SupportLinks::viber("15550001")));
    EXPECT_FALSE(SupportLinks::isOpenable(QUrl("file:///etc/passwd")));
    EXPECT_FALSE(SupportLinks::isOpenable(QUrl("javascript:alert(1)")));
    EXPECT_FALSE(SupportLinks::isOpenable(QUrl("smb://host/share")));
    EXPECT_FALSE(SupportLinks::isOpenable(QUrl()));
}

} // namespace
