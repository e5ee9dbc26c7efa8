// The CG sprite (type 11): one picture by name from the CG manager, or a picture file in the save
// folder when the name begins with "<save>", shown through one sprite surface holder, optionally
// mirrored, optionally only a rectangle of it (the surface area). The default kind: every slot of
// a new part holds an empty one.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/common.h"
#include "parts/core/sprite.h"
#include "parts/core/sprite_surface.h"

namespace partsengine {

class CCGSprite final : public CSpriteBase {
 public:
  static constexpr uint32_t kType = kSpriteCG;

  CCGSprite() = default;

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

  // Loads the picture unless the name and mode are those stored. An empty name empties the
  // sprite. A missing picture writes a debug line and gives false; on false the stored name and
  // mode stay.
  bool SetCG(const std::string& name, uint32_t deformMode);
  // Stored when all four are 0 or more; otherwise nothing changes.
  void SetSurfaceArea(int32_t x, int32_t y, int32_t width, int32_t height);

  // The framed record (type code first) of a new CG sprite, which has no name, mode 0 and an
  // all-zero surface area.
  static void SaveEmptyFramed(fileimage::CFileImageMaker& writer);
  // Consumes the record of a new CG sprite and gives true when it comes next; false, reading
  // nothing, for any other record.
  static bool SkipEmptyRecord(fileimage::CFileImageAnalyser& reader);

  const std::string& GetCGName() const { return name_; }
  uint32_t GetDeformMode() const { return deformMode_; }
  const common::CRect& GetSurfaceArea() const { return area_; }
  CSpriteSurface& holder() { return holder_; }

  // The visible area of a W x H picture under a surface area (x, y, w, h): the whole picture when
  // w or h is below 1; otherwise w and h, cut at the picture's right and bottom edges from
  // max(x, 0) and max(y, 0) (which may leave 0 or less).
  static void VisibleArea(int32_t pictureW, int32_t pictureH, const common::CRect& area,
                          int32_t& outW, int32_t& outH);

 private:
  ~CCGSprite() override = default;

  std::string name_;
  uint32_t deformMode_ = 0;
  CSpriteSurface holder_;
  common::CRect area_;
};

// The path of a "<save>" picture name: save root, save folder, the rest of the name. False when
// the rest would leave the save folder (absolute, drive prefix, ".." component) or there is no
// save root.
bool ResolveSaveCGPath(const std::string& restOfName, std::string& outPath);

}  // namespace partsengine
