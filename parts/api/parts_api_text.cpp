// PartsEngine functions 421 to 453: the text sprite of a part state (text, layout switches,
// highlight ranges, and the text and ruby decorations).
#include <string>

#include "foundation/common.h"
#include "parts/api/parts_api_common.h"
#include "parts/api/parts_api_sprite.h"
#include "parts/core/text_decoration.h"
#include "parts/core/text_sprite.h"

namespace partsapi {

// Works on plain integers, so the script entry GetTextCharSpace below only unpacks its arguments.
// The lookup is not read-only: a state holding another kind of sprite is turned into a text sprite
// first, and the answer then comes from that new sprite.
int32_t Parts_GetTextCharSpace(int32_t number, int32_t state) {
  auto* sprite = StateSprite<partsengine::CTextSprite>(number, state);
  return sprite != nullptr ? sprite->GetCharSpace() : 0;
}

// Shares the lookup and its side effect with Parts_GetTextCharSpace. A 0 can mean either that no
// sprite is named or that the sprite's line spacing is 0.
int32_t Parts_GetTextLineSpace(int32_t number, int32_t state) {
  auto* sprite = StateSprite<partsengine::CTextSprite>(number, state);
  return sprite != nullptr ? sprite->GetLineSpace() : 0;
}

namespace text_family {

using partsengine::CCharSpriteProperty;
using partsengine::CTextSprite;

// The slots are indexes into args, not values. The state follows a function's own parameters, so
// its slot moves with their number: 1 for a plain getter, 2 after one value, 4 after a colour, 6
// after a highlight's five integers. A wrong slot still compiles and takes some other argument for
// the state.
CTextSprite* TextOf(const uint64_t* args, int partSlot, int stateSlot) {
  return StateSprite<CTextSprite>(ArgInt(args, partSlot), ArgInt(args, stateSlot));
}

// The ten font values of 438 and 450 from args[1..10]: type, size, r, g, b, weight, edge r, g, b,
// edge weight (the record clamps the colours).
CCharSpriteProperty FontFromArgs(const uint64_t* args) {
  // The record's constructor does not follow the script's order: the edge weight from args[10]
  // comes before the edge colour from args[7..9]. Slots 6 and 10 are read as floats, the other
  // eight as integers.
  return CCharSpriteProperty(ArgInt(args, 1), ArgInt(args, 2), ArgInt(args, 3), ArgInt(args, 4),
                             ArgInt(args, 5), ArgFloat(args, 6), ArgFloat(args, 10),
                             ArgInt(args, 7), ArgInt(args, 8), ArgInt(args, 9));
}

// Writes the ten font values through the ref cells at args[1..10], each non-null one.
void WriteFont(const uint64_t* args, const CCharSpriteProperty& font) {
  // The slots mirror FontFromArgs, so a script gets the values back in the order it passes them. A
  // change to one layout has to be made in the other too.
  WriteRefInt(ArgIntRef(args, 1), font.type);
  WriteRefInt(ArgIntRef(args, 2), font.size);
  WriteRefInt(ArgIntRef(args, 3), font.color.r);
  WriteRefInt(ArgIntRef(args, 4), font.color.g);
  WriteRefInt(ArgIntRef(args, 5), font.color.b);
  WriteRefFloat(ArgFloatRef(args, 6), font.weight);
  WriteRefInt(ArgIntRef(args, 7), font.edgeColor.r);
  WriteRefInt(ArgIntRef(args, 8), font.edgeColor.g);
  WriteRefInt(ArgIntRef(args, 9), font.edgeColor.b);
  WriteRefFloat(ArgFloatRef(args, 10), font.edgeWeight);
}

// --- Text ---------------------------------------------------------------------------------------

void SetPartsText(uint64_t* args, uint64_t* result) {
  // The string is read before the part is looked up. If ArgString fails, TextOf is not called, so
  // no part is made, no sprite is replaced and the result is false.
  std::string text;
  CTextSprite* sprite = ArgString(args, 1, text) ? TextOf(args, 0, 2) : nullptr;
  if (sprite != nullptr) sprite->SetText(text);
  ResultBool(result, sprite != nullptr);
}

// The out-string comes first, the part second.
void GetPartsText(uint64_t* args, uint64_t*) {
  // With the out-string in slot 0, the part moves to slot 1 and the state to slot 2. Without a
  // sprite the script's string is left as it was.
  if (CTextSprite* sprite = TextOf(args, 1, 2)) WriteRefString(args, 0, sprite->GetText());
}

// Follows the same order as SetPartsText, including the failed-string case, but hands the string
// to Layout instead of SetText.
void AddPartsText(uint64_t* args, uint64_t* result) {
  std::string text;
  CTextSprite* sprite = ArgString(args, 1, text) ? TextOf(args, 0, 2) : nullptr;
  if (sprite != nullptr) sprite->Layout(text);
  ResultBool(result, sprite != nullptr);
}

// The result says whether a text sprite was found, not whether there was a line to remove.
void DeletePartsTextTopLine(uint64_t* args, uint64_t* result) {
  CTextSprite* sprite = TextOf(args, 0, 1);
  if (sprite != nullptr) sprite->RemoveFirstLine();
  ResultBool(result, sprite != nullptr);
}

// The sprite ignores a negative value and leaves an unchanged area untouched.
void SetPartsTextSurfaceArea(uint64_t* args, uint64_t* result) {
  // Four integers fill slots 1 to 4, which puts the state in slot 5. The result is true whenever
  // the sprite exists, even if it ignored the values.
  CTextSprite* sprite = TextOf(args, 0, 5);
  if (sprite != nullptr) {
    sprite->SetSurfaceArea(ArgInt(args, 1), ArgInt(args, 2), ArgInt(args, 3), ArgInt(args, 4));
  }
  ResultBool(result, sprite != nullptr);
}

// Uses the slots of SetPartsTextSurfaceArea, with ref cells in place of the values. When no sprite
// is named, the four cells keep their contents.
void GetPartsTextSurfaceArea(uint64_t* args, uint64_t*) {
  if (CTextSprite* sprite = TextOf(args, 0, 5)) {
    const common::CRect& area = sprite->GetSurfaceArea();
    WriteRefInt(ArgIntRef(args, 1), area.x);
    WriteRefInt(ArgIntRef(args, 2), area.y);
    WriteRefInt(ArgIntRef(args, 3), area.width);
    WriteRefInt(ArgIntRef(args, 4), area.height);
  }
}

// --- Highlights -------------------------------------------------------------------------------

void SetPartsTextHighlight(uint64_t* args, uint64_t*) {
  // Takes five integers in slots 1 to 5 and the state in slot 6. There is no result, so a script
  // cannot tell from this call that the part or state was refused.
  if (CTextSprite* sprite = TextOf(args, 0, 6)) {
    sprite->SetHighlight(ArgInt(args, 1), ArgInt(args, 2), ArgInt(args, 3), ArgInt(args, 4),
                         ArgInt(args, 5));
  }
}

// Reads the same slots as SetPartsTextHighlight and differs only in the sprite method it calls, so
// the two argument layouts must stay in step.
void AddPartsTextHighlight(uint64_t* args, uint64_t*) {
  if (CTextSprite* sprite = TextOf(args, 0, 6)) {
    sprite->AddHighlight(ArgInt(args, 1), ArgInt(args, 2), ArgInt(args, 3), ArgInt(args, 4),
                         ArgInt(args, 5));
  }
}

void ClearPartsTextHighlight(uint64_t* args, uint64_t*) {
  if (CTextSprite* sprite = TextOf(args, 0, 1)) sprite->ClearHighlights();
}

// --- Layout switches ----------------------------------------------------------------------------

void SetPartsTextCountReturn(uint64_t* args, uint64_t*) {
  // What the script calls counting returns is the sprite's switch for showing line breaks.
  if (CTextSprite* sprite = TextOf(args, 0, 2)) sprite->SetShowLineBreaks(ArgBool(args, 1));
}

// The null test comes first and short-circuits, so a missing sprite answers false without being
// read.
void GetPartsTextCountReturn(uint64_t* args, uint64_t* result) {
  CTextSprite* sprite = TextOf(args, 0, 1);
  ResultBool(result, sprite != nullptr && sprite->GetShowLineBreaks());
}

// The script's show time is the sprite's time per character, not a time for the whole text.
void SetPartsTextShowTime(uint64_t* args, uint64_t*) {
  if (CTextSprite* sprite = TextOf(args, 0, 2)) sprite->SetTimePerChar(ArgInt(args, 1));
}

void GetPartsTextShowTime(uint64_t* args, uint64_t* result) {
  CTextSprite* sprite = TextOf(args, 0, 1);
  ResultInt(result, sprite != nullptr ? sprite->GetTimePerChar() : 0);
}

// The script's position number goes to the sprite as its alignment, with no range check here.
void SetPartsTextPos(uint64_t* args, uint64_t*) {
  if (CTextSprite* sprite = TextOf(args, 0, 2)) sprite->SetAlignment(ArgInt(args, 1));
}

void GetPartsTextPos(uint64_t* args, uint64_t* result) {
  CTextSprite* sprite = TextOf(args, 0, 1);
  ResultInt(result, sprite != nullptr ? sprite->GetAlignment() : 0);
}

void SetPartsTextTagEnable(uint64_t* args, uint64_t*) {
  if (CTextSprite* sprite = TextOf(args, 0, 2)) sprite->SetTagsEnabled(ArgBool(args, 1));
}

void GetPartsTextTagEnable(uint64_t* args, uint64_t* result) {
  CTextSprite* sprite = TextOf(args, 0, 1);
  ResultBool(result, sprite != nullptr && sprite->GetTagsEnabled());
}

// --- Text decoration ----------------------------------------------------------------------------

void SetPartsTextDecoration(uint64_t* args, uint64_t* result) {
  // Goes through the view rather than TextOf, because the view takes the ten values as one record.
  // They fill slots 1 to 10, so the state is in slot 11. The result is false when there is no view
  // and also when the view itself refuses the record.
  partsengine::CGUIPartsView* view = StateView(ArgInt(args, 0), ArgInt(args, 11));
  ResultBool(result,
             view != nullptr && view->SetTextProperty(FontFromArgs(args), ArgInt(args, 11)));
}

// The view fills a local record first, and the script's cells are written only if that succeeds.
// On failure they keep their old values instead of receiving the defaults of an unfilled record.
void GetPartsTextDecoration(uint64_t* args, uint64_t*) {
  const int32_t state = ArgInt(args, 11);
  partsengine::CGUIPartsView* view = StateView(ArgInt(args, 0), state);
  CCharSpriteProperty font;
  if (view != nullptr && view->GetTextProperty(font, state)) WriteFont(args, font);
}

// This and the other single-value setters below change one font property of the sprite directly.
// Their result reports only that the sprite was found, not that the value was accepted or differed
// from the old one.
void SetPartsTextFontType(uint64_t* args, uint64_t* result) {
  CTextSprite* sprite = TextOf(args, 0, 2);
  if (sprite != nullptr) sprite->SetFontType(ArgInt(args, 1));
  ResultBool(result, sprite != nullptr);
}

void SetPartsTextFontSize(uint64_t* args, uint64_t* result) {
  CTextSprite* sprite = TextOf(args, 0, 2);
  if (sprite != nullptr) sprite->SetFontSize(ArgInt(args, 1));
  ResultBool(result, sprite != nullptr);
}

// The sprite clamps each component to 0..255.
void SetPartsTextFontColor(uint64_t* args, uint64_t* result) {
  // The three components take slots 1 to 3, so the state is in slot 4 here and in
  // SetPartsTextEdgeColor.
  CTextSprite* sprite = TextOf(args, 0, 4);
  if (sprite != nullptr) sprite->SetFontColor(ArgInt(args, 1), ArgInt(args, 2), ArgInt(args, 3));
  ResultBool(result, sprite != nullptr);
}

void SetPartsTextFontWeight(uint64_t* args, uint64_t* result) {
  CTextSprite* sprite = TextOf(args, 0, 2);
  // Weights are floats, so this slot must be read with ArgFloat, as in the ten-value record.
  if (sprite != nullptr) sprite->SetFontWeight(ArgFloat(args, 1));
  ResultBool(result, sprite != nullptr);
}

void SetPartsTextEdgeColor(uint64_t* args, uint64_t* result) {
  CTextSprite* sprite = TextOf(args, 0, 4);
  if (sprite != nullptr) sprite->SetEdgeColor(ArgInt(args, 1), ArgInt(args, 2), ArgInt(args, 3));
  ResultBool(result, sprite != nullptr);
}

void SetPartsTextEdgeWeight(uint64_t* args, uint64_t* result) {
  CTextSprite* sprite = TextOf(args, 0, 2);
  if (sprite != nullptr) sprite->SetEdgeWeight(ArgFloat(args, 1));
  ResultBool(result, sprite != nullptr);
}

void SetTextCharSpace(uint64_t* args, uint64_t* result) {
  CTextSprite* sprite = TextOf(args, 0, 2);
  if (sprite != nullptr) sprite->SetCharSpace(ArgInt(args, 1));
  ResultBool(result, sprite != nullptr);
}

void SetTextLineSpace(uint64_t* args, uint64_t* result) {
  CTextSprite* sprite = TextOf(args, 0, 2);
  if (sprite != nullptr) sprite->SetLineSpace(ArgInt(args, 1));
  ResultBool(result, sprite != nullptr);
}

// Delegates to the shared query, so a script and the other callers of that query get the same
// answer.
void GetTextCharSpace(uint64_t* args, uint64_t* result) {
  ResultInt(result, Parts_GetTextCharSpace(ArgInt(args, 0), ArgInt(args, 1)));
}

void GetTextLineSpace(uint64_t* args, uint64_t* result) {
  ResultInt(result, Parts_GetTextLineSpace(ArgInt(args, 0), ArgInt(args, 1)));
}

// --- Ruby decoration ----------------------------------------------------------------------------

void SetPartsRubyDecoration(uint64_t* args, uint64_t*) {
  // Same slots as SetPartsTextDecoration, but applied to the view's second text property. This
  // function has no result, so a refusal goes unreported.
  const int32_t state = ArgInt(args, 11);
  if (partsengine::CGUIPartsView* view = StateView(ArgInt(args, 0), state)) {
    view->SetTextSecondProperty(FontFromArgs(args), state);
  }
}

// Writes the refs only when all ten cells exist.
void GetPartsRubyDecoration(uint64_t* args, uint64_t*) {
  // The cells are checked before StateView runs, so a missing one leaves the part and its view
  // untouched too. WriteFont alone would skip just the null cell and fill the other nine. Slots 6
  // and 10 are tested as float cells because they carry the two weights.
  for (int i = 1; i <= 10; ++i) {
    const bool present =
        (i == 6 || i == 10) ? ArgFloatRef(args, i) != nullptr : ArgIntRef(args, i) != nullptr;
    if (!present) return;
  }
  const int32_t state = ArgInt(args, 11);
  partsengine::CGUIPartsView* view = StateView(ArgInt(args, 0), state);
  CCharSpriteProperty font;
  if (view != nullptr && view->GetTextSecondProperty(font, state)) WriteFont(args, font);
}

void SetRubyCharSpace(uint64_t* args, uint64_t*) {
  if (CTextSprite* sprite = TextOf(args, 0, 2)) sprite->SetRubyCharSpace(ArgInt(args, 1));
}

void GetRubyCharSpace(uint64_t* args, uint64_t* result) {
  CTextSprite* sprite = TextOf(args, 0, 1);
  ResultInt(result, sprite != nullptr ? sprite->GetRubyCharSpace() : 0);
}

}  // namespace text_family

// Every handler has the same signature, so the compiler cannot notice one registered under the
// wrong number. The pairing of constant and handler on each row has to be checked by eye.
void AddTextSpriteFunctions(FunctionTable& table) {
  using namespace text_family;
  table.Set(kSetPartsText, SetPartsText);
  table.Set(kGetPartsText, GetPartsText);
  table.Set(kAddPartsText, AddPartsText);
  table.Set(kDeletePartsTextTopLine, DeletePartsTextTopLine);
  table.Set(kSetPartsTextSurfaceArea, SetPartsTextSurfaceArea);
  table.Set(kGetPartsTextSurfaceArea, GetPartsTextSurfaceArea);
  table.Set(kSetPartsTextHighlight, SetPartsTextHighlight);
  table.Set(kAddPartsTextHighlight, AddPartsTextHighlight);
  table.Set(kClearPartsTextHighlight, ClearPartsTextHighlight);
  table.Set(kSetPartsTextCountReturn, SetPartsTextCountReturn);
  table.Set(kGetPartsTextCountReturn, GetPartsTextCountReturn);
  table.Set(kSetPartsTextShowTime, SetPartsTextShowTime);
  table.Set(kGetPartsTextShowTime, GetPartsTextShowTime);
  table.Set(kSetPartsTextPos, SetPartsTextPos);
  table.Set(kGetPartsTextPos, GetPartsTextPos);
  table.Set(kSetPartsTextTagEnable, SetPartsTextTagEnable);
  table.Set(kGetPartsTextTagEnable, GetPartsTextTagEnable);
  table.Set(kSetPartsTextDecoration, SetPartsTextDecoration);
  table.Set(kGetPartsTextDecoration, GetPartsTextDecoration);
  table.Set(kSetPartsTextFontType, SetPartsTextFontType);
  table.Set(kSetPartsTextFontSize, SetPartsTextFontSize);
  table.Set(kSetPartsTextFontColor, SetPartsTextFontColor);
  table.Set(kSetPartsTextFontWeight, SetPartsTextFontWeight);
  table.Set(kSetPartsTextEdgeColor, SetPartsTextEdgeColor);
  table.Set(kSetPartsTextEdgeWeight, SetPartsTextEdgeWeight);
  table.Set(kSetTextCharSpace, SetTextCharSpace);
  table.Set(kSetTextLineSpace, SetTextLineSpace);
  // The script names of these two carry the Parts_ prefix, which the constants repeat. The
  // handlers drop it, since the prefixed names already belong to the integer queries at the top,
  // whose signature does not fit the table.
  table.Set(kParts_GetTextCharSpace, GetTextCharSpace);
  table.Set(kParts_GetTextLineSpace, GetTextLineSpace);
  table.Set(kSetPartsRubyDecoration, SetPartsRubyDecoration);
  table.Set(kGetPartsRubyDecoration, GetPartsRubyDecoration);
  table.Set(kSetRubyCharSpace, SetRubyCharSpace);
  table.Set(kGetRubyCharSpace, GetRubyCharSpace);
}

}  // namespace partsapi
