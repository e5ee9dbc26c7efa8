// Address space for large lists, laid in the system's transparent huge pages where it offers
// them: each whole 2 MB extent of such a block is one page-table entry instead of 512, so that a
// walk over a list of several megabytes misses the processor's address-translation cache far
// less often. What lies past the last whole extent is in ordinary pages; nothing is committed
// until it is touched.
#pragma once

#include <cstddef>

namespace platform {

// The extent the system's huge pages cover.
constexpr size_t kLargePageBytes = size_t(2) << 20;

// A block of `bytes` (a multiple of 4096) starting on a huge-page boundary, readable, writable
// and zero until written; null when the system has no room for it.
void* MapLargeBlock(size_t bytes);
// Gives back a block of MapLargeBlock with the same size.
void UnmapLargeBlock(void* block, size_t bytes);

}  // namespace platform
