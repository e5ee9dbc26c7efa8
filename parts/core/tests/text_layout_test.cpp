// Measuring and drawing laid-out text, read from the sprite-engine sprites the holders write:
// widths and heights, alignment shifts, the origin-mode anchor, window clipping, ruby placement
// and timing, the reveal alpha and the highlight rectangles. Glyphs come from the test font pack.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/common.h"
#include "foundation/surface.h"
#include "parts/core/decorated_text.h"
#include "parts/core/projection.h"
#include "parts/core/sprite_surface.h"
#include "parts/core/tests/text_fixture.h"
#include "parts/core/text_layout.h"
#include "parts/core/text_line_sprite.h"
#include "render/sprites/sprite.h"

namespace {

using partsengine::CPartsProjection;
using partsengine::CSpriteSurface;
using partsengine::CTextHighlightModel;
using partsengine::CTextLineSprite;
using partsengine::TextSegmentList;
using texttest::PackFont;

// One segment of a hand-made layout.
// Written as {text, alignment, font size, ruby, time per character, character space}, the later
// ones left out where they keep their defaults.
struct Piece {
  // The constructor is implicit and has defaults, so a bare text in a case table is already a
  // segment with alignment 7 and size 8.
  Piece(std::string text, int32_t alignment = 7, int32_t fontSize = 8, std::string ruby = "",
        int32_t timePerChar = 0, int32_t charSpace = 0)
      : text(std::move(text)),
        alignment(alignment),
        fontSize(fontSize),
        ruby(std::move(ruby)),
        timePerChar(timePerChar),
        charSpace(charSpace) {}
  std::string text;
  int32_t alignment;
  int32_t fontSize;
  std::string ruby;
  int32_t timePerChar;
  int32_t charSpace;
};

// Skips the parser so that a test can choose alignment, size and timing per segment. A line feed
// is a piece of its own, so it takes an index in the list too. The ruby font stays at 8 pixels
// whatever the size of the piece.
TextSegmentList MakeSegments(const std::vector<Piece>& pieces) {
  TextSegmentList segments;
  int32_t cursor = 0;
  for (const Piece& piece : pieces) {
    auto segment = std::make_unique<CTextLineSprite>();
    partsengine::CCharSpriteProperty font = PackFont();
    font.size = piece.fontSize;
    segment->SetMainFont(font, piece.charSpace);
    segment->SetRubyFont(PackFont(), 0);
    segment->SetContent(piece.text, piece.ruby, true, piece.timePerChar, cursor);
    segment->SetAlignment(piece.alignment);
    segments.push_back(std::move(segment));
  }
  return segments;
}

// The parser's segments of a plain text (line feeds break lines).
TextSegmentList LayoutPlain(const std::string& text) {
  partsengine::TextLayoutSettings settings;
  settings.baseDecoration.charProperty = PackFont();
  TextSegmentList segments;
  partsengine::BuildTextSegments(partsengine::LayoutDecoratedText(text, settings), segments);
  return segments;
}

struct Placed {
  int32_t x, y, w, h;  // screen rectangle from the sprite's corners
  float u0, u1;        // texture columns shown
  bool visible;
  int32_t alpha;
};

// Corners 0 and 3 are opposite, so their difference gives the drawn size after any clipping, not
// the size of the glyph. A missing sprite fails the check and yields zeros, which keeps the helper
// from reading through null.
Placed PlacedOf(const CSpriteSurface& holder) {
  const pirrow::CSprite* s = holder.GetSprite();
  EXPECT_NE(s, nullptr);
  if (s == nullptr) return {};
  const auto& c = s->pixelCorners;
  return {int32_t(std::lround(c[0].x)),
          int32_t(std::lround(c[0].y)),
          int32_t(std::lround(c[3].x - c[0].x)),
          int32_t(std::lround(c[3].y - c[0].y)),
          s->texCoords[0][0],
          s->texCoords[3][0],
          s->visible,
          s->alpha};
}

// Each call builds a new projection, so its mode and alpha do not carry over to the next draw. The
// default window clips nothing, and origin mode 1 puts the block's top left corner at 0, 0.
void DrawSegments(TextSegmentList& segments, int32_t elapsed, int32_t originMode = 1,
                  const common::CRect& window = {}, int32_t lineSpace = 0,
                  const std::vector<CTextHighlightModel>& ranges = {}, int32_t alpha = 255) {
  CPartsProjection projection(1024, 768);
  projection.originPosMode = originMode;
  projection.alpha = alpha;
  partsengine::DrawTextSegments(segments, ranges, lineSpace, window, elapsed, projection);
}

class TextLayoutTest : public texttest::TextWorldTest {};

TEST_F(TextLayoutTest, WidthsHeightsAndTheDrawnBlock) {
  // The window limits the measured width and height but not the block. An empty line between
  // others counts its font height when measured but nothing in the block: with spacing 4, A and B
  // around an empty line give 8 + 4 + 8 + 4 + 8 = 32 against 24. An empty first line adds just its
  // spacing in both.
  struct Case {
    const char* name;
    std::string text;
    int32_t lineSpace;
    common::CRect window;
    int32_t width, height;
    int64_t blockW, blockH;
  } const cases[] = {
      {"empty text", "", 4, {}, 0, 0, 0, 0},
      {"one empty line between", "A\n\nB", 4, {}, 6, 8 + 4 + 8 + 4 + 8, 6, 8 + 4 + 0 + 4 + 8},
      {"empty first line adds only spacing", "\nab", 4, {}, 10, 4 + 8, 10, 4 + 8},
      {"trailing line feed adds no spacing", "ab\n", 4, {}, 10, 8, 10, 8},
      {"widest line wins", "a\nxx\nb", 0, {}, 20, 24, 20, 24},
      {"window limits", "xx\nxx", 2, {3, 4, 5, 10}, 5, 10, 20, 18},
      {"window larger than text", "a", 0, {0, 0, 50, 50}, 4, 8, 4, 8},
      {"window without width limits nothing", "xx\nxx", 2, {0, 0, 0, 5}, 20, 18, 20, 18},
  };
  for (const Case& c : cases) {
    TextSegmentList segments = LayoutPlain(c.text);
    EXPECT_EQ(partsengine::MeasureTextWidth(segments, c.window), c.width) << c.name;
    EXPECT_EQ(partsengine::MeasureTextHeight(segments, c.lineSpace, c.window), c.height) << c.name;
    // Starting at -1 shows that both outputs are written even for the empty text, where zeros are
    // expected.
    int64_t w = -1, h = -1;
    partsengine::MeasureTextBlock(segments, c.lineSpace, w, h);
    EXPECT_EQ(w, c.blockW) << c.name;
    EXPECT_EQ(h, c.blockH) << c.name;
  }
}

TEST_F(TextLayoutTest, SegmentsAlignInsideTheirLine) {
  // Line 1 is 100 wide; the tall empty segment makes line 2 32 high.
  struct Case {
    const char* name;
    std::vector<Piece> pieces;
    size_t segment;
    int32_t x, y;
  } const cases[] = {
      {"right on the second line", {{"xxxxxxxxxx"}, {"\n"}, {"xxxxxx", 3}}, 2, 40, 8},
      {"centre on the second line", {{"xxxxxxxxxx"}, {"\n"}, {"xxxxxx", 2}}, 2, 20, 8},
      {"top left stays", {{"xxxxxxxxxx"}, {"\n"}, {"xxxxxx", 1}}, 2, 0, 8},
      {"bottom centre", {{"xxxx"}, {"\n"}, {"", 7, 32}, {"a", 8}}, 3, 18, 8 + 24},
      {"middle centre", {{"xxxx"}, {"\n"}, {"", 7, 32}, {"a", 5}}, 3, 18, 8 + 12},
      {"bottom right", {{"xxxx"}, {"\n"}, {"", 7, 32}, {"a", 9}}, 3, 36, 8 + 24},
      {"top left beside a tall one", {{"xxxx"}, {"\n"}, {"", 7, 32}, {"a", 1}}, 3, 0, 8},
  };
  for (const Case& c : cases) {
    TextSegmentList segments = MakeSegments(c.pieces);
    DrawSegments(segments, 1);
    const Placed p = PlacedOf(*segments[c.segment]->MainChars()[0]);
    EXPECT_EQ(p.x, c.x) << c.name;
    EXPECT_EQ(p.y, c.y) << c.name;
    EXPECT_EQ(p.w, texttest::PackWidth(c.pieces[c.segment].text.substr(0, 1))) << c.name;
  }
}

TEST_F(TextLayoutTest, OriginModeAnchorsTheBlock) {
  // A 101 x 31 block: 101 wide, two 8-high lines 15 apart.
  struct Case {
    // Modes 1 to 9 go left, centre, right through the top, middle and bottom rows; 0 and 10 lie
    // outside and act like 1. The odd sizes show the rounding: half of 101 is taken as 50 and half
    // of 31 as 15.
    int32_t mode, x, y;
  } const cases[] = {{1, 0, 0},      {2, -50, 0},    {3, -101, 0}, {4, 0, -15},
                     {5, -50, -15},  {6, -101, -15}, {7, 0, -31},  {8, -50, -31},
                     {9, -101, -31}, {0, 0, 0},      {10, 0, 0}};
  for (const Case& c : cases) {
    TextSegmentList segments = MakeSegments({{"xxxxxxxxxxq"}, {"\n"}, {"a"}});
    DrawSegments(segments, 1, c.mode, {}, 15);
    const Placed first = PlacedOf(*segments[0]->MainChars()[0]);
    EXPECT_EQ(first.x, c.x) << "mode " << c.mode;
    EXPECT_EQ(first.y, c.y) << "mode " << c.mode;
    // The anchor shifts the block as a whole, so the second line keeps its distance of one line
    // height plus spacing, 8 + 15 = 23.
    const Placed second = PlacedOf(*segments[2]->MainChars()[0]);
    EXPECT_EQ(second.x, c.x) << "mode " << c.mode;
    EXPECT_EQ(second.y, c.y + 8 + 15) << "mode " << c.mode;
  }
}

TEST_F(TextLayoutTest, WindowCutsTheTextAndMovesItToTheAnchor) {
  // 33 characters 6 wide; the window shows x 10..60.
  struct Case {
    // Mode 5 centres what remains after the cut, not the window: 50 columns give -25, and the
    // text's 8 rows give -4 where the window's 20 would give -10.
    int32_t mode;
    int32_t offX, offY;
  } const cases[] = {{1, 0, 0}, {5, -25, -4}};
  for (const Case& c : cases) {
    TextSegmentList segments = MakeSegments({{std::string(33, 'b')}});
    DrawSegments(segments, 1, c.mode, {10, 0, 50, 20});
    const auto& chars = segments[0]->MainChars();
    for (size_t k = 0; k < chars.size(); ++k) {
      const pirrow::CSprite* s = chars[k]->GetSprite();
      // Character k covers columns 6k to 6k + 6. Number 0 ends at 6, before the window; number 9
      // ends at 60, exactly at its right edge; number 10 starts there and is hidden.
      EXPECT_EQ(s->visible, k >= 1 && k <= 9) << "mode " << c.mode << " char " << k;
    }
    // The straddling character keeps its right two columns, drawn at the anchor.
    const Placed cut = PlacedOf(*chars[1]);
    EXPECT_EQ(cut.x, c.offX);
    EXPECT_EQ(cut.y, c.offY);
    EXPECT_EQ(cut.w, 2);
    // Character 1 covers 6 to 12 and the window starts at 10, so texture columns 4 to 6 are left.
    EXPECT_EQ(cut.u0, 4.0f);
    EXPECT_EQ(cut.u1, 6.0f);
    const Placed whole = PlacedOf(*chars[2]);
    EXPECT_EQ(whole.x, c.offX + 2);
    EXPECT_EQ(whole.w, 6);
    EXPECT_EQ(whole.u0, 0.0f);
    const Placed last = PlacedOf(*chars[9]);
    // Its left edge in the text is 9 x 6 = 54, less the window's 10.
    EXPECT_EQ(last.x, c.offX + 44);
    EXPECT_EQ(last.w, 6);
  }

  // A window that starts below the top cuts rows; one with w = 0 clips nothing.
  TextSegmentList rows = MakeSegments({{"bb"}});
  // Rows 0 to 2 of the 8 are cut, and the 5 left are drawn from y 0, just as cut columns move to
  // the anchor.
  DrawSegments(rows, 1, 1, {0, 3, 100, 100});
  const Placed top = PlacedOf(*rows[0]->MainChars()[0]);
  EXPECT_EQ(top.y, 0);
  EXPECT_EQ(top.h, 5);
  TextSegmentList open = MakeSegments({{std::string(33, 'b')}});
  DrawSegments(open, 1, 1, {10, 0, 0, 20});
  for (const auto& holder : open[0]->MainChars()) EXPECT_TRUE(holder->GetSprite()->visible);
  EXPECT_EQ(PlacedOf(*open[0]->MainChars()[0]).x, 0);
}

TEST_F(TextLayoutTest, RubyStandsCentredAboveAndSharesTheRevealTime) {
  // Main "ab" (10 wide) revealed 0-100 and 100-200; four ruby characters 10 wide every 50 ms.
  TextSegmentList segments = MakeSegments({{"ab", 7, 8, "xxxx", 100}});
  // The ruby shares the main text's 2 x 100 ms. At 25 ms the first main character is a quarter
  // shown, 63.75, and the first ruby character half, 127.5; fractions are dropped, so 199 ms still
  // gives 252 and 249.
  struct Step {
    int32_t elapsed;
    int32_t main[2];
    int32_t ruby[4];
  } const steps[] = {
      {0, {0, 0}, {0, 0, 0, 0}},
      {25, {63, 0}, {127, 0, 0, 0}},
      {50, {127, 0}, {255, 0, 0, 0}},
      {150, {255, 127}, {255, 255, 255, 0}},
      {199, {255, 252}, {255, 255, 255, 249}},
      {200, {255, 255}, {255, 255, 255, 255}},
  };
  for (const Step& step : steps) {
    DrawSegments(segments, step.elapsed);
    for (int k = 0; k < 2; ++k)
      EXPECT_EQ(PlacedOf(*segments[0]->MainChars()[k]).alpha, step.main[k]) << step.elapsed;
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(PlacedOf(*segments[0]->RubyChars()[k]).alpha, step.ruby[k]) << step.elapsed;
  }
  // 30 pixels wider than the main text: it starts 15 to the left, standing on the box's top.
  const Placed ruby0 = PlacedOf(*segments[0]->RubyChars()[0]);
  // Centring gives (10 - 40) / 2 = -15, and the ruby's own 8 rows lie above y 0.
  EXPECT_EQ(ruby0.x, -15);
  EXPECT_EQ(ruby0.y, -8);
  EXPECT_EQ(PlacedOf(*segments[0]->RubyChars()[3]).x, -15 + 30);

  // The same centring with a ruby narrower than its text: (40 - 10) / 2 = 15, and the second
  // character follows the 4-wide first one at 19.
  TextSegmentList narrow = MakeSegments({{"xxxx", 7, 8, "ab"}});
  DrawSegments(narrow, 1);
  EXPECT_EQ(PlacedOf(*narrow[0]->RubyChars()[0]).x, 15);
  EXPECT_EQ(PlacedOf(*narrow[0]->RubyChars()[1]).x, 19);
}

TEST_F(TextLayoutTest, RevealFractionScalesThePartsAlpha) {
  struct Case {
    // Half of the reveal is 127 on the 0-255 scale, and 127 x 128 / 255 is 63.7, cut to 63;
    // halving 128 directly would give 64. A negative elapsed time counts as not yet begun.
    int32_t time, elapsed, alpha, expected;
  } const cases[] = {
      {0, 0, 255, 0},  // a fresh text shows nothing until its clock moves
      {0, 1, 255, 255},     {0, 1, 128, 128},  {100, 50, 128, 63},
      {100, 100, 128, 128}, {100, -5, 255, 0},
  };
  for (const Case& c : cases) {
    TextSegmentList segments = MakeSegments({{"a", 7, 8, "", c.time}});
    DrawSegments(segments, c.elapsed, 1, {}, 0, {}, c.alpha);
    EXPECT_EQ(PlacedOf(*segments[0]->MainChars()[0]).alpha, c.expected)
        << c.time << " " << c.elapsed << " " << c.alpha;
  }
}

TEST_F(TextLayoutTest, HighlightRectanglesFollowTheirCharacters) {
  // "ab" at size 32 (glyphs stretched from the pack), 2 pixels apart, revealed 100 ms per
  // character.
  TextSegmentList segments = MakeSegments({{"ab", 7, 8, "", 100, 2}});
  partsengine::CCharSpriteProperty tall = PackFont();
  tall.size = 32;
  // The font is changed after the content was set, and the expected sizes below are read back from
  // the drawn sprites instead of being written out as numbers.
  segments[0]->SetMainFont(tall, 2);
  DrawSegments(segments, 150, 1, {}, 0, {{0, 2, 10, 20, 300}});
  const auto& chars = segments[0]->MainChars();
  const int32_t h = segments[0]->GetMainHeight();
  const int32_t w0 = chars[0]->GetSprite()->width, w1 = chars[1]->GetSprite()->width;
  const int32_t h0 = chars[0]->GetSprite()->height;
  const auto& rects = segments[0]->HighlightRects();
  ASSERT_EQ(rects.size(), 2u);
  const Placed r0 = PlacedOf(*rects[0]), r1 = PlacedOf(*rects[1]);
  EXPECT_EQ(r0.x, 0);
  EXPECT_EQ(r0.y, 0);
  // A rectangle takes in the 2 pixels of character space after its glyph, so neighbours meet
  // without a gap, and it has the height of the whole box, not of the glyph.
  EXPECT_EQ(r0.w, w0 + 2);
  EXPECT_EQ(r0.h, h);
  EXPECT_EQ(r0.alpha, 255);
  EXPECT_EQ(r1.x, w0 + 2);
  EXPECT_EQ(r1.w, w1 + 2);
  // At 150 ms the second character is half shown, and its rectangle fades in with it.
  EXPECT_EQ(r1.alpha, 127);
  EXPECT_EQ(PlacedOf(*chars[1]).alpha, 127);
  // Characters stand on the bottom of the box.
  EXPECT_EQ(PlacedOf(*chars[0]).y, h - h0);
  // The colour is held to a byte's range.
  const uint8_t* px = rects[0]->PeekSurface()->GetPixelAddress(1, 1);
  EXPECT_EQ(px[0], 10);
  EXPECT_EQ(px[1], 20);
  EXPECT_EQ(px[2], 255);
  EXPECT_EQ(px[3], 255);

  // Rebuilt at every draw; a range elsewhere leaves none. Queued behind the characters, collected
  // after them.
  DrawSegments(segments, 150, 1, {}, 0, {{5, 2, 1, 1, 1}});
  // Fetched again after each draw, since drawing replaces the rectangles; px above belongs to one
  // that this draw removed.
  EXPECT_TRUE(segments[0]->HighlightRects().empty());
  DrawSegments(segments, 150, 1, {}, 0, {{1, 1, 1, 1, 1}});
  std::vector<pirrow::CSprite*> sprites;
  segments[0]->CollectSurfaces(sprites);
  // Two characters and one rectangle, the rectangle last.
  ASSERT_EQ(sprites.size(), 3u);
  EXPECT_EQ(sprites[2], segments[0]->HighlightRects()[0]->GetSprite());
}

}  // namespace
