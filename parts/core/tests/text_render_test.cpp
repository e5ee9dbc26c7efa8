// Text sprites drawn by the sprite engine on the real renderer (llvmpipe when headless) and read
// back: a two-line text with a highlight and a window, pixel for pixel from the font pack's
// glyphs; and a system face, whose ink must lie where the layout put each character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/surface.h"
#include "parts/core/projection.h"
#include "parts/core/sprite_surface.h"
#include "parts/core/tests/text_fixture.h"
#include "parts/core/text_sprite.h"
#include "render/sprites/sprite.h"

namespace {

using partsengine::CPartsProjection;
using partsengine::CTextSprite;
using partsengine::PartValues;

uint32_t TextFrameRgb(ISurface* s, int32_t x, int32_t y) {
  const uint8_t* p = s->GetPixelAddress(x, y);
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

class TextRenderTest : public texttest::TextWorldTest {
 protected:
  void SetUp() override {
    texttest::TextWorldTest::SetUp();
    ASSERT_TRUE(world_.StartSprites());
  }

  // Draws the sprite at (x, y) with point filtering, queues it and captures the frame.
  ISurface* Render(CTextSprite& sprite, float x, float y) {
    PartValues part;
    part.posX = x;
    part.posY = y;
    part.textureFiltering = 0;
    const CPartsProjection root(testsupport::kPartsScreenWidth, testsupport::kPartsScreenHeight);
    sprite.Draw(CPartsProjection::MakeChild(root, part));
    sprite.QueuePrepare();
    return world_.CaptureFrame();
  }
};

TEST_F(TextRenderTest, TwoLinesWithHighlightAndWindowArePixelExact) {
  const auto sprite = common::AdoptRef(new CTextSprite());
  sprite->SetFontProperty(texttest::PackFont(255, 0, 0));
  sprite->SetCharSpace(2);
  sprite->SetLineSpace(2);
  sprite->SetText("abc\nd");
  sprite->SetHighlight(1, 2, 0, 0, 255);
  sprite->SetSurfaceArea(3, 0, 14, 18);
  sprite->AdvanceTime(1);
  const auto frame = common::AdoptRef(Render(*sprite.get(), 100, 50));
  ASSERT_NE(frame, nullptr);

  // The laid-out text: line 1 "a" at 0, "b" at 6, "c" at 14 (8 high); line 2 "d" at 0 from
  // y 10. Glyph ink from each glyph's second column; "b" and "c" highlighted over their width
  // plus the spacing, the characters drawn over their rectangles.
  auto laidOut = [](int32_t x, int32_t y) -> uint32_t {
    struct Glyph {
      int32_t x, y, w;
      bool lit;
    } const glyphs[] = {{0, 0, 4, false}, {6, 0, 6, true}, {14, 0, 5, true}, {0, 10, 7, false}};
    uint32_t colour = 0;
    for (const Glyph& g : glyphs) {
      if (y < g.y || y >= g.y + 8) continue;
      if (g.lit && x >= g.x && x < g.x + g.w + 2) colour = colour ? colour : 0x0000FF;
      if (x >= g.x + 1 && x < g.x + g.w) colour = 0xFF0000;
    }
    return colour;
  };
  // The window (3, 0, 14, 18) shows the text from x 3 at the part's position.
  for (int32_t y = 0; y < frame->GetHeight(); ++y) {
    for (int32_t x = 0; x < frame->GetWidth(); ++x) {
      const bool inside = x >= 100 && x < 114 && y >= 50 && y < 68;
      const uint32_t expected = inside ? laidOut(x - 100 + 3, y - 50) : 0;
      ASSERT_EQ(TextFrameRgb(frame.get(), x, y), expected) << x << "," << y;
    }
  }
}

TEST_F(TextRenderTest, SystemFaceInkLiesAtTheLaidOutPositions) {
  const auto sprite = common::AdoptRef(new CTextSprite());
  partsengine::CCharSpriteProperty face;  // type 0: a system face
  face.size = 24;
  sprite->SetFontProperty(face);
  sprite->SetCharSpace(6);
  sprite->SetText("HIL");
  sprite->AdvanceTime(1);
  const auto frame = common::AdoptRef(Render(*sprite.get(), 200, 100));
  ASSERT_NE(frame, nullptr);

  const auto& chars = sprite->Segments()[0]->MainChars();
  ASSERT_EQ(chars.size(), 3u);
  std::vector<std::pair<int32_t, int32_t>> spans;
  int32_t pen = 200;
  for (const auto& holder : chars) {
    ASSERT_NE(holder->GetSprite(), nullptr);
    const int32_t w = holder->GetSprite()->GetWidth();
    ASSERT_GT(w, 0);
    spans.push_back({pen, pen + w});
    pen += w + 6;
  }
  const int32_t height = sprite->GetHeight();
  std::vector<int32_t> inkPerGlyph(spans.size(), 0);
  for (int32_t y = 0; y < frame->GetHeight(); ++y) {
    for (int32_t x = 0; x < frame->GetWidth(); ++x) {
      if (TextFrameRgb(frame.get(), x, y) == 0) continue;
      ASSERT_TRUE(y >= 100 && y < 100 + height) << x << "," << y;
      bool placed = false;
      for (size_t k = 0; k < spans.size(); ++k) {
        if (x >= spans[k].first && x < spans[k].second) {
          ++inkPerGlyph[k];
          placed = true;
        }
      }
      ASSERT_TRUE(placed) << "ink outside every glyph at " << x << "," << y;
    }
  }
  for (size_t k = 0; k < spans.size(); ++k) EXPECT_GT(inkPerGlyph[k], 0) << k;
}

}  // namespace
