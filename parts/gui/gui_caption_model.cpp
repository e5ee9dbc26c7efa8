// The setters, record prefix, definition keys and dump lines that the button's and the check
// box's models share.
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
  flag = flagByte == 1;
  if (!a.ReadInt(colorR) || !a.ReadInt(colorG) || !a.ReadInt(colorB)) return false;
  if (!font.Load(a)) return false;
  std::string name;
  if (!a.ReadString(name)) return false;
  SetCGName(name);
  if (version >= 2) {
    if (!a.ReadString(name)) return false;
    SetFlatName(name);
  }
  return a.ReadString(text) && a.ReadInt(textPosition);
}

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

template class CGUICaptionModel<kButtonLookCount>;
template class CGUICaptionModel<kCheckBoxLookCount>;

}  // namespace partsengine
