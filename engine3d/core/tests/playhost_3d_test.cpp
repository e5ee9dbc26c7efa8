// playhost-3d: each verb prints what the format and helper tests check, for one fixture each.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/bon_writer.h"
#include "tests/support/le_bytes.h"
#include "tests/support/litp_writer.h"
#include "tests/support/mot_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_run.h"
#include "tests/support/zrc_writer.h"

namespace {

using testsupport::ToolRun;

// Every test goes through this helper: it starts the tool with one argument string and gets back
// the exit status and printed text, which the tests compare. Since it is one string, callers put
// the spaces between arguments themselves and quote names that hold backslashes.
ToolRun Tool(const std::string& arguments) {
  return testsupport::RunTool(PLAYHOST_3D_TOOL, arguments);
}

class Playhost3D : public testing::Test {
 protected:
  // Returns the host path already in single quotes, ready to be joined to a verb, so callers must
  // not quote it again.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    dir_.WriteFile(name, std::string(bytes.begin(), bytes.end()));
    return "'" + dir_.HostPath(name) + "'";
  }
  // googletest builds a new fixture object for each test, so files written by one test are not
  // shared through this member with another.
  testsupport::TempDir dir_;
};

TEST_F(Playhost3D, Zrc) {
  testsupport::ZRCArchiveDesc desc;
  desc.entries.push_back({"Stored.bin", "stored"});
  testsupport::ZRCEntryDesc packed{"packed.bin", std::string(100, 'p')};
  packed.packed = true;
  desc.entries.push_back(packed);
  testsupport::ZRCEntryDesc link{"link.bin", ""};
  link.link = "Stored.bin";
  // With no data of its own, the link shows size 0 and an offset just past the packed block: 98 +
  // 6 + 28 = 132.
  link.noData = true;
  desc.entries.push_back(link);
  const std::string archive = Write("a.red", testsupport::BuildZRC(desc));
  const ToolRun index = Tool("zrc " + archive);
  EXPECT_EQ(index.status, 0);
  // Keys in lowered order. The table is 12 + (12 + 12 + 2) + (12 + 12 + 2) + (12 + 10 + 12) = 98
  // bytes; then 6 stored bytes, the packed block (16 + 12) and the link's offset at the end.
  const std::string expected =
      "entry link.bin\nkind 1\noffset 132\nsize 0\nlink Stored.bin\n"
      "entry packed.bin\nkind 0\noffset 104\nunpacked 100\npacked 12\nlink \n"
      "entry stored.bin\nkind 1\noffset 98\nsize 6\nlink \n";
  EXPECT_EQ(index.out, expected);
  // Covers two rules at once: the lookup ignores case, and the link is followed to the bytes of
  // Stored.bin. Content is printed raw, with no newline added.
  EXPECT_EQ(Tool("zrc " + archive + " LINK.BIN").out, "stored");
  EXPECT_EQ(Tool("zrc " + archive + " packed.bin").out, std::string(100, 'p'));
  EXPECT_EQ(Tool("zrc " + archive + " missing").status, 1);
  EXPECT_EQ(Tool("zrc " + Write("bad.red", {'Z', 'R', 'C', 0, 3, 0, 0, 0})).status, 1);
}

TEST_F(Playhost3D, Names) {
  // The last path part is repeated as the file name, while the key keeps the path alone. A motion
  // replaces that file name with its own and joins it to the key with a forward slash.
  EXPECT_EQ(Tool("names model 'chara\\hero'").out,
            "file chara\\hero\\hero.pol\nfile chara\\hero\\hero.opr\nkey chara\\hero\n");
  EXPECT_EQ(Tool("names motion 'chara\\hero' walk").out,
            "file chara\\hero\\walk.mot\nfile chara\\hero\\walk.mpr\nkey chara\\hero/walk\n");
  const ToolRun effect = Tool("names effect 'effect\\fire'");
  // Compares only the text before the first "key", so the effect's key is left unchecked here.
  EXPECT_EQ(effect.out.substr(0, effect.out.find("key")),
            "file effect\\fire\\fire.3de\nfile effect\\fire\\fire.wav\n");
  EXPECT_EQ(Tool("names texture x").status, 1);
}

TEST_F(Playhost3D, Prp) {
  // One value of each kind. The parentheses leave no trace in the output: the three values of B
  // are printed flat after its define line.
  const std::string good = "A = 1\nB = (1.5, foo, \"bar\")\n";
  const ToolRun run = Tool("prp " + Write("good.opr", {good.begin(), good.end()}));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "define A\ninteger 1\ndefine B\nreal 1.5\nidentifier foo\nstring bar\n");
  const std::string bad = "A = 1 B = ()";
  const ToolRun refused = Tool("prp " + Write("bad.opr", {bad.begin(), bad.end()}));
  EXPECT_EQ(refused.status, 1);
  // Output made before the failure stays: A is printed in full, then the empty list reports an
  // error from the value and another from the definition around it. B never gets a define line.
  EXPECT_EQ(refused.out,
            "define A\ninteger 1\nerror 値リスト内のPRP値の取得に失敗しました\n"
            "error PRP定義データ取得に失敗しました\n");
}

TEST_F(Playhost3D, LitpAndMath) {
  std::vector<float> values(41, 0.0f);
  values[0] = 0.1f;
  // Non-zero values at both ends would expose a list that is shifted or cut short.
  values[40] = -2.5f;
  const ToolRun run = Tool("litp " + Write("l.litp", testsupport::BuildLITP(values)));
  EXPECT_EQ(run.status, 0);
  // Nine significant digits are enough to tell any two floats apart, which is why 0.1f shows its
  // rounding.
  std::string expected = "value 0.100000001\n";
  for (int i = 1; i < 40; ++i) expected += "value 0\n";
  expected += "value -2.5\n";
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(Tool("litp " + Write("v1.litp", testsupport::BuildLITP(values, 1))).status, 1);

  EXPECT_EQ(Tool("math normalize 3 0 4").out, "x 0.600000024\ny 0\nz 0.800000012\n");
  // Arguments are red, green, blue, alpha, but alpha leads in the result. Green is 0.5 * 255 =
  // 127.5, cut down to 127 (7F) and not rounded up to 80.
  EXPECT_EQ(Tool("math argb 1 0.5 0 1").out, "argb 0xFFFF7F00\n");
  // Equal rotations have a zero angle between them, where the usual sine formula would divide by
  // zero.
  EXPECT_EQ(Tool("math slerp 0 0 0 1 0 0 0 1 0.5").out, "x 0\ny 0\nz 0\nw 1\n");
  // The second row is all zero, so the matrix has no inverse; the tool has to report this through
  // its finite line.
  const ToolRun inverse = Tool("math inverse 1 0 0 0 0 0 0 0 0 0 1 0 0 0 0 1");
  EXPECT_NE(inverse.out.find("finite 0\n"), std::string::npos);
  // Looking along +Z with Y up leaves the axes unturned, so only the last row differs from
  // identity: the eye at z -5 becomes an offset of 5. The text comparison also fixes the sign of
  // each zero.
  EXPECT_EQ(Tool("math lookat 0 0 -5 0 0 0 0 1 0").out,
            "m 1\nm 0\nm 0\nm 0\nm 0\nm 1\nm 0\nm 0\nm 0\nm 0\nm 1\nm 0\nm -0\nm -0\nm 5\nm 1\n");
  EXPECT_EQ(Tool("math normalize 1 x 2").status, 1);
}

// A two-bone motion: the root moves 10 file units along X over one frame, the arm sits 10 above.
TEST_F(Playhost3D, MotSamplesTracksAndMatrices) {
  testsupport::MotDesc desc;
  desc.frameCount = 2;
  testsupport::MotKeyDesc still, moved, up;
  moved.translation[0] = 10;
  up.translation[1] = 10;
  // The arm's parent value 1 matches the root's number 1, not the root's position 0 in this list.
  desc.tracks = {{"root", 1, -1, {still, moved}}, {"arm", 2, 1, {up, up}}};
  const std::string mot = Write("a.mot", testsupport::BuildMOT(desc));
  const ToolRun run = Tool("mot " + mot + " 0.5");
  EXPECT_EQ(run.status, 0);
  // Halfway: the root at 0.127 world units; the arm's world row adds its own 0.254 above.
  EXPECT_NE(run.out.find("track root\nparent -1\nqx 0\nqy 0\nqz 0\nqw 1\ntx 0.127000004\n"),
            std::string::npos)
      << run.out;
  // This is the last row of the arm's matrix: x comes from the root, 5 file units * 0.0254 =
  // 0.127, and y from the arm's own 10 units, 0.254.
  EXPECT_NE(run.out.find("m 0.127000004\nm 0.254000008\nm 0\nm 1\n"), std::string::npos)
      << run.out;
  // Blended with itself at another frame, rate 1: the other frame's root.
  const ToolRun blend = Tool("mot " + mot + " 0 " + mot + " 1 1");
  EXPECT_EQ(blend.status, 0);
  EXPECT_NE(blend.out.find("m 0.254000008\nm 0\nm 0\nm 1\n"), std::string::npos) << blend.out;
  EXPECT_EQ(Tool("mot " + Write("bad.mot", {'M', 'O', 'T'}) + " 0").status, 1);
}

TEST_F(Playhost3D, MprEvaluatesEachTrack) {
  // The alpha keys are deliberately listed with frame 10 before frame 0; at frame 10 the result
  // must still be 0.5.
  const std::string text =
      "ObjectMulAlpha = (10, 0.5)\nObjectMulAlpha = (0, 1)\nMesh = \"body\"\n"
      "MeshTextureAnime = (0, 0)\nMeshTextureAnime = (10, 3)\n";
  const std::string mpr = Write("a.mpr", std::vector<uint8_t>(text.begin(), text.end()));
  const ToolRun run = Tool("mpr " + mpr + " 10");
  EXPECT_EQ(run.status, 0);
  // The text sets no diffuse or ambient track, so those two lines show the defaults.
  EXPECT_EQ(run.out,
            "objectdiffuse 1 1 1 1\nobjectambient 0 0 0 0\nobjectalpha 0.5\nmesh body\n"
            "texture 3\n");
  const std::string bad = "Foo = 1";
  const ToolRun refused =
      Tool("mpr " + Write("b.mpr", std::vector<uint8_t>(bad.begin(), bad.end())) + " 0");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.out.find("error MPRデータに解析できない定義名【 Foo 】が現れました"),
            std::string::npos)
      << refused.out;
}

TEST_F(Playhost3D, StateAdvancesAndSaves) {
  // Three frames on from 19 is 22, two past the loop end at 20, so the frame lands two past the
  // loop begin, at 12.
  const ToolRun run = Tool("state 2 19 0 30 10 20 1000 3");
  EXPECT_EQ(run.status, 0);
  // The saved bytes hold the mode as a 32-bit integer and then five floats in the printed order,
  // little-endian: 00004041 is 12.0f. They carry the advanced frame, not the starting 19.
  EXPECT_EQ(run.out,
            "mode 2\nframe 12\nbegin 0\nend 30\nloopbegin 10\nloopend 20\n"
            "saved 0200000000004041000000000000f041000020410000a041\n");
}

TEST_F(Playhost3D, BonWritesBackWhatItRead) {
  testsupport::BonDesc desc;
  desc.bones.resize(2);
  desc.bones[1].dynamic = 1;
  testsupport::BonShapeDesc shape;
  shape.bone = 1;
  shape.indices = {4};
  desc.shapes = {shape};
  const std::vector<uint8_t> bytes = testsupport::BuildBON(desc);
  const ToolRun run = Tool("bon " + Write("a.bone", bytes));
  EXPECT_EQ(run.status, 0);
  std::string hex;
  // Two hex digits and the terminating NUL; a smaller buffer would make snprintf drop a digit.
  char two[3];
  for (uint8_t b : bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  // The dump must equal the input byte for byte, so a field lost or reordered between reading and
  // writing shows up here.
  EXPECT_EQ(run.out, "bones 2\nshapes 1\ndynamic 1\nbon " + hex + "\n");
  std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 2);
  EXPECT_EQ(Tool("bon " + Write("cut.bone", cut)).status, 1);
}

// A parent listed after its child, a sibling root's child and a turned root: the evaluation
// order puts bone 1 first; the world rows are hand-worked.
TEST_F(Playhost3D, SkeletonPrintsOrderAndWorldMatrices) {
  // The first argument lists each bone's parent; then comes one pose per bone, a quaternion as x,
  // y, z, w followed by the translation.
  const ToolRun run = Tool(
      "skeleton 1,-1,1 0,0,0,1,2,0,0 0,0,0.70710678,0.70710678,1,0,0 0,0,0,1,0,3,0");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out.rfind("bones 3\norder 1\norder 0\norder 2\nbone 0\nparent 1\n", 0), 0u)
      << run.out;
  std::vector<float> m;
  // Searching with the leading newline matches only lines that begin with m; adding 3 skips the
  // newline, the letter and the space to reach the number.
  for (size_t at = run.out.find("\nm "); at != std::string::npos;
       at = run.out.find("\nm ", at + 1)) {
    m.push_back(std::strtof(run.out.c_str() + at + 3, nullptr));
  }
  // Three bones of 16 values. This has to stop the test on a mismatch, because the loop below
  // indexes m without checking.
  ASSERT_EQ(m.size(), 48u);
  // Every bone carries the root's quarter turn about Z (x to y, y to -x); bone 0 sits at
  // (2, 0, 0) turned onto (0, 2, 0) past the root's (1, 0, 0), bone 2's (0, 3, 0) onto (-3, 0, 0).
  const float rows[3][3] = {{1, 2, 0}, {1, 0, 0}, {-2, 0, 0}};
  for (size_t b = 0; b < 3; ++b) {
    // Translation sits in the last row. For bone 2, the turned offset (-3, 0, 0) plus the root's
    // (1, 0, 0) gives (-2, 0, 0).
    const float expected[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0,
                                rows[b][0], rows[b][1], rows[b][2], 1};
    for (size_t i = 0; i < 16; ++i) EXPECT_NEAR(m[16 * b + i], expected[i], 1e-6f) << b << " " << i;
  }
  // Each bone names the other as parent, so there is no root from which an order could start.
  const ToolRun cycle = Tool("skeleton 1,0");
  EXPECT_EQ(cycle.status, 1);
  EXPECT_EQ(cycle.out, "error refused\n");
  EXPECT_EQ(Tool("skeleton -1,0 0,0,0,1,0,0,0").status, 1);  // one pose for two bones
  EXPECT_EQ(Tool("skeleton -1,,0").status, 1);
  // Without poses every bone is at the identity.
  const ToolRun still = Tool("skeleton -1");
  EXPECT_EQ(still.out,
            "bones 1\norder 0\nbone 0\nparent -1\nm 1\nm 0\nm 0\nm 0\nm 0\nm 1\nm 0\nm 0\n"
            "m 0\nm 0\nm 1\nm 0\nm 0\nm 0\nm 0\nm 1\n");
}

}  // namespace

namespace {

// An instance record of a billboard laid down field by field: two corners, one texture
// coordinate, a switch list of two, a motion name, no light parameters.
std::vector<uint8_t> BillboardRecord() {
  // The record has no field tags, so the order and width of these writes are the format: one
  // changed write shifts everything after it. Lists carry their count first, as with the 2 before
  // the two corner triples.
  testsupport::LeBytes b;
  b.I32(3).Text("tree\\oak").F32(1).F32(2).F32(3).F32(1).F32(0).F32(0);
  b.F32(90).F32(0).F32(0).F32(2).F32(2).F32(2);
  b.I32(2).F32(-1).F32(1).F32(0).F32(1).F32(1).F32(0);
  b.I32(1).F32(0.5f).F32(1);
  for (int i = 0; i < 12; ++i) b.F32(i < 4 ? 1.0f : 0.0f);
  b.F32(0).F32(0.5f).F32(0).U8(1).U8(0).U8(0).U8(1);
  b.I32(2).I32(1).I32(0).U8(1).F32(0);
  // Mode, frame, begin, end, loop begin and loop end, in the same order as the saved bytes of the
  // state test.
  b.I32(2).F32(1.5f).F32(0).F32(3).F32(0).F32(3);
  b.I32(0).F32(0).F32(0).F32(0).F32(0).F32(0);
  b.Text("sway").Text("").U8(0).U8(0).F32(0);
  b.I32(0).F32(30).I32(3).U8(0).F32(0.1f).F32(0.5f).U8(1).U8(0);
  return b.bytes;
}

TEST_F(Playhost3D, InstanceRecordAndListBlock) {
  const std::vector<uint8_t> record = BillboardRecord();
  const ToolRun one = Tool("instance " + Write("one.rec", record));
  EXPECT_EQ(one.status, 0);
  // Each line is looked up on its own, so neither the order of the lines nor any other output is
  // checked.
  for (const char* line : {"type 3\n", "data tree\\oak\n", "rotation 90 0 0\n", "corners 2\n",
                           "corner -1 1 0\n", "texcoords 1\n", "texcoord 0.5 1\n",
                           "switchlist 2 1 0\n", "motionstate 2 1.5 0 3 0 3\n", "motion sway\n",
                           "billboardframes 3\n", "lightparam none\n", "useworker 1\n"}) {
    EXPECT_NE(one.out.find(line), std::string::npos) << line;
  }
  // A block of (record, empty slot), then use worker.
  testsupport::LeBytes block;
  // The slot count comes first, then a presence byte for each slot: 1 is followed by a record, 0
  // stands alone. The last byte is the use-worker flag.
  block.I32(2).U8(1).Raw(record).U8(0).U8(1);
  const ToolRun list = Tool("instance " + Write("list.blk", block.bytes) + " --list");
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out.rfind("slots 2\nslot 0\ntype 3\n", 0), 0u);
  EXPECT_NE(list.out.find("slot 1 empty\nuseworker 1\n"), std::string::npos);
  // Refused: a cut record, a slot count beyond the bytes.
  const std::vector<uint8_t> cut(record.begin(), record.end() - 1);
  EXPECT_EQ(Tool("instance " + Write("cut.rec", cut)).out, "refused\n");
  testsupport::LeBytes lying;
  // Claims 1000 slots with only two bytes behind the count.
  lying.I32(1000).U8(0).U8(1);
  const ToolRun refused = Tool("instance " + Write("lying.blk", lying.bytes) + " --list");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "refused\n");
}

}  // namespace
