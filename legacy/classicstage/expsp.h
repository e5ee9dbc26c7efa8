// The extra-sprite groups: for a group number (the sprite under the pointer, in the sprite
// waits) the sprites to show with it, in the order they were added.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace classicstage {

class CExpSpTable {
 public:
  void Add(int32_t group, int32_t sprite) { groups_[group].push_back(sprite); }
  void Delete(int32_t group) { groups_.erase(group); }
  void Clear() { groups_.clear(); }
  const std::map<int32_t, std::vector<int32_t>>& Groups() const { return groups_; }
  // The group's length, 0 when absent.
  int32_t Count(int32_t group) const {
    const auto it = groups_.find(group);
    return it != groups_.end() ? int32_t(it->second.size()) : 0;
  }
  // The sprite at index, -1 when the group is absent or index is not below its length (an
  // index below 0 is past every length).
  int32_t At(int32_t group, int32_t index) const {
    const auto it = groups_.find(group);
    if (it == groups_.end() || uint32_t(index) >= it->second.size()) return -1;
    return it->second[uint32_t(index)];
  }

 private:
  std::map<int32_t, std::vector<int32_t>> groups_;
};

CExpSpTable& GetExpSp();

}  // namespace classicstage
