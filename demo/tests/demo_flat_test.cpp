// The demo's flat archive reads back through the archive reader and the flat reader, and its
// title animation plays: the pictures show, the emitter layer is bound, and the script key at the
// last frame loops back to the first.
#include <gtest/gtest.h>

#include <algorithm>

#include "data/kpa_archive.h"
#include "foundation/common.h"
#include "image/canvas_maker.h"
#include "image/image_reader.h"
#include "parts/core/projection.h"
#include "parts/flat/flat_data.h"
#include "parts/flat/flat_layer_view.h"
#include "parts/flat/flat_view.h"
#include "platform/host_path.h"

namespace {

class DemoFlat : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(canvasmaker::CreateCanvasMaker());
    ASSERT_TRUE(imagereader::CreateImageReader());
  }
  void TearDown() override {
    imagereader::DestroyImageReader();
    canvasmaker::DestroyCanvasMaker();
  }
};

TEST_F(DemoFlat, TitleAnimationLoadsAndLoops) {
  auto* archive = new kpafactory::CKPAFile;
  ASSERT_TRUE(archive->Open(platform::HostToEnginePath(PLAYHOST_DEMO_FLAT_KPA)));
  IMemory* entry = archive->LoadEntry("title");
  archive->Release();
  ASSERT_NE(entry, nullptr);
  auto* data = new partsengine::CFlatData;
  ASSERT_TRUE(data->Load(entry->GetData(), entry->GetSize()));
  entry->Release();
  EXPECT_EQ(data->FPS, 30u);
  EXPECT_TRUE(data->ExistsImage("ring.png"));
  EXPECT_TRUE(data->ExistsImage("star.png"));
  ASSERT_TRUE(data->ExistsEmitter("sparks"));
  EXPECT_GT(data->GetEmitter("sparks")->ParticleCount, 0);
  EXPECT_GT(data->GetEmitter("sparks")->Life, 0);

  int32_t context = 0;
  auto* view = new partsengine::CFlatView(&context, nullptr);
  view->RootProjection() = partsengine::CPartsProjection(1024, 768);
  view->SetData(data);
  partsengine::CFlatLayerView* root = view->GetRootLayerView();
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->GetGraphicViews().size(), 3u);
  EXPECT_TRUE(root->GetGraphicViews()[0]->IsSprite());
  EXPECT_TRUE(root->GetGraphicViews()[1]->IsSprite());
  EXPECT_TRUE(root->GetGraphicViews()[2]->IsEmitter());
  // Frame by frame through the last frame: the jump there shows frame 0 again.
  int32_t highest = 0;
  for (int32_t f = 0; f <= 89; ++f) {
    view->ElapsedMs = (f * 1000 + 29) / 30;
    view->Update();
    highest = std::max(highest, root->GetCurrentFrame());
  }
  EXPECT_EQ(highest, 88);
  EXPECT_EQ(root->GetCurrentFrame(), 0);
  EXPECT_TRUE(root->HasDrawable());
  view->Release();
  data->Release();
}

}  // namespace
