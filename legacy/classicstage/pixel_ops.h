// Pixel work through Graph, whose operations do not clip: the binding, the wrappers that clip
// each block to both surfaces first, whole-surface copies, and the mirror copies done here pixel
// by pixel.
#pragma once

#include <cstdint>

#include "components/canvasmaker/canvasmaker_interfaces.h"
#include "legacy/classicstage/clip.h"

namespace graphdll {
class IPixelOps;
}

namespace classicstage {

using canvasmakerdll::ISurface;

// Binds Graph while it is not bound and calls its Init; false when it is not loaded, lacks
// CreateInterface, or answers null.
bool GetGraph();
void ReleaseGraph();

// Each runs its Graph operation over the clipped block, only when it is not empty (and Graph is
// bound, and both surfaces are there).
void ClippedCopy(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                 int32_t w, int32_t h);
void ClippedCopyAlpha(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                      int32_t w, int32_t h);
void ClippedBlend(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                  int32_t w, int32_t h, int32_t rate);
// Nothing when the source has no alpha plane.
void ClippedAlphaBlend(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                       int32_t w, int32_t h);
void ClippedAlphaBlendRate(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx,
                           int32_t sy, int32_t w, int32_t h, int32_t rate);
void ClippedColourThroughAlpha(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx,
                               int32_t sy, int32_t w, int32_t h, int32_t r, int32_t g, int32_t b);
void ClippedBlendColourThroughAlpha(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx,
                                    int32_t sy, int32_t w, int32_t h, int32_t r, int32_t g,
                                    int32_t b, int32_t rate);
void ClippedAddAlpha(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                     int32_t w, int32_t h);
void ClippedFill(ISurface* d, int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g,
                 int32_t b);
void ClippedFillAlpha(ISurface* d, int32_t x, int32_t y, int32_t w, int32_t h, int32_t value);
void ClippedBlendFill(ISurface* d, int32_t x, int32_t y, int32_t w, int32_t h, int32_t r,
                      int32_t g, int32_t b, int32_t rate);

// One of the block wrappers above, chosen once for a source drawn onto one destination in many
// blocks (a sprite over the rectangles of a repaint): the planes both surfaces need are checked
// and their sizes read when it is made, so each block costs only its clip and Graph's call. Each
// block gives the same pixels as the wrapper called with the same arguments, as long as neither
// surface changes its planes or size in between.
enum class BlockOp : uint8_t {
  kNone,
  kCopy,
  kBlend,
  kAlphaBlend,
  kAlphaBlendRate,
  kColourThroughAlpha,
  kBlendColourThroughAlpha,
};

class CResolvedBlock {
 public:
  CResolvedBlock() = default;
  // kNone (or a missing Graph, surface or plane) draws nothing.
  CResolvedBlock(ISurface* d, ISurface* s, BlockOp op, int32_t rate = 255, int32_t r = 0,
                 int32_t g = 0, int32_t b = 0);
  bool Draws() const { return ops_ != nullptr; }
  BlockOp Op() const { return op_; }
  ISurface* Source() const { return s_; }
  // The wrapper's operation over (dx, dy) of the destination from (sx, sy) of the source.
  void Draw(int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t w, int32_t h) const;

 private:
  graphdll::IPixelOps* ops_ = nullptr;
  ISurface* d_ = nullptr;
  ISurface* s_ = nullptr;
  BlockOp op_ = BlockOp::kNone;
  int32_t rate_ = 255, r_ = 0, g_ = 0, b_ = 0;
  int32_t dw_ = 0, dh_ = 0, sw_ = 0, sh_ = 0;
};

// Whole-surface copies from (0, 0) over the destination's size, and the stretches, unclipped.
void CopyWhole(ISurface* d, ISurface* s);
void CopyAlphaWhole(ISurface* d, ISurface* s);
void CopyBothWhole(ISurface* d, ISurface* s);
void StretchCopy(ISurface* d, int32_t dx, int32_t dy, int32_t w, int32_t h, ISurface* s, float fx,
                 float fy, float fw, float fh);
void StretchCopyAlpha(ISurface* d, int32_t dx, int32_t dy, int32_t w, int32_t h, ISurface* s,
                      float fx, float fy, float fw, float fh);

// Every pixel (x, y) of the source to the destination mirrored across x, y or both. Only the
// planes both surfaces have are copied: a destination alpha the source lacks becomes 255, a
// destination pixel the source lacks 0. Pixels that fall outside the destination are skipped.
void MirrorCopyX(ISurface* d, ISurface* s);
void MirrorCopyY(ISurface* d, ISurface* s);
void MirrorCopyXY(ISurface* d, ISurface* s);

}  // namespace classicstage
