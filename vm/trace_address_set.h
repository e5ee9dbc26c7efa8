// A set of code offsets that answers "is this one in it" with one bit test: a trace callback keeps
// one for the offsets it wants to see, and the VM's debug loop asks it before each instruction
// instead of calling out at every one.
//
// Offsets below kFlatLimit sit in a bitmap that grows to the highest of them (a script's code
// offsets are all far below it); any offset above goes into a short sorted list, so an odd
// offset costs no memory and is still found exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brelvm {

class CTraceAddressSet {
 public:
  // Offsets kept in the bitmap: at most 2 MiB of bits.
  static constexpr uint32_t kFlatLimit = 1u << 24;

  bool Contains(uint32_t offset) const {
    const size_t word = offset / 64;
    if (word < words_.size()) return (words_[word] >> (offset % 64) & 1) != 0;
    return !far_.empty() && FarContains(offset);
  }
  void Insert(uint32_t offset);
  void Clear();
  bool Empty() const { return count_ == 0; }

 private:
  bool FarContains(uint32_t offset) const;

  std::vector<uint64_t> words_;
  std::vector<uint32_t> far_;  // ascending, each at least kFlatLimit
  size_t count_ = 0;
};

}  // namespace brelvm
