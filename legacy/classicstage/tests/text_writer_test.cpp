// The text cursor of text sprites and the text CG exports over the recording GlyphPainter:
// glyph boxes read back from the target's alpha plane, fills from its pixels, the repaint
// rectangles, per-character waits under the fake clock, ruby placement, and buffer sizes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "legacy/classicstage/tests/glyph_fixture.h"
#include "legacy/classicstage/text_writer.h"
#include "platform/codepage.h"
#include "tests/support/notice_capture.h"

namespace classicstagetest {
namespace {

using classicstage::RubyTextParams;
using classicstage::TextColour;
using classicstage::TextRect;
using Kind = InteractionHost::Kind;
using Rects = std::vector<TextRect>;

// A text sprite at (100, 50) with a surface of its own.
class TestTextSprite final : public classicstage::ITextTarget {
 public:
  void Make(int32_t w, int32_t h) {
    surface_ = classicstage::MakeSurface(w, h, 24, true, true);
    classicstage::ClippedFill(surface_, 0, 0, w, h, 0, 0, 0);
    classicstage::ClippedFillAlpha(surface_, 0, 0, w, h, 0);
  }
  ~TestTextSprite() {
    if (surface_ != nullptr) surface_->Release();
  }
  classicstage::ISurface* Surface() override { return surface_; }
  int32_t SpriteX() override { return 100; }
  int32_t SpriteY() override { return 50; }
  classicstage::TextCursor& Cursor() override { return cursor; }
  void PushOldRect(const TextRect& r) override { rects.push_back(r); }
  void MarkArea() override { ++marks; }

  TextColour PixelAt(int32_t x, int32_t y) {
    const uint8_t* p = surface_->GetPixelAddress(x, y);
    return {p[2], p[1], p[0]};
  }

  classicstage::TextCursor cursor;
  Rects rects;
  int32_t marks = 0;

 private:
  classicstage::ISurface* surface_ = nullptr;
};

// The clock reading at each draw step.
std::vector<uint32_t>& DrawTimes() {
  static std::vector<uint32_t> times;
  return times;
}
InteractionHost* g_host = nullptr;

class TextTest : public GlyphTest {
 protected:
  void SetUp() override {
    GlyphTest::SetUp();
    sprite_.Make(200, 64);  // after Init: the fills need Graph
    g_host = &host_;
    DrawTimes().clear();
    classicstage::SetDrawStep([] { DrawTimes().push_back(g_host->now); });
  }
  void TearDown() override {
    g_host = nullptr;
    GlyphTest::TearDown();
  }
  std::vector<uint8_t> SpriteRow(int32_t y) { return AlphaRow(sprite_.Surface(), y); }
  std::vector<uint8_t> Boxes(const std::vector<Box>& boxes, int32_t size) {
    return Expected(boxes, size, sprite_.Surface()->GetWidth());
  }

  TestTextSprite sprite_;
};

const std::string kKanji = "\x8A\xBF\x8E\x9A";         // 漢字
const std::string kKana = "\x82\xA9\x82\xF1\x82\xB6";  // かんじ

TEST_F(TextTest, APlainRunDrawsAtTheCursorFillsItsCellAndMovesOn) {
  classicstage::WriteText(sprite_, "AB", 16, 255, 255, 255, 0, 0, 0);
  EXPECT_EQ(SpriteRow(0), Boxes({{0, 9, "A"}, {8, 9, "B"}}, 16));
  EXPECT_EQ(sprite_.cursor.textX, 16);
  EXPECT_EQ(sprite_.cursor.lineHeight, 16);
  EXPECT_EQ(sprite_.rects, (Rects{{100, 50, 16, 16}}));
  EXPECT_EQ(stub_->paints.at(0).face, platform::FromUtf8("ＭＳ ゴシック", platform::CodePage::ShiftJis));
  // The fill covers exactly the run's cell box.
  EXPECT_EQ(sprite_.PixelAt(15, 15), (TextColour{255, 255, 255}));
  EXPECT_EQ(sprite_.PixelAt(16, 0), (TextColour{0, 0, 0}));
  EXPECT_EQ(sprite_.PixelAt(0, 16), (TextColour{0, 0, 0}));
  EXPECT_EQ(sprite_.cursor.textColour, (TextColour{255, 255, 255}));

  // A two-byte character takes the whole size; face 1 is the Mincho face; the base colour draws
  // no fill.
  sprite_.cursor.baseColour = {10, 20, 30};
  classicstage::WriteText(sprite_, kKanji.substr(0, 2), 16, 10, 20, 30, 1, 0, 0);
  EXPECT_EQ(SpriteRow(3), Boxes({{0, 9, "A"}, {8, 9, "B"}, {16, 16, kKanji.substr(0, 2)}}, 16));
  EXPECT_EQ(sprite_.PixelAt(20, 3), (TextColour{0, 0, 0}));
  EXPECT_EQ(sprite_.cursor.textX, 32);
  EXPECT_EQ(stub_->paints.back().face, platform::FromUtf8("ＭＳ 明朝", platform::CodePage::ShiftJis));
  // An empty run does nothing.
  classicstage::WriteText(sprite_, "", 16, 1, 2, 3, 0, 0, 1);
  EXPECT_EQ(sprite_.cursor.textX, 32);
}

TEST_F(TextTest, CentredRunsAndLineBreaks) {
  // 10 bytes at size 20: 100 pixels on a 200-pixel surface start at 50.
  classicstage::WriteText(sprite_, "ABCDEFGHIJ", 20, 255, 0, 0, 0, 0, 1);
  EXPECT_EQ(sprite_.rects.at(0), (TextRect{150, 50, 100, 20}));
  EXPECT_EQ(sprite_.cursor.textX, 150);
  // Runs at 16 and 24: NewLine (4) moves down 28 and keeps that pitch.
  classicstage::ClearText(sprite_);
  classicstage::WriteText(sprite_, "a", 16, 0, 0, 0, 0, 0, 0);
  classicstage::WriteText(sprite_, "b", 24, 0, 0, 0, 0, 0, 0);
  classicstage::NewLine(sprite_, 4);
  EXPECT_EQ(std::vector<int32_t>({sprite_.cursor.textX, sprite_.cursor.textY}),
            std::vector<int32_t>({0, 28}));
  classicstage::WriteText(sprite_, "c", 16, 0, 0, 0, 0, 0, 0);
  classicstage::NewLine(sprite_, 4);
  EXPECT_EQ(sprite_.cursor.textY, 56);
  classicstage::RaiseLineHeight(sprite_, 30);
  classicstage::RaiseLineHeight(sprite_, 10);
  EXPECT_EQ(sprite_.cursor.lineHeight, 30);
}

TEST_F(TextTest, ClearTextTakesTheLastTextColourAsTheBase) {
  classicstage::WriteText(sprite_, "AB", 16, 0, 0, 255, 0, 0, 0);
  classicstage::ClearText(sprite_);
  EXPECT_EQ(sprite_.marks, 1);
  EXPECT_EQ(sprite_.cursor.baseColour, (TextColour{0, 0, 255}));
  EXPECT_EQ(sprite_.PixelAt(199, 63), (TextColour{0, 0, 255}));
  EXPECT_EQ(SpriteRow(0), Boxes({}, 16));
  EXPECT_EQ(std::vector<int32_t>({sprite_.cursor.textX, sprite_.cursor.textY,
                                  sprite_.cursor.lineHeight}),
            std::vector<int32_t>(3, 0));
}

TEST_F(TextTest, PerCharacterWaitsFollowTheClock) {
  struct Case {
    const char* name;
    std::vector<InteractionHost::Event> timeline;
    int32_t leaveAtPump;
    std::vector<uint32_t> drawTimes;  // after the start
    int32_t textX;
  };
  const std::vector<Case> cases = {
      {"every 50 ms", {}, 0, {50, 100, 150, 200}, 32},
      // Enter during the second character's wait: that one keeps its time, the rest follow.
      {"Enter shows the rest at once", {{1070, Kind::KeyDown, 13}}, 0, {50, 100, 100, 100}, 32},
      // Escape is not group 1.
      {"another key changes nothing", {{1070, Kind::KeyDown, 27}}, 0, {50, 100, 150, 200}, 32},
      // The host says stop during the third wait: two characters stay, the cursor stays.
      {"the host says stop", {}, 120, {50, 100}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    classicstage::ClearText(sprite_);
    DrawTimes().clear();
    host_.now = 1000;
    host_.pumps = 0;
    host_.timeline = c.timeline;
    host_.leaveAtPump = c.leaveAtPump;
    host_.pressed.clear();
    sprite_.rects.clear();
    classicstage::WriteText(sprite_, "ABCD", 16, 255, 255, 255, 0, 50, 0);
    std::vector<uint32_t> times;
    for (uint32_t t : DrawTimes()) times.push_back(t - 1000);
    EXPECT_EQ(times, c.drawTimes);
    EXPECT_EQ(sprite_.cursor.textX, c.textX);
    EXPECT_EQ(sprite_.rects.size(), c.drawTimes.size());
    const std::vector<Box> all = {{0, 9, "A"}, {8, 9, "B"}, {16, 9, "C"}, {24, 9, "D"}};
    EXPECT_EQ(SpriteRow(0),
              Boxes(std::vector<Box>(all.begin(), all.begin() + long(c.drawTimes.size())), 16));
  }
}

TEST_F(TextTest, DisplayUnitsCountBaseTextOnly) {
  struct Case {
    std::string text;
    int32_t units;
  };
  const std::vector<Case> cases = {
      {"|RB|" + kKanji + "|" + kKana + "|", 4},
      {"AB", 2},
      {"", 0},
      {"|RB|AB", 2},                 // an unclosed group ends at the end
      {"a|XX|b|c|d", 3},             // any tag name is skipped the same way
      {"\x83\x7C|RB|x|y|", 3},       // ポ: its trail byte is not a bar
      {"|RB|ab|", 2},
      {"|", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(classicstage::DisplayUnits(c.text), c.units) << c.text;
}

TEST_F(TextTest, RubySitsOverItsBase) {
  const RubyTextParams p = {16, 255, 255, 255, 0, 0, 0, 0, 8, 0, 2};
  classicstage::WriteRubyText(sprite_, "|RB|" + kKanji + "|" + kKana + "|", p);
  // Base at y = 8 + 2; span 33, ruby 24 pixels: 11 pixels a character, offset 1.
  EXPECT_EQ(SpriteRow(10), Boxes({{0, 16, kKanji.substr(0, 2)}, {16, 16, kKanji.substr(2)}}, 16));
  EXPECT_EQ(SpriteRow(25), SpriteRow(10));
  EXPECT_EQ(SpriteRow(0), Boxes({{1, 8, kKana.substr(0, 2)}, {12, 8, kKana.substr(2, 2)},
                                 {23, 8, kKana.substr(4)}},
                                8));
  EXPECT_EQ(SpriteRow(7), SpriteRow(0));
  EXPECT_EQ(SpriteRow(8), Boxes({}, 8));
  EXPECT_EQ(sprite_.rects, (Rects{{100, 60, 32, 16},
                                  {100, 60, 32, 16},
                                  {101, 50, 11, 8},
                                  {112, 50, 11, 8},
                                  {123, 50, 11, 8}}));
  EXPECT_EQ(sprite_.cursor.textX, 32);
  EXPECT_EQ(sprite_.cursor.lineHeight, 16);
  // The fill covers ruby, gap and base; the font is back at the base's size.
  EXPECT_EQ(sprite_.PixelAt(31, 25), (TextColour{255, 255, 255}));
  EXPECT_EQ(sprite_.PixelAt(31, 26), (TextColour{0, 0, 0}));
  EXPECT_EQ(classicstage::GetGlyphPainter().Painter()->GetFontSize(), 16);
}

TEST_F(TextTest, RubyNarrowerOrWiderThanItsBase) {
  struct Case {
    const char* name;
    std::string text;
    Rects rubyRects;
  };
  const std::vector<Case> cases = {
      // One one-byte character over a wider base starts at the base's left edge.
      {"narrow, one byte", "x|RB|AB|y|", {{108, 50, 8, 8}}},
      // Wider than the base: centred, overhanging both sides: (16 - 9) / -2 = -3.
      {"wide", "|RB|A|abcd|", {{97, 50, 8, 8}, {105, 50, 8, 8}, {113, 50, 8, 8}, {121, 50, 8, 8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    classicstage::ClearText(sprite_);
    sprite_.rects.clear();
    classicstage::WriteRubyText(sprite_, c.text, {16, 9, 9, 9, 0, 0, 0, 0, 8, 0, 0});
    Rects ruby;
    for (const TextRect& r : sprite_.rects) {
      if (r.y == 50) ruby.push_back(r);
    }
    EXPECT_EQ(ruby, c.rubyRects);
  }
}

TEST_F(TextTest, AnUndefinedTagIsReportedAndTheScanGoesOn) {
  testsupport::NoticeCapture notices;
  classicstage::WriteRubyText(sprite_, "|XY|ab", {16, 9, 9, 9, 0, 0, 0, 0, 8, 0, 0});
  ASSERT_EQ(notices.Notices().size(), 1u);
  EXPECT_NE(testsupport::DecodeNoticeText(notices.Notices()[0]).find("未定義の拡張テキストタグ XY"),
            std::string::npos);
  // The tag is skipped by the width as well; the base text follows at 0, under the ruby line.
  EXPECT_EQ(SpriteRow(8), Boxes({{0, 9, "a"}, {8, 9, "b"}}, 16));
  EXPECT_EQ(SpriteRow(0), Boxes({}, 16));
  EXPECT_EQ(sprite_.cursor.textX, 16);
}

TEST_F(TextTest, TextBuffersHaveTheirSizes) {
  struct Case {
    std::string text;
    int32_t size;
    int16_t width;
  };
  const std::vector<Case> cases = {
      {"AB", 16, 16}, {"", 16, 8}, {"A" + kKanji.substr(0, 2), 20, 30}, {"abc", 15, 22}};
  for (const Case& c : cases) {
    TestString text(c.text);
    CG_CreateText(7, c.size, 0, 128, 255, &text);
    int16_t w = 0, h = 0;
    CG_QuerySize(7, &w, &h);
    EXPECT_EQ(std::vector<int16_t>({w, h}), std::vector<int16_t>({c.width, int16_t(c.size)}))
        << c.text;
  }
  // The last one: colour in every pixel, glyph coverage in the alpha plane.
  classicstage::ISurface* buffer = classicstage::GetUserSurface().Get(7);
  ASSERT_NE(buffer, nullptr);
  const uint8_t* px = buffer->GetPixelAddress(21, 14);
  EXPECT_EQ(std::vector<int>({px[0], px[1], px[2]}), std::vector<int>({255, 128, 0}));
  EXPECT_EQ(AlphaRow(buffer, 0), Expected({{0, 8, "a"}, {7, 8, "b"}, {15, 8, "c"}}, 15, 22));
  buffer->Release();

  const std::vector<std::pair<std::vector<int32_t>, std::string>> numbers = {
      {{5, 1, 42}, "00042"}, {{5, 1, -5}, "000-5"}, {{5, 0, -5}, "   -5"},
      {{3, 1, 123456}, "123456"}, {{0, 0, 7}, "7"}, {{-2, 1, 7}, "7"}};
  for (const auto& [args, text] : numbers) {
    EXPECT_EQ(classicstage::FigureText(args[0], args[1] != 0, args[2]), text);
  }
  stub_->paints.clear();
  CG_CreateTextNum(8, 16, 0, 0, 0, 5, 1, 42);
  int16_t w = 0, h = 0;
  CG_QuerySize(8, &w, &h);
  EXPECT_EQ(std::vector<int16_t>({w, h}), std::vector<int16_t>({40, 16}));
  // Only "0", "4" and "2" were new glyphs at this font.
  EXPECT_EQ(stub_->paints.size(), 3u);
  // A size no buffer can have makes none.
  CG_CreateTextNum(9, 0, 0, 0, 0, 5, 1, 42);
  CG_CreateTextNum(9, 40000, 0, 0, 0, 5, 1, 42);
  EXPECT_FALSE(classicstage::GetUserSurface().Exists(9));
}

}  // namespace
}  // namespace classicstagetest
