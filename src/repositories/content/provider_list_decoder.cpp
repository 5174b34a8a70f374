#include "repositories/content/provider_list_decoder.h"

#include "models/json_fields.h"
#include "repositories/content/record_arena.h"

#include <simdjson.h>

#include <charconv>
#include <cstring>
#include <string_view>

namespace ProviderListDecoder {

namespace od = simdjson::ondemand;

namespace {

// One scalar of a provider element, still as bytes of the JSON buffer.
struct Token {
    enum Kind { Missing, Null, String, Number, Bool, Composite } kind = Missing;
    std::string_view text; // string body (escapes kept), number or composite text
    bool escaped = false;
    bool boolean = false;
};

// Bytes allocated after the text's end. Not capacity() - size(): a slice of a bigger block
// starts inside it, and capacity() counts the block from its start.
qsizetype spareAtEnd(const QByteArray &text)
{
    return const_cast<QByteArray &>(text).data_ptr().freeSpaceAtEnd();
}

std::string_view trimRight(std::string_view s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool readToken(od::value value, Token &out)
{
    od::json_type type;
    if (value.type().get(type))
        return false;
    switch (type) {
    case od::json_type::string: {
        std::string_view raw = trimRight(value.raw_json_token());
        if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"')
            return false;
        out.kind = Token::String;
        out.text = raw.substr(1, raw.size() - 2);
        out.escaped = std::memchr(out.text.data(), '\\', out.text.size()) != nullptr;
        return true;
    }
    case od::json_type::number: {
        out.kind = Token::Number;
        out.text = trimRight(value.raw_json_token());
        return true;
    }
    case od::json_type::boolean:
        out.kind = Token::Bool;
        return !value.get_bool().get(out.boolean);
    case od::json_type::null:
        out.kind = Token::Null;
        return true;
    case od::json_type::object:
    case od::json_type::array: {
        std::string_view raw;
        if (simdjson::to_json_string(value).get(raw))
            return false;
        out.kind = Token::Composite;
        out.text = trimRight(raw);
        return true;
    }
    }
    return false;
}

bool absent(const Token &t)
{
    return t.kind == Token::Missing || t.kind == Token::Null;
}

// The text form of a token, as a view when the bytes are the text.
void setText(LazyString &field, const Token &t)
{
    switch (t.kind) {
    case Token::String:
    case Token::Number:
    case Token::Composite:
        field.setUtf8View(t.text.data(), qsizetype(t.text.size()), t.kind == Token::String && t.escaped);
        return;
    case Token::Bool:
        field = t.boolean ? QStringLiteral("true") : QStringLiteral("false");
        return;
    case Token::Missing:
    case Token::Null:
        field = QStringLiteral("null");
        return;
    }
}

// As text, or the fallback when missing or null (and, with fallbackIfEmpty, when empty).
void setTextOr(LazyString &field, const Token &t, const QString &fallback, bool fallbackIfEmpty = false)
{
    if (absent(t) || (fallbackIfEmpty && t.kind == Token::String && t.text.empty()))
        field = fallback;
    else
        setText(field, t);
}

// The id bytes a mark list would hold: the string body or the number as written.
std::string_view idKey(const Token &t, std::string &scratch)
{
    if (t.kind == Token::String && t.escaped) {
        scratch = decodeJsonStringBody(t.text.data(), qsizetype(t.text.size())).toStdString();
        return scratch;
    }
    if (t.kind == Token::String || t.kind == Token::Number || t.kind == Token::Composite)
        return t.text;
    if (t.kind == Token::Bool)
        return t.boolean ? "true" : "false";
    return "null";
}

constexpr int kUnreadableKey = -2;

// Which of keys the field's key is, or -1. Keys are compared as they stand in the text: unescaping
// every key of every element copies it into the parser's string buffer, tens of megabytes of it
// touched for a big list. Only a key written with escapes is unescaped first.
template <size_t N>
int keyIndex(od::field &field, const std::string_view (&keys)[N])
{
    const od::raw_json_string raw = field.key();
    const char *p = raw.raw();
    bool escaped = false;
    size_t length = 0;
    for (; p[length] != '"'; ++length) {
        if (p[length] == '\\') {
            escaped = true;
            break;
        }
    }
    if (!escaped) {
        const std::string_view key(p, length);
        for (size_t i = 0; i < N; ++i) {
            if (key == keys[i])
                return int(i);
        }
        return -1;
    }
    std::string_view key;
    if (field.unescaped_key().get(key))
        return kUnreadableKey;
    for (size_t i = 0; i < N; ++i) {
        if (key == keys[i])
            return int(i);
    }
    return -1;
}

template <size_t N>
struct Fields {
    Token tokens[N];
};

// Walks the array; for each element fills the tokens named by `keys` and calls build.
template <size_t N, typename List, typename Build>
Result<List> walk(const std::shared_ptr<const QByteArray> &json, const std::string_view (&keys)[N], Build build)
{
    Result<List> result;
    if (!json || json->isEmpty())
        return result;
    QByteArray const &text = *json;
    if (spareAtEnd(text) < qsizetype(simdjson::SIMDJSON_PADDING))
        return result; // unpadded buffers are refused rather than read past their end
    od::parser parser;
    simdjson::padded_string_view view(text.constData(), size_t(text.size()), size_t(text.size() + spareAtEnd(text)));
    od::document doc;
    if (parser.iterate(view).get(doc))
        return result;
    od::array array;
    if (doc.get_array().get(array))
        return result;
    const ArenaScope arena(json);
    size_t count = 0;
    bool failed = false;
    for (auto element : array) {
        od::object object;
        if (element.get_object().get(object)) {
            // Not an object: the element cannot make a record, but the rest must still be valid
            // JSON before the list counts as failed rather than invalid.
            od::value v;
            if (element.get(v))
                return result;
            failed = true;
            ++count;
            continue;
        }
        Fields<N> f;
        for (auto fieldResult : object) {
            od::field field;
            if (std::move(fieldResult).get(field))
                return result;
            const int i = keyIndex(field, keys);
            if (i == kUnreadableKey)
                return result;
            if (i >= 0 && !readToken(field.value(), f.tokens[i]))
                return result;
        }
        ++count;
        if (!failed && !build(f, result.list, arena))
            failed = true;
    }
    if (count == 0) {
        result.status = Status::EmptyArray;
        result.list.clear();
    } else if (failed) {
        result.status = Status::Failed;
        result.list.clear();
    } else {
        result.status = Status::Ok;
    }
    return result;
}

bool isNumberOne(const Token &t)
{
    if (t.kind != Token::Number)
        return false;
    double v = 0;
    const auto r = std::from_chars(t.text.data(), t.text.data() + t.text.size(), v);
    return r.ec == std::errc() && v == 1.0;
}

const QString &unknownText()
{
    static const QString text = QStringLiteral("Unknown");
    return text;
}

// Movies and series share one shape; the keys differ.
template <size_t N>
bool buildContent(const Fields<N> &f, ContentModelList &list, const ArenaScope &arena, const ListMarks &marks,
    bool isMovie)
{
    // Order of the keys below: id, category, name, icon, rating, extension, added, trailer, tmdb.
    const Token &id = f.tokens[0];
    auto m = arena.make<ContentModel>();
    setText(m->id, id);
    if (!absent(f.tokens[1]))
        setText(m->categoryId, f.tokens[1]);
    setTextOr(m->title, f.tokens[2], unknownText(), true);
    setTextOr(m->icon, f.tokens[3], QString());
    setTextOr(m->rating, f.tokens[4], QStringLiteral("0"));
    setTextOr(m->extension, f.tokens[5], QStringLiteral("mp4"));
    setTextOr(m->added, f.tokens[6], QStringLiteral("0"), true);
    setTextOr(m->trailer, f.tokens[7], QString());
    setTextOr(m->tmdb, f.tokens[8], QString());
    std::string scratch;
    const std::string_view key = idKey(id, scratch);
    m->liked = marks.favorites.contains(key);
    m->watched = marks.watched.contains(key);
    m->progress = isMovie ? marks.resume.fraction(key) : 0.0;
    list.append(std::move(m));
    return true;
}

} // namespace

qsizetype paddingBytes()
{
    return qsizetype(simdjson::SIMDJSON_PADDING);
}

Result<CategoryModelList> decodeCategories(std::shared_ptr<const QByteArray> json)
{
    static constexpr std::string_view keys[] = {"category_id", "category_name"};
    return walk<2, CategoryModelList>(json, keys, [](const Fields<2> &f, CategoryModelList &list, const ArenaScope &) {
        auto m = std::make_shared<CategoryModel>();
        LazyString id;
        setText(id, f.tokens[0]);
        m->id = id.toString();
        LazyString title;
        setTextOr(title, f.tokens[1], unknownText(), true);
        m->title = title.toString();
        if (m->title.isEmpty())
            m->title = unknownText();
        list.append(std::move(m));
        return true;
    });
}

Result<ContentModelList> decodeMovies(std::shared_ptr<const QByteArray> json, const ListMarks &marks)
{
    static constexpr std::string_view keys[] = {"stream_id", "category_id", "name", "stream_icon", "rating",
        "container_extension", "added", "trailer", "tmdb"};
    return walk<9, ContentModelList>(json, keys, [&](const Fields<9> &f, ContentModelList &list, const ArenaScope &arena) {
        return buildContent(f, list, arena, marks, true);
    });
}

Result<ContentModelList> decodeSeries(std::shared_ptr<const QByteArray> json, const ListMarks &marks)
{
    static constexpr std::string_view keys[] = {"series_id", "category_id", "name", "cover", "rating",
        "container_extension", "last_modified", "youtube_trailer", "tmdb"};
    return walk<9, ContentModelList>(json, keys, [&](const Fields<9> &f, ContentModelList &list, const ArenaScope &arena) {
        return buildContent(f, list, arena, marks, false);
    });
}

Result<ChannelModelList> decodeChannels(std::shared_ptr<const QByteArray> json, const ListMarks &marks)
{
    static constexpr std::string_view keys[] = {"stream_id", "name", "stream_icon", "container_extension",
        "tv_archive", "category_id", "m3u_url"};
    return walk<7, ChannelModelList>(json, keys, [&](const Fields<7> &f, ChannelModelList &list, const ArenaScope &arena) {
        auto m = arena.make<ChannelModel>();
        setText(m->id, f.tokens[0]);
        const Token &name = f.tokens[1];
        if (absent(name) || (name.kind == Token::String && name.text.empty())) {
            m->title = unknownText();
        } else if (name.kind != Token::String || name.escaped
                   || std::memchr(name.text.data(), '=', name.text.size()) != nullptr) {
            LazyString raw;
            setText(raw, name);
            QString title = raw.toString();
            title.remove(QLatin1Char('='));
            m->title = std::move(title);
        } else {
            m->title.setUtf8View(name.text.data(), qsizetype(name.text.size()));
        }
        setTextOr(m->icon, f.tokens[2], QString());
        setTextOr(m->extension, f.tokens[3], QStringLiteral("ts"));
        m->tvArchive = isNumberOne(f.tokens[4]);
        if (!absent(f.tokens[5]))
            setText(m->categoryId, f.tokens[5]);
        setTextOr(m->m3uUrl, f.tokens[6], QString());
        std::string scratch;
        const std::string_view key = idKey(f.tokens[0], scratch);
        m->liked = marks.favorites.contains(key);
        m->watched = marks.watched.contains(key);
        list.append(std::move(m));
        return true;
    });
}

std::shared_ptr<const QByteArray> prepare(QByteArray text)
{
    // A text that already has the spare bytes (the store keeps big texts so) is used in place,
    // shared with whoever else holds it.
    if (spareAtEnd(text) < paddingBytes())
        text.reserve(text.size() + paddingBytes());
    return std::make_shared<const QByteArray>(std::move(text));
}

} // namespace ProviderListDecoder
