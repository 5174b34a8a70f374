#pragma once

// A file layer for tests that stands in front of another one (the system's) and plays a power
// cut. It passes every call on and keeps, per file, what is surely on the disk (what the last
// flush saw) and the changes since; per folder, the names made durable and the creations,
// renames and deletions since. Cut at any change, it rewrites the files as a disk may hold them
// after losing power: what was flushed is there; each change not yet flushed is dropped, kept
// or (writes) torn at sector boundaries, and a name change whose folder was not synced may or
// may not have happened.
//
// Files and folders it meets for the first time count as durable as they are; while it lives,
// change them only through it.

#include "platform/file/native_file.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class FaultFileLayer final : public FileLayer
{
public:
    // How the changes that were not flushed end at the cut.
    enum class Unflushed {
        Dropped, // none of them reached the disk
        Kept,    // all of them did
        Torn,    // each write up to its first sector boundary did; every name change happened
        Mixed,   // each its own way, drawn from the seed
    };
    static constexpr std::uint64_t kSector = 512;

    explicit FaultFileLayer(FileLayer &inner);
    ~FaultFileLayer() override;

    // Power fails just before change number `change` (from 0): it and every call after it fail.
    void cutPowerAt(std::uint64_t change) { m_cutAt = change; }
    bool powerLost() const { return m_lost; }
    // Changes passed on so far: writes, truncations, flushes, creations, renames, deletions, folder syncs.
    std::uint64_t changes() const { return m_changes; }
    // While set, flushes and folder syncs fail as a failing disk's do, and save nothing.
    void setFlushesFail(bool fail) { m_flushesFail = fail; }
    // While set, flushes and folder syncs report success and save nothing, as a disk whose write
    // cache lies does: a test of the tests.
    void setFlushesLie(bool lie) { m_flushesLie = lie; }

    // Rewrites every file the layer has seen as it comes back after the cut, and turns the power
    // back on with everything on the disk now durable. Files still open from before the cut are
    // closed: the process that held them is gone.
    bool restart(Unflushed how, std::uint32_t seed = 0);

    Handle open(const std::string &path, NativeFile::Mode mode) override;
    void close(Handle file) override;
    std::int64_t size(Handle file) override;
    std::int64_t readAt(Handle file, std::uint64_t offset, char *data, std::size_t size) override;
    bool writeAt(Handle file, std::uint64_t offset, const char *data, std::size_t size) override;
    bool truncate(Handle file, std::uint64_t size) override;
    bool flushToDisk(Handle file) override;
    NativeFile::LockResult tryLockExclusive(Handle file) override;
    bool isSameFileAs(Handle file, const std::string &path) override;
    bool exists(const std::string &path) override;
    bool replace(const std::string &from, const std::string &to) override;
    bool remove(const std::string &path) override;
    bool syncFolder(const std::string &path) override;
    bool makePrivateFolder(const std::string &path) override;

private:
    struct Change {
        bool truncation = false;
        std::uint64_t offset = 0; // a truncation's new size
        std::string bytes;
    };
    struct Node {
        std::string durable;
        std::vector<Change> pending;
    };
    struct NameChange {
        std::string folder;
        std::string from; // empty: a creation
        std::string to;   // empty: a deletion
        int node = -1;
    };
    struct OpenFile {
        Handle inner = kClosed;
        int node = -1;
    };
    using Names = std::map<std::string, std::optional<int>>; // path -> node, nullopt: no such file

    bool step(const char *what);
    std::optional<int> &learn(const std::string &path);
    OpenFile *fileOf(Handle handle);
    void settle(const std::string &folder);
    static void rename(Names &names, const NameChange &change);
    static void apply(std::string &content, const Change &change);

    FileLayer &m_inner;
    std::mutex m_mutex;
    std::vector<Node> m_nodes;
    std::vector<OpenFile> m_open;
    Names m_durableNames;
    Names m_names;
    std::vector<NameChange> m_nameChanges;
    std::uint64_t m_changes = 0;
    std::uint64_t m_cutAt = UINT64_MAX;
    std::atomic<bool> m_lost{false};
    bool m_flushesFail = false;
    bool m_flushesLie = false;
};
