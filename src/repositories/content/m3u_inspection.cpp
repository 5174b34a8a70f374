/*
 * Parses a playlist and writes the result as JSON lines for a person to read. describe() runs
 * M3uParser with a report attached, turns each movie, episode and channel into an entry line,
 * sorts the lines by id and closes with the summary. JsonLine builds the objects, while
 * LineCounter turns the report's byte offsets into the line numbers quoted in the reasons.
 */
#include "repositories/content/m3u_inspection.h"

#include "models/stream_headers.h"
#include "repositories/content/m3u_parser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <limits>
#include <vector>

namespace M3uInspection {

namespace {

// Objects are written by hand so that keys keep a reading order ("id" first).
class JsonLine
{
public:
    // QJsonDocument holds only arrays and objects, so the value is escaped inside a one-element
    // array and the brackets are cut off: ["a"] becomes "a". The key is written as it is and must
    // need no escaping.
    JsonLine &text(const char *key, const QString &value)
    {
        const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        return raw(key, array.mid(1, array.size() - 2));
    }
    JsonLine &number(const char *key, qint64 value) { return raw(key, QByteArray::number(value)); }
    // The json must already be valid. The first member opens the brace, but only object() adds the
    // closing one.
    JsonLine &raw(const char *key, const QByteArray &json)
    {
        m_out += m_out.isEmpty() ? "{\"" : ",\"";
        m_out += key;
        m_out += "\":";
        m_out += json;
        return *this;
    }
    // Closes a copy, so the line itself stays open for more members.
    QByteArray object() const { return m_out.isEmpty() ? QByteArray("{}") : m_out + '}'; }

private:
    QByteArray m_out;
};

QByteArray headersObject(const QString &joined)
{
    JsonLine line;
    const StreamHeaders::HeaderList headers = StreamHeaders::split(joined);
    for (const StreamHeaders::Header &h : headers) {
        // Kept in a local because text() takes a bare pointer into it.
        const QByteArray name = h.name.toUtf8();
        line.text(name.constData(), h.value);
    }
    return line.object();
}

struct Entry {
    qint64 id;
    QByteArray json;
};

// Line numbers of byte offsets, for offsets asked in rising order.
class LineCounter
{
public:
    // Holds a reference: the text must outlive the counter.
    explicit LineCounter(const QByteArray &text) : m_text(text) {}
    qint64 lineAt(qsizetype offset)
    {
        // An offset behind the last one restarts the count from the top; the answer stays right,
        // at the cost of a second pass.
        if (offset < m_at) {
            m_at = 0;
            m_line = 1;
        }
        m_line += std::count(m_text.constData() + m_at, m_text.constData() + offset, '\n');
        m_at = offset;
        return m_line;
    }

private:
    const QByteArray &m_text;
    qsizetype m_at = 0;
    qint64 m_line = 1;
};

QString skipReason(M3uReport::SkipReason reason, qint64 line)
{
    const QString at = QString::number(line);
    switch (reason) {
    case M3uReport::NoAddress:
        return QStringLiteral("no address after line ") + at;
    case M3uReport::UnplayableAddress:
        return QStringLiteral("no playable address on line ") + at;
    case M3uReport::NoSeasonMarker:
        return QStringLiteral("no season marker (S and two digits) in the series name on line ") + at;
    }
    return {};
}

QString dropReason(StreamHeaders::Fault fault, qint64 line)
{
    const QString at = QStringLiteral(" (line ") + QString::number(line) + u')';
    // Every fault other than BadName is reported as a control character.
    if (fault == StreamHeaders::Fault::BadName)
        return QStringLiteral("the name is not a header name") + at;
    return QStringLiteral("the value holds a control character") + at;
}

} // namespace

QByteArray describe(std::shared_ptr<const QByteArray> text, bool summaryOnly)
{
    // A null text is treated as an empty one, so the caller still gets a summary line with zero
    // counts.
    if (!text)
        text = std::make_shared<const QByteArray>();
    M3uReport report;
    // The largest possible threshold keeps the parser from splitting the text between two threads,
    // and the empty marks leave nothing marked as liked or watched.
    const M3uContents contents
        = M3uParser::parse(text, M3uMarks(), std::numeric_limits<qsizetype>::max(), &report);

    // Episodes live inside their series, so they are summed here; the summary needs the total even
    // when no entries are written.
    qint64 episodes = 0;
    for (const auto &s : contents.series)
        episodes += s->episods.size();

    QByteArray out;
    if (!summaryOnly) {
        std::vector<Entry> entries;
        entries.reserve(size_t(contents.movies.size() + contents.channels.size() + episodes));
        // Returns the line still open, so that episodes and channels can append their own members
        // before object() closes it.
        auto common = [](const char *kind, qint64 id, const QString &name, const QString &category,
                          const QString &logo, const QString &address, const QString &headers) {
            JsonLine line;
            line.number("id", id)
                .text("kind", QString::fromLatin1(kind))
                .text("name", name)
                .text("category", category)
                .text("logo", logo)
                .text("address", address)
                .raw("headers", headersObject(headers));
            return line;
        };
        for (const auto &m : contents.movies) {
            const qint64 id = m->id.toString().toLongLong();
            entries.push_back({id, common("movie", id, m->title, m->categoryId, m->icon, m->m3uUrl, m->httpHeaders).object()});
        }
        // A series gets no line of its own. Its episodes carry its title and its category.
        for (const auto &s : contents.series) {
            for (const auto &e : s->episods) {
                const qint64 id = e->id.toString().toLongLong();
                entries.push_back({id, common("episode", id, e->title, s->categoryId, e->icon, e->m3uUrl, e->httpHeaders)
                                           .text("series", s->title)
                                           .text("season", e->season)
                                           .object()});
            }
        }
        // The catch-up values may be the playlist header's defaults, which the parser fills in
        // where an entry has none.
        for (const auto &c : contents.channels) {
            const qint64 id = c->id.toString().toLongLong();
            entries.push_back({id, common("channel", id, c->title, c->categoryId, c->icon, c->m3uUrl, c->httpHeaders)
                                       .text("tvg-id", c->tvgId)
                                       .text("catchup", c->catchupType)
                                       .text("catchup-days", c->catchupDays)
                                       .text("catchup-source", c->catchupSource)
                                       .object()});
        }
        // The parser returns one list per kind, and sorting by id restores the playlist's order.
        // Ids start at 0 and count left-out entries too: a movie, a skipped entry and a channel
        // print ids 0 and 2, and id 1 appears under skippedEntries.
        std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.id < b.id; });
        for (const Entry &e : entries)
            out += e.json + '\n';
    }

    // One counter serves both loops below. The second starts again from the first dropped header,
    // which may lie before the last skipped entry, and the counter then rewinds.
    LineCounter lines(*text);
    QByteArray skipped = "[";
    for (const M3uReport::Skipped &s : report.skipped) {
        // A size above 1 means something already follows the opening bracket, so a comma is due.
        if (skipped.size() > 1)
            skipped += ',';
        skipped += JsonLine().number("id", s.id).text("reason", skipReason(s.reason, lines.lineAt(s.offset))).object();
    }
    skipped += ']';
    QByteArray dropped = "[";
    // A refused header does not remove its entry. One id can appear here several times, and also
    // among the skipped, since headers are read before the address is judged.
    for (const M3uReport::DroppedHeader &d : report.droppedHeaders) {
        if (dropped.size() > 1)
            dropped += ',';
        dropped += JsonLine()
                       .number("id", d.id)
                       .text("header", d.name)
                       .text("reason", dropReason(d.fault, lines.lineAt(d.offset)))
                       .object();
    }
    dropped += ']';

    const QJsonArray guides = QJsonArray::fromStringList(contents.guideUrls);
    // Channels, movies, episodes and skipped add up to the playlist's entries. Series are counted
    // as the parser groups them, so one interrupted by another series counts twice.
    const QByteArray summary = JsonLine()
                                   .number("channels", contents.channels.size())
                                   .number("movies", contents.movies.size())
                                   .number("series", contents.series.size())
                                   .number("episodes", episodes)
                                   .number("skipped", report.skipped.size())
                                   .raw("skippedEntries", skipped)
                                   .raw("droppedHeaders", dropped)
                                   .raw("guides", QJsonDocument(guides).toJson(QJsonDocument::Compact))
                                   .object();
    // Written in both modes and always last; the single "summary" key sets it apart from entry
    // lines, which begin with "id".
    out += JsonLine().raw("summary", summary).object() + '\n';
    return out;
}

} // namespace M3uInspection
