// playhost-3d's picture verbs print what the atlas and game-texture tests check, for one fixture
// each. The tool sits beside this test program in the build's bin folder.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>

#include "engine3d/core/tests/picture_fixture.h"
#include "tests/support/tool_run.h"

namespace {

testsupport::ToolRun RunPictureTool(const std::string& arguments) {
  return testsupport::RunTool(testsupport::ProgramBesideThisOne("playhost-3d"), arguments);
}

TEST(PictureTool, AtlasPrintsPlacementsRefusalsUVsAndExtents) {
  const testsupport::ToolRun run = RunPictureTool("atlas 100x60 512x512 513x16 8x8a 256x200");
  EXPECT_EQ(run.status, 0);
  // 100 x 60 takes the first 128 square; 512 x 512 the quarter at (512, 0); 256 x 200 the 256
  // square at (256, 0); after Finish the extents are 1024 x 512, the lone alpha atlas is gone.
  EXPECT_EQ(run.out,
            "place 100x60 atlas 0 rect 0 0 128 128\n"
            "place 512x512 atlas 0 rect 512 0 512 512\n"
            "refused 513x16\n"
            "place 8x8a atlas 1 rect 0 0 8 8\n"
            "place 256x200 atlas 0 rect 256 0 256 256\n"
            "uv 100x60 atlas 0 scale 0.09765625 0.1171875 offset 0 0\n"
            "uv 512x512 atlas 0 scale 0.5 1 offset 0.5 0\n"
            "uv 513x16 none\n"
            "uv 8x8a none\n"
            "uv 256x200 atlas 0 scale 0.25 0.390625 offset 0.25 0\n"
            "atlas 0 size 1024 512 surfaces 3\n");
  EXPECT_EQ(RunPictureTool("atlas 10by10").status, 1);
}

TEST(PictureTool, TexturePrintsTheReductionTheCRCAndTheKey) {
  testsupport::TempDir dir;
  const std::vector<uint8_t> png = engine3dtest::PlainPng(300, 256);
  dir.WriteFile("odd.png", std::string(png.begin(), png.end()));
  const testsupport::ToolRun run = RunPictureTool("texture '" + dir.HostPath("odd.png") + "' 2");
  EXPECT_EQ(run.status, 0);
  char crc[16];
  std::snprintf(crc, sizeof crc, "0x%08X",
                unsigned(crc32(0, reinterpret_cast<const Bytef*>("odd.png"), 7)));
  EXPECT_EQ(run.out, "size 300 256\nreduced 75 64\ncrc " + std::string(crc) +
                         "\nkey odd.png\n"
                         "warning テクスチャ [odd.png]\\nは２の累乗サイズではありません\n");
  EXPECT_EQ(RunPictureTool("texture '" + dir.HostPath("missing.png") + "' 0").status, 1);
  EXPECT_EQ(RunPictureTool("texture x.png -1").status, 1);
}

}  // namespace
#include "tests/support/tool_run.h"
