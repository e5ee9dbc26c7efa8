// The polygon model built from POL data: corners, weights, doubled faces, the 112-bone split, the
// normal keys against the reference walk, the info text, bones and queries; the meshes' name
// flags, PRP properties and merging.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/core/error_log.h"
#include "engine3d/core/model/pol_data.h"
#include "engine3d/core/model/poly_data.h"
#include "foundation/engine_text.h"
#include "tests/support/pol_writer.h"
#include "tests/support/poly_compare.h"

namespace {

using teskengine::CPolyData;
using teskengine::CPolyMesh;
using testsupport::PolDesc;
using testsupport::PolFaceDesc;
using testsupport::PolObjectDesc;

struct Releaser {
  void operator()(CPolyData* data) const { data->Release(); }
};
using PolyPtr = std::unique_ptr<CPolyData, Releaser>;

PolyPtr Build(const PolDesc& desc, const std::string& prp = "", bool merge = false,
              bool linear = false) {
  PolyPtr data(new CPolyData("model", nullptr, nullptr));
  data->UseLinearNormalSearch(linear);
  const std::vector<uint8_t> bytes = testsupport::WritePol(desc);
  if (!data->Load(bytes.data(), bytes.size(), prp.data(), prp.size(), "chara\\model.pol", nullptr,
                  nullptr, merge)) {
    return nullptr;
  }
  return data;
}

std::vector<std::string> PolyErrors() { return teskengine::TakeQueuedErrors(); }

// A triangle with coordinates inside (0, 1) once v is raised by 1.
PolObjectDesc PolyTriangle(const std::string& name, float y = 0.0f) {
  PolObjectDesc o;
  o.name = name;
  o.vertices = {{0, y, 0, {}}, {100, y, 0, {}}, {0, y + 100, 0, {}}};
  o.uv1 = {{0.25f, -0.75f}, {0.75f, -0.75f}, {0.25f, -0.25f}};
  o.faces.resize(1);
  return o;
}

TEST(PolyData, CornersAreReversedAndFilledFromTheFile) {
  PolDesc d;
  d.materials = {{"m"}};
  PolObjectDesc o = PolyTriangle("plain");
  o.colours = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
  o.faces[0].colour[0] = 0;
  o.faces[0].colour[1] = 1;
  o.faces[0].colour[2] = 2;
  o.faces[0].normal[0][0] = 1;  // file corner 0 points along x
  d.objects = {o};
  PolyPtr data = Build(d);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->meshes.size(), 1u);
  const auto& face = data->meshes[0]->faces.at(0);
  EXPECT_EQ(face.corners[0].positionIndex, 2);
  EXPECT_EQ(face.corners[2].positionIndex, 0);
  EXPECT_EQ(face.corners[0].colour, 0xFFFF0000u);
  EXPECT_EQ(face.corners[2].colour, 0xFF0000FFu);
  EXPECT_EQ(face.corners[0].uv1[1], 0.75f);  // -0.25 + 1
  EXPECT_EQ(face.corners[2].uv1[0], 0.25f);
  EXPECT_EQ(data->positions[size_t(face.corners[0].positionIndex)].boneCount, 0);
  EXPECT_FLOAT_EQ(data->positions[1].x, 2.54f);
  // Corners 1 and 2 share one normal; corner 2 (file corner 0) has its own.
  const auto& keys = data->normalKeys.keys;
  ASSERT_EQ(keys.size(), 3u);  // three positions
  EXPECT_EQ(keys[size_t(face.corners[2].normalIndex)].nx, 1.0f);
  float box[6];
  ASSERT_TRUE(data->GetBoundingBox(box));
  EXPECT_FLOAT_EQ(box[3], 2.54f);
  EXPECT_FLOAT_EQ(box[4], 2.54f);
  EXPECT_EQ(data->GetFaceCount(), 1);

  // A corner coordinate index outside the object's coordinates fails without a message.
  d.objects[0].faces[0].uv1[1] = 3;
  EXPECT_EQ(Build(d), nullptr);
  EXPECT_TRUE(PolyErrors().empty());
}

TEST(PolyData, BothSidedObjectsGetBackFaces) {
  PolDesc d;
  d.materials = {{"m"}};
  PolObjectDesc o = PolyTriangle("cloth(both)");
  o.faces[0].normal[0][2] = 1;
  o.faces[0].normal[1][2] = 1;
  o.faces[0].normal[2][2] = 0.5f;
  d.objects = {o};
  PolyPtr data = Build(d);
  ASSERT_NE(data, nullptr);
  const auto& faces = data->meshes.at(0)->faces;
  ASSERT_EQ(faces.size(), 2u);
  EXPECT_EQ(faces[0].backFace, 0u);
  EXPECT_EQ(faces[1].backFace, 1u);
  EXPECT_EQ(data->GetFaceCount(), 2);
  // Corners 1 and 2 exchanged, normals negated.
  EXPECT_EQ(faces[1].corners[0].positionIndex, faces[0].corners[0].positionIndex);
  EXPECT_EQ(faces[1].corners[1].positionIndex, faces[0].corners[2].positionIndex);
  EXPECT_EQ(faces[1].corners[2].positionIndex, faces[0].corners[1].positionIndex);
  const auto& keys = data->normalKeys.keys;
  ASSERT_EQ(keys.size(), 6u);
  for (int c = 0; c < 3; ++c) {
    const auto& front = keys[size_t(faces[0].corners[c].normalIndex)];
    const int back = c == 0 ? 0 : 3 - c;
    const auto& rear = keys[size_t(faces[1].corners[back].normalIndex)];
    EXPECT_EQ(rear.nz, -front.nz);
    EXPECT_EQ(rear.positionIndex, front.positionIndex);
  }
  EXPECT_EQ(keys[size_t(faces[0].corners[0].normalIndex)].nz, 0.5f);  // file corner 2
}

// Vertex v of the strip uses the bones listed for it; every face brings its own.
TEST(PolyData, MeshesSplitAt112Bones) {
  PolDesc d;
  d.materials = {{"m"}};
  d.bones.resize(130);
  for (uint32_t i = 0; i < 130; ++i) d.bones[i] = {"b" + std::to_string(i), 100 + i};
  PolObjectDesc o;
  o.name = "strip";
  // Face 0 brings 4 bones (its first vertex has two), faces 1 to 36 three each: 112 in all,
  // which still fits; face 37 brings three more and starts a second mesh.
  int32_t bone = 0;
  for (int f = 0; f < 42; ++f) {
    for (int c = 0; c < 3; ++c) {
      testsupport::PolVertexDesc v{float(c), float(f), 0, {}};
      v.weights.push_back({100 + bone++, 0.5f});
      if (f == 0 && c == 0) v.weights.push_back({100 + bone++, 0.5f});
      o.vertices.push_back(v);
    }
    PolFaceDesc face;
    for (int c = 0; c < 3; ++c) face.vertex[c] = uint32_t(3 * f + c);
    face.uv1[0] = face.uv1[1] = face.uv1[2] = 0;
    o.faces.push_back(face);
  }
  o.uv1 = {{0.5f, -0.5f}};
  d.objects = {o};
  PolyPtr data = Build(d);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->meshes.size(), 2u);
  const CPolyMesh& first = *data->meshes[0];
  const CPolyMesh& second = *data->meshes[1];
  EXPECT_EQ(first.faces.size(), 37u);
  EXPECT_EQ(second.faces.size(), 5u);
  ASSERT_EQ(first.usedBones.size(), 112u);
  EXPECT_EQ(first.usedBones.front(), 0);
  EXPECT_EQ(first.usedBones.back(), 111);
  std::vector<int32_t> rest;
  for (int32_t b = 112; b < 127; ++b) rest.push_back(b);
  EXPECT_EQ(second.usedBones, rest);
  EXPECT_EQ(second.name, "strip");
  // Weights of one bone renormalised to 1; the two-bone vertex keeps 0.5 and 0.5.
  EXPECT_EQ(data->positions[1].weights[0], 1.0f);
  EXPECT_EQ(data->positions[0].boneCount, 2);
  EXPECT_EQ(data->positions[0].weights[1], 0.5f);
  // The corner of the two-bone vertex reaches both bones through its position.
  const int32_t twoBones = data->meshes[0]->faces[0].corners[2].positionIndex;
  EXPECT_EQ(data->positions[size_t(twoBones)].bones[1], 1);
}

// A face that starts a new mesh takes all its bones there, also those its old mesh had: here
// the face after the first 112 bones reuses the last vertex of the face before it (its height keeps
// it last).
TEST(PolyData, AFaceStartingAMeshTakesAllItsBones) {
  PolDesc d;
  d.materials = {{"m"}};
  d.bones.resize(120);
  for (uint32_t i = 0; i < 120; ++i) d.bones[i] = {"b" + std::to_string(i), 100 + i};
  PolObjectDesc o;
  int32_t bone = 0;
  for (int f = 0; f < 37; ++f) {
    for (int c = 0; c < 3; ++c) {
      testsupport::PolVertexDesc v{float(c), float(f), 0, {}};
      v.weights.push_back({100 + bone++, 0.5f});
      if (f == 0 && c == 0) v.weights.push_back({100 + bone++, 0.5f});
      o.vertices.push_back(v);
    }
    PolFaceDesc face;
    for (int c = 0; c < 3; ++c) face.vertex[c] = uint32_t(3 * f + c);
    face.uv1[0] = face.uv1[1] = face.uv1[2] = 0;
    o.faces.push_back(face);
  }
  // Bones 112 and 113 on two new vertices, with vertex 110 (bone 111).
  for (int c = 0; c < 2; ++c) o.vertices.push_back({float(c), 40, 0, {{100 + bone++, 1.0f}}});
  PolFaceDesc last;
  last.vertex[0] = 110;
  last.vertex[1] = 111;
  last.vertex[2] = 112;
  last.uv1[0] = last.uv1[1] = last.uv1[2] = 0;
  o.faces.push_back(last);
  o.uv1 = {{0.5f, -0.5f}};
  d.objects = {o};
  PolyPtr data = Build(d);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->meshes.size(), 2u);
  EXPECT_EQ(data->meshes[0]->usedBones.size(), 112u);
  EXPECT_EQ(data->meshes[1]->usedBones, (std::vector<int32_t>{111, 112, 113}));
  for (const auto& mesh : data->meshes) {
    EXPECT_EQ(int32_t(mesh->usedBones.size()), data->CountMeshBones(*mesh));
  }
}

// The normal keys of the hashed search equal the reference walk's, key for key and corner for
// corner, with signed zeros, NaN and shared positions.
// The key list on its own against the linear walk, over keys that stress its index: one position
// with far more normals than a short chain holds, positions outside the chained range (negative,
// huge), NaN normals, signed zeros, sub-materials and objects, keys met again in shuffled order,
// and keys the walk appended before the search is used on the same list.
TEST(PolyData, NormalKeyListFindsTheFirstEqualKeyAsTheWalkDoes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<teskengine::PolyNormalKey> keys;
  for (int32_t n = 0; n < 100; ++n) keys.push_back({float(n % 40) * 0.01f, 0, 1, 7, 0, n % 2});
  for (int32_t p : {-5, 1 << 20, (1 << 20) - 1, INT32_MAX, 0, 3}) {
    for (int32_t n = 0; n < 5; ++n) keys.push_back({0, float(n % 3), 1, p, n % 2, 0});
  }
  keys.push_back({nan, 0, 0, 7, 0, 0});
  keys.push_back({-0.0f, 0, 1, 7, 0, 0});
  keys.push_back({0.0f, 0, 1, 7, 0, 0});
  std::vector<teskengine::PolyNormalKey> order = keys;
  for (size_t i = 0; i < keys.size(); ++i) order.push_back(keys[(i * 37) % keys.size()]);
  for (size_t walked : {size_t(0), size_t(30)}) {
    SCOPED_TRACE(walked);
    teskengine::CNormalKeyList fast, reference;
    for (size_t i = 0; i < order.size(); ++i) {
      const int32_t expected = reference.FindLinear(order[i]);
      const int32_t got = i < walked ? fast.FindLinear(order[i]) : fast.Find(order[i]);
      ASSERT_EQ(got, expected) << i;
    }
    ASSERT_EQ(fast.keys.size(), reference.keys.size());
  }
}

TEST(PolyData, NormalKeySearchMatchesTheReferenceWalk) {
  PolDesc d;
  d.materials = {{"multi", true, {}, {{"a"}, {"b"}}}};
  PolObjectDesc o = PolyTriangle("x(both)");
  o.vertices.push_back({50, 50, 0, {}});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float normals[][3] = {{0, 0, 1}, {-0.0f, 0, 1}, {0, 0, 1}, {nan, 0, 0}, {0.5f, 0.5f, 0}};
  o.faces.clear();
  for (int f = 0; f < 12; ++f) {
    PolFaceDesc face;
    face.vertex[0] = uint32_t(f % 4);
    face.vertex[1] = uint32_t((f + 1) % 4);
    face.vertex[2] = uint32_t((f + 2) % 4);
    for (int c = 0; c < 3; ++c) {
      for (int k = 0; k < 3; ++k) face.normal[c][k] = normals[(f + c) % 5][k];
    }
    face.subMaterial = uint32_t(f % 2);
    o.faces.push_back(face);
  }
  d.objects = {o, PolyTriangle("y")};
  PolyPtr fast = Build(d);
  PolyPtr reference = Build(d, "", false, true);
  ASSERT_NE(fast, nullptr);
  ASSERT_NE(reference, nullptr);
  const auto& a = fast->normalKeys.keys;
  const auto& b = reference->normalKeys.keys;
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(std::memcmp(&a[i].nx, &b[i].nx, 12), 0) << i;
    EXPECT_EQ(a[i].positionIndex, b[i].positionIndex);
    EXPECT_EQ(a[i].objectIndex, b[i].objectIndex);
    EXPECT_EQ(a[i].subMaterialIndex, b[i].subMaterialIndex);
  }
  ASSERT_EQ(fast->meshes.size(), reference->meshes.size());
  for (size_t m = 0; m < fast->meshes.size(); ++m) {
    ASSERT_EQ(fast->meshes[m]->faces.size(), reference->meshes[m]->faces.size());
    for (size_t f = 0; f < fast->meshes[m]->faces.size(); ++f) {
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(fast->meshes[m]->faces[f].corners[c].normalIndex,
                  reference->meshes[m]->faces[f].corners[c].normalIndex);
      }
    }
  }
  // The multi-material object split by sub-material: two meshes for it, one for "y".
  EXPECT_EQ(fast->meshes.size(), 3u);
}

// The build by what each vertex met last (remembered normal keys, bone epochs, the bones of a
// mesh that cannot reach the limit taken from its vertices, an object's indices checked at once
// by their highest values, one sub-material's faces sized at once) against the reference build,
// which searches every key and counts every corner's bones in turn. Models mixed from a seed:
// shared and hard-edged normals with signed zeros and NaN, vertices met again after other
// normals, sub-materials sharing vertices, back faces, second and third coordinate sets,
// colours, bone counts on both sides of the mesh limit, and a coordinate index out of range in
// each set (also one negative as a signed value).
TEST(PolyData, BuildMatchesTheReferenceBuild) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float palette[][3] = {{0, 0, 1},       {0, 0, 1},   {-0.0f, 0, 1}, {0, 1, 0},
                              {0.5f, 0.5f, 0}, {nan, 0, 0}, {0, -0.0f, -1}};
  enum Sets { kFirst, kAll, kThirdOnly };  // the coordinate sets beside the first
  struct Case {
    const char* what;
    bool multi, both;
    Sets sets;
    int32_t bones;  // bones the vertices draw from (up to two each)
    int32_t vertices, faces;
    uint32_t seed;
    int32_t badFace;     // the face given a coordinate index out of range, or -1
    int badSet;          // the set of that index (0 first, 1 second, 2 third)
    uint32_t badIndex;   // its value in the file
    uint32_t edgeOdds;   // one corner in this many takes another normal than its vertex's own
  } cases[] = {
      {"plain", false, false, kFirst, 3, 40, 120, 1, -1, 0, 0, 5},
      {"plain, no bones", false, false, kFirst, 0, 30, 60, 2, -1, 0, 0, 5},
      {"plain past the bone limit", false, false, kFirst, 200, 300, 400, 3, -1, 0, 0, 5},
      {"plain, bones past 64 within the limit", false, false, kFirst, 100, 100, 600, 18, -1, 0, 0, 5},
      {"both sides", false, true, kFirst, 5, 30, 90, 4, -1, 0, 0, 5},
      {"both sides past the limit", false, true, kAll, 180, 200, 300, 5, -1, 0, 0, 5},
      {"sub-materials", true, false, kAll, 4, 40, 150, 6, -1, 0, 0, 5},
      {"sub-materials past the limit", true, false, kFirst, 250, 400, 500, 7, -1, 0, 0, 5},
      {"sub-materials, both sides", true, true, kAll, 8, 30, 100, 8, -1, 0, 0, 5},
      {"third set without a second", false, false, kThirdOnly, 3, 40, 120, 14, -1, 0, 0, 5},
      {"a bad face late", false, false, kFirst, 3, 20, 50, 9, 40, 0, 1000000, 5},
      {"a bad face, sub-materials", true, true, kFirst, 3, 20, 50, 10, 7, 0, 1000000, 5},
      // The last of an odd number of faces, and indices that are negative as signed values.
      {"a bad last face", false, true, kFirst, 3, 20, 51, 15, 50, 0, 20, 5},
      {"a bad second-set index", false, false, kAll, 3, 20, 50, 16, 0, 1, 0x80000000u, 5},
      {"a bad third-set index", false, false, kAll, 3, 20, 50, 17, 33, 2, 0xFFFFFF00u, 5},
      // Hundreds of vertices met for the first time between two searches.
      {"long runs of new keys", false, false, kFirst, 3, 1000, 2000, 11, -1, 0, 0, 400},
      // Most vertices in no face, their bones in no mesh.
      {"vertices no face uses", false, false, kFirst, 100, 300, 20, 12, -1, 0, 0, 5},
      {"vertices no face uses, both sides", false, true, kFirst, 100, 300, 20, 13, -1, 0, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t state = c.seed * 2654435761u + 1;
    auto next = [&](uint32_t n) {
      state = state * 1664525u + 1013904223u;
      return n == 0 ? 0u : (state >> 8) % n;
    };
    PolDesc d;
    d.materials = {{"m"}, {"multi", true, {}, {{"a"}, {"b"}, {"c"}}}};
    for (int32_t b = 0; b < c.bones; ++b)
      d.bones.push_back({"b" + std::to_string(b), uint32_t(10 + b)});
    PolObjectDesc o;
    o.name = c.both ? "x(both)" : "x";
    o.material = c.multi ? 1 : 0;
    for (int32_t v = 0; v < c.vertices; ++v) {
      testsupport::PolVertexDesc vertex{float(v % 7), float(v / 7), 0, {}};
      const uint32_t weights = c.bones == 0 ? 0 : 1 + next(2);
      for (uint32_t w = 0; w < weights; ++w) {
        vertex.weights.push_back({int32_t(10 + next(uint32_t(c.bones))), 0.5f});
      }
      o.vertices.push_back(vertex);
      o.uv1.push_back({float(v) / 64, -float(v % 5) / 8});
    }
    if (c.sets != kFirst) {
      if (c.sets == kAll) o.uv2 = o.uv1;
      o.uv3 = o.uv1;
      o.cornerBytes.assign(size_t(c.vertices), 3);
    }
    o.colours = {0xFF102030u, 0xFF405060u};
    for (int32_t f = 0; f < c.faces; ++f) {
      PolFaceDesc face;
      // Mostly neighbours, so that vertices come back soon.
      const uint32_t first = next(uint32_t(c.vertices));
      for (int k = 0; k < 3; ++k) {
        face.vertex[k] = (first + uint32_t(k) * (1 + next(3))) % uint32_t(c.vertices);
        face.uv1[k] = face.vertex[k];
        face.uv2[k] = next(4) == 0 ? next(uint32_t(c.vertices)) : 0;
        face.uv3[k] = next(4) == 0 ? next(uint32_t(c.vertices)) : 0;
        face.colour[k] = next(2);
        // A vertex's usual normal, now and then another.
        const uint32_t n = next(c.edgeOdds) == 0 ? next(7) : face.vertex[k] % 3;
        for (int e = 0; e < 3; ++e) face.normal[k][e] = palette[n][e];
      }
      face.subMaterial = c.multi ? next(3) : 0;
      if (f == c.badFace) {
        uint32_t* const sets[] = {face.uv1, face.uv2, face.uv3};
        sets[c.badSet][1] = c.badIndex;
        // The last face stays last once the reader orders faces by height: at the top vertex.
        if (f == c.faces - 1) {
          for (uint32_t& v : face.vertex) v = uint32_t(c.vertices - 1);
        }
      }
      o.faces.push_back(face);
    }
    PolObjectDesc second = PolyTriangle("y");
    if (c.bones > 0) {
      for (auto& v : second.vertices) v.weights = {{10, 1.0f}};
    }
    d.objects = {second, o};
    PolyPtr fast = Build(d);
    const std::vector<std::string> fastErrors = PolyErrors();
    PolyPtr reference = Build(d, "", false, true);
    const std::vector<std::string> referenceErrors = PolyErrors();
    EXPECT_EQ(fastErrors, referenceErrors);
    if (c.badFace >= 0) {
      EXPECT_EQ(fast, nullptr);
      EXPECT_EQ(reference, nullptr);
      EXPECT_TRUE(fastErrors.empty());
      continue;
    }
    ASSERT_NE(fast, nullptr);
    ASSERT_NE(reference, nullptr);
    std::string difference;
    EXPECT_TRUE(testsupport::SameBuild(*fast, *reference, &difference)) << difference;
    if (c.bones > CPolyData::kMaxBonesPerMesh) {
      EXPECT_GT(fast->meshes.size(), c.multi ? 4u : 2u);  // the limit was reached
    }
  }
}

TEST(PolyData, InfoTextAsTheEngineWritesIt) {
  PolDesc d;
  d.materials = {{"m"}, {"n"}};
  d.bones = {{"root", 1}};
  PolObjectDesc a = PolyTriangle("rock(alpha)");
  for (auto& v : a.vertices) v.weights = {{1, 1.0f}};
  PolObjectDesc b = PolyTriangle("wall");
  b.material = 1;
  b.uv1[0] = {0.0f, -0.5f};  // u = 0 wraps
  for (auto& v : b.vertices) v.weights = {{1, 1.0f}};
  d.objects = {b, a};
  PolyPtr data = Build(d);
  ASSERT_NE(data, nullptr);
  const std::string expected =
      "頂点数 = 6\n法線数 = 6\nボーン数 = 1\n\nオブジェクト数 = 2\n"
      "[  0] \"rock(alpha)\" 統合(0)\n    Mat( 0,  0), Alpha(1), Sprite(0), UVWrap(0), "
      "使用ボーン数 =   1, ポリゴン数 =    1\n"
      "[  1] \"wall\" 統合(0)\n    Mat( 1,  0), Alpha(0), Sprite(0), UVWrap(1), "
      "使用ボーン数 =   1, ポリゴン数 =    1\n";
  EXPECT_EQ(data->GetInfoText(), common::TextFromUtf8(expected));
}

TEST(PolyData, RootBone) {
  struct Case {
    const char* what;
    std::vector<testsupport::PolBoneDesc> bones;
    int32_t root;
  } cases[] = {
      {"no bones", {}, -1},
      {"one parentless", {{"Hips", 1}, {"Spine", 2, 1}}, 0},
      {"Root among parentless", {{"Hips", 1}, {"Root_01", 2}, {"Leg", 3, 1}}, 1},
      {"(Root) anywhere", {{"Hips", 1}, {"Leg", 3, 1}, {"a(Root)", 4, 3}}, 2},
      {"a lone Root is not preferred", {{"Hips", 1}, {"Root_01", 2, 1}}, 0},
      {"no parentless bone", {{"a", 1, 2}, {"b", 2, 1}}, -1},
  };
  for (const Case& c : cases) {
    PolDesc d;
    d.bones = c.bones;
    PolyPtr data = Build(d);
    ASSERT_NE(data, nullptr) << c.what;
    EXPECT_EQ(data->GetRootBoneIndex(), c.root) << c.what;
  }
  PolDesc d;
  d.bones = {{"Hips", 1}, {"Spine", 2, 1}};
  PolyPtr data = Build(d);
  std::string name = "kept";
  int32_t parent = 7;
  EXPECT_TRUE(data->GetBoneName(1, name));
  EXPECT_EQ(name, "Spine");
  EXPECT_TRUE(data->GetBoneParent(1, parent));
  EXPECT_EQ(parent, 0);
  EXPECT_TRUE(data->GetBoneParent(0, parent));
  EXPECT_EQ(parent, -1);
  EXPECT_FALSE(data->GetBoneName(2, name));
  EXPECT_FALSE(data->GetBoneParent(-1, parent));
  EXPECT_EQ(name, "Spine");
  float box[6];
  EXPECT_FALSE(data->GetBoundingBox(box));
}

TEST(PolyMesh, NameFlags) {
  struct Case {
    const char* name;
    bool collision, water, lighting, noMakeShadow, alpha, env;
  } cases[] = {
      {"collision", true, false, true, false, false, false},
      {"Collision", false, false, true, false, false, false},
      {"collision(alpha)", false, false, true, false, true, false},
      {"rock(nolighting)(alpha)", false, false, false, false, true, false},
      {"lake(water)(env)", false, true, true, false, false, true},
      {"tree(nomakeshadow)", false, false, true, true, false, false},
      {"tree(NoMakeShadow)(ALPHA)", false, false, true, false, false, false},
  };
  for (const Case& c : cases) {
    CPolyMesh m(0, 0, false, false, false);
    m.SetName(c.name);
    EXPECT_EQ(m.name, c.name);
    EXPECT_EQ(m.collision, c.collision) << c.name;
    EXPECT_EQ(m.water, c.water) << c.name;
    EXPECT_EQ(m.lighting, c.lighting) << c.name;
    EXPECT_EQ(m.noMakeShadow, c.noMakeShadow) << c.name;
    EXPECT_EQ(m.alpha, c.alpha) << c.name;
    EXPECT_EQ(m.env, c.env) << c.name;
  }
}

std::vector<std::unique_ptr<CPolyMesh>> Meshes(std::initializer_list<const char*> names) {
  std::vector<std::unique_ptr<CPolyMesh>> out;
  for (const char* n : names) {
    out.push_back(std::make_unique<CPolyMesh>(0, 0, false, false, false));
    out.back()->SetName(n);
  }
  return out;
}

TEST(PolyMesh, Properties) {
  auto meshes = Meshes({"body", "body_arm", "hair"});
  const std::string text =
      "DrawShadow = false\n"
      "Mesh = \"body\"\n ZWrite = false\n UVScroll = (1, 0.5)\n SpecularColor = (0.5, 0.25, 1)\n"
      " SpecularPower = 8\n ParallaxScale = 0.5\n ReliefScale = 2\n HeightDetection = true\n"
      " BlendMode = Add\n MeshCombinable = false\n SkyDome = true\n Edge = 1\n EdgeSize = 2\n"
      " EdgeColor = (1, 2, 3)\n"
      "MeshPart = \"body\"\n DrawShadow = true\n"
      "Mesh = \"hair\"\n BlendMode = add\n";
  ASSERT_TRUE(teskengine::ApplyProperties(text.data(), text.size(), meshes));
  const CPolyMesh& body = *meshes[0];
  EXPECT_TRUE(body.drawShadow);
  EXPECT_FALSE(body.zWrite);
  EXPECT_EQ(body.uvScroll[0], 1.0f);
  EXPECT_EQ(body.uvScroll[1], 0.5f);
  EXPECT_EQ(body.specularColor[0], 0.5f);
  EXPECT_EQ(body.specularColor[2], 1.0f);
  EXPECT_EQ(body.specularColor[3], 1.0f);
  EXPECT_EQ(body.specularPower, 8.0f);
  EXPECT_EQ(body.parallaxScale, 0.5f);
  EXPECT_EQ(body.reliefScale, 2.0f);
  EXPECT_TRUE(body.heightDetection);
  EXPECT_EQ(body.blendMode, 1);
  EXPECT_FALSE(body.meshCombinable);
  EXPECT_TRUE(body.skyDome);
  EXPECT_TRUE(meshes[1]->drawShadow);   // by MeshPart
  EXPECT_TRUE(meshes[1]->zWrite);       // not "body" exactly
  EXPECT_FALSE(meshes[2]->drawShadow);  // by the first definition only
  EXPECT_EQ(meshes[2]->blendMode, 0);   // "add" is not "Add"
  EXPECT_TRUE(PolyErrors().empty());
}

TEST(PolyMesh, PropertyErrorsStopTheApplication) {
  struct Case {
    const char* text;
    std::string message;  // empty: stopped without one
  } cases[] = {
      {"ZWrite = false\nMesh = 3\nDrawShadow = false\n", ""},
      {"ZWrite = false\nSpecularColor = (1, 2)\nDrawShadow = false\n", ""},
      {"ZWrite = false\nUVScroll = (1, x)\nDrawShadow = false\n", ""},
      {"ZWrite = false\nDrawShadow = \"false\"\n", ""},
      {"ZWrite = false\nShine = 1\nDrawShadow = false\n",
       "PRPデータに解析できない定義名【 Shine 】が現れました"},
  };
  for (const Case& c : cases) {
    auto meshes = Meshes({"a"});
    EXPECT_FALSE(teskengine::ApplyProperties(c.text, strlen(c.text), meshes)) << c.text;
    EXPECT_FALSE(meshes[0]->zWrite) << "the definitions before stay applied";
    EXPECT_TRUE(meshes[0]->drawShadow) << "the ones after have no effect";
    const auto errors = PolyErrors();
    ASSERT_EQ(errors.size(), c.message.empty() ? 0u : 1u) << c.text;
    if (!c.message.empty()) {
      EXPECT_EQ(common::TextToUtf8(errors[0]), c.message);
    }
  }
  // A text that does not parse applies nothing; the parser's own message comes first.
  auto meshes = Meshes({"a"});
  const std::string broken = "ZWrite = false\nDrawShadow false\n";
  EXPECT_FALSE(teskengine::ApplyProperties(broken.data(), broken.size(), meshes));
  EXPECT_TRUE(meshes[0]->zWrite);
  const auto errors = PolyErrors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(common::TextToUtf8(errors[0]), "PRP識別子の後に【 = 】がありません");
  EXPECT_EQ(common::TextToUtf8(errors[1]), "PRPデータの解析に失敗しました");

  // Through the model load: the PRP error is reported and the model still loads; an empty text
  // is not applied at all.
  PolDesc d;
  d.materials = {{"m"}};
  d.objects = {PolyTriangle("a")};
  PolyPtr data = Build(d, "ZWrite = false\nMesh = 3\n");
  ASSERT_NE(data, nullptr);
  EXPECT_FALSE(data->meshes[0]->zWrite);
  EXPECT_TRUE(PolyErrors().empty());
}

CPolyMesh MeshWith(std::vector<int32_t> bones, int32_t firstPosition) {
  CPolyMesh m(2, 1, true, false, false);
  m.SetName("m");
  m.usedBones = std::move(bones);
  teskengine::CPolyFace f;
  for (int c = 0; c < 3; ++c) f.corners[c].positionIndex = firstPosition + c;
  m.faces = {f};
  return m;
}

TEST(PolyMesh, CanMergeAndMerge) {
  CPolyMesh a = MeshWith({1, 4}, 0);
  CPolyMesh b = MeshWith({2, 4, 9}, 3);
  b.mergeCount = 3;
  ASSERT_TRUE(a.CanMerge(b, 112));
  EXPECT_FALSE(a.CanMerge(b, 3)) << "four bones together";
  a.Merge(b);
  ASSERT_EQ(a.faces.size(), 2u);
  EXPECT_EQ(a.faces[1].corners[0].positionIndex, 3);
  EXPECT_EQ(a.faces[1].corners[2].positionIndex, 5);
  EXPECT_EQ(a.usedBones, (std::vector<int32_t>{1, 2, 4, 9}));
  EXPECT_EQ(a.mergeCount, 1);

  struct Case {
    const char* what;
    void (*change)(CPolyMesh&);
  } cases[] = {
      {"combinable", [](CPolyMesh& m) { m.meshCombinable = false; }},
      {"material", [](CPolyMesh& m) { m.materialIndex = 3; }},
      {"sub-material", [](CPolyMesh& m) { m.subMaterialIndex = 0; }},
      {"uv2", [](CPolyMesh& m) { m.hasUV2 = false; }},
      {"uv3", [](CPolyMesh& m) { m.hasUV3 = true; }},
      {"sprite", [](CPolyMesh& m) { m.isSprite = true; }},
      {"sky dome", [](CPolyMesh& m) { m.skyDome = true; }},
      {"shadow", [](CPolyMesh& m) { m.drawShadow = false; }},
      {"z write", [](CPolyMesh& m) { m.zWrite = false; }},
      {"parallax", [](CPolyMesh& m) { m.parallaxScale = 0.2f; }},
      {"relief", [](CPolyMesh& m) { m.reliefScale = 0.2f; }},
      {"scroll v", [](CPolyMesh& m) { m.uvScroll[1] = 0.1f; }},
      {"specular alpha", [](CPolyMesh& m) { m.specularColor[3] = 1.0f; }},
      {"specular power", [](CPolyMesh& m) { m.specularPower = 1.0f; }},
      {"heights", [](CPolyMesh& m) { m.heightDetection = true; }},
      {"collision", [](CPolyMesh& m) { m.SetName("collision"); }},
      {"blend", [](CPolyMesh& m) { m.blendMode = 1; }},
      {"water", [](CPolyMesh& m) { m.SetName("m(water)"); }},
      {"lighting", [](CPolyMesh& m) { m.SetName("m(nolighting)"); }},
      {"shadow making", [](CPolyMesh& m) { m.SetName("m(nomakeshadow)"); }},
      {"alpha", [](CPolyMesh& m) { m.SetName("m(alpha)"); }},
      {"env", [](CPolyMesh& m) { m.SetName("m(env)"); }},
  };
  for (const Case& c : cases) {
    CPolyMesh x = MeshWith({1}, 0);
    CPolyMesh y = MeshWith({1}, 3);
    c.change(y);
    EXPECT_FALSE(x.CanMerge(y, 112)) << c.what;
    EXPECT_FALSE(y.CanMerge(x, 112)) << c.what;
  }
}

TEST(PolyData, MergeFlagJoinsCompatibleMeshes) {
  PolDesc d;
  d.materials = {{"m"}, {"n"}};
  PolObjectDesc other = PolyTriangle("other");
  other.material = 1;
  d.objects = {PolyTriangle("a"), other, PolyTriangle("b", 50)};
  PolyPtr apart = Build(d);
  ASSERT_NE(apart, nullptr);
  ASSERT_EQ(apart->meshes.size(), 3u);
  EXPECT_EQ(apart->meshes[1]->name, "b");  // sorted by material
  PolyPtr merged = Build(d, "", true);
  ASSERT_NE(merged, nullptr);
  ASSERT_EQ(merged->meshes.size(), 2u);
  EXPECT_EQ(merged->meshes[0]->name, "a");
  EXPECT_EQ(merged->meshes[0]->mergeCount, 1);
  ASSERT_EQ(merged->meshes[0]->faces.size(), 2u);
  // Objects are built grouped by material: "b" second, its file corner 2 at position 5.
  EXPECT_EQ(merged->meshes[0]->faces[1].corners[0].positionIndex, 5);
  EXPECT_EQ(merged->GetFaceCount(), 3);
  EXPECT_EQ(merged->SelectMeshes("", false).size(), 2u);
  EXPECT_EQ(merged->SelectMeshes("oth", true).size(), 1u);
  EXPECT_EQ(merged->SelectMeshes("oth", false).size(), 0u);
  EXPECT_FALSE(merged->HasCollisionMesh());
}

}  // namespace
