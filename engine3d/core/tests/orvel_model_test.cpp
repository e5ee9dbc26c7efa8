// The scene model and its background pictures: defaults, the model image with its angle
// normalisation and its checked counts, picking and the screen test at the viewport edges.
#include "engine3d/core/scene/orvel_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "foundation/fileimage.h"
#include "render/render_param.h"
#include "tests/support/le_bytes.h"

namespace {

using teskengine::CBackCGModel;
using teskengine::COrvelModel;

// Offsets into the image of a model without instances (an empty list block is 5 bytes).
constexpr size_t kYawAt = 5 + 12;
// Comes to 106, where the count of the first split array lies. The offsets hold only for a model
// without instances whose arrays have the lengths Init gives them; BadImagesLeaveTheModelAsItWas
// checks the counts at both places before it uses them.
constexpr size_t kSplitAAt = 5 + 20 + 13 + 8 + 48 + 12;
// Comes to 266. The split arrays lie before this point, so a different number of entries in them
// would move it.
constexpr size_t kRenderSettingsAt = kSplitAAt + 60 + 60 + 20 + 20;

std::vector<uint8_t> SaveModel(const COrvelModel& model) {
  fileimage::CFileImageMaker writer;
  EXPECT_TRUE(model.Save(writer));
  return writer.GetBytes();
}

// Copied with memcpy because offsets in the image need not be aligned; the yaw, for one, lies at
// byte 17.
void PutI32(std::vector<uint8_t>& bytes, size_t at, int32_t v) { std::memcpy(&bytes[at], &v, 4); }
void PutF32(std::vector<uint8_t>& bytes, size_t at, float v) { std::memcpy(&bytes[at], &v, 4); }
int32_t GetI32(const std::vector<uint8_t>& bytes, size_t at) {
  int32_t v;
  std::memcpy(&v, &bytes[at], 4);
  return v;
}

// An entry shows either a named or a numbered picture: setting a name puts the number at -1, and
// setting a number empties the name.
TEST(BackCGModel, NameAndNumberExcludeEachOther) {
  CBackCGModel cg;
  ASSERT_EQ(cg.entries.size(), 16u);
  EXPECT_TRUE(cg.SetNumber(3, 5));
  EXPECT_TRUE(cg.SetName(3, "abc"));
  EXPECT_EQ(cg.entries[3].number, -1);
  EXPECT_TRUE(cg.SetNumber(3, 7));
  EXPECT_EQ(cg.GetName(3), "");
  EXPECT_EQ(cg.entries[3].number, 7);
  // The two indices just outside the valid range 0 to 15.
  for (int32_t bad : {-1, 16}) {
    EXPECT_FALSE(cg.SetName(bad, "x"));
    EXPECT_FALSE(cg.SetNumber(bad, 1));
    EXPECT_FALSE(cg.SetPos(bad, 1, 2, 3));
    // Starting from 9 shows that GetPos writes zeros for a bad index and does not leave the
    // caller's values alone.
    float x = 9, y = 9, z = 9;
    cg.GetPos(bad, x, y, z);
    EXPECT_EQ(x + y + z, 0.0f);
  }
}

TEST(BackCGModel, ReadsTheBlockAsLaidDown) {
  testsupport::LeBytes b;
  b.I32(2);
  // A name is stored as its characters and a closing zero, so the second entry's empty name below
  // is a single zero byte.
  b.bytes.insert(b.bytes.end(), {'s', 'k', 'y', 0});
  // After the name come number, opacity, x and y; the last float before the visible byte is
  // secondFactor.
  b.I32(-1).F32(0.5f).F32(10).F32(20).F32(3).F32(2).F32(4).U8(1);
  b.U8(0).I32(7).F32(1).F32(0).F32(0).F32(0).F32(1).F32(1).U8(2);  // visible only when 1
  CBackCGModel cg;
  fileimage::CFileImageAnalyser reader(b.bytes);
  ASSERT_TRUE(cg.Load(reader));
  EXPECT_TRUE(reader.IsEnd());
  // The count in the image replaces the 16 entries a new object starts with.
  ASSERT_EQ(cg.entries.size(), 2u);
  EXPECT_EQ(cg.entries[0].name, "sky");
  EXPECT_EQ(cg.entries[0].opacity, 0.5f);
  EXPECT_EQ(cg.entries[0].y, 20.0f);
  EXPECT_EQ(cg.entries[0].secondFactor, 4.0f);
  EXPECT_TRUE(cg.entries[0].visible);
  EXPECT_EQ(cg.entries[1].number, 7);
  EXPECT_FALSE(cg.entries[1].visible);
  fileimage::CFileImageMaker writer;
  cg.Save(writer);
  b.bytes.back() = 0;  // written back as 0
  EXPECT_EQ(writer.GetBytes(), b.bytes);
}

// A count of 0x7fffffff with one byte behind it must be refused and not used to size the list. The
// short entry has an empty name and a number, then stops before its opacity.
TEST(BackCGModel, BadCountsAndShortBlocksChangeNothing) {
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"negative count", testsupport::LeBytes().I32(-1).bytes},
      {"count beyond the bytes", testsupport::LeBytes().I32(0x7fffffff).U8(0).bytes},
      {"short entry", testsupport::LeBytes().I32(1).U8(0).I32(3).bytes},
      {"empty", {}},
  };
  for (const auto& c : cases) {
    CBackCGModel cg;
    // Set before the load, so a refused block that had already cleared or resized the entries
    // would be noticed.
    cg.SetName(0, "keep");
    fileimage::CFileImageAnalyser reader(c.bytes);
    EXPECT_FALSE(cg.Load(reader)) << c.what;
    EXPECT_EQ(cg.entries.size(), 16u) << c.what;
    EXPECT_EQ(cg.GetName(0), "keep") << c.what;
  }
}

TEST(OrvelModel, InitSetsViewportProjectionAndLights) {
  COrvelModel model(nullptr);
  // Changed before Init to show that Init puts the light parameters back to their defaults.
  model.lightParams->SetValue(0, 123.0f);
  ASSERT_TRUE(model.Init());
  EXPECT_EQ(model.viewportWidth, 800);
  EXPECT_EQ(model.viewportHeight, 600);
  EXPECT_EQ(model.projection.nearClip, 10.0f);
  EXPECT_EQ(model.projection.farClip, 70.0f);
  EXPECT_EQ(model.projection.fov, 45.0f);
  EXPECT_EQ(model.lightParams->GetValue(0), teskengine::CLightParamList::DefaultValue(0));
  EXPECT_EQ(model.GetRenderSetting(1), 1);
  EXPECT_EQ(model.splitDistances.size(), 4u);
}

TEST(OrvelModel, ImageRoundTripsByteForByte) {
  COrvelModel model(nullptr);
  model.Init();
  model.camera = {};
  model.camera.x = 1.5f;
  // Already within one turn, so the normalisation in Load leaves it alone; an angle such as 450
  // would come back as 90 and the bytes would differ.
  model.camera.yaw = 90.0f;
  model.dofEnabled = true;
  model.renderValues8To11[3] = 7.0f;
  model.renderSettings[9] = 4;
  // Two entries where Init gives four, so the load has to take the length from the image.
  model.splitDistances = {0.1f, 0.2f};
  model.backCG.SetName(2, "sky");
  model.sceneValues = {1, 2, 3, 4, 5};
  model.lightParams->SetValue(40, 2.5f);
  const std::vector<uint8_t> first = SaveModel(model);

  COrvelModel loaded(nullptr);
  fileimage::CFileImageAnalyser reader(first);
  ASSERT_TRUE(loaded.Load(reader));
  EXPECT_TRUE(reader.IsEnd());
  EXPECT_EQ(SaveModel(loaded), first);
  // Checked one by one as well, because a field that both Save and Load left out would still pass
  // the byte comparison.
  EXPECT_EQ(loaded.renderValues8To11[3], 7.0f);
  EXPECT_EQ(loaded.lightParams->GetValue(40), 2.5f);
  EXPECT_EQ(loaded.backCG.GetName(2), "sky");
}

// Angles end up from 0 up to but not including 360: -30 becomes 330, 725 less two turns is 5, and
// 360 becomes 0. At 1e30 taking off 360 at a time would change nothing, so a remainder is needed.
// Adding 360 to -1e-8 rounds to exactly 360 in a float, which must still come out as 0.
TEST(OrvelModel, LoadBringsAnglesIntoOneTurn) {
  const struct {
    float saved, loaded;
  } cases[] = {{-30.0f, 330.0f}, {725.0f, 5.0f}, {360.0f, 0.0f}, {0.0f, 0.0f}, {-720.0f, 0.0f},
               {1e30f, std::fmod(1e30f, 360.0f)}, {-1e-8f, 0.0f}};
  for (const auto& c : cases) {
    COrvelModel model(nullptr);
    model.Init();
    std::vector<uint8_t> bytes = SaveModel(model);
    PutF32(bytes, kYawAt, c.saved);
    // The pitch follows the yaw directly, four bytes on.
    PutF32(bytes, kYawAt + 4, c.saved);
    fileimage::CFileImageAnalyser reader(bytes);
    ASSERT_TRUE(model.Load(reader));
    EXPECT_EQ(model.camera.yaw, c.loaded) << c.saved;
    EXPECT_EQ(model.camera.pitch, c.loaded) << c.saved;
  }
}

TEST(OrvelModel, BadImagesLeaveTheModelAsItWas) {
  COrvelModel source(nullptr);
  source.Init();
  const std::vector<uint8_t> good = SaveModel(source);
  // Makes sure the two offsets still point at the counts, 4 and 3, before the cases below
  // overwrite them. Otherwise a changed layout would damage some other field and the test would
  // prove little.
  ASSERT_EQ(GetI32(good, kSplitAAt), 4);
  ASSERT_EQ(GetI32(good, kRenderSettingsAt), 3);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  // The cuts give an empty image, one that ends inside the five-byte instance list, one that ends
  // just before the yaw, one halfway through a count, one after the first of three render
  // settings, and one that lacks only its last byte.
  for (size_t cut : {size_t(0), size_t(3), kYawAt, kSplitAAt + 2, kRenderSettingsAt + 8,
                     good.size() - 1}) {
    cases.push_back({"cut", std::vector<uint8_t>(good.begin(), good.begin() + long(cut))});
  }
  // At four bytes an entry, 0x7fffffff does not fit a 32-bit size and would wrap to -4, while 1 <<
  // 28 gives 2^30, which fits but is far more than the image holds.
  for (int32_t count : {-1, 0x7fffffff, 1 << 28}) {
    std::vector<uint8_t> bytes = good;
    PutI32(bytes, kSplitAAt, count);
    cases.push_back({"split array count", bytes});
    bytes = good;
    PutI32(bytes, kRenderSettingsAt, count);
    cases.push_back({"render settings count", bytes});
  }
  for (const Case& c : cases) {
    COrvelModel model(nullptr);
    model.Init();
    // Values that differ from what the image holds, from the camera at its start to the light
    // parameters, so a load that copies fields before it has read everything would be caught.
    model.camera.x = 42.0f;
    model.splitValuesA = {9.0f};
    model.lightParams->SetValue(0, 77.0f);
    fileimage::CFileImageAnalyser reader(c.bytes);
    EXPECT_FALSE(model.Load(reader)) << c.what << " " << c.bytes.size();
    EXPECT_EQ(model.camera.x, 42.0f) << c.what;
    EXPECT_EQ(model.splitValuesA, std::vector<float>{9.0f}) << c.what;
    EXPECT_EQ(model.lightParams->GetValue(0), 77.0f) << c.what;
    EXPECT_EQ(model.viewportWidth, 800) << c.what;
  }
}

TEST(OrvelModel, InstancesAreReplacedOnlyByAnImageThatReadsWhole) {
  COrvelModel source(nullptr);
  source.Init();
  source.instances.CreateInstance(nullptr);
  source.instances.CreateInstance(nullptr);
  source.instances.CreateInstance(nullptr);
  const std::vector<uint8_t> three = SaveModel(source);

  COrvelModel model(nullptr);
  model.Init();
  // One instance here against three in the image, so the count tells kept (1), replaced (3) and
  // appended (4) apart.
  model.instances.CreateInstance(nullptr);
  // Everything up to the scene values reads; their count lies.
  std::vector<uint8_t> lying = three;
  // The scene values close the image as a count and four floats, so the count lies 20 bytes from
  // the end. Five entries need 20 bytes where 16 are left, and the load fails only after the
  // instances have been read.
  PutI32(lying, lying.size() - 4 * 4 - 4, 5);
  fileimage::CFileImageAnalyser bad(lying);
  EXPECT_FALSE(model.Load(bad));
  EXPECT_EQ(model.instances.GetCount(), 1);
  fileimage::CFileImageAnalyser good(three);
  ASSERT_TRUE(model.Load(good));
  EXPECT_EQ(model.instances.GetCount(), 3);
  EXPECT_EQ(SaveModel(model), three);
}

TEST(OrvelModel, EmptyArraysLoadAndFallBack) {
  COrvelModel model(nullptr);
  model.Init();
  model.splitDistances.clear();
  model.renderSettings.clear();
  std::vector<uint8_t> bytes = SaveModel(model);
  COrvelModel loaded(nullptr);
  fileimage::CFileImageAnalyser reader(bytes);
  ASSERT_TRUE(loaded.Load(reader));
  EXPECT_TRUE(loaded.renderSettings.empty());
  // An empty list answers 0 for a setting that Init would have given as 1.
  EXPECT_EQ(loaded.GetRenderSetting(1), 0);
  // With no split distances stored, indices 0 to 4 get these built-in values.
  const float defaults[] = {0.0f, 0.965f, 0.975f, 1.0f, 1.0f};
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(loaded.GetSplitDistance(i), defaults[i]) << i;
  loaded.splitDistances = {0.5f, 0.7f};
  // Index 3 lies past the two stored entries, so the last one, 0.7, is returned and not the
  // built-in 1.0.
  EXPECT_EQ(loaded.GetSplitDistance(3), 0.7f);
}

// Camera at the origin looking along +z; 800 x 600 viewport, near 10, far 70, 45 degrees across.
TEST(OrvelModel, PickRayAtTheViewportEdges) {
  COrvelModel model(nullptr);
  model.Init();
  // The 45 degrees span the width, so half the near plane is 10 x tan(22.5 degrees), about 4.142
  // wide, and three quarters of that, about 3.107, high.
  const float halfW = 10.0f * std::tan(22.5f * 3.14159274f / 180.0f);
  const float halfH = halfW * 600.0f / 800.0f;
  // Pixel (0, 0) is the top left corner, and y runs down the screen but up in space. For the last
  // pixel 799 / 400 - 1 = 0.9975 and 1 - 599 / 300 = -0.99667. The first pixel outside, 800 or
  // 600, is refused.
  const struct {
    int32_t x, y;
    bool ok;
    float nx, ny;  // expected near point over the near half sizes
  } cases[] = {{400, 300, true, 0, 0}, {0, 0, true, -1, 1}, {799, 599, true, 0.9975f, -0.99667f},
               {800, 300, false, 0, 0}, {400, 600, false, 0, 0}, {-1, 0, false, 0, 0},
               {0, -1, false, 0, 0}};
  for (const auto& c : cases) {
    math::Vector3 n{}, f{};
    ASSERT_EQ(model.GetPickRay(c.x, c.y, n, f), c.ok) << c.x << "," << c.y;
    if (!c.ok) continue;
    EXPECT_NEAR(n.z, 10.0f, 1e-3f);
    EXPECT_NEAR(f.z, 70.0f, 1e-2f);
    EXPECT_NEAR(n.x, c.nx * halfW, 1e-3f);
    EXPECT_NEAR(n.y, c.ny * halfH, 1e-3f);
    // The ray spreads from the camera, so at far 70 it is seven times as far from the axis as at
    // near 10.
    EXPECT_NEAR(f.x, c.nx * halfW * 7.0f, 1e-2f);
  }
}

// The centre ray runs along z from 10 to 70. A plane is hit from either side, but not at 5 or 80,
// which lie off the ends of the ray, nor when its normal is square to the ray.
TEST(OrvelModel, PickPlaneHitsWithinTheRayOnly) {
  COrvelModel model(nullptr);
  model.Init();
  const struct {
    const char* what;
    math::Vector3 point, normal;
    bool hit;
    float z;
  } cases[] = {
      {"front face", {0, 0, 40}, {0, 0, 1}, true, 40},
      {"back face", {0, 0, 40}, {0, 0, -1}, true, 40},
      {"parallel", {5, 0, 0}, {1, 0, 0}, false, 0},
      {"before the near point", {0, 0, 5}, {0, 0, 1}, false, 0},
      {"beyond the far point", {0, 0, 80}, {0, 0, 1}, false, 0},
  };
  for (const auto& c : cases) {
    math::Vector3 out{};
    ASSERT_EQ(model.PickPlane(400, 300, c.point, c.normal, out), c.hit) << c.what;
    if (c.hit) {
      EXPECT_NEAR(out.z, c.z, 1e-3f) << c.what;
    }
  }
  math::Vector3 out{};
  // Pixel column 800 is outside the viewport, so there is no ray to test although the plane itself
  // could be hit.
  EXPECT_FALSE(model.PickPlane(800, 0, {0, 0, 40}, {0, 0, 1}, out));
}

TEST(OrvelModel, IsInViewAtTheScreenEdges) {
  COrvelModel model(nullptr);
  model.Init();
  const float edge = 40.0f * std::tan(22.5f * 3.14159274f / 180.0f);  // x' = 1 at z = 40
  // At 0.999 of the edge the column is (0.999 + 1) x 400 = 799.6, which is cut to 799. The point
  // behind the camera lies on the view axis and would project to the centre, so only a depth test
  // can reject it.
  const struct {
    const char* what;
    math::Vector3 point;
    bool in;
    int32_t x, y;
  } cases[] = {
      {"centre", {0, 0, 40}, true, 400, 300},
      {"just inside the right edge", {edge * 0.999f, 0, 40}, true, 799, 300},
      {"beyond the right edge", {edge * 1.001f, 0, 40}, false, 0, 0},
      {"just inside the left edge", {-edge * 0.9999f, 0, 40}, true, 0, 300},
      {"behind the camera", {0, 0, -40}, false, 0, 0},
      {"beyond the far plane", {0, 0, 80}, false, 0, 0},
  };
  for (const auto& c : cases) {
    int32_t x = -7, y = -7;
    ASSERT_EQ(model.IsInView(c.point, x, y), c.in) << c.what;
    if (!c.in) continue;
    EXPECT_EQ(x, c.x) << c.what;
    EXPECT_EQ(y, c.y) << c.what;
  }
}

}  // namespace
