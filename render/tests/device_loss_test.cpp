// A texture whose re-creation fails after a device loss keeps its surface, so the next restore
// brings it back.
#include <gtest/gtest.h>

#include "image/graph.h"
#include "render/tests/render_fixture.h"

namespace rendertest {
namespace {

TEST_F(RenderTest, ATextureWhoseRestoreFailedComesBackAtTheNextRestore) {
  Start(8, 8, 8, 8);
  ASSERT_TRUE(graph::CreateGraph());
  // Mip colouring paints through the process's pixel operations: without them a mipmapped
  // texture cannot be made, which is the failure the restore meets.
  ASSERT_TRUE(engine_->SetMipmapColoring(true));
  SurfacePtr picture = MakePicture(4, 4);
  ITexture* texture = engine_->CreateTexture();
  ASSERT_TRUE(texture->Create(picture.get(), true));

  ASSERT_TRUE(engine_->ReleaseDeviceObjects());
  graph::DestroyGraph();
  EXPECT_FALSE(engine_->RestoreDeviceObjects());
  EXPECT_FALSE(texture->IsCreated());

  ASSERT_TRUE(graph::CreateGraph());
  ASSERT_TRUE(engine_->RestoreDeviceObjects());
  ASSERT_TRUE(texture->IsCreated());
  EXPECT_EQ(texture->GetWidth(), 4);
  // Turning the colouring off makes the texture again from the kept surface: the picture shows.
  ASSERT_TRUE(engine_->SetMipmapColoring(false));
  ASSERT_TRUE(texture->IsCreated());
  SurfacePtr frame = MakeSurface(8, 8);
  ASSERT_TRUE(engine_->BeginBackBuffer());
  ASSERT_TRUE(engine_->SetBlendKind(kBlendOpaque));
  ASSERT_TRUE(DrawQuad(engine_, texture, MakeQuad(0, 0, 4, 4, 1, 1)));
  ASSERT_TRUE(engine_->CopyBackBufferToSurface(frame.get()));
  for (int32_t xy : {0, 3}) EXPECT_EQ(frame->Get(xy, xy) >> 8, picture->Get(xy, xy) >> 8) << xy;
  texture->Release();
  graph::DestroyGraph();
}

}  // namespace
}  // namespace rendertest
