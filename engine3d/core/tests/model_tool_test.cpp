// playhost-3d's pol verb prints what the polygon-data tests check, for one fixture. The tool sits
// beside this test program in the build's bin folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine3d/core/tests/mesh_fixture.h"

#include "tests/support/pol_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_run.h"

namespace {

testsupport::ToolRun RunModelTool(const std::string& arguments) {
  return testsupport::RunTool(testsupport::ProgramBesideThisOne("playhost-3d"), arguments);
}

TEST(ModelTool, PolPrintsCountsFlagsBonePartsAndTheInfoText) {
  testsupport::PolDesc d;
  d.materials = {{"m"}};
  d.bones = {{"Hips", 1}, {"Root_01", 2}, {"Leg", 3, 1}};
  testsupport::PolObjectDesc cloth;
  cloth.name = "cloth(both)(alpha)";
  cloth.vertices = {{0, 0, 0, {{1, 1}}}, {1, 0, 0, {{3, 1}}}, {0, 1, 0, {{3, 0.5f}, {1, 0.5f}}}};
  cloth.uv1 = {{0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, -0.5f}};
  cloth.faces.resize(1);
  testsupport::PolObjectDesc floor = cloth;
  floor.name = "collision";
  floor.emptySlotBefore = true;
  d.objects = {cloth, floor};
  testsupport::TempDir dir;
  const std::vector<uint8_t> bytes = testsupport::WritePol(d);
  dir.WriteFile("hero.pol", std::string(bytes.begin(), bytes.end()));
  dir.WriteFile("hero.opr", "Mesh = \"collision\"\nMeshCombinable = false\nShine = 1\n");
  const testsupport::ToolRun run = RunModelTool("pol '" + dir.HostPath("hero.pol") + "'");
  EXPECT_EQ(run.status, 0);
  // Three normals per face: the cloth's back faces have their own. Meshes sort by the "(alpha)"
  // flag, so the floor comes first.
  EXPECT_EQ(run.out,
            "objects 2\nmaterials 1\nvertices 6\nnormals 9\nfaces 3\nbones 3\nroot 1\n"
            "mesh 0 \"collision\" material 0 0 faces 1 collision bones 0 2\n"
            "mesh 1 \"cloth(both)(alpha)\" material 0 0 faces 2 alpha bones 0 2\n"
            "info 頂点数 = 6\\n法線数 = 9\\nボーン数 = 3\\n\\nオブジェクト数 = 2\\n"
            "[  0] \"collision\" 統合(0)\\n    Mat( 0,  0), Alpha(0), Sprite(0), "
            "UVWrap(0), 使用ボーン数 =   2, ポリゴン数 =    1\\n"
            "[  1] \"cloth(both)(alpha)\" 統合(0)\\n    Mat( 0,  0), Alpha(1), Sprite(0), "
            "UVWrap(0), 使用ボーン数 =   2, ポリゴン数 =    2\\n\n"
            "error PRPデータに解析できない定義名【 Shine 】が現れました\n");

  dir.WriteFile("bad.pol", "POL");
  const testsupport::ToolRun refused = RunModelTool("pol '" + dir.HostPath("bad.pol") + "'");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "refused\n");
  EXPECT_EQ(RunModelTool("pol '" + dir.HostPath("none.pol") + "'").status, 1);
}

// The two-face model as a POL file: a quad of two triangles sharing an edge, with light-map and
// second-layer coordinates, colours, corner bytes and skin weights. pack prints the face pack's
// range, palette and indices and the vertices' bytes, which must be the bytes laid down from the
// vertex layout for the values the model build gives (positions in inches times 0.0254, v + 1,
// corners in the file's reverse order).
TEST(ModelTool, PackPrintsTheLaidDownVertexBytesIndicesAndPalette) {
  testsupport::PolDesc d;
  testsupport::PolMaterialDesc layers{"layers", true};
  layers.children = {{"base"}, {"second"}};
  d.materials = {layers};
  d.bones = {{"Root", 1}, {"Arm", 2, 1}};
  testsupport::PolObjectDesc quad;
  quad.name = "quad";
  quad.vertices = {{0, 0, 0, {{1, 1}}}, {10, 0, 0, {{1, 0.25f}, {2, 0.75f}}}, {0, 10, 0, {{2, 1}}},
                   {10, 10, 0, {{2, 0.5f}, {1, 0.5f}}}};
  quad.uv1 = {{0, 0}, {1, 0}, {0, -1}, {1, -1}};
  quad.uv2 = {{0.5f, -0.5f}, {0.75f, -0.5f}, {0.5f, -0.75f}, {0.75f, -0.75f}};
  quad.uv3 = {{0.25f, -0.25f}, {0.5f, -0.25f}, {0.25f, 0}, {0.5f, 0}};
  quad.colours = {0xFF102030u, 0x80405060u, 0x40708090u, 0x20A0B0C0u};
  quad.cornerBytes = {0x11, 0x22, 0x33, 0x44};
  // The build takes a face's corners last to first: these are (0, 1, 2) and (2, 1, 3).
  for (const std::vector<uint32_t>& corners : {std::vector<uint32_t>{2, 1, 0}, {3, 1, 2}}) {
    testsupport::PolFaceDesc face;
    for (int c = 0; c < 3; ++c) {
      face.vertex[c] = face.uv1[c] = face.uv2[c] = face.uv3[c] = corners[size_t(c)];
      face.colour[c] = face.corner[c] = corners[size_t(c)];
    }
    quad.faces.push_back(face);
  }
  d.objects = {quad};
  testsupport::TempDir dir;
  const std::vector<uint8_t> bytes = testsupport::WritePol(d);
  dir.WriteFile("quad.pol", std::string(bytes.begin(), bytes.end()));

  const float a = 10.0f * 0.0254f;
  auto hex = [](const std::vector<uint8_t>& laid, size_t v) {
    std::string out;
    char two[3];
    for (size_t b = 0; b < 88; ++b) {
      std::snprintf(two, sizeof two, "%02x", laid[v * 88 + b]);
      out += two;
    }
    return out;
  };
  auto dump = [&](const char* layout, const std::vector<uint8_t>& laid, const char* palette) {
    std::string out = std::string("layout ") + layout +
                      "\nvertices 4\nindexwidth 16\npart 0 \"quad\" start 0 faces 2 first 0 "
                      "count 4\nmatrixindex" + palette + "\nindices 0 1 2 2 1 3\n";
    for (size_t v = 0; v < 4; ++v) out += "vertex " + std::to_string(v) + " " + hex(laid, v) + "\n";
    return out;
  };
  // The static object: light-map and second-layer coordinates on, no tangents, no skinning.
  const std::vector<uint8_t> statics = meshtest::Lay({
      {{0, 0, 0}, {0, 0, 1}, {0, 0, 0}, 0xFF102030u, 0x11000000u,
       {0, 1}, {0.5f, 0.5f}, {0.25f, 0.75f}, {0, 0, 0, 0}, {1, 0, 0, 0}},
      {{a, 0, 0}, {0, 0, 1}, {0, 0, 0}, 0x80405060u, 0x22000000u,
       {1, 1}, {0.75f, 0.5f}, {0.5f, 0.75f}, {0, 0, 0, 0}, {1, 0, 0, 0}},
      {{0, a, 0}, {0, 0, 1}, {0, 0, 0}, 0x40708090u, 0x33000000u,
       {0, 0}, {0.5f, 0.25f}, {0.25f, 1}, {0, 0, 0, 0}, {1, 0, 0, 0}},
      {{a, a, 0}, {0, 0, 1}, {0, 0, 0}, 0x20A0B0C0u, 0x44000000u,
       {1, 0}, {0.75f, 0.25f}, {0.5f, 1}, {0, 0, 0, 0}, {1, 0, 0, 0}},
  });
  const testsupport::ToolRun run = RunModelTool("pack '" + dir.HostPath("quad.pol") + "'");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, dump("static", statics, ""));
  // The skinned object: bones Root and Arm are palette entries 0 and 1; no second layer.
  const std::vector<uint8_t> skinned = meshtest::Lay({
      {{0, 0, 0}, {0, 0, 1}, {0, 0, 0}, 0xFF102030u, 0xFFFFFFFFu,
       {0, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}},
      {{a, 0, 0}, {0, 0, 1}, {0, 0, 0}, 0x80405060u, 0xFFFFFFFFu,
       {1, 1}, {0.75f, 0.5f}, {0, 0}, {0, 1, 0, 0}, {0.25f, 0.75f, 0, 0}},
      {{0, a, 0}, {0, 0, 1}, {0, 0, 0}, 0x40708090u, 0xFFFFFFFFu,
       {0, 0}, {0.5f, 0.25f}, {0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}},
      {{a, a, 0}, {0, 0, 1}, {0, 0, 0}, 0x20A0B0C0u, 0xFFFFFFFFu,
       {1, 0}, {0.75f, 0.25f}, {0, 0}, {1, 0, 0, 0}, {0.5f, 0.5f, 0, 0}},
  });
  const testsupport::ToolRun skin =
      RunModelTool("pack '" + dir.HostPath("quad.pol") + "' --skinned");
  EXPECT_EQ(skin.status, 0);
  EXPECT_EQ(skin.out, dump("skinned", skinned, " 0 1"));

  EXPECT_EQ(RunModelTool("pack '" + dir.HostPath("none.pol") + "'").status, 1);
  EXPECT_EQ(RunModelTool("pack").status, 1);
}

}  // namespace
