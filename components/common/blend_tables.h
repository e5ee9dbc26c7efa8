// The byte tables every pixel operation of Graph, PixelOpsSimd and PixelFx blends through:
// mul[a][b] = floor((2ab + 1) / 510) (a·b/255 rounded down after adding 1/510), screen[a][b] =
// 255 − mul[255 − a][255 − b], add[i] = min(i, 255) for i < 511, and the 17 soft-edge weights
// w[k] = 16k − 1 of the masked wipes.
#pragma once

#include <cstdint>
#include <memory>

namespace componentcommon {

// A 256 × 256 byte table in one 64 KB block, reached through a table of its 256 row addresses.
class CByteTable {
 public:
  static constexpr int32_t kRows = 256;
  static constexpr int32_t kColumns = 256;
  // False (and empty) when an allocation fails.
  bool Allocate() noexcept;
  void Free() noexcept;
  bool empty() const { return rows_ == nullptr; }
  const uint8_t* operator[](int32_t row) const { return rows_[row]; }
  uint8_t* row(int32_t row) { return rows_[row]; }

 private:
  std::unique_ptr<uint8_t[]> block_;
  std::unique_ptr<uint8_t*[]> rows_;
};

class CAddTable {
 public:
  static constexpr int32_t kSize = 511;
  bool Build() noexcept;
  void Free() noexcept { bytes_.reset(); }
  bool empty() const { return bytes_ == nullptr; }
  uint8_t operator[](int32_t i) const { return bytes_[i]; }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
};

// Fills `mul` by the formula (it must be allocated).
void FillMulTable(CByteTable& mul) noexcept;
// Fills `screen` from a filled `mul` (both allocated).
void FillScreenTable(CByteTable& screen, const CByteTable& mul) noexcept;

constexpr int32_t kEdgeWeightCount = 17;
// w[k] = 16k − 1: −1, 15, 31, …, 255.
void FillEdgeWeights(int32_t (&weights)[kEdgeWeightCount]) noexcept;

}  // namespace componentcommon
