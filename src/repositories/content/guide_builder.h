#pragma once

#include "repositories/content/guide_match.h"
#include "repositories/content/xmltv_reader.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <QTemporaryFile>

#include <limits>

#include <memory>
#include <vector>

// What one guide file gave.
struct GuideSourceReport {
    QString address;
    bool complete = false;  // read to its end (a fault inside the guide still counts as read)
    bool compressed = false;
    qint64 bytes = 0;       // as received
    qint64 xmlBytes = 0;    // after gzip
    qint64 channelsRead = 0;
    qint64 programmesRead = 0;
    QString fault;          // empty when the guide read cleanly
};

// Collects the wanted channels and programmes of one or more guide files (merged in order) and
// writes the compact cache. Programme texts go straight into the cache file being made (in
// workDir), not into memory; memory holds 40 bytes per kept programme until the tables are
// written.
// Threading: one thread at a time (a worker); the reader and this builder share it.
class GuideBuilder : public XmltvSink
{
public:
    // Programmes are kept when they end after windowStart and start before windowEnd.
    GuideBuilder(GuideWanted wanted, qint64 windowStart, qint64 windowEnd, XmltvLimits limits = {},
        const QString &workDir = QString());
    ~GuideBuilder() override;

    // Reads one guide file from `device` to its end; the usual way for files.
    GuideSourceReport readFile(const QString &path);
    // For guides that arrive in pieces: begin, feed, end.
    void beginSource(const QString &address);
    bool feed(QByteArrayView bytes); // false once the reader stopped (the rest may be dropped)
    GuideSourceReport endSource(bool complete);

    // Finishes the cache and moves it to `path` (replacing nothing: the caller swaps files);
    // true when written. Only once. Channels are those kept, with their
    // programmes by start; programmes without a stop end at the channel's next start (the last
    // of them is dropped), and of overlapping programmes the one read first stays.
    bool write(const QString &path, qint64 savedAt, quint64 fingerprint);

    qint64 programmesKept() const { return qint64(m_entries.size()); }
    int channelsKept() const { return int(m_channels.size()); }
    qint64 windowStart() const { return m_windowStart; }
    qint64 windowEnd() const { return m_windowEnd; }

    // XmltvSink
    void channel(XmltvChannel &channel) override;
    bool wantsProgrammesOf(QByteArrayView channelId) override;
    void programme(XmltvProgramme &programme) override;

private:
    struct Channel {
        QByteArray id;
        QList<QByteArray> names;
        QByteArray icon;
    };
    struct Entry {
        qint64 start;
        qint64 stop;    // noStop when the guide gave none
        quint32 offset; // of its texts in the text area: title, sub-title, desc, category, episode
        quint32 channel;
        quint32 seq;    // reading order
        quint16 sizes[5];
    };
    static constexpr qint64 noStop = std::numeric_limits<qint64>::min();

    int channelIndex(const QByteArray &idKey, const QByteArray &rawId);
    void putText(QByteArrayView text);
    bool flushTexts();

    GuideWanted m_wanted;
    qint64 m_windowStart;
    qint64 m_windowEnd;
    XmltvLimits m_limits;
    std::unique_ptr<XmltvReader> m_reader;
    GuideSourceReport m_report;

    std::vector<Channel> m_channels;
    QHash<QByteArray, int> m_byId; // idKey -> channel
    QByteArray m_lastRawId;
    int m_lastChannel = -1;

    std::vector<Entry> m_entries;
    QTemporaryFile m_out;     // the cache being made
    QByteArray m_textBuffer;  // texts on their way into it
    quint64 m_textSize = 0;
    bool m_failed = false;
};
