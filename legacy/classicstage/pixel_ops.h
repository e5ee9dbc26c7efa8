// Pixel work through Graph, whose operations do not clip: the binding, the wrappers that clip
// each block to both surfaces first, whole-surface copies, and the mirror copies done here pixel
// by pixel.
#pragma once

#include <cstdint>

#include "components/canvasmaker/canvasmaker_interfaces.h"
#include "legacy/classicstage/clip.h"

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
