// The CG and rectangle detection sprites: their hit areas, hit tests, records and dumps (they draw
// nothing).
#include "parts/core/detection_sprite.h"

#include <algorithm>
#include <cmath>

#include "foundation/engine_text.h"
#include "foundation/ex_reader_wrapper.h"
#include "foundation/fileimage.h"
#include "foundation/format.h"
#include "foundation/surface.h"
#include "parts/core/cg_sprite.h"
#include "parts/core/parts_helpers.h"
#include "parts/core/projection.h"
#include "parts/core/sprite_area.h"
#include "parts/core/sprite_surface.h"
#include "render/sprites/sprite.h"

namespace partsengine {

namespace {

// Only x and y are snapped. z and w stay as projected, because the CG hit test compares the depths
// and divides by w.
ClipVertex ProjectLocal(const CPartsProjection& projection, float x, float y) {
  ClipVertex v = CPartsProjection::ProjectToScreen(projection, projection.worldMatrix, x, y);
  v.x = SnapProjected(v.x);
  v.y = SnapProjected(v.y);
  return v;
}

// (t - s) x (q - s): positive on the inner side of an edge of a quad whose first triangle has a
// positive determinant (screen y down).
float DetectionEdge(const ClipVertex& s, const ClipVertex& t, float qx, float qy) {
  // With s = (0, 0), t = (10, 0) and q = (5, 3) this gives 10 * 3 - 0 * 5 = 30, so a point below
  // the top edge counts as inside. A point on the edge gives 0.
  return (t.x - s.x) * (qy - s.y) - (t.y - s.y) * (qx - s.x);
}

// The index follows the order of corners_. DumpText writes these keys and LoadFromTree looks them
// up again, so both must keep using this one table.
const std::string& CornerKey(int i) {
  switch (i) {
    case 0:
      return ENGINE_TEXT("左上");
    case 1:
      return ENGINE_TEXT("右上");
    case 2:
      return ENGINE_TEXT("左下");
    default:
      return ENGINE_TEXT("右下");
  }
}

}  // namespace

// ---- CG detection
// --------------------------------------------------------------------------------

bool CCGDetectionSprite::SetCG(const std::string& name) {
  // The name is the cache key: loading and copying the alpha again is skipped while it stays the
  // same.
  if (name == name_) return true;
  alpha_.clear();
  CSpriteSurface holder;
  if (!holder.LoadCG(name)) return false;
  const pirrow::CSprite* sprite = holder.GetSprite();
  cgWidth_ = sprite != nullptr ? sprite->width : 0;
  cgHeight_ = sprite != nullptr ? sprite->height : 0;
  SetChanged();
  ISurface* surface = holder.PeekSurface();
  // The copy needs a 32-bit surface with alpha whose size matches the sprite's, because HitTest
  // indexes the map by cgWidth_. In every other case the map stays empty and no point is hit.
  if (surface != nullptr && surface->HasAlpha() && surface->GetBitsPerPixel() == 32 &&
      surface->GetWidth() == cgWidth_ && surface->GetHeight() == cgHeight_ && cgWidth_ > 0 &&
      cgHeight_ > 0) {
    alpha_.resize(size_t(cgWidth_) * size_t(cgHeight_));
    size_t at = 0;
    for (int32_t row = 0; row < cgHeight_; ++row) {
      // The address is asked for on each row, so the copy does not depend on how far apart the
      // surface's rows lie. Byte 3 of each 4-byte pixel is the alpha.
      const uint8_t* pixel = surface->GetPixelAddress(0, row);
      for (int32_t column = 0; column < cgWidth_; ++column) alpha_[at++] = pixel[column * 4 + 3];
    }
  }
  // The name is stored last: after a failed load the same name is tried again instead of being
  // answered by the early return.
  name_ = name;
  return true;
}

void CCGDetectionSprite::SetSurfaceArea(int32_t x, int32_t y, int32_t width, int32_t height) {
  const common::CRect area(x, y, width, height);
  if (area.IsEqual(area_)) return;
  area_ = area;
  SetChanged();
}

// This is the width left after the surface area is applied, not that of the whole CG, and it
// matches the box that HitTest projects.
int32_t CCGDetectionSprite::GetWidth() {
  return ApplySurfaceArea(cgWidth_, cgHeight_, area_).width;
}

int32_t CCGDetectionSprite::GetHeight() {
  return ApplySurfaceArea(cgWidth_, cgHeight_, area_).height;
}

// The shown area's corners are projected to the screen, the point is checked against the bounding
// box and the edges, then mapped back to a texel whose alpha decides. The cheap refusals come
// first.
bool CCGDetectionSprite::HitTest(int32_t x, int32_t y, const CPartsProjection& projection, bool) {
  const common::CRect area = ApplySurfaceArea(cgWidth_, cgHeight_, area_);
  if (area.width < 1 || area.height < 1) return false;
  int32_t ox = 0, oy = 0;
  OriginOffset(projection.originPosMode, area.width, area.height, ox, oy);
  const float left = float(ox), top = float(oy);
  // The sums are made in 64 bits, since an origin offset plus a size could overflow int32_t.
  const float right = float(int64_t(ox) + area.width), bottom = float(int64_t(oy) + area.height);
  // The order is top left, top right, bottom left, bottom right, so a walk around the outline goes
  // 0, 1, 3, 2.
  const ClipVertex P[4] = {
      ProjectLocal(projection, left, top), ProjectLocal(projection, right, top),
      ProjectLocal(projection, left, bottom), ProjectLocal(projection, right, bottom)};
  bool perspective = false;
  // Corners at different depths mean that texel positions are not linear on the screen, which
  // calls for the division by w further down.
  for (int k = 1; k < 4; ++k) perspective |= std::fabs(P[k].z - P[0].z) >= 0.0001f;
  auto tx = [&](int k) { return SaturateToInt(P[k].x); };
  auto ty = [&](int k) { return SaturateToInt(P[k].y); };
  // The corners are compared as whole pixels. For an upright rectangle the bounding box already is
  // the shape, so the edge tests are skipped.
  const bool upright = tx(0) == tx(2) && tx(1) == tx(3) && ty(0) == ty(1) && ty(2) == ty(3);

  // These are twice the signed areas of the triangles 0-1-2 and 1-3-2. An unrotated 100 x 50 quad
  // gives 5000 for both, and mirroring it in x gives -5000. d1 is also the divisor of the weights
  // below, so it must not be near zero.
  const float d1 = (P[1].x - P[0].x) * (P[2].y - P[0].y) - (P[1].y - P[0].y) * (P[2].x - P[0].x);
  const float d2 = (P[3].x - P[1].x) * (P[2].y - P[1].y) - (P[3].y - P[1].y) * (P[2].x - P[1].x);
  // A degenerate or mirrored quad is never hit (this also refuses NaN corners).
  if (!(d1 >= 0.0001f) || !(d2 >= 0.0001f)) return false;

  float minX = P[0].x, maxX = P[0].x, minY = P[0].y, maxY = P[0].y;
  for (int k = 1; k < 4; ++k) {
    minX = std::min(minX, P[k].x);
    maxX = std::max(maxX, P[k].x);
    minY = std::min(minY, P[k].y);
    maxY = std::max(maxY, P[k].y);
  }
  // The box is half open: corners at 10 and 20 cover the pixels 10 to 19. The 64-bit type keeps
  // the difference of two saturated values from overflowing.
  const int64_t boxX = SaturateToInt(minX), boxY = SaturateToInt(minY);
  const int64_t boxW = int64_t(SaturateToInt(maxX)) - boxX;
  const int64_t boxH = int64_t(SaturateToInt(maxY)) - boxY;
  if (boxW < 1 || x < boxX || x >= boxX + boxW || y < boxY || y >= boxY + boxH) return false;

  const float qx = float(x), qy = float(y);
  if (!upright) {
    // The edges are walked in one turning direction, so an inside point is never negative for any
    // of them. A value of 0, on the edge itself, still counts as inside.
    if (DetectionEdge(P[0], P[1], qx, qy) < 0.0f || DetectionEdge(P[1], P[3], qx, qy) < 0.0f ||
        DetectionEdge(P[3], P[2], qx, qy) < 0.0f || DetectionEdge(P[2], P[0], qx, qy) < 0.0f)
      return false;
  }

  // l1 and l2 are the point's weights for the top right and bottom left corners. The first
  // triangle's weights serve the second one too, where l0 turns negative: in a 100 x 50 quad at
  // the origin, (75, 40) gives l1 = 0.75, l2 = 0.8, l0 = -0.55, hence u = 75 and v = 40.
  const float l1 = ((qx - P[0].x) * (P[2].y - P[0].y) - (qy - P[0].y) * (P[2].x - P[0].x)) / d1;
  const float l2 = ((P[1].x - P[0].x) * (qy - P[0].y) - (P[1].y - P[0].y) * (qx - P[0].x)) / d1;
  const float l0 = 1.0f - l1 - l2;
  float u = float(area.width) * l1, v = float(area.height) * l2;
  if (perspective) {
    // u / w, v / w and 1 / w are linear on the screen, so they are interpolated and then divided.
    // Each numerator has one term because, of the three corners, u is non-zero only at the top
    // right and v only at the bottom left.
    const float denominator = l0 / P[0].w + l1 / P[1].w + l2 / P[2].w;
    u = (float(area.width) * l1 / P[1].w) / denominator;
    v = (float(area.height) * l2 / P[2].w) / denominator;
  }
  // The texel is measured from the area's top left corner; the area's x and y are not added.
  const int64_t column = std::clamp<int64_t>(SaturateToInt(u), 0, int64_t(cgWidth_) - 1);
  const int64_t row = std::clamp<int64_t>(SaturateToInt(v), 0, int64_t(cgHeight_) - 1);
  // The index is row by row, as SetCG filled the map. The size check below is what refuses every
  // point when the map is empty.
  const int64_t index = row * cgWidth_ + column;
  if (index < 0 || uint64_t(index) >= alpha_.size()) return false;
  return alpha_[size_t(index)] != 0;
}

// Record, little-endian: name (bytes + NUL), 4 x i32 surface area (x, y, width, height).
bool CCGDetectionSprite::Save(fileimage::CFileImageMaker& writer) {
  writer.WriteString(name_);
  WriteSurfaceArea(writer, area_);
  return true;
}

bool CCGDetectionSprite::Load(int32_t, fileimage::CFileImageAnalyser& reader) {
  // Both fields are read into locals first, so a short record leaves the sprite as it was.
  std::string name;
  common::CRect area;
  if (!reader.ReadString(name) || !ReadSurfaceArea(reader, area)) return false;
  SetSurfaceArea(area.x, area.y, area.width, area.height);
  SetCG(name);  // a CG that cannot be loaded leaves an area that is never hit
  return true;
}

bool CCGDetectionSprite::DumpText(const std::string& prefix, std::string& out) {
  AppendDumpLine(out, prefix, DumpStringLine(ENGINE_TEXT("ＣＧ名"), name_));
  AppendDumpLine(out, prefix, DumpSurfaceAreaLine(area_));
  return true;
}

bool CCGDetectionSprite::LoadFromTree(int32_t, const common::CEXTreeReader& tree) {
  const common::CRect area = SurfaceAreaOfTree(tree);
  SetSurfaceArea(area.x, area.y, area.width, area.height);
  // The result is ignored: the tree counts as loaded even when the CG cannot be.
  SetCG(tree.GetString(ENGINE_TEXT("ＣＧ名")));
  return true;
}

// ---- rectangle detection
// -------------------------------------------------------------------------

void CRectangleDetectionSprite::SetRectangle(int32_t width, int32_t height) {
  rectangleMode_ = true;
  const float w = float(width), h = float(height);
  // Rectangle mode has no size fields of its own. Size reads the width back from corner 1's x and
  // the height from corner 2's y, so these places must hold them.
  corners_[0] = {0, 0};
  corners_[1] = {w, 0};
  corners_[2] = {0, h};
  corners_[3] = {w, h};
}

void CRectangleDetectionSprite::SetQuad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                                        int32_t y2, int32_t x3, int32_t y3) {
  // The surface area is kept but has no effect in this mode: neither Size nor HitTest uses it for
  // corner points.
  rectangleMode_ = false;
  corners_[0] = {float(x0), float(y0)};
  corners_[1] = {float(x1), float(y1)};
  corners_[2] = {float(x2), float(y2)};
  corners_[3] = {float(x3), float(y3)};
}

void CRectangleDetectionSprite::GetQuad(int32_t (&out)[8]) const {
  for (int i = 0; i < 4; ++i) {
    out[2 * i] = SaturateToInt(corners_[i].x);
    out[2 * i + 1] = SaturateToInt(corners_[i].y);
  }
}

// Corner-point mode: the corners' bounding box. Rectangle mode: the part of the rectangle that
// the surface area shows, as for a CG of that size.
void CRectangleDetectionSprite::Size(int32_t& w, int32_t& h) const {
  if (!rectangleMode_) {
    // The member pointer lets one loop measure both axes. The difference is taken before
    // truncation: 1.5 to 4.25 spans 2.75 and yields 2, where truncating each end first would yield
    // 3.
    auto span = [this](float Corner::*axis) {
      float low = corners_[0].*axis, high = low;
      for (const Corner& c : corners_) {
        low = std::min(low, c.*axis);
        high = std::max(high, c.*axis);
      }
      return SaturateToInt(high - low);
    };
    w = span(&Corner::x);
    h = span(&Corner::y);
    return;
  }
  CCGSprite::VisibleArea(SaturateToInt(corners_[1].x), SaturateToInt(corners_[2].y), area_, w, h);
}

int32_t CRectangleDetectionSprite::GetWidth() {
  int32_t w = 0, h = 0;
  Size(w, h);
  return w;
}

int32_t CRectangleDetectionSprite::GetHeight() {
  int32_t w = 0, h = 0;
  Size(w, h);
  return h;
}

bool CRectangleDetectionSprite::HitTest(int32_t x, int32_t y, const CPartsProjection& projection,
                                        bool) {
  if (rectangleMode_) {
    int32_t w = 0, h = 0;
    Size(w, h);
    if (w < 1 || h < 1) return false;
    int32_t ox = 0, oy = 0;
    OriginOffset(projection.originPosMode, w, h, ox, oy);
    const float left = float(ox), top = float(oy);
    // As in the CG test, the far edges are added in 64 bits so that they cannot overflow.
    const float right = float(int64_t(ox) + w), bottom = float(int64_t(oy) + h);
    auto corner = [&](float cx, float cy) {
      const ClipVertex s = ProjectLocal(projection, cx, cy);
      return TrianglePoint{s.x, s.y, 0.0f};
    };
    const TrianglePoint tl = corner(left, top), tr = corner(right, top);
    const TrianglePoint bl = corner(left, bottom), br = corner(right, bottom);
    const TrianglePoint p{float(x), float(y), 0.0f};
    // The two triangles share the diagonal from bottom left to top right and turn the same way, so
    // together they cover the projected quad.
    return HitTestTriangle(p, tl, tr, bl) || HitTestTriangle(p, bl, tr, br);
  }
  // Only the origin is projected here. The point is moved into the corners' frame instead: with
  // the origin at (100, 50), the screen point (130, 60) is tested as (30, 10).
  const ClipVertex origin = ProjectLocal(projection, 0.0f, 0.0f);
  const TrianglePoint p{float(int64_t(x) - SaturateToInt(origin.x)),
                        float(int64_t(y) - SaturateToInt(origin.y)), 0.0f};
  auto at = [&](int i) { return TrianglePoint{corners_[i].x, corners_[i].y, 0.0f}; };
  return HitTestTriangle(p, at(0), at(1), at(2)) || HitTestTriangle(p, at(2), at(1), at(3));
}

// Record, little-endian: u8 rectangle mode, 8 x f32 corners (top left x, y, top right x, y,
// bottom left x, y, bottom right x, y), 4 x i32 surface area (x, y, width, height).
bool CRectangleDetectionSprite::Save(fileimage::CFileImageMaker& writer) {
  // The corners are written in both modes, since in rectangle mode they carry the size. Load must
  // read the fields in this same order.
  writer.WriteBool(rectangleMode_);
  for (const Corner& c : corners_) {
    writer.WriteFloat(c.x);
    writer.WriteFloat(c.y);
  }
  WriteSurfaceArea(writer, area_);
  return true;
}

// Fields are stored as they are read; a short record keeps those read before the cut.
bool CRectangleDetectionSprite::Load(int32_t, fileimage::CFileImageAnalyser& reader) {
  if (!reader.ReadBool(rectangleMode_)) return false;
  for (Corner& c : corners_) {
    if (!reader.ReadFloat(c.x) || !reader.ReadFloat(c.y)) return false;
  }
  return ReadSurfaceArea(reader, area_);
}

bool CRectangleDetectionSprite::DumpText(const std::string& prefix, std::string& out) {
  AppendDumpLine(out, prefix, DumpIntLine(ENGINE_TEXT("矩形モード"), rectangleMode_ ? 1 : 0));
  for (int i = 0; i < 4; ++i) {
    AppendDumpLine(out, prefix,
                   CornerKey(i) + FormatToString(" = [%f, %f]", corners_[i].x, corners_[i].y));
  }
  AppendDumpLine(out, prefix, DumpSurfaceAreaLine(area_));
  return true;
}

bool CRectangleDetectionSprite::LoadFromTree(int32_t, const common::CEXTreeReader& tree) {
  // Only the value 1 selects rectangle mode, which is what DumpText writes for it. Any other
  // number means corner points.
  rectangleMode_ = tree.GetInt(ENGINE_TEXT("矩形モード")) == 1;
  for (int i = 0; i < 4; ++i) {
    // Elements 0 and 1 are x and y, in the order in which DumpText prints the pair.
    corners_[i] = {tree.GetArrayFloat(CornerKey(i), 0), tree.GetArrayFloat(CornerKey(i), 1)};
  }
  // No change is signalled after these direct writes, because this class answers false from
  // IsChanged in every case.
  area_ = SurfaceAreaOfTree(tree);
  return true;
}

}  // namespace partsengine
