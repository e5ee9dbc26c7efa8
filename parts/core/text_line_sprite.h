// One segment of a laid-out text (CTextLineSprite): a line break, or a run of characters sharing
// one font, one character spacing, one ruby reading, one reveal timing and one alignment. Each
// character becomes one sprite surface holder with its glyph from the text-surface service; a run
// of two or more dash characters (the bytes 0x81 0x5C) can become one continuous line made of a
// head, middle and tail piece. The segment also keeps the highlight ranges that fall inside it and
// the rectangles drawn for them.
//
// CTextHighlightModel is one highlight range over the characters of a whole text (line breaks and
// ruby excluded, a two-byte character counting once); CutHighlightsIntoSegments makes the ranges
// local to each segment before every draw.
//
// A holder whose glyph could not be made stays in its list without a sprite: it measures 0 x 0,
// and drawing, hit testing, queueing and collecting pass over it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "parts/core/text_decoration.h"

namespace pirrow {
class CSprite;
}

namespace partsengine {

class CSpriteSurface;
class CPartsProjection;

// The two bytes of the dash character.
inline constexpr char kTextDashCharacter[] = "\x81\x5C";

class CTextHighlightModel {
 public:
  CTextHighlightModel() = default;
  // end = start + length - 1, held to the int range.
  CTextHighlightModel(int32_t start, int32_t length, int32_t r, int32_t g, int32_t b);
  CTextHighlightModel(const CTextHighlightModel&) = default;
  CTextHighlightModel& operator=(const CTextHighlightModel&) = default;
  virtual ~CTextHighlightModel() = default;

  bool Covers(int32_t index) const { return start <= index && index <= end; }

  int32_t start = 0;
  int32_t length = 0;
  int32_t end = -1;
  int32_t r = 0, g = 0, b = 0;
};

// Where and how one segment is drawn (see text_layout.h).
struct TextDrawFrame {
  const CPartsProjection* projection = nullptr;
  int32_t offsetX = 0, offsetY = 0;  // the anchor offset
  bool clip = false;                 // the window is in effect
  int64_t clipX = 0, clipY = 0, clipW = 0, clipH = 0;
  int32_t elapsed = 0;
};

class CTextLineSprite {
 public:
  CTextLineSprite();
  virtual ~CTextLineSprite();
  CTextLineSprite(const CTextLineSprite&) = delete;
  CTextLineSprite& operator=(const CTextLineSprite&) = delete;

  // Fills the segment and moves the time cursor past it (a line break does not move it).
  // Nothing happens when everything equals what is stored and the cursor is at startTime.
  void SetContent(const std::string& text, const std::string& ruby, bool dashJoin,
                  int32_t timePerChar, int32_t& cursor);
  // Rebuilds every holder with the current fonts.
  void Refresh();

  // Each stores the values and refreshes when they differ from the stored ones.
  void SetMainFont(const CCharSpriteProperty& property, int32_t charSpace);
  void SetRubyFont(const CCharSpriteProperty& property, int32_t rubyCharSpace);
  void SetAlignment(int32_t alignment) { alignment_ = alignment; }

  bool IsLineBreak() const { return text_ == "\n"; }
  const std::string& GetText() const { return text_; }
  const std::string& GetRuby() const { return ruby_; }
  int32_t GetCharSpace() const { return charSpace_; }
  int32_t GetRubyCharSpace() const { return rubyCharSpace_; }
  const CCharSpriteProperty& GetMainProperty() const { return mainProperty_; }
  const CCharSpriteProperty& GetRubyProperty() const { return rubyProperty_; }
  int32_t GetAlignment() const { return alignment_; }
  bool GetDashJoin() const { return dashJoin_; }
  int32_t GetTimePerChar() const { return timePerChar_; }
  int32_t GetStartTime() const { return startTime_; }
  int32_t GetEndTime() const { return endTime_; }

  // The larger of the main font's cell height and the tallest main glyph.
  int32_t GetMainHeight() const;
  // Glyph widths plus the spacing between them (64-bit: spacings come from tags).
  int64_t GetMainWidth() const;
  int64_t GetRubyWidth() const;

  // Holder queues: highlight rectangles, main characters, ruby characters.
  void QueuePrepare();
  // Main characters, ruby characters, highlight rectangles.
  void SetSpriteFlag(uint8_t flag);
  void CollectSurfaces(std::vector<pirrow::CSprite*>& out) const;
  bool HitTest(int32_t x, int32_t y, bool alphaTest) const;

  // Drops the rectangles and the local highlight ranges.
  void ResetHighlights();
  void AddHighlight(const CTextHighlightModel& model) { highlights_.push_back(model); }
  const std::vector<CTextHighlightModel>& GetHighlights() const { return highlights_; }

  // Places, clips, fades and draws every holder with its top-left at (x, y) (see text_layout.h).
  void Draw(int64_t x, int64_t y, const TextDrawFrame& frame);

  // The holders, for measuring and tests.
  const std::vector<std::unique_ptr<CSpriteSurface>>& MainChars() const { return mainChars_; }
  const std::vector<std::unique_ptr<CSpriteSurface>>& RubyChars() const { return rubyChars_; }
  const std::vector<std::unique_ptr<CSpriteSurface>>& HighlightRects() const {
    return highlightRects_;
  }

 private:
  using HolderList = std::vector<std::unique_ptr<CSpriteSurface>>;

  static void BuildHolders(HolderList& list, const std::string& text, bool dashJoin,
                           const CCharSpriteProperty& font);

  std::string text_;
  std::string ruby_;
  int32_t charSpace_ = 0;
  int32_t rubyCharSpace_ = 0;
  CCharSpriteProperty mainProperty_;
  CCharSpriteProperty rubyProperty_;
  HolderList mainChars_;
  HolderList rubyChars_;
  HolderList highlightRects_;
  std::vector<CTextHighlightModel> highlights_;
  int32_t alignment_ = 7;
  bool dashJoin_ = true;
  int32_t timePerChar_ = 0;
  int32_t startTime_ = 0;
  int32_t endTime_ = 0;
};

using TextSegmentList = std::vector<std::unique_ptr<CTextLineSprite>>;

// Resets every text segment's highlights and gives it the ranges that touch it, made local. A
// range that begins exactly where a segment ends leaves a zero-length range in that segment.
void CutHighlightsIntoSegments(const std::vector<CTextHighlightModel>& ranges,
                               TextSegmentList& segments);

}  // namespace partsengine
