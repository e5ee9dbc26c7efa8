// Text segments: filling and timing, dash runs against the rendered dash bar, holders without a
// glyph, and the cutting of highlight ranges into segments. Glyphs come from the test font pack.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "foundation/surface.h"
#include "image/text_surface_manager.h"
#include "parts/core/projection.h"
#include "parts/core/sprite_surface.h"
#include "parts/core/tests/text_fixture.h"
#include "parts/core/text_layout.h"
#include "parts/core/text_line_sprite.h"
#include "render/sprites/sprite.h"

namespace {

using partsengine::CTextHighlightModel;
using partsengine::CTextLineSprite;
using partsengine::TextSegmentList;
using texttest::PackFont;

// One character held in two bytes, the second equal to an ASCII backslash. It has to stay whole
// when text is split into characters: "a" + kDash + "b" fills three holders, not four.
const std::string kDash = "\x81\x5C";

// The cursor is taken by value, so the position SetContent advances it to is lost here; a test
// that checks the cursor has to call SetContent itself. With the default time of 0 per character
// the segment starts and ends at the cursor.
std::unique_ptr<CTextLineSprite> Segment(const std::string& text, bool dashJoin = true,
                                         int32_t timePerChar = 0, int32_t cursor = 0) {
  auto segment = std::make_unique<CTextLineSprite>();
  segment->SetMainFont(PackFont(), 0);
  segment->SetContent(text, "", dashJoin, timePerChar, cursor);
  return segment;
}

class TextSegmentTest : public texttest::TextWorldTest {};

// The end time is the start plus the time per character for each holder, and the cursor moves on
// to it: "ab" at 40 from 100 ends at 100 + 2 * 40 = 180. A lone line break makes no holder, keeps
// its own times at 0 and leaves the cursor at 100. The sum clamps at the int32 limits, so 1 + 2 *
// INT_MAX gives INT_MAX.
TEST_F(TextSegmentTest, ContentSetsTimesAndMovesTheCursor) {
  struct Case {
    const char* name;
    std::string text;
    int32_t time, cursor;
    size_t holders;
    int32_t start, end, cursorAfter;
  } const cases[] = {
      {"two characters", "ab", 40, 100, 2, 100, 180, 180},
      {"two-byte character counts once", "a\x81\x40", 10, 0, 2, 0, 20, 20},
      {"line feed inside is dropped", "a\nb", 10, 5, 2, 5, 25, 25},
      {"line break keeps fresh times and the cursor", "\n", 40, 100, 0, 0, 0, 100},
      {"huge time saturates instead of wrapping", "ab", INT_MAX, 1, 2, 1, INT_MAX, INT_MAX},
      {"negative time saturates low", "ab", INT_MIN, -1, 2, -1, INT_MIN, INT_MIN},
  };
  for (const Case& c : cases) {
    CTextLineSprite segment;
    segment.SetMainFont(PackFont(), 0);
    int32_t cursor = c.cursor;
    segment.SetContent(c.text, "", true, c.time, cursor);
    EXPECT_EQ(segment.MainChars().size(), c.holders) << c.name;
    EXPECT_EQ(segment.GetStartTime(), c.start) << c.name;
    EXPECT_EQ(segment.GetEndTime(), c.end) << c.name;
    EXPECT_EQ(cursor, c.cursorAfter) << c.name;
  }

  // The same content again at its start time changes nothing, the cursor included.
  auto segment = Segment("ab", true, 40, 100);
  // Kept only to compare addresses: the same glyph sprite after the second SetContent shows that
  // the holders were not filled again.
  const pirrow::CSprite* first = segment->MainChars()[0]->GetSprite();
  // Equal to the segment's start time, which is what makes the next call a repeat. A refill would
  // have moved the cursor to 180.
  int32_t cursor = 100;
  segment->SetContent("ab", "", true, 40, cursor);
  EXPECT_EQ(cursor, 100);
  EXPECT_EQ(segment->MainChars()[0]->GetSprite(), first);
  // Moved to another start, it is filled again and times from there.
  cursor = 7;
  // The text and the time are the same, but the start differs, so the shortcut must not apply: 7 +
  // 2 * 40 = 87.
  segment->SetContent("ab", "", true, 40, cursor);
  EXPECT_EQ(segment->GetStartTime(), 7);
  EXPECT_EQ(cursor, 87);
}

// "a" is 4 wide and "b" 6. The character space goes between characters and not after the last one,
// so a space of 3 gives 4 + 3 + 6 = 13. The rebuild must start from the stored start time: 50 + 2
// * 30 = 110.
TEST_F(TextSegmentTest, FontChangesRebuildWithTheSameTiming) {
  auto segment = Segment("ab", true, 30, 50);
  EXPECT_EQ(segment->GetMainWidth(), 4 + 6);
  segment->SetMainFont(PackFont(), 3);
  EXPECT_EQ(segment->GetMainWidth(), 4 + 3 + 6);
  EXPECT_EQ(segment->GetStartTime(), 50);
  EXPECT_EQ(segment->GetEndTime(), 110);
  partsengine::CCharSpriteProperty big = PackFont();
  big.size = 30;  // the cell grows even where the pack has no glyph of that size
  segment->SetMainFont(big, 3);
  EXPECT_GE(segment->GetMainHeight(), 30);
}

TEST_F(TextSegmentTest, DashRunsBecomeHeadMiddleAndTailPieces) {
  // The pieces are cut from bars drawn by the service with the same properties.
  PackFont().ApplyToTextSurface(*textsurface::GetCurrentProperty());
  // Depends on the current property set just above, so that call has to come first. A dash is 8
  // wide, which makes 16 a bar of two dashes and 24 a bar of three.
  auto bar = [](int32_t width) { return textsurface::CreateDashTextSurface(width, 8); };
  const auto two = common::AdoptRef(bar(16));
  const auto three = common::AdoptRef(bar(24));
  ASSERT_NE(two, nullptr);
  ASSERT_NE(three, nullptr);
  // Compares the holder's 8x8 surface, four bytes a pixel, with the bar's columns from fromX on. A
  // failed ASSERT leaves only this lambda; the test itself carries on with the next piece.
  auto expectPiece = [](const partsengine::CSpriteSurface& holder, ISurface* from, int32_t fromX,
                        const std::string& what) {
    ISurface* part = holder.PeekSurface();
    ASSERT_NE(part, nullptr) << what;
    ASSERT_EQ(part->GetWidth(), 8) << what;
    ASSERT_EQ(part->GetHeight(), 8) << what;
    for (int32_t y = 0; y < 8; ++y) {
      for (int32_t x = 0; x < 8; ++x) {
        for (int i = 0; i < 4; ++i) {
          ASSERT_EQ(part->GetPixelAddress(x, y)[i], from->GetPixelAddress(fromX + x, y)[i])
              << what << " at " << x << "," << y;
        }
      }
    }
  };
  auto expectGlyph = [](const partsengine::CSpriteSurface& holder, const std::string& what) {
    ISurface* glyph = holder.PeekSurface();
    ASSERT_NE(glyph, nullptr) << what;
    ASSERT_EQ(glyph->GetWidth(), 8) << what;
    // The pack's glyph: blank first column, ink elsewhere; a bar piece has blank rows.
    for (int32_t y = 0; y < 8; ++y) {
      EXPECT_EQ(glyph->GetPixelAddress(0, y)[3], 0) << what;
      EXPECT_EQ(glyph->GetPixelAddress(4, y)[3], 255) << what;
    }
  };

  // Joining swaps the pictures but not the layout: three dashes still fill three holders of width
  // 8. The middle piece is columns 8 to 15 of the 24-wide bar, the third that touches neither end,
  // while head and tail are the two halves of the 16-wide bar.
  auto joined = Segment("a" + kDash + kDash + kDash + "b");
  ASSERT_EQ(joined->MainChars().size(), 5u);
  expectPiece(*joined->MainChars()[1], two.get(), 0, "head");
  expectPiece(*joined->MainChars()[2], three.get(), 8, "middle");
  expectPiece(*joined->MainChars()[3], two.get(), 8, "tail");
  EXPECT_EQ(joined->GetMainWidth(), 4 + 3 * 8 + 6);

  // The shortest run that is joined: a head and a tail with no middle between them.
  auto pair = Segment(kDash + kDash);
  ASSERT_EQ(pair->MainChars().size(), 2u);
  expectPiece(*pair->MainChars()[0], two.get(), 0, "pair head");
  expectPiece(*pair->MainChars()[1], two.get(), 8, "pair tail");

  // With joining off, a run that would otherwise be cut from the bar keeps the font's own glyph in
  // each holder.
  auto apart = Segment(kDash + kDash + kDash, false);
  ASSERT_EQ(apart->MainChars().size(), 3u);
  for (const auto& holder : apart->MainChars()) expectGlyph(*holder, "join off");

  // A run of one has nothing to join to, so it keeps its glyph even though joining is on.
  auto single = Segment("a" + kDash + "b");
  ASSERT_EQ(single->MainChars().size(), 3u);
  expectGlyph(*single->MainChars()[1], "single dash");
}

TEST_F(TextSegmentTest, HoldersWithoutGlyphMeasureZeroAndArePassedOver) {
  // Size 0 gets no glyph from the service and no dash pieces (the cell is 0 high).
  partsengine::CCharSpriteProperty none = PackFont();
  none.size = 0;
  CTextLineSprite segment;
  segment.SetMainFont(none, 2);
  segment.SetRubyFont(none, 0);
  int32_t cursor = 0;
  segment.SetContent("ab" + kDash + kDash, "x", true, 10, cursor);
  ASSERT_EQ(segment.MainChars().size(), 4u);
  for (const auto& holder : segment.MainChars()) EXPECT_EQ(holder->GetSprite(), nullptr);
  // Four holders of width 0 still have three gaps of 2 between them.
  EXPECT_EQ(segment.GetMainWidth(), 3 * 2);
  EXPECT_EQ(segment.GetMainHeight(), 0);
  // Covers the four characters, so that Draw also meets a highlight over holders that have no
  // sprite.
  segment.AddHighlight(CTextHighlightModel(0, 4, 1, 2, 3));
  partsengine::TextDrawFrame frame;
  const partsengine::CPartsProjection projection(1024, 768);
  frame.projection = &projection;
  // Past the segment's end at 4 * 10 = 40, so the characters are due and it is the missing glyphs,
  // not the timing, that leave nothing to draw.
  frame.elapsed = 100;
  segment.Draw(0, 0, frame);
  segment.QueuePrepare();
  segment.SetSpriteFlag(1);
  std::vector<pirrow::CSprite*> sprites;
  segment.CollectSurfaces(sprites);
  EXPECT_TRUE(sprites.empty());
  EXPECT_FALSE(segment.HitTest(0, 0, false));
}

TEST_F(TextSegmentTest, HighlightRangesAreCutIntoSegments) {
  // A range counted from the first character of its own segment.
  struct Local {
    int32_t start, length;
  };
  // Ranges count characters across the segments, and a line break takes no position: after "ab"
  // and a break, "c" is 2, so {3, 4} starts at "d" and is cut to the three characters left, local
  // {1, 3}. A range that starts exactly at a segment's end leaves an empty piece there, {2, 0},
  // and goes on in the next segment.
  struct Case {
    const char* name;
    std::vector<std::string> texts;
    std::vector<CTextHighlightModel> ranges;
    std::vector<std::vector<Local>> expected;  // per segment, line breaks included (empty)
  } const cases[] = {
      {"range after a line break", {"ab", "\n", "cdef"}, {{3, 4, 1, 2, 3}}, {{}, {}, {{1, 3}}}},
      {"range starting at a segment's end", {"ab", "cd"}, {{2, 2, 1, 2, 3}}, {{{2, 0}}, {{0, 2}}}},
      {"zero-length range", {"abc"}, {{1, 0, 1, 2, 3}}, {{{1, 0}}}},
      {"range over two segments", {"ab", "cd"}, {{1, 10, 1, 2, 3}}, {{{1, 1}}, {{0, 2}}}},
      {"two ranges keep their order",
       {"abcd"},
       {{2, 1, 1, 2, 3}, {0, 2, 4, 5, 6}},
       {{{2, 1}, {0, 2}}}},
      {"huge range touches nothing", {"ab"}, {{INT_MAX, INT_MAX, 1, 2, 3}}, {{}}},
      {"range before the text", {"ab"}, {{-5, 3, 1, 2, 3}}, {{}}},
  };
  for (const Case& c : cases) {
    TextSegmentList segments;
    for (const std::string& text : c.texts) segments.push_back(Segment(text));
    // Stale local ranges are replaced.
    segments[0]->AddHighlight(CTextHighlightModel(0, 1, 9, 9, 9));
    partsengine::CutHighlightsIntoSegments(c.ranges, segments);
    for (size_t s = 0; s < segments.size(); ++s) {
      const auto& got = segments[s]->GetHighlights();
      ASSERT_EQ(got.size(), c.expected[s].size()) << c.name << " segment " << s;
      for (size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(got[k].start, c.expected[s][k].start) << c.name << " segment " << s;
        EXPECT_EQ(got[k].length, c.expected[s][k].length) << c.name << " segment " << s;
        // The end is inclusive, so an empty range ends one below its start: {2, 0} has end 1.
        EXPECT_EQ(got[k].end, c.expected[s][k].start + c.expected[s][k].length - 1) << c.name;
      }
    }
  }
  // The colour travels with the local range.
  TextSegmentList one;
  one.push_back(Segment("abcd"));
  // 300 and -4 lie outside a colour byte and must arrive as given; cutting a range does not clamp
  // its colour.
  partsengine::CutHighlightsIntoSegments({{2, 1, 300, -4, 7}}, one);
  ASSERT_EQ(one[0]->GetHighlights().size(), 1u);
  EXPECT_EQ(one[0]->GetHighlights()[0].r, 300);
  EXPECT_EQ(one[0]->GetHighlights()[0].g, -4);
  EXPECT_EQ(one[0]->GetHighlights()[0].b, 7);
}

}  // namespace
