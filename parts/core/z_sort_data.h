// The drawing-order key of a GUI component: its z (own plus its parent's total) and the screen
// position of its origin. The GUI draws components by ascending z, then y, then x.
#pragma once

#include <cstdint>

#include "foundation/recycled_memory.h"

namespace partsengine {

class IPartsComponent;

class CZSortData : public memory::RecycledMemory {
 public:
  explicit CZSortData(IPartsComponent* component = nullptr) : component(component) {}
  CZSortData(const CZSortData&) = default;
  CZSortData& operator=(const CZSortData&) = default;
  virtual ~CZSortData() = default;

  // Recomputes z, y and x from the component; leaves them alone without a component.
  void Update();

  int32_t z = 0;
  int32_t y = 0;
  int32_t x = 0;
  IPartsComponent* component;  // not owned
};

// The GUI's drawing order: true when a is drawn before b (ascending z, then y, then x).
bool ZSortBefore(const CZSortData& a, const CZSortData& b);

}  // namespace partsengine
