// Plain C++ on purpose: the same tests run against the Win32 build under Wine.
#include "platform/file/fault_file_layer.h"
#include "platform/file/memory_hints.h"
#include "platform/file/native_file.h"
#include "platform/file/native_file_calls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

// NativeFile and NativeFs take names as UTF-8 in a std::string. u8string gives char8_t, so the
// bytes are copied over; path::string would use the system's narrow encoding on Windows.
std::string utf8(const fs::path &path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The reverse of utf8. Going through std::u8string tells the path that the bytes are UTF-8; built
// from the std::string directly, Windows would read them in its own code page.
fs::path fromUtf8(const std::string &text)
{
    return fs::path(std::u8string(text.begin(), text.end()));
}

// A fresh folder per test, removed afterwards.
class NativeFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::random_device random;
        // Two random numbers in the name keep test processes that run at the same time out of each
        // other's folders.
        m_dir = fs::temp_directory_path() / ("native-file-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(m_dir);
    }
    void TearDown() override
    {
        std::error_code ignored;
        // The overload with an error code does not throw when a file cannot be removed, so
        // cleaning up does not fail a test.
        fs::remove_all(m_dir, ignored);
    }
    std::string path(const std::string &name) const { return utf8(m_dir / fromUtf8(name)); }

    // Reads the whole file by position, so the sequential read position stays as it was. A failed
    // read, reported as a negative count, gives an empty string, and a short one gives only the
    // bytes that arrived.
    static std::string readAll(const NativeFile &file)
    {
        std::string out(std::size_t(file.size()), '\0');
        const std::int64_t got = file.readAt(0, out.data(), out.size());
        out.resize(std::size_t(got < 0 ? 0 : got));
        return out;
    }

    fs::path m_dir;
};

TEST_F(NativeFileTest, WritesAndReadsAtOffsetsAndInSequence)
{
    NativeFile file;
    ASSERT_TRUE(file.open(path("a.hive"), NativeFile::Mode::ReadWrite)) << NativeFs::lastError();
    EXPECT_EQ(file.size(), 0);
    ASSERT_TRUE(file.writeAt(0, "hello", 5));
    ASSERT_TRUE(file.writeAt(5, " world", 6));
    ASSERT_TRUE(file.writeAt(0, "J", 1)); // overwrites in place
    EXPECT_EQ(file.size(), 11);
    EXPECT_EQ(readAll(file), "Jello world");

    char buffer[8] = {};
    EXPECT_EQ(file.readAt(6, buffer, sizeof buffer), 5); // short read at the end
    EXPECT_EQ(std::string(buffer, 5), "world");
    EXPECT_EQ(file.readAt(11, buffer, sizeof buffer), 0);
    EXPECT_EQ(file.readAt(1000, buffer, sizeof buffer), 0);

    // Sequential reads keep their own position, untouched by positional reads.
    EXPECT_EQ(file.read(buffer, 4), 4);
    EXPECT_EQ(file.readAt(8, buffer + 4, 3), 3);
    EXPECT_EQ(file.position(), 4u);
    // Position 4 of 11 leaves seven bytes, fewer than the eight asked for, starting at the o of
    // Jello.
    EXPECT_EQ(file.read(buffer, 8), 7);
    EXPECT_EQ(std::string(buffer, 7), "o world");
    EXPECT_EQ(file.read(buffer, 8), 0);
    file.seek(1);
    EXPECT_EQ(file.read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "ello");
}

TEST_F(NativeFileTest, OpenModesCreateKeepOrEmpty)
{
    struct Case {
        NativeFile::Mode mode;
        // What the second open finds of the four bytes written through the first one: only
        // WriteTruncate empties the file.
        std::int64_t sizeAfterOpen;
    };
    const Case cases[] = {
        {NativeFile::Mode::ReadWrite, 4},
        {NativeFile::Mode::Write, 4},
        {NativeFile::Mode::WriteTruncate, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.mode));
        const std::string name = path("mode.bin");
        std::error_code ignored;
        fs::remove(fromUtf8(name), ignored);
        {
            NativeFile fresh;
            ASSERT_TRUE(fresh.open(name, c.mode)) << NativeFs::lastError(); // created when missing
            EXPECT_TRUE(NativeFs::exists(name));
            ASSERT_TRUE(fresh.writeAt(0, "data", 4));
        }
        NativeFile again;
        ASSERT_TRUE(again.open(name, c.mode));
        EXPECT_EQ(again.size(), c.sizeAfterOpen);
    }
}

TEST_F(NativeFileTest, TruncatesToAnySize)
{
    NativeFile file;
    ASSERT_TRUE(file.open(path("t.hive"), NativeFile::Mode::ReadWrite));
    ASSERT_TRUE(file.writeAt(0, "0123456789", 10));
    ASSERT_TRUE(file.truncate(4));
    EXPECT_EQ(readAll(file), "0123");
    ASSERT_TRUE(file.writeAt(4, "xy", 2)); // appending after a cut continues at the new end
    EXPECT_EQ(readAll(file), "0123xy");
    ASSERT_TRUE(file.truncate(8)); // growing fills with zero bytes
    // The length is given because the literal contains zero bytes, at which a plain C string would
    // end.
    EXPECT_EQ(readAll(file), std::string("0123xy\0\0", 8));
    ASSERT_TRUE(file.truncate(0));
    EXPECT_EQ(file.size(), 0);
    EXPECT_TRUE(file.flushToDisk());
}

// Offsets past 4 GiB need both halves of the system's offset; a sparse file keeps this cheap.
TEST_F(NativeFileTest, OffsetsBeyondFourGibibytes)
{
    NativeFile file;
    ASSERT_TRUE(file.open(path("big.hive"), NativeFile::Mode::ReadWrite));
    const std::uint64_t beyond = (std::uint64_t(5) << 30) + 3;
    ASSERT_TRUE(file.writeAt(beyond, "tail", 4)) << NativeFs::lastError();
    EXPECT_EQ(file.size(), std::int64_t(beyond + 4));
    char buffer[4] = {};
    EXPECT_EQ(file.readAt(beyond, buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "tail");
    // The write went to 5 GiB plus 3. Taking off 4 GiB gives 1 GiB plus 3, where it would have
    // landed with only the low 32 bits of the offset; that place lies in the hole and has to read
    // as zeros.
    EXPECT_EQ(file.readAt(beyond - (std::uint64_t(1) << 32), buffer, 4), 4); // not the low half's data
    EXPECT_EQ(std::string(buffer, 4), std::string(4, '\0'));
    ASSERT_TRUE(file.truncate(beyond));
    EXPECT_EQ(file.size(), std::int64_t(beyond));
}

TEST_F(NativeFileTest, TwoThreadsReadDifferentPartsAtOnce)
{
    std::vector<char> data(4 << 20);
    // The first term repeats every 256 bytes and the second shifts the pattern by one per
    // 4096-byte block, so that neighbouring blocks differ: offset 0 holds 0 and offset 4096 holds
    // 1.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 7 + i / 4096);
    NativeFile file;
    ASSERT_TRUE(file.open(path("halves.hive"), NativeFile::Mode::ReadWrite));
    ASSERT_TRUE(file.writeAt(0, data.data(), data.size()));

    std::vector<char> back(data.size());
    const std::size_t half = data.size() / 2;
    std::atomic<std::int64_t> second{-1};
    std::thread other([&] { second = file.readAt(half, back.data() + half, data.size() - half); });
    const std::int64_t first = file.readAt(0, back.data(), half);
    // back and second are complete only after the join; the two reads fill separate halves and
    // need no lock of their own.
    other.join();
    EXPECT_EQ(first, std::int64_t(half));
    EXPECT_EQ(second.load(), std::int64_t(data.size() - half));
    EXPECT_TRUE(back == data);
}

// Both handles belong to one process, so this passes only when the lock is tied to the open file
// and not to the process.
TEST_F(NativeFileTest, ExclusiveLockKeepsASecondOpenOut)
{
    const std::string lockPath = path("box.lock");
    NativeFile owner;
    ASSERT_TRUE(owner.open(lockPath, NativeFile::Mode::Write));
    ASSERT_EQ(owner.tryLockExclusive(), NativeFile::LockResult::Locked) << NativeFs::lastError();

    NativeFile second;
    ASSERT_TRUE(second.open(lockPath, NativeFile::Mode::Write)); // opening is allowed, locking is not
    EXPECT_EQ(second.tryLockExclusive(), NativeFile::LockResult::Busy);

    owner.close(); // closing releases the lock
    EXPECT_EQ(second.tryLockExclusive(), NativeFile::LockResult::Locked);
}

// The store deletes its lock file before releasing it; a later owner must see that the file it
// holds is no longer the one at the path.
TEST_F(NativeFileTest, LockFileDeletedWhileHeldIsNoLongerTheFileAtThePath)
{
    const std::string lockPath = path("gone.lock");
    NativeFile held;
    ASSERT_TRUE(held.open(lockPath, NativeFile::Mode::Write));
    ASSERT_EQ(held.tryLockExclusive(), NativeFile::LockResult::Locked);
    EXPECT_TRUE(held.isSameFileAs(lockPath));

    ASSERT_TRUE(NativeFs::remove(lockPath)) << NativeFs::lastError();
    // Whether the name is gone before the close differs (POSIX, Windows 10's POSIX-style delete,
    // and Wine, which still opens a deleted file by name until its last handle closes); after
    // the close it is gone everywhere.
    held.close();
    EXPECT_FALSE(NativeFs::exists(lockPath));

    NativeFile next;
    // Opening creates a new file under the old name. Once it is locked, isSameFileAs tells the new
    // owner that the path still leads to the file it holds.
    ASSERT_TRUE(next.open(lockPath, NativeFile::Mode::Write)) << NativeFs::lastError();
    EXPECT_EQ(next.tryLockExclusive(), NativeFile::LockResult::Locked);
    EXPECT_TRUE(next.isSameFileAs(lockPath));
    NativeFile other;
    ASSERT_TRUE(other.open(path("other.lock"), NativeFile::Mode::Write));
    EXPECT_FALSE(next.isSameFileAs(path("other.lock")));
    EXPECT_FALSE(next.isSameFileAs(path("absent.lock")));
}

// Compaction renames its new file over the box file (closed first: Windows refuses to replace a
// file that is open).
TEST_F(NativeFileTest, ReplaceOverwritesAnExistingFile)
{
    const std::string box = path("box.hive");
    const std::string compacted = path("box.hivec");
    {
        // Both files are closed at the end of this block, and the new contents are flushed first
        // so that the rename puts finished data under the box name.
        NativeFile old;
        ASSERT_TRUE(old.open(box, NativeFile::Mode::ReadWrite));
        ASSERT_TRUE(old.writeAt(0, "old frames", 10));
        NativeFile out;
        ASSERT_TRUE(out.open(compacted, NativeFile::Mode::WriteTruncate));
        ASSERT_TRUE(out.writeAt(0, "new", 3));
        ASSERT_TRUE(out.flushToDisk());
    }
    ASSERT_TRUE(NativeFs::replace(compacted, box)) << NativeFs::lastError();
    EXPECT_FALSE(NativeFs::exists(compacted));

    NativeFile reopened;
    ASSERT_TRUE(reopened.open(box, NativeFile::Mode::ReadWrite));
    EXPECT_EQ(readAll(reopened), "new");
}

TEST_F(NativeFileTest, NamesOutsideAsciiReachTheSameFile)
{
    const std::string name = path("qev-\xc3\x9cml\xc3\xa4ut-\xe6\x92\xad\xe6\x94\xbe.hive"); // "qev-Ümläut-播放.hive"
    {
        NativeFile file;
        ASSERT_TRUE(file.open(name, NativeFile::Mode::ReadWrite)) << NativeFs::lastError();
        ASSERT_TRUE(file.writeAt(0, "x", 1));
    }
    EXPECT_TRUE(NativeFs::exists(name));
    EXPECT_TRUE(fs::exists(fromUtf8(name))); // the name the system shows is the same text
    ASSERT_TRUE(NativeFs::replace(name, name + "c"));
    EXPECT_TRUE(fs::exists(fromUtf8(name + "c")));
    EXPECT_TRUE(NativeFs::remove(name + "c"));
    EXPECT_FALSE(NativeFs::exists(name + "c"));
}

TEST_F(NativeFileTest, FailuresSayWhatFailed)
{
    const std::string missing = path("no-such-folder/box.hive");
    NativeFile file;
    EXPECT_FALSE(file.open(missing, NativeFile::Mode::ReadWrite));
    EXPECT_FALSE(file.isOpen());
    EXPECT_NE(NativeFs::lastError().find("box.hive"), std::string::npos) << NativeFs::lastError();

    EXPECT_FALSE(NativeFs::remove(path("absent")));
    EXPECT_FALSE(NativeFs::replace(path("absent"), path("other")));
    EXPECT_NE(NativeFs::lastError().find("absent"), std::string::npos);
    EXPECT_FALSE(NativeFs::exists(path("absent")));
}

TEST_F(NativeFileTest, MovingHandsOverTheOpenFile)
{
    NativeFile first;
    ASSERT_TRUE(first.open(path("m.hive"), NativeFile::Mode::ReadWrite));
    ASSERT_TRUE(first.writeAt(0, "abc", 3));
    NativeFile second(std::move(first));
    // A moved-from NativeFile counts as closed, so its destructor has no handle to close and the
    // file stays open in second.
    EXPECT_FALSE(first.isOpen());
    ASSERT_TRUE(second.isOpen());
    EXPECT_EQ(readAll(second), "abc");
    NativeFile third;
    third = std::move(second);
    EXPECT_FALSE(second.isOpen());
    EXPECT_EQ(third.size(), 3);
}

TEST(MemoryHints, AlignedBlocksOfAnySize)
{
    for (std::size_t alignment : {std::size_t(16), std::size_t(4096), std::size_t(2) << 20}) {
        // Sizes that are no multiple of the alignment are included, such as 4097 bytes at 4096,
        // because some system allocators demand a multiple.
        for (std::size_t size : {std::size_t(1), alignment + 1, std::size_t(3) << 20}) {
            void *block = MemoryHints::allocateAligned(size, alignment);
            ASSERT_NE(block, nullptr) << alignment << " " << size;
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignment, 0u);
            static_cast<char *>(block)[size - 1] = 1; // the whole size is usable
            MemoryHints::adviseHugePages(block, size);
            // A block from allocateAligned has to go back through freeAligned, since on Windows
            // plain free does not accept aligned blocks.
            MemoryHints::freeAligned(block);
        }
    }
}

// The system calls that make data durable, watched: which file or folder each one reached, and
// whether it is made to fail.
struct Watched {
    // Static, because the system call table holds plain function pointers that cannot carry an
    // object with them.
    static inline std::vector<std::string> calls;
    static inline bool fail = false;
    // The table as it was before watching; the watchers pass their calls on through it.
    static inline NativeCalls::Table real{};
};

// Restores the system's calls however a test ends.
class WatchCalls
{
public:
    WatchCalls();
    // Leaves calls as it is, so that the record can still be read after the watch has ended; fail
    // is cleared so that it does not carry over into the next test.
    ~WatchCalls()
    {
        NativeCalls::table() = Watched::real;
        Watched::fail = false;
    }
};

#ifdef _WIN32
// Combines both halves of the index into one number, the high half above bit 32, so that two
// handles of the same file give the same text. A handle that cannot be queried gives a question
// mark.
std::string identity(HANDLE h)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info))
        return "?";
    return std::to_string((std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
}

std::string identity(const std::string &path)
{
    // Access 0 asks for metadata only, full sharing lets the open succeed beside other handles,
    // and FILE_FLAG_BACKUP_SEMANTICS is what makes CreateFileW accept folders.
    const HANDLE h = CreateFileW(fromUtf8(path).wstring().c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const std::string out = identity(h);
    CloseHandle(h);
    return out;
}

BOOL WINAPI watchedFlush(HANDLE h)
{
    // Recorded before the failure is decided, so a call that was made to fail still counts as
    // having arrived.
    Watched::calls.push_back("flush " + identity(h));
    if (Watched::fail) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return Watched::real.flushFileBuffers(h);
}

BOOL WINAPI watchedMove(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    Watched::calls.push_back(std::string("rename") + ((flags & MOVEFILE_REPLACE_EXISTING) ? " replacing" : "")
                             + ((flags & MOVEFILE_WRITE_THROUGH) ? " write-through" : ""));
    if (Watched::fail) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return Watched::real.moveFileEx(from, to, flags);
}

WatchCalls::WatchCalls()
{
    // The real calls have to be saved before the table is overwritten, or the watchers would call
    // themselves without end.
    Watched::real = NativeCalls::table();
    Watched::calls.clear();
    NativeCalls::table() = {&watchedFlush, &watchedMove};
}
#else
// Gives text such as file 123 or folder 123 from the inode number, the same form as the overload
// for paths, so a descriptor seen in a call can be matched to a path.
std::string identity(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 ? std::string(S_ISDIR(st.st_mode) ? "folder " : "file ") + std::to_string(st.st_ino) : "?";
}

std::string identity(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? std::string(S_ISDIR(st.st_mode) ? "folder " : "file ") + std::to_string(st.st_ino)
                                          : "?";
}

// Shared by both flush entries of the table; the real call is passed in, so each one still ends in
// its own system function. The record shows flush for either.
int watched(int (*real)(int), int fd)
{
    Watched::calls.push_back("flush " + identity(fd));
    if (Watched::fail) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}

WatchCalls::WatchCalls()
{
    Watched::real = NativeCalls::table();
    Watched::calls.clear();
    NativeCalls::table() = {[](int fd) { return watched(Watched::real.flushData, fd); },
                            [](int fd) { return watched(Watched::real.fsync, fd); },
                            [](const char *from, const char *to) {
                                Watched::calls.push_back("rename");
                                // The comma expression sets errno and then yields -1, as a failing
                                // rename does.
                                return Watched::fail ? (errno = EIO, -1) : Watched::real.rename(from, to);
                            }};
}
#endif

// A flush reaches the system for the file's own data and a failed one is never reported saved;
// a replace is durable when it returns: the folder synced after the rename on POSIX, the
// write-through rename on Windows.
TEST_F(NativeFileTest, DurabilityCallsReachTheSystemAndTheirFailuresAreReported)
{
    const std::string box = path("box.hive");
    const std::string compacted = path("box.hivec");
    NativeFile file;
    ASSERT_TRUE(file.open(box, NativeFile::Mode::ReadWrite));
    ASSERT_TRUE(file.writeAt(0, "frames", 6));
    NativeFile out;
    ASSERT_TRUE(out.open(compacted, NativeFile::Mode::WriteTruncate));
    out.close();
#ifdef _WIN32
    const std::vector<std::string> replaceCalls = {"rename replacing write-through"};
#else
    // The order counts: syncing the folder before the rename would not make the new name durable.
    const std::vector<std::string> replaceCalls = {"rename", "flush " + identity(utf8(m_dir))};
#endif
    // Taken while the path still leads to the first file; after the replace the same name belongs
    // to another one.
    const std::string fileIdentity = identity(box);
    WatchCalls watch;

    EXPECT_TRUE(file.flushToDisk());
    EXPECT_EQ(Watched::calls, std::vector<std::string>{"flush " + fileIdentity});
    Watched::calls.clear();
    file.close(); // Windows replaces no file that is open
    ASSERT_TRUE(NativeFs::replace(compacted, box)) << NativeFs::lastError();
    EXPECT_EQ(Watched::calls, replaceCalls);

    // Opening and closing are not watched, so they still work from here on while flushes and
    // renames fail.
    Watched::fail = true;
    ASSERT_TRUE(file.open(box, NativeFile::Mode::ReadWrite));
    EXPECT_FALSE(file.flushToDisk());
    EXPECT_NE(NativeFs::lastError().find("flush"), std::string::npos) << NativeFs::lastError();
    // The successful replace moved this file away, so it is created again to give the next replace
    // a source.
    ASSERT_TRUE(out.open(compacted, NativeFile::Mode::WriteTruncate));
    out.close();
    file.close();
    EXPECT_FALSE(NativeFs::replace(compacted, box));
    EXPECT_FALSE(NativeFs::lastError().empty());
#ifndef _WIN32
    Watched::calls.clear();
    EXPECT_FALSE(NativeFs::syncFolder(utf8(m_dir)));
    EXPECT_EQ(Watched::calls, std::vector<std::string>{"flush " + identity(utf8(m_dir))});
#endif
}

#ifndef _WIN32
// The store keeps provider passwords: only its owner may read its files, whatever the umask,
// and files and folders from older versions are tightened when opened.
TEST_F(NativeFileTest, FilesAndFoldersAreTheOwnersOnly)
{
    struct NoMask {
        // The umask belongs to the whole process. Set to 0 it hides nothing, so the modes checked
        // are those NativeFs asked for; the destructor puts the old one back.
        mode_t old = ::umask(0);
        ~NoMask() { ::umask(old); }
    } noMask;
    struct Case {
        const char *name;
        mode_t before; // 0: missing
    };
    const Case cases[] = {{"new", 0}, {"world-readable", 0644}, {"group-writable", 0660}, {"private", 0600}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = path(std::string(c.name) + "/inner/localData");
        const std::string file = folder + "/box.hive";
        if (c.before) {
            // The folder's mode gets the execute bits on top, without which its owner could not
            // reach files in it: 0644 becomes 0755 and 0660 becomes 0771.
            fs::create_directories(fromUtf8(folder));
            ::chmod(folder.c_str(), c.before | 0111);
            // Opening tightens the mode, so the looser one is set only after this handle is
            // closed.
            NativeFile old;
            ASSERT_TRUE(old.open(file, NativeFile::Mode::Write));
            old.close();
            ::chmod(file.c_str(), c.before);
        }
        ASSERT_TRUE(NativeFs::makePrivateFolder(folder)) << NativeFs::lastError();
        NativeFile opened;
        ASSERT_TRUE(opened.open(file, NativeFile::Mode::ReadWrite)) << NativeFs::lastError();
        struct stat st;
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // makePrivateFolder also creates missing parents, and these have to be private as well;
        // parents that existed before are not checked.
        if (!c.before) { // every folder it made
            ASSERT_EQ(::stat(path(std::string(c.name) + "/inner").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        }
    }
    // box.hive was created as a file by the first case, so no folder can be made at its path.
    EXPECT_FALSE(NativeFs::makePrivateFolder(path("new/inner/localData/box.hive")));
}
#endif

// The fault layer in front of this system's layer, serving NativeFile and NativeFs while it lives.
class FaultLayerTest : public NativeFileTest
{
protected:
    void SetUp() override
    {
        NativeFileTest::SetUp();
        m_previous = NativeFs::setLayer(&m_layer);
    }
    void TearDown() override
    {
        // m_layer dies with this object, so the global pointer to it has to be taken back first.
        NativeFs::setLayer(m_previous);
        NativeFileTest::TearDown();
    }
    // Checks for existence first because opening with ReadWrite would create a missing file. No
    // value stands for a missing or unopenable file, empty text for a file without content.
    std::optional<std::string> contentOf(const std::string &name)
    {
        NativeFile file;
        if (!NativeFs::exists(path(name)) || !file.open(path(name), NativeFile::Mode::ReadWrite))
            return std::nullopt;
        return readAll(file);
    }

    FaultFileLayer m_layer{NativeFs::systemLayer()};
    FileLayer *m_previous = nullptr;
};

// What a power cut leaves: flushed data and synced names always; the rest as the cut decides.
TEST_F(FaultLayerTest, PowerCutKeepsWhatWasFlushed)
{
    using Unflushed = FaultFileLayer::Unflushed;
    const std::string pending(600, 'p'); // from offset 8 across the first sector boundary
    // Expected contents after the cut; no value means that the name itself is gone. Torn keeps the
    // first sector here: 512 minus the 8 durable bytes leaves 504 bytes of pending.
    struct Case {
        Unflushed how;
        std::optional<std::string> data;
        std::optional<std::string> created;
    };
    const Case cases[] = {
        {Unflushed::Dropped, "durable-", std::nullopt},
        {Unflushed::Kept, "durable-" + pending, "x"},
        {Unflushed::Torn, "durable-" + pending.substr(0, 512 - 8), "x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.how));
        {
            NativeFile old;
            ASSERT_TRUE(old.open(path("old"), NativeFile::Mode::Write));
            ASSERT_TRUE(old.writeAt(0, "o", 1));
            ASSERT_TRUE(old.flushToDisk());
        }
        NativeFile data;
        ASSERT_TRUE(data.open(path("data"), NativeFile::Mode::ReadWrite));
        ASSERT_TRUE(NativeFs::replace(path("old"), path("renamed"))); // durable, and so the folder so far
        ASSERT_TRUE(data.writeAt(0, "durable-", 8));
        ASSERT_TRUE(data.flushToDisk());
        ASSERT_TRUE(data.writeAt(8, pending.data(), pending.size()));
        NativeFile created;
        ASSERT_TRUE(created.open(path("created"), NativeFile::Mode::Write)); // its name never synced
        ASSERT_TRUE(created.writeAt(0, "x", 1));
        // Flushing saves the data but not the name, so with Dropped this file is lost all the
        // same.
        ASSERT_TRUE(created.flushToDisk());

        // changes() is the count so far, so the cut falls on the very next change and the write
        // below fails.
        m_layer.cutPowerAt(m_layer.changes());
        EXPECT_FALSE(data.writeAt(0, "lost", 4));
        EXPECT_FALSE(data.flushToDisk());
        EXPECT_TRUE(m_layer.powerLost());
        ASSERT_TRUE(m_layer.restart(c.how));
        data.close();
        created.close();

        EXPECT_EQ(contentOf("data"), c.data);
        EXPECT_EQ(contentOf("created"), c.created);
        EXPECT_EQ(contentOf("renamed"), std::optional<std::string>("o"));
        EXPECT_FALSE(NativeFs::exists(path("old")));
        for (const char *name : {"data", "created", "renamed"}) {
            if (NativeFs::exists(path(name))) {
                // Removed through NativeFs, so that the layer learns of it before the next case
                // reuses the names.
                ASSERT_TRUE(NativeFs::remove(path(name)));
            }
        }
        ASSERT_TRUE(m_layer.restart(Unflushed::Kept));
    }
}

// A flush the system fails is reported through the fault layer and saves nothing.
TEST_F(FaultLayerTest, FailedSystemFlushSavesNothing)
{
    NativeFile data;
    ASSERT_TRUE(data.open(path("data"), NativeFile::Mode::ReadWrite));
    // Makes the name data durable; otherwise the dropped changes would take the whole file along.
    ASSERT_TRUE(NativeFs::syncFolder(utf8(m_dir)));
    ASSERT_TRUE(data.writeAt(0, "saved", 5));
    ASSERT_TRUE(data.flushToDisk());
    ASSERT_TRUE(data.writeAt(5, "+unsaved", 8));
    {
        // The watch sits below the fault layer, at the system calls, so the failure travels up
        // through the layer.
        WatchCalls watch;
        Watched::fail = true;
        EXPECT_FALSE(data.flushToDisk());
        EXPECT_EQ(Watched::calls.size(), 1u);
    }
    ASSERT_TRUE(m_layer.restart(FaultFileLayer::Unflushed::Dropped));
    data.close();
    EXPECT_EQ(contentOf("data"), std::optional<std::string>("saved"));
}

// A log appended to, flushed and replaced by a rewritten copy, cut before every change: after
// the restart the log holds what was durable when all unflushed changes are dropped, and the
// newest acknowledged contents when all are kept (or the interrupted step's, had it landed).
TEST_F(FaultLayerTest, PowerCutWalkOverAppendAndReplace)
{
    using Unflushed = FaultFileLayer::Unflushed;
    using State = std::optional<std::string>;
    const std::string log = path("log");
    const std::string rewritten = path("log.new");
    NativeFile file;
    NativeFile copy;
    // durable is what log must hold after this step once unflushed changes are dropped, latest
    // what it holds when they are kept. No value means that there is no such file.
    struct Step {
        std::function<bool()> run;
        State durable; // after the step
        State latest;
    };
    // After open the file exists only as an unsynced name; syncing the folder makes it durable and
    // empty. Writes to the log move latest, flushes bring durable up to it, steps on the copy
    // change neither, and the replace sets both to A because the copy was flushed before.
    const std::vector<Step> steps = {
        {[&] { return file.open(log, NativeFile::Mode::ReadWrite); }, std::nullopt, ""},
        {[&] { return NativeFs::syncFolder(utf8(m_dir)); }, "", ""},
        {[&] { return file.writeAt(0, "a1", 2); }, "", "a1"},
        {[&] { return file.writeAt(2, "a2", 2); }, "", "a1a2"},
        {[&] { return file.flushToDisk(); }, "a1a2", "a1a2"},
        {[&] { return file.writeAt(4, "a3", 2); }, "a1a2", "a1a2a3"},
        {[&] { return copy.open(rewritten, NativeFile::Mode::WriteTruncate); }, "a1a2", "a1a2a3"},
        {[&] { return copy.writeAt(0, "A", 1); }, "a1a2", "a1a2a3"},
        {[&] { return copy.flushToDisk(); }, "a1a2", "a1a2a3"},
        {[&] {
             copy.close();
             file.close();
             return NativeFs::replace(rewritten, log);
         },
         "A", "A"},
        {[&] { return file.open(log, NativeFile::Mode::ReadWrite) && file.writeAt(1, "b", 1); }, "A", "Ab"},
        {[&] { return file.flushToDisk(); }, "Ab", "Ab"},
        {[&] { return file.writeAt(2, "c", 1); }, "Ab", "Abc"},
    };

    std::uint64_t cut = 0;
    // Moves the cut one change further each round and stops after the first round in which all
    // steps ran to their end.
    for (bool finished = false; !finished; ++cut) {
        for (Unflushed how : {Unflushed::Dropped, Unflushed::Kept}) {
            SCOPED_TRACE(testing::Message() << "cut before change " << cut << ", unflushed changes " << int(how));
            m_layer.cutPowerAt(cut);
            State durable = std::nullopt;
            State latest = std::nullopt;
            State interrupted = std::nullopt;
            // Assumed until a step fails. Both ways of restarting run the same steps, so either
            // one may leave the final value.
            finished = true;
            for (const Step &step : steps) {
                if (!step.run()) {
                    // When the step that writes a2 is cut, latest is a1 and interrupted is a1a2;
                    // with Kept either is accepted.
                    interrupted = step.latest;
                    finished = false;
                    break;
                }
                durable = step.durable;
                latest = step.latest;
            }
            file.close();
            copy.close();
            ASSERT_TRUE(m_layer.restart(how));
            const State found = contentOf("log");
            if (how == Unflushed::Dropped)
                EXPECT_EQ(found, durable);
            else
                EXPECT_TRUE(found == latest || found == interrupted) << found.value_or("(none)");
            // Through the layer, which then forgets them.
            for (const std::string &name : {log, rewritten}) {
                if (NativeFs::exists(name)) {
                    ASSERT_TRUE(NativeFs::remove(name));
                }
            }
            ASSERT_TRUE(m_layer.restart(Unflushed::Kept));
        }
    }
    // The increment also runs after the finished round, so cut ends one above the last value
    // tried. More than 14 therefore means that at least 14 rounds were interrupted, for 13 steps.
    EXPECT_GT(cut, 14u); // every step was cut at least once
}

} // namespace
