// Background pictures of a 3D layer part set by script (headless GL, read back): the picture a
// script names shows pixel for pixel at the place the script gives, behind the model, moves
// when the script moves it, and hiding it leaves the cleared background.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine3d/core/app.h"
#include "foundation/common.h"
#include "foundation/ref.h"
#include "foundation/surface.h"
#include "tests/support/engine_screen.h"
#include "tests/support/picture_bytes.h"
#include "tests/support/tesk_harness.h"

namespace {

using enginescreen::kModelRGBA;
using enginescreen::Pixel;
using enginescreen::Screen;
using enginescreen::SettledFrame;
using testsupport::PartsArg;
using testsupport::TeskHarness;

constexpr int32_t kPictureSize = 32;

// Every pixel of the picture differs from its neighbours; the RGBA the read-back shows.
uint32_t PictureAt(int32_t x, int32_t y) {
  return uint32_t(8 * x + 3) << 24 | uint32_t(8 * y + 5) << 16 |
         uint32_t((x * 7 + y * 11) & 0xFF) << 8 | 0xFFu;
}

std::string PictureBmp() {
  testsupport::BmpDesc desc;
  desc.width = kPictureSize;
  desc.height = kPictureSize;
  desc.depth = 24;
  for (int32_t y = kPictureSize - 1; y >= 0; --y) {  // bottom row first
    for (int32_t x = 0; x < kPictureSize; ++x) {
      const uint32_t p = PictureAt(x, y);
      desc.pixels.push_back(uint8_t(p >> 8));   // blue
      desc.pixels.push_back(uint8_t(p >> 16));  // green
      desc.pixels.push_back(uint8_t(p >> 24));  // red
    }
  }
  const std::vector<uint8_t> bytes = testsupport::BmpFile(desc);
  return std::string(bytes.begin(), bytes.end());
}

// The plate of half side 0.25 at (0, 0, 20) covers the model's colour; the picture's top left at
// (px, py) when shown, its pixel (x - px, y - py) wherever the plate is not; the cleared black
// elsewhere. Pixels within 2 of the plate's edges are not judged.
void ExpectFrame(ISurface* frame, bool shown, int32_t px, int32_t py) {
  const Screen s(20.0f);
  const int32_t left = s.X(-0.25), right = s.X(0.25), top = s.Y(0.25), bottom = s.Y(-0.25);
  ASSERT_GT(right - left, 8);
  ASSERT_GT(bottom - top, 8);
  for (int32_t y = 0; y < frame->GetHeight(); ++y) {
    for (int32_t x = 0; x < frame->GetWidth(); ++x) {
      const bool inside = x >= left + 2 && x < right - 2 && y >= top + 2 && y < bottom - 2;
      const bool outside = x < left - 2 || x >= right + 2 || y < top - 2 || y >= bottom + 2;
      if (inside) {
        ASSERT_EQ(Pixel(frame, x, y), kModelRGBA) << x << "," << y;
      } else if (outside) {
        const bool onPicture =
            shown && x >= px && x < px + kPictureSize && y >= py && y < py + kPictureSize;
        ASSERT_EQ(Pixel(frame, x, y), onPicture ? PictureAt(x - px, y - py) : 0x000000FFu)
            << x << "," << y;
      }
    }
  }
}

// The picture "bg" lies in the 3D archive beside the model. The script makes the part, places
// the plate, names the picture for entry 0 and puts it at (376, 276), so that the plate covers
// its lower right; then it moves it to (100, 50) clear of the plate; then hides it.
// The game screen is once as large as the engine's default viewport (800 x 600 at the top left)
// and once larger than it: the picture's pixels are screen pixels either way.
class BackCGOnScreen : public testing::TestWithParam<std::pair<int32_t, int32_t>> {};

TEST_P(BackCGOnScreen, AScriptNamedPictureShowsBehindTheModelWhereTheScriptPutsIt) {
  TeskHarness h;
  h.world().host().screenWidth = GetParam().first;
  h.world().host().screenHeight = GetParam().second;
  enginescreen::WriteArchive(h, 0.25f, 0.25f, {{"bg.bmp", PictureBmp()}});
  ASSERT_TRUE(h.Start());
  testsupport::PartsScript s;
  testsupport::DeclareTeskEngine(s);
  enginescreen::PlacePlate(s, 0.0f, 0.0f, 20.0f)
      .StoreFrom("TeskEngine", "named", 276,
                 {PartsArg::Value("engine"), 0, PartsArg::Text("bg")})
      .StoreFrom("TeskEngine", "put", 279, {PartsArg::Value("engine"), 0, 376.0f, 276.0f});
  ASSERT_TRUE(h.parts().Run(s));
  for (const char* answer : {"made", "drawn", "typed", "loaded", "placed", "named", "put"}) {
    EXPECT_EQ(h.parts().vm().Int(answer), 1) << answer;
  }
  const int32_t engine = h.parts().vm().Int("engine");
  ASSERT_EQ(engine, 0);
  h.app().GetEngine(engine)->model.textureFilter = 0;
  const auto gameFrame = [&h] {
    // The game's frame: the controllers' update queues the parts' sprites.
    testsupport::PartsScript frameStep;
    frameStep.Call(12, {16, 0, 0});
    ASSERT_TRUE(h.parts().Run(frameStep));
  };
  const auto settled = [&] {
    return common::Ref<ISurface>::Adopt(SettledFrame(h, engine, gameFrame));
  };
  const auto step = [&h](int32_t function, std::vector<PartsArg> args) {
    testsupport::PartsScript call;
    testsupport::DeclareTeskEngine(call);
    call.StoreFrom("TeskEngine", "answer", function, std::move(args));
    ASSERT_TRUE(h.parts().Run(call));
    EXPECT_EQ(h.parts().vm().Int("answer"), 1) << function;
  };
  {
    const common::Ref<ISurface> frame = settled();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->GetWidth(), GetParam().first);
    ASSERT_EQ(frame->GetHeight(), GetParam().second);
    ExpectFrame(frame.get(), true, 376, 276);
  }
  step(279, {0, 0, 100.0f, 50.0f});
  {
    const common::Ref<ISurface> frame = settled();
    ASSERT_NE(frame, nullptr);
    ExpectFrame(frame.get(), true, 100, 50);
  }
  step(282, {0, 0, 0});
  {
    const common::Ref<ISurface> frame = settled();
    ASSERT_NE(frame, nullptr);
    ExpectFrame(frame.get(), false, 0, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(ScreenSizes, BackCGOnScreen,
                         testing::Values(std::pair<int32_t, int32_t>{800, 600},
                                         std::pair<int32_t, int32_t>{1024, 768}));

}  // namespace
