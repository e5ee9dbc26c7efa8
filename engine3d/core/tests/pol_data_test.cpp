// The POL reader: files laid down byte by byte, the per-version fields, refusals, truncations,
// the index and count checks, weights and the bone lookups.
#include <gtest/gtest.h>

#include "engine3d/core/error_log.h"
#include "engine3d/core/model/pol_data.h"
#include "foundation/engine_text.h"
#include "tests/support/le_bytes.h"
#include "tests/support/pol_writer.h"

namespace {

using teskengine::CPOLData;
using teskengine::POLCorner;
using testsupport::LeBytes;
using testsupport::PolDesc;
using testsupport::PolFaceDesc;
using testsupport::PolObjectDesc;
using testsupport::WritePol;

bool Read(CPOLData& pol, const std::vector<uint8_t>& bytes) {
  return pol.Load(bytes.data(), bytes.size());
}

std::vector<std::string> Errors() { return teskengine::TakeQueuedErrors(); }

// A version-5 file by hand: one multi-material with a child, one weighted triangle object with
// both colours and alpha bytes, one bone.
std::vector<uint8_t> HandV5() {
  LeBytes b;
  b.Text("POL").I32(5);
  b.U32(1);                                   // materials
  b.Text("body").U32(1);                      // name, has children
  b.U32(1).Text("tex\\a.png").U32(1).F32(2.0f).F32(0.5f);  // textures
  b.I32(1);                                   // one child
  b.Text("skin").U32(0).U32(0).I32(0);        // child: no textures, no children
  b.U32(1).U32(0);                            // one slot, object follows
  b.Text("arm").U32(0);
  b.I32(3);                                   // vertices
  b.F32(100).F32(0).F32(0).U16(1).U16(7).F32(1.0f);
  b.F32(0).F32(200).F32(0).U16(2).U16(7).F32(0.25f).U16(7).F32(0.25f);  // sum 0.5: halved
  b.F32(0).F32(0).F32(300).U16(1).U16(7).F32(1.02f);                    // within 5 %: kept
  b.U32(3).F32(0).F32(0).F32(1).F32(0).F32(0).F32(1);  // first set
  b.U32(0);                                             // second set
  b.U32(0);                                             // third set
  b.U32(2).U32(0xFF102030u).U32(0xFF405060u);           // colours
  b.U32(1).U8(0x80);                                    // alphas
  b.U32(0);                                             // corner bytes
  b.U32(1);                                             // faces
  b.U32(0).U32(1).U32(2);                               // vertices
  b.U32(0).U32(1).U32(2);                               // first set
  b.U32(1).I32(0).I32(1);                               // colours
  b.I32(0).I32(0).I32(0);                               // alphas
  b.F32(1).F32(0).F32(0).F32(0).F32(1).F32(0).F32(0).F32(0).F32(1);  // normals
  b.U32(0);                                                          // sub-material
  b.U32(1).Text("root").U32(7).U32(0xFFFFFFFFu);                     // bone
  b.F32(10).F32(20).F32(30).F32(0.5f).F32(0.1f).F32(0.2f).F32(0.3f);  // t, then w x y z
  return b.bytes;
}

TEST(POLData, ReadsAVersion5FileLaidByHand) {
  CPOLData pol;
  pol.scale = 0.5f;
  ASSERT_TRUE(Read(pol, HandV5()));
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(pol.version, 5);
  ASSERT_EQ(pol.materials.size(), 1u);
  const auto& m = *pol.materials[0];
  EXPECT_EQ(m.name, "body");
  EXPECT_TRUE(m.hasChildren);
  ASSERT_EQ(m.textures.size(), 1u);
  EXPECT_EQ(m.textures[0].name, "tex\\a.png");
  EXPECT_EQ(m.textures[0].kind, 1u);
  EXPECT_EQ(m.textures[0].scaleU, 2.0f);
  EXPECT_EQ(m.textures[0].scaleV, 0.5f);
  ASSERT_EQ(m.children.size(), 1u);
  EXPECT_EQ(m.children[0]->name, "skin");
  EXPECT_FALSE(m.children[0]->hasChildren);

  ASSERT_EQ(pol.objects.size(), 1u);
  const auto& o = pol.objects[0];
  EXPECT_EQ(o.name, "arm");
  EXPECT_EQ(o.materialIndex, 0);
  ASSERT_EQ(o.vertices.size(), 3u);
  EXPECT_EQ(o.vertices[0].x, 50.0f);
  EXPECT_EQ(o.vertices[1].y, 100.0f);
  EXPECT_EQ(o.vertices[2].z, 150.0f);
  ASSERT_EQ(o.vertices[1].weights.size(), 2u);
  EXPECT_EQ(o.vertices[1].weights[0].weight, 0.5f);
  EXPECT_EQ(o.vertices[1].weights[0].boneId, 7);
  EXPECT_EQ(o.vertices[1].weights[0].boneIndex, 0);
  EXPECT_EQ(o.vertices[2].weights[0].weight, 1.02f);
  EXPECT_FALSE(o.hasUV2);
  EXPECT_FALSE(o.hasUV3);
  ASSERT_EQ(o.faces.size(), 1u);
  const auto& f = o.faces[0];
  EXPECT_EQ(f.colour[0], 0x80405060u);
  EXPECT_EQ(f.colour[1], 0x80102030u);
  EXPECT_EQ(f.colour[2], 0x80405060u);
  EXPECT_EQ(f.lowestY, 0.0f);

  POLCorner corners[3];
  uint32_t sub = 99;
  ASSERT_TRUE(pol.GetFace(0, 0, corners, sub));
  EXPECT_EQ(sub, 0u);
  EXPECT_EQ(corners[0].vertexIndex, 2);
  EXPECT_EQ(corners[2].vertexIndex, 0);
  EXPECT_EQ(corners[0].normal[2], 1.0f);
  EXPECT_EQ(corners[2].normal[0], 1.0f);
  EXPECT_FALSE(pol.GetFace(0, 1, corners, sub));
  EXPECT_FALSE(pol.GetFace(1, 0, corners, sub));

  float p[3];
  std::vector<int32_t> bones;
  std::vector<float> weights;
  ASSERT_TRUE(pol.GetVertex(0, 1, p, bones, weights));
  EXPECT_EQ(bones, (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(weights, (std::vector<float>{0.5f, 0.5f}));
  EXPECT_FALSE(pol.GetVertex(0, 3, p, bones, weights));

  ASSERT_EQ(pol.bones.size(), 1u);
  const auto& bone = pol.bones[0];
  EXPECT_EQ(bone.name, "root");
  EXPECT_EQ(bone.id, 7u);
  EXPECT_EQ(bone.parentId, 0xFFFFFFFFu);
  EXPECT_EQ(bone.transform.translation.x, 5.0f);
  EXPECT_EQ(bone.transform.translation.z, 15.0f);
  EXPECT_EQ(bone.transform.rotation.w, 0.5f);  // stored first in the file
  EXPECT_EQ(bone.transform.rotation.x, 0.1f);
  EXPECT_EQ(bone.transform.rotation.z, 0.3f);
  EXPECT_EQ(pol.FindBoneIndexById(7), 0);
  EXPECT_EQ(pol.FindBoneIndexById(8), -1);
}

// Version 1 by hand: real colours, the second set, no scales, the nested list dropped.
TEST(POLData, ReadsAVersion1FileLaidByHand) {
  LeBytes b;
  b.Text("POL").I32(1);
  b.U32(1).Text("m").U32(1).Text("t.png").U32(1).U32(0);  // material, one texture, no children
  b.U32(1).U32(0).Text("o").U32(0);
  b.I32(3);
  for (int i = 0; i < 3; ++i) b.F32(float(i)).F32(float(2 - i)).F32(0).I32(0);
  b.U32(1).F32(0.5f).F32(0.25f);             // first set
  b.U32(2).F32(1).F32(1).F32(0).F32(0);      // second set
  b.U32(1).F32(1.0f).F32(0.5f).F32(0.0f);    // one colour
  b.U32(1);
  b.U32(0).U32(1).U32(2).U32(0).U32(0).U32(0);
  b.U32(1).U32(0).I32(1);                    // second set, relative to it
  b.U32(0).I32(0).I32(0);                    // colours
  for (int i = 0; i < 9; ++i) b.F32(0);
  b.U32(3);
  b.U32(1).I32(1).U32(0);                    // nested list with one object, dropped
  b.Text("inner").U32(0).I32(0).U32(0).U32(0).U32(0).U32(0);
  b.U32(0);                                  // bones
  CPOLData pol;
  ASSERT_TRUE(Read(pol, b.bytes));
  ASSERT_EQ(pol.objects.size(), 1u);
  const auto& o = pol.objects[0];
  EXPECT_EQ(pol.materials[0]->textures[0].scaleU, 1.0f);
  EXPECT_EQ(pol.materials[0]->textures[0].scaleV, 1.0f);
  EXPECT_FALSE(pol.materials[0]->hasChildren);
  EXPECT_TRUE(o.hasUV2);
  ASSERT_EQ(o.texcoords.size(), 3u);
  EXPECT_EQ(o.faces[0].uv2Index[0], 2);  // past the first set
  EXPECT_EQ(o.faces[0].uv2Index[1], 1);
  EXPECT_EQ(o.faces[0].colour[0], 0xFFFF7F00u);
  EXPECT_EQ(o.faces[0].subMaterialIndex, 3u);
  EXPECT_EQ(o.faces[0].lowestY, 0.0f);
}

PolObjectDesc Triangle() {
  PolObjectDesc o;
  o.vertices = {{0, 1, 0, {}}, {1, 2, 0, {}}, {0, 3, 0, {}}};
  o.uv1 = {{0.1f, 0.1f}, {0.9f, 0.1f}, {0.1f, 0.9f}};
  o.faces.resize(1);
  return o;
}

// One description written in every version: the fields each version carries.
TEST(POLData, VersionTable) {
  struct Case {
    int32_t version;
    bool uv2, uv3, scales, alpha;
  } cases[] = {{0, false, false, false, false}, {1, true, false, false, false},
               {2, true, false, false, true},   {3, true, true, true, true},
               {4, true, true, true, true},     {5, true, true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    PolDesc d;
    d.version = c.version;
    d.materials = {{"m", true, {{"a.png", 1, 2.0f, 3.0f}}, {{"c", false, {}, {}}}}};
    PolObjectDesc o = Triangle();
    o.uv2 = o.uv1;
    o.uv3 = o.uv1;
    o.colours = {0x11223344u};
    o.realColours = {{0.0f, 1.0f, 0.0f}};
    o.alphas = {0x55};
    o.cornerBytes = {9};
    d.objects = {o};
    CPOLData pol;
    ASSERT_TRUE(Read(pol, WritePol(d)));
    const auto& r = pol.objects[0];
    EXPECT_EQ(r.hasUV2, c.uv2);
    EXPECT_EQ(r.hasUV3, c.uv3);
    EXPECT_EQ(r.texcoords.size(), 3u * (1 + c.uv2 + c.uv3));
    EXPECT_EQ(pol.materials[0]->textures[0].scaleU, c.scales ? 2.0f : 1.0f);
    EXPECT_EQ(pol.materials[0]->children.size(), 1u);
    const uint32_t colour = c.version <= 1 ? 0xFF00FF00u : c.alpha ? 0x55223344u : 0x11223344u;
    EXPECT_EQ(r.faces[0].colour[1], colour);
    EXPECT_EQ(r.faces[0].cornerByte[2], c.uv3 ? 9 : 0);
  }
}

TEST(POLData, RefusesWhatIsNoPOL) {
  const std::vector<uint8_t> good = WritePol(PolDesc{});
  CPOLData pol;
  ASSERT_TRUE(Read(pol, good));
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"version 6", LeBytes().Text("POL").I32(6).U32(0).U32(0).U32(0).bytes},
      {"negative version", LeBytes().Text("POL").I32(-1).U32(0).U32(0).U32(0).bytes},
      {"other magic", LeBytes().Text("POM").I32(5).U32(0).U32(0).U32(0).bytes},
      {"magic without NUL", LeBytes().Chars("POL").bytes},
      {"empty", {}},
      {"object marker 2", LeBytes().Text("POL").I32(5).U32(0).U32(1).U32(2).U32(0).bytes},
      {"nested list marker", LeBytes().Text("POL").I32(0).U32(0).U32(1).U32(0).Text("o").U32(0)
                                 .I32(0).U32(0).U32(0).U32(0).U32(2).I32(0).U32(0).bytes},
  };
  for (const Case& c : cases) EXPECT_FALSE(Read(pol, c.bytes)) << c.what;
}

TEST(POLData, EmptyCountsAndSlots) {
  CPOLData pol;
  // Negative material and object counts mean none.
  ASSERT_TRUE(Read(pol, LeBytes().Text("POL").I32(4).I32(-3).I32(-1).U32(0).bytes));
  EXPECT_TRUE(pol.materials.empty());
  EXPECT_TRUE(pol.objects.empty());

  PolDesc d;
  d.objects = {Triangle(), Triangle()};
  d.objects[0].name = "first";
  d.objects[1].name = "second";
  d.objects[1].emptySlotBefore = true;
  ASSERT_TRUE(Read(pol, WritePol(d)));
  ASSERT_EQ(pol.objects.size(), 2u);
  EXPECT_EQ(pol.objects[1].name, "second");
}

// Every proper prefix of a file that uses every section fails, and cleanly.
// Faces with no second or third set, colours, alphas or corner bytes (the common kind, read as
// a block): a version-5 file by hand with two of them, out of height order.
TEST(POLData, PlainFaces) {
  LeBytes b;
  b.Text("POL").I32(5).U32(0);  // no materials
  b.U32(1).U32(0).Text("quad").U32(0);
  b.I32(4);
  for (int v = 0; v < 4; ++v) b.F32(float(v)).F32(float(4 - v)).F32(0).U16(0);  // unweighted
  b.U32(4);
  for (int v = 0; v < 4; ++v) b.F32(0.25f * float(v)).F32(0.5f);
  b.U32(0).U32(0).U32(0).U32(0).U32(0);  // second and third sets, colours, alphas, corners
  b.U32(2);
  const size_t firstFace = b.bytes.size();
  b.U32(0).U32(1).U32(2).U32(2).U32(1).U32(0).U32(7).U32(8).U32(9);  // lowest corner y 2
  for (int n = 0; n < 9; ++n) b.F32(float(n));
  b.U32(3);
  b.U32(1).U32(2).U32(3).U32(3).U32(2).U32(1).U32(0).U32(0).U32(0);  // lowest corner y 1
  for (int n = 0; n < 9; ++n) b.F32(-float(n));
  b.U32(4);
  const size_t faceBytes = (b.bytes.size() - firstFace) / 2;
  b.U32(0);  // no bones
  ASSERT_EQ(faceBytes, 76u);

  CPOLData pol;
  ASSERT_TRUE(Read(pol, b.bytes));
  ASSERT_EQ(pol.objects.size(), 1u);
  const auto& faces = pol.objects[0].faces;
  ASSERT_EQ(faces.size(), 2u);
  struct Expected {
    int32_t vertex[3], uv1[3];
    float normalSign;
    uint32_t sub;
    float lowest;
  } expected[] = {{{1, 2, 3}, {3, 2, 1}, -1.0f, 4, 1.0f}, {{0, 1, 2}, {2, 1, 0}, 1.0f, 3, 2.0f}};
  for (size_t i = 0; i < 2; ++i) {
    const auto& f = faces[i];
    const Expected& e = expected[i];
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(f.vertexIndex[k], e.vertex[k]) << i;
      EXPECT_EQ(f.uv1Index[k], e.uv1[k]) << i;
      EXPECT_EQ(f.uv2Index[k], 0) << i;
      EXPECT_EQ(f.uv3Index[k], 0) << i;
      EXPECT_EQ(f.colour[k], 0xFFFFFFFFu) << i;
      EXPECT_EQ(f.cornerByte[k], 0) << i;
      for (int c = 0; c < 3; ++c) EXPECT_EQ(f.normal[k][c], e.normalSign * float(k * 3 + c)) << i;
    }
    EXPECT_EQ(f.subMaterialIndex, e.sub) << i;
    EXPECT_EQ(f.lowestY, e.lowest * teskengine::CPOLData().scale) << i;
  }

  for (size_t n = 0; n < b.bytes.size(); ++n) {
    const std::vector<uint8_t> cut(b.bytes.begin(), b.bytes.begin() + long(n));
    EXPECT_FALSE(Read(pol, cut)) << "cut at " << n;
  }
  // Each corner of each face pointing past the vertices fails the file.
  for (size_t face = 0; face < 2; ++face) {
    for (size_t corner = 0; corner < 3; ++corner) {
      std::vector<uint8_t> bad = b.bytes;
      bad[firstFace + face * faceBytes + corner * 4] = 4;
      EXPECT_FALSE(Read(pol, bad)) << face << " " << corner;
    }
  }
  EXPECT_TRUE(Errors().empty());
}

// Vertex lists whose weight counts change from vertex to vertex (the record lengths with them),
// by hand in the narrow (version 5) and wide (version 1) layouts: every vertex lands on its own
// bytes, the list ends where the texture coordinates start, and every cut inside it fails.
TEST(POLData, VertexListsOfMixedWeightCounts) {
  struct Weight {
    uint32_t bone;
    float weight;
  };
  const std::vector<std::vector<Weight>> lists = {
      {{7, 0.5f}, {9, 0.5f}},
      {{9, 0.25f}, {7, 0.75f}},
      {{9, 1.0f}},
      {{7, 1.0f}},
      {{7, 0.2f}, {9, 0.3f}, {7, 0.5f}},
      {{7, 0.1f}, {9, 0.4f}, {7, 0.1f}, {9, 0.3f}, {7, 0.1f}},  // settled to four
      {{9, 2.0f}},                                               // normalised
  };
  // Bone indices (bone 7 first, then 9) and weights after settling.
  const std::vector<std::vector<std::pair<int32_t, float>>> expected = {
      {{0, 0.5f}, {1, 0.5f}},
      {{1, 0.25f}, {0, 0.75f}},
      {{1, 1.0f}},
      {{0, 1.0f}},
      {{0, 0.2f}, {1, 0.3f}, {0, 0.5f}},
      {{1, 0.4f / 0.9f}, {1, 0.3f / 0.9f}, {0, 0.1f / 0.9f}, {0, 0.1f / 0.9f}},
      {{1, 1.0f}},
  };
  for (int32_t version : {5, 1}) {
    const bool wide = version <= 1;
    LeBytes b;
    b.Text("POL").I32(version).U32(0);  // no materials
    b.U32(1).U32(0).Text("strip").U32(0);
    b.I32(int32_t(lists.size()));
    const size_t firstVertex = b.bytes.size();
    for (size_t v = 0; v < lists.size(); ++v) {
      b.F32(float(v)).F32(10.0f + float(v)).F32(-float(v));
      if (wide) {
        b.I32(int32_t(lists[v].size()));
      } else {
        b.U16(uint16_t(lists[v].size()));
      }
      for (const Weight& w : lists[v]) {
        if (wide) {
          b.U32(w.bone);
        } else {
          b.U16(uint16_t(w.bone));
        }
        b.F32(w.weight);
      }
    }
    const size_t afterVertices = b.bytes.size();
    b.U32(1).F32(0.5f).F32(0.75f);  // first set
    b.U32(0);                        // second set
    if (wide) {
      b.U32(0);  // colours
    } else {
      b.U32(0).U32(0).U32(0).U32(0);  // third set, colours, alphas, corner bytes
    }
    b.U32(1).U32(0).U32(1).U32(6).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
    for (int n = 0; n < 9; ++n) b.F32(0);
    b.U32(0);
    if (wide) b.U32(1).I32(0);  // the nested list, empty
    b.U32(2);
    b.Text("a").U32(7).U32(0xFFFFFFFFu).F32(0).F32(0).F32(0).F32(1).F32(0).F32(0).F32(0);
    b.Text("b").U32(9).U32(7).F32(0).F32(0).F32(0).F32(1).F32(0).F32(0).F32(0);

    CPOLData pol;
    pol.scale = 1.0f;
    ASSERT_TRUE(Read(pol, b.bytes)) << version;
    ASSERT_EQ(pol.objects.size(), 1u);
    const auto& o = pol.objects[0];
    ASSERT_EQ(o.vertices.size(), lists.size());
    for (size_t v = 0; v < lists.size(); ++v) {
      const auto& vertex = o.vertices[v];
      EXPECT_EQ(vertex.x, float(v)) << version << " " << v;
      EXPECT_EQ(vertex.y, 10.0f + float(v)) << version << " " << v;
      EXPECT_EQ(vertex.z, -float(v)) << version << " " << v;
      ASSERT_EQ(vertex.weights.size(), expected[v].size()) << version << " " << v;
      for (size_t k = 0; k < expected[v].size(); ++k) {
        EXPECT_EQ(vertex.weights[k].boneIndex, expected[v][k].first) << version << " " << v;
        EXPECT_FLOAT_EQ(vertex.weights[k].weight, expected[v][k].second) << version << " " << v;
      }
    }
    ASSERT_EQ(o.texcoords.size(), 1u);
    EXPECT_EQ(o.texcoords[0].u, 0.5f);
    EXPECT_EQ(o.texcoords[0].v, 0.75f);
    ASSERT_EQ(o.faces.size(), 1u);
    EXPECT_EQ(o.faces[0].vertexIndex[2], 6);
    EXPECT_EQ(o.faces[0].lowestY, 10.0f);
    EXPECT_EQ(pol.droppedWeights, 0u);
    for (size_t n = firstVertex; n < afterVertices; ++n) {
      const std::vector<uint8_t> cut(b.bytes.begin(), b.bytes.begin() + long(n));
      EXPECT_FALSE(Read(pol, cut)) << version << " cut at " << n;
    }
  }
  EXPECT_TRUE(Errors().empty());
}

TEST(POLData, EveryTruncationFails) {
  for (int32_t version : {0, 1, 3, 5}) {
    PolDesc d;
    d.version = version;
    d.materials = {{"m", true, {{"a.png"}}, {{"c", false, {{"b.png", 7}}, {}}}}};
    PolObjectDesc o = Triangle();
    o.uv2 = o.uv1;
    o.uv3 = o.uv1;
    o.colours = {1};
    o.realColours = {{1, 1, 1}};
    o.alphas = {2};
    o.cornerBytes = {3};
    for (auto& v : o.vertices) v.weights = {{4, 1.0f}};
    d.objects = {o};
    d.bones = {{"b", 4}};
    const std::vector<uint8_t> bytes = WritePol(d);
    CPOLData pol;
    ASSERT_TRUE(Read(pol, bytes)) << version;
    for (size_t n = 0; n < bytes.size(); ++n) {
      const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(n));
      EXPECT_FALSE(Read(pol, cut)) << "version " << version << " cut at " << n;
    }
  }
  EXPECT_TRUE(Errors().empty());
}

// Face indices outside their lists and counts larger than the file fail the file.
TEST(POLData, IndicesAndCountsAreChecked) {
  struct Case {
    const char* what;
    void (*change)(PolObjectDesc&);
  } cases[] = {
      {"vertex index", [](PolObjectDesc& o) { o.faces[0].vertex[1] = 3; }},
      {"colour index", [](PolObjectDesc& o) { o.faces[0].colour[2] = 1; }},
      {"alpha index", [](PolObjectDesc& o) { o.faces[0].alpha[0] = 0xFFFFFFFFu; }},
      {"corner-byte index", [](PolObjectDesc& o) { o.faces[0].corner[1] = 1; }},
  };
  for (const Case& c : cases) {
    PolDesc d;
    d.version = 3;
    PolObjectDesc o = Triangle();
    o.colours = {1};
    o.alphas = {2};
    o.cornerBytes = {3};
    d.objects = {o};
    CPOLData pol;
    ASSERT_TRUE(Read(pol, WritePol(d))) << c.what;
    c.change(d.objects[0]);
    EXPECT_FALSE(Read(pol, WritePol(d))) << c.what;
  }
  // Counts that claim more than the bytes left: nothing is sized from them.
  const std::vector<std::vector<uint8_t>> lying = {
      LeBytes().Text("POL").I32(5).U32(0x7FFFFFFF).bytes,
      LeBytes().Text("POL").I32(5).U32(0).U32(0x7FFFFFFF).U32(0).bytes,
      LeBytes().Text("POL").I32(5).U32(0).U32(1).U32(0).Text("o").U32(0).I32(0x7FFFFFFF).bytes,
      LeBytes().Text("POL").I32(5).U32(0).U32(0).U32(0xFFFFFFFFu).bytes,
      LeBytes().Text("POL").I32(5).U32(0).U32(1).U32(0).Text("o").U32(0).I32(0).U32(0xFFFFFFF0u)
          .bytes,
  };
  for (const auto& bytes : lying) {
    CPOLData pol;
    EXPECT_FALSE(Read(pol, bytes));
  }
}

TEST(POLData, Weights) {
  PolDesc d;
  d.bones = {{"a", 10}, {"b", 11}, {"c", 12}, {"d", 13}, {"e", 14}};
  PolObjectDesc o = Triangle();
  o.vertices[0].weights = {{10, 0.1f}, {11, 0.4f}, {12, 0.1f}, {13, 0.3f}, {14, 0.1f}};
  o.vertices[1].weights = {{10, 2.0f}, {11, 2.0f}, {98, 0.5f}};  // no bone 98
  o.vertices[2].weights = {{10, 0.5f}, {99, 0.5f}};  // no bone 99
  d.objects = {o};
  CPOLData pol;
  ASSERT_TRUE(Read(pol, WritePol(d)));
  const auto& v = pol.objects[0].vertices;
  ASSERT_EQ(v[0].weights.size(), 4u);
  // The exchange sort: a, b, c, d, e -> b, a, c, d, e -> b, d, c, a, e; e is cut.
  EXPECT_EQ(v[0].weights[0].boneIndex, 1);
  EXPECT_EQ(v[0].weights[1].boneIndex, 3);
  EXPECT_EQ(v[0].weights[2].boneIndex, 2);
  EXPECT_EQ(v[0].weights[3].boneIndex, 0);
  EXPECT_FLOAT_EQ(v[0].weights[0].weight, 0.4f / 0.9f);
  EXPECT_FLOAT_EQ(v[0].weights[2].weight, 0.1f / 0.9f);
  // 2, 2, 0.5 -> 4/9, 4/9, 1/9 on read; the unknown bone's weight dropped -> 1/2, 1/2, 0.
  ASSERT_EQ(v[1].weights.size(), 3u);
  EXPECT_FLOAT_EQ(v[1].weights[0].weight, 0.5f);
  EXPECT_FLOAT_EQ(v[1].weights[1].weight, 0.5f);
  EXPECT_EQ(v[1].weights[2].weight, 0.0f);
  // The weight on the unknown bone goes to bone 0 with weight 0, the rest renormalised.
  ASSERT_EQ(v[2].weights.size(), 2u);
  EXPECT_EQ(v[2].weights[1].boneIndex, 0);
  EXPECT_EQ(v[2].weights[1].weight, 0.0f);
  EXPECT_EQ(v[2].weights[0].weight, 1.0f);
  EXPECT_EQ(pol.droppedWeights, 2u);
  EXPECT_EQ(Errors().size(), 1u) << "one report per file";

  // Without bones stray weights are dropped silently.
  d.bones.clear();
  ASSERT_TRUE(Read(pol, WritePol(d)));
  EXPECT_TRUE(pol.objects[0].vertices[0].weights.empty());
  EXPECT_TRUE(Errors().empty());

  // A rigged file with an unweighted vertex fails with the object's name.
  d.bones = {{"a", 10}};
  d.objects[0].name = "leg";
  d.objects[0].vertices[1].weights.clear();
  ASSERT_FALSE(Read(pol, WritePol(d)));
  const auto errors = Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(common::TextToUtf8(errors[0]),
            "ボーンが存在するPOLデータにおいて、ボーン関連づけが存在しない頂点が含まれていました\n\n"
            "オブジェクト名 = [leg]");

  // More bones than the skinning tables hold are refused.
  PolDesc many;
  many.bones.resize(CPOLData::kMaxBones + 1);
  ASSERT_FALSE(Read(pol, WritePol(many)));
  many.bones.resize(CPOLData::kMaxBones);
  EXPECT_TRUE(Read(pol, WritePol(many)));
}

TEST(POLData, FacesSortByTheirLowestCorner) {
  PolDesc d;
  PolObjectDesc o = Triangle();
  o.vertices.push_back({0, -5, 0, {}});
  PolFaceDesc high, low;
  high.vertex[0] = 1;
  high.subMaterial = 1;
  low.vertex[2] = 3;
  low.subMaterial = 2;
  o.faces = {high, low};
  d.objects = {o};
  CPOLData pol;
  ASSERT_TRUE(Read(pol, WritePol(d)));
  EXPECT_EQ(pol.objects[0].faces[0].subMaterialIndex, 2u);
  EXPECT_EQ(pol.objects[0].faces[0].lowestY, -5.0f);
  EXPECT_EQ(pol.objects[0].faces[1].lowestY, 2.0f);
}

}  // namespace
