// The built ClassicStage.so loaded beside its components as a host loads it, and unloaded: its
// teardown hands every host object back (in the CG cache's order, oldest first) and lets go of
// every component module, so that they unload once their host closes them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "legacy/classicstage/tests/pictures.h"
#include "legacy/classicstage/tests/test_host.h"
#include "platform/shared_library.h"
#include "tests/support/component_surfaces.h"

namespace classicstagetest {
namespace {

TEST(Unload, ReleasesTheHostsPicturesAndLetsTheComponentsGo) {
  // CanvasMaker first: ImageReader binds it.
  const std::vector<std::string> names = {"CanvasMaker", "PixelOpsSimd", "Graph", "ImageReader",
                                          "PicPlugin",   "PixelBlender"};
  // Nothing an earlier case of the program left loaded stands in for what this case loads.
  for (const std::string& name : names) {
    ASSERT_EQ(platform::FindLoadedModule(name), nullptr) << name << " was loaded before";
  }
  ASSERT_EQ(platform::FindLoadedModule("ClassicStage"), nullptr) << "ClassicStage was loaded before";
  std::vector<std::unique_ptr<testsupport::LoadedComponent>> components;
  for (const std::string& name : names) {
    components.push_back(std::make_unique<testsupport::LoadedComponent>(name));
    ASSERT_TRUE(components.back()->loaded()) << name;
  }
  TestHost host;
  auto* maker = components[0]->Get<canvasmakerdll::ICanvasMaker>(canvasmakerdll::kCanvasMakerId);
  ASSERT_NE(maker, nullptr);
  host.screen = new HostScreen(maker->CreateSurfaceWithoutAlpha(32, 32, 24));
  for (int32_t n = 1; n <= 3; ++n) host.AddPicture(n, QntPicture(4, 4, PlaceColour));

  void* stage = platform::OpenModule(std::string(PLAYHOST_COMPONENT_DIR) + "/ClassicStage.so");
  ASSERT_NE(stage, nullptr);
  auto init = reinterpret_cast<void (*)(IHostObject*)>(platform::FindExport(stage, "Init"));
  auto create = reinterpret_cast<int32_t (*)(int32_t, int32_t, int32_t, int32_t, int32_t)>(
      platform::FindExport(stage, "CreateSprite"));
  auto size = reinterpret_cast<void (*)(int32_t, int16_t*, int16_t*)>(
      platform::FindExport(stage, "CG_QuerySize"));
  auto draw = reinterpret_cast<void (*)()>(platform::FindExport(stage, "Draw"));
  ASSERT_TRUE(init != nullptr && create != nullptr && size != nullptr && draw != nullptr);
  init(&host);
  EXPECT_EQ(create(1, 2, 0, 0, 0), 1);
  EXPECT_EQ(create(2, 1, 0, 0, 0), 1);
  int16_t w = 0, h = 0;
  size(3, &w, &h);
  size(2, &w, &h);
  draw();
  ASSERT_EQ(host.screen->shown.size(), 1u);
  EXPECT_EQ(host.livePictures, 3);
  EXPECT_TRUE(host.released.empty());
  EXPECT_TRUE(host.traceTexts.empty());

  platform::CloseModule(stage);
  // The encoded list, least recently used first: in the order of loading, as the later query of
  // CG 2 was a hit among the decoded pictures.
  EXPECT_EQ(host.released, std::vector<int32_t>({2, 1, 3}));
  EXPECT_EQ(host.livePictures, 0);
  delete host.screen;
  host.screen = nullptr;
  // Nothing holds the components any more: closing them unloads them.
  for (auto it = components.rbegin(); it != components.rend(); ++it) it->reset();
  for (const std::string& name : names) {
    EXPECT_EQ(platform::FindLoadedModule(name), nullptr) << name << " is still loaded";
  }
}

}  // namespace
}  // namespace classicstagetest
