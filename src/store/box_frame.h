#pragma once

#include "store/box_value.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <type_traits>

// Encoding and decoding of box frames:
//   length u32 | key type u8 | key | typed value (absent for a deletion) | CRC-32 u32
// All integers little-endian; the checksum covers every byte before it.
namespace BoxFrame {

inline constexpr quint32 kMinFrameLength = 8;
inline constexpr int kMaxKeyBytes = 255;

// Size of the typed value in bytes, or nullopt (with *error set) when it cannot be written.
std::optional<quint64> valueSize(const BoxValue &value, QString *error);
// Size of the encoded key (type byte included), or nullopt when the key is too long.
std::optional<quint64> keySize(const BoxKey &key, QString *error);

// Streams frames to an output. Small frames gather in a scratch buffer that is handed to the
// sink when it grows past the threshold; big payloads go to the sink straight from their own
// memory, and big UTF-16 texts are encoded in cache-sized pieces, so a value is never copied
// into a buffer of its own size.
class Writer
{
public:
    // Appends bytes to the output; false on failure.
    using Sink = std::function<bool(const char *data, qsizetype size)>;

    Writer(QByteArray &scratch, Sink sink, qsizetype flushThreshold = 256 * 1024);

    // Encodes one frame (value == nullptr: a deletion). The sizes must come from keySize and
    // valueSize (or 0 for a deletion). Returns false when the sink failed.
    bool add(const BoxKey &key, const BoxValue *value, quint64 keyBytes, quint64 valueBytes);
    bool finish();
    quint64 written() const { return m_written; }

    static quint64 frameLength(quint64 keyBytes, quint64 valueBytes) { return 4 + keyBytes + valueBytes + 4; }

private:
    bool flush();
    bool reserve(qsizetype n);
    void put(const void *data, qsizetype n);
    void putU8(quint8 v);
    void putU32(quint32 v);
    void putDouble(double v);
    bool putBig(const char *data, qsizetype n);  // payload bytes, flushed or copied
    bool putText(const QString &s);              // UTF-8 encoding of s
    // knownTextBytes: the UTF-8 size of a string value when already known, else -1.
    bool writeValue(const BoxValue &v, qint64 knownTextBytes = -1);
    void writeKey(const BoxKey &k);

    QByteArray &m_buf;
    qsizetype m_used = 0;
    Sink m_sink;
    qsizetype m_threshold;
    quint32 m_crc = 0;
    qsizetype m_crcFrom = 0; // first byte of the buffer not yet in m_crc
    quint64 m_written = 0;
    bool m_ok = true;
};

// Convenience for tests and tools: the bytes of one frame.
QByteArray encode(const BoxKey &key, const BoxValue *value, QString *error = nullptr);

// Number of UTF-8 bytes the frame writer produces for s (a lone surrogate becomes U+FFFD).
quint64 utf8Length(QStringView s);

// One frame as read from a box file.
struct Parsed {
    BoxKey key;
    bool deletion = false;
    BoxValue value;
    quint64 offset = 0;
    quint32 length = 0;
};

// Reads bytes of a box file in order.
class Source
{
public:
    virtual ~Source() = default;
    // Reads up to n bytes; returns how many (0 at the end, -1 on error).
    virtual qint64 read(char *dst, qint64 n) = 0;
    // Reads up to n bytes (fewer only at the end or on error) and continues *crc over them;
    // returns how many were read.
    virtual qint64 readChecked(char *dst, qint64 n, quint32 *crc);
};

class MemorySource : public Source
{
public:
    MemorySource(const char *data, qint64 size) : m_data(data), m_size(size) {}
    qint64 read(char *dst, qint64 n) override;

private:
    const char *m_data;
    qint64 m_size;
    qint64 m_pos = 0;
};

// A non-owning reference to the callable that receives parsed frames (no allocation, no
// type-erased copy; it only lives for the call it is passed to).
class FrameCallback
{
public:
    template <typename F>
    FrameCallback(F &&f) // NOLINT: implicit on purpose, lambdas are passed directly
        : m_object(const_cast<void *>(static_cast<const void *>(&f)))
        , m_call([](void *o, Parsed &&p) { (*static_cast<std::remove_reference_t<F> *>(o))(std::move(p)); })
    {
    }
    void operator()(Parsed &&p) const { m_call(m_object, std::move(p)); }

private:
    void *m_object;
    void (*m_call)(void *, Parsed &&);
};

struct ScanResult {
    quint64 validEnd = 0; // offset of the first bad frame, or the end of the data
    QString error;        // set when a frame passed its checksum but could not be decoded
};

// Parses frames from offset 0 of a source holding `total` bytes and hands each to `onFrame`.
// Parsing stops at a torn or corrupt frame (validEnd says where). Nothing is allocated beyond
// what the data actually holds.
// chunkSize: the read buffer; frames longer than it are read into memory of their own.
ScanResult scan(Source &source, quint64 total, FrameCallback onFrame, qsizetype chunkSize = 1 << 20);

// Decodes the frame held in `frame` (length field through checksum, checksum not verified).
// Used by scan; exposed for tests.
bool decode(const QByteArray &frame, Parsed *out, QString *error);

} // namespace BoxFrame
