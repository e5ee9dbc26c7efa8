// The caption models: what the models of the controls that show a text share, with the first part
// of their records.
//
// CGUICaptionModel, the button's and the check box's: the size, the base colour of the default
// look, the font, the CG and flat names with their state variants, the text with its placement
// and spacings, and the listener told of every effective change. Record prefix (little-endian):
// i32 width, i32 height, u8 flag (the button's enabled, the check box's checked), 3 x i32 colour,
// the font's 40 bytes (type, size, b, g, r, weight, edge weight, edge b, g, r), CG name, flat
// name (version 2 on), text (each NUL-terminated), i32 text position.
//
// CGUITextBoxCaptionModel, the one-line and the multi-line text box's: the size, the font, the
// read-only flag, the text, the four colours of the default look and the listener. Record prefix:
// i32 width, i32 height, the font's 40 bytes, u8 read-only, text (NUL-terminated), i32 character
// limit, 4 x (3 x i32 r, g, b) background, read-only background, frame and selection colours.
#pragma once

#include <cstdint>
#include <string>

#include "parts/core/text_decoration.h"

namespace common {
class CEXTreeReader;
}  // namespace common

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace partsengine {

class IUpdateEvent;

// A control's state names of a base name, one per look.
using StateNameFunction = std::string (*)(const std::string& base, int32_t look);

template <int32_t LookCount>
class CGUICaptionModel {
 public:
  virtual ~CGUICaptionModel() = default;
  CGUICaptionModel(const CGUICaptionModel&) = delete;
  CGUICaptionModel& operator=(const CGUICaptionModel&) = delete;

  // Each setter does nothing for the value already held; otherwise it stores and tells the
  // listener once. The name setters also derive the state names (base + suffix of each look).
  void SetCGName(const std::string& name);
  void SetFlatName(const std::string& name);
  void SetText(const std::string& value);
  void SetCharSpriteProperty(const CCharSpriteProperty& value);
  // Tells the listener, if any (for the fields stored directly by their owners).
  void NotifyUpdate();

  void SetListener(IUpdateEvent* listener) { listener_ = listener; }
  IUpdateEvent* GetListener() const { return listener_; }

  int32_t width;
  int32_t height;
  int32_t colorR = 200, colorG = 200, colorB = 200;  // not clamped
  CCharSpriteProperty font;
  std::string cgName;
  std::string cgNames[LookCount];
  std::string flatName;
  std::string flatNames[LookCount];
  std::string text;
  int32_t textPosition;  // 1..9 over a 3 x 3 grid in reading order
  int32_t charSpace = 0;
  int32_t lineSpace = 0;

 protected:
  CGUICaptionModel(StateNameFunction nameOf, int32_t width, int32_t height, int32_t textPosition);

  // The record prefix above, with the control's flag.
  void SaveCaption(fileimage::CFileImageMaker& w, bool flag) const;
  // False on the first read that runs out; the fields read before it stay (the font only as a
  // whole). The flag is on for a byte of 1. Version 1 has no flat name.
  bool LoadCaption(int32_t version, fileimage::CFileImageAnalyser& a, bool& flag);
  // The definition keys of the prefix, the flag under its own key; a missing key reads as 0 or
  // empty.
  void LoadCaptionTree(const common::CEXTreeReader& r, const std::string& flagKey, bool& flag);
  // The dump lines of the prefix, "indent + label = value\r\n" each.
  void DumpCaption(const std::string& indent, std::string& out, const std::string& flagKey,
                   bool flag) const;

 private:
  StateNameFunction nameOf_;
  IUpdateEvent* listener_ = nullptr;
};

struct TextBoxColor {
  int32_t r = 0, g = 0, b = 0;
  bool operator==(const TextBoxColor&) const = default;
};

class CGUITextBoxCaptionModel {
 public:
  virtual ~CGUITextBoxCaptionModel() = default;
  CGUITextBoxCaptionModel(const CGUITextBoxCaptionModel&) = delete;
  CGUITextBoxCaptionModel& operator=(const CGUITextBoxCaptionModel&) = delete;

  // Each setter stores and tells the listener once, only when the value differs.
  void SetSize(int32_t w, int32_t h);
  void SetCharSpriteProperty(const CCharSpriteProperty& value);
  void SetReadOnly(bool value);
  void NotifyUpdate();

  void SetListener(IUpdateEvent* listener) { listener_ = listener; }
  IUpdateEvent* GetListener() const { return listener_; }

  int32_t width;
  int32_t height;
  CCharSpriteProperty font;
  bool readOnly = false;
  std::string text;
  TextBoxColor backgroundColor{255, 255, 255};
  TextBoxColor readOnlyBackgroundColor{150, 150, 150};
  TextBoxColor frameColor{100, 100, 100};
  TextBoxColor selectionColor{200, 200, 200};

 protected:
  // The font is black.
  CGUITextBoxCaptionModel(int32_t width, int32_t height);

  // Stores a colour and tells the listener, only when it differs.
  void SetColor(TextBoxColor& field, TextBoxColor value);
  // The record prefix above, with the control's character limit.
  void SaveTextBoxCaption(fileimage::CFileImageMaker& w, int32_t limit) const;
  // False on the first read that runs out; the fields read before it stay (the font only as a
  // whole). The read-only flag is on for a byte of 1; `clampColors` keeps the colours read in
  // 0..255.
  bool LoadTextBoxCaption(fileimage::CFileImageAnalyser& a, int32_t& limit, bool clampColors);
  // The definition keys of the prefix; a missing key reads as 0 or empty.
  void LoadTextBoxCaptionTree(const common::CEXTreeReader& r, int32_t& limit);

 private:
  IUpdateEvent* listener_ = nullptr;
};

}  // namespace partsengine
