#include "repositories/content/record_arena.h"

#include "platform/file/memory_hints.h"

#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {
constexpr std::size_t kBlockBytes = 2u * 1024 * 1024;
constexpr std::size_t kSmallBlockBytes = 16u * 1024;
}

RecordArena *RecordArena::create(std::shared_ptr<const QByteArray> text)
{
    return new RecordArena(std::move(text));
}

RecordArena::~RecordArena()
{
    for (void *block : m_blocks)
        MemoryHints::freeAligned(block);
}

void *RecordArena::allocate(std::size_t bytes, std::size_t alignment)
{
    auto aligned = [&](char *p) {
        const auto v = reinterpret_cast<std::uintptr_t>(p);
        return reinterpret_cast<char *>((v + alignment - 1) & ~(std::uintptr_t(alignment) - 1));
    };
    char *p = m_cursor ? aligned(m_cursor) : nullptr;
    if (!p || p + bytes > m_end) {
        // Big lists take whole huge pages; a small first block serves small texts.
        const bool small = m_blocks.empty() && m_expected < kBlockBytes / 2;
        const std::size_t unit = small ? kSmallBlockBytes : kBlockBytes;
        const std::size_t wanted = std::max(bytes + alignment, small ? std::max(m_expected, unit) : unit);
        const std::size_t size = (wanted + unit - 1) / unit * unit;
        void *block = MemoryHints::allocateAligned(size, small ? alignof(std::max_align_t) : kBlockBytes);
        if (!block)
            throw std::bad_alloc();
        if (!small)
            MemoryHints::adviseHugePages(block, size);
        m_blocks.push_back(block);
        m_cursor = static_cast<char *>(block);
        m_end = m_cursor + size;
        p = aligned(m_cursor);
    }
    m_cursor = p + bytes;
    return p;
}
