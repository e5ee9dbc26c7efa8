// The construction sprite: appending construction steps, building its picture through the
// construction surface maker, drawing, record and dump.
#include "parts/core/construction_sprite.h"

#include "foundation/engine_text.h"
#include "foundation/ex_reader.h"
#include "foundation/ex_reader_wrapper.h"
#include "foundation/fileimage.h"
#include "foundation/format.h"
#include "foundation/surface.h"
#include "image/cg_manager.h"
#include "parts/core/construction_surface_maker.h"
#include "parts/core/projection.h"
#include "parts/core/sprite_area.h"
#include "render/sprites/sprite.h"

namespace partsengine {

namespace {

// A rectangle step at (0, 0) of the given size.
CConstructionProcess ConstructionStepAtOrigin(int32_t command, int32_t width, int32_t height) {
  CConstructionProcess step;
  step.command = command;
  step.destRect.width = width;
  step.destRect.height = height;
  return step;
}

// Without a sprite the full size handed to ApplySurfaceArea is 0 x 0, so GetWidth and GetHeight
// can be asked before Build has made a picture.
common::CRect ConstructionVisibleArea(const CSpriteSurface& holder, const common::CRect& area) {
  const pirrow::CSprite* sprite = holder.GetSprite();
  return ApplySurfaceArea(sprite ? sprite->GetWidth() : 0, sprite ? sprite->GetHeight() : 0, area);
}

}  // namespace

void CConstructionSprite::QueuePrepare() {
  holder_.QueuePrepare();
}

// The source rectangle is set on a copy of the projection, so restricting the drawing to area_
// does not reach the caller's own projection.
void CConstructionSprite::Draw(const CPartsProjection& projection) {
  if (holder_.GetSprite() == nullptr) return;
  CPartsProjection child(projection);
  SetSourceRect(child, area_);
  holder_.Draw(child);
}

// The flag goes straight to the current sprite and is not stored in this class, so a call made
// before there is a picture has no effect.
void CConstructionSprite::SetSpriteFlag(uint8_t flag) {
  if (pirrow::CSprite* sprite = holder_.GetSprite()) sprite->SetMipmaps(flag);
}

bool CConstructionSprite::HasSurface() {
  return holder_.GetSprite() != nullptr;
}

// The sprite engine's sprites carry their number in their z value.
int32_t CConstructionSprite::GetSurfaceNumber() {
  const pirrow::CSprite* sprite = holder_.GetSprite();
  return sprite != nullptr ? sprite->GetZ() : -1;
}

// The holder's test takes no projection, so the sprite is first drawn with the one given and the
// holder is then asked about the point. A hit test therefore has the same effect on the holder as
// Draw.
bool CConstructionSprite::HitTest(int32_t x, int32_t y, const CPartsProjection& projection,
                                  bool alphaTest) {
  Draw(projection);
  return holder_.HitTest(x, y, alphaTest);
}

int32_t CConstructionSprite::GetWidth() {
  return ConstructionVisibleArea(holder_, area_).width;
}

int32_t CConstructionSprite::GetHeight() {
  return ConstructionVisibleArea(holder_, area_).height;
}

// Emptying the list loses no drawing that would have shown: when the maker runs a creation step it
// releases the surface made so far, so anything before it would be thrown away.
bool CConstructionSprite::AddCreateSurface(int32_t width, int32_t height) {
  steps_.Clear();
  steps_.Append(ConstructionStepAtOrigin(kConstructCreateSurface, width, height));
  return true;
}

bool CConstructionSprite::AddCreatePixelSurface(int32_t width, int32_t height) {
  steps_.Clear();
  steps_.Append(ConstructionStepAtOrigin(kConstructCreatePixelSurface, width, height));
  return true;
}

bool CConstructionSprite::AddCreateCGSurface(const std::string& name) {
  steps_.Clear();
  // The check comes after the list was emptied. A failed call thus leaves no steps, and a Build
  // right after it gives true and keeps the old picture.
  if (!cgmanager::ExistCG(name.c_str())) return false;
  CConstructionProcess step;
  step.SetCreateCGSurface(name);
  steps_.Append(step);
  return true;
}

bool CConstructionSprite::AddFill(int32_t width, int32_t height, int32_t r, int32_t g, int32_t b) {
  CConstructionProcess step;
  step.SetFill(0, 0, width, height, r, g, b);
  steps_.Append(step);
  return true;
}

bool CConstructionSprite::AddBlendFill(int32_t width, int32_t height, int32_t r, int32_t g,
                                       int32_t b) {
  CConstructionProcess step;
  step.SetBlendFill(0, 0, width, height, r, g, b, 255);
  steps_.Append(step);
  return true;
}

bool CConstructionSprite::AddFillAlphaOnly(int32_t width, int32_t height) {
  // The step keeps color1 at its default, which is where the alpha of 0 comes from.
  steps_.Append(ConstructionStepAtOrigin(kConstructFillAlphaOnly, width, height));
  return true;
}

bool CConstructionSprite::AddFillWithAlpha(int32_t width, int32_t height, int32_t r, int32_t g,
                                           int32_t b, int32_t a) {
  CConstructionProcess step;
  step.SetFillWithAlpha(0, 0, width, height, r, g, b, a);
  steps_.Append(step);
  return true;
}

bool CConstructionSprite::AddTextDraw(int32_t x, int32_t y, const std::string& text,
                                      const CCharSpriteProperty& property, int32_t charSpace,
                                      int32_t lineSpace) {
  CConstructionProcess step;
  step.SetTextDraw(x, y, text, property, charSpace, lineSpace);
  steps_.Append(step);
  return true;
}

bool CConstructionSprite::AddTextDrawCopy(const std::string& text,
                                          const CCharSpriteProperty& property, int32_t charSpace,
                                          int32_t lineSpace) {
  CConstructionProcess step;
  step.SetTextDrawCopy(0, 0, text, property, charSpace, lineSpace);
  steps_.Append(step);
  return true;
}

bool CConstructionSprite::AddGradient(int32_t width, int32_t height, int32_t r1, int32_t g1,
                                      int32_t b1, int32_t r2, int32_t g2, int32_t b2) {
  CConstructionProcess step;
  step.SetGradient(0, 0, width, height, r1, g1, b1, r2, g2, b2);
  steps_.Append(step);
  return true;
}

bool CConstructionSprite::AddDrawRect(int32_t x, int32_t y, int32_t width, int32_t height,
                                      int32_t r, int32_t g, int32_t b) {
  CConstructionProcess step;
  step.SetDrawRect(x, y, width, height, r, g, b);
  steps_.Append(step);
  return true;
}

bool CConstructionSprite::AddCopyCG(const std::string& name, int32_t destWidth, int32_t destHeight,
                                    int32_t sourceWidth, int32_t sourceHeight) {
  CConstructionProcess step;
  // This is the unscaled copy: the maker runs command 12 with its scaling argument false, although
  // the step carries two sizes and interpolation type 1.
  step.SetCGPartCopy(name, 0, 0, destWidth, destHeight, 0, 0, sourceWidth, sourceHeight, 1);
  steps_.Append(step);
  return true;
}

bool CConstructionSprite::AddDrawLine(int32_t x, int32_t y, int32_t x2, int32_t y2, int32_t r,
                                      int32_t g, int32_t b) {
  CConstructionProcess step;
  step.SetDrawLine(x, y, x2, y2, r, g, b, 255);
  steps_.Append(step);
  return true;
}

CConstructionProcess CConstructionSprite::GetProcess(int32_t index) const {
  // The negative test comes first, so the cast to size_t sees 0 or more. With three steps, 0 to 2
  // give a copy, while -1 and 3 give the default step. Changing the copy leaves the list alone;
  // GetProcessList is the way to edit a step in place.
  if (index < 0 || size_t(index) >= steps_.GetCount()) return CConstructionProcess();
  return steps_.Get(size_t(index));
}

bool CConstructionSprite::Build() {
  if (steps_.IsEmpty()) return true;
  // The old picture is given up before Run, so that the maker's cache can drop its surface if
  // nothing else holds it. An unchanged list still finds its cached surface, because Run searches
  // the cache before it purges.
  holder_.Release();
  // Marked before the early returns below, since the old picture is already gone even when no new
  // one is made.
  SetChanged();
  if (maker_ == nullptr) return false;
  bool failed = false;
  // Run hands over a reference that the caller owns; AdoptRef takes it without counting again and
  // gives it back at the end of this function.
  const auto surface = common::AdoptRef(maker_->Run(steps_, failed));
  if (surface == nullptr) return false;
  holder_.SetSurface(surface.get());
  return !failed;
}

void CConstructionSprite::SetSurfaceArea(int32_t x, int32_t y, int32_t width, int32_t height) {
  // One negative value rejects the whole call: (0, 0, -1, 10) keeps the previous area_ and does
  // not mark the sprite changed. Zeros are accepted.
  if (x < 0 || y < 0 || width < 0 || height < 0) return;
  area_ = common::CRect(x, y, width, height);
  SetChanged();
}

// Record: i32 step count, the steps' own records, then the surface area (4 x i32).
bool CConstructionSprite::Save(fileimage::CFileImageMaker& writer) {
  writer.WriteInt(int32_t(steps_.GetCount()));
  for (const CConstructionProcess& step : steps_) step.Save(writer);
  WriteSurfaceArea(writer, area_);
  return true;
}

// The version argument is ignored. The list is emptied before the first read, so a record that
// ends early gives false with the steps read so far left in the list and no Build.
bool CConstructionSprite::Load(int32_t, fileimage::CFileImageAnalyser& reader) {
  steps_.Clear();
  int32_t count = 0;
  if (!reader.ReadInt(count)) return false;
  // Nothing is reserved by the stored count: every step must be present in the record, so a
  // large count ends at the record's end.
  for (int32_t i = 0; i < count; ++i) {
    CConstructionProcess step;
    if (!step.Load(reader)) return false;
    steps_.Append(step);
  }
  common::CRect area;
  if (!ReadSurfaceArea(reader, area)) return false;
  // The result is ignored on purpose of the return value: true means the record was read, even if
  // the picture could not be drawn. The area was read beforehand, so a record cut off there builds
  // nothing.
  Build();
  SetSurfaceArea(area.x, area.y, area.width, area.height);
  return true;
}

bool CConstructionSprite::DumpText(const std::string& prefix, std::string& out) {
  AppendDumpLine(out, prefix, ENGINE_TEXT("手順リスト"));
  // Nested twice because each step's lines belong under its own numbered heading, which itself
  // sits one level below the list's title.
  const std::string stepPrefix = NestedDumpPrefix(NestedDumpPrefix(prefix));
  int32_t number = 1;
  for (const CConstructionProcess& step : steps_) {
    // The dump counts from 1 and GetProcess from 0, so the step at index 0 appears as number 1.
    AppendDumpLine(out, prefix, FormatToString(ENGINE_TEXT("*\t手順%d"), number++));
    if (!step.DumpText(stepPrefix, out)) return false;
  }
  AppendDumpLine(out, prefix, DumpSurfaceAreaLine(area_));
  return true;
}

bool CConstructionSprite::LoadFromTree(int32_t, const common::CEXTreeReader& tree) {
  steps_.Clear();
  // A tree without this group leaves the list empty; Build then returns true and does not touch
  // the current picture.
  if (IEXTreeReader* list = tree.GetSubTree(ENGINE_TEXT("手順リスト"))) {
    const int32_t count = list->GetGroupCount();
    for (int32_t i = 0; i < count; ++i) {
      IEXTreeReader* node = list->GetGroup(i);
      if (node == nullptr) continue;
      CConstructionProcess step;
      if (!step.LoadFromTree(common::CEXTreeReader(node))) return false;
      steps_.Append(step);
    }
  }
  // As in Load, a picture that cannot be drawn does not make loading fail; the steps stay in the
  // list for a later Build.
  Build();
  const common::CRect area = SurfaceAreaOfTree(tree);
  SetSurfaceArea(area.x, area.y, area.width, area.height);
  return true;
}

void CConstructionSprite::CollectSurfaces(std::vector<pirrow::CSprite*>& out) {
  // A null pointer is appended when there is no picture, so whoever walks the vector has to expect
  // one.
  out.push_back(holder_.GetSprite());
}

}  // namespace partsengine
