// PartsEngine functions 531 to 546 called from scripts: construction steps exchanged through
// script arrays (short arrays refused), the construction sprite's area and build, the 3D layer
// without a 3D engine, a movie sprite that never played, and the hit test of a part.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "foundation/surface.h"
#include "media/movie/vidra_player.h"
#include "media/sound/classic_stage_sound.h"
#include "parts/api/tests/parts_api_script_cases.h"
#include "parts/core/construction_process.h"
#include "parts/core/construction_sprite.h"
#include "parts/core/detection_sprite.h"
#include "parts/core/ll_parts.h"
#include "parts/core/movie_sprite.h"
#include "parts/core/part_sound.h"
#include "parts/core/projection.h"
#include "parts/core/sprite.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_parts_view.h"
#include "parts/gui/gui_scene.h"
#include "tests/support/layer3d_seam.h"
#include "tests/support/luma_step_movie.h"
#include "tests/support/parts_harness.h"
#include "tests/support/scoped_env.h"
#include "tests/support/sound_engine_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_writer.h"

namespace {

using partsapitest::PartsOf;
using partsapitest::RunScriptCases;
using partsapitest::ScriptCase;
using partsengine::CConstructionSprite;
using partsengine::CLLParts;
using testsupport::PartsArg;
using testsupport::PartsHarness;
using testsupport::PartsPicture;
using testsupport::PartsScript;

// The 32 integers of a step for part 7, state 1: command 3 (fill), then 2..31 as i * 10.
std::vector<int32_t> StepInts(int32_t part, int32_t state) {
  // The first three entries address the step: part, state and command. From entry 3 on each value
  // is its own index times 10, so a value that reads back in the wrong place names the entry it
  // came from: entry 12 holds 120.
  std::vector<int32_t> ints = {part, state, 3};
  for (int32_t i = 3; i < 32; ++i) ints.push_back(i * 10);
  return ints;
}

// The script machine hands out a float array as raw 32-bit words, so the bits are copied into a
// float rather than converted. The word for 1.5 is 0x3FC00000; a plain cast would turn it into
// 1069547520.0.
std::vector<float> FloatArrayOf(PartsHarness& h, const std::string& name) {
  std::vector<float> out;
  for (int32_t word : h.vm().IntArray(name)) {
    float f;
    std::memcpy(&f, &word, 4);
    out.push_back(f);
  }
  return out;
}

// Runs the cases with one 2 x 2 picture registered as "pic", the name that the round trip case
// below passes as its second string.
void RunStepCases(const std::vector<ScriptCase>& cases) {
  RunScriptCases(cases, [](PartsHarness& h) {
    return h.world().StartCG({{"pic", PartsPicture::Pattern(2, 2)}});
  });
}

// Each entry is a title, an optional setup that works on the harness directly, a function that
// writes the script, and the checks made after it ran. Results reach the checks through script
// globals: Store keeps a call's return value under a name, while arrays and cells are passed to
// the call and read back.
TEST(PartsEngineConstructionFunctions, StepsLayersMoviesAndHits) {
  RunStepCases({
      {"part 0 and states -1 and 4 give the neutral results and make nothing",
       {},
       [](PartsScript& s) {
         // The step array carries its own address, here part 5 and state 4, so 536 has to refuse
         // it by what the array holds rather than by an argument.
         s.IntGlobal("x")
             .IntArrayGlobal("ints", StepInts(5, 4))
             .FloatArrayGlobal("floats", {1.0f, 2.0f})
             .StringArrayGlobal("strings", {"a", "b"});
         // The calls mix two kinds of bad address: part 0 with a state that is accepted elsewhere,
         // and part 5 with a state just outside the range, -1 or 4. The last call, function 3,
         // asks whether any of them brought part 5 into being.
         s.Store("clear", 531, {0, 1})
             .Store("build", 532, {5, 4})
             .Store("area", 533, {5, 1, 1, 1, 1, -1})
             .Call(534, {5, PartsArg::Cell("x"), PartsArg::Cell("x"), PartsArg::Cell("x"),
                         PartsArg::Cell("x"), 4})
             .Store("count", 535, {0, 1})
             .Call(536,
                   {PartsArg::Array("ints"), PartsArg::Array("floats"), PartsArg::Array("strings")})
             .Store("layer", 538, {5, 4})
             .Store("engine", 539, {0, 1})
             .Store("release", 540, {5, -1})
             .Store("play", 541, {5, PartsArg::Text("m.mpg"), 0, 0, 0, 0, 0, 4})
             .Store("stop", 542, {5, 4})
             .Store("restart", 543, {0, 1})
             .Store("end", 544, {5, -1})
             .Call(545, {5, 4})
             .Store("hit", 546, {5, 0, 0, 4})
             .Store("exists", 3, {5});
       },
       [](PartsHarness& h) {
         for (const char* g : {"clear", "build", "area", "count", "layer", "engine", "release",
                               "play", "stop", "restart", "end", "hit", "exists"}) {
           EXPECT_EQ(h.vm().Int(g), 0) << g;
         }
         // 534 reports through its cells, not through a result, so an untouched cell is the sign
         // of its refusal. Nothing in the script assigns x, so -99 is what it started with; an
         // area of zeros written by mistake would show.
         EXPECT_EQ(h.vm().Int("x"), -99);
         // FindComponent only looks a part up. GetComponent would make the part and spoil the
         // check.
         EXPECT_EQ(h.engine().GetMainScene().FindComponent(5), nullptr);
       }},
      {"536 then 537 gives the step back; an index at the count writes nothing",
       {},
       [](PartsScript& s) {
         // The first three entries are input to 537: part, state and the index of the step wanted.
         // The index is one entry more than 536 takes, hence 33 entries instead of 32. The rest
         // start at -1 so that whatever 537 writes can be told apart.
         std::vector<int32_t> out = {7, 1, 0};
         out.resize(33, -1);
         // Index 1 is the first one out of range once a single step is stored, so this catches a
         // bounds check that is off by one.
         std::vector<int32_t> past = {7, 1, 1};
         past.resize(33, -1);
         s.IntArrayGlobal("ints", StepInts(7, 1))
             .FloatArrayGlobal("floats", {1.5f, 2.5f})
             .StringArrayGlobal("strings", {"text", "pic"})
             .IntArrayGlobal("out", out)
             .FloatArrayGlobal("outF", {-1.0f, -1.0f})
             .StringArrayGlobal("outS", {"x", "y"})
             .IntArrayGlobal("past", past)
             .FloatArrayGlobal("pastF", {-1.0f, -1.0f})
             .StringArrayGlobal("pastS", {"x", "y"});
         s.Call(536,
                {PartsArg::Array("ints"), PartsArg::Array("floats"), PartsArg::Array("strings")})
             .Store("count", 535, {7, 1})
             .Call(537, {PartsArg::Array("out"), PartsArg::Array("outF"), PartsArg::Array("outS")})
             .Call(537,
                   {PartsArg::Array("past"), PartsArg::Array("pastF"), PartsArg::Array("pastS")});
       },
       [](PartsHarness& h) {
         EXPECT_EQ(h.vm().Int("count"), 1);
         // ints 3..23 are the step's 21 integers (ints 2..22 given), 24 and 25 the font's type
         // and size, 26..31 its colours clamped to 0..255, 32 the flag.
         std::vector<int32_t> want = {7, 1, 0, 3};
         // The index pushes each value one entry further than where it was given: the 30 given at
         // entry 3 comes back at entry 4, and the 240 given at entry 24 comes back at entry 25.
         for (int32_t i = 3; i <= 24; ++i) want.push_back(i * 10);
         // The six colour values were given as 250 to 300. The first passes unchanged and the
         // other five come back as 255.
         for (int32_t i = 25; i <= 30; ++i) want.push_back(std::min(i * 10, 255));
         // The last integer was given as 310 and comes back as 1, so the flag does not keep the
         // number it was set with.
         want.push_back(1);
         EXPECT_EQ(h.vm().IntArray("out"), want);
         EXPECT_EQ(FloatArrayOf(h, "outF"), std::vector<float>({1.5f, 2.5f}));
         EXPECT_EQ(h.vm().StringArray("outS"), std::vector<std::string>({"text", "pic"}));
         std::vector<int32_t> untouched = {7, 1, 1};
         untouched.resize(33, -1);
         EXPECT_EQ(h.vm().IntArray("past"), untouched);
         EXPECT_EQ(FloatArrayOf(h, "pastF"), std::vector<float>({-1.0f, -1.0f}));
         EXPECT_EQ(h.vm().StringArray("pastS"), std::vector<std::string>({"x", "y"}));
       }},
      {"arrays too short for the exchange are refused with nothing read or written",
       {},
       [](PartsScript& s) {
         // One entry short of the 32 that 536 needs, the closest length that must be refused.
         std::vector<int32_t> shortInts = StepInts(7, 1);
         shortInts.pop_back();
         // One entry short of the 33 that 537 needs. The other output array, out33, is long
         // enough, so its call has to be refused for the single float in outF.
         std::vector<int32_t> out32 = {7, 1, 0};
         out32.resize(32, -1);
         std::vector<int32_t> out33 = {7, 1, 0};
         out33.resize(33, -1);
         s.IntArrayGlobal("ints", StepInts(7, 1))
             .IntArrayGlobal("shortInts", shortInts)
             .FloatArrayGlobal("floats", {1.0f, 2.0f})
             .FloatArrayGlobal("oneFloat", {1.0f})
             .StringArrayGlobal("strings", {"a", "b"})
             .StringArrayGlobal("oneString", {"a"})
             .IntArrayGlobal("out32", out32)
             .IntArrayGlobal("out33", out33)
             .FloatArrayGlobal("outF", {-1.0f})
             .StringArrayGlobal("outS", {"x", "y"});
         // Each of the first three calls has exactly one short array beside two of full length, so
         // each length check is tested by itself. The count is taken before the good call, which
         // then stores a step so that index 0 exists and the two 537 calls can fail only on
         // length.
         s.Call(536, {PartsArg::Array("shortInts"), PartsArg::Array("floats"),
                      PartsArg::Array("strings")})
             .Call(536, {PartsArg::Array("ints"), PartsArg::Array("oneFloat"),
                         PartsArg::Array("strings")})
             .Call(536, {PartsArg::Array("ints"), PartsArg::Array("floats"),
                         PartsArg::Array("oneString")})
             .Store("none", 535, {7, 1})
             .Call(536,
                   {PartsArg::Array("ints"), PartsArg::Array("floats"), PartsArg::Array("strings")})
             .Store("one", 535, {7, 1})
             .Call(537, {PartsArg::Array("out32"), PartsArg::Array("floats"),
                         PartsArg::Array("strings")})
             .Call(537,
                   {PartsArg::Array("out33"), PartsArg::Array("outF"), PartsArg::Array("outS")});
       },
       [](PartsHarness& h) {
         EXPECT_EQ(h.vm().Int("none"), 0);
         EXPECT_EQ(h.vm().Int("one"), 1);
         std::vector<int32_t> out32 = {7, 1, 0};
         out32.resize(32, -1);
         // The array still holds the request and its -1 filling. A partial copy that stopped at
         // the end of the array would have replaced the -1 entries.
         EXPECT_EQ(h.vm().IntArray("out32"), out32);
         std::vector<int32_t> out33 = {7, 1, 0};
         out33.resize(33, -1);
         EXPECT_EQ(h.vm().IntArray("out33"), out33);
         EXPECT_EQ(h.vm().StringArray("outS"), std::vector<std::string>({"x", "y"}));
       }},
      {"531 clears the steps; 533 ignores a negative value; 532 builds the steps",
       {},
       [](PartsScript& s) {
         // Entries 12 and 13 are the step's width and height; everything else stays 0.
         std::vector<int32_t> create = {7, 1, 0};  // a 6 x 4 surface
         create.resize(32, 0);
         create[12] = 6;
         create[13] = 4;
         s.IntArrayGlobal("create", create)
             .IntArrayGlobal("ints", StepInts(7, 2))
             .FloatArrayGlobal("floats", {0.0f, 0.0f})
             .StringArrayGlobal("strings", {"", ""})
             .IntGlobal("x")
             .IntGlobal("y")
             .IntGlobal("w")
             .IntGlobal("h");
         // The step that gets cleared belongs to state 2, while the area and the build use state
         // 1, so the two halves of this case do not disturb each other.
         s.Call(536,
                {PartsArg::Array("ints"), PartsArg::Array("floats"), PartsArg::Array("strings")})
             .Store("clear", 531, {7, 2})
             .Store("cleared", 535, {7, 2})
             .Store("set", 533, {7, 1, 2, 3, 4, 1})
             .Store("negative", 533, {7, 1, 2, 3, -4, 1})
             .Call(534, {7, PartsArg::Cell("x"), PartsArg::Cell("y"), PartsArg::Cell("w"),
                         PartsArg::Cell("h"), 1})
             .Call(536, {PartsArg::Array("create"), PartsArg::Array("floats"),
                         PartsArg::Array("strings")})
             .Store("build", 532, {7, 1});
       },
       [](PartsHarness& h) {
         EXPECT_EQ(h.vm().Int("clear"), 1);
         EXPECT_EQ(h.vm().Int("cleared"), 0);
         EXPECT_EQ(h.vm().Int("set"), 1);
         // The call with height -4 returns 1 just like the good one, so its result does not reveal
         // that the value was ignored. Only the area read back through 534 does: the height is
         // still 4.
         EXPECT_EQ(h.vm().Int("negative"), 1);
         EXPECT_EQ(std::vector<int32_t>(
                       {h.vm().Int("x"), h.vm().Int("y"), h.vm().Int("w"), h.vm().Int("h")}),
                   std::vector<int32_t>({1, 2, 3, 4}));
         EXPECT_EQ(h.vm().Int("build"), 1);
         // A result of 1 from 532 is not enough; the sprite must also hold the surface that the
         // create step asked for.
         auto* sprite = PartsOf(h, 7)->GetSpriteAs<CConstructionSprite>(1);
         EXPECT_TRUE(sprite->holder().GetSurface() != nullptr);
       }},
      {"a movie sprite that never played has ended, has nothing to restart, stops",
       {},
       [](PartsScript& s) {
         s.Store("end", 544, {7, 1}).Store("restart", 543, {7, 1}).Store("stop", 542, {7, 1});
       },
       [](PartsHarness& h) {
         EXPECT_EQ(h.vm().Int("end"), 1);
         EXPECT_EQ(h.vm().Int("restart"), 0);
         EXPECT_EQ(h.vm().Int("stop"), 1);
         // No setup made the part and no movie was played, yet state 1 now has a movie sprite:
         // these calls make what they need when the address is valid, unlike the refused ones in
         // the first case.
         EXPECT_EQ(PartsOf(h, 7)->GetSprite(1)->GetType(), uint32_t(partsengine::kSpriteMovie));
       }},
      {"546 hits inside a rectangle detection sprite and misses outside",
       [](PartsHarness& h) {
         // With the part at (100, 50) and a 20 x 10 rectangle, the hit area runs from 100 to 120
         // across and from 50 to 60 down. The position is written straight into the model, so the
         // tree is updated before the script asks for hits.
         partsengine::CGUIComponent* c = h.engine().GetMainScene().GetComponent(7);
         c->model().posX = 100;
         c->model().posY = 50;
         PartsOf(h, 7)->GetSpriteAs<partsengine::CRectangleDetectionSprite>(1)->SetRectangle(20,
                                                                                             10);
         c->UpdateTree(0, false,
                       partsengine::CPartsProjection(testsupport::kPartsScreenWidth,
                                                     testsupport::kPartsScreenHeight));
       },
       [](PartsScript& s) {
         // The first point is the middle of the rectangle. The second lies 5 pixels past its right
         // edge at 120, the third 5 pixels above its top edge at 50; each miss is outside on one
         // axis only.
         s.Store("inside", 546, {7, 110, 55, 1})
             .Store("right", 546, {7, 125, 55, 1})
             .Store("above", 546, {7, 110, 45, 1});
       },
       [](PartsHarness& h) {
         EXPECT_EQ(h.vm().Int("inside"), 1);
         EXPECT_EQ(h.vm().Int("right"), 0);
         EXPECT_EQ(h.vm().Int("above"), 0);
       }},
  });
}

// Without a 3D engine the layer's creation fails with its report and the state has no engine.
TEST(PartsEngineConstructionFunctions, LayerWithoutA3DEngineFailsWithItsReport) {
  // Declared before the harness, so it is destroyed after it and stays in force for the harness's
  // whole life.
  testsupport::Scoped3DLayerEngine noEngine;
  testsupport::TempDir dir;
  const std::string debugFile = dir.HostPath("debug.txt");
  testsupport::ScopedEnv env("PLAYHOST_DEBUG_OUTPUT", debugFile.c_str());
  PartsHarness h;
  ASSERT_TRUE(h.world().StartSurfaces());
  ASSERT_TRUE(h.StartEngine());
  PartsScript s;
  // Part 8 never had a layer created, so it shows the plain answer of 539 for a state without an
  // engine: -1, the same as after the failed creation. Part 0 gives 0 instead, as the first case
  // of the table above expects.
  s.Store("create", 538, {7, 1}).Store("engine", 539, {7, 1}).Store("fresh", 539, {8, 1});
  ASSERT_TRUE(h.Run(s));
  EXPECT_EQ(h.vm().Int("create"), 0);
  EXPECT_EQ(h.vm().Int("engine"), -1);
  EXPECT_EQ(h.vm().Int("fresh"), -1);
  std::ifstream in(debugFile, std::ios::binary);
  const std::string report(std::istreambuf_iterator<char>(in), {});
  // Looks for the message inside the file instead of comparing the whole text, so other output in
  // the debug file does not matter.
  EXPECT_NE(report.find("【３Ｄレイヤパーツ】プラグインの作成に失敗しました。"), std::string::npos)
      << report;
}

// A silent movie of the test encoder plays in a part; 544 turns true once its clock has passed
// the movie's length.
TEST(PartsEngineConstructionFunctions, MovieEndsAfterItsLength) {
  constexpr int32_t kFrameMs = 100, kFrames = 4;
  PartsHarness h;
  ASSERT_TRUE(h.world().StartSurfaces());
  ASSERT_TRUE(h.StartEngine());
  const std::vector<uint8_t> bytes =
      testsupport::MakeLumaStepMovie(16, 16, kFrames, kFrameMs).Build();
  h.world().dir().WriteFile("m.vdr", std::string(bytes.begin(), bytes.end()));
  const std::string path = h.world().dir().engine() + "\\m.vdr";
  // The clock is set before the movie starts, because the end of the movie is judged by the time
  // passed since then. Four pictures of 100 ms end at 400 ms, and the jump to 5000 below is well
  // beyond that.
  h.world().host().time = 0;
  {
    // The part is made under a new controller, whose update prepares it for drawing.
    PartsScript s;
    s.Call(14)
        .Store("controller", 4, {0})
        .Store("play", 541, {7, PartsArg::Text(path), 0, 0, 10, 20, 30, 1})
        .Store("playing", 544, {7, 1})
        .Store("missing", 541, {8, PartsArg::Text("none.vdr"), 0, 0, 0, 0, 0, 1});
    ASSERT_TRUE(h.Run(s));
    EXPECT_EQ(h.vm().Int("play"), 1);
    EXPECT_EQ(h.vm().Int("playing"), 0);
    EXPECT_EQ(h.vm().Int("missing"), 0);
  }
  h.world().host().time = 5000;
  {
    PartsScript s;
    // The order matters, as all five calls run at the same clock time. The movie has ended, the
    // restart makes 544 false again although the clock has not moved, which shows that the movie's
    // time starts anew, and the stop makes 544 true without waiting for the length.
    s.Store("ended", 544, {7, 1})
        .Store("restart", 543, {7, 1})
        .Store("again", 544, {7, 1})
        .Store("stop", 542, {7, 1})
        .Store("stopped", 544, {7, 1});
    ASSERT_TRUE(h.Run(s));
    EXPECT_EQ(h.vm().Int("ended"), 1);
    EXPECT_EQ(h.vm().Int("restart"), 1);
    EXPECT_EQ(h.vm().Int("again"), 0);
    EXPECT_EQ(h.vm().Int("stop"), 1);
    EXPECT_EQ(h.vm().Int("stopped"), 1);
  }
}

// A script that runs both time steps every frame, UpdateControllers (12) and then
// UpdateComponents (13), sees the movie part show its current picture frame after frame: the
// second step hands the sprite the surface it showed the frame before, written anew. The screen
// is read back and compared with the picture in the surface the sprite shows.
TEST(PartsEngineConstructionFunctions, AMovieShowsItsCurrentPictureWithBothUpdatesEveryFrame) {
  constexpr int32_t kFrameMs = 100, kFrames = 5, kSide = 32;
  PartsHarness h;
  ASSERT_TRUE(h.world().StartSurfaces());
  ASSERT_TRUE(h.world().StartSprites());
  ASSERT_TRUE(h.StartInput());
  ASSERT_TRUE(h.StartEngine());
  const std::vector<uint8_t> bytes =
      testsupport::MakeLumaStepMovie(kSide, kSide, kFrames, kFrameMs).Build();
  h.world().dir().WriteFile("m.vdr", std::string(bytes.begin(), bytes.end()));
  h.world().host().time = 0;
  {
    PartsScript s;
    s.Store("play", 541,
            {7, PartsArg::Text(h.world().dir().engine() + "\\m.vdr"), 0, 0, 10, 20, 30, 1});
    ASSERT_TRUE(h.Run(s));
    ASSERT_EQ(h.vm().Int("play"), 1);
  }
  auto* movie = PartsOf(h, 7)->GetSpriteAs<partsengine::CMovieSprite>(1);
  ASSERT_NE(movie, nullptr);
  vidra::CVidraPlayer* player = movie->GetPlayer();
  ASSERT_NE(player, nullptr);
  // The decoding thread queues the whole movie (its pictures fit the queue) before the frames
  // run. A frame whose time found nothing decoded yet would make the player jump to the picture
  // after that time, and past the last picture there is none: on a busy machine the last one
  // was never decoded and the wait below never ended.
  player->Update();
  for (;;) {
    if (player->GetQueueForTest().size() >= size_t(kFrames)) break;
    // The queue is read again after the decoder is seen to have stopped, since the last picture
    // may have been queued between the first size check and this one.
    if (!player->IsDecodingForTest()) {
      ASSERT_GE(player->GetQueueForTest().size(), size_t(kFrames)) << "decoding stopped early";
      break;
    }
    std::this_thread::yield();
  }
  PartsScript frame;
  // Function 12 is told that one picture's length, 100 ms, has passed. The same script object is
  // run again for each frame.
  frame.Call(12, {kFrameMs, 0, 0}).Call(13, {0});
  std::vector<int32_t> shownLuma;
  for (int32_t i = 0; i < kFrames; ++i) {
    SCOPED_TRACE(i);
    // The middle of the picture's time, so 50, 150 and so on up to 450. Half a picture of slack on
    // either side keeps rounding from selecting a neighbour.
    const int32_t t = i * kFrameMs + kFrameMs / 2;
    h.world().host().time = uint32_t(t);
    // The picture for the time is there (queued above); Update prunes the ones before it.
    for (;;) {
      player->Update();
      const auto queue = player->GetQueueForTest();
      // The queue is keyed by picture time. For i = 2 the time is 250: the first key must be at
      // most 250 and the last at least 200, so the queue reaches the picture due now and does not
      // begin after it.
      if (!queue.empty() && queue.begin()->first <= t && queue.rbegin()->first >= i * kFrameMs) {
        break;
      }
      std::this_thread::yield();
    }
    ASSERT_TRUE(h.Run(frame));
    ISurface* shown = movie->holder().PeekSurface();
    ASSERT_NE(shown, nullptr);
    const uint8_t* luma = shown->GetPixelAddress(kSide / 2, kSide / 2);
    // The surface keeps brightness in byte 0 at full size and the two colour values in bytes 1 and
    // 2 at half size, so the colour for pixel (16, 16) is read at (8, 8).
    const uint8_t* chroma = shown->GetPixelAddress(kSide / 4, kSide / 4);
    const uint32_t want = testsupport::MovieRgb(luma[0], chroma[1], chroma[2]);
    shownLuma.push_back(luma[0]);
    // The captured frame comes with a reference that the caller must release, so it is adopted
    // here and dropped as soon as the pixel has been read.
    auto screen = common::AdoptRef(h.world().CaptureFrame());
    ASSERT_NE(screen, nullptr);
    const uint8_t* p = screen->GetPixelAddress(kSide / 2, kSide / 2);
    const uint32_t got = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    screen.reset();
    // The channels are compared one by one, because a difference between the packed numbers would
    // weigh red far more than blue. Three levels of tolerance allow for rounding in the colour
    // conversion.
    for (int shift : {0, 8, 16}) {
      EXPECT_NEAR(int((got >> shift) & 255), int((want >> shift) & 255), 3)
          << std::hex << "got " << got << " want " << want;
    }
  }
  // The movie moved on: the pictures compared were not all the same.
  EXPECT_GT(shownLuma.back(), shownLuma.front() + 40);
}

// Steps given through 536 and built by 532 show on the screen as the steps drawn on the CPU: an
// opaque black 6 x 4 surface, filled blue, with a 3 x 2 rectangle at (1, 1) filled orange.
TEST(PartsEngineConstructionFunctions, BuiltStepsReadBackAsTheirCpuDrawing) {
  PartsHarness h;
  ASSERT_TRUE(h.world().StartSurfaces());
  ASSERT_TRUE(h.world().StartSprites());
  ASSERT_TRUE(h.StartEngine());
  // Builds the 32 integers of a step for part 3, state 1. Entries 8 and 9 are the position, 12 and
  // 13 the size, 14 to 16 the colour and 17 its fourth value, always 255 here; entries not named
  // stay 0.
  const auto step = [](int32_t command, int32_t x, int32_t y, int32_t w, int32_t ht, int32_t r,
                       int32_t g, int32_t b) {
    std::vector<int32_t> ints(32, 0);
    ints[0] = 3;  // part
    ints[1] = 1;  // state
    ints[2] = command;
    ints[8] = x;
    ints[9] = y;
    ints[12] = w;
    ints[13] = ht;
    ints[14] = r;
    ints[15] = g;
    ints[16] = b;
    ints[17] = 255;
    return ints;
  };
  PartsScript s;
  s.IntArrayGlobal("create", step(partsengine::kConstructCreateSurface, 0, 0, 6, 4, 0, 0, 0))
      .IntArrayGlobal("blue", step(partsengine::kConstructFill, 0, 0, 6, 4, 0, 0, 255))
      .IntArrayGlobal("orange", step(partsengine::kConstructFill, 1, 1, 3, 2, 200, 100, 50))
      .FloatArrayGlobal("floats", {0.0f, 0.0f})
      .StringArrayGlobal("strings", {"", ""});
  // Steps are drawn in the order they are added: the surface must exist before it is filled, and
  // the orange rectangle must follow the blue fill or it would be covered.
  for (const char* ints : {"create", "blue", "orange"}) {
    s.Call(536, {PartsArg::Array(ints), PartsArg::Array("floats"), PartsArg::Array("strings")});
  }
  s.Store("count", 535, {3, 1}).Store("build", 532, {3, 1});
  ASSERT_TRUE(h.Run(s));
  ASSERT_EQ(h.vm().Int("count"), 3);
  ASSERT_EQ(h.vm().Int("build"), 1);
  partsengine::CGUIComponent* c = h.engine().GetMainScene().FindComponent(3);
  ASSERT_NE(c, nullptr);
  // Moved away from the screen's corner, so that the comparison also shows the surface landing at
  // the part's position. No update runs from the script here, so the test updates the tree and
  // prepares the view itself before capturing.
  c->model().posX = 30;
  c->model().posY = 20;
  c->UpdateTree(0, false,
                partsengine::CPartsProjection(testsupport::kPartsScreenWidth,
                                              testsupport::kPartsScreenHeight));
  c->view()->PrepareDraw();
  const auto frame = common::AdoptRef(h.world().CaptureFrame());
  ASSERT_NE(frame, nullptr);
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 6; ++x) {
      // The orange rectangle covers x 1 to 3 and y 1 to 2, so 6 of the 24 pixels. 0xC86432 is 200,
      // 100, 50, and the match must be exact.
      const bool inner = x >= 1 && x < 4 && y >= 1 && y < 3;
      const uint32_t want = inner ? 0xC86432u : 0x0000FFu;
      const uint8_t* p = frame->GetPixelAddress(30 + x, 20 + y);
      EXPECT_EQ(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2], want) << x << "," << y;
    }
  }
}

// A part sound that writes its name into the list of plays.
std::vector<std::string> g_partSoundPlays;

// Stands in for a real sound, so plays can be checked without a sound engine. The maker below is a
// plain function with no state of its own, which is why the plays go to a global list.
class ListedPartSound final : public common::RefCounted<partsengine::ISound> {
 public:
  explicit ListedPartSound(std::string name) : name_(std::move(name)) {}
  bool Play() override {
    g_partSoundPlays.push_back(name_);
    return true;
  }

 private:
  std::string name_;
};

partsengine::ISound* MakeListedPartSound(const std::string& name) {
  return new ListedPartSound(name);
}

// 545 plays the cursor-on sound for state 2, the key-down sound for state 3 and nothing else.
TEST(PartsEngineConstructionFunctions, PlayPartsSoundPlaysTheStateSounds) {
  g_partSoundPlays.clear();
  // The maker is a process-wide setting. The inner block destroys the harness and its parts before
  // the maker is taken away again at the end.
  partsengine::SetPartSoundMaker(MakeListedPartSound);
  {
    PartsHarness h;
    ASSERT_TRUE(h.StartEngine());
    h.engine().GetMainScene().GetComponent(7);
    CLLParts* parts = PartsOf(h, 7);
    ASSERT_NE(parts, nullptr);
    parts->SetSoundName("normal", 1);
    parts->SetSoundName("over", 2);
    parts->SetSoundName("down", 3);
    PartsScript s;
    // State 1 has a sound name and must still stay silent. The last call repeats state 2, which
    // does play, for part 0, to show that the part number is refused.
    s.Call(545, {7, 1}).Call(545, {7, 2}).Call(545, {7, 3}).Call(545, {7, 0}).Call(545, {0, 2});
    ASSERT_TRUE(h.Run(s));
    EXPECT_EQ(g_partSoundPlays, std::vector<std::string>({"over", "down"}));
  }
  partsengine::SetPartSoundMaker(nullptr);
}

// 545 on the sound engine over the manual device: each state's sound is a level of its own, so
// the mix tells which of them play. The names come from the script (191) and reach the part in
// a frame; states 2 and 3 are heard, state 1 is not.
TEST(PartsEngineConstructionFunctions, PlayPartsSoundIsHeardOnTheSoundEngine) {
  PartsHarness h;
  // The levels are chosen so that each combination has its own sum: "over" and "down" give 3000,
  // while anything with "normal" in it is at least 4000. At 44100 samples each sound lasts far
  // longer than the few milliseconds rendered below, so none ends early.
  ASSERT_TRUE(h.world().StartSound({{"normal", testsupport::LevelWav16(44100, 4000)},
                                    {"over", testsupport::LevelWav16(44100, 1000)},
                                    {"down", testsupport::LevelWav16(44100, 2000)}}));
  ASSERT_TRUE(h.StartEngine());
  testsupport::SoundEngineRun* sound = h.world().sound();
  vosk::CClassicStageSound* layer = sound->layer();
  ASSERT_NE(layer, nullptr);
  // The left channel of `ms` milliseconds; the engine's clock moves with them.
  const auto renderMs = [sound](int ms) {
    // Counts 44 samples per channel for a millisecond. The result alternates left and right, so
    // the even entries are the left channel.
    const std::vector<int16_t> both = sound->Render(uint32_t(ms) * 44);
    std::vector<int16_t> left;
    for (size_t i = 0; i < both.size(); i += 2) left.push_back(both[i]);
    return left;
  };
  const auto playingSets = [layer] {
    std::vector<int32_t> sets;
    // Lists the set number of each playing sound, once per sound, so a set with two sounds appears
    // twice.
    for (const auto& info : layer->CollectSoundInfo()) {
      if (!info.low_level && info.playing) sets.push_back(info.id);
    }
    return sets;
  };
  // What one level comes out at through the engine's volumes, from a set of its own.
  const auto probe = testsupport::LevelWav16(4410, 1000);
  ASSERT_TRUE(layer->PlayInSet(7, probe.data(), int32_t(probe.size()), 0));
  // Measures the engine's volume instead of assuming it: a level of 1000 that comes out as 500
  // gives 0.5. The expected mix at the end is scaled by this, and the probe's set is cleared so
  // that it adds nothing to that mix.
  const double gain = renderMs(2).back() / 1000.0;
  ASSERT_GT(gain, 0.0);
  ASSERT_TRUE(layer->sets().ClearSet(7));
  ASSERT_TRUE(playingSets().empty());

  PartsScript s;
  s.Call(191, {7, PartsArg::Text("normal"), 1})
      .Call(191, {7, PartsArg::Text("over"), 2})
      .Call(191, {7, PartsArg::Text("down"), 3})
      .Call(13, {0})
      .Call(545, {7, 1});
  ASSERT_TRUE(h.Run(s));
  // Lets the engine run for a moment first, so that a sound wrongly started would have had time to
  // show up in the list.
  renderMs(2);
  EXPECT_TRUE(playingSets().empty()) << "state 1 has no sound to play";

  PartsScript both;
  both.Call(545, {7, 2}).Call(545, {7, 3}).Call(545, {7, 0}).Call(545, {7, 4});
  ASSERT_TRUE(h.Run(both));
  const std::vector<int16_t> heard = renderMs(5);
  // Both sounds play in set 3 at the same time; the second does not replace the first.
  EXPECT_EQ(playingSets(), std::vector<int32_t>({3, 3}));
  // With a gain of 0.5 the two levels give 1500. Only one of them would give 500 or 1000, and
  // "normal" on top would give 3500.
  EXPECT_EQ(heard.back(), int16_t((1000 + 2000) * gain));
}

}  // namespace
