// The faces of the later 3D libraries: registered services are what the core finds, and their
// drawables take part in the core's draw-instance list like any other.
#include <gtest/gtest.h>

#include "engine3d/core/draw_instance.h"
#include "engine3d/core/engine3d_seams.h"
#include "engine3d/core/tests/engine3d_fakes.h"

namespace {

TEST(Engine3DSeams, RegisteredServicesMakeTheDrawablesTheCoreDraws) {
  EXPECT_EQ(teskengine::GetMotionRenderServices(), nullptr);
  EXPECT_EQ(teskengine::GetParticleServices(), nullptr);
  engine3dtest::FakeServices services;
  teskengine::RegisterMotionRenderServices(&services);
  teskengine::RegisterParticleServices(&services);
  ASSERT_EQ(teskengine::GetMotionRenderServices(), &services);

  teskengine::IMotionObject* motion = teskengine::GetMotionRenderServices()->CreateMotionObject();
  teskengine::IParticleEffectView* particles =
      teskengine::GetParticleServices()->CreateParticleEffectView(nullptr);
  static_cast<engine3dtest::FakeParticleView*>(particles)->alpha = true;
  teskengine::CDrawInstanceList list;
  list.Add(particles);
  list.Add(motion);
  list.Sort();
  EXPECT_TRUE(list.DrawAll(2, nullptr, nullptr));
  EXPECT_EQ(services.log, (std::vector<std::string>{"motion0@2", "particles1@2"}));
  motion->Release();
  particles->Release();

  teskengine::RegisterMotionRenderServices(nullptr);
  teskengine::RegisterParticleServices(nullptr);
  EXPECT_EQ(teskengine::GetMotionRenderServices(), nullptr);
}

}  // namespace
