// An instance's debug lines: the three circles of a debug sphere and the bone collision shapes of
// another instance as lines, against hand-worked end points and colours.
#include <gtest/gtest.h>

#include <cmath>

#include "engine3d/core/scene/scene_instance.h"
#include "engine3d/core/tests/scene_fixture.h"

namespace {

using teskengine::CLine;
using teskengine::CSceneInstance;

constexpr float kRad = 3.14159265358979f / 180.0f;

// Three bones placed at x = 1, 2, 3 by their matrices; the shapes appear once loaded.
class ShapeSkeleton final : public teskengine::ISkeleton {
 public:
  bool Load(teskengine::CCachedResource*, teskengine::CResourceManager*) override {
    shapes.clear();
    auto add = [&](int32_t kind, int32_t bone, math::Vector3 a, math::Vector3 b, float r) {
      teskengine::CBoneShapeInfo s;
      s.kind = kind;
      s.bone = bone;
      s.pointA = a;
      s.pointB = b;
      s.radius = r;
      shapes.push_back(s);
    };
    add(0, 0, {0, 1, 0}, {}, 0.5f);           // 0: sphere
    add(1, 1, {0, 0, 0}, {1, 0, 0}, 0.25f);   // 1: capsule
    add(0, 2, {0, 0, 0}, {}, 0.0f);           // 2: sphere of radius 0
    add(0, -1, {0, 0, 0}, {}, 1.0f);          // 3: on no bone
    add(2, 0, {0, 0, 0}, {}, 1.0f);           // 4: another kind
    add(0, 3, {0, 0, 0}, {}, 1.0f);           // 5: bone beyond the count
    return true;
  }
  int32_t GetBoneCount() override { return 3; }
  bool IsPoseSet() const override { return true; }
  bool SetSQTList(const std::vector<teskengine::CSQT>&) override { return true; }
  void Update(const std::vector<teskengine::CSQT>&, float) override {}
  void GetMatrixList(std::vector<math::Matrix>& out) override {
    out.resize(3);
    for (size_t i = 0; i < 3; ++i) {
      math::MatrixIdentity(&out[i]);
      out[i].m[12] = float(i + 1);
    }
  }
  bool GetBoneRotation(int32_t, math::Quaternion&) const override { return false; }
  int32_t GetShapeCount() const override { return int32_t(shapes.size()); }
  bool GetShape(int32_t i, teskengine::CBoneShapeInfo& out) const override {
    if (i < 0 || size_t(i) >= shapes.size()) return false;
    out = shapes[size_t(i)];
    return true;
  }
  std::vector<teskengine::CBoneShapeInfo> shapes;
};

class StillMotion final : public common::RefCounted<teskengine::IMotion> {
 public:
  bool Load(const std::string&, const std::string& m) override {
    name = m;
    return true;
  }
  int32_t GetBoneCount() override { return 3; }
  const std::string& GetName() override { return name; }
  bool HasData() override { return true; }
  bool GetSQTList(float, std::vector<teskengine::CSQT>& out) override {
    out.assign(3, {});
    return true;
  }
  bool GetBlendedMatrixList(IMotion*, float, float, float, std::vector<math::Matrix>&) override {
    return false;
  }
  std::string name;
};

class ShapeServices final : public scenetest::ForwardingServices {
 public:
  teskengine::ISkeleton* CreateSkeleton() override { return new ShapeSkeleton; }
  teskengine::IMotion* CreateMotion(teskengine::CResourceManager*) override {
    return new StillMotion;
  }
};

class DebugLines : public scenetest::SceneWorld {
 protected:
  teskengine::IMotionRenderServices* ServicesForTest() override { return &services_; }
  ShapeServices services_;
};

void ExpectPoint(const teskengine::CPoint& p, math::Vector3 v, uint32_t colour,
                 const std::string& what) {
  EXPECT_NEAR(p.x, v.x, 1e-5f) << what;
  EXPECT_NEAR(p.y, v.y, 1e-5f) << what;
  EXPECT_NEAR(p.z, v.z, 1e-5f) << what;
  EXPECT_EQ(p.color, colour) << what;
}

TEST_F(DebugLines, SphereIsThreeCirclesOfTwentySegments) {
  CSceneInstance* lines = Make(CSceneInstance::kDebugLines);
  lines->AddDebugSphere({1, 2, 3}, 0xff102030u, 2.0f);
  ASSERT_EQ(lines->debugLines.size(), 60u);
  const float c = 2.0f * std::cos(18 * kRad), s = 2.0f * std::sin(18 * kRad);
  struct Case {
    size_t line;
    math::Vector3 a, b;
  };
  const Case cases[] = {
      {0, {3, 2, 3}, {1 + c, 2, 3 - s}},                    // x-z circle: centre + (r cos, 0, -r sin)
      {19, {1 + c, 2, 3 + s}, {3, 2, 3}},                   // closes at angle 360
      {20, {1, 4, 3}, {1, 2 + c, 3 + s}},                   // y-z circle: (0, r cos, r sin)
      {25, {1, 2, 5}, {1, 2 - s, 3 + c}},                   // angle 90 to 108
      {40, {3, 2, 3}, {1 + c, 2 + s, 3}},                   // x-y circle: (r cos, r sin, 0)
  };
  for (const Case& k : cases) {
    ExpectPoint(lines->debugLines[k.line].a, k.a, 0xff102030u, "a " + std::to_string(k.line));
    ExpectPoint(lines->debugLines[k.line].b, k.b, 0xff102030u, "b " + std::to_string(k.line));
  }
  lines->ClearDebugLines();
  lines->AddDebugSphere({1, 2, 3}, 7u, 0.0f);
  ASSERT_EQ(lines->debugLines.size(), 60u);
  for (const CLine& l : lines->debugLines) {
    ExpectPoint(l.a, {1, 2, 3}, 7u, "radius 0");
    ExpectPoint(l.b, {1, 2, 3}, 7u, "radius 0");
  }
}

TEST_F(DebugLines, BoneShapesBecomeSpheresAndCapsuleLines) {
  CSceneInstance* target = Make(CSceneInstance::kSkinnedMerged);
  target->SetUseWorker(false);
  ASSERT_TRUE(target->Load("hero"));
  ASSERT_TRUE(target->LoadMotion("still"));
  target->SetPos(0, 0, 5);
  target->UpdateSkeleton(16);
  ASSERT_EQ(target->GetBoneMatrices().size(), 3u);

  CSceneInstance* lines = Make(CSceneInstance::kDebugLines);
  lines->scale.x = 2.0f;
  lines->AddDebugLine({0, 0, 0}, 1, {1, 1, 1}, 1);  // dropped by the draw
  ASSERT_TRUE(lines->DrawBoneShapes(*target, 1, 0));
  // Shape 0: 60 lines, shape 1: 2 x 60 + 4, shape 2: 60; the others add nothing.
  ASSERT_EQ(lines->debugLines.size(), 244u);
  // Shape 0 (selected second): bone 0 at x = 1, the instance at z = 5, radius 0.5 x the
  // receiver's x scale 2.
  ExpectPoint(lines->debugLines[0].a, {1 + 1, 1, 5}, 0xffff40u, "sphere");
  // Shape 1 (selected first): ends A (2, 0, 5) and B (3, 0, 5), spheres of the stored radius.
  ExpectPoint(lines->debugLines[60].a, {2 + 0.25f, 0, 5}, 0x40ffffu, "capsule A");
  ExpectPoint(lines->debugLines[120].a, {3 + 0.25f, 0, 5}, 0x40ffffu, "capsule B");
  const math::Vector3 joins[4][2] = {{{2, -0.25f, 5}, {3, -0.25f, 5}},
                                     {{2, 0.25f, 5}, {3, 0.25f, 5}},
                                     {{2, 0, 5.25f}, {3, 0, 5.25f}},
                                     {{2, 0, 4.75f}, {3, 0, 4.75f}}};
  for (size_t i = 0; i < 4; ++i) {
    ExpectPoint(lines->debugLines[180 + i].a, joins[i][0], 0x40ffffu, "join " + std::to_string(i));
    ExpectPoint(lines->debugLines[180 + i].b, joins[i][1], 0x40ffffu, "join " + std::to_string(i));
  }
  // Shape 2: radius 0 at bone 2 (x = 3), neither selection.
  ExpectPoint(lines->debugLines[184].a, {3, 0, 5}, 0xff40ffu, "point sphere");

  ASSERT_TRUE(lines->DrawBoneShapes(*target, 2, 2));
  EXPECT_EQ(lines->debugLines[184].a.color, 0x40ffffu);
  EXPECT_EQ(lines->debugLines[0].a.color, 0xff40ffu);

  // A target without shapes (nothing loaded) leaves no lines.
  CSceneInstance* empty = Make(CSceneInstance::kDebugLines);
  ASSERT_TRUE(lines->DrawBoneShapes(*empty, 0, 0));
  EXPECT_TRUE(lines->debugLines.empty());
}

}  // namespace
