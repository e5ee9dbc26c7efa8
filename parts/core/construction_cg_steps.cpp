// The CG-part commands of a construction: a rectangle cut out of a CG (through a holder of its
// own, so the cached CG is never written), scaled to the destination size for the scaled
// commands, and put onto the target by the command's draw operation.
#include <algorithm>

#include "foundation/common.h"
#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "parts/core/construction_surface_maker.h"
#include "parts/core/sprite_surface.h"
#include "render/sprites/sprite.h"

namespace partsengine {

namespace {

// Carries out one CG-part step: cut the source rectangle, resize it if asked, draw it, and report
// a failure with both rectangles. ExecuteConstructionCGPartStep runs these stages in order and
// stops at the first that fails. Failures of cutting, resizing and drawing go through
// CGPartStepFail, which picks the message for the command here. The target is touched only by the
// final draw, so a failed cut or resize leaves it as it was.
const std::string& CGPartStepMessage(int32_t command) {
  switch (command) {
    case kConstructCGPartBlend:
      return ENGINE_TEXT(
          "【構築手順】ＣＧ部分ブレンドに失敗しました。切り取りＸ：%d 切り取りＹ：%d 切り取り幅："
          "%d 切り取り高さ：%d 貼り付けＸ：%d 貼り付けＹ：%d 貼り付け幅：%d 貼り付け高さ：%d\n");
    case kConstructCGPartCopy:
      return ENGINE_TEXT(
          "【構築手順】ＣＧ部分コピーに失敗しました。切り取りＸ：%d 切り取りＹ：%d 切り取り幅："
          "%d 切り取り高さ：%d 貼り付けＸ：%d 貼り付けＹ：%d 貼り付け幅：%d 貼り付け高さ：%d\n");
    case kConstructCGPartScaledBlend:
      return ENGINE_TEXT(
          "【構築手順】ＣＧ部分拡大縮小ブレンドに失敗しました。切り取りＸ：%d 切り取りＹ：%d "
          "切り取り幅：%d 切り取り高さ：%d 貼り付けＸ：%d 貼り付けＹ：%d 貼り付け幅：%d "
          "貼り付け高さ：%d\n");
    case kConstructCGPartScaledCopy:
      return ENGINE_TEXT(
          "【構築手順】ＣＧ部分拡大縮小コピーに失敗しました。切り取りＸ：%d 切り取りＹ：%d "
          "切り取り幅：%d 切り取り高さ：%d 貼り付けＸ：%d 貼り付けＹ：%d 貼り付け幅：%d "
          "貼り付け高さ：%d\n");
    case kConstructCGPartAlphaBlend:
      return ENGINE_TEXT(
          "【構築手順】ＣＧ部分アルファブレンドに失敗しました。切り取りＸ：%d 切り取りＹ：%d "
          "切り取り幅：%d 切り取り高さ：%d 貼り付けＸ：%d 貼り付けＹ：%d 貼り付け幅：%d "
          "貼り付け高さ：%d\n");
    case kConstructCGPartScaledAlphaBlend:
      return ENGINE_TEXT(
          "【構築手順】ＣＧ部分拡大縮小アルファブレンドに失敗しました。切り取りＸ：%d "
          "切り取りＹ：%d 切り取り幅：%d 切り取り高さ：%d 貼り付けＸ：%d 貼り付けＹ：%d "
          "貼り付け幅：%d 貼り付け高さ：%d\n");
    case kConstructCGPartAlphaPaint:
      return ENGINE_TEXT(
          "【構築手順】ＣＧ部分アルファ塗りに失敗しました。切り取りＸ：%d 切り取りＹ：%d "
          "切り取り幅：%d 切り取り高さ：%d 貼り付けＸ：%d 貼り付けＹ：%d 貼り付け幅：%d "
          "貼り付け高さ：%d\n");
    // Serves the scaled alpha paint, which has no case of its own, so a new CG-part command needs
    // a case above or it reports under this text.
    default:
      return ENGINE_TEXT(
          "【構築手順】ＣＧ部分拡大縮小アルファ塗りに失敗しました。切り取りＸ：%d 切り取りＹ：%d "
          "切り取り幅：%d 切り取り高さ：%d 貼り付けＸ：%d 貼り付けＹ：%d 貼り付け幅：%d "
          "貼り付け高さ：%d\n");
  }
}

bool CGPartStepFail(const CConstructionProcess& step) {
  const common::CRect& s = step.sourceRect;
  const ConstructionDestRect& d = step.destRect;
  // The eight numbers must keep the order of the placeholders that all the messages share: source
  // x, y, width, height, then the same for the destination.
  ReportConstructionFailure(FormatToString(CGPartStepMessage(step.command), s.x, s.y, s.width,
                                           s.height, d.x, d.y, d.width, d.height));
  // The constant false lets callers report and give up in one return statement.
  return false;
}

}  // namespace

bool ExecuteConstructionCGPartStep(CSpriteSurface& target, const CConstructionProcess& step,
                                   ConstructionDraw operation, bool scaled) {
  // A target without a sprite fails silently, with no message.
  if (target.GetSprite() == nullptr) return false;
  // For example, an unscaled step with a 10 by 10 source and a 16 by 8 destination cuts 16 by 10.
  const common::CRect& s = step.sourceRect;
  const ConstructionDestRect& d = step.destRect;
  // The unscaled commands cut as much as the larger of the source and destination sizes.
  const common::CRect cut =
      scaled ? s
             : common::CRect(s.x, s.y, std::max(s.width, d.width), std::max(s.height, d.height));
  CSpriteSurface piece;
  if (!piece.LoadCGPart(step.cgName, cut)) return CGPartStepFail(step);
  if (scaled) {
    // Stays true for an interpolation type other than 1 or 2. No resize runs then, and the piece
    // is drawn at the size it was cut.
    bool resized = true;
    if (step.interpolationType == 1)
      resized = piece.ResizeNearest(d.width, d.height);
    else if (step.interpolationType == 2)
      resized = piece.ResizeBilinear(d.width, d.height);
    if (!resized) return CGPartStepFail(step);
  }
  // Read after the resize, because the sprite may have a new size by then. The draw uses this real
  // size rather than the destination size of the step.
  const pirrow::CSprite* p = piece.GetSprite();
  const int32_t pw = p != nullptr ? p->GetWidth() : 0, ph = p != nullptr ? p->GetHeight() : 0;
  if (!DrawConstructionPiece(operation, target, piece, d.x, d.y, pw, ph))
    return CGPartStepFail(step);
  return true;
}

}  // namespace partsengine
