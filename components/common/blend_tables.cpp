// The blend tables.
#include "components/common/blend_tables.h"

#include <new>

namespace componentcommon {

// Builds the byte tables in memory owned by the table objects. Allocation must succeed first,
// because the fill functions write through row() unchecked, and the multiply table must be filled
// before the screen table derived from it.
bool CByteTable::Allocate() noexcept {
  if (!empty()) return true;
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kRows * kColumns]);
  std::unique_ptr<uint8_t*[]> rows(new (std::nothrow) uint8_t*[kRows]);
  // Members change only once both blocks exist, so a failure leaves the table empty.
  if (!block || !rows) return false;
  for (int32_t i = 0; i < kRows; ++i) rows[i] = block.get() + i * kColumns;
  block_ = std::move(block);
  rows_ = std::move(rows);
  return true;
}

void CByteTable::Free() noexcept {
  rows_.reset();
  block_.reset();
}

bool CAddTable::Build() noexcept {
  if (empty()) bytes_.reset(new (std::nothrow) uint8_t[kSize]);
  if (empty()) return false;
  for (int32_t i = 0; i < kSize; ++i) bytes_[i] = uint8_t(i < 255 ? i : 255);
  return true;
}

void FillMulTable(CByteTable& mul) noexcept {
  for (int32_t a = 0; a < 256; ++a) {
    uint8_t* row = mul.row(a);
    // For a = 1, b = 254 gives 509 / 510 = 0 and b = 255 gives 511 / 510 = 1.
    for (int32_t b = 0; b < 256; ++b) row[b] = uint8_t((2 * a * b + 1) / 510);
  }
}

void FillScreenTable(CByteTable& screen, const CByteTable& mul) noexcept {
  for (int32_t a = 0; a < 256; ++a) {
    uint8_t* row = screen.row(a);
    for (int32_t b = 0; b < 256; ++b) row[b] = uint8_t(255 - mul[255 - a][255 - b]);
  }
}

void FillEdgeWeights(int32_t (&weights)[kEdgeWeightCount]) noexcept {
  for (int32_t k = 0; k < kEdgeWeightCount; ++k) weights[k] = 16 * k - 1;
}

}  // namespace componentcommon
