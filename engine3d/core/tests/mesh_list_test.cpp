// Meshes, mesh lists and the static polygon object: material choice, start indices, index
// widths, material key evaluation and texture scroll against hand-worked values, pass
// visibility, and the calls a draw makes through the recording graph engine and the renderer.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine3d/core/engine3d_seams.h"
#include "engine3d/core/error_log.h"
#include "engine3d/core/scene/mesh_list.h"
#include "engine3d/core/scene/poly_object.h"
#include "engine3d/core/scene/render_material.h"
#include "engine3d/core/tests/mesh_fixture.h"
#include "engine3d/motion_render/motion_render_services.h"
#include "engine3d/motion_render/renderer/renderer.h"
#include "engine3d/motion_render/renderer/shadow_map.h"
#include "foundation/ref.h"
#include "tests/support/recording_graph_engine.h"

namespace {

using teskengine::CFrameAddColor;
using teskengine::CFrameIndex;
using teskengine::CFrameMulAlpha;
using teskengine::CFrameMulColor;
using teskengine::CKeyFrame;
using teskengine::KeyTrack;

// ---- key evaluation and scroll

TEST(MaterialKeys, EvaluationBeforeBetweenAfterAndByMode) {
  // Keys at frames 0 (value 0) and 10 (value 1); the first key's mode decides the blend.
  struct Case {
    // Modes 1 and 2 blend in a straight line between the two keys; modes 0 and 3 hold the first
    // key's value until the next key is reached.
    int32_t mode;
    float frame;
    float expected;
  };
  // Outside the keys the nearest one holds: frame -3 gives 0 and frame 12 gives 1. A frame exactly
  // on a key takes that key's value even in a holding mode, as the last row shows with 1 at frame
  // 10.
  const std::vector<Case> cases = {
      {1, 5.0f, 0.5f},  {2, 2.5f, 0.25f}, {0, 5.0f, 0.0f},  {3, 5.0f, 0.0f}, {1, 12.0f, 1.0f},
      {1, -3.0f, 0.0f}, {1, 0.0f, 0.0f},  {1, 10.0f, 1.0f}, {0, 10.0f, 1.0f},
  };
  for (const Case& t : cases) {
    // The second key has mode 0, which holds. If the later key's mode were used, the rows of modes
    // 1 and 2 would stop blending.
    const KeyTrack<CFrameMulAlpha> alpha = {{0, t.mode, CFrameMulAlpha(0.0f)},
                                            {10, 0, CFrameMulAlpha(1.0f)}};
    EXPECT_FLOAT_EQ(teskengine::EvaluateMulAlphaKeys(alpha, t.frame), t.expected)
        << "mode " << t.mode << " frame " << t.frame;
    // The channels move differently, so mixing two of them up would show: red rises, green stands
    // still, blue goes to 2 and alpha falls. At 0.25 of the way they are 0.25, 1, 0.5 and 0.75.
    const KeyTrack<CFrameMulColor> mul = {{0, t.mode, CFrameMulColor(0, 1, 0, 1)},
                                          {10, 0, CFrameMulColor(1, 1, 2, 0)}};
    const CFrameMulColor m = teskengine::EvaluateMulColorKeys(mul, t.frame);
    EXPECT_FLOAT_EQ(m.r, t.expected);
    EXPECT_FLOAT_EQ(m.g, 1.0f);
    EXPECT_FLOAT_EQ(m.b, 2.0f * t.expected);
    EXPECT_FLOAT_EQ(m.a, 1.0f - t.expected);
    const KeyTrack<CFrameAddColor> add = {{0, t.mode, CFrameAddColor(0, 0, 0, 0)},
                                          {10, 0, CFrameAddColor(0.5f, 0, 0, 1)}};
    EXPECT_FLOAT_EQ(teskengine::EvaluateAddColorKeys(add, t.frame).r, 0.5f * t.expected);
    EXPECT_FLOAT_EQ(teskengine::EvaluateAddColorKeys(add, t.frame).a, t.expected);
  }
  // Texture frames never blend: the last key at or before the frame, the first before it.
  const KeyTrack<CFrameIndex> frames = {{0, 1, CFrameIndex(4)}, {10, 1, CFrameIndex(7)}};
  EXPECT_EQ(teskengine::EvaluateIndexKeys(frames, -3.0f), 4);
  // Both keys carry a blending mode, yet frame 9.9 still gives 4. A blend would have come close to
  // 7.
  EXPECT_EQ(teskengine::EvaluateIndexKeys(frames, 9.9f), 4);
  EXPECT_EQ(teskengine::EvaluateIndexKeys(frames, 10.0f), 7);
  // No keys: the neutral values.
  EXPECT_EQ(teskengine::EvaluateMulAlphaKeys({}, 3.0f), 1.0f);
  // A track that multiplies is neutral at 1 and one that adds is neutral at 0, so a mesh without
  // keys keeps the object's values.
  EXPECT_EQ(teskengine::EvaluateMulColorKeys({}, 3.0f).g, 1.0f);
  EXPECT_EQ(teskengine::EvaluateAddColorKeys({}, 3.0f).g, 0.0f);
  EXPECT_EQ(teskengine::EvaluateIndexKeys({}, 3.0f), 0);
}

TEST(TextureScroll, OffsetsStayInTheUnitRange) {
  struct Case {
    float start, speed, elapsedMs, expected;
  };
  // The speed is per second and the time in milliseconds, so the sum is start + speed x ms / 1000,
  // brought into the range from 0 up to but not including 1. 0.5 for 3 s is 1.5 and gives 0.5;
  // -0.5 for 2.5 s is -1.25 and gives 0.75; 2 for 1 s gives 0.
  const std::vector<Case> cases = {
      {0.0f, 0.5f, 3000.0f, 0.5f},   {0.0f, -0.25f, 1000.0f, 0.75f}, {0.25f, 0.0f, 1000.0f, 0.25f},
      {0.75f, 0.5f, 1000.0f, 0.25f}, {0.0f, -0.5f, 2500.0f, 0.75f},  {0.5f, 0.25f, 0.0f, 0.5f},
      {0.0f, 2.0f, 1000.0f, 0.0f},
  };
  for (const Case& t : cases) {
    EXPECT_NEAR(teskengine::ScrollOffset(t.start, t.speed, t.elapsedMs), t.expected, 1e-6f)
        << t.start << " " << t.speed << " " << t.elapsedMs;
  }
}

// ---- mesh lists

class MeshListTest : public testing::Test {
 protected:
  // The error queue is shared between tests. It is emptied here because some tests compare its
  // whole content with an exact list of messages.
  void SetUp() override {
    teskengine::ResetErrorLogMainThread();
    teskengine::TakeQueuedErrors();
  }
  void TearDown() override { teskengine::TakeQueuedErrors(); }
};

// Appends a mesh whose corners share nothing: each gets a position of its own, with x equal to its
// index in the data. The bounds therefore tell which positions a mesh uses. The corners refer to
// normal 0, so a test that asks for faces sets up a normal key first.
void AddMesh(teskengine::CPolyData& data, const std::string& name, int32_t faces,
             int32_t material = 0) {
  auto mesh = std::make_unique<teskengine::CPolyMesh>(material, 0, false, false, false);
  mesh->name = name;
  mesh->faces.resize(size_t(faces));
  for (teskengine::CPolyFace& face : mesh->faces) {
    for (int c = 0; c < 3; ++c) {
      const int32_t p = int32_t(data.positions.size());
      data.positions.push_back(meshtest::Position(float(p), 0, 0));
      face.corners[c] = meshtest::Corner(p, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    }
  }
  data.meshes.push_back(std::move(mesh));
}

TEST_F(MeshListTest, EmptyMeshesAreSkippedAndStartIndicesFollowOn) {
  meshtest::DataPtr data = meshtest::NewData();
  data->normalKeys.keys = {{0, 0, 1, 0, 0, 0}};
  meshtest::AddPlainMaterial(*data);
  AddMesh(*data, "first", 1);
  AddMesh(*data, "empty", 0);
  AddMesh(*data, "third", 2);
  teskengine::CSurfaceTextureManager surfaces;
  teskengine::CMaterialList materials;
  // The materials are built before the meshes, because the mesh list looks up its materials in
  // this list.
  ASSERT_TRUE(materials.Build(*data, &surfaces));
  teskengine::CMeshList list;
  ASSERT_TRUE(list.Build(*data, materials, false, true));
  ASSERT_EQ(list.meshes().size(), 2u);
  EXPECT_EQ(list.meshes()[0]->name, "first");
  EXPECT_EQ(list.meshes()[1]->name, "third");
  // The first mesh has one face and takes indices 0 to 2. The empty one takes none, so the third
  // begins at 3.
  EXPECT_EQ(list.meshes()[1]->facePack.startIndex(), 3);
  EXPECT_EQ(list.GetNumofVertex(), 9);
  // Nine indices are expected. The tenth slot is a guard value that shows a write past the end.
  std::vector<uint16_t> indices(10, 0xBEEF);
  ASSERT_TRUE(list.WriteIndices16(indices.data()));
  EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 0xBEEF}));
  EXPECT_TRUE(list.meshes()[1]->boundsValid);
  // x equals the position index, and the third mesh owns positions 3 to 8.
  EXPECT_EQ(list.meshes()[1]->bounds.minX, 3.0f);
  EXPECT_EQ(list.meshes()[1]->bounds.maxX, 8.0f);
}

TEST_F(MeshListTest, AMeshWithoutItsMaterialFailsWithTheMessage) {
  meshtest::DataPtr data = meshtest::NewData();
  data->normalKeys.keys = {{0, 0, 1, 0, 0, 0}};
  meshtest::AddPlainMaterial(*data);
  AddMesh(*data, "good", 1);
  // This mesh asks for material key 5, while the data has an entry under key 0 alone.
  AddMesh(*data, "lost", 1, 5);
  teskengine::CSurfaceTextureManager surfaces;
  teskengine::CMaterialList materials;
  ASSERT_TRUE(materials.Build(*data, &surfaces));
  teskengine::CMeshList list;
  EXPECT_FALSE(list.Build(*data, materials, false, false));
  EXPECT_EQ(list.meshes().size(), 1u);  // the meshes built before stay
  EXPECT_EQ(teskengine::TakeQueuedErrors(),
            (std::vector<std::string>{"メッシュ【 lost 】にマテリアルが存在しません"}));
}

// A multi-material's child by the mesh's sub-material number (child 0 when out of range or
// empty); two-layer meshes take child 0 and child 1 as first and second material.
TEST_F(MeshListTest, MaterialChoiceForMultiMaterialsAndTwoLayers) {
  meshtest::DataPtr data = meshtest::NewData();
  data->normalKeys.keys = {{0, 0, 1, 0, 0, 0}};
  std::vector<std::unique_ptr<teskengine::CPolyMaterial>> children;
  auto multi = std::make_unique<teskengine::CPolyMaterial>(
      "multi", true, std::vector<teskengine::CPolyTexture>{});
  for (const char* name : {"c0", "c1", "c2"}) {
    multi->children.push_back(std::make_unique<teskengine::CPolyMaterial>(
        name, false, std::vector<teskengine::CPolyTexture>{}));
  }
  // The slot stays in the list with nothing in it, so number 2 is in range but empty. That is a
  // different case from number 7, which is out of range.
  multi->children[2].reset();
  data->materialList.entries[0] = std::move(multi);
  meshtest::AddPlainMaterial(*data, 1);
  struct Case {
    int32_t material, sub;
    bool twoLayer;
    const char* first;
    const char* second;
  };
  // Both unusable numbers fall back to child 0. The two-layer row has sub-material 1 but still
  // takes c0 first, so the number plays no part there. In the last row, key 1 is a plain material
  // and is used directly.
  const std::vector<Case> cases = {
      {0, 1, false, "c1", ""}, {0, 7, false, "c0", ""}, {0, 2, false, "c0", ""},
      {0, 1, true, "c0", "c1"}, {1, 0, false, "m", ""},
  };
  for (const Case& t : cases) {
    // AddMesh appends, so without this the checks on mesh 0 would look at the mesh of the first
    // case.
    data->meshes.clear();
    data->positions.clear();
    AddMesh(*data, "mesh", 1, t.material);
    data->meshes[0]->subMaterialIndex = t.sub;
    // This flag is what makes a mesh two-layered when its materials are chosen.
    data->meshes[0]->hasUV3 = t.twoLayer;
    teskengine::CSurfaceTextureManager surfaces;
    teskengine::CMaterialList materials;
    ASSERT_TRUE(materials.Build(*data, &surfaces));
    teskengine::CMeshList list;
    ASSERT_TRUE(list.Build(*data, materials, false, false)) << t.first;
    const teskengine::CMesh& mesh = *list.meshes()[0];
    ASSERT_NE(mesh.material, nullptr);
    EXPECT_EQ(mesh.material->name(), t.first) << t.material << " " << t.sub;
    EXPECT_EQ(mesh.secondMaterial != nullptr ? mesh.secondMaterial->name() : "", t.second);
  }
}

TEST_F(MeshListTest, PerMeshKeysCombineWithTheObjectValues) {
  meshtest::DataPtr data = meshtest::NewData();
  data->normalKeys.keys = {{0, 0, 1, 0, 0, 0}};
  meshtest::AddPlainMaterial(*data);
  AddMesh(*data, "keyed", 1);
  AddMesh(*data, "plain", 1);
  teskengine::CSurfaceTextureManager surfaces;
  teskengine::CMaterialList materials;
  ASSERT_TRUE(materials.Build(*data, &surfaces));
  teskengine::CMeshList list;
  ASSERT_TRUE(list.Build(*data, materials, false, false));
  // The tracks are found by mesh name. The mesh called plain has none and shows what the object's
  // values give by themselves.
  const std::map<std::string, KeyTrack<CFrameMulColor>> mul = {
      {"keyed", {{0, 1, CFrameMulColor(0, 0, 0, 0)}, {10, 0, CFrameMulColor(1, 1, 1, 1)}}}};
  const std::map<std::string, KeyTrack<CFrameAddColor>> add = {
      {"keyed", {{0, 0, CFrameAddColor(0.25f, 0, 0, 0)}}}};
  const std::map<std::string, KeyTrack<CFrameMulAlpha>> alpha = {
      {"keyed", {{0, 2, CFrameMulAlpha(1)}, {4, 0, CFrameMulAlpha(0)}}}};
  const std::map<std::string, KeyTrack<CFrameIndex>> frames = {
      {"keyed", {{0, 0, CFrameIndex(2)}, {3, 0, CFrameIndex(5)}}}};
  teskengine::MaterialKeyLists keys{&mul, &add, &alpha, &frames};
  const float colour[4] = {0.5f, 1.0f, 1.0f, 1.0f};
  const float addColour[4] = {0.125f, 0, 0, 0};
  // Frame 5 is halfway from 0 to 1, so the key gives 0.5. Times the object's 0.5 and 1 this makes
  // 0.25 and 0.5.
  list.SetMulColor(colour, &keys, 5.0f);
  // A single key holds at later frames too. Its 0.25 is added to the object's 0.125, which makes
  // 0.375.
  list.SetAddColor(addColour, &keys, 5.0f);
  // The key falls from 1 to 0 over four frames and stands at 0.75 at frame 1. Times the object's
  // 0.5 this makes 0.375.
  list.SetMulAlpha(0.5f, &keys, 1.0f);
  // Frame 3 is exactly on the second key, so its texture frame 5 already applies. A mesh without a
  // track gets frame 0.
  list.SetTextureFrame(&keys, 3.0f);
  const teskengine::CMesh& keyed = *list.meshes()[0];
  const teskengine::CMesh& plain = *list.meshes()[1];
  EXPECT_FLOAT_EQ(keyed.mulColor[0], 0.25f);
  EXPECT_FLOAT_EQ(keyed.mulColor[1], 0.5f);
  EXPECT_FLOAT_EQ(plain.mulColor[0], 0.5f);
  EXPECT_FLOAT_EQ(keyed.addColor[0], 0.375f);
  EXPECT_FLOAT_EQ(plain.addColor[0], 0.125f);
  EXPECT_FLOAT_EQ(keyed.alpha, 0.375f);
  EXPECT_FLOAT_EQ(plain.alpha, 0.5f);
  EXPECT_EQ(keyed.textureFrame, 5);
  EXPECT_EQ(plain.textureFrame, 0);
  // Without key lists every mesh takes the object's values.
  list.SetMulColor(colour, nullptr, 5.0f);
  // The earlier result was 0.25. Getting 0.5 back shows that a call works from the object's value
  // and does not build on what the mesh held before.
  EXPECT_FLOAT_EQ(keyed.mulColor[0], 0.5f);
}

TEST(MeshVisibility, PassesByAlphaAndSwitches) {
  struct Case {
    float alpha;
    bool forced, allowed, switch3;
    int32_t blendMode;
    const char* passes;  // '1' per pass 0..7 where the mesh is drawn
    bool shadow;
  };
  // Pass 0 is the leftmost digit. An opaque mesh is drawn in 0, 3 and 7, and switch3 adds 1. An
  // alpha mesh is drawn in 4, or in 5 with blend mode 1, and alphaPassAllowed adds 2. Forcing
  // sends a mesh of alpha 1 down the alpha route, but alpha 0 and NaN are drawn nowhere, forced or
  // not.
  const std::vector<Case> cases = {
      {1.0f, false, false, false, 0, "10010001", true},
      {1.0f, false, false, true, 0, "11010001", true},
      {0.5f, false, false, false, 0, "00001000", false},
      {0.5f, false, true, false, 0, "00101000", false},
      {0.5f, false, true, false, 1, "00100100", false},
      {1.0f, true, true, false, 0, "00101000", false},
      {0.0f, true, true, false, 0, "00000000", false},
      {std::numeric_limits<float>::quiet_NaN(), false, true, false, 0, "00000000", false},
  };
  meshtest::DataPtr data = meshtest::NewData();
  meshtest::FillTwoFaceModel(*data);
  for (const Case& t : cases) {
    teskengine::CPolyMesh source(0, 0, false, false, false);
    source.blendMode = t.blendMode;
    auto mesh = common::AdoptRef(new teskengine::CMesh);
    teskengine::CMaterial material;
    // One face is enough, but there has to be one: a mesh without faces is visible in no pass.
    std::vector<teskengine::CFace> faces = {teskengine::CFace(
        &data->meshes[0]->faces[0].corners[0], &data->meshes[0]->faces[0].corners[1],
        &data->meshes[0]->faces[0].corners[2])};
    ASSERT_TRUE(mesh->Build(&material, nullptr, faces, 0, *data, false, &source));
    mesh->alpha = t.alpha;
    mesh->forcedAlpha = t.forced ? 1 : 0;
    mesh->states.alphaPassAllowed = t.allowed;
    mesh->states.switch3 = t.switch3;
    std::string passes, masked;
    const uint32_t mask = mesh->GetPassMask();
    for (int32_t pass = 0; pass < 8; ++pass) {
      passes += mesh->IsVisibleInPass(pass) ? '1' : '0';
      masked += (mask >> pass) & 1u ? '1' : '0';
    }
    EXPECT_EQ(passes, t.passes) << "alpha " << t.alpha << " forced " << t.forced;
    // The mask a sorted list skips draws by names the same passes, those past 7 as pass 7.
    EXPECT_EQ(masked, t.passes) << "alpha " << t.alpha << " forced " << t.forced;
    // The mask has 32 bits, so 31 is the last pass it can name.
    for (int32_t pass : {8, 20, 31}) {
      EXPECT_EQ(((mask >> pass) & 1u) != 0, mesh->IsVisibleInPass(pass)) << "pass " << pass;
    }
    EXPECT_EQ(mesh->CastsShadow(), t.shadow);
    // NaN is not equal to 1 and therefore counts as alpha, as does an opaque mesh that is forced.
    EXPECT_EQ(mesh->IsAlpha(), !(t.alpha == 1.0f) || t.forced);
  }
}

// What Draw answers without looking at the pass, the mask answers for every pass: nothing for a
// collision mesh, a mesh without faces or without source; everything for one without material.
TEST(MeshVisibility, PassMaskFollowsDrawsEarlyAnswers) {
  meshtest::DataPtr data = meshtest::NewData();
  meshtest::FillTwoFaceModel(*data);
  struct Case {
    const char* what;
    bool collision, noFaces, noSource, noMaterial;
    uint32_t mask;
  };
  // 0x76 has bits 1, 2, 4, 5 and 6 set. Taking them out leaves passes 0, 3 and 7, the opaque row
  // of the test above, and the passes past 7, which follow pass 7.
  const uint32_t opaque = teskengine::CDrawInstance::kAllPasses & ~0x76u;
  const Case cases[] = {
      {"plain opaque mesh", false, false, false, false, opaque},
      {"collision mesh", true, false, false, false, 0u},
      {"no faces", false, true, false, false, 0u},
      {"no source", false, false, true, false, 0u},
      {"no material", false, false, false, true, teskengine::CDrawInstance::kAllPasses},
  };
  for (const Case& c : cases) {
    teskengine::CPolyMesh source(0, 0, false, false, false);
    source.collision = c.collision;
    auto mesh = common::AdoptRef(new teskengine::CMesh);
    teskengine::CMaterial material;
    std::vector<teskengine::CFace> faces = {teskengine::CFace(
        &data->meshes[0]->faces[0].corners[0], &data->meshes[0]->faces[0].corners[1],
        &data->meshes[0]->faces[0].corners[2])};
    // Building with no faces succeeds. The mesh exists and is simply left out of the passes.
    ASSERT_TRUE(mesh->Build(&material, nullptr, c.noFaces ? std::vector<teskengine::CFace>{} : faces,
                            0, *data, false, &source));
    mesh->alpha = 1.0f;
    // The source and the material are taken away after Build, which is given both, so these rows
    // test the mask and not a failed build.
    if (c.noSource) mesh->source = nullptr;
    if (c.noMaterial) mesh->material = nullptr;
    EXPECT_EQ(mesh->GetPassMask(), c.mask) << c.what;
  }
}

// ---- the static polygon object

class PolyObjectTest : public testing::Test {
 protected:
  void SetUp() override {
    teskengine::ResetErrorLogMainThread();
    // The registered services are shared by the whole process. The earlier ones are kept so that
    // TearDown can put them back for other tests.
    previous_ = teskengine::GetMotionRenderServices();
    teskengine::RegisterMotionRenderServices(teskengine::GetMotionRenderServiceObject());
    engine_ = common::AdoptRef(new rendertest::RecordingGraphEngine);
    renderer_ = teskengine::CreateRenderer();
    ASSERT_TRUE(teskengine::InitRenderer(renderer_, engine_.get()));
    teskengine::GetRenderConfig(renderer_)->ShadingLevel = 2;
  }
  void TearDown() override {
    // The renderer goes first, while the services it ran with are still registered and engine_
    // still holds the engine it was initialised with.
    teskengine::DestroyRenderer(renderer_);
    teskengine::RegisterMotionRenderServices(previous_);
    teskengine::TakeQueuedErrors();
  }
  // Builds an object from the data and creates its buffers on the recording engine. The checks are
  // EXPECT because ASSERT returns without a value and cannot stand in a function that returns one.
  common::Ref<teskengine::CPolyObject> Built(teskengine::CPolyData& data) {
    auto object = common::AdoptRef(new teskengine::CPolyObject);
    EXPECT_TRUE(object->Build(&data, false, &surfaces_))
        << testing::PrintToString(teskengine::TakeQueuedErrors());
    EXPECT_TRUE(object->CreateDeviceObjects(engine_.get()));
    // Creating the buffers may have been recorded too. Clearing the record leaves the tests with
    // just the calls that follow.
    engine_->calls.clear();
    return object;
  }

  teskengine::IMotionRenderServices* previous_ = nullptr;
  common::Ref<rendertest::RecordingGraphEngine> engine_;
  teskengine::CRenderer* renderer_ = nullptr;
  teskengine::CSurfaceTextureManager surfaces_;
};

// 16-bit indices up to 65535 vertex records, 32-bit past them.
TEST_F(PolyObjectTest, IndexWidthSwitchesPastTheSixteenBitRange) {
  struct Case {
    int32_t faces;
    bool is16;
  };
  // 21845 faces make 65535 records with 65534 as the highest index, which still fits 16 bits. One
  // face more makes 65538 records and needs 32 bits. 23334 faces make 70002, well past the limit.
  for (const Case& t : {Case{21845, true}, Case{21846, false}, Case{23334, false}}) {
    meshtest::DataPtr data = meshtest::NewData();
    meshtest::FillDistinctFaces(*data, t.faces);
    auto object = Built(*data);
    ASSERT_NE(object->indexBuffer(), nullptr);
    EXPECT_EQ(object->meshList().vertexList().GetCount(), 3 * t.faces);
    EXPECT_EQ(object->indexBuffer()->Is16Bit(), t.is16) << t.faces;
    EXPECT_EQ(object->indexBuffer()->GetCount(), 3 * t.faces);
    const auto& memory = dynamic_cast<rendertest::RecordingIndexBuffer&>(*object->indexBuffer())
                             .memory;
    const size_t width = t.is16 ? 2 : 4;
    ASSERT_EQ(memory.size(), size_t(3 * t.faces) * width);
    // Cleared first because a 16-bit index fills just two of the four bytes. On a little-endian
    // machine those are the low ones, so the number reads correctly at both widths.
    uint32_t last = 0;
    std::memcpy(&last, memory.data() + memory.size() - width, width);
    // The corners are distinct, so the last index is the record count less one. For 21846 faces
    // that is 65537, which would have become 1 if cut to 16 bits.
    EXPECT_EQ(last, uint32_t(3 * t.faces - 1));
  }
}

TEST_F(PolyObjectTest, WithoutVertexRecordsNothingIsCreatedOrDrawn) {
  meshtest::DataPtr data = meshtest::NewData();
  meshtest::AddPlainMaterial(*data);
  AddMesh(*data, "empty", 0);
  auto object = common::AdoptRef(new teskengine::CPolyObject);
  ASSERT_TRUE(object->Build(data.get(), false, &surfaces_));
  // Having no vertices is not a failure: the call succeeds and leaves the vertex buffer null.
  EXPECT_TRUE(object->CreateVertexBuffer(engine_.get()));
  EXPECT_EQ(object->vertexBuffer(), nullptr);
  // The index buffer of 0 indices is asked for; the answer is the buffer's (the recording one
  // refuses an empty buffer).
  EXPECT_FALSE(object->CreateIndexBuffer(engine_.get()));
  // The buffer object stays with the polygon object even though filling it was refused, so a
  // non-null index buffer does not mean there is something to draw.
  EXPECT_NE(object->indexBuffer(), nullptr);
  EXPECT_TRUE(object->Draw(0, renderer_, engine_.get()));
  EXPECT_EQ(engine_->Count("DrawIndexed"), 0);
}

TEST_F(PolyObjectTest, OpaqueDrawBindsSetsStatesAndDrawsThePackRange) {
  meshtest::DataPtr data = meshtest::NewData();
  meshtest::FillTwoFaceModel(*data);
  auto object = Built(*data);
  // The draw states are set before drawing, and the tests here set them again after changing the
  // alpha or a switch.
  object->SetDrawStates(false);
  EXPECT_TRUE(object->Draw(0, renderer_, engine_.get()));
  // The model is one pack that starts at index 0 with two faces. The last number of the draw is
  // therefore the face count, not the six indices.
  EXPECT_TRUE(engine_->HasInOrder({"BindIB i2", "BindVB v1", "BindIB i2", "BindVB v1",
                                   "SetBlendKind 0", "SetDepthTest 1", "SetDepthWrite 1",
                                   "SetShader3D kind 0", "DrawIndexed v1 0 2"}))
      << testing::PrintToString(engine_->calls);
  engine_->calls.clear();
  // Draw answers true when a pass has nothing for the object. The empty record shows that it does
  // not even bind the buffers then.
  EXPECT_TRUE(object->Draw(6, renderer_, engine_.get()));
  EXPECT_TRUE(object->Draw(2, renderer_, engine_.get()));  // opaque: nothing in the alpha pass
  EXPECT_TRUE(engine_->calls.empty()) << testing::PrintToString(engine_->calls);
}

// Pass 4 first lays the alpha meshes' depth with colour writes off (pass 2), then draws them.
TEST_F(PolyObjectTest, AlphaPassDrawsDepthFirstThenColour) {
  meshtest::DataPtr data = meshtest::NewData();
  meshtest::FillTwoFaceModel(*data);
  auto object = Built(*data);
  object->alpha = 0.5f;
  object->SetDrawStates(true);
  EXPECT_TRUE(object->Draw(4, renderer_, engine_.get()));
  // The first draw writes depth but no colour. The second blends the colour against that depth and
  // leaves it unchanged. Colour writes have to come back on between the two, or the second draw
  // would show nothing.
  EXPECT_TRUE(engine_->HasInOrder({"SetColorWrite 0", "SetBlendKind 0", "SetDepthWrite 1",
                                   "DrawIndexed v1 0 2", "SetColorWrite 1", "SetBlendKind 1",
                                   "SetDepthWrite 0", "DrawIndexed v1 0 2"}))
      << testing::PrintToString(engine_->calls);
  // One draw for the depth and one for the colour. A third would mean that the mesh was drawn
  // twice in one of the two steps.
  EXPECT_EQ(engine_->Count("DrawIndexed"), 2);
  // The depth pass 0 has nothing to draw.
  engine_->calls.clear();
  EXPECT_TRUE(object->Draw(0, renderer_, engine_.get()));
  EXPECT_EQ(engine_->Count("DrawIndexed"), 0);
}

TEST_F(PolyObjectTest, ShadowDrawOnlyForOpaqueCastersWithTheSwitch) {
  meshtest::DataPtr data = meshtest::NewData();
  meshtest::FillTwoFaceModel(*data);
  auto object = Built(*data);
  teskengine::CShadowMap map(engine_.get());
  object->SetDrawStates(false);
  EXPECT_TRUE(object->DrawShadow(&map, engine_.get()));
  EXPECT_TRUE(engine_->calls.empty());  // the shadow switch is off
  object->switches[1] = true;
  // The switch is on from here, so the alpha alone decides that nothing is drawn.
  object->alpha = 0.5f;
  object->SetDrawStates(false);
  EXPECT_TRUE(object->DrawShadow(&map, engine_.get()));
  EXPECT_TRUE(engine_->calls.empty());  // alpha below 1 casts nothing
  object->alpha = 1.0f;
  object->SetDrawStates(false);
  EXPECT_TRUE(object->DrawShadow(&map, engine_.get()));
  // The shadow draw uses shader kind 1, where the opaque pass uses kind 0. The alpha test is set
  // to 0 before the draw and again after the reset, so no alpha test is left on for what is drawn
  // next.
  EXPECT_TRUE(engine_->HasInOrder({"SetDepthTest 1", "SetDepthWrite 1", "SetBlendKind 0",
                                   "BindIB i2", "BindVB v1", "SetAlphaTest 0 0",
                                   "SetShader3D kind 1", "DrawIndexed v1 0 2", "ResetRenderState",
                                   "SetAlphaTest 0 0"}))
      << testing::PrintToString(engine_->calls);
}

// Every update steps each mesh's scroll offsets as the scroll step does, bit for bit: still
// meshes inside the unit range keep theirs, others (out of range, NaN, moving) are stepped.
TEST_F(PolyObjectTest, UpdateStepsTheScrollOffsetsAsTheScrollStep) {
  meshtest::DataPtr data = meshtest::NewData();
  meshtest::FillTwoFaceModel(*data);
  auto object = Built(*data);
  ASSERT_FALSE(object->meshList().meshes().empty());
  teskengine::CMesh& mesh = *object->meshList().meshes()[0];
  math::Matrix identity;
  math::MatrixSetIdentity(&identity);
  struct Case {
    float start, speed;
  };
  // The first three rows stand still inside the unit range, and -0 is there because its sign bit
  // could get lost. The next four stand still outside it or are NaN. The last three move: in 250
  // ms 0.25 goes to 0.375, 0.9 wraps round to 0.025 and 0.1 wraps back to 0.975.
  const Case cases[] = {{0.0f, 0.0f},  {0.25f, 0.0f}, {-0.0f, 0.0f},  {1.0f, 0.0f},
                        {1.5f, 0.0f},  {-0.25f, 0.0f}, {std::nanf(""), 0.0f}, {0.25f, 0.5f},
                        {0.9f, 0.5f}, {0.1f, -0.5f}};
  for (const Case& c : cases) {
    // The speed is changed in the polygon data after the object was built. Update has to read it
    // from there, because a copy taken during Build would be out of date.
    data->meshes[0]->uvScroll[0] = data->meshes[0]->uvScroll[1] = c.speed;
    mesh.scroll[0] = mesh.scroll[1] = c.start;
    ASSERT_TRUE(object->Update(identity, identity, 250.0f));
    const float want = teskengine::ScrollOffset(c.start, c.speed, 250.0f);
    for (int i = 0; i < 2; ++i) {
      // The bits are compared because float equality would fail for two equal NaNs and would let 0
      // pass for -0.
      EXPECT_EQ(std::bit_cast<uint32_t>(mesh.scroll[i]), std::bit_cast<uint32_t>(want))
          << c.start << " at " << c.speed << " per second, axis " << i;
    }
  }
}

TEST_F(PolyObjectTest, UpdateComposesTheWorldAndDepths) {
  meshtest::DataPtr data = meshtest::NewData();
  meshtest::FillTwoFaceModel(*data);
  auto object = Built(*data);
  object->scale = {2.0f, 2.0f, 2.0f};
  object->position = {1.0f, 2.0f, 3.0f};
  math::Matrix view, projection;
  math::MatrixSetIdentity(&view);
  math::MatrixSetIdentity(&projection);
  view.m[14] = 10.0f;  // moves everything 10 along z
  // The mesh depth is worked out from the mesh centre, so the centres are computed before the
  // update that uses them.
  object->meshList().ComputeCentres(*data);
  EXPECT_TRUE(object->Update(view, projection, 0.0f));
  EXPECT_EQ(object->world.m[0], 2.0f);
  // The scale comes before the move. The other way round, the x position of 1 would be doubled to
  // 2.
  EXPECT_EQ(object->world.m[12], 1.0f);
  EXPECT_EQ(object->world.m[14], 3.0f);
  // The object's z of 3 plus the 10 of the view. The identity projection leaves the sum as it is.
  EXPECT_EQ(object->worldViewProjection.m[14], 13.0f);
  EXPECT_EQ(object->depth, 13.0f);
  // The mesh centre (0.5, 0.5, 0) scaled by 2 and moved: z = 3 + 10.
  EXPECT_EQ(object->meshList().meshes()[0]->depth, 13.0f);
}

TEST_F(PolyObjectTest, FailedBuildsReportAndHoldNothing) {
  meshtest::DataPtr data = meshtest::NewData();
  meshtest::FillTwoFaceModel(*data);
  // The data has material 0 alone. The material list is still built, and the failure comes one
  // step later, in the mesh list.
  data->meshes[0]->materialIndex = 9;
  auto object = common::AdoptRef(new teskengine::CPolyObject);
  EXPECT_FALSE(object->Build(data.get(), false, &surfaces_));
  // A failed build lets go of the data and the meshes again, so the object is not left half built.
  EXPECT_EQ(object->data(), nullptr);
  EXPECT_TRUE(object->meshList().meshes().empty());
  const std::vector<std::string> errors = teskengine::TakeQueuedErrors();
  // The mesh list reports the mesh first, then the object reports which of its steps failed.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1], "メッシュリストの作成に失敗しました");
  // The same object can be built again after a failure. Without a surface manager the material
  // step fails first, so the mesh list is not reached and there is one message where the build
  // above gave two.
  EXPECT_FALSE(object->Build(data.get(), false, nullptr));
  EXPECT_EQ(teskengine::TakeQueuedErrors(),
            (std::vector<std::string>{"マテリアルリストの作成に失敗しました"}));
}

}  // namespace
