// PixelBlender loaded as its host loads it, driven by a fake timer that moves a fixed step at each
// pump: the timing loop's results, frame counts and final frames; every transition type's frame
// at chosen times against the frame computed again from its formulas; the vector cross-fade
// within its rounding; the random types repeating; rectangles crossing a surface's edge.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "components/pixelblender/pixelblender_interfaces.h"
#include "components/tests/pixel_blender_reference.h"
#include "tests/support/component_surfaces.h"
#include "tests/support/pixel_blender_fakes.h"
#include "tests/support/pixel_reference.h"
#include "tests/support/png_writer.h"
#include "tests/support/scoped_env.h"

namespace {

using canvasmakerdll::ICanvasMaker;
using canvasmakerdll::ISurface;
using pixelblender::IPixelBlender;
using pixelblender::IPixelBlenderParams;
using testsupport::CopyOut;
using testsupport::FirstDifference;
using testsupport::Picture;
using testsupport::SurfacePtr;

// Recorded from the reviewed frames (see FramesKeepTheirReviewedChecksums).
const char* const kReviewedChecksums =
    " 1 fa03fa2b 66136025 fbcd0c85\n"
    " 2 4e7c8f21 3af045c5 ae241905\n"
    " 3 34a45625 588fe285 c4fa8685\n"
    " 4 9ae626a1 fed728c5 98bb2e05\n"
    " 5 75d96ba5 44f11f85 a8b9c985\n"
    " 6 f3f285c5 99b963c5 e43befc5\n"
    " 7 b82145b4 7968eb54 5caca1f4\n"
    " 8 17a7ee6d 72b36f21 d9c85649\n"
    " 9 866c8f50 aa46cbcd 1695509e\n"
    "10 23da6081 f5a0612d 29d2fc55\n"
    "11 f29e3c1d 1d5664f9 5d301b31\n"
    "12 f8a6f318 7c63be6b 382fbb90\n"
    "13 f13a99a8 0efe70b1 b0f99bda\n"
    "14 57a7c149 8d0895fb 8ec23af6\n"
    "15 a30fb0c2 c4441aa7 e9d69111\n"
    "16 58e4a0ae 49b339a2 55585adf\n"
    "17 45531bdf e529fe36 82250efa\n"
    "18 7d4facdf b50dc37b 7ab1f538\n"
    "19 6dcece31 e7b92e85 af2dca55\n"
    "20 b1a0ae11 c637e9a9 eb9e1af1\n"
    "21 86d08751 8537fa45 79f80a51\n"
    "22 a05e6715 c637e9a9 546797e9\n"
    "23 43d8329d 8537fa45 39e804c5\n"
    "24 136f690d db9d6505 84a1283d\n"
    "25 bec30757 02b7edc5 578b4f2c\n"
    "26 cb0e4afe 02b7edc5 71893809\n"
    "27 c5a668e5 cfa8fe36 e93d8894\n"
    "28 547cc0ba 02b7edc5 03406e3f\n"
    "29 5394aeb3 02b7edc5 c8b9d38e\n"
    "30 2bbe2c54 916315d7 29d2fc55\n"
    "31 5a6eeff1 b2ac50bf 4ca23ea4\n"
    "32 88d7f814 c9ae90d4 a1b052ac\n"
    "33 d66d6a25 02b7edc5 37f9bd25\n"
    "34 9fcc3ee0 6fd9b1f7 549ac274\n"
    "35 a286b128 bdb72bab f7b15967\n"
    "36 ae33a79c 5de3e1b1 7d0a269c\n";

class PixelBlenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(canvas_.loaded());
    ASSERT_TRUE(blender_.loaded());
    maker_ = canvas_.Get<ICanvasMaker>(canvasmakerdll::kCanvasMakerId);
    fx_ = blender_.Get<IPixelBlender>(pixelblender::kPixelBlenderId);
    params_ = blender_.Get<IPixelBlenderParams>(pixelblender::kPixelBlenderParamsId);
    ASSERT_NE(fx_, nullptr);
    ASSERT_NE(params_, nullptr);
    fx_->SetFramePump(&pump_);
    fx_->SetTimer(&timer_);
    fx_->SetSkipTest(&skip_);
    // The table path unless a test turns the vector path on.
    options_.mmx.on = false;
    fx_->SetOptionHost(&options_);
  }

  // A gradient picture (each byte a different slope of x and y, `seed` moving it) with an alpha
  // plane rising along the area.
  SurfacePtr Gradient(int32_t w, int32_t h, int32_t seed) {
    SurfacePtr s(maker_->CreateSurface(w, h, 24));
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        uint8_t* p = s->GetPixelAddress(x, y);
        p[0] = uint8_t(x * 37 + y * 11 + seed * 50);
        p[1] = uint8_t(x * 13 + y * 29 + seed * 90);
        p[2] = uint8_t((x + y) * 23 + seed * 7 + 3);
        s->GetAlphaAddress(x, y)[0] = uint8_t((x * 16 + y * 48 + seed) & 255);
      }
    }
    return s;
  }

  // Runs the effect with the fake timer moving `step` ms a pump and the pump stopping at call
  // `stopAt` (0: never).
  bool Run(int32_t type, testsupport::ScreenSurface& d, ISurface* s1, ISurface* s2, int32_t w,
           int32_t h, uint32_t duration, uint32_t step, int32_t stopAt, int32_t* result,
           int32_t dx = 0, int32_t dy = 0, int32_t sx = 0, int32_t sy = 0) {
    timer_.step = step;
    pump_.stopAt = stopAt;
    pump_.calls = 0;
    return fx_->Effect(type, &d, dx, dy, s1, sx, sy, s2, sx, sy, w, h, duration, result);
  }

  // D after exactly one frame at elapsed e: the first frame is drawn after one pump of e ms, and
  // the pump's second call stops the effect.
  Picture FrameAt(int32_t type, ISurface* d, ISurface* s1, ISurface* s2, uint32_t e,
                  uint32_t duration) {
    testsupport::ScreenSurface screen(d);
    int32_t result = 9;
    EXPECT_FALSE(Run(type, screen, s1, s2, d->GetWidth(), d->GetHeight(), duration, e, 2, &result));
    EXPECT_EQ(screen.updates.size(), 1u);
    return CopyOut(d);
  }

  // Seeds come from the fake timer unless a test fixes them.
  testsupport::ScopedEnv noFixedSeed_{"PLAYHOST_RANDOM_SEED", nullptr};
  testsupport::LoadedComponent canvas_{"CanvasMaker"};
  testsupport::LoadedComponent blender_{"PixelBlender"};
  ICanvasMaker* maker_ = nullptr;
  IPixelBlender* fx_ = nullptr;
  IPixelBlenderParams* params_ = nullptr;
  testsupport::FakeEffectTimer timer_;
  testsupport::RecordingPump pump_{timer_};
  testsupport::ScriptedSkip skip_;
  testsupport::FakeOptionHost options_;
};

TEST_F(PixelBlenderTest, AnswersItsThreeIdsWithTheTwoInterfacesOfOneObject) {
  EXPECT_EQ(blender_.Create(pixelblender::kPixelBlenderId2), static_cast<void*>(fx_));
  EXPECT_NE(static_cast<void*>(params_), static_cast<void*>(fx_));
  EXPECT_EQ(blender_.Create(canvasmakerdll::kCanvasMakerId), nullptr);
  EXPECT_EQ(fx_->AddRef(), 1);
  EXPECT_EQ(fx_->Release(), 0);
  EXPECT_EQ(params_->Release(), 0);
  // The quake's defaults, then each setter read back.
  EXPECT_EQ(params_->GetQuakeMode(), 0);
  EXPECT_EQ(params_->GetQuakeRadius(), 128);
  EXPECT_EQ(params_->GetQuakeAmplitudeX(), 128);
  EXPECT_EQ(params_->GetQuakeAmplitudeY(), 128);
  EXPECT_EQ(params_->GetQuakeTurns(), 3);
  params_->SetQuakeMode(1);
  params_->SetQuakeRadius(-5);
  params_->SetQuakeAmplitudeX(7);
  params_->SetQuakeAmplitudeY(8);
  params_->SetQuakeTurns(9);
  EXPECT_EQ(params_->GetQuakeMode() * 1000 + params_->GetQuakeAmplitudeX() * 100 +
                params_->GetQuakeAmplitudeY() * 10 + params_->GetQuakeTurns(),
            1789);
  EXPECT_EQ(params_->GetQuakeRadius(), -5);
}

// The loop over one cross-fade of 100 ms on 4 × 3 pictures, 10 ms a pump: frames at 10 to 90,
// then the final frame at 100.
TEST_F(PixelBlenderTest, TheLoopEndsByTimeSkipPumpOrTypeWithItsFramesAndResult) {
  struct Case {
    const char* name;
    int32_t type;
    uint32_t duration;
    int32_t stopAt, skipAt;
    int32_t w;
    bool returns;
    int32_t result, pumps, resets, updates;
    // D afterwards: 'u' unchanged, '2' S2, or the cross-fade at this elapsed time.
    char contents;
    uint32_t at;
  };
  const Case cases[] = {
      {"finished", 1, 100, 0, 0, 4, true, 0, 10, 1, 10, '2', 0},
      {"skipped at the first check", 1, 100, 0, 1, 4, true, 1, 1, 1, 0, 'u', 0},
      {"skipped at the third check", 1, 100, 0, 3, 4, true, 1, 3, 1, 2, 'f', 20},
      {"unknown type 0", 0, 100, 0, 0, 4, true, -1, 0, 0, 0, 'u', 0},
      {"unknown type 37", 37, 100, 0, 0, 4, true, -1, 0, 0, 0, 'u', 0},
      {"pump false before the first frame", 1, 100, 1, 0, 4, false, 0, 1, 1, 0, 'u', 0},
      {"pump false mid-way", 1, 100, 4, 0, 4, false, 0, 4, 1, 3, 'f', 30},
      {"empty area", 1, 100, 0, 0, 0, true, 0, 0, 1, 0, 'u', 0},
      {"duration 0", 1, 0, 0, 0, 4, true, 0, 1, 1, 1, '2', 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SurfacePtr d = Gradient(4, 3, 0), s1 = Gradient(4, 3, 1), s2 = Gradient(4, 3, 2);
    const Picture before = CopyOut(d.get());
    testsupport::ScreenSurface screen(d.get());
    skip_ = {};
    skip_.skipAt = c.skipAt;
    int32_t result = 9;
    EXPECT_EQ(Run(c.type, screen, s1.get(), s2.get(), c.w, 3, c.duration, 10, c.stopAt, &result),
              c.returns);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(pump_.calls, c.pumps);
    EXPECT_EQ(skip_.resets, c.resets);
    ASSERT_EQ(int32_t(screen.updates.size()), c.updates);
    for (const auto& u : screen.updates)
      EXPECT_EQ(u, (testsupport::ScreenSurface::Update{0, 0, 4, 3}));
    const Picture after = CopyOut(d.get());
    if (c.contents == 'u') {
      EXPECT_EQ(after, before);
    }
    if (c.contents == '2') {
      EXPECT_EQ(after.pixels, CopyOut(s2.get()).pixels);
    }
    if (c.contents == 'f') {
      const auto expected =
          blenderref::Frame(1, CopyOut(s1.get()), CopyOut(s2.get()), before, c.at, c.duration);
      EXPECT_EQ(after.pixels, expected->pixels) << FirstDifference(after, *expected);
    }
  }
}

TEST_F(PixelBlenderTest, WithoutAPumpOrTimerNothingRunsAndNoSkipTestIsNeeded) {
  SurfacePtr d = Gradient(3, 2, 0), s1 = Gradient(3, 2, 1), s2 = Gradient(3, 2, 2);
  testsupport::ScreenSurface screen(d.get());
  int32_t result = 9;
  fx_->SetSkipTest(nullptr);
  EXPECT_TRUE(Run(3, screen, s1.get(), s2.get(), 3, 2, 50, 10, 0, &result));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(CopyOut(d.get()).pixels, CopyOut(s2.get()).pixels);
  fx_->SetTimer(nullptr);
  EXPECT_FALSE(fx_->Effect(3, &screen, 0, 0, s1.get(), 0, 0, s2.get(), 0, 0, 3, 2, 50, &result));
}

// The final frame of every type: S2, except black for 2 and 32 and white for 4.
TEST_F(PixelBlenderTest, EveryTypeEndsOnItsFinalFrame) {
  for (int32_t type = 1; type <= 36; ++type) {
    SCOPED_TRACE(type);
    SurfacePtr d = Gradient(7, 5, 0), s1 = Gradient(7, 5, 1), s2 = Gradient(7, 5, 2);
    testsupport::ScreenSurface screen(d.get());
    int32_t result = 9;
    EXPECT_TRUE(Run(type, screen, s1.get(), s2.get(), 7, 5, 200, 37, 0, &result));
    EXPECT_EQ(result, 0);
    const Picture after = CopyOut(d.get());
    if (type == 2 || type == 32 || type == 4) {
      for (uint8_t b : after.pixels) ASSERT_EQ(b, type == 4 ? 255 : 0);
    } else {
      EXPECT_EQ(after.pixels, CopyOut(s2.get()).pixels);
    }
    EXPECT_EQ(screen.updates.size(), 6u);
  }
}

// Every type whose frame draws no random numbers, at e = 0, at the middle and at three quarters,
// on two sizes (the wave moves only from 16 pixels wide), against its formulas.
TEST_F(PixelBlenderTest, EveryFrameMatchesItsFormulasOnTheTablePath) {
  const std::pair<int32_t, int32_t> sizes[] = {{7, 5}, {33, 18}};
  int32_t checked = 0;
  for (int32_t type = 1; type <= 36; ++type) {
    for (auto [w, h] : sizes) {
      for (uint32_t e : {0u, 100u, 150u}) {
        SCOPED_TRACE(testing::Message() << "type " << type << " " << w << "x" << h << " e " << e);
        SurfacePtr d = Gradient(w, h, 0), s1 = Gradient(w, h, 1), s2 = Gradient(w, h, 2);
        const auto expected =
            blenderref::Frame(type, CopyOut(s1.get()), CopyOut(s2.get()), CopyOut(d.get()), e, 200);
        if (!expected) continue;
        const Picture got = FrameAt(type, d.get(), s1.get(), s2.get(), e, 200);
        ASSERT_EQ(got.pixels, expected->pixels) << FirstDifference(got, *expected);
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 28 * 6);
}

// The stars and the types with random numbers at the same times, from the same formulas (the
// generator is the components' documented one, seeded with the timer's reading at the start).
TEST_F(PixelBlenderTest, TheStarAndRandomFramesMatchTheirFormulas) {
  params_->SetQuakeAmplitudeX(9);
  params_->SetQuakeAmplitudeY(-6);
  const std::pair<int32_t, int32_t> sizes[] = {{7, 5}, {33, 18}};
  for (int32_t type : {14, 15, 16, 17, 24, 27, 35}) {
    for (auto [w, h] : sizes) {
      for (uint32_t e : {0u, 100u, 150u}) {
        SCOPED_TRACE(testing::Message() << "type " << type << " " << w << "x" << h << " e " << e);
        SurfacePtr d = Gradient(w, h, 0), s1 = Gradient(w, h, 1), s2 = Gradient(w, h, 2);
        timer_.now = 31337 + e;
        const Picture expected =
            type <= 17 ? blenderref::StarFrame(type, CopyOut(s1.get()), CopyOut(s2.get()), e, 200)
                       : blenderref::RandomFrame(type, CopyOut(s1.get()), CopyOut(s2.get()),
                                                 CopyOut(d.get()), e, 200, timer_.now, 9, -6);
        const Picture got = FrameAt(type, d.get(), s1.get(), s2.get(), e, 200);
        ASSERT_EQ(got.pixels, expected.pixels) << FirstDifference(got, expected);
      }
    }
  }
  params_->SetQuakeAmplitudeX(128);
  params_->SetQuakeAmplitudeY(128);
}

TEST_F(PixelBlenderTest, TheFirstFramesOfTheSpecialCasesAreAsTheirFormulasSay) {
  SurfacePtr s1 = Gradient(5, 5, 1), s2 = Gradient(5, 5, 2);
  const Picture p1 = CopyOut(s1.get()), p2 = CopyOut(s2.get());
  // Type 2 at e = 0 is S1 unchanged; type 7 copies only row 0 of S2; 12 and 13 draw nothing.
  {
    SurfacePtr d = Gradient(5, 5, 0);
    EXPECT_EQ(FrameAt(2, d.get(), s1.get(), s2.get(), 0, 100).pixels, p1.pixels);
  }
  {
    SurfacePtr d = Gradient(5, 5, 0);
    Picture expected = CopyOut(d.get());
    std::memcpy(expected.P(0, 0), p2.pixels.data(), 15);
    EXPECT_EQ(FrameAt(7, d.get(), s1.get(), s2.get(), 0, 100).pixels, expected.pixels);
  }
  for (int32_t type : {12, 13}) {
    SurfacePtr d = Gradient(5, 5, 0);
    const Picture before = CopyOut(d.get());
    EXPECT_EQ(FrameAt(type, d.get(), s1.get(), s2.get(), 0, 100), before) << type;
  }
  // A star of size 0 covers the centre pixel alone: S1 with S2's pixel at (2, 2).
  for (int32_t type : {14, 16}) {
    SurfacePtr d = Gradient(5, 5, 0);
    Picture expected = p1;
    std::memcpy(expected.P(2, 2), const_cast<Picture&>(p2).P(2, 2), 3);
    EXPECT_EQ(FrameAt(type, d.get(), s1.get(), s2.get(), 0, 100).pixels, expected.pixels) << type;
  }
  // The shatter at s = 0: every shard lies on the plane that fills the view, so the texture is
  // S1 stretched over the area from pixel centres half a pixel in: with the half added to the
  // screen positions, u = (x − 0.5)/4 and texel round(3u) = 0, 0, 1, 2 for x = 0 to 3; rows
  // alike. (The screen's halves are integers, so on an odd height the plane starts one row down
  // and the top row keeps S2.)
  {
    SurfacePtr d = Gradient(4, 4, 0), t1 = Gradient(4, 4, 1), t2 = Gradient(4, 4, 2);
    Picture expected = CopyOut(t1.get());
    Picture source = expected;
    const int32_t texel[4] = {0, 0, 1, 2};
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 4; ++x)
        std::memcpy(expected.P(x, y), source.P(texel[x], texel[y]), 3);
    const Picture got = FrameAt(34, d.get(), t1.get(), t2.get(), 0, 100);
    EXPECT_EQ(got.pixels, expected.pixels) << FirstDifference(got, expected);
  }
  // Type 24 at t = 0 and type 36 at e = 0 show S1; type 31 at e = 0 is the cross-fade at 0.
  for (int32_t type : {24, 31, 36}) {
    SurfacePtr d = Gradient(5, 5, 0);
    EXPECT_EQ(FrameAt(type, d.get(), s1.get(), s2.get(), 0, 100).pixels, p1.pixels) << type;
  }
}

// The engine's own multiply table, read through the fade in from black (D = mul[t][S2]) with
// d = 255 so that t = e: mul[128][255] = 128 and mul[200][200] = 157 (the rounded product, where
// Graph's table gives 156).
TEST_F(PixelBlenderTest, TheMultiplyTableRoundsToNearest) {
  struct Case {
    uint32_t t;
    uint8_t s2, expected;
  };
  for (const Case& c :
       {Case{128, 255, 128}, Case{200, 200, 157}, Case{1, 128, 1}, Case{254, 3, 3}}) {
    SurfacePtr d = Gradient(2, 1, 0), s1 = Gradient(2, 1, 1), s2 = Gradient(2, 1, 2);
    std::memset(s2->GetPixelAddress(0, 0), c.s2, 6);
    const Picture got = FrameAt(3, d.get(), s1.get(), s2.get(), c.t, 255);
    EXPECT_EQ(got.pixels, std::vector<uint8_t>(6, c.expected)) << c.t << " " << int(c.s2);
  }
}

// The blocks of the mosaic: 1 at e = 0, 97 at the middle and 1 again near the end.
TEST_F(PixelBlenderTest, TheMosaicBlockGrowsTo97AtTheMiddle) {
  SurfacePtr s1 = Gradient(200, 3, 1), s2 = Gradient(200, 3, 2);
  auto columns = [&](uint32_t e) {
    SurfacePtr d = Gradient(200, 3, 0);
    const Picture p = FrameAt(6, d.get(), s1.get(), s2.get(), e, 100);
    // Count the pixels of row 0 that repeat their left neighbour.
    int32_t same = 0;
    for (int32_t x = 1; x < 200; ++x)
      same += std::memcmp(&p.pixels[3 * x], &p.pixels[3 * x - 3], 3) == 0;
    return same;
  };
  EXPECT_EQ(columns(0), 0);
  EXPECT_EQ(columns(99), 0);
  // (200/2) mod 97 = 3: blocks of 3, 97, 97 and 3 pixels, 196 repeats.
  EXPECT_EQ(columns(50), 2 + 96 + 96 + 2);
}

// The vector cross-fade: floor(S2·t/256) + floor(S1·(255 − t)/256) in its groups, at most 2
// below the table's byte; with the option host saying no, the table's bytes exactly.
TEST_F(PixelBlenderTest, TheVectorCrossFadeStaysWithinItsRoundingOfTheTable) {
  std::mt19937 random(5);
  SurfacePtr s1 = testsupport::RandomSurface(maker_, 41, 3, 24, random);
  SurfacePtr s2 = testsupport::RandomSurface(maker_, 41, 3, 24, random);
  const auto expected =
      blenderref::Frame(1, CopyOut(s1.get()), CopyOut(s2.get()), CopyOut(s1.get()), 50, 100);
  options_.mmx.on = true;
  fx_->SetOptionHost(&options_);
  EXPECT_EQ(options_.simd.asked, 1);
  SurfacePtr d = Gradient(41, 3, 0);
  const Picture vector = FrameAt(1, d.get(), s1.get(), s2.get(), 50, 100);
  int32_t below = 0;
  for (size_t i = 0; i < vector.pixels.size(); ++i) {
    const int diff = expected->pixels[i] - vector.pixels[i];
    ASSERT_GE(diff, 0) << i;
    ASSERT_LE(diff, 2) << i;
    below += diff > 0;
  }
  EXPECT_GT(below, 0);
  // Exactly: per row the first (S2 address mod 4) pixels and those after the last whole group of
  // 4 by the table, the groups by the vector formula.
  Picture p1 = CopyOut(s1.get()), p2 = CopyOut(s2.get());
  const int32_t t = 50 * 255 / 100;
  for (int32_t y = 0; y < 3; ++y) {
    const int32_t head =
        std::min<int32_t>(int32_t(reinterpret_cast<uintptr_t>(s2->GetPixelAddress(0, y)) % 4), 41);
    const int32_t groupsEnd = head + (41 - head) / 4 * 4;
    for (int32_t x = 0; x < 41; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int a = p1.P(x, y)[c], b = p2.P(x, y)[c];
        const int want = x >= head && x < groupsEnd
                             ? testsupport::VectorBlendRef(b, a, t)
                             : blenderref::Mul(t, b) + blenderref::Mul(255 - t, a);
        ASSERT_EQ(vector.pixels[(size_t(y) * 41 + x) * 3 + c], want) << x << "," << y << " " << c;
      }
    }
  }
  // A host that answers nothing turns the vector path off.
  options_.answers = false;
  fx_->SetOptionHost(&options_);
  EXPECT_EQ(FrameAt(1, d.get(), s1.get(), s2.get(), 50, 100).pixels, expected->pixels);
}

TEST_F(PixelBlenderTest, TwoMaskedWipesInARowBehaveAlike) {
  SurfacePtr s1 = Gradient(9, 4, 1), s2 = Gradient(9, 4, 2);
  Picture first, second;
  for (Picture* out : {&first, &second}) {
    SurfacePtr d = Gradient(9, 4, 0);
    testsupport::ScreenSurface screen(d.get());
    int32_t result = 0;
    EXPECT_FALSE(Run(18, screen, s1.get(), s2.get(), 9, 4, 100, 20, 4, &result));
    *out = CopyOut(d.get());
  }
  EXPECT_EQ(first, second);
}

// Quake mode 0 with no amplitude draws S2 unshifted; mode 1 shifts it round a circle, here by
// trunc(radius · cos(−e · turns · 360 / d) · fade) and the sine for y.
TEST_F(PixelBlenderTest, TheQuakeShiftsS2ByItsParameters) {
  SurfacePtr s1 = Gradient(9, 7, 1), s2 = Gradient(9, 7, 2);
  params_->SetQuakeAmplitudeX(0);
  params_->SetQuakeAmplitudeY(0);
  {
    SurfacePtr d = Gradient(9, 7, 0);
    EXPECT_EQ(FrameAt(27, d.get(), s1.get(), s2.get(), 40, 100).pixels, CopyOut(s2.get()).pixels);
  }
  // e = 25 of 100 with 1 turn and radius 4: angle −90°, fade 0.75: (0, trunc(−3)) = (0, −3).
  params_->SetQuakeMode(1);
  params_->SetQuakeRadius(4);
  params_->SetQuakeTurns(1);
  SurfacePtr d = Gradient(9, 7, 0);
  const Picture got = FrameAt(27, d.get(), s1.get(), s2.get(), 25, 100);
  Picture expected = CopyOut(s1.get());
  Picture p2 = CopyOut(s2.get());
  for (int32_t y = 0; y < 7 - 3; ++y)
    for (int32_t x = 0; x < 9; ++x) std::memcpy(expected.P(x, y), p2.P(x, y + 3), 3);
  EXPECT_EQ(got.pixels, expected.pixels) << FirstDifference(got, expected);
  params_->SetQuakeMode(0);
  params_->SetQuakeRadius(128);
  params_->SetQuakeAmplitudeX(128);
  params_->SetQuakeAmplitudeY(128);
  params_->SetQuakeTurns(3);
}

// The types with random numbers draw the same frames again from the same timer reading; the
// shatter (which takes the generator as it is) after a type that seeds it.
TEST_F(PixelBlenderTest, RandomTypesRepeatFromTheSameSeed) {
  params_->SetQuakeAmplitudeX(6);
  params_->SetQuakeAmplitudeY(4);
  for (int32_t type : {24, 27, 34, 35}) {
    SCOPED_TRACE(type);
    Picture runs[2];
    for (Picture& out : runs) {
      SurfacePtr d = Gradient(40, 40, 0), s1 = Gradient(40, 40, 1), s2 = Gradient(40, 40, 2);
      timer_.now = 5000;
      if (type == 34) FrameAt(27, d.get(), s1.get(), s2.get(), 10, 100);
      timer_.now = 5000;
      out = FrameAt(type, d.get(), s1.get(), s2.get(), 60, 100);
    }
    EXPECT_EQ(runs[0], runs[1]);
    if (type == 27) continue;
    // Something of both pictures shows in the middle of the effect.
    SurfacePtr s1 = Gradient(40, 40, 1), s2 = Gradient(40, 40, 2);
    EXPECT_NE(runs[0].pixels, CopyOut(s1.get()).pixels);
    EXPECT_NE(runs[0].pixels, CopyOut(s2.get()).pixels);
  }
  params_->SetQuakeAmplitudeX(128);
  params_->SetQuakeAmplitudeY(128);
}

// A fixed seed replaces the timer's reading: the random types repeat whenever they start.
TEST_F(PixelBlenderTest, AFixedSeedRepeatsTheRandomTypesAtAnyTime) {
  testsupport::ScopedEnv seed("PLAYHOST_RANDOM_SEED", "77");
  for (int32_t type : {24, 27, 35}) {
    Picture runs[2];
    for (int32_t i = 0; i < 2; ++i) {
      SurfacePtr d = Gradient(40, 40, 0), s1 = Gradient(40, 40, 1), s2 = Gradient(40, 40, 2);
      timer_.now = 1000 + 12345 * uint32_t(i);
      runs[i] = FrameAt(type, d.get(), s1.get(), s2.get(), 60, 100);
      if (type != 27) {
        const Picture expected =
            blenderref::RandomFrame(type, CopyOut(s1.get()), CopyOut(s2.get()),
                                    CopyOut(Gradient(40, 40, 0).get()), 60, 100, 77, 128, 128);
        EXPECT_EQ(runs[i].pixels, expected.pixels) << type;
      }
    }
    EXPECT_EQ(runs[0], runs[1]) << type;
  }
}

// A duration of 1 ms with types that divide by half of it: the final frame at once.
TEST_F(PixelBlenderTest, OneMillisecondDrawsTheFinalFrame) {
  for (int32_t type : {6, 11, 19, 31, 32, 33, 35}) {
    SCOPED_TRACE(type);
    SurfacePtr d = Gradient(6, 4, 0), s1 = Gradient(6, 4, 1), s2 = Gradient(6, 4, 2);
    testsupport::ScreenSurface screen(d.get());
    int32_t result = 9;
    EXPECT_TRUE(Run(type, screen, s1.get(), s2.get(), 6, 4, 1, 0, 0, &result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(pump_.calls, 1);
    const Picture after = CopyOut(d.get());
    if (type == 32) {
      for (uint8_t b : after.pixels) ASSERT_EQ(b, 0);
    } else {
      EXPECT_EQ(after.pixels, CopyOut(s2.get()).pixels);
    }
  }
}

// A rectangle that crosses the edges of D and of the sources draws only inside all of them, the
// same pixels there as a run on surfaces that hold the whole rectangle (black where the small
// surfaces end), and shows only that part.
TEST_F(PixelBlenderTest, ARectangleCrossingTheEdgesDrawsOnlyInside) {
  const int32_t w = 9, h = 7;
  for (int32_t type = 1; type <= 36; ++type) {
    SCOPED_TRACE(type);
    // Small D 6 × 5 with the rectangle at (−2, 1); sources 8 × 8 with it at (1, −1).
    SurfacePtr d = Gradient(6, 5, 0), s1 = Gradient(8, 8, 1), s2 = Gradient(8, 8, 2);
    // Large surfaces: the rectangle at (2, 2) in each, the small ones' pixels where they are.
    SurfacePtr bd(maker_->CreateSurface(13, 11, 24)), b1(maker_->CreateSurface(13, 11, 24)),
        b2(maker_->CreateSurface(13, 11, 24));
    for (ISurface* b : {bd.get(), b1.get(), b2.get()}) {
      for (int32_t y = 0; y < 11; ++y) {
        std::memset(b->GetPixelAddress(0, y), 0, 39);
        std::memset(b->GetAlphaAddress(0, y), 0, 13);
      }
    }
    auto place = [](ISurface* big, ISurface* small, int32_t ox, int32_t oy) {
      // Small pixel (x, y) is area pixel (x − ox, y − oy), big pixel (x − ox + 2, y − oy + 2).
      for (int32_t y = 0; y < small->GetHeight(); ++y) {
        for (int32_t x = 0; x < small->GetWidth(); ++x) {
          const int32_t bx = x - ox + 2, by = y - oy + 2;
          if (bx < 0 || by < 0 || bx >= 13 || by >= 11) continue;
          std::memcpy(big->GetPixelAddress(bx, by), small->GetPixelAddress(x, y), 3);
          big->GetAlphaAddress(bx, by)[0] = small->GetAlphaAddress(x, y)[0];
        }
      }
    };
    place(bd.get(), d.get(), -2, 1);
    place(b1.get(), s1.get(), 1, -1);
    place(b2.get(), s2.get(), 1, -1);
    const Picture before = CopyOut(d.get());

    int32_t result = 0;
    if (type == 34) {
      // The shatter breaks the picture with the generator as it is and then seeds it from the
      // timer: a first run leaves it where both runs below start.
      SurfacePtr t0 = Gradient(w, h, 0), t1 = Gradient(w, h, 1);
      testsupport::ScreenSurface warm(t0.get());
      timer_.now = 7000;
      Run(type, warm, t1.get(), t1.get(), w, h, 100, 30, 2, &result);
    }
    timer_.now = 7000;
    testsupport::ScreenSurface small(d.get());
    EXPECT_FALSE(Run(type, small, s1.get(), s2.get(), w, h, 100, 30, 3, &result, -2, 1, 1, -1));
    timer_.now = 7000;
    testsupport::ScreenSurface large(bd.get());
    EXPECT_FALSE(Run(type, large, b1.get(), b2.get(), w, h, 100, 30, 3, &result, 2, 2, 2, 2));

    // Inside: area columns 2 to 6 (D's 0 to 4; S's edge at area column 7), rows 1 to 4 (S's
    // edge at row 1 above, D's at row 4 below).
    ASSERT_FALSE(small.updates.empty());
    EXPECT_EQ(small.updates.back(), (testsupport::ScreenSurface::Update{0, 2, 5, 3}));
    const Picture got = CopyOut(d.get()), big = CopyOut(bd.get());
    Picture bigCopy = big;
    for (int32_t y = 0; y < 5; ++y) {
      for (int32_t x = 0; x < 6; ++x) {
        const int32_t ax = x + 2, ay = y - 1;
        const bool inside = ax >= 2 && ax < 7 && ay >= 1 && ay < 4;
        const uint8_t* want =
            inside ? bigCopy.P(ax + 2, ay + 2) : const_cast<Picture&>(before).P(x, y);
        ASSERT_EQ(0, std::memcmp(const_cast<Picture&>(got).P(x, y), want, 3))
            << "pixel " << x << "," << y << (inside ? " inside" : " outside");
      }
    }
  }
}

// Rectangles from a script at the ends of the int range: nothing drawn outside, no overflow.
TEST_F(PixelBlenderTest, ExtremeRectanglesDrawNothingOutsideAndRefuseHugeWork) {
  SurfacePtr d = Gradient(5, 4, 0), s1 = Gradient(5, 4, 1), s2 = Gradient(5, 4, 2);
  const Picture before = CopyOut(d.get());
  testsupport::ScreenSurface screen(d.get());
  struct Case {
    int32_t dx, dy, w, h;
    bool returns;
  };
  const Case cases[] = {
      {INT32_MIN, 0, 5, 4, true},                          // wholly left of D: nothing to draw
      {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, true},  // wholly beyond
      {0, 0, INT32_MAX, 4, false},                         // crosses D, but too large to hold whole
      {-3, -3, INT32_MAX, INT32_MAX, false},
      {2, 1, -5, 4, true},  // no width
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << " " << c.w << "x" << c.h);
    int32_t result = 9;
    timer_.step = 10;
    EXPECT_EQ(
        fx_->Effect(1, &screen, c.dx, c.dy, s1.get(), 0, 0, s2.get(), 0, 0, c.w, c.h, 100, &result),
        c.returns);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(CopyOut(d.get()), before);
  }
  EXPECT_TRUE(screen.updates.empty());
}

// Odd sizes down to 1 × 1 for every type, several frames each, and a 16-bit S2 widened.
TEST_F(PixelBlenderTest, EveryTypeRunsCleanOnOddSizes) {
  const std::pair<int32_t, int32_t> sizes[] = {{1, 1}, {2, 3}, {3, 1}, {1, 7}, {17, 5}};
  for (int32_t type = 1; type <= 36; ++type) {
    for (auto [w, h] : sizes) {
      SCOPED_TRACE(testing::Message() << "type " << type << " " << w << "x" << h);
      SurfacePtr d = Gradient(w, h, 0), s1 = Gradient(w, h, 1), s2 = Gradient(w, h, 2);
      testsupport::ScreenSurface screen(d.get());
      int32_t result = 9;
      EXPECT_TRUE(Run(type, screen, s1.get(), s2.get(), w, h, 100, 7, 0, &result));
      EXPECT_EQ(result, 0);
      EXPECT_EQ(screen.updates.size(), 15u);
    }
  }
  // 5-6-5: 0xFFFF white, 0x001F blue 255, 0x0400 green 130.
  SurfacePtr d = Gradient(3, 1, 0), s1 = Gradient(3, 1, 1);
  SurfacePtr s2(maker_->CreateSurface(3, 1, 16));
  const uint8_t words[6] = {0xFF, 0xFF, 0x1F, 0x00, 0x00, 0x04};
  std::memcpy(s2->GetPixelAddress(0, 0), words, 6);
  testsupport::ScreenSurface screen(d.get());
  int32_t result = 9;
  EXPECT_TRUE(Run(1, screen, s1.get(), s2.get(), 3, 1, 0, 7, 0, &result));
  EXPECT_EQ(CopyOut(d.get()).pixels, (std::vector<uint8_t>{255, 255, 255, 255, 0, 0, 0, 130, 0}));
}

// Pictures for looking at: S1 a warm diagonal gradient with a grid, S2 a cool one with rings,
// S2's alpha a radial ramp (the masked wipe's mask).
void PaintReviewPictures(ISurface* s1, ISurface* s2) {
  const int32_t w = s1->GetWidth(), h = s1->GetHeight();
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* a = s1->GetPixelAddress(x, y);
      const bool grid = x % 8 == 0 || y % 8 == 0;
      a[0] = uint8_t(grid ? 255 : 40), a[1] = uint8_t(x * 255 / w),
      a[2] = uint8_t(200 + y * 55 / h);
      uint8_t* b = s2->GetPixelAddress(x, y);
      const int32_t dx = x - w / 2, dy = y - h / 2, r2 = dx * dx + dy * dy;
      b[0] = uint8_t(180 + (r2 / 16 % 2) * 75), b[1] = uint8_t(y * 255 / h), b[2] = 30;
      s2->GetAlphaAddress(x, y)[0] = uint8_t(std::min(255, int32_t(std::sqrt(double(r2))) * 6));
    }
  }
}

// An FNV-1a sum of a picture's bytes.
uint32_t Checksum(const Picture& p) {
  uint32_t sum = 2166136261u;
  for (uint8_t b : p.pixels) sum = (sum ^ b) * 16777619u;
  return sum;
}

}  // namespace

// Writes every type's review frames, a row of four per type, to the PNG file named by
// PLAYHOST_BLENDER_REVIEW, for looking at by eye (run by hand; it checks nothing itself).
TEST_F(PixelBlenderTest, DISABLED_WriteTheReviewSheet) {
  const char* path = std::getenv("PLAYHOST_BLENDER_REVIEW");
  ASSERT_NE(path, nullptr);
  const int32_t w = 64, h = 48, gap = 2;
  testsupport::PngDesc png;
  png.width = 4 * (w + gap);
  png.height = 36 * (h + gap);
  png.rows.assign(size_t(png.width) * size_t(png.height) * 3, 128);
  for (int32_t type = 1; type <= 36; ++type) {
    SurfacePtr d(maker_->CreateSurface(w, h, 24)), s1(maker_->CreateSurface(w, h, 24)),
        s2(maker_->CreateSurface(w, h, 24));
    PaintReviewPictures(s1.get(), s2.get());
    for (int32_t i = 0; i < 4; ++i) {
      for (int32_t y = 0; y < h; ++y)
        std::memcpy(d->GetPixelAddress(0, y), s1->GetPixelAddress(0, y), w * 3);
      timer_.now = 4242;
      const Picture frame =
          FrameAt(type, d.get(), s1.get(), s2.get(), uint32_t(400 * (2 * i + 1) / 8), 400);
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
          uint8_t* out = &png.rows[(size_t((type - 1) * (h + gap) + y) * size_t(png.width) +
                                    size_t(i * (w + gap) + x)) *
                                   3];
          const uint8_t* p = &frame.pixels[(size_t(y) * w + x) * 3];
          out[0] = p[2], out[1] = p[1], out[2] = p[0];
        }
      }
    }
  }
  const std::vector<uint8_t> file = testsupport::PngFile(png);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

// Checksums of single frames at a quarter, half and three quarters of every type on the review
// pictures, each from D = S1 and a fixed clock, recorded once after the review sheet was looked
// at. A regression guard only: the frames' values are checked against their formulas above.
TEST_F(PixelBlenderTest, FramesKeepTheirReviewedChecksums) {
  const int32_t w = 64, h = 48;
  std::string sums;
  for (int32_t type = 1; type <= 36; ++type) {
    SurfacePtr d(maker_->CreateSurface(w, h, 24)), s1(maker_->CreateSurface(w, h, 24)),
        s2(maker_->CreateSurface(w, h, 24));
    PaintReviewPictures(s1.get(), s2.get());
    char line[64];
    std::snprintf(line, sizeof line, "%2d", int(type));
    sums += line;
    for (uint32_t e : {100u, 200u, 300u}) {
      for (int32_t y = 0; y < h; ++y)
        std::memcpy(d->GetPixelAddress(0, y), s1->GetPixelAddress(0, y), w * 3);
      timer_.now = 4242;
      std::snprintf(line, sizeof line, " %08x",
                    Checksum(FrameAt(type, d.get(), s1.get(), s2.get(), e, 400)));
      sums += line;
    }
    sums += "\n";
  }
  EXPECT_EQ(sums, kReviewedChecksums);
}
