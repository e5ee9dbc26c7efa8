// The text sprite (type 13): one raw text with its settings (base and ruby decoration, reveal
// time per character, alignment, surface area, highlight ranges, and the line-break, tag and
// dash-joining switches) and the segments laid out from it. Every change that matters to the
// layout lays the whole text out again at once; drawing only positions and fades what the layout
// built (text_layout.h).
//
// SetTimePerChar and SetRubyCharSpace store their value without laying out: the segments keep
// their old timing and ruby spacing until the next layout. A fresh text shows nothing until its
// clock first moves.
//
// The saved record is cut-safe: a read past the end makes Load return false with what was read
// applied and no segments until the next layout; the sprite stays usable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/common.h"
#include "parts/core/decorated_text.h"
#include "parts/core/sprite.h"
#include "parts/core/text_line_sprite.h"

namespace partsengine {

class CTextSprite final : public CSpriteBase {
 public:
  static constexpr uint32_t kType = kSpriteText;

  CTextSprite();

  // --- common sprite slots
  uint32_t GetType() override { return kType; }
  void QueuePrepare() override;
  void Draw(const CPartsProjection& projection) override;
  void SetSpriteFlag(uint8_t flag) override;
  bool HasSurface() override { return !segments_.empty(); }
  int32_t GetSurfaceNumber() override { return -1; }
  // Draws first, so that every holder sits where it is drawn.
  bool HitTest(int32_t x, int32_t y, const CPartsProjection& projection, bool alphaTest) override;
  int32_t GetWidth() override;
  int32_t GetHeight() override;
  void AdvanceTime(int32_t milliseconds) override;
  void ResetTime() override { elapsed_ = 0; }
  bool Save(fileimage::CFileImageMaker& writer) override;
  bool Load(int32_t version, fileimage::CFileImageAnalyser& reader) override;
  bool DumpText(const std::string& prefix, std::string& out) override;
  bool LoadFromTree(int32_t passOn, const common::CEXTreeReader& tree) override;
  void CollectSurfaces(std::vector<pirrow::CSprite*>& out) override;

  // --- layout
  // Appends to the text and lays the whole text out again.
  void Layout(const std::string& addition);
  void SetText(const std::string& text);
  void AddText(const std::string& text) { Layout(text); }
  void Rebuild();
  // Everything up to and including the first line feed, then Rebuild.
  void RemoveFirstLine();
  const std::string& GetText() const { return text_; }
  const std::vector<const CDecoratedText*>& GetDecoratedRuns();

  // --- settings (each does nothing when the value is unchanged)
  void SetFontType(int32_t type);
  void SetFontSize(int32_t size);
  void SetFontColor(int32_t r, int32_t g, int32_t b);
  void SetFontWeight(float weight);
  void SetEdgeColor(int32_t r, int32_t g, int32_t b);
  void SetEdgeWeight(float weight);
  void SetFontProperty(const CCharSpriteProperty& property);
  void SetRubyFontProperty(const CCharSpriteProperty& property);
  void SetCharSpace(int32_t space);
  void SetLineSpace(int32_t space);
  void SetRubyCharSpace(int32_t space);
  void SetShowLineBreaks(bool show);
  // Whether dashes join into one line; lays the text out again when it changes.
  void SetDashJoin(bool join);
  void SetTimePerChar(int32_t milliseconds);
  void SetAlignment(int32_t alignment);
  void SetTagsEnabled(bool enabled);
  // Ignored when any value is negative; all four 0 turn the window off.
  void SetSurfaceArea(int32_t x, int32_t y, int32_t width, int32_t height);

  CCharSpriteProperty GetFontProperty() const { return base_.charProperty; }
  CCharSpriteProperty GetRubyFontProperty() const { return ruby_.charProperty; }
  int32_t GetFontType() const { return base_.charProperty.type; }
  int32_t GetFontSize() const { return base_.charProperty.size; }
  common::Color GetFontColor() const { return base_.charProperty.color; }
  float GetFontWeight() const { return base_.charProperty.weight; }
  common::Color GetEdgeColor() const { return base_.charProperty.edgeColor; }
  float GetEdgeWeight() const { return base_.charProperty.edgeWeight; }
  int32_t GetCharSpace() const { return base_.charSpace; }
  int32_t GetLineSpace() const { return base_.lineSpace; }
  int32_t GetRubyCharSpace() const { return ruby_.charSpace; }
  bool GetShowLineBreaks() const { return showLineBreaks_; }
  int32_t GetTimePerChar() const { return timePerChar_; }
  int32_t GetAlignment() const { return alignment_; }
  bool GetTagsEnabled() const { return tagsEnabled_; }
  bool GetDashJoin() const { return dashJoin_; }
  const common::CRect& GetSurfaceArea() const { return surfaceArea_; }
  int32_t GetElapsed() const { return elapsed_; }

  // --- highlights (none lays out; ranges are cut into the segments at every draw)
  void SetHighlight(int32_t start, int32_t length, int32_t r, int32_t g, int32_t b);
  void AddHighlight(int32_t start, int32_t length, int32_t r, int32_t g, int32_t b);
  void ClearHighlights();
  const std::vector<CTextHighlightModel>& GetHighlights() const { return highlights_; }

  const TextSegmentList& Segments() const { return segments_; }

 private:
  ~CTextSprite() override;

  // Stores the font and rebuilds when it differs from the current one.
  void ChangeFont(CTextDecoration& decoration, const CCharSpriteProperty& font);

  CTextDecoration base_;
  CTextDecoration ruby_;
  std::vector<CTextHighlightModel> highlights_;
  TextSegmentList segments_;
  common::CRect surfaceArea_;
  bool showLineBreaks_ = false;
  int32_t elapsed_ = 0;
  int32_t timePerChar_ = 0;
  int32_t alignment_ = 7;
  std::string text_;
  bool tagsEnabled_ = false;
  bool dashJoin_ = true;
  CDecoratedRunList runs_;
};

}  // namespace partsengine
