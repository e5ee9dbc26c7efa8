// PartsEngine functions 531 to 546: the construction, 3D layer and movie sprites of a part state,
// the part's state sounds and its hit test.
#include <string>

#include "foundation/common.h"
#include "parts/api/parts_api_common.h"
#include "parts/api/parts_api_sprite.h"
#include "parts/core/construction_process.h"
#include "parts/core/construction_sprite.h"
#include "parts/core/layer3d_sprite.h"
#include "parts/core/movie_sprite.h"
#include "parts/core/parts_utilities.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_view.h"
#include "vm/vm_interfaces.h"

namespace partsapi {

// An empty step list and a missing sprite both give 0, so a count of 0 does not prove that the
// state holds a construction.
int32_t Parts_GetPartsConstructionProcessCount(int32_t number, int32_t state) {
  auto* sprite = StateSprite<partsengine::CConstructionSprite>(number, state);
  return sprite != nullptr ? int32_t(sprite->GetProcessList().GetCount()) : 0;
}

namespace construction_family {

using partsengine::C3DLayerSprite;
using partsengine::CConstructionProcess;
using partsengine::CConstructionSprite;
using partsengine::CMovieSprite;

template <class Kind>
Kind* SpriteAt(const uint64_t* args, int partSlot, int stateSlot) {
  // The slots are parameters because the state is not at a fixed place: it is argument 1 in most
  // calls, but comes last, at 5 or 7, where the surface area or the movie settings stand between
  // it and the part number.
  return StateSprite<Kind>(ArgInt(args, partSlot), ArgInt(args, stateSlot));
}

// --- Construction -----------------------------------------------------------------------------

// The element counts the step exchange needs: ints 0..31 and 0..32, floats 0..1, strings 0..1.
constexpr uint32_t kAddIntCount = 32;
// One more than for adding, because the step index takes a place. Both directions carry 30 step
// values: adding puts 2 ints (part, state) before them, which makes 32, and reading puts 3 (part,
// state, index), which makes 33.
constexpr uint32_t kGetIntCount = 33;
constexpr uint32_t kFloatCount = 2;
constexpr uint32_t kStringCount = 2;

// The three arrays of 536 and 537; false when any is null or shorter than the exchange needs
// (the call then does nothing, reading and writing nothing past the arrays).
bool StepArrays(const uint64_t* args, uint32_t intCount, IVMArray*& ints, IVMArray*& floats,
                IVMArray*& strings) {
  // The three pointers are assigned before the check, so they may be null or point to short arrays
  // when the result is false. Callers must return then without using them. Longer arrays are
  // accepted and their extra elements are left alone.
  ints = ArgArray(args, 0);
  floats = ArgArray(args, 1);
  strings = ArgArray(args, 2);
  // The null tests stand first so that short-circuiting keeps GetNumof from being called through a
  // null pointer.
  return ints != nullptr && floats != nullptr && strings != nullptr &&
         ints->GetNumof() >= intCount && floats->GetNumof() >= kFloatCount &&
         strings->GetNumof() >= kStringCount;
}

// A cell that cannot be reached as an int gives no pointer and reads as 0, so one bad element does
// not stop the whole step from being read.
int32_t IntAt(IVMArray* array, int32_t index) {
  const int32_t* cell = array->GetIntPtr(index);
  return cell != nullptr ? *cell : 0;
}
float FloatAt(IVMArray* array, int32_t index) {
  const float* cell = array->GetFloatPtr(index);
  return cell != nullptr ? *cell : 0.0f;
}
// The text is copied into a std::string, so the result does not depend on the array afterwards.
// Both the string object and its bytes are tested, since building a std::string from a null
// pointer is undefined behaviour.
std::string StringAt(IVMArray* array, int32_t index) {
  IString* text = array->GetString(index);
  const char* bytes = text != nullptr ? text->GetText() : nullptr;
  return bytes != nullptr ? std::string(bytes) : std::string();
}

void ClearPartsConstructionProcess(uint64_t* args, uint64_t* result) {
  const int32_t state = ArgInt(args, 1);
  // The state is used twice: once to find the view, and again below to tell that view which
  // state's construction to clear.
  partsengine::CGUIPartsView* view = StateView(ArgInt(args, 0), state);
  ResultBool(result, view != nullptr && view->ClearConstruction(state));
}

// Adding steps does not call Build, so a caller appends its steps with AddPartsConstructionProcess
// and then makes this separate call. The result is false without a sprite or when Build fails.
void BuildPartsConstruction(uint64_t* args, uint64_t* result) {
  auto* sprite = SpriteAt<CConstructionSprite>(args, 0, 1);
  ResultBool(result, sprite != nullptr && sprite->Build());
}

// The sprite ignores an area with a negative value and stores any other, marking itself changed.
void SetPartsConstructionSurfaceArea(uint64_t* args, uint64_t* result) {
  auto* sprite = SpriteAt<CConstructionSprite>(args, 0, 5);
  if (sprite != nullptr) {
    sprite->SetSurfaceArea(ArgInt(args, 1), ArgInt(args, 2), ArgInt(args, 3), ArgInt(args, 4));
  }
  // The result only tells whether there is a sprite, not whether the area was taken: a width of -1
  // is ignored by the sprite and the call still answers true.
  ResultBool(result, sprite != nullptr);
}

void GetPartsConstructionSurfaceArea(uint64_t* args, uint64_t*) {
  // Without a sprite none of the four references is written, so the caller's variables keep their
  // earlier values. There is no result to report this.
  if (auto* sprite = SpriteAt<CConstructionSprite>(args, 0, 5)) {
    const common::CRect& area = sprite->GetSurfaceArea();
    WriteRefInt(ArgIntRef(args, 1), area.x);
    WriteRefInt(ArgIntRef(args, 2), area.y);
    WriteRefInt(ArgIntRef(args, 3), area.width);
    WriteRefInt(ArgIntRef(args, 4), area.height);
  }
}

void GetPartsConstructionProcessCount(uint64_t* args, uint64_t* result) {
  // Goes through the plain function so that callers from C++ and from the table get the same
  // count.
  ResultInt(result, Parts_GetPartsConstructionProcessCount(ArgInt(args, 0), ArgInt(args, 1)));
}

// ints: part, state, command, interpolation, source x y w h, destination x y x2 y2 w h,
// colour 1 r g b a, colour 2 r g b, character and line spacing, font type and size, font r g b,
// edge r g b, whole flag; floats: weight, edge weight; strings: text, CG name.
void AddPartsConstructionProcess(uint64_t* args, uint64_t*) {
  IVMArray *ints, *floats, *strings;
  // The lengths are checked once here for all the fixed indexes below; reading another int needs a
  // larger kAddIntCount as well.
  if (!StepArrays(args, kAddIntCount, ints, floats, strings)) return;
  auto* sprite = StateSprite<CConstructionSprite>(IntAt(ints, 0), IntAt(ints, 1));
  if (sprite == nullptr) return;
  // The step is filled completely as a local value before it is appended, so the list does not
  // hold a half-filled one.
  CConstructionProcess step;
  step.command = IntAt(ints, 2);
  step.interpolationType = IntAt(ints, 3);
  step.sourceRect = common::CRect(IntAt(ints, 4), IntAt(ints, 5), IntAt(ints, 6), IntAt(ints, 7));
  // The destination has six values, a second point x2, y2 besides the position and size, where the
  // source has four. None is derived from another here; all six are stored as given.
  step.destRect.x = IntAt(ints, 8);
  step.destRect.y = IntAt(ints, 9);
  step.destRect.x2 = IntAt(ints, 10);
  step.destRect.y2 = IntAt(ints, 11);
  step.destRect.width = IntAt(ints, 12);
  step.destRect.height = IntAt(ints, 13);
  // The values are matched to the members by position, red, green, blue and then alpha. The second
  // colour takes only three and has no alpha argument.
  step.color1 = {IntAt(ints, 14), IntAt(ints, 15), IntAt(ints, 16), IntAt(ints, 17)};
  step.color2 = {IntAt(ints, 18), IntAt(ints, 19), IntAt(ints, 20)};
  step.charSpace = IntAt(ints, 21);
  step.lineSpace = IntAt(ints, 22);
  step.charProperty.type = IntAt(ints, 23);
  step.charProperty.size = IntAt(ints, 24);
  step.charProperty.color =
      partsengine::MakeColor(IntAt(ints, 25), IntAt(ints, 26), IntAt(ints, 27));
  step.charProperty.weight = FloatAt(floats, 0);
  step.charProperty.edgeWeight = FloatAt(floats, 1);
  step.charProperty.edgeColor =
      partsengine::MakeColor(IntAt(ints, 28), IntAt(ints, 29), IntAt(ints, 30));
  step.text = StringAt(strings, 0);
  step.cgName = StringAt(strings, 1);
  // Any nonzero int sets the flag, and reading the step back gives 1: a 5 stored here returns as
  // 1.
  step.whole = IntAt(ints, 31) != 0;
  // The step goes to the end of the list, so the order of the calls is the order of the steps.
  sprite->GetProcessList().Append(step);
}

// ints 0..2: part, state, step index; the step goes to ints 3..32, floats 0..1, strings 0..1.
void GetPartsConstructionProcess(uint64_t* args, uint64_t*) {
  IVMArray *ints, *floats, *strings;
  if (!StepArrays(args, kGetIntCount, ints, floats, strings)) return;
  // Part, state and step index are read from the same int array that receives the answer. The
  // values are written from element 3 on, so these three inputs stay intact and the caller can
  // raise the index and call again.
  const int32_t state = IntAt(ints, 1);
  partsengine::CGUIPartsView* view = StateView(IntAt(ints, 0), state);
  CConstructionProcess step;
  // On a missing view or a step that cannot be fetched the function leaves before the first write,
  // so the arrays still hold their old contents and must not be read as a step.
  if (view == nullptr || !view->GetConstructionProcess(IntAt(ints, 2), step, state)) return;
  const partsengine::CCharSpriteProperty& font = step.charProperty;
  // The order must match the one in AddPartsConstructionProcess, as the two describe the same
  // step. Each value lies one place further on than there: the command is int 2 when adding and
  // int 3 here, the whole flag int 31 and int 32. Copying a step therefore means shifting the ints
  // by one.
  const int32_t values[30] = {step.command,
                              step.interpolationType,
                              step.sourceRect.x,
                              step.sourceRect.y,
                              step.sourceRect.width,
                              step.sourceRect.height,
                              step.destRect.x,
                              step.destRect.y,
                              step.destRect.x2,
                              step.destRect.y2,
                              step.destRect.width,
                              step.destRect.height,
                              step.color1.r,
                              step.color1.g,
                              step.color1.b,
                              step.color1.a,
                              step.color2.r,
                              step.color2.g,
                              step.color2.b,
                              step.charSpace,
                              step.lineSpace,
                              font.type,
                              font.size,
                              font.color.r,
                              font.color.g,
                              font.color.b,
                              font.edgeColor.r,
                              font.edgeColor.g,
                              font.edgeColor.b,
                              step.whole ? 1 : 0};
  // The first value goes to int 3 and the last, with i at 29, to int 32, the final element that
  // kGetIntCount guarantees.
  for (int32_t i = 0; i < 30; ++i) ints->SetInt(3 + i, values[i]);
  // Floats and strings have no leading inputs, so they use the same places as when adding and need
  // no shift.
  floats->SetFloat(0, font.weight);
  floats->SetFloat(1, font.edgeWeight);
  strings->SetString(0, step.text.c_str());
  strings->SetString(1, step.cgName.c_str());
}

// --- 3D layer ---------------------------------------------------------------------------------

void CreateParts3DLayer(uint64_t* args, uint64_t* result) {
  // False covers both a missing sprite and a failed Create, so the caller cannot tell the two
  // apart.
  auto* sprite = SpriteAt<C3DLayerSprite>(args, 0, 1);
  ResultBool(result, sprite != nullptr && sprite->Create());
}

void GetParts3DLayerEngine(uint64_t* args, uint64_t* result) {
  auto* sprite = SpriteAt<C3DLayerSprite>(args, 0, 1);
  // The sprite's index is passed on unchanged; 0 is the answer when there is no sprite.
  ResultInt(result, sprite != nullptr ? sprite->GetEngineIndex() : 0);
}

void ReleaseParts3DLayer(uint64_t* args, uint64_t* result) {
  auto* sprite = SpriteAt<C3DLayerSprite>(args, 0, 1);
  // Destroy is called on the sprite, and its answer becomes the result; without a sprite there is
  // nothing to release and the call gives false.
  ResultBool(result, sprite != nullptr && sprite->Destroy());
}

// --- Movie ------------------------------------------------------------------------------------

// The file name goes through the movie player's own checks.
void PlayPartsMovie(uint64_t* args, uint64_t* result) {
  std::string fileName;
  // The name is read first, so a call without a usable name does not look up a sprite at all. The
  // state is argument 7, after the five settings passed to Play.
  CMovieSprite* sprite =
      ArgString(args, 1, fileName) ? SpriteAt<CMovieSprite>(args, 0, 7) : nullptr;
  // The order of the tests is the order of the work: Play has to accept the file before Start is
  // called. If either fails the result is false.
  ResultBool(result, sprite != nullptr &&
                         sprite->Play(fileName, ArgInt(args, 2), ArgInt(args, 3), ArgInt(args, 4),
                                      ArgInt(args, 5), ArgInt(args, 6)) &&
                         sprite->Start());
}

void StopPartsMovie(uint64_t* args, uint64_t* result) {
  auto* sprite = SpriteAt<CMovieSprite>(args, 0, 1);
  // False means that there was no sprite or that Stop itself reported failure.
  ResultBool(result, sprite != nullptr && sprite->Stop());
}

// Plays the prepared movie again from its start; false without one.
void RestartPartsMovie(uint64_t* args, uint64_t* result) {
  auto* sprite = SpriteAt<CMovieSprite>(args, 0, 1);
  // Only Start is called, without a file name or settings, so this relies on an earlier successful
  // PlayPartsMovie.
  ResultBool(result, sprite != nullptr && sprite->Start());
}

// True for a sprite that never played; false without a part.
void IsPartsMovieEnd(uint64_t* args, uint64_t* result) {
  auto* sprite = SpriteAt<CMovieSprite>(args, 0, 1);
  // Since a missing part gives false, a loop that waits for true would not finish for a part that
  // does not exist.
  ResultBool(result, sprite != nullptr && sprite->IsEnd());
}

// --- Part sounds and the hit test ---------------------------------------------------------------

void PlayPartsSound(uint64_t* args, uint64_t*) {
  const int32_t state = ArgInt(args, 1);
  // Only states 2 and 3 have a sound to play here; for any other state the call returns before
  // looking up a view.
  if (state != 2 && state != 3) return;
  partsengine::CGUIPartsView* view = StateView(ArgInt(args, 0), state);
  if (view == nullptr) return;
  // State 2 plays the on-cursor sound and, after the test above, the other branch can only be
  // state 3, the key-down sound.
  if (state == 2) {
    view->PlayOnCursorSound();
  } else {
    view->PlayKeyDownSound();
  }
}

// The view keeps its kind: a button answers with its own hit test.
void IsPartsHit(uint64_t* args, uint64_t* result) {
  const int32_t number = ArgInt(args, 0);
  const int32_t state = ArgInt(args, 3);
  // The number and the state are tested before the lookup, so a number of 0 or a state of 4
  // answers false without touching any part.
  partsengine::CGUIComponent* component =
      number >= 1 && state >= 0 && state <= 3 ? LookupPart(number) : nullptr;
  // A component can be without a view, so this pointer is tested again before the hit test.
  partsengine::CGUIView* view = component != nullptr ? component->view() : nullptr;
  ResultBool(result, view != nullptr && view->HitTest(ArgInt(args, 1), ArgInt(args, 2), state));
}

}  // namespace construction_family

// These functions already have the table's signature of arguments and result, so they are entered
// directly, without the QueryEntry wrapper.
void AddConstructionSpriteFunctions(FunctionTable& table) {
  using namespace construction_family;
  table.Set(kClearPartsConstructionProcess, ClearPartsConstructionProcess);
  table.Set(kBuildPartsConstruction, BuildPartsConstruction);
  table.Set(kSetPartsConstructionSurfaceArea, SetPartsConstructionSurfaceArea);
  table.Set(kGetPartsConstructionSurfaceArea, GetPartsConstructionSurfaceArea);
  table.Set(kParts_GetPartsConstructionProcessCount, GetPartsConstructionProcessCount);
  table.Set(kAddPartsConstructionProcess, AddPartsConstructionProcess);
  table.Set(kGetPartsConstructionProcess, GetPartsConstructionProcess);
  table.Set(kCreateParts3DLayer, CreateParts3DLayer);
  table.Set(kGetParts3DLayerEngine, GetParts3DLayerEngine);
  table.Set(kReleaseParts3DLayer, ReleaseParts3DLayer);
  table.Set(kPlayPartsMovie, PlayPartsMovie);
  table.Set(kStopPartsMovie, StopPartsMovie);
  table.Set(kRestartPartsMovie, RestartPartsMovie);
  table.Set(kIsPartsMovieEnd, IsPartsMovieEnd);
  table.Set(kPlayPartsSound, PlayPartsSound);
  table.Set(kIsPartsHit, IsPartsHit);
}

}  // namespace partsapi
