// The flat sprite functions of the PartsEngine library (numbers 499 to 530): a part state plays a
// flat animation. Every function but 530 reaches the flat sprite of one state of one part (the
// state is switched to the flat kind on first use); a number below 1 or a state outside 0..3
// gives the neutral result, and a null out-reference or string handle is never written through.
//
// Of the flat sprite functions, 504, 505, 506 and 510 are also debugger queries: each is one plain
// function over 32-bit arguments (declared in parts_api_flat.h) that the script entry calls.
#include "parts/api/parts_api_flat.h"

#include <string>
#include <vector>

#include "parts/api/parts_api_common.h"
#include "parts/flat/flat_data.h"
#include "parts/flat/flat_engine.h"
#include "parts/flat/flat_layer_view.h"
#include "parts/flat/flat_records.h"
#include "parts/flat/flat_sprite.h"
#include "parts/flat/flat_view.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_parts_view.h"

namespace partsapi {

using partsengine::CFlatData;
using partsengine::CFlatLayerView;
using partsengine::CFlatSprite;
using partsengine::CGUIComponent;
using partsengine::CGUIPartsView;

namespace {

// The parts view of part `number`; null for a number below 1 or a part shown by a control.
CGUIPartsView* FlatPartsView(int32_t number) {
  // The part is made here if the number is new, so even a pure query through this path can add a
  // part to the scene. A part shown by a control exists but has no parts view, hence the second
  // null answer.
  CGUIComponent* c = LookupPart(number);
  return c != nullptr ? c->GetPartsView() : nullptr;
}

// The flat sprite of the state, made on first use; null for a state outside 0..3.
CFlatSprite* FlatOf(int32_t number, int32_t state) {
  // The state is not checked here: the view refuses one outside 0..3 by answering null. A null
  // from this function can therefore mean a bad number, a control or a bad state, and each caller
  // turns it into its own neutral result.
  CGUIPartsView* view = FlatPartsView(number);
  return view != nullptr ? view->GetFlatSprite(state) : nullptr;
}

// The loaded flat data of the sprite; null without a sprite or without a flat.
const CFlatData* FlatDataOf(CFlatSprite* sprite) {
  // A sprite can exist with no flat loaded, so callers that read the data need this second null
  // answer besides the sprite's own.
  return sprite != nullptr ? sprite->View().GetData() : nullptr;
}

// The name at `index` of a name list; false, leaving `out` alone, outside the list.
bool NameAt(const std::vector<std::string>& names, int32_t index, std::string& out) {
  // With three names, indexes 0 to 2 pass while -1 and 3 fail. The sign is tested before the cast
  // to size_t, which would turn -1 into a huge value.
  if (index < 0 || size_t(index) >= names.size()) return false;
  out = names[size_t(index)];
  return true;
}

}  // namespace

// ---- shared with the debugger ----

bool Parts_IsPartsFlatEnd(int32_t number, int32_t state) {
  // Anything that cannot play counts as ended, so a caller polling for the end is not left waiting
  // on a bad number, a bad state or an empty sprite.
  CFlatSprite* sprite = FlatOf(number, state);
  if (sprite == nullptr) return true;
  const CFlatLayerView* root = sprite->View().GetRootLayerView();
  const CFlatData* data = sprite->View().GetData();
  if (root == nullptr || data == nullptr) return true;
  // The test is for equality with the end frame: with EndFrame 59, frame 58 answers false and
  // frame 59 true. The frame comes from the root layer view itself, not through the sprite as in
  // function 506.
  const int32_t end = data->TimeLine != nullptr ? data->TimeLine->EndFrame : -1;
  return root->GetCurrentFrame() == end;
}

// Without a sprite this answers false while Parts_IsPartsFlatEnd answers true, so a part that
// cannot play reads as ended but not as stopped.
bool Parts_IsPartsFlatStop(int32_t number, int32_t state) {
  CFlatSprite* sprite = FlatOf(number, state);
  return sprite != nullptr && sprite->View().Stopped;
}

// Without a sprite the answer is 0, which a caller cannot tell from a flat standing on frame 0.
int32_t Parts_GetPartsFlatCurrentFrameNumber(int32_t number, int32_t state) {
  CFlatSprite* sprite = FlatOf(number, state);
  return sprite != nullptr ? sprite->GetCurrentFrame() : 0;
}

int32_t Parts_GetPartsFlatEndFrame(int32_t number, int32_t state) {
  CFlatSprite* sprite = FlatOf(number, state);
  // The root layer view is required as well as the data, the same two conditions
  // Parts_IsPartsFlatEnd sets before it compares frames. The -1 for a missing time line is also
  // the value that function compares against.
  if (sprite == nullptr || sprite->View().GetRootLayerView() == nullptr) return -1;
  const CFlatData* data = sprite->View().GetData();
  if (data == nullptr || data->TimeLine == nullptr) return -1;
  return data->TimeLine->EndFrame;
}

// Returns its own copy of the text, so the result does not depend on the sprite living on. The
// empty text stands both for no sprite and for a sprite whose stored name is empty.
std::string GetPartsFlatNameText(int32_t number, int32_t state) {
  CFlatSprite* sprite = FlatOf(number, state);
  return sprite != nullptr ? sprite->GetFlatName() : std::string();
}

namespace flat_family {

void SetPartsFlat(uint64_t* args, uint64_t* result) {
  std::string name;
  // The name is read first: when it cannot be read, the part is not looked up, so no part is made
  // and no state is switched to the flat kind.
  CFlatSprite* sprite =
      ArgString(args, 1, name) ? FlatOf(ArgInt(args, 0), ArgInt(args, 2)) : nullptr;
  // By the time the sprite judges the name, the state has already been switched to flat, so a
  // false result can still leave that change behind.
  ResultBool(result, sprite != nullptr && sprite->SetFlatName(name));
}

// 500: the stop flag is set only when the name was taken.
void SetPartsFlatAndStop(uint64_t* args, uint64_t* result) {
  std::string name;
  CFlatSprite* sprite =
      ArgString(args, 1, name) ? FlatOf(ArgInt(args, 0), ArgInt(args, 2)) : nullptr;
  const bool ok = sprite != nullptr && sprite->SetFlatName(name);
  // A refused name leaves the flag at its earlier value, so a playing sprite is not halted by a
  // failed call.
  if (ok) sprite->View().Stopped = true;
  ResultBool(result, ok);
}

// 501: a state outside 0..3 leaves the string as it was.
void GetPartsFlatName(uint64_t* args, uint64_t*) {
  const int32_t state = ArgInt(args, 2);
  // The state has to be tested here because GetPartsFlatNameText answers the empty text for a bad
  // state, which would then overwrite the caller's string. A number below 1 gets no such test and
  // does write the empty text.
  if (state < 0 || state > 3) return;
  WriteRefString(args, 0, GetPartsFlatNameText(ArgInt(args, 1), state));
}

// Shared body of 502 and 503. The result tells whether a flat sprite was reached, not whether the
// flag changed: stopping a stopped sprite still answers true.
void SetStopped(uint64_t* args, uint64_t* result, bool stopped) {
  CFlatSprite* sprite = FlatOf(ArgInt(args, 0), ArgInt(args, 1));
  if (sprite != nullptr) sprite->View().Stopped = stopped;
  ResultBool(result, sprite != nullptr);
}
void StopPartsFlat(uint64_t* args, uint64_t* result) {
  SetStopped(args, result, true);
}
// Only clears the flag; the frame is not touched, so going back to the start takes a separate call
// to 507.
void StartPartsFlat(uint64_t* args, uint64_t* result) {
  SetStopped(args, result, false);
}

void IsPartsFlatEnd(uint64_t* args, uint64_t* result) {
  ResultBool(result, Parts_IsPartsFlatEnd(ArgInt(args, 0), ArgInt(args, 1)));
}
void IsPartsFlatStop(uint64_t* args, uint64_t* result) {
  ResultBool(result, Parts_IsPartsFlatStop(ArgInt(args, 0), ArgInt(args, 1)));
}
void GetPartsFlatCurrentFrameNumber(uint64_t* args, uint64_t* result) {
  ResultInt(result, Parts_GetPartsFlatCurrentFrameNumber(ArgInt(args, 0), ArgInt(args, 1)));
}

// 507: rewinds and rebuilds the layers; the stop flag is left as it is.
void RewindPartsFlat(uint64_t* args, uint64_t* result) {
  // Rewinding goes through the parts view, which takes the state and decides the result itself, so
  // FlatOf is not used here.
  CGUIPartsView* view = FlatPartsView(ArgInt(args, 0));
  ResultBool(result, view != nullptr && view->RewindFlat(ArgInt(args, 1)));
}

void SetPartsFlatToEnd(uint64_t* args, uint64_t* result) {
  CGUIPartsView* view = FlatPartsView(ArgInt(args, 0));
  ResultBool(result, view != nullptr && view->SeekFlatToEnd(ArgInt(args, 1)));
}

// The frame is argument 1 and the state argument 2, unlike the calls without a value, where the
// state is argument 1.
void SetPartsFlatCurrentFrameNumber(uint64_t* args, uint64_t* result) {
  CFlatSprite* sprite = FlatOf(ArgInt(args, 0), ArgInt(args, 2));
  ResultBool(result, sprite != nullptr && sprite->SetCurrentFrame(ArgInt(args, 1)));
}

void GetPartsFlatEndFrame(uint64_t* args, uint64_t* result) {
  ResultInt(result, Parts_GetPartsFlatEndFrame(ArgInt(args, 0), ArgInt(args, 1)));
}

// This entry has no result: an unreadable label, a missing flat and an unknown label all end
// silently, with the playback position unchanged.
void JumpPartsFlatToLabel(uint64_t* args, uint64_t*) {
  std::string label;
  if (!ArgString(args, 1, label)) return;
  CFlatSprite* sprite = FlatOf(ArgInt(args, 0), ArgInt(args, 2));
  const CFlatData* data = FlatDataOf(sprite);
  if (data == nullptr) return;
  // The lookup answers -1 for a label the data does not have, and that must not reach Seek. The
  // sprite needs no null test of its own, since data was only found through it.
  const int32_t frame = data->FindScriptLabelFrame(label);
  if (frame != -1) sprite->View().Seek(frame);
}

// 512: the sprite ignores an area with a negative value; the call still succeeds.
void SetPartsFlatSurfaceArea(uint64_t* args, uint64_t* result) {
  CFlatSprite* sprite = FlatOf(ArgInt(args, 0), ArgInt(args, 5));
  if (sprite != nullptr) {
    sprite->SetSurfaceArea(ArgInt(args, 1), ArgInt(args, 2), ArgInt(args, 3), ArgInt(args, 4));
  }
  ResultBool(result, sprite != nullptr);
}

// Without a sprite the four references keep their old values, so a caller that must notice this
// has to preset them. The state comes after them, as argument 5, matching the layout of 512.
void GetPartsFlatSurfaceArea(uint64_t* args, uint64_t*) {
  CFlatSprite* sprite = FlatOf(ArgInt(args, 0), ArgInt(args, 5));
  if (sprite == nullptr) return;
  const auto& area = sprite->GetSurfaceArea();
  WriteRefInt(ArgIntRef(args, 1), area.x);
  WriteRefInt(ArgIntRef(args, 2), area.y);
  WriteRefInt(ArgIntRef(args, 3), area.width);
  WriteRefInt(ArgIntRef(args, 4), area.height);
}

// The name list is built anew on each call, and its size bounds the index of 515: a count of 4
// means indexes 0 to 3. Without a flat the list stays empty and the answer is 0.
void GetPartsFlatNumofCG(uint64_t* args, uint64_t* result) {
  const CFlatData* data = FlatDataOf(FlatOf(ArgInt(args, 0), ArgInt(args, 1)));
  std::vector<std::string> names;
  if (data != nullptr) data->GetImageNames(names);
  ResultInt(result, int32_t(names.size()));
}

// The output string is argument 0, which moves the number to 1, the index to 2 and the state to 3.
// A missing flat or an index outside the list leaves the string as it was, where 501 would write
// an empty text for a bad number.
void GetPartsFlatCGName(uint64_t* args, uint64_t*) {
  const CFlatData* data = FlatDataOf(FlatOf(ArgInt(args, 1), ArgInt(args, 3)));
  if (data == nullptr) return;
  std::vector<std::string> names;
  data->GetImageNames(names);
  std::string name;
  if (NameAt(names, ArgInt(args, 2), name)) WriteRefString(args, 0, name);
}

void AddPartsFlatCGPair(uint64_t* args, uint64_t*) {
  std::string name, replacement;
  // Both texts must be readable before the part is looked up, so a failed read neither adds half a
  // pair nor makes a part.
  if (!ArgString(args, 1, name) || !ArgString(args, 2, replacement)) return;
  if (CFlatSprite* sprite = FlatOf(ArgInt(args, 0), ArgInt(args, 3))) {
    sprite->AddCGPair(name, replacement);
  }
}

void GetPartsFlatCGPair(uint64_t* args, uint64_t*) {
  std::string name;
  if (!ArgString(args, 2, name)) return;
  if (CFlatSprite* sprite = FlatOf(ArgInt(args, 1), ArgInt(args, 3))) {
    // The pair is read from the sprite's proxy, while adding, removing and clearing go through the
    // sprite itself.
    WriteRefString(args, 0, sprite->Proxy().GetCGPair(name));
  }
}

void RemovePartsFlatCGPair(uint64_t* args, uint64_t*) {
  std::string name;
  if (!ArgString(args, 1, name)) return;
  if (CFlatSprite* sprite = FlatOf(ArgInt(args, 0), ArgInt(args, 2))) sprite->RemoveCGPair(name);
}

void ClearPartsFlatCGPair(uint64_t* args, uint64_t*) {
  if (CFlatSprite* sprite = FlatOf(ArgInt(args, 0), ArgInt(args, 1))) sprite->ClearCGPairs();
}

void GetPartsFlatNumofSound(uint64_t* args, uint64_t* result) {
  const CFlatData* data = FlatDataOf(FlatOf(ArgInt(args, 0), ArgInt(args, 1)));
  std::vector<std::string> names;
  if (data != nullptr) data->GetSoundNames(names);
  ResultInt(result, int32_t(names.size()));
}

// Same argument layout and same silent refusals as 515, over the list of sound names that 520
// counts.
void GetPartsFlatSoundName(uint64_t* args, uint64_t*) {
  const CFlatData* data = FlatDataOf(FlatOf(ArgInt(args, 1), ArgInt(args, 3)));
  if (data == nullptr) return;
  std::vector<std::string> names;
  data->GetSoundNames(names);
  std::string name;
  if (NameAt(names, ArgInt(args, 2), name)) WriteRefString(args, 0, name);
}

void AddPartsFlatSoundPair(uint64_t* args, uint64_t*) {
  std::string name, replacement;
  if (!ArgString(args, 1, name) || !ArgString(args, 2, replacement)) return;
  if (CFlatSprite* sprite = FlatOf(ArgInt(args, 0), ArgInt(args, 3))) {
    sprite->AddSoundPair(name, replacement);
  }
}

// 523: the sound replacement of the name ("" when none).
void GetPartsFlatSoundPair(uint64_t* args, uint64_t*) {
  std::string name;
  if (!ArgString(args, 2, name)) return;
  CGUIPartsView* view = FlatPartsView(ArgInt(args, 1));
  const int32_t state = ArgInt(args, 3);
  // GetFlatSprite is called for its check and its side effect: it refuses a bad state, which
  // leaves the caller's string alone, and switches the state to flat before the pair is read.
  if (view != nullptr && view->GetFlatSprite(state) != nullptr) {
    WriteRefString(args, 0, view->GetFlatSoundPair(name, state));
  }
}

void RemovePartsFlatSoundPair(uint64_t* args, uint64_t*) {
  std::string name;
  if (!ArgString(args, 1, name)) return;
  if (CFlatSprite* sprite = FlatOf(ArgInt(args, 0), ArgInt(args, 2))) {
    sprite->RemoveSoundPair(name);
  }
}

void ClearPartsFlatSoundPair(uint64_t* args, uint64_t*) {
  if (CFlatSprite* sprite = FlatOf(ArgInt(args, 0), ArgInt(args, 1))) sprite->ClearSoundPairs();
}

// 526: stored as given; time advances through the saturating conversion of the sprite.
void SetPartsFlatFPS(uint64_t* args, uint64_t*) {
  if (CFlatSprite* sprite = FlatOf(ArgInt(args, 0), ArgInt(args, 2))) {
    sprite->Proxy().SetSpeedFactor(ArgFloat(args, 1));
  }
}

void GetPartsFlatFPS(uint64_t* args, uint64_t* result) {
  CFlatSprite* sprite = FlatOf(ArgInt(args, 0), ArgInt(args, 1));
  // The neutral answer is a factor of 1.0, not 0. This is the value 526 stores in the proxy,
  // separate from the rate held in the flat data that 528 answers.
  ResultFloat(result, sprite != nullptr ? sprite->Proxy().GetSpeedFactor() : 1.0f);
}

void GetPartsFlatDataFPS(uint64_t* args, uint64_t* result) {
  const CFlatData* data = FlatDataOf(FlatOf(ArgInt(args, 0), ArgInt(args, 1)));
  ResultInt(result, data != nullptr ? int32_t(data->FPS) : 0);
}

// 529: the data's info text.
void GetPartsFlatDataInfo(uint64_t* args, uint64_t*) {
  // Here the output string is argument 1 and the number argument 0, the reverse of 501. Without a
  // sprite the string is left unchanged.
  if (CFlatSprite* sprite = FlatOf(ArgInt(args, 0), ArgInt(args, 2))) {
    WriteRefString(args, 1, sprite->GetDataName());
  }
}

void ExistsFlat(uint64_t* args, uint64_t* result) {
  std::string name;
  // Asks the flat engine directly, so no part is made and no state is switched. An unreadable name
  // answers false before the engine is asked.
  ResultBool(result, ArgString(args, 0, name) && Engine().GetFlatEngine().ExistsFlat(name));
}

}  // namespace flat_family

// One row for each number from 499 to 530. The four debugger queries are registered through their
// script wrappers, because a table entry takes the argument and result arrays rather than plain
// 32-bit arguments.
void AddFlatFunctions(FunctionTable& table) {
  using namespace flat_family;
  table.Set(kSetPartsFlat, SetPartsFlat);
  table.Set(kSetPartsFlatAndStop, SetPartsFlatAndStop);
  table.Set(kGetPartsFlatName, GetPartsFlatName);
  table.Set(kStopPartsFlat, StopPartsFlat);
  table.Set(kStartPartsFlat, StartPartsFlat);
  table.Set(kParts_IsPartsFlatEnd, IsPartsFlatEnd);
  table.Set(kParts_IsPartsFlatStop, IsPartsFlatStop);
  table.Set(kParts_GetPartsFlatCurrentFrameNumber, GetPartsFlatCurrentFrameNumber);
  table.Set(kRewindPartsFlat, RewindPartsFlat);
  table.Set(kSetPartsFlatToEnd, SetPartsFlatToEnd);
  table.Set(kSetPartsFlatCurrentFrameNumber, SetPartsFlatCurrentFrameNumber);
  table.Set(kParts_GetPartsFlatEndFrame, GetPartsFlatEndFrame);
  table.Set(kJumpPartsFlatToLabel, JumpPartsFlatToLabel);
  table.Set(kSetPartsFlatSurfaceArea, SetPartsFlatSurfaceArea);
  table.Set(kGetPartsFlatSurfaceArea, GetPartsFlatSurfaceArea);
  table.Set(kGetPartsFlatNumofCG, GetPartsFlatNumofCG);
  table.Set(kGetPartsFlatCGName, GetPartsFlatCGName);
  table.Set(kAddPartsFlatCGPair, AddPartsFlatCGPair);
  table.Set(kGetPartsFlatCGPair, GetPartsFlatCGPair);
  table.Set(kRemovePartsFlatCGPair, RemovePartsFlatCGPair);
  table.Set(kClearPartsFlatCGPair, ClearPartsFlatCGPair);
  table.Set(kGetPartsFlatNumofSound, GetPartsFlatNumofSound);
  table.Set(kGetPartsFlatSoundName, GetPartsFlatSoundName);
  table.Set(kAddPartsFlatSoundPair, AddPartsFlatSoundPair);
  table.Set(kGetPartsFlatSoundPair, GetPartsFlatSoundPair);
  table.Set(kRemovePartsFlatSoundPair, RemovePartsFlatSoundPair);
  table.Set(kClearPartsFlatSoundPair, ClearPartsFlatSoundPair);
  table.Set(kSetPartsFlatFPS, SetPartsFlatFPS);
  table.Set(kGetPartsFlatFPS, GetPartsFlatFPS);
  table.Set(kGetPartsFlatDataFPS, GetPartsFlatDataFPS);
  table.Set(kGetPartsFlatDataInfo, GetPartsFlatDataInfo);
  table.Set(kExistsFlat, ExistsFlat);
}

}  // namespace partsapi
