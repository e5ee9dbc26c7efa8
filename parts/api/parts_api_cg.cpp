// PartsEngine functions 409 to 420: the CG sprite and the loop CG sprite of a part state.
#include <string>
#include <vector>

#include "foundation/common.h"
#include "parts/api/parts_api_common.h"
#include "parts/api/parts_api_sprite.h"
#include "parts/core/cg_sprite.h"
#include "parts/core/loop_cg_sprite.h"
#include "parts/gui/gui_component.h"

namespace partsapi {

// The state is only checked against its range, not used to pick the view: one view serves all
// states of a part, and callers pass the state on again. Valid states run from 0 to kStateCount -
// 1, so kStateCount itself is refused.
partsengine::CGUIPartsView* StateView(int32_t number, int32_t state) {
  if (number < 1 || state < 0 || state >= int32_t(partsengine::CLLParts::kStateCount)) {
    return nullptr;
  }
  partsengine::CGUIComponent* component = LookupPart(number);
  return component != nullptr ? component->GetPartsView() : nullptr;
}

// Takes plain numbers instead of argument slots; the handler of the same purpose in cg_family
// unpacks the slots and calls it. 0 is both a possible mode and the answer when there is no
// sprite.
int32_t Parts_GetPartsCGDeform(int32_t number, int32_t state) {
  partsengine::CCGSprite* sprite = StateSprite<partsengine::CCGSprite>(number, state);
  return sprite != nullptr ? int32_t(sprite->GetDeformMode()) : 0;
}

int32_t Parts_GetLoopCGTimeParCG(int32_t number, int32_t state) {
  partsengine::CLoopCGSprite* sprite = StateSprite<partsengine::CLoopCGSprite>(number, state);
  return sprite != nullptr ? sprite->GetTimePerCG() : 0;
}

// An empty string is returned when there is no view, so a caller that must tell this from an empty
// name has to ask StateView first, as GetPartsCGName does.
std::string GetPartsCGNameText(int32_t number, int32_t state) {
  partsengine::CGUIPartsView* view = StateView(number, state);
  return view != nullptr ? view->GetCGName(state) : std::string();
}

// The list stays empty when no loop CG sprite is found; the caller gets its own vector.
std::vector<std::string> GetLoopCGNameList(int32_t number, int32_t state) {
  std::vector<std::string> names;
  partsengine::CLoopCGSprite* sprite = StateSprite<partsengine::CLoopCGSprite>(number, state);
  if (sprite != nullptr) sprite->GetCGNameList(names);
  return names;
}

namespace cg_family {

using partsengine::CCGSprite;
using partsengine::CLoopCGSprite;

// Writes the four values of a surface area through the ref cells at args[first..first+3].
void WriteArea(const uint64_t* args, int first, const common::CRect& area) {
  // The order is x, y, width, height. Both callers pass first = 1, which fills slots 1 to 4 and
  // leaves slot 0 for the part and slot 5 for the state.
  WriteRefInt(ArgIntRef(args, first), area.x);
  WriteRefInt(ArgIntRef(args, first + 1), area.y);
  WriteRefInt(ArgIntRef(args, first + 2), area.width);
  WriteRefInt(ArgIntRef(args, first + 3), area.height);
}

// --- CG sprite --------------------------------------------------------------------------------

void SetPartsCG(uint64_t* args, uint64_t* result) {
  // Slots are part, name, number and state. The name is read first, and with a null name the
  // sprite is not looked up at all. The number goes on as unsigned, so -1 reaches the sprite as
  // 4294967295.
  std::string name;
  CCGSprite* sprite = nullptr;
  if (ArgString(args, 1, name)) sprite = StateSprite<CCGSprite>(ArgInt(args, 0), ArgInt(args, 3));
  ResultBool(result, sprite != nullptr && sprite->SetCG(name, uint32_t(ArgInt(args, 2))));
}

void GetPartsCGName(uint64_t* args, uint64_t*) {
  const int32_t state = ArgInt(args, 2);
  // The view is tested here although the helper tests it again: the helper returns an empty string
  // for a bad part or state, and writing that would wipe the script's text.
  if (StateView(ArgInt(args, 0), state) != nullptr) {
    WriteRefString(args, 1, GetPartsCGNameText(ArgInt(args, 0), state));
  }
}

void GetPartsCGDeform(uint64_t* args, uint64_t* result) {
  ResultInt(result, Parts_GetPartsCGDeform(ArgInt(args, 0), ArgInt(args, 1)));
}

// The sprite ignores an area with a negative value and stores any other, marking itself changed.
void SetPartsCGSurfaceArea(uint64_t* args, uint64_t* result) {
  // The result says that the sprite was found, not that the area was taken: a width of -1 is
  // ignored by the sprite, yet the script still gets true.
  CCGSprite* sprite = StateSprite<CCGSprite>(ArgInt(args, 0), ArgInt(args, 5));
  if (sprite != nullptr) {
    sprite->SetSurfaceArea(ArgInt(args, 1), ArgInt(args, 2), ArgInt(args, 3), ArgInt(args, 4));
  }
  ResultBool(result, sprite != nullptr);
}

// Without a sprite none of the four cells is written, and there is no result to show it, so the
// script's variables keep their earlier values.
void GetPartsCGSurfaceArea(uint64_t* args, uint64_t*) {
  if (CCGSprite* sprite = StateSprite<CCGSprite>(ArgInt(args, 0), ArgInt(args, 5))) {
    WriteArea(args, 1, sprite->GetSurfaceArea());
  }
}

// --- Loop CG sprite ---------------------------------------------------------------------------

void SetLoopCG(uint64_t* args, uint64_t* result) {
  // The state is in slot 5 here, after the three numbers in slots 2 to 4, whereas SetPartsCG has
  // it in slot 3. As there, a null name skips the sprite lookup and gives false.
  std::string name;
  CLoopCGSprite* sprite = nullptr;
  if (ArgString(args, 1, name)) {
    sprite = StateSprite<CLoopCGSprite>(ArgInt(args, 0), ArgInt(args, 5));
  }
  ResultBool(result, sprite != nullptr &&
                         sprite->SetCG(name, ArgInt(args, 2), ArgInt(args, 3), ArgInt(args, 4)));
}

// The loop CG's area has no negative check: the sprite stores any values that differ.
void SetLoopCGSurfaceArea(uint64_t* args, uint64_t* result) {
  CLoopCGSprite* sprite = StateSprite<CLoopCGSprite>(ArgInt(args, 0), ArgInt(args, 5));
  if (sprite != nullptr) {
    sprite->SetSurfaceArea(ArgInt(args, 1), ArgInt(args, 2), ArgInt(args, 3), ArgInt(args, 4));
  }
  ResultBool(result, sprite != nullptr);
}

// Uses the same slot layout as GetPartsCGSurfaceArea, but looks for the loop sprite: a state
// holding another kind of sprite is not read as one.
void GetLoopCGSurfaceArea(uint64_t* args, uint64_t*) {
  if (CLoopCGSprite* sprite = StateSprite<CLoopCGSprite>(ArgInt(args, 0), ArgInt(args, 5))) {
    WriteArea(args, 1, sprite->GetSurfaceArea());
  }
}

// The out-string comes first here, the part second.
void GetLoopCGName(uint64_t* args, uint64_t*) {
  if (CLoopCGSprite* sprite = StateSprite<CLoopCGSprite>(ArgInt(args, 1), ArgInt(args, 2))) {
    WriteRefString(args, 0, sprite->GetCGName());
  }
}

// 0 may be a real start number or mean that there is no loop CG sprite.
void GetLoopCGStartNumber(uint64_t* args, uint64_t* result) {
  CLoopCGSprite* sprite = StateSprite<CLoopCGSprite>(ArgInt(args, 0), ArgInt(args, 1));
  ResultInt(result, sprite != nullptr ? sprite->GetStartNumber() : 0);
}

void GetLoopCGNumofCG(uint64_t* args, uint64_t* result) {
  CLoopCGSprite* sprite = StateSprite<CLoopCGSprite>(ArgInt(args, 0), ArgInt(args, 1));
  ResultInt(result, sprite != nullptr ? sprite->GetCount() : 0);
}

// Goes through the plain-number helper, so script calls and direct callers of it get the same
// value and the same 0 for a missing sprite.
void GetLoopCGTimeParCG(uint64_t* args, uint64_t* result) {
  ResultInt(result, Parts_GetLoopCGTimeParCG(ArgInt(args, 0), ArgInt(args, 1)));
}

}  // namespace cg_family

// The entries are the slot handlers of cg_family. The two constants beginning with kParts_ also
// take those handlers, not the Parts_ helpers, whose plain-number parameters do not fit the table.
void AddCGSpriteFunctions(FunctionTable& table) {
  using namespace cg_family;
  table.Set(kSetPartsCG, SetPartsCG);
  table.Set(kGetPartsCGName, GetPartsCGName);
  table.Set(kParts_GetPartsCGDeform, GetPartsCGDeform);
  table.Set(kSetPartsCGSurfaceArea, SetPartsCGSurfaceArea);
  table.Set(kGetPartsCGSurfaceArea, GetPartsCGSurfaceArea);
  table.Set(kSetLoopCG, SetLoopCG);
  table.Set(kSetLoopCGSurfaceArea, SetLoopCGSurfaceArea);
  table.Set(kGetLoopCGSurfaceArea, GetLoopCGSurfaceArea);
  table.Set(kGetLoopCGName, GetLoopCGName);
  table.Set(kGetLoopCGStartNumber, GetLoopCGStartNumber);
  table.Set(kGetLoopCGNumofCG, GetLoopCGNumofCG);
  table.Set(kParts_GetLoopCGTimeParCG, GetLoopCGTimeParCG);
}

}  // namespace partsapi
