#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Bounds for one guide file. Guides come from anywhere: every size the reader holds is capped.
struct XmltvLimits {
    qint64 maxInputBytes = 2ll * 1024 * 1024 * 1024;    // raw bytes, as downloaded
    qint64 maxInflatedBytes = 4ll * 1024 * 1024 * 1024; // bytes after gzip
    int maxTitleBytes = 4 * 1024;                       // title, sub-title, category, episode
    int maxDescBytes = 16 * 1024;
    int maxTagBytes = 64 * 1024;                        // one tag with its attributes, a DOCTYPE
    int maxDepth = 256;                                 // elements open at once
};

// Texts are UTF-8, entities decoded, trimmed and cut at their cap.
struct XmltvChannel {
    QByteArray id;
    QList<QByteArray> names;
    QByteArray icon;
};

struct XmltvProgramme {
    QByteArray channel;
    qint64 start = 0;
    std::optional<qint64> stop;
    QByteArray title, subTitle, desc, category, episodeNum;
};

// Receives what the reader finds, in file order, on the reader's thread.
class XmltvSink
{
public:
    virtual ~XmltvSink() = default;
    virtual void channel(XmltvChannel &channel) = 0;
    // Asked at each programme's start tag; a programme nobody wants is skipped without decoding.
    virtual bool wantsProgrammesOf(QByteArrayView channelId) = 0;
    virtual void programme(XmltvProgramme &programme) = 0;
};

// Reads an XMLTV guide fed in chunks of any size, plain or gzip (told by the first bytes), with
// memory bounded by the limits whatever the file's size. A fault (not XML, a broken element,
// an unsupported encoding, declared entities, a cap) stops the reader: what was delivered before
// it stands and fault() says what happened. No DTD is read and no entity beyond XML's five
// and character references is expanded; others stay as written.
// Threading: one thread at a time; meant for a worker thread.
class XmltvReader
{
public:
    explicit XmltvReader(XmltvSink &sink, XmltvLimits limits = {});
    ~XmltvReader();
    XmltvReader(const XmltvReader &) = delete;
    XmltvReader &operator=(const XmltvReader &) = delete;

    // The next bytes of the file; false once the reader has stopped (more input is ignored).
    bool feed(QByteArrayView bytes);
    // The end of the file: a guide that ends inside its root element is cut off.
    void finish();

    bool stopped() const { return m_stopped; }
    const QString &fault() const { return m_fault; }
    bool compressed() const { return m_gzip; }
    qint64 inputBytes() const { return m_inputBytes; }
    qint64 xmlBytes() const { return m_xmlBytes; }
    qint64 channelsRead() const { return m_channels; }
    qint64 programmesRead() const { return m_programmes; }

private:
    struct Inflater;

    void stop(const QString &fault);
    void consume(QByteArrayView bytes);
    void feedXml(const char *data, qsizetype size);
    void parse(bool atEnd);
    bool markup(bool atEnd);
    bool elementTag(bool atEnd);
    void tag(const char *begin, const char *end);
    void startElement(QByteArrayView name, const char *attrs, const char *end);
    void endElement(QByteArrayView name);
    void text(const char *begin, const char *end, bool decode);
    void declaration(const char *begin, const char *end);
    QByteArray *field();
    int fieldCap() const;
    void finishField();

    XmltvSink &m_sink;
    XmltvLimits m_limits;
    std::unique_ptr<Inflater> m_inflater;
    QByteArray m_head; // the first bytes, until plain or gzip is known
    bool m_detected = false;
    bool m_gzip = false;
    bool m_stopped = false;
    bool m_latin1 = false;
    QString m_fault;
    qint64 m_inputBytes = 0;
    qint64 m_xmlBytes = 0;
    qint64 m_channels = 0;
    qint64 m_programmes = 0;

    // Unparsed XML: a tail of at most one tag (or a few bytes of text) between feeds.
    QByteArray m_buffer;
    const char *m_data = nullptr; // what parse() reads: the buffer or the bytes just fed
    qsizetype m_size = 0;
    qsizetype m_pos = 0;
    qint64 m_base = 0; // where m_data begins in the document
    enum class Skip { None, Comment, CData, Pi } m_skip = Skip::None;
    bool m_sawRoot = false;
    // Names of the open elements, one after another, and where each begins.
    std::string m_openNames;
    std::vector<size_t> m_openEnds;

    enum class Item { None, Channel, Programme };
    enum class Field { None, DisplayName, Title, SubTitle, Desc, Category, EpisodeNum };
    Item m_item = Item::None;
    bool m_wanted = false;
    Field m_field = Field::None;
    int m_fieldDepth = 0;
    bool m_fieldDone[7] = {};
    QByteArray m_name; // the display name being read
    XmltvChannel m_channel;
    XmltvProgramme m_programme;
};
