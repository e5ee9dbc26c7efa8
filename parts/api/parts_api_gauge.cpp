// PartsEngine functions 454 to 498: the gauge, numeral and detection sprites of a part state.
#include <string>
#include <vector>

#include "foundation/common.h"
#include "parts/api/parts_api_common.h"
#include "parts/api/parts_api_sprite.h"
#include "parts/core/detection_sprite.h"
#include "parts/core/gauge_sprite.h"
#include "parts/core/numeral_sprite.h"
#include "parts/core/text_decoration.h"

namespace partsapi {
namespace gauge_family {

using partsengine::CCGDetectionSprite;
using partsengine::CCharSpriteProperty;
using partsengine::CHGaugeSprite;
using partsengine::CNumeralSprite;
using partsengine::CRectangleDetectionSprite;
using partsengine::CVGaugeSprite;

// Reads the part number and the state from the two given slots and passes them to StateSprite. The
// slots are parameters because the layouts differ: the state usually follows the values, so
// SetGaugeRate finds it in slot 3 and SetGaugeSurfaceArea in slot 5, while GetGaugeCG has its part
// in slot 1. The result can be null, and callers test it before use.
template <class Kind>
Kind* KindOf(const uint64_t* args, int partSlot, int stateSlot) {
  return StateSprite<Kind>(ArgInt(args, partSlot), ArgInt(args, stateSlot));
}

// Writes the four values of a surface area through the ref cells at args[1..4].
void WriteSurfaceArea(const uint64_t* args, const common::CRect& area) {
  // The cells are filled in the order x, y, width, height. Callers keep the part in slot 0 and the
  // state in slot 5, so slots 1 to 4 belong to the area alone.
  WriteRefInt(ArgIntRef(args, 1), area.x);
  WriteRefInt(ArgIntRef(args, 2), area.y);
  WriteRefInt(ArgIntRef(args, 3), area.width);
  WriteRefInt(ArgIntRef(args, 4), area.height);
}

// --- Gauges (the same entries serve both kinds) -------------------------------------------------

template <class Gauge>
void SetGaugeCG(uint64_t* args, uint64_t* result) {
  std::string name;
  // The name is read first. When ArgString fails, the sprite is not looked up at all and the entry
  // answers false.
  Gauge* sprite = ArgString(args, 1, name) ? KindOf<Gauge>(args, 0, 2) : nullptr;
  // The answer is SetCG's own, so a sprite that was found can still give false. SetNumeralCG
  // differs: it answers true whenever its sprite exists.
  ResultBool(result, sprite != nullptr && sprite->SetCG(name));
}

// The out-string comes first, the part second.
template <class Gauge>
void GetGaugeCG(uint64_t* args, uint64_t*) {
  // Without a sprite nothing is written, so the script's string keeps its old content, and no
  // result tells the script so.
  if (Gauge* sprite = KindOf<Gauge>(args, 1, 2)) WriteRefString(args, 0, sprite->GetCGName());
}

// The sprite stores both values unless both equal the stored ones.
template <class Gauge>
void SetGaugeRate(uint64_t* args, uint64_t* result) {
  // The two rate values take slots 1 and 2, which puts the state in slot 3.
  Gauge* sprite = KindOf<Gauge>(args, 0, 3);
  if (sprite != nullptr) sprite->SetRate(ArgFloat(args, 1), ArgFloat(args, 2));
  // True means only that the sprite was found; it is also the answer when the stored values stay
  // as they were.
  ResultBool(result, sprite != nullptr);
}

// Takes plain numbers instead of argument cells, so that the script entry GetGaugeNumerator and
// the Parts_ functions at the end can share one lookup. A missing sprite reads as 0, just like a
// stored 0.
template <class Gauge>
float GaugeNumerator(int32_t number, int32_t state) {
  Gauge* sprite = StateSprite<Gauge>(number, state);
  return sprite != nullptr ? sprite->GetNumerator() : 0.0f;
}

// Gives 0 for a missing sprite, so a caller that divides by this value has to test it first.
template <class Gauge>
float GaugeDenominator(int32_t number, int32_t state) {
  Gauge* sprite = StateSprite<Gauge>(number, state);
  return sprite != nullptr ? sprite->GetDenominator() : 0.0f;
}

// Returns the name by value, so the caller's string does not depend on the sprite's lifetime. A
// missing sprite gives an empty string.
template <class Gauge>
std::string GaugeCGText(int32_t number, int32_t state) {
  Gauge* sprite = StateSprite<Gauge>(number, state);
  return sprite != nullptr ? sprite->GetCGName() : std::string();
}

// Writes a result in every case, unlike the getters with ref cells, which leave the cells alone
// when there is no sprite.
template <class Gauge>
void GetGaugeNumerator(uint64_t* args, uint64_t* result) {
  ResultFloat(result, GaugeNumerator<Gauge>(ArgInt(args, 0), ArgInt(args, 1)));
}

template <class Gauge>
void GetGaugeDenominator(uint64_t* args, uint64_t* result) {
  ResultFloat(result, GaugeDenominator<Gauge>(ArgInt(args, 0), ArgInt(args, 1)));
}

// Equality test, no negative check (the sprite's own rule).
template <class Gauge>
void SetGaugeSurfaceArea(uint64_t* args, uint64_t* result) {
  Gauge* sprite = KindOf<Gauge>(args, 0, 5);
  if (sprite != nullptr) {
    // The four area values fill slots 1 to 4, in the same order in which WriteSurfaceArea hands
    // them back.
    sprite->SetSurfaceArea(ArgInt(args, 1), ArgInt(args, 2), ArgInt(args, 3), ArgInt(args, 4));
  }
  // Reports that the sprite exists, not that the area changed.
  ResultBool(result, sprite != nullptr);
}

// Uses the slot layout of SetGaugeSurfaceArea, with ref cells in place of values. If the lookup
// fails, all four cells keep what they held.
template <class Gauge>
void GetGaugeSurfaceArea(uint64_t* args, uint64_t*) {
  if (Gauge* sprite = KindOf<Gauge>(args, 0, 5)) WriteSurfaceArea(args, sprite->GetSurfaceArea());
}

// --- Numeral ----------------------------------------------------------------------------------

CNumeralSprite* NumeralOf(const uint64_t* args, int stateSlot) {
  // Fixes the part to slot 0 and leaves only the state slot to the caller. GetNumeralCG cannot use
  // it, because its out-string takes slot 0 and moves the part to slot 1.
  return KindOf<CNumeralSprite>(args, 0, stateSlot);
}

void SetNumeralCG(uint64_t* args, uint64_t* result) {
  std::string name;
  // A name that cannot be read leaves the sprite null, so one null test below covers both
  // failures.
  CNumeralSprite* sprite = ArgString(args, 1, name) ? NumeralOf(args, 2) : nullptr;
  if (sprite != nullptr) sprite->SetCG(name);
  // SetCG's outcome does not reach the script here: true says that the name was read and the
  // sprite found.
  ResultBool(result, sprite != nullptr);
}

void GetNumeralCG(uint64_t* args, uint64_t*) {
  if (auto* sprite = KindOf<CNumeralSprite>(args, 1, 2)) WriteRefString(args, 0, sprite->GetCG());
}

// The twelve widths follow the name; the state is slot 14.
void SetNumeralCGWithWidthList(uint64_t* args, uint64_t* result) {
  std::string name;
  // Slot 0 is the part, slot 1 the name, slots 2 to 13 the widths and slot 14 the state.
  CNumeralSprite* sprite = ArgString(args, 1, name) ? NumeralOf(args, 14) : nullptr;
  if (sprite != nullptr) {
    std::vector<int32_t> widths;
    // The first pass reads slot 2 and the last, with i at 11, reads slot 13, just short of the
    // state in slot 14. The list therefore always holds twelve entries.
    for (int i = 0; i < 12; ++i) widths.push_back(ArgInt(args, 2 + i));
    sprite->SetCGAndWidthList(name, widths);
  }
  ResultBool(result, sprite != nullptr);
}

// There is no name argument, so the width cells start at slot 1 and the state sits in slot 13, one
// lower than in SetNumeralCGWithWidthList.
void GetNumeralWidthList(uint64_t* args, uint64_t*) {
  CNumeralSprite* sprite = NumeralOf(args, 13);
  if (sprite == nullptr) return;
  const std::vector<int32_t>& widths = sprite->GetCGNumberWidths();
  for (int i = 0; i < 12; ++i) {
    // The sprite's list may hold fewer than twelve widths, so the index is checked first. With ten
    // stored widths, slots 1 to 10 receive them and slots 11 and 12 receive 0.
    WriteRefInt(ArgIntRef(args, 1 + i), size_t(i) < widths.size() ? widths[size_t(i)] : 0);
  }
}

void SetNumeralFont(uint64_t* args, uint64_t*) {
  if (CNumeralSprite* sprite = NumeralOf(args, 11)) {
    // The constructor's order is not the slot order: it takes both weights together, so slot 10
    // comes right after slot 6 and the edge colour in slots 7 to 9 comes last. Passing the slots
    // straight through would mix up the edge weight and the edge colour.
    sprite->SetCharProperty(CCharSpriteProperty(
        ArgInt(args, 1), ArgInt(args, 2), ArgInt(args, 3), ArgInt(args, 4), ArgInt(args, 5),
        ArgFloat(args, 6), ArgFloat(args, 10), ArgInt(args, 7), ArgInt(args, 8), ArgInt(args, 9)));
  }
}

// Uses the same slots as SetNumeralFont, so a script can read a font and pass it back in the same
// argument order. Without a sprite none of the ten cells is written.
void GetNumeralFont(uint64_t* args, uint64_t*) {
  CNumeralSprite* sprite = NumeralOf(args, 11);
  if (sprite == nullptr) return;
  const CCharSpriteProperty& font = sprite->GetCharProperty();
  WriteRefInt(ArgIntRef(args, 1), font.type);
  WriteRefInt(ArgIntRef(args, 2), font.size);
  WriteRefInt(ArgIntRef(args, 3), font.color.r);
  WriteRefInt(ArgIntRef(args, 4), font.color.g);
  WriteRefInt(ArgIntRef(args, 5), font.color.b);
  // Slots 6 and 10 are float cells; the other eight hold integers.
  WriteRefFloat(ArgFloatRef(args, 6), font.weight);
  WriteRefInt(ArgIntRef(args, 7), font.edgeColor.r);
  WriteRefInt(ArgIntRef(args, 8), font.edgeColor.g);
  WriteRefInt(ArgIntRef(args, 9), font.edgeColor.b);
  WriteRefFloat(ArgFloatRef(args, 10), font.edgeWeight);
}

void SetNumeralFullWidth(uint64_t* args, uint64_t*) {
  if (CNumeralSprite* sprite = NumeralOf(args, 2)) sprite->SetFullWidth(ArgBool(args, 1));
}

// No value comes before the state here, so it moves up to slot 1. False can mean a cleared flag or
// a missing sprite.
void IsNumeralFullWidth(uint64_t* args, uint64_t* result) {
  CNumeralSprite* sprite = NumeralOf(args, 1);
  ResultBool(result, sprite != nullptr && sprite->IsFullWidth());
}

// Redraws even for the stored number.
void SetNumeralNumber(uint64_t* args, uint64_t* result) {
  CNumeralSprite* sprite = NumeralOf(args, 2);
  // The number is in slot 1 and the state in slot 2, a layout shared by the numeral setters that
  // take a single value.
  if (sprite != nullptr) sprite->SetNumber(ArgInt(args, 1));
  ResultBool(result, sprite != nullptr);
}

// Goes through the function shared with the debugger, so both see the same number, and 0 when
// there is no sprite.
void GetNumeralNumber(uint64_t* args, uint64_t* result) {
  ResultInt(result, Parts_GetNumeralNumber(ArgInt(args, 0), ArgInt(args, 1)));
}

void SetNumeralShowComma(uint64_t* args, uint64_t* result) {
  CNumeralSprite* sprite = NumeralOf(args, 2);
  if (sprite != nullptr) sprite->SetShowComma(ArgBool(args, 1));
  // True tells that a sprite was found, whichever way the flag was set.
  ResultBool(result, sprite != nullptr);
}

void IsNumeralShowComma(uint64_t* args, uint64_t* result) {
  ResultBool(result, Parts_IsNumeralShowComma(ArgInt(args, 0), ArgInt(args, 1)));
}

void SetNumeralSpace(uint64_t* args, uint64_t* result) {
  CNumeralSprite* sprite = NumeralOf(args, 2);
  if (sprite != nullptr) sprite->SetSpace(ArgInt(args, 1));
  ResultBool(result, sprite != nullptr);
}

// A result of 0 is ambiguous: it is the stored spacing or the sign of a missing sprite.
void GetNumeralSpace(uint64_t* args, uint64_t* result) {
  ResultInt(result, Parts_GetNumeralSpace(ArgInt(args, 0), ArgInt(args, 1)));
}

// A digit count below 1 is stored as 0.
void SetNumeralLength(uint64_t* args, uint64_t* result) {
  CNumeralSprite* sprite = NumeralOf(args, 2);
  if (sprite != nullptr) sprite->SetDigitCount(ArgInt(args, 1));
  ResultBool(result, sprite != nullptr);
}

void GetNumeralLength(uint64_t* args, uint64_t* result) {
  CNumeralSprite* sprite = NumeralOf(args, 1);
  // Since the sprite stores 0 for any count below 1, a 0 here may be such a count or a missing
  // sprite.
  ResultInt(result, sprite != nullptr ? sprite->GetDigitCount() : 0);
}

// This setter goes through the part's view, while the gauge and detection area setters call their
// sprite directly. The state is kept in a local because both the view lookup and SetNumeralParams
// need it.
void SetNumeralSurfaceArea(uint64_t* args, uint64_t* result) {
  const int32_t state = ArgInt(args, 5);
  partsengine::CGUIPartsView* view = StateView(ArgInt(args, 0), state);
  if (view != nullptr) {
    view->SetNumeralParams(ArgInt(args, 1), ArgInt(args, 2), ArgInt(args, 3), ArgInt(args, 4),
                           state);
  }
  // The answer depends on the view alone; whether the state holds a numeral sprite is not
  // reported.
  ResultBool(result, view != nullptr);
}

// Reads from the sprite itself although the setter goes through the view, so a state without a
// numeral sprite leaves the four cells untouched.
void GetNumeralSurfaceArea(uint64_t* args, uint64_t*) {
  if (CNumeralSprite* sprite = NumeralOf(args, 5)) WriteSurfaceArea(args, sprite->GetSurfaceArea());
}

// Types other than 0, 1 and 2 are ignored by the sprite.
void SetNumeralCGType(uint64_t* args, uint64_t*) {
  // There is no result, so a script learns of an ignored type only by reading it back with
  // GetNumeralCGType.
  if (CNumeralSprite* sprite = NumeralOf(args, 2)) sprite->SetCGType(ArgInt(args, 1));
}

void GetNumeralCGType(uint64_t* args, uint64_t* result) {
  ResultInt(result, Parts_GetNumeralCGType(ArgInt(args, 0), ArgInt(args, 1)));
}

void SetNumeralZeroPadding(uint64_t* args, uint64_t*) {
  if (CNumeralSprite* sprite = NumeralOf(args, 2)) sprite->SetZeroPadding(ArgBool(args, 1));
}

// Padding that is off and a sprite that is missing both read as false.
void IsNumeralZeroPadding(uint64_t* args, uint64_t* result) {
  CNumeralSprite* sprite = NumeralOf(args, 1);
  ResultBool(result, sprite != nullptr && sprite->IsZeroPadding());
}

// --- Detection --------------------------------------------------------------------------------

void SetRectangleDetectionSize(uint64_t* args, uint64_t* result) {
  // Two values stand between the part and the state, which puts the state in slot 3.
  auto* sprite = KindOf<CRectangleDetectionSprite>(args, 0, 3);
  if (sprite != nullptr) sprite->SetRectangle(ArgInt(args, 1), ArgInt(args, 2));
  ResultBool(result, sprite != nullptr);
}

void SetRectangleDetectionCorners(uint64_t* args, uint64_t*) {
  // The eight corner numbers fill slots 1 to 8 and the state follows in slot 9;
  // GetRectangleDetectionCorners uses the same layout.
  if (auto* sprite = KindOf<CRectangleDetectionSprite>(args, 0, 9)) {
    sprite->SetQuad(ArgInt(args, 1), ArgInt(args, 2), ArgInt(args, 3), ArgInt(args, 4),
                    ArgInt(args, 5), ArgInt(args, 6), ArgInt(args, 7), ArgInt(args, 8));
  }
}

void GetRectangleDetectionCorners(uint64_t* args, uint64_t*) {
  const int32_t state = ArgInt(args, 9);
  partsengine::CGUIPartsView* view = StateView(ArgInt(args, 0), state);
  int32_t corners[8] = {};
  // Both failures return before the first write, so the script gets either all eight numbers or
  // none. The view fills a local array first for that reason.
  if (view == nullptr || !view->GetDetectionRect(corners, state)) return;
  // Index 0 goes to slot 1 and index 7 to slot 8, which stops just before the state in slot 9.
  for (int i = 0; i < 8; ++i) WriteRefInt(ArgIntRef(args, 1 + i), corners[i]);
}

// Stored as given: neither check, and no changed flag (the sprite draws nothing).
void SetRectangleDetectionSurfaceArea(uint64_t* args, uint64_t* result) {
  auto* sprite = KindOf<CRectangleDetectionSprite>(args, 0, 5);
  if (sprite != nullptr) {
    sprite->SetSurfaceArea(ArgInt(args, 1), ArgInt(args, 2), ArgInt(args, 3), ArgInt(args, 4));
  }
  ResultBool(result, sprite != nullptr);
}

void GetRectangleDetectionSurfaceArea(uint64_t* args, uint64_t*) {
  if (auto* sprite = KindOf<CRectangleDetectionSprite>(args, 0, 5)) {
    WriteSurfaceArea(args, sprite->GetSurfaceArea());
  }
}

void SetCGDetectionCG(uint64_t* args, uint64_t* result) {
  std::string name;
  // The order is that of SetGaugeCG: no lookup without a readable name, and the final answer comes
  // from the sprite's SetCG.
  auto* sprite = ArgString(args, 1, name) ? KindOf<CCGDetectionSprite>(args, 0, 2) : nullptr;
  ResultBool(result, sprite != nullptr && sprite->SetCG(name));
}

// As in GetGaugeCG, the out-string holds slot 0, so the part is read from slot 1.
void GetCGDetectionCG(uint64_t* args, uint64_t*) {
  if (auto* sprite = KindOf<CCGDetectionSprite>(args, 1, 2)) {
    WriteRefString(args, 0, sprite->GetCGName());
  }
}

void SetCGDetectionSurfaceArea(uint64_t* args, uint64_t* result) {
  auto* sprite = KindOf<CCGDetectionSprite>(args, 0, 5);
  if (sprite != nullptr) {
    sprite->SetSurfaceArea(ArgInt(args, 1), ArgInt(args, 2), ArgInt(args, 3), ArgInt(args, 4));
  }
  // Tells whether the state has a CG detection sprite, and nothing about the area itself.
  ResultBool(result, sprite != nullptr);
}

void GetCGDetectionSurfaceArea(uint64_t* args, uint64_t*) {
  if (auto* sprite = KindOf<CCGDetectionSprite>(args, 0, 5)) {
    WriteSurfaceArea(args, sprite->GetSurfaceArea());
  }
}

}  // namespace gauge_family

// ---- shared with the debugger ----

float Parts_GetHGaugeNumerator(int32_t number, int32_t state) {
  return gauge_family::GaugeNumerator<partsengine::CHGaugeSprite>(number, state);
}
float Parts_GetHGaugeDenominator(int32_t number, int32_t state) {
  return gauge_family::GaugeDenominator<partsengine::CHGaugeSprite>(number, state);
}
float Parts_GetVGaugeNumerator(int32_t number, int32_t state) {
  return gauge_family::GaugeNumerator<partsengine::CVGaugeSprite>(number, state);
}
float Parts_GetVGaugeDenominator(int32_t number, int32_t state) {
  return gauge_family::GaugeDenominator<partsengine::CVGaugeSprite>(number, state);
}
std::string GetHGaugeCGText(int32_t number, int32_t state) {
  return gauge_family::GaugeCGText<partsengine::CHGaugeSprite>(number, state);
}
std::string GetVGaugeCGText(int32_t number, int32_t state) {
  return gauge_family::GaugeCGText<partsengine::CVGaugeSprite>(number, state);
}

// The script entry GetNumeralNumber calls this as well, so a change to the value for a missing
// sprite shows up in scripts too.
int32_t Parts_GetNumeralNumber(int32_t number, int32_t state) {
  auto* sprite = StateSprite<partsengine::CNumeralSprite>(number, state);
  return sprite != nullptr ? sprite->GetNumber() : 0;
}
bool Parts_IsNumeralShowComma(int32_t number, int32_t state) {
  auto* sprite = StateSprite<partsengine::CNumeralSprite>(number, state);
  return sprite != nullptr && sprite->IsShowComma();
}
int32_t Parts_GetNumeralSpace(int32_t number, int32_t state) {
  auto* sprite = StateSprite<partsengine::CNumeralSprite>(number, state);
  return sprite != nullptr ? sprite->GetSpace() : 0;
}
int32_t Parts_GetNumeralCGType(int32_t number, int32_t state) {
  auto* sprite = StateSprite<partsengine::CNumeralSprite>(number, state);
  return sprite != nullptr ? sprite->GetCGType() : 0;
}
// The index comes before the state in the parameter list; both are int32_t, so swapped arguments
// would still compile.
int32_t Parts_GetNumeralCGNumberWidth(int32_t number, int32_t index, int32_t state) {
  auto* sprite = StateSprite<partsengine::CNumeralSprite>(number, state);
  // A negative index has to be caught while it is signed, because the size_t cast below would turn
  // -1 into a huge value.
  if (sprite == nullptr || index < 0) return 0;
  const std::vector<int32_t>& widths = sprite->GetCGNumberWidths();
  // With twelve stored widths, index 11 gives the last one and index 12 gives 0.
  return size_t(index) < widths.size() ? widths[size_t(index)] : 0;
}
std::string GetNumeralCGNameText(int32_t number, int32_t state) {
  auto* sprite = StateSprite<partsengine::CNumeralSprite>(number, state);
  return sprite != nullptr ? sprite->GetCG() : std::string();
}
std::string GetCGDetectionCGNameText(int32_t number, int32_t state) {
  auto* sprite = StateSprite<partsengine::CCGDetectionSprite>(number, state);
  return sprite != nullptr ? sprite->GetCGName() : std::string();
}

// Binds each function id to its handler. Handlers share one signature and read their slots by
// fixed numbers, so the compiler cannot notice an id bound to the wrong handler; the arguments
// would simply be read from the wrong slots.
void AddGaugeSpriteFunctions(FunctionTable& table) {
  using namespace gauge_family;
  table.Set(kSetHGaugeCG, SetGaugeCG<CHGaugeSprite>);
  table.Set(kGetHGaugeCG, GetGaugeCG<CHGaugeSprite>);
  table.Set(kSetHGaugeRate, SetGaugeRate<CHGaugeSprite>);
  table.Set(kParts_GetHGaugeNumerator, GetGaugeNumerator<CHGaugeSprite>);
  table.Set(kParts_GetHGaugeDenominator, GetGaugeDenominator<CHGaugeSprite>);
  table.Set(kSetHGaugeSurfaceArea, SetGaugeSurfaceArea<CHGaugeSprite>);
  table.Set(kGetHGaugeSurfaceArea, GetGaugeSurfaceArea<CHGaugeSprite>);
  // The same seven templates are registered again for the vertical kind. The template argument
  // alone separates the two groups, so id and sprite class must be kept in step.
  table.Set(kSetVGaugeCG, SetGaugeCG<CVGaugeSprite>);
  table.Set(kGetVGaugeCG, GetGaugeCG<CVGaugeSprite>);
  table.Set(kSetVGaugeRate, SetGaugeRate<CVGaugeSprite>);
  table.Set(kParts_GetVGaugeNumerator, GetGaugeNumerator<CVGaugeSprite>);
  table.Set(kParts_GetVGaugeDenominator, GetGaugeDenominator<CVGaugeSprite>);
  table.Set(kSetVGaugeSurfaceArea, SetGaugeSurfaceArea<CVGaugeSprite>);
  table.Set(kGetVGaugeSurfaceArea, GetGaugeSurfaceArea<CVGaugeSprite>);
  table.Set(kSetNumeralCG, SetNumeralCG);
  table.Set(kGetNumeralCG, GetNumeralCG);
  table.Set(kSetNumeralCGWithWidthList, SetNumeralCGWithWidthList);
  table.Set(kGetNumeralWidthList, GetNumeralWidthList);
  table.Set(kSetNumeralFont, SetNumeralFont);
  table.Set(kGetNumeralFont, GetNumeralFont);
  table.Set(kSetNumeralFullWidth, SetNumeralFullWidth);
  table.Set(kIsNumeralFullWidth, IsNumeralFullWidth);
  table.Set(kSetNumeralNumber, SetNumeralNumber);
  // The kParts_ ids take the wrappers from gauge_family, since the Parts_ functions of similar
  // name have plain parameters and do not fit the table.
  table.Set(kParts_GetNumeralNumber, GetNumeralNumber);
  table.Set(kSetNumeralShowComma, SetNumeralShowComma);
  table.Set(kParts_IsNumeralShowComma, IsNumeralShowComma);
  table.Set(kSetNumeralSpace, SetNumeralSpace);
  table.Set(kParts_GetNumeralSpace, GetNumeralSpace);
  table.Set(kSetNumeralLength, SetNumeralLength);
  table.Set(kGetNumeralLength, GetNumeralLength);
  table.Set(kSetNumeralSurfaceArea, SetNumeralSurfaceArea);
  table.Set(kGetNumeralSurfaceArea, GetNumeralSurfaceArea);
  table.Set(kSetNumeralCGType, SetNumeralCGType);
  table.Set(kParts_GetNumeralCGType, GetNumeralCGType);
  table.Set(kSetNumeralZeroPadding, SetNumeralZeroPadding);
  table.Set(kIsNumeralZeroPadding, IsNumeralZeroPadding);
  // The handlers from here on accept only their own detection class: rectangle entries look up
  // CRectangleDetectionSprite, CG entries CCGDetectionSprite.
  table.Set(kSetRectangleDetectionSize, SetRectangleDetectionSize);
  table.Set(kSetRectangleDetectionCorners, SetRectangleDetectionCorners);
  table.Set(kGetRectangleDetectionCorners, GetRectangleDetectionCorners);
  table.Set(kSetRectangleDetectionSurfaceArea, SetRectangleDetectionSurfaceArea);
  table.Set(kGetRectangleDetectionSurfaceArea, GetRectangleDetectionSurfaceArea);
  table.Set(kSetCGDetectionCG, SetCGDetectionCG);
  table.Set(kGetCGDetectionCG, GetCGDetectionCG);
  table.Set(kSetCGDetectionSurfaceArea, SetCGDetectionSurfaceArea);
  table.Set(kGetCGDetectionSurfaceArea, GetCGDetectionSurfaceArea);
}

}  // namespace partsapi
