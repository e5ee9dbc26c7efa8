// The numeral sprite (type 16): one signed number shown as a row of glyphs, each glyph drawn by
// its own sprite surface holder. A glyph comes from one CG per glyph (CG type 0, the CG name is
// a name format taking the glyph index), from cells of one CG cut by a width list (type 1), or
// from the glyph's text drawn with a character property (type 2).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/common.h"
#include "parts/core/sprite.h"
#include "parts/core/text_decoration.h"

namespace partsengine {

class CSpriteSurface;

// Glyph indices: 0..9 the digits, 10 the minus sign, 11 the comma.
inline constexpr int32_t kNumeralMinusGlyph = 10;
inline constexpr int32_t kNumeralCommaGlyph = 11;
inline constexpr int32_t kNumeralGlyphCount = 12;
// Digit counts come from scripts and saves; more padding than this is not made.
inline constexpr int32_t kMaxNumeralDigitCount = 1000;

// The glyphs of `number` left to right: at least `digitCount` digits (zeros padded in front,
// counts above kMaxNumeralDigitCount act as that), a comma before every third digit from the
// right when `showComma`, and the minus sign first for a negative number. The magnitude is taken
// in 64 bits, so INT32_MIN reads as the digits of 2147483648 with a minus.
std::vector<int32_t> MakeNumeralGlyphList(int32_t number, int32_t digitCount, bool showComma);

class CNumeralSprite final : public CSpriteBase {
 public:
  static constexpr uint32_t kType = kSpriteNumeral;

  CNumeralSprite();

  uint32_t GetType() override { return kType; }
  void QueuePrepare() override;
  void Draw(const CPartsProjection& projection) override;
  void SetSpriteFlag(uint8_t flag) override;
  bool HasSurface() override { return !holders_.empty(); }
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
  void CollectSurfaces(std::vector<pirrow::CSprite*>& out) override;

  // Setters: each rebuilds the row only when it changes something (SetNumber always does).
  void SetCG(const std::string& name);
  void SetCGAndWidthList(const std::string& name, const std::vector<int32_t>& widths);
  void SetCharProperty(const CCharSpriteProperty& property);
  void SetCGType(int32_t type);
  void SetNumber(int32_t value);
  void SetShowComma(bool show);
  void SetSpace(int32_t pixels);
  void SetFullWidth(bool fullWidth);
  void SetDigitCount(int32_t count);
  // Takes effect at the next rebuild.
  void SetZeroPadding(bool padding);
  void SetSurfaceArea(int32_t x, int32_t y, int32_t width, int32_t height);

  const std::string& GetCG() const { return name_; }
  int32_t GetCGType() const { return cgType_; }
  const std::vector<int32_t>& GetCGNumberWidths() const { return widths_; }
  const CCharSpriteProperty& GetCharProperty() const { return property_; }
  int32_t GetNumber() const { return number_; }
  bool IsShowComma() const { return showComma_; }
  int32_t GetSpace() const { return space_; }
  int32_t GetDigitCount() const { return digitCount_; }
  bool IsZeroPadding() const { return zeroPadding_; }
  bool IsFullWidth() const { return fullWidth_; }
  const common::CRect& GetSurfaceArea() const { return area_; }

  // The row as last built: glyph indices and their holders, in row order.
  const std::vector<int32_t>& glyphs() const { return glyphs_; }
  const std::vector<std::unique_ptr<CSpriteSurface>>& holders() const { return holders_; }
  int32_t totalWidth() const { return totalWidth_; }
  int32_t rowHeight() const { return rowHeight_; }

  void Rebuild();

 private:
  ~CNumeralSprite() override;

  bool LoadGlyph(CSpriteSurface& holder, int32_t index);

  std::string name_;
  int32_t cgType_ = 0;
  std::vector<int32_t> widths_;
  CCharSpriteProperty property_;
  bool fullWidth_ = false;
  int32_t number_ = 0;
  bool showComma_ = false;
  int32_t space_ = 0;
  int32_t digitCount_ = 0;
  bool zeroPadding_ = true;
  std::vector<int32_t> glyphs_;
  std::vector<std::unique_ptr<CSpriteSurface>> holders_;
  int32_t totalWidth_ = 0;
  int32_t rowHeight_ = 0;
  common::CRect area_;
};

}  // namespace partsengine
