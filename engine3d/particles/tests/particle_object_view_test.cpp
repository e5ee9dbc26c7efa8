// One particle in closed form against hand-worked values: the flight (speed, acceleration, move
// distance and curve, free fall), the life and the fade, the spread of spawn frames, the order of
// the random draws, the sizes and angles of an age, how a particle follows its emitter, and the
// camera pose of a camera particle.
#include "engine3d/particles/particle_object_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine3d/core/sqt.h"
#include "engine3d/particles/particle_keys.h"

namespace particleobjecttest {

using teskengine::CEmitter;
using teskengine::CEmitterPos;
using teskengine::CKeyFrame;
using teskengine::CParticleObjectView;

// A particle j of n of the emitter, built with the emitter's own seed.
struct Built {
  teskengine::EffectSnapshot effect;
  std::unique_ptr<CParticleObjectView> view = std::make_unique<CParticleObjectView>();
};

Built Build(const CEmitter& emitter, int32_t j = 0, int32_t n = 1) {
  Built b;
  b.effect.name = "fx";
  b.effect.emitters.push_back(std::make_shared<const CEmitter>(emitter));
  math::CRand521 generator;
  generator.Seed(uint32_t(emitter.randomSeed));
  EXPECT_TRUE(b.view->Init(b.effect, 0, j, n, generator, nullptr));
  return b;
}

// An emitter that flies along +X from the origin from frame 0 on, drawing nothing.
CEmitter Flier() {
  CEmitter e;
  e.kind = 3;
  e.directionType = 1;
  e.direction = {1, 0, 0};
  e.positionKeys.emplace_back(0, 1, CEmitterPos(0, 0, 0, 0, 0));
  return e;
}

TEST(ParticleFlight, ClosedFormAgainstHandWorkedValues) {
  const float g = teskengine::kGravity;
  const struct Case {
    const char* name;
    float speed, acceleration, distance, curve;
    bool freeFall;
    float mass, drag;
    int32_t life;
    float frame;
    float x, y;
  } cases[] = {
      // The flight time is (F - spawn) x 30 x 0.001: 10 frames are 0.3, 1000 frames are 30.
      {"speed", 10, 0, 0, 1, false, 0, 0, 0, 10, 3.0f, 0},
      {"time scale", 1, 0, 0, 1, false, 0, 0, 0, 1000, 30.0f, 0},
      {"before the spawn", 10, 0, 0, 1, false, 0, 0, 0, -10, -3.0f, 0},
      {"accelerating", 2, 4, 0, 1, false, 0, 0, 0, 100, 6 + 18, 0},
      {"braking, still moving", 4, -2, 0, 1, false, 0, 0, 0, 50, 6 - 2.25f, 0},
      {"braking, stopped", 4, -2, 0, 1, false, 0, 0, 0, 100, 4, 0},
      {"braking, long stopped", 4, -2, 0, 1, false, 0, 0, 0, 10000, 4, 0},
      {"distance, linear", 0, 0, 6, 1, false, 0, 0, 100, 50, 3, 0},
      {"distance, curve 0.5 is linear", 0, 0, 6, 0.5f, false, 0, 0, 100, 50, 3, 0},
      {"distance, curve 2", 0, 0, 6, 2, false, 0, 0, 100, 50, 1.5f, 0},
      {"distance, curve -2", 0, 0, 6, -2, false, 0, 0, 100, 50, 4.5f, 0},
      {"distance, past the life", 0, 0, 6, 1, false, 0, 0, 100, 250, 6, 0},
      {"distance, life 0", 0, 0, 6, 1, false, 0, 0, 0, 50, 0, 0},
      {"free fall", 0, 0, 0, 1, true, 0, 0, 0, 100, 0, -0.5f * g * 9.0f},
      {"free fall, no drag", 0, 0, 0, 1, true, 2, 0, 0, 100, 0, -0.5f * g * 9.0f},
      {"free fall, drag", 0, 0, 0, 1, true, 2, 1, 0, 100.0f / 3.0f, 0,
       -(1.0f - (1.0f - std::exp(-0.5f)) * 2.0f) * 2.0f * g},
      {"free fall keeps pulling a stopped flight", 4, -2, 0, 1, true, 0, 0, 0, 100, 4,
       -0.5f * g * 9.0f},
  };
  for (const Case& c : cases) {
    CEmitter e = Flier();
    e.speed = {c.speed, 0};
    e.acceleration = {c.acceleration, 0};
    e.moveDistance = {c.distance, 0};
    e.moveCurve = {c.curve, 0};
    e.freeFall = c.freeFall;
    e.mass = c.mass;
    e.airResistance = c.drag;
    e.particleLife = c.life;
    Built b = Build(e);
    teskengine::ParticleInstance instance;
    ASSERT_TRUE(b.view->UpdatePosition(instance, {}, {0, 0, 0, 1}, c.frame)) << c.name;
    EXPECT_NEAR(b.view->worldPosition().x, c.x, 1e-4f * std::max(1.0f, std::fabs(c.x))) << c.name;
    EXPECT_NEAR(b.view->worldPosition().y, c.y, 1e-4f * std::max(1.0f, std::fabs(c.y))) << c.name;
    EXPECT_EQ(b.view->worldPosition().z, 0.0f) << c.name;
  }
}

TEST(ParticleLife, AliveOverItsSpanAndFadingAtItsEnds) {
  const struct {
    int32_t life;
    float frame;
    bool alive;
  } spans[] = {{10, -1, false}, {10, 0, true},  {10, 9.99f, true}, {10, 10, false},
               {0, -5, true},   {0, 0, true},   {0, 1e9f, true}};
  for (const auto& c : spans) {
    CEmitter e = Flier();
    e.particleLife = c.life;
    Built b = Build(e);
    teskengine::ParticleInstance instance;
    teskengine::CParticleBillboardDrawer drawer;
    std::vector<teskengine::CPolyObject*> polygons;
    ASSERT_TRUE(b.view->UpdateParticle(true, instance, {}, true, {}, drawer, polygons, c.frame));
    EXPECT_EQ(b.view->alive(), c.alive) << c.life << " at " << c.frame;
    // A hidden emitter shows none of its particles.
    ASSERT_TRUE(b.view->UpdateParticle(false, instance, {}, true, {}, drawer, polygons, c.frame));
    EXPECT_FALSE(b.view->alive());
  }

  const struct {
    int32_t life;
    float fadeIn, fadeOut, age, factor;
  } fades[] = {
      {100, 10, 10, 0, 0},    {100, 10, 10, 5, 0.5f},  {100, 10, 10, 10, 1},
      {100, 10, 10, 50, 1},   {100, 10, 10, 90, 1},    {100, 10, 10, 95, 0.5f},
      {100, 10, 10, 100, 0},  {100, 0, 0, 50, 1},      {100, 10, 0, -4, 0},
      // With a life of 0 the fade-out counts from frame 0 backwards.
      {0, 0, 10, 0, 0},       {0, 0, 10, -5, 0.5f},    {0, 0, 10, -20, 1},
  };
  for (const auto& c : fades) {
    CEmitter e = Flier();
    e.particleLife = c.life;
    Built b = Build(e);
    b.view->start().fadeInFrames = c.fadeIn;
    b.view->start().fadeOutFrames = c.fadeOut;
    EXPECT_FLOAT_EQ(b.view->FadeFactor(c.age), c.factor)
        << "life " << c.life << " in " << c.fadeIn << " out " << c.fadeOut << " age " << c.age;
  }
}

TEST(ParticleSpawn, TheParticlesSpreadOverTheKeyRange) {
  CEmitter e = Flier();
  e.positionKeys.clear();
  e.positionKeys.emplace_back(10, 1, CEmitterPos(0, 0, 0, 0, 0));
  e.positionKeys.emplace_back(40, 1, CEmitterPos(3, 0, 0, 0, 0));
  e.particleLife = 5;
  const struct {
    int32_t n;
    std::vector<float> frames;
  } cases[] = {{1, {10}}, {2, {10, 40}}, {4, {10, 20, 30, 40}}};
  for (const auto& c : cases) {
    for (int32_t j = 0; j < c.n; ++j) {
      Built b = Build(e, j, c.n);
      EXPECT_FLOAT_EQ(b.view->start().spawnFrame, c.frames[size_t(j)]) << c.n << " " << j;
      EXPECT_FLOAT_EQ(b.view->start().endFrame, c.frames[size_t(j)] + 5) << c.n << " " << j;
      // The spawn point is the path point at the spawn frame.
      EXPECT_NEAR(b.view->start().spawnPosition.x, (c.frames[size_t(j)] - 10) / 10, 1e-5f);
    }
  }
  // The emitter moves along +X: its move direction at every spawn.
  Built b = Build(e);
  EXPECT_NEAR(b.view->start().emitterMoveDirection.x, 1.0f, 1e-5f);

  // The key's distance and angle place the spawn point around the path point: 2 along X turned
  // 90 degrees about Y lands on -Z.
  e.positionKeys[0].value = CEmitterPos(0, 0, 0, 2, 90);
  e.directionType = 6;  // fly away from the emitter
  b = Build(e);
  EXPECT_NEAR(b.view->start().spawnOffset.x, 0.0f, 1e-5f);
  EXPECT_NEAR(b.view->start().spawnOffset.z, -2.0f, 1e-5f);
  EXPECT_NEAR(b.view->start().flightDirection.z, -1.0f, 1e-5f);
  // A spawn offset of zero length gives no flight direction.
  e.positionKeys[0].value = CEmitterPos(0, 0, 0, 0, 0);
  b = Build(e);
  EXPECT_TRUE(b.view->start().flightDirection.x == 0 && b.view->start().flightDirection.z == 0);
}

TEST(ParticleSpawn, TheDrawsComeInTheirFixedOrder) {
  CEmitter e = Flier();
  e.randomSeed = 77;
  e.startSize = {1, 2};
  e.speed = {5, 4};
  e.fadeInFrames = {-1, 0.5f};  // always negative: no fade-in
  Built b = Build(e);
  math::CRand521 g;
  g.Seed(77);
  const float u1 = teskengine::NextUniform(g);  // start size
  teskengine::NextUniform(g);                   // the value drawn and thrown away
  const float u3 = teskengine::NextUniform(g);  // speed
  EXPECT_FLOAT_EQ(b.view->start().startSize, 1 + (u1 - 0.5f) * 2);
  EXPECT_FLOAT_EQ(b.view->start().speed, 5 + (u3 - 0.5f) * 4);
  EXPECT_EQ(b.view->start().fadeInFrames, 0.0f);
  // A range of 0 draws nothing: the end size is its value.
  EXPECT_EQ(b.view->start().endSize, 1.0f);
}

TEST(ParticleLook, SizesAnglesAndAlphaOfAnAge) {
  CEmitter e = Flier();
  e.particleLife = 10;
  e.startSize = {2, 0};
  e.endSize = {4, 0};
  e.startXSize = {1, 0};
  e.endXSize = {3, 0};
  e.startZAngle = {0, 0};
  e.endZAngle = {90, 0};
  Built b = Build(e);
  teskengine::ParticleInstance instance;
  instance.scale = {2, 1, 1};
  teskengine::EmitterFrameValues values;
  values.sizeY = 0.5f;
  values.alpha = 0.5f;
  teskengine::CParticleBillboardDrawer drawer;
  std::vector<teskengine::CPolyObject*> polygons;
  ASSERT_TRUE(b.view->UpdateParticle(true, instance, values, true, {}, drawer, polygons, 5));
  const CParticleObjectView::Look& look = b.view->look();
  EXPECT_FLOAT_EQ(look.size, 3 * 2);       // halfway 2 to 4, times the instance's X scale
  EXPECT_FLOAT_EQ(look.width, 2 * 6);      // halfway 1 to 3, times the size
  EXPECT_FLOAT_EQ(look.height, 0.5f * 6);  // the Y size key
  EXPECT_FLOAT_EQ(look.angleZ, 45);
  EXPECT_FLOAT_EQ(look.alpha, 0.5f);

  // Posture types above 5 fail the frame.
  e.postureType = 6;
  b = Build(e);
  EXPECT_FALSE(b.view->UpdateParticle(true, instance, values, true, {}, drawer, polygons, 5));
}

TEST(ParticleLink, TheLinkTypeDecidesHowAParticleFollowsItsEmitter) {
  CEmitter e = Flier();
  e.positionKeys[0].value = CEmitterPos(1, 0, 0, 0, 0);
  e.speed = {10, 0};  // 3 along +X at frame 10
  math::Quaternion turned;  // 90 degrees about Y: +X goes to -Z
  {
    math::Matrix m;
    math::MatrixRotationY(&m, 90);
    math::QuaternionFromMatrix(&m, &turned);
  }
  const CEmitterPos now(0, 5, 0, 0, 0);
  const struct {
    int32_t link;
    math::Vector3 at;
  } cases[] = {{0, {4, 0, 0}}, {1, {3, 5, 0}}, {2, {1, 0, -3}}, {3, {0, 5, -3}}};
  for (const auto& c : cases) {
    e.emitterLinkType = c.link;
    Built b = Build(e);
    teskengine::ParticleInstance instance;
    ASSERT_TRUE(b.view->UpdatePosition(instance, now, turned, 10)) << c.link;
    EXPECT_NEAR(b.view->worldPosition().x, c.at.x, 1e-5f) << c.link;
    EXPECT_NEAR(b.view->worldPosition().y, c.at.y, 1e-5f) << c.link;
    EXPECT_NEAR(b.view->worldPosition().z, c.at.z, 1e-5f) << c.link;
  }
  e.emitterLinkType = 4;
  Built b = Build(e);
  EXPECT_FALSE(b.view->UpdatePosition({}, now, turned, 10));

  // The instance's world matrix places the result.
  e.emitterLinkType = 0;
  b = Build(e);
  teskengine::ParticleInstance moved;
  moved.world.m[12] = 10;
  ASSERT_TRUE(b.view->UpdatePosition(moved, now, turned, 10));
  EXPECT_NEAR(b.view->worldPosition().x, 14, 1e-5f);
}

TEST(ParticleFrameReference, ALinkedInstanceGivesTheFrameWhileTheMotionRuns) {
  CEmitter e = Flier();
  e.speed = {10, 0};
  e.frameReference = 1;
  e.frameReferenceTarget = {3};
  Built b = Build(e);
  teskengine::ParticleInstance instance;
  int32_t asked = -1;
  instance.referencedFrame = [&](int32_t number, float& frame) {
    asked = number;
    frame = 20;
    return true;
  };
  instance.motionMode = 1;
  EXPECT_EQ(b.view->ReferencedFrame(instance, 5), 20);
  EXPECT_EQ(asked, 3);
  instance.motionMode = 0;  // a stopped motion keeps the own frame
  EXPECT_EQ(b.view->ReferencedFrame(instance, 5), 5);
  instance.motionMode = 1;
  instance.referencedFrame = [](int32_t, float&) { return false; };
  EXPECT_EQ(b.view->ReferencedFrame(instance, 5), 0);
}

TEST(ParticleCamera, ACameraParticlePlacesTheCamera) {
  CEmitter e = Flier();
  e.kind = 2;
  Built b = Build(e);
  teskengine::ParticleInstance instance;
  instance.position = {1, 2, 3};
  instance.scale = {2, 2, 2};
  instance.angles[0] = 90;  // about Y: the emitter's +Z offset goes to +X
  teskengine::CSQT pose;
  ASSERT_TRUE(b.view->UpdateCamera(instance, CEmitterPos(0, 0, 5, 0, 0), {0, 0, 0, 1}, pose, 0));
  EXPECT_NEAR(pose.translation.x, 1 + 10, 1e-4f);
  EXPECT_NEAR(pose.translation.y, 2, 1e-4f);
  EXPECT_NEAR(pose.translation.z, 3, 1e-4f);
  // The rotation undoes the instance's turn: -90 degrees about Y.
  math::Matrix expected;
  math::MatrixRotationY(&expected, -90);
  math::Quaternion q;
  math::QuaternionFromMatrix(&expected, &q);
  EXPECT_NEAR(std::fabs(pose.rotation.y), std::fabs(q.y), 1e-5f);
  EXPECT_NEAR(std::fabs(pose.rotation.w), std::fabs(q.w), 1e-5f);
  EXPECT_NEAR(pose.rotation.y * pose.rotation.w, q.y * q.w, 1e-5f);

  // Other kinds leave the pose alone.
  e.kind = 3;
  b = Build(e);
  teskengine::CSQT untouched;
  ASSERT_TRUE(b.view->UpdateCamera(instance, CEmitterPos(0, 0, 5, 0, 0), {0, 0, 0, 1}, untouched,
                                   0));
  EXPECT_EQ(untouched.translation.x, 0);
}

TEST(ParticleInit, BadKindsAndIndicesFail) {
  CEmitter e = Flier();
  e.kind = 4;
  teskengine::EffectSnapshot effect;
  effect.emitters.push_back(std::make_shared<const CEmitter>(e));
  math::CRand521 g;
  g.Seed(0);
  CParticleObjectView view;
  EXPECT_FALSE(view.Init(effect, 0, 0, 1, g, nullptr));
  EXPECT_FALSE(view.Init(effect, 1, 0, 1, g, nullptr));
  EXPECT_FALSE(view.Init(effect, -1, 0, 1, g, nullptr));
  // A polygon particle without a model name is no error; one with a name needs a manager.
  e.kind = 1;
  effect.emitters[0] = std::make_shared<const CEmitter>(e);
  EXPECT_TRUE(view.Init(effect, 0, 0, 1, g, nullptr));
  EXPECT_EQ(view.polygonObject(), nullptr);
  e.polygonName = "rock";
  effect.emitters[0] = std::make_shared<const CEmitter>(e);
  EXPECT_FALSE(view.Init(effect, 0, 0, 1, g, nullptr));
}

}  // namespace particleobjecttest
