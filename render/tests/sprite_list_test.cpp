// Sprite lists built and drawn through the real renderer and read back: placement, the blend
// modes against formulas computed here, batching (one draw per run), oversize surfaces, drawables
// in the drawing order, and the texture and vertex-buffer rules of a sprite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "render/sprites/sprite.h"
#include "render/tests/render_fixture.h"
#include "tests/support/notice_capture.h"

namespace rendertest {
namespace {

using pirrow::CSprite;
using pirrow::CSpriteListRenderer;
using pirrow::SpriteList;

constexpr int32_t kViewW = 320, kViewH = 240;
constexpr uint32_t kSpriteClearArgb = 0xFF204060;  // background R 0x20, G 0x40, B 0x60
constexpr uint32_t kSpriteClearRgba = 0x204060FF;

// A surface whose alpha flag the test chooses.
class FlaggedSurface final : public common::RefCounted<ISurface> {
 public:
  FlaggedSurface(int32_t w, int32_t h, bool alpha)
      : inner_(common::AdoptRef(new TestSurface(w, h))), alpha_(alpha) {}
  uint8_t* GetPixelAddress(int32_t x, int32_t y) override { return inner_->GetPixelAddress(x, y); }
  uint8_t* GetAlphaAddress(int32_t, int32_t) override { return nullptr; }
  int32_t GetWidth() override { return inner_->GetWidth(); }
  int32_t GetHeight() override { return inner_->GetHeight(); }
  int32_t GetBitsPerPixel() override { return 32; }
  int32_t GetPitch() override { return inner_->GetPitch(); }
  int32_t GetAlphaPitch() override { return 0; }
  bool HasPixel() override { return true; }
  bool HasAlpha() override { return alpha_; }
  void Fill(uint32_t rgba) { inner_->Fill(rgba); }
  void Set(int32_t x, int32_t y, uint32_t rgba) { inner_->Set(x, y, rgba); }

 private:
  common::Ref<TestSurface> inner_;
  bool alpha_;
};

using SpritePtr = common::Ref<CSprite>;

// A sprite showing the whole surface at pixel (x, y) of a view of kViewW x kViewH; every corner's
// position is multiplied by w, which must not move it.
SpritePtr MakeSpriteAt(ISurface* surface, float x, float y, float w = 1.0f) {
  auto s = SpritePtr::Adopt(new CSprite());
  s->SetSurface(surface);
  const float sw = float(surface->GetWidth()), sh = float(surface->GetHeight());
  auto corner = [&](float px, float py, float u, float v) {
    return pirrow::SpriteCorner{px * 2 / kViewW * w, -py * 2 / kViewH * w, 0.5f * w, w, u, v};
  };
  s->SetDrawParameters(corner(x, y, 0, 0), corner(x + sw, y, sw, 0), corner(x, y + sh, 0, sh),
                       corner(x + sw, y + sh, sw, sh), kViewW, kViewH);
  s->SetFilterMode(0);
  return s;
}

class SpriteListTest : public RenderTest {
 protected:
  void SetUp() override {
    Start(kViewW, kViewH, kViewW, kViewH);
    listRenderer_.SetView(0, 0, kViewW, kViewH);
  }
  void TearDown() override {
    listRenderer_.ReleaseBuffers();
    RenderTest::TearDown();
  }

  // Builds the list (textures, vertices) and draws it over the clear colour; the frame read back.
  SurfacePtr BuildAndDraw(const SpriteList& list) {
    for (const SpritePtr& s : list) {
      if (s != nullptr) {
        EXPECT_TRUE(s->MakeTexture(engine_));
      }
    }
    EXPECT_TRUE(listRenderer_.Prepare(kViewW, kViewH, list, engine_));
    return FrameDrawnBy(
        engine_,
        [&] { return engine_->ClearColor(kSpriteClearArgb) && listRenderer_.Draw(list, engine_); },
        kViewW, kViewH);
  }

  CSpriteListRenderer listRenderer_;
};

struct Channels {
  double c[4];
};
Channels Split(uint32_t rgba) {
  return {{double(rgba >> 24), double((rgba >> 16) & 255), double((rgba >> 8) & 255),
           double(rgba & 255)}};
}

// Red, green and blue within 1 (the alpha of the back buffer is never shown).
bool Near(uint32_t got, uint32_t want) {
  for (int i = 0; i < 3; ++i) {
    const int a = int((got >> (24 - 8 * i)) & 255), b = int((want >> (24 - 8 * i)) & 255);
    if (std::abs(a - b) > 1) return false;
  }
  return true;
}

// Expects `inside` over the rectangle and the clear colour everywhere else (±1 per channel).
void ExpectRect(TestSurface* frame, int32_t left, int32_t top, int32_t w, int32_t h,
                uint32_t inside) {
  for (int32_t y = 0; y < frame->GetHeight(); ++y) {
    for (int32_t x = 0; x < frame->GetWidth(); ++x) {
      const bool in = x >= left && y >= top && x < left + w && y < top + h;
      const uint32_t want = in ? inside : kSpriteClearRgba;
      ASSERT_TRUE(Near(frame->Get(x, y), want))
          << "at " << x << "," << y << " got " << std::hex << frame->Get(x, y) << " want " << want;
    }
  }
}

struct BlendCase {
  const char* name;
  uint32_t texel;  // R, G, B, A
  bool surfaceAlpha;
  int32_t blendMode;
  int32_t alpha;
  uint32_t colour[3];
  float w;  // perspective w of every corner
  int32_t offsetX, offsetY;
};

// The target pixel the blend formulas give for one case over the clear colour (0-255 channels).
uint32_t ExpectedPixel(const BlendCase& c) {
  const Channels t = Split(c.texel), d = Split(kSpriteClearRgba);
  double src[3], a = (c.surfaceAlpha ? t.c[3] / 255 : 1.0) * (c.alpha / 255.0);
  for (int i = 0; i < 3; ++i) src[i] = t.c[i] * (c.colour[i] / 255.0);
  const bool opaque = !c.surfaceAlpha && c.alpha == 255;
  double out[3];
  for (int i = 0; i < 3; ++i) {
    const double s = src[i], dst = d.c[i];
    switch (c.blendMode) {
      case 0:
        out[i] = opaque ? s : s * a + dst * (1 - a);
        break;
      case 1:
        out[i] = opaque ? s + dst : s * a + dst;
        break;
      case 2:
        out[i] = dst * s / 255;
        break;
      default:
        out[i] = s + dst * (1 - s / 255);
        break;
    }
  }
  uint32_t rgba = 0;
  for (int i = 0; i < 3; ++i) {
    rgba |= uint32_t(std::lround(std::clamp(out[i], 0.0, 255.0))) << (24 - 8 * i);
  }
  return rgba | 0xFF;
}

TEST_F(SpriteListTest, SpriteLandsWhereItsCornersSayWithEachBlendMode) {
  const BlendCase cases[] = {
      {"opaque", 0xC01020FF, false, 0, 255, {255, 255, 255}, 1, 0, 0},
      {"texture alpha", 0xF0804080, true, 0, 255, {255, 255, 255}, 1, 0, 0},
      {"sprite alpha and colour", 0xF08040FF, false, 0, 128, {128, 255, 64}, 1, 0, 0},
      {"additive", 0x606060FF, false, 1, 255, {255, 255, 255}, 1, 0, 0},
      {"additive weighted", 0x606060FF, false, 1, 100, {255, 255, 255}, 1, 0, 0},
      {"multiply", 0x80FF40FF, false, 2, 255, {255, 255, 255}, 1, 0, 0},
      {"screen", 0x80FF40FF, false, 3, 255, {255, 255, 255}, 1, 0, 0},
      {"perspective w", 0xC01020FF, false, 0, 255, {255, 255, 255}, 2.5f, 0, 0},
      {"view offset", 0xC01020FF, false, 0, 255, {255, 255, 255}, 1, 7, -3},
  };
  for (const BlendCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto* surface = new FlaggedSurface(4, 4, c.surfaceAlpha);
    surface->Fill(c.texel);
    SpritePtr sprite = MakeSpriteAt(surface, 100, 50, c.w);
    surface->Release();
    sprite->SetBlendMode(c.blendMode);
    sprite->SetAlpha(c.alpha);
    sprite->SetColour(c.colour[0], c.colour[1], c.colour[2], 255);
    listRenderer_.SetView(c.offsetX, c.offsetY, kViewW, kViewH);
    SurfacePtr frame = BuildAndDraw({sprite});
    ExpectRect(frame.get(), 100 + c.offsetX, 50 + c.offsetY, 4, 4, ExpectedPixel(c));
    EXPECT_EQ(listRenderer_.lastDrawCalls, 1);
  }
}

TEST_F(SpriteListTest, YuvSpriteTakesLumaAtItsTexelAndChromaAtHalfTheCoordinate) {
  // Luma in red; chroma in green and blue, read from the texel at half the texture coordinate,
  // so every 2 x 2 block of the sprite shares the chroma of one texel of the top-left quarter.
  constexpr int32_t kSide = 8;
  auto* picture = new FlaggedSurface(kSide, kSide, false);
  auto texel = [](int32_t i, int32_t j) {
    return uint32_t(30 + 25 * i + 3 * j) << 24 | uint32_t(40 + 20 * i) << 16 |
           uint32_t(200 - 15 * j) << 8 | 0xFF;
  };
  for (int32_t j = 0; j < kSide; ++j)
    for (int32_t i = 0; i < kSide; ++i) picture->Set(i, j, texel(i, j));
  SpritePtr sprite = MakeSpriteAt(picture, 100, 50);
  picture->Release();
  sprite->SetYuvTexture(1);
  SurfacePtr frame = BuildAndDraw({sprite});
  for (int32_t j = 0; j < kSide; ++j) {
    for (int32_t i = 0; i < kSide; ++i) {
      const double Y = double(texel(i, j) >> 24) / 255;
      const double cb = double((texel(i / 2, j / 2) >> 16) & 255) / 255;
      const double cr = double((texel(i / 2, j / 2) >> 8) & 255) / 255;
      const double rgb[3] = {1.16364 * Y - 0.00275 * cb + 1.59907 * cr - 0.87971,
                             1.16364 * Y - 0.39128 * cb - 0.81847 * cr + 0.53433,
                             1.16364 * Y + 2.02626 * cb + 0.00177 * cr - 1.09726};
      uint32_t want = 0xFF;
      for (int c = 0; c < 3; ++c) {
        want |= uint32_t(std::lround(std::clamp(rgb[c], 0.0, 1.0) * 255)) << (24 - 8 * c);
      }
      EXPECT_TRUE(Near(frame->Get(100 + i, 50 + j), want))
          << i << "," << j << " got " << std::hex << frame->Get(100 + i, 50 + j) << " want "
          << want;
    }
  }
  EXPECT_TRUE(Near(frame->Get(108, 50), kSpriteClearRgba));
  EXPECT_TRUE(Near(frame->Get(100, 58), kSpriteClearRgba));
}

TEST_F(SpriteListTest, NullEntriesAreSkippedWithoutSplittingARun) {
  auto* surface = new FlaggedSurface(4, 4, false);
  surface->Fill(0xFF0000FF);
  SpritePtr a = MakeSpriteAt(surface, 100, 50), b = MakeSpriteAt(surface, 120, 60);
  surface->Release();
  SurfacePtr frame = BuildAndDraw({nullptr, a, nullptr, nullptr, b, nullptr});
  EXPECT_EQ(listRenderer_.lastDrawCalls, 1);
  for (int32_t y = 0; y < kViewH; ++y) {
    for (int32_t x = 0; x < kViewW; ++x) {
      const bool inA = x >= 100 && x < 104 && y >= 50 && y < 54;
      const bool inB = x >= 120 && x < 124 && y >= 60 && y < 64;
      ASSERT_TRUE(Near(frame->Get(x, y), inA || inB ? 0xFF0000FF : kSpriteClearRgba))
          << x << "," << y << " got " << std::hex << frame->Get(x, y);
    }
  }
  // A list of nothing but null entries writes and draws nothing.
  BuildAndDraw({nullptr, nullptr});
  EXPECT_EQ(listRenderer_.lastDrawCalls, 0);
}

TEST_F(SpriteListTest, AlphaClipperMasksByItsTextureInViewPixels) {
  // The clipper covers the left half of the sprite with alpha 255, its right half with 0.
  auto* picture = new FlaggedSurface(4, 4, false);
  picture->Fill(0xFF0000FF);
  auto* mask = new FlaggedSurface(2, 4, true);
  mask->Fill(0x000000FF);
  SpritePtr sprite = MakeSpriteAt(picture, 100, 50);
  SpritePtr clipper = MakeSpriteAt(mask, 100, 50);
  picture->Release();
  mask->Release();
  ASSERT_TRUE(clipper->MakeTexture(engine_));
  sprite->SetAlphaClipper(clipper.get());
  SurfacePtr frame = BuildAndDraw({sprite});
  ExpectRect(frame.get(), 100, 50, 2, 4, 0xFF0000FF);
}

TEST_F(SpriteListTest, BatchesFollowRunsOfEqualDrawingValues) {
  auto* surface = new FlaggedSurface(4, 4, false);
  surface->Fill(0x00FF00FF);
  SpritePtr a = MakeSpriteAt(surface, 10, 10), b = MakeSpriteAt(surface, 20, 10),
            c = MakeSpriteAt(surface, 30, 10);
  surface->Release();
  SurfacePtr frame = BuildAndDraw({a, b, c});
  EXPECT_EQ(a->GetTexture()->texture,
            b->GetTexture()->texture);  // one renderer texture per surface
  EXPECT_EQ(listRenderer_.lastDrawCalls, 1);
  EXPECT_TRUE(Near(frame->Get(31, 11), 0x00FF00FF));

  b->SetAlpha(254);  // splits the run: a | b | c
  BuildAndDraw({a, b, c});
  EXPECT_EQ(listRenderer_.lastDrawCalls, 3);
  b->SetAlpha(255);
  b->SetAddColour(0, 0, 0, 1);  // a compared value the shader sees
  BuildAndDraw({a, b, c});
  EXPECT_EQ(listRenderer_.lastDrawCalls, 3);
}

TEST_F(SpriteListTest, OversizeSurfaceIsRefusedOnceAndTheOthersStillDraw) {
  auto* wide = new FlaggedSurface(2049, 1, false);
  auto* tall = new FlaggedSurface(1, 2049, false);
  auto* limit = new FlaggedSurface(2048, 1, false);
  auto* small = new FlaggedSurface(4, 4, false);
  wide->Fill(0xFFFFFFFF);
  limit->Fill(0x0000FFFF);
  small->Fill(0xFF0000FF);
  SpritePtr big = MakeSpriteAt(wide, 0, 0), high = MakeSpriteAt(tall, 0, 0);
  SpritePtr edge = MakeSpriteAt(limit, 0, 200), before = MakeSpriteAt(small, 100, 50),
            after = MakeSpriteAt(small, 104, 50);
  big->SetZ(7);
  high->SetZ(8);
  for (ISurface* s : {static_cast<ISurface*>(wide), static_cast<ISurface*>(tall),
                      static_cast<ISurface*>(limit), static_cast<ISurface*>(small)}) {
    s->Release();
  }
  {
    testsupport::NoticeCapture notices;
    SurfacePtr frame = BuildAndDraw({before, big, high, after, edge});
    EXPECT_EQ(notices.Notices(),
              (std::vector<std::string>{
                  "テクスチャの幅が2048pxを超えています。",
                  "テクスチャを作成しません。正しいデータを使用してください。【Ｚ値：7】",
                  "テクスチャの高さが2048pxを超えています。",
                  "テクスチャを作成しません。正しいデータを使用してください。【Ｚ値：8】"}));
    EXPECT_EQ(big->GetTexture(), nullptr);
    // The two small sprites around the refused ones join one run; the 2048-wide one draws.
    EXPECT_EQ(listRenderer_.lastDrawCalls, 2);
    EXPECT_TRUE(Near(frame->Get(100, 50), 0xFF0000FF));
    EXPECT_TRUE(Near(frame->Get(107, 53), 0xFF0000FF));
    EXPECT_TRUE(Near(frame->Get(0, 0), kSpriteClearRgba));
    EXPECT_TRUE(Near(frame->Get(319, 200), 0x0000FFFF));
  }
  testsupport::NoticeCapture quiet;
  BuildAndDraw({before, big, high, after});
  EXPECT_TRUE(quiet.Notices().empty());
}

// A drawable that covers the whole view with a transformed quad through its own vertex buffer.
class CoveringDrawable final : public IDrawD3DPlugin {
 public:
  CoveringDrawable(IGraphEngine* engine, ITexture* texture) : engine_(engine), texture_(texture) {}
  int32_t AddRef() override { return ++refs; }
  int32_t Release() override { return --refs; }
  bool Update() override { return true; }
  bool Draw() override {
    ++draws;
    return DrawQuad(engine_, texture_, MakeQuad(0, 0, kViewW, kViewH, 1, 1));
  }
  int32_t refs = 1;
  int draws = 0;

 private:
  IGraphEngine* engine_;
  ITexture* texture_;
};

TEST_F(SpriteListTest, DrawableDrawsInItsPlaceAndTheListBufferIsBoundAgain) {
  SurfacePtr blue = MakeSurface(1, 1);
  blue->Fill(0x0000FFFF);
  ITexture* blueTexture = engine_->GetSurfaceTexture(blue.get(), false);
  ASSERT_NE(blueTexture, nullptr);
  CoveringDrawable drawable(engine_, blueTexture);

  auto* red = new FlaggedSurface(4, 4, false);
  red->Fill(0xFF0000FF);
  SpritePtr holder = MakeSpriteAt(red, 0, 0);
  SpritePtr sprite = MakeSpriteAt(red, 100, 50);
  red->Release();
  holder->SetDrawable(&drawable);
  SurfacePtr frame = BuildAndDraw({holder, sprite});
  EXPECT_EQ(drawable.draws, 1);
  EXPECT_TRUE(Near(frame->Get(0, 0), 0x0000FFFF));  // the holder itself is not drawn
  EXPECT_TRUE(Near(frame->Get(319, 239), 0x0000FFFF));
  EXPECT_TRUE(Near(frame->Get(103, 53), 0xFF0000FF));
  holder.reset();
  EXPECT_EQ(drawable.refs, 1);  // the sprite gave its reference back
  blueTexture->Release();
}

TEST_F(SpriteListTest, TextureIsMadeAgainWhenTheSurfaceOrMipmapsChange) {
  SurfacePtr picture = MakeSurface(4, 4);
  SpritePtr sprite = MakeSpriteAt(picture.get(), 0, 0);
  ASSERT_TRUE(sprite->MakeTexture(engine_));
  pirrow::CTexture* first = sprite->GetTexture();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(sprite->MakeTexture(engine_));
  EXPECT_EQ(sprite->GetTexture(), first);  // nothing changed: the same texture

  // Setting the same surface again drops the texture; the next build makes it again.
  sprite->SetSurface(picture.get());
  EXPECT_EQ(sprite->GetTexture(), nullptr);
  ASSERT_TRUE(sprite->MakeTexture(engine_));
  ASSERT_NE(sprite->GetTexture(), nullptr);

  pirrow::CTexture* plain = sprite->GetTexture();
  plain->AddRef();
  sprite->SetMipmaps(1);
  ASSERT_TRUE(sprite->MakeTexture(engine_));
  ASSERT_NE(sprite->GetTexture(), nullptr);
  EXPECT_NE(sprite->GetTexture(), plain);
  EXPECT_EQ(sprite->GetTexture()->mipmaps, 1);
  plain->Release();

  // A copy shares the surface but makes its own texture.
  auto copy = SpritePtr::Adopt(new CSprite());
  copy->CopyFrom(*sprite);
  EXPECT_EQ(copy->GetSurface(), sprite->GetSurface());
  EXPECT_EQ(copy->GetTexture(), nullptr);
  EXPECT_EQ(copy->GetIdentity(), sprite.get());
  ASSERT_TRUE(copy->MakeTexture(engine_));
  EXPECT_NE(copy->GetTexture(), nullptr);
  EXPECT_FALSE(sprite->MakeTexture(nullptr));
}

TEST_F(SpriteListTest, RingOfFiveBuffersThatNeverShrink) {
  std::vector<IVertexBuffer*> seen;
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(listRenderer_.NextVertexBuffer(engine_));
    seen.push_back(listRenderer_.current);
  }
  EXPECT_EQ(listRenderer_.ring.size(), 5u);
  EXPECT_EQ(seen[5], seen[0]);
  EXPECT_EQ(std::set<IVertexBuffer*>(seen.begin(), seen.end()).size(), 5u);

  SurfacePtr picture = MakeSurface(2, 2);
  SpritePtr a = MakeSpriteAt(picture.get(), 0, 0), b = MakeSpriteAt(picture.get(), 2, 0);
  ASSERT_TRUE(listRenderer_.ReserveVertices({a, b}));
  EXPECT_EQ(listRenderer_.current->GetCount(), 12);
  ASSERT_TRUE(listRenderer_.ReserveVertices({a}));
  EXPECT_EQ(listRenderer_.current->GetCount(), 12);
  // An empty list writes nothing and leaves the buffer unlocked.
  EXPECT_TRUE(listRenderer_.WriteVertices({}, kViewW, kViewH, engine_));
}

TEST(SpriteCorners, PixelCornersFollowTheCoordinateSpace) {
  CSprite sprite;
  sprite.SetDrawParameters({-1, 1, 0.5f, 1, 0, 0}, {2, -1, 1, 2, 0, 0}, {0, 0, 3, 0, 0, 0},
                           {1, -2, 0, 4, 0, 0}, 320, 240);
  const float want[4][4] = {
      {-160, -120, 0.5f, 1}, {160, 60, 0.5f, 2}, {0, 0, 3, 0}, {40, 60, 0, 4}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(sprite.GetPixelCorner(k).x, want[k][0]) << k;
    EXPECT_FLOAT_EQ(sprite.GetPixelCorner(k).y, want[k][1]) << k;
    EXPECT_FLOAT_EQ(sprite.GetPixelCorner(k).z, want[k][2]) << k;
    EXPECT_FLOAT_EQ(sprite.GetPixelCorner(k).w, want[k][3]) << k;
  }
}

}  // namespace
}  // namespace rendertest
