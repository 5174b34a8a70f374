/*
 * Holds the fast list decoder to a slower reference and to hand-written expectations. JSON bytes
 * go through prepare, then to a decode function along with the ListMarks that set per-item state,
 * and the status is asserted before the list is indexed. Movies and series are compared with
 * records built by ContentModel::fromJson, while channels, categories, resume marks and malformed
 * texts are compared with literal values. The last test sends two lists through a Box on disk and
 * decodes the bytes it gives back.
 */
#include "models/json_fields.h"
#include "repositories/content/provider_list_decoder.h"
#include "store/box.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ProviderListDecoder;

namespace {

// The decode functions need the shared buffer that prepare makes; an unprepared one is refused, as
// the last check on malformed inputs shows.
std::shared_ptr<const QByteArray> text(const QByteArray &json)
{
    return prepare(json);
}

// The provider movie element renamed to the record's keys and read by the record's own factory:
// what the fast decoder must reproduce field by field.
std::shared_ptr<ContentModel> viaFactory(const QJsonObject &e, bool series)
{
    using namespace JsonFields;
    // ifEmpty is set for the title and the added time alone. The second movie sample has an empty
    // name and an empty added value to reach both.
    auto textOf = [&](const char *key, const QString &fallback, bool ifEmpty = false) {
        return textOr(e, QLatin1String(key), fallback, ifEmpty);
    };
    QJsonObject m;
    m.insert("id", asText(e.value(series ? "series_id" : "stream_id")));
    // A missing or null category_id is not inserted, so the factory sees an absent key rather than
    // a converted null.
    if (e.contains("category_id") && !e.value("category_id").isNull())
        m.insert("category_id", asText(e.value("category_id")));
    m.insert("title", textOf("name", "Unknown", true));
    m.insert("icon", textOf(series ? "cover" : "stream_icon", QString()));
    m.insert("rating", textOf("rating", "0"));
    m.insert("extension", textOf("container_extension", "mp4"));
    m.insert("added", textOf(series ? "last_modified" : "added", "0", true));
    m.insert("trailer", textOf(series ? "youtube_trailer" : "trailer", QString()));
    m.insert("tmdb", textOf("tmdb", QString()));
    return ContentModel::fromJson(m);
}

// Turns the text fields into one list, so both records compare by value in a single check. The
// flags and the progress are not in it; the tests that pass marks check those.
QStringList fields(const ContentModel &m)
{
    return {m.id, m.categoryId, m.title, m.icon, m.rating, m.extension, m.added, m.trailer, m.tmdb};
}

} // namespace

TEST(ProviderListDecoder, MoviesAndSeriesMatchTheFactoryRules)
{
    const QByteArray movies = R"([
        {"stream_id":101,"name":"Caf\u00e9 \"Noir\"","stream_icon":"http:\/\/img\/1.jpg","rating":"7.5",
         "rating_5based":3.8,"added":"1650000000","category_id":"12","container_extension":"mkv",
         "trailer":"abc","tmdb":550},
        {"stream_id":"102","name":"","rating":8,"added":"","category_id":null,"tmdb":null,"extra":{"a":[1,2]}},
        {"name":"No id","stream_icon":null,"category_id":7,"container_extension":""},
        {"stream_id":103,"name":7,"rating":null,"trailer":true},
        {"\u0022name":"quoted key","a\\":1,"stream_\u0069d":104,"na\u006de":"Escaped keys","rating":"5"}
    ])";
    // The second series has nothing but an id, so the reference fills in the defaults: title
    // "Unknown", rating "0", extension "mp4" and added "0".
    const QByteArray series = R"([
        {"series_id":5,"name":"Show","cover":"http:\/\/c.jpg","youtube_trailer":"yt","last_modified":"1660000000",
         "rating":"6","category_id":"3","tmdb":"77"},
        {"series_id":6}
    ])";
    for (const auto &[json, isSeries] : {std::pair{movies, false}, std::pair{series, true}}) {
        ListMarks marks;
        const auto decoded = isSeries ? decodeSeries(text(json), marks) : decodeMovies(text(json), marks);
        ASSERT_EQ(decoded.status, Status::Ok);
        const QJsonArray elements = QJsonDocument::fromJson(json).array();
        // Sizes must agree first, since the loop runs over the reference elements and uses the
        // same index on the decoded list.
        ASSERT_EQ(decoded.list.size(), elements.size());
        for (int i = 0; i < elements.size(); ++i) {
            const auto expected = viaFactory(elements[i].toObject(), isSeries);
            ASSERT_TRUE(expected);
            EXPECT_EQ(fields(*decoded.list[i]), fields(*expected)) << (isSeries ? "series " : "movie ") << i;
        }
    }
}

TEST(ProviderListDecoder, ChannelsAndMarks)
{
    // The three tv_archive values tell number from text: 1 and 1.0 switch the archive on, the
    // string "1" does not. The "=" in the first name is there to be dropped, giving "NewsHD".
    const QByteArray json = R"([
        {"stream_id":1,"name":"News=HD","tv_archive":1,"category_id":"4","stream_icon":"i","container_extension":"m3u8"},
        {"stream_id":"2","name":"Sport","tv_archive":"1"},
        {"stream_id":3,"tv_archive":1.0}
    ])";
    ListMarks marks;
    // Marks hold ids as text, yet they must match ids that arrive as JSON numbers: "1" and "3"
    // mark the numeric ids, "2" the quoted one.
    marks.favorites = IdSet(QStringList{"2"});
    marks.watched = IdSet(QStringList{"1", "3"});
    const auto r = decodeChannels(text(json), marks);
    ASSERT_EQ(r.status, Status::Ok);
    ASSERT_EQ(r.list.size(), 3);
    EXPECT_EQ(r.list[0]->title.toString(), "NewsHD");
    EXPECT_TRUE(r.list[0]->tvArchive);
    EXPECT_EQ(r.list[0]->extension.toString(), "m3u8");
    EXPECT_EQ(r.list[0]->categoryId.toString(), "4");
    EXPECT_FALSE(r.list[1]->tvArchive);
    // A channel without container_extension falls back to "ts", not to the "mp4" used for movies.
    EXPECT_EQ(r.list[1]->extension.toString(), "ts");
    EXPECT_TRUE(r.list[1]->categoryId.isEmpty());
    EXPECT_EQ(r.list[2]->title.toString(), "Unknown");
    EXPECT_TRUE(r.list[2]->tvArchive);
    // The extra parentheses are required: the preprocessor does not group by braces, so the commas
    // would otherwise split the macro arguments.
    EXPECT_EQ((QList<bool>{r.list[0]->liked, r.list[1]->liked, r.list[2]->liked}), (QList<bool>{false, true, false}));
    EXPECT_EQ((QList<bool>{r.list[0]->watched, r.list[1]->watched, r.list[2]->watched}),
        (QList<bool>{true, false, true}));
}

TEST(ProviderListDecoder, ResumeFractionFromTheFirstMatchingEntry)
{
    ListMarks marks;
    // Each entry is an id, a dash and a fraction. Id 1234 has two entries and takes the first,
    // 0.35. Id 123 has none and stays at 0.0, so neither "12" nor "1234" may match it by prefix.
    marks.resume = ResumeMap(QStringList{"77-0.9", "1234-0.35", "1234-0.80", "12-0.5"});
    marks.favorites = IdSet(QStringList{"1234"});
    const auto r = decodeMovies(text(R"([{"stream_id":1234},{"stream_id":123},{"stream_id":"77"}])"), marks);
    ASSERT_EQ(r.status, Status::Ok);
    EXPECT_DOUBLE_EQ(r.list[0]->progress, 0.35);
    EXPECT_TRUE(r.list[0]->liked);
    EXPECT_DOUBLE_EQ(r.list[1]->progress, 0.0);
    EXPECT_DOUBLE_EQ(r.list[2]->progress, 0.9);
}

TEST(ProviderListDecoder, CategoriesKeepIdsAndDefaultTitles)
{
    const auto r = decodeCategories(text(R"([{"category_id":"5","category_name":"Drama"},{"category_id":6},
        {"category_name":"x"}])"));
    ASSERT_EQ(r.status, Status::Ok);
    ASSERT_EQ(r.list.size(), 3);
    EXPECT_EQ(r.list[0]->id, "5");
    EXPECT_EQ(r.list[0]->title, "Drama");
    EXPECT_EQ(r.list[1]->id, "6");
    EXPECT_EQ(r.list[1]->title, "Unknown");
    // An element without category_id is kept, with the text "null" as its id.
    EXPECT_EQ(r.list[2]->id, "null");
}

TEST(ProviderListDecoder, MalformedInputsGiveTheirStatus)
{
    const QByteArray deep = QByteArray(5000, '[') + QByteArray(5000, ']');
    // Invalid stands for text that is not one complete array in valid UTF-8, Failed for an array
    // with an element that is not an object, and EmptyArray for an array without elements.
    const struct {
        const char *what;
        QByteArray json;
        Status expected;
    } cases[] = {
        {"html page", "<!DOCTYPE html><html><body>Maintenance</body></html>", Status::Invalid},
        {"object instead of array", R"({"user_info":{"auth":0}})", Status::Invalid},
        {"truncated", R"([{"stream_id":1,"name":"A"},{"stream_id":2,"na)", Status::Invalid},
        {"deeply nested elements", deep, Status::Failed},
        // A nested value in a text field is kept as its JSON text, however deep: nothing recurses.
        {"deeply nested field", "[{\"name\":" + deep + "}]", Status::Ok},
        {"empty body", "", Status::Invalid},
        {"invalid utf-8", "[{\"name\":\"\xff\xfe\"}]", Status::Invalid},
        {"empty array", " [ ] ", Status::EmptyArray},
        {"element not an object", R"([{"stream_id":1},5])", Status::Failed},
    };
    for (const auto &c : cases) {
        const auto r = decodeMovies(text(c.json), ListMarks());
        EXPECT_EQ(int(r.status), int(c.expected)) << c.what;
        // No partial result may remain. The truncated case has a complete first movie before the
        // cut, and even that one must not be in the list.
        if (r.status != Status::Ok) {
            EXPECT_TRUE(r.list.isEmpty()) << c.what;
        }
    }
    // Without its padding the decoder refuses rather than reads past the buffer.
    QByteArray tight("[]");
    // squeeze gives back spare capacity, and the call below skips prepare, so nothing usable
    // follows the two characters.
    tight.squeeze();
    EXPECT_EQ(decodeMovies(std::make_shared<const QByteArray>(tight), ListMarks()).status, Status::Invalid);
}

// A cached list comes back from the store: the big one is decoded where the store holds it (a
// second copy would double what a start keeps in memory), the small one, a slice of the store's
// read buffer, decodes as well.
TEST(ProviderListDecoder, StoredListsAreDecodedInPlace)
{
    QByteArray big = "[";
    const int count = 40000; // about 1.6 MB: bigger than the store's read buffer
    for (int i = 0; i < count; ++i)
        big += (i ? "," : "") + QByteArray(R"({"stream_id":)") + QByteArray::number(i) + R"(,"name":"Movie )"
            + QByteArray::number(i) + R"(","category_id":"7"})";
    big += "]";
    const QByteArray small = R"([{"stream_id":1,"name":"Last"}])";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        auto box = Box::openSync(QStringLiteral("lists"), dir.path()).box;
        ASSERT_TRUE(box);
        ASSERT_TRUE(box->put(QStringLiteral("big"), BoxValue::fromUtf8(big)));
        ASSERT_TRUE(box->put(QStringLiteral("small"), BoxValue::fromUtf8(small)));
        ASSERT_TRUE(box->close());
    }
    // The first box was closed and its scope has ended, so the values are now read from the
    // directory by a new one.
    auto box = Box::openSync(QStringLiteral("lists"), dir.path()).box;
    ASSERT_TRUE(box);
    const QByteArray storedBig = box->get(QStringLiteral("big"))->toUtf8();
    const QByteArray storedSmall = box->get(QStringLiteral("small"))->toUtf8();
    const auto bigText = prepare(storedBig);
    // Equal pointers prove that prepare shares the stored bytes instead of copying them.
    EXPECT_EQ(bigText->constData(), storedBig.constData());
    const auto movies = decodeMovies(bigText, ListMarks());
    ASSERT_EQ(movies.status, Status::Ok);
    ASSERT_EQ(movies.list.size(), count);
    // With 40000 entries the last title is "Movie 39999", which shows the decoder got to the end
    // of the text in order.
    EXPECT_EQ(movies.list.last()->title, QStringLiteral("Movie %1").arg(count - 1));
    const auto last = decodeMovies(prepare(storedSmall), ListMarks());
    ASSERT_EQ(last.status, Status::Ok);
    ASSERT_EQ(last.list.size(), 1);
    EXPECT_EQ(last.list[0]->title, QStringLiteral("Last"));
    box->close();
}
