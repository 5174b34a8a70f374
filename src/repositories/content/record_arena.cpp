#include "repositories/content/record_arena.h"

#include <QtGlobal>

#include <cstdint>
#include <cstdlib>
#include <new>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace {
constexpr std::size_t kBlockBytes = 2u * 1024 * 1024;
}

RecordArena *RecordArena::create(std::shared_ptr<const QByteArray> text)
{
    return new RecordArena(std::move(text));
}

RecordArena::~RecordArena()
{
    for (void *block : m_blocks)
        std::free(block);
}

void *RecordArena::allocate(std::size_t bytes, std::size_t alignment)
{
    auto aligned = [&](char *p) {
        const auto v = reinterpret_cast<std::uintptr_t>(p);
        return reinterpret_cast<char *>((v + alignment - 1) & ~(std::uintptr_t(alignment) - 1));
    };
    char *p = m_cursor ? aligned(m_cursor) : nullptr;
    if (!p || p + bytes > m_end) {
        const std::size_t size = bytes + alignment > kBlockBytes ? bytes + alignment : kBlockBytes;
        void *block = std::aligned_alloc(kBlockBytes, (size + kBlockBytes - 1) / kBlockBytes * kBlockBytes);
        if (!block)
            throw std::bad_alloc();
#ifdef Q_OS_LINUX
        madvise(block, size, MADV_HUGEPAGE);
#endif
        m_blocks.push_back(block);
        m_cursor = static_cast<char *>(block);
        m_end = m_cursor + size;
        p = aligned(m_cursor);
    }
    m_cursor = p + bytes;
    return p;
}
