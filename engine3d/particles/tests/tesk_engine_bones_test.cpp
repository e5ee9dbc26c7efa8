// The TeskEngine bone, shape, mesh, bounds, debug-line and effect functions (105 to 164) through
// the dispatch, and the failure value of every row from 54 to 164 for missing engines,
// instances, bones, shapes, meshes and effects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

#include "engine3d/core/scene/motion_state.h"
#include "engine3d/motion_render/skeleton.h"
#include "engine3d/particles/tests/tesk_model_fixture.h"
#include "foundation/filesystem.h"
#include "render/render_param.h"

namespace {

using teskengine::CSkeleton;
using teskengine::CSceneInstance;
using teskmodeltest::FloatBits;
using teskmodeltest::TeskModelWorld;
using testsupport::TeskCall;
using testsupport::TextSlot;

const std::vector<int32_t> kRetired = {79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89,
                                       90, 91, 92, 93, 94, 147, 148, 153};
bool RetiredRow(int32_t n) {
  return std::find(kRetired.begin(), kRetired.end(), n) != kRetired.end();
}

// The rows whose int failure value is -1 (all other int rows give 0).
bool FailsWithMinusOne(int32_t n) {
  for (int32_t m : {96, 102, 119, 123, 136, 137}) {
    if (n == m) return true;
  }
  return false;
}

class TeskBones : public TeskModelWorld {
 protected:
  // The strip as model "hero" with the one-frame motion "rest" (joint unturned); a type-2
  // instance of it with the motion playing, posed once.
  int32_t Hero() {
    Loose("hero/hero.pol", testsupport::WritePol(motiontest::StripDesc()));
    testsupport::MotDesc rest;
    rest.frameCount = 1;
    testsupport::MotKeyDesc joint;
    joint.translation[0] = motiontest::Inches(1.0f);
    rest.tracks = {{"Root", 0, -1, {testsupport::MotKeyDesc{}}}, {"joint", 1, 0, {joint}}};
    Loose("hero/rest.mot", testsupport::BuildMOT(rest));
    const int32_t n = Make(CSceneInstance::kSkinnedMerged, "hero");
    EXPECT_EQ(WithText(54, n, "rest").result, 1u);
    Advance(1);
    return n;
  }
  CSkeleton* Skeleton(int32_t n) { return dynamic_cast<CSkeleton*>(Instance(n)->GetSkeleton()); }

  // Calls row `number` with engine and instance, every further int slot `index`, floats 2.5,
  // bools false, strings and ref cells that must stay untouched; the result slot.
  uint64_t CallRow(int32_t number, int32_t engine, int32_t instance, int32_t index) {
    const hll::FunctionRow& row = teskapi::kTeskEngineFunctions[size_t(number)];
    std::vector<int32_t> intCells(12, -77);
    std::vector<float> floatCells(12, -77.0f);
    TextSlot text("unchanged");
    TeskCall call;
    TeskCall::Filler filler;
    filler.intValue = index;
    filler.floatValue = 2.5f;
    filler.text = &text;
    filler.intCells = intCells.data();
    filler.floatCells = floatCells.data();
    EXPECT_TRUE(call.Fill(row.signature, {engine, instance}, filler)) << "unexpected parameter type";
    EXPECT_TRUE(call.Run(number, 0x5555));
    for (int32_t cell : intCells) EXPECT_EQ(cell, -77);
    for (float cell : floatCells) EXPECT_EQ(cell, -77.0f);
    EXPECT_EQ(text.text, "unchanged");
    return call.result;
  }
  // The failure value row `number` writes (0x5555 stays for a row without result).
  static uint64_t FailureOf(int32_t number) {
    const hll::FunctionRow& row = teskapi::kTeskEngineFunctions[size_t(number)];
    if (row.signature.result == hll::type::kVoid) return 0x5555;
    if (row.signature.result == hll::type::kInt && FailsWithMinusOne(number))
      return uint32_t(-1);
    return 0;  // false, 0 and 0.0 alike
  }
};

// Every row from 54 to 164 on a missing engine or instance gives its failure value, writes no
// ref cell and changes no string.
TEST_F(TeskBones, EveryRowFailsForMissingEnginesAndInstances) {
  ASSERT_EQ(Make(0, ""), 0);
  ASSERT_EQ(Make(0, ""), 1);
  ASSERT_EQ(Ints(5, {0, 1}).result, 1u);
  struct Target {
    const char* what;
    int32_t engine, instance;
  };
  const Target targets[] = {{"missing engine", 3, 0},   {"negative engine", -1, 0},
                            {"deleted instance", 0, 1}, {"instance past the list", 0, 2},
                            {"negative instance", 0, -1}};
  for (int32_t n = 54; n <= 164; ++n) {
    if (RetiredRow(n)) continue;
    for (const Target& target : targets) {
      SCOPED_TRACE(std::string(teskapi::kTeskEngineFunctions[size_t(n)].name) + ", " +
                   target.what);
      EXPECT_EQ(CallRow(n, target.engine, target.instance, 0), FailureOf(n));
    }
  }
}

// The rows that need a sub-object fail on an instance without one (nothing loaded), and the
// index rows fail on a loaded model for a bone, shape or mesh out of range.
TEST_F(TeskBones, RowsFailForMissingSubObjectsAndIndexes) {
  const int32_t bare = Make(0, "");
  const int32_t second = Make(0, "");
  ASSERT_EQ(second, 1);
  const std::vector<int32_t> needData = {
      54,  55,  62,  74,  75,  99,  100, 101, 102, 104, 105, 106, 107, 108, 109, 110, 111, 112,
      113, 114, 115, 116, 117, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 130, 131, 132,
      133, 134, 135, 136, 137, 138, 139, 140, 143, 144, 155, 160, 162, 163, 164};
  for (int32_t n : needData) {
    SCOPED_TRACE(teskapi::kTeskEngineFunctions[size_t(n)].name);
    EXPECT_EQ(CallRow(n, 0, bare, second), FailureOf(n));
  }
  // A loaded strip: two bones, no shapes, one mesh; index 7 is past each.
  const int32_t hero = Hero();
  const std::vector<int32_t> needIndex = {100, 101, 105, 106, 107, 108, 109, 110, 111, 112, 113,
                                          114, 115, 116, 117, 119, 120, 121, 122, 123, 124, 125,
                                          126, 127, 128, 130, 135, 136, 137, 138, 139};
  for (int32_t index : {7, -1}) {
    for (int32_t n : needIndex) {
      SCOPED_TRACE(std::string(teskapi::kTeskEngineFunctions[size_t(n)].name) + " at " +
                   std::to_string(index));
      EXPECT_EQ(CallRow(n, 0, hero, index), FailureOf(n));
    }
  }
  // The getters of the model's values answer from the model, not their failure values.
  EXPECT_EQ(Ints(134, {0, hero}).ResultInt(), 1);
  EXPECT_EQ(Ints(99, {0, hero}).ResultInt(), 2);
  EXPECT_EQ(Ints(115, {0, hero, 1}).ResultFloat(), 1.0f);
  EXPECT_EQ(Ints(116, {0, hero, 1}).ResultFloat(), 0.5f);
  EXPECT_EQ(Ints(117, {0, hero, 1}).ResultFloat(), 0.2f);
}

// The settings of a dynamic bone set through the dispatch give the same next steps as a skeleton
// given the same settings directly and the same motion pose.
TEST_F(TeskBones, BoneSettingsSteerTheSimulationAsTheSkeletonComputes) {
  const int32_t n = Hero();
  // The joint moves when the root, its dynamic ancestor, turns.
  ASSERT_EQ(Ints(105, {0, n, 1}).result, 0u);
  ASSERT_EQ(Ints(106, {0, n, 0, 1}).result, 1u);
  ASSERT_EQ(Ints(106, {0, n, 1, 1}).result, 1u);
  EXPECT_EQ(Ints(105, {0, n, 1}).result, 1u);
  EXPECT_TRUE(Skeleton(n)->HasDynamicBones());
  auto bone3 = [&](int32_t number, float x, float y, float z) {
    TeskCall call;
    EXPECT_TRUE(call.Int(0).Int(n).Int(1).Float(x).Float(y).Float(z).Run(number));
    return call.result;
  };
  auto bone1 = [&](int32_t number, float v) {
    TeskCall call;
    EXPECT_TRUE(call.Int(0).Int(n).Int(1).Float(v).Run(number));
    return call.result;
  };
  ASSERT_EQ(bone1(112, 2.0f), 1u);
  ASSERT_EQ(bone1(113, 0.25f), 1u);
  ASSERT_EQ(bone1(114, 0.5f), 1u);
  ASSERT_EQ(bone3(110, -20.0f, -30.0f, -40.0f), 1u);
  ASSERT_EQ(bone3(111, 20.0f, 30.0f, 40.0f), 1u);
  EXPECT_EQ(Ints(115, {0, n, 1}).ResultFloat(), 2.0f);
  EXPECT_EQ(Ints(116, {0, n, 1}).ResultFloat(), 0.25f);
  EXPECT_EQ(Ints(117, {0, n, 1}).ResultFloat(), 0.5f);
  std::vector<float> cells(3, 0.0f);
  TeskCall limits;
  ASSERT_TRUE(limits.Int(0).Int(n).Int(1).FloatCell(&cells[0]).FloatCell(&cells[1])
                  .FloatCell(&cells[2]).Run(108));
  EXPECT_EQ(cells, (std::vector<float>{-20, -30, -40}));
  ASSERT_TRUE(limits.Run(109));
  EXPECT_EQ(cells, (std::vector<float>{20, 30, 40}));

  // The same skeleton built directly, posed as the instance posed its own.
  CSkeleton direct;
  const int32_t parents[] = {-1, 0};
  ASSERT_TRUE(direct.LoadBones(parents, "elsewhere", h_->app().GetResourceManager()));
  ASSERT_TRUE(direct.SetBoneDynamic(0, true));
  ASSERT_TRUE(direct.SetBoneDynamic(1, true));
  teskengine::CBone& b = *direct.GetBones().GetBone(1);
  b.mass = 2.0f;
  b.damping = 0.25f;
  b.hitFactor = 0.5f;
  b.angleMinimum = {-20.0f, -30.0f, -40.0f};
  b.angleMaximum = {20.0f, 30.0f, 40.0f};
  std::vector<teskengine::CSQT> pose;
  ASSERT_TRUE(Instance(n)->GetMotion()->GetSQTList(0.0f, pose));
  // The instance's skeleton took the frame-1 step above (1 ms, nothing dynamic then).
  if (!direct.IsPoseSet()) direct.SetSQTList(pose);
  direct.Update(pose, 0.001f);
  std::vector<math::Matrix> expected;
  direct.GetMatrixList(expected);
  const std::vector<math::Matrix> still(expected);
  bool moved = false;
  for (int step = 0; step < 6; ++step) {
    SCOPED_TRACE(step);
    Advance(33);
    if (!direct.IsPoseSet()) direct.SetSQTList(pose);
    direct.Update(pose, 0.033f);
    direct.GetMatrixList(expected);
    const std::vector<math::Matrix>& got = Instance(n)->GetBoneMatrices();
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      for (int k = 0; k < 16; ++k) ASSERT_EQ(got[i].m[k], expected[i].m[k]) << i << ", " << k;
    }
    for (int k = 0; k < 16; ++k) moved = moved || got[1].m[k] != still[1].m[k];
  }
  EXPECT_TRUE(moved) << "the dynamic tip falls under gravity";
  // A rotation as angles in degrees, read through the instance.
  TeskCall rotation;
  ASSERT_TRUE(rotation.Int(0).Int(n).Int(1).FloatCell(&cells[0]).FloatCell(&cells[1])
                  .FloatCell(&cells[2]).Run(107));
  EXPECT_EQ(rotation.result, 1u);
  for (float angle : cells) EXPECT_LE(std::abs(angle), 180.0f);
  // Switching the bones off stops the simulation for the whole skeleton.
  ASSERT_EQ(Ints(106, {0, n, 1, 0}).result, 1u);
  EXPECT_TRUE(Skeleton(n)->HasDynamicBones());
  ASSERT_EQ(Ints(106, {0, n, 0, 0}).result, 1u);
  EXPECT_FALSE(Skeleton(n)->HasDynamicBones());
}

// Shapes: a new one has the defaults; setters read back; removal moves the later ones down.
TEST_F(TeskBones, BoneShapesAreAddedSetAndRemoved) {
  const int32_t n = Hero();
  EXPECT_EQ(Ints(118, {0, n}).ResultInt(), 0);
  ASSERT_EQ(Ints(129, {0, n}).result, 1u);
  ASSERT_EQ(Ints(129, {0, n}).result, 1u);
  EXPECT_EQ(Ints(118, {0, n}).ResultInt(), 2);
  EXPECT_EQ(Ints(123, {0, n, 1}).ResultInt(), -1) << "a new shape has no bone";
  EXPECT_EQ(Ints(119, {0, n, 1}).ResultInt(), 0);
  EXPECT_EQ(Ints(122, {0, n, 1}).ResultFloat(), 0.0f);
  auto point = [&](int32_t number, int32_t shape) {
    std::vector<float> cells(3, -1.0f);
    TeskCall call;
    EXPECT_TRUE(call.Int(0).Int(n).Int(shape).FloatCell(&cells[0]).FloatCell(&cells[1])
                    .FloatCell(&cells[2]).Run(number));
    EXPECT_EQ(call.result, 1u);
    return cells;
  };
  EXPECT_EQ(point(120, 1), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(point(121, 1), (std::vector<float>{0, 0, 0}));
  auto set3 = [&](int32_t number, int32_t shape, float x, float y, float z) {
    TeskCall call;
    EXPECT_TRUE(call.Int(0).Int(n).Int(shape).Float(x).Float(y).Float(z).Run(number));
    return call.result;
  };
  EXPECT_EQ(set3(125, 0, 1, 2, 3), 1u);
  EXPECT_EQ(set3(126, 0, 4, 5, 6), 1u);
  EXPECT_EQ(Ints(124, {0, n, 0, 1}).result, 1u);
  EXPECT_EQ(Ints(128, {0, n, 0, 99}).result, 1u) << "the bone number is not checked";
  TeskCall radius;
  ASSERT_TRUE(radius.Int(0).Int(n).Int(0).Float(0.3f).Run(127));
  EXPECT_EQ(radius.result, 1u);
  EXPECT_EQ(point(120, 0), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(point(121, 0), (std::vector<float>{4, 5, 6}));
  EXPECT_EQ(Ints(119, {0, n, 0}).ResultInt(), 1);
  EXPECT_EQ(Ints(123, {0, n, 0}).ResultInt(), 99);
  EXPECT_EQ(Ints(122, {0, n, 0}).ResultFloat(), 0.3f);
  // Removing the first: the second (defaults) is now number 0.
  EXPECT_EQ(Ints(130, {0, n, 2}).result, 0u);
  EXPECT_EQ(Ints(130, {0, n, 0}).result, 1u);
  EXPECT_EQ(Ints(118, {0, n}).ResultInt(), 1);
  EXPECT_EQ(Ints(123, {0, n, 0}).ResultInt(), -1);
  EXPECT_EQ(Ints(130, {0, n, 0}).result, 1u);
  EXPECT_EQ(Ints(130, {0, n, 0}).result, 0u);
  EXPECT_EQ(Ints(118, {0, n}).ResultInt(), 0);
}

// The list never grows past the shapes a ".bone" file may hold.
TEST_F(TeskBones, AddingShapesStopsAtTheFileBound) {
  const int32_t n = Hero();
  teskengine::CBoneCollisionShapeList& shapes = Skeleton(n)->GetShapes();
  while (shapes.GetCount() < CSkeleton::kMaxShapes - 1) shapes.Add({});
  EXPECT_EQ(Ints(129, {0, n}).result, 1u);
  EXPECT_EQ(Ints(118, {0, n}).ResultInt(), CSkeleton::kMaxShapes);
  EXPECT_EQ(Ints(129, {0, n}).result, 0u);
  EXPECT_EQ(Ints(118, {0, n}).ResultInt(), CSkeleton::kMaxShapes);
}

// Counts and per-mesh facts of a model with an opaque and an "(alpha)" mesh.
TEST_F(TeskBones, MeshFactsOfAModel) {
  testsupport::PolDesc d = motiontest::StripDesc(false);
  d.materials = {{"opaque"}, {"glass"}};
  testsupport::PolObjectDesc glass = d.objects[0];
  glass.name = "pane(alpha)";
  glass.material = 1;
  glass.faces.resize(2);
  d.objects.push_back(glass);
  Loose("room/room.pol", testsupport::WritePol(d));
  const int32_t n = Make(CSceneInstance::kStaticSeparate, "room");
  EXPECT_EQ(Ints(134, {0, n}).ResultInt(), 2);
  EXPECT_EQ(Ints(131, {0, n}).ResultInt(), 10) << "the two-sided strip counts both sides";
  EXPECT_EQ(Ints(132, {0, n}).ResultInt(), 12);
  const auto* data = dynamic_cast<const teskengine::CPolyData*>(Instance(n)->GetPolyData());
  ASSERT_NE(data, nullptr);
  EXPECT_GT(Ints(133, {0, n}).ResultInt(), 0);
  EXPECT_EQ(size_t(Ints(133, {0, n}).ResultInt()), data->normalKeys.keys.size());
  EXPECT_EQ(Ints(140, {0, n}).ResultInt(), 0) << "no textures";
  struct Mesh {
    const char* name;
    int32_t material, faces;
    bool alpha;
  } meshes[] = {{"strip(both)", 0, 8, false}, {"pane(alpha)", 1, 2, true}};
  for (int32_t m = 0; m < 2; ++m) {
    SCOPED_TRACE(m);
    TextSlot name("unchanged");
    TeskCall call;
    ASSERT_TRUE(call.Int(0).Int(n).Int(m).Text(&name).Run(135));
    EXPECT_EQ(call.result, 1u);
    EXPECT_EQ(name.text, meshes[m].name);
    EXPECT_EQ(Ints(136, {0, n, m}).ResultInt(), meshes[m].material);
    EXPECT_EQ(Ints(137, {0, n, m}).ResultInt(), 0);
    EXPECT_EQ(Ints(138, {0, n, m}).ResultInt(), meshes[m].faces);
    EXPECT_EQ(Ints(139, {0, n, m}).result, meshes[m].alpha ? 1u : 0u);
  }
  // The names of the loaded data; a missing instance leaves the string and result alone.
  TextSlot name("unchanged");
  TeskCall call;
  ASSERT_TRUE(call.Int(0).Int(n).Text(&name).Run(141, 0x77));
  EXPECT_EQ(call.result, 0x77u);
  EXPECT_EQ(name.text, data->GetName());
  EXPECT_FALSE(name.text.empty());
  ASSERT_TRUE(call.Run(142, 0x77));
  EXPECT_EQ(name.text, "") << "no motion";
}

// A floor 0.5 high over x and z from -1 to 1 with a height grid: the box of its vertices and the
// ground under a point, both in the model's own coordinates whatever the instance's position.
TEST_F(TeskBones, BoundsAndGroundHeightOfAFloor) {
  testsupport::PolDesc d;
  d.materials = {{"floor"}};
  testsupport::PolObjectDesc o;
  o.name = "ground";
  const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  for (const auto& c : corners) {
    testsupport::PolVertexDesc v;
    v.x = motiontest::Inches(c[0]);
    v.y = motiontest::Inches(0.5f);
    v.z = motiontest::Inches(c[1]);
    o.vertices.push_back(v);
    o.uv1.push_back({0, 0});
  }
  o.colours = {0xFFFFFFFFu};
  // Both face up in the model: the file lists a face's corners the other way round.
  const uint32_t faces[2][3] = {{1, 2, 0}, {1, 3, 2}};
  for (const auto& f : faces) {
    testsupport::PolFaceDesc face;
    for (int c = 0; c < 3; ++c) face.vertex[c] = face.uv1[c] = f[c];
    o.faces.push_back(face);
  }
  d.objects = {o};
  Loose("floor/floor.pol", testsupport::WritePol(d));
  Loose("floor/floor.opr", "Mesh = \"ground\"\n HeightDetection = true\n");
  const int32_t n = Make(CSceneInstance::kStaticSeparate, "floor");
  auto box = [&](std::vector<float>& cells) {
    cells.assign(6, -7.0f);
    TeskCall call;
    call.Int(0).Int(n);
    for (float& c : cells) call.FloatCell(&c);
    EXPECT_TRUE(call.Run(143));
    return call.result;
  };
  auto ground = [&](float x, float z, float& y) {
    y = -7.0f;
    TeskCall call;
    EXPECT_TRUE(call.Int(0).Int(n).Float(x).Float(z).FloatCell(&y).Run(144));
    return call.result;
  };
  for (int moved = 0; moved < 2; ++moved) {
    SCOPED_TRACE(moved);
    std::vector<float> cells;
    ASSERT_EQ(box(cells), 1u);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(cells[size_t(k)], k == 1 ? 0.5f : -1.0f, 1e-5f);
      EXPECT_NEAR(cells[size_t(k) + 3], k == 1 ? 0.5f : 1.0f, 1e-5f);
    }
    float y = 0.0f;
    EXPECT_EQ(ground(0.25f, -0.5f, y), 1u);
    EXPECT_NEAR(y, 0.5f, 1e-5f);
    EXPECT_EQ(ground(3.0f, 0.0f, y), 0u) << "outside the grid";
    EXPECT_EQ(y, -7.0f);
    TeskCall move;
    ASSERT_TRUE(move.Int(0).Int(n).Float(3.0f).Float(4.0f).Float(5.0f).Run(11));
  }
  // A model without vertices: no box, the cells untouched.
  testsupport::PolDesc empty;
  empty.materials = {{"none"}};
  Loose("empty/empty.pol", testsupport::WritePol(empty));
  const int32_t e = Make(CSceneInstance::kStaticSeparate, "empty");
  ASSERT_NE(Instance(e)->GetPolyData(), nullptr);
  EXPECT_EQ(CallRow(143, 0, e, 0), 0u);
  EXPECT_EQ(CallRow(144, 0, e, 0), 0u) << "no height grid";
}

// Lines added by the script and cleared; the pictures of the bones: twelve lines a bone, coloured
// by the selected and marked numbers, shaped from the posed bones.
TEST_F(TeskBones, DebugLinesAndBonePictures) {
  const int32_t hero = Hero();
  const int32_t lines = Make(CSceneInstance::kDebugLines, "");
  TeskCall add;
  ASSERT_TRUE(add.Int(0).Int(lines).Float(1).Float(2).Float(3).Int(0x102030).Float(4).Float(5)
                  .Float(6).Int(int32_t(0xFF405060u)).Run(146));
  EXPECT_EQ(add.result, 1u);
  ASSERT_EQ(Instance(lines)->debugLines.size(), 1u);
  const teskengine::CLine& line = Instance(lines)->debugLines[0];
  EXPECT_EQ(line.a.x, 1.0f);
  EXPECT_EQ(line.a.z, 3.0f);
  EXPECT_EQ(line.a.color, 0x102030u);
  EXPECT_EQ(line.b.y, 5.0f);
  EXPECT_EQ(line.b.color, 0xFF405060u);
  EXPECT_EQ(Ints(145, {0, lines}).result, 1u);
  EXPECT_TRUE(Instance(lines)->debugLines.empty());

  struct Case {
    int32_t selected, marked;
    uint32_t colour[2];
  } cases[] = {{1, 0, {0xFF0000u, 0x0000C0u}},
               {0, 0, {0x0000C0u, 0xC0C0C0u}},
               {-1, -1, {0xC0C0C0u, 0xC0C0C0u}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    ASSERT_EQ(Ints(160, {0, lines, hero, c.selected, c.marked}).result, 1u);
    const std::vector<teskengine::CLine>& got = Instance(lines)->debugLines;
    ASSERT_EQ(got.size(), 24u) << "drawn again from empty";
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].a.color, c.colour[i / 12]) << i;
      EXPECT_EQ(got[i].b.color, c.colour[i / 12]) << i;
    }
  }
  // Bone 0 at the origin with its child at x = 1: the ring a quarter along, 0.01 off the axis.
  const std::vector<teskengine::CLine>& got = Instance(lines)->debugLines;
  auto near = [](const teskengine::CPoint& p, float x, float y, float z) {
    return std::abs(p.x - x) < 1e-5f && std::abs(p.y - y) < 1e-5f && std::abs(p.z - z) < 1e-5f;
  };
  EXPECT_TRUE(near(got[0].a, 0.25f, 0.01f, 0.0f));
  EXPECT_TRUE(near(got[0].b, 0.25f, 0.0f, 0.01f));
  EXPECT_TRUE(near(got[2].a, 0.25f, -0.01f, 0.0f));
  EXPECT_TRUE(near(got[4].a, 0.0f, 0.0f, 0.0f)) << "head to the ring";
  EXPECT_TRUE(near(got[4].b, 0.25f, 0.01f, 0.0f));
  EXPECT_TRUE(near(got[8].a, 1.0f, 0.0f, 0.0f)) << "tip to the ring";
  // Bone 1 has no child: 0.1 long from the joint.
  EXPECT_TRUE(near(got[12 + 8].a, 1.1f, 0.0f, 0.0f));
  EXPECT_TRUE(near(got[12].a, 1.025f, 0.01f, 0.0f));
  // A model instance without polygon data fails and leaves the lines.
  EXPECT_EQ(Ints(160, {0, lines, lines, 0, 0}).result, 0u);
  EXPECT_EQ(Instance(lines)->debugLines.size(), 24u);
  EXPECT_EQ(Ints(160, {0, 9, hero, 0, 0}).result, 0u);
}

// The pictures of the shapes: a sphere for kind 0, two spheres and four lines for kind 1,
// nothing for a shape without a bone in range.
TEST_F(TeskBones, BoneShapePictures) {
  const int32_t hero = Hero();
  const int32_t lines = Make(CSceneInstance::kDebugLines, "");
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Ints(129, {0, hero}).result, 1u);
  ASSERT_EQ(Ints(128, {0, hero, 0, 1}).result, 1u);  // kind 0 on bone 1
  ASSERT_EQ(Ints(124, {0, hero, 1, 1}).result, 1u);  // kind 1 on bone 0
  ASSERT_EQ(Ints(128, {0, hero, 1, 0}).result, 1u);
  // Shape 2 keeps bone -1.
  ASSERT_EQ(Ints(161, {0, lines, hero, 1, 0}).result, 1u);
  const std::vector<teskengine::CLine>& got = Instance(lines)->debugLines;
  const size_t sphere = 60;
  ASSERT_EQ(got.size(), sphere + 2 * sphere + 4);
  EXPECT_EQ(got.front().a.color, 0xFFFF40u) << "marked";
  EXPECT_EQ(got.back().a.color, 0x40FFFFu) << "selected";
  EXPECT_EQ(Ints(161, {0, lines, 9, 0, 0}).result, 0u);
  EXPECT_EQ(Ints(161, {0, 9, hero, 0, 0}).result, 0u);
}

// Light parameters copied between the scene and an instance; the instance values and the
// time-scale switch, which decides whether the engine's multiplier reaches the instance.
TEST_F(TeskBones, LightCopiesInstanceValuesAndTimeScale) {
  const int32_t n = Make(0, "");
  teskengine::CLightParamList* scene = Engine()->model.lightParams;
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(Ints(155, {0, n}).result, 0u) << "the instance has none yet";
  ASSERT_TRUE(scene->SetValue(3, 0.625f));
  EXPECT_EQ(Ints(154, {0, n}).result, 1u);
  ASSERT_NE(Instance(n)->GetLightParam(), nullptr);
  EXPECT_EQ(Instance(n)->GetLightParam()->GetValue(3), 0.625f);
  ASSERT_TRUE(Instance(n)->GetLightParam()->SetValue(4, 0.125f));
  EXPECT_EQ(Ints(155, {0, n}).result, 1u);
  EXPECT_EQ(scene->GetValue(4), 0.125f);
  EXPECT_EQ(scene->GetValue(3), 0.625f);

  EXPECT_EQ(Ints(149, {0, n}).result, FloatBits(0.1f));
  EXPECT_EQ(Ints(152, {0, n}).result, FloatBits(0.5f));
  auto set = [&](int32_t number, float v) {
    TeskCall call;
    EXPECT_TRUE(call.Int(0).Int(n).Float(v).Run(number));
    return call.result;
  };
  EXPECT_EQ(set(150, 0.3f), 1u);
  EXPECT_EQ(set(151, 1.5f), 1u);
  EXPECT_EQ(Ints(149, {0, n}).result, FloatBits(0.3f));
  EXPECT_EQ(Ints(152, {0, n}).result, FloatBits(1.5f));
  EXPECT_EQ(Ints(158, {0, n}).result, 0u);
  EXPECT_EQ(Ints(159, {0, n, 1}).result, 1u);
  EXPECT_EQ(Ints(158, {0, n}).result, 1u);
  EXPECT_EQ(Ints(70, {0, n}).result, 0u) << "the stored switch is not the motion's flag";

  EXPECT_EQ(Ints(157, {0, n}).result, 1u) << "scaled by default";
  ASSERT_EQ(Ints(58, {0, n, teskengine::CMotionState::kLoop}).result, 1u);
  Instance(n)->motionState.end = Instance(n)->motionState.loopEnd = 1000.0f;
  Engine()->model.instances.UpdateAll(100, 3);
  EXPECT_FLOAT_EQ(Ints(57, {0, n}).ResultFloat(), 9.0f);
  EXPECT_EQ(Ints(156, {0, n, 0}).result, 1u);
  EXPECT_EQ(Ints(157, {0, n}).result, 0u);
  Engine()->model.instances.UpdateAll(100, 3);
  EXPECT_FLOAT_EQ(Ints(57, {0, n}).ResultFloat(), 12.0f);
}

// The effect rows over a loaded effect: the saves write what the effect's own writer writes, the
// save under a new name keeps inside the 3D folder and moves the effect's path only on success,
// and the frame range and bounding box come from the emitters.
class TeskEffects : public TeskBones {
 protected:
  // An effect with two emitters on paths, written as text and loaded by an instance.
  int32_t Sparks() {
    const auto made = common::AdoptRef(new teskengine::CParticleEffect("sparks", ""));
    teskengine::CEmitter a;
    a.name = "a";
    a.spawnDistance = 2.0f;
    a.positionKeys.emplace_back(3, 0, teskengine::CEmitterPos(0, 0, 0, 0, 0));
    a.positionKeys.emplace_back(20, 0, teskengine::CEmitterPos(4, 1, -2, 0, 0));
    teskengine::CEmitter b;
    b.name = "b";
    b.spawnDistance = 0.5f;
    b.positionKeys.emplace_back(8, 0, teskengine::CEmitterPos(10, 0, 0, 0, 0));
    made->emitters = {a, b};
    std::string text;
    EXPECT_TRUE(made->SaveToText(text));
    Loose("sparks/sparks.3de", text);
    return Make(CSceneInstance::kParticleEffect, "sparks");
  }
  teskengine::CParticleEffect* Effect(int32_t n) {
    return dynamic_cast<teskengine::CParticleEffect*>(Instance(n)->GetParticleEffect());
  }
  std::string Text(int32_t n) {
    std::string text;
    EXPECT_TRUE(Effect(n)->SaveToText(text));
    return text;
  }
};

TEST_F(TeskEffects, SavesWriteTheEffectsOwnText) {
  const int32_t n = Sparks();
  ASSERT_NE(Effect(n), nullptr);
  const std::string loaded = Effect(n)->GetPath();
  ASSERT_FALSE(loaded.empty());
  Loose("sparks/sparks.3de", "stale");
  EXPECT_EQ(Ints(162, {0, n}).result, 1u);
  EXPECT_EQ(ReadLoose("sparks/sparks.3de"), Text(n));

  // Both separators; the new file becomes the effect's path. Folders are not made.
  EXPECT_EQ(WithText(163, n, "nowhere/one.3de").result, 0u);
  EXPECT_EQ(Effect(n)->GetPath(), loaded);
  h_->world().dir().MakeFolder(std::string(kLoose) + "copies");
  EXPECT_EQ(WithText(163, n, "copies/one.3de").result, 1u);
  EXPECT_EQ(ReadLoose("copies/one.3de"), Text(n));
  const std::string moved = Effect(n)->GetPath();
  EXPECT_NE(moved, loaded);
  EXPECT_EQ(WithText(163, n, "copies\\two.3de").result, 1u);
  EXPECT_EQ(ReadLoose("copies/two.3de"), Text(n));
  Loose("copies/two.3de", "stale");
  EXPECT_EQ(Ints(162, {0, n}).result, 1u) << "the plain save now writes to the new path";
  EXPECT_EQ(ReadLoose("copies/two.3de"), Text(n));
  EXPECT_EQ(ReadLoose("sparks/sparks.3de"), Text(n));
}

TEST_F(TeskEffects, RefusedSavesKeepTheOldFileAndPath) {
  const int32_t n = Sparks();
  h_->world().dir().MakeFolder(std::string(kLoose) + "kept");
  ASSERT_EQ(WithText(163, n, "kept/old.3de").result, 1u);
  const std::string path = Effect(n)->GetPath();
  const std::string before = ReadLoose("kept/old.3de");
  // Names that leave the folder.
  for (const char* name : {"../outside.3de", "..\\outside.3de", "kept/../../outside.3de",
                           "/abs.3de", "\\abs.3de", "C:\\drive.3de", "kept:stream", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(WithText(163, n, name).result, 0u);
    EXPECT_EQ(Effect(n)->GetPath(), path);
  }
  EXPECT_FALSE(filesystem::IsExistFile(h_->world().dir().engine() + "\\DebugData\\01_First\\outside.3de"));
  EXPECT_FALSE(filesystem::IsExistFile(h_->world().dir().engine() + "\\DebugData\\outside.3de"));
  // A name the writer refuses: a double quote in a quoted field.
  Effect(n)->emitters[0].name = "quo\"te";
  EXPECT_EQ(WithText(163, n, "kept/old.3de").result, 0u);
  EXPECT_EQ(WithText(163, n, "kept/new.3de").result, 0u);
  EXPECT_EQ(Ints(162, {0, n}).result, 0u);
  EXPECT_EQ(ReadLoose("kept/old.3de"), before);
  EXPECT_FALSE(filesystem::IsExistFile(h_->world().dir().engine() +
                                       "\\DebugData\\01_First\\3D\\kept\\new.3de"));
  EXPECT_EQ(Effect(n)->GetPath(), path);
}

TEST_F(TeskEffects, FrameRangeAndBoundsComeFromTheEmitters) {
  const int32_t n = Sparks();
  int32_t start = -9, end = -9;
  TeskCall range;
  ASSERT_TRUE(range.Int(0).Int(n).IntCell(&start).IntCell(&end).Run(164));
  EXPECT_EQ(range.result, 1u);
  int32_t s = 0, e = 0;
  Effect(n)->GetFrameRange(s, e);
  EXPECT_EQ(start, s);
  EXPECT_EQ(end, e);
  EXPECT_EQ(start, 3);
  std::vector<float> box(6, -7.0f);
  TeskCall bounds;
  bounds.Int(0).Int(n);
  for (float& c : box) bounds.FloatCell(&c);
  ASSERT_TRUE(bounds.Run(143));
  EXPECT_EQ(bounds.result, 1u);
  EXPECT_EQ(box, (std::vector<float>{-2, -2, -4, 11, 3, 2}));
  // Without position keys: true with the start values; without emitters: no box, range 0 to 0.
  Effect(n)->emitters[0].positionKeys.clear();
  Effect(n)->emitters[1].positionKeys.clear();
  ASSERT_TRUE(bounds.Run(143));
  EXPECT_EQ(bounds.result, 1u);
  EXPECT_EQ(box, (std::vector<float>{FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX}));
  Effect(n)->emitters.clear();
  std::fill(box.begin(), box.end(), -7.0f);
  ASSERT_TRUE(bounds.Run(143));
  EXPECT_EQ(bounds.result, 0u);
  EXPECT_EQ(box, std::vector<float>(6, -7.0f));
  ASSERT_TRUE(range.Run(164));
  EXPECT_EQ(range.result, 1u);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 0);
}

}  // namespace
