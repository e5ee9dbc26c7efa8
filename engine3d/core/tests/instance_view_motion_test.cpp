// The animated-object path of the instance views with the motion-render library's own objects
// over the recording graph engine: the material keys of the playing motion combined with the
// instance's colours mesh by mesh, and the shadow sphere that follows render option 2 and is
// collected for the shadow maps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine3d/core/draw_instance.h"
#include "engine3d/core/resources/surface_texture.h"
#include "engine3d/core/scene/instance_view.h"
#include "engine3d/core/scene/mesh_list.h"
#include "engine3d/core/scene/scene_instance.h"
#include "engine3d/core/scene/sphere_volume.h"
#include "engine3d/core/tests/scene_fixture.h"
#include "engine3d/motion_render/motion_object.h"
#include "tests/support/mot_writer.h"
#include "tests/support/recording_graph_engine.h"

namespace {

using teskengine::CSceneInstance;

class InstanceViewMotion : public scenetest::SceneWorld {
 protected:
  void SetUp() override {
    SceneWorld::SetUp();
    // A one-frame motion whose ".mpr" animates the object's and the mesh's material.
    testsupport::MotDesc glow;
    glow.frameCount = 1;
    glow.tracks = {{"Root", 0, -1, {testsupport::MotKeyDesc{}}},
                   {"joint", 1, 0, {testsupport::MotKeyDesc{}}}};
    const std::vector<uint8_t> mot = testsupport::BuildMOT(glow);
    Loose("hero\\glow.mot", std::string(mot.begin(), mot.end()));
    Loose("hero\\glow.mpr",
          "ObjectMulDiffuse = (0, 0.5, 0.5, 0.5)\n"
          "ObjectMulDiffuse = (10, 1, 1, 1)\n"
          "ObjectAddAmbient = (0, 0.1, 0.2, 0.3)\n"
          "ObjectMulAlpha = (0, 1)\n"
          "ObjectMulAlpha = (10, 0.5)\n"
          "Mesh = \"strip(both)\"\n"
          "MeshMulDiffuse = (0, 0.5, 1, 1)\n"
          "MeshMulAlpha = (0, 0.5)\n"
          "MeshTextureAnime = (0, 0)\n"
          "MeshTextureAnime = (5, 2)\n");
    graph_ = common::Ref<rendertest::RecordingGraphEngine>::Adopt(
        new rendertest::RecordingGraphEngine(64, 64));
    views_ = std::make_unique<teskengine::CInstanceViewList>(&worker_);
    views_->SetManagers(manager_.get(), nullptr);
    views_->SetUseWorker(false);
    list_->SetUseWorker(false);
  }
  void TearDown() override {
    views_.reset();
    SceneWorld::TearDown();
  }
  // A type-2 hero, loaded and its view built at once.
  CSceneInstance* Hero() {
    CSceneInstance* hero = Make(CSceneInstance::kSkinnedMerged);
    hero->SetUseWorker(false);
    EXPECT_TRUE(hero->Load("hero"));
    EXPECT_TRUE(views_->Build(*list_, options_, &textures_, graph_.get()));
    return hero;
  }
  bool Update() { return views_->UpdateAll(*list_, frame_, options_, graph_.get()); }
  teskengine::CMotionObject* Object(int slot) {
    return dynamic_cast<teskengine::CMotionObject*>(views_->Get(size_t(slot))->GetMotionObject());
  }
  teskengine::CMotionObjectShadowSphere* Sphere(int slot) {
    return dynamic_cast<teskengine::CMotionObjectShadowSphere*>(
        views_->Get(size_t(slot))->GetShadowSphere());
  }
  std::vector<teskengine::CSphereVolume> Spheres() {
    teskengine::CSphereVolumeList list;
    views_->CollectShadowSpheres(list);
    return list.volumes;
  }
  size_t DrawableCount() {
    teskengine::CDrawInstanceList list;
    views_->CollectDrawables(list);
    return list.instances().size();
  }

  common::Ref<rendertest::RecordingGraphEngine> graph_;
  teskengine::CSurfaceTextureManager textures_;
  std::unique_ptr<teskengine::CInstanceViewList> views_;
  std::vector<int32_t> options_{0, 0, 0};
  teskengine::CViewFrame frame_;
};

// Multiply colour = instance x object key x mesh key, add colour = instance + object key (+ mesh
// key), alpha = instance x object key x mesh key; the texture frame from the mesh's keys. Colour
// keys given three values carry 0 as their fourth.
TEST_F(InstanceViewMotion, MaterialKeysCombineWithTheInstanceColoursPerMesh) {
  CSceneInstance* hero = Hero();
  ASSERT_NE(Object(0), nullptr);
  ASSERT_TRUE(Object(0)->built());
  ASSERT_EQ(Object(0)->meshList().meshes().size(), 1u);
  const teskengine::CMesh& mesh = *Object(0)->meshList().meshes()[0];
  ASSERT_EQ(mesh.name, "strip(both)");
  hero->multiplyColour[1] = 0.8f;
  hero->alpha = 0.8f;
  hero->meshValue = 7.0f;

  // No motion: the instance's values as they stand.
  ASSERT_TRUE(Update());
  EXPECT_FLOAT_EQ(mesh.mulColor[1], 0.8f);
  EXPECT_FLOAT_EQ(mesh.mulColor[3], 1.0f);
  EXPECT_FLOAT_EQ(mesh.addColor[0], 0.0f);
  EXPECT_FLOAT_EQ(mesh.addColor[3], 1.0f);
  EXPECT_FLOAT_EQ(mesh.alpha, 0.8f);
  EXPECT_FLOAT_EQ(mesh.meshValue, 7.0f);
  EXPECT_EQ(mesh.textureFrame, 0);

  hero->SetUseWorker(false);
  ASSERT_TRUE(hero->LoadMotion("glow"));
  struct Case {
    float frame;
    float mul[4], add[4], alpha;
    int32_t textureFrame;
  };
  const Case cases[] = {
      // object mul (0.5, 0.5, 0.5, 0), object alpha 1
      {0.0f, {0.25f, 0.4f, 0.5f, 0.0f}, {0.1f, 0.2f, 0.3f, 1.0f}, 0.4f, 0},
      // object mul (0.75, 0.75, 0.75, 0), object alpha 0.75
      {5.0f, {0.375f, 0.6f, 0.75f, 0.0f}, {0.1f, 0.2f, 0.3f, 1.0f}, 0.3f, 2},
      // past the last key: its values
      {12.0f, {0.5f, 0.8f, 1.0f, 0.0f}, {0.1f, 0.2f, 0.3f, 1.0f}, 0.2f, 2},
  };
  for (const Case& c : cases) {
    hero->motionState.frame = c.frame;
    ASSERT_TRUE(Update()) << c.frame;
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(mesh.mulColor[i], c.mul[i]) << c.frame << " mul " << i;
      EXPECT_FLOAT_EQ(mesh.addColor[i], c.add[i]) << c.frame << " add " << i;
    }
    EXPECT_FLOAT_EQ(mesh.alpha, c.alpha) << c.frame;
    EXPECT_EQ(mesh.textureFrame, c.textureFrame) << c.frame;
    EXPECT_FLOAT_EQ(mesh.meshValue, 7.0f);
  }

  // A motion without material keys leaves the instance's colours alone.
  ASSERT_TRUE(hero->LoadMotion("walk"));
  ASSERT_TRUE(Update());
  EXPECT_FLOAT_EQ(mesh.mulColor[0], 1.0f);
  EXPECT_FLOAT_EQ(mesh.alpha, 0.8f);
  EXPECT_EQ(mesh.textureFrame, 0);
}

// Render option 2 gives every finished animated object a built sphere placed at its bounding
// sphere; only objects whose last update set a sphere (shadow cast on) are collected.
TEST_F(InstanceViewMotion, ShadowSphereFollowsRenderOptionTwo) {
  CSceneInstance* hero = Hero();
  hero->SetPos(1.0f, 2.0f, 3.0f);
  hero->drawSwitch[1] = true;  // shadow cast
  Make(CSceneInstance::kDebugLines)->AddDebugSphere({0, 0, 0}, 1u, 1.0f);
  ASSERT_TRUE(views_->Build(*list_, options_, &textures_, graph_.get()));

  struct Case {
    std::vector<int32_t> options;
    bool sphere;
  };
  const Case off[] = {{{}, false}, {{0, 0}, false}, {{1, 1, 0}, false}};
  for (const Case& c : off) {
    options_ = c.options;
    ASSERT_TRUE(Update());
    EXPECT_EQ(Sphere(0), nullptr) << c.options.size();
  }
  options_ = {0, 0, 1};
  ASSERT_TRUE(Update());
  ASSERT_NE(Sphere(0), nullptr);
  EXPECT_TRUE(Sphere(0)->IsBuilt());
  // The blob sphere: the ground point under the root, lifted by the shadow size (0.5), radius
  // scale x shadow size.
  const math::Matrix& w = Sphere(0)->sphere().world();
  EXPECT_FLOAT_EQ(w.m[0], 0.5f);
  EXPECT_FLOAT_EQ(w.m[12], 1.0f);
  EXPECT_FLOAT_EQ(w.m[13], 2.5f);
  EXPECT_FLOAT_EQ(w.m[14], 3.0f);
  std::vector<teskengine::CSphereVolume> spheres = Spheres();
  ASSERT_EQ(spheres.size(), 1u);  // the line holder has none
  EXPECT_FLOAT_EQ(spheres[0].y, 2.5f);
  EXPECT_FLOAT_EQ(spheres[0].radius, 0.5f);
  EXPECT_EQ(DrawableCount(), 3u);  // object, sphere, lines

  // Shadow cast off: nothing for the shadow maps, the sphere shrinks to nothing.
  hero->drawSwitch[1] = false;
  ASSERT_TRUE(Update());
  EXPECT_TRUE(Spheres().empty());
  EXPECT_FLOAT_EQ(Sphere(0)->sphere().world().m[0], 0.0f);
  // A hidden instance is not collected.
  hero->drawSwitch[1] = true;
  ASSERT_TRUE(Update());
  EXPECT_EQ(Spheres().size(), 1u);
  hero->visible = false;
  ASSERT_TRUE(views_->Build(*list_, options_, &textures_, graph_.get()));
  EXPECT_TRUE(Spheres().empty());
  hero->visible = true;
  ASSERT_TRUE(views_->Build(*list_, options_, &textures_, graph_.get()));

  // Option 2 off again: the sphere goes.
  options_ = {0, 0, 0};
  ASSERT_TRUE(Update());
  EXPECT_EQ(Sphere(0), nullptr);
  EXPECT_EQ(DrawableCount(), 2u);
}

// The list walks for shadow spheres only when its last build left an animated object: one that
// joins a list built without any is collected from its first build on, and one that changes type
// is not collected again.
TEST_F(InstanceViewMotion, SpheresFollowAnimatedObjectsJoiningAndLeavingTheList) {
  Make(CSceneInstance::kDebugLines)->AddDebugSphere({0, 0, 0}, 1u, 1.0f);
  options_ = {0, 0, 1};
  ASSERT_TRUE(views_->Build(*list_, options_, &textures_, graph_.get()));
  ASSERT_TRUE(Update());
  EXPECT_TRUE(Spheres().empty());

  CSceneInstance* hero = Hero();
  hero->drawSwitch[1] = true;
  ASSERT_TRUE(Update());
  EXPECT_EQ(Spheres().size(), 1u);

  hero->Unload();
  hero->type = CSceneInstance::kDebugLines;
  ASSERT_TRUE(views_->Build(*list_, options_, &textures_, graph_.get()));
  ASSERT_TRUE(Update());
  EXPECT_TRUE(Spheres().empty());
}

TEST_F(InstanceViewMotion, ShadowSphereThatCannotBeBuiltFailsTheUpdate) {
  Hero();
  options_ = {0, 0, 1};
  graph_->refuseVertexBuffers = true;
  EXPECT_FALSE(Update());
  ASSERT_NE(Sphere(0), nullptr);
  EXPECT_FALSE(Sphere(0)->IsBuilt());
  EXPECT_EQ(DrawableCount(), 1u);  // an unbuilt sphere is not drawn
  graph_->refuseVertexBuffers = false;
  EXPECT_TRUE(Update());
  EXPECT_TRUE(Sphere(0)->IsBuilt());
  // A type change clears the view, sphere and all.
  CSceneInstance* hero = list_->Get(0);
  hero->Unload();
  hero->type = CSceneInstance::kDebugLines;
  ASSERT_TRUE(views_->Build(*list_, options_, &textures_, graph_.get()));
  EXPECT_EQ(views_->Get(0)->GetShadowSphere(), nullptr);
  EXPECT_EQ(views_->Get(0)->GetMotionObject(), nullptr);
}

}  // namespace
