// Plain C++ on purpose: the same tests run against the Win32 build under Wine.
#include "platform/file/memory_hints.h"
#include "platform/file/native_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string utf8(const fs::path &path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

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
        m_dir = fs::temp_directory_path() / ("native-file-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(m_dir);
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
    std::string path(const std::string &name) const { return utf8(m_dir / fromUtf8(name)); }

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
    const std::uint64_t far = (std::uint64_t(5) << 30) + 3;
    ASSERT_TRUE(file.writeAt(far, "tail", 4)) << NativeFs::lastError();
    EXPECT_EQ(file.size(), std::int64_t(far + 4));
    char buffer[4] = {};
    EXPECT_EQ(file.readAt(far, buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "tail");
    EXPECT_EQ(file.readAt(far - (std::uint64_t(1) << 32), buffer, 4), 4); // not the low half's data
    EXPECT_EQ(std::string(buffer, 4), std::string(4, '\0'));
    ASSERT_TRUE(file.truncate(far));
    EXPECT_EQ(file.size(), std::int64_t(far));
}

TEST_F(NativeFileTest, TwoThreadsReadDifferentPartsAtOnce)
{
    std::vector<char> data(4 << 20);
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
    other.join();
    EXPECT_EQ(first, std::int64_t(half));
    EXPECT_EQ(second.load(), std::int64_t(data.size() - half));
    EXPECT_TRUE(back == data);
}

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
        for (std::size_t size : {std::size_t(1), alignment + 1, std::size_t(3) << 20}) {
            void *block = MemoryHints::allocateAligned(size, alignment);
            ASSERT_NE(block, nullptr) << alignment << " " << size;
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignment, 0u);
            static_cast<char *>(block)[size - 1] = 1; // the whole size is usable
            MemoryHints::adviseHugePages(block, size);
            MemoryHints::freeAligned(block);
        }
    }
}

} // namespace
