// The horizontal and vertical gauge sprites: the share of the CG a rate shows, drawing, hit test,
// record and dump.
#include "parts/core/gauge_sprite.h"

#include "foundation/engine_text.h"
#include "foundation/ex_reader_wrapper.h"
#include "foundation/fileimage.h"
#include "parts/core/parts_helpers.h"
#include "parts/core/projection.h"
#include "parts/core/sprite_area.h"
#include "render/sprites/sprite.h"

namespace partsengine {

// Draws a bar as a part of one CG and answers size, hit test and record requests for it. CutGauge
// turns the visible area and the rate into a source rectangle; Draw feeds it VisibleArea and the
// stored rate, then hands the result to the holder on a copy of the projection. The setters mark a
// change only when a value differs, and both loaders go through them. A vertical cut at 30 of 100
// on 200 rows keeps 60 rows with an offset of 140.
GaugeCut CutGauge(const common::CRect& visible, float numerator, float denominator, bool vertical) {
  int32_t w = visible.width, h = visible.height;
  int32_t cut = vertical ? h : w;
  // An unordered comparison (a NaN numerator) counts as different; a NaN ratio then reads as 0.
  if (w > 0 && h > 0 && denominator > 0.0f && !(numerator == denominator)) {
    float r = numerator;
    if (!(r > 0.0f)) r = 0.0f;
    if (r > denominator) r = denominator;
    // Width 200 at 50 of 80 gives 200 * 50 / 80 = 125 columns; the clamps above keep the result
    // between 0 and the full length.
    cut = SaturateToInt(float(cut) * r / denominator);
  }
  GaugeCut out;
  if (vertical) {
    out.offsetY = h - cut;
    h = cut;
  } else {
    w = cut;
  }
  // A rate of 0 cuts the length to 0, which hides the gauge.
  out.show = w != 0 && h != 0;
  out.source = common::CRect(visible.x, vertical ? visible.y + out.offsetY : visible.y, w, h);
  return out;
}

common::CRect CGaugeSprite::VisibleArea() const {
  const pirrow::CSprite* sprite = holder_.GetSprite();
  return ApplySurfaceArea(sprite != nullptr ? sprite->width : 0,
                          sprite != nullptr ? sprite->height : 0, area_);
}

void CGaugeSprite::Draw(const CPartsProjection& projection) {
  if (holder_.GetSprite() == nullptr) return;
  CPartsProjection child(projection);
  const GaugeCut cut = CutGauge(VisibleArea(), numerator_, denominator_, vertical_);
  if (cut.show) {
    SetSourceRect(child, cut.source);
  } else {
    // The holder is drawn even when nothing shows, so that it receives the hidden state.
    child.show = false;
  }
  child.AddLocalOffset(0.0f, float(cut.offsetY));
  holder_.Draw(child);
}

void CGaugeSprite::SetSpriteFlag(uint8_t flag) {
  if (pirrow::CSprite* sprite = holder_.GetSprite()) sprite->mipmaps = flag;
}

// The sprite engine's sprites carry their number in their z value.
int32_t CGaugeSprite::GetSurfaceNumber() {
  const pirrow::CSprite* sprite = holder_.GetSprite();
  return sprite != nullptr ? sprite->z : -1;
}

bool CGaugeSprite::HitTest(int32_t x, int32_t y, const CPartsProjection& projection,
                           bool alphaTest) {
  // The holder's test takes no projection, so Draw must run first to give it the current place and
  // cut.
  Draw(projection);
  return holder_.HitTest(x, y, alphaTest);
}

int32_t CGaugeSprite::GetWidth() {
  // The size ignores the rate: a gauge 200 wide at 30 percent still reports 200.
  return VisibleArea().width;
}

int32_t CGaugeSprite::GetHeight() {
  return VisibleArea().height;
}

void CGaugeSprite::CollectSurfaces(std::vector<pirrow::CSprite*>& out) {
  // Pushes null when there is no sprite, so the receiver must expect null entries.
  out.push_back(holder_.GetSprite());
}

bool CGaugeSprite::SetCG(const std::string& name) {
  if (name == name_) return true;
  if (!holder_.LoadCG(name)) return false;
  name_ = name;
  SetChanged();
  return true;
}

void CGaugeSprite::SetRate(float numerator, float denominator) {
  // Compared as stored bits would not be: a NaN always counts as a change, as the float compare
  // says.
  if (numerator == numerator_ && denominator == denominator_) return;
  numerator_ = numerator;
  denominator_ = denominator;
  SetChanged();
}

void CGaugeSprite::SetSurfaceArea(int32_t x, int32_t y, int32_t width, int32_t height) {
  const common::CRect area(x, y, width, height);
  if (area.IsEqual(area_)) return;
  area_ = area;
  SetChanged();
}

// Record, little-endian: name (bytes + NUL), f32 numerator, f32 denominator, 4 x i32 surface
// area (x, y, width, height).
bool CGaugeSprite::Save(fileimage::CFileImageMaker& writer) {
  writer.WriteString(name_);
  writer.WriteFloat(numerator_);
  writer.WriteFloat(denominator_);
  WriteSurfaceArea(writer, area_);
  return true;
}

bool CGaugeSprite::Load(int32_t, fileimage::CFileImageAnalyser& reader) {
  std::string name;
  float numerator = 0, denominator = 0;
  common::CRect area;
  // All fields are read into locals first, so a record that ends early leaves the gauge unchanged.
  if (!reader.ReadString(name) || !reader.ReadFloat(numerator) || !reader.ReadFloat(denominator) ||
      !ReadSurfaceArea(reader, area)) {
    return false;
  }
  SetSurfaceArea(area.x, area.y, area.width, area.height);
  // When the CG cannot be loaded, the new area is already set while the old CG and rate remain.
  if (!SetCG(name)) return false;
  SetRate(numerator, denominator);
  return true;
}

bool CGaugeSprite::DumpText(const std::string& prefix, std::string& out) {
  AppendDumpLine(out, prefix, DumpStringLine(ENGINE_TEXT("ＣＧ名"), name_));
  AppendDumpLine(out, prefix, DumpFloatLine(ENGINE_TEXT("分母"), denominator_));
  AppendDumpLine(out, prefix, DumpFloatLine(ENGINE_TEXT("分子"), numerator_));
  AppendDumpLine(out, prefix, DumpSurfaceAreaLine(area_));
  return true;
}

bool CGaugeSprite::LoadFromTree(int32_t, const common::CEXTreeReader& tree) {
  const common::CRect area = SurfaceAreaOfTree(tree);
  SetSurfaceArea(area.x, area.y, area.width, area.height);
  if (!SetCG(tree.GetString(ENGINE_TEXT("ＣＧ名")))) return false;
  SetRate(tree.GetFloat(ENGINE_TEXT("分子")), tree.GetFloat(ENGINE_TEXT("分母")));
  return true;
}

}  // namespace partsengine
