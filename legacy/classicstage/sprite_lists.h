// The script's sprite lists and numeral sets as tables: the extra-sprite groups, the Z-key hide
// list, the numeral sets, and ChartPos. Showing and hiding the listed sprites is the waits' work.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace classicstage {

class CExpSpTable {
 public:
  void Clear() { groups_.clear(); }
  void Add(int32_t group, int32_t sprite) { groups_[group].push_back(sprite); }
  void Delete(int32_t group) { groups_.erase(group); }
  int32_t Count(int32_t group) const;
  // The sprite at index, -1 when the group is absent or index is not below its length.
  int32_t At(int32_t group, int32_t index) const;
  const std::map<int32_t, std::vector<int32_t>>& Groups() const { return groups_; }

 private:
  std::map<int32_t, std::vector<int32_t>> groups_;
};

CExpSpTable& GetExpSp();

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
