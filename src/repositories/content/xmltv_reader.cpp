/*
 * Parses an XMLTV guide, plain or gzip-compressed, as its bytes arrive, and hands each channel and
 * programme to a sink when its element closes. Bytes pass from feed() through consume(), which
 * inflates them if needed, to feedXml(), and parse() splits them into text and markup that fill
 * one reused channel or programme record. Whatever a chunk leaves unfinished waits in m_buffer for
 * the next one. The caller feeds chunks in order and then calls finish(), which judges whether the
 * document was complete. The first fault ends the work through stop(), but records already given
 * to the sink are not taken back.
 */
#include "repositories/content/xmltv_reader.h"

#include "shared/utils/local_time.h"

#include <cstring>

#include <zlib.h>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define XMLTV_SSE2 1
#endif

namespace {

// Size of the one output buffer that inflate() fills again and again, and so the most inflated XML
// that reaches feedXml() in one call.
constexpr qsizetype kInflateChunk = 256 * 1024;

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

bool isNameEnd(char c)
{
    return isSpace(c) || c == '/' || c == '>';
}

// A name against a literal, without measuring the literal at run time.
template <size_t N>
bool is(QByteArrayView name, const char (&literal)[N])
{
    // N counts the literal's terminating zero, so "tv" has N = 3 and compares 2 bytes. The size
    // test comes first, which keeps memcmp() from reading past a shorter name.
    return name.size() == qsizetype(N - 1) && std::memcmp(name.data(), literal, N - 1) == 0;
}

// The first '>', '<', '"' or '\'' in [p, end), or end. Tags are most of a guide's markup, so
// this runs sixteen bytes at a time where it can.
const char *findTagStop(const char *p, const char *end)
{
#ifdef XMLTV_SSE2
    const __m128i gt = _mm_set1_epi8('>'), lt = _mm_set1_epi8('<'), dq = _mm_set1_epi8('"'),
                  sq = _mm_set1_epi8('\'');
    // A full sixteen bytes must remain, because the unaligned load reads them all; the byte loop
    // below handles the last 0 to 15.
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, gt), _mm_cmpeq_epi8(v, lt)),
            _mm_or_si128(_mm_cmpeq_epi8(v, dq), _mm_cmpeq_epi8(v, sq)));
        // Bit i of the mask stands for byte i, so the number of trailing zero bits is the offset
        // of the first match: a mask of 0b101000 gives p + 3.
        const int mask = _mm_movemask_epi8(hit);
        if (mask)
            return p + __builtin_ctz(unsigned(mask));
        p += 16;
    }
#endif
    while (p < end && *p != '>' && *p != '<' && *p != '"' && *p != '\'')
        ++p;
    return p;
}

// Returns a view into the same bytes without copying. For text that is all white space the view is
// empty and lies at the end of the input, which finishField() relies on when it computes offsets
// from it.
QByteArrayView trimmed(QByteArrayView v)
{
    qsizetype b = 0, e = v.size();
    while (b < e && isSpace(v[b]))
        ++b;
    while (e > b && isSpace(v[e - 1]))
        --e;
    return v.sliced(b, e - b);
}

void appendUtf8(QByteArray &out, uint cp)
{
    // Zero, surrogate halves and values past Unicode's range have no valid UTF-8 form, so U+FFFD
    // takes their place and the output stays well-formed.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    if (cp < 0x80) {
        out.append(char(cp));
    } else if (cp < 0x800) {
        // Two bytes carry 5 + 6 bits: U+00E9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
        out.append(char(0xC0 | (cp >> 6)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.append(char(0xE0 | (cp >> 12)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else {
        out.append(char(0xF0 | (cp >> 18)));
        out.append(char(0x80 | ((cp >> 12) & 0x3F)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    }
}

// Appends [p, end) with XML's five entities and character references decoded, up to about
// `room` bytes. Any other entity stays as written: nothing declared in a guide is honoured.
void appendDecoded(QByteArray &out, const char *p, const char *end, qsizetype room)
{
    // The limit is tested between pieces, so a reference decoded right at the limit can overshoot
    // it by the few bytes of one character. Callers with a strict cap must cut afterwards, as
    // finishField() does.
    const qsizetype limit = out.size() + room;
    while (p < end && out.size() < limit) {
        const char *amp = static_cast<const char *>(std::memchr(p, '&', end - p));
        const char *runEnd = amp ? amp : end;
        out.append(p, std::min<qsizetype>(runEnd - p, limit - out.size()));
        if (!amp)
            return;
        p = amp + 1;
        // The ';' must be among the 12 bytes after the '&', which leaves room for "#x10FFFF;" and
        // keeps a stray '&' from searching the whole text. The look-back in parse() depends on
        // this same number; change both together.
        const char *semi = static_cast<const char *>(std::memchr(p, ';', std::min<qsizetype>(end - p, 12)));
        if (!semi) {
            // Only the '&' is written and p already stands after it, so the following characters
            // are copied as ordinary text on the next round.
            out.append('&');
            continue;
        }
        const QByteArrayView name(p, semi - p);
        if (name == "amp")
            out.append('&');
        else if (name == "lt")
            out.append('<');
        else if (name == "gt")
            out.append('>');
        else if (name == "quot")
            out.append('"');
        else if (name == "apos")
            out.append('\'');
        else if (name.size() > 1 && name[0] == '#') {
            bool ok = false;
            // The digits are copied into a QByteArray of their own so that the conversion ends at
            // the ';' and does not run on into the text behind the view.
            const uint cp = name.size() > 2 && (name[1] == 'x' || name[1] == 'X')
                ? QByteArray(name.sliced(2).data(), name.size() - 2).toUInt(&ok, 16)
                : QByteArray(name.sliced(1).data(), name.size() - 1).toUInt(&ok, 10);
            if (!ok) {
                out.append('&');
                continue;
            }
            appendUtf8(out, cp);
        } else {
            // An unknown reference such as "&nbsp;" comes out unchanged: the '&' here, then
            // "nbsp;" as plain text.
            out.append('&');
            continue;
        }
        p = semi + 1;
    }
}

// Cuts UTF-8 text to at most `cap` bytes without splitting a character.
void capUtf8(QByteArray &text, qsizetype cap)
{
    if (text.size() <= cap)
        return;
    // text[n] is the first byte to be dropped. While it is a continuation byte the cut would fall
    // inside a character, so n moves back to that character's lead byte and drops it whole. With
    // bytes 61 C3 A9 and a cap of 2, text[2] is A9, n becomes 1 and only 61 remains.
    qsizetype n = cap;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    text.truncate(n);
}

// Calls visit(name, raw value) for each attribute of a tag's attribute text until it returns
// false or the text ends; stops at anything that is not name="value" or name='value'.
template <typename Visit>
void forEachAttribute(const char *p, const char *end, Visit &&visit)
{
    while (p < end) {
        while (p < end && isSpace(*p))
            ++p;
        const char *nameBegin = p;
        while (p < end && *p != '=' && !isSpace(*p))
            ++p;
        const QByteArrayView found(nameBegin, p - nameBegin);
        while (p < end && isSpace(*p))
            ++p;
        if (p >= end || *p != '=')
            return;
        ++p;
        while (p < end && isSpace(*p))
            ++p;
        if (p >= end || (*p != '"' && *p != '\''))
            return;
        const char quote = *p++;
        const void *close = std::memchr(p, quote, size_t(end - p));
        // A value without its closing quote runs to the end of the text; it is still visited once,
        // and then the walk ends because there is nowhere to resume.
        const char *valueEnd = close ? static_cast<const char *>(close) : end;
        if (!visit(found, QByteArrayView(p, valueEnd - p)) || !close)
            return;
        p = valueEnd + 1;
    }
}

// The raw value of attribute `name` in a tag's attribute text; empty when absent.
QByteArrayView attribute(const char *p, const char *end, QByteArrayView name)
{
    // Returning false from the visitor ends the walk, so the first attribute of that name counts.
    // The result is a view into the tag and lasts only as long as the tag's bytes.
    QByteArrayView value;
    forEachAttribute(p, end, [&](QByteArrayView found, QByteArrayView raw) {
        if (found != name)
            return true;
        value = raw;
        return false;
    });
    return value;
}

// Gives an owned, decoded copy of the value. The raw length is enough room because a reference is
// longer than what it decodes to: even "&#0;" takes 4 bytes and yields the 3 of U+FFFD.
QByteArray attributeText(const char *p, const char *end, QByteArrayView name)
{
    const QByteArrayView raw = attribute(p, end, name);
    QByteArray out;
    appendDecoded(out, raw.data(), raw.data() + raw.size(), raw.size());
    return out;
}

QString sizeText(qint64 bytes)
{
    if (bytes >= (1ll << 30) && bytes % (1ll << 30) == 0)
        return QStringLiteral("%1 GB").arg(bytes >> 30);
    if (bytes >= (1ll << 20) && bytes % (1ll << 20) == 0)
        return QStringLiteral("%1 MB").arg(bytes >> 20);
    return QStringLiteral("%1 bytes").arg(bytes);
}

// Names in fault messages come from the document and can have any length up to a whole tag, so
// only their first 40 bytes are shown.
QString shortName(QByteArrayView name)
{
    return QString::fromUtf8(name.first(std::min<qsizetype>(name.size(), 40)));
}

} // namespace

// Decompression state, created only for gzip input. `ended` is true between a finished gzip member
// and the start of the next; finish() takes it as proof that the compressed data was complete.
struct XmltvReader::Inflater {
    z_stream stream{};
    bool ended = false;
    // Left uninitialized because inflate() writes the bytes before feedXml() reads them, and only
    // the count produced is passed on.
    QByteArray out = QByteArray(kInflateChunk, Qt::Uninitialized);

    // Adding 16 to the window bits makes zlib expect a gzip header and trailer rather than a zlib
    // one.
    Inflater() { inflateInit2(&stream, 16 + MAX_WBITS); }
    ~Inflater() { inflateEnd(&stream); }
};

XmltvReader::XmltvReader(XmltvSink &sink, XmltvLimits limits) : m_sink(sink), m_limits(limits) {}

// Defined here and not in the header because destroying m_inflater needs the complete Inflater
// type.
XmltvReader::~XmltvReader() = default;

// Keeps the first fault; later calls change nothing. It also frees the buffer, so views into the
// current data, such as a tag's name, may dangle once it returns: every caller must leave, or test
// m_stopped, before touching them again.
void XmltvReader::stop(const QString &fault)
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_fault = fault;
    m_buffer = QByteArray();
    m_data = nullptr;
    m_size = 0;
    m_pos = 0;
}

bool XmltvReader::feed(QByteArrayView bytes)
{
    if (m_stopped)
        return false;
    // Counted before anything is parsed, so the chunk that crosses the limit is dropped whole.
    m_inputBytes += bytes.size();
    if (m_inputBytes > m_limits.maxInputBytes) {
        stop(QStringLiteral("stopped: the file is larger than %1").arg(sizeText(m_limits.maxInputBytes)));
        return false;
    }
    if (!m_detected) {
        m_head.append(bytes.data(), bytes.size());
        // The gzip signature takes two bytes, so a one-byte first chunk waits in m_head until more
        // arrives, or until finish() takes it as plain XML.
        if (m_head.size() < 2)
            return true;
        m_detected = true;
        m_gzip = static_cast<unsigned char>(m_head[0]) == 0x1F && static_cast<unsigned char>(m_head[1]) == 0x8B;
        if (m_gzip)
            m_inflater = std::make_unique<Inflater>();
        // Moves the collected bytes into a local that outlives the call and leaves m_head empty,
        // since it is not needed after detection.
        const QByteArray head = std::exchange(m_head, QByteArray());
        consume(head);
        return !m_stopped;
    }
    consume(bytes);
    return !m_stopped;
}

void XmltvReader::consume(QByteArrayView bytes)
{
    if (!m_gzip) {
        feedXml(bytes.data(), bytes.size());
        return;
    }
    z_stream &zs = m_inflater->stream;
    while (!bytes.isEmpty() && !m_stopped) {
        // zlib counts input in a 32-bit uInt while a view's size may be 64-bit, so a huge chunk is
        // passed on in pieces of at most 1 GB.
        const qsizetype piece = std::min<qsizetype>(bytes.size(), 1 << 30);
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
        zs.avail_in = static_cast<uInt>(piece);
        bytes = bytes.sliced(piece);
        bool filled = false;
        // Continues without input while the last call filled the output buffer, because zlib may
        // still hold output that did not fit.
        while ((zs.avail_in > 0 || filled) && !m_stopped) {
            if (m_inflater->ended) {
                // Another gzip member follows; zero padding after the last one is allowed.
                const auto *rest = zs.next_in;
                uInt n = zs.avail_in;
                while (n > 0 && *rest == 0)
                    ++rest, --n;
                // Only zeros are left in this piece: they are padding. `ended` stays true, so
                // finish() still accepts the file, and a later chunk is examined in the same way.
                if (n == 0) {
                    zs.avail_in = 0;
                    break;
                }
                // Prepares for the next member's header; the input position in the stream is left
                // as it was.
                inflateReset(&zs);
                m_inflater->ended = false;
            }
            char *out = m_inflater->out.data();
            zs.next_out = reinterpret_cast<Bytef *>(out);
            zs.avail_out = static_cast<uInt>(kInflateChunk);
            const int ret = ::inflate(&zs, Z_NO_FLUSH);
            const qsizetype produced = kInflateChunk - zs.avail_out;
            filled = zs.avail_out == 0;
            if (produced > 0)
                feedXml(out, produced);
            if (ret == Z_STREAM_END) {
                m_inflater->ended = true;
                // A finished member has no output pending. Without this, a member that ends
                // exactly on a full buffer would go round again with no input left.
                filled = false;
            } else if (ret != Z_OK && !(ret == Z_BUF_ERROR && produced == 0)) {
                stop(QStringLiteral("the compressed data is damaged"));
            } else if (produced == 0 && zs.avail_in == 0) {
                break;
            }
        }
    }
}

void XmltvReader::feedXml(const char *data, qsizetype size)
{
    if (m_stopped || size <= 0)
        return;
    m_xmlBytes += size;
    // Plain input is already bounded by feed(); this limit bounds what a small compressed file may
    // expand to.
    if (m_gzip && m_xmlBytes > m_limits.maxInflatedBytes) {
        stop(QStringLiteral("stopped: the guide inflates past %1").arg(sizeText(m_limits.maxInflatedBytes)));
        return;
    }
    if (m_xmlBytes == size) {
        // The very start of the document: a byte-order mark tells the encoding.
        const auto *u = reinterpret_cast<const unsigned char *>(data);
        if (size >= 3 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) {
            data += 3;
            size -= 3;
        } else if (size >= 2 && ((u[0] == 0xFF && u[1] == 0xFE) || (u[0] == 0xFE && u[1] == 0xFF))) {
            stop(QStringLiteral("unsupported encoding: UTF-16"));
            return;
        }
    }
    // Offset in the document of data[0], counting a skipped byte-order mark: a first chunk of 1000
    // bytes with the 3-byte mark has size 997 here, so the result is 3.
    const qint64 dataStart = m_xmlBytes - size;
    if (m_pos < m_buffer.size()) {
        // A tail is pending: finish it with as few of the new bytes as it needs (twice as many
        // each round, for a long tag), so that the rest is read in place, not copied.
        m_buffer.remove(0, m_pos);
        qsizetype tail = m_buffer.size();
        qsizetype taken = 0;
        while (tail > 0) {
            if (taken == size) {
                // All of it went into the tail, which is still unfinished.
                m_data = m_buffer.constData();
                m_size = m_buffer.size();
                m_base = m_xmlBytes - m_size;
                return;
            }
            // Taking at least as much as is already buffered doubles the buffer each round, so
            // scanning a long tag again from its start stays linear overall.
            const qsizetype more = std::min<qsizetype>(size - taken, std::max<qsizetype>(4096, m_buffer.size()));
            m_buffer.append(data + taken, more);
            taken += more;
            m_data = m_buffer.constData();
            m_size = m_buffer.size();
            // The buffer holds the tail followed by `taken` new bytes. With dataStart 1000, a tail
            // of 10 and 4096 taken, m_size is 4106 and m_base is 990, ten bytes before the chunk.
            m_base = dataStart + taken - m_size;
            m_pos = 0;
            parse(false);
            if (m_stopped)
                return;
            // Once parsing has passed the old tail, the rest can be read in place. With a tail of
            // 10 and m_pos at 50, work resumes at data + 40, and the copied bytes beyond that are
            // parsed from the chunk instead.
            if (m_pos >= tail) {
                m_pos -= tail; // now an offset into the new bytes
                tail = 0;
            } else {
                // Part of the old tail is still unfinished: drop what was consumed, keep the rest
                // in front and take more bytes.
                m_buffer.remove(0, m_pos);
                tail -= m_pos;
                m_pos = 0;
            }
        }
    } else {
        m_pos = 0;
    }
    // Parse the new bytes where they are and keep only an unfinished tail.
    m_data = data;
    m_size = size;
    m_base = dataStart;
    parse(false);
    if (m_stopped)
        return;
    // The unfinished end must be copied, since the next round of inflate() overwrites the buffer
    // that data points into. Pointing m_data at m_buffer afterwards leaves no pointer to the chunk
    // behind.
    m_buffer.truncate(0);
    m_buffer.append(data + m_pos, size - m_pos);
    m_pos = 0;
    m_data = m_buffer.constData();
    m_size = m_buffer.size();
    m_base = m_xmlBytes - m_size;
}

// To be called once, after the last feed(). It parses the kept tail with no more bytes to hope
// for, so an unfinished tag becomes a fault instead of a reason to wait.
void XmltvReader::finish()
{
    if (m_stopped)
        return;
    if (!m_detected) {
        m_detected = true;
        feedXml(m_head.constData(), m_head.size());
    }
    // Checked before the XML, so that a truncated download is reported as a cut-off file and not
    // as whatever tag it broke in.
    if (m_gzip && !m_inflater->ended) {
        stop(QStringLiteral("the compressed file is cut off"));
        return;
    }
    m_data = m_buffer.constData();
    m_size = m_buffer.size();
    m_base = m_xmlBytes - m_size;
    parse(true);
    if (m_stopped)
        return;
    if (!m_sawRoot)
        stop(QStringLiteral("not an XMLTV guide: no root element"));
    else if (m_skip != Skip::None || !m_openEnds.empty())
        stop(QStringLiteral("the guide is cut off after %1 channels and %2 programmes")
                 .arg(m_channels)
                 .arg(m_programmes));
}

// Consumes as much as it can and leaves m_pos on the first byte it could not finish. It returns
// when the data runs out, when more bytes are needed or after a fault; atEnd says that no more
// will come.
void XmltvReader::parse(bool atEnd)
{
    while (!m_stopped) {
        const char *b = m_data;
        const qsizetype size = m_size;
        // m_skip survives between chunks, so comments and CDATA sections of any length pass
        // through without being buffered whole.
        if (m_skip != Skip::None) {
            const QByteArrayView terminator = m_skip == Skip::Comment ? QByteArrayView("-->")
                : m_skip == Skip::CData                               ? QByteArrayView("]]>")
                                                                      : QByteArrayView("?>");
            const qsizetype at = QByteArrayView(b, size).indexOf(terminator, m_pos);
            // Each terminator is 3 bytes long, so the last 2 bytes may be the start of one that
            // the next chunk completes; they are held back.
            const qsizetype textEnd = at >= 0 ? at : std::max(m_pos, size - 2);
            if (m_skip == Skip::CData && textEnd > m_pos)
                text(b + m_pos, b + textEnd, false);
            m_pos = textEnd;
            if (at < 0)
                return;
            m_pos = at + terminator.size();
            m_skip = Skip::None;
            continue;
        }
        if (m_pos >= size)
            return;
        if (b[m_pos] != '<') {
            const char *lt = static_cast<const char *>(std::memchr(b + m_pos, '<', size - m_pos));
            qsizetype end = lt ? lt - b : size;
            if (!lt && !atEnd) {
                // Keep a reference that may continue in the next chunk.
                for (qsizetype i = end - 1; i >= m_pos && i >= end - 12; --i) {
                    if (b[i] == ';')
                        break;
                    if (b[i] == '&') {
                        end = i;
                        break;
                    }
                }
            }
            text(b + m_pos, b + end, true);
            m_pos = end;
            if (!lt)
                return;
            continue;
        }
        if (!markup(atEnd))
            return;
    }
}

// Handles the markup that starts at m_pos. True means it was consumed and parse() may go on; false
// means that more bytes are needed or the reader has stopped.
bool XmltvReader::markup(bool atEnd)
{
    const char *b = m_data;
    const qsizetype size = m_size;
    const qsizetype avail = size - m_pos;
    const QByteArrayView rest(b + m_pos, avail);
    // Most markup is an element's tag: straight to it.
    const bool special = avail < 2 || rest[1] == '!' || rest[1] == '?';
    if (!special)
        return elementTag(atEnd);
    // Too few bytes to tell a CDATA section from another declaration, so wait. A partial "<!-" is
    // not caught here but runs out of bytes in the declaration scan below, which waits as well.
    if (avail < 9 && !atEnd && QByteArrayView("<![CDATA[").startsWith(rest.first(std::min<qsizetype>(avail, 9))))
        return false;
    if (rest.startsWith("<!--")) {
        m_skip = Skip::Comment;
        m_pos += 4;
        return true;
    }
    if (rest.startsWith("<![CDATA[")) {
        m_skip = Skip::CData;
        m_pos += 9;
        return true;
    }
    if (rest.startsWith("<?")) {
        const qsizetype at = rest.indexOf("?>");
        if (at < 0) {
            // An oversized processing instruction is skipped as a stream instead of growing the
            // buffer until its end appears.
            if (avail > m_limits.maxTagBytes) {
                m_skip = Skip::Pi;
                m_pos += 2;
                return true;
            }
            if (atEnd)
                stop(QStringLiteral("the guide is cut off"));
            return false;
        }
        // The white space after "<?xml" keeps names that merely start that way, such as
        // "xml-stylesheet", from being read as the declaration.
        if (rest.startsWith("<?xml") && at > 5 && isSpace(rest[5]))
            declaration(b + m_pos + 5, b + m_pos + at);
        m_pos += at + 2;
        return true;
    }
    if (rest.startsWith("<!")) {
        // A DOCTYPE, with an internal subset between brackets that may hold declarations.
        qsizetype i = 2;
        int brackets = 0;
        char quote = 0;
        // A '>' ends the declaration only outside quotes and brackets, so those of the internal
        // subset's own declarations are passed over.
        for (; i < avail; ++i) {
            const char c = rest[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                ++brackets;
            } else if (c == ']') {
                --brackets;
            } else if (c == '>' && brackets <= 0) {
                break;
            }
        }
        if (i >= avail) {
            if (avail > m_limits.maxTagBytes)
                stop(QStringLiteral("the document type declaration is too long"));
            else if (atEnd)
                stop(QStringLiteral("the guide is cut off"));
            return false;
        }
        if (rest.first(i).contains("<!ENTITY")) {
            stop(QStringLiteral("refused: the guide declares entities"));
            return false;
        }
        m_pos += i + 1;
        return true;
    }
    // Only a lone '<' at the end of the input gets here, and elementTag() reports it as a cut-off
    // guide.
    return elementTag(atEnd);
}

bool XmltvReader::elementTag(bool atEnd)
{
    const char *b = m_data;
    const qsizetype size = m_size;
    const qsizetype avail = size - m_pos;
    const QByteArrayView rest(b + m_pos, avail);
    // '>' inside quoted attribute values does not end it.
    const char *const first = rest.data();
    const char *const last = first + avail;
    const char *p = first + 1;
    while (p < last) {
        p = findTagStop(p, last);
        if (p == last || *p == '>')
            break;
        if (*p == '<') {
            stop(QStringLiteral("broken element at byte %1").arg(m_base + m_pos + (p - first)));
            return false;
        }
        // Jumps over a quoted value to its matching quote, so a '<' or '>' inside does not count.
        // Without a matching quote p goes to the end, and the tag is treated as unfinished.
        const void *close = std::memchr(p + 1, *p, size_t(last - p - 1));
        p = close ? static_cast<const char *>(close) + 1 : last;
    }
    const qsizetype i = p - first;
    if (i >= avail) {
        if (avail > m_limits.maxTagBytes)
            stop(QStringLiteral("an element's tag is longer than %1 bytes").arg(m_limits.maxTagBytes));
        else if (atEnd)
            stop(QStringLiteral("the guide is cut off after %1 channels and %2 programmes").arg(m_channels).arg(m_programmes));
        return false;
    }
    const qsizetype start = m_pos;
    // Moved on before tag() runs, because a fault in there resets m_pos through stop() and the
    // position must not be changed after that.
    m_pos += i + 1;
    tag(b + start, b + start + i + 1);
    return true;
}

void XmltvReader::declaration(const char *begin, const char *end)
{
    QByteArray encoding = attributeText(begin, end, "encoding").toLower();
    if (encoding.isEmpty() || encoding == "utf-8" || encoding == "utf8" || encoding == "us-ascii"
        || encoding == "ascii")
        return;
    if (encoding == "iso-8859-1" || encoding == "latin1" || encoding == "latin-1" || encoding == "windows-1252"
        || encoding == "cp1252" || encoding == "iso-8859-15") {
        // Only noted here: finishField() converts the collected text later, taking each byte as
        // one Latin-1 character.
        m_latin1 = true;
        return;
    }
    stop(QStringLiteral("unsupported encoding: %1").arg(QString::fromLatin1(encoding.left(40))));
}

void XmltvReader::tag(const char *begin, const char *end)
{
    // begin points at '<', end just past '>'.
    if (begin[1] == '/') {
        endElement(trimmed(QByteArrayView(begin + 2, end - 1 - (begin + 2))));
        return;
    }
    const bool selfClosing = end - begin >= 3 && end[-2] == '/';
    const char *nameEnd = begin + 1;
    while (nameEnd < end && !isNameEnd(*nameEnd))
        ++nameEnd;
    const QByteArrayView name(begin + 1, nameEnd - begin - 1);
    if (name.isEmpty()) {
        stop(QStringLiteral("broken element: a tag without a name"));
        return;
    }
    // The attribute text ends before ">" or "/>", so the slash of a self-closing tag is not taken
    // for part of an attribute.
    startElement(name, nameEnd, end - (selfClosing ? 2 : 1));
    // The test of m_stopped also protects `name`, which points into data that stop() may have
    // freed.
    if (selfClosing && !m_stopped)
        endElement(name);
}

// Checks the nesting and sets up the state for what the element holds. Depth 0 is the root, depth
// 1 a channel or programme, depth 2 one of its fields; other elements are only tracked so that
// their end tags can be matched.
void XmltvReader::startElement(QByteArrayView name, const char *attrs, const char *end)
{
    if (m_openEnds.empty()) {
        if (m_sawRoot) {
            stop(QStringLiteral("broken guide: a second root element <%1>").arg(shortName(name)));
            return;
        }
        m_sawRoot = true;
        if (!is(name, "tv")) {
            stop(QStringLiteral("not an XMLTV guide: the root element is <%1>").arg(shortName(name)));
            return;
        }
    }
    const size_t depth = m_openEnds.size(); // elements open around this one
    if (depth >= size_t(m_limits.maxDepth)) {
        stop(QStringLiteral("broken guide: elements nested deeper than %1").arg(m_limits.maxDepth));
        return;
    }
    if (depth == 1) {
        if (is(name, "channel")) {
            m_item = Item::Channel;
            m_channel.id = attributeText(attrs, end, "id").trimmed();
            m_channel.names.clear();
            m_channel.icon.clear();
        } else if (is(name, "programme")) {
            m_item = Item::Programme;
            // One pass over the attributes; the first of each name counts.
            QByteArrayView channelText, startText, stopText;
            bool haveChannel = false, haveStart = false, haveStop = false;
            forEachAttribute(attrs, end, [&](QByteArrayView found, QByteArrayView value) {
                if (!haveChannel && is(found, "channel"))
                    channelText = value, haveChannel = true;
                else if (!haveStart && is(found, "start"))
                    startText = value, haveStart = true;
                else if (!haveStop && is(found, "stop"))
                    stopText = value, haveStop = true;
                return !(haveChannel && haveStart && haveStop);
            });
            m_programme.channel.truncate(0);
            appendDecoded(m_programme.channel, channelText.data(), channelText.data() + channelText.size(),
                channelText.size());
            // The decoded id is looked at first because trimmed() makes a new array, which would
            // give up the reused buffer for the many ids that need no trimming.
            if (!m_programme.channel.isEmpty()
                && (uchar(m_programme.channel.front()) <= ' ' || uchar(m_programme.channel.back()) <= ' '))
                m_programme.channel = m_programme.channel.trimmed();
            const auto start = LocalTime::parseGuideTime(startText);
            m_programme.stop = stopText.isEmpty() ? std::nullopt : LocalTime::parseGuideTime(stopText);
            m_programme.start = start.value_or(0);
            // A programme without a readable start has no place in the guide.
            m_wanted = start.has_value() && !m_programme.channel.isEmpty()
                && m_sink.wantsProgrammesOf(m_programme.channel);
            if (m_wanted) {
                // truncate(0) keeps each field's memory for the next programme. It must happen
                // before a wanted one is filled, or a missing field would show the previous
                // programme's text.
                for (QByteArray *f : {&m_programme.title, &m_programme.subTitle, &m_programme.desc,
                         &m_programme.category, &m_programme.episodeNum})
                    f->truncate(0);
                std::fill(std::begin(m_fieldDone), std::end(m_fieldDone), false);
            }
        }
    } else if (depth == 2 && m_field == Field::None) {
        if (m_item == Item::Channel) {
            if (is(name, "display-name")) {
                m_field = Field::DisplayName;
                m_name.truncate(0);
            } else if (is(name, "icon") && m_channel.icon.isEmpty()) {
                m_channel.icon = attributeText(attrs, end, "src").trimmed();
                capUtf8(m_channel.icon, m_limits.maxTitleBytes);
            }
        } else if (m_item == Item::Programme && m_wanted) {
            Field f = Field::None;
            if (is(name, "title"))
                f = Field::Title;
            else if (is(name, "sub-title"))
                f = Field::SubTitle;
            else if (is(name, "desc"))
                f = Field::Desc;
            else if (is(name, "category"))
                f = Field::Category;
            else if (is(name, "episode-num"))
                f = Field::EpisodeNum;
            // The first of each kind wins (guides repeat them per language).
            if (f != Field::None && !m_fieldDone[int(f)])
                m_field = f;
        }
    }
    // All open names lie in one string, and each entry is the offset where a name begins: for tv,
    // programme, title the string is "tvprogrammetitle" and the offsets are 0, 2, 11. The names
    // are copied because the tag's bytes may be gone by the time the end tag arrives.
    m_openEnds.push_back(m_openNames.size());
    m_openNames.append(name.data(), size_t(name.size()));
}

void XmltvReader::endElement(QByteArrayView name)
{
    if (m_openEnds.empty()) {
        stop(QStringLiteral("broken element: </%1> closes nothing").arg(shortName(name)));
        return;
    }
    const size_t from = m_openEnds.back();
    const QByteArrayView open(m_openNames.data() + from, qsizetype(m_openNames.size() - from));
    if (open.size() != name.size() || std::memcmp(open.data(), name.data(), size_t(name.size())) != 0) {
        stop(QStringLiteral("broken element: </%1> closes <%2> after %3 channels and %4 programmes")
                 .arg(shortName(name), shortName(open))
                 .arg(m_channels)
                 .arg(m_programmes));
        return;
    }
    m_openEnds.pop_back();
    m_openNames.resize(from);
    // Counted after the pop, so 2 means that a field of a channel or programme has just closed and
    // 1 that the channel or programme itself has. The field is finished first, so the record is
    // complete when the sink gets it.
    const size_t depth = m_openEnds.size();
    if (depth == 2 && m_field != Field::None)
        finishField();
    if (depth == 1) {
        if (m_item == Item::Channel) {
            ++m_channels;
            // A channel without an id is counted but not delivered.
            if (!m_channel.id.isEmpty())
                m_sink.channel(m_channel);
        } else if (m_item == Item::Programme) {
            ++m_programmes;
            if (m_wanted)
                m_sink.programme(m_programme);
        }
        m_item = Item::None;
        m_wanted = false;
    }
}

// Where the text of the current element goes, or null when it is not collected. m_field stays set
// inside nested elements, so "<title>A<b>B</b></title>" gives "AB".
QByteArray *XmltvReader::field()
{
    switch (m_field) {
    case Field::DisplayName: return &m_name;
    case Field::Title: return &m_programme.title;
    case Field::SubTitle: return &m_programme.subTitle;
    case Field::Desc: return &m_programme.desc;
    case Field::Category: return &m_programme.category;
    case Field::EpisodeNum: return &m_programme.episodeNum;
    case Field::None: break;
    }
    return nullptr;
}

int XmltvReader::fieldCap() const
{
    return m_field == Field::Desc ? m_limits.maxDescBytes : m_limits.maxTitleBytes;
}

void XmltvReader::text(const char *begin, const char *end, bool decode)
{
    // Outside the root only white space is expected. Other text before it means the input is no
    // guide and stops the reader; after the root it is ignored.
    if (!m_sawRoot || m_openEnds.empty()) {
        for (const char *p = begin; p < end; ++p) {
            if (!isSpace(*p)) {
                if (!m_sawRoot)
                    stop(QStringLiteral("not an XML guide"));
                return;
            }
        }
        return;
    }
    QByteArray *out = field();
    if (!out)
        return;
    // A little over the cap, so the cut can find a character boundary and trimming has room.
    const qsizetype room = fieldCap() + 64 - out->size();
    if (room <= 0)
        return;
    // CDATA arrives with decode false, since a '&' in there is literal.
    if (decode)
        appendDecoded(*out, begin, end, room);
    else
        out->append(begin, std::min<qsizetype>(end - begin, room));
}

void XmltvReader::finishField()
{
    QByteArray *out = field();
    const Field f = m_field;
    // Cleared before any return, so text that follows the closed element is no longer collected.
    m_field = Field::None;
    if (!out)
        return;
    // Must come before the cut: conversion can turn one byte into two, and capUtf8() finds
    // character boundaries only in UTF-8.
    if (m_latin1)
        *out = QString::fromLatin1(*out).toUtf8();
    const QByteArrayView kept = trimmed(*out);
    if (kept.size() != out->size()) {
        // The offset is taken while `kept` still points into the unchanged array, then the tail is
        // cut before the head. For "  News " lead is 2, truncate(6) leaves "  News" and removing 2
        // bytes leaves "News".
        const qsizetype lead = kept.data() - out->constData();
        out->truncate(lead + kept.size());
        out->remove(0, lead);
    }
    capUtf8(*out, f == Field::Desc ? m_limits.maxDescBytes : m_limits.maxTitleBytes);
    // Set even when the text is empty, so an empty first title still keeps a later one out.
    // Display names do not consult this flag, which lets a channel collect up to 16 of them.
    m_fieldDone[int(f)] = true;
    if (f == Field::DisplayName && !out->isEmpty() && m_channel.names.size() < 16)
        m_channel.names.append(*out);
}
