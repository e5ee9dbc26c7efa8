// The multi-line text box model's setters, record, definition keys and dump.
#include "parts/gui/gui_multiline_text_box_model.h"

#include "foundation/engine_text.h"
#include "foundation/ex_reader_wrapper.h"
#include "foundation/fileimage.h"
#include "foundation/format.h"
#include "parts/core/sprite.h"
#include "parts/gui/gui_text_chars.h"
#include "parts/gui/gui_view.h"

namespace partsengine {

namespace {

// Keeps the box's values, tells the listener about real changes, and carries the values through
// three forms: the save record, the definition tree and the debugger text. Setters compare before
// they store, so the view can hand back unchanged values without causing a rebuild. Save and Load
// walk the fields in one fixed order, and a change to one needs the same change in the other. Both
// loaders pass the CG name through SetCGName, because the three names derived from it are not in
// the record or the tree.
std::string MultiBoxTripleLine(const std::string& label, const MultiTextBoxColor& c) {
  return label + FormatToString(" = [%d, %d, %d]", c.r, c.g, c.b);
}

}  // namespace

CGUIMultiTextBoxModel::CGUIMultiTextBoxModel() : CGUITextBoxCaptionModel(256, 256) {}

void CGUIMultiTextBoxModel::SetText(const std::string& value) {
  // The view hands its text back at the end of each shown layout. Without this test every one of
  // those calls would notify and rebuild the looks and scroll bars.
  if (value == text) return;
  text = value;
  NotifyUpdate();
}

void CGUIMultiTextBoxModel::SetCharLimit(int32_t limit) {
  // The cut is made on a copy so that limit and text can be judged together and notified once.
  // Load stores a text uncut, so setting the same limit again can still shorten it: limit 3 turns
  // "abcde" into "abc".
  std::string cut = text;
  TruncateToCharCount(cut, limit);
  if (limit == charLimit && cut == text) return;
  charLimit = limit;
  text = std::move(cut);
  NotifyUpdate();
}

void CGUIMultiTextBoxModel::SetBackgroundColor(int32_t r, int32_t g, int32_t b) {
  SetColor(backgroundColor, {r, g, b});
}
void CGUIMultiTextBoxModel::SetReadOnlyBackgroundColor(int32_t r, int32_t g, int32_t b) {
  SetColor(readOnlyBackgroundColor, {r, g, b});
}
void CGUIMultiTextBoxModel::SetFrameColor(int32_t r, int32_t g, int32_t b) {
  SetColor(frameColor, {r, g, b});
}
void CGUIMultiTextBoxModel::SetSelectionColor(int32_t r, int32_t g, int32_t b) {
  SetColor(selectionColor, {r, g, b});
}

void CGUIMultiTextBoxModel::SetScrollPosition(int32_t vertical, int32_t horizontal) {
  // Vertical comes before horizontal here, in the array, in the record and in the definition key.
  // The view's layout writes the pair directly from its bars, past this setter.
  if (vertical == scrollPosition[0] && horizontal == scrollPosition[1]) return;
  scrollPosition[0] = vertical;
  scrollPosition[1] = horizontal;
  NotifyUpdate();
}

void CGUIMultiTextBoxModel::SetCGName(const std::string& name) {
  // On a fresh model an empty name returns here and leaves the derived names empty. The view tests
  // backgroundCGName for that to select the drawn default look.
  if (name == cgName) return;
  cgName = name;
  horizontalBarCGName = name + ENGINE_TEXT("／横スクロール");
  verticalBarCGName = name + ENGINE_TEXT("／縦スクロール");
  backgroundCGName = name + ENGINE_TEXT("／背景");
  NotifyUpdate();
}

void CGUIMultiTextBoxModel::SetCharSpace(int32_t value) {
  if (value == charSpace) return;
  charSpace = value;
  NotifyUpdate();
}

void CGUIMultiTextBoxModel::SetLineSpace(int32_t value) {
  if (value == lineSpace) return;
  lineSpace = value;
  NotifyUpdate();
}

void CGUIMultiTextBoxModel::SetMargins(int32_t top, int32_t bottom, int32_t left, int32_t right) {
  // All four sides are compared at once, so a change of several sides gives one notification.
  if (top == paddingTop && bottom == paddingBottom && left == paddingLeft && right == paddingRight)
    return;
  paddingTop = top;
  paddingBottom = bottom;
  paddingLeft = left;
  paddingRight = right;
  NotifyUpdate();
}

void CGUIMultiTextBoxModel::Save(fileimage::CFileImageMaker& w) const {
  SaveTextBoxCaption(w, charLimit);
  // Padding is written without a condition and no version number is written here, so the caller
  // has to pair this layout with version 9 or later when it is read back.
  w.WriteInt(scrollPosition[0]);
  w.WriteInt(scrollPosition[1]);
  w.WriteString(cgName);
  w.WriteInt(charSpace);
  w.WriteInt(lineSpace);
  w.WriteInt(paddingTop);
  w.WriteInt(paddingBottom);
  w.WriteInt(paddingLeft);
  w.WriteInt(paddingRight);
}

bool CGUIMultiTextBoxModel::Load(int32_t version, fileimage::CFileImageAnalyser& a) {
  if (!LoadTextBoxCaption(a, charLimit, false)) return false;
  if (!a.ReadInt(scrollPosition[0]) || !a.ReadInt(scrollPosition[1])) return false;
  std::string name;
  if (!a.ReadString(name)) return false;
  // The record holds the base name alone; going through the setter rebuilds the bar and background
  // names.
  SetCGName(name);
  if (!a.ReadInt(charSpace) || !a.ReadInt(lineSpace)) return false;
  // A version 8 record ends after the line spacing. Reading on would take bytes that belong to
  // whatever follows, so every side gets 3 instead.
  if (version < kPaddingVersion) {
    paddingTop = paddingBottom = paddingLeft = paddingRight = kDefaultPadding;
    return true;
  }
  // The reads stop at the first failure: if the left value is missing, top and bottom already hold
  // their new values.
  return a.ReadInt(paddingTop) && a.ReadInt(paddingBottom) && a.ReadInt(paddingLeft) &&
         a.ReadInt(paddingRight);
}

bool CGUIMultiTextBoxModel::LoadFromTree(int32_t version, IEXTreeReader* node) {
  const common::CEXTreeReader r(node);
  const std::string& scrollKey = ENGINE_TEXT("スクロール位置");
  const std::string& paddingKey = ENGINE_TEXT("パディング");
  LoadTextBoxCaptionTree(r, charLimit);
  scrollPosition[0] = r.GetArrayInt(scrollKey, 0);
  scrollPosition[1] = r.GetArrayInt(scrollKey, 1);
  SetCGName(r.GetString(ENGINE_TEXT("ＣＧ名")));
  charSpace = r.GetInt(ENGINE_TEXT("文字間隔"));
  lineSpace = r.GetInt(ENGINE_TEXT("行間隔"));
  // From version 9 on a missing padding key gives 0 on every side, not the default of 3; the
  // default applies to older definitions.
  if (version >= kPaddingVersion) {
    paddingTop = r.GetArrayInt(paddingKey, 0);
    paddingBottom = r.GetArrayInt(paddingKey, 1);
    paddingLeft = r.GetArrayInt(paddingKey, 2);
    paddingRight = r.GetArrayInt(paddingKey, 3);
  } else {
    paddingTop = paddingBottom = paddingLeft = paddingRight = kDefaultPadding;
  }
  return true;
}

void CGUIMultiTextBoxModel::DumpText(const std::string& indent, std::string& out) const {
  // Thirteen lines are made here and the font adds its own after the size. Pairs and quads are
  // printed in stored order, so a vertical position of 40 gives "[40, 0]". The derived CG names
  // are left out.
  AppendDumpLine(out, indent, ENGINE_TEXT("サイズ") + FormatToString(" = [%d, %d]", width, height));
  font.DumpText(indent, out);
  AppendDumpLine(out, indent, DumpIntLine(ENGINE_TEXT("読み取り専用"), readOnly ? 1 : 0));
  AppendDumpLine(out, indent, DumpStringLine(ENGINE_TEXT("テキスト"), text));
  AppendDumpLine(out, indent, DumpIntLine(ENGINE_TEXT("最大文字数"), charLimit));
  AppendDumpLine(out, indent, MultiBoxTripleLine(ENGINE_TEXT("背景色"), backgroundColor));
  AppendDumpLine(out, indent,
                 MultiBoxTripleLine(ENGINE_TEXT("読み取り専用背景色"), readOnlyBackgroundColor));
  AppendDumpLine(out, indent, MultiBoxTripleLine(ENGINE_TEXT("枠色"), frameColor));
  AppendDumpLine(out, indent, MultiBoxTripleLine(ENGINE_TEXT("選択色"), selectionColor));
  AppendDumpLine(out, indent,
                 ENGINE_TEXT("スクロール位置") +
                     FormatToString(" = [%d, %d]", scrollPosition[0], scrollPosition[1]));
  AppendDumpLine(out, indent, DumpStringLine(ENGINE_TEXT("ＣＧ名"), cgName));
  AppendDumpLine(out, indent, DumpIntLine(ENGINE_TEXT("文字間隔"), charSpace));
  AppendDumpLine(out, indent, DumpIntLine(ENGINE_TEXT("行間隔"), lineSpace));
  AppendDumpLine(
      out, indent,
      ENGINE_TEXT("パディング") + FormatToString(" = [%d, %d, %d, %d]", paddingTop, paddingBottom,
                                                 paddingLeft, paddingRight));
}

}  // namespace partsengine
