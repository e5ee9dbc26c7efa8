// The gauge sprites: a bar cut from one CG in proportion to a numerator over a denominator. The
// horizontal gauge (type 14) shows the left part of its CG and grows to the right; the vertical
// gauge (type 15) shows the bottom part and grows upward. Both share every field, the record, the
// dump and the tree keys; only the cut differs.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/common.h"
#include "parts/core/sprite.h"
#include "parts/core/sprite_surface.h"

namespace partsengine {

// What a gauge shows of its visible area: the source rectangle and the local offset it is drawn
// at, or nothing (show false).
struct GaugeCut {
  common::CRect source;
  int32_t offsetY = 0;
  bool show = false;
};

// Cuts the visible area by numerator / denominator in 32-bit float: the ratio is held to 0..1,
// and a denominator that is not above 0 or a numerator equal to it leaves the area whole. The
// vertical cut keeps the bottom rows and moves them down by the rows it drops.
GaugeCut CutGauge(const common::CRect& visible, float numerator, float denominator, bool vertical);

class CGaugeSprite : public CSpriteBase {
 public:
  void QueuePrepare() override { holder_.QueuePrepare(); }
  void Draw(const CPartsProjection& projection) override;
  void SetSpriteFlag(uint8_t flag) override;
  bool HasSurface() override { return holder_.GetSprite() != nullptr; }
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

  // Loads the CG unless the name is the current one; an empty name empties the gauge. On a
  // failed load the previous CG and name stay and the result is false.
  bool SetCG(const std::string& name);
  void SetRate(float numerator, float denominator);
  void SetSurfaceArea(int32_t x, int32_t y, int32_t width, int32_t height);

  const std::string& GetCGName() const { return name_; }
  float GetNumerator() const { return numerator_; }
  float GetDenominator() const { return denominator_; }
  const common::CRect& GetSurfaceArea() const { return area_; }
  CSpriteSurface& holder() { return holder_; }

 protected:
  explicit CGaugeSprite(bool vertical) : vertical_(vertical) {}
  ~CGaugeSprite() override = default;

 private:
  common::CRect VisibleArea() const;

  bool vertical_;
  std::string name_;
  float numerator_ = 100.0f;
  float denominator_ = 100.0f;
  CSpriteSurface holder_;
  common::CRect area_;
};

class CHGaugeSprite final : public CGaugeSprite {
 public:
  static constexpr uint32_t kType = kSpriteHGauge;
  CHGaugeSprite() : CGaugeSprite(false) {}
  uint32_t GetType() override { return kType; }

 private:
  ~CHGaugeSprite() override = default;
};

class CVGaugeSprite final : public CGaugeSprite {
 public:
  static constexpr uint32_t kType = kSpriteVGauge;
  CVGaugeSprite() : CGaugeSprite(true) {}
  uint32_t GetType() override { return kType; }

 private:
  ~CVGaugeSprite() override = default;
};

}  // namespace partsengine
