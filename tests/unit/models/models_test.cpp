/*
 * Turns small JSON objects into models through each type's fromJson and compares single fields
 * with the expected text. The field helper wraps a factory and a reader lambda into one function
 * from JSON to QString, so that models of different types fit into one table of cases. A refused
 * object becomes a marker text, which lets failure be an expected value like the others. A
 * separate test covers the opposite direction, ThemeModel::toJson.
 */
#include "models/cast_model.h"
#include "models/cast_movie_model.h"
#include "models/category_model.h"
#include "models/channel_model.h"
#include "models/content_model.h"
#include "models/episod_model.h"
#include "models/notification_model.h"
#include "models/play_list_model.h"
#include "models/program_model.h"
#include "models/season_model.h"
#include "models/theme_model.h"
#include "shared/config/app_values.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

namespace {

QJsonObject obj(const char *json)
{
    // Text that does not parse yields an empty object here, so a typing error in a case looks like
    // a JSON object with every field missing.
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

const QString kFail = QStringLiteral("<factory failed>");

// Runs a factory and reads one field as text, or kFail when the factory refused the map.
template <typename Model, typename Field>
std::function<QString(const QJsonObject &)> field(Field read)
{
    // The reader is captured by value, as the returned function outlives this call.
    return [read](const QJsonObject &json) -> QString {
        const auto m = Model::fromJson(json);
        // The model is released when the lambda returns, so read must hand out a QString that
        // stands on its own.
        return m ? read(*m) : kFail;
    };
}

QString flagText(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

struct Case {
    const char *what;
    const char *json;
    std::function<QString(const QJsonObject &)> read;
    QString expected;
};

} // namespace

TEST(ModelFactories, ConvertEveryFieldByItsRule)
{
    // Cast images are built from this global base address, so it has to be set before the cases
    // run. With /a.jpg the portrait becomes the base, then w220_and_h330_face, then /a.jpg.
    AppSettings::tmdbImageUrl = QStringLiteral("https://img.example/t/p/");
    const auto chTitle = field<ChannelModel>([](const ChannelModel &m) { return m.title.toString(); });
    const auto chId = field<ChannelModel>([](const ChannelModel &m) { return m.id.toString(); });
    // tv_archive needs the JSON number 1; the text 1 gives false, unlike has_archive further down,
    // which takes both.
    const auto chArchive = field<ChannelModel>([](const ChannelModel &m) { return flagText(m.tvArchive); });
    const auto chExt = field<ChannelModel>([](const ChannelModel &m) { return m.extension.toString(); });
    const auto chCat = field<ChannelModel>([](const ChannelModel &m) { return m.categoryId.toString(); });
    // A wrong type is refused, not converted: liked given as text makes the whole factory fail,
    // not only this field.
    const auto chLiked = field<ChannelModel>([](const ChannelModel &m) { return flagText(m.liked); });
    // An absent id turns into the text null and not into an empty string, for channels as well.
    const auto coId = field<ContentModel>([](const ContentModel &m) { return m.id.toString(); });
    const auto coTitle = field<ContentModel>([](const ContentModel &m) { return m.title.toString(); });
    // Rating accepts text only. A missing one gives 0.0, the text 7.5 passes unchanged and the
    // number 7.5 fails the factory.
    const auto coRating = field<ContentModel>([](const ContentModel &m) { return m.rating.toString(); });
    const auto coAdded = field<ContentModel>([](const ContentModel &m) { return m.added.toString(); });
    const auto coTmdb = field<ContentModel>([](const ContentModel &m) { return m.tmdb.toString(); });
    const auto coProgress = field<ContentModel>([](const ContentModel &m) { return QString::number(m.progress); });
    const auto epSeason = field<EpisodModel>([](const EpisodModel &m) { return m.season.toString(); });
    const auto epExt = field<EpisodModel>([](const EpisodModel &m) { return m.extension.toString(); });
    // has_archive counts as set for the number 1 or the text 1; the JSON value true does not equal
    // either and gives false.
    const auto prArchive = field<ProgramModel>([](const ProgramModel &m) { return flagText(m.hasArchive); });
    // A program needs a description that is text. Its cases therefore pass an empty one when they
    // test another field.
    const auto prTitle = field<ProgramModel>([](const ProgramModel &m) { return m.title; });
    const auto prStart = field<ProgramModel>([](const ProgramModel &m) { return m.start; });
    const auto seNumber = field<SeasonModel>([](const SeasonModel &m) { return m.seasonNumber; });
    const auto seTitle = field<SeasonModel>([](const SeasonModel &m) { return m.title; });
    const auto caIcon = field<CastModel>([](const CastModel &m) { return m.icon; });
    const auto caName = field<CastModel>([](const CastModel &m) { return m.name; });
    // Unlike the content rating, vote_average may be a number and is turned into text.
    const auto cmRating = field<CastMovieModel>([](const CastMovieModel &m) { return m.rating; });
    const auto cmIcon = field<CastMovieModel>([](const CastMovieModel &m) { return m.icon; });
    // A playlist is refused unless url is present as text, so cases for its other fields carry a
    // short url.
    const auto plUrl = field<PlayListModel>([](const PlayListModel &m) { return m.url; });
    const auto plPin = field<PlayListModel>([](const PlayListModel &m) { return flagText(m.pinProtected); });
    const auto plTitle = field<PlayListModel>([](const PlayListModel &m) { return m.title; });
    // The list is joined with a bar so that its order and its number of entries show in one text.
    const auto noTypes = field<NotificationModel>([](const NotificationModel &m) { return m.targetDeviceTypes.join('|'); });
    const auto noCreated = field<NotificationModel>([](const NotificationModel &m) { return m.createdAt; });
    // The url must be present and theme_id must not be a number, or the factory refuses the theme;
    // the name may be missing.
    const auto thImage = field<ThemeModel>([](const ThemeModel &m) { return m.image; });
    const auto thName = field<ThemeModel>([](const ThemeModel &m) { return m.name; });
    const auto catTitle = field<CategoryModel>([](const CategoryModel &m) { return m.title; });
    const auto catId = field<CategoryModel>([](const CategoryModel &m) { return m.id; });

    // Missing, empty and wrongly typed values are separate cases because the rules differ: an
    // absent or empty name becomes Unknown, while some wrong types make the factory fail.
    const Case cases[] = {
        {"channel '=' removed", R"({"name":"News=HD"})", chTitle, "NewsHD"},
        {"channel without name", R"({})", chTitle, "Unknown"},
        {"channel with empty name", R"({"name":""})", chTitle, "Unknown"},
        {"number id as text", R"({"stream_id":42})", chId, "42"},
        {"missing id is null text", R"({})", chId, "null"},
        {"tv_archive text 1", R"({"tv_archive":"1"})", chArchive, "false"},
        {"tv_archive number 1", R"({"tv_archive":1})", chArchive, "true"},
        {"tv_archive number 0", R"({"tv_archive":0})", chArchive, "false"},
        {"channel default extension", R"({})", chExt, "ts"},
        {"channel category missing", R"({})", chCat, ""},
        {"channel category number", R"({"category_id":7})", chCat, "7"},
        {"channel liked", R"({"liked":true})", chLiked, "true"},
        {"channel liked as text fails", R"({"liked":"yes"})", chLiked, kFail},
        {"content missing id", R"({})", coId, "null"},
        {"content title default", R"({"title":""})", coTitle, "Unknown"},
        {"content rating default", R"({})", coRating, "0.0"},
        {"content rating text", R"({"rating":"7.5"})", coRating, "7.5"},
        {"content rating number fails", R"({"rating":7.5})", coRating, kFail},
        {"content added empty", R"({"added":""})", coAdded, "0"},
        {"content tmdb number", R"({"tmdb":550})", coTmdb, "550"},
        {"content tmdb missing", R"({})", coTmdb, ""},
        {"content progress", R"({"progress":0.35})", coProgress, "0.35"},
        {"content progress as text fails", R"({"progress":"0.35"})", coProgress, kFail},
        {"episode season default", R"({})", epSeason, "1"},
        {"episode season number", R"({"season":3})", epSeason, "3"},
        {"episode extension default", R"({})", epExt, "mp4"},
        {"has_archive number 1", R"({"description":"","has_archive":1})", prArchive, "true"},
        {"has_archive text 1", R"({"description":"","has_archive":"1"})", prArchive, "true"},
        {"has_archive true is not 1", R"({"description":"","has_archive":true})", prArchive, "false"},
        {"program title default", R"({"description":""})", prTitle, "Unknown"},
        {"program start as text", R"({"description":"","start_timestamp":1700000000})", prStart, "1700000000"},
        {"program without description fails", R"({"title":"x"})", prTitle, kFail},
        {"program description number fails", R"({"description":5})", prTitle, kFail},
        {"season number as text", R"({"season_number":2})", seNumber, "2"},
        {"season title default", R"({})", seTitle, "Unknown"},
        {"cast portrait", R"({"profile_path":"/a.jpg"})", caIcon, "https://img.example/t/p/w220_and_h330_face/a.jpg"},
        {"cast without portrait", R"({})", caIcon, "https://img.example/t/p/w220_and_h330_face"},
        {"cast name default", R"({})", caName, ""},
        {"cast movie rating default", R"({})", cmRating, "0.0"},
        {"cast movie rating number", R"({"vote_average":7.3})", cmRating, "7.3"},
        {"cast movie poster", R"({"poster_path":"/p.jpg"})", cmIcon, "https://img.example/t/p/w220_and_h330_face/p.jpg"},
        {"playlist url", R"({"url":"http://x/get.php"})", plUrl, "http://x/get.php"},
        {"playlist without url fails", R"({"name":"A"})", plUrl, kFail},
        {"playlist url number fails", R"({"url":5})", plUrl, kFail},
        {"playlist protect flag", R"({"url":"u","is_protect":true})", plPin, "true"},
        {"playlist title default", R"({"url":"u"})", plTitle, "Unknown"},
        {"notification device types", R"({"device_types":["Windows","Android"]})", noTypes, "Windows|Android"},
        {"notification created missing", R"({})", noCreated, ""},
        {"theme image", R"({"theme_id":"t1","url":"http://bg"})", thImage, "http://bg"},
        {"theme without url fails", R"({"theme_id":"t1"})", thImage, kFail},
        {"theme numeric id fails", R"({"theme_id":1,"url":"u"})", thImage, kFail},
        {"theme name default", R"({"theme_id":"t","url":"u"})", thName, "Unknown"},
        {"category title default", R"({"id":"5"})", catTitle, "Unknown"},
        {"category id as text", R"({"id":5})", catId, "5"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.read(obj(c.json)), c.expected) << c.what;
}

TEST(ModelFactories, ThemeToJsonHoldsExactlyThreeKeys)
{
    // The input has a name as well, which toJson must leave out; theme_id and url come back as id
    // and image.
    const auto theme = ThemeModel::fromJson(obj(R"({"theme_id":"t9","name":"Sea","url":"http://bg","modal_color":"#112233"})"));
    ASSERT_TRUE(theme);
    const QJsonObject json = theme->toJson();
    // keys() returns names in sorted order, so the comparison does not depend on how toJson
    // inserts them.
    EXPECT_EQ(json.keys(), (QStringList{"id", "image", "modal_color"}));
    EXPECT_EQ(json.value("id").toString(), "t9");
    EXPECT_EQ(json.value("image").toString(), "http://bg");
    EXPECT_EQ(json.value("modal_color").toString(), "#112233");
}
