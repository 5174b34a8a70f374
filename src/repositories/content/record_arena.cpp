#include "repositories/content/record_arena.h"

#include "platform/file/memory_hints.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

namespace {
constexpr std::size_t kBlockBytes = 2u * 1024 * 1024;
constexpr std::size_t kSmallBlockBytes = 16u * 1024;
constexpr std::size_t kHeaderBytes = 8;

std::size_t roundUp8(std::size_t n)
{
    return (n + 7) & ~std::size_t(7);
}
} // namespace

RecordArena::RecordArena(std::shared_ptr<const QByteArray> text) : m_text(std::move(text))
{
    // The records' size follows the text's, so a small text gets a small first block.
    m_expected = m_text ? std::size_t(m_text->size()) * 2 : 0;
}

RecordArena::~RecordArena()
{
    if (!m_blocks.empty())
        m_blocks.back().end = m_cursor;
    for (const Block &block : m_blocks) {
        // Records lie one after another, each behind the header that knows how to end it.
        for (char *p = block.begin; p < block.end;) {
            const Destroy destroy = *reinterpret_cast<Destroy *>(p);
            p += kHeaderBytes + roundUp8(destroy(p + kHeaderBytes));
        }
        MemoryHints::freeAligned(block.begin);
    }
}

void RecordArena::finish()
{
    if (m_cursor && m_limit > m_cursor)
        MemoryHints::discard(m_cursor, std::size_t(m_limit - m_cursor));
    m_limit = m_cursor; // a record made after this starts a new block
}

void *RecordArena::allocateRecord(std::size_t bytes, Destroy *&header)
{
    const std::size_t need = kHeaderBytes + roundUp8(bytes);
    if (!m_cursor || std::size_t(m_limit - m_cursor) < need) {
        // Big lists take whole huge pages; a small first block serves small texts.
        const bool small = m_blocks.empty() && m_expected < kBlockBytes / 2;
        const std::size_t unit = small ? kSmallBlockBytes : kBlockBytes;
        const std::size_t wanted = std::max(need, small ? std::max(m_expected, unit) : unit);
        const std::size_t size = (wanted + unit - 1) / unit * unit;
        m_blocks.reserve(m_blocks.size() + 1); // nothing can throw once the block is taken
        void *block = MemoryHints::allocateAligned(size, small ? alignof(std::max_align_t) : kBlockBytes);
        if (!block)
            throw std::bad_alloc();
        if (!small)
            MemoryHints::adviseHugePages(block, size);
        if (!m_blocks.empty())
            m_blocks.back().end = m_cursor;
        m_blocks.push_back(Block{static_cast<char *>(block), static_cast<char *>(block)});
        m_cursor = static_cast<char *>(block);
        m_limit = m_cursor + size;
    }
    header = reinterpret_cast<Destroy *>(m_cursor);
    void *slot = m_cursor + kHeaderBytes;
    m_cursor += need;
    return slot;
}
