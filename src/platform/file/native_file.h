#pragma once

// The store's file access, in plain C++ so that it builds without Qt for every system. Paths are
// UTF-8. One implementation per system is chosen when the project is configured.
//
// Calls that fail return false (or -1) and leave a description in NativeFs::lastError() of the
// calling thread. A NativeFile may be read from several threads at once with readAt(); everything
// else belongs to one thread at a time.
//
// Durability: data written to a file is on the disk once flushToDisk() returned true; replace()
// and syncFolder() return once the folder's names are on the disk. Creating or deleting a file is
// durable only after a syncFolder() of its folder.

#include <cstddef>
#include <cstdint>
#include <string>

class FileLayer;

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

    // A new file is for its owner only, and an existing one others could use is made so (on POSIX
    // systems): the store keeps passwords.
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
    // Waits until the data written so far is on the disk; false when the system could not promise it.
    bool flushToDisk();

    // An exclusive lock on the whole file that another open of it (in this process or another)
    // cannot also take; released by close(). Never waits.
    LockResult tryLockExclusive();
    // True when path names the file this object has open (it was not deleted or replaced).
    bool isSameFileAs(const std::string &path) const;

private:
    static constexpr std::intptr_t kClosed = -1;
    FileLayer *m_layer = nullptr; // the layer that opened the file serves it until it closes
    std::intptr_t m_handle = kClosed; // the layer's handle: a descriptor or a system handle
    std::uint64_t m_position = 0;
};

// What NativeFile and NativeFs call: the system's layer, or a test's layer put in front of it.
// Handles are the layer's own; kClosed never names an open file.
class FileLayer
{
public:
    using Handle = std::intptr_t;
    static constexpr Handle kClosed = -1;

    virtual ~FileLayer() = default;
    virtual Handle open(const std::string &path, NativeFile::Mode mode) = 0;
    virtual void close(Handle file) = 0;
    virtual std::int64_t size(Handle file) = 0;
    virtual std::int64_t readAt(Handle file, std::uint64_t offset, char *data, std::size_t size) = 0;
    virtual bool writeAt(Handle file, std::uint64_t offset, const char *data, std::size_t size) = 0;
    virtual bool truncate(Handle file, std::uint64_t size) = 0;
    virtual bool flushToDisk(Handle file) = 0;
    virtual NativeFile::LockResult tryLockExclusive(Handle file) = 0;
    virtual bool isSameFileAs(Handle file, const std::string &path) = 0;

    virtual bool exists(const std::string &path) = 0;
    virtual bool replace(const std::string &from, const std::string &to) = 0;
    virtual bool remove(const std::string &path) = 0;
    virtual bool syncFolder(const std::string &path) = 0;
    virtual bool makePrivateFolder(const std::string &path) = 0;
};

namespace NativeFs {

bool exists(const std::string &path);
// Renames from to to, replacing a file that already has that name; durable when it returns.
bool replace(const std::string &from, const std::string &to);
// Deletes the file; also works while it is open (the lock file is deleted before its release).
bool remove(const std::string &path);
// Makes the names in the folder (files created, renamed or deleted there) durable.
bool syncFolder(const std::string &path);
// Creates the folder and its missing parents for the owner only, and takes every other user's
// access away from an existing one.
bool makePrivateFolder(const std::string &path);
// The folder part of a path ("." when it has none).
std::string folderOf(const std::string &path);
// What the last failed call of this thread ran into.
std::string lastError();
void setLastError(const std::string &text);

// The layer every call goes through from now on; returns the one it replaces. Tests only: files
// opened keep the layer that opened them.
FileLayer *setLayer(FileLayer *layer);
FileLayer &layer();
FileLayer &systemLayer();

} // namespace NativeFs
