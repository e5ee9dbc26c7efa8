// The sprite surface holder: loading CGs into its surface, making blank and filled surfaces,
// drawing primitives into it, and queuing its sprite.
#include "parts/core/sprite_surface.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/common.h"
#include "foundation/interface_registry.h"
#include "foundation/surface.h"
#include "foundation/window_interfaces.h"
#include "image/canvas_maker.h"
#include "image/cg_manager.h"
#include "image/graph.h"
#include "image/text_surface_manager.h"
#include "parts/core/projection.h"
#include "parts/core/sprite_area.h"
#include "render/sprites/sprite.h"
#include "render/sprites/sprite_engine.h"

namespace partsengine {

namespace {

int32_t HolderClampByte(int32_t v) {
  return std::clamp<int32_t>(v, 0, 255);
}

// The limit itself is a legal result: ClipRect clamps end coordinates, which lie one past the last
// pixel, so a rectangle may end at exactly the surface width or height. limit must not be
// negative, as std::clamp needs its low bound no higher than its high one.
int64_t HolderClampSide(int64_t v, int64_t limit) {
  return std::clamp<int64_t>(v, 0, limit);
}

}  // namespace

CSpriteSurface::CSpriteSurface() : graph_(graph::GetGraph()) {}

CSpriteSurface::~CSpriteSurface() = default;

// The canvas maker is looked up at first use and then kept, so a const method may fill
// canvasMaker_. Once that is set the lookup is not repeated, even if the kept object holds no
// maker, which is why CaptureScreen tests Get() before using it.
const CCanvasMaker& CSpriteSurface::GetCanvasMaker() const {
  if (!canvasMaker_) canvasMaker_.emplace(canvasmaker::GetCanvasMaker());
  return *canvasMaker_;
}

// Besides dropping the sprite this puts shown_ back to true; otherwise the hidden state that a
// failed CaptureScreen leaves behind would carry over to the next picture.
void CSpriteSurface::Release() {
  sprite_.reset();
  shown_ = true;
}

// Used when a new picture is loaded: a fresh sprite starts without the blend mode, colours and
// corners that Draw set on the old one. EnsureSprite, in contrast, keeps an existing sprite and
// its settings.
void CSpriteSurface::RecreateSprite() {
  Release();
  sprite_ = common::AdoptRef(new pirrow::CSprite());
}

pirrow::CSprite* CSpriteSurface::EnsureSprite() {
  if (sprite_ == nullptr) sprite_ = common::AdoptRef(new pirrow::CSprite());
  return sprite_.get();
}

void CSpriteSurface::SetSurface(ISurface* surface) {
  EnsureSprite()->SetSurface(surface);
}

// Borrowed pointer for reading, possibly to a surface shared with the CG cache. Code that writes
// pixels has to go through GetSurface, or it would alter the picture for the other holders as
// well.
ISurface* CSpriteSurface::PeekSurface() const {
  return sprite_ != nullptr ? sprite_->GetSurface() : nullptr;
}

// Copy on write: returns a surface that may be drawn into, replacing a shared one in the sprite by
// a private copy of the same size. Pointers taken from PeekSurface before this call may therefore
// no longer be the sprite's surface afterwards. Null means there is nothing to draw into.
ISurface* CSpriteSurface::GetSurface() {
  ISurface* current = PeekSurface();
  if (current == nullptr) return nullptr;
  // The sprite holds the only reference: the surface is ours to draw into.
  if (common::RefCountOf(current) == 1) return current;
  // Shared (with the CG cache or another holder), or of a count that cannot be read: draw into a
  // private copy.
  auto copy = common::AdoptRef(
      GetCanvasMaker().CreateLike(current, current->GetWidth(), current->GetHeight()));
  // On failure the shared surface stays in the sprite, so the picture still shows; only the
  // drawing operation is refused.
  if (copy == nullptr || graph_.Get() == nullptr) return nullptr;
  graph_.Get()->Copy(copy.get(), 0, 0, current, 0, 0, current->GetWidth(), current->GetHeight());
  // The local reference ends with this method, so the sprite's own reference keeps the copy alive.
  // With that as the only one, the next GetSurface returns the same surface without copying again.
  sprite_->SetSurface(copy.get());
  return sprite_->GetSurface();
}

// Tests the visibility and alpha stored in the sprite, which Draw writes from the projection. Draw
// therefore has to run first for a changed projection to decide whether the sprite is queued.
void CSpriteSurface::QueuePrepare() {
  if (sprite_ == nullptr || !sprite_->IsVisible() || sprite_->GetSurface() == nullptr ||
      sprite_->GetAlpha() < 1)
    return;
  if (pirrow::CClassicStageEngine* engine = pirrow::GetSpriteEngine()) {
    engine->QueueSprite(sprite_.get());
  }
}

// Turns a projection into sprite state: visibility and colours, then the source region, the
// rectangle around the origin, and the four projected corners with their texture coordinates.
// Nothing is queued here; that is left to QueuePrepare. Without a sprite it does nothing.
void CSpriteSurface::Draw(const CPartsProjection& p) {
  if (sprite_ == nullptr) return;
  pirrow::CSprite& s = *sprite_;
  // Both flags have to agree: shown_ belongs to the holder and is cleared by CaptureScreen, while
  // p.show comes from the part. A part that asks to be shown stays hidden while shown_ is false.
  s.SetVisible(shown_ && p.show);
  // An alpha of 300 becomes 255 and -5 becomes 0; at 0 QueuePrepare leaves the sprite out.
  s.SetAlpha(HolderClampByte(p.alpha));
  s.SetBlendMode(p.drawFilter);
  auto byte = [](int32_t v) { return uint32_t(HolderClampByte(v)); };
  s.SetColour(byte(p.mulColor[0]), byte(p.mulColor[1]), byte(p.mulColor[2]), 255);
  s.SetAddColour(byte(p.addColor[0]), byte(p.addColor[1]), byte(p.addColor[2]), 0);
  s.SetFilterMode(p.textureFiltering);
  s.SetAlphaClipper(p.GetClipperSprite());

  // The source region; a rectangle that misses the surface shows the whole surface.
  const int64_t W = s.GetWidth(), H = s.GetHeight();
  int64_t rx = 0, ry = 0, rw = W, rh = H;
  const int64_t sx = p.sourceRect[0], sy = p.sourceRect[1];
  const int64_t sw = p.sourceRect[2], sh = p.sourceRect[3];
  // The region is cut at the right and bottom edges. On a surface 100 wide, a source x of 80 with
  // width 50 gives rw = 20. A width or height below 1, or a start at or past the far edge, keeps
  // the whole-surface defaults set above.
  if (sw > 0 && sh > 0 && sx < W && sy < H) {
    rx = sx;
    ry = sy;
    rw = std::min(sw, W - sx);
    rh = std::min(sh, H - sy);
  }
  float uLeft = float(rx), uRight = float(rx + rw);
  float vTop = float(ry), vBottom = float(ry + rh);
  if (p.flipX) std::swap(uLeft, uRight);
  if (p.flipY) std::swap(vTop, vBottom);

  // The origin is measured on the region after the cut, not on the requested size or the whole
  // surface. For a region of 20 x 30, mode 5 gives ox = -10 and oy = -15, so the rectangle runs
  // from -10 to 10 and from -15 to 15 around the part's position.
  const int64_t ox = -AlignShiftX(p.originPosMode, rw);
  const int64_t oy = -AlignShiftY(p.originPosMode, rh);
  const float left = float(ox), right = float(ox + rw);
  const float top = float(oy), bottom = float(oy + rh);

  // Positions of top-left, top-right, bottom-left, bottom-right, and the texture pairs in that
  // order after the trades.
  const float position[4][2] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
  const float texture[4][2] = {{uLeft, vTop}, {uRight, vTop}, {uLeft, vBottom}, {uRight, vBottom}};
  // Handed over as two rows of two; a mirror reverses the order within the rows (left-right) or
  // the order of the rows (top-bottom), so the quad keeps its winding on screen.
  int order[4];
  // Slot k takes the position at order[k]. Unflipped this is 0, 1, 2, 3; flipX alone gives 1, 0,
  // 3, 2, flipY alone 2, 3, 0, 1, and both together 3, 2, 1, 0.
  for (int k = 0; k < 4; ++k) {
    int row = k / 2, column = k % 2;
    if (p.flipX) column = 1 - column;
    if (p.flipY) row = 1 - row;
    order[k] = row * 2 + column;
  }
  float points[4][2];
  for (int k = 0; k < 4; ++k) {
    points[k][0] = position[order[k]][0];
    points[k][1] = position[order[k]][1];
  }
  // Projection happens after the reordering, so clip[k] belongs to hand-over slot k and can be
  // paired directly with texture[k] below. Indexing the texture through order as well would undo
  // the flip of the coordinates.
  ClipVertex clip[4];
  CPartsProjection::ClipVertices(p.worldMatrix, points, p, p.vanishingPoint[0], p.vanishingPoint[1],
                                 clip);
  // The texture pairs go with the hand-over slots: with the mirror flags both the slots and the
  // coordinates are reversed, so each place keeps its own coordinate and the mirror comes from
  // the world matrix alone.
  pirrow::SpriteCorner corners[4];
  for (int k = 0; k < 4; ++k) {
    const float* uv = texture[k];
    corners[k] = {clip[k].x, clip[k].y, clip[k].z, clip[k].w, uv[0], uv[1]};
  }
  s.SetDrawParameters(corners[0], corners[1], corners[2], corners[3], p.camera.width,
                      p.camera.height);
}

// ---- loading ------------------------------------------------------------------------------------

bool CSpriteSurface::TakePicture(common::Ref<ISurface> picture) {
  RecreateSprite();
  sprite_->SetSurface(picture.get());
  return true;
}

// An empty name is a successful request for no picture and clears the holder. A name that cannot
// be loaded returns false before anything is touched, so the previous picture stays.
bool CSpriteSurface::LoadCG(const std::string& name) {
  if (name.empty()) {
    Release();
    return true;
  }
  cgmanager::CCGManager* manager = cgmanager::GetCGManager();
  // Adopt takes over the reference that GetCG hands back instead of adding one. A missing manager
  // ends up as a null picture and so as an ordinary load failure.
  auto picture =
      common::Ref<ISurface>::Adopt(manager != nullptr ? manager->GetCG(name.c_str()) : nullptr);
  if (picture == nullptr) return false;
  return TakePicture(std::move(picture));
}

bool CSpriteSurface::LoadCGFile(const std::string& path) {
  if (path.empty()) {
    Release();
    return true;
  }
  auto picture = common::Ref<ISurface>::Adopt(cgmanager::LoadCGFromFile(path.c_str()));
  if (picture == nullptr) return false;
  return TakePicture(std::move(picture));
}

// Modes 3 and 4 are asked with a size of 0 x 0, which they refuse: the picture stays unscaled.
bool CSpriteSurface::ApplyLoadMode(uint32_t mode) {
  switch (mode) {
    case 0:
      return true;
    case 1:
      return ApplyDeform(Deform::MirrorX, 0, 0);
    case 2:
      return ApplyDeform(Deform::MirrorY, 0, 0);
    case 3:
      return ResizeNearest(0, 0);
    case 4:
      return ResizeBilinear(0, 0);
    default:
      return false;
  }
}

// The picture is loaded before the mode is judged, so false does not mean that nothing changed:
// with an unknown mode the new picture is already in place, undeformed. An empty name succeeds
// whatever the mode.
bool CSpriteSurface::LoadCGDeformed(const std::string& name, uint32_t mode) {
  if (!LoadCG(name)) return false;
  if (name.empty()) return true;
  if (mode > 3) return false;
  return ApplyLoadMode(mode);
}

// Same order of steps as LoadCGDeformed, but mode 4 is also passed on to ApplyLoadMode.
bool CSpriteSurface::LoadCGFileDeformed(const std::string& path, uint32_t mode) {
  if (!LoadCGFile(path)) return false;
  if (path.empty()) return true;
  if (mode > 4) return false;
  return ApplyLoadMode(mode);
}

// Loads a CG and keeps only the part of it inside rect, copied to a surface of its own, so later
// drawing does not concern the cached picture. Each failure returns before TakePicture and leaves
// the old picture in the holder.
bool CSpriteSurface::LoadCGPart(const std::string& name, const common::CRect& rect) {
  if (name.empty()) {
    Release();
    return true;
  }
  cgmanager::CCGManager* manager = cgmanager::GetCGManager();
  auto picture =
      common::Ref<ISurface>::Adopt(manager != nullptr ? manager->GetCG(name.c_str()) : nullptr);
  if (picture == nullptr) return false;
  const int64_t W = picture->GetWidth(), H = picture->GetHeight();
  int64_t x = rect.x, y = rect.y, w = rect.width, h = rect.height;
  // A negative start is moved to 0 and the size shrinks by the same amount, which keeps the right
  // edge in place: x = -10 with width 50 becomes x = 0 with width 40. The 64-bit sums cannot
  // overflow.
  if (x < 0) {
    w += x;
    x = 0;
  }
  // A start beyond the right edge makes w negative here; the size test below then refuses it.
  if (x + w > W) w = W - x;
  if (y < 0) {
    h += y;
    y = 0;
  }
  if (y + h > H) h = H - y;
  common::Ref<ISurface> part;
  if (w >= 1 && h >= 1 && graph_.Get() != nullptr) {
    part = common::AdoptRef(GetCanvasMaker().CreateLike(picture.get(), w, h));
  }
  // Covers an empty intersection, a missing graph and a failed creation together, so the copy
  // below can use both the graph and the new surface without further tests.
  if (part == nullptr) return false;
  graph_.Get()->Copy(part.get(), 0, 0, picture.get(), int32_t(x), int32_t(y), int32_t(w),
                     int32_t(h));
  picture.reset();
  return TakePicture(std::move(part));
}

// Replaces the surface but keeps the sprite with its settings, unlike the loaders. The new surface
// is filled before it is handed over, and a failure leaves the old one in place. The colour goes
// to the graph as given, without the clamping that FillWithAlpha does.
bool CSpriteSurface::CreateFilledSurface(int32_t w, int32_t h, int32_t r, int32_t g, int32_t b,
                                         int32_t a) {
  if (w < 1 || h < 1 || graph_.Get() == nullptr) return false;
  auto surface = common::AdoptRef(GetCanvasMaker().CreateSurface(w, h));
  if (surface == nullptr) return false;
  graph_.Get()->Fill(surface.get(), 0, 0, w, h, r, g, b, a);
  SetSurface(surface.get());
  return true;
}

bool CSpriteSurface::CreatePixelSurface(int32_t w, int32_t h) {
  if (h < 1) return false;
  auto surface = common::AdoptRef(GetCanvasMaker().CreatePixelSurface(w, h));
  if (surface == nullptr) return false;
  SetSurface(surface.get());
  return true;
}

// Fills the holder with a picture of the screen, on a surface of the view's size where one can be
// made. The sprite is hidden during the capture and shown again only if it succeeds; after a
// failure shown_ stays false.
bool CSpriteSurface::CaptureScreen() {
  int32_t width = 0, height = 0;
  if (auto* window = mainsystem::QueryMain<IMainWindow2>(IID_IWindow)) {
    width = window->GetViewWidth();
    height = window->GetViewHeight();
  }
  if (width >= 1 && height >= 1 && GetCanvasMaker().Get() != nullptr) {
    auto surface = common::AdoptRef(GetCanvasMaker().CreatePixelSurface(width, height));
    if (surface != nullptr) SetSurface(surface.get());
  }
  // The result is not needed: a missing sprite or surface is noticed by the GetSurface test below.
  // Should creation have failed, this clears the matching area of whatever surface the holder
  // still has.
  FillWithAlpha(0, 0, width, height, 0, 0, 0, 0);
  shown_ = false;
  if (sprite_ != nullptr) sprite_->SetVisible(false);
  // Asking for a writable surface matters when no new one was made: the old surface may be shared,
  // and the capture must not overwrite it for its other holders.
  ISurface* target = GetSurface();
  if (target == nullptr || !pirrow::CaptureScreen(target)) return false;
  shown_ = true;
  // sprite_ cannot be null here, since target was obtained through it.
  sprite_->SetVisible(true);
  return true;
}

// The dash is rendered renderFactor pieces wide; the piece at pieceX becomes the surface.
bool CSpriteSurface::CreateDashPiece(int32_t w, int32_t h, int64_t renderFactor, int64_t pieceX) {
  if (w < 1 || h < 1) return false;
  const int64_t renderWidth = int64_t(w) * renderFactor;
  // The limit is tested on the 64-bit product, before the width is narrowed to 32 bits for the
  // renderer.
  if (renderWidth > kMaxPartsSurfaceSide || h > kMaxPartsSurfaceSide) return false;
  auto rendered = common::AdoptRef(textsurface::CreateDashTextSurface(int32_t(renderWidth), h));
  if (rendered == nullptr) return false;
  bool ok = graph_.Get() != nullptr && CreateFilledSurface(w, h, 0, 0, 0, 0);
  if (ok) {
    graph_.Get()->Copy(sprite_->GetSurface(), 0, 0, rendered.get(), int32_t(int64_t(w) * pieceX), 0,
                       w, h);
  }
  return ok;
}

bool CSpriteSurface::CreateDashHeadPiece(int32_t w, int32_t h) {
  return CreateDashPiece(w, h, 2, 0);
}
bool CSpriteSurface::CreateDashMiddlePiece(int32_t w, int32_t h) {
  return CreateDashPiece(w, h, 3, 1);
}
bool CSpriteSurface::CreateDashTailPiece(int32_t w, int32_t h) {
  return CreateDashPiece(w, h, 2, 1);
}

// ---- deformations -------------------------------------------------------------------------------

bool CSpriteSurface::ApplyDeform(Deform kind, int32_t w, int32_t h) {
  ISurface* source = PeekSurface();
  if (source == nullptr || graph_.Get() == nullptr) return false;
  const int32_t W = source->GetWidth(), H = source->GetHeight();
  const bool mirror = kind == Deform::MirrorX || kind == Deform::MirrorY;
  if (!mirror && (w < 1 || h < 1)) return false;
  auto result =
      common::AdoptRef(GetCanvasMaker().CreateLike(source, mirror ? W : w, mirror ? H : h));
  if (result == nullptr) return false;
  switch (kind) {
    case Deform::MirrorX:
      graph_.MirrorLeftRight(result.get(), source, W, H);
      break;
    case Deform::MirrorY:
      graph_.MirrorTopBottom(result.get(), source, W, H);
      break;
    case Deform::Nearest:
      graph_.ResizeNearest(result.get(), source, float(W), float(H));
      break;
    case Deform::Bilinear:
      graph_.ResizeBilinear(result.get(), source, float(W), float(H));
      break;
  }
  // The swap has to come last: until then the sprite's reference is what this method relies on to
  // keep source alive.
  sprite_->SetSurface(result.get());
  return true;
}

bool CSpriteSurface::MirrorLeftRight() {
  return ApplyDeform(Deform::MirrorX, 0, 0);
}
bool CSpriteSurface::MirrorTopBottom() {
  return ApplyDeform(Deform::MirrorY, 0, 0);
}
bool CSpriteSurface::ResizeNearest(int32_t w, int32_t h) {
  return ApplyDeform(Deform::Nearest, w, h);
}
bool CSpriteSurface::ResizeBilinear(int32_t w, int32_t h) {
  return ApplyDeform(Deform::Bilinear, w, h);
}

// ---- primitives ---------------------------------------------------------------------------------

// A negative width or height extends to the left or upwards; the sums are taken in 64 bits.
bool CSpriteSurface::ClipRect(int32_t x, int32_t y, int32_t w, int32_t h, Clipped& out) const {
  if (sprite_ == nullptr) return false;
  const int64_t W = sprite_->GetWidth(), H = sprite_->GetHeight();
  const int64_t xEnd = int64_t(x) + w, yEnd = int64_t(y) + h;
  const int64_t x1 = HolderClampSide(std::min<int64_t>(x, xEnd), W);
  const int64_t x2 = HolderClampSide(std::max<int64_t>(x, xEnd), W);
  const int64_t y1 = HolderClampSide(std::min<int64_t>(y, yEnd), H);
  const int64_t y2 = HolderClampSide(std::max<int64_t>(y, yEnd), H);
  out = {int32_t(x1), int32_t(y1), int32_t(x2 - x1), int32_t(y2 - y1)};
  return out.w > 0 && out.h > 0;
}

// Common frame of the fills: clip, obtain a writable surface, then run op on the clipped
// rectangle. Clipping comes first so that a rectangle off the surface does not cause a private
// copy of a shared picture.
template <class Op>
bool CSpriteSurface::PaintClipped(int32_t x, int32_t y, int32_t w, int32_t h, Op op) {
  Clipped c;
  if (!ClipRect(x, y, w, h, c)) return false;
  ISurface* s = GetSurface();
  if (s == nullptr || graph_.Get() == nullptr) return false;
  op(*graph_.Get(), s, c);
  return true;
}

bool CSpriteSurface::Fill(int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g,
                          int32_t b) {
  return PaintClipped(x, y, w, h, [&](IGraph& graph, ISurface* s, const Clipped& c) {
    graph.FillColor(s, c.x, c.y, c.w, c.h, HolderClampByte(r), HolderClampByte(g),
                    HolderClampByte(b));
  });
}

bool CSpriteSurface::FillAlphaOnly(int32_t x, int32_t y, int32_t w, int32_t h, int32_t a) {
  return PaintClipped(x, y, w, h, [&](IGraph& graph, ISurface* s, const Clipped& c) {
    // The value wraps to a byte instead of being clamped: 256 becomes 0 and -1 becomes 255,
    // whereas DrawAlphaLine turns the same values into 255 and 0.
    graph.FillAlpha(s, c.x, c.y, c.w, c.h, int32_t(uint8_t(a)));
  });
}

bool CSpriteSurface::BlendFill(int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g,
                               int32_t b, int32_t a) {
  // The weight indexes a table of 256 rows.
  return PaintClipped(x, y, w, h, [&](IGraph& graph, ISurface* s, const Clipped& c) {
    graph.BlendFillColor(s, c.x, c.y, c.w, c.h, HolderClampByte(r), HolderClampByte(g),
                         HolderClampByte(b), HolderClampByte(a));
  });
}

bool CSpriteSurface::FillWithAlpha(int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g,
                                   int32_t b, int32_t a) {
  return PaintClipped(x, y, w, h, [&](IGraph& graph, ISurface* s, const Clipped& c) {
    graph.Fill(s, c.x, c.y, c.w, c.h, HolderClampByte(r), HolderClampByte(g), HolderClampByte(b),
               HolderClampByte(a));
  });
}

// Works on the pixels directly, four bytes each, and leaves the fourth byte as it was. The address
// is fetched anew for each row, so no assumption is made about the distance between rows.
bool CSpriteSurface::Grayscale(int32_t x, int32_t y, int32_t w, int32_t h) {
  Clipped c;
  if (!ClipRect(x, y, w, h, c)) return false;
  ISurface* s = GetSurface();
  if (s == nullptr) return false;
  for (int32_t j = 0; j < c.h; ++j) {
    uint8_t* p = s->GetPixelAddress(c.x, c.y + j);
    for (int32_t i = 0; i < c.w; ++i, p += 4) {
      // The weights add up to 1024, which the shift divides out: (255, 255, 255) stays 255 and
      // (255, 0, 0) gives 78030 >> 10 = 76. The result therefore always fits a byte.
      const uint8_t v = uint8_t((306 * p[0] + 601 * p[1] + 117 * p[2]) >> 10);
      p[0] = p[1] = p[2] = v;
    }
  }
  return true;
}

// The colour is laid down on a colour-only surface first and combined at the same positions,
// so every pixel meets the same clamped (r, g, b).
bool CSpriteSurface::Combine(bool add, int32_t x, int32_t y, int32_t w, int32_t h, int32_t r,
                             int32_t g, int32_t b) {
  Clipped c;
  if (!ClipRect(x, y, w, h, c)) return false;
  ISurface* s = GetSurface();
  if (s == nullptr || graph_.Get() == nullptr) return false;
  // A temporary holder owns the colour surface and releases it on return; k below is only borrowed
  // from it. It is as large as the target, so the clipped position is valid on both.
  CSpriteSurface colour;
  if (!colour.CreatePixelSurface(s->GetWidth(), s->GetHeight())) return false;
  colour.Fill(0, 0, s->GetWidth(), s->GetHeight(), r, g, b);
  ISurface* k = colour.PeekSurface();
  if (add)
    graph_.Get()->AddColor(s, c.x, c.y, k, c.x, c.y, c.w, c.h);
  else
    graph_.Get()->MultiplyColor(s, c.x, c.y, k, c.x, c.y, c.w, c.h);
  return true;
}

bool CSpriteSurface::AddColor(int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g,
                              int32_t b) {
  return Combine(true, x, y, w, h, r, g, b);
}

bool CSpriteSurface::MultiplyColor(int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g,
                                   int32_t b) {
  return Combine(false, x, y, w, h, r, g, b);
}

// The piece keeps its place: clipping the destination does not move the source's (0, 0).
bool CSpriteSurface::DrawPair(Pair kind, int32_t dx, int32_t dy, const CSpriteSurface* source,
                              int32_t w, int32_t h) {
  Clipped c;
  if (!ClipRect(dx, dy, w, h, c)) return false;
  // The destination is fetched before the source. If a holder is drawn onto itself, GetSurface may
  // just have replaced its surface, and src must then be the new one.
  ISurface* d = GetSurface();
  ISurface* src = source != nullptr ? source->PeekSurface() : nullptr;
  IGraph* ops = graph_.Get();
  if (d == nullptr || src == nullptr || ops == nullptr) return false;
  switch (kind) {
    case Pair::Blend:
      ops->BlendByAlpha(d, c.x, c.y, src, 0, 0, c.w, c.h);
      break;
    case Pair::AlphaBlend:
      ops->LayerByAlpha(d, c.x, c.y, src, 0, 0, c.w, c.h);
      break;
    case Pair::Copy:
      ops->Copy(d, c.x, c.y, src, 0, 0, c.w, c.h);
      break;
    case Pair::CopyColor:
      ops->CopyColor(d, c.x, c.y, src, 0, 0, c.w, c.h);
      break;
    case Pair::AlphaPaint:
      ops->CopyAlpha(d, c.x, c.y, src, 0, 0, c.w, c.h);
      break;
  }
  return true;
}

bool CSpriteSurface::DrawBlend(int32_t dx, int32_t dy, const CSpriteSurface* source, int32_t,
                               int32_t, int32_t w, int32_t h) {
  return DrawPair(Pair::Blend, dx, dy, source, w, h);
}
bool CSpriteSurface::DrawAlphaBlend(int32_t dx, int32_t dy, const CSpriteSurface* source, int32_t,
                                    int32_t, int32_t w, int32_t h) {
  return DrawPair(Pair::AlphaBlend, dx, dy, source, w, h);
}
bool CSpriteSurface::DrawCopy(int32_t dx, int32_t dy, const CSpriteSurface* source, int32_t,
                              int32_t, int32_t w, int32_t h) {
  return DrawPair(Pair::Copy, dx, dy, source, w, h);
}
bool CSpriteSurface::DrawCopyColor(int32_t dx, int32_t dy, const CSpriteSurface* source, int32_t,
                                   int32_t, int32_t w, int32_t h) {
  return DrawPair(Pair::CopyColor, dx, dy, source, w, h);
}
bool CSpriteSurface::DrawAlphaPaint(int32_t dx, int32_t dy, const CSpriteSurface* source, int32_t,
                                    int32_t, int32_t w, int32_t h) {
  return DrawPair(Pair::AlphaPaint, dx, dy, source, w, h);
}

// Calls plot once for each pixel of the line, after clipping it to the surface. Each plotted point
// is inside, so the callers can write without a range check. Returns false, with nothing plotted,
// if no part can be drawn.
template <class Plot>
bool CSpriteSurface::WalkLine(int32_t px0, int32_t py0, int32_t px1, int32_t py1, Plot plot) {
  if (sprite_ == nullptr) return false;
  const int64_t W = sprite_->GetWidth(), H = sprite_->GetHeight();
  // End points are first limited onto the surface (a point left of or above it lands on its
  // edge), then the segment is clipped to the last column and row.
  auto limit = [](int64_t v, int64_t side) {
    v = std::min(v, side);
    return v < 1 ? int64_t(0) : v;
  };
  int64_t x0 = limit(px0, W), y0 = limit(py0, H);
  int64_t x1 = limit(px1, W), y1 = limit(py1, H);
  // Both ends on the column or row just past the surface means nothing is visible. This also
  // refuses a surface of width or height 0, where each end is limited to 0.
  if ((x0 == W && x1 == W) || (y0 == H && y1 == H)) return false;
  if (x0 != x1) {
    if (x0 == W) {
      y0 = y0 + (W - x0 - 1) * (y1 - y0) / (x1 - x0);
      x0 = W - 1;
    }
    if (x1 == W) {
      // Moves the end back to the last column along the slope. On a 100 x 100 surface, (0, 0) to
      // (300, 50) is first limited to (100, 50); then y1 = 99 * 50 / 100 = 49 and x1 = 99.
      y1 = y0 + (W - x0 - 1) * (y1 - y0) / (x1 - x0);
      x1 = W - 1;
    }
  }
  if (y0 != y1) {
    if (y0 == H) {
      x0 = x0 + (H - y0 - 1) * (x1 - x0) / (y1 - y0);
      y0 = H - 1;
    }
    if (y1 == H) {
      x1 = x0 + (H - y0 - 1) * (x1 - x0) / (y1 - y0);
      y1 = H - 1;
    }
  }
  auto inside = [&](int64_t x, int64_t y) { return x >= 0 && x < W && y >= 0 && y < H; };
  // Still needed after clipping, because the column step can make the rows equal at H, and the row
  // step then skips them. On 100 x 100, (99, 100) to (200, 50) becomes (99, 100) at both ends and
  // is refused here.
  if (!inside(x0, y0) || !inside(x1, y1)) return false;

  const int64_t dx = x1 - x0, dy = y1 - y0;
  if (dy == 0) {
    for (int64_t x = std::min(x0, x1); x <= std::max(x0, x1); ++x) plot(x, y0);
  } else if (dx == 0) {
    for (int64_t y = std::min(y0, y1); y <= std::max(y0, y1); ++y) plot(x0, y);
  } else if (std::llabs(dx) >= std::llabs(dy)) {
    // The walk goes upwards along the longer axis, so the ends are swapped as pairs. One pixel per
    // column leaves no gaps, as the row changes by at most 1 from one column to the next.
    if (x0 > x1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    // Slope in 1/256 of a row, truncated toward zero, so the walk cannot pass y1 but may stop a
    // row short. For 49 rows over 99 columns the step is 126, and the last pixel lies at 99 * 126
    // >> 8 = 48.
    const int64_t step = (y1 - y0) * 256 / (x1 - x0);
    int64_t fixed = y0 * 256;
    for (int64_t x = x0; x <= x1; ++x, fixed += step) plot(x, fixed >> 8);
  } else {
    if (y0 > y1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    const int64_t step = (x1 - x0) * 256 / (y1 - y0);
    int64_t fixed = x0 * 256;
    for (int64_t y = y0; y <= y1; ++y, fixed += step) plot(fixed >> 8, y);
  }
  return true;
}

bool CSpriteSurface::DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t r, int32_t g,
                              int32_t b) {
  ISurface* s = nullptr;
  const uint8_t colour[3] = {uint8_t(HolderClampByte(r)), uint8_t(HolderClampByte(g)),
                             uint8_t(HolderClampByte(b))};
  bool failed = false;
  const bool drawn = WalkLine(x0, y0, x1, y1, [&](int64_t x, int64_t y) {
    // The writable surface is requested at the first plotted pixel, so a line that misses the
    // surface makes no private copy. failed prevents a new attempt for each further pixel. The
    // copy has the same size, so the limits WalkLine already took remain valid.
    if (s == nullptr && !failed) {
      s = GetSurface();
      failed = s == nullptr;
    }
    if (s == nullptr) return;
    uint8_t* p = s->GetPixelAddress(int32_t(x), int32_t(y));
    p[0] = colour[0];
    p[1] = colour[1];
    p[2] = colour[2];
  });
  // False either if the line missed the surface or if no writable surface could be had.
  return drawn && !failed;
}

bool CSpriteSurface::DrawAlphaLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t a) {
  ISurface* current = PeekSurface();
  if (current == nullptr) return false;
  // Without an alpha channel there is nothing to write, which counts as success even for a line
  // off the surface.
  if (!current->HasAlpha()) return true;
  ISurface* s = nullptr;
  const uint8_t alpha = uint8_t(HolderClampByte(a));
  bool failed = false;
  const bool drawn = WalkLine(x0, y0, x1, y1, [&](int64_t x, int64_t y) {
    if (s == nullptr && !failed) {
      s = GetSurface();
      failed = s == nullptr;
    }
    if (s == nullptr) return;
    s->GetPixelAddress(int32_t(x), int32_t(y))[3] = alpha;
  });
  return drawn && !failed;
}

}  // namespace partsengine
