// Surface textures on the renderer (headless on Mesa): a surface's texture drawn as a quad reads
// back pixel-exact with nearest sampling; the throttled mode makes one texture per call in the
// order surfaces came, and "all ready" turns true with the last; sharing, lists and idle release.
#include "engine3d/core/resources/surface_texture.h"

#include <gtest/gtest.h>

#include "render/tests/render_fixture.h"

namespace {

using teskengine::CSurfaceTexture;
using teskengine::CSurfaceTextureList;
using teskengine::CSurfaceTextureManager;

class SurfaceTextures : public rendertest::RenderTest {};

// Opaque, every pixel its own colour.
rendertest::SurfacePtr Opaque(int32_t w, int32_t h, uint8_t tag) {
  rendertest::SurfacePtr s = rendertest::MakeSurface(w, h);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      s->Set(x, y,
             uint32_t(x * 30 + 5) << 24 | uint32_t(y * 30 + 7) << 16 | uint32_t(tag) << 8 | 0xFF);
    }
  }
  return s;
}

TEST_F(SurfaceTextures, ADrawnSurfaceTextureReadsBackPixelExact) {
  Start(16, 16, 16, 16);
  if (HasFatalFailure()) return;
  const rendertest::SurfacePtr picture = Opaque(8, 8, 99);
  CSurfaceTextureManager manager;
  auto texture = common::AdoptRef(manager.Get(picture.get()));
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetTexture(), nullptr);
  EXPECT_FALSE(manager.AreAllReady());
  ASSERT_TRUE(manager.CreateTextures(engine_, false));
  ASSERT_TRUE(manager.AreAllReady());
  ASSERT_TRUE(texture->IsReady());
  EXPECT_EQ(texture->GetTexture()->GetWidth(), 8);

  const rendertest::SurfacePtr frame = rendertest::FrameDrawnBy(
      engine_,
      [&] {
        return engine_->ClearColor(0xFF000000u) &&
               rendertest::DrawQuad(engine_, texture->GetTexture(),
                                    rendertest::MakeQuad(4, 2, 8, 8, 1, 1), kFilterPoint);
      },
      16, 16);
  ASSERT_NE(frame, nullptr);
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 16; ++x) {
      const bool inside = x >= 4 && x < 12 && y >= 2 && y < 10;
      const uint32_t expected = inside ? picture->Get(x - 4, y - 2) : 0x000000FFu;
      ASSERT_EQ(frame->Get(x, y) >> 8, expected >> 8) << x << "," << y;
    }
  }
}

TEST_F(SurfaceTextures, ThrottledCreationMakesOnePerCallInTheOrderSurfacesCame) {
  Start(8, 8, 8, 8);
  if (HasFatalFailure()) return;
  const rendertest::SurfacePtr a = Opaque(2, 2, 1), b = Opaque(4, 2, 2), c = Opaque(2, 4, 3);
  CSurfaceTextureManager manager;
  EXPECT_TRUE(manager.AreAllReady());  // empty
  auto tc = common::AdoptRef(manager.Get(c.get()));
  auto ta = common::AdoptRef(manager.Get(a.get()));
  auto tb = common::AdoptRef(manager.Get(b.get()));
  auto again = common::AdoptRef(manager.Get(a.get()));
  EXPECT_EQ(again, ta);
  EXPECT_EQ(manager.GetCount(), 3u);
  CSurfaceTextureList list;
  list.Resize(3);
  list.Set(0, ta.get());
  list.Set(2, tb.get());
  EXPECT_FALSE(list.AreAllReady());

  const std::vector<CSurfaceTexture*> order = {tc.get(), ta.get(), tb.get()};
  for (size_t call = 0; call < 3; ++call) {
    EXPECT_FALSE(manager.AreAllReady()) << call;
    ASSERT_TRUE(manager.CreateTextures(engine_, true));
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(order[i]->IsReady(), i <= call) << call << " " << i;
  }
  EXPECT_TRUE(manager.AreAllReady());
  EXPECT_TRUE(list.AreAllReady());  // its empty entry does not count
  ITexture* made = ta->GetTexture();
  ASSERT_TRUE(manager.CreateTextures(engine_, true));  // nothing left to make
  EXPECT_EQ(ta->GetTexture(), made);

  // Idle entries (held by the map alone) go; the list still holds a and b.
  tc.reset();
  ta.reset();
  tb.reset();
  again.reset();
  manager.ReleaseIdle();
  EXPECT_EQ(manager.GetCount(), 2u);
  list.Resize(0);
  manager.ReleaseIdle();
  EXPECT_EQ(manager.GetCount(), 0u);
}

TEST(SurfaceTextureManager, WithoutARendererNothingIsMade) {
  const rendertest::SurfacePtr a = Opaque(2, 2, 1);
  CSurfaceTextureManager manager;
  EXPECT_EQ(manager.Get(nullptr), nullptr);
  auto texture = common::AdoptRef(manager.Get(a.get()));
  EXPECT_FALSE(manager.CreateTextures(nullptr, false));
  EXPECT_FALSE(manager.AreAllReady());
  manager.Clear();
  EXPECT_TRUE(manager.AreAllReady());
  EXPECT_EQ(a->RefCount(), 1);
}

}  // namespace
