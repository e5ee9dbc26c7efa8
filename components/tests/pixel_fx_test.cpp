// PixelFx over small hand-laid surfaces: each operation gives the bytes its formula gives, the
// masked wipe passes pixels from S1 through the soft band to S2 without rewriting finished ones,
// and blocks of no width or height do nothing.
#include <gtest/gtest.h>

#include <random>

#include "components/pixelfx/pixelfx_interfaces.h"
#include "tests/support/component_surfaces.h"
#include "tests/support/pixel_reference.h"

namespace {

using canvasmakerdll::ICanvasMaker;
using canvasmakerdll::ISurface;
using pixelfx::IPixelFx;
using testsupport::CopyOut;
using testsupport::MulRef;
using testsupport::Picture;
using testsupport::SurfacePtr;

class PixelFxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(canvas_.loaded());
    ASSERT_TRUE(fx_.loaded());
    maker_ = canvas_.Get<ICanvasMaker>(canvasmakerdll::kCanvasMakerId);
    ops_ = fx_.Get<IPixelFx>(pixelfx::kPixelFxId);
    ASSERT_NE(ops_, nullptr);
  }
  // A surface of w × 1 pixels whose bytes (and alphas, when given) are laid down as written.
  SurfacePtr Row(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& alpha = {}) {
    const int32_t w = int32_t(bytes.size() / 3);
    SurfacePtr s(maker_->CreateSurface(w, 1, 24));
    std::memcpy(s->GetPixelAddress(0, 0), bytes.data(), bytes.size());
    std::memset(s->GetAlphaAddress(0, 0), 0, size_t(w));
    if (!alpha.empty()) std::memcpy(s->GetAlphaAddress(0, 0), alpha.data(), alpha.size());
    return s;
  }
  static std::vector<uint8_t> Bytes(ISurface* s) { return testsupport::PixelBytes(s); }

  testsupport::LoadedComponent canvas_{"CanvasMaker"};
  testsupport::LoadedComponent fx_{"PixelFx"};
  ICanvasMaker* maker_ = nullptr;
  IPixelFx* ops_ = nullptr;
};

TEST_F(PixelFxTest, CrossFadeAndScreenMixGiveTheirFormulasBytes) {
  SurfacePtr s1 = Row({200, 0, 255, 10, 20, 30}), s2 = Row({100, 255, 0, 40, 50, 60});
  SurfacePtr d = Row({7, 7, 7, 7, 7, 7});
  ops_->CrossFade(d.get(), 0, 0, s1.get(), 0, 0, s2.get(), 0, 0, 2, 1, 0);
  EXPECT_EQ(Bytes(d.get()), Bytes(s1.get()));
  ops_->CrossFade(d.get(), 0, 0, s1.get(), 0, 0, s2.get(), 0, 0, 2, 1, 255);
  EXPECT_EQ(Bytes(d.get()), Bytes(s2.get()));
  // mul[128][100] + mul[127][200] = 50 + 99; mul[128][255] + mul[127][0] = 128; …
  ops_->CrossFade(d.get(), 0, 0, s1.get(), 0, 0, s2.get(), 0, 0, 2, 1, 128);
  EXPECT_EQ(Bytes(d.get()), (std::vector<uint8_t>{149, 128, 127, 24, 34, 44}));
  // The output goes to D alone, from sources at their own places.
  SurfacePtr wide = Row({0, 0, 0, 100, 255, 0, 40, 50, 60});
  ops_->CrossFade(d.get(), 1, 0, s1.get(), 0, 0, wide.get(), 1, 0, 1, 1, 255);
  EXPECT_EQ(Bytes(d.get()), (std::vector<uint8_t>{149, 128, 127, 100, 255, 0}));
  EXPECT_EQ(Bytes(s1.get()), (std::vector<uint8_t>{200, 0, 255, 10, 20, 30}));

  // screen[a][b] = 255 − mul[255 − a][255 − b]: screen[0][x] = x, screen[255][x] = 255.
  ops_->ScreenMix(d.get(), 0, 0, s1.get(), 0, 0, s2.get(), 0, 0, 2, 1);
  EXPECT_EQ(Bytes(d.get()),
            (std::vector<uint8_t>{uint8_t(255 - MulRef(55, 155)), 255, 255,
                                  uint8_t(255 - MulRef(245, 215)), uint8_t(255 - MulRef(235, 205)),
                                  uint8_t(255 - MulRef(225, 195))}));
}

TEST_F(PixelFxTest, WipeStepPassesPixelsAlongTheMaskThroughASoftBand) {
  // Mask values 0 to 39 along one row; S1 all 0, S2 all 255, D filled with S1.
  const int32_t w = 40;
  SurfacePtr s1(maker_->CreateSurface(w, 1, 24)), s2(maker_->CreateSurface(w, 1, 24));
  SurfacePtr d(maker_->CreateSurface(w, 1, 24)), m(maker_->CreateAlphaSurface(w, 1));
  std::memset(s1->GetPixelAddress(0, 0), 0, w * 3);
  std::memset(s2->GetPixelAddress(0, 0), 255, w * 3);
  for (int32_t x = 0; x < w; ++x) m->GetAlphaAddress(0, 0)[x] = uint8_t(x);
  auto step = [&](int32_t threshold) {
    ops_->WipeStep(d.get(), 0, 0, s1.get(), 0, 0, s2.get(), 0, 0, w, 1, m.get(), 0, 0, threshold);
  };

  // Threshold 0: mask 0 takes S2 fully (weight 255), 1 to 15 weights 239 down to 15, the rest
  // stays.
  ops_->BeginWipe();
  std::memset(d->GetPixelAddress(0, 0), 0, w * 3);
  step(0);
  for (int32_t x = 0; x < w; ++x) {
    const int expected = x < 16 ? MulRef(255 - 16 * x, 255) : 0;
    EXPECT_EQ(d->GetPixelAddress(x, 0)[1], expected) << x;
  }

  // 100 then 120 (here 10 then 20): in the second step pixels below 10 are not written, 10 to 19
  // become S2 and 20 to 35 are blended.
  ops_->BeginWipe();
  std::memset(d->GetPixelAddress(0, 0), 0, w * 3);
  step(10);
  for (int32_t x = 0; x < 10; ++x) d->GetPixelAddress(x, 0)[0] = 9;  // a mark the next step keeps
  step(20);
  for (int32_t x = 0; x < w; ++x) {
    SCOPED_TRACE(x);
    const uint8_t* p = d->GetPixelAddress(x, 0);
    if (x < 10) {
      EXPECT_EQ(p[0], 9);
      EXPECT_EQ(p[1], 255);
    } else if (x < 20) {
      EXPECT_EQ(p[0], 255);
    } else if (x < 36) {
      EXPECT_EQ(p[0], MulRef(testsupport::EdgeWeightRef(36 - x), 255));
    } else {
      EXPECT_EQ(p[0], 0);
    }
  }

  // A new wipe starts again from 0: the marked pixels are S2 again after its first step.
  ops_->BeginWipe();
  step(10);
  for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(d->GetPixelAddress(x, 0)[0], 255) << x;
}

TEST_F(PixelFxTest, BrightenThroughMaskAndAddColourSaturate) {
  SurfacePtr s = Row({10, 100, 250, 0, 128, 255});
  SurfacePtr d = Row({1, 1, 1, 1, 1, 1});
  SurfacePtr m = Row({0, 0, 0, 0, 0, 0}, {255, 64});
  // Rate 0 copies S unchanged.
  ops_->BrightenThroughMask(d.get(), 0, 0, s.get(), 0, 0, 2, 1, m.get(), 0, 0, 0);
  EXPECT_EQ(Bytes(d.get()), Bytes(s.get()));
  // k = mul[200][mask]: 200 for mask 255, mul[200][64] = 50 for 64.
  ops_->BrightenThroughMask(d.get(), 0, 0, s.get(), 0, 0, 2, 1, m.get(), 0, 0, 200);
  EXPECT_EQ(Bytes(d.get()), (std::vector<uint8_t>{210, 255, 255, 50, 178, 255}));

  // (255, 0, 0) turns every red byte to 255 and leaves green and blue.
  ops_->AddColour(d.get(), 0, 0, s.get(), 0, 0, 2, 1, 255, 0, 0);
  EXPECT_EQ(Bytes(d.get()), (std::vector<uint8_t>{10, 100, 255, 0, 128, 255}));
  ops_->AddColour(d.get(), 0, 0, s.get(), 0, 0, 2, 1, 1, 2, 3);
  EXPECT_EQ(Bytes(d.get()), (std::vector<uint8_t>{13, 102, 251, 3, 130, 255}));
}

TEST_F(PixelFxTest, BlocksOfNoWidthOrHeightDoNothing) {
  std::mt19937 random(5);
  SurfacePtr d = testsupport::RandomSurface(maker_, 4, 3, 24, random);
  SurfacePtr s1 = testsupport::RandomSurface(maker_, 4, 3, 24, random);
  SurfacePtr s2 = testsupport::RandomSurface(maker_, 4, 3, 24, random);
  const Picture before = CopyOut(d.get());
  ops_->BeginWipe();
  for (const auto& [w, h] :
       std::vector<std::pair<int32_t, int32_t>>{{0, 3}, {4, 0}, {-1, 3}, {4, -7}, {0, 0}}) {
    SCOPED_TRACE(::testing::Message() << w << "x" << h);
    ISurface *dd = d.get(), *a = s1.get(), *b = s2.get();
    ops_->CrossFade(dd, 0, 0, a, 0, 0, b, 0, 0, w, h, 100);
    ops_->ScreenMix(dd, 0, 0, a, 0, 0, b, 0, 0, w, h);
    ops_->WipeStep(dd, 0, 0, a, 0, 0, b, 0, 0, w, h, b, 0, 0, 200);
    ops_->BrightenThroughMask(dd, 0, 0, a, 0, 0, w, h, b, 0, 0, 100);
    ops_->AddColour(dd, 0, 0, a, 0, 0, w, h, 1, 2, 3);
    EXPECT_TRUE(CopyOut(d.get()) == before);
  }
}

TEST_F(PixelFxTest, CrossFadeAndScreenMixEqualTheFormulasOverBlocksOfEverySize) {
  std::mt19937 random(11);
  const struct {
    int32_t w, h, x1, x2, xd;
  } blocks[] = {
      {1, 1, 0, 0, 0}, {5, 2, 1, 2, 3}, {6, 1, 0, 1, 0}, {11, 3, 2, 0, 1}, {37, 2, 3, 1, 2},
      // Rows of 48, 63 and 96 bytes: two 16-byte blocks at a time, then one, then single bytes.
      {16, 2, 1, 0, 2}, {21, 3, 0, 3, 1}, {32, 1, 2, 1, 0}};
  for (const auto& b : blocks) {
    for (int32_t rate : {0, 1, 2, 127, 128, 200, 254, 255}) {
      SCOPED_TRACE(::testing::Message() << b.w << "x" << b.h << " rate " << rate);
      SurfacePtr s1 = testsupport::RandomSurface(maker_, b.w + b.x1, b.h, 24, random);
      SurfacePtr s2 = testsupport::RandomSurface(maker_, b.w + b.x2, b.h, 24, random);
      SurfacePtr d = testsupport::RandomSurface(maker_, b.w + b.xd + 1, b.h, 24, random);
      Picture p1 = CopyOut(s1.get()), p2 = CopyOut(s2.get());
      Picture fade = CopyOut(d.get()), screen = fade;
      for (int32_t y = 0; y < b.h; ++y) {
        for (int32_t x = 0; x < b.w; ++x) {
          for (int c = 0; c < 3; ++c) {
            const int v1 = p1.P(b.x1 + x, y)[c], v2 = p2.P(b.x2 + x, y)[c];
            fade.P(b.xd + x, y)[c] = uint8_t(MulRef(rate, v2) + MulRef(255 - rate, v1));
            screen.P(b.xd + x, y)[c] = uint8_t(testsupport::ScreenRef(v1, v2));
          }
        }
      }
      ops_->CrossFade(d.get(), b.xd, 0, s1.get(), b.x1, 0, s2.get(), b.x2, 0, b.w, b.h, rate);
      Picture got = CopyOut(d.get());
      ASSERT_TRUE(got == fade) << testsupport::FirstDifference(got, fade);
      ops_->ScreenMix(d.get(), b.xd, 0, s1.get(), b.x1, 0, s2.get(), b.x2, 0, b.w, b.h);
      got = CopyOut(d.get());
      ASSERT_TRUE(got == screen) << testsupport::FirstDifference(got, screen);
    }
  }
  // Every pair of bytes at every rate: the cross-fade's arithmetic is the table's exactly.
  SurfacePtr s1(maker_->CreateSurfaceWithoutAlpha(256 * 256 / 3 + 1, 1, 24));
  SurfacePtr s2(maker_->CreateSurfaceWithoutAlpha(256 * 256 / 3 + 1, 1, 24));
  SurfacePtr d(maker_->CreateSurfaceWithoutAlpha(256 * 256 / 3 + 1, 1, 24));
  for (int32_t i = 0; i < 65536; ++i) {
    s1->GetPixelAddress(0, 0)[i] = uint8_t(i >> 8);
    s2->GetPixelAddress(0, 0)[i] = uint8_t(i);
  }
  for (int32_t rate = 0; rate < 256; ++rate) {
    ops_->CrossFade(d.get(), 0, 0, s1.get(), 0, 0, s2.get(), 0, 0, 256 * 256 / 3 + 1, 1, rate);
    const uint8_t* out = d->GetPixelAddress(0, 0);
    for (int32_t i = 0; i < 65536; ++i) {
      ASSERT_EQ(out[i], MulRef(rate, i & 255) + MulRef(255 - rate, i >> 8))
          << "rate " << rate << " at " << i;
    }
  }
}

}  // namespace
