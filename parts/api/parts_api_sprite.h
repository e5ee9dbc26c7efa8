// What the sprite families of the PartsEngine library share (the functions that set and read the
// sprite of one state of a part): the state comes last, and the part's view is found or made
// before anything is touched.
//
// - A part number below 1 or a state outside 0..3 names no sprite: the function gives its neutral
//   result (false, 0, 0.0, out-arguments left alone) and changes nothing; no part is made.
// - Otherwise the part is made on first use and its view becomes a parts view (a view of another
//   kind is converted); a typed accessor then makes the state's sprite the function's kind,
//   replacing a sprite of another kind by a fresh one (getters too).
#pragma once

#include <cstdint>

#include "parts/core/ll_parts.h"
#include "parts/gui/gui_parts_view.h"

namespace partsapi {

// The parts view of part `number` for work on `state`; null for a number below 1, a state
// outside 0..3, or a part whose view cannot become a parts view.
partsengine::CGUIPartsView* StateView(int32_t number, int32_t state);

// The sprite of `state` of part `number` as the given kind (replaced first when it is of another
// kind); null where StateView is null.
template <class Kind>
Kind* StateSprite(int32_t number, int32_t state) {
  partsengine::CGUIPartsView* view = StateView(number, state);
  if (view == nullptr || view->GetParts() == nullptr) return nullptr;
  return view->GetParts()->GetSpriteAs<Kind>(uint32_t(state));
}

}  // namespace partsapi
