// Instance picking of the scene model: the pick ray through a viewport pixel against the height
// grid of a loaded model, worked by hand for a camera looking down at 45 degrees on a 2 x 2 floor.
#include <gtest/gtest.h>

#include "engine3d/core/model/poly_data.h"
#include "engine3d/core/scene/orvel_model.h"
#include "engine3d/core/scene/scene_instance.h"
#include "engine3d/core/tests/scene_fixture.h"

namespace scenetest {

using teskengine::CSceneInstance;

class ModelPick : public SceneWorld {};

TEST_F(ModelPick, ThePickRayHitsTheHeightGridOfTheInstanceOnly) {
  // The floor's one mesh keeps heights for picking.
  testsupport::PolDesc desc = FloorDesc();
  desc.objects[0].name = "ground";
  // The height grid keeps faces wound the other way round from the walkable floor's.
  for (auto& face : desc.objects[0].faces) {
    std::swap(face.vertex[1], face.vertex[2]);
    std::swap(face.uv1[1], face.uv1[2]);
  }
  WritePol("ground", desc);
  Loose("ground\\ground.opr", "Mesh = \"ground\"\n HeightDetection = true\n");
  CSceneInstance* ground = Make(CSceneInstance::kStaticMerged);
  ASSERT_TRUE(ground->Load("ground"));
  CSceneInstance* hero = Make(CSceneInstance::kStaticMerged);
  ASSERT_TRUE(hero->Load("hero"));
  worker_.WaitAll();
  ASSERT_NE(ground->GetPolyData(), nullptr) << Errors();
  auto* data = dynamic_cast<teskengine::CPolyData*>(ground->GetPolyData());
  ASSERT_NE(data, nullptr);
  ASSERT_NE(data->heightDetection, nullptr);

  teskengine::COrvelModel model(&worker_);
  ASSERT_TRUE(model.Init());  // 800 x 600, near 10, far 70, field of view 45
  // Behind and above the floor looking down at 45 degrees (pitch 315 turns the view axis to
  // (0, -1, 1) / sqrt 2): the centre ray meets the floor at the origin, 20 sqrt 2 ahead.
  model.camera.y = 20.0f;
  model.camera.z = -20.0f;
  model.camera.pitch = 315.0f;
  math::Vector3 hit{9, 9, 9};
  ASSERT_TRUE(model.PickInstance(ground, 400, 300, hit));
  EXPECT_NEAR(hit.x, 0.0f, 1e-3f);
  EXPECT_NEAR(hit.y, 0.0f, 1e-3f);
  EXPECT_NEAR(hit.z, 0.0f, 1e-3f);
  // Ten pixels right: x = 10 / 400 x tan(22.5 degrees) x 20 sqrt 2 at the same depth.
  ASSERT_TRUE(model.PickInstance(ground, 410, 300, hit));
  EXPECT_NEAR(hit.x, 0.29289f, 1e-3f);
  EXPECT_NEAR(hit.y, 0.0f, 1e-3f);
  EXPECT_NEAR(hit.z, 0.0f, 1e-3f);

  // Off the floor, off the screen, no height grid, no instance.
  hit = {9, 9, 9};
  EXPECT_FALSE(model.PickInstance(ground, 0, 0, hit));
  EXPECT_FALSE(model.PickInstance(ground, 800, 300, hit));
  EXPECT_FALSE(model.PickInstance(ground, -1, 300, hit));
  EXPECT_FALSE(model.PickInstance(hero, 400, 300, hit)) << "a model without height meshes";
  EXPECT_FALSE(model.PickInstance(Make(CSceneInstance::kStaticMerged), 400, 300, hit));
  EXPECT_FALSE(model.PickInstance(nullptr, 400, 300, hit));
  EXPECT_EQ(hit.x, 9.0f) << "a miss writes nothing";
  // The floor beyond the far distance is not reached.
  model.camera.y = 80.0f;
  model.camera.z = -80.0f;
  EXPECT_FALSE(model.PickInstance(ground, 400, 300, hit));
}

}  // namespace scenetest
