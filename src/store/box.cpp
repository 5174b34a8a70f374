/*
 * A key-value store kept as an append-only file of frames with a sorted in-memory index over it.
 * Opening takes a lock, settles what an interrupted compaction left, scans the frames and cuts off
 * a damaged tail. Reads come from the index alone; puts and removals append frames at
 * m_writeOffset, and frames that no longer count are tallied in m_superseded until compact()
 * rewrites the file. The registry and the pending opens are plain static maps with no lock, so
 * opening and closing belong on one thread; only load() runs on a worker.
 */
#include "store/box.h"

#include "platform/file/memory_hints.h"
#include "platform/file/native_file.h"
#include "store/box_crc.h"
#include "store/box_frame.h"

#include <QDir>
#include <QFuture>
#include <QHash>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QtEndian>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <map>
#include <thread>
#include <cstdio>
#include <cstring>
#include <vector>

#include <zlib.h>

namespace {

constexpr qsizetype kCompactBuffer = 64000;
constexpr qsizetype kBigText = 1 << 20; // UTF-16 units from which a text is streamed to the file
constexpr qsizetype kMaxStem = 240; // leaves room for the extensions within a file name

// The registry holds a strong reference, so a box stays open after its users drop it, until
// close() takes it out.
std::map<QString, std::shared_ptr<Box>> &openBoxes()
{
    static std::map<QString, std::shared_ptr<Box>> boxes;
    return boxes;
}

// Loads still running on a worker, under the same key as the registry, so that a second open of a
// box joins the first.
QHash<QString, QFuture<Box::OpenResult>> &pendingOpens()
{
    static QHash<QString, QFuture<Box::OpenResult>> pending;
    return pending;
}

// The callers below fetch this before they clean up, since a later close or truncate could replace
// the message.
QString lastFileError()
{
    return QString::fromStdString(NativeFs::lastError());
}

std::string nativePath(const QString &path)
{
    return path.toStdString();
}

class FileSource : public BoxFrame::Source
{
public:
    // Only borrows the file, which must outlive the source.
    explicit FileSource(NativeFile &file) : m_file(file) {}
    qint64 read(char *dst, qint64 n) override { return m_file.read(dst, size_t(n)); }
    // A big value is read and checksummed in two halves on two threads: faulting in fresh
    // memory, copying and checksumming dominate the open of a box holding one.
    qint64 readChecked(char *dst, qint64 n, quint32 *crc) override
    {
        const quint64 start = m_file.position();
        // Below 16 MiB a second thread is not used and the base class reads the value serially.
        if (n < (16 << 20))
            return Source::readChecked(dst, n, crc);
        // For an odd size the second part takes the extra byte: 33554433 bytes split into 16777216
        // and 16777217.
        const qint64 half = n / 2;
        qint64 secondGot = 0;
        // Starts from zero, not from the caller's checksum, because crc32_combine joins it on
        // afterwards as an independent block.
        quint32 secondCrc = 0;
        std::thread second([&] { secondGot = readAt(dst + half, n - half, start + quint64(half), &secondCrc); });
        const qint64 firstGot = readAt(dst, half, start, crc);
        second.join();
        // If the first half came up short, the second half's bytes lie behind a gap. Only the
        // first part is reported, and the checksum covers just that part.
        if (firstGot < half) {
            m_file.seek(start + quint64(firstGot));
            return firstGot;
        }
        *crc = quint32(crc32_combine(*crc, secondCrc, z_off_t(secondGot)));
        // The halves are read at explicit positions, so the file's own position is set here to
        // where a plain sequential read would have ended.
        m_file.seek(start + quint64(half + secondGot));
        return half + secondGot;
    }

private:
    qint64 readAt(char *dst, qint64 n, quint64 at, quint32 *crc)
    {
        constexpr qint64 kPiece = 512 * 1024;
        qint64 filled = 0;
        while (filled < n) {
            // Each piece is checksummed straight after it is read, while it is likely still in the
            // processor cache.
            const qint64 got = m_file.readAt(at + quint64(filled), dst + filled, size_t(std::min(kPiece, n - filled)));
            // An error and the end of the file both end the loop; the caller notices from the
            // smaller count.
            if (got <= 0)
                break;
            *crc = BoxCrc::update(*crc, dst + filled, got);
            filled += got;
        }
        return filled;
    }

    NativeFile &m_file;
};

// Takes the exclusive lock of a box. A closing owner deletes the lock file, so after locking we
// check that the file we hold is still the one at the path; otherwise two processes could each
// hold a lock on a different file.
bool acquireLock(NativeFile &lock, const QString &path, const QString &boxName, QString *error)
{
    const std::string native = nativePath(path);
    // Another round is needed only when the locked file turned out not to be the one at the path.
    // A lock held elsewhere fails at once, without waiting.
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (!lock.open(native, NativeFile::Mode::Write)) {
            *error = QStringLiteral("Could not create the lock file %1: %2").arg(path, lastFileError());
            return false;
        }
        const NativeFile::LockResult locked = lock.tryLockExclusive();
        if (locked != NativeFile::LockResult::Locked) {
            if (locked == NativeFile::LockResult::Busy)
                *error = QStringLiteral("The box \"%1\" is already open in another process.").arg(boxName);
            else
                *error = QStringLiteral("Could not lock the box \"%1\": %2").arg(boxName, lastFileError());
            lock.close();
            return false;
        }
        if (lock.isSameFileAs(native))
            return true;
        // Lets go of the outdated file so that the next round opens whatever the path names now.
        lock.close();
    }
    *error = QStringLiteral("Could not lock the box \"%1\".").arg(boxName);
    return false;
}

// Sort position of a key: integer keys first, then string keys by their first 16 bytes
// (big-endian, zero-padded), so most comparisons while sorting are integer comparisons.
struct SortKey {
    quint32 kind; // 0: integer key, 1: string key
    // Position in the frames vector, which is also the file order.
    quint32 index;
    quint64 high;
    quint64 low;
};

// Reading the bytes big-endian makes integer order match byte order. "ab" gives high
// 0x6162000000000000 and low 0, and so sorts before "b". Equal high and low values do not prove
// equal strings; keyLess settles those by the remaining bytes and the length.
SortKey sortKeyOf(const BoxKey &key, quint32 index)
{
    if (key.isInt)
        return {0, index, key.intKey, 0};
    uchar bytes[16] = {};
    std::memcpy(bytes, key.str.constData(), size_t(std::min<qsizetype>(16, key.str.size())));
    return {1, index, qFromBigEndian<quint64>(bytes), qFromBigEndian<quint64>(bytes + 8)};
}

} // namespace

// Builds the index from the frames in file order and returns the superseded count. Sorting
// once and appending in key order is far cheaper than inserting frame by frame.
quint64 Box::buildIndex(Index &frames, const std::vector<bool> &deletions, Index &index)
{
    // A file written in key order (the usual case after a bulk load) is the index already.
    bool inOrder = std::find(deletions.begin(), deletions.end(), true) == deletions.end();
    // The comparison is strict, so a repeated key also counts as out of order. A file that passes
    // has each key once and no deletions, and nothing in it is superseded.
    for (size_t i = 1; inOrder && i < frames.size(); ++i)
        inOrder = frames[i - 1].first < frames[i].first;
    if (inOrder) {
        index = std::move(frames);
        return 0;
    }

    std::vector<SortKey> order;
    order.reserve(frames.size());
    for (size_t i = 0; i < frames.size(); ++i)
        order.push_back(sortKeyOf(frames[i].first, quint32(i)));
    // This order must agree with the < of BoxKey, because lookups binary-search the finished index
    // with that operator.
    auto keyLess = [&frames](const SortKey &a, const SortKey &b) {
        if (a.kind != b.kind)
            return a.kind < b.kind;
        if (a.high != b.high)
            return a.high < b.high;
        if (a.low != b.low)
            return a.low < b.low;
        if (a.kind == 1) {
            const QByteArray &x = frames[a.index].first.str;
            const QByteArray &y = frames[b.index].first.str;
            // Reached only when the first 16 bytes tie. Bytes past those are compared if both keys
            // have them; after that the shorter key comes first, which also separates "a" from "a"
            // followed by a zero byte.
            if (x.size() > 16 && y.size() > 16) {
                const qsizetype n = std::min(x.size(), y.size()) - 16;
                const int c = std::memcmp(x.constData() + 16, y.constData() + 16, size_t(n));
                if (c != 0)
                    return c < 0;
            }
            if (x.size() != y.size())
                return x.size() < y.size();
        }
        return false;
    };
    // std::sort does not keep equal elements in order, so the frame position breaks ties. The
    // replay below relies on it.
    std::sort(order.begin(), order.end(), [&keyLess](const SortKey &a, const SortKey &b) {
        if (keyLess(a, b))
            return true;
        if (keyLess(b, a))
            return false;
        return a.index < b.index; // frames of one key stay in file order
    });

    quint64 superseded = 0;
    index.reserve(order.size());
    // Each round handles one key, whose frames occupy the positions from i up to end.
    for (size_t i = 0; i < order.size();) {
        size_t end = i + 1;
        while (end < order.size() && !keyLess(order[i], order[end]))
            ++end;
        // Replay the key's frames in file order: every replacement or removal of a live entry
        // counts as superseded.
        bool live = false;
        // For put, put, delete, put, the second put and the delete each supersede a live entry, so
        // the count grows by 2 and the key ends up live. write() counts the same way, so the total
        // does not depend on whether the box was reopened.
        for (size_t j = i; j < end; ++j) {
            const bool deletion = deletions[order[j].index];
            if (live)
                ++superseded;
            live = !deletion;
        }
        // Only the newest frame of a key can be its value. A key whose last frame is a deletion
        // gets no entry.
        if (live)
            index.push_back(std::move(frames[order[end - 1].index]));
        i = end;
    }
    return superseded;
}

// Names differing only in case share one file. Bytes other than ASCII letters, digits, '-' and '_'
// become a percent sign and two hex digits, so "My Box" gives "my%20box". The percent sign is
// escaped too, which keeps different lower-case names from meeting in one stem.
QString Box::fileStem(const QString &name)
{
    const QByteArray utf8 = name.toLower().toUtf8();
    QString out;
    out.reserve(utf8.size());
    static const char hex[] = "0123456789abcdef";
    for (char ch : utf8) {
        // Must be unsigned: a negative char would shift to a negative index into the hex table.
        const uchar c = uchar(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
            out.append(QLatin1Char(char(c)));
        } else {
            out.append(QLatin1Char('%'));
            out.append(QLatin1Char(hex[c >> 4]));
            out.append(QLatin1Char(hex[c & 15]));
        }
    }
    return out;
}

// Identifies a box by its cleaned absolute folder and file stem, so different spellings of one
// folder find the same open box: "/data/./boxes/" with "Cache" gives "/data/boxes/cache".
QString Box::registryKey(const QString &name, const QString &directory)
{
    QString dir = directory;
    while (dir.endsWith(QLatin1Char('\\')))
        dir.chop(1);
    return QDir::cleanPath(QDir(dir).absolutePath()) + QLatin1Char('/') + fileStem(name);
}

QCoro::Task<Box::OpenResult> Box::open(const QString &name, const QString &directory)
{
    const QString key = registryKey(name, directory);
    // An open box is returned as it is, without going to the worker.
    if (auto it = openBoxes().find(key); it != openBoxes().end())
        co_return OpenResult{it->second, {}};

    QFuture<OpenResult> future = pendingOpens().value(key);
    if (!pendingOpens().contains(key)) {
        // The future is stored before the first suspension, so another open of the same box finds
        // it and does not start a second load that would compete for the lock file.
        future = QtConcurrent::run(&Box::load, name, directory);
        pendingOpens().insert(key, future);
    }
    // Other code on this thread can run during the wait, so what was looked up before it is looked
    // up again. Only key and result are used from here on; name and directory are references that
    // the caller may no longer keep alive.
    OpenResult result = co_await future;
    // A failed load is forgotten as well, so the next open tries again.
    pendingOpens().remove(key);
    if (result.box) {
        // Racing opens share one result; the first to resume registers it.
        if (auto it = openBoxes().find(key); it != openBoxes().end())
            co_return OpenResult{it->second, {}};
        // While this call waited, openSync() may have registered the same box and its user may
        // have closed it. Registering it now would hand out a closed box.
        if (!result.box->isOpen())
            co_return OpenResult{nullptr, QStringLiteral("Box has already been closed.")};
        openBoxes()[key] = result.box;
    }
    co_return result;
}

// Blocks the calling thread for the whole load.
Box::OpenResult Box::openSync(const QString &name, const QString &directory)
{
    const QString key = registryKey(name, directory);
    if (auto it = openBoxes().find(key); it != openBoxes().end())
        return OpenResult{it->second, {}};
    OpenResult result;
    // Waits for a running load instead of starting another, which would find the lock taken by
    // this same process. The waiting open() then finds the box registered here.
    if (pendingOpens().contains(key)) {
        QFuture<OpenResult> future = pendingOpens().value(key);
        future.waitForFinished();
        result = future.result();
    } else {
        result = load(name, directory);
    }
    if (result.box)
        openBoxes()[key] = result.box;
    return result;
}

// Does the file work of opening and can run on a worker thread, so it leaves both maps alone; its
// callers register the result.
Box::OpenResult Box::load(const QString &name, const QString &directory)
{
    if (name.isEmpty())
        return {nullptr, QStringLiteral("A box needs a name.")};
    const QString stem = fileStem(name);
    // Escaping triples a byte, so 81 bytes that need it already exceed the 240 allowed.
    if (stem.size() > kMaxStem)
        return {nullptr, QStringLiteral("The box name \"%1\" is too long.").arg(name)};

    QString dir = directory;
    while (dir.endsWith(QLatin1Char('\\')))
        dir.chop(1);
    if (!NativeFs::makePrivateFolder(nativePath(dir)))
        return {nullptr, QStringLiteral("Could not create the directory %1.").arg(dir)};

    std::shared_ptr<Box> box(new Box);
    box->m_name = name.toLower();
    box->m_registryKey = registryKey(name, directory);
    const QString base = QDir(dir).filePath(stem);
    box->m_path = base + QStringLiteral(".hive");
    box->m_compactPath = base + QStringLiteral(".hivec");
    box->m_lockPath = base + QStringLiteral(".lock");

    // The lock comes first so that leftover handling never touches files another process owns.
    QString error;
    if (!acquireLock(box->m_lock, box->m_lockPath, box->m_name, &error))
        return {nullptr, error};
    // The message is built before closeFiles() runs, so it still carries the error of the failed
    // step. Closing also deletes and releases the lock file.
    auto fail = [&box](const QString &message) {
        box->closeFiles();
        return OpenResult{nullptr, message};
    };

    const std::string hive = nativePath(box->m_path);
    const std::string hivec = nativePath(box->m_compactPath);
    const bool hiveExists = NativeFs::exists(hive);
    const bool hivecExists = NativeFs::exists(hivec);
    // With both files present, compaction stopped before its replace: the main file is still
    // complete and the copy may be partial, so the copy goes. A compacted file on its own takes
    // the box's name, since compact() flushes it to disk before the replace.
    if (hiveExists && hivecExists) {
        NativeFs::remove(hivec);
    } else if (!hiveExists && hivecExists) {
        if (!NativeFs::replace(hivec, hive))
            return fail(QStringLiteral("Could not restore %1: %2").arg(box->m_compactPath, lastFileError()));
        std::fprintf(stderr, "Restoring compacted file.\n");
    }

    if (!box->m_file.open(hive, NativeFile::Mode::ReadWrite))
        return fail(QStringLiteral("Could not open %1: %2").arg(box->m_path, lastFileError()));
    // A new file's name must be on the disk before anything in it can be.
    if (!hiveExists && !hivecExists && !NativeFs::syncFolder(NativeFs::folderOf(hive)))
        return fail(QStringLiteral("Could not create %1: %2").arg(box->m_path, lastFileError()));
    const qint64 fileSize = box->m_file.size();
    if (fileSize < 0)
        return fail(QStringLiteral("Could not read %1: %2").arg(box->m_path, lastFileError()));
    const quint64 size = quint64(fileSize);

    FileSource source(box->m_file);
    Index frames;
    // Runs parallel to frames: flag i says whether frame i is a deletion. A deletion also gets an
    // entry in frames to keep the positions equal.
    std::vector<bool> deletions;
    // Room for as many frames as small entries could fill the file with, so the vector never
    // moves its elements; untouched capacity costs address space only.
    frames.reserve(size_t(std::min<quint64>(size / 40 + 16, 1u << 22)));
    // The index is filled once, front to back: huge pages fault it in far faster.
    MemoryHints::adviseHugePages(frames.data(), frames.capacity() * sizeof(Index::value_type));
    const BoxFrame::ScanResult scan =
        BoxFrame::scan(source, size, [&frames, &deletions](BoxFrame::Parsed &&frame) {
            frames.emplace_back(std::move(frame.key), Entry{frame.offset, frame.length, std::move(frame.value)});
            deletions.push_back(frame.deletion);
        });
    // A scan error refuses the box. A damaged tail is not an error here; it shows as a validEnd
    // below the file size and is handled further down.
    if (!scan.error.isEmpty())
        return fail(scan.error);
    const quint64 superseded = buildIndex(frames, deletions, box->m_index);
    // If 900 of 1000 bytes are valid, the last 100 are cut off, so the next frame lands directly
    // behind the last good one. Marking the box unflushed makes the next flush() carry the cut to
    // the disk.
    if (scan.validEnd < size) {
        std::fprintf(stderr, "Recovering corrupted box.\n");
        box->m_unflushed = true;
        if (!box->m_file.truncate(scan.validEnd))
            return fail(QStringLiteral("Could not repair %1: %2").arg(box->m_path, lastFileError()));
    }
    box->m_writeOffset = scan.validEnd;
    box->m_superseded = superseded;
    return {box, {}};
}

// Closes without flushing; only close() flushes and reports the outcome.
Box::~Box()
{
    closeFiles();
}

// The files are closed even when the flush fails, and the returned status tells of that failure. A
// second call does nothing and succeeds.
BoxStatus Box::close()
{
    BoxStatus status;
    if (m_file.isOpen())
        status = flush();
    closeFiles();
    // Swapping with an empty index frees the memory, which clear() would keep as capacity.
    Index().swap(m_index);
    m_superseded = 0;
    m_writeOffset = 0;
    auto &boxes = openBoxes();
    // The pointer check leaves a newer box under the same key in place.
    if (auto it = boxes.find(m_registryKey); it != boxes.end() && it->second.get() == this) {
        std::shared_ptr<Box> keepAlive = std::move(it->second); // erasing may hold the last reference
        boxes.erase(it);
    }
    // The block above may have destroyed this box, so only the local status may be used here.
    return status;
}

void Box::closeFiles()
{
    m_file.close();
    // A box that failed to get the lock has already closed it, and so does not delete the owner's
    // lock file.
    if (m_lock.isOpen()) {
        // Delete before unlocking, so a waiting process never locks a file that is going away.
        NativeFs::remove(nativePath(m_lockPath));
        m_lock.close();
    }
}

BoxStatus Box::ensureOpen() const
{
    if (!m_file.isOpen())
        return BoxStatus::failure(QStringLiteral("Box has already been closed."));
    return {};
}

namespace {

// The iterator type is a template parameter so that both find() overloads, and searches over part
// of the index, can share it.
template <typename It>
It lowerBound(It begin, It end, const BoxKey &key)
{
    return std::lower_bound(begin, end, key, [](const auto &e, const BoxKey &k) { return e.first < k; });
}

} // namespace

Box::Index::const_iterator Box::find(const BoxKey &key) const
{
    auto it = lowerBound(m_index.begin(), m_index.end(), key);
    return it != m_index.end() && it->first == key ? it : m_index.end();
}

Box::Index::iterator Box::find(const BoxKey &key)
{
    auto it = lowerBound(m_index.begin(), m_index.end(), key);
    return it != m_index.end() && it->first == key ? it : m_index.end();
}

// Replaces or inserts the entry, or erases the key when entry is null. It leaves m_superseded
// alone, so callers keep that count themselves.
void Box::assign(const BoxKey &key, const Entry *entry)
{
    auto it = lowerBound(m_index.begin(), m_index.end(), key);
    const bool found = it != m_index.end() && it->first == key;
    if (found && entry)
        it->second = *entry;
    else if (found)
        m_index.erase(it);
    else if (entry)
        m_index.insert(it, {key, *entry});
}

// Applies a batch of puts in one merge, so a big batch of new keys costs one pass over the
// index rather than one shift per key.
void Box::applyPuts(const QList<Pending> &frames, quint64 offset)
{
    // Kept as a number, not an iterator, because the push_back calls below may move the index.
    const auto oldEnd = qsizetype(m_index.size());
    Index fresh;
    for (const Pending &f : frames) {
        const quint64 length = BoxFrame::Writer::frameLength(f.keyBytes, f.valueBytes);
        Entry e{offset, quint32(length), *f.value};
        // Frames lie back to back in batch order, and this repeats the layout write() will
        // produce.
        offset += length;
        auto it = lowerBound(m_index.begin(), m_index.begin() + oldEnd, f.key);
        // An existing key is replaced in place. If the batch puts it twice, the second put
        // replaces the first and counts once more.
        if (it != m_index.begin() + oldEnd && it->first == f.key) {
            it->second = std::move(e);
            ++m_superseded;
        } else {
            fresh.emplace_back(f.key, std::move(e));
        }
    }
    auto less = [](const auto &a, const auto &b) { return a.first < b.first; };
    // The sort must be stable, so that the last frame in a group of equal keys is also the last
    // one put.
    std::stable_sort(fresh.begin(), fresh.end(), less);
    for (size_t i = 0; i < fresh.size();) {
        size_t end = i + 1;
        while (end < fresh.size() && fresh[end].first == fresh[i].first)
            ++end;
        // Three puts of one new key add 2, since only the last stays live.
        m_superseded += end - i - 1; // the last put of a key wins
        m_index.push_back(std::move(fresh[end - 1]));
        i = end;
    }
    // Both parts are sorted and share no key, so the merge keeps the index ordered and free of
    // duplicates.
    std::inplace_merge(m_index.begin(), m_index.begin() + oldEnd, m_index.end(), less);
}

// Does not touch the file. After close() the index is empty, so each key is reported as absent.
std::optional<BoxValue> Box::get(const BoxKey &key) const
{
    auto it = find(key);
    if (it == m_index.end())
        return std::nullopt;
    return it->second.value;
}

BoxStatus Box::put(const BoxKey &key, const BoxValue &value)
{
    QString error;
    // Sizes are worked out first, so a key or value that cannot be stored fails before anything
    // has changed.
    auto kb = BoxFrame::keySize(key, &error);
    if (!kb)
        return BoxStatus::failure(error);
    // From 1048576 UTF-16 units on, the separate path avoids encoding the text once to measure it
    // and again to write it.
    if (value.type() == BoxType::String && value.holdsUtf16() && value.textRef().size() >= kBigText)
        return putBigText(key, value, *kb);
    auto vb = BoxFrame::valueSize(value, &error);
    if (!vb)
        return BoxStatus::failure(error);
    // Pending holds only a pointer to the value; that is enough because write() is done with it
    // before it returns.
    return write({Pending{key, &value, *kb, *vb}});
}

// All entries are measured before the first is written, so one bad entry fails the whole batch and
// leaves the box unchanged. A key may occur more than once; its last value wins.
BoxStatus Box::putMany(const QList<std::pair<BoxKey, BoxValue>> &entries)
{
    QList<Pending> frames;
    frames.reserve(entries.size());
    QString error;
    for (const auto &e : entries) {
        auto kb = BoxFrame::keySize(e.first, &error);
        if (!kb)
            return BoxStatus::failure(error);
        auto vb = BoxFrame::valueSize(e.second, &error);
        if (!vb)
            return BoxStatus::failure(error);
        frames.append(Pending{e.first, &e.second, *kb, *vb});
    }
    return write(frames);
}

BoxStatus Box::remove(const BoxKey &key)
{
    if (auto s = ensureOpen(); !s)
        return s;
    // Removing an absent key succeeds and writes nothing.
    if (find(key) == m_index.end())
        return {};
    QString error;
    auto kb = BoxFrame::keySize(key, &error);
    if (!kb)
        return BoxStatus::failure(error);
    // A null value pointer marks the frame as a deletion.
    return write({Pending{key, nullptr, *kb, 0}});
}

BoxStatus Box::write(const QList<Pending> &frames)
{
    if (auto s = ensureOpen(); !s)
        return s;
    if (frames.isEmpty())
        return {};

    // Ends up as the file size expected after the write, and is checked against the bytes actually
    // written.
    quint64 offset = m_writeOffset;
    for (const Pending &f : frames) {
        const quint64 length = BoxFrame::Writer::frameLength(f.keyBytes, f.valueBytes);
        // Frame lengths are stored in 32 bits, so a larger one would be cut short.
        if (length > 0xFFFFFFFFull)
            return BoxStatus::failure(QStringLiteral("Value too large."));
        offset += length;
    }

    // The index changes first, so readers see the new values at once; undone if the file
    // write fails. A big batch of puts is merged at once and undone from a copy.
    struct Undo {
        BoxKey key;
        std::optional<Entry> previous;
    };
    std::vector<Undo> undo;
    std::optional<Index> before;
    const quint64 supersededBefore = m_superseded;
    // The merge copies the whole index for undo, which pays off only for a large share of it. 40
    // puts into 300 entries qualify, as 40 * 8 = 320; into 400 entries they go in one at a time.
    // Deletions rule it out, as applyPuts() handles puts only.
    const bool batch = frames.size() > 32 && quint64(frames.size()) * 8 >= m_index.size()
        && std::all_of(frames.begin(), frames.end(), [](const Pending &f) { return f.value != nullptr; });
    if (batch) {
        before = m_index;
        applyPuts(frames, m_writeOffset);
    } else {
        undo.reserve(size_t(frames.size()));
        quint64 at = m_writeOffset;
        for (const Pending &f : frames) {
            const quint64 length = BoxFrame::Writer::frameLength(f.keyBytes, f.valueBytes);
            auto it = lowerBound(m_index.begin(), m_index.end(), f.key);
            const bool found = it != m_index.end() && it->first == f.key;
            // An empty previous entry records that the key was absent, so undoing erases it again.
            undo.push_back(Undo{f.key, found ? std::optional<Entry>(it->second) : std::nullopt});
            if (f.value) {
                Entry e{at, quint32(length), *f.value};
                if (found) {
                    it->second = std::move(e);
                    ++m_superseded;
                } else {
                    m_index.insert(it, {f.key, std::move(e)});
                }
            } else if (found) {
                m_index.erase(it);
                ++m_superseded;
            }
            // A deletion frame takes up space too, so the position moves on even though no entry
            // records it.
            at += length;
        }
    }

    // Set before the first byte goes out, so even a failed write leaves the box marked for
    // flushing.
    m_unflushed = true;
    quint64 position = m_writeOffset;
    NativeFile &file = m_file;
    // Each piece goes behind the last one; position advances only on success and so tells how far
    // the file got.
    BoxFrame::Writer writer(m_scratch, [&file, &position](const char *data, qsizetype size) {
        if (!file.writeAt(position, data, size_t(size)))
            return false;
        position += quint64(size);
        return true;
    });
    bool ok = true;
    for (const Pending &f : frames) {
        if (!writer.add(f.key, f.value, f.keyBytes, f.valueBytes)) {
            ok = false;
            break;
        }
    }
    // finish() stands first so that it runs even after a failed add().
    ok = writer.finish() && ok;
    const QString writeError = ok ? QStringLiteral("short write") : lastFileError();
    // One large write should not hold more than 4 MiB of buffer for the life of the box.
    if (m_scratch.size() > (4 << 20))
        m_scratch = QByteArray();

    // The position test also catches a frame whose written size differs from the computed one; the
    // offsets already in the index would then be wrong.
    if (!ok || position != offset) {
        // Cut off whatever part of the frames reached the file and restore the index.
        m_file.truncate(m_writeOffset);
        if (before)
            m_index = std::move(*before);
        // Undone from last to first, so a key changed twice ends with its oldest state. If k held
        // A and the batch put B then C, the list holds A, B; going backwards restores B and then
        // A.
        for (auto u = undo.rbegin(); u != undo.rend(); ++u)
            assign(u->key, u->previous ? &*u->previous : nullptr);
        m_superseded = supersededBefore;
        return BoxStatus::failure(QStringLiteral("Could not write to %1: %2").arg(m_path, writeError));
    }
    // Moves only after success, so until then the new bytes lie beyond the box's valid end.
    m_writeOffset = offset;
    // A compaction that fails does not turn the finished write into a failure.
    if (compactionDue())
        compact();
    return {};
}

// A big text is encoded once, piece by piece, straight behind the space its frame header will
// take; the header (whose counts are known only then) and the checksum follow. A crash before
// the header is written leaves a zero length field there, which the next open cuts off.
BoxStatus Box::putBigText(const BoxKey &key, const BoxValue &value, quint64 keyBytes)
{
    if (auto s = ensureOpen(); !s)
        return s;
    const QString &text = value.textRef();
    m_unflushed = true;
    const quint64 start = m_writeOffset;
    // Length field, key, type byte and text length. An integer key takes 5 bytes, a marker and
    // four for the number, so its header has 14 and the text starts at start + 14.
    const quint64 headerBytes = 4 + keyBytes + 1 + 4;
    quint64 position = start + headerBytes;
    quint32 textCrc = 0;
    bool ok = true;

    constexpr qsizetype kPiece = 64 * 1024;
    constexpr qsizetype kFlushAt = 256 * 1024;
    // Fewer than 256 KiB are pending when a piece is added, and 64 Ki UTF-16 units become at most
    // 192 KiB of UTF-8, so appending cannot overrun the buffer.
    if (m_scratch.size() < kFlushAt + 3 * kPiece)
        m_scratch.resize(kFlushAt + 3 * kPiece);
    // A stateless encoder keeps nothing between pieces, so a surrogate pair split across two of
    // them would be lost.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    const QChar *chars = text.constData();
    qsizetype used = 0;
    // After a failure this does nothing, which keeps the first error and stops further writes.
    auto writePiece = [&]() {
        if (used == 0 || !ok)
            return;
        textCrc = BoxCrc::update(textCrc, m_scratch.constData(), used);
        ok = m_file.writeAt(position, m_scratch.constData(), size_t(used));
        position += quint64(used);
        used = 0;
    };
    for (qsizetype done = 0; done < text.size() && ok;) {
        qsizetype length = std::min(kPiece, text.size() - done);
        // Only a piece with more text behind it is shortened, so at least 65535 units remain and
        // the loop always advances.
        if (done + length < text.size() && chars[done + length - 1].isHighSurrogate())
            --length; // keep surrogate pairs together
        char *out = m_scratch.data() + used;
        used += encoder.appendToBuffer(out, QStringView(chars + done, length)) - out;
        done += length;
        if (used >= kFlushAt)
            writePiece();
    }
    writePiece();
    QString writeError = ok ? QString() : lastFileError();

    const quint64 textBytes = position - start - headerBytes;
    const quint64 frameLength = headerBytes + textBytes + 4;
    // The size is known only after encoding. A text that is too large never gets its header, and
    // the cut below removes it.
    if (ok && frameLength <= 0xFFFFFFFFull) {
        QByteArray header;
        header.reserve(qsizetype(headerBytes));
        // Lowest byte first: 300 is stored as 2C 01 00 00.
        auto appendU32 = [&header](quint32 v) {
            for (int i = 0; i < 4; ++i)
                header.append(char(v >> (8 * i)));
        };
        appendU32(quint32(frameLength));
        if (key.isInt) {
            header.append(char(0));
            appendU32(key.intKey);
        } else {
            header.append(char(1));
            header.append(char(key.str.size()));
            header.append(key.str);
        }
        header.append(char(BoxType::String));
        appendU32(quint32(textBytes));
        const quint32 headerCrc = BoxCrc::update(0, header.constData(), header.size());
        // Gives the checksum of header and text as if read in file order, though the text was
        // summed first.
        const quint32 crc = quint32(crc32_combine(headerCrc, textCrc, z_off_t(textBytes)));
        char trailer[4] = {char(crc), char(crc >> 8), char(crc >> 16), char(crc >> 24)};
        ok = m_file.writeAt(start, header.constData(), size_t(header.size())) && m_file.writeAt(position, trailer, 4);
        if (!ok)
            writeError = lastFileError();
    } else if (ok) {
        ok = false;
        writeError = QStringLiteral("Value too large.");
    }
    if (m_scratch.size() > (4 << 20))
        m_scratch = QByteArray();
    // The index has not been touched yet, so cutting the file back is the whole undo.
    if (!ok) {
        m_file.truncate(start);
        return BoxStatus::failure(QStringLiteral("Could not write to %1: %2").arg(m_path, writeError));
    }

    const Entry entry{start, quint32(frameLength), value};
    // Must come before assign(), after which the key would be found in any case.
    if (find(key) != m_index.end())
        ++m_superseded;
    assign(key, &entry);
    m_writeOffset = start + frameLength;
    if (compactionDue())
        compact();
    return {};
}

// Due once more than 60 frames are superseded and they exceed 15 percent of the live entries. With
// 61 superseded, 400 live entries give 0.1525 and qualify, while 500 give 0.122 and do not. An
// empty index qualifies without the division.
bool Box::compactionDue() const
{
    if (m_superseded <= 60)
        return false;
    return m_index.empty() || double(m_superseded) / double(m_index.size()) > 0.15;
}

BoxStatus Box::clear()
{
    if (auto s = ensureOpen(); !s)
        return s;
    // The file is emptied first, so if that fails the index still matches it.
    if (!m_file.truncate(0))
        return BoxStatus::failure(QStringLiteral("Could not clear %1: %2").arg(m_path, lastFileError()));
    m_index.clear();
    m_superseded = 0;
    m_writeOffset = 0;
    // Durable, or a power cut could bring back what was cleared.
    m_unflushed = true;
    // On failure the box is already empty but stays marked unflushed, so a later flush() tries
    // again.
    if (!m_file.flushToDisk())
        return BoxStatus::failure(QStringLiteral("Could not clear %1: %2").arg(m_path, lastFileError()));
    m_unflushed = false;
    return {};
}

BoxStatus Box::flush()
{
    if (auto s = ensureOpen(); !s)
        return s;
    // With nothing written since the last flush, the disk is not touched.
    if (!m_unflushed)
        return {};
    if (!m_file.flushToDisk())
        return BoxStatus::failure(QStringLiteral("Could not save %1: %2").arg(m_path, lastFileError()));
    m_unflushed = false;
    return {};
}

BoxStatus Box::compact()
{
    if (auto s = ensureOpen(); !s)
        return s;
    if (m_compacting)
        return {};
    m_compacting = true;
    // Resets the flag on each way out, including the early error returns.
    auto done = qScopeGuard([this] { m_compacting = false; });

    // These pointers lead into m_index, so no entry may be added or removed until the offsets have
    // been rewritten at the end.
    std::vector<Entry *> live;
    live.reserve(m_index.size());
    for (auto &kv : m_index)
        live.push_back(&kv.second);
    // Copying in file order reads the old file front to back and keeps the frames in their
    // relative order.
    std::sort(live.begin(), live.end(), [](const Entry *a, const Entry *b) { return a->offset < b->offset; });

    const std::string hive = nativePath(m_path);
    const std::string hivec = nativePath(m_compactPath);
    NativeFile out;
    if (!out.open(hivec, NativeFile::Mode::WriteTruncate))
        return BoxStatus::failure(QStringLiteral("Could not compact box: %1").arg(lastFileError()));
    // Usable until the replace: the old file and the index are still untouched, so the box carries
    // on as before.
    auto abandon = [&](const QString &message) {
        out.close();
        NativeFs::remove(hivec);
        return BoxStatus::failure(message);
    };

    QByteArray buffer(kCompactBuffer, Qt::Uninitialized);
    qsizetype used = 0;
    quint64 outOffset = 0;
    auto writeBuffer = [&]() {
        if (used == 0)
            return true;
        if (!out.writeAt(outOffset, buffer.constData(), size_t(used)))
            return false;
        outOffset += quint64(used);
        used = 0;
        return true;
    };
    for (const Entry *e : live) {
        quint64 pos = e->offset;
        quint64 left = e->length;
        while (left > 0) {
            // Takes the rest of the frame or the free buffer space, whichever is smaller. A
            // 100000-byte frame starting in an empty buffer goes in as 64000, which is written
            // out, and 36000, which waits for the next frames.
            const qsizetype want = qsizetype(std::min<quint64>(left, quint64(kCompactBuffer - used)));
            const qint64 got = m_file.readAt(pos, buffer.data() + used, size_t(want));
            if (got < 0)
                return abandon(QStringLiteral("Could not compact box: %1").arg(lastFileError()));
            // The file ends before a frame the index knows; without this test the loop would never
            // finish.
            if (got == 0)
                return abandon(QStringLiteral("Could not compact box: Unexpected EOF."));
            used += got;
            pos += quint64(got);
            left -= quint64(got);
            if (used == kCompactBuffer && !writeBuffer())
                return abandon(QStringLiteral("Could not compact box: %1").arg(lastFileError()));
        }
    }
    if (!writeBuffer())
        return abandon(QStringLiteral("Could not compact box: %1").arg(lastFileError()));
    // The new file must be on disk before it replaces the old one, or a power cut could leave
    // a box with frames missing behind.
    if (!out.flushToDisk())
        return abandon(QStringLiteral("Could not compact box: %1").arg(lastFileError()));
    out.close();

    // The replace returns once the folder names the new file on the disk; the old file goes when
    // its last handle closes.
    m_file.close();
    const bool durable = NativeFs::replace(hivec, hive);
    // Saved now because reopening the file may overwrite the error.
    const QString replaceError = durable ? QString() : lastFileError();
    // A replace can fail after the rename, when the folder could not be made durable.
    const bool renamed = durable || !NativeFs::exists(hivec);
    // Opens whichever file now has the name: the compacted one after a rename, otherwise the old
    // one.
    if (!m_file.open(hive, NativeFile::Mode::ReadWrite)) {
        const QString message = QStringLiteral("Could not reopen %1: %2").arg(m_path, lastFileError());
        // Without its file the box is of no use; closing also unregisters it, so the next open
        // loads it afresh. It empties the index as well, so the pointers in live must not be used
        // after this.
        close();
        return BoxStatus::failure(message);
    }
    // The old file is back in use and the index still holds its offsets, so nothing else needs
    // changing.
    if (!renamed) {
        NativeFs::remove(hivec);
        return BoxStatus::failure(QStringLiteral("Could not compact box: %1").arg(replaceError));
    }
    // Frames were copied back to back, so lengths of 50, 70 and 30 get offsets 0, 50 and 120, and
    // the next write goes to 150.
    quint64 running = 0;
    for (Entry *e : live) {
        e->offset = running;
        running += e->length;
    }
    m_writeOffset = running;
    m_superseded = 0;
    // Tested only after the offsets are updated, because the renamed file is already the one in
    // use.
    if (!durable)
        return BoxStatus::failure(QStringLiteral("Could not compact box: %1").arg(replaceError));
    m_unflushed = false;
    return {};
}
