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

std::string MultiBoxTripleLine(const std::string& label, const MultiTextBoxColor& c) {
  return label + FormatToString(" = [%d, %d, %d]", c.r, c.g, c.b);
}

void WriteMultiBoxColor(fileimage::CFileImageMaker& w, const MultiTextBoxColor& c) {
  w.WriteInt(c.r);
  w.WriteInt(c.g);
  w.WriteInt(c.b);
}

bool ReadMultiBoxColor(fileimage::CFileImageAnalyser& a, MultiTextBoxColor& c) {
  return a.ReadInt(c.r) && a.ReadInt(c.g) && a.ReadInt(c.b);
}

MultiTextBoxColor TreeMultiBoxColor(const common::CEXTreeReader& r, const std::string& key) {
  return {r.GetArrayInt(key, 0), r.GetArrayInt(key, 1), r.GetArrayInt(key, 2)};
}

}  // namespace

CGUIMultiTextBoxModel::CGUIMultiTextBoxModel() {
  font.color = {0, 0, 0, 255};
}

void CGUIMultiTextBoxModel::NotifyUpdate() {
  if (listener_) listener_->OnUpdate();
}

void CGUIMultiTextBoxModel::SetSize(int32_t w, int32_t h) {
  if (w == width && h == height) return;
  width = w;
  height = h;
  NotifyUpdate();
}

void CGUIMultiTextBoxModel::SetCharSpriteProperty(const CCharSpriteProperty& value) {
  if (font.Equals(value)) return;
  font = value;
  NotifyUpdate();
}

void CGUIMultiTextBoxModel::SetReadOnly(bool value) {
  if (value == readOnly) return;
  readOnly = value;
  NotifyUpdate();
}

void CGUIMultiTextBoxModel::SetText(const std::string& value) {
  if (value == text) return;
  text = value;
  NotifyUpdate();
}

void CGUIMultiTextBoxModel::SetCharLimit(int32_t limit) {
  std::string cut = text;
  TruncateToCharCount(cut, limit);
  if (limit == charLimit && cut == text) return;
  charLimit = limit;
  text = std::move(cut);
  NotifyUpdate();
}

void CGUIMultiTextBoxModel::SetColor(MultiTextBoxColor& field, int32_t r, int32_t g, int32_t b) {
  const MultiTextBoxColor value{r, g, b};
  if (value == field) return;
  field = value;
  NotifyUpdate();
}

void CGUIMultiTextBoxModel::SetBackgroundColor(int32_t r, int32_t g, int32_t b) {
  SetColor(backgroundColor, r, g, b);
}
void CGUIMultiTextBoxModel::SetReadOnlyBackgroundColor(int32_t r, int32_t g, int32_t b) {
  SetColor(readOnlyBackgroundColor, r, g, b);
}
void CGUIMultiTextBoxModel::SetFrameColor(int32_t r, int32_t g, int32_t b) {
  SetColor(frameColor, r, g, b);
}
void CGUIMultiTextBoxModel::SetSelectionColor(int32_t r, int32_t g, int32_t b) {
  SetColor(selectionColor, r, g, b);
}

void CGUIMultiTextBoxModel::SetScrollPosition(int32_t vertical, int32_t horizontal) {
  if (vertical == scrollPosition[0] && horizontal == scrollPosition[1]) return;
  scrollPosition[0] = vertical;
  scrollPosition[1] = horizontal;
  NotifyUpdate();
}

void CGUIMultiTextBoxModel::SetCGName(const std::string& name) {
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
  if (top == paddingTop && bottom == paddingBottom && left == paddingLeft && right == paddingRight)
    return;
  paddingTop = top;
  paddingBottom = bottom;
  paddingLeft = left;
  paddingRight = right;
  NotifyUpdate();
}

void CGUIMultiTextBoxModel::Save(fileimage::CFileImageMaker& w) const {
  w.WriteInt(width);
  w.WriteInt(height);
  font.Save(w);
  w.WriteBool(readOnly);
  w.WriteString(text);
  w.WriteInt(charLimit);
  WriteMultiBoxColor(w, backgroundColor);
  WriteMultiBoxColor(w, readOnlyBackgroundColor);
  WriteMultiBoxColor(w, frameColor);
  WriteMultiBoxColor(w, selectionColor);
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
  if (!a.ReadInt(width) || !a.ReadInt(height)) return false;
  if (!font.Load(a)) return false;
  uint8_t readOnlyByte = 0;
  if (!a.ReadU8(readOnlyByte)) return false;
  readOnly = readOnlyByte == 1;
  if (!a.ReadString(text) || !a.ReadInt(charLimit)) return false;
  if (!ReadMultiBoxColor(a, backgroundColor) || !ReadMultiBoxColor(a, readOnlyBackgroundColor) ||
      !ReadMultiBoxColor(a, frameColor) || !ReadMultiBoxColor(a, selectionColor))
    return false;
  if (!a.ReadInt(scrollPosition[0]) || !a.ReadInt(scrollPosition[1])) return false;
  std::string name;
  if (!a.ReadString(name)) return false;
  SetCGName(name);
  if (!a.ReadInt(charSpace) || !a.ReadInt(lineSpace)) return false;
  if (version < kPaddingVersion) {
    paddingTop = paddingBottom = paddingLeft = paddingRight = kDefaultPadding;
    return true;
  }
  return a.ReadInt(paddingTop) && a.ReadInt(paddingBottom) && a.ReadInt(paddingLeft) &&
         a.ReadInt(paddingRight);
}

bool CGUIMultiTextBoxModel::LoadFromTree(int32_t version, IEXTreeReader* node) {
  const common::CEXTreeReader r(node);
  const std::string& sizeKey = ENGINE_TEXT("サイズ");
  const std::string& scrollKey = ENGINE_TEXT("スクロール位置");
  const std::string& paddingKey = ENGINE_TEXT("パディング");
  width = r.GetArrayInt(sizeKey, 0);
  height = r.GetArrayInt(sizeKey, 1);
  font.LoadFromTree(r);
  readOnly = r.GetInt(ENGINE_TEXT("読み取り専用")) == 1;
  text = r.GetString(ENGINE_TEXT("テキスト"));
  charLimit = r.GetInt(ENGINE_TEXT("最大文字数"));
  backgroundColor = TreeMultiBoxColor(r, ENGINE_TEXT("背景色"));
  readOnlyBackgroundColor = TreeMultiBoxColor(r, ENGINE_TEXT("読み取り専用背景色"));
  frameColor = TreeMultiBoxColor(r, ENGINE_TEXT("枠色"));
  selectionColor = TreeMultiBoxColor(r, ENGINE_TEXT("選択色"));
  scrollPosition[0] = r.GetArrayInt(scrollKey, 0);
  scrollPosition[1] = r.GetArrayInt(scrollKey, 1);
  SetCGName(r.GetString(ENGINE_TEXT("ＣＧ名")));
  charSpace = r.GetInt(ENGINE_TEXT("文字間隔"));
  lineSpace = r.GetInt(ENGINE_TEXT("行間隔"));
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
