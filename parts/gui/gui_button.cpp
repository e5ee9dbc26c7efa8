// The button model's setters, record, definition keys and dump, and the shared text placement.
#include "parts/gui/gui_button.h"

#include <algorithm>
#include <cstdint>

#include "foundation/engine_text.h"
#include "foundation/ex_reader_wrapper.h"
#include "foundation/fileimage.h"
#include "foundation/format.h"
#include "image/cg_manager.h"
#include "image/text_surface_manager.h"
#include "parts/core/construction_sprite.h"
#include "parts/core/ll_parts.h"
#include "parts/gui/gui_plain_cg.h"
#include "parts/gui/gui_state_looks.h"
#include "parts/gui/gui_view.h"

namespace partsengine {

namespace {

// Takes a button from stored data to a drawn face: the model's record, definition keys and dump,
// then text measuring and placement, then the looks of the three face states. ButtonStateName
// turns a base name into one name per look, and the caption base class stores the results whenever
// a name changes. BuildButtonFaceLooks picks from those stored names, swaps in the disabled look
// when the model is off, and hands BuildStateLooks one callback for a CG and one for the default
// look. Both callbacks place their text through ButtonTextAt, which measures with the width
// function the caller supplied.
const std::string& ButtonSuffix(int32_t look) {
  switch (look) {
    case kButtonNormal:
      return ENGINE_TEXT("／通常");
    case kButtonCursorOn:
      return ENGINE_TEXT("／オン");
    case kButtonKeyDown:
      return ENGINE_TEXT("／ダウン");
    default:
      return ENGINE_TEXT("／無効");
  }
}

}  // namespace

// A look outside 0..2 falls to the switch's default, so kButtonDisabled needs no case of its own.
// "ok" with look 1 gives "ok／オン".
std::string ButtonStateName(const std::string& base, int32_t look) {
  return base + ButtonSuffix(look);
}

// Text position 5 is the centre: ButtonTextOffset turns it into column (5 - 1) % 3 = 1 and row (5
// - 1) / 3 = 1. The name function goes to the base class so that it can derive the four state
// names during construction.
CGUIButtonModel::CGUIButtonModel() : CGUICaptionModel(&ButtonStateName, 200, 30, 5) {
  font.color = {0, 0, 0, 255};
}

// The write order is the format: Load expects the two spacings straight after the caption prefix,
// so a field added or moved here has to change there too.
void CGUIButtonModel::Save(fileimage::CFileImageMaker& w) const {
  SaveCaption(w, enabled);
  w.WriteInt(charSpace);
  w.WriteInt(lineSpace);
}

bool CGUIButtonModel::Load(int32_t version, fileimage::CFileImageAnalyser& a) {
  return LoadCaption(version, a, enabled) && a.ReadInt(charSpace) && a.ReadInt(lineSpace);
}

bool CGUIButtonModel::LoadFromTree(int32_t, IEXTreeReader* node) {
  const common::CEXTreeReader r(node);
  LoadCaptionTree(r, ENGINE_TEXT("有効"), enabled);
  charSpace = r.GetInt(ENGINE_TEXT("文字間隔"));
  lineSpace = r.GetInt(ENGINE_TEXT("行間隔"));
  return true;
}

void CGUIButtonModel::DumpText(const std::string& indent, std::string& out) const {
  DumpCaption(indent, out, ENGINE_TEXT("有効"), enabled);
  AppendDumpLine(out, indent, DumpIntLine(ENGINE_TEXT("文字間隔"), charSpace));
  AppendDumpLine(out, indent, DumpIntLine(ENGINE_TEXT("行間隔"), lineSpace));
}

// --- text placement

int32_t MeasureCharWithTextService(const CCharSpriteProperty& font, const std::string& character) {
  textsurface::CTextSurfaceManager* manager = textsurface::GetTextSurfaceManager();
  // With a width of 0 per character the text measures as its spacings alone, and placement still
  // goes ahead.
  if (manager == nullptr) return 0;
  // Works on a copy, so applying the font leaves the service's current property as it was, while
  // settings the font does not touch carry over from it.
  textsurface::CTextSurfaceProperty property;
  if (textsurface::CTextSurfaceProperty* current = textsurface::GetCurrentProperty())
    property = *current;
  font.ApplyToTextSurface(property);
  int32_t width = 0;
  if (!manager->Creater().GetTextWidth(property, character, width)) return 0;
  return width;
}

// Adds the spacing after each character and takes one off at the end: two characters 10 wide with
// charSpace 2 give 12 + 12 - 2 = 22. The sums run in 64 bits and are clamped on return, so extreme
// spacings cannot wrap around.
ButtonTextSize MeasureButtonText(const CCharSpriteProperty& font, const std::string& text,
                                 int32_t charSpace, int32_t lineSpace,
                                 const CharWidthFunction& charWidth) {
  const int64_t lineHeight = font.ComputeMetric();
  int64_t w = 0, h = lineHeight, lineWidth = 0;
  for (size_t i = 0; i < text.size();) {
    const uint8_t lead = static_cast<uint8_t>(text[i]);
    // A lead byte at the very end of the text counts as a single byte, which keeps the step from
    // running past the end.
    const size_t length = (lead >= 0x81 && lead <= 0xFE && i + 1 < text.size()) ? 2 : 1;
    if (lead == 0x0A) {
      h += int64_t(lineSpace) + lineHeight;
      w = std::max(w, lineWidth);
      lineWidth = 0;
    } else {
      lineWidth += int64_t(charWidth ? charWidth(font, text.substr(i, length)) : 0) + charSpace;
    }
    i += length;
  }
  // The last line has no line feed to close it, so it is compared here. One subtraction is enough
  // because a line with characters carries exactly one trailing spacing.
  w = std::max(w, lineWidth) - charSpace;
  h -= lineSpace;
  auto clamp32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  return {clamp32(w), clamp32(h)};
}

// The free space is what the text and a 3-pixel margin on both sides leave over. For width 200 and
// text width 50 it is 144, so the columns start at 3, 75 and 147, and 147 + 50 + 3 is 200 again. A
// text wider than the look makes it negative: at width 250 the right column starts at -53 and the
// text runs out on the left.
void ButtonTextOffset(int32_t width, int32_t height, ButtonTextSize textSize, int32_t position,
                      int32_t& x, int32_t& y) {
  x = 0;
  y = 0;
  if (position < 1 || position > 9) return;
  const int64_t fx = int64_t(width) - textSize.width - 6;
  const int64_t fy = int64_t(height) - textSize.height - 6;
  const int32_t column = (position - 1) % 3;
  const int32_t row = (position - 1) / 3;
  const int64_t xs[3] = {3, fx / 2 + 3, fx + 3};
  const int64_t ys[3] = {3, fy / 2 + 3, fy + 3};
  x = int32_t(std::clamp<int64_t>(xs[column], INT32_MIN, INT32_MAX));
  y = int32_t(std::clamp<int64_t>(ys[row], INT32_MIN, INT32_MAX));
}

// --- the face's looks

namespace {

void ButtonTextAt(const CGUIButtonModel& model, int32_t w, int32_t h,
                  const CharWidthFunction& charWidth, int32_t& x, int32_t& y) {
  // An empty text keeps the size 0 x 0; measured, it would come out as minus one character spacing
  // wide.
  ButtonTextSize size;
  if (!model.text.empty())
    size = MeasureButtonText(model.font, model.text, model.charSpace, model.lineSpace, charWidth);
  ButtonTextOffset(w, h, size, model.textPosition, x, y);
}

// Places the text by the size of the CG, not the model's width and height, so the text position
// refers to the picture shown.
void ButtonCGLook(const CGUIButtonModel& model, CLLParts& face, const std::string& cg,
                  int32_t state, const CharWidthFunction& charWidth) {
  CConstructionSprite* sprite = face.GetSpriteAs<CConstructionSprite>(uint32_t(state));
  if (sprite == nullptr) return;
  int32_t x = 0, y = 0;
  ButtonTextAt(model, cgmanager::GetCGWidth(cg.c_str()), cgmanager::GetCGHeight(cg.c_str()),
               charWidth, x, y);
  // Each rebuild describes the look from scratch; without the clear, the steps of earlier rebuilds
  // would stay in the list ahead of the new ones.
  sprite->GetProcessList().Clear();
  sprite->AddCreateCGSurface(cg);
  sprite->AddTextDraw(x, y, model.text, model.font, model.charSpace, model.lineSpace);
  sprite->Build();
}

void ButtonDefaultLook(const CGUIButtonModel& model, CLLParts& face,
                       IAddConstructionPartsProcess* process, int32_t state, bool keyDownShift,
                       const CharWidthFunction& charWidth) {
  if (process == nullptr || model.width <= 0 || model.height <= 0) return;
  CConstructionSprite* sprite = face.GetSpriteAs<CConstructionSprite>(uint32_t(state));
  if (sprite == nullptr) return;
  int32_t x = 0, y = 0;
  ButtonTextAt(model, model.width, model.height, charWidth, x, y);
  // The caller passes the enabled flag as keyDownShift, so a disabled button's text stays put when
  // pressed. A coordinate already clamped to INT32_MAX is left alone, since adding 1 would
  // overflow.
  if (state == 3 && keyDownShift) {
    x = x == INT32_MAX ? x : x + 1;
    y = y == INT32_MAX ? y : y + 1;
  }
  sprite->GetProcessList().Clear();
  sprite->AddCreatePixelSurface(model.width, model.height);
  process->AddProcess(face, model.width, model.height, state);
  // Re-fetched: the process may have turned the state's sprite into another kind.
  sprite = face.GetSpriteAs<CConstructionSprite>(uint32_t(state));
  if (sprite == nullptr) return;
  // Added after the process's own steps, so the text is drawn over the frame and not under it.
  sprite->AddTextDraw(x, y, model.text, model.font, model.charSpace, model.lineSpace);
  sprite->Build();
}

}  // namespace

void BuildButtonFaceLooks(const CGUIButtonModel& model, CLLParts& face,
                          const CharWidthFunction& charWidth, CFlatEngine* flats) {
  // A disabled button shows its disabled look in all three states, the text unmoved.
  const bool enabled = model.enabled;
  // Enabled, looks 0..2 map to themselves; disabled, each maps to 3, so all three entries below
  // hold the same flat and CG name.
  auto lookOf = [enabled](int32_t look) { return enabled ? look : int32_t(kButtonDisabled); };
  const StateLookNames names[3] = {
      {model.flatNames[lookOf(0)], model.cgNames[lookOf(0)]},
      {model.flatNames[lookOf(1)], model.cgNames[lookOf(1)]},
      {model.flatNames[lookOf(2)], model.cgNames[lookOf(2)]},
  };
  BuildStateLooks(
      flats, face, names,
      [&](int32_t state, const std::string& cg) {
        ButtonCGLook(model, face, cg, state, charWidth);
      },
      [&](int32_t look, int32_t state) {
        // Listed in the order of ButtonLook, because the look number is the index.
        static constexpr CGUIPlainCG::Builder kBuilders[kButtonLookCount] = {
            &CGUIPlainCG::FrameNormal, &CGUIPlainCG::FrameCursorOn, &CGUIPlainCG::FrameKeyDown,
            &CGUIPlainCG::FrameDisabled};
        const int32_t which = lookOf(look);
        // Built even when the model supplies its own process. It must outlive the
        // ButtonDefaultLook call below, which may work through a pointer to it.
        CGUIPlainCG plain(kBuilders[which], model.colorR, model.colorG, model.colorB);
        IAddConstructionPartsProcess* process =
            model.defaultLooks[which] != nullptr ? model.defaultLooks[which] : &plain;
        ButtonDefaultLook(model, face, process, state, enabled, charWidth);
      });
}

}  // namespace partsengine
