// The surface -> texture cache: its cases as one table of request sequences on one surface (and a
// second surface of equal pixels), each step checked against what the cache must hold afterwards.
#include <gtest/gtest.h>

#include <vector>

#include "render/tests/render_fixture.h"

namespace rendertest {
namespace texturecachetest {

enum class Step {
  kGet,          // ask for the surface's texture without mipmaps (the caller keeps it)
  kGetMipmaps,   // the same with mipmaps
  kGetOther,     // ask for the second surface (equal pixels, another object)
  kRelease,      // the caller lets go of its newest reference
  kCollect,      // the renderer's garbage collection
  kDeviceReset,  // release and restore of every device object
};

struct Expect {
  Step step;
  size_t entries;      // cache entries after the step
  size_t textures;     // renderer textures listed after the step
  bool same_as_first;  // a request answered with the first object handed out
};

struct Case {
  const char* name;
  std::vector<Expect> steps;
};

int32_t CountOf(ISurface* surface) {
  surface->AddRef();
  return surface->Release();
}

using TextureCacheTest = RenderTest;

TEST_F(TextureCacheTest, RequestSequences) {
  const Case cases[] = {
      {"a hit: the same object, one texture", {{Step::kGet, 1, 1, true}, {Step::kGet, 1, 1, true}}},
      {"mipmaps asked after a plain texture: a new inner texture under the same object",
       {{Step::kGet, 1, 1, true},
        {Step::kGetMipmaps, 1, 2, true},
        {Step::kCollect, 1, 1, false},
        {Step::kGet, 1, 1, true}}},
      {"plain asked after mipmaps: the mipmapped texture serves",
       {{Step::kGetMipmaps, 1, 1, true}, {Step::kGet, 1, 1, true}}},
      {"eviction: only the cache holds it at the collection",
       {{Step::kGet, 1, 1, true}, {Step::kRelease, 1, 1, false}, {Step::kCollect, 0, 0, false}}},
      {"released within a frame: asked again before the collection, it is the same object",
       {{Step::kGet, 1, 1, true},
        {Step::kRelease, 1, 1, false},
        {Step::kGet, 1, 1, true},
        {Step::kCollect, 1, 1, false}}},
      {"another surface object with equal pixels gets its own texture",
       {{Step::kGet, 1, 1, true}, {Step::kGetOther, 2, 2, false}}},
      {"a device reset keeps the entry and its object",
       {{Step::kGet, 1, 1, true}, {Step::kDeviceReset, 1, 1, false}, {Step::kGet, 1, 1, true}}},
  };
  Start(8, 8, 8, 8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SurfacePtr picture = MakePicture(4, 4);
    SurfacePtr other = MakePicture(4, 4);
    const int32_t initial_count = CountOf(picture.get());
    std::vector<ITexture*> held;
    ITexture* first = nullptr;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const Expect& e = c.steps[i];
      ITexture* got = nullptr;
      switch (e.step) {
        case Step::kGet:
        case Step::kGetMipmaps:
        case Step::kGetOther:
          got = engine_->GetSurfaceTexture(e.step == Step::kGetOther ? other.get() : picture.get(),
                                           e.step == Step::kGetMipmaps);
          ASSERT_NE(got, nullptr);
          ASSERT_TRUE(got->IsCreated());
          if (first == nullptr) first = got;
          held.push_back(got);
          break;
        case Step::kRelease:
          held.back()->Release();
          held.pop_back();
          break;
        case Step::kCollect:
          engine_->CollectGarbage();
          break;
        case Step::kDeviceReset:
          ASSERT_TRUE(engine_->ReleaseDeviceObjects());
          ASSERT_TRUE(engine_->RestoreDeviceObjects());
          ASSERT_TRUE(first->IsCreated());
          EXPECT_EQ(first->GetWidth(), 4);
          break;
      }
      if (got != nullptr) {
        EXPECT_EQ(got == first, e.same_as_first);
      }
      EXPECT_EQ(engine_->GetCachedTextureCount(), e.entries);
      EXPECT_EQ(engine_->GetTextureCount(), e.textures);
    }
    // The cache and its texture hold the surface while the entry lives, and nothing after it let
    // go.
    if (engine_->GetCachedTextureCount() > 0) {
      EXPECT_GT(CountOf(picture.get()), initial_count);
    }
    for (ITexture* texture : held) texture->Release();
    engine_->CollectGarbage();
    EXPECT_EQ(engine_->GetCachedTextureCount(), 0u);
    EXPECT_EQ(engine_->GetTextureCount(), 0u);
    EXPECT_EQ(CountOf(picture.get()), initial_count);
  }
}

}  // namespace texturecachetest
}  // namespace rendertest
