// The setters, record prefixes and definition keys that the caption models of the button and the
// check box, and of the two text boxes, share.
#include "parts/gui/gui_caption_model.h"

#include "foundation/engine_text.h"
#include "foundation/ex_reader_wrapper.h"
#include "foundation/fileimage.h"
#include "foundation/format.h"
#include "parts/core/sprite.h"
#include "parts/gui/gui_button.h"
#include "parts/gui/gui_check_box.h"
#include "parts/gui/gui_view.h"

namespace partsengine {

namespace {

// Stores the caption data that several controls share, tells the listener about changes, and moves
// the data through records, definition keys and dumps. The button and the check box use one
// template sized by their number of looks; the two text boxes use a plain class. Names go through
// StoreStateNames, which keeps a base name and its per-look names in step. Loaders assign the
// other fields directly, so the template's loaders notify only through the name setters and the
// text box loaders not at all. Records carry no field tags, so each save and load pair must keep
// the same order.
template <int32_t N>
void DeriveStateNames(const std::string& base, std::string (&names)[N], StateNameFunction nameOf) {
  for (int32_t i = 0; i < N; ++i) names[i] = nameOf(base, i);
}

// A name setter's store: false for the name already held; otherwise stores it and derives the
// state names.
template <int32_t N>
bool StoreStateNames(std::string& held, std::string (&names)[N], const std::string& name,
                     StateNameFunction nameOf) {
  if (name == held) return false;
  held = name;
  DeriveStateNames(held, names, nameOf);
  return true;
}

}  // namespace

// Derives both sets of state names directly, because a setter called with the name already held
// returns early and would leave the arrays unfilled.
template <int32_t N>
CGUICaptionModel<N>::CGUICaptionModel(StateNameFunction nameOf, int32_t initialWidth,
                                      int32_t initialHeight, int32_t initialTextPosition)
    : width(initialWidth),
      height(initialHeight),
      textPosition(initialTextPosition),
      nameOf_(nameOf) {
  DeriveStateNames(cgName, cgNames, nameOf_);
  DeriveStateNames(flatName, flatNames, nameOf_);
}

// Without a listener a change is simply stored, so a model can be filled before a view listens to
// it.
template <int32_t N>
void CGUICaptionModel<N>::NotifyUpdate() {
  if (listener_) listener_->OnUpdate();
}

template <int32_t N>
void CGUICaptionModel<N>::SetCGName(const std::string& name) {
  if (StoreStateNames(cgName, cgNames, name, nameOf_)) NotifyUpdate();
}

template <int32_t N>
void CGUICaptionModel<N>::SetFlatName(const std::string& name) {
  if (StoreStateNames(flatName, flatNames, name, nameOf_)) NotifyUpdate();
}

// As in the other setters, an equal value returns first, so setting the same text again costs no
// rebuild.
template <int32_t N>
void CGUICaptionModel<N>::SetText(const std::string& value) {
  if (value == text) return;
  text = value;
  NotifyUpdate();
}

template <int32_t N>
void CGUICaptionModel<N>::SetCharSpriteProperty(const CCharSpriteProperty& value) {
  if (font.Equals(value)) return;
  font = value;
  NotifyUpdate();
}

// Writes only the two base names, since the per-look names are derived again on loading. The flag
// belongs to the derived model, which passes it in because it sits in the middle of the prefix.
// The flat name is written unconditionally, so a record made here has to be loaded as version 2 or
// higher.
template <int32_t N>
void CGUICaptionModel<N>::SaveCaption(fileimage::CFileImageMaker& w, bool flag) const {
  w.WriteInt(width);
  w.WriteInt(height);
  w.WriteBool(flag);
  w.WriteInt(colorR);
  w.WriteInt(colorG);
  w.WriteInt(colorB);
  font.Save(w);
  w.WriteString(cgName);
  w.WriteString(flatName);
  w.WriteString(text);
  w.WriteInt(textPosition);
}

template <int32_t N>
bool CGUICaptionModel<N>::LoadCaption(int32_t version, fileimage::CFileImageAnalyser& a,
                                      bool& flag) {
  if (!a.ReadInt(width) || !a.ReadInt(height)) return false;
  uint8_t flagByte = 0;
  if (!a.ReadU8(flagByte)) return false;
  // Only the byte 1 means true; a 2, for example, loads as false.
  flag = flagByte == 1;
  if (!a.ReadInt(colorR) || !a.ReadInt(colorG) || !a.ReadInt(colorB)) return false;
  if (!font.Load(a)) return false;
  // Read into a local so that the setter sees a difference from the held name. Reading straight
  // into cgName would make the setter return early and leave the old state names in place.
  std::string name;
  if (!a.ReadString(name)) return false;
  // May notify the listener in mid-load: size, colour and font are already new at this point,
  // while text and text position still hold their previous values.
  SetCGName(name);
  // Version 1 records go straight on to the text, so reading a flat name there would swallow the
  // text. The flat name held before the load then stays.
  if (version >= 2) {
    if (!a.ReadString(name)) return false;
    SetFlatName(name);
  }
  return a.ReadString(text) && a.ReadInt(textPosition);
}

// The caller names the flag's key, as each control has its own word for it. A missing key reads as
// 0 and so turns the flag off. Size, colour and font are assigned ahead of the names, whose
// setters may already trigger a rebuild.
template <int32_t N>
void CGUICaptionModel<N>::LoadCaptionTree(const common::CEXTreeReader& r,
                                          const std::string& flagKey, bool& flag) {
  const std::string& sizeKey = ENGINE_TEXT("サイズ");
  const std::string& colorKey = ENGINE_TEXT("ボタンの色");
  width = r.GetArrayInt(sizeKey, 0);
  height = r.GetArrayInt(sizeKey, 1);
  flag = r.GetInt(flagKey) == 1;
  colorR = r.GetArrayInt(colorKey, 0);
  colorG = r.GetArrayInt(colorKey, 1);
  colorB = r.GetArrayInt(colorKey, 2);
  font.LoadFromTree(r);
  SetCGName(r.GetString(ENGINE_TEXT("ＣＧ名")));
  SetFlatName(r.GetString(ENGINE_TEXT("フラット名")));
  text = r.GetString(ENGINE_TEXT("テキスト"));
  textPosition = r.GetInt(ENGINE_TEXT("テキスト位置"));
}

// Lists the fields in the order of the record and leaves out the per-look names, which follow from
// the two base names.
template <int32_t N>
void CGUICaptionModel<N>::DumpCaption(const std::string& indent, std::string& out,
                                      const std::string& flagKey, bool flag) const {
  AppendDumpLine(out, indent, ENGINE_TEXT("サイズ") + FormatToString(" = [%d, %d]", width, height));
  AppendDumpLine(out, indent, DumpIntLine(flagKey, flag ? 1 : 0));
  AppendDumpLine(
      out, indent,
      ENGINE_TEXT("ボタンの色") + FormatToString(" = [%d, %d, %d]", colorR, colorG, colorB));
  font.DumpText(indent, out);
  AppendDumpLine(out, indent, DumpStringLine(ENGINE_TEXT("ＣＧ名"), cgName));
  AppendDumpLine(out, indent, DumpStringLine(ENGINE_TEXT("フラット名"), flatName));
  AppendDumpLine(out, indent, DumpStringLine(ENGINE_TEXT("テキスト"), text));
  AppendDumpLine(out, indent, DumpIntLine(ENGINE_TEXT("テキスト位置"), textPosition));
}

// The template's members are defined in this source file, so each look count in use needs an
// instantiation here; a control with another count would fail to link without its own line.
template class CGUICaptionModel<kButtonLookCount>;
template class CGUICaptionModel<kCheckBoxLookCount>;

// ---- the text boxes' caption ----

namespace {

void WriteTextBoxColor(fileimage::CFileImageMaker& w, const TextBoxColor& c) {
  w.WriteInt(c.r);
  w.WriteInt(c.g);
  w.WriteInt(c.b);
}

// Unclamped, each component is stored as it is read; clamped, the colour is stored whole.
bool ReadTextBoxColor(fileimage::CFileImageAnalyser& a, TextBoxColor& c, bool clamp) {
  if (!clamp) return a.ReadInt(c.r) && a.ReadInt(c.g) && a.ReadInt(c.b);
  TextBoxColor read;
  if (!a.ReadInt(read.r) || !a.ReadInt(read.g) || !a.ReadInt(read.b)) return false;
  c = {ClampColorComponent(read.r), ClampColorComponent(read.g), ClampColorComponent(read.b)};
  return true;
}

TextBoxColor TreeTextBoxColor(const common::CEXTreeReader& r, const std::string& key) {
  return {r.GetArrayInt(key, 0), r.GetArrayInt(key, 1), r.GetArrayInt(key, 2)};
}

}  // namespace

CGUITextBoxCaptionModel::CGUITextBoxCaptionModel(int32_t initialWidth, int32_t initialHeight)
    : width(initialWidth), height(initialHeight) {
  font.color = {0, 0, 0, 255};
}

void CGUITextBoxCaptionModel::NotifyUpdate() {
  if (listener_ != nullptr) listener_->OnUpdate();
}

// Takes both sides together, so a resize sends one update and no rebuild sees a new width with an
// old height.
void CGUITextBoxCaptionModel::SetSize(int32_t w, int32_t h) {
  if (w == width && h == height) return;
  width = w;
  height = h;
  NotifyUpdate();
}

void CGUITextBoxCaptionModel::SetCharSpriteProperty(const CCharSpriteProperty& value) {
  if (font.Equals(value)) return;
  font = value;
  NotifyUpdate();
}

void CGUITextBoxCaptionModel::SetReadOnly(bool value) {
  if (value == readOnly) return;
  readOnly = value;
  NotifyUpdate();
}

// Gives the colour setters one compare, store and notify path. The field must be one of this
// model's own colours, because it is this model's listener that hears of the change.
void CGUITextBoxCaptionModel::SetColor(TextBoxColor& field, TextBoxColor value) {
  if (value == field) return;
  field = value;
  NotifyUpdate();
}

// The limit is passed in because it lies between the text and the colours, where a derived model
// could not add it before or after the call.
void CGUITextBoxCaptionModel::SaveTextBoxCaption(fileimage::CFileImageMaker& w,
                                                 int32_t limit) const {
  w.WriteInt(width);
  w.WriteInt(height);
  font.Save(w);
  w.WriteBool(readOnly);
  w.WriteString(text);
  w.WriteInt(limit);
  // LoadTextBoxCaption lists the same four colours; changing the order in one place alone would
  // swap colours without any read failing.
  for (const TextBoxColor* c :
       {&backgroundColor, &readOnlyBackgroundColor, &frameColor, &selectionColor}) {
    WriteTextBoxColor(w, *c);
  }
}

// Stops at the first read that runs out, and fields read before it keep their new values. The
// limit is read only after the text has been read successfully.
bool CGUITextBoxCaptionModel::LoadTextBoxCaption(fileimage::CFileImageAnalyser& a, int32_t& limit,
                                                 bool clampColors) {
  if (!a.ReadInt(width) || !a.ReadInt(height)) return false;
  if (!font.Load(a)) return false;
  uint8_t readOnlyByte = 0;
  if (!a.ReadU8(readOnlyByte)) return false;
  readOnly = readOnlyByte == 1;
  if (!a.ReadString(text) || !a.ReadInt(limit)) return false;
  for (TextBoxColor* c :
       {&backgroundColor, &readOnlyBackgroundColor, &frameColor, &selectionColor}) {
    if (!ReadTextBoxColor(a, *c, clampColors)) return false;
  }
  return true;
}

// Assigns each field directly and sends no update, so a listening view does not hear of the new
// values from here. Unlike the record loader it offers no clamping: colour components are stored
// as the definition gives them.
void CGUITextBoxCaptionModel::LoadTextBoxCaptionTree(const common::CEXTreeReader& r,
                                                     int32_t& limit) {
  const std::string& sizeKey = ENGINE_TEXT("サイズ");
  width = r.GetArrayInt(sizeKey, 0);
  height = r.GetArrayInt(sizeKey, 1);
  font.LoadFromTree(r);
  // A missing key reads as 0, which leaves the box editable.
  readOnly = r.GetInt(ENGINE_TEXT("読み取り専用")) == 1;
  text = r.GetString(ENGINE_TEXT("テキスト"));
  limit = r.GetInt(ENGINE_TEXT("最大文字数"));
  backgroundColor = TreeTextBoxColor(r, ENGINE_TEXT("背景色"));
  readOnlyBackgroundColor = TreeTextBoxColor(r, ENGINE_TEXT("読み取り専用背景色"));
  frameColor = TreeTextBoxColor(r, ENGINE_TEXT("枠色"));
  selectionColor = TreeTextBoxColor(r, ENGINE_TEXT("選択色"));
}

}  // namespace partsengine
