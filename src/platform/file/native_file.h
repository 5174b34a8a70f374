#pragma once

// The store's file access, in plain C++ so that it builds without Qt for every system. Paths are
// UTF-8. One implementation per system is chosen when the project is configured.
//
// Calls that fail return false (or -1) and leave a description in NativeFs::lastError() of the
// calling thread. A NativeFile may be read from several threads at once with readAt(); everything
// else belongs to one thread at a time.

#include <cstddef>
#include <cstdint>
#include <string>

class NativeFile
{
public:
    enum class Mode {
        ReadWrite,     // read and write, created when missing, contents kept
        WriteTruncate, // write only, created when missing, emptied
        Write,         // write only, created when missing, contents kept
    };
    enum class LockResult { Locked, Busy, Failed };

    NativeFile() = default;
    ~NativeFile();
    NativeFile(NativeFile &&other) noexcept;
    NativeFile &operator=(NativeFile &&other) noexcept;
    NativeFile(const NativeFile &) = delete;
    NativeFile &operator=(const NativeFile &) = delete;

    bool open(const std::string &path, Mode mode);
    bool isOpen() const { return m_handle != kClosed; }
    void close();

    // The file's size in bytes, -1 on failure.
    std::int64_t size() const;
    // Reads up to size bytes at offset; the count read (0 at the end of the file), -1 on failure.
    // Does not move the position that read() uses.
    std::int64_t readAt(std::uint64_t offset, char *data, std::size_t size) const;
    // Reads from the current position and advances it.
    std::int64_t read(char *data, std::size_t size);
    std::uint64_t position() const { return m_position; }
    void seek(std::uint64_t position) { m_position = position; }
    // Writes every byte at offset, or fails.
    bool writeAt(std::uint64_t offset, const char *data, std::size_t size);
    bool truncate(std::uint64_t size);
    // Waits until the data written so far is on the disk.
    bool flushToDisk();

    // An exclusive lock on the whole file that another open of it (in this process or another)
    // cannot also take; released by close(). Never waits.
    LockResult tryLockExclusive();
    // True when path names the file this object has open (it was not deleted or replaced).
    bool isSameFileAs(const std::string &path) const;

private:
    static constexpr std::intptr_t kClosed = -1;
    std::intptr_t m_handle = kClosed; // a descriptor or a system handle
    std::uint64_t m_position = 0;
};

namespace NativeFs {

bool exists(const std::string &path);
// Renames from to to, replacing a file that already has that name.
bool replace(const std::string &from, const std::string &to);
// Deletes the file; also works while it is open (the lock file is deleted before its release).
bool remove(const std::string &path);
// What the last failed call of this thread ran into.
std::string lastError();

} // namespace NativeFs
