/*
 * Turns keys and values into checksummed binary frames and back. A frame is a 4-byte length that
 * counts the whole frame, the key, the value (absent for a deletion) and a CRC over all bytes
 * before it. Writing takes two passes: keySize() and valueSize() measure first, because the length
 * precedes the content, then Writer encodes into a buffer and hands it to a sink. Reading goes
 * through scan(), which takes frames from a Source in file order, compares checksums, and passes
 * parsed entries to a callback. The size functions, Writer and Reader must agree byte for byte on
 * the layout of every type, so a change to one needs the same change in the others.
 */
#include "store/box_frame.h"

#include "platform/file/memory_hints.h"
#include "store/box_crc.h"

#include <QStringEncoder>

#include <cmath>
#include <cstring>
#include <limits>

namespace BoxFrame {

namespace {

const QString kNotEnoughBytes = QStringLiteral("Not enough bytes available.");
constexpr int kMaxDepth = 64;             // nesting of lists and maps inside one value
constexpr qsizetype kBigPayload = 64 * 1024; // payloads at least this big bypass the scratch buffer
constexpr qsizetype kTextChunk = 64 * 1024; // UTF-16 units encoded per step
// Spare bytes after a big text read from the file: a reader that scans in wide steps past the
// end (the list decoder's JSON parser) can then use the stored text in place instead of a copy.
constexpr qsizetype kTextTailSpare = 64;

// Builds the number from single bytes, lowest first, so it works at any address and on any host
// byte order. Writer::putU32 is its mirror.
inline quint32 readU32(const char *p)
{
    const auto *u = reinterpret_cast<const uchar *>(p);
    return quint32(u[0]) | (quint32(u[1]) << 8) | (quint32(u[2]) << 16) | (quint32(u[3]) << 24);
}

inline double readDouble(const char *p)
{
    quint64 bits = 0;
    const auto *u = reinterpret_cast<const uchar *>(p);
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | u[i];
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Integers are stored as doubles and read back truncated; values outside the integer range
// (or NaN) are clamped rather than converted with undefined behaviour.
inline qint64 truncToInt(double d)
{
    if (std::isnan(d))
        return 0;
    // As a double this literal rounds up to 2^63, the first value that does not fit, hence >= and
    // not >. The next smaller double is 2^63 - 1024 and converts exactly.
    if (d >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (d <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(d);
}

inline quint32 crcOf(quint32 crc, const char *data, qsizetype n)
{
    return BoxCrc::update(crc, data, n);
}

// Big buffers are filled once and kept: ask for huge pages, which this machine class faults in
// far faster than 4 KB pages. Only a hint.
void adviseHugePages(QByteArray &buffer)
{
    constexpr qsizetype kHuge = 2 << 20;
    if (buffer.size() >= 4 * kHuge)
        MemoryHints::adviseHugePages(buffer.data(), size_t(buffer.size()));
}

} // namespace

// Counts the UTF-8 bytes of a text without encoding it, since the count is stored ahead of the
// text. Each UTF-16 unit counts one byte, one more from U+0080 and another from U+0800: "é€" is 2
// units plus 1 plus 2, so 5 bytes. The result must match what putText() produces.
quint64 utf8Length(QStringView s)
{
    const char16_t *p = reinterpret_cast<const char16_t *>(s.utf16());
    const qsizetype n = s.size();
    quint64 extra = 0;
    quint64 surrogates = 0;
    constexpr qsizetype kBlock = 256;
    for (qsizetype start = 0; start < n; start += kBlock) {
        const qsizetype end = std::min(n, start + kBlock);
        // Most texts are mostly ASCII: skip such blocks with the vectorised check.
        if (QtPrivate::isAscii(QStringView(p + start, end - start)))
            continue;
        for (qsizetype i = start; i < end; ++i) {
            const char16_t c = p[i];
            extra += (c >= 0x80) + (c >= 0x800);
            surrogates += (c & 0xF800) == 0xD800;
        }
    }
    quint64 total = quint64(n) + extra;
    if (surrogates) {
        // Every surrogate was counted as 3 bytes (a lone one becomes U+FFFD); a valid pair is 4.
        for (qsizetype i = 0; i + 1 < n; ++i) {
            // A letter "a" followed by one surrogate pair is 3 units with 4 extra bytes, so 7;
            // taking 2 off gives the true 1 + 4 = 5. The additional step of i passes over the low
            // half, and an unpaired half keeps its 3 bytes.
            if (QChar::isHighSurrogate(p[i]) && QChar::isLowSurrogate(p[i + 1])) {
                total -= 2;
                ++i;
            }
        }
    }
    return total;
}

// Size of an encoded key with its type byte: 5 for an integer, 2 plus the text length for a
// string, so "abc" takes 5. The length limit exists because writeKey() stores it in a single byte.
std::optional<quint64> keySize(const BoxKey &key, QString *error)
{
    if (key.isInt)
        return 1 + 4;
    if (key.str.size() > kMaxKeyBytes) {
        if (error)
            *error = QStringLiteral("String keys must not be longer than 255 bytes.");
        return std::nullopt;
    }
    return 1 + 1 + quint64(key.str.size());
}

// Adds up the encoded size of a value, type byte included, descending into lists and maps. It is
// also the place where limits are enforced: writeValue() narrows lengths to one or four bytes
// without looking, so a value has to be measured here before it is written. On failure the result
// is empty and the reason goes to error, when the caller gave one.
static std::optional<quint64> valueSizeAt(const BoxValue &v, QString *error, int depth)
{
    if (depth > kMaxDepth) {
        if (error)
            *error = QStringLiteral("Value nested too deeply.");
        return std::nullopt;
    }
    const BoxCollection &c = v.collection();
    auto countOk = [&](quint64 n) {
        if (n > 0xFFFFFFFFull) {
            if (error)
                *error = QStringLiteral("Value too large.");
            return false;
        }
        return true;
    };
    switch (v.type()) {
    case BoxType::Null:
        return 1;
    case BoxType::Int:
    case BoxType::Double:
    case BoxType::DateTime:
        return 1 + 8;
    case BoxType::Bool:
        return 1 + 1;
    case BoxType::DateTimeTz:
        return 1 + 8 + 1;
    case BoxType::String: {
        // Text held as UTF-16 has to be counted; text already held as UTF-8 is written as it
        // stands, so its array size is the answer.
        const quint64 n = v.holdsUtf16() ? utf8Length(v.textRef()) : quint64(v.bytesRef().size());
        if (!countOk(n))
            return std::nullopt;
        return 1 + 4 + n;
    }
    case BoxType::ByteList:
        if (!countOk(quint64(v.bytesRef().size())))
            return std::nullopt;
        return 1 + 4 + quint64(v.bytesRef().size());
    case BoxType::IntList:
        return 1 + 4 + 8 * quint64(c.ints.size());
    case BoxType::DoubleList:
        return 1 + 4 + 8 * quint64(c.doubles.size());
    case BoxType::BoolList:
        return 1 + 4 + quint64(c.bools.size());
    case BoxType::StringList: {
        quint64 total = 1 + 4;
        for (const QString &s : c.strings)
            total += 4 + utf8Length(s);
        return total;
    }
    case BoxType::List:
    case BoxType::Map: {
        quint64 total = 1 + 4;
        // A map keeps its keys and values in turn in the same items list, so one sum serves both
        // types. A map with one integer key and a boolean value takes 5 + 9 + 2 = 16 bytes.
        for (const BoxValue &item : c.items) {
            auto n = valueSizeAt(item, error, depth + 1);
            if (!n)
                return std::nullopt;
            total += *n;
        }
        return total;
    }
    case BoxType::RefList: {
        if (c.refBox.size() > kMaxKeyBytes) {
            if (error)
                *error = QStringLiteral("Box names must not be longer than 255 bytes.");
            return std::nullopt;
        }
        quint64 total = 1 + 1 + quint64(c.refBox.size()) + 4;
        for (const BoxKey &k : c.refKeys) {
            auto n = keySize(k, error);
            if (!n)
                return std::nullopt;
            total += *n;
        }
        return total;
    }
    case BoxType::BigInt: {
        const qsizetype n = v.textRef().size();
        if (n > 255) {
            if (error)
                *error = QStringLiteral("Big integers must not have more than 255 digits.");
            return std::nullopt;
        }
        return 1 + 1 + quint64(n);
    }
    }
    if (error)
        *error = QStringLiteral("Cannot write, unknown type: %1. Did you forget to register an adapter?")
                     .arg(int(v.type()));
    return std::nullopt;
}

std::optional<quint64> valueSize(const BoxValue &value, QString *error)
{
    return valueSizeAt(value, error, 0);
}

// ---------------------------------------------------------------------------------------------
// Writer

Writer::Writer(QByteArray &scratch, Sink sink, qsizetype flushThreshold)
    : m_buf(scratch), m_sink(std::move(sink)), m_threshold(flushThreshold)
{
    // The size of m_buf is the room available, not the amount of data; m_used marks how far it is
    // filled.
    if (m_buf.size() < 4096)
        m_buf.resize(4096);
}

// Hands the buffered bytes to the sink and starts the buffer over. The bytes from m_crcFrom to
// m_used are those not yet in m_crc, so they must be added before the buffer is reused. After a
// sink failure m_ok stays false and the sink is not called again, but the counters still move on,
// so the encoding code can run to its end without special cases.
bool Writer::flush()
{
    if (m_used > m_crcFrom) {
        m_crc = crcOf(m_crc, m_buf.constData() + m_crcFrom, m_used - m_crcFrom);
    }
    if (m_used > 0) {
        if (m_ok && !m_sink(m_buf.constData(), m_used))
            m_ok = false;
        m_written += quint64(m_used);
    }
    m_used = 0;
    m_crcFrom = 0;
    return m_ok;
}

// Makes room for n more bytes. Below the threshold the buffer grows instead of being flushed,
// which lets small frames collect for one sink call: with 4096 bytes of room, 4000 used and 200
// wanted, it becomes 8192. Both a flush and a resize can invalidate earlier positions, so callers
// take their pointer into m_buf after this call. The room is there even when the result is false,
// which is why the put functions may ignore it.
bool Writer::reserve(qsizetype n)
{
    if (m_used + n <= m_buf.size())
        return true;
    if (m_used >= m_threshold)
        flush();
    if (m_used + n > m_buf.size())
        m_buf.resize(std::max({m_buf.size() * 2, m_used + n, qsizetype(4096)}));
    return m_ok;
}

void Writer::put(const void *data, qsizetype n)
{
    reserve(n);
    std::memcpy(m_buf.data() + m_used, data, size_t(n));
    m_used += n;
}

void Writer::putU8(quint8 v)
{
    reserve(1);
    m_buf.data()[m_used++] = char(v);
}

void Writer::putU32(quint32 v)
{
    reserve(4);
    uchar *p = reinterpret_cast<uchar *>(m_buf.data() + m_used);
    p[0] = uchar(v);
    p[1] = uchar(v >> 8);
    p[2] = uchar(v >> 16);
    p[3] = uchar(v >> 24);
    m_used += 4;
}

// Stores the bit pattern of the double, lowest byte first, whatever the host order. 1.0 has the
// bits 0x3FF0000000000000 and becomes six zero bytes, then F0 and 3F.
void Writer::putDouble(double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    reserve(8);
    uchar *p = reinterpret_cast<uchar *>(m_buf.data() + m_used);
    for (int i = 0; i < 8; ++i)
        p[i] = uchar(bits >> (8 * i));
    m_used += 8;
}

bool Writer::putBig(const char *data, qsizetype n)
{
    if (n < kBigPayload) {
        put(data, n);
        return m_ok;
    }
    // The bytes already buffered come earlier in the file, so they must reach both the sink and
    // the checksum before the payload, which passes by the buffer.
    flush();
    // Checksum and hand over piece by piece, so each piece is still in the cache when written.
    for (qsizetype done = 0; done < n && m_ok;) {
        const qsizetype piece = std::min(n - done, m_threshold);
        m_crc = crcOf(m_crc, data + done, piece);
        if (!m_sink(data + done, piece))
            m_ok = false;
        done += piece;
    }
    m_written += quint64(n);
    return m_ok;
}

bool Writer::putText(const QString &s)
{
    QStringEncoder enc(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    const char16_t *p = reinterpret_cast<const char16_t *>(s.utf16());
    qsizetype pos = 0;
    const qsizetype n = s.size();
    while (pos < n) {
        qsizetype len = std::min(kTextChunk, n - pos);
        // Never split a surrogate pair between two pieces.
        if (pos + len < n && QChar::isHighSurrogate(p[pos + len - 1]))
            --len;
        // Keeps the loop moving. With chunks of 65536 units, stepping back from a pair leaves
        // 65535, so this matters only if the chunk size were ever reduced to 1.
        if (len == 0)
            len = 1;
        // requiredSpace() is an upper bound for any text of this length, so the encoder can write
        // without checks of its own. m_used then advances only by the bytes really produced.
        reserve(enc.requiredSpace(len));
        char *out = m_buf.data() + m_used;
        char *end = enc.appendToBuffer(out, QStringView(p + pos, len));
        m_used += end - out;
        pos += len;
        if (m_used >= m_threshold)
            flush();
    }
    return m_ok;
}

// Writes the layout that keySize() measures and Reader::key() expects: a type byte, then either
// four bytes of integer or one length byte and the text.
void Writer::writeKey(const BoxKey &k)
{
    if (k.isInt) {
        putU8(0);
        putU32(k.intKey);
    } else {
        putU8(1);
        putU8(quint8(k.str.size()));
        put(k.str.constData(), k.str.size());
    }
}

// Writes the type byte and the content of one value, calling itself for the items of lists and
// maps. knownTextBytes passes on a UTF-8 length that was already measured, so a long text is not
// counted twice; a negative number means it is counted here. The numbers of BoxType go into the
// file as they are, and Reader::value() switches on the same numbers.
bool Writer::writeValue(const BoxValue &v, qint64 knownTextBytes)
{
    putU8(quint8(v.type()));
    const BoxCollection &c = v.collection();
    switch (v.type()) {
    case BoxType::Null:
        break;
    case BoxType::Int:
        // Doubles hold integers exactly up to 2^53 in magnitude. Beyond that the nearest double is
        // stored: 9007199254740993 reads back as 9007199254740992.
        putDouble(double(v.toInt()));
        break;
    case BoxType::Double:
        putDouble(v.toDouble());
        break;
    case BoxType::Bool:
        putU8(v.toBool() ? 1 : 0);
        break;
    case BoxType::String:
        if (v.holdsUtf16()) {
            const quint64 expected = knownTextBytes >= 0 ? quint64(knownTextBytes) : utf8Length(v.textRef());
            putU32(quint32(expected));
            // Bytes handed over plus bytes still buffered give a position that flushes inside
            // putText() do not disturb.
            const quint64 before = m_written + quint64(m_used);
            putText(v.textRef());
            // The count was written ahead of the bytes; a mismatch would corrupt the frame.
            if (m_written + quint64(m_used) - before != expected)
                m_ok = false;
        } else {
            putU32(quint32(v.bytesRef().size()));
            putBig(v.bytesRef().constData(), v.bytesRef().size());
        }
        break;
    case BoxType::ByteList:
        putU32(quint32(v.bytesRef().size()));
        putBig(v.bytesRef().constData(), v.bytesRef().size());
        break;
    case BoxType::IntList:
        putU32(quint32(c.ints.size()));
        for (qint64 i : c.ints)
            putDouble(double(i));
        break;
    case BoxType::DoubleList:
        putU32(quint32(c.doubles.size()));
        for (double d : c.doubles)
            putDouble(d);
        break;
    case BoxType::BoolList:
        putU32(quint32(c.bools.size()));
        for (bool b : c.bools)
            putU8(b ? 1 : 0);
        break;
    case BoxType::StringList:
        putU32(quint32(c.strings.size()));
        for (const QString &s : c.strings) {
            putU32(quint32(utf8Length(s)));
            putText(s);
        }
        break;
    case BoxType::List:
    case BoxType::Map:
        // For a map the stored count is the number of entries, though keys and values are written
        // as separate items: two entries give a count of 2 followed by four items. The reader
        // doubles the count again.
        putU32(quint32(v.type() == BoxType::Map ? c.items.size() / 2 : c.items.size()));
        for (const BoxValue &item : c.items)
            writeValue(item);
        break;
    case BoxType::RefList:
        putU8(quint8(c.refBox.size()));
        put(c.refBox.constData(), c.refBox.size());
        putU32(quint32(c.refKeys.size()));
        for (const BoxKey &k : c.refKeys)
            writeKey(k);
        break;
    case BoxType::DateTime:
        putDouble(double(v.toInt()));
        break;
    case BoxType::DateTimeTz:
        putDouble(double(v.toInt()));
        putU8(v.toBool() ? 1 : 0);
        break;
    case BoxType::BigInt: {
        const QByteArray digits = v.textRef().toLatin1();
        putU8(quint8(digits.size()));
        put(digits.constData(), digits.size());
        break;
    }
    }
    return m_ok;
}

// Appends one frame; a null value writes a deletion. keyBytes and valueBytes must come from
// keySize() and valueSize() for this same key and value, because the length goes out before the
// content is encoded. A one-letter string key (3 bytes) with a boolean (2 bytes) gives 4 + 3 + 2 +
// 4 = 13. The frame may remain in the buffer until finish() is called.
bool Writer::add(const BoxKey &key, const BoxValue *value, quint64 keyBytes, quint64 valueBytes)
{
    const quint64 length = frameLength(keyBytes, valueBytes);
    reserve(4);
    m_crc = 0;
    m_crcFrom = m_used;
    putU32(quint32(length));
    writeKey(key);
    // The 5 bytes taken off are the type byte and the length field: "hello" measures 10, which
    // leaves 5 bytes of text.
    if (value)
        writeValue(*value, value->type() == BoxType::String ? qint64(valueBytes) - 5 : -1);
    // Only the part still in the buffer is added here. Whatever was flushed on the way, and big
    // payloads, are in m_crc already.
    if (m_used > m_crcFrom)
        m_crc = crcOf(m_crc, m_buf.constData() + m_crcFrom, m_used - m_crcFrom);
    m_crcFrom = m_used;
    const quint32 crc = m_crc;
    reserve(4);
    putU32(crc);
    m_crcFrom = m_used;
    if (m_used >= m_threshold)
        flush();
    return m_ok;
}

bool Writer::finish()
{
    return flush();
}

// Builds a single frame in memory. An empty result means failure, which cannot be confused with a
// frame, since even a deletion has a length, a key and a checksum. Without a value the value size
// stays 0.
QByteArray encode(const BoxKey &key, const BoxValue *value, QString *error)
{
    QString err;
    auto kb = keySize(key, &err);
    std::optional<quint64> vb = quint64(0);
    if (kb && value)
        vb = valueSize(*value, &err);
    if (!kb || !vb) {
        if (error)
            *error = err;
        return QByteArray();
    }
    QByteArray out;
    QByteArray scratch;
    Writer w(scratch, [&out](const char *d, qsizetype n) {
        out.append(d, n);
        return true;
    });
    w.add(key, value, *kb, *vb);
    w.finish();
    return out;
}

// ---------------------------------------------------------------------------------------------
// Reading

qint64 Source::readChecked(char *dst, qint64 n, quint32 *crc)
{
    // Checksummed piece by piece while each piece is still in the cache.
    constexpr qint64 kPiece = 512 * 1024;
    qint64 filled = 0;
    while (filled < n) {
        const qint64 got = read(dst + filled, std::min(kPiece, n - filled));
        if (got <= 0)
            break;
        *crc = crcOf(*crc, dst + filled, qsizetype(got));
        filled += got;
    }
    // Fewer than n bytes means that the source ended or failed; the checksum then covers exactly
    // the bytes that were filled.
    return filled;
}

// Returns less than asked near the end and 0 at the end, which the reading loops take as the end
// of the data.
qint64 MemorySource::read(char *dst, qint64 n)
{
    const qint64 k = std::min(n, m_size - m_pos);
    if (k <= 0)
        return 0;
    std::memcpy(dst, m_data + m_pos, size_t(k));
    m_pos += k;
    return k;
}

namespace {

// A QByteArray sharing (not copying) `length` bytes of `block` from `offset` on; the block's
// memory lives as long as any slice does.
QByteArray sliceOf(const QByteArray &block, qsizetype offset, qsizetype length)
{
    // An empty slice gets an array of its own, so it does not hold the whole block in memory.
    if (length == 0)
        return QByteArray();
    QByteArray::DataPointer &whole = const_cast<QByteArray &>(block).data_ptr();
    QByteArray::DataPointer part(whole.d_ptr(), const_cast<char *>(block.constData()) + offset, length);
    // Building a data pointer from an existing header does not count as a reference. This call
    // adds the one that the slice gives back when it is destroyed; without it the block could be
    // freed while still in use.
    part.ref();
    return QByteArray(std::move(part));
}

// A cursor over the content of one frame, between pos and end. u8(), u32() and f64() do not check
// bounds, so each use needs a successful need() or count() before it. Failures are reported as
// false with the text in error, which must not be null.
struct Reader {
    const char *data;
    qsizetype pos;
    qsizetype end;
    QString *error;
    // When set, the key and a top-level text or byte list share this block (data points into
    // it at `base`) instead of being copied.
    const QByteArray *block = nullptr;
    qsizetype base = 0;

    // Does not move pos; the caller advances it once the bytes are taken.
    QByteArray bytes(qsizetype n, bool mayShare)
    {
        if (block && mayShare)
            return sliceOf(*block, base + pos, n);
        return QByteArray(data + pos, n);
    }

    bool need(qsizetype n)
    {
        // Comparing n with the distance left avoids computing pos + n, which could overflow. The
        // test for a negative n matters where qsizetype has 32 bits and a large stored length
        // turns negative.
        if (n < 0 || end - pos < n) {
            if (error->isEmpty())
                *error = kNotEnoughBytes;
            return false;
        }
        return true;
    }
    qsizetype left() const { return end - pos; }
    quint8 u8() { return quint8(data[pos++]); }
    quint32 u32()
    {
        const quint32 v = readU32(data + pos);
        pos += 4;
        return v;
    }
    double f64()
    {
        const double v = readDouble(data + pos);
        pos += 8;
        return v;
    }

    // A count of elements of at least `minSize` bytes each that must fit in what is left.
    bool count(qsizetype minSize, quint32 *n)
    {
        if (!need(4))
            return false;
        *n = u32();
        // The product is formed in 64 bits, because 0x20000000 elements of 8 bytes would come to 0
        // in 32 bits. Passing this test also bounds the count by the size of the frame, so the
        // callers can reserve room for that many elements.
        if (quint64(*n) * quint64(minSize) > quint64(left())) {
            if (error->isEmpty())
                *error = kNotEnoughBytes;
            return false;
        }
        return true;
    }

    // Only the frame's own key may share the block. Keys inside a reference list are copied, as
    // decodeAt() puts a terminator only behind the top-level parts.
    bool key(BoxKey *k, bool topLevelKey = false)
    {
        if (!need(1))
            return false;
        const quint8 type = u8();
        if (type == 0) {
            if (!need(4))
                return false;
            *k = BoxKey::fromInt(u32());
            return true;
        }
        if (type == 1) {
            if (!need(1))
                return false;
            const quint8 n = u8();
            if (!need(n))
                return false;
            *k = BoxKey::fromUtf8(bytes(n, topLevelKey));
            pos += n;
            return true;
        }
        *error = QStringLiteral("Unsupported key type. Frame might be corrupted.");
        return false;
    }

    // Reads one value and, for lists and maps, calls itself one level deeper. Depth 0 is the
    // frame's own value, the only one whose text or bytes may share the block. The depth limit is
    // the one used when sizing, so whatever passed valueSize() can be read back. On failure *out
    // is not assigned.
    bool value(BoxValue *out, int depth)
    {
        if (depth > kMaxDepth) {
            *error = QStringLiteral("Value nested too deeply.");
            return false;
        }
        if (!need(1))
            return false;
        const quint8 type = u8();
        quint32 n = 0;
        switch (type) {
        case 0:
            *out = BoxValue();
            return true;
        case 1:
            if (!need(8))
                return false;
            *out = BoxValue::fromInt(truncToInt(f64()));
            return true;
        case 2:
            if (!need(8))
                return false;
            *out = BoxValue::fromDouble(f64());
            return true;
        case 3:
            if (!need(1))
                return false;
            *out = BoxValue::fromBool(u8() != 0);
            return true;
        case 4:
            if (!need(4))
                return false;
            n = u32();
            if (!need(qsizetype(n)))
                return false;
            *out = BoxValue::fromUtf8(bytes(n, depth == 0));
            pos += n;
            return true;
        case 5:
            if (!count(1, &n))
                return false;
            *out = BoxValue::fromBytes(bytes(n, depth == 0));
            pos += n;
            return true;
        case 6:
        case 7: {
            if (!count(8, &n))
                return false;
            if (type == 6) {
                QList<qint64> list;
                list.reserve(n);
                for (quint32 i = 0; i < n; ++i)
                    list.append(truncToInt(f64()));
                *out = BoxValue::fromIntList(list);
            } else {
                QList<double> list;
                list.reserve(n);
                for (quint32 i = 0; i < n; ++i)
                    list.append(f64());
                *out = BoxValue::fromDoubleList(list);
            }
            return true;
        }
        case 8: {
            if (!count(1, &n))
                return false;
            QList<bool> list;
            list.reserve(n);
            for (quint32 i = 0; i < n; ++i)
                list.append(u8() != 0);
            *out = BoxValue::fromBoolList(list);
            return true;
        }
        case 9: {
            // An empty string still takes its four length bytes, so that is the smallest possible
            // element.
            if (!count(4, &n))
                return false;
            QStringList list;
            list.reserve(n);
            for (quint32 i = 0; i < n; ++i) {
                if (!need(4))
                    return false;
                const quint32 len = u32();
                if (!need(qsizetype(len)))
                    return false;
                list.append(QString::fromUtf8(data + pos, len));
                pos += len;
            }
            *out = BoxValue::fromStringList(list);
            return true;
        }
        case 10:
        case 11: {
            // Each value takes at least its type byte, so a map entry needs two bytes and a list
            // item one.
            if (!count(type == 11 ? 2 : 1, &n))
                return false;
            const quint64 items = type == 11 ? quint64(n) * 2 : n;
            // No room reserved for the count: every nested list could claim all the bytes left,
            // and 64 levels of such claims add up to far more than the file. The list grows with
            // the items actually read, each of which takes at least one byte of the file.
            QList<BoxValue> list;
            for (quint64 i = 0; i < items; ++i) {
                BoxValue item;
                if (!value(&item, depth + 1))
                    return false;
                list.append(item);
            }
            if (type == 10) {
                *out = BoxValue::fromList(list);
            } else {
                QList<std::pair<BoxValue, BoxValue>> entries;
                entries.reserve(n);
                for (qsizetype i = 0; i + 1 < list.size(); i += 2)
                    entries.append({list[i], list[i + 1]});
                *out = BoxValue::fromMap(entries);
            }
            return true;
        }
        case 12: {
            if (!need(1))
                return false;
            const quint8 nameLen = u8();
            if (!need(nameLen))
                return false;
            const QByteArray boxName(data + pos, nameLen);
            pos += nameLen;
            // The smallest key is a string of length zero: a type byte and a length byte.
            if (!count(2, &n))
                return false;
            QList<BoxKey> keys;
            keys.reserve(n);
            for (quint32 i = 0; i < n; ++i) {
                BoxKey k;
                if (!key(&k))
                    return false;
                keys.append(k);
            }
            *out = BoxValue::fromRefList(boxName, keys);
            return true;
        }
        case 16:
            if (!need(8))
                return false;
            *out = BoxValue::fromDateTime(truncToInt(f64()), false, false);
            return true;
        case 17: {
            if (!need(1))
                return false;
            const quint8 len = u8();
            if (!need(len))
                return false;
            *out = BoxValue::fromBigInt(QString::fromLatin1(data + pos, len));
            pos += len;
            return true;
        }
        case 18: {
            if (!need(9))
                return false;
            // The time is read in a statement of its own because C++ does not fix the order in
            // which arguments are evaluated, and both reads move pos.
            const qint64 ms = truncToInt(f64());
            *out = BoxValue::fromDateTime(ms, true, u8() == 1);
            return true;
        }
        default:
            *error = QStringLiteral("Cannot read, unknown typeId: %1. Did you forget to register an adapter?").arg(type);
            return false;
        }
    }
};

} // namespace

namespace {

// Decodes the frame of `length` bytes at `data`. With a block, the frame lies in it at `base`
// and the key and top-level value share the block's memory; the byte after each shared part
// (the next field's first byte, already read) is then set to 0, since a QByteArray's data is
// expected to be terminated.
bool decodeAt(const char *data, qsizetype length, const QByteArray *block, qsizetype base, Parsed *out, QString *error)
{
    QString err;
    if (length < qsizetype(kMinFrameLength)) {
        *error = kNotEnoughBytes;
        return false;
    }
    // The cursor starts behind the length field and stops before the checksum, so neither can be
    // taken for content.
    Reader r{data, 4, length - 4, &err, block, base};
    if (!r.key(&out->key, true)) {
        *error = err;
        return false;
    }
    const qsizetype keyEnd = r.pos;
    out->length = quint32(length);
    // Nothing behind the key marks a deletion. A stored null still has its type byte, so the two
    // remain distinct.
    if (r.left() == 0) {
        out->deletion = true;
        out->value = BoxValue();
    } else {
        out->deletion = false;
        if (!r.value(&out->value, 0)) {
            *error = err;
            return false;
        }
    }
    // These writes come last because they overwrite frame bytes. Behind the key lies the value's
    // type byte or, in a deletion, the first checksum byte; behind the value lies the checksum.
    // Four checksum bytes always follow the content, so neither write reaches the next frame. The
    // caller must have compared the checksum by now, as it would no longer match.
    if (block) {
        char *writable = const_cast<char *>(data);
        writable[keyEnd] = 0;
        const BoxType type = out->value.type();
        if (type == BoxType::String || type == BoxType::ByteList)
            writable[r.pos] = 0;
    }
    return true;
}

} // namespace

// Without a block everything is copied out, so the frame passed in is neither changed nor kept
// alive by the result.
bool decode(const QByteArray &frame, Parsed *out, QString *error)
{
    return decodeAt(frame.constData(), frame.size(), nullptr, 0, out, error);
}

// Reads frames in file order and passes on each one it accepts, deletions and older values of a
// key included; telling which entry is current is left to the callback's owner. validEnd is where
// the last accepted frame ends. A frame that is cut short or fails its checksum ends the scan
// without an error text, while one with a matching checksum that cannot be decoded also sets
// error.
ScanResult scan(Source &source, quint64 total, FrameCallback onFrame, qsizetype chunkSize)
{
    ScanResult result;
    // At least a frame header, so a big frame's header can always be inspected in place.
    const qsizetype chunk = std::max<qsizetype>(chunkSize, 4 + 1 + 1 + 255 + 1 + 4);
    // When the whole input is smaller than a chunk, the buffer has exactly the input's size. No
    // frame can then count as big, since its length was checked against the bytes remaining.
    QByteArray buf(qsizetype(std::min<quint64>(total, quint64(chunk))), Qt::Uninitialized);
    qsizetype bufLen = 0;      // valid bytes in buf
    qsizetype bufPos = 0;      // where the current frame starts in buf
    quint64 offset = 0;        // file offset of the current frame
    bool sourceEnded = false;

    // Makes sure buf holds n bytes from the current frame on; false when the data ends first.
    auto ensure = [&](qsizetype n) -> bool {
        if (bufLen - bufPos >= n)
            return true;
        if (bufPos > 0) {
            // Once entries hold slices of buf, moving bytes inside it would change keys and values
            // already handed out.
            if (buf.isDetached()) {
                std::memmove(buf.data(), buf.data() + bufPos, size_t(bufLen - bufPos));
            } else {
                // Parsed entries share the block: continue in a new one.
                QByteArray next(buf.size(), Qt::Uninitialized);
                std::memcpy(next.data(), buf.constData() + bufPos, size_t(bufLen - bufPos));
                buf = std::move(next);
            }
            bufLen -= bufPos;
            bufPos = 0;
        }
        while (bufLen < n && !sourceEnded) {
            // Fills all the free room, not just n bytes, so that many small frames come from one
            // read. After a big frame both marks are 0 while older entries may still share buf;
            // data() then detaches, so the read goes into a separate copy.
            const qint64 got = source.read(buf.data() + bufLen, buf.size() - bufLen);
            if (got <= 0)
                sourceEnded = true;
            else
                bufLen += qsizetype(got);
        }
        return bufLen >= n;
    };

    while (true) {
        // offset grows only by lengths that were checked against remaining, so this subtraction
        // cannot wrap around.
        const quint64 remaining = total - offset;
        if (remaining == 0)
            break;
        if (remaining < 4 || !ensure(4))
            break;
        const quint32 length = readU32(buf.constData() + bufPos);
        if (length < kMinFrameLength || length > remaining)
            break;

        // Declared outside the branches because block may point at it until the frame is decoded.
        // Afterwards the shared parts keep its memory alive by themselves.
        QByteArray frame;
        const bool big = qsizetype(length) > buf.size();
        if (big) {
            // A big text frame: its text is read straight into memory of its own, once.
            const qsizetype peek = qsizetype(std::min<quint64>(length, 4 + 1 + 1 + 255 + 1 + 4));
            if (!ensure(peek))
                break;
            const char *p = buf.constData() + bufPos;
            qsizetype header = -1;
            BoxKey key;
            if (p[4] == 0) {
                header = 4 + 1 + 4;
                key = BoxKey::fromInt(readU32(p + 5));
            } else if (p[4] == 1) {
                header = 4 + 1 + 1 + quint8(p[5]);
                key = BoxKey::fromUtf8(QByteArray(p + 6, quint8(p[5])));
            }
            // The text must fill the rest of the frame exactly. With an integer key the header is
            // 9 bytes, so a text of 1000000 bytes needs a length of 9 + 5 + 1000000 + 4 = 1000018.
            // Anything else, such as another value type, goes through the general path below. The
            // equality also keeps the text size below the length that was already checked against
            // the input.
            if (header > 0 && header + 5 <= peek && quint8(p[header]) == quint8(BoxType::String)
                && quint64(header) + 5 + readU32(p + header + 1) + 4 == length) {
                const qsizetype n = qsizetype(readU32(p + header + 1));
                quint32 crc = crcOf(0, p, header + 5);
                QByteArray text;
                // Reserving first and resizing within that capacity keeps the spare bytes behind
                // the text.
                text.reserve(n + kTextTailSpare);
                text.resize(n);
                adviseHugePages(text);
                const qsizetype have = std::min(n, bufLen - bufPos - header - 5);
                std::memcpy(text.data(), p + header + 5, size_t(have));
                crc = crcOf(crc, text.constData(), have);
                const qsizetype filled = have + qsizetype(source.readChecked(text.data() + have, n - have, &crc));
                char stored[4];
                qsizetype storedHave = 0;
                while (filled == n && storedHave < 4) {
                    const qint64 got = source.read(stored + storedHave, 4 - storedHave);
                    if (got <= 0)
                        break;
                    storedHave += qsizetype(got);
                }
                bufPos = bufLen = 0;
                if (filled < n || storedHave < 4)
                    break;
                if (crc != readU32(stored))
                    break;
                Parsed parsed;
                parsed.key = std::move(key);
                parsed.value = BoxValue::fromUtf8(text);
                parsed.offset = offset;
                parsed.length = length;
                onFrame(std::move(parsed));
                offset += length;
                continue;
            }
        }
        const QByteArray *block = &buf;
        qsizetype base = bufPos;
        if (!big) {
            if (!ensure(qsizetype(length)))
                break;
            // ensure() may have moved the frame to the front or into a new block, so its position
            // is taken again.
            base = bufPos;
        } else {
            // Bigger than the chunk: read it straight into memory of its own (bounded by the
            // file size checked above).
            frame = QByteArray(qsizetype(length), Qt::Uninitialized);
            adviseHugePages(frame);
            const qsizetype have = bufLen - bufPos;
            std::memcpy(frame.data(), buf.constData() + bufPos, size_t(have));
            qsizetype filled = have;
            while (filled < qsizetype(length)) {
                const qint64 got = source.read(frame.data() + filled, qsizetype(length) - filled);
                if (got <= 0)
                    break;
                filled += qsizetype(got);
            }
            // The buffered part was shorter than this frame and has been copied, so nothing in buf
            // is left to use and the next frame starts at the source's current position.
            bufPos = bufLen = 0;
            if (filled < qsizetype(length))
                break;
            block = &frame;
            base = 0;
        }
        const char *data = block->constData() + base;
        // Has to be read and compared before decodeAt(), which may set the first checksum byte to
        // 0.
        const quint32 stored = readU32(data + length - 4);
        if (crcOf(0, data, qsizetype(length) - 4) != stored) {
            break;
        }
        Parsed parsed;
        QString err;
        if (!decodeAt(data, qsizetype(length), block, base, &parsed, &err)) {
            result.validEnd = offset;
            result.error = err;
            return result;
        }
        parsed.offset = offset;
        onFrame(std::move(parsed));
        offset += length;
        // A big frame has already reset both marks, so only frames that lie in buf move the
        // position.
        if (!big)
            bufPos += qsizetype(length);
    }
    result.validEnd = offset;
    return result;
}

} // namespace BoxFrame
