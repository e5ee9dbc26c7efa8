// playhost-3d 3de: the effect's fields, key lists, frame ranges, texture table and error-log texts
// for one fixture, and the saved text with --save.
#include <gtest/gtest.h>

#include <cstdio>

#include "foundation/engine_text.h"
#include "tests/support/png_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_run.h"

namespace {

using testsupport::ToolRun;

// Runs the command-line tool on effect files in a temporary folder and compares its exit status
// and whole output with literals, so a new field or another number format changes the expected
// text too. Effect sources and saved text are in the engine's encoding, hence TextFromUtf8, while
// the printed report is compared with the literals as they stand. Both tests overwrite one effect
// file between runs, so the order of their steps matters.
ToolRun Tool(const std::string& arguments) {
  return testsupport::RunTool(PLAYHOST_3D_TOOL, arguments);
}

// Mixes given, omitted and unknown values. A key without an interpolation word prints 1 in the
// position list, なし prints 0 and 球面線形 prints 2. The fade-in of 1000 ms becomes 30 frames, and the
// range ends at 30, the last position key 10 plus the 20 child frames. The direction type 斜め is
// not a known word: it leaves type 0 and logs an error.
const char* const kFixture =
    "ループ開始フレーム = 5\n"
    "オブジェクト \"炎\" = {\n"
    "  種類 = ポリゴンオブジェクト\n"
    "  位置リスト = { 0, 1, 2, 3 }, { 10, 4, 5, 6, なし, 1.5, 90 }\n"
    "  サイズリスト = { 0, 2, 球面線形 }\n"
    "  回転リスト = { 0, 10, 20, 30, 線形 }\n"
    "  乗算カラーリスト = { 3, 0.5, 0.25, 1, なし }\n"
    "  開始サイズ = 1.5, 0.5\n"
    "  テクスチャ = \"fire\"\n"
    "  個数 = 4\n"
    "  子フレーム = 20\n"
    "  姿勢タイプ = 1\n"
    "  方向タイプ = 斜め\n"
    "  アルファフェードイン時間 = 1000\n"
    "}\n";

TEST(Playhost3DEffect, PrintsTheEffectAndSavesIt) {
  testsupport::TempDir dir;
  dir.WriteFile("fire/fire.3de", common::TextFromUtf8(kFixture));
  testsupport::PngDesc png;
  png.width = png.height = 1;
  png.rows = {0, 0, 0};
  const std::vector<uint8_t> picture = testsupport::PngFile(png);
  dir.WriteFile("fire/fire_01.png", std::string(picture.begin(), picture.end()));
  // Three letters are no picture, yet fire_02 enters the texture table. The table ends at the
  // first gap: fire_03 is absent, so fire_04 is not listed.
  dir.WriteFile("fire/fire_02.tga", "tga");
  dir.WriteFile("fire/fire_04.png", "not reached");
  // The quotes keep the path one argument even if the temporary folder's name has a space.
  const std::string file = "'" + dir.HostPath("fire/fire.3de") + "'";

  const ToolRun run = Tool("3de " + file);
  // The unknown direction type is reported but does not fail the load, so the status stays 0.
  EXPECT_EQ(run.status, 0);
  const std::string expected =
      "loaded 1\nloopframes 5 -1\nframerange 0 30\n"
      "emitter 炎\nframerange 0 30\nkind 1\nmovetype 0\nspawnpostype 0\nspawndistance 0\n"
      "count 4\nlife 20\nstartsize 1.5 0.5\nendsize 1 0\nstartxsize 1 0\nendxsize 1 0\n"
      "startysize 1 0\nendysize 1 0\noffsetx 0 0\noffsety 0 0\noffsetz 0 0\n"
      "directiontype 0\ndirection 0 0 0\ndirectionangle 0\nposturetype 2\ntargetname \n"
      "linktype 0\nspeed 0 0\nacceleration 0 0\nmovedistance 0 0\nmovecurve 1 0\nfreefall 0\n"
      "mass 0\nairresistance 0\nstartxangle 0 0\nendxangle 0 0\nstartyangle 0 0\n"
      "endyangle 0 0\nstartzangle 0 0\nendzangle 0 0\nfadein 30 0\nfadeout 0 0\n"
      "blendtype 1\ntextureanimeframes 1\npolygon \n"
      "position 0 1 1 2 3 0 0\nposition 10 0 4 5 6 1.5 90\nsize 0 2 2\n"
      "rotation 0 1 10 20 30\nmulcolor 3 0 0.5 0.25 1 1\n"
      "softfogedge 1\nrandomseed 0\ndamage 0 0\nframereference 0 0\n"
      "xrevolutionangle 0 0\nxrevolutiondistance 0 0\nyrevolutionangle 0 0\n"
      "yrevolutiondistance 0 0\nzrevolutionangle 0 0\nzrevolutiondistance 0 0\n"
      "texture 0 fire\ntexture 1 fire_01\ntexture 2 fire_02\n"
      "error 解釈不能な方向タイプ【 斜め 】です\n";
  EXPECT_EQ(run.out, expected);

  // The saved text loads back and prints the same.
  const ToolRun saved = Tool("3de " + file + " --save");
  EXPECT_EQ(saved.status, 0);
  const std::string head = common::TextFromUtf8(
      "\tループ開始フレーム = 5\r\n\r\nオブジェクト \"炎\" = {\r\n\t種類 =\r\n\t\tポリゴンオブジェクト"
      "\r\n\r\n");
  // Compares the opening bytes, with their tabs and CRLF line ends; the reload below covers the
  // rest.
  EXPECT_EQ(saved.out.substr(0, head.size()), head);
  dir.WriteFile("fire/fire.3de", saved.out);
  const ToolRun again = Tool("3de " + file);
  // The expected text is cut before its error line: the unknown word was not kept on loading, so
  // the saved text has nothing to complain about.
  EXPECT_EQ(again.out, expected.substr(0, expected.find("error ")));
  // Saving the reloaded effect gives the same bytes again.
  EXPECT_EQ(Tool("3de " + file + " --save").out, saved.out);

  // A text that does not load: its messages and status 1; nothing saved.
  dir.WriteFile("fire/fire.3de", common::TextFromUtf8("オブジェクト \"x\" = { 色 = 1 }"));
  const ToolRun bad = Tool("3de " + file);
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out,
            "loaded 0\nloopframes -1 -1\nframerange 0 0\n"
            "error 解析不能なオブジェクトトークン【 色 】が現れました\n"
            "error オブジェクトの読み込みに失敗しました\n");
  const ToolRun refused = Tool("3de " + file + " --save");
  EXPECT_EQ(refused.status, 1);
  // Even the error messages stay out of the output here, so it can't be mistaken for a saved
  // effect.
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(Tool("3de").status, 1);
}

// Two particles flying along +X at speed 10 (0.3 a frame: the flight time is frames x 30 x
// 0.001), spawned at frames 0 and 10 and living 20 frames; the sound beside the effect starts at
// the first frame and whenever the frame goes back (5 x 1000 / 30 = 166 ms).
TEST(Playhost3DEffect, ParticlesPrintsTheClosedFormStates) {
  testsupport::TempDir dir;
  // Both position keys sit at the origin, so movement comes from the speed alone and the keys just
  // spread the spawns over frames 0 to 10.
  dir.WriteFile("fly/fly.3de", common::TextFromUtf8(
                                   "オブジェクト \"fly\" = { 種類 = カメラ振動 個数 = 2 子フレーム = 20 "
                                   "方向タイプ = 指定方向 方向 = 1, 0, 0 速度 = 10 "
                                   "開始サイズ = 2 終了サイズ = 4 "
                                   "位置リスト = { 0, 0, 0, 0 }, { 10, 0, 0, 0 } }"));
  // Four bytes are enough for the sound lines to appear.
  dir.WriteFile("fly/fly.wav", "RIFF");
  const std::string file = "'" + dir.HostPath("fly/fly.3de") + "'";
  // The first 5 prints no frame block; the five numbers after it are the frames, and the last goes
  // back from 25 to 5 to restart the sound.
  const ToolRun run = Tool("particles " + file + " 5 0 5 10 25 5");
  EXPECT_EQ(run.status, 0) << run.out;
  // A particle's place follows from its age, even outside its life: at frame 0 the second has age
  // -10 and prints x = -3, marked dead. At frame 25 its age is 15, so x = 4.5 and its size is 2 +
  // 2 x 15 / 20 = 3.5. Dead particles print their position without size or colour.
  EXPECT_EQ(run.out,
            "frame 0\n"
            "sound 0\n"
            "particle 0 0 alive 0 0 0 2 2 0 0 0 1 1 1 1 1\n"
            "particle 1 0 dead -3 0 0\n"
            "frame 5\n"
            "particle 0 0 alive 1.5 0 0 2.5 2.5 0 0 0 1 1 1 1 1\n"
            "particle 1 0 dead -1.5 0 0\n"
            "frame 10\n"
            "particle 0 0 alive 3 0 0 3 3 0 0 0 1 1 1 1 1\n"
            "particle 1 0 alive 0 0 0 2 2 0 0 0 1 1 1 1 1\n"
            "frame 25\n"
            "particle 0 0 dead 7.50000048 0 0\n"  // 25 x 30 x 0.001 x 10 in floats
            "particle 1 0 alive 4.5 0 0 3.5 3.5 0 0 0 1 1 1 1 1\n"
            "frame 5\n"
            "sound 166\n"
            "particle 0 0 alive 1.5 0 0 2.5 2.5 0 0 0 1 1 1 1 1\n"
            "particle 1 0 dead -1.5 0 0\n");
  // A frame that is not a number gives status 2, apart from the 1 of an effect that does not load.
  // This runs before the file is overwritten, so the argument is the sole cause.
  EXPECT_EQ(Tool("particles " + file + " 5 x").status, 2);
  dir.WriteFile("fly/fly.3de", common::TextFromUtf8("オブジェクト \"x\" = { 色 = 1 }"));
  EXPECT_EQ(Tool("particles " + file + " 5 0").status, 1);
}

}  // namespace
