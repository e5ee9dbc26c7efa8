// The multi-line text box's model: box size, font, read-only flag, the text (lines separated by
// one line feed) with its character limit, the four colours of the default look, the two
// scroll positions, the CG name with its three derived names, spacings (kept, not applied) and
// the padding of the text area. Every effective change tells the listener (the view).
//
// Record (little-endian, texts NUL-terminated): the text box caption prefix (colours unclamped),
// i32 vertical and horizontal scroll position, CG name, i32 character spacing, i32 line spacing,
// and from version 9 on 4 x i32 padding (top, bottom, left, right).
#pragma once

#include <cstdint>
#include <string>

#include "parts/core/text_decoration.h"
#include "parts/gui/gui_caption_model.h"

class IEXTreeReader;

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace partsengine {

class IUpdateEvent;

using MultiTextBoxColor = TextBoxColor;

class CGUIMultiTextBoxModel final : public CGUITextBoxCaptionModel {
 public:
  // Records before this version carry no padding; they load padding 3 on every side.
  static constexpr int32_t kPaddingVersion = 9;
  static constexpr int32_t kDefaultPadding = 3;

  CGUIMultiTextBoxModel();

  // Each setter stores and tells the listener once, only when the value differs.
  void SetText(const std::string& value);
  // Stores the limit and cuts the text to it (a limit below 1 empties it); tells the listener
  // when either changed.
  void SetCharLimit(int32_t limit);
  // The colour setters store the values unclamped.
  void SetBackgroundColor(int32_t r, int32_t g, int32_t b);
  void SetReadOnlyBackgroundColor(int32_t r, int32_t g, int32_t b);
  void SetFrameColor(int32_t r, int32_t g, int32_t b);
  void SetSelectionColor(int32_t r, int32_t g, int32_t b);
  void SetScrollPosition(int32_t vertical, int32_t horizontal);
  // Stores the name and derives the vertical bar, horizontal bar and background names.
  void SetCGName(const std::string& name);
  void SetCharSpace(int32_t value);
  void SetLineSpace(int32_t value);
  void SetMargins(int32_t top, int32_t bottom, int32_t left, int32_t right);

  // The record above; the derived names and the listener are not saved.
  void Save(fileimage::CFileImageMaker& maker) const;
  // False at the first read that runs out; fields read before it keep their new values (the
  // font only as a whole). The text is stored as read (not cut, no notification).
  bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser);
  // The definition keys; a missing key reads as 0 or empty. Always true.
  bool LoadFromTree(int32_t version, IEXTreeReader* node);
  // Nineteen lines "indent + label = value\r\n".
  void DumpText(const std::string& indent, std::string& out) const;

  int32_t charLimit = 2000;
  int32_t scrollPosition[2] = {0, 0};  // 0: vertical bar, 1: horizontal bar
  std::string cgName;
  std::string horizontalBarCGName;
  std::string verticalBarCGName;
  std::string backgroundCGName;
  int32_t charSpace = 0;
  int32_t lineSpace = 0;
  int32_t paddingTop = kDefaultPadding;
  int32_t paddingBottom = kDefaultPadding;
  int32_t paddingLeft = kDefaultPadding;
  int32_t paddingRight = kDefaultPadding;
};

}  // namespace partsengine
