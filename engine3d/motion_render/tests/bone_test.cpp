// Bone transforms and the bone hierarchy against hand-worked values and a plain double-precision
// evaluation of the same hierarchy with 4x4 matrices.
#include "engine3d/motion_render/bone.h"

#include "render/mesh_constants.h"
#include "render/render_param.h"
#include "render/shader_param.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using math::Matrix;
using math::Quaternion;
using teskengine::CBoneList;
using teskengine::CDualQuaternion;
using teskengine::CMatrixIndexList;
using teskengine::CMatrixList;
using teskengine::CSQT;

constexpr float kHalf = 0.70710678f;

void ExpectMatrixNear(const Matrix& m, const std::array<double, 16>& expected, double tolerance) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], expected[size_t(i)], tolerance) << "element " << i;
}

std::array<double, 16> Identity() {
  return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// The row-vector matrix of a rotation and a translation, worked in double from the quaternion.
std::array<double, 16> ReferenceMatrix(const CSQT& s) {
  const double x = s.rotation.x, y = s.rotation.y, z = s.rotation.z, w = s.rotation.w;
  return {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y), 0,
          2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x), 0,
          2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y), 0,
          s.translation.x, s.translation.y, s.translation.z, 1};
}

std::array<double, 16> ReferenceMultiply(const std::array<double, 16>& a,
                                         const std::array<double, 16>& b) {
  std::array<double, 16> out{};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      for (int k = 0; k < 4; ++k) out[size_t(4 * r + c)] += a[size_t(4 * r + k)] * b[size_t(4 * k + c)];
    }
  }
  return out;
}

// World = Local x ParentWorld, by plain recursion up the parent chain.
std::array<double, 16> ReferenceWorld(const std::vector<int32_t>& parents,
                                      const std::vector<CSQT>& locals, int32_t bone) {
  const std::array<double, 16> local = ReferenceMatrix(locals[size_t(bone)]);
  if (parents[size_t(bone)] < 0) return local;
  return ReferenceMultiply(local, ReferenceWorld(parents, locals, parents[size_t(bone)]));
}

Quaternion AxisAngle(float x, float y, float z, float degrees) {
  const float half = degrees * 3.14159265f / 360.0f;
  const float s = std::sin(half);
  return {x * s, y * s, z * s, std::cos(half)};
}

std::vector<int32_t> Order(const CBoneList& list) {
  std::vector<int32_t> order;
  for (const teskengine::CBone* bone : list.GetOrder()) order.push_back(bone->index);
  return order;
}

TEST(BoneList, EvaluationOrderPutsAncestorsFirstAndMovesOnlySwappedPairs) {
  const struct {
    const char* name;
    std::vector<int32_t> parents, order;
  } cases[] = {
      {"chain", {-1, 0, 1}, {0, 1, 2}},
      {"parent listed after child", {1, -1}, {1, 0}},
      {"siblings end reversed", {2, 2, -1}, {2, 1, 0}},
      {"sibling roots", {-1, -1}, {0, 1}},
      {"grandchild first", {1, 2, -1}, {2, 1, 0}},
      {"two trees interleaved", {2, 3, -1, -1}, {2, 3, 0, 1}},
      {"empty", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CBoneList list;
    ASSERT_TRUE(list.Create(c.parents));
    EXPECT_EQ(Order(list), c.order);
    // Whatever the order, every bone is listed once, after its parent.
    std::vector<int> seen(c.parents.size(), 0);
    for (int32_t bone : Order(list)) {
      const int32_t parent = c.parents[size_t(bone)];
      if (parent >= 0) {
        EXPECT_EQ(seen[size_t(parent)], 1) << "bone " << bone;
      }
      ++seen[size_t(bone)];
    }
  }
}

TEST(BoneList, ParentCyclesAreFound) {
  const struct {
    const char* name;
    std::vector<int32_t> parents;
    bool cycle;
  } cases[] = {
      {"forest", {-1, 0, 0, -1, 3}, false},
      {"self parent", {-1, 1}, true},
      {"two-bone loop", {1, 0}, true},
      {"loop below a root", {-1, 0, 3, 2}, true},
      {"out of range ends the walk", {5, 0}, false},
      {"empty", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(teskengine::HasParentCycle(c.parents), c.cycle);
  }
  // A list built from a cycle without the check still ends its walks.
  CBoneList list;
  EXPECT_TRUE(list.Create(std::vector<int32_t>{1, 0}));
  EXPECT_EQ(list.GetCount(), 2);
}

TEST(BoneTransforms, HandWorkedValues) {
  // A child offset (1, 0, 0) under a parent turned 90 degrees about Y lands at (0, 0, -1): the
  // parent rotates the child's offset.
  CBoneList list;
  ASSERT_TRUE(list.Create(std::vector<int32_t>{-1, 0}));
  list.GetBone(0)->local.rotation = AxisAngle(0, 1, 0, 90);
  list.GetBone(1)->local.translation = {1, 0, 0};
  list.UpdateWorldTransforms();
  const Matrix child = list.GetWorldTransform(1).ToMatrix();
  EXPECT_NEAR(child.m[12], 0.0f, 1e-6f);
  EXPECT_NEAR(child.m[13], 0.0f, 1e-6f);
  EXPECT_NEAR(child.m[14], -1.0f, 1e-6f);

  // Identity in, identity out; a pure translation lands in the fourth row.
  ExpectMatrixNear(CDualQuaternion{}.ToMatrix(), Identity(), 0);
  CSQT moved;
  moved.translation = {1, 2, 3};
  ExpectMatrixNear(moved.ToDualQuaternion().ToMatrix(),
                   {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}, 1e-6);

  // Outside the list: the identity.
  for (int32_t index : {-1, 2}) {
    const CDualQuaternion q = list.GetWorldTransform(index);
    EXPECT_EQ(q.real.w, 1.0f);
    EXPECT_EQ(q.real.x, 0.0f);
    EXPECT_EQ(q.dual.x, 0.0f);
    EXPECT_EQ(q.dual.w, 0.0f);
  }
}

TEST(BoneTransforms, InterpolateTakesTheShorterArcAndBlendsTranslations) {
  CSQT a, b;
  a.rotation = AxisAngle(0, 0, 1, 40);
  b.rotation = {-a.rotation.x, -a.rotation.y, -a.rotation.z, -a.rotation.w};
  a.translation = {0, 2, -4};
  b.translation = {2, 0, 4};
  const CSQT mid = a.Interpolate(b, 0.5f);
  EXPECT_NEAR(mid.rotation.z, a.rotation.z, 1e-6f);
  EXPECT_NEAR(mid.rotation.w, a.rotation.w, 1e-6f);
  EXPECT_FLOAT_EQ(mid.translation.x, 1);
  EXPECT_FLOAT_EQ(mid.translation.y, 1);
  EXPECT_FLOAT_EQ(mid.translation.z, 0);
  // t is not clamped.
  EXPECT_FLOAT_EQ(a.Interpolate(b, 2.0f).translation.x, 4);

  CSQT c;
  c.rotation = AxisAngle(1, 0, 0, 90);
  const CSQT quarter = CSQT{}.Interpolate(c, 0.5f);
  const Quaternion expected = AxisAngle(1, 0, 0, 45);
  EXPECT_NEAR(quarter.rotation.x, expected.x, 1e-6f);
  EXPECT_NEAR(quarter.rotation.w, expected.w, 1e-6f);
}

TEST(BoneTransforms, WorldPassMatchesTheMatrixReference) {
  // A hierarchy listed out of order, with rotations about every axis and offsets on each bone.
  const std::vector<int32_t> parents = {3, -1, 1, 1, 0, -1};
  std::vector<CSQT> locals(parents.size());
  for (size_t i = 0; i < locals.size(); ++i) {
    const float f = float(i) + 1.0f;
    const float x = 0.3f * f, y = 1.0f - 0.1f * f, z = 0.2f;
    const float length = std::sqrt(x * x + y * y + z * z);
    locals[i].rotation = AxisAngle(x / length, y / length, z / length, 25.0f * f);
    locals[i].translation = {0.5f * f, -0.25f * f, 1.0f};
  }
  CBoneList list;
  ASSERT_TRUE(list.Create(parents));
  for (size_t i = 0; i < locals.size(); ++i) list.GetBone(int32_t(i))->local = locals[i];
  list.UpdateWorldTransforms();
  for (int32_t bone = 0; bone < int32_t(parents.size()); ++bone) {
    SCOPED_TRACE(bone);
    ExpectMatrixNear(list.GetWorldTransform(bone).ToMatrix(),
                     ReferenceWorld(parents, locals, bone), 1e-5);
  }
}

// The pass composes with its own (four-lane) arithmetic where the machine has it: it must give
// the very bits of CSQT::ToDualQuaternion and CDualQuaternion::Multiply, also for rotations that
// are not unit length (blends are not renormalised) and for negative parts, and the matrices
// it stores must be ToMatrix of those transforms.
TEST(BoneTransforms, WorldPassGivesTheBitsOfTheTransformFunctions) {
  const std::vector<int32_t> parents = {2, -1, 1, 0, 3, 1, -1};
  std::vector<CSQT> locals(parents.size());
  for (size_t i = 0; i < locals.size(); ++i) {
    const float f = float(i) + 1.0f;
    locals[i].rotation = {0.37f * f - 1.1f, -0.23f * f, 0.61f - 0.07f * f * f, 0.9f / f};
    locals[i].translation = {1.7f * f, -0.3f - f, 0.11f * f * f};
  }
  CBoneList list;
  ASSERT_TRUE(list.Create(parents));
  for (size_t i = 0; i < locals.size(); ++i) list.GetBone(int32_t(i))->local = locals[i];
  std::vector<Matrix> matrices(parents.size());
  list.UpdateWorldMatrices(matrices.data());
  std::vector<CDualQuaternion> expected(parents.size());
  for (const teskengine::CBone* bone : list.GetOrder()) {
    const CDualQuaternion local = locals[size_t(bone->index)].ToDualQuaternion();
    expected[size_t(bone->index)] =
        bone->parent < 0 ? local : local.Multiply(expected[size_t(bone->parent)]);
  }
  auto bits = [](const float* v, size_t n) { return std::vector<float>(v, v + n); };
  for (size_t i = 0; i < parents.size(); ++i) {
    SCOPED_TRACE(i);
    const CDualQuaternion world = list.GetWorldTransform(int32_t(i));
    EXPECT_EQ(0, std::memcmp(&world.real, &expected[i].real, sizeof world.real))
        << testing::PrintToString(bits(&world.real.x, 4));
    EXPECT_EQ(0, std::memcmp(&world.dual, &expected[i].dual, sizeof world.dual))
        << testing::PrintToString(bits(&world.dual.x, 4));
    const Matrix m = expected[i].ToMatrix();
    EXPECT_EQ(0, std::memcmp(&matrices[i], &m, sizeof m));
  }
}

TEST(MatrixLists, OutOfRangeAnswersNullAndZero) {
  CMatrixList matrices(2);
  EXPECT_EQ(matrices.GetCount(), 2);
  EXPECT_EQ(matrices.GetMatrix(-1), nullptr);
  EXPECT_EQ(matrices.GetMatrix(2), nullptr);
  EXPECT_EQ(matrices.Get(2), nullptr);
  ASSERT_NE(matrices.Get(1), nullptr);
  *matrices.Get(1) = teskengine::MatrixTranslationXYZ(4, 5, 6);
  EXPECT_EQ(matrices.GetMatrix(1)[13], 5.0f);
  matrices.SetIdentity();
  EXPECT_EQ(matrices.GetMatrix(1)[13], 0.0f);
  EXPECT_EQ(matrices.GetMatrix(1)[15], 1.0f);
  matrices.Resize(-3);
  EXPECT_EQ(matrices.GetCount(), 0);

  CMatrixIndexList indexes({7, 9});
  EXPECT_EQ(indexes.GetIndex(1), 9);
  EXPECT_EQ(indexes.GetIndex(-1), 0);
  EXPECT_EQ(indexes.GetIndex(2), 0);
}

TEST(MatrixFunctions, MultiplyAppliesTheLeftFirstAndMayOverwriteIt) {
  CSQT turn;
  turn.rotation = AxisAngle(0, 0, 1, 90);
  Matrix a = turn.ToDualQuaternion().ToMatrix();
  const Matrix b = teskengine::MatrixTranslationXYZ(1, 2, 3);
  const std::array<double, 16> expected =
      ReferenceMultiply(ReferenceMatrix(turn), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1});
  Matrix out;
  ExpectMatrixNear(*teskengine::MatrixMultiply(&out, &a, &b), expected, 1e-6);
  teskengine::MatrixMultiply(&a, &a, &b);
  ExpectMatrixNear(a, expected, 1e-6);
  // (1, 0, 0) turned to (0, 1, 0), then moved.
  EXPECT_NEAR(a.m[4 * 0 + 0] + a.m[12], 1.0f, 1e-6f);
  EXPECT_NEAR(a.m[4 * 0 + 1] + a.m[13], 3.0f, 1e-6f);
}

// A posed bone's world matrix, handed over in a CMatrixList, reaches its slot of the mesh vertex
// constants as the bone's own dual quaternion.
TEST(BoneTransforms, PosedBoneReachesItsMeshConstantSlot) {
  CBoneList list;
  ASSERT_TRUE(list.Create(std::vector<int32_t>{-1, 0}));
  list.GetBone(0)->local.rotation = AxisAngle(0, 0, 1, 90);
  list.GetBone(0)->local.translation = {0, 0, 2};
  list.GetBone(1)->local.translation = {1, 0, 0};
  list.UpdateWorldTransforms();
  CMatrixList matrices(2);
  for (int32_t i = 0; i < 2; ++i) *matrices.Get(i) = list.GetWorldTransform(i).ToMatrix();
  // Bone 1: rotation 90 degrees about Z, (1, 0, 0) turned to (0, 1, 0) plus the parent's
  // (0, 0, 2). Hand-worked: q = (0, 0, s, s) with s = 1/sqrt 2, t = (0, 1, 2), and
  // ½ t ⊗ q = ½ (tx qw + ty qz - tz qy, ty qw + tz qx - tx qz, tz qw + tx qy - ty qx,
  // -(t . q)) = (s/2, s/2, s, -s).
  const std::array<float, 8> expected = {0, 0, kHalf, kHalf, 0.5f * kHalf, 0.5f * kHalf, kHalf,
                                         -kHalf};
  CMatrixIndexList indexes({1});
  teskengine::CRenderParam render;
  teskengine::CDrawParam draw;
  graphengine::CShaderParam shader;
  shader.vertexOperation = true;
  draw.boneMatrices = &matrices;
  draw.boneIndexTable = &indexes;
  graphengine::MeshVertexConstants vertex;
  ASSERT_TRUE(graphengine::MakeMeshVertexConstants(render, draw, shader, vertex));
  for (size_t i = 0; i < 8; ++i) EXPECT_NEAR(vertex[124 + i], expected[i], 1e-6f) << i;
}

}  // namespace
