// The script's sprite lists and numeral sets as tables: the extra-sprite groups, the Z-key hide
// list, the numeral sets, and ChartPos. Showing and hiding the listed sprites is the waits' work.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "legacy/classicstage/expsp.h"

namespace classicstage {

// Sprite number to the shown state saved when the list's sprites were hidden.
class CZKeyHideList {
 public:
  void Add(int32_t sprite) { entries_[sprite] = false; }
  void Clear() { entries_.clear(); }
  std::map<int32_t, bool>& Entries() { return entries_; }

 private:
  std::map<int32_t, bool> entries_;
};

CZKeyHideList& GetZKeyHide();

struct NumeralSet {
  int32_t x = 0;
  int32_t y = 0;
  int32_t span = 0;
  std::array<int32_t, 10> digitCG = {};
};

using CNumeralTable = std::map<int32_t, NumeralSet>;
CNumeralTable& GetNumeralTable();

// a + (b - a) × (t - ta) / (tb - ta) in wrapping 32-bit arithmetic, a when tb = ta.
int32_t ChartPosition(int32_t a, int32_t b, int32_t ta, int32_t tb, int32_t t);

}  // namespace classicstage
