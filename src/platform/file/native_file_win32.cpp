#include "platform/file/native_file.h"
#include "platform/file/native_file_calls.h"

#include <string>

namespace {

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
    NativeFs::setLastError(what + ": " + message);
    return false;
}

HANDLE handleOf(FileLayer::Handle handle)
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

class Win32Layer final : public FileLayer
{
public:
    Handle open(const std::string &path, NativeFile::Mode mode) override
    {
        DWORD access = GENERIC_WRITE;
        DWORD disposition = OPEN_ALWAYS;
        if (mode == NativeFile::Mode::ReadWrite)
            access |= GENERIC_READ;
        if (mode == NativeFile::Mode::WriteTruncate)
            disposition = CREATE_ALWAYS;
        // Others may read, write, rename and delete, as on POSIX systems: the store keeps its own
        // lock file, and a box file is renamed over while readers may still hold it. Who may open
        // it at all comes from the folder's access list: the user's own application data.
        const HANDLE h = CreateFileW(widePath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            failed("open " + path);
            return kClosed;
        }
        return reinterpret_cast<Handle>(h);
    }

    void close(Handle file) override { CloseHandle(handleOf(file)); }

    std::int64_t size(Handle file) override
    {
        LARGE_INTEGER size;
        if (!GetFileSizeEx(handleOf(file), &size)) {
            failed("size");
            return -1;
        }
        return std::int64_t(size.QuadPart);
    }

    std::int64_t readAt(Handle file, std::uint64_t offset, char *data, std::size_t size) override
    {
        OVERLAPPED o = at(offset);
        DWORD got = 0;
        if (!ReadFile(handleOf(file), data, DWORD(size < kMaxChunk ? size : kMaxChunk), &got, &o)) {
            const DWORD code = GetLastError();
            if (code == ERROR_HANDLE_EOF)
                return 0;
            failed("read", code);
            return -1;
        }
        return std::int64_t(got);
    }

    bool writeAt(Handle file, std::uint64_t offset, const char *data, std::size_t size) override
    {
        while (size > 0) {
            OVERLAPPED o = at(offset);
            DWORD written = 0;
            if (!WriteFile(handleOf(file), data, DWORD(size < kMaxChunk ? size : kMaxChunk), &written, &o))
                return failed("write");
            if (written == 0)
                return failed("write", ERROR_WRITE_FAULT);
            data += written;
            size -= written;
            offset += written;
        }
        return true;
    }

    bool truncate(Handle file, std::uint64_t size) override
    {
        FILE_END_OF_FILE_INFO info{};
        info.EndOfFile.QuadPart = LONGLONG(size);
        return SetFileInformationByHandle(handleOf(file), FileEndOfFileInfo, &info, sizeof info) || failed("truncate");
    }

    bool flushToDisk(Handle file) override
    {
        return NativeCalls::table().flushFileBuffers(handleOf(file)) || failed("flush");
    }

    NativeFile::LockResult tryLockExclusive(Handle file) override
    {
        OVERLAPPED o = at(0);
        // One byte at offset 0 stands for the whole file; the lock file itself holds no data.
        if (LockFileEx(handleOf(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &o))
            return NativeFile::LockResult::Locked;
        const DWORD code = GetLastError();
        if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING)
            return NativeFile::LockResult::Busy;
        failed("lock", code);
        return NativeFile::LockResult::Failed;
    }

    bool isSameFileAs(Handle file, const std::string &path) override
    {
        BY_HANDLE_FILE_INFORMATION held;
        if (!GetFileInformationByHandle(handleOf(file), &held))
            return false;
        // A file deleted while open stays reachable by its name until its last handle closes.
        FILE_STANDARD_INFO standard{};
        if (GetFileInformationByHandleEx(handleOf(file), FileStandardInfo, &standard, sizeof standard)
            && standard.DeletePending)
            return false;
        const HANDLE other = CreateFileW(widePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (other == INVALID_HANDLE_VALUE)
            return false;
        BY_HANDLE_FILE_INFORMATION current;
        const bool ok = GetFileInformationByHandle(other, &current);
        CloseHandle(other);
        return ok && held.dwVolumeSerialNumber == current.dwVolumeSerialNumber
            && held.nFileIndexHigh == current.nFileIndexHigh && held.nFileIndexLow == current.nFileIndexLow;
    }

    bool exists(const std::string &path) override
    {
        return GetFileAttributesW(widePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    bool replace(const std::string &from, const std::string &to) override
    {
        // Write-through: returns only once the new name is on the disk.
        return NativeCalls::table().moveFileEx(widePath(from).c_str(), widePath(to).c_str(),
                                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
            || failed("rename " + from);
    }

    bool remove(const std::string &path) override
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

    // NTFS journals its names itself, and Windows offers no flush of a folder.
    bool syncFolder(const std::string &) override { return true; }

    // The user's application data folder already keeps other users out; what is created inside
    // it inherits that.
    bool makePrivateFolder(const std::string &path) override
    {
        // Parts that exist or cannot be made (a drive, a share) are passed over; the folder itself decides.
        const std::wstring wide = widePath(path);
        for (std::size_t end = wide.find_first_of(L"/\\", 1);; end = wide.find_first_of(L"/\\", end + 1)) {
            CreateDirectoryW(wide.substr(0, end).c_str(), nullptr);
            if (end == std::wstring::npos)
                break;
        }
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return failed("create folder " + path, attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_DIRECTORY);
        return true;
    }
};

} // namespace

namespace NativeCalls {

Table &table()
{
    static Table calls{&::FlushFileBuffers, &::MoveFileExW};
    return calls;
}

} // namespace NativeCalls

namespace NativeFs {

FileLayer &systemLayer()
{
    // Never destroyed: boxes still open when the process exits close their files after every
    // function-local static made later than their registry is gone.
    static Win32Layer *const layer = new Win32Layer;
    return *layer;
}

} // namespace NativeFs
