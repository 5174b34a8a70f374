#pragma once

#include "platform/file/native_file.h"
#include "store/box_frame.h"
#include "store/box_value.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

// Outcome of a box operation: ok, or the error text.
struct BoxStatus {
    bool ok = true;
    QString error;
    static BoxStatus failure(const QString &message) { return {false, message}; }
    explicit operator bool() const { return ok; }
};

// One named key-value box kept in an append-only file "<name>.hive" in its directory, with
// every live entry held in memory. Writes go to the in-memory index at once and to the file in
// call order (a put that returned has reached the operating system, so it survives a crash of
// the process). While open, an exclusive lock on "<name>.lock" keeps other processes out.
//
// Against a power cut: flush(), clear(), compact() and close() return ok only once every write
// before them is on the disk; a power cut loses at most the writes after the last of those, and
// the box then holds what it held at some moment since (README.md beside this file).
//
// Opening a name that is already open returns the same instance; names are case-insensitive.
// Threading: open, use and close on one thread (the UI thread). The asynchronous open reads
// the file on a worker thread.
class Box
{
public:
    struct OpenResult {
        std::shared_ptr<Box> box;
        QString error;
    };
    struct Entry {
        quint64 offset = 0;
        quint32 length = 0;
        BoxValue value;
    };
    // One sorted vector: built in a single pass at open and freed in one sweep at close, with
    // no node per key.
    using Index = std::vector<std::pair<BoxKey, Entry>>;

    static QCoro::Task<OpenResult> open(const QString &name, const QString &directory);
    static OpenResult openSync(const QString &name, const QString &directory);

    // The file name stem of a box: the lower-cased name with every byte other than ASCII
    // letters, digits, "-" and "_" written as "%xx", so no name can reach outside the directory.
    static QString fileStem(const QString &name);

    ~Box();
    Box(const Box &) = delete;
    Box &operator=(const Box &) = delete;

    QString name() const { return m_name; }
    QString filePath() const { return m_path; }
    bool isOpen() const { return m_file.isOpen(); }

    std::optional<BoxValue> get(const BoxKey &key) const;
    std::optional<BoxValue> get(const QString &key) const { return get(BoxKey::fromString(key)); }
    bool contains(const BoxKey &key) const { return find(key) != m_index.end(); }
    qsizetype size() const { return qsizetype(m_index.size()); }
    // Every live entry, in key order.
    const Index &entries() const { return m_index; }

    BoxStatus put(const BoxKey &key, const BoxValue &value);
    BoxStatus put(const QString &key, const BoxValue &value) { return put(BoxKey::fromString(key), value); }
    BoxStatus put(const QString &key, const QString &text) { return put(BoxKey::fromString(key), BoxValue::fromString(text)); }
    // All frames in one file write.
    BoxStatus putMany(const QList<std::pair<BoxKey, BoxValue>> &entries);
    BoxStatus remove(const BoxKey &key);
    BoxStatus clear();
    BoxStatus compact();
    // Waits until every write so far is on the disk (at once when nothing was written since the
    // last durable return).
    BoxStatus flush();
    // Flushes, closes the file, releases the lock and deletes the lock file. Idempotent; the
    // status is the flush's.
    BoxStatus close();

    quint64 supersededCount() const { return m_superseded; }
    quint64 fileSize() const { return m_writeOffset; }

private:
    struct Pending {
        BoxKey key;
        const BoxValue *value; // nullptr: deletion
        quint64 keyBytes;
        quint64 valueBytes;
    };

    Box() = default;
    Index::const_iterator find(const BoxKey &key) const;
    Index::iterator find(const BoxKey &key);
    // Sets or (entry == nullptr) removes the entry of a key.
    void assign(const BoxKey &key, const Entry *entry);
    void applyPuts(const QList<Pending> &frames, quint64 offset);
    static quint64 buildIndex(Index &frames, const std::vector<bool> &deletions, Index &index);
    static OpenResult load(const QString &name, const QString &directory);
    static QString registryKey(const QString &name, const QString &directory);
    BoxStatus write(const QList<Pending> &frames);
    BoxStatus putBigText(const BoxKey &key, const BoxValue &value, quint64 keyBytes);
    bool compactionDue() const;
    void closeFiles();
    BoxStatus ensureOpen() const;

    QString m_name;
    QString m_registryKey;
    QString m_path;
    QString m_compactPath;
    QString m_lockPath;
    NativeFile m_file;
    NativeFile m_lock;
    quint64 m_writeOffset = 0;
    quint64 m_superseded = 0;
    bool m_compacting = false;
    bool m_unflushed = false; // written since the last durable return: flush() has work to do
    Index m_index;
    QByteArray m_scratch;
};
