#include "platform/file/memory_hints.h"

#include <malloc.h>

namespace MemoryHints {

// Large pages on Windows need a user right most accounts lack; the hint is dropped.
void adviseHugePages(void *, std::size_t)
{
}

void *allocateAligned(std::size_t size, std::size_t alignment)
{
    return _aligned_malloc(size, alignment);
}

void freeAligned(void *data)
{
    _aligned_free(data);
}

// Heap memory may not be reset page by page here; the hint is dropped.
void discard(void *, std::size_t)
{
}

} // namespace MemoryHints
