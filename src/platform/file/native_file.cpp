/*
 * Routes file operations to a FileLayer, the system's own unless setLayer() installed another. A
 * NativeFile picks its layer at open() and keeps that pointer beside the handle until close(), so
 * a later swap affects only new opens and the path functions. The read position lives here, not in
 * the layer, which is given explicit offsets. Error text is kept per thread.
 */
#include "platform/file/native_file.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

namespace {

// A plain buffer: boxes may still close while the process exits, after a thread_local string
// would already have been destroyed.
thread_local char t_lastError[512];

// Null selects systemLayer().
std::atomic<FileLayer *> g_layer{nullptr};

} // namespace

NativeFile::~NativeFile()
{
    close();
}

NativeFile::NativeFile(NativeFile &&other) noexcept
    : m_layer(std::exchange(other.m_layer, nullptr))
    , m_handle(std::exchange(other.m_handle, kClosed))
    , m_position(std::exchange(other.m_position, 0))
{
}

NativeFile &NativeFile::operator=(NativeFile &&other) noexcept
{
    // A self-move would otherwise close the file and lose its handle.
    if (this != &other) {
        close();
        m_layer = std::exchange(other.m_layer, nullptr);
        m_handle = std::exchange(other.m_handle, kClosed);
        m_position = std::exchange(other.m_position, 0);
    }
    return *this;
}

bool NativeFile::open(const std::string &path, Mode mode)
{
    // Closing first means a failed open leaves the object closed, not on its previous file.
    close();
    FileLayer &layer = NativeFs::layer();
    const FileLayer::Handle handle = layer.open(path, mode);
    if (handle == FileLayer::kClosed)
        return false;
    m_layer = &layer;
    m_handle = handle;
    m_position = 0;
    return true;
}

void NativeFile::close()
{
    if (m_handle != kClosed) {
        // The handle means something only to the layer that issued it, so the current layer() is
        // not asked here.
        m_layer->close(m_handle);
        m_handle = kClosed;
        m_layer = nullptr;
    }
    m_position = 0;
}

// Needs an open file, as do the other forwarding methods: m_layer is null while closed.
std::int64_t NativeFile::size() const
{
    return m_layer->size(m_handle);
}

std::int64_t NativeFile::readAt(std::uint64_t offset, char *data, std::size_t size) const
{
    return m_layer->readAt(m_handle, offset, data, size);
}

std::int64_t NativeFile::read(char *data, std::size_t size)
{
    const std::int64_t got = readAt(m_position, data, size);
    // End of file (0) and failure (-1) leave the position alone; a short read advances it by the
    // bytes received.
    if (got > 0)
        m_position += std::uint64_t(got);
    return got;
}

bool NativeFile::writeAt(std::uint64_t offset, const char *data, std::size_t size)
{
    return m_layer->writeAt(m_handle, offset, data, size);
}

bool NativeFile::truncate(std::uint64_t size)
{
    return m_layer->truncate(m_handle, size);
}

bool NativeFile::flushToDisk()
{
    return m_layer->flushToDisk(m_handle);
}

NativeFile::LockResult NativeFile::tryLockExclusive()
{
    return m_layer->tryLockExclusive(m_handle);
}

bool NativeFile::isSameFileAs(const std::string &path) const
{
    return m_layer->isSameFileAs(m_handle, path);
}

namespace NativeFs {

bool exists(const std::string &path)
{
    return layer().exists(path);
}

bool replace(const std::string &from, const std::string &to)
{
    return layer().replace(from, to);
}

bool remove(const std::string &path)
{
    return layer().remove(path);
}

bool syncFolder(const std::string &path)
{
    return layer().syncFolder(path);
}

bool makePrivateFolder(const std::string &path)
{
    return layer().makePrivateFolder(path);
}

std::string folderOf(const std::string &path)
{
    // Either separator counts on every system: "a/b" gives "a", "b" gives "." and "/b" gives "/".
    std::size_t end = path.find_last_of("/\\");
    if (end == std::string::npos)
        return ".";
    if (end == 0)
        return path.substr(0, 1); // the root
    return path.substr(0, end);
}

std::string lastError()
{
    return std::string(t_lastError);
}

void setLastError(const std::string &text)
{
    // Longer text is cut to 511 bytes, leaving room for the terminator that lastError() relies on.
    const std::size_t n = std::min(text.size(), sizeof t_lastError - 1);
    std::memcpy(t_lastError, text.data(), n);
    t_lastError[n] = '\0';
}

FileLayer *setLayer(FileLayer *layer)
{
    return g_layer.exchange(layer);
}

FileLayer &layer()
{
    // Loaded once, so the null test and the dereference see the same pointer even if setLayer()
    // runs between them.
    FileLayer *current = g_layer.load();
    return current ? *current : systemLayer();
}

} // namespace NativeFs
