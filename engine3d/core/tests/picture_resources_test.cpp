// Picture resources of the 3D engine: alpha-map merges and normal surfaces checked pixel by pixel
// against hand-worked values, the cache keys (links, CG numbers, the three forms of one picture),
// sharing and idle release, and the messages of the failing forms.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "engine3d/core/resources/resource_surface.h"
#include "engine3d/core/tests/picture_fixture.h"
#include "foundation/engine_text.h"
#include "foundation/format.h"

namespace {

using engine3dtest::Bmp8;
using engine3dtest::Png;
using engine3dtest::Rgba;

class PictureResources : public engine3dtest::PictureTest {
 protected:
  common::Ref<ISurface> Take(ISurface* s) { return common::Ref<ISurface>::Adopt(s); }
};

// Two pixels each: colour pictures with and without their own alpha, and alpha maps of the three
// kinds the decoder gives (alpha only from an 8-bit BMP, colour only, colour and alpha).
const std::vector<uint8_t>& Picture(const std::string& name) {
  static const std::map<std::string, std::vector<uint8_t>> pictures = {
      {"rgb.png", Png(2, 1, {{10, 20, 30, 0}, {40, 50, 60, 0}}, false)},
      {"rgba.png", Png(2, 1, {{10, 20, 30, 200}, {40, 50, 60, 100}}, true)},
      {"a8.bmp", Bmp8(2, 1, {7, 250})},
      {"argb.png", Png(2, 1, {{90, 1, 2, 0}, {180, 3, 4, 0}}, false)},
      {"argba.png", Png(2, 1, {{90, 1, 2, 33}, {180, 3, 4, 44}}, true)},
  };
  return pictures.at(name);
}

TEST_F(PictureResources, AlphaMapMergesArePixelExact) {
  struct Case {
    const char* colour;
    const char* alpha;
    bool normal;
    std::vector<Rgba> expected;
  };
  const Case cases[] = {
      // The alpha map's alpha where it has one, else its first colour byte.
      {"rgb.png", "a8.bmp", false, {{10, 20, 30, 7}, {40, 50, 60, 250}}},
      {"rgb.png", "argb.png", false, {{10, 20, 30, 90}, {40, 50, 60, 180}}},
      {"rgb.png", "argba.png", false, {{10, 20, 30, 33}, {40, 50, 60, 44}}},
      // A colour picture's own alpha gives way to the map's.
      {"rgba.png", "a8.bmp", false, {{10, 20, 30, 7}, {40, 50, 60, 250}}},
      // Inverted: 255 minus the first colour byte of a colour map (even with alpha), else minus
      // the alpha.
      {"rgb.png", "a8.bmp", true, {{10, 20, 30, 248}, {40, 50, 60, 5}}},
      {"rgb.png", "argb.png", true, {{10, 20, 30, 165}, {40, 50, 60, 75}}},
      {"rgba.png", "argba.png", true, {{10, 20, 30, 165}, {40, 50, 60, 75}}},
  };
  for (const char* name : {"rgb.png", "rgba.png", "a8.bmp", "argb.png", "argba.png"}) {
    Loose(name, Picture(name));
  }
  teskengine::CResourceManager& manager = Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.colour) + " + " + c.alpha + (c.normal ? " normal" : ""));
    const auto merged = Take(c.normal ? manager.LoadNormalSurfaceWithAlphaMap(c.colour, c.alpha)
                                      : manager.LoadSurfaceWithAlphaMap(c.colour, c.alpha));
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->GetBitsPerPixel(), 32);
    EXPECT_TRUE(merged->HasPixel());
    EXPECT_TRUE(merged->HasAlpha());
    EXPECT_EQ(engine3dtest::AllPixels(merged.get()), c.expected);
  }
  EXPECT_TRUE(Errors().empty());
}

TEST_F(PictureResources, NormalSurfacesInvertTheFirstColourByteOrClearTheAlpha) {
  Loose("rgb.png", Picture("rgb.png"));
  Loose("rgba.png", Picture("rgba.png"));
  Loose("a8.bmp", Picture("a8.bmp"));
  teskengine::CResourceManager& manager = Open();
  const auto plain = Take(manager.LoadNormalSurface("rgb.png"));
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->HasPixel());
  EXPECT_FALSE(plain->HasAlpha());
  EXPECT_EQ(engine3dtest::AllPixels(plain.get()),
            (std::vector<Rgba>{{10, 20, 30, 0}, {40, 50, 60, 0}}));
  const auto withAlpha = Take(manager.LoadNormalSurface("rgba.png"));
  ASSERT_NE(withAlpha, nullptr);
  EXPECT_EQ(engine3dtest::AllPixels(withAlpha.get()),
            (std::vector<Rgba>{{10, 20, 30, 245}, {40, 50, 60, 215}}));
  // An alpha-only picture has no colour to make a normal map of; merged as colour, neither.
  EXPECT_EQ(manager.LoadNormalSurface("a8.bmp"), nullptr);
  EXPECT_EQ(manager.LoadSurfaceWithAlphaMap("a8.bmp", "rgb.png"), nullptr);
  EXPECT_EQ(manager.GetSurfaceCache().GetCount(), 2u);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(PictureResources, MismatchedSizesAreNamedColourFirstExceptInTheInvertedForm) {
  Loose("wide.png", engine3dtest::PlainPng(2, 1));
  Loose("tall.bmp", Bmp8(1, 2, {1, 2}));
  teskengine::CResourceManager& manager = Open();
  EXPECT_EQ(manager.LoadSurfaceWithAlphaMap("wide.png", "tall.bmp"), nullptr);
  EXPECT_EQ(Errors(), std::vector<std::string>{ENGINE_TEXT(
                          "統合されるテクスチャのサイズが一致しません。2 x 1 != 1 x 2")});
  EXPECT_EQ(manager.LoadNormalSurfaceWithAlphaMap("wide.png", "tall.bmp"), nullptr);
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(manager.GetSurfaceCache().GetCount(), 0u);
}

// Foreign surfaces of 24 and 8 bits (the engine's own are all 32): the copies read them by their
// depth.
class DepthSurface final : public common::RefCounted<ISurface> {
 public:
  DepthSurface(int32_t depth, bool colour, bool alpha, std::vector<uint8_t> bytes)
      : depth_(depth), colour_(colour), alpha_(alpha), bytes_(std::move(bytes)) {}
  uint8_t* GetPixelAddress(int32_t x, int32_t) override { return bytes_.data() + x * depth_ / 8; }
  uint8_t* GetAlphaAddress(int32_t, int32_t) override { return nullptr; }
  int32_t GetWidth() override { return 2; }
  int32_t GetHeight() override { return 1; }
  int32_t GetBitsPerPixel() override { return depth_; }
  int32_t GetPitch() override { return int32_t(bytes_.size()); }
  int32_t GetAlphaPitch() override { return 0; }
  bool HasPixel() override { return colour_; }
  bool HasAlpha() override { return alpha_; }

 private:
  int32_t depth_;
  bool colour_, alpha_;
  std::vector<uint8_t> bytes_;
};

TEST_F(PictureResources, CopiesReadSourcesByTheirDepthAndFlags) {
  teskengine::CResourceManager& manager = Open();
  struct Case {
    const char* what;
    int32_t depth;
    bool colour, alpha;
    std::vector<uint8_t> bytes;
    std::vector<Rgba> copied, inverted;  // after CopyColor + CopyAlpha, CopyInvertedAlpha
  };
  const Case cases[] = {
      {"24-bit colour",
       24,
       true,
       false,
       {1, 2, 3, 4, 5, 6},
       {{1, 2, 3, 1}, {4, 5, 6, 4}},
       {{1, 2, 3, 254}, {4, 5, 6, 251}}},
      {"8-bit colour",
       8,
       true,
       false,
       {9, 200},
       {{9, 9, 9, 9}, {200, 200, 200, 200}},
       {{9, 9, 9, 246}, {200, 200, 200, 55}}},
      // No flag: white colour, alpha 255 (inverted 0).
      {"neither flag",
       32,
       false,
       false,
       {1, 2, 3, 4, 5, 6, 7, 8},
       {{255, 255, 255, 255}, {255, 255, 255, 255}},
       {{255, 255, 255, 0}, {255, 255, 255, 0}}},
      // An alpha flag on a 24-bit surface: no fourth byte to read, the alpha stays.
      {"24-bit with alpha flag",
       24,
       true,
       true,
       {1, 2, 3, 4, 5, 6},
       {{1, 2, 3, 77}, {4, 5, 6, 77}},
       {{1, 2, 3, 77}, {4, 5, 6, 77}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto source = common::AdoptRef(new DepthSurface(c.depth, c.colour, c.alpha, c.bytes));
    for (bool invert : {false, true}) {
      auto target = Take(maker_->CreateSurface(2, 1, 32));
      ASSERT_TRUE(teskengine::CResourceManager::FillAlpha(target.get(), 77));
      ASSERT_TRUE(manager.CopyColor(target.get(), source.get()));
      ASSERT_TRUE(invert ? manager.CopyInvertedAlpha(target.get(), source.get())
                         : manager.CopyAlpha(target.get(), source.get()));
      EXPECT_EQ(engine3dtest::AllPixels(target.get()), invert ? c.inverted : c.copied);
    }
  }
  // The target must be 32-bit with colour and of the source's size.
  auto source = common::AdoptRef(new DepthSurface(24, true, false, {1, 2, 3, 4, 5, 6}));
  auto alphaOnly = Take(maker_->CreateAlphaSurface(2, 1));
  auto small = Take(maker_->CreateSurface(1, 1, 32));
  EXPECT_FALSE(manager.CopyColor(alphaOnly.get(), source.get()));
  EXPECT_FALSE(manager.CopyAlpha(small.get(), source.get()));
  EXPECT_FALSE(manager.CopyInvertedAlpha(small.get(), source.get()));
  EXPECT_FALSE(teskengine::CResourceManager::FillAlpha(source.get(), 0));
}

TEST_F(PictureResources, EachFormOfAPictureHasItsOwnKeyAndIsShared) {
  Loose("Tex\\a.png", engine3dtest::PlainPng(2, 2));
  Loose("Tex\\m.bmp", Bmp8(2, 2, {1, 2, 3, 4}));
  teskengine::CResourceManager& manager = Open();
  auto& cache = manager.GetSurfaceCache();
  const auto plain = Take(manager.LoadSurface("Tex\\a.png"));
  const auto merged = Take(manager.LoadSurfaceWithAlphaMap("Tex\\a.png", "Tex\\m.bmp"));
  const auto normal = Take(manager.LoadNormalSurface("Tex\\a.png"));
  const auto normalMerged = Take(manager.LoadNormalSurfaceWithAlphaMap("Tex\\a.png", "Tex\\m.bmp"));
  ASSERT_TRUE(plain && merged && normal && normalMerged);
  EXPECT_EQ(cache.GetCount(), 4u);
  for (const char* key :
       {"Tex\\a.png", "Tex\\a.png/Tex\\m.bmp", "Tex\\a.png:A", "Tex\\a.png/Tex\\m.bmp:A"}) {
    auto* found = cache.Find(key);
    ASSERT_NE(found, nullptr) << key;
    EXPECT_EQ(found->GetName(), key);
    found->Release();
  }
  // Asked again: the same objects; the cache holds one reference, each holder another.
  const auto again = Take(manager.LoadSurface("Tex\\a.png"));
  EXPECT_EQ(again, plain);
  EXPECT_EQ(static_cast<teskengine::CResourceSurface*>(plain.get())->RefCount(), 3);
}

TEST_F(PictureResources, IdleSurfacesGoAtReleaseIdleUnlessTakenAgain) {
  Loose("a.png", engine3dtest::PlainPng(1, 1));
  Loose("b.png", engine3dtest::PlainPng(1, 1));
  teskengine::CResourceManager& manager = Open();
  ISurface* a = manager.LoadSurface("a.png");
  ISurface* b = manager.LoadSurface("b.png");
  ASSERT_TRUE(a && b);
  a->Release();
  b->Release();
  // b is taken again before the end of the frame: it stays.
  const auto kept = Take(manager.LoadSurface("b.png"));
  EXPECT_EQ(kept.get(), b);
  manager.ReleaseIdle();
  EXPECT_EQ(manager.GetSurfaceCache().GetCount(), 1u);
  // Clear while held: the holder keeps a working surface, destroyed by its last release.
  manager.Clear();
  EXPECT_EQ(manager.GetSurfaceCache().GetCount(), 0u);
  EXPECT_EQ(kept->GetWidth(), 1);
}

TEST_F(PictureResources, LinksCGNumbersAndTheArchive) {
  testsupport::ZRCEntryDesc link{"Tex\\alias.png", ""};
  link.link = "Tex\\real.png";
  link.noData = true;
  Archive({Entry("Tex\\real.png", engine3dtest::PlainPng(4, 2)), link,
           Entry("CG\\CG00007.png", engine3dtest::PlainPng(3, 3)),
           Entry("CG\\CG123456.png", engine3dtest::PlainPng(5, 1)),
           Entry("m.bmp", Bmp8(4, 2, std::vector<uint8_t>(8, 1)))});
  teskengine::CResourceManager& manager = Open();
  const auto real = Take(manager.LoadSurface("Tex\\real.png"));
  const auto alias = Take(manager.LoadSurface("Tex\\alias.png"));
  ASSERT_NE(real, nullptr);
  EXPECT_EQ(alias, real);
  EXPECT_EQ(manager.ResolveLink("Tex\\alias.png"), "Tex\\real.png");
  // The merge key resolves both names as well.
  const auto merged = Take(manager.LoadSurfaceWithAlphaMap("Tex\\alias.png", "m.bmp"));
  ASSERT_NE(merged, nullptr);
  auto* byTarget = manager.GetSurfaceCache().Find("Tex\\real.png/m.bmp");
  EXPECT_EQ(byTarget, merged.get());
  if (byTarget) byTarget->Release();

  EXPECT_EQ(teskengine::CResourceManager::GetCGName(12), "CG\\CG00012.png");
  const auto seven = Take(manager.LoadCGSurface(7));
  const auto big = Take(manager.LoadCGSurface(123456));
  ASSERT_TRUE(seven && big);
  EXPECT_EQ(seven->GetWidth(), 3);
  EXPECT_EQ(big->GetWidth(), 5);
  EXPECT_EQ(manager.LoadCGSurface(8), nullptr);
}

TEST_F(PictureResources, FailingFormsReportWhatThePartSaysAndCacheNothing) {
  Loose("loose.png", engine3dtest::PlainPng(2, 1));
  Loose("bad.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'});
  Archive({Entry("inarchive.bmp", Bmp8(2, 1, {1, 2})),
           Entry("arc.png", engine3dtest::PlainPng(2, 1)), Entry("broken.png", {1, 2, 3}),
           Entry("tall.bmp", Bmp8(1, 2, {1, 2}))});
  teskengine::CResourceManager& manager = Open();
  // A loose colour picture takes its alpha map from the loose folder only.
  EXPECT_EQ(manager.LoadSurfaceWithAlphaMap("loose.png", "inarchive.bmp"), nullptr);
  EXPECT_EQ(Errors(), std::vector<std::string>{FormatToString(
                          ENGINE_TEXT("アルファマップファイル【 %s 】が存在しませんでした"),
                          "inarchive.bmp")});
  // From the archive: a missing or broken picture is silent in the plain form and named in the
  // normal form.
  EXPECT_EQ(manager.LoadSurfaceWithAlphaMap("arc.png", "broken.png"), nullptr);
  EXPECT_EQ(manager.LoadSurfaceWithAlphaMap("arc.png", "missing.png"), nullptr);
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(manager.LoadNormalSurfaceWithAlphaMap("arc.png", "broken.png"), nullptr);
  EXPECT_EQ(Errors(), std::vector<std::string>{FormatToString(
                          ENGINE_TEXT("【 %s 】\nＣＧの展開に失敗しました"), "broken.png")});
  // A failed merge there names both pictures (the inverted merge itself says nothing).
  EXPECT_EQ(manager.LoadNormalSurfaceWithAlphaMap("arc.png", "tall.bmp"), nullptr);
  EXPECT_EQ(Errors(), std::vector<std::string>{FormatToString(
                          ENGINE_TEXT("【 %s 】\n【 %s 】\nサーフェス統合に失敗しました"),
                          "arc.png", "tall.bmp")});
  // An undecodable loose file, a missing name: nothing, silently.
  EXPECT_EQ(manager.LoadSurface("bad.png"), nullptr);
  EXPECT_EQ(manager.LoadSurface("nowhere.png"), nullptr);
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(manager.GetSurfaceCache().GetCount(), 0u);
  // Mended on disk, the next request reads it again.
  Loose("bad.png", engine3dtest::PlainPng(1, 1));
  const auto mended = Take(manager.LoadSurface("bad.png"));
  EXPECT_NE(mended, nullptr);
}

TEST_F(PictureResources, CreateSurfaceIsAnEmptyColourSurface) {
  teskengine::CResourceManager& manager = Open();
  const auto made = Take(manager.CreateSurface(3, 2));
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->HasPixel());
  EXPECT_FALSE(made->HasAlpha());
  EXPECT_EQ(engine3dtest::PixelAt(made.get(), 2, 1), (Rgba{0, 0, 0, 0}));
  teskengine::CResourceManager bare(nullptr);
  EXPECT_EQ(bare.CreateSurface(3, 2), nullptr);
  EXPECT_EQ(bare.LoadSurface("x.png"), nullptr);
}

}  // namespace

namespace {

// Counts the decodes it passes on to the engine's reader.
class CountingReader final : public common::RefCounted<IImageReader> {
 public:
  explicit CountingReader(IImageReader* inner) : inner_(common::RetainRef(inner)) {}
  ICGSurface* Decode(const uint8_t* data, int32_t size) override {
    ++decodes;
    return inner_->Decode(data, size);
  }
  int32_t GetFormat(const uint8_t* data, int32_t size) override {
    return inner_->GetFormat(data, size);
  }
  std::atomic<int> decodes{0};

 private:
  common::Ref<IImageReader> inner_;
};

// The main thread and the worker load models at once: a picture asked for by several threads is
// decoded once, and every thread gets the one cached surface.
TEST_F(PictureResources, ThreadedLoadsOfOnePictureDecodeItOnce) {
  Loose("Tex\\shared.png", engine3dtest::PlainPng(64, 64));
  Loose("Tex\\m.bmp", Bmp8(64, 64, std::vector<uint8_t>(64 * 64, 3)));
  auto counting = common::AdoptRef(new CountingReader(reader_.get()));
  teskengine::CResourceManager manager(maker_.get(), &graph_, counting.get(), &debug_);
  ASSERT_TRUE(manager.Open(dir_.engine(), dir_.engine() + "\\DebugData\\3D\\"));
  constexpr int kThreads = 4;
  std::vector<ISurface*> plain(kThreads), merged(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      plain[size_t(i)] = manager.LoadSurface("Tex\\shared.png");
      merged[size_t(i)] = manager.LoadSurfaceWithAlphaMap("Tex\\shared.png", "Tex\\m.bmp");
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_NE(plain[size_t(i)], nullptr);
    EXPECT_EQ(plain[size_t(i)], plain[0]);
    EXPECT_EQ(merged[size_t(i)], merged[0]);
  }
  EXPECT_EQ(counting->decodes.load(), 3);  // the picture once, and once more with its map
  for (int i = 0; i < kThreads; ++i) {
    plain[size_t(i)]->Release();
    merged[size_t(i)]->Release();
  }
  manager.ReleaseIdle();
  EXPECT_EQ(manager.GetSurfaceCache().GetCount(), 0u);
}

}  // namespace
