/*
 * Page-range hints go to madvise() after the range is shrunk inward to whole pages, and aligned
 * blocks come from the C heap.
 */
#include "platform/file/memory_hints.h"

#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>

namespace MemoryHints {

void adviseHugePages(void *data, std::size_t size)
{
#if defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHuge = 2 << 20;
    // Start rounds up, end down: 4 MiB at address 3 MiB leaves only 4 to 6 MiB.
    const std::uintptr_t begin = (std::uintptr_t(data) + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t end = (std::uintptr_t(data) + size) & ~(kHuge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), std::size_t(end - begin), MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

void *allocateAligned(std::size_t size, std::size_t alignment)
{
    // aligned_alloc wants a size that is a multiple of the alignment.
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void freeAligned(void *data)
{
    std::free(data);
}

void discard(void *data, std::size_t size)
{
    constexpr std::uintptr_t kPage = 4096;
    // Rounding inward spares neighbouring data on the edge pages, which would otherwise read back
    // as zeros.
    const std::uintptr_t begin = (std::uintptr_t(data) + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t end = (std::uintptr_t(data) + size) & ~(kPage - 1);
    // Without a whole page inside, the unsigned difference could wrap to a huge length.
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), std::size_t(end - begin), MADV_DONTNEED);
}

} // namespace MemoryHints
