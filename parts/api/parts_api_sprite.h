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
#include <string>
#include <vector>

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

// ---- Queries shared by script functions and the debugger ----
// Each reads the sprite of `state` of part `number` under the rules above (neutral result where
// no sprite is named). The text ones answer what the script function writes to its out-string.

int32_t Parts_GetPartsCGDeform(int32_t number, int32_t state);    // 411
int32_t Parts_GetLoopCGTimeParCG(int32_t number, int32_t state);  // 420
std::string GetPartsCGNameText(int32_t number, int32_t state);    // 410
// The CG names of the loop CG sprite of the state (empty without one).
std::vector<std::string> GetLoopCGNameList(int32_t number, int32_t state);
float Parts_GetHGaugeNumerator(int32_t number, int32_t state);    // 457
float Parts_GetHGaugeDenominator(int32_t number, int32_t state);  // 458
float Parts_GetVGaugeNumerator(int32_t number, int32_t state);    // 464
float Parts_GetVGaugeDenominator(int32_t number, int32_t state);  // 465
int32_t Parts_GetNumeralNumber(int32_t number, int32_t state);    // 477
bool Parts_IsNumeralShowComma(int32_t number, int32_t state);     // 479
int32_t Parts_GetNumeralSpace(int32_t number, int32_t state);     // 481
int32_t Parts_GetNumeralCGType(int32_t number, int32_t state);    // 487
// The width at `index` of the numeral sprite's per-digit width list; 0 out of range.
int32_t Parts_GetNumeralCGNumberWidth(int32_t number, int32_t index, int32_t state);
int32_t Parts_GetTextCharSpace(int32_t number, int32_t state);                  // 448
int32_t Parts_GetTextLineSpace(int32_t number, int32_t state);                  // 449
int32_t Parts_GetPartsConstructionProcessCount(int32_t number, int32_t state);  // 535
std::string GetHGaugeCGText(int32_t number, int32_t state);                     // 455
std::string GetVGaugeCGText(int32_t number, int32_t state);                     // 462
std::string GetNumeralCGNameText(int32_t number, int32_t state);                // 469
std::string GetCGDetectionCGNameText(int32_t number, int32_t state);            // 496

}  // namespace partsapi
