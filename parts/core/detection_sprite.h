// The two invisible sprite kinds that give a part a hit area of its own. They draw nothing and
// answer HitTest:
// - CCGDetectionSprite (type 19): the pixels of a CG whose alpha is not 0, placed and
//   transformed as a CG sprite of that CG would be; the alpha is a private copy made once per
//   SetCG, so a hit test keeps no surface;
// - CRectangleDetectionSprite (type 17): a rectangle placed like a CG of that size (rectangle
//   mode), or a quadrilateral of four corner points in screen pixels from the part's projected
//   origin (corner-point mode; the part's scale and rotation do not apply to the points).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/common.h"
#include "parts/core/sprite.h"

namespace partsengine {

class CCGDetectionSprite final : public CSpriteBase {
 public:
  static constexpr uint32_t kType = kSpriteCGDetection;

  CCGDetectionSprite() = default;

  uint32_t GetType() override { return kType; }
  void QueuePrepare() override {}
  void Draw(const CPartsProjection&) override {}
  void SetSpriteFlag(uint8_t) override {}
  bool HasSurface() override { return true; }
  int32_t GetSurfaceNumber() override { return -1; }
  // The alpha-test argument is not used: the hit area is the alpha itself.
  bool HitTest(int32_t x, int32_t y, const CPartsProjection& projection, bool alphaTest) override;
  int32_t GetWidth() override;
  int32_t GetHeight() override;
  void AdvanceTime(int32_t) override {}
  void ResetTime() override {}
  bool Save(fileimage::CFileImageMaker& writer) override;
  bool Load(int32_t version, fileimage::CFileImageAnalyser& reader) override;
  bool DumpText(const std::string& prefix, std::string& out) override;
  bool LoadFromTree(int32_t passOn, const common::CEXTreeReader& tree) override;
  void CollectSurfaces(std::vector<pirrow::CSprite*>&) override {}

  // True at once for the current name. Otherwise the alpha map is emptied and the CG loaded; on
  // failure false (name and size unchanged). A CG without pixel alpha leaves the map empty.
  bool SetCG(const std::string& name);
  void SetSurfaceArea(int32_t x, int32_t y, int32_t width, int32_t height);

  const std::string& GetCGName() const { return name_; }
  const common::CRect& GetSurfaceArea() const { return area_; }
  const std::vector<uint8_t>& alphaMap() const { return alpha_; }
  int32_t cgWidth() const { return cgWidth_; }
  int32_t cgHeight() const { return cgHeight_; }

 private:
  ~CCGDetectionSprite() override = default;

  std::string name_;
  std::vector<uint8_t> alpha_;
  int32_t cgWidth_ = 0;
  int32_t cgHeight_ = 0;
  common::CRect area_;
};

class CRectangleDetectionSprite final : public CSpriteBase {
 public:
  static constexpr uint32_t kType = kSpriteRectangleDetection;

  struct Corner {
    float x = 0, y = 0;
  };

  CRectangleDetectionSprite() = default;

  uint32_t GetType() override { return kType; }
  bool IsChanged() override { return false; }
  void ClearChanged() override {}
  void QueuePrepare() override {}
  void Draw(const CPartsProjection&) override {}
  void SetSpriteFlag(uint8_t) override {}
  bool HasSurface() override { return true; }
  int32_t GetSurfaceNumber() override { return -1; }
  bool HitTest(int32_t x, int32_t y, const CPartsProjection& projection, bool alphaTest) override;
  int32_t GetWidth() override;
  int32_t GetHeight() override;
  void AdvanceTime(int32_t) override {}
  void ResetTime() override {}
  bool Save(fileimage::CFileImageMaker& writer) override;
  bool Load(int32_t version, fileimage::CFileImageAnalyser& reader) override;
  bool DumpText(const std::string& prefix, std::string& out) override;
  bool LoadFromTree(int32_t passOn, const common::CEXTreeReader& tree) override;
  void CollectSurfaces(std::vector<pirrow::CSprite*>&) override {}

  // Rectangle mode with corners (0, 0), (w, 0), (0, h), (w, h).
  void SetRectangle(int32_t width, int32_t height);
  // Corner-point mode: top left, top right, bottom left, bottom right.
  void SetQuad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
               int32_t y3);
  // The eight corner coordinates in the order of SetQuad, each truncated.
  void GetQuad(int32_t (&out)[8]) const;
  void SetSurfaceArea(int32_t x, int32_t y, int32_t width, int32_t height) {
    area_ = common::CRect(x, y, width, height);
  }
  const common::CRect& GetSurfaceArea() const { return area_; }
  bool IsRectangleMode() const { return rectangleMode_; }
  // Top left, top right, bottom left, bottom right.
  const Corner (&corners() const)[4] { return corners_; }

 private:
  ~CRectangleDetectionSprite() override = default;

  void Size(int32_t& w, int32_t& h) const;

  Corner corners_[4];
  common::CRect area_;
  bool rectangleMode_ = true;
};

}  // namespace partsengine
