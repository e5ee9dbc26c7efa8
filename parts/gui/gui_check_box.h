// The check box's model: the caption model (box size, base colour of the default look, font (white
// by default), the CG and flat names with their six state variants (unchecked normal, cursor on,
// key down, then checked), the label text with its placement and spacings), the checked flag and
// button mode. Every effective change tells the listener (the view). Also the builders of the
// box's three looks and of the label.
//
// Record (little-endian): the caption prefix with the checked flag, u8 button mode, i32 character
// spacing, i32 line spacing.
#pragma once

#include <cstdint>
#include <string>

#include "parts/core/text_decoration.h"
#include "parts/gui/gui_button.h"

class IEXTreeReader;

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace partsengine {

class CLLParts;
class IUpdateEvent;

inline constexpr int32_t kCheckBoxLookCount = 6;

class CGUICheckBoxModel final : public CGUICaptionModel<kCheckBoxLookCount> {
 public:
  CGUICheckBoxModel();

  // The label shows exactly when there is a text and button mode is off.
  bool IsLabelShown() const { return !text.empty() && !buttonMode; }

  void Save(fileimage::CFileImageMaker& maker) const;
  // Version 1 has no flat name. False on the first read that runs out; what was read stays.
  bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser);
  bool LoadFromTree(int32_t partsVersion, IEXTreeReader* node);
  // Sixteen lines "indent + label = value\r\n".
  void DumpText(const std::string& indent, std::string& out) const;

  bool checked = false;
  bool buttonMode = false;
};

// base + "／通常", "／オン", "／ダウン", "／チェック／通常", "／チェック／オン",
// "／チェック／ダウン".
std::string CheckBoxStateName(const std::string& base, int32_t look);

// Rebuilds the box's states 1..3: the state's flat when the flat engine (may be null: no flats)
// has it, else a CG sprite of the state's CG when it exists (the unchecked
// normal CG also sets the model's size, telling the listener on a change), otherwise the default
// look (frame, check mark when checked, pressed frames when checked in button mode) with the text
// inside in button mode, moved one pixel right and down in state 3. Nothing for a size of 0 or
// less.
void BuildCheckBoxLooks(CGUICheckBoxModel& model, CLLParts& box, const CharWidthFunction& charWidth,
                        CFlatEngine* flats = nullptr);
// Rebuilds the label's state 1 when it is shown and its text measures above 0 both ways: a
// surface of the text's size, cleared to alpha 0, and the copying text step.
void BuildCheckBoxLabel(const CGUICheckBoxModel& model, CLLParts& label,
                        const CharWidthFunction& charWidth);

}  // namespace partsengine
