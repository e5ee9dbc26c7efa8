// Game textures: the area average against a reference summed in the test (levels 1 and 2, sizes
// that do not divide, a picture past the 32-bit sums), the name CRC against zlib, frame names and
// keys, sharing through the manager, the power-of-two warnings and a failed decode.
#include "engine3d/core/resources/game_texture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>

#include "engine3d/core/resources/crc.h"
#include "engine3d/core/tests/picture_fixture.h"
#include "foundation/engine_text.h"
#include "foundation/format.h"

namespace {

using teskengine::CGameTexture;
using teskengine::CGameTextureList;
using teskengine::CGameTextureManager;

common::Ref<ISurface> Take(ISurface* s) {
  return common::Ref<ISurface>::Adopt(s);
}

// The area average as the rule states it, one target pixel at a time, in 64 bits.
std::vector<uint8_t> ReferenceAverage(ISurface* source, int32_t tw, int32_t th) {
  const int64_t sw = source->GetWidth(), sh = source->GetHeight();
  std::vector<uint8_t> out;
  for (int64_t ty = 0; ty < th; ++ty) {
    for (int64_t tx = 0; tx < tw; ++tx) {
      uint64_t sum[4] = {};
      for (int64_t y = ty * sh / th; y < sh && y * th < (ty + 1) * sh; ++y) {
        const int64_t wy = std::min((y + 1) * th, (ty + 1) * sh) - std::max(y * th, ty * sh);
        for (int64_t x = tx * sw / tw; x < sw && x * tw < (tx + 1) * sw; ++x) {
          const int64_t wx = std::min((x + 1) * tw, (tx + 1) * sw) - std::max(x * tw, tx * sw);
          if (wx <= 0 || wy <= 0) continue;
          const uint8_t* p = source->GetPixelAddress(int32_t(x), int32_t(y));
          for (int c = 0; c < 4; ++c) sum[c] += uint64_t(p[c]) * uint64_t(wx * wy);
        }
      }
      for (int c = 0; c < 4; ++c) out.push_back(uint8_t(sum[c] / uint64_t(sw * sh)));
    }
  }
  return out;
}

std::vector<uint8_t> Bytes(ISurface* s) {
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < s->GetHeight(); ++y) {
    const uint8_t* row = s->GetPixelAddress(0, y);
    out.insert(out.end(), row, row + 4 * s->GetWidth());
  }
  return out;
}

class GameTextures : public engine3dtest::PictureTest {
 protected:
  common::Ref<ISurface> Noise(int32_t w, int32_t h, uint32_t seed) {
    auto s = Take(maker_->CreateSurface(w, h, 32));
    std::mt19937 random(seed);
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* row = s->GetPixelAddress(0, y);
      for (int32_t i = 0; i < 4 * w; ++i) row[i] = uint8_t(random());
    }
    return s;
  }
  // The manager made as the first engine makes it.
  CGameTextureManager& Textures() {
    if (manager_ == nullptr) Open();
    if (manager_->GetGameTextureManager() == nullptr) {
      auto* textures = new CGameTextureManager;
      textures->SetResourceManager(manager_.get());
      manager_->SetGameTextureManager(textures);
    }
    return *manager_->GetGameTextureManager();
  }
};

TEST_F(GameTextures, DownscaleIsTheAreaAverage) {
  struct Case {
    int32_t sw, sh, tw, th;
  };
  // Levels 1 and 2 of even and odd sizes, and the two the rule works by hand.
  const Case cases[] = {{8, 8, 4, 4}, {8, 8, 2, 2}, {7, 5, 3, 2}, {7, 5, 1, 1}, {13, 6, 6, 3},
                        {3, 1, 1, 1}, {4, 4, 3, 3}, {1, 1, 1, 1}, {17, 9, 4, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.tw << "x" << c.th);
    const auto source = Noise(c.sw, c.sh, uint32_t(c.sw * 131 + c.sh));
    const auto target = Take(maker_->CreateSurface(c.tw, c.th, 32));
    ASSERT_TRUE(CGameTexture::Downscale(source.get(), target.get()));
    EXPECT_EQ(Bytes(target.get()), ReferenceAverage(source.get(), c.tw, c.th));
  }
  // By hand: 3 x 1 to 1 x 1 is the truncated mean of the three.
  auto three = Take(maker_->CreateSurface(3, 1, 32));
  const uint8_t values[3] = {10, 20, 31};
  for (int32_t x = 0; x < 3; ++x) std::fill_n(three->GetPixelAddress(x, 0), 4, values[x]);
  auto one = Take(maker_->CreateSurface(1, 1, 32));
  ASSERT_TRUE(CGameTexture::Downscale(three.get(), one.get()));
  EXPECT_EQ(engine3dtest::PixelAt(one.get(), 0, 0), (engine3dtest::Rgba{20, 20, 20, 20}));
}

// 255 * 4161 * 4160 passes 2^32: a 32-bit sum would wrap for a white picture.
TEST_F(GameTextures, DownscaleOfAPictureBeyond4096SumsIn64Bits) {
  const int32_t sw = 4161, sh = 4160;
  auto source = Take(maker_->CreateSurface(sw, sh, 32));
  for (int32_t y = 0; y < sh; ++y) {
    uint8_t* row = source->GetPixelAddress(0, y);
    for (int32_t i = 0; i < 4 * sw; ++i) row[i] = (y % 97 == 0 && i % 13 == 0) ? 17 : 255;
  }
  const auto target = Take(maker_->CreateSurface(sw >> 1, sh >> 1, 32));
  ASSERT_TRUE(CGameTexture::Downscale(source.get(), target.get()));
  EXPECT_EQ(Bytes(target.get()), ReferenceAverage(source.get(), sw >> 1, sh >> 1));
  EXPECT_EQ(engine3dtest::PixelAt(target.get(), 1000, 1), (engine3dtest::Rgba{255, 255, 255, 255}));
}

TEST_F(GameTextures, NameCRCIsZlibsCRC32) {
  for (uint32_t i = 0; i < 256; ++i) {
    const uint8_t byte = uint8_t(i);
    ASSERT_EQ(teskengine::CCRC::Compute(&byte, 1), uint32_t(crc32(0, &byte, 1))) << i;
  }
  for (const std::string& name : {std::string("Tex\\Water.png"), std::string("a"),
                                  ENGINE_TEXT("模型\\顔.png"), std::string(1000, 'x')}) {
    EXPECT_EQ(teskengine::CCRC::Compute(name),
              uint32_t(crc32(0, reinterpret_cast<const Bytef*>(name.data()), uInt(name.size()))))
        << name;
  }
  EXPECT_EQ(teskengine::CCRC::Compute(std::string("123456789")), 0xCBF43926u);
}

TEST_F(GameTextures, FrameNamesAndKeys) {
  EXPECT_EQ(CGameTextureList::GetFrameName("Tex\\Water.PNG", 2), "Tex\\Water[2].png");
  EXPECT_EQ(CGameTextureList::GetFrameName("Tex\\Water", 1), "Tex\\Water[1].");
  EXPECT_EQ(CGameTextureList::GetFrameName("", 1), "");
  EXPECT_EQ(CGameTextureList::GetFrameName("a.b\\c.TGA", 10), "a.b\\c[10].tga");
  EXPECT_EQ(CGameTextureManager::GetKey("Tex\\a.png", ""), "Tex\\a.png");
  EXPECT_EQ(CGameTextureManager::GetKey("Tex\\a.png", "Tex\\m.bmp"), "Tex\\a.png+Tex\\m.bmp");
  EXPECT_EQ(CGameTextureManager::GetCGKey(12), "CGTexture/12");
}

TEST_F(GameTextures, OneNameIsOneTextureAndOneSurface) {
  Loose("Tex\\a.png", engine3dtest::PlainPng(4, 4));
  Loose("Tex\\m.bmp", engine3dtest::Bmp8(4, 4, std::vector<uint8_t>(16, 9)));
  CGameTextureManager& textures = Textures();
  auto first = common::AdoptRef(textures.Load("Tex\\a.png", "", true));
  auto second = common::AdoptRef(textures.Load("Tex\\a.png", "", true));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->GetName(), "Tex\\a.png");
  EXPECT_EQ(first->GetNameCRC(), teskengine::CCRC::Compute(std::string("Tex\\a.png")));
  // Asked for as a normal texture: the same key, so the colour texture.
  auto normal = common::AdoptRef(textures.LoadNormal("Tex\\a.png", ""));
  EXPECT_EQ(normal, first);
  // With an alpha map: a texture of its own.
  auto merged = common::AdoptRef(textures.Load("Tex\\a.png", "Tex\\m.bmp", true));
  ASSERT_NE(merged, nullptr);
  EXPECT_NE(merged, first);
  EXPECT_EQ(textures.GetCount(), 2u);
  // A second manager's texture of the same picture still shares the one cached surface.
  CGameTexture other(manager_.get(), 0, 0);
  ASSERT_TRUE(other.Load("Tex\\a.png", false));
  EXPECT_EQ(other.GetSourceSurface(), first->GetSourceSurface());
  // Idle textures go; held ones stay.
  second.reset();
  normal.reset();
  merged.reset();
  textures.ReleaseIdle();
  EXPECT_EQ(textures.GetCount(), 1u);
  first.reset();
  textures.ReleaseIdle();
  EXPECT_EQ(textures.GetCount(), 0u);
}

TEST_F(GameTextures, PowerOfTwoWarningsOncePerPicture) {
  Loose("odd.png", engine3dtest::PlainPng(300, 256));
  Loose("CG\\CG00003.png", engine3dtest::PlainPng(300, 256));
  CGameTextureManager& textures = Textures();
  const std::string colourWarning =
      FormatToString(ENGINE_TEXT("テクスチャ [%s]\nは２の累乗サイズではありません"), "odd.png");
  auto odd = common::AdoptRef(textures.Load("odd.png", "", true));
  ASSERT_NE(odd, nullptr);  // warned, loaded all the same
  EXPECT_EQ(Errors(), std::vector<std::string>{colourWarning});
  odd.reset();
  textures.ReleaseIdle();
  odd = common::AdoptRef(textures.Load("odd.png", "", true));
  EXPECT_TRUE(Errors().empty());
  // Without the check flag: nothing; a normal texture is always checked; a CG texture never.
  CGameTexture unchecked(manager_.get(), 0, 0);
  EXPECT_TRUE(unchecked.Load("odd.png", false));
  CGameTexture normal(manager_.get(), 0, 0);
  EXPECT_TRUE(normal.LoadNormal("odd.png"));
  EXPECT_EQ(Errors(),
            std::vector<std::string>{FormatToString(
                ENGINE_TEXT("法線テクスチャ [%s]\nは２の累乗サイズではありません"), "odd.png")});
  auto cg = common::AdoptRef(textures.LoadCG(3));
  ASSERT_NE(cg, nullptr);
  EXPECT_EQ(cg->GetName(), "");
  EXPECT_EQ(cg->GetNameCRC(), 0u);
  EXPECT_TRUE(Errors().empty());
  EXPECT_TRUE(CGameTexture::IsPowerOfTwoSize(1, 1024));
  EXPECT_FALSE(CGameTexture::IsPowerOfTwoSize(0, 1));
}

TEST_F(GameTextures, ReductionLevels) {
  Loose("sq.png", engine3dtest::PlainPng(256, 256, {8, 16, 24, 255}));
  Loose("dot.png", engine3dtest::PlainPng(1, 1));
  Loose("CG\\CG00001.png", engine3dtest::PlainPng(64, 32));
  CGameTextureManager& textures = Textures();
  EXPECT_TRUE(textures.SetReductionLevel(0));  // the current level: nothing to do
  ASSERT_TRUE(textures.SetReductionLevel(1));
  auto sq = common::AdoptRef(textures.Load("sq.png", "", true));
  auto cg = common::AdoptRef(textures.LoadCG(1));
  ASSERT_TRUE(sq && cg);
  ASSERT_NE(sq->GetReducedSurface(), nullptr);
  EXPECT_EQ(sq->GetReducedSurface()->GetWidth(), 128);
  EXPECT_EQ(sq->GetReducedSurface()->GetHeight(), 128);
  EXPECT_EQ(sq->GetDrawSurface(), sq->GetReducedSurface());
  EXPECT_EQ(engine3dtest::PixelAt(sq->GetReducedSurface(), 127, 127),
            (engine3dtest::Rgba{8, 16, 24, 255}));
  // A CG texture is one level behind.
  EXPECT_EQ(cg->GetReducedSurface(), nullptr);
  EXPECT_EQ(cg->GetDrawSurface(), cg->GetSourceSurface());
  ASSERT_TRUE(textures.SetReductionLevel(2));
  EXPECT_EQ(sq->GetReducedSurface()->GetWidth(), 64);
  ASSERT_NE(cg->GetReducedSurface(), nullptr);
  EXPECT_EQ(cg->GetReducedSurface()->GetWidth(), 32);
  EXPECT_EQ(cg->GetReducedSurface()->GetHeight(), 16);
  ASSERT_TRUE(textures.SetReductionLevel(3));
  auto dot = common::AdoptRef(textures.Load("dot.png", "", false));
  ASSERT_NE(dot, nullptr);
  ASSERT_NE(dot->GetReducedSurface(), nullptr);
  EXPECT_EQ(dot->GetReducedSurface()->GetWidth(), 1);
  ASSERT_TRUE(textures.SetReductionLevel(0));
  EXPECT_EQ(sq->GetReducedSurface(), nullptr);
  EXPECT_EQ(sq->GetDrawSurface(), sq->GetSourceSurface());
}

TEST_F(GameTextures, FrameListsStopAtTheFirstMissingFrame) {
  for (const char* name :
       {"Tex\\A.png", "Tex\\A[1].png", "Tex\\A[2].png", "Tex\\B.png", "Tex\\B[2].png"}) {
    Loose(name, engine3dtest::PlainPng(2, 2));
  }
  CGameTextureManager& textures = Textures();
  CGameTextureList a, b, none;
  EXPECT_TRUE(a.Load("Tex\\A.PNG", "", &textures));
  EXPECT_EQ(a.GetCount(), 3u);
  EXPECT_EQ(a.Get(2)->GetName(), "Tex\\A[2].png");
  EXPECT_TRUE(b.Load("Tex\\B.png", "", &textures));
  EXPECT_EQ(b.GetCount(), 1u);
  EXPECT_TRUE(none.Load("", "", &textures));
  EXPECT_EQ(none.GetCount(), 0u);
  EXPECT_TRUE(Errors().empty());
}

// A picture that fails to decode leaves nothing cached, is reported once however often it is
// asked for, and is read again at the next request.
TEST_F(GameTextures, AFailedDecodeCachesNothingAndIsReportedOnce) {
  Loose("Tex\\bad.png", {'n', 'o', 'p', 'e'});
  CGameTextureManager& textures = Textures();
  CGameTextureList list;
  const std::string message =
      FormatToString(ENGINE_TEXT("テクスチャ【 %s 】\nの読み込みに失敗しました"), "Tex\\bad.png");
  for (int attempt = 0; attempt < 3; ++attempt) {
    EXPECT_FALSE(list.Load("Tex\\bad.png", "", &textures));
    EXPECT_EQ(textures.GetCount(), 0u);
    EXPECT_EQ(manager_->GetSurfaceCache().GetCount(), 0u);
  }
  EXPECT_EQ(Errors(), std::vector<std::string>{message});
  // With an alpha map named (here one the loose folder lacks): both names.
  EXPECT_FALSE(list.Load("Tex\\bad.png", "Tex\\m.bmp", &textures));
  const std::vector<std::string> expected = {
      FormatToString(ENGINE_TEXT("アルファマップファイル【 %s 】が存在しませんでした"),
                     "Tex\\m.bmp"),
      FormatToString(ENGINE_TEXT("テクスチャ【 %s 】\n【 %s 】\nの読み込みに失敗しました"),
                     "Tex\\bad.png", "Tex\\m.bmp")};
  EXPECT_EQ(Errors(), expected);
  Loose("Tex\\bad.png", engine3dtest::PlainPng(2, 2));
  EXPECT_TRUE(list.Load("Tex\\bad.png", "", &textures));
  EXPECT_EQ(textures.GetCount(), 1u);
  // Without a resource manager nothing loads.
  CGameTextureManager unbound;
  EXPECT_EQ(unbound.Load("Tex\\bad.png", "", false), nullptr);
}

}  // namespace
