// The button's model: the caption model (face size, base colour of the default look, font, the CG
// and flat names with their four state variants, the text with its placement and spacings), the
// enabled flag, and the four default-look processes an embedding control may put in place of the
// built-in one. Every effective change tells the listener (the view), which rebuilds the look.
// Also the text placement helpers the button and check-box views share.
//
// Record (little-endian): the caption prefix with the enabled flag, i32 character spacing, i32
// line spacing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "parts/core/text_decoration.h"
#include "parts/gui/gui_caption_model.h"

class IEXTreeReader;

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace partsengine {

class CFlatEngine;
class CLLParts;
class IAddConstructionPartsProcess;
class IUpdateEvent;

// The four looks a button has, in the order of the name and process arrays.
enum ButtonLook : int32_t {
  kButtonNormal = 0,
  kButtonCursorOn = 1,
  kButtonKeyDown = 2,
  kButtonDisabled = 3,
};
inline constexpr int32_t kButtonLookCount = 4;

class CGUIButtonModel final : public CGUICaptionModel<kButtonLookCount> {
 public:
  CGUIButtonModel();

  // Writes the record above; the derived names, processes and listener are not saved.
  void Save(fileimage::CFileImageMaker& maker) const;
  // Reads the record; version 1 has no flat name. False on the first read that runs out; the
  // fields read before it stay (the font only as a whole).
  bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser);
  // The definition keys; a missing key reads as 0 or empty. Always true.
  bool LoadFromTree(int32_t partsVersion, IEXTreeReader* node);
  // Fifteen lines "indent + label = value\r\n".
  void DumpText(const std::string& indent, std::string& out) const;

  bool enabled = true;
  // Not owned; null uses the built-in default look of that state.
  IAddConstructionPartsProcess* defaultLooks[kButtonLookCount] = {};
};

// The state name of a base name: base + "／通常", "／オン", "／ダウン" or "／無効".
std::string ButtonStateName(const std::string& base, int32_t look);

// Width of one character (one or two bytes) in the measuring font; 0 when it cannot be measured.
using CharWidthFunction =
    std::function<int32_t(const CCharSpriteProperty& font, const std::string& character)>;
// The text-surface service's measurement with the font applied (caps of the service included).
int32_t MeasureCharWithTextService(const CCharSpriteProperty& font, const std::string& character);

struct ButtonTextSize {
  int32_t width = 0;
  int32_t height = 0;
};
// Width: the widest line with the character spacing after every character but the last;
// height: the lines at the font's cell height with the line spacing between them, less one
// spacing. A lead byte 0x81..0xFE takes the next byte with it.
ButtonTextSize MeasureButtonText(const CCharSpriteProperty& font, const std::string& text,
                                 int32_t charSpace, int32_t lineSpace,
                                 const CharWidthFunction& charWidth);
// Where the text goes in a w x h look for a text of the given size: a 3-pixel margin, the text
// position's column and row; (0, 0) for a position outside 1..9.
void ButtonTextOffset(int32_t width, int32_t height, ButtonTextSize textSize, int32_t position,
                      int32_t& x, int32_t& y);

// Rebuilds the three states (1 normal, 2 cursor on, 3 key down) of a button face from the model:
// each enabled state shows its flat when the flat engine (may be null: no flats) has it, else its
// CG with the text on it when the CG exists, else the default look (the model's process for the
// state, or the built-in frame in the model colour) with the text, one pixel right and down in
// state 3; a disabled model shows the disabled flat, CG or default look, text unmoved, in all
// three. A width or height of 0 or less builds no default look (the states keep what they had).
void BuildButtonFaceLooks(const CGUIButtonModel& model, CLLParts& face,
                          const CharWidthFunction& charWidth, CFlatEngine* flats = nullptr);

}  // namespace partsengine
