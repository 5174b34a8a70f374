#include "platform/file/native_file.h"
#include "platform/file/native_file_calls.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool failed(const std::string &what, int code = errno)
{
    NativeFs::setLastError(what + ": " + std::generic_category().message(code));
    return false;
}

int fdOf(FileLayer::Handle handle)
{
    return int(handle);
}

int flushData(int fd)
{
#if defined(__APPLE__)
    return ::fsync(fd);
#else
    return ::fdatasync(fd);
#endif
}

int retried(int (*call)(int), int fd)
{
    int result;
    do {
        result = call(fd);
    } while (result != 0 && errno == EINTR);
    return result;
}

// Other users lose their access: the store holds provider passwords.
void tighten(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0)
        ::fchmod(fd, st.st_mode & 0700);
}

class PosixLayer final : public FileLayer
{
public:
    Handle open(const std::string &path, NativeFile::Mode mode) override
    {
        int flags = O_CLOEXEC | O_CREAT;
        switch (mode) {
        case NativeFile::Mode::ReadWrite:
            flags |= O_RDWR;
            break;
        case NativeFile::Mode::WriteTruncate:
            flags |= O_WRONLY | O_TRUNC;
            break;
        case NativeFile::Mode::Write:
            flags |= O_WRONLY;
            break;
        }
        int fd;
        do {
            fd = ::open(path.c_str(), flags, 0600);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            failed("open " + path);
            return kClosed;
        }
        tighten(fd);
        return fd;
    }

    void close(Handle file) override { ::close(fdOf(file)); }

    std::int64_t size(Handle file) override
    {
        struct stat st;
        if (::fstat(fdOf(file), &st) != 0) {
            failed("size");
            return -1;
        }
        return std::int64_t(st.st_size);
    }

    std::int64_t readAt(Handle file, std::uint64_t offset, char *data, std::size_t size) override
    {
        while (true) {
            const ssize_t got = ::pread(fdOf(file), data, size, off_t(offset));
            if (got >= 0)
                return got;
            if (errno != EINTR) {
                failed("read");
                return -1;
            }
        }
    }

    bool writeAt(Handle file, std::uint64_t offset, const char *data, std::size_t size) override
    {
        while (size > 0) {
            const ssize_t n = ::pwrite(fdOf(file), data, size, off_t(offset));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return failed("write");
            }
            data += n;
            size -= std::size_t(n);
            offset += std::uint64_t(n);
        }
        return true;
    }

    bool truncate(Handle file, std::uint64_t size) override
    {
        while (::ftruncate(fdOf(file), off_t(size)) != 0) {
            if (errno != EINTR)
                return failed("truncate");
        }
        return true;
    }

    bool flushToDisk(Handle file) override
    {
        // A failed flush may have dropped the data it could not write: never report it as saved.
        return retried(NativeCalls::table().flushData, fdOf(file)) == 0 || failed("flush");
    }

    NativeFile::LockResult tryLockExclusive(Handle file) override
    {
        while (::flock(fdOf(file), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR)
                continue;
            if (errno == EWOULDBLOCK)
                return NativeFile::LockResult::Busy;
            failed("lock");
            return NativeFile::LockResult::Failed;
        }
        return NativeFile::LockResult::Locked;
    }

    bool isSameFileAs(Handle file, const std::string &path) override
    {
        struct stat held;
        struct stat current;
        return ::fstat(fdOf(file), &held) == 0 && ::stat(path.c_str(), &current) == 0 && held.st_ino == current.st_ino
            && held.st_dev == current.st_dev;
    }

    bool exists(const std::string &path) override
    {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0;
    }

    bool replace(const std::string &from, const std::string &to) override
    {
        if (NativeCalls::table().rename(from.c_str(), to.c_str()) != 0)
            return failed("rename " + from);
        // Until its folder is on the disk a power cut may undo the rename, or lose both names.
        return syncFolder(NativeFs::folderOf(to));
    }

    bool remove(const std::string &path) override { return ::unlink(path.c_str()) == 0 || failed("delete " + path); }

    bool syncFolder(const std::string &path) override
    {
        int fd;
        do {
            fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0)
            return failed("open folder " + path);
        // Some file systems (network and FUSE ones) cannot sync a folder and say so with EINVAL:
        // there is nothing more to be had from them, and refusing would leave the store unusable.
        const bool ok = retried(NativeCalls::table().fsync, fd) == 0 || errno == EINVAL || errno == EOPNOTSUPP;
        const int code = errno;
        ::close(fd);
        return ok || failed("flush folder " + path, code);
    }

    bool makePrivateFolder(const std::string &path) override
    {
        // Every missing folder from the top down, each made durable in its parent.
        for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
            const std::string part = path.substr(0, end);
            if (!part.empty() && part.back() != '/') {
                if (::mkdir(part.c_str(), 0700) == 0) {
                    if (!syncFolder(NativeFs::folderOf(part)))
                        return false;
                } else if (errno != EEXIST) {
                    return failed("create folder " + part);
                }
            }
            if (end == std::string::npos)
                break;
        }
        struct stat st;
        if (::stat(path.c_str(), &st) != 0)
            return failed("create folder " + path);
        if (!S_ISDIR(st.st_mode))
            return failed("create folder " + path, ENOTDIR);
        // Best effort, as for files: a file system without modes (a FAT stick) refuses, and holds
        // nothing another local user could be kept from anyway.
        if ((st.st_mode & 077) != 0)
            ::chmod(path.c_str(), st.st_mode & 0700);
        return true;
    }
};

} // namespace

namespace NativeCalls {

Table &table()
{
    static Table calls{&flushData, &::fsync, &::rename};
    return calls;
}

} // namespace NativeCalls

namespace NativeFs {

FileLayer &systemLayer()
{
    // Never destroyed: boxes still open when the process exits close their files after every
    // function-local static made later than their registry is gone.
    static PosixLayer *const layer = new PosixLayer;
    return *layer;
}

} // namespace NativeFs
