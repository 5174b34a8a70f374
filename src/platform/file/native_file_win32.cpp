#include "platform/file/native_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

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

std::string toUtf8(const wchar_t *text, int length)
{
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), bytes, nullptr, nullptr);
    return out;
}

std::wstring widePath(const std::string &path)
{
    const int units = MultiByteToWideChar(CP_UTF8, 0, path.data(), int(path.size()), nullptr, 0);
    std::wstring out(std::size_t(units > 0 ? units : 0), L'\0');
    if (units > 0)
        MultiByteToWideChar(CP_UTF8, 0, path.data(), int(path.size()), out.data(), units);
    return out;
}

bool failed(const std::string &what, DWORD code = GetLastError())
{
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                            | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::string message = length ? toUtf8(text, int(length)) : "error " + std::to_string(code);
    if (text)
        LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    setLastError(what + ": " + message);
    return false;
}

HANDLE handleOf(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

OVERLAPPED at(std::uint64_t offset)
{
    OVERLAPPED o{};
    o.Offset = DWORD(offset & 0xFFFFFFFFu);
    o.OffsetHigh = DWORD(offset >> 32);
    return o;
}

// ReadFile and WriteFile take at most a DWORD of bytes per call.
constexpr std::size_t kMaxChunk = 1u << 30;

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
    DWORD access = GENERIC_WRITE;
    DWORD disposition = OPEN_ALWAYS;
    if (mode == Mode::ReadWrite)
        access |= GENERIC_READ;
    if (mode == Mode::WriteTruncate)
        disposition = CREATE_ALWAYS;
    // Others may read, write, rename and delete, as on POSIX systems: the store keeps its own
    // lock file, and a box file is renamed over while readers may still hold it.
    const HANDLE h = CreateFileW(widePath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return failed("open " + path);
    m_handle = reinterpret_cast<std::intptr_t>(h);
    m_position = 0;
    return true;
}

void NativeFile::close()
{
    if (m_handle != kClosed) {
        CloseHandle(handleOf(m_handle));
        m_handle = kClosed;
    }
    m_position = 0;
}

std::int64_t NativeFile::size() const
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handleOf(m_handle), &size)) {
        failed("size");
        return -1;
    }
    return std::int64_t(size.QuadPart);
}

std::int64_t NativeFile::readAt(std::uint64_t offset, char *data, std::size_t size) const
{
    OVERLAPPED o = at(offset);
    DWORD got = 0;
    if (!ReadFile(handleOf(m_handle), data, DWORD(size < kMaxChunk ? size : kMaxChunk), &got, &o)) {
        const DWORD code = GetLastError();
        if (code == ERROR_HANDLE_EOF)
            return 0;
        failed("read", code);
        return -1;
    }
    return std::int64_t(got);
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
        OVERLAPPED o = at(offset);
        DWORD written = 0;
        if (!WriteFile(handleOf(m_handle), data, DWORD(size < kMaxChunk ? size : kMaxChunk), &written, &o))
            return failed("write");
        if (written == 0)
            return failed("write", ERROR_WRITE_FAULT);
        data += written;
        size -= written;
        offset += written;
    }
    return true;
}

bool NativeFile::truncate(std::uint64_t size)
{
    FILE_END_OF_FILE_INFO info{};
    info.EndOfFile.QuadPart = LONGLONG(size);
    return SetFileInformationByHandle(handleOf(m_handle), FileEndOfFileInfo, &info, sizeof info) || failed("truncate");
}

bool NativeFile::flushToDisk()
{
    return FlushFileBuffers(handleOf(m_handle)) || failed("flush");
}

NativeFile::LockResult NativeFile::tryLockExclusive()
{
    OVERLAPPED o = at(0);
    // One byte at offset 0 stands for the whole file; the lock file itself holds no data.
    if (LockFileEx(handleOf(m_handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &o))
        return LockResult::Locked;
    const DWORD code = GetLastError();
    if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING)
        return LockResult::Busy;
    failed("lock", code);
    return LockResult::Failed;
}

bool NativeFile::isSameFileAs(const std::string &path) const
{
    BY_HANDLE_FILE_INFORMATION held;
    if (!GetFileInformationByHandle(handleOf(m_handle), &held))
        return false;
    // A file deleted while open stays reachable by its name until its last handle closes.
    FILE_STANDARD_INFO standard{};
    if (GetFileInformationByHandleEx(handleOf(m_handle), FileStandardInfo, &standard, sizeof standard)
        && standard.DeletePending)
        return false;
    const HANDLE other = CreateFileW(widePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (other == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION current;
    const bool ok = GetFileInformationByHandle(other, &current);
    CloseHandle(other);
    return ok && held.dwVolumeSerialNumber == current.dwVolumeSerialNumber && held.nFileIndexHigh == current.nFileIndexHigh
        && held.nFileIndexLow == current.nFileIndexLow;
}

namespace NativeFs {

bool exists(const std::string &path)
{
    return GetFileAttributesW(widePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool replace(const std::string &from, const std::string &to)
{
    return MoveFileExW(widePath(from).c_str(), widePath(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
        || failed("rename " + from);
}

bool remove(const std::string &path)
{
    const HANDLE h = CreateFileW(widePath(path).c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return failed("delete " + path);
    // POSIX semantics take the name away at once, even while others hold the file open, so a new
    // file can take its place (the store's lock file); older systems only delete at the last close.
    FILE_DISPOSITION_INFO_EX posix{};
    posix.Flags = FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS;
    // FileDispositionInfoEx (Windows 10 1709); not every SDK's headers name it.
    constexpr auto kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
    bool ok = SetFileInformationByHandle(h, kDispositionInfoEx, &posix, sizeof posix);
    if (!ok) {
        FILE_DISPOSITION_INFO classic{};
        classic.DeleteFile = TRUE;
        ok = SetFileInformationByHandle(h, FileDispositionInfo, &classic, sizeof classic);
    }
    const DWORD code = GetLastError();
    CloseHandle(h);
    return ok || failed("delete " + path, code);
}

std::string lastError()
{
    return std::string(t_lastError);
}

} // namespace NativeFs
