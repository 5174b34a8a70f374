#include "repositories/content/record_arena.h"

#include "platform/file/memory_hints.h"

#include <algorithm>
#include <cstddef>
#include <new>

namespace {
constexpr std::size_t kBlockBytes = 2u * 1024 * 1024;
constexpr std::size_t kSmallBlockBytes = 16u * 1024;

std::size_t roundUp8(std::size_t n)
{
    return (n + 7) & ~std::size_t(7);
}
} // namespace

RecordArena::RecordArena(std::shared_ptr<const QByteArray> text) : m_text(std::move(text))
{
    // The records' size follows the text's, so a small text gets small first blocks.
    m_expected = m_text ? std::size_t(m_text->size()) * 2 : 0;
    m_chains.reserve(4); // the record types of one list; chains never move while records are made
}

RecordArena::~RecordArena()
{
    for (Chain &chain : m_chains) {
        if (!chain.blocks.empty())
            chain.blocks.back().end = chain.cursor;
        for (const Block &block : chain.blocks) {
            for (char *p = block.begin; p < block.end; p += chain.stride)
                chain.destroy(p);
            MemoryHints::freeAligned(block.begin);
        }
    }
}

RecordArena::Chain &RecordArena::chainOf(Destroy destroy, std::size_t stride)
{
    if (m_last && m_last->destroy == destroy)
        return *m_last;
    for (Chain &chain : m_chains) {
        if (chain.destroy == destroy)
            return *(m_last = &chain);
    }
    if (m_chains.size() == m_chains.capacity()) {
        // Growing would move the chains; m_last is the only pointer into them.
        m_chains.reserve(m_chains.size() * 2);
    }
    m_chains.push_back(Chain{destroy, stride, {}});
    return *(m_last = &m_chains.back());
}

void RecordArena::grow(Chain &chain)
{
    // Big lists take whole huge pages; small first blocks serve small texts.
    const bool small = chain.blocks.empty() && m_expected < kBlockBytes / 2;
    const std::size_t unit = small ? kSmallBlockBytes : kBlockBytes;
    const std::size_t wanted = std::max(chain.stride, small ? std::max(m_expected / 4, unit) : unit);
    const std::size_t size = (wanted + unit - 1) / unit * unit;
    chain.blocks.reserve(chain.blocks.size() + 1); // nothing can throw once the block is taken
    void *block = MemoryHints::allocateAligned(size, small ? alignof(std::max_align_t) : kBlockBytes);
    if (!block)
        throw std::bad_alloc();
    if (!small)
        MemoryHints::adviseHugePages(block, size);
    if (!chain.blocks.empty())
        chain.blocks.back().end = chain.cursor;
    chain.blocks.push_back(Block{static_cast<char *>(block), static_cast<char *>(block)});
    chain.cursor = static_cast<char *>(block);
    chain.limit = chain.cursor + size;
}

void *RecordArena::allocate(Destroy destroy, std::size_t size)
{
    Chain &chain = chainOf(destroy, roundUp8(size));
    if (!chain.cursor || std::size_t(chain.limit - chain.cursor) < chain.stride)
        grow(chain);
    void *slot = chain.cursor;
    chain.cursor += chain.stride;
    return slot;
}

void RecordArena::unallocate(Destroy destroy)
{
    Chain &chain = chainOf(destroy, 0);
    chain.cursor -= chain.stride;
}

void RecordArena::finish()
{
    for (Chain &chain : m_chains) {
        if (chain.cursor && chain.limit > chain.cursor)
            MemoryHints::discard(chain.cursor, std::size_t(chain.limit - chain.cursor));
        chain.limit = chain.cursor; // a record made after this starts a new block
    }
}
