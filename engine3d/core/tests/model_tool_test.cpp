// playhost-3d's pol verb prints what the polygon-data tests check, for one fixture. The tool sits
// beside this test program in the build's bin folder.
#include <gtest/gtest.h>

#include <cstdio>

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

}  // namespace
