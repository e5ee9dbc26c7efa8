// The check box's model: box size, checked flag, base colour of the default look, font (white by
// default), the CG and flat names with their six state variants (unchecked normal, cursor on, key
// down, then checked), the label text with its placement, button mode and spacings. Every
// effective change tells the listener (the view). Also the builders of the box's three looks and
// of the label.
//
// Record (little-endian): i32 width, i32 height, u8 checked, 3 x i32 colour, the font's 40 bytes,
// CG name, flat name (version 2 on), text (each NUL-terminated), i32 text position, u8 button mode,
// i32 character spacing, i32 line spacing.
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

class CGUICheckBoxModel {
 public:
  CGUICheckBoxModel();
  virtual ~CGUICheckBoxModel() = default;
  CGUICheckBoxModel(const CGUICheckBoxModel&) = delete;
  CGUICheckBoxModel& operator=(const CGUICheckBoxModel&) = delete;

  // Compare, store, tell the listener once; the name setters derive the six state names.
  void SetCGName(const std::string& name);
  void SetFlatName(const std::string& name);
  void SetText(const std::string& text);
  void SetCharSpriteProperty(const CCharSpriteProperty& font);
  void NotifyUpdate();

  void SetListener(IUpdateEvent* listener) { listener_ = listener; }
  IUpdateEvent* GetListener() const { return listener_; }

  // The label shows exactly when there is a text and button mode is off.
  bool IsLabelShown() const { return !text.empty() && !buttonMode; }

  void Save(fileimage::CFileImageMaker& maker) const;
  // Version 1 has no flat name. False on the first read that runs out; what was read stays.
  bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser);
  bool LoadFromTree(int32_t partsVersion, IEXTreeReader* node);
  // Sixteen lines "indent + label = value\r\n".
  void DumpText(const std::string& indent, std::string& out) const;

  int32_t width = 16;
  int32_t height = 16;
  bool checked = false;
  int32_t colorR = 200, colorG = 200, colorB = 200;  // not clamped
  CCharSpriteProperty font;
  std::string cgName;
  std::string cgNames[kCheckBoxLookCount];
  std::string flatName;
  std::string flatNames[kCheckBoxLookCount];
  std::string text;
  int32_t textPosition = 4;
  bool buttonMode = false;
  int32_t charSpace = 0;
  int32_t lineSpace = 0;

 private:
  IUpdateEvent* listener_ = nullptr;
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
