// The cost of the part and the sprite-kind layers, each against a peer in the same run:
// - Draw and QueuePrepare of 1,000 parts with a CG in each of their three drawn states against
//   the bare holder loop over the same 3,000 holders (child projection, Draw, QueuePrepare);
// - Save and Load of 10,000 parts against bare CFileImageMaker and CFileImageAnalyser calls
//   writing and reading the same fields;
// - CreateParts and RemoveParts of 100,000 numbers over 10 blocks against setting and clearing a
//   plain vector by index (the counter "bytes_per_block" gives the slot table of one block).
// Run headless: SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=0 (set here when not given).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "foundation/common.h"
#include "foundation/fileimage.h"
#include "parts/core/cg_sprite.h"
#include "parts/core/gui_seam.h"
#include "parts/core/ll_parts.h"
#include "parts/core/parts_list.h"
#include "parts/core/projection.h"
#include "parts/core/sprite_surface.h"
#include "render/sprites/sprite_engine.h"
#include "tests/support/parts_fakes.h"
#include "tests/support/parts_world.h"

namespace {

using partsengine::CLLParts;
using partsengine::CPartsProjection;
using partsengine::CSpriteSurface;
using partsengine::PartValues;

constexpr int kDrawnParts = 1000;
constexpr int kSavedParts = 10000;
constexpr int kNumbers = 100000;
constexpr int kBlocks = 10;

struct LayersWorld {
  LayersWorld() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LP_NUM_THREADS", "0", 0);
    ok = world.StartCG({{"pic", testsupport::PartsPicture::Pattern(64, 64)}}) &&
         world.StartSprites();
  }
  testsupport::PartsWorld world;
  bool ok = false;
};

LayersWorld& TheLayersWorld() {
  static LayersWorld* w = new LayersWorld;  // lives to the end of the process
  return *w;
}

PartValues LayersPartAt(int i) {
  PartValues v;
  v.posX = float((i * 37) % 960);
  v.posY = float((i * 53) % 700);
  v.textureFiltering = 0;
  return v;
}

void BM_PartDrawAndQueue(benchmark::State& state) {
  if (!TheLayersWorld().ok) return state.SkipWithError("no world");
  const CPartsProjection root(testsupport::kPartsScreenWidth, testsupport::kPartsScreenHeight);
  std::vector<CLLParts*> parts;
  std::vector<CPartsProjection> placed;
  for (int i = 0; i < kDrawnParts; ++i) {
    auto* part = new CLLParts(i + 1, nullptr, nullptr, nullptr);
    for (uint32_t s = 1; s <= 3; ++s)
      static_cast<partsengine::CCGSprite*>(part->GetSprite(s))->SetCG("pic", 0);
    part->SetCurrentState(1 + i % 3);
    parts.push_back(part);
    placed.push_back(CPartsProjection::MakeChild(root, LayersPartAt(i)));
  }
  testsupport::FakePartsComponent component(1, nullptr);
  for (auto _ : state) {
    for (int i = 0; i < kDrawnParts; ++i) {
      parts[size_t(i)]->Draw(component, placed[size_t(i)]);
      for (uint32_t s = 1; s <= 3; ++s) parts[size_t(i)]->GetSprite(s)->QueuePrepare();
    }
    pirrow::GetSpriteEngine()->BeginFrame();
  }
  for (CLLParts* part : parts) part->Release();
  state.SetItemsProcessed(state.iterations() * kDrawnParts * 3);
}
BENCHMARK(BM_PartDrawAndQueue)->Unit(benchmark::kMicrosecond);

// The peer: the same 3,000 holders drawn with a child projection each, one in three shown.
void BM_HolderLoopDrawAndQueue(benchmark::State& state) {
  if (!TheLayersWorld().ok) return state.SkipWithError("no world");
  const CPartsProjection root(testsupport::kPartsScreenWidth, testsupport::kPartsScreenHeight);
  std::vector<std::unique_ptr<CSpriteSurface>> holders;
  std::vector<CPartsProjection> placed;
  for (int i = 0; i < kDrawnParts; ++i) {
    placed.push_back(CPartsProjection::MakeChild(root, LayersPartAt(i)));
    for (int s = 0; s < 3; ++s) {
      holders.push_back(std::make_unique<CSpriteSurface>());
      holders.back()->LoadCG("pic");
    }
  }
  for (auto _ : state) {
    for (int i = 0; i < kDrawnParts; ++i) {
      for (int s = 0; s < 3; ++s) {
        CPartsProjection p(placed[size_t(i)]);
        p.show = s == i % 3;
        holders[size_t(i * 3 + s)]->Draw(p);
      }
      for (int s = 0; s < 3; ++s) holders[size_t(i * 3 + s)]->QueuePrepare();
    }
    pirrow::GetSpriteEngine()->BeginFrame();
  }
  state.SetItemsProcessed(state.iterations() * kDrawnParts * 3);
}
BENCHMARK(BM_HolderLoopDrawAndQueue)->Unit(benchmark::kMicrosecond);

void BM_PartSaveAndLoad(benchmark::State& state) {
  std::vector<CLLParts*> parts;
  for (int i = 0; i < kSavedParts; ++i)
    parts.push_back(new CLLParts(i + 1, nullptr, nullptr, nullptr));
  for (auto _ : state) {
    fileimage::CFileImageMaker out;
    for (CLLParts* part : parts) part->Save(out);
    fileimage::CFileImageAnalyser in(out.GetBytes());
    bool ok = true;
    for (CLLParts* part : parts) ok &= part->Load(0, in);
    benchmark::DoNotOptimize(ok);
  }
  for (CLLParts* part : parts) part->Release();
  state.SetItemsProcessed(state.iterations() * kSavedParts);
}
BENCHMARK(BM_PartSaveAndLoad)->Unit(benchmark::kMicrosecond);

// The peer: the same fields written and read with bare calls.
void BM_BareFieldsSaveAndLoad(benchmark::State& state) {
  for (auto _ : state) {
    fileimage::CFileImageMaker out;
    for (int i = 0; i < kSavedParts; ++i) {
      out.WriteBool(true);
      out.WriteUInt(4);
      for (int s = 0; s < 4; ++s) {
        out.WriteUInt(11);
        out.WriteString("");
        out.WriteUInt(0);
        for (int k = 0; k < 4; ++k) out.WriteInt(0);
      }
    }
    fileimage::CFileImageAnalyser in(out.GetBytes());
    bool ok = true;
    for (int i = 0; i < kSavedParts; ++i) {
      uint8_t clip = 0;
      int32_t count = 0;
      ok &= in.ReadU8(clip) && in.ReadInt(count);
      for (int s = 0; s < 4; ++s) {
        uint32_t type = 0, mode = 0;
        std::string name;
        int32_t area[4];
        ok &= in.ReadUInt(type) && in.ReadString(name) && in.ReadUInt(mode);
        for (int32_t& v : area) ok &= in.ReadInt(v);
      }
    }
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(state.iterations() * kSavedParts);
}
BENCHMARK(BM_BareFieldsSaveAndLoad)->Unit(benchmark::kMicrosecond);

partsengine::IPartsComponent* MakeBenchComponent(int32_t number, partsengine::CGUIComponentList*,
                                                 uint32_t, partsengine::IPartsComponent*) {
  return new testsupport::FakePartsComponent(number, nullptr);
}

void BM_CreateAndRemoveParts(benchmark::State& state) {
  partsengine::SetPartsComponentMaker(&MakeBenchComponent);
  common::CIDManager ids(0, kNumbers);
  std::vector<std::unique_ptr<partsengine::CPartsList>> lists;
  for (int b = 0; b < kBlocks; ++b) {
    lists.push_back(std::make_unique<partsengine::CPartsList>(
        b * partsengine::CPartsList::kBlockSize, nullptr, nullptr, 0u, nullptr));
  }
  for (auto _ : state) {
    for (int n = 1; n < kNumbers; ++n) lists[size_t(n / 10000)]->CreateParts(n);
    for (int n = 1; n < kNumbers; ++n) lists[size_t(n / 10000)]->RemoveParts(n);
  }
  partsengine::SetPartsComponentMaker(nullptr);
  state.SetItemsProcessed(state.iterations() * (kNumbers - 1) * 2);
  state.counters["bytes_per_block"] =
      double(partsengine::CPartsList::kBlockSize * sizeof(partsengine::IPartsComponent*));
}
BENCHMARK(BM_CreateAndRemoveParts)->Unit(benchmark::kMicrosecond);

// The peer: a plain vector set and cleared by index (the components made and freed as well).
void BM_PlainVectorSetAndClear(benchmark::State& state) {
  std::vector<partsengine::IPartsComponent*> slots(size_t(kNumbers), nullptr);
  for (auto _ : state) {
    for (int n = 1; n < kNumbers; ++n)
      slots[size_t(n)] = MakeBenchComponent(n, nullptr, 0, nullptr);
    for (int n = 1; n < kNumbers; ++n) {
      slots[size_t(n)]->Release();
      slots[size_t(n)] = nullptr;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (kNumbers - 1) * 2);
}
BENCHMARK(BM_PlainVectorSetAndClear)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
