// The combo box model's setters, record, definition keys and dump.
#include "parts/gui/gui_combo_box_model.h"

#include "foundation/engine_text.h"
#include "foundation/ex_reader_wrapper.h"
#include "foundation/fileimage.h"
#include "foundation/format.h"
#include "parts/gui/gui_list_box_model.h"
#include "parts/gui/gui_view.h"

namespace partsengine {

// Holds what a combo box shows and moves it to and from a record, definition keys and a text dump.
// Each setter compares, stores and then calls Notify, so the target sees the new value and isn't
// called for an unchanged one. Load and LoadFromTree write the fields directly and don't notify,
// which leaves any refresh to the caller. Save and Load share one fixed field order.
CGUIComboBoxModel::CGUIComboBoxModel() {
  charProperty.color = {0, 0, 0, 255};
}

void CGUIComboBoxModel::Notify() {
  // With no target set, the change is still stored and nobody is told.
  if (updateTarget != nullptr) updateTarget->OnUpdate();
}

void CGUIComboBoxModel::SetCGName(const std::string& name) {
  if (name == cgName) return;
  cgName = name;
  Notify();
}

void CGUIComboBoxModel::SetText(const std::string& value) {
  if (value == text) return;
  text = value;
  Notify();
}

void CGUIComboBoxModel::SetCharSpriteProperty(const CCharSpriteProperty& property) {
  if (charProperty.Equals(property)) return;
  charProperty = property;
  Notify();
}

void CGUIComboBoxModel::SetSize(int32_t newWidth, int32_t newHeight) {
  // Both sides are compared and stored together, so going from 200 x 16 to 240 x 20 notifies once
  // and the target never sees a half-changed size.
  if (newWidth == width && newHeight == height) return;
  width = newWidth;
  height = newHeight;
  Notify();
}

void CGUIComboBoxModel::SetMargin(int32_t x, int32_t y) {
  // A change of either inset is enough: from (8, 2) to (8, 4) stores both and notifies once.
  if (x == marginX && y == marginY) return;
  marginX = x;
  marginY = y;
  Notify();
}

void CGUIComboBoxModel::SetCharSpace(int32_t value) {
  if (value == charSpace) return;
  charSpace = value;
  Notify();
}

bool CGUIComboBoxModel::Save(fileimage::CFileImageMaker& writer) const {
  // The record carries no version number, so adding, dropping or moving a field makes existing
  // records read wrongly.
  for (int32_t v : {width, height, marginX, marginY}) writer.WriteInt(v);
  writer.WriteString(cgName);
  writer.WriteString(text);
  charProperty.Save(writer);
  writer.WriteInt(charSpace);
  return true;
}

bool CGUIComboBoxModel::Load(fileimage::CFileImageAnalyser& reader) {
  // The fields are filled one by one: if the data ends after two integers, the size is new while
  // the margins keep their old values.
  for (int32_t* field : {&width, &height, &marginX, &marginY}) {
    if (!reader.ReadInt(*field)) return false;
  }
  // The order of the operands is the order of the record, and && stops the reading at the first
  // failure.
  return reader.ReadString(cgName) && reader.ReadString(text) && charProperty.Load(reader) &&
         reader.ReadInt(charSpace);
}

bool CGUIComboBoxModel::LoadFromTree(IEXTreeReader* node) {
  const common::CEXTreeReader r(node);
  // Size and margin are two-element arrays, with the horizontal value at index 0. They replace the
  // constructor's defaults.
  width = r.GetArrayInt(ENGINE_TEXT("サイズ"), 0);
  height = r.GetArrayInt(ENGINE_TEXT("サイズ"), 1);
  marginX = r.GetArrayInt(ENGINE_TEXT("マージン"), 0);
  marginY = r.GetArrayInt(ENGINE_TEXT("マージン"), 1);
  cgName = r.GetString(ENGINE_TEXT("ＣＧ名"));
  text = r.GetString(ENGINE_TEXT("テキスト"));
  // The font is set field by field instead of through SetCharSpriteProperty, so no notification
  // goes out while it is half read.
  charProperty.type = r.GetInt(ENGINE_TEXT("フォントタイプ"));
  charProperty.size = r.GetInt(ENGINE_TEXT("フォントサイズ"));
  charProperty.color = ReadControlColor(r, ENGINE_TEXT("フォント色"));
  charProperty.weight = r.GetFloat(ENGINE_TEXT("フォント太さ"));
  charProperty.edgeWeight = r.GetFloat(ENGINE_TEXT("フォント縁取り"));
  charProperty.edgeColor = ReadControlColor(r, ENGINE_TEXT("フォント縁取り色"));
  charSpace = r.GetInt(ENGINE_TEXT("文字間隔"));
  return true;
}

bool CGUIComboBoxModel::DumpText(const std::string& indent, std::string& out) const {
  // Each line gets the indent and a CR LF ending here, so the calls below pass only the label and
  // value.
  auto line = [&](const std::string& value) { out += indent + value + "\r\n"; };
  const CCharSpriteProperty& p = charProperty;
  line(ENGINE_TEXT("サイズ") + FormatToString(" = [%d, %d]", width, height));
  line(ENGINE_TEXT("マージン") + FormatToString(" = [%d, %d]", marginX, marginY));
  // Both strings are escaped before they are put in quotes.
  line(ENGINE_TEXT("ＣＧ名") + " = \"" + EscapeControlDumpText(cgName) + "\"");
  line(ENGINE_TEXT("テキスト") + " = \"" + EscapeControlDumpText(text) + "\"");
  line(ENGINE_TEXT("フォントタイプ") + FormatToString(" = %d", p.type));
  line(ENGINE_TEXT("フォントサイズ") + FormatToString(" = %d", p.size));
  // Only red, green and blue are written, so the dump doesn't show the alpha value. The edge
  // colour is treated the same way.
  line(ENGINE_TEXT("フォント色") +
       FormatToString(" = [%d, %d, %d]", p.color.r, p.color.g, p.color.b));
  line(ENGINE_TEXT("フォント太さ") + FormatToString(" = %f", p.weight));
  line(ENGINE_TEXT("フォント縁取り") + FormatToString(" = %f", p.edgeWeight));
  line(ENGINE_TEXT("フォント縁取り色") +
       FormatToString(" = [%d, %d, %d]", p.edgeColor.r, p.edgeColor.g, p.edgeColor.b));
  line(ENGINE_TEXT("文字間隔") + FormatToString(" = %d", charSpace));
  return true;
}

}  // namespace partsengine
