// The code address of every line of one source file, and the search from an address back to the
// line whose code contains it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace debugfile {

class CAddressMap {
 public:
  static constexpr uint32_t kNoCode = 0xFFFFFFFFu;

  virtual ~CAddressMap() = default;

  // `line_count` lines without code, and the bounds reset.
  void Reset(int32_t line_count);
  // Stores the address of a line in range and widens the bounds by it (kNoCode included, as the
  // file gives it).
  void Set(int32_t line, uint32_t address);

  // The line whose code contains the address: a line with code whose address is at most the
  // address, while the next line with code starts above it. The last line with code never
  // matches, since nothing marks where its code ends. -1 when no line matches.
  int32_t FindLine(uint32_t address) const;
  // The address of the line or, when it has no code, of the nearest line above it that has.
  bool GetCodeAddress(int32_t line, uint32_t* address) const;

  int32_t GetLineCount() const { return int32_t(lines_.size()); }
  uint32_t GetLowest() const { return lowest_; }
  uint32_t GetHighest() const { return highest_; }

 private:
  std::vector<uint32_t> lines_;
  uint32_t lowest_ = kNoCode;
  uint32_t highest_ = 0;
};

}  // namespace debugfile
