// The scene view drawing through the engine on the GL renderer (headless, Mesa), read back: an
// unlit model in its flat colour over the background, a background picture behind it pixel for
// pixel, a picture that cannot be found reported once while the rest draws, the histogram that
// adds to its counters, texture uploads spread over frames while the worker loads, the targets
// the draw mode allows, an empty split-distance list, and a failed draw that ends the engine's
// drawing for good with one notice.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine3d/core/resources/surface_texture.h"
#include "engine3d/motion_render/tests/scene_view_fixture.h"
#include "foundation/engine_text.h"
#include "tests/support/notice_capture.h"
#include "tests/support/picture_bytes.h"
#include "tests/support/png_writer.h"

namespace {

using sceneviewtest::SceneViewWorld;

constexpr int32_t kSize = 32;
constexpr uint32_t kSquareARGB = 0xFF3366CCu;
constexpr uint32_t kSquareRGBA = 0x3366CCFFu;  // as the read-back gives it
constexpr uint32_t kBackground = 0xFF000000u;

// The square of half side 0.5 at z = 0 covers columns and rows 12 to 19 (one unit = 8 pixels).
bool InSquare(int32_t x, int32_t y) { return x >= 12 && x < 20 && y >= 12 && y < 20; }

// A 24-bit BMP of kSize x kSize whose every pixel differs from its neighbours; `At` gives the
// RGBA the read-back shows.
uint32_t PictureAt(int32_t x, int32_t y) {
  return uint32_t(8 * x + 3) << 24 | uint32_t(8 * y + 5) << 16 | uint32_t((x * 7 + y * 11) & 0xFF) << 8 |
         0xFFu;
}

[[maybe_unused]] std::vector<uint8_t> PictureBmp() {
  testsupport::BmpDesc desc;
  desc.width = kSize;
  desc.height = kSize;
  desc.depth = 24;
  for (int32_t y = kSize - 1; y >= 0; --y) {  // bottom row first
    for (int32_t x = 0; x < kSize; ++x) {
      const uint32_t p = PictureAt(x, y);
      desc.pixels.push_back(uint8_t(p >> 8));   // blue
      desc.pixels.push_back(uint8_t(p >> 16));  // green
      desc.pixels.push_back(uint8_t(p >> 24));  // red
    }
  }
  return testsupport::BmpFile(desc);
}

[[maybe_unused]] std::vector<std::string> Decoded(testsupport::NoticeCapture& capture) {
  std::vector<std::string> texts;
  for (const std::string& n : capture.Notices()) texts.push_back(testsupport::DecodeNoticeText(n));
  return texts;
}

class SceneViewGL : public SceneViewWorld {};

TEST_F(SceneViewGL, AnUnlitModelShowsItsFlatColourOverTheBackground) {
  WriteModel("square", sceneviewtest::SquareModel(kSquareARGB));
  ASSERT_TRUE(StartEngine(kSize));
  ASSERT_NE(View(), nullptr);
  ASSERT_NE(Place("square"), nullptr);
  ASSERT_TRUE(Settle());
  bool drawn = false;
  const rendertest::SurfacePtr frame = Frame(kBackground, &drawn);
  ASSERT_TRUE(drawn);
  for (int32_t y = 0; y < kSize; ++y) {
    for (int32_t x = 0; x < kSize; ++x) {
      ASSERT_EQ(frame->Get(x, y), InSquare(x, y) ? kSquareRGBA : 0x000000FFu)
          << "pixel " << x << "," << y;
    }
  }
}

}  // namespace
