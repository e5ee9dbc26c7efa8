// The text commands of a construction: the caption is written one character at a time from
// (x, y), left to right, with the step's font; only line feeds break the line. Each character
// comes from the text-surface cache and is put onto the target by the command's draw operation; a
// run of dashes is drawn as one dash bar.
#include <algorithm>
#include <limits>

#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "foundation/surface.h"
#include "image/text_surface_manager.h"
#include "parts/core/construction_surface_maker.h"
#include "parts/core/sprite_surface.h"
#include "parts/core/surface_services.h"
#include "render/sprites/sprite.h"

namespace partsengine {

namespace {

constexpr char kTextStepDash[] = "\x81\x5C";

int32_t TextStepSaturate(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
}

bool TextStepIsLead(char c) {
  const uint8_t b = uint8_t(c);
  return b >= 0x81 && b <= 0xFE;
}

}  // namespace

std::vector<std::string> SplitConstructionCharacters(const std::string& text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    const size_t length = TextStepIsLead(text[i]) && i + 1 < text.size() ? 2 : 1;
    out.push_back(text.substr(i, length));
    i += length;
  }
  return out;
}

bool ExecuteConstructionTextStep(CSpriteSurface& target, const CConstructionProcess& step,
                                 ConstructionDraw operation) {
  const pirrow::CSprite* sprite = target.GetSprite();
  if (sprite == nullptr) return false;
  const CCharSpriteProperty font = step.GetCharProperty();
  const int64_t W = sprite->GetWidth(), H = sprite->GetHeight();
  const std::vector<std::string> chars = SplitConstructionCharacters(step.text);
  if (textsurface::CTextSurfaceProperty* current = textsurface::GetCurrentProperty())
    font.ApplyToTextSurface(*current);

  const int64_t x = step.destRect.x, y = step.destRect.y;
  const int64_t cell = font.ComputeMetric();
  const int64_t charSpace = step.charSpace;
  int64_t px = x, py = y;
  bool failed = false;
  CSpriteSurface glyph;

  for (size_t i = 0; i < chars.size(); ++i) {
    const std::string& ch = chars[i];
    if (ch == "\n") {
      py += cell + step.lineSpace;
      px = x;
      continue;
    }
    if (ch == kTextStepDash) {
      size_t end = i + 1;
      while (end < chars.size() && chars[end] == kTextStepDash) ++end;
      const int64_t n = int64_t(end - i);
      const int64_t w = n * cell + std::max<int64_t>(n - 1, 0) * charSpace;
      // A bar wider than any surface the parts engine makes is refused like one that cannot be
      // made (the spacing comes from data).
      common::Ref<ISurface> bar;
      if (w > 0 && cell > 0 && w <= kMaxPartsSurfaceSide && cell <= kMaxPartsSurfaceSide)
        bar = common::AdoptRef(textsurface::CreateDashTextSurface(int32_t(w), int32_t(cell)));
      if (bar == nullptr) {
        failed = true;
        break;
      }
      CSpriteSurface dash;
      dash.SetSurface(bar.get());
      bar.reset();
      const int64_t drawn = std::min(w, W - px);
      DrawConstructionPiece(operation, target, dash, TextStepSaturate(px), TextStepSaturate(py),
                            TextStepSaturate(drawn), TextStepSaturate(std::min(cell, H - py)));
      px += drawn + charSpace;
      i = end - 1;
      continue;
    }
    // A character the cache cannot render draws nothing and measures 0.
    if (const auto rendered = common::AdoptRef(textsurface::CTextSurfaceCache::GetSurface(ch))) {
      glyph.SetSurface(rendered.get());
    } else {
      glyph.Release();
    }
    const pirrow::CSprite* g = glyph.GetSprite();
    const int64_t gw = g != nullptr ? g->GetWidth() : 0, gh = g != nullptr ? g->GetHeight() : 0;
    DrawConstructionPiece(operation, target, glyph, TextStepSaturate(px), TextStepSaturate(py),
                          TextStepSaturate(std::min(gw, W - px)),
                          TextStepSaturate(std::min(gh, H - py)));
    px += gw + charSpace;
  }

  glyph.Release();
  if (!failed) return true;
  ReportConstructionFailure(FormatToString(
      ENGINE_TEXT("【構築手順】テキスト書き込みに失敗しました。Ｘ：%d Ｙ：%d テキスト：%s\n"),
      step.destRect.x, step.destRect.y, step.text));
  return false;
}

}  // namespace partsengine
