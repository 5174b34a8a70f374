/*
 * Supplies response bodies piece by piece, either a slice of a file or a clip looped at broadcast
 * pace. fileResponse turns the request's range into a start and length and hands them to a
 * FileSource, which counts down the bytes left. LiveSource instead works out from its clock how
 * much should have been sent by now.
 */
#include "stream_sources.h"

#include <QFileInfo>

// If the file cannot be opened, the source is at its end from the start.
FileSource::FileSource(const QString &path, qint64 start, qint64 length) : m_file(path), m_left(length)
{
    if (m_file.open(QIODevice::ReadOnly))
        m_file.seek(start);
    else
        m_left = 0;
}

QByteArray FileSource::read(qint64 max)
{
    if (m_left <= 0)
        return {};
    QByteArray piece = m_file.read(qMin(max, m_left));
    if (piece.isEmpty())
        m_left = 0; // the file shrank under us; end the body rather than spin
    m_left -= piece.size();
    return piece;
}

// The clip's average rate sets the pace: 2,000,000 bytes over 20 s gives 100,000 bytes a second. A
// duration of zero or less falls back to 1e6.
LiveSource::LiveSource(std::shared_ptr<const QByteArray> clip, double seconds)
    : m_clip(std::move(clip)), m_rate(seconds > 0 ? double(m_clip->size()) / seconds : 1e6)
{
    m_clock.start();
}

// An empty result means nothing is due yet, not the end, as atEnd stays false.
QByteArray LiveSource::read(qint64 max)
{
    constexpr qint64 packet = 188;
    // Dropping a partial last packet makes the loop wrap on a packet boundary.
    const qint64 size = m_clip->size() - m_clip->size() % packet;
    if (size <= 0)
        return {};
    // Two seconds up front so players start quickly, then real time.
    const qint64 due = qint64(m_rate * (2.0 + m_clock.elapsed() / 1000.0)) - m_sent;
    qint64 n = qMin(max, due);
    // Whole packets only: 200,000 bytes due become 199,844, and the rest stays due for the next
    // call.
    n -= n % packet;
    if (n <= 0)
        return {};
    QByteArray out;
    out.reserve(n);
    while (out.size() < n) {
        const qint64 take = qMin(n - out.size(), size - m_pos);
        out.append(m_clip->constData() + m_pos, take);
        m_pos = (m_pos + take) % size;
    }
    m_sent += n;
    return out;
}

HttpResponse fileResponse(const HttpRequest &request, const QString &path, const QByteArray &contentType)
{
    const qint64 size = QFileInfo(path).size();
    qint64 start = 0;
    qint64 end = size - 1;
    bool partial = false;
    const QByteArray range = request.header("range").trimmed();
    // A list of several ranges is ignored and gets the whole file with status 200.
    if (range.startsWith("bytes=") && !range.contains(',')) {
        const QByteArray rangeText = range.mid(6);
        const qsizetype dash = rangeText.indexOf('-');
        bool okA = true, okB = true;
        const QByteArray a = rangeText.left(dash).trimmed(), b = rangeText.mid(dash + 1).trimmed();
        if (dash < 0 || (a.isEmpty() && b.isEmpty())) {
            okA = false;
        } else if (a.isEmpty()) {
            // "bytes=-100" asks for the last 100 bytes: of 1000, that is 900 to 999. A suffix
            // longer than the file starts at 0.
            const qint64 suffix = b.toLongLong(&okB);
            start = qMax<qint64>(0, size - suffix);
        } else {
            start = a.toLongLong(&okA);
            if (!b.isEmpty())
                end = qMin(end, b.toLongLong(&okB));
        }
        // With 1000 bytes, "990-2000" was cut to 990-999 and passes, while "1000-" fails. An empty
        // file fails for any single range.
        if (!okA || !okB || start < 0 || start >= size || end < start) {
            HttpResponse r = HttpResponse::error(416);
            r.addHeader("Content-Range", "bytes */" + QByteArray::number(size));
            return r;
        }
        partial = true;
    }
    HttpResponse r;
    r.status = partial ? 206 : 200;
    r.contentType = contentType;
    r.addHeader("Accept-Ranges", "bytes");
    if (partial)
        r.addHeader("Content-Range", "bytes " + QByteArray::number(start) + '-' + QByteArray::number(end) + '/' + QByteArray::number(size));
    r.contentLength = end - start + 1;
    r.source = std::make_shared<FileSource>(path, start, r.contentLength);
    return r;
}
