// The construction sprite (type 18): a part state whose picture is drawn by the engine from the
// sprite's own list of construction steps instead of being loaded. Appending steps draws nothing;
// Build runs the whole list through the construction surface maker of whoever created the sprite
// and shows the result through one sprite surface holder, optionally only a rectangle of it.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/common.h"
#include "parts/core/construction_process.h"
#include "parts/core/sprite.h"
#include "parts/core/sprite_surface.h"

namespace partsengine {

class CConstructionSurfaceMaker;

class CConstructionSprite final : public CSpriteBase {
 public:
  static constexpr uint32_t kType = kSpriteConstruction;

  // The maker is not owned and may be null: such a sprite never builds a picture.
  explicit CConstructionSprite(CConstructionSurfaceMaker* maker) : maker_(maker) {}

  uint32_t GetType() override { return kType; }
  void QueuePrepare() override;
  void Draw(const CPartsProjection& projection) override;
  void SetSpriteFlag(uint8_t flag) override;
  bool HasSurface() override;
  int32_t GetSurfaceNumber() override;
  bool HitTest(int32_t x, int32_t y, const CPartsProjection& projection, bool alphaTest) override;
  int32_t GetWidth() override;
  int32_t GetHeight() override;
  void AdvanceTime(int32_t) override {}
  void ResetTime() override {}
  bool Save(fileimage::CFileImageMaker& writer) override;
  bool Load(int32_t version, fileimage::CFileImageAnalyser& reader) override;
  bool DumpText(const std::string& prefix, std::string& out) override;
  bool LoadFromTree(int32_t passOn, const common::CEXTreeReader& tree) override;
  void CollectSurfaces(std::vector<pirrow::CSprite*>& out) override;

  // --- the step list; none of these builds or marks the sprite changed
  // The three creation steps empty the list first.
  bool AddCreateSurface(int32_t width, int32_t height);
  bool AddCreatePixelSurface(int32_t width, int32_t height);
  // False, with the list emptied and nothing appended, when the CG does not exist.
  bool AddCreateCGSurface(const std::string& name);
  // The rectangle steps below start at (0, 0).
  bool AddFill(int32_t width, int32_t height, int32_t r, int32_t g, int32_t b);
  // Opacity 255.
  bool AddBlendFill(int32_t width, int32_t height, int32_t r, int32_t g, int32_t b);
  // Alpha 0.
  bool AddFillAlphaOnly(int32_t width, int32_t height);
  bool AddFillWithAlpha(int32_t width, int32_t height, int32_t r, int32_t g, int32_t b, int32_t a);
  bool AddTextDraw(int32_t x, int32_t y, const std::string& text,
                   const CCharSpriteProperty& property, int32_t charSpace, int32_t lineSpace);
  bool AddTextDrawCopy(const std::string& text, const CCharSpriteProperty& property,
                       int32_t charSpace, int32_t lineSpace);
  bool AddGradient(int32_t width, int32_t height, int32_t r1, int32_t g1, int32_t b1, int32_t r2,
                   int32_t g2, int32_t b2);
  bool AddDrawRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t r, int32_t g,
                   int32_t b);
  // A CG-part copy from (0, 0) to (0, 0), nearest-neighbour interpolation.
  bool AddCopyCG(const std::string& name, int32_t destWidth, int32_t destHeight,
                 int32_t sourceWidth, int32_t sourceHeight);
  // Opacity 255.
  bool AddDrawLine(int32_t x, int32_t y, int32_t x2, int32_t y2, int32_t r, int32_t g, int32_t b);

  // A copy of the step at index; a default step (command -1) outside the list.
  CConstructionProcess GetProcess(int32_t index) const;
  CConstructionProcessList& GetProcessList() { return steps_; }
  const CConstructionProcessList& GetProcessList() const { return steps_; }

  // Runs the list through the maker and shows the result. An empty list keeps the picture and
  // gives true. False without a maker, when nothing was made, or when a step failed (the
  // picture drawn up to the failure is then shown).
  bool Build();
  // Stored, marking the sprite changed, when all four are 0 or more; otherwise nothing changes.
  void SetSurfaceArea(int32_t x, int32_t y, int32_t width, int32_t height);
  const common::CRect& GetSurfaceArea() const { return area_; }
  CConstructionSurfaceMaker* GetMaker() const { return maker_; }
  CSpriteSurface& holder() { return holder_; }

 private:
  ~CConstructionSprite() override = default;

  CConstructionSurfaceMaker* maker_;
  CSpriteSurface holder_;
  CConstructionProcessList steps_;
  common::CRect area_;
};

}  // namespace partsengine
