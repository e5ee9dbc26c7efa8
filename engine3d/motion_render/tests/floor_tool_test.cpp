// playhost-3d floor: a POL whose "collision" object is a 4 x 4 floor and whose "ground" object
// (flagged for heights by the ".opr" beside it) lies 1 above it, placed at (10, 0.5, 20): heights,
// a clipped move, a push-out, picks and a path as the floor tests work them out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine3d/core/model/poly_data.h"
#include "tests/support/pol_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_run.h"

namespace {

float Inches(float metres) { return metres / teskengine::CPolyData::kPOLScale; }

testsupport::PolObjectDesc Square(const std::string& name, float y) {
  testsupport::PolObjectDesc o;
  o.name = name;
  const float corners[4][2] = {{0, 0}, {0, 4}, {4, 4}, {4, 0}};
  for (const auto& c : corners) {
    testsupport::PolVertexDesc v;
    v.x = Inches(c[0]);
    v.y = Inches(y);
    v.z = Inches(c[1]);
    o.vertices.push_back(v);
    o.uv1.push_back({0.0f, 0.0f});
  }
  o.colours = {0xFFFFFFFFu};
  // Both triangles face up in the model, (0,0) (0,4) (4,4) and (0,0) (4,4) (4,0): the file
  // lists a face's corners the other way round.
  const uint32_t faces[2][3] = {{2, 1, 0}, {3, 2, 0}};
  for (const auto& f : faces) {
    testsupport::PolFaceDesc face;
    for (int c = 0; c < 3; ++c) face.vertex[c] = face.uv1[c] = f[c];
    face.uv1[0] = face.uv1[1] = face.uv1[2] = 0;
    o.faces.push_back(face);
  }
  return o;
}

TEST(FloorTool, PrintsWhatTheFloorTestsCheck) {
  testsupport::PolDesc desc;
  desc.materials = {{"plain"}};
  desc.objects = {Square("collision", 0.0f), Square("ground", 1.0f)};
  const std::vector<uint8_t> pol = testsupport::WritePol(desc);
  testsupport::TempDir dir;
  dir.WriteFile("floor.pol", std::string(pol.begin(), pol.end()));
  dir.WriteFile("floor.opr", "Mesh = \"ground\"\n HeightDetection = true\n");
  const std::string args = "floor '" + dir.HostPath("floor.pol") +
                           "' 10 0.5 20 height 11.5 21 height 15 21 ground 11 21 ground 15 21 "
                           "move 11 21 15 21 0.25 push 10.1 22 0.25 pick 11 5 21 11.5 -5 21.5 "
                           "path 11 23 13 21 path 11 23 16 21";
  const testsupport::ToolRun run = testsupport::RunTool(PLAYHOST_3D_TOOL, args);
  EXPECT_EQ(run.status, 0);
  const std::string expected =
      "mesh \"collision\" faces 2 collision\n"
      "mesh \"ground\" faces 2 heights\n"
      "triangles 2\n"
      "bounds 10.0000 14.0000 20.0000 24.0000\n"
      "heightgrid 2\n"
      "lines 6 wall 4 FF00FFFF link 2 FF800000\n"
      "height 11.5000 21.0000 = 0.5000 triangle 1\n"
      "height 15.0000 21.0000 = 0.0000 triangle -1\n"
      "ground 11.0000 21.0000 = 1.5000\n"
      "ground 15.0000 21.0000 none\n"
      "move from 11.0000 0.5000 21.0000 to 13.7500 0.5000 21.0000\n"
      "push 10.1000 22.0000 = 10.2500 22.0000\n"
      "pick floor 11.2250 0.5000 21.2250 model 11.1750 1.5000 21.1750\n"
      "path found route 4 (11.0000 0.5000 23.0000) (11.3333 0.5000 22.6667) "
      "(12.6667 0.5000 21.3333) (13.0000 0.5000 21.0000) smoothed 2 (11.0000 0.5000 23.0000) "
      "(13.0000 0.5000 21.0000)\n"
      "path none route 0 smoothed 0\n";
  EXPECT_EQ(run.out, expected);
}

}  // namespace
