/*
 * Fills and empties the two halves of the set, bitmap and sorted list, keeping count_ equal to the
 * number of distinct offsets held.
 */
#include "vm/trace_address_set.h"

#include <algorithm>

namespace brelvm {

void CTraceAddressSet::Insert(uint32_t offset) {
  if (offset < kFlatLimit) {
    // Offset 130 lands in word 2, bit 2.
    const size_t word = offset / 64;
    if (word >= words_.size()) words_.resize(word + 1, 0);
    const uint64_t bit = uint64_t(1) << (offset % 64);
    if ((words_[word] & bit) != 0) return;
    words_[word] |= bit;
  } else {
    auto at = std::lower_bound(far_.begin(), far_.end(), offset);
    if (at != far_.end() && *at == offset) return;
    far_.insert(at, offset);
  }
  // Reached only for a new offset; duplicates have returned above.
  ++count_;
}

void CTraceAddressSet::Clear() {
  words_.clear();
  far_.clear();
  count_ = 0;
}

bool CTraceAddressSet::FarContains(uint32_t offset) const {
  return std::binary_search(far_.begin(), far_.end(), offset);
}

}  // namespace brelvm
