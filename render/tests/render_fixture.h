// What the renderer tests share: a plain surface, a hidden GL window with a renderer on it, and a
// plug-in that draws a surface as a transformed quad.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/window.h"
#include "render/graph_engine_gl.h"

namespace rendertest {

// A 32-bit surface with a padded pitch (to catch code that assumes width * 4).
class TestSurface final : public common::RefCounted<ISurface> {
 public:
  TestSurface(int32_t width, int32_t height)
      : width_(width),
        height_(height),
        pitch_(width * 4 + 12),
        memory_(size_t(pitch_) * size_t(height), 0xCD) {}
  uint8_t* GetPixelAddress(int32_t x, int32_t y) override {
    return memory_.data() + size_t(y) * size_t(pitch_) + size_t(x) * 4;
  }
  uint8_t* GetAlphaAddress(int32_t, int32_t) override { return nullptr; }
  int32_t GetWidth() override { return width_; }
  int32_t GetHeight() override { return height_; }
  int32_t GetBitsPerPixel() override { return 32; }
  int32_t GetPitch() override { return pitch_; }
  int32_t GetAlphaPitch() override { return 0; }
  bool HasPixel() override { return true; }
  bool HasAlpha() override { return true; }

  void Set(int32_t x, int32_t y, uint32_t rgba) {
    uint8_t* p = GetPixelAddress(x, y);
    p[0] = uint8_t(rgba >> 24);
    p[1] = uint8_t(rgba >> 16);
    p[2] = uint8_t(rgba >> 8);
    p[3] = uint8_t(rgba);
  }
  uint32_t Get(int32_t x, int32_t y) {
    const uint8_t* p = GetPixelAddress(x, y);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  }
  void Fill(uint32_t rgba) {
    for (int32_t y = 0; y < height_; ++y)
      for (int32_t x = 0; x < width_; ++x) Set(x, y, rgba);
  }

 private:
  int32_t width_, height_, pitch_;
  std::vector<uint8_t> memory_;
};

using SurfacePtr = common::Ref<TestSurface>;
inline SurfacePtr MakeSurface(int32_t w, int32_t h) {
  return SurfacePtr::Adopt(new TestSurface(w, h));
}

// A picture with a distinct colour in each corner and every pixel different from its neighbours,
// so that flips, shifts and off-by-one rows show.
SurfacePtr MakePicture(int32_t w, int32_t h);

// A transformed-sprite quad: x, y, z = 0.5, rhw = 1, colour, u, v; strip order top-left,
// top-right, bottom-left, bottom-right.
struct QuadVertex {
  float x, y, z, rhw;
  uint8_t color[4];
  float u, v;
};
static_assert(sizeof(QuadVertex) == 28);
inline constexpr uint32_t kQuadKinds[3] = {kElementPosition4, kElementColor0, kElementTexCoord0};
std::vector<QuadVertex> MakeQuad(float x, float y, float w, float h, float u1, float v1,
                                 uint32_t rgba = 0xFFFFFFFF);

// Draws the vertices (kinds 0, 4, 6) as a strip with the given texture at stage 0.
bool DrawQuad(IGraphEngine* engine, ITexture* texture, const std::vector<QuadVertex>& quad,
              int32_t filter = kFilterPoint, bool backBufferSize = false);

// A hidden borderless window with a GL context and a renderer on it.
class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {}
  void TearDown() override;
  // Window of the back-buffer size, renderer of the view size; false when it could not start.
  void Start(int32_t viewWidth, int32_t viewHeight, int32_t backWidth, int32_t backHeight,
             IDXOption* options = nullptr);

  platform::HWND window_ = nullptr;
  graphengined3d11::CGraphEngine* engine_ = nullptr;
  // The renderer's debug mode (set before Start).
  bool debugMode_ = false;
};

// A plug-in that runs a function as its Draw.
class FunctionPlugin final : public common::RefCounted<IDXPlugin> {
 public:
  explicit FunctionPlugin(std::function<bool()> draw) : draw_(std::move(draw)) {}
  bool Prepare() override {
    ++prepared;
    return prepare_result;
  }
  bool Draw() override { return draw_(); }
  bool Detach() override { return true; }
  bool IsDrawing() override { return drawing; }

  int prepared = 0;
  bool prepare_result = true;
  bool drawing = false;

 private:
  std::function<bool()> draw_;
};

// Runs the frame the way the host's presenter does; false when a step fails.
bool RunFrame(IGraphEngine* engine);

// One frame with `draw` as the only plug-in; the back buffer of width x height read back.
SurfacePtr FrameDrawnBy(graphengined3d11::CGraphEngine* engine, std::function<bool()> draw,
                        int32_t width, int32_t height);

// Fixed option answers.
class FixedOptions final : public IDXOption {
 public:
  FixedOptions(uint32_t antiAlias, uint32_t verticalSync) : values_{antiAlias, verticalSync} {}
  bool SetOption(uint32_t index, uint32_t value) override {
    if (index > 1) return false;
    values_[index] = value;
    return true;
  }
  bool GetOption(uint32_t index, uint32_t* value) override {
    if (index > 1) return false;
    *value = values_[index];
    return true;
  }

 private:
  uint32_t values_[2];
};

}  // namespace rendertest
