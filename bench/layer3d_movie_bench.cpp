// The movie and 3D layer sprite kinds, each against peers in the same run:
// - the movie sprite's AdvanceTime on a 1280 x 720 movie (switch surfaces, convert the current
//   frame) against the player's DrawFrame into one plain surface (the sprite's own cost is the
//   difference) and against a memcpy of the frame's bytes;
// - a frame of 10 3D layer parts whose plug-ins do nothing, against a frame of 10 CG parts; and
//   10 CG parts each followed by such a 3D layer part, against the 10 CG parts alone: the cost of
//   breaking the sprite batches around plug-ins.
// Run headless: SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=0 (set here when not given).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "foundation/surface.h"
#include "image/canvas_maker.h"
#include "media/movie/vidra_player.h"
#include "parts/core/cg_sprite.h"
#include "parts/core/draw_plugin_manager.h"
#include "parts/core/layer3d_sprite.h"
#include "parts/core/movie_sprite.h"
#include "parts/core/projection.h"
#include "parts/core/tests/layer3d_test_support.h"
#include "render/sprites/sprite_engine.h"
#include "tests/support/parts_world.h"
#include "tests/support/vidra_writer.h"

namespace {

using partsengine::CPartsProjection;
using partsengine::PartValues;

constexpr int kLayerParts = 10;
constexpr int kMovieW = 1280;
constexpr int kMovieH = 720;

struct LayerBenchWorld {
  LayerBenchWorld() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LP_NUM_THREADS", "0", 0);
    ok = world.StartCG({{"pic", testsupport::PartsPicture::Pattern(64, 64)},
                        {"pic2", testsupport::PartsPicture::Pattern(64, 64)}}) &&
         world.StartSprites();
    if (!ok) return;
    ICanvasMaker* maker = canvasmaker::GetCanvasMaker();
    screen =
        maker->CreateSurface(testsupport::kPartsScreenWidth, testsupport::kPartsScreenHeight, 32);
    maker->Release();
    // Two intra pictures of a moving scene.
    std::vector<testsupport::YuvPicture> pictures;
    for (int i = 0; i < 2; ++i) {
      pictures.push_back(testsupport::MakeTestPicture(testsupport::TestScene::kMovingShapes,
                                                      kMovieW, kMovieH, i, 4, 2, 7));
    }
    testsupport::VidraMovieOptions options;
    options.gop = 1;
    const std::vector<uint8_t> bytes =
        testsupport::EncodeMovie(pictures, kMovieW, kMovieH, options).Build();
    world.dir().WriteFile("bench.vdr", std::string(bytes.begin(), bytes.end()));
    moviePath = world.dir().engine() + "\\bench.vdr";
  }
  ~LayerBenchWorld() {
    if (screen != nullptr) screen->Release();
  }
  testsupport::PartsWorld world;
  ISurface* screen = nullptr;
  std::string moviePath;
  bool ok = false;
};

LayerBenchWorld& TheLayerWorld() {
  static LayerBenchWorld* world = new LayerBenchWorld();  // lives to the end of the run
  return *world;
}

// A movie sprite playing at 0 ms with its first picture decoded.
partsengine::CMovieSprite* StartedMovie() {
  auto* sprite = new partsengine::CMovieSprite();
  if (!sprite->Play(TheLayerWorld().moviePath, 0, 0, 0, 0, 0) || !sprite->Start()) {
    sprite->Release();
    return nullptr;
  }
  while (sprite->GetPlayer()->GetQueueForTest().empty()) std::this_thread::yield();
  return sprite;
}

void BM_MovieSpriteAdvanceTime(benchmark::State& state) {
  if (!TheLayerWorld().ok) return state.SkipWithError("no world");
  partsengine::CMovieSprite* sprite = StartedMovie();
  if (sprite == nullptr) return state.SkipWithError("no movie");
  for (auto _ : state) {
    sprite->AdvanceTime(16);
    benchmark::DoNotOptimize(sprite->holder().GetSprite()->GetSurface());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(kMovieW) * kMovieH * 4);
  sprite->Release();
}
BENCHMARK(BM_MovieSpriteAdvanceTime)->Unit(benchmark::kMicrosecond);

// Peer: the same player converting the same frame into one plain surface.
void BM_PlayerDrawFrame(benchmark::State& state) {
  if (!TheLayerWorld().ok) return state.SkipWithError("no world");
  partsengine::CMovieSprite* sprite = StartedMovie();
  if (sprite == nullptr) return state.SkipWithError("no movie");
  ICanvasMaker* maker = canvasmaker::GetCanvasMaker();
  ISurface* plain = maker->CreatePixelSurface(kMovieW, kMovieH, 32);
  maker->Release();
  for (auto _ : state) benchmark::DoNotOptimize(sprite->GetPlayer()->DrawFrame(plain));
  state.SetBytesProcessed(state.iterations() * int64_t(kMovieW) * kMovieH * 4);
  plain->Release();
  sprite->Release();
}
BENCHMARK(BM_PlayerDrawFrame)->Unit(benchmark::kMicrosecond);

// Peer: copying the frame's bytes.
void BM_FrameMemcpy(benchmark::State& state) {
  std::vector<uint8_t> from(size_t(kMovieW) * kMovieH * 4, 7), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(from.size()));
}
BENCHMARK(BM_FrameMemcpy)->Unit(benchmark::kMicrosecond);

class NoopPlugin final : public IDrawD3DPlugin {
 public:
  int32_t AddRef() override { return ++refs; }
  int32_t Release() override { return --refs; }
  bool Update() override { return true; }
  bool Draw() override { return true; }
  int32_t refs = 1;
};

PartValues LayerBenchPart(int i) {
  PartValues v;
  v.posX = float(40 + 90 * i);
  v.posY = 100;
  v.textureFiltering = 0;
  return v;
}

// Draws and queues the state-1 sprites of the parts, renders the frame and empties the list.
void LayerBenchFrame(layer3dtest::FakeGUIEngine& gui) {
  const CPartsProjection root(testsupport::kPartsScreenWidth, testsupport::kPartsScreenHeight);
  for (size_t i = 0; i < gui.components.size(); ++i) {
    partsengine::CSprite* sprite = gui.components[i]->part->GetSprite(1);
    sprite->Draw(CPartsProjection::MakeChild(root, LayerBenchPart(int(i))));
    sprite->QueuePrepare();
  }
  pirrow::CaptureScreen(TheLayerWorld().screen);
  pirrow::GetSpriteEngine()->BeginFrame();
}

// The parts of a frame: CG parts of two pictures ('c', 'd') and 3D layer parts ('l') holding the
// no-op plug-in.
void AddLayerBenchParts(layer3dtest::FakeGUIEngine& gui,
                        partsengine::CDrawD3DPluginManager& manager, const std::string& kinds) {
  // Outlives every sprite that may still hold it when the run ends.
  static NoopPlugin plugin;
  for (size_t i = 0; i < kinds.size(); ++i) {
    const int32_t number = int32_t(i) + 1;
    if (kinds[i] == 'l') {
      auto& component = gui.Add(number, partsengine::kSprite3DLayer);
      component.part->GetSpriteAs<partsengine::C3DLayerSprite>(1)->holder().CreatePixelSurface(1,
                                                                                               1);
      manager.AttachPlugin(number, &plugin);
    } else {
      gui.Add(number, partsengine::kSpriteCG)
          .part->GetSpriteAs<partsengine::CCGSprite>(1)
          ->SetCG(kinds[i] == 'd' ? "pic2" : "pic", 0);
    }
  }
}

void RunLayerBenchFrames(benchmark::State& state, const std::string& kinds) {
  if (!TheLayerWorld().ok) return state.SkipWithError("no world");
  layer3dtest::FakeGUIEngine gui;
  partsengine::CDrawD3DPluginManager manager(&gui);
  AddLayerBenchParts(gui, manager, kinds);
  for (auto _ : state) LayerBenchFrame(gui);
  state.SetItemsProcessed(state.iterations() * int64_t(kinds.size()));
}

void BM_FrameOf3DLayerParts(benchmark::State& state) {
  RunLayerBenchFrames(state, std::string(kLayerParts, 'l'));
}
BENCHMARK(BM_FrameOf3DLayerParts)->Unit(benchmark::kMicrosecond);

// Peer: the same frame with CG parts, which batch into one draw.
void BM_FrameOfCGParts(benchmark::State& state) {
  RunLayerBenchFrames(state, std::string(kLayerParts, 'c'));
}
BENCHMARK(BM_FrameOfCGParts)->Unit(benchmark::kMicrosecond);

// 10 CG parts with a 3D layer part after each (ten batches of one), against 10 CG parts alone
// (BM_FrameOfCGParts, one batch).
void BM_FrameOfCGPartsSplitByLayers(benchmark::State& state) {
  std::string kinds;
  for (int i = 0; i < kLayerParts; ++i) kinds += "cl";
  RunLayerBenchFrames(state, kinds);
}
BENCHMARK(BM_FrameOfCGPartsSplitByLayers)->Unit(benchmark::kMicrosecond);

// Peer: 20 CG parts of two pictures in turn, which break the batches without any plug-in.
void BM_FrameOfCGPartsSplitByPictures(benchmark::State& state) {
  std::string kinds;
  for (int i = 0; i < kLayerParts; ++i) kinds += "cd";
  RunLayerBenchFrames(state, kinds);
}
BENCHMARK(BM_FrameOfCGPartsSplitByPictures)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
