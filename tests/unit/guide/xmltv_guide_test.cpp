/*
 * Feeds XMLTV guides through GuideBuilder into a cache file, opens that file with GuideStore, and
 * checks what can be read back. Most tests go through build, which runs the whole path from bytes
 * to store, and compare programmes as "title@start-stop" strings. Instants are kept as UTC
 * seconds, and a local zone matters only when they are shown or parsed as wall-clock text. The
 * remaining tests cover guide time parsing, damaged cache files and the building of catch-up
 * addresses.
 */
#include "repositories/content/catchup_url.h"
#include "scoped_time_zone.h"
#include "repositories/content/guide_builder.h"
#include "repositories/content/guide_store.h"
#include "shared/utils/local_time.h"

#include "test_support.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <ctime>

#include <zlib.h>

namespace {

// The trailing Z in the argument matters: without it Qt would read the text as local time and the
// result would depend on the machine.
qint64 utc(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toSecsSinceEpoch();
}

QByteArray fixture()
{
    QFile file(testsupport::sourcePath(QStringLiteral("tests/unit/guide/fixtures/two_channels.xml")));
    // An EXPECT, because ASSERT macros return without a value and cannot be used in a function
    // that returns one.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

QByteArray gzip(const QByteArray &plain)
{
    z_stream zs{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // zlib wrapper.
    deflateInit2(&zs, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    // deflateBound gives the largest size the output can reach, so a single deflate call with
    // Z_FINISH is enough.
    QByteArray out(int(deflateBound(&zs, uLong(plain.size()))), Qt::Uninitialized);
    // The const_cast is needed because zlib's next_in is commonly declared as a pointer to
    // non-const; deflate only reads from it.
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.constData()));
    zs.avail_in = uInt(plain.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    // Cuts the buffer from the upper bound down to the bytes really written.
    out.truncate(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

GuideWanted everything()
{
    GuideWanted wanted;
    wanted.all = true;
    return wanted;
}

// Keeps the builder's report next to the store opened from its file, so a test can compare what
// was read with what was kept.
struct Built {
    GuideSourceReport report;
    std::shared_ptr<const GuideStore> store;
};

// Wide enough to hold both clock changes the tests look at, 10 March and 31 March 2024.
const qint64 kWindowStart = utc("2024-03-01T00:00:00Z");
const qint64 kWindowEnd = utc("2024-04-15T00:00:00Z");

// Reads `bytes` fed in pieces of `chunk` bytes and opens the cache written from them.
Built build(const QByteArray &bytes, GuideWanted wanted = everything(), qsizetype chunk = 64 * 1024,
    XmltvLimits limits = {}, qint64 windowStart = kWindowStart, qint64 windowEnd = kWindowEnd)
{
    // Static, so the directory and its cache files last for the whole run. The serial number gives
    // each build its own file, so a later build never overwrites one that an earlier store was
    // opened from.
    static QTemporaryDir dir;
    static int serial = 0;
    GuideBuilder builder(std::move(wanted), windowStart, windowEnd, limits);
    builder.beginSource(QStringLiteral("fixture"));
    // The last piece may be shorter: 10 bytes in chunks of 7 are fed as 7 and 3.
    for (qsizetype at = 0; at < bytes.size(); at += chunk) {
        // A false result means the builder wants no more input. endSource is still called
        // afterwards, since its report carries the reason.
        if (!builder.feed(QByteArrayView(bytes).sliced(at, std::min(chunk, bytes.size() - at))))
            break;
    }
    Built built;
    built.report = builder.endSource(true);
    const QString path = dir.filePath(QStringLiteral("guide-%1.cache").arg(++serial));
    // 1000 and 42 are the saved time and the fingerprint, which the cache file test reads back
    // through savedAt() and fingerprint().
    EXPECT_TRUE(builder.write(path, 1000, 42));
    built.store = GuideStore::open(path);
    EXPECT_TRUE(built.store);
    return built;
}

// "title@start-stop" of every programme of a guide channel.
QStringList programmes(const GuideStore &store, QStringView tvgId, QStringView name = {})
{
    // Turning programmes into strings lets one comparison check titles, times and order together,
    // and a failure prints them readably.
    QStringList out;
    const GuideStore::Match match = store.match(tvgId, name);
    for (int i = 0; i < store.programmeCount(match.channel); ++i) {
        const GuideStore::Programme p = store.programme(match.channel, i);
        out.append(QStringLiteral("%1@%2-%3").arg(QString::fromUtf8(p.title)).arg(p.start).arg(p.stop));
    }
    return out;
}

QString at(const QString &title, const char *start, const char *stop)
{
    // Must produce the same shape as programmes() above, because the two are compared as text.
    return QStringLiteral("%1@%2-%3").arg(title).arg(utc(start)).arg(utc(stop));
}

} // namespace

TEST(GuideTime, ReadsGuideTimesWithTheirOffsets)
{
    // The offset is subtracted to reach UTC: 01:30 at -0500 is 06:30Z, and 01:30 at +0530 is
    // 20:00Z on the day before. Dates of 8, 12 or 14 digits are accepted, while 13 digits,
    // impossible dates, an offset of 25 hours and trailing words give nullopt.
    const struct {
        const char *text;
        std::optional<qint64> expected;
    } cases[] = {
        {"20240331010000 +0100", utc("2024-03-31T00:00:00Z")},
        {"20240310013000 -0500", utc("2024-03-10T06:30:00Z")},
        {"20240310013000 -05:00", utc("2024-03-10T06:30:00Z")},
        {"20240310013000", utc("2024-03-10T01:30:00Z")}, // no offset: UTC
        {"20240310013000Z", utc("2024-03-10T01:30:00Z")},
        {"202403100130 +0000", utc("2024-03-10T01:30:00Z")},
        {"20240229", utc("2024-02-29T00:00:00Z")},
        {"  20240310013000 +0530\r\n", utc("2024-03-09T20:00:00Z")},
        {"20230229120000 +0000", std::nullopt}, // no 29 February that year
        {"20241310013000 +0000", std::nullopt},
        {"2024031001300 +0000", std::nullopt},
        {"20240310013000 +01", utc("2024-03-10T00:30:00Z")},
        {"20240310013000 +2500", std::nullopt},
        {"20240310013000 tomorrow", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LocalTime::parseGuideTime(QByteArrayView(c.text)), c.expected) << c.text;
}

TEST(XmltvGuide, PlainAndGzipInAnyPiecesGiveTheSameInstantsAcrossSummerTime)
{
    const QByteArray plain = fixture();
    // Listed by start time, with the offsets of the file already resolved to UTC.
    const QStringList north = {
        at(QStringLiteral("Late News"), "2024-03-30T22:00:00Z", "2024-03-31T00:00:00Z"),
        at(QStringLiteral("Night Film"), "2024-03-31T00:00:00Z", "2024-03-31T02:00:00Z"),
        // no stop: it ends where the next one starts
        at(QStringLiteral("Early Show"), "2024-03-31T02:00:00Z", "2024-03-31T04:00:00Z"),
        at(QStringLiteral("Breakfast & <more>"), "2024-03-31T04:00:00Z", "2024-03-31T05:00:00Z"),
    };
    // The overlapping and the duplicate programme lose to the one read first; the last one
    // without a stop has nothing to end at.
    const QStringList west = {
        at(QStringLiteral("Before"), "2024-03-10T05:30:00Z", "2024-03-10T06:30:00Z"),
        at(QStringLiteral("Across \u2013 the change"), "2024-03-10T06:30:00Z", "2024-03-10T07:30:00Z"),
        at(QStringLiteral("After"), "2024-03-10T07:30:00Z", "2024-03-10T08:30:00Z"),
    };
    // Six runs over the same guide. In pieces of one byte every tag and entity is split, and so is
    // the gzip header, so the reader has to carry its state from one feed to the next.
    for (const bool compressed : {false, true}) {
        for (const qsizetype chunk : {qsizetype(1), qsizetype(7), qsizetype(64 * 1024)}) {
            SCOPED_TRACE(testing::Message() << "gzip " << compressed << ", pieces of " << chunk);
            const Built built = build(compressed ? gzip(plain) : plain, everything(), chunk);
            ASSERT_TRUE(built.store);
            // build never tells the builder which form it is feeding, so compression has to be
            // recognised from the bytes.
            EXPECT_EQ(built.report.compressed, compressed);
            EXPECT_EQ(built.report.fault, QString());
            EXPECT_EQ(built.report.channelsRead, 2);
            // Counts programmes as read, before any are dropped: 11 were read, and the two lists
            // above keep 4 + 3 = 7.
            EXPECT_EQ(built.report.programmesRead, 11);
            EXPECT_EQ(programmes(*built.store, u"North.One"), north);
            EXPECT_EQ(programmes(*built.store, u"west-2"), west);
            // The id is written in lower case here, while the fixture's channel is North.One.
            const GuideStore::Match match = built.store->match(u"north.one", {});
            const GuideStore::Programme late = built.store->programme(match.channel, 0);
            // The escaped characters come back decoded, so the store holds plain text and not
            // markup.
            EXPECT_EQ(QString::fromUtf8(late.desc), QStringLiteral("Headlines & weather <live>"));
            const GuideStore::Programme film = built.store->programme(match.channel, 1);
            EXPECT_EQ(QString::fromUtf8(film.subTitle), QStringLiteral("Part 1"));
            EXPECT_EQ(QString::fromUtf8(film.category), QStringLiteral("Film"));
            EXPECT_EQ(QString::fromUtf8(film.episodeNum), QStringLiteral("E1"));
            EXPECT_EQ(QString::fromUtf8(built.store->channelIcon(match.channel)),
                QStringLiteral("http://logos.example/north.png"));
        }
    }
}

TEST(XmltvGuide, TimesShowAsTheLocalWallClockOnBothSidesOfTheChange)
{
    // Built once for all zones: the store holds instants, so changing the zone afterwards must
    // change nothing but how they are shown.
    const Built built = build(fixture());
    ASSERT_TRUE(built.store);
    // The zones are POSIX rules, where -1 means one hour ahead of UTC. Night Film runs from 00:00Z
    // to 02:00Z; the clock jumps at 01:00Z, so it shows as 01:00 to 04:00 although it lasts two
    // hours. In the second zone 06:30Z to 07:30Z shows as 01:30 to 03:30.
    const struct {
        const char *zone;
        const char16_t *channel;
        int index;
        const char *start;
        const char *stop;
    } cases[] = {
        {"XST-1XDT,M3.5.0,M10.5.0/3", u"North.One", 1, "2024-03-31 01:00", "2024-03-31 04:00"},
        {"XST-1XDT,M3.5.0,M10.5.0/3", u"North.One", 0, "2024-03-30 23:00", "2024-03-31 01:00"},
        {"YST5YDT,M3.2.0,M11.1.0", u"west-2", 1, "2024-03-10 01:30", "2024-03-10 03:30"},
        {"YST5YDT,M3.2.0,M11.1.0", u"west-2", 2, "2024-03-10 03:30", "2024-03-10 04:30"},
    };
    for (const auto &c : cases) {
        // Has to come before the conversions below, which use the zone in force when they are
        // called.
        ScopedTimeZone zone(c.zone);
        const int channel = built.store->match(QStringView(c.channel), {}).channel;
        const GuideStore::Programme p = built.store->programme(channel, c.index);
        const QString format = QStringLiteral("yyyy-MM-dd HH:mm");
        EXPECT_EQ(QDateTime::fromSecsSinceEpoch(p.start).toString(format), QString::fromLatin1(c.start));
        EXPECT_EQ(QDateTime::fromSecsSinceEpoch(p.stop).toString(format), QString::fromLatin1(c.stop));
        // The way back: the shown wall-clock text must parse to the same instant, on either side
        // of the change.
        EXPECT_EQ(LocalTime::parseSecs(QString::fromLatin1(c.start), u"yyyy-MM-dd HH:mm"), p.start);
    }
}

TEST(XmltvGuide, MatchesByIdIgnoringCaseThenByFoldedName)
{
    const Built built = build(fixture());
    ASSERT_TRUE(built.store);
    const int north = built.store->match(u"North.One", {}).channel;
    const int west = built.store->match(u"west-2", {}).channel;
    // A missing channel is -1, the same value the rows without a match expect, so both indexes
    // must be real before the table uses them.
    ASSERT_GE(north, 0);
    ASSERT_GE(west, 0);
    // Names are compared without regard to case or punctuation, so "WEST-two!" finds the west
    // channel. The whole name has to agree, though: "North One" does not find "North One HD".
    const struct {
        const char16_t *tvgId;
        const char16_t *name;
        int channel;
        GuideStore::By by;
    } cases[] = {
        {u"NORTH.ONE", u"", north, GuideStore::By::Id},
        {u"west-2", u"North One HD", west, GuideStore::By::Id}, // the id wins over the name
        {u"", u"north one hd", north, GuideStore::By::Name},
        {u"missing", u"W2", west, GuideStore::By::Name},        // an unknown id falls back to the name
        {u"", u"WEST-two!", west, GuideStore::By::Name},
        {u"", u"North One", -1, GuideStore::By::None},
        {u"north one", u"", -1, GuideStore::By::None},          // ids are not folded
        {u"", u"", -1, GuideStore::By::None},
    };
    for (const auto &c : cases) {
        const GuideStore::Match match = built.store->match(QStringView(c.tvgId), QStringView(c.name));
        EXPECT_EQ(match.channel, c.channel) << QString::fromUtf16(c.tvgId).toStdString() << " / "
                                            << QString::fromUtf16(c.name).toStdString();
        EXPECT_EQ(match.by, c.by);
    }
}

TEST(XmltvGuide, KeepsOnlyTheChannelsThePlaylistHas)
{
    // The wanted sets hold keys, not raw text. Passing names and ids through GuideMatch lets
    // "NORTH.one" select the channel North.One.
    GuideWanted byName;
    byName.names.insert(GuideMatch::nameKey(QStringView(u"West Two")));
    GuideWanted byId;
    byId.ids.insert(GuideMatch::idKey(QStringView(u"NORTH.one")));
    GuideWanted other;
    other.ids.insert("somewhere-else");
    const struct {
        const char *label;
        GuideWanted wanted;
        QStringList channels;
        qint64 programmes;
    } cases[] = {
        {"by name", byName, {QStringLiteral("west-2")}, 3},
        {"by id", byId, {QStringLiteral("North.One")}, 4},
        {"other channels only", other, {}, 0},
    };
    for (const auto &c : cases) {
        const Built built = build(fixture(), c.wanted);
        ASSERT_TRUE(built.store) << c.label;
        QStringList ids;
        for (int i = 0; i < built.store->channelCount(); ++i)
            ids.append(QString::fromUtf8(built.store->channelId(i)));
        // Channels that were not asked for are left out altogether, not stored with an empty list.
        EXPECT_EQ(ids, c.channels) << c.label;
        EXPECT_EQ(built.store->programmeTotal(), c.programmes) << c.label;
        // Filtering is not an error: the fault stays empty even when nothing in the guide was
        // wanted.
        EXPECT_EQ(built.report.fault, QString()) << c.label;
    }
}

TEST(XmltvGuide, OfOverlappingProgrammesTheOneReadFirstStays)
{
    const auto programme = [](const char *title, const char *start, const char *stop) {
        return QByteArray("<programme start=\"") + start + "\" stop=\"" + stop + "\" channel=\"c\"><title>" + title
            + "</title></programme>";
    };
    // A runs from 0 to 2 o'clock, B from 1 to 3 and C from 2 to 4. B overlaps both others, while A
    // and C merely touch at 2 and can stand together.
    const QByteArray a = programme("A", "20240310000000 +0000", "20240310020000 +0000");
    const QByteArray b = programme("B", "20240310010000 +0000", "20240310030000 +0000");
    const QByteArray c = programme("C", "20240310020000 +0000", "20240310040000 +0000");
    const QByteArray a2 = programme("A again", "20240310000000 +0000", "20240310020000 +0000");
    // Reading order decides. With B first, A and C both overlap it and are dropped, leaving B
    // alone; with A first, B is dropped and C fits. A repeat of A loses wherever it comes.
    const struct {
        const char *label;
        QByteArray body;
        QStringList kept;
    } cases[] = {
        {"in time order", a + b + c,
            {at(QStringLiteral("A"), "2024-03-10T00:00:00Z", "2024-03-10T02:00:00Z"),
                at(QStringLiteral("C"), "2024-03-10T02:00:00Z", "2024-03-10T04:00:00Z")}},
        {"a later one read first", b + a + c, {at(QStringLiteral("B"), "2024-03-10T01:00:00Z", "2024-03-10T03:00:00Z")}},
        {"a duplicate at the same start", a + a2 + c,
            {at(QStringLiteral("A"), "2024-03-10T00:00:00Z", "2024-03-10T02:00:00Z"),
                at(QStringLiteral("C"), "2024-03-10T02:00:00Z", "2024-03-10T04:00:00Z")}},
        {"a duplicate read after", a + c + a2,
            {at(QStringLiteral("A"), "2024-03-10T00:00:00Z", "2024-03-10T02:00:00Z"),
                at(QStringLiteral("C"), "2024-03-10T02:00:00Z", "2024-03-10T04:00:00Z")}},
    };
    for (const auto &k : cases) {
        // The guide has no channel element, so channel "c" is known only from the programmes'
        // attribute and must still be found by id.
        const Built built = build("<tv>" + k.body + "</tv>");
        EXPECT_EQ(programmes(*built.store, u"c"), k.kept) << k.label;
    }
}

TEST(XmltvGuide, KeepsProgrammesOverlappingTheWindowOnly)
{
    // From the end of Night Film to the start of Breakfast.
    const Built built = build(fixture(), everything(), 4096, {}, utc("2024-03-31T02:00:00Z"), utc("2024-03-31T04:00:00Z"));
    ASSERT_TRUE(built.store);
    // Touching the edge is not overlapping: Night Film stops exactly at the window's start and
    // Breakfast starts exactly at its end, and both are left out.
    EXPECT_EQ(programmes(*built.store, u"North.One"),
        QStringList{at(QStringLiteral("Early Show"), "2024-03-31T02:00:00Z", "2024-03-31T04:00:00Z")});
    // The window is saved in the cache, so a reader can tell which period the file covers.
    EXPECT_EQ(built.store->windowStart(), utc("2024-03-31T02:00:00Z"));
    EXPECT_EQ(built.store->windowEnd(), utc("2024-03-31T04:00:00Z"));
    EXPECT_TRUE(programmes(*built.store, u"west-2").isEmpty());
}

TEST(XmltvGuide, BadInputKeepsWhatWasReadAndSaysWhy)
{
    const QByteArray plain = fixture();
    // One good programme, put before the fault in some rows to show that it survives. Where the
    // fault comes first, the expected count is 0.
    const QByteArray one = "<tv><programme start=\"20240310003000 +0000\" stop=\"20240310013000 +0000\" "
                           "channel=\"c\"><title>One</title></programme>";
    // Two separate limits: one on the bytes after inflating, the other on the bytes as they
    // arrive.
    XmltvLimits smallInflate;
    smallInflate.maxInflatedBytes = 8 * 1024 * 1024;
    XmltvLimits smallDownload;
    smallDownload.maxInputBytes = 1000;
    // 64 MB of spaces, eight times the inflate limit set above, which compress to a very small
    // input.
    const QByteArray bomb = gzip("<tv>" + QByteArray(64 * 1024 * 1024, ' ') + "</tv>");
    // The fault column is a fragment that the report must contain. The UTF-16 row passes its
    // length of 10 explicitly, because its bytes include zeros that would end a C string early.
    const struct {
        const char *label;
        QByteArray bytes;
        XmltvLimits limits;
        qint64 kept;
        const char *fault;
    } cases[] = {
        {"cut off", plain.left(plain.indexOf("<programme start=\"20240331040000") + 30), {}, 2, "cut off"},
        {"cut-off gzip", gzip(plain).left(gzip(plain).size() / 2), {}, -1, "cut off"},
        {"entity expansion",
            "<?xml version=\"1.0\"?><!DOCTYPE tv [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;\">]>"
                + one + "</tv>",
            {}, 0, "refused"},
        {"external entity", "<!DOCTYPE tv [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" + one + "</tv>", {}, 0, "refused"},
        {"not XML", "{\"epg_listings\": []}", {}, 0, "not an XML"},
        {"a web page", "<!DOCTYPE html><html><body>Not found</body></html>", {}, 0, "root element is <html>"},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"KOI8-R\"?>" + one + "</tv>", {}, 0, "unsupported encoding: koi8-r"},
        {"UTF-16", QByteArray("\xFF\xFE<\0t\0v\0>\0", 10), {}, 0, "UTF-16"},
        {"broken element", one + "<programme start=\"20240310013000 +0000\" channel=\"c\"><title>Two</desc></programme></tv>",
            {}, 1, "broken element: </desc> closes <title>"},
        {"gzip inflating past the cap", bomb, smallInflate, 0, "inflates past 8 MB"},
        {"download past the cap", plain, smallDownload, 0, "larger than 1000 bytes"},
        {"elements nested without end", one + QByteArray("<x>").repeated(100000), {}, 1, "nested deeper than 256"},
        {"a quote left open in a tag", one + "<programme start=\"20240310013000 +0000\" channel=\"c>" + QByteArray(70000, 'x'),
            {}, 1, "longer than 65536 bytes"},
    };
    for (const auto &c : cases) {
        const Built built = build(c.bytes, everything(), 4096, c.limits);
        // Even a refused guide leaves a cache that can be written and opened; it just holds fewer
        // programmes or none.
        ASSERT_TRUE(built.store) << c.label;
        // -1 skips the count for the halved gzip, where the number of programmes recovered depends
        // on how the data was compressed.
        if (c.kept >= 0) {
            EXPECT_EQ(built.store->programmeTotal(), c.kept) << c.label;
        }
        EXPECT_TRUE(built.report.fault.contains(QLatin1String(c.fault))) << c.label << ": " << built.report.fault.toStdString();
    }
    // The bomb is small on disk and stopped long before it is all inflated.
    EXPECT_LT(bomb.size(), 200 * 1024);
}

TEST(XmltvGuide, UndeclaredEntitiesStayAsWrittenAndTextsAreCapped)
{
    // 3000 characters make 6000 bytes, which is over the title limit of 4096.
    const QString longTitle(3000, QChar(0x00E9)); // two bytes each in UTF-8
    const QByteArray guide = "<tv><programme start=\"20240310003000\" stop=\"20240310013000\" channel=\"c\"><title>"
        + longTitle.toUtf8() + "</title><desc>&nbsp;" + QByteArray(20000, 'x') + "</desc></programme>"
        + "<programme start=\"20240310013000\" stop=\"20240310023000\" channel=\"c\"><title>Fish &amp; &chips;</title>"
        + "</programme></tv>";
    const Built built = build(guide);
    ASSERT_TRUE(built.store);
    const int channel = built.store->match(u"c", {}).channel;
    // Must hold before programmes 0 and 1 are read by index.
    ASSERT_EQ(built.store->programmeCount(channel), 2);
    const GuideStore::Programme first = built.store->programme(channel, 0);
    EXPECT_EQ(first.title.size(), 4096);
    // 4096 bytes hold exactly 2048 of these two-byte characters, so the cut leaves no broken one
    // at the end.
    EXPECT_EQ(QString::fromUtf8(first.title), longTitle.left(2048));
    // The description is 6 + 20000 bytes and is cut to 16384. The undeclared &nbsp; in front is
    // kept as its six literal characters.
    EXPECT_EQ(first.desc.size(), 16 * 1024);
    EXPECT_TRUE(QByteArrayView(first.desc).startsWith("&nbsp;x"));
    // The predefined &amp; is resolved while the undeclared &chips; stays as written, and neither
    // makes the guide fail.
    EXPECT_EQ(QString::fromUtf8(built.store->programme(channel, 1).title), QStringLiteral("Fish & &chips;"));
}

TEST(XmltvGuide, NowAndNextFollowTheClock)
{
    const Built built = build(fixture());
    ASSERT_TRUE(built.store);
    const int north = built.store->match(u"North.One", {}).channel;
    // onAir and next are programme indexes, with -1 for none. A start counts as on air and a stop
    // does not: at 22:00 the first programme is running, and at 05:00 the last one, from 04:00 to
    // 05:00, is already over.
    const struct {
        const char *now;
        int onAir;
        int next;
    } cases[] = {
        {"2024-03-30T21:00:00Z", -1, 0},
        {"2024-03-30T22:00:00Z", 0, 1},
        {"2024-03-31T01:59:59Z", 1, 2},
        {"2024-03-31T04:30:00Z", 3, -1},
        {"2024-03-31T05:00:00Z", -1, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(built.store->nowNext(north, utc(c.now)), std::make_pair(c.onAir, c.next)) << c.now;
}

TEST(GuideStoreFile, ADamagedCacheReadsAsMissing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("guide.cache"));
    // Builds the cache by hand instead of through build, because the test needs the path in order
    // to damage the file's bytes.
    GuideBuilder builder(everything(), kWindowStart, kWindowEnd);
    builder.beginSource(QStringLiteral("fixture"));
    builder.feed(fixture());
    builder.endSource(true);
    ASSERT_TRUE(builder.write(path, 1000, 42));
    const auto store = GuideStore::open(path);
    // Proves that the undamaged file opens; otherwise the refusals below would show nothing.
    ASSERT_TRUE(store);
    EXPECT_EQ(store->savedAt(), 1000);
    EXPECT_EQ(store->fingerprint(), 42u);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    // The last row is padded to 200 bytes, as long as the first one, so it has to be refused for
    // its content and not for being shorter.
    const struct {
        const char *label;
        QByteArray bytes;
    } cases[] = {
        {"cut inside the tables", whole.left(200)},
        {"cut inside the header", whole.left(20)},
        {"another file", QByteArray("<tv></tv>").leftJustified(200, ' ')},
    };
    for (const auto &c : cases) {
        const QString damaged = dir.filePath(QString::fromLatin1(c.label));
        QFile out(damaged);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.bytes);
        // Closing writes out the buffered bytes, so open below sees the complete damaged file.
        out.close();
        EXPECT_FALSE(GuideStore::open(damaged)) << c.label;
    }
    // A file that does not exist gives the same null store as a damaged one, so callers have one
    // case to handle.
    EXPECT_FALSE(GuideStore::open(dir.filePath(QStringLiteral("missing.cache"))));
}

TEST(CatchupUrl, BuildsTheAddressFromTheTemplate)
{
    const qint64 start = utc("2024-03-05T21:30:00Z");
    // One hour and 59 seconds, deliberately not a whole number of minutes: {duration} gives 3659,
    // while {duration:60} gives 3659 / 60 = 60 with the rest dropped.
    const qint64 stop = start + 3600 + 59;
    // Two hours after the start, which is the 7200 expected for {offset}.
    const qint64 now = start + 7200;
    // With an empty type or "default" the source is the whole address, and with "append" it is
    // added to the stream's. "shift" joins with ? or & depending on whether a query exists. The
    // flussonic rows rewrite the last path part and keep the query. "xc" takes user, password and
    // stream from the path and writes the start in local time, while {H} and {M} are in UTC.
    // Unknown placeholders stay as written.
    const struct {
        const char *stream;
        const char *type;
        const char *source;
        QString expected;
    } cases[] = {
        {"http://h/live/1.m3u8", "default", "http://h/arc/1.m3u8?from={utc}&to={utcend}&d={duration}",
            QStringLiteral("http://h/arc/1.m3u8?from=%1&to=%2&d=3659").arg(start).arg(stop)},
        {"http://h/live/1.m3u8", "", "http://h/arc/{Y}/{m}/{d}/{H}-{M}-{S}.ts?m={duration:60}&o={offset}",
            QStringLiteral("http://h/arc/2024/03/05/21-30-00.ts?m=60&o=7200")},
        {"http://h/live/1.m3u8", "append", "?start=${start}&end=${end}&now=${timestamp}",
            QStringLiteral("http://h/live/1.m3u8?start=%1&end=%2&now=%3").arg(start).arg(stop).arg(now)},
        {"http://h/live/1.m3u8", "APPEND", "&s={start}&e={end}&l={lutc}&n={now}&t={timestamp}&x={unknown}",
            QStringLiteral("http://h/live/1.m3u8&s=%1&e=%2&l=%3&n=%3&t=%3&x={unknown}").arg(start).arg(stop).arg(now)},
        {"http://h/live/1.m3u8", "shift", "", QStringLiteral("http://h/live/1.m3u8?utc=%1&lutc=%2").arg(start).arg(now)},
        {"http://h/live/1.m3u8?token=a", "shift", "", QStringLiteral("http://h/live/1.m3u8?token=a&utc=%1&lutc=%2").arg(start).arg(now)},
        {"http://h:8080/news/index.m3u8?token=a", "flussonic", "",
            QStringLiteral("http://h:8080/news/index-%1-3659.m3u8?token=a").arg(start)},
        {"http://h/news/mpegts", "fs", "", QStringLiteral("http://h/news/timeshift_abs-%1.ts").arg(start)},
        {"http://h/news/video.ts", "flussonic", "", QStringLiteral("http://h/news/timeshift_abs-%1.ts").arg(start)},
        {"http://h/news", "flussonic", "", QStringLiteral("http://h/news/index-%1-3659.m3u8").arg(start)},
        {"http://h:81/live/u%20s/p@ss/42.ts", "xc", "",
            QStringLiteral("http://h:81/streaming/timeshift.php?username=u%20s&password=p@ss&stream=42&start=%1&duration=60")
                .arg(QDateTime::fromSecsSinceEpoch(start).toString(QStringLiteral("yyyy-MM-dd:HH-mm")))},
        {"http://h:81/user/pass/42", "xc", "",
            QStringLiteral("http://h:81/streaming/timeshift.php?username=user&password=pass&stream=42&start=%1&duration=60")
                .arg(QDateTime::fromSecsSinceEpoch(start).toString(QStringLiteral("yyyy-MM-dd:HH-mm")))},
        {"http://h/just/two", "xc", "", QString()},
        {"http://h/live/1.m3u8", "default", "", QString()},
        {"http://h/live/1.m3u8", "vod", "http://h/x", QString()},
        {"http://h/live/1.m3u8", "", "", QString()},
    };
    for (const auto &c : cases) {
        // The request carries now explicitly, so the expected addresses do not depend on when the
        // test runs.
        const CatchupUrl::Request request{QString::fromLatin1(c.stream), QString::fromLatin1(c.type),
            QString::fromLatin1(c.source), start, stop, now};
        EXPECT_EQ(CatchupUrl::build(request), c.expected) << c.type << " " << c.source;
        EXPECT_EQ(CatchupUrl::offered(request.type, request.source), !c.expected.isEmpty() || QByteArrayView(c.type) == "xc")
            << c.type;
    }
    // A programme whose stop is not after its start cannot be played.
    EXPECT_EQ(CatchupUrl::build({QStringLiteral("http://h/1"), QStringLiteral("shift"), {}, start, start, now}), QString());
}
