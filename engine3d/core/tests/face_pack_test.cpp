// Face packs and the vertex upload list: corner merging in first-come order, the bone palette and
// its matrix index list, the 88-byte vertices checked against bytes laid down from the layout's
// table (uploaded through the recording graph engine), and the guards on bone numbers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine3d/core/engine3d_seams.h"
#include "engine3d/core/scene/face_pack.h"
#include "engine3d/core/scene/mesh_list.h"
#include "engine3d/core/scene/poly_object.h"
#include "engine3d/core/scene/render_material.h"
#include "engine3d/core/tests/mesh_fixture.h"
#include "foundation/ref.h"
#include "tests/support/recording_graph_engine.h"

namespace {

using meshtest::Corner;
using meshtest::LaidVertex;
using meshtest::Position;
using teskengine::CFace;
using teskengine::CFacePack;
using teskengine::CPolyVertex;
using teskengine::CWriteVertex;
using teskengine::CWriteVertexList;

// Compares two vertex blocks field by field so that a mismatch names the vertex and the field.
void ExpectSameVertices(const uint8_t* actual, const std::vector<uint8_t>& expected) {
  static const struct {
    const char* name;
    size_t offset, size;
  } kFields[] = {{"position", 0, 12}, {"normal", 12, 12}, {"tangent", 24, 12},
                 {"colour", 36, 4},   {"blend", 40, 4},   {"uv1", 44, 8},
                 {"uv2", 52, 8},      {"uv3", 60, 8},     {"bone bytes", 68, 4},
                 {"weights", 72, 16}};
  for (size_t v = 0; v < expected.size() / 88; ++v) {
    for (const auto& field : kFields) {
      const size_t at = v * 88 + field.offset;
      EXPECT_EQ(std::memcmp(actual + at, expected.data() + at, field.size), 0)
          << "vertex " << v << " " << field.name;
    }
  }
}

std::vector<uint8_t> Bytes16(std::vector<uint16_t> values) {
  std::vector<uint8_t> out(values.size() * 2);
  std::memcpy(out.data(), values.data(), out.size());
  return out;
}

TEST(TwoFaceModel, StaticObjectUploadsTheLaidDownVerticesAndIndices) {
  meshtest::DataPtr data = meshtest::NewData();
  meshtest::FillTwoFaceModel(*data);
  teskengine::CSurfaceTextureManager surfaces;
  auto object = common::AdoptRef(new teskengine::CPolyObject);
  ASSERT_TRUE(object->Build(data.get(), false, &surfaces));
  EXPECT_TRUE(object->lightMapped);
  EXPECT_TRUE(object->twoLayer);
  EXPECT_FALSE(object->normalMapping);
  auto engine = common::AdoptRef(new rendertest::RecordingGraphEngine);
  ASSERT_TRUE(object->CreateDeviceObjects(engine.get()));
  EXPECT_TRUE(object->built());

  auto* vertices = dynamic_cast<rendertest::RecordingVertexBuffer*>(object->vertexBuffer());
  auto* indices = dynamic_cast<rendertest::RecordingIndexBuffer*>(object->indexBuffer());
  ASSERT_NE(vertices, nullptr);
  ASSERT_NE(indices, nullptr);
  EXPECT_EQ(vertices->kinds, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(vertices->stride, 88);
  // Light-map coordinates and the second layer on (the mesh has both), no tangents (no normal
  // map), no skinning: bone bytes 0 and weights 1, 0, 0, 0.
  const std::vector<uint8_t> expected = meshtest::Lay({
      {{0, 0, 0}, {0, 0, 1}, {0, 0, 0}, 0xFF102030u, 0x11000000u,
       {0, 0}, {0.5f, 0.5f}, {0.25f, 0.75f}, {0, 0, 0, 0}, {1, 0, 0, 0}},
      {{1, 0, 0}, {0, 0, 1}, {0, 0, 0}, 0x80405060u, 0x22000000u,
       {1, 0}, {0.75f, 0.5f}, {0.5f, 0.75f}, {0, 0, 0, 0}, {1, 0, 0, 0}},
      {{0, 1, 0}, {0, 0, 1}, {0, 0, 0}, 0x40708090u, 0x33000000u,
       {0, 1}, {0.5f, 0.25f}, {0.25f, 1}, {0, 0, 0, 0}, {1, 0, 0, 0}},
      {{1, 1, 0}, {0, 0.6f, 0.8f}, {0, 0, 0}, 0x20A0B0C0u, 0x44000000u,
       {1, 1}, {0.75f, 0.25f}, {0.5f, 1}, {0, 0, 0, 0}, {1, 0, 0, 0}},
  });
  ASSERT_EQ(vertices->memory.size(), expected.size());
  ExpectSameVertices(vertices->memory.data(), expected);
  EXPECT_EQ(vertices->memory, expected);
  EXPECT_TRUE(indices->Is16Bit());
  EXPECT_EQ(indices->memory, Bytes16({0, 1, 2, 2, 1, 3}));
}

TEST(TwoFaceModel, SkinnedVerticesCarryPaletteBytesWeightsAndTangents) {
  meshtest::DataPtr data = meshtest::NewData();
  meshtest::FillTwoFaceModel(*data);
  teskengine::CSurfaceTextureManager surfaces;
  teskengine::CMaterialList materials;
  ASSERT_TRUE(materials.Build(*data, &surfaces));
  teskengine::CMeshList meshes;
  ASSERT_TRUE(meshes.Build(*data, materials, true, false));
  ASSERT_EQ(meshes.meshes().size(), 1u);
  const CFacePack& pack = meshes.meshes()[0]->facePack;
  EXPECT_EQ(pack.matrixIndexList().indexes, (std::vector<int32_t>{7, 3}));

  const CWriteVertexList& list = meshes.vertexList();
  ASSERT_EQ(list.GetCount(), 4);
  std::vector<uint8_t> written(4 * 88);
  // As the skinned object writes: light-map coordinates and tangents on, no second layer.
  ASSERT_TRUE(list.Write(written.data(), *data, true, true, false, true));
  auto engine = common::AdoptRef(new rendertest::RecordingGraphEngine);
  auto buffer = common::AdoptRef(engine->CreateVertexBuffer());
  ASSERT_TRUE(buffer->CreateWithData(4, teskengine::kWriteVertexKinds, 10, written.data()));
  const auto& uploaded = dynamic_cast<rendertest::RecordingVertexBuffer&>(*buffer).memory;
  // Bone 7 is palette index 0, bone 3 index 1; the -1 bone of p2 gives byte 0 and weight 0; p3
  // has no bones and gets 1, 0, 0, 0.
  const std::vector<uint8_t> expected = meshtest::Lay({
      {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 0xFF102030u, 0xFFFFFFFFu,
       {0, 0}, {0.5f, 0.5f}, {0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}},
      {{1, 0, 0}, {0, 0, 1}, {2, 0, 0}, 0x80405060u, 0xFFFFFFFFu,
       {1, 0}, {0.75f, 0.5f}, {0, 0}, {1, 0, 0, 0}, {0.25f, 0.75f, 0, 0}},
      {{0, 1, 0}, {0, 0, 1}, {3, 0, 0}, 0x40708090u, 0xFFFFFFFFu,
       {0, 1}, {0.5f, 0.25f}, {0, 0}, {0, 0, 0, 0}, {0.5f, 0, 0, 0}},
      {{1, 1, 0}, {0, 0.6f, 0.8f}, {4, 0, 0}, 0x20A0B0C0u, 0xFFFFFFFFu,
       {1, 1}, {0.75f, 0.25f}, {0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}},
  });
  ASSERT_EQ(uploaded.size(), expected.size());
  ExpectSameVertices(uploaded.data(), expected);
  EXPECT_EQ(uploaded, expected);
}

// Which corners the list stores once: equal corner data merges; a different normal index, colour
// or bone list keeps a corner apart.
TEST(WriteVertexList, MergesOnlyEqualCornersInFirstComeOrder) {
  const CPolyVertex a = Corner(0, 0, 1, 0, 0, 0, 0, 0, 0, 0);
  const CPolyVertex b = Corner(1, 0, 1, 0, 0, 0, 0, 0, 0, 0);
  const CPolyVertex c = Corner(2, 0, 1, 0, 0, 0, 0, 0, 0, 0);
  const CPolyVertex d = Corner(3, 0, 1, 0, 0, 0, 0, 0, 0, 0);
  const CPolyVertex bCopy = b, cCopy = c;
  const CPolyVertex bOtherNormal = Corner(1, 1, 1, 0, 0, 0, 0, 0, 0, 0);
  const CPolyVertex bOtherUV3 = Corner(1, 0, 1, 0, 0, 0, 0, 0, 0, 0.5f);
  struct Case {
    const char* what;
    std::vector<CFace> faces;
    std::vector<std::vector<int32_t>> bones;  // per corner of the second face, when given
    int32_t count;
    std::vector<int32_t> secondFace;
  };
  const std::vector<Case> cases = {
      {"shared edge", {CFace(&a, &b, &c), CFace(&cCopy, &bCopy, &d)}, {}, 4, {2, 1, 3}},
      {"other normal", {CFace(&a, &b, &c), CFace(&c, &bOtherNormal, &d)}, {}, 5, {2, 3, 4}},
      {"other uv3", {CFace(&a, &b, &c), CFace(&c, &bOtherUV3, &d)}, {}, 5, {2, 3, 4}},
      {"other bones", {CFace(&a, &b, &c), CFace(&c, &b, &d)}, {{}, {1}, {}}, 5, {2, 3, 4}},
  };
  for (const Case& t : cases) {
    std::vector<CFace> faces = t.faces;
    for (size_t i = 0; i < t.bones.size(); ++i) faces[1].corners[i].bones = t.bones[i];
    CWriteVertexList list;
    for (CFace& face : faces) face.WriteTo(list);
    EXPECT_EQ(list.GetCount(), t.count) << t.what;
    EXPECT_EQ(std::vector<int32_t>(faces[0].indices, faces[0].indices + 3),
              (std::vector<int32_t>{0, 1, 2}))
        << t.what;
    EXPECT_EQ(std::vector<int32_t>(faces[1].indices, faces[1].indices + 3), t.secondFace)
        << t.what;
  }
}

TEST(FacePack, FirstVertexAndCountSpanTheIndicesUsed) {
  std::vector<CPolyVertex> corners;
  for (int32_t i = 0; i < 8; ++i) corners.push_back(Corner(i, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  CWriteVertexList list;
  for (const CPolyVertex& c : corners) list.Add(CWriteVertex(&c));
  meshtest::DataPtr data = meshtest::NewData();
  CFacePack pack;
  ASSERT_TRUE(pack.Build({CFace(&corners[7], &corners[3], &corners[5])}, false, {}, *data, 30));
  pack.WriteVertices(list);
  EXPECT_EQ(pack.firstVertex(), 3);
  EXPECT_EQ(pack.vertexCount(), 5);
  EXPECT_EQ(pack.startIndex(), 30);
  EXPECT_EQ(list.GetCount(), 8);

  CFacePack empty;
  ASSERT_TRUE(empty.Build({}, false, {}, *data, 9));
  empty.WriteVertices(list);
  EXPECT_EQ(empty.firstVertex(), 0);
  EXPECT_EQ(empty.vertexCount(), 0);
}

// The palette from a mesh's bone list: local indices in order of first appearance, negative
// numbers skipped, numbers of 1024 and more refused.
TEST(FacePack, BonePaletteAndMatrixIndexList) {
  struct Case {
    std::vector<int32_t> meshBones;
    bool built;
    std::vector<std::pair<int32_t, int32_t>> map;
    std::vector<int32_t> matrixIndexes;
  };
  const std::vector<Case> cases = {
      {{12, 4, 12, 9}, true, {{4, 1}, {9, 2}, {12, 0}}, {12, 4, 9}},
      {{-1, 5, -3, 2}, true, {{2, 1}, {5, 0}}, {5, 2}},
      {{1023, 0}, true, {{0, 1}, {1023, 0}}, {1023, 0}},
      {{5, 1024}, false, {}, {}},
      {{}, true, {}, {}},
  };
  meshtest::DataPtr data = meshtest::NewData();
  for (const Case& t : cases) {
    CFacePack pack;
    EXPECT_EQ(pack.Build({}, true, t.meshBones, *data, 0), t.built);
    const std::vector<std::pair<int32_t, int32_t>> map(pack.boneMap().begin(),
                                                       pack.boneMap().end());
    EXPECT_EQ(map, t.map);
    EXPECT_EQ(pack.matrixIndexList().indexes, t.matrixIndexes);
    EXPECT_EQ(pack.matrixIndexList().GetCount(), int32_t(t.matrixIndexes.size()));
  }
  // An unskinned pack has a palette but no matrix index list.
  CFacePack unskinned;
  ASSERT_TRUE(unskinned.Build({}, false, {12, 4}, *data, 0));
  EXPECT_EQ(unskinned.boneMap().size(), 2u);
  EXPECT_EQ(unskinned.matrixIndexList().GetCount(), 0);
}

// A corner bone outside the palette is written as 255; a negative bone as byte 0 with weight 0;
// a corner position naming bone 1024 or more makes the build fail instead of reading past the
// lookup table.
TEST(FacePack, CornerBonesOutsideThePaletteNegativeAndTooLarge) {
  meshtest::DataPtr data = meshtest::NewData();
  data->normalKeys.keys = {{0, 0, 1, 0, 0, 0}};
  data->positions = {Position(0, 0, 0, {{3, 0.5f}, {-1, 0.25f}, {9, 0.25f}}),
                     Position(1, 0, 0, {{3, 1}}), Position(0, 1, 0, {{2000, 1}})};
  const CPolyVertex c0 = Corner(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const CPolyVertex c1 = Corner(1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const CPolyVertex far = Corner(2, 0, 0, 0, 0, 0, 0, 0, 0, 0);

  CFacePack pack;
  ASSERT_TRUE(pack.Build({CFace(&c0, &c1, &c1)}, true, {3}, *data, 0));
  EXPECT_EQ(pack.faces()[0].corners[0].bones, (std::vector<int32_t>{0, -1, -1}));
  CWriteVertexList list;
  pack.WriteVertices(list);
  ASSERT_EQ(list.GetCount(), 2);
  std::vector<uint8_t> out(2 * 88);
  ASSERT_TRUE(list.Write(out.data(), *data, false, false, false, true));
  const uint8_t expectedBytes[4] = {0, 0, 255, 0};
  EXPECT_EQ(std::memcmp(out.data() + 68, expectedBytes, 4), 0);
  float weights[4];
  std::memcpy(weights, out.data() + 72, 16);
  EXPECT_EQ(weights[0], 0.5f);
  EXPECT_EQ(weights[1], 0.0f);
  EXPECT_EQ(weights[2], 0.25f);
  EXPECT_EQ(weights[3], 0.0f);

  CFacePack refused;
  EXPECT_FALSE(refused.Build({CFace(&c0, &c1, &far)}, true, {3}, *data, 0));
  EXPECT_EQ(refused.GetFaceCount(), 0);
}

// The writer checks every corner against the model before it writes.
TEST(WriteVertexList, RefusesCornersOutsideTheModel) {
  meshtest::DataPtr data = meshtest::NewData();
  data->positions = {Position(0, 0, 0)};
  data->normalKeys.keys = {{0, 0, 1, 0, 0, 0}};
  const CPolyVertex good = Corner(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const CPolyVertex badPosition = Corner(1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const CPolyVertex badNormal = Corner(0, 1, 0, 0, 0, 0, 0, 0, 0, 0);
  const CPolyVertex negative = Corner(-1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  for (const CPolyVertex* corner : {&badPosition, &badNormal, &negative}) {
    CWriteVertexList list;
    list.Add(CWriteVertex(&good));
    list.Add(CWriteVertex(corner));
    std::vector<uint8_t> out(size_t(list.GetCount()) * 88);
    EXPECT_FALSE(list.Write(out.data(), *data, true, true, true, true));
  }
  CWriteVertexList list;
  list.Add(CWriteVertex(&good));
  std::vector<uint8_t> out(88);
  EXPECT_TRUE(list.Write(out.data(), *data, true, true, true, true));
  // Tangents on without a tangent table write 0.
  float tangent[3];
  std::memcpy(tangent, out.data() + 24, 12);
  EXPECT_EQ(tangent[0], 0.0f);
}

}  // namespace
