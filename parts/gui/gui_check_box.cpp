// The check box model's setters, record, definition keys and dump, and its box and label looks.
#include "parts/gui/gui_check_box.h"

#include <cstdint>

#include "foundation/engine_text.h"
#include "foundation/ex_reader_wrapper.h"
#include "foundation/fileimage.h"
#include "foundation/format.h"
#include "image/cg_manager.h"
#include "parts/core/cg_sprite.h"
#include "parts/core/construction_sprite.h"
#include "parts/core/ll_parts.h"
#include "parts/core/sprite.h"
#include "parts/gui/gui_plain_cg.h"
#include "parts/gui/gui_state_looks.h"
#include "parts/gui/gui_view.h"

namespace partsengine {

// Turns a check box's model into a record, a dump and sprites, and reads it back from a record or
// from definition keys. The state names have six slots, 0..2 unchecked and 3..5 checked, and
// BuildCheckBoxLooks picks one half by the checked flag to fill the box's states 1..3. For each
// state a flat or a CG goes before the drawn default look. The text is drawn inside the box in
// button mode and by BuildCheckBoxLabel otherwise, so it never shows in both places.
std::string CheckBoxStateName(const std::string& base, int32_t look) {
  if (look < 3) return ButtonStateName(base, look);
  // Look 4 is the checked form of button look 1, so the base "a" becomes "a／チェック／オン".
  return base + ENGINE_TEXT("／チェック") + ButtonStateName("", look - 3);
}

CGUICheckBoxModel::CGUICheckBoxModel() : CGUICaptionModel(&CheckBoxStateName, 16, 16, 4) {}

void CGUICheckBoxModel::Save(fileimage::CFileImageMaker& w) const {
  // Load reads these fields back in the same order, so a change here needs the same change there.
  SaveCaption(w, checked);
  w.WriteBool(buttonMode);
  w.WriteInt(charSpace);
  w.WriteInt(lineSpace);
}

bool CGUICheckBoxModel::Load(int32_t version, fileimage::CFileImageAnalyser& a) {
  if (!LoadCaption(version, a, checked)) return false;
  uint8_t flag = 0;
  if (!a.ReadU8(flag)) return false;
  // A byte other than 1 reads as off, so 2 gives false.
  buttonMode = flag == 1;
  // The && stops at the first short read: without the character spacing, the line spacing keeps
  // its old value.
  return a.ReadInt(charSpace) && a.ReadInt(lineSpace);
}

bool CGUICheckBoxModel::LoadFromTree(int32_t, IEXTreeReader* node) {
  const common::CEXTreeReader r(node);
  LoadCaptionTree(r, ENGINE_TEXT("チェック状態"), checked);
  // Only the value 1 turns the mode on. These fields are assigned directly, so the assignments
  // here don't tell the listener.
  buttonMode = r.GetInt(ENGINE_TEXT("ボタンモード")) == 1;
  charSpace = r.GetInt(ENGINE_TEXT("文字間隔"));
  lineSpace = r.GetInt(ENGINE_TEXT("行間隔"));
  return true;
}

void CGUICheckBoxModel::DumpText(const std::string& indent, std::string& out) const {
  DumpCaption(indent, out, ENGINE_TEXT("チェック状態"), checked);
  AppendDumpLine(out, indent, DumpIntLine(ENGINE_TEXT("ボタンモード"), buttonMode ? 1 : 0));
  AppendDumpLine(out, indent, DumpIntLine(ENGINE_TEXT("文字間隔"), charSpace));
  AppendDumpLine(out, indent, DumpIntLine(ENGINE_TEXT("行間隔"), lineSpace));
}

// --- looks

namespace {

void CheckBoxDefaultLook(const CGUICheckBoxModel& model, CLLParts& box, CGUIPlainCG plain,
                         int32_t state, const CharWidthFunction& charWidth) {
  // Returning before the process list is touched leaves the sprite's earlier look in place.
  if (model.width <= 0 || model.height <= 0) return;
  CConstructionSprite* sprite = box.GetSpriteAs<CConstructionSprite>(uint32_t(state));
  if (sprite == nullptr) return;
  const std::string empty;
  // Outside button mode the text is empty and its size stays at the default, since the label draws
  // it beside the box.
  const std::string& text = model.buttonMode ? model.text : empty;
  ButtonTextSize size;
  if (!text.empty())
    size = MeasureButtonText(model.font, text, model.charSpace, model.lineSpace, charWidth);
  int32_t x = 0, y = 0;
  ButtonTextOffset(model.width, model.height, size, model.textPosition, x, y);
  // The text sinks with the pressed frame: an offset of (10, 4) becomes (11, 5). The test for
  // INT32_MAX avoids signed overflow, which is undefined behaviour.
  if (state == 3) {
    x = x == INT32_MAX ? x : x + 1;
    y = y == INT32_MAX ? y : y + 1;
  }
  // The old steps are dropped first, or a rebuild would add to them. The new ones go from back to
  // front: surface, frame, then text.
  sprite->GetProcessList().Clear();
  sprite->AddCreatePixelSurface(model.width, model.height);
  plain.AddProcess(box, model.width, model.height, state);
  sprite->AddTextDraw(x, y, text, model.font, model.charSpace, model.lineSpace);
  sprite->Build();
}

}  // namespace

void BuildCheckBoxLooks(CGUICheckBoxModel& model, CLLParts& box, const CharWidthFunction& charWidth,
                        CFlatEngine* flats) {
  using B = CGUIPlainCG::Builder;
  static constexpr B kUnchecked[3] = {&CGUIPlainCG::FrameNormal, &CGUIPlainCG::FrameCursorOn,
                                      &CGUIPlainCG::FrameKeyDown};
  static constexpr B kChecked[3] = {&CGUIPlainCG::CheckNormal, &CGUIPlainCG::CheckCursorOn,
                                    &CGUIPlainCG::CheckKeyDown};
  // A checked button stays pressed in, so normal and key down share one frame and only the
  // cursor-on state differs.
  static constexpr B kCheckedButton[3] = {
      &CGUIPlainCG::FrameKeyDown, &CGUIPlainCG::FrameKeyDownCursorOn, &CGUIPlainCG::FrameKeyDown};
  const bool checked = model.checked;
  const B* builders = !checked ? kUnchecked : model.buttonMode ? kCheckedButton : kChecked;
  // When checked, look 1 takes name slot 4, while the builder table, already chosen for the flag,
  // is still indexed by 1.
  const int32_t first = checked ? 3 : 0;
  const StateLookNames names[3] = {
      {model.flatNames[first], model.cgNames[first]},
      {model.flatNames[first + 1], model.cgNames[first + 1]},
      {model.flatNames[first + 2], model.cgNames[first + 2]},
  };
  BuildStateLooks(
      flats, box, names,
      [&](int32_t state, const std::string& cg) {
        box.SetSpriteType(kSpriteCG, uint32_t(state));
        if (auto* sprite = box.GetSpriteAs<CCGSprite>(uint32_t(state))) sprite->SetCG(cg, 0);
        // Only the unchecked normal CG decides the size, so hovering, pressing or checking doesn't
        // resize the box.
        if (checked || state != 1) return;
        const int32_t w = cgmanager::GetCGWidth(cg.c_str());
        const int32_t h = cgmanager::GetCGHeight(cg.c_str());
        // This test also ends the recursion: a 24 x 20 CG on a 16 x 16 model stores the size and
        // notifies once, and the nested rebuild then finds both equal.
        if (w != model.width || h != model.height) {
          model.width = w;
          model.height = h;
          // The listener rebuilds everything with the new size.
          model.NotifyUpdate();
        }
      },
      [&](int32_t look, int32_t state) {
        CheckBoxDefaultLook(model, box,
                            CGUIPlainCG(builders[look], model.colorR, model.colorG, model.colorB),
                            state, charWidth);
      });
}

void BuildCheckBoxLabel(const CGUICheckBoxModel& model, CLLParts& label,
                        const CharWidthFunction& charWidth) {
  if (!model.IsLabelShown()) return;
  const ButtonTextSize size =
      MeasureButtonText(model.font, model.text, model.charSpace, model.lineSpace, charWidth);
  // An empty measure gives no surface to create, so the label's sprite is left as it was.
  if (size.width <= 0 || size.height <= 0) return;
  CConstructionSprite* sprite = label.GetSpriteAs<CConstructionSprite>(1);
  if (sprite == nullptr) return;
  sprite->GetProcessList().Clear();
  sprite->AddCreateSurface(size.width, size.height);
  sprite->AddFillAlphaOnly(size.width, size.height);
  sprite->AddTextDrawCopy(model.text, model.font, model.charSpace, model.lineSpace);
  sprite->Build();
}

}  // namespace partsengine
