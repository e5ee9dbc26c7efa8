// Graph's binding, the clipping wrappers and the mirror copies.
#include "legacy/classicstage/pixel_ops.h"

#include <algorithm>
#include <cstring>

#include "components/graph/graph_interfaces.h"
#include "legacy/classicstage/frame.h"

namespace classicstage {
namespace {

// Sends pixel work to Graph only after making it fit the surfaces. GetGraph fills the shared
// pointer g_graph, and until then, or after ReleaseGraph, the wrappers quietly do nothing. A block
// wrapper passes its plane flags to Ops, which yields Graph or null, then clips the rectangle and
// calls the matching operation if something is left. CResolvedBlock does the plane check and reads
// the sizes once, then repeats only the clip for each Draw. The stretches check planes but pass
// their rectangles on as given. The mirror copies work without Graph and test each target pixel
// themselves.
struct GraphModule {
  CComponentBinding binding;
};

CComponentBinding& GraphBinding() {
  return ModuleObject<GraphModule>().binding;
}
// Null means not bound. Ops reads it for every wrapper, so GetGraph and ReleaseGraph have to keep
// it in step with the binding.
graphdll::IPixelOps* g_graph = nullptr;

// The planes an operation reads or writes. Graph trusts its caller with them: a pixel plane it
// touches is 24-bit (a 16-bit source only for Copy, which widens it), and every plane is there.
enum Needs : unsigned {
  kDestPixels = 1,
  kDestAlpha = 2,
  kSourcePixels = 4,
  kSourceAlpha = 8,
  kSourceMayBe16 = 16,
};

// The null tests come first because the later ones call into the surfaces. A null source passes
// when no source bit is set, which is how the fills get through with only a destination.
bool HasPlanes(ISurface* d, ISurface* s, unsigned needs) {
  if (d == nullptr) return false;
  if ((needs & (kSourcePixels | kSourceAlpha)) != 0 && s == nullptr) return false;
  if ((needs & kDestPixels) && !(d->HasPixelPlane() && d->GetBitsPerPixel() == 24)) return false;
  if ((needs & kDestAlpha) && !d->HasAlphaPlane()) return false;
  if (needs & kSourcePixels) {
    // 24 bits satisfies any caller; 16 bits passes only together with kSourceMayBe16, so a 16-bit
    // source is accepted for a copy and refused for a blend.
    const int32_t bpp = s->GetBitsPerPixel();
    if (!s->HasPixelPlane() || !(bpp == 24 || (bpp == 16 && (needs & kSourceMayBe16)))) {
      return false;
    }
  }
  if ((needs & kSourceAlpha) && !s->HasAlphaPlane()) return false;
  return true;
}

// Null stands for both an unbound Graph and an unsuitable surface, so callers have one test to
// make before they touch either surface.
graphdll::IPixelOps* Ops(ISurface* d, ISurface* s, unsigned needs) {
  return HasPlanes(d, s, needs) ? g_graph : nullptr;
}

// Copies row by row from s to d through `place`, which maps a source pixel to its destination.
template <class Place>
void Mirror(ISurface* d, ISurface* s, Place place) {
  // The two surfaces must be different: target pixels are written while the source is still being
  // read, so mirroring a surface onto itself would read pixels already replaced.
  if (d == nullptr || s == nullptr) return;
  const int32_t sw = s->GetWidth(), sh = s->GetHeight();
  const int32_t dw = d->GetWidth(), dh = d->GetHeight();
  const bool pixels = d->HasPixelPlane(), alpha = d->HasAlphaPlane();
  const bool sourcePixels = s->HasPixelPlane(), sourceAlpha = s->HasAlphaPlane();
  const int32_t dBytes = d->GetBitsPerPixel() / 8, sBytes = s->GetBitsPerPixel() / 8;
  // Only the bytes both formats have are copied and the rest of the destination pixel is cleared.
  // From 24 to 32 bits, shared is 3 and one byte is zeroed; from 32 to 24, the fourth source byte
  // is dropped.
  const int32_t shared = std::min(dBytes, sBytes);
  for (int32_t y = 0; y < sh; ++y) {
    for (int32_t x = 0; x < sw; ++x) {
      int32_t tx = 0, ty = 0;
      place(x, y, dw, dh, &tx, &ty);
      // This test is the only clipping the mirrors have, and it must stay ahead of the address
      // calls below, which would otherwise be asked for pixels outside the destination.
      if (tx < 0 || ty < 0 || tx >= dw || ty >= dh) continue;
      if (pixels && dBytes > 0) {
        uint8_t* to = d->GetPixelAddress(tx, ty);
        if (sourcePixels && shared > 0) {
          std::memcpy(to, s->GetPixelAddress(x, y), size_t(shared));
          std::memset(to + shared, 0, size_t(dBytes - shared));
        } else {
          std::memset(to, 0, size_t(dBytes));
        }
      }
      if (alpha) *d->GetAlphaAddress(tx, ty) = sourceAlpha ? *s->GetAlphaAddress(x, y) : 255;
    }
  }
}

}  // namespace

bool GetGraph() {
  if (g_graph == nullptr) {
    // A failed bind leaves the pointer null, so the next call tries again.
    g_graph = GraphBinding().Bind<graphdll::IPixelOps>("Graph.dll", "CreateInterface",
                                                       graphdll::kGraphId2);
    if (g_graph == nullptr) return false;
  }
  // Init runs on every successful call, not just on the one that binds.
  g_graph->Init();
  return true;
}

// Clearing the pointer turns later wrapper calls into no-ops and lets GetGraph bind afresh. A
// CResolvedBlock holds its own copy of the pointer, so one made earlier must not be drawn after
// this.
void ReleaseGraph() {
  if (g_graph == nullptr) return;
  GraphBinding().Release();
  g_graph = nullptr;
}

namespace {
// Runs `call` (ops, block) over the clipped block when Graph is bound, both surfaces are there and
// the block is not empty.
template <class Call>
void OverClippedCopy(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                     int32_t w, int32_t h, unsigned needs, Call call) {
  // Has to precede the clip: its check is what guarantees that d and s are not null when their
  // sizes are read. That holds because each caller includes a source flag in needs.
  graphdll::IPixelOps* ops = Ops(d, s, needs);
  if (ops == nullptr) return;
  const CopyBlock b =
      ClipCopy(d->GetWidth(), d->GetHeight(), dx, dy, s->GetWidth(), s->GetHeight(), sx, sy, w, h);
  if (b.w > 0 && b.h > 0) call(ops, b);
}
}  // namespace

void ClippedCopy(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                 int32_t w, int32_t h) {
  OverClippedCopy(d, dx, dy, s, sx, sy, w, h, kDestPixels | kSourcePixels | kSourceMayBe16,
                  [&](graphdll::IPixelOps* ops, const CopyBlock& b) {
    ops->Copy(d, b.dx, b.dy, s, b.sx, b.sy, b.w, b.h);
  });
}

void ClippedCopyAlpha(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                      int32_t w, int32_t h) {
  // Asks for alpha planes alone, so surfaces without pixel planes can be used here.
  OverClippedCopy(d, dx, dy, s, sx, sy, w, h, kDestAlpha | kSourceAlpha,
                  [&](graphdll::IPixelOps* ops, const CopyBlock& b) {
    ops->CopyAlpha(d, b.dx, b.dy, s, b.sx, b.sy, b.w, b.h);
  });
}

void ClippedAddAlpha(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                     int32_t w, int32_t h) {
  OverClippedCopy(d, dx, dy, s, sx, sy, w, h, kDestAlpha | kSourceAlpha,
                  [&](graphdll::IPixelOps* ops, const CopyBlock& b) {
    ops->AddAlpha(d, b.dx, b.dy, s, b.sx, b.sy, b.w, b.h);
  });
}

void ClippedBlend(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                  int32_t w, int32_t h, int32_t rate) {
  OverClippedCopy(d, dx, dy, s, sx, sy, w, h, kDestPixels | kSourcePixels,
                  [&](graphdll::IPixelOps* ops, const CopyBlock& b) {
    ops->Blend(d, b.dx, b.dy, s, b.sx, b.sy, b.w, b.h, rate);
  });
}

void ClippedAlphaBlendRate(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx,
                           int32_t sy, int32_t w, int32_t h, int32_t rate) {
  OverClippedCopy(d, dx, dy, s, sx, sy, w, h, kDestPixels | kSourcePixels | kSourceAlpha,
                  [&](graphdll::IPixelOps* ops, const CopyBlock& b) {
    ops->AlphaBlendRate(d, b.dx, b.dy, s, b.sx, b.sy, b.w, b.h, rate);
  });
}

void ClippedColourThroughAlpha(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx,
                               int32_t sy, int32_t w, int32_t h, int32_t r, int32_t g,
                               int32_t b) {
  // The colour comes from r, g and b, so the source needs only an alpha plane. The block is called
  // k here because b is already the blue value.
  OverClippedCopy(d, dx, dy, s, sx, sy, w, h, kDestPixels | kSourceAlpha,
                  [&](graphdll::IPixelOps* ops, const CopyBlock& k) {
    ops->ColourThroughAlpha(d, k.dx, k.dy, s, k.sx, k.sy, k.w, k.h, r, g, b);
  });
}

void ClippedBlendColourThroughAlpha(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx,
                                    int32_t sy, int32_t w, int32_t h, int32_t r, int32_t g,
                                    int32_t b, int32_t rate) {
  OverClippedCopy(d, dx, dy, s, sx, sy, w, h, kDestPixels | kSourceAlpha,
                  [&](graphdll::IPixelOps* ops, const CopyBlock& k) {
    ops->BlendColourThroughAlpha(d, k.dx, k.dy, s, k.sx, k.sy, k.w, k.h, r, g, b, rate);
  });
}

void ClippedAlphaBlend(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                       int32_t w, int32_t h) {
  OverClippedCopy(d, dx, dy, s, sx, sy, w, h, kDestPixels | kSourcePixels | kSourceAlpha,
                  [&](graphdll::IPixelOps* ops, const CopyBlock& b) {
    ops->AlphaBlend(d, b.dx, b.dy, s, b.sx, b.sy, b.w, b.h);
  });
}

void ClippedFill(ISurface* d, int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g,
                 int32_t b) {
  // No source flag is set, so the null source is accepted. The destination must still have a
  // 24-bit pixel plane.
  graphdll::IPixelOps* ops = Ops(d, nullptr, kDestPixels);
  if (ops == nullptr) return;
  const FillBlock f = ClipFill(d->GetWidth(), d->GetHeight(), x, y, w, h);
  if (f.w > 0 && f.h > 0) ops->Fill(d, f.x, f.y, f.w, f.h, r, g, b);
}

void ClippedFillAlpha(ISurface* d, int32_t x, int32_t y, int32_t w, int32_t h, int32_t value) {
  graphdll::IPixelOps* ops = Ops(d, nullptr, kDestAlpha);
  if (ops == nullptr) return;
  const FillBlock f = ClipFill(d->GetWidth(), d->GetHeight(), x, y, w, h);
  if (f.w > 0 && f.h > 0) ops->FillAlpha(d, f.x, f.y, f.w, f.h, value);
}

void ClippedBlendFill(ISurface* d, int32_t x, int32_t y, int32_t w, int32_t h, int32_t r,
                      int32_t g, int32_t b, int32_t rate) {
  graphdll::IPixelOps* ops = Ops(d, nullptr, kDestPixels);
  if (ops == nullptr) return;
  const FillBlock f = ClipFill(d->GetWidth(), d->GetHeight(), x, y, w, h);
  if (f.w > 0 && f.h > 0) ops->BlendFill(d, f.x, f.y, f.w, f.h, r, g, b, rate);
}

namespace {
// The planes each wrapper checks before it clips.
unsigned NeedsOf(BlockOp op) {
  // These flags must stay the same as those in the matching wrappers. If they differ, a resolved
  // block would draw where its wrapper refuses, or the reverse.
  switch (op) {
    case BlockOp::kCopy:
      return kDestPixels | kSourcePixels | kSourceMayBe16;
    case BlockOp::kBlend:
      return kDestPixels | kSourcePixels;
    case BlockOp::kAlphaBlend:
    case BlockOp::kAlphaBlendRate:
      return kDestPixels | kSourcePixels | kSourceAlpha;
    case BlockOp::kColourThroughAlpha:
    case BlockOp::kBlendColourThroughAlpha:
      return kDestPixels | kSourceAlpha;
    case BlockOp::kNone:
      break;
  }
  return 0;
}
}  // namespace

CResolvedBlock::CResolvedBlock(ISurface* d, ISurface* s, BlockOp op, int32_t rate, int32_t r,
                               int32_t g, int32_t b)
    : d_(d), s_(s), op_(op), rate_(rate), r_(r), g_(g), b_(b) {
  // kNone needs no planes, so Ops would accept it with any destination; leaving here keeps ops_
  // null and Draws() false.
  if (op == BlockOp::kNone || s == nullptr) return;
  ops_ = Ops(d, s, NeedsOf(op));
  if (ops_ == nullptr) return;
  // The sizes are kept for all later Draw calls, so the object has to be made again if either
  // surface changes size.
  dw_ = d->GetWidth();
  dh_ = d->GetHeight();
  sw_ = s->GetWidth();
  sh_ = s->GetHeight();
}

void CResolvedBlock::Draw(int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t w,
                          int32_t h) const {
  if (ops_ == nullptr) return;
  // A block inside both surfaces is its own clip.
  const bool inside = dx >= 0 && dy >= 0 && sx >= 0 && sy >= 0 && w > 0 && h > 0 &&
                      int64_t(dx) + w <= dw_ && int64_t(dy) + h <= dh_ &&
                      int64_t(sx) + w <= sw_ && int64_t(sy) + h <= sh_;
  const CopyBlock k = inside ? CopyBlock{dx, dy, sx, sy, w, h}
                             : ClipCopy(dw_, dh_, dx, dy, sw_, sh_, sx, sy, w, h);
  if (k.w <= 0 || k.h <= 0) return;
  switch (op_) {
    case BlockOp::kCopy:
      ops_->Copy(d_, k.dx, k.dy, s_, k.sx, k.sy, k.w, k.h);
      break;
    case BlockOp::kBlend:
      ops_->Blend(d_, k.dx, k.dy, s_, k.sx, k.sy, k.w, k.h, rate_);
      break;
    case BlockOp::kAlphaBlend:
      ops_->AlphaBlend(d_, k.dx, k.dy, s_, k.sx, k.sy, k.w, k.h);
      break;
    case BlockOp::kAlphaBlendRate:
      ops_->AlphaBlendRate(d_, k.dx, k.dy, s_, k.sx, k.sy, k.w, k.h, rate_);
      break;
    case BlockOp::kColourThroughAlpha:
      ops_->ColourThroughAlpha(d_, k.dx, k.dy, s_, k.sx, k.sy, k.w, k.h, r_, g_, b_);
      break;
    case BlockOp::kBlendColourThroughAlpha:
      ops_->BlendColourThroughAlpha(d_, k.dx, k.dy, s_, k.sx, k.sy, k.w, k.h, r_, g_, b_, rate_);
      break;
    case BlockOp::kNone:
      break;
  }
}

// Clipped all the same: a source smaller than the destination is read only where it is.
void CopyWhole(ISurface* d, ISurface* s) {
  // Only d is tested here because its size is read for the arguments; a null s is turned away
  // later by Ops.
  if (d != nullptr) ClippedCopy(d, 0, 0, s, 0, 0, d->GetWidth(), d->GetHeight());
}

void CopyAlphaWhole(ISurface* d, ISurface* s) {
  if (d != nullptr) ClippedCopyAlpha(d, 0, 0, s, 0, 0, d->GetWidth(), d->GetHeight());
}

void CopyBothWhole(ISurface* d, ISurface* s) {
  // The two copies check their planes separately, so a pair without alpha planes still gets its
  // pixels copied.
  CopyWhole(d, s);
  CopyAlphaWhole(d, s);
}

void StretchCopy(ISurface* d, int32_t dx, int32_t dy, int32_t w, int32_t h, ISurface* s, float fx,
                 float fy, float fw, float fh) {
  // The caller must keep both rectangles inside their surfaces, since nothing here clips them.
  // Unlike ClippedCopy, a 16-bit source is refused.
  if (graphdll::IPixelOps* ops = Ops(d, s, kDestPixels | kSourcePixels)) {
    ops->StretchCopy(d, dx, dy, w, h, s, fx, fy, fw, fh);
  }
}

void StretchCopyAlpha(ISurface* d, int32_t dx, int32_t dy, int32_t w, int32_t h, ISurface* s,
                      float fx, float fy, float fw, float fh) {
  if (graphdll::IPixelOps* ops = Ops(d, s, kDestAlpha | kSourceAlpha)) {
    ops->StretchCopyAlpha(d, dx, dy, w, h, s, fx, fy, fw, fh);
  }
}

void MirrorCopyX(ISurface* d, ISurface* s) {
  // The mirror is taken from the destination's width, not the source's. With dw 640 and a source
  // 320 wide, x 0 goes to 639 and x 319 to 320, so the picture sits against the right edge. In a
  // source 800 wide, x 700 gives -61 and is skipped.
  Mirror(d, s, [](int32_t x, int32_t y, int32_t dw, int32_t, int32_t* tx, int32_t* ty) {
    *tx = dw - 1 - x;
    *ty = y;
  });
}

void MirrorCopyY(ISurface* d, ISurface* s) {
  // Rows count from the destination's bottom edge: with dh 480, row 0 goes to 479, and a shorter
  // source ends up at the bottom.
  Mirror(d, s, [](int32_t x, int32_t y, int32_t, int32_t dh, int32_t* tx, int32_t* ty) {
    *tx = x;
    *ty = dh - 1 - y;
  });
}

void MirrorCopyXY(ISurface* d, ISurface* s) {
  // Equals a half turn when the sizes match: in 640 by 480, (0, 0) goes to (639, 479).
  Mirror(d, s, [](int32_t x, int32_t y, int32_t dw, int32_t dh, int32_t* tx, int32_t* ty) {
    *tx = dw - 1 - x;
    *ty = dh - 1 - y;
  });
}

}  // namespace classicstage
