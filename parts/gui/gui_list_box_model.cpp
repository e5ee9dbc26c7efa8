// The list box model's item list, setters, record, definition keys and dump.
#include "parts/gui/gui_list_box_model.h"

#include <algorithm>

#include "foundation/engine_text.h"
#include "foundation/ex_reader_wrapper.h"
#include "foundation/fileimage.h"
#include "foundation/format.h"
#include "parts/gui/gui_view.h"

namespace partsengine {

// Walks the text once, so a backslash added for one character is not escaped again, as chained
// replacements would do. Other bytes, carriage returns included, pass unchanged.
std::string EscapeControlDumpText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '"')
      out += "\\\"";
    else
      out += c;
  }
  return out;
}

// A component out of range is clamped by itself and leaves the other two as read.
common::Color ReadControlColor(const common::CEXTreeReader& tree, const std::string& key) {
  const int32_t b = tree.GetArrayInt(key, 2);
  const int32_t g = tree.GetArrayInt(key, 1);
  const int32_t r = tree.GetArrayInt(key, 0);
  return common::Color{ClampColorComponent(r), ClampColorComponent(g), ClampColorComponent(b), 255};
}

CGUIListBoxModel::CGUIListBoxModel() {
  charProperty.color = {0, 0, 0, 255};
}

// With the view as target, its rebuild runs inside the setter's call, so setters store their
// values in full before calling here.
void CGUIListBoxModel::Notify() {
  if (updateTarget != nullptr) updateTarget->OnUpdate();
}

void CGUIListBoxModel::SetCGName(const std::string& name) {
  // A notice makes the view rebuild its rows, bars and background, so an equal value returns
  // before causing one.
  if (name == cgName) return;
  cgName = name;
  Notify();
}

void CGUIListBoxModel::SetCharSpriteProperty(const CCharSpriteProperty& property) {
  if (charProperty.Equals(property)) return;
  charProperty = property;
  Notify();
}

void CGUIListBoxModel::InsertItem(int32_t index, const std::string& text) {
  // The upper bound is the count, not count - 1, so an index at or past the end appends: with 3
  // items, 10 becomes 3 and -2 becomes 0.
  const int32_t at = std::clamp(index, 0, GetItemCount());
  items.insert(items.begin() + at, text);
  Notify();
}

void CGUIListBoxModel::AddItem(const std::string& text) {
  items.push_back(text);
  Notify();
}

void CGUIListBoxModel::SetItem(int32_t index, const std::string& text) {
  if (index < 0 || index >= GetItemCount()) return;
  items[size_t(index)] = text;
  Notify();
}

void CGUIListBoxModel::RemoveItem(int32_t index) {
  if (index < 0 || index >= GetItemCount()) return;
  // The erase comes before the selection, so the clamp in SetSelectedIndex works on the shortened
  // list: of 4 items, removing index 3 leaves 3 and selects 2.
  items.erase(items.begin() + index);
  SetSelectedIndex(index - 1);
  Notify();
}

void CGUIListBoxModel::ClearItems() {
  items.clear();
  Notify();
}

void CGUIListBoxModel::SetSelectedIndex(int32_t index) {
  // With 5 items, 9 becomes 4 and -7 becomes -1; on an empty list count - 1 is -1, so the result
  // is -1 whatever the index. The view reads the selection when it lays out a shown frame, so no
  // rebuild is needed.
  selectedIndex = std::max(std::min(index, GetItemCount() - 1), -1);
}

std::string CGUIListBoxModel::GetItem(int32_t index) const {
  if (index < 0 || index >= GetItemCount()) return std::string();
  return items[size_t(index)];
}

void CGUIListBoxModel::SetSize(int32_t newWidth, int32_t newHeight) {
  // One negative side rejects the pair, so width and height are never half updated. Zero is
  // accepted.
  if (newWidth < 0 || newHeight < 0 || (newWidth == width && newHeight == height)) return;
  height = newHeight;
  width = newWidth;
  Notify();
}

void CGUIListBoxModel::SetLineHeight(int32_t value) {
  // Clamped before the comparison: storing 0 when the height is already 1 counts as no change.
  value = std::max(value, 1);
  if (value == lineHeight) return;
  lineHeight = value;
  Notify();
}

void CGUIListBoxModel::SetMargin(int32_t x, int32_t y) {
  if (x == marginX && y == marginY) return;
  marginX = x;
  marginY = y;
  Notify();
}

void CGUIListBoxModel::SetCharSpace(int32_t value) {
  if (value == charSpace) return;
  charSpace = value;
  Notify();
}

bool CGUIListBoxModel::Save(fileimage::CFileImageMaker& writer) const {
  // The record puts the line height between width and height. Load reads in this same order, so a
  // change here must be made there as well.
  for (int32_t v : {width, lineHeight, height, marginX, marginY}) writer.WriteInt(v);
  writer.WriteString(cgName);
  writer.WriteInt(scrollPosition);
  charProperty.Save(writer);
  writer.WriteInt(GetItemCount());
  for (const std::string& item : items) writer.WriteString(item);
  writer.WriteInt(selectedIndex);
  writer.WriteInt(charSpace);
  return true;
}

bool CGUIListBoxModel::Load(fileimage::CFileImageAnalyser& reader) {
  // Fields are filled directly, not through the setters, so no notice goes out; the view's
  // FinishLoad rebuilds afterwards.
  for (int32_t* field : {&width, &lineHeight, &height, &marginX, &marginY}) {
    const bool read = reader.ReadInt(*field);
    // The layout divides by the line height, also after a record that fails further on.
    lineHeight = std::max(lineHeight, 1);
    if (!read) return false;
  }
  if (!reader.ReadString(cgName) || !reader.ReadInt(scrollPosition)) return false;
  if (!charProperty.Load(reader)) return false;
  int32_t count = 0;
  if (!reader.ReadInt(count)) return false;
  // An item is at least its terminating byte.
  if (count < 0 || size_t(count) > reader.GetRemaining()) return false;
  // A short read at the third of five items leaves the first two appended.
  for (int32_t i = 0; i < count; ++i) {
    std::string item;
    if (!reader.ReadString(item)) return false;
    items.push_back(std::move(item));
  }
  return reader.ReadInt(selectedIndex) && reader.ReadInt(charSpace);
}

bool CGUIListBoxModel::LoadFromTree(IEXTreeReader* node) {
  const common::CEXTreeReader r(node);
  const std::string& size = ENGINE_TEXT("サイズ");
  width = r.GetArrayInt(size, 0);
  height = r.GetArrayInt(size, 1);
  lineHeight = std::max(r.GetInt(ENGINE_TEXT("行の高さ")), 1);
  marginX = r.GetArrayInt(ENGINE_TEXT("マージン"), 0);
  marginY = r.GetArrayInt(ENGINE_TEXT("マージン"), 1);
  // The dump writes the background under "ＣＧ名"; older definitions have it under "テキスト".
  cgName = r.GetString(ENGINE_TEXT("ＣＧ名"));
  if (cgName.empty()) cgName = r.GetString(ENGINE_TEXT("テキスト"));
  scrollPosition = r.GetInt(ENGINE_TEXT("スクロール位置"));
  charProperty.type = r.GetInt(ENGINE_TEXT("フォントタイプ"));
  charProperty.size = r.GetInt(ENGINE_TEXT("フォントサイズ"));
  charProperty.color = ReadControlColor(r, ENGINE_TEXT("フォント色"));
  charProperty.weight = r.GetFloat(ENGINE_TEXT("フォント太さ"));
  charProperty.edgeWeight = r.GetFloat(ENGINE_TEXT("フォント縁取り"));
  charProperty.edgeColor = ReadControlColor(r, ENGINE_TEXT("フォント縁取り色"));
  selectedIndex = r.GetInt(ENGINE_TEXT("選択インデックス"));
  charSpace = r.GetInt(ENGINE_TEXT("文字間隔"));
  const std::string& list = ENGINE_TEXT("リスト内容");
  // Reading stops at the first missing element. The INT32_MAX bound ends the loop before ++i could
  // overflow.
  for (int32_t i = 0; i < INT32_MAX && r.ArrayElementExists(list, i); ++i) {
    items.push_back(r.GetArrayString(list, i));
  }
  return true;
}

// Writes the keys that LoadFromTree looks up, so a key renamed here must be renamed there too.
bool CGUIListBoxModel::DumpText(const std::string& indent, std::string& out) const {
  auto line = [&](const std::string& text) { out += indent + text + "\r\n"; };
  const CCharSpriteProperty& p = charProperty;
  line(ENGINE_TEXT("サイズ") + FormatToString(" = [%d, %d]", width, height));
  line(ENGINE_TEXT("行の高さ") + FormatToString(" = %d", lineHeight));
  line(ENGINE_TEXT("マージン") + FormatToString(" = [%d, %d]", marginX, marginY));
  line(ENGINE_TEXT("ＣＧ名") + " = \"" + EscapeControlDumpText(cgName) + "\"");
  line(ENGINE_TEXT("スクロール位置") + FormatToString(" = %d", scrollPosition));
  line(ENGINE_TEXT("フォントタイプ") + FormatToString(" = %d", p.type));
  line(ENGINE_TEXT("フォントサイズ") + FormatToString(" = %d", p.size));
  line(ENGINE_TEXT("フォント色") +
       FormatToString(" = [%d, %d, %d]", p.color.r, p.color.g, p.color.b));
  line(ENGINE_TEXT("フォント太さ") + FormatToString(" = %f", p.weight));
  line(ENGINE_TEXT("フォント縁取り") + FormatToString(" = %f", p.edgeWeight));
  line(ENGINE_TEXT("フォント縁取り色") +
       FormatToString(" = [%d, %d, %d]", p.edgeColor.r, p.edgeColor.g, p.edgeColor.b));
  line(ENGINE_TEXT("選択インデックス") + FormatToString(" = %d", selectedIndex));
  line(ENGINE_TEXT("文字間隔") + FormatToString(" = %d", charSpace));
  // An empty list writes no line. Otherwise a comma and a space follow every item, the last one
  // too: a and b give ["a", "b", ].
  if (!items.empty()) {
    std::string text = ENGINE_TEXT("リスト内容") + " = [";
    for (const std::string& item : items) text += "\"" + EscapeControlDumpText(item) + "\", ";
    line(text + "]");
  }
  return true;
}

}  // namespace partsengine
