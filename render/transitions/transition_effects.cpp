// The flat transition effects: geometry written into dynamic vertex buffers every frame and drawn
// with the transformed-sprite shader, back layer first.
#include "render/transitions/transition_effects.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "render/graph_engine.h"
#include "render/transitions/effect_buffers.h"

namespace viewtrans {

namespace {

// Unused vertices all land on this one point, left of and above the view, so the triangles made of
// them have no area.
constexpr float kParkedPosition = -1024.0f;

// trunc toward zero into an int, saturating: the progress comes from the script and may be any
// float, which must not make the conversion undefined.
int64_t TruncToInt(double value) {
  // NaN passes through trunc and clamp unchanged and would reach the integer conversion, so it is
  // turned into 0 first.
  if (std::isnan(value)) return 0;
  // The result fits 32 bits but is returned as 64, so callers can add offsets such as the blinds'
  // 16 * k without overflow.
  constexpr double kLimit = double(std::numeric_limits<int32_t>::max());
  return int64_t(std::clamp(std::trunc(value), -kLimit, kLimit));
}

// White with the given alpha in the top byte: 127 gives 0x7FFFFFFF. Values outside 0 to 255 are
// clamped, so they cannot spill out of the byte.
uint32_t AlphaColour(int64_t alpha) {
  return uint32_t(std::clamp<int64_t>(alpha, 0, 255)) << 24 | 0x00FFFFFFu;
}

double Radians(double degrees) {
  return degrees * std::numbers::pi / 180.0;
}

// Writes vertices one after the other; the texture coordinate is set from the unshifted position
// before the half-pixel shift moves it.
class VertexWriter {
 public:
  // `capacity` counts vertices, not bytes; `memory` must have room for that many TransitionVertex.
  VertexWriter(void* memory, int32_t capacity, bool halfPixel)
      : cursor_(static_cast<TransitionVertex*>(memory)), left_(capacity), half_(halfPixel) {}

  void Put(float x, float y, float u, float v, uint32_t colour = 0xFFFFFFFFu) {
    // Vertices beyond the capacity are dropped without an error, so a wrong count at Create shows
    // as missing triangles, not as a write past the locked memory.
    if (left_ <= 0) return;
    const float shift = half_ ? 0.5f : 0.0f;
    *cursor_++ = {x - shift, y - shift, 0.5f, 1.0f, colour, u, v};
    --left_;
  }
  // The quad (x0, y0) to (x1, y1) as a strip, the whole picture over it.
  void FullQuad(float x0, float y0, float x1, float y1, uint32_t colour = 0xFFFFFFFFu) {
    // Top-left, top-right, bottom-left, bottom-right: the strip's two triangles share the diagonal
    // from top-right to bottom-left.
    Put(x0, y0, 0, 0, colour);
    Put(x1, y0, 1, 0, colour);
    Put(x0, y1, 0, 1, colour);
    Put(x1, y1, 1, 1, colour);
  }
  // Two triangles over the rectangle, the texture following the position on a W x H screen.
  void RectList(float l, float t, float r, float b, float W, float H) {
    // Because u and v are position over screen size, the picture stands still and the rectangle
    // only uncovers its part of it: x = 160 on a 640 wide view gives u = 0.25.
    Put(l, t, l / W, t / H);
    Put(r, t, r / W, t / H);
    Put(l, b, l / W, b / H);
    Put(r, t, r / W, t / H);
    Put(r, b, r / W, b / H);
    Put(l, b, l / W, b / H);
  }
  // Whatever the buffer has left draws nothing.
  void ParkTheRest() {
    while (left_ > 0) Put(kParkedPosition, kParkedPosition, 0, 0);
  }

 private:
  TransitionVertex* cursor_;
  int32_t left_;
  bool half_;
};

// Locks the buffer, lets `write` fill it, unlocks.
template <class Write>
bool WriteBuffer(IVertexBuffer* buffer, int32_t count, bool halfPixel, Write&& write) {
  // A missing buffer or a failed lock returns false before `write` runs. This is also how a Draw
  // after Release fails: the holders are empty by then.
  if (buffer == nullptr) return false;
  void* memory = buffer->Lock();
  if (memory == nullptr) return false;
  VertexWriter writer(memory, count, halfPixel);
  write(writer);
  return buffer->Unlock();
}

enum class Layer { kOpaque, kBlended };
enum class Shape { kStrip, kList };

// A missing picture makes the draw fail here, before the shader is set or any geometry is drawn.
bool BindPicture(ITexture* picture, int32_t filter) {
  return picture != nullptr && picture->Bind(0, filter, 0, true);
}

bool DrawLayer(IGraphEngine* renderer, IVertexBuffer* buffer, Layer layer, Shape shape) {
  if (buffer == nullptr) return false;
  // With depth testing and writing off, only the order of the draws decides what covers what, so
  // the back layer must come first. Both settings are left off afterwards.
  renderer->SetDepthTest(false);
  renderer->SetDepthWrite(false);
  if (!renderer->SetTransformedSpriteShader(true, false, layer == Layer::kBlended, false, false,
                                            0xFFFFFFFFu)) {
    return false;
  }
  if (!buffer->Bind()) return false;
  // Either way the whole buffer is drawn, not just the vertices written this frame, so a writer
  // must fill or park every vertex.
  if (shape == Shape::kStrip) return buffer->DrawTriangleStrip();
  return buffer->DrawTriangles(0, buffer->GetCount() / 3);
}

bool DrawPictureLayer(IGraphEngine* renderer, ITexture* picture, int32_t filter,
                      IVertexBuffer* buffer, Layer layer, Shape shape) {
  return BindPicture(picture, filter) && DrawLayer(renderer, buffer, layer, shape);
}

// How the top picture of a frame is drawn through its geometry.
struct TopLayer {
  // The filter is point sampling where the picture keeps its size and place, linear where it is
  // scaled or turned.
  ITexture* picture;
  int32_t filter;
  Layer layer;
  Shape shape;
};

// The frame most effects share: `full` holds one quad over the whole W x H view and draws
// `fullPicture` through it, opaque and point-sampled; then `shaped`, filled by `writeShaped`, draws
// the top picture over it.
template <class Write>
bool DrawOverFullPicture(IGraphEngine* renderer, float W, float H, CVertexBuffer& full,
                         ITexture* fullPicture, CVertexBuffer& shaped, Write&& writeShaped,
                         const TopLayer& top) {
  // Both buffers are filled before anything is drawn, so a failed lock leaves the target
  // untouched. The renderer is not checked here; each caller's Draw has already refused a null
  // one.
  const bool half = renderer->NeedsHalfPixelOffset();
  return WriteBuffer(full.buffer.get(), full.count, half,
                     [&](VertexWriter& w) { w.FullQuad(0, 0, W, H); }) &&
         WriteBuffer(shaped.buffer.get(), shaped.count, half, writeShaped) &&
         DrawPictureLayer(renderer, fullPicture, kFilterPoint, full.buffer.get(), Layer::kOpaque,
                          Shape::kStrip) &&
         DrawPictureLayer(renderer, top.picture, top.filter, shaped.buffer.get(), top.layer,
                          top.shape);
}

// The intersection of the lines a-b and c-d; `fallback` when they are parallel.
struct Point2 {
  double x, y;
};
// Solves for the fraction t along a-b by cross products. For a (0,0), b (4,4), c (0,4), d (4,0)
// the denominator is -32 and t is -16 / -32 = 0.5, giving (2,2). The lines are endless: t is not
// limited to 0 to 1.
Point2 LineIntersection(Point2 a, Point2 b, Point2 c, Point2 d, Point2 fallback) {
  const double d1x = b.x - a.x, d1y = b.y - a.y, d2x = d.x - c.x, d2y = d.y - c.y;
  const double denominator = d1x * d2y - d1y * d2x;
  // Also reached when the points of a line coincide, as they do for a star of radius 0; the
  // fallback avoids dividing by zero.
  if (denominator == 0.0) return fallback;
  const double t = ((c.x - a.x) * d2y - (c.y - a.y) * d2x) / denominator;
  return {a.x + d1x * t, a.y + d1y * t};
}

}  // namespace

common::Ref<IVertexBuffer> MakeEffectBuffer(IGraphEngine* renderer, int64_t count,
                                            const uint32_t* kinds, int32_t kindCount,
                                            bool dynamic) {
  // The count arrives as 64 bits and is checked before it is narrowed for Create; zero and
  // negative counts give no buffer.
  if (renderer == nullptr || count <= 0 || count > std::numeric_limits<int32_t>::max()) {
    return nullptr;
  }
  // The new buffer is held by the Ref before its Create is tried, so a failed Create lets go of it
  // on return.
  auto buffer = common::Ref<IVertexBuffer>::Adopt(renderer->CreateVertexBuffer());
  if (buffer == nullptr || !buffer->Create(int32_t(count), kinds, kindCount, dynamic)) {
    return nullptr;
  }
  return buffer;
}

// ---- vertex buffer holder
// -------------------------------------------------------------------------

CVertexBuffer::~CVertexBuffer() {
  Free();
}

// Buffer and count are cleared together: a count other than 0 means that there is a buffer.
void CVertexBuffer::Free() {
  buffer.reset();
  count = 0;
}

bool CVertexBuffer::Create(IGraphEngine* renderer, int32_t vertexCount) {
  // The old buffer goes first, so a failed Create leaves the holder empty instead of keeping a
  // buffer of the old size.
  Free();
  buffer = MakeEffectBuffer(renderer, vertexCount, kFlatVertexKinds, 3, true);
  if (buffer == nullptr) return false;
  count = vertexCount;
  return true;
}

// ---- two-layer frame
// ------------------------------------------------------------------------------

bool CDXTransitionLayers::Release() {
  // Only the buffers go; the stored width and height stay. Calling it again does no harm.
  b_.Free();
  a_.Free();
  return true;
}

// Which holder takes the full-view quad differs by effect: a_ in the zoom and the turning picture,
// b_ in the blinds, wipes and star. The counts passed here must match what that effect's Draw
// writes.
bool CDXTransitionLayers::CreateLayers(IGraphEngine* renderer, int32_t width, int32_t height,
                                       int32_t countA, int32_t countB) {
  width_ = width;
  height_ = height;
  return a_.Create(renderer, countA) && b_.Create(renderer, countB);
}

// ---- cross-fade
// -----------------------------------------------------------------------------------

CDXTransitionCrossFade::~CDXTransitionCrossFade() {
  Release();
}

bool CDXTransitionCrossFade::Create(IGraphEngine* renderer, int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  // Both old buffers are dropped before either new one is made, so after a failure Draw finds a
  // null buffer and returns false.
  front_.reset();
  back_.reset();
  front_ = MakeEffectBuffer(renderer, 4, kFlatVertexKinds, 3, true);
  if (front_ == nullptr) return false;
  back_ = MakeEffectBuffer(renderer, 4, kFlatVertexKinds, 3, true);
  return back_ != nullptr;
}

bool CDXTransitionCrossFade::Release() {
  back_.reset();
  front_.reset();
  return true;
}

bool CDXTransitionCrossFade::Draw(IGraphEngine* renderer, ITexture* newPicture,
                                  ITexture* oldPicture, float progress) {
  if (renderer == nullptr) return false;
  const bool half = renderer->NeedsHalfPixelOffset();
  const float x1 = float(width_), y1 = float(height_);
  // Progress 0.5 gives 127.5, cut to alpha 127. Progress outside 0 to 1 ends up at alpha 0 or 255.
  const uint32_t colour = AlphaColour(TruncToInt(double(progress) * 255.0));
  // The old picture is drawn opaque at full strength and only the new one carries the alpha, so
  // the two need no matching weights.
  return WriteBuffer(back_.get(), 4, half, [&](VertexWriter& w) { w.FullQuad(0, 0, x1, y1); }) &&
         WriteBuffer(front_.get(), 4, half,
                     [&](VertexWriter& w) { w.FullQuad(0, 0, x1, y1, colour); }) &&
         DrawPictureLayer(renderer, oldPicture, kFilterPoint, back_.get(), Layer::kOpaque,
                          Shape::kStrip) &&
         DrawPictureLayer(renderer, newPicture, kFilterPoint, front_.get(), Layer::kBlended,
                          Shape::kStrip);
}

// ---- blinds
// ---------------------------------------------------------------------------------------

namespace {

constexpr int32_t kBlindSlats = 15;
// Six vertices for each slat plus six for the solid part behind the front: 96 for one axis, and
// Create doubles this when both axes sweep.
constexpr int32_t kBlindVertices = 6 * (kBlindSlats + 1);

// Where the solid part ends; negative while only slats are on screen. 224 is 14 * 16, the distance
// from the front to the last slat. At extent 640 and progress 0.5 the sweep is 432 and the front
// 208; at progress 1 it is 640. Rounding up to 16 makes sure the front reaches the far edge at
// progress 1.
int64_t BlindFront(int32_t extent, float progress) {
  const int64_t swept = TruncToInt((double(extent) + 224.0) * double(progress));
  return ((swept + 15) & ~int64_t(15)) - 224;
}

// The span [start, end) of slat k along the sweep, or false when it is skipped.
bool BlindSlat(int64_t front, int32_t k, int32_t extent, int64_t* start, int64_t* end) {
  // Slats start every 16 pixels and get one pixel thinner each: with the front at 208, slat 0
  // covers 208 to 223 and slat 14 covers 432 to 433. When the front moves on by 16, each place is
  // taken by the next thicker slat.
  const int64_t s = front + 16 * int64_t(k);
  // No partly visible slat is lost at the near edge: starts are multiples of 16 and slats at most
  // 15 thick, so one that starts below 0 also ends below 0.
  if (s < 0 || s >= extent) return false;
  int64_t thickness = kBlindSlats - k;
  if (s + thickness > extent) thickness = extent - s;
  *start = s;
  *end = s + thickness;
  return true;
}

}  // namespace

bool CDXTransitionBlind::Create(IGraphEngine* renderer, int32_t width, int32_t height) {
  return CreateLayers(renderer, width, height, axis_ == kBoth ? 2 * kBlindVertices : kBlindVertices,
                      4);
}

bool CDXTransitionBlind::Draw(IGraphEngine* renderer, ITexture* newPicture, ITexture* oldPicture,
                              float progress) {
  if (renderer == nullptr) return false;
  const float W = float(width_), H = float(height_);
  // Each axis has its own front scaled to its own extent, so both sweeps finish at the same
  // progress.
  const int64_t frontX = BlindFront(width_, progress), frontY = BlindFront(height_, progress);
  const bool alongX = axis_ != kAlongY, alongY = axis_ != kAlongX;
  auto writeSlats = [&](VertexWriter& w) {
    int64_t start = 0, end = 0;
    for (int32_t k = 0; k < kBlindSlats; ++k) {
      // Slats of the two axes may cross. They show the same opaque picture at the same place, so
      // the overlap is not visible.
      if (alongX && BlindSlat(frontX, k, width_, &start, &end)) {
        w.RectList(float(start), 0, float(end), H, W, H);
      }
      if (alongY && BlindSlat(frontY, k, height_, &start, &end)) {
        w.RectList(0, float(start), W, float(end), W, H);
      }
    }
    // The solid part behind the front, cut at the screen edge. The width test also keeps RectList
    // from dividing by a zero width.
    if (alongX && frontX > 0 && width_ > 0) {
      w.RectList(0, 0, float(std::min<int64_t>(frontX, width_)), H, W, H);
    }
    if (alongY && frontY > 0 && height_ > 0) {
      w.RectList(0, 0, W, float(std::min<int64_t>(frontY, height_)), W, H);
    }
    // The number of slats on screen changes from frame to frame, yet the whole buffer is drawn;
    // without parking, the unwritten vertices would be drawn as well.
    w.ParkTheRest();
  };
  return DrawOverFullPicture(renderer, W, H, b_, oldPicture, a_, writeSlats,
                             {newPicture, kFilterPoint, Layer::kOpaque, Shape::kList});
}

// ---- soft-edged wipes
// -----------------------------------------------------------------------------

bool CDXTransitionSoftWipe::Create(IGraphEngine* renderer, int32_t width, int32_t height) {
  // Three pairs of vertices for the wipe's strip, four for the full quad beneath.
  return CreateLayers(renderer, width, height, 6, 4);
}

bool CDXTransitionSoftWipe::Draw(IGraphEngine* renderer, ITexture* newPicture, ITexture* oldPicture,
                                 float progress) {
  if (renderer == nullptr) return false;
  const bool horizontal = side_ == kFromLeft || side_ == kFromRight;
  const int64_t extent = horizontal ? width_ : height_;
  // The far edge of a soft band 254 pixels wide, which must travel the extent plus its own width
  // to leave the screen. At extent 640 and progress 0.5, t is 447: solid up to 193, then fading
  // out by 447.
  const int64_t t = TruncToInt(double(extent + 254) * double(progress));
  int64_t off = t - 254, band = 254;
  // While the band is still entering, only t pixels of it are on screen. Its alpha at the screen
  // edge is then t as well, which keeps the slope at one step of alpha per pixel.
  if (off < 0) band = t, off = 0;
  // Outside 0 to 1 the band runs off either end; the alphas are kept to a byte.
  const int64_t leading = band < 254 ? band : 255;
  int64_t trailing = 0;
  // The band is leaving: it is cut at the edge and ends there at the alpha it has reached. At
  // extent 640 and progress 0.9, t is 804 and the band starts at 550, so 90 pixels remain and the
  // last alpha is 165.
  if (off + band > extent) {
    band = extent - off;
    trailing = 255 - band;
  }
  const float W = float(width_), H = float(height_);
  const float left = 0, top = 0, right = W, bottom = H;
  // One pair of vertices across the screen at distance `at` along the sweep.
  auto pair = [&](VertexWriter& w, float at, int64_t alpha) {
    const uint32_t colour = AlphaColour(alpha);
    // The order within a pair differs so that the strip's triangles run clockwise on the screen
    // for both directions.
    if (horizontal) {
      w.Put(at, bottom, at / W, bottom / H, colour);
      w.Put(at, top, at / W, top / H, colour);
    } else {
      w.Put(left, at, left / W, at / H, colour);
      w.Put(right, at, right / W, at / H, colour);
    }
  };
  const float o = float(off), ob = float(off + band), D = float(extent);
  auto writeWipe = [&](VertexWriter& w) {
    // Sweeps from the right or bottom mirror the distances as D minus position and list the pairs
    // in reverse, so positions still rise along the strip and the winding stays the same. Past the
    // trailing pair nothing is drawn and the old picture shows.
    switch (side_) {
      case kFromLeft:
      case kFromTop:
        pair(w, 0, 255);
        pair(w, o, leading);
        pair(w, ob, trailing);
        break;
      case kFromRight:
      case kFromBottom:
        pair(w, D - ob, trailing);
        pair(w, D - o, leading);
        pair(w, D, 255);
        break;
    }
  };
  return DrawOverFullPicture(renderer, W, H, b_, oldPicture, a_, writeWipe,
                             {newPicture, kFilterPoint, Layer::kBlended, Shape::kStrip});
}

// ---- wavy cross-fade
// ------------------------------------------------------------------------------

bool CDXTransitionCrossFadeUneuneY::Create(IGraphEngine* renderer, int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  // Three copies of six vertices for each pixel row, so 480 rows take 8640. The product is formed
  // in 64 bits and checked before narrowing.
  const int64_t count = 18 * int64_t(std::max(height, 0));
  if (count > std::numeric_limits<int32_t>::max()) return false;
  return a_.Create(renderer, int32_t(count)) && b_.Create(renderer, int32_t(count));
}

bool CDXTransitionCrossFadeUneuneY::Draw(IGraphEngine* renderer, ITexture* newPicture,
                                         ITexture* oldPicture, float progress) {
  // A height of 0 would make the row arithmetic below divide by zero.
  if (renderer == nullptr || height_ <= 0) return false;
  const bool half = renderer->NeedsHalfPixelOffset();
  const double p = progress;
  const int64_t a = std::clamp<int64_t>(TruncToInt(p * 255.0), 0, 255);
  const int64_t H = height_;
  // With scrolling on, the rows move by one whole height over the transition, so at progress 1
  // they have wrapped round to their own places.
  const int64_t shift = scroll_ ? TruncToInt(double(H) * p) : 0;
  // Rises from 0 to 1 at half time and falls back to 0, so neither picture is displaced at the
  // start or the end.
  const double envelope = p < 0.5 ? 2.0 * p : 2.0 * (1.0 - p);
  const double reach = double(width_) * double(amplitude_) * envelope;
  const float W = float(width_);
  // One layer: every row three times side by side, swung by its own sine.
  auto writeRows = [&](VertexWriter& w, bool isNew) {
    const uint32_t colour = AlphaColour(isNew ? a : 255 - a);
    for (int64_t y = 0; y < H; ++y) {
      // % keeps the sign of a negative shift, so H is added and the remainder taken again: row -10
      // of 480 becomes 470.
      const int64_t r = ((shift + y) % H + H) % H;
      const double angle =
          isNew ? double(360 * y / H) + 1440.0 * p + 90.0 : double(720 * y / H) + 1440.0 * p;
      // The new picture bends in one wave down the screen, a quarter turn ahead; the old one in
      // two. Both phases run through four turns over the transition. The swing is cut to whole
      // pixels.
      const double offset = double(TruncToInt(std::sin(Radians(angle)) * reach));
      const float v0 = float(r) / float(H), v1 = float(r + 1) / float(H);
      const float top = float(y), bottom = float(y + 1);
      // The copies to the left and right fill what the swing uncovers; together they cover the
      // view as long as the offset is no more than one width.
      for (int copy = -1; copy <= 1; ++copy) {
        const float l = float(offset + double(copy) * double(width_)), rr = l + W;
        w.Put(l, top, 0, v0, colour);
        w.Put(rr, top, 1, v0, colour);
        w.Put(l, bottom, 0, v1, colour);
        w.Put(rr, top, 1, v0, colour);
        w.Put(rr, bottom, 1, v1, colour);
        w.Put(l, bottom, 0, v1, colour);
      }
    }
  };
  return WriteBuffer(b_.buffer.get(), b_.count, half,
                     [&](VertexWriter& w) { writeRows(w, false); }) &&
         WriteBuffer(a_.buffer.get(), a_.count, half,
                     [&](VertexWriter& w) { writeRows(w, true); }) &&
         DrawPictureLayer(renderer, oldPicture, kFilterPoint, b_.buffer.get(), Layer::kBlended,
                          Shape::kList) &&
         DrawPictureLayer(renderer, newPicture, kFilterPoint, a_.buffer.get(), Layer::kBlended,
                          Shape::kList);
}

// ---- zoom-in cross-fade
// ---------------------------------------------------------------------------

bool CDXTransitionZoomInCrossFade::Create(IGraphEngine* renderer, int32_t width, int32_t height) {
  return CreateLayers(renderer, width, height, 4, 4);
}

bool CDXTransitionZoomInCrossFade::Draw(IGraphEngine* renderer, ITexture* newPicture,
                                        ITexture* oldPicture, float progress) {
  if (renderer == nullptr) return false;
  const double p = progress;
  const int64_t a = std::clamp<int64_t>(TruncToInt(p * 255.0), 0, 255);
  const double W = width_, H = height_;
  // The size the picture would have if it shrank by the square of progress, at least 1. Only the
  // difference is used, to grow the picture: at width 640 and progress 0.5 this is 480, so dx is
  // 80 and the quad runs from -80 to 720.
  const double w2 = std::max(W - W * p * p, 1.0), h2 = std::max(H - H * p * p, 1.0);
  const float dx = float((W - w2) / 2), dy = float((H - h2) / 2);
  const float left = 0, top = 0, right = float(width_), bottom = float(height_);
  auto writeGrown = [&](VertexWriter& w) {
    w.FullQuad(left - dx, top - dy, right + dx, bottom + dy, AlphaColour(255 - a));
  };
  return DrawOverFullPicture(renderer, right, bottom, a_, newPicture, b_, writeGrown,
                             {oldPicture, kFilterLinear, Layer::kBlended, Shape::kStrip});
}

// ---- star
// -----------------------------------------------------------------------------------------

bool CDXTransitionZoomStar::Create(IGraphEngine* renderer, int32_t width, int32_t height) {
  // The six-pointed star is two triangles, the five-pointed one four.
  return CreateLayers(renderer, width, height, sixPointed_ ? 6 : 12, 4);
}

bool CDXTransitionZoomStar::Draw(IGraphEngine* renderer, ITexture* newPicture, ITexture* oldPicture,
                                 float progress) {
  if (renderer == nullptr) return false;
  const double q = growing_ ? double(progress) : 1.0 - double(progress);
  const double hw = double(width_ / 2), hh = double(height_ / 2);
  const double step = sixPointed_ ? 60.0 : 72.0;
  // The tip radius at full size. For the six-pointed star the first term makes each triangle as
  // wide as the view at centre height, and the second puts its flat side at the view's edge or
  // beyond, so the two triangles together cover the view. At 640 x 480 that is the larger of 554
  // and 480.
  const double R = std::max(std::tan(Radians(step)) * hw, hh / std::cos(Radians(step)));
  const double radius = R * q * q;
  // With y pointing down, 270 degrees puts the first tip straight up; the star makes one full turn
  // and is upright again at full size.
  const double turn = 360.0 * q + 270.0;
  Point2 P[7] = {};
  const int points = sixPointed_ ? 6 : 5;
  for (int i = 0; i < points; ++i) {
    const double angle = Radians(double(i) * step + turn);
    P[i] = {hw + radius * std::cos(angle), hh + radius * std::sin(angle)};
  }
  // Tips 0, 2, 4 and tips 1, 3, 5 form two overlapping triangles.
  static constexpr int kSixPointed[6] = {0, 2, 4, 1, 3, 5};
  static constexpr int kFivePointed[12] = {0, 2, 5, 3, 0, 5, 6, 1, 3, 4, 1, 6};
  if (!sixPointed_) {
    // Points 5 and 6 are the notches at the bottom and on the left where the star's long edges
    // cross. With them, four triangles fill the five-pointed star.
    P[5] = LineIntersection(P[1], P[3], P[2], P[4], P[2]);
    P[6] = LineIntersection(P[0], P[3], P[2], P[4], P[0]);
  }
  const double W = width_, H = height_;
  auto writeStar = [&](VertexWriter& w) {
    const int* order = sixPointed_ ? kSixPointed : kFivePointed;
    for (int k = 0; k < (sixPointed_ ? 6 : 12); ++k) {
      const Point2& p = P[order[k]];
      // The texture coordinate comes from the screen position, so the star is a window onto a
      // picture that neither turns nor scales.
      w.Put(float(p.x), float(p.y), float(p.x / W), float(p.y / H));
    }
  };
  // A growing star opens on the new picture; a shrinking one closes on the old picture, with the
  // new one already full behind it.
  ITexture* backPicture = growing_ ? oldPicture : newPicture;
  ITexture* starPicture = growing_ ? newPicture : oldPicture;
  return DrawOverFullPicture(renderer, float(width_), float(height_), b_, backPicture, a_,
                             writeStar, {starPicture, kFilterPoint, Layer::kOpaque, Shape::kList});
}

// ---- turning picture
// ------------------------------------------------------------------------------

bool CDXTransitionRotateZ::Create(IGraphEngine* renderer, int32_t width, int32_t height) {
  return CreateLayers(renderer, width, height, 4, 4);
}

bool CDXTransitionRotateZ::Draw(IGraphEngine* renderer, ITexture* newPicture, ITexture* oldPicture,
                                float progress) {
  if (renderer == nullptr) return false;
  const double p = progress;
  const double angle = Radians(reverse_ ? -360.0 * p : 360.0 * p);
  // The old picture on top shrinks from full size to nothing; the new one on top grows from
  // nothing to full size.
  const double s = oldOnTop_ ? 1.0 - p : p;
  const double hw = double(width_ / 2), hh = double(height_ / 2);
  const double c = std::cos(angle), sn = std::sin(angle);
  auto writeTurning = [&](VertexWriter& w) {
    const double corners[4][4] = {
        {-hw, -hh, 0, 0}, {hw, -hh, 1, 0}, {-hw, hh, 0, 1}, {hw, hh, 1, 1}};
    for (const auto& k : corners) {
      // Turn about the centre, scale, then move back to the middle of the view. At 640 x 480 and a
      // quarter of the way with the new picture on top, the turn is 90 degrees and s is 0.25, so
      // the top-left corner goes to (380, 160).
      w.Put(float(hw + s * (k[0] * c - k[1] * sn)), float(hh + s * (k[0] * sn + k[1] * c)),
            float(k[2]), float(k[3]));
    }
  };
  ITexture* fullPicture = oldOnTop_ ? newPicture : oldPicture;
  ITexture* turningPicture = oldOnTop_ ? oldPicture : newPicture;
  return DrawOverFullPicture(renderer, float(width_), float(height_), a_, fullPicture, b_,
                             writeTurning,
                             {turningPicture, kFilterLinear, Layer::kOpaque, Shape::kStrip});
}

// ---- stretch
// --------------------------------------------------------------------------------------

bool CDXTransitionStretchLR::Create(IGraphEngine* renderer, int32_t width, int32_t height) {
  return CreateLayers(renderer, width, height, 4, 4);
}

bool CDXTransitionStretchLR::Draw(IGraphEngine* renderer, ITexture* newPicture,
                                  ITexture* oldPicture, float progress) {
  if (renderer == nullptr) return false;
  const bool half = renderer->NeedsHalfPixelOffset();
  const double q = fromRight_ ? 1.0 - double(progress) : double(progress);
  // One whole-pixel edge shared by both quads, so there is no gap between them. At width 640 and
  // progress 0.25 it lies at 160, or at 480 when the new picture comes from the right.
  const float split = float(TruncToInt(double(width_) * q));
  const float top = 0, bottom = float(height_);
  ITexture* leftPicture = fromRight_ ? oldPicture : newPicture;
  ITexture* rightPicture = fromRight_ ? newPicture : oldPicture;
  // Each quad carries its whole picture, so the new one is stretched out while the old one is
  // squeezed, and neither is cropped. For progress from 0 to 1 the quads lie side by side and
  // cover the view without a full picture beneath.
  return WriteBuffer(a_.buffer.get(), a_.count, half,
                     [&](VertexWriter& w) { w.FullQuad(0, top, split, bottom); }) &&
         WriteBuffer(b_.buffer.get(), b_.count, half,
                     [&](VertexWriter& w) { w.FullQuad(split, top, float(width_), bottom); }) &&
         DrawPictureLayer(renderer, rightPicture, kFilterLinear, b_.buffer.get(), Layer::kOpaque,
                          Shape::kStrip) &&
         DrawPictureLayer(renderer, leftPicture, kFilterLinear, a_.buffer.get(), Layer::kOpaque,
                          Shape::kStrip);
}

}  // namespace viewtrans
