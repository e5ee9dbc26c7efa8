// The construction surface maker: running a step list on a scratch surface and the cache of
// finished surfaces keyed by the list.
#include "parts/core/construction_surface_maker.h"

#include <algorithm>
#include <limits>

#include "foundation/debug_output.h"
#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "foundation/surface.h"
#include "parts/core/sprite_surface.h"
#include "render/sprites/sprite.h"

namespace partsengine {

namespace {

// Coordinates summed in 64 bits and handed to the holder: beyond the 32-bit range a position is
// far outside any surface, and the saturated value stays outside too.
int32_t MakerSaturate(int64_t v) {
  // The sum must already be 64 bits wide when it arrives: 2147483647 + 1 comes out as 2147483647
  // instead of wrapping round to a negative position.
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
}

// A holder without a surface counts as having no alpha map. The alpha fills, the line step and the
// copy operation use this to choose between writing alpha and leaving it out.
bool MakerHasAlphaMap(const CSpriteSurface& holder) {
  ISurface* surface = holder.PeekSurface();
  return surface != nullptr && surface->HasAlpha();
}

bool MakerCreateSurface(CSpriteSurface& target, const CConstructionProcess& step) {
  const ConstructionDestRect& d = step.destRect;
  // The old surface goes before the new one is tried. A creation step in the middle of a list
  // therefore discards everything drawn before it, and a failed one leaves the holder empty, so
  // Run has no surface to return.
  target.Release();
  if (target.CreateFilledSurface(d.width, d.height, 0, 0, 0, 255)) return true;
  ReportConstructionFailure(
      FormatToString(ENGINE_TEXT("【構築手順】サーフェイスの作成に失敗しました。幅：%d 高さ：%d\n"),
                     d.width, d.height));
  return false;
}

bool MakerCreatePixelSurface(CSpriteSurface& target, const CConstructionProcess& step) {
  const ConstructionDestRect& d = step.destRect;
  target.Release();
  // Sizes below 1 do not reach the holder: a width of 0 or -5 goes straight to the report and
  // fails the step.
  if (d.width >= 1 && d.height >= 1 && target.CreatePixelSurface(d.width, d.height)) return true;
  ReportConstructionFailure(FormatToString(
      ENGINE_TEXT("【構築手順】ピクセルのみサーフェイスの作成に失敗しました。幅：%d 高さ：%d\n"),
      d.width, d.height));
  return false;
}

bool MakerCreateCGSurface(CSpriteSurface& target, const CConstructionProcess& step) {
  target.Release();
  if (target.LoadCG(step.cgName)) return true;
  ReportConstructionFailure(FormatToString(
      ENGINE_TEXT("【構築手順】ＣＧサーフェイスの作成に失敗しました。ＣＧ名：%s\n"), step.cgName));
  return false;
}

// The pattern of most steps here: the holder does the work, and a refusal is reported with the
// step's own values and returned as false, after which Run carries out no further step.
bool MakerFill(CSpriteSurface& target, const CConstructionProcess& step) {
  const ConstructionDestRect& d = step.destRect;
  const common::Color& c = step.color1;
  if (target.Fill(d.x, d.y, d.width, d.height, c.r, c.g, c.b)) return true;
  ReportConstructionFailure(FormatToString(
      ENGINE_TEXT("【構築手順】塗りつぶしに失敗しました。Ｘ：%d Ｙ：%d 幅：%d 高さ：%d Ｒ：%d "
                  "Ｇ：%d Ｂ：%d\n"),
      d.x, d.y, d.width, d.height, c.r, c.g, c.b));
  return false;
}

bool MakerBlendFill(CSpriteSurface& target, const CConstructionProcess& step) {
  const ConstructionDestRect& d = step.destRect;
  const common::Color& c = step.color1;
  if (target.BlendFill(d.x, d.y, d.width, d.height, c.r, c.g, c.b, c.a)) return true;
  ReportConstructionFailure(FormatToString(
      ENGINE_TEXT("【構築手順】ブレンド塗りつぶしに失敗しました。Ｘ：%d Ｙ：%d 幅：%d 高さ：%d "
                  "Ｒ：%d Ｇ：%d Ｂ：%d Ａ：%d\n"),
      d.x, d.y, d.width, d.height, c.r, c.g, c.b, c.a));
  return false;
}

bool MakerFillAlphaOnly(CSpriteSurface& target, const CConstructionProcess& step) {
  const ConstructionDestRect& d = step.destRect;
  const int32_t a = step.color1.a;
  // A missing alpha map is reported but is no failure: returning true lets the rest of the list
  // run, with the picture left as it was by this step.
  if (!MakerHasAlphaMap(target)) {
    ReportConstructionFailure(FormatToString(
        ENGINE_TEXT("【構築手順】サーフェイスにアルファマップが含まれていません。\n手順をスキップ"
                    "します。Ｘ：%d Ｙ：%d 幅：%d 高さ：%d Ａ：%d\n"),
        d.x, d.y, d.width, d.height, a));
    return true;
  }
  if (target.FillAlphaOnly(d.x, d.y, d.width, d.height, a)) return true;
  ReportConstructionFailure(FormatToString(
      ENGINE_TEXT("【構築手順】アルファのみ塗りつぶしに失敗しました。Ｘ：%d Ｙ：%d 幅：%d "
                  "高さ：%d Ａ：%d\n"),
      d.x, d.y, d.width, d.height, a));
  return false;
}

bool MakerFillWithAlpha(CSpriteSurface& target, const CConstructionProcess& step) {
  const ConstructionDestRect& d = step.destRect;
  const common::Color& c = step.color1;
  bool done;
  // Without an alpha map the step falls back to a plain colour fill and a stays unused. The report
  // in that branch is a notice; whether the step succeeds depends on the fill that follows it.
  if (MakerHasAlphaMap(target)) {
    done = target.FillWithAlpha(d.x, d.y, d.width, d.height, c.r, c.g, c.b, c.a);
  } else {
    ReportConstructionFailure(FormatToString(
        ENGINE_TEXT("【構築手順】サーフェイスにアルファマップが含まれていません。\nＡ要素を無視し"
                    "てアルファ込み塗りつぶしを実行します。Ｘ：%d Ｙ：%d 幅：%d 高さ：%d Ｒ：%d "
                    "Ｇ：%d Ｂ：%d Ａ：%d\n"),
        d.x, d.y, d.width, d.height, c.r, c.g, c.b, c.a));
    done = target.Fill(d.x, d.y, d.width, d.height, c.r, c.g, c.b);
  }
  if (done) return true;
  ReportConstructionFailure(FormatToString(
      ENGINE_TEXT("【構築手順】アルファ込み塗りつぶしに失敗しました。Ｘ：%d Ｙ：%d 幅：%d 高さ：%d "
                  "Ｒ：%d Ｇ：%d Ｂ：%d Ａ：%d\n"),
      d.x, d.y, d.width, d.height, c.r, c.g, c.b, c.a));
  return false;
}

// Row i gets color1 + i * (color2 - color1) / height per channel (truncated toward zero); the
// product and the sum are taken in 64 bits, the holder clamps the channel to 0..255.
bool MakerGradient(CSpriteSurface& target, const CConstructionProcess& step) {
  const ConstructionDestRect& d = step.destRect;
  const int64_t from[3] = {step.color1.r, step.color1.g, step.color1.b};
  const int64_t delta[3] = {int64_t(step.color2.r) - from[0], int64_t(step.color2.g) - from[1],
                            int64_t(step.color2.b) - from[2]};
  const int64_t height = d.height;
  // A height of 0 or less skips the loop and succeeds with nothing drawn, which also keeps the
  // division below from seeing a height of 0.
  for (int64_t i = 0; i < height; ++i) {
    int32_t channel[3];
    // With height 4 and a channel going from 0 to 255 the rows get 0, 63, 127 and 191; going from
    // 255 to 0 they get 255, 192, 128 and 64. The last row stops one step short of color2 because
    // i ends at height - 1.
    for (int k = 0; k < 3; ++k) channel[k] = MakerSaturate(from[k] + i * delta[k] / height);
    // Each row is a fill one pixel high. If one is refused the rows above it stay drawn, and the
    // report names the whole rectangle, not the row.
    if (!target.Fill(d.x, MakerSaturate(int64_t(d.y) + i), d.width, 1, channel[0], channel[1],
                     channel[2])) {
      ReportConstructionFailure(FormatToString(
          ENGINE_TEXT("【構築手順】グラデーションの書き込みに失敗しました。Ｘ：%d Ｙ：%d 幅：%d "
                      "高さ：%d\n"),
          d.x, d.y, d.width, d.height));
      return false;
    }
  }
  return true;
}

bool MakerDrawRect(CSpriteSurface& target, const CConstructionProcess& step) {
  const ConstructionDestRect& d = step.destRect;
  const common::Color& c = step.color1;
  // An empty rectangle has no outline, so it succeeds without drawing or reporting.
  if (d.width <= 0 || d.height <= 0) return true;
  // The last row and column lie inside the rectangle, hence the - 1: x 10 with width 5 puts the
  // right side at 14. The 64-bit cast comes before the addition so that the sum cannot overflow.
  const int32_t bottom = MakerSaturate(int64_t(d.y) + d.height - 1);
  const int32_t right = MakerSaturate(int64_t(d.x) + d.width - 1);
  // All four sides are attempted whatever the earlier ones gave.
  const bool top = target.Fill(d.x, d.y, d.width, 1, c.r, c.g, c.b);
  // The sides share their corner pixels, and at width or height 1 two sides coincide. Painting a
  // pixel twice does no harm, as all four fills use the same colour.
  const bool low = target.Fill(d.x, bottom, d.width, 1, c.r, c.g, c.b);
  const bool left = target.Fill(d.x, d.y, 1, d.height, c.r, c.g, c.b);
  const bool last = target.Fill(right, d.y, 1, d.height, c.r, c.g, c.b);
  if (top && low && left && last) return true;
  ReportConstructionFailure(FormatToString(
      ENGINE_TEXT("【構築手順】矩形描画に失敗しました。Ｘ：%d Ｙ：%d 幅：%d 高さ：%d\n"), d.x, d.y,
      d.width, d.height));
  return false;
}

struct MakerFilterRect {
  int32_t x, y, w, h;
};

// For a whole-surface step the rectangle comes from the sprite and the step's destRect is ignored.
// The sprite pointer is not checked here: ExecuteConstructionStep has already turned away a target
// without one.
MakerFilterRect MakerFilterArea(const CSpriteSurface& target, const CConstructionProcess& step) {
  if (step.whole) return {0, 0, target.GetSprite()->GetWidth(), target.GetSprite()->GetHeight()};
  const ConstructionDestRect& d = step.destRect;
  return {d.x, d.y, d.width, d.height};
}

bool MakerGrayscale(CSpriteSurface& target, const CConstructionProcess& step) {
  const MakerFilterRect r = MakerFilterArea(target, step);
  if (target.Grayscale(r.x, r.y, r.w, r.h)) return true;
  // The report shows the area really used, so for a whole-surface step it gives the surface's size
  // and not the values stored in the step.
  ReportConstructionFailure(FormatToString(
      ENGINE_TEXT("【構築手順】グレイスケールフィルタに失敗しました。Ｘ：%d Ｙ：%d 幅：%d "
                  "高さ：%d\n"),
      r.x, r.y, r.w, r.h));
  return false;
}

// The add and multiply filters: one colour over the step's area (or the whole surface);
// `failure` is the report text, given the area and the colour.
using MakerColorFilterCall = bool (CSpriteSurface::*)(int32_t, int32_t, int32_t, int32_t, int32_t,
                                                      int32_t, int32_t);

// The filter is passed as a member pointer so that both colour filters share the area choice and
// the report. The text in failure must hold seven %d in the order x, y, width, height, r, g, b,
// matching the arguments formatted below.
bool MakerColorFilter(CSpriteSurface& target, const CConstructionProcess& step,
                      MakerColorFilterCall filter, const std::string& failure) {
  const MakerFilterRect r = MakerFilterArea(target, step);
  const common::Color& c = step.color1;
  if ((target.*filter)(r.x, r.y, r.w, r.h, c.r, c.g, c.b)) return true;
  ReportConstructionFailure(FormatToString(failure, r.x, r.y, r.w, r.h, c.r, c.g, c.b));
  return false;
}

bool MakerAddFilter(CSpriteSurface& target, const CConstructionProcess& step) {
  return MakerColorFilter(
      target, step, &CSpriteSurface::AddColor,
      ENGINE_TEXT("【構築手順】加算フィルタに失敗しました。Ｘ：%d Ｙ：%d 幅：%d 高さ：%d Ｒ：%d "
                  "Ｇ：%d Ｂ：%d\n"));
}

bool MakerMultiplyFilter(CSpriteSurface& target, const CConstructionProcess& step) {
  return MakerColorFilter(
      target, step, &CSpriteSurface::MultiplyColor,
      ENGINE_TEXT("【構築手順】乗算フィルタに失敗しました。Ｘ：%d Ｙ：%d 幅：%d 高さ：%d Ｒ：%d "
                  "Ｇ：%d Ｂ：%d\n"));
}

bool MakerDrawLine(CSpriteSurface& target, const CConstructionProcess& step) {
  const ConstructionDestRect& d = step.destRect;
  const common::Color& c = step.color1;
  // Colour and alpha are two separate passes, colour first. If the colour pass fails the alpha is
  // left untouched; if the alpha pass fails the coloured line is already on the surface.
  if (!target.DrawLine(d.x, d.y, d.x2, d.y2, c.r, c.g, c.b)) {
    ReportConstructionFailure(FormatToString(
        ENGINE_TEXT("【構築手順】線描画（ピクセル）に失敗しました。Ｘ１：%d Ｙ１：%d Ｘ２：%d "
                    "Ｙ２：%d Ｒ：%d Ｇ：%d Ｂ：%d Ａ：%d\n"),
        d.x, d.y, d.x2, d.y2, c.r, c.g, c.b, c.a));
    return false;
  }
  // On a surface without an alpha map the line is complete after its colour pass, and the step's a
  // is ignored without a notice.
  if (!MakerHasAlphaMap(target)) return true;
  if (target.DrawAlphaLine(d.x, d.y, d.x2, d.y2, c.a)) return true;
  ReportConstructionFailure(FormatToString(
      ENGINE_TEXT("【構築手順】線描画（アルファ）に失敗しました。Ｘ１：%d Ｙ１：%d Ｘ２：%d "
                  "Ｙ２：%d Ｒ：%d Ｇ：%d Ｂ：%d Ａ：%d\n"),
      d.x, d.y, d.x2, d.y2, c.r, c.g, c.b, c.a));
  return false;
}

}  // namespace

// Reporting is output and nothing more: whether a list goes on is decided by the bool each step
// returns, which is why the alpha notices can report and still succeed.
void ReportConstructionFailure(const std::string& text) {
  DebugOutput(text);
}

// Puts the top-left width x height part of the piece at (x, y) of the target, with the operation
// choosing the holder's drawing call.
bool DrawConstructionPiece(ConstructionDraw operation, CSpriteSurface& target,
                           const CSpriteSurface& piece, int32_t x, int32_t y, int32_t width,
                           int32_t height) {
  switch (operation) {
    case ConstructionDraw::Blend:
      return target.DrawBlend(x, y, &piece, 0, 0, width, height);
    case ConstructionDraw::Copy:
      // The target's alpha map is looked at for every piece.
      if (MakerHasAlphaMap(target)) return target.DrawCopy(x, y, &piece, 0, 0, width, height);
      // A target without an alpha map takes the colour-only copy, so the same Copy operation
      // serves both kinds of surface.
      return target.DrawCopyColor(x, y, &piece, 0, 0, width, height);
    case ConstructionDraw::AlphaBlend:
      return target.DrawAlphaBlend(x, y, &piece, 0, 0, width, height);
    case ConstructionDraw::AlphaPaint:
      return target.DrawAlphaPaint(x, y, &piece, 0, 0, width, height);
  }
  // Reached when operation holds a value that is none of the four enumerators; the piece then
  // counts as not drawn.
  return false;
}

bool ExecuteConstructionStep(CSpriteSurface& target, const CConstructionProcess& step) {
  // Creation steps are handled in a switch of their own because they must work on an empty holder,
  // which the check further down refuses.
  switch (step.command) {
    case kConstructCreateSurface:
      return MakerCreateSurface(target, step);
    case kConstructCreatePixelSurface:
      return MakerCreatePixelSurface(target, step);
    case kConstructCreateCGSurface:
      return MakerCreateCGSurface(target, step);
    default:
      break;
  }
  // This test stands before the surface check so that an unknown command is harmless even on an
  // empty holder: command 99 gives true there, while a fill gives false.
  if (!IsConstructionCommand(step.command)) return true;
  // Every drawing command fails without a message before a surface was made.
  if (target.GetSprite() == nullptr) return false;
  switch (step.command) {
    case kConstructFill:
      return MakerFill(target, step);
    case kConstructBlendFill:
      return MakerBlendFill(target, step);
    case kConstructFillAlphaOnly:
      return MakerFillAlphaOnly(target, step);
    case kConstructFillWithAlpha:
      return MakerFillWithAlpha(target, step);
    case kConstructTextDraw:
      return ExecuteConstructionTextStep(target, step, ConstructionDraw::Blend);
    case kConstructTextDrawCopy:
      return ExecuteConstructionTextStep(target, step, ConstructionDraw::Copy);
    case kConstructTextDrawAlphaBlend:
      return ExecuteConstructionTextStep(target, step, ConstructionDraw::AlphaBlend);
    case kConstructTextDrawAlphaPaint:
      return ExecuteConstructionTextStep(target, step, ConstructionDraw::AlphaPaint);
    case kConstructGradient:
      return MakerGradient(target, step);
    case kConstructDrawRect:
      return MakerDrawRect(target, step);
    case kConstructCGPartBlend:
      // The eight CG-part commands share one function; the operation and the final scaled flag are
      // all that tells them apart here. The four text commands likewise differ in their operation
      // alone.
      return ExecuteConstructionCGPartStep(target, step, ConstructionDraw::Blend, false);
    case kConstructCGPartCopy:
      return ExecuteConstructionCGPartStep(target, step, ConstructionDraw::Copy, false);
    case kConstructCGPartScaledBlend:
      return ExecuteConstructionCGPartStep(target, step, ConstructionDraw::Blend, true);
    case kConstructCGPartScaledCopy:
      return ExecuteConstructionCGPartStep(target, step, ConstructionDraw::Copy, true);
    case kConstructCGPartAlphaBlend:
      return ExecuteConstructionCGPartStep(target, step, ConstructionDraw::AlphaBlend, false);
    case kConstructCGPartScaledAlphaBlend:
      return ExecuteConstructionCGPartStep(target, step, ConstructionDraw::AlphaBlend, true);
    case kConstructCGPartAlphaPaint:
      return ExecuteConstructionCGPartStep(target, step, ConstructionDraw::AlphaPaint, false);
    case kConstructCGPartScaledAlphaPaint:
      return ExecuteConstructionCGPartStep(target, step, ConstructionDraw::AlphaPaint, true);
    case kConstructGrayscaleFilter:
      return MakerGrayscale(target, step);
    case kConstructAddFilter:
      return MakerAddFilter(target, step);
    case kConstructMultiplyFilter:
      return MakerMultiplyFilter(target, step);
    case kConstructDrawLine:
      return MakerDrawLine(target, step);
    default:
      // Commands 3 to 24 each have a case above. A number newly admitted by IsConstructionCommand
      // but given no case would end here, drawing nothing and counting as done.
      return true;
  }
}

// ---- the maker ----------------------------------------------------------------------------------

CConstructionSurfaceMaker::~CConstructionSurfaceMaker() = default;

// Returns a reference the caller must release, or null when there is no surface. The failed flag
// is separate from the result: a list that breaks off after its surface was made gives both a
// surface and failed = true.
ISurface* CConstructionSurfaceMaker::Run(const CConstructionProcessList& list, bool& failed) {
  failed = false;
  if (list.IsEmpty()) return nullptr;
  for (const Entry& entry : cache_) {
    // The key is the full list, compared field by field, so a change to one coordinate or caption
    // misses. A step whose font weight is NaN equals nothing, not even itself, so such a list is
    // redrawn on every run.
    if (!entry.list.Equals(list)) continue;
    if (entry.surface == nullptr) break;
    // Failed runs are cached too: repeating the same list returns the same partial picture and
    // flag without running the steps or reporting again.
    failed = entry.failed;
    // The temporary Ref adds a reference and Detach passes it to the caller, while the cache keeps
    // its own. Callers with equal lists share one surface, so drawing into it would change the
    // picture for each of them.
    return common::Ref<ISurface>(entry.surface).Detach();
  }

  CSpriteSurface holder;
  for (const CConstructionProcess& step : list) {
    if (!IsConstructionCommand(step.command)) continue;
    // After the first failure the remaining steps are passed over, so the surface keeps what was
    // drawn up to that point. With fill, failing text and line, the line is not attempted.
    if (failed) continue;
    failed = !ExecuteConstructionStep(holder, step);
  }

  common::Ref<ISurface> surface = common::RetainRef(holder.PeekSurface());
  // Happens when a creation step failed or when no step made a surface, for example a list holding
  // nothing but unknown commands. Nothing is cached then, so the next call tries again.
  if (surface == nullptr) {
    failed = true;
    return nullptr;
  }
  // The reference taken above keeps the surface alive when the scratch holder lets go of it. After
  // AddToCache one reference belongs to the cache and the detached one to the caller.
  holder.Release();
  AddToCache(surface.get(), list, failed);
  return surface.Detach();
}

void CConstructionSurfaceMaker::AddToCache(ISurface* surface, const CConstructionProcessList& list,
                                           bool failed) {
  // Purging on each addition is what bounds the cache: entries no longer used elsewhere leave
  // before a new one joins. It must precede the push, or the cache could keep surfaces nobody
  // shows for one more round.
  PurgeCache();
  if (surface == nullptr) return;
  for (const Entry& entry : cache_) {
    // An equal list already present keeps its first surface, and the new one is not stored, so a
    // lookup has a single answer.
    if (entry.surface != nullptr && entry.list.Equals(list)) return;
  }
  // The entry holds its own copy of the list, so a sprite that later edits its steps does not
  // alter the key of the surface made from the old ones.
  cache_.push_back(Entry{list, common::RetainRef(surface), failed});
}

// An entry whose surface is held by the cache alone goes, and the surface with it. A surface whose
// count cannot be read is kept: it may still be shown.
void CConstructionSurfaceMaker::PurgeCache() {
  std::erase_if(cache_, [](const Entry& entry) {
    // A count of 1 is the cache's own reference; a surface also held by one sprite has at least 2
    // and stays. Code that takes a surface from Run must therefore keep its reference for as long
    // as it wants the cached entry to last.
    return entry.surface == nullptr || common::RefCountOf(entry.surface.get()) == 1;
  });
}

}  // namespace partsengine
