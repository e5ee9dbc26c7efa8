// The bone simulation inside CSkeleton::Update: a dynamic chain under gravity stays finite and
// inside its limits, a zero step changes nothing, and the per-bone steps, the solver's rules and
// the sphere contacts against hand-worked values.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine3d/core/math3d.h"
#include "engine3d/motion_render/skeleton.h"
#include "tests/support/bon_writer.h"

namespace {

using teskengine::CBoneCollisionShape;
using teskengine::CSkeleton;
using teskengine::CSQT;

// A root, then a chain of three below it, each one unit along X from its parent; the three are
// dynamic with `limit` degrees about each axis (from a ".bone" image) unless `dynamic` is false.
void Chain(CSkeleton& skeleton, std::vector<CSQT>& pose, float limit, bool dynamic = true) {
  const std::vector<int32_t> parents = {-1, 0, 1, 2};
  skeleton.GetBones().Create(parents);
  testsupport::BonDesc desc;
  desc.bones.resize(4);
  for (size_t i = 1; i < 4; ++i) {
    desc.bones[i].dynamic = dynamic ? 1 : 0;
    for (int k = 0; k < 3; ++k) {
      desc.bones[i].angleMinimum[k] = -limit;
      desc.bones[i].angleMaximum[k] = limit;
    }
  }
  const std::vector<uint8_t> bon = testsupport::BuildBON(desc);
  ASSERT_TRUE(skeleton.ReadBON({bon.data(), bon.size()}));
  pose.assign(4, CSQT{});
  for (size_t i = 1; i < 4; ++i) pose[i].translation = {1, 0, 0};
  for (int32_t i = 1; i < 4; ++i) skeleton.GetBones().GetBone(i)->local = pose[size_t(i)];
}

bool Finite(const math::Quaternion& q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// 60 frames of 16 ms: update, then the world pass that the next frame's step reads.
void RunFrames(CSkeleton& skeleton, const std::vector<CSQT>& pose, int frames, float dt) {
  std::vector<math::Matrix> matrices;
  skeleton.GetMatrixList(matrices);
  for (int f = 0; f < frames; ++f) {
    skeleton.Update(pose, dt);
    skeleton.GetMatrixList(matrices);
  }
}

TEST(BoneSimulation, ChainStaysFiniteAndInsideItsLimits) {
  for (const float limit : {40.0f, 0.0f}) {
    SCOPED_TRACE(limit);
    CSkeleton skeleton;
    std::vector<CSQT> pose;
    Chain(skeleton, pose, limit);
    ASSERT_TRUE(skeleton.HasDynamicBones());
    RunFrames(skeleton, pose, 60, 0.016f);
    bool moved = false;
    for (int32_t i = 1; i < 4; ++i) {
      const teskengine::CBone& b = *skeleton.GetBones().GetBone(i);
      ASSERT_TRUE(Finite(b.local.rotation)) << i;
      EXPECT_TRUE(std::isfinite(b.velocity.y)) << i;
      math::Vector3 e;
      teskengine::QuaternionToEulerAngles(&b.local.rotation, &e);
      for (float angle : {e.x, e.y, e.z}) {
        EXPECT_LE(std::fabs(angle), limit + 0.01f) << "bone " << i;
      }
      if (std::fabs(b.local.rotation.w) < 0.9999f) moved = true;
      // Limits of zero: every rotation written is the identity.
      if (limit == 0.0f) {
        EXPECT_NEAR(std::fabs(b.local.rotation.w), 1.0f, 1e-6f) << i;
      }
    }
    // Under gravity the chain swings down (bone 3 is moved by its two dynamic ancestors).
    if (limit > 0.0f) {
      EXPECT_TRUE(moved);
      EXPECT_LT(skeleton.GetBonePosition(3).y, -0.01f);
    }
  }
}

TEST(BoneSimulation, ZeroOrNegativeStepsLeaveTheChainAsItWas) {
  CSkeleton skeleton;
  std::vector<CSQT> pose;
  Chain(skeleton, pose, 40);
  RunFrames(skeleton, pose, 5, 0.016f);
  const std::vector<uint8_t> before = skeleton.WriteBON();
  std::vector<teskengine::CBone> bones;
  for (int32_t i = 0; i < 4; ++i) bones.push_back(*skeleton.GetBones().GetBone(i));
  for (const float dt : {0.0f, -0.016f, std::nanf("")}) {
    RunFrames(skeleton, pose, 3, dt);
    for (int32_t i = 0; i < 4; ++i) {
      const teskengine::CBone& b = *skeleton.GetBones().GetBone(i);
      EXPECT_EQ(b.local.rotation.x, bones[size_t(i)].local.rotation.x);
      EXPECT_EQ(b.local.rotation.w, bones[size_t(i)].local.rotation.w);
      EXPECT_EQ(b.velocity.y, bones[size_t(i)].velocity.y);
      EXPECT_EQ(b.position.y, bones[size_t(i)].position.y);
    }
  }
  EXPECT_EQ(skeleton.WriteBON(), before);
}

TEST(BoneSimulation, WithoutDynamicBonesTheMotionIsCopied) {
  CSkeleton skeleton;
  std::vector<CSQT> pose;
  Chain(skeleton, pose, 40, false);
  EXPECT_FALSE(skeleton.HasDynamicBones());
  pose[2].translation = {0, 3, 0};
  skeleton.Update(pose, 0.016f);
  const teskengine::CBone& b = *skeleton.GetBones().GetBone(2);
  EXPECT_EQ(b.local.translation.y, 3.0f);
  EXPECT_EQ(b.force.y, 0.0f);
  EXPECT_EQ(b.velocity.y, 0.0f);
  // A list of another length changes nothing.
  pose.pop_back();
  pose[2].translation = {0, 9, 0};
  skeleton.Update(pose, 0.016f);
  EXPECT_EQ(skeleton.GetBones().GetBone(2)->local.translation.y, 3.0f);
}

TEST(BoneSimulation, DynamicBoneUnderAFixedParentIsNotTurned) {
  CSkeleton skeleton;
  std::vector<CSQT> pose;
  Chain(skeleton, pose, 40);
  skeleton.GetBones().GetBone(1)->dynamic = false;  // bone 2 now hangs from a fixed bone
  skeleton.GetBones().GetBone(3)->dynamic = false;
  pose[1].rotation = {0, 0, 0.38268343f, 0.92387953f};  // the motion turns bone 1
  RunFrames(skeleton, pose, 10, 0.016f);
  const teskengine::CBone& b = *skeleton.GetBones().GetBone(2);
  EXPECT_EQ(b.local.rotation.w, 1.0f);  // never turned by the solver
  EXPECT_EQ(skeleton.GetBones().GetBone(1)->local.rotation.z, 0.38268343f);  // the motion's
  // It follows its parent's motion: bone 1 at (1, 0, 0) turned 45 degrees about Z puts bone 2
  // at (1 + s, s, 0), s = 1/sqrt 2, and the step stored that position; standing still there, its
  // velocity is the last displacement over the step, 0.
  EXPECT_NEAR(b.position.x, 1.70710678f, 1e-5f);
  EXPECT_NEAR(b.position.y, 0.70710678f, 1e-5f);
  EXPECT_NEAR(b.velocity.y, 0.0f, 1e-3f);
}

TEST(BoneSimulation, PerBoneSteps) {
  teskengine::CBoneList list;
  list.Create(std::vector<int32_t>{-1, -1});
  list.GetBone(0)->mass = 2.0f;
  list.GetBone(0)->damping = 0.5f;
  list.GetBone(0)->velocity = {4, 0, 0};
  list.GetBone(1)->mass = 0.0f;
  list.GetBone(1)->acceleration = {1, 1, 1};
  list.ClearForces();
  list.AddGravity();
  list.AddDamping();
  list.UpdateAcceleration();
  list.UpdateVelocity(0.5f);
  const teskengine::CBone& a = *list.GetBone(0);
  EXPECT_FLOAT_EQ(a.force.x, -2.0f);
  EXPECT_FLOAT_EQ(a.force.y, -19.6f);
  EXPECT_FLOAT_EQ(a.acceleration.x, -1.0f);
  EXPECT_FLOAT_EQ(a.acceleration.y, -9.8f);
  EXPECT_FLOAT_EQ(a.velocity.x, 3.5f);
  EXPECT_FLOAT_EQ(a.velocity.y, -4.9f);
  EXPECT_EQ(list.GetBone(1)->acceleration.y, 0.0f);  // mass 0: none
}

TEST(BoneSimulation, SphereContacts) {
  teskengine::CBoneList bones;
  bones.Create(std::vector<int32_t>{-1, -1});
  bones.GetBone(1)->local.translation = {3, 0, 0};
  bones.UpdateWorldTransforms();
  auto sphere = [](int32_t bone, float radius, int32_t kind = 0) {
    CBoneCollisionShape s;
    s.bone = bone;
    s.shape.radius = radius;
    s.shape.kind = kind;
    return s;
  };
  math::Vector3 push{9, 9, 9};
  // Exactly touching: a hit with a zero-length push.
  EXPECT_TRUE(sphere(0, 1).IntersectSphere(sphere(1, 2), bones, push));
  EXPECT_EQ(push.x, 0.0f);
  // Overlapping by one: pushed one unit away from the other (towards -X).
  EXPECT_TRUE(sphere(0, 2).IntersectSphere(sphere(1, 2), bones, push));
  EXPECT_FLOAT_EQ(push.x, -1.0f);
  EXPECT_FALSE(sphere(0, 1).IntersectSphere(sphere(1, 1.5f), bones, push));
  EXPECT_FALSE(sphere(0, 5, 1).IntersectSphere(sphere(1, 5), bones, push));  // other kinds never
  // A bone index outside the list stands at the identity (the origin).
  EXPECT_TRUE(sphere(-1, 0.5f).IntersectSphere(sphere(0, 0.5f), bones, push));

  // Only neighbours in the list collide: shapes 0 and 2 overlap but are not neighbours.
  CSkeleton skeleton;
  skeleton.GetBones().Create(std::vector<int32_t>{-1, -1, -1});
  skeleton.GetBones().GetBone(1)->local.translation = {100, 0, 0};
  skeleton.GetBones().UpdateWorldTransforms();
  skeleton.GetShapes().Add(sphere(0, 1));
  skeleton.GetShapes().Add(sphere(1, 1));
  skeleton.GetShapes().Add(sphere(2, 1));
  skeleton.ResolveCollisions();
  for (int32_t i = 0; i < 3; ++i) EXPECT_FALSE(skeleton.GetBones().GetBone(i)->hit) << i;
  skeleton.GetShapes().Remove(1);
  skeleton.ResolveCollisions();
  EXPECT_TRUE(skeleton.GetBones().GetBone(0)->hit);
  EXPECT_TRUE(skeleton.GetBones().GetBone(2)->hit);
}

}  // namespace
