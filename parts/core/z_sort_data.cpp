// The drawing-order key of a GUI component, refreshed from the component's total z and origin.
#include "parts/core/z_sort_data.h"

#include <algorithm>

#include "parts/core/gui_seam.h"
#include "parts/core/parts_helpers.h"
#include "parts/core/projection.h"

namespace partsengine {

void CZSortData::Update() {
  if (component == nullptr) return;
  // Script-set z values may be anywhere in the int range: the sum is clamped rather than
  // allowed to overflow.
  int64_t total = component->GetZ();
  const int32_t parentNumber = component->GetParentPartsNumber();
  int32_t parentTotal = 0;
  if (parentNumber > 0 && component->FindTotalZ(parentNumber, parentTotal)) total += parentTotal;
  z = ClampToInt32(total);

  float screenX = 0, screenY = 0;
  CPartsProjection::TransformPoint(screenX, screenY, component->GetWorldMatrix(),
                                   component->GetCurrentProjection(), 0, 0);
  y = SaturateToInt(screenY);
  x = SaturateToInt(screenX);
}

bool ZSortBefore(const CZSortData& a, const CZSortData& b) {
  if (a.z != b.z) return a.z < b.z;
  if (a.y != b.y) return a.y < b.y;
  return a.x < b.x;
}

}  // namespace partsengine
