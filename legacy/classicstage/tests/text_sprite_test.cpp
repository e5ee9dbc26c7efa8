// The message exports writing into the sprite manager's text sprites: the glyphs' places read
// back from the sprite's own alpha plane, the painter's record and the screen after Draw; the
// per-character wait as the screen shows it; the sprites that take no text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "legacy/classicstage/sprite_manager.h"
#include "legacy/classicstage/tests/glyph_fixture.h"

namespace classicstagetest {
namespace {

using glyphpainterstub::GlyphCoverage;

class TextSpriteTest;
extern TextSpriteTest* g_test;

class TextSpriteTest : public GlyphTest {
 public:
  uint32_t Now() const { return host_.now; }
  // The red of the screen's row y from x for count columns.
  std::vector<uint8_t> ScreenRed(int32_t x, int32_t y, int32_t count) {
    std::vector<uint8_t> reds;
    for (int32_t i = 0; i < count; ++i) reds.push_back(Screen().GetPixelAddress(x + i, y)[2]);
    return reds;
  }

 protected:
  void SetUp() override {
    // The screen comes before Init, which reads its size.
    auto* maker = canvas_.Get<canvasmakerdll::ICanvasMaker>(canvasmakerdll::kCanvasMakerId);
    ASSERT_NE(maker, nullptr);
    canvasmakerdll::ISurface* s = maker->CreateSurfaceWithoutAlpha(320, 240, 24);
    ASSERT_NE(s, nullptr);
    host_.base.screen = new HostScreen(s);
    GlyphTest::SetUp();
    g_test = this;
  }
  void TearDown() override {
    g_test = nullptr;
    GlyphTest::TearDown();
    delete host_.base.screen;
    host_.base.screen = nullptr;
  }
  HostScreen& Screen() { return *host_.base.screen; }
  // The alpha of text sprite n's own surface along row y.
  std::vector<uint8_t> SpriteRow(int32_t n, int32_t y) {
    classicstage::CSprite* sprite = classicstage::GetSpriteManager().GetSprite(n);
    if (sprite == nullptr) return {};
    std::vector<uint8_t> row = AlphaRow(sprite->Surface(), y);
    sprite->Release();
    return row;
  }
  const std::vector<std::string>& Traces() { return host_.base.traceTexts; }
};

TextSpriteTest* g_test = nullptr;

TEST_F(TextSpriteTest, MessageLinesLandInTheSpriteAndOnTheScreen) {
  ASSERT_EQ(CreateTextSprite(7, 40, 30, 100, 48), 1);
  host_.messageText = "AB";
  MessageNewLine(7, 16);
  host_.messageText = "C";
  MessageOutput(7, 16, 255, 0, 0, 0, 0, 4, 0);
  // "AB" at the cursor's start, "C" one line (16) and the gap (4) down.
  EXPECT_EQ(PaintedTexts(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(SpriteRow(7, 0), Expected({{0, 9, "A"}, {8, 9, "B"}}, 16, 100));
  EXPECT_EQ(SpriteRow(7, 20), Expected({{0, 9, "C"}}, 16, 100));
  EXPECT_EQ(SpriteRow(7, 17), std::vector<uint8_t>(100, 0));

  // The red text through its coverage onto the black wallpaper, nothing beside it.
  ::Draw();
  const int32_t a = GlyphCoverage("A", 16), b = GlyphCoverage("B", 16);
  const int32_t c = GlyphCoverage("C", 16);
  const std::vector<uint8_t> top = ScreenRed(38, 30, 22);
  for (int32_t i = 0; i < 22; ++i) {
    const int32_t x = i - 2;
    const int32_t want = x < 0 || x >= 17 ? 0 : x < 8 ? a : b;
    EXPECT_NEAR(top[size_t(i)], want, 1) << "column " << x;
  }
  EXPECT_NEAR(ScreenRed(40, 50, 1)[0], c, 1);
  EXPECT_EQ(ScreenRed(49, 50, 1)[0], 0);
  const uint8_t* px = Screen().GetPixelAddress(41, 31);
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[1], 0);
  EXPECT_TRUE(Traces().empty());

  // MessageClear empties the surface and the cursor: the next text starts at the top again.
  MessageClear(7);
  EXPECT_EQ(SpriteRow(7, 0), std::vector<uint8_t>(100, 0));
  host_.messageText = "D";
  MessageOutput(7, 16, 255, 0, 0, 0, 0, 4, 0);
  EXPECT_EQ(SpriteRow(7, 0), Expected({{0, 9, "D"}}, 16, 100));
  ::Draw();
  EXPECT_EQ(ScreenRed(40, 50, 1)[0], 0);
  EXPECT_NEAR(ScreenRed(40, 30, 1)[0], GlyphCoverage("D", 16), 1);
}

TEST_F(TextSpriteTest, RubyLinesStepByTheRubyHeight) {
  ASSERT_EQ(CreateTextSprite(3, 0, 0, 120, 80), 1);
  const std::string kanji = "\x8A\xBF\x8E\x9A", kana = "\x82\xA9\x82\xF1\x82\xB6";
  host_.messageText = "|RB|" + kanji + "|" + kana + "|";
  MessageNewLine(3, 0);
  host_.messageText = "x";
  MessageOutputEx(3, 16, 0, 0, 255, 0, 0, 2, 0, 8, 0, 1);
  // The base below the ruby (8 + 1); the ruby of three characters spread over the base's 33
  // pixels, 11 apart from 1; the next line 16 + 2 + 8 + 1 down, its base 9 lower again.
  EXPECT_EQ(SpriteRow(3, 9),
            Expected({{0, 16, kanji.substr(0, 2)}, {16, 16, kanji.substr(2)}}, 16, 120));
  EXPECT_EQ(
      SpriteRow(3, 0),
      Expected({{1, 8, kana.substr(0, 2)}, {12, 8, kana.substr(2, 2)}, {23, 8, kana.substr(4)}}, 8,
               120));
  EXPECT_EQ(SpriteRow(3, 27), std::vector<uint8_t>(120, 0));
  EXPECT_EQ(SpriteRow(3, 36), Expected({{0, 9, "x"}}, 16, 120));
}

// At each draw step of a per-character wait, the clock and the screen's first 24 columns of
// the line (the run's repaint rectangle).
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> g_shown;

TEST_F(TextSpriteTest, ACharacterWaitShowsEachCharacterOnTheScreenInTurn) {
  ASSERT_EQ(CreateTextSprite(2, 10, 10, 100, 20), 1);
  ::Draw();
  g_shown.clear();
  classicstage::SetDrawStep([] {
    ::Draw();
    g_shown.emplace_back(g_test->Now(), g_test->ScreenRed(10, 10, 24));
  });
  host_.messageText = "ABC";
  const uint32_t start = host_.now;
  MessageOutput(2, 16, 255, 0, 0, 0, 50, 0, 0);
  ASSERT_EQ(g_shown.size(), 3u);
  const uint8_t a = GlyphCoverage("A", 16), b = GlyphCoverage("B", 16);
  const uint8_t c = GlyphCoverage("C", 16);
  std::vector<uint8_t> want(24, 0);
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(g_shown[k].first, start + 50 * (k + 1)) << "character " << k;
    const uint8_t cover = k == 0 ? a : k == 1 ? b : c;
    for (size_t x = 8 * k; x < std::min<size_t>(8 * k + 9, 24); ++x) want[x] = cover;
    for (size_t x = 0; x < want.size(); ++x) {
      EXPECT_NEAR(g_shown[k].second[x], want[x], 1) << "character " << k << " column " << x;
    }
  }

  // Message skip on: the whole text at once, with no per-character step.
  g_shown.clear();
  host_.skip = true;
  host_.messageText = "DE";
  MessageOutput(2, 16, 255, 0, 0, 0, 50, 0, 0);
  EXPECT_TRUE(g_shown.empty());
  EXPECT_EQ(PaintedTexts(), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
}

TEST_F(TextSpriteTest, SpritesThatTakeNoTextReportAndDropIt) {
  CG_Create(1, 8, 8, 0, 0, 0, 255);
  ASSERT_EQ(CreateSprite(4, 1, 0, 0, 0), 1);
  const std::string error =
      "【ClassicStage】\n文字描画エラー\n文字描画スプライト番号の設定が異常です\n"
      "スプライト番号 = ";
  host_.messageText = "lost";
  MessageOutput(4, 16, 0, 0, 0, 0, 0, 0, 0);
  ASSERT_EQ(Traces().size(), 1u);
  EXPECT_EQ(Traces()[0].substr(0, error.size() + 2), error + "4\n");
  // A missing sprite: the manager's report, then the message error.
  MessageClear(9);
  ASSERT_EQ(Traces().size(), 3u);
  EXPECT_EQ(Traces()[2].substr(0, error.size() + 2), error + "9\n");
  EXPECT_TRUE(stub_->paints.empty());
  // The text was taken and dropped: the next output on a text sprite writes only its own.
  ASSERT_EQ(CreateTextSprite(5, 0, 0, 64, 16), 1);
  host_.messageText = "ok";
  MessageOutput(5, 16, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(PaintedTexts(), (std::vector<std::string>{"o", "k"}));
}

}  // namespace
}  // namespace classicstagetest
