// Real-world playlist quirks, one small fixture each, read through the inspector's output.
#include "repositories/content/m3u_inspection.h"
#include "repositories/content/m3u_parser.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened comes back as empty bytes instead of failing here, so a caller that
// needs real text has to check for it, as the split test does.
QByteArray fixture(const char *name)
{
    // M3U_FIXTURES_DIR must expand to a string literal, because it is joined to "/" as adjacent
    // literals inside QStringLiteral.
    QFile file(QStringLiteral(M3U_FIXTURES_DIR "/") + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The entry lines and the summary of the inspector's output.
struct Inspected {
    QList<QJsonObject> entries;
    QJsonObject summary;
};

// The output is read as one JSON object per line. An object with a "summary" key fills the
// summary; the others are appended to the entries in printed order, so a row's entry number is an
// index into that list.
Inspected inspect(const QByteArray &text, bool summaryOnly = false)
{
    Inspected out;
    const QByteArray printed = M3uInspection::describe(std::make_shared<const QByteArray>(text), summaryOnly);
    for (const QByteArray &line : printed.split('\n')) {
        // Output that ends in a newline splits into a last empty piece, which would otherwise fail
        // as JSON.
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        // A line that does not parse yields an empty object: it fails the check below, still lands
        // in the entries, and the remaining lines are read as usual.
        const QJsonObject object = QJsonDocument::fromJson(line, &error).object();
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.constData();
        if (object.contains(QLatin1String("summary")))
            out.summary = object.value(QLatin1String("summary")).toObject();
        else
            out.entries.append(object);
    }
    return out;
}

// A printed value as text (objects and arrays as compact JSON with sorted keys), so that an
// expected JSON text compares whatever order the keys were printed in.
std::string compact(const QJsonValue &value)
{
    if (value.isString())
        return value.toString().toStdString();
    // A whole number prints without a decimal point, so an id of 1 matches the row text "1"
    // whether it was printed as a number or as a string.
    if (value.isDouble())
        return std::to_string(value.toInteger());
    // A missing field is neither string, number nor array, so it reads "{}" here, which no row
    // expects.
    const QJsonDocument doc = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return doc.toJson(QJsonDocument::Compact).toStdString();
}

// Text that opens with a brace or bracket is parsed and written again by compact(), so both sides
// have the same key order and spacing: {"b":"1", "a":"2"} becomes {"a":"2","b":"1"}. Other text,
// such as an address, is compared as it stands.
std::string expected(const char *text)
{
    if (text[0] != '{' && text[0] != '[')
        return text;
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    // Without this check a typo in a row's JSON would turn into "{}" and look like a wrong answer
    // from the inspector.
    EXPECT_FALSE(doc.isNull()) << text;
    return compact(doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object()));
}

} // namespace

TEST(M3uInspection, RealWorldQuirksAsTheInspectorPrintsThem)
{
    struct Row {
        const char *fixture;
        int entry;
        const char *field;
        const char *expected;
    };
    const Row rows[] = {
        {"crlf.m3u", 0, "name", "Alpha"},
        {"crlf.m3u", 0, "address", "http://h/live/1.ts"},
        {"crlf.m3u", 0, "category", "News"},
        {"crlf.m3u", 0, "tvg-id", "a.de"},
        {"bom.m3u", 0, "name", "Alpha"},
        {"bom.m3u", 0, "address", "http://h/live/1.ts"},
        {"blank-lines.m3u", 0, "address", "http://h/live/1.ts"},
        {"no-attributes.m3u", 0, "name", "Channel One"},
        {"no-attributes.m3u", 0, "kind", "channel"},
        {"no-attributes.m3u", 0, "category", "Uncategorized"},
        {"no-attributes.m3u", 1, "name", "Channel Two"},
        {"no-attributes.m3u", 1, "id", "1"},
        {"comma-in-group.m3u", 0, "name", "Real Name"},
        {"comma-in-group.m3u", 0, "category", "News"},
        {"comma-in-group.m3u", 1, "name", "Second, with comma"},
        {"comma-in-group.m3u", 1, "category", "A"},
        {"comma-in-group.m3u", 1, "logo", "http://l/x.png"},
        {"empty-tvg-name.m3u", 0, "name", "Named After Comma"},
        {"empty-tvg-name.m3u", 0, "tvg-id", "x"},
        {"empty-tvg-name.m3u", 1, "name", "Unknown"},
        {"header-vlcopt.m3u", 0, "headers", R"j({"User-Agent":"Agent/1.0","Referer":"https://site.example/"})j"},
        {"header-exthttp.m3u", 0, "headers",
            R"j({"User-Agent":"Agent/2.0","Referer":"https://site.example/","X-Token":"abc"})j"},
        {"header-kodiprop.m3u", 0, "headers", R"j({"User-Agent":"Agent/3.0","Referer":"https://site.example/"})j"},
        {"header-attributes.m3u", 0, "headers", R"j({"User-Agent":"Agent/4.0","Referer":"https://site.example/"})j"},
        {"header-suffix.m3u", 0, "address", "https://h/live.m3u8"},
        {"header-suffix.m3u", 0, "headers",
            R"j({"User-Agent":"Mozilla/5.0 (X11)","Referer":"https://site.example/a&b","X-Id":"\"q\""})j"},
        // Later lines win over earlier ones, the address suffix over all.
        {"header-precedence.m3u", 0, "headers",
            R"j({"User-Agent":"Kodi/1","Referer":"https://suffix.example/","X-Token":"kodi"})j"},
        {"header-control.m3u", 0, "headers", R"j({"Referer":"https://ok.example/","X-Fine":"yes"})j"},
        {"rtmp-with-http-logo.m3u", 0, "address", "rtmp://h/live/stream"},
        {"rtmp-with-http-logo.m3u", 0, "logo", "http://logos.example/r.png"},
        {"rtmp-with-http-logo.m3u", 1, "address", "rtsp://cam.example:554/stream1"},
        {"rtmp-with-http-logo.m3u", 2, "address", "mms://h/stream"},
        {"rtmp-with-http-logo.m3u", 3, "address", "srt://h:9000?mode=caller"},
        {"vlcopt-second-line.m3u", 0, "address", "http://h/live/1.ts"},
        {"vlcopt-second-line.m3u", 0, "headers", R"j({"Referer":"https://portal.example/"})j"},
        {"extgrp.m3u", 0, "category", "Sports"},
        {"extgrp.m3u", 1, "category", "Title wins"},
        {"udp-multicast.m3u", 0, "address", "udp://@239.0.0.1:1234"},
        {"udp-multicast.m3u", 0, "category", "Multicast"},
        {"udp-multicast.m3u", 1, "address", "rtp://@239.0.0.2:5000"},
    };
    for (const Row &row : rows) {
        const Inspected result = inspect(fixture(row.fixture));
        // Guards the index below. ASSERT leaves the whole test, so rows after a failing one are
        // not checked, while a failed EXPECT lets the loop go on.
        ASSERT_GT(result.entries.size(), row.entry) << row.fixture;
        EXPECT_EQ(compact(result.entries[row.entry].value(QLatin1String(row.field))), expected(row.expected))
            << row.fixture << " entry " << row.entry << " " << row.field;
    }
}

TEST(M3uInspection, SummaryNamesEverySkippedEntryAndRefusedHeader)
{
    struct Row {
        const char *fixture;
        const char *field;
        const char *expected;
    };
    // Reasons are compared word for word, line numbers included, so a reworded message or a line
    // added at the top of a fixture needs a new expected text. For skipped.m3u the count of 4 has
    // to agree with the listed ids 0 to 3.
    const Row rows[] = {
        {"skipped.m3u", "skipped", "4"},
        {"skipped.m3u", "channels", "0"},
        {"skipped.m3u", "skippedEntries",
            R"j([{"id":0,"reason":"no playable address on line 3"},{"id":1,"reason":"no address after line 4"},)j"
            R"j({"id":2,"reason":"no playable address on line 7"},)j"
            R"j({"id":3,"reason":"no season marker (S and two digits) in the series name on line 9"}])j"},
        {"header-exthttp.m3u", "droppedHeaders",
            R"j([{"id":0,"header":"Bad Name","reason":"the name is not a header name (line 3)"}])j"},
        {"header-control.m3u", "droppedHeaders",
            R"j([{"id":0,"header":"User-Agent","reason":"the value holds a control character (line 3)"},)j"
            R"j({"id":0,"header":"X-Other","reason":"the value holds a control character (line 4)"}])j"},
        {"rtmp-with-http-logo.m3u", "channels", "4"},
        {"crlf.m3u", "skipped", "0"},
    };
    for (const Row &row : rows) {
        const Inspected result = inspect(fixture(row.fixture), true);
        EXPECT_TRUE(result.entries.isEmpty()) << row.fixture;
        EXPECT_EQ(compact(result.summary.value(QLatin1String(row.field))), expected(row.expected))
            << row.fixture << " " << row.field;
    }
}

TEST(M3uInspection, SplitParseEqualsOnePassOnEveryFixture)
{
    // Flattens the records to lines of text, so that two results compare as string lists, order
    // included. An episode is listed under its series' category, which is why add() takes the
    // category separately.
    auto dump = [](const M3uContents &r) {
        QStringList out;
        auto add = [&](const char *kind, const auto &m, const QString &category) {
            out << QString::fromLatin1(kind) + u'|' + m.id.toString() + u'|' + m.title.toString() + u'|' + category
                    + u'|' + m.m3uUrl.toString() + u'|' + m.httpHeaders.toString();
        };
        for (const auto &m : r.movies)
            add("movie", *m, m->categoryId.toString());
        for (const auto &s : r.series) {
            for (const auto &e : s->episods)
                add("episode", *e, s->categoryId.toString());
        }
        for (const auto &c : r.channels) {
            add("channel", *c, c->categoryId.toString());
            // Extends the line that add() has just appended, so it must stay directly after that
            // call.
            out.last() += u'|' + c->tvgId.toString() + u'|' + c->catchupType.toString();
        }
        return out;
    };
    // entryList sorts by name by default, which keeps the joined text the same from run to run.
    const QStringList names = QDir(QStringLiteral(M3U_FIXTURES_DIR)).entryList({QStringLiteral("*.m3u")});
    // A wrong directory would give an empty list, and the loop below would then pass without
    // comparing anything. The number is a lower bound, so adding fixtures does not break it.
    ASSERT_GE(names.size(), 18);
    // Joined, so that the split falls inside the list and the halves see each quirk.
    QByteArray all;
    for (const QString &name : names) {
        const QByteArray text = fixture(name.toLatin1().constData());
        ASSERT_FALSE(text.isEmpty()) << name.toStdString();
        all += text;
        const auto text1 = std::make_shared<const QByteArray>(text);
        // A threshold of 1 << 30 keeps the parse in one pass, while 0 sends even a tiny fixture
        // through the split parse.
        EXPECT_EQ(dump(M3uParser::parse(text1, {}, 1 << 30)), dump(M3uParser::parse(text1, {}, 0))) << name.toStdString();
    }
    M3uReport one, two;
    const auto joined = std::make_shared<const QByteArray>(all);
    EXPECT_EQ(dump(M3uParser::parse(joined, {}, 1 << 30, &one)), dump(M3uParser::parse(joined, {}, 0, &two)));
    ASSERT_EQ(one.skipped.size(), two.skipped.size());
    // Equal offsets show that the split parse counts from the start of the whole text; counting
    // from the start of the second half would give smaller numbers there.
    for (qsizetype i = 0; i < one.skipped.size(); ++i)
        EXPECT_EQ(one.skipped[i].offset, two.skipped[i].offset);
    EXPECT_EQ(one.droppedHeaders.size(), two.droppedHeaders.size());
}
