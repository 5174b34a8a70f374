#include "platform/file/native_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A plain buffer: boxes may still close while the process exits, after a thread_local string
// would already have been destroyed.
thread_local char t_lastError[512];

void setLastError(const std::string &text)
{
    const std::size_t n = std::min(text.size(), sizeof t_lastError - 1);
    std::memcpy(t_lastError, text.data(), n);
    t_lastError[n] = '\0';
}

bool failed(const std::string &what, int code = errno)
{
    setLastError(what + ": " + std::generic_category().message(code));
    return false;
}

int fdOf(std::intptr_t handle)
{
    return int(handle);
}

} // namespace

NativeFile::~NativeFile()
{
    close();
}

NativeFile::NativeFile(NativeFile &&other) noexcept
    : m_handle(std::exchange(other.m_handle, kClosed))
    , m_position(std::exchange(other.m_position, 0))
{
}

NativeFile &NativeFile::operator=(NativeFile &&other) noexcept
{
    if (this != &other) {
        close();
        m_handle = std::exchange(other.m_handle, kClosed);
        m_position = std::exchange(other.m_position, 0);
    }
    return *this;
}

bool NativeFile::open(const std::string &path, Mode mode)
{
    close();
    int flags = O_CLOEXEC | O_CREAT;
    switch (mode) {
    case Mode::ReadWrite:
        flags |= O_RDWR;
        break;
    case Mode::WriteTruncate:
        flags |= O_WRONLY | O_TRUNC;
        break;
    case Mode::Write:
        flags |= O_WRONLY;
        break;
    }
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return failed("open " + path);
    m_handle = fd;
    m_position = 0;
    return true;
}

void NativeFile::close()
{
    if (m_handle != kClosed) {
        ::close(fdOf(m_handle));
        m_handle = kClosed;
    }
    m_position = 0;
}

std::int64_t NativeFile::size() const
{
    struct stat st;
    if (::fstat(fdOf(m_handle), &st) != 0) {
        failed("size");
        return -1;
    }
    return std::int64_t(st.st_size);
}

std::int64_t NativeFile::readAt(std::uint64_t offset, char *data, std::size_t size) const
{
    while (true) {
        const ssize_t got = ::pread(fdOf(m_handle), data, size, off_t(offset));
        if (got >= 0)
            return got;
        if (errno != EINTR) {
            failed("read");
            return -1;
        }
    }
}

std::int64_t NativeFile::read(char *data, std::size_t size)
{
    const std::int64_t got = readAt(m_position, data, size);
    if (got > 0)
        m_position += std::uint64_t(got);
    return got;
}

bool NativeFile::writeAt(std::uint64_t offset, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fdOf(m_handle), data, size, off_t(offset));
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

bool NativeFile::truncate(std::uint64_t size)
{
    while (::ftruncate(fdOf(m_handle), off_t(size)) != 0) {
        if (errno != EINTR)
            return failed("truncate");
    }
    return true;
}

bool NativeFile::flushToDisk()
{
#if defined(__APPLE__)
    const int result = ::fsync(fdOf(m_handle));
#else
    const int result = ::fdatasync(fdOf(m_handle));
#endif
    return result == 0 || failed("flush");
}

NativeFile::LockResult NativeFile::tryLockExclusive()
{
    while (::flock(fdOf(m_handle), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK)
            return LockResult::Busy;
        failed("lock");
        return LockResult::Failed;
    }
    return LockResult::Locked;
}

bool NativeFile::isSameFileAs(const std::string &path) const
{
    struct stat held;
    struct stat current;
    return ::fstat(fdOf(m_handle), &held) == 0 && ::stat(path.c_str(), &current) == 0 && held.st_ino == current.st_ino
        && held.st_dev == current.st_dev;
}

namespace NativeFs {

bool exists(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool replace(const std::string &from, const std::string &to)
{
    return ::rename(from.c_str(), to.c_str()) == 0 || failed("rename " + from);
}

bool remove(const std::string &path)
{
    return ::unlink(path.c_str()) == 0 || failed("delete " + path);
}

std::string lastError()
{
    return std::string(t_lastError);
}

} // namespace NativeFs
