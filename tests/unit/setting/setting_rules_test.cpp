/*
 * Pins down the rules behind the settings screens: focus movement, the playlist address, the user
 * agent, the contact form and the reading of stored values. The functions are called directly with
 * plain values, without any window or server. Most checks run over a table of inputs and expected
 * results, so a new rule usually means a new row.
 */
#include "shared/utils/setting_rules.h"

#include "repositories/util/util_repository.h"

#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <limits>

using namespace SettingRules;

// A move goes to the neighbour of an entry in its column or row list, and -1 marks the end of that
// list. Going down from 0 gives 1, 10, 13, 16 and then -1. Steps need not be reversible: 3 goes
// back to 0, yet 0 goes forward to 2.
TEST(SettingMenu, ArrowsFollowTheColumnAndRowLists)
{
    const struct {
        int from;
        bool vertical;
        bool forward;
        int to; // -1: no move
    } cases[] = {
        {0, true, true, 1},    {1, true, true, 10},   {10, true, true, 13}, {13, true, true, 16},
        {16, true, true, -1},  {9, true, true, 12},   {10, true, false, 1}, {5, true, true, 11},
        {15, true, true, 17},  {17, true, true, -1},  {0, true, false, -1},
        {1, false, true, 4},   {4, false, true, 8},   {9, false, true, -1}, {16, false, true, 17},
        {0, false, true, 2},   {7, false, false, 3},  {3, false, false, 0}, {12, false, true, -1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(nextInLists(c.vertical ? columnLists() : rowLists(), c.from, c.forward), c.to)
            << c.from << (c.vertical ? " vertical " : " horizontal ") << (c.forward ? "forward" : "back");
    }
}

TEST(PlaylistGrid, MovesWithinTheTilesAndTheAddTile)
{
    // Four playlists: indices 0 to 3, the add tile is 4.
    const struct {
        // Here -1 means that no tile has the focus yet, while in `to` it means no move. The
        // expected values fit rows of three: Down from 1 gives 1 + 3 = 4, the add tile, but Down
        // from 2 would give 5, past the last tile. From -1, Right enters at 0 and Down lands on -1
        // + 3 = 2.
        int from;
        GridKey key;
        int to;
    } cases[] = {
        {1, GridKey::Down, 4},  {2, GridKey::Down, -1}, {-1, GridKey::Right, 0}, {-1, GridKey::Down, 2},
        {4, GridKey::Right, -1}, {3, GridKey::Right, 4}, {0, GridKey::Left, -1}, {4, GridKey::Up, 1},
        {2, GridKey::Up, -1},    {-1, GridKey::Left, -1}, {-1, GridKey::Up, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(playlistGridMove(c.from, c.key, 4), c.to) << c.from << " key " << int(c.key);
    // With no playlist the add tile is the only one.
    EXPECT_EQ(playlistGridMove(-1, GridKey::Right, 0), 0);
    // With no playlists the add tile has index 0 and is also the last one, so Right has nowhere to
    // go.
    EXPECT_EQ(playlistGridMove(0, GridKey::Right, 0), -1);
}

TEST(PlaylistForm, XtreamAddressKeepsTheCredentialsIntact)
{
    const struct {
        const char *user;
        const char *password;
        const char *expected;
    } cases[] = {
        {"demo", "demo", "http://h:8080/get.php?username=demo&password=demo"},
        {"a&b", "p#1", "http://h:8080/get.php?username=a%26b&password=p%231"},
        {"john doe", "50%+?", "http://h:8080/get.php?username=john%20doe&password=50%25%2B%3F"},
        {"User9", "Abc123", "http://h:8080/get.php?username=User9&password=Abc123"},
    };
    // Characters with a meaning in a query must be percent-encoded: a bare & in "a&b" would end
    // the user name after "a", and a bare # would start the fragment and cut the password off.
    for (const auto &c : cases) {
        const QString url =
            xtreamPlaylistUrl(QStringLiteral("http://h:8080"), QString::fromUtf8(c.user), QString::fromUtf8(c.password));
        EXPECT_EQ(url, QString::fromLatin1(c.expected));
        // Read back as an address, the two values are exactly what was typed.
        const QUrlQuery query(QUrl(url).query(QUrl::FullyEncoded));
        // The query was taken fully encoded so that %26 is not mistaken for a separator; decoding
        // happens only here, once the pairs are split.
        EXPECT_EQ(query.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded), QString::fromUtf8(c.user));
        EXPECT_EQ(query.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded), QString::fromUtf8(c.password));
    }
}

TEST(UserAgent, RefusesEmptyUnchangedAndControlCharacters)
{
    const QString current = QStringLiteral("Tarvik Player");
    EXPECT_EQ(checkUserAgent(QString(), current), UserAgentCheck::Empty);
    EXPECT_EQ(checkUserAgent(current, current), UserAgentCheck::Unchanged);
    // A line break inside a header value would end that header and begin another, so the text is
    // refused as a whole rather than shortened.
    EXPECT_EQ(checkUserAgent(QStringLiteral("VLC/3.0\r\nX-Evil: 1"), current), UserAgentCheck::ControlCharacter);
    EXPECT_EQ(checkUserAgent(QStringLiteral("a\tb"), current), UserAgentCheck::ControlCharacter);
    // U+2028 is a line separator outside the ASCII control range, so a test for codes below 32
    // would let it through.
    EXPECT_EQ(checkUserAgent(QStringLiteral("a\u2028b"), current), UserAgentCheck::ControlCharacter);
    EXPECT_EQ(checkUserAgent(QStringLiteral("VLC/3.0.18 LibVLC/3.0.18"), current), UserAgentCheck::Ok);
}

TEST(ContactForm, ChecksInOrderOnTrimmedTexts)
{
    // Only the first failing field is reported, in the order name, email, message. "Ann" with both
    // other fields empty therefore yields the email key, and a name of two spaces counts as
    // missing. The padded address in the last row passes because the form trims it before the
    // pattern is applied.
    const struct {
        const char *name;
        const char *email;
        const char *message;
        ContactField field;
        const char *key;
    } cases[] = {
        {"", "", "", ContactField::Name, "name_is_required"},
        {"  ", "a@b.co", "hi", ContactField::Name, "name_is_required"},
        {"Ann", "", "", ContactField::Email, "email_is_required"},
        {"Ann", "not-an-address", "", ContactField::Email, "invalid_email"},
        {"Ann", "ann@example.com", " \n ", ContactField::Message, "message_is_required"},
        {"Ann", " ann@example.com ", "Hello", ContactField::None, ""},
    };
    for (const auto &c : cases) {
        const ContactCheck check =
            checkContactForm(QString::fromLatin1(c.name), QString::fromLatin1(c.email), QString::fromLatin1(c.message));
        EXPECT_EQ(check.field, c.field) << c.name << "/" << c.email;
        EXPECT_EQ(check.messageKey, QString::fromLatin1(c.key)) << c.name << "/" << c.email;
    }
}

TEST(ContactForm, EmailPattern)
{
    // The last part of the domain may have four letters, as in "info", but not five. The row
    // ending in a line break matters because a plain $ in a regular expression also matches just
    // before a final newline.
    const struct {
        const char *address;
        bool valid;
    } cases[] = {
        {"ann@example.de", true},       {"Ann.Lee-1@Mail.Example.COM", true}, {"a_b@x-y.info", true},
        {"ann@example.abcde", false},   {"ann@localhost", false},             {"ann@@example.com", false},
        {"ann example@x.com", false},   {"ann@example.com\n", false},         {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UtilRepository::isValidEmail(QString::fromLatin1(c.address)), c.valid) << c.address;
}

TEST(StoredValues, StoredRealsAreBoundedBeforeTheyBecomeWholeNumbers)
{
    // Limits are applied while the value is still a double, since converting 1e300 or an infinity
    // to int is undefined. Within the range 20 to 100 halves round up, so 44.5 becomes 45. NaN has
    // no order relative to either limit and gets the lower one.
    const struct {
        double stored;
        int whole;
    } cases[] = {
        {44.4, 44}, {44.5, 45}, {1e300, 100}, {-1e300, 20}, {3e9, 100}, {-3e9, 20},
        {std::numeric_limits<double>::infinity(), 100}, {-std::numeric_limits<double>::infinity(), 20},
        {std::numeric_limits<double>::quiet_NaN(), 20},
    };
    for (const auto &c : cases)
        EXPECT_EQ(boundedWhole(c.stored, 20, 100), c.whole) << c.stored;
}

TEST(StoredValues, SizesKeepOneDecimalAndLanguagesMatchAnyCase)
{
    EXPECT_EQ(sizeText(40), QStringLiteral("40.0"));
    EXPECT_EQ(sizeText(20), QStringLiteral("20.0"));
    EXPECT_EQ(sizeText(450), QStringLiteral("450.0"));
    EXPECT_EQ(sizeText(42.5), QStringLiteral("42.5"));
    // The size is asserted first because row 23 below is the last of 24.
    ASSERT_EQ(languages().size(), 24u);
    EXPECT_EQ(languageRow(QStringLiteral("pt_br")), 2);
    EXPECT_EQ(languageRow(QStringLiteral("PT_BR")), 2);
    EXPECT_EQ(languageRow(QStringLiteral("zh")), 23);
    EXPECT_EQ(languageRow(QStringLiteral("xx")), -1);
    EXPECT_EQ(languageRow(QString()), -1);
}
