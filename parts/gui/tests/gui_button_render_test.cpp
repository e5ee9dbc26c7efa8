// A 200 x 30 button face in the default look, built by the parts core and drawn by the sprite
// engine on the real renderer, read back pixel for pixel against the look computed here on the
// CPU from the frame formulas (gradient rows, then the bevel bands and lines), in the normal,
// cursor-on, key-down and disabled looks. The text is empty, so the caption adds no ink.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/surface.h"
#include "parts/core/construction_sprite.h"
#include "parts/core/construction_surface_maker.h"
#include "parts/core/ll_parts.h"
#include "parts/core/projection.h"
#include "parts/core/tests/text_fixture.h"
#include "parts/gui/gui_button.h"
#include "tests/support/parts_world.h"

namespace {

struct CpuFrame {
  int32_t top, bottom, light, dark;  // offsets from the base grey
};

// The look of a raised, highlighted or pressed frame on a w x h surface, as opaque RGBA words.
std::vector<uint32_t> CpuLook(int32_t base, const CpuFrame& f, int32_t w, int32_t h) {
  auto grey = [](int32_t v) {
    const uint32_t c = uint32_t(std::clamp(v, 0, 255));
    return c << 24 | c << 16 | c << 8 | 0xFFu;
  };
  std::vector<uint32_t> px(size_t(w) * h);
  const int32_t top = base + f.top, delta = f.bottom - f.top;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) px[size_t(y) * w + x] = grey(top + y * delta / h);
  const uint32_t light = grey(base + f.light), dark = grey(base + f.dark);
  for (int32_t x = 0; x < w; ++x) {
    px[size_t(x)] = px[size_t(w) + x] = light;
    px[size_t(h - 2) * w + x] = px[size_t(h - 1) * w + x] = dark;
  }
  for (int32_t y = 2; y <= h - 2; ++y) px[size_t(y) * w] = light;
  for (int32_t y = 2; y <= h - 3; ++y) {
    px[size_t(y) * w + 1] = light;
    px[size_t(y) * w + w - 2] = dark;
  }
  for (int32_t y = 1; y <= h - 3; ++y) px[size_t(y) * w + w - 1] = dark;
  return px;
}

uint32_t FramePixel(ISurface* s, int32_t x, int32_t y) {
  const uint8_t* p = s->GetPixelAddress(x, y);
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | 0xFFu;
}

TEST(ButtonFaceRender, DefaultLookReadsBackAsTheCpuLook) {
  testsupport::PartsWorld world;
  ASSERT_TRUE(world.StartSprites());
  ASSERT_TRUE(world.StartText());
  partsengine::CConstructionSurfaceMaker maker;
  struct Case {
    const char* name;
    bool enabled;
    uint32_t state;
    CpuFrame frame;
  };
  const Case cases[] = {
      {"normal", true, 1, {10, -10, 40, -90}},
      {"cursor on", true, 2, {40, 20, 40, -90}},
      {"key down", true, 3, {0, -20, -50, 40}},
      {"disabled", false, 2, {40, 30, 30, 40}},  // the second pair covers the grey one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    partsengine::CGUIButtonModel model;
    model.enabled = c.enabled;
    const auto face = common::AdoptRef(new partsengine::CLLParts(1, nullptr, nullptr, &maker));
    partsengine::BuildButtonFaceLooks(model, *face.get(), partsengine::MeasureCharWithTextService);
    auto* sprite = face->GetSpriteAs<partsengine::CConstructionSprite>(c.state);
    ASSERT_NE(sprite, nullptr);
    ASSERT_EQ(sprite->GetWidth(), 200);

    partsengine::PartValues values;
    values.posX = 30;
    values.posY = 40;
    values.textureFiltering = 0;
    const partsengine::CPartsProjection root(testsupport::kPartsScreenWidth,
                                             testsupport::kPartsScreenHeight);
    sprite->Draw(partsengine::CPartsProjection::MakeChild(root, values));
    sprite->QueuePrepare();
    const auto frame = common::AdoptRef(world.CaptureFrame());
    ASSERT_NE(frame, nullptr);
    const std::vector<uint32_t> want = CpuLook(200, c.frame, 200, 30);
    int32_t mismatches = 0;
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 200; ++x)
        if (FramePixel(frame.get(), 30 + x, 40 + y) != want[size_t(y) * 200 + x] &&
            ++mismatches < 5)
          ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex
                        << FramePixel(frame.get(), 30 + x, 40 + y) << " want "
                        << want[size_t(y) * 200 + x];
    EXPECT_EQ(mismatches, 0);
  }
}

}  // namespace

namespace {

// The caption measured by the text service (font pack glyphs of known widths) is placed by the
// text position and inks only its own box; in state 3 the box moves one pixel right and down.
TEST(ButtonFaceText, MeasuredCaptionInksOnlyItsBox) {
  testsupport::PartsWorld world;
  const std::vector<uint8_t> pack = texttest::TextTestPack();
  world.dir().WriteFile("codeFont.fnl", std::string(pack.begin(), pack.end()));
  ASSERT_TRUE(world.StartText());
  partsengine::CConstructionSurfaceMaker maker;
  partsengine::CGUIButtonModel model;
  model.text = "ab";  // 4 + 6 pixels wide, 8 high
  model.font = texttest::PackFont(0, 0, 0);
  const auto face = common::AdoptRef(new partsengine::CLLParts(1, nullptr, nullptr, &maker));
  partsengine::BuildButtonFaceLooks(model, *face.get(), partsengine::MeasureCharWithTextService);
  // fx = 200 - 10 - 6 = 184, fy = 30 - 8 - 6 = 16: the centre is (95, 11).
  for (uint32_t state : {1u, 3u}) {
    SCOPED_TRACE(state);
    const int32_t x0 = state == 3 ? 96 : 95, y0 = state == 3 ? 12 : 11;
    auto* sprite = face->GetSpriteAs<partsengine::CConstructionSprite>(state);
    const auto& steps = sprite->GetProcessList();
    ASSERT_GT(steps.GetCount(), 1u);
    const auto& text = steps.Get(steps.GetCount() - 1);
    EXPECT_EQ(text.command, partsengine::kConstructTextDraw);
    EXPECT_EQ(text.destRect.x, x0);
    EXPECT_EQ(text.destRect.y, y0);
    ISurface* built = sprite->holder().PeekSurface();
    ASSERT_NE(built, nullptr);
    int32_t inked = 0;
    for (int32_t y = 0; y < 30; ++y) {
      for (int32_t x = 0; x < 200; ++x) {
        // Black text blended over the face: near black; the face itself is never below 110.
        if ((FramePixel(built, x, y) >> 24) >= 32) continue;
        ++inked;
        EXPECT_TRUE(x >= x0 && x < x0 + 10 && y >= y0 && y < y0 + 8) << x << "," << y;
      }
    }
    EXPECT_GT(inked, 0);
  }
}

}  // namespace
