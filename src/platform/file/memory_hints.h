#pragma once

// Memory requests whose form differs between systems, in plain C++.

#include <cstddef>

namespace MemoryHints {

// Asks for huge pages on a big buffer that is filled once; only a hint, ignored where unknown.
void adviseHugePages(void *data, std::size_t size);
// Memory aligned to alignment (a power of two); nullptr when none is left. Release with freeAligned.
void *allocateAligned(std::size_t size, std::size_t alignment);
void freeAligned(void *data);
// The range's contents are no longer needed: whole pages inside it go back to the system and read
// as zeros when touched again. Only a hint; ignored where unknown.
void discard(void *data, std::size_t size);

} // namespace MemoryHints
