/*
 * Plays a disk that loses power. Calls go on to the inner layer, while each node keeps a file's
 * flushed bytes and its pending changes, and two name maps hold the current and the durable paths.
 * Recorded changes first pass step(), which counts them and triggers the cut; flushes and folder
 * syncs move them into the durable state. restart() rebuilds the files from that state plus the
 * unflushed changes the chosen mode lets survive. File calls and restart() lock the mutex, and the
 * private helpers rely on it being held.
 */
#include "platform/file/fault_file_layer.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <utility>

namespace {

bool failed(const char *what)
{
    NativeFs::setLastError(std::string(what) + ": the power is off");
    return false;
}

} // namespace

FaultFileLayer::FaultFileLayer(FileLayer &inner) : m_inner(inner) {}

FaultFileLayer::~FaultFileLayer()
{
    // Closes what callers left open, so the inner layer must outlive this object.
    for (const OpenFile &file : m_open) {
        if (file.inner != kClosed)
            m_inner.close(file.inner);
    }
}

// Counts one change or refuses it. With the cut at 3, changes 0, 1 and 2 pass; the next call finds
// the count at 3 and sets m_lost, which makes all later steps fail. Counting comes before the
// inner call, so a change the inner layer then rejects has still used up its number.
bool FaultFileLayer::step(const char *what)
{
    if (m_lost || m_changes == m_cutAt) {
        m_lost = true;
        return failed(what);
    }
    ++m_changes;
    return true;
}

// Gives the node a path has now, taking the file in on first sight. Whatever content it finds
// becomes the durable content, so callers must run it before they let the inner layer change the
// path.
std::optional<int> &FaultFileLayer::learn(const std::string &path)
{
    if (auto it = m_names.find(path); it != m_names.end())
        return it->second;
    std::optional<int> node;
    if (m_inner.exists(path)) {
        Node found;
        const Handle h = m_inner.open(path, NativeFile::Mode::ReadWrite);
        if (h != kClosed) {
            // A negative size would otherwise turn into a huge unsigned length.
            found.durable.resize(std::size_t(std::max<std::int64_t>(m_inner.size(h), 0)));
            std::size_t filled = 0;
            // Reads may deliver less than asked, so this goes on until the buffer is full or a
            // read gives nothing; the resize below cuts off the part that was not filled.
            while (filled < found.durable.size()) {
                const std::int64_t got = m_inner.readAt(h, filled, found.durable.data() + filled, found.durable.size() - filled);
                if (got <= 0)
                    break;
                filled += std::size_t(got);
            }
            found.durable.resize(filled);
            m_inner.close(h);
        }
        node = int(m_nodes.size());
        m_nodes.push_back(std::move(found));
    }
    // Absence is recorded as well: nullopt in both maps means the path was looked up and no file
    // was there.
    m_durableNames[path] = node;
    return m_names[path] = node;
}

// Gives null for a negative, out-of-range or already closed handle. The pointer goes stale when
// m_open grows, so use it only within the same locked call.
FaultFileLayer::OpenFile *FaultFileLayer::fileOf(Handle handle)
{
    return handle >= 0 && std::size_t(handle) < m_open.size() && m_open[std::size_t(handle)].inner != kClosed
        ? &m_open[std::size_t(handle)]
        : nullptr;
}

void FaultFileLayer::apply(std::string &content, const Change &change)
{
    if (change.truncation) {
        content.resize(std::size_t(change.offset), '\0');
        return;
    }
    const std::size_t end = std::size_t(change.offset) + change.bytes.size();
    // A write beyond the end leaves zeros in the gap: 4 bytes at offset 10 on 6 bytes of content
    // give 14 bytes, with 6 to 9 zero.
    if (content.size() < end)
        content.resize(end, '\0');
    std::memcpy(content.data() + change.offset, change.bytes.data(), change.bytes.size());
}

FileLayer::Handle FaultFileLayer::open(const std::string &path, NativeFile::Mode mode)
{
    std::lock_guard guard(m_mutex);
    if (m_lost) {
        failed("open");
        return kClosed;
    }
    // Must precede the inner open, which may empty the file and with it the content to be kept as
    // durable.
    const std::optional<int> existing = learn(path);
    const bool empties = existing && mode == NativeFile::Mode::WriteTruncate;
    // Opening an existing file without emptying it uses no step.
    if ((!existing && !step("create")) || (empties && !step("truncate")))
        return kClosed;
    const Handle inner = m_inner.open(path, mode);
    if (inner == kClosed)
        return kClosed;
    int node = existing.value_or(-1);
    if (!existing) {
        node = int(m_nodes.size());
        m_nodes.emplace_back();
        m_names[path] = node;
        // The new name is only in the current map so far. It becomes durable when its folder is
        // synced; flushing the file's content does not do that.
        m_nameChanges.push_back({NativeFs::folderOf(path), std::string(), path, node});
    } else if (empties) {
        m_nodes[std::size_t(node)].pending.push_back({true, 0, {}});
    }
    m_open.push_back({inner, node});
    // A handle is an index into m_open. Entries are not erased, so a number is not given out
    // twice.
    return Handle(m_open.size() - 1);
}

void FaultFileLayer::close(Handle file)
{
    std::lock_guard guard(m_mutex);
    // Still works after the power is lost, and a second close does nothing. Closing is no flush:
    // the node's pending changes stay pending.
    if (OpenFile *f = fileOf(file)) {
        m_inner.close(f->inner);
        f->inner = kClosed;
    }
}

std::int64_t FaultFileLayer::size(Handle file)
{
    std::lock_guard guard(m_mutex);
    OpenFile *f = fileOf(file);
    if (m_lost || !f) {
        failed("size");
        return -1;
    }
    return m_inner.size(f->inner);
}

std::int64_t FaultFileLayer::readAt(Handle file, std::uint64_t offset, char *data, std::size_t size)
{
    std::lock_guard guard(m_mutex);
    OpenFile *f = fileOf(file);
    if (m_lost || !f) {
        failed("read");
        return -1;
    }
    return m_inner.readAt(f->inner, offset, data, size);
}

bool FaultFileLayer::writeAt(Handle file, std::uint64_t offset, const char *data, std::size_t size)
{
    std::lock_guard guard(m_mutex);
    OpenFile *f = fileOf(file);
    if (!f || !step("write") || !m_inner.writeAt(f->inner, offset, data, size))
        return false;
    // Recorded only once the inner write has succeeded, with a copy of the bytes, since the caller
    // may reuse its buffer.
    m_nodes[std::size_t(f->node)].pending.push_back({false, offset, std::string(data, size)});
    return true;
}

bool FaultFileLayer::truncate(Handle file, std::uint64_t size)
{
    std::lock_guard guard(m_mutex);
    OpenFile *f = fileOf(file);
    if (!f || !step("truncate") || !m_inner.truncate(f->inner, size))
        return false;
    m_nodes[std::size_t(f->node)].pending.push_back({true, size, {}});
    return true;
}

bool FaultFileLayer::flushToDisk(Handle file)
{
    std::lock_guard guard(m_mutex);
    OpenFile *f = fileOf(file);
    if (!f || !step("flush"))
        return false;
    // Leaves the pending list alone, so a later flush that works can still make these changes
    // durable. Failing wins over lying when both are set.
    if (m_flushesFail) {
        NativeFs::setLastError("flush: input/output error");
        return false;
    }
    if (!m_inner.flushToDisk(f->inner))
        return false;
    // The inner layer did flush, but the changes stay pending here, so restart() may still drop
    // them.
    if (m_flushesLie)
        return true;
    Node &node = m_nodes[std::size_t(f->node)];
    // Pending changes belong to the node, so this also settles writes made through other handles
    // to the same file. They are applied in the order they were made, because later ones may
    // overwrite earlier ones.
    for (const Change &change : node.pending)
        apply(node.durable, change);
    node.pending.clear();
    return true;
}

NativeFile::LockResult FaultFileLayer::tryLockExclusive(Handle file)
{
    std::lock_guard guard(m_mutex);
    OpenFile *f = fileOf(file);
    if (m_lost || !f) {
        failed("lock");
        return NativeFile::LockResult::Failed;
    }
    return m_inner.tryLockExclusive(f->inner);
}

bool FaultFileLayer::isSameFileAs(Handle file, const std::string &path)
{
    std::lock_guard guard(m_mutex);
    OpenFile *f = fileOf(file);
    return !m_lost && f && m_inner.isSameFileAs(f->inner, path);
}

bool FaultFileLayer::exists(const std::string &path)
{
    std::lock_guard guard(m_mutex);
    return m_lost ? failed("exists") : m_inner.exists(path);
}

bool FaultFileLayer::replace(const std::string &from, const std::string &to)
{
    std::lock_guard guard(m_mutex);
    if (m_lost)
        return failed("rename");
    // Both paths are learned before the rename: afterwards the target's old content, which may
    // come back after a cut, could no longer be read. The node is copied because the map entries
    // change below.
    const std::optional<int> node = learn(from);
    learn(to);
    if (!step("rename") || !m_inner.replace(from, to))
        return false;
    // A rename is filed under the target's folder, so syncing only the source's folder does not
    // settle it.
    const std::string folder = NativeFs::folderOf(to);
    m_names[to] = node;
    m_names[from] = std::nullopt;
    // From here on false does not mean that nothing happened: the new name is in place, only not
    // durable yet.
    m_nameChanges.push_back({folder, from, to, node.value_or(-1)});
    // The system's replace also syncs the folder; the cut may still fall between the two.
    if (!step("sync folder"))
        return false;
    if (m_flushesFail) {
        NativeFs::setLastError("flush folder: input/output error");
        return false;
    }
    if (!m_flushesLie)
        settle(folder);
    return true;
}

bool FaultFileLayer::remove(const std::string &path)
{
    std::lock_guard guard(m_mutex);
    if (m_lost)
        return failed("delete");
    // Learned before the deletion, so that restart() can bring the content back if the deletion is
    // lost.
    const std::optional<int> node = learn(path);
    if (!step("delete") || !m_inner.remove(path))
        return false;
    m_names[path] = std::nullopt;
    m_nameChanges.push_back({NativeFs::folderOf(path), path, std::string(), node.value_or(-1)});
    return true;
}

bool FaultFileLayer::syncFolder(const std::string &path)
{
    std::lock_guard guard(m_mutex);
    if (!step("sync folder"))
        return false;
    if (m_flushesFail) {
        NativeFs::setLastError("flush folder: input/output error");
        return false;
    }
    if (!m_inner.syncFolder(path))
        return false;
    if (!m_flushesLie)
        settle(path);
    return true;
}

bool FaultFileLayer::makePrivateFolder(const std::string &path)
{
    // Neither counted nor recorded, so restart() leaves created folders as they are.
    std::lock_guard guard(m_mutex);
    return m_lost ? failed("create folder") : m_inner.makePrivateFolder(path);
}

void FaultFileLayer::settle(const std::string &folder)
{
    // Folders are compared as text: syncFolder() needs the path in the form NativeFs::folderOf()
    // gives, or nothing settles.
    auto sameFolder = [&folder](const NameChange &change) { return change.folder == folder; };
    // Replays in the original order, since a rename can depend on the creation before it.
    for (const NameChange &change : m_nameChanges) {
        if (sameFolder(change))
            rename(m_durableNames, change);
    }
    m_nameChanges.erase(std::remove_if(m_nameChanges.begin(), m_nameChanges.end(), sameFolder), m_nameChanges.end());
}

void FaultFileLayer::rename(Names &names, const NameChange &change)
{
    if (change.from.empty()) {
        names[change.to] = change.node;
        return;
    }
    // The source must still hold the same node. If a mixed restart drops the creation of "a.tmp",
    // its rename to "a" is skipped too, even when drawn as having happened.
    const auto source = names.find(change.from);
    if (source == names.end() || source->second != change.node)
        return; // its creation never reached the disk
    names[change.from] = std::nullopt;
    if (!change.to.empty())
        names[change.to] = change.node;
}

// Works in three stages: decide which names survive, build each node's content, then write the
// result through the inner layer. The same history and seed give the same outcome, because the
// random draws come in a fixed order.
bool FaultFileLayer::restart(Unflushed how, std::uint32_t seed)
{
    std::lock_guard guard(m_mutex);
    std::mt19937 random(seed);
    Names names = m_durableNames;
    for (const NameChange &change : m_nameChanges) {
        const bool happened = how == Unflushed::Mixed ? random() % 2 == 0 : how != Unflushed::Dropped;
        if (happened)
            rename(names, change);
    }

    std::vector<std::string> contents;
    contents.reserve(m_nodes.size());
    for (const Node &node : m_nodes) {
        std::string content = node.durable;
        for (const Change &change : node.pending) {
            // The draws 0, 1 and 2 match the enum order Dropped, Kept, Torn, so reordering
            // Unflushed would change their meaning.
            const int fate = how == Unflushed::Mixed ? int(random() % 3) : int(how); // dropped, kept, torn
            if (fate == int(Unflushed::Dropped))
                continue;
            // A truncation has no bytes to tear and is applied whole.
            if (fate == int(Unflushed::Kept) || change.truncation) {
                apply(content, change);
                continue;
            }
            // Torn: sector by sector, up to the first boundary or (mixed) each sector by chance.
            const std::uint64_t end = change.offset + change.bytes.size();
            // A 1000-byte write at offset 300 splits at 512 and 1024 and ends at 1300; Torn keeps
            // only the first 212 bytes. A write that stays within one sector is therefore kept
            // whole.
            for (std::uint64_t at = change.offset; at < end;) {
                const std::uint64_t next = std::min(end, (at / kSector + 1) * kSector);
                const bool first = at == change.offset;
                if (how == Unflushed::Mixed ? random() % 2 == 0 : first)
                    apply(content, {false, at, change.bytes.substr(std::size_t(at - change.offset), std::size_t(next - at))});
                at = next;
            }
        }
        contents.push_back(std::move(content));
    }

    // Collects the paths known now as well as the surviving ones: some files must be deleted,
    // others must return because their deletion was lost.
    std::set<std::string> paths;
    for (const auto &entry : m_names)
        paths.insert(entry.first);
    for (const auto &entry : names)
        paths.insert(entry.first);
    bool ok = true;
    for (const std::string &path : paths) {
        const auto it = names.find(path);
        if (it != names.end() && it->second) {
            const std::string &content = contents[std::size_t(*it->second)];
            const Handle h = m_inner.open(path, NativeFile::Mode::WriteTruncate);
            // The old result stands last, so an earlier failure does not short-circuit the work on
            // the remaining files.
            ok = h != kClosed && (content.empty() || m_inner.writeAt(h, 0, content.data(), content.size())) && ok;
            if (h != kClosed)
                m_inner.close(h);
        } else if (m_inner.exists(path)) {
            ok = m_inner.remove(path) && ok;
        }
    }

    // Handles stay numbered as they were, so a late close of one from before the cut stays harmless.
    for (OpenFile &file : m_open) {
        if (file.inner != kClosed)
            m_inner.close(std::exchange(file.inner, kClosed));
    }
    // Forgetting everything makes the next use of a path learn the rewritten file afresh as
    // durable.
    m_nodes.clear();
    m_names.clear();
    m_durableNames.clear();
    m_nameChanges.clear();
    // Counting starts again at 0 with no cut set, so a test must call cutPowerAt() again for
    // another one. The two flush flags keep their values.
    m_changes = 0;
    m_cutAt = UINT64_MAX;
    m_lost = false;
    return ok;
}
