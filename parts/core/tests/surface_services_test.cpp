// The canvas maker and pixel-operation holders of the parts engine and the save-root path.
#include "parts/core/surface_services.h"

#include <gtest/gtest.h>

#include <climits>

#include "foundation/host_interfaces.h"
#include "foundation/surface.h"
#include "image/canvas_maker.h"
#include "image/graph.h"
#include "tests/support/parts_world.h"

namespace {

using partsengine::CCanvasMaker;
using partsengine::CGraph;

// The root is asked for anew on each call: once the host lists the path service as missing, the
// same world gives an empty string, not the root returned a moment before.
TEST(SurfaceServices, SaveRootComesFromThePathService) {
  testsupport::PartsWorld world;
  world.host().saveRoot = "Z:\\save\\";
  EXPECT_EQ(partsengine::GetSaveRootPath(), "Z:\\save\\");
  world.host().missing.push_back(IID_IDorvPath);
  EXPECT_EQ(partsengine::GetSaveRootPath(), "");
}

TEST(SurfaceServices, CanvasMakerKeepsFormatsAndRefusesSides) {
  testsupport::PartsWorld world;
  ASSERT_TRUE(world.StartSurfaces());
  const CCanvasMaker maker(canvasmaker::GetCanvasMaker());
  struct Case {
    const char* name;
    ISurface* (CCanvasMaker::*make)(int64_t, int64_t) const;
    bool colour, alpha;
  };
  const Case formats[] = {{"colour and alpha", &CCanvasMaker::CreateSurface, true, true},
                          {"colour only", &CCanvasMaker::CreatePixelSurface, true, false},
                          {"alpha only", &CCanvasMaker::CreateAlphaSurface, false, true}};
  for (const Case& c : formats) {
    const auto made = common::AdoptRef((maker.*c.make)(3, 2));
    ASSERT_NE(made, nullptr) << c.name;
    EXPECT_EQ(made->HasPixel(), c.colour) << c.name;
    EXPECT_EQ(made->HasAlpha(), c.alpha) << c.name;
    // The size differs from the model's 3 x 2, so a CreateLike that copied the model's width along
    // with its format would show up as 3, not 5.
    auto like = common::AdoptRef(maker.CreateLike(made.get(), 5, 4));
    ASSERT_NE(like, nullptr) << c.name;
    EXPECT_EQ(like->GetWidth(), 5) << c.name;
    EXPECT_EQ(like->HasPixel(), c.colour) << c.name;
    EXPECT_EQ(like->HasAlpha(), c.alpha) << c.name;
    like.reset();
    // Either side can cause the refusal: 0 is below the range and 16385 one above it. INT_MAX + 1
    // would turn negative if cut to 32 bits, and two INT_MIN sides have a positive product, 2^62,
    // so a check of the area alone would let them pass.
    for (const auto& [w, h] : {std::pair<int64_t, int64_t>{0, 1},
                               {1, 0},
                               {16385, 1},
                               {1, 16385},
                               {int64_t(INT_MAX) + 1, 1},
                               {INT_MIN, INT_MIN}}) {
      EXPECT_EQ((maker.*c.make)(w, h), nullptr) << c.name << " " << w << " x " << h;
      EXPECT_EQ(maker.CreateLike(made.get(), w, h), nullptr) << c.name << " " << w << " x " << h;
    }
  }
  // The limit itself is still accepted; a height of 1 keeps the surface small.
  auto edge = common::AdoptRef(maker.CreatePixelSurface(16384, 1));
  ASSERT_NE(edge, nullptr);
  edge.reset();

  // Without the global services the holders do nothing.
  const CCanvasMaker none(nullptr);
  EXPECT_EQ(none.CreateSurface(4, 4), nullptr);
  const CGraph noGraph(nullptr);
  const auto s = common::AdoptRef(maker.CreateSurface(2, 2));
  // There is no result to compare here; the calls just have to return with a null service behind
  // the holder.
  noGraph.MirrorLeftRight(s.get(), s.get(), 2, 2);
  noGraph.ResizeBilinear(s.get(), s.get(), 2, 2);
}

TEST(SurfaceServices, MirrorsTurnColourAndAlpha) {
  testsupport::PartsWorld world;
  ASSERT_TRUE(world.StartSurfaces());
  const CCanvasMaker maker(canvasmaker::GetCanvasMaker());
  const CGraph graph(graph::GetGraph());
  const auto src = common::AdoptRef(maker.CreateSurface(3, 2));
  for (int32_t y = 0; y < 2; ++y) {
    for (int32_t x = 0; x < 3; ++x) {
      // Each pixel carries its own position: column in byte 0, row in byte 1, and both in the
      // alpha, so that pixel (2, 1) has alpha 21.
      uint8_t* p = src->GetPixelAddress(x, y);
      p[0] = uint8_t(x);
      p[1] = uint8_t(y);
      p[2] = 7;
      p[3] = uint8_t(10 * x + y);
    }
  }
  const auto lr = common::AdoptRef(maker.CreateLike(src.get(), 3, 2));
  const auto tb = common::AdoptRef(maker.CreateLike(src.get(), 3, 2));
  graph.MirrorLeftRight(lr.get(), src.get(), 3, 2);
  graph.MirrorTopBottom(tb.get(), src.get(), 3, 2);
  for (int32_t y = 0; y < 2; ++y) {
    for (int32_t x = 0; x < 3; ++x) {
      // Column 0 of the left-right mirror comes from column 2, so at (0, 1) the alpha is 10 x 2 +
      // 1 = 21. The top-bottom mirror shows that same 21 at (2, 0).
      const uint8_t* a = lr->GetPixelAddress(x, y);
      EXPECT_EQ(a[0], 2 - x);
      EXPECT_EQ(a[3], 10 * (2 - x) + y);
      const uint8_t* b = tb->GetPixelAddress(x, y);
      EXPECT_EQ(b[1], 1 - y);
      EXPECT_EQ(b[3], 10 * x + (1 - y));
    }
  }
}

}  // namespace
