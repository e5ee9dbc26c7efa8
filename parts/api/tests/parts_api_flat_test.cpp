// The flat sprite functions driven by scripts over flats from the test writer in the flat
// archive: the edge list of the flat sprite (the same name twice, a missing name keeping the old
// flat, the empty name, seeks, frame rates, CG and sound names by index, replacement pairs), the
// stop flag, the surface area, and the neutral results of states outside 0..3.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/surface.h"
#include "parts/api/parts_api_debug.h"
#include "parts/flat/flat_data.h"
#include "parts/flat/flat_records.h"
#include "parts/flat/flat_sprite.h"
#include "parts/flat/flat_view.h"
#include "parts/flat/tests/flat_play_support.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_parts_view.h"
#include "parts/gui/gui_scene.h"
#include "tests/support/kpa_writer.h"
#include "tests/support/parts_harness.h"

// Named: the test files share unity batches.
namespace partsapi_flat_test {

using testsupport::PartsArg;
using testsupport::PartsHarness;
using testsupport::PartsScript;

// Numbers under which a script calls the flat functions. Each test chains them into a PartsScript,
// runs it whole through PartsHarness::Run and then reads the globals it filled, so an intermediate
// state can only be checked if the script stored it in a global of its own. The state is the last
// argument throughout, except for kExists, which takes just a flat name. The text getters take
// their out-reference before the part number, while kDataInfo and kGetArea take theirs after it.
enum FlatFunction : int32_t {
  kSetFlat = 499,
  kSetFlatAndStop = 500,
  kGetFlatName = 501,
  kStop = 502,
  kStart = 503,
  kIsEnd = 504,
  kIsStop = 505,
  kCurrentFrame = 506,
  kRewind = 507,
  kToEnd = 508,
  kSeek = 509,
  kEndFrame = 510,
  kJumpToLabel = 511,
  kSetArea = 512,
  kGetArea = 513,
  kNumofCG = 514,
  kCGName = 515,
  kAddCGPair = 516,
  kGetCGPair = 517,
  kRemoveCGPair = 518,
  kClearCGPair = 519,
  kNumofSound = 520,
  kSoundName = 521,
  kAddSoundPair = 522,
  kGetSoundPair = 523,
  kRemoveSoundPair = 524,
  kClearSoundPair = 525,
  kSetFPS = 526,
  kGetFPS = 527,
  kDataFPS = 528,
  kDataInfo = 529,
  kExists = 530,
};

PartsArg T(const std::string& text) {
  return PartsArg::Text(text);
}

// Ten frames at 10 per second of a moving picture "pic" and a sound "se" at frame 3; a label
// "mid" at frame 6.
flatplaytest::FlatRecipe Anim(uint32_t fps) {
  // Only the header's rate depends on the argument, so the flats built from this recipe differ in
  // their data rate and agree in library, layers and label.
  flatplaytest::FlatRecipe recipe;
  recipe.header.fps = fps;
  // One picture and one sound, so both counts read 1 and index 0 is the only one that yields a
  // name.
  recipe.library = {flatplaytest::PictureEntry("pic"), flatplaytest::SoundEntry("se", "beep")};
  testsupport::FlatLayer script;
  script.name = "script";
  script.kind = 5;
  script.frameCount = 10;
  testsupport::FlatScriptKey key;
  // The label sits well away from the frames the seeks use, so arriving at 6 can only come from
  // the jump.
  key.frame = 6;
  key.label = "mid";
  script.scriptKeys = {key};
  recipe.layers = {flatplaytest::MovingLayer("pic", 0, 10), flatplaytest::SoundLayer("se", {3}),
                   script};
  return recipe;
}

// Writes the archive before the engine starts and gives false if the CG side or the engine fails
// to start, so callers wrap it in ASSERT_TRUE. Scripts can then name "anim" (rate 10) and "other"
// (rate 20); "absent" is deliberately in neither entry.
bool StartWithFlats(PartsHarness& h) {
  if (!h.world().StartCG({})) return false;
  testsupport::KPAArchiveDesc desc;
  // The first element spells out the pair type because the list's element type is deduced from it;
  // the second is a bare braced list and converts to that type.
  for (const auto& [name, fps] : {std::pair<const char*, uint32_t>{"anim", 10}, {"other", 20}}) {
    const auto bytes = flatplaytest::BuildFlat(Anim(fps));
    // Building the string from two iterators keeps the full length, zero bytes included, where a C
    // string conversion would stop at the first zero.
    desc.entries.push_back({name, std::string(bytes.begin(), bytes.end())});
  }
  h.world().dir().WriteFile("codeFlat.kpa", testsupport::BuildKPA(desc));
  return h.StartEngine();
}

// Gives null when the part has no view, so callers assert on the result before using it. The
// pointer is borrowed from the engine and must not outlive the harness.
partsengine::CFlatSprite* SpriteOf(PartsHarness& h, int32_t number, int32_t state) {
  partsengine::CGUIPartsView* view = h.engine().GetPartsView(number);
  return view != nullptr ? view->GetFlatSprite(state) : nullptr;
}

TEST(PartsEngineFlat, NamesFramesAndRatesFollowTheFlatSprite) {
  // Declared before the harness, so it is destroyed after it.
  flatplaytest::SoundRecorder sounds;
  PartsHarness h;
  ASSERT_TRUE(StartWithFlats(h));
  PartsScript s;
  // The starting text tells two outcomes apart: a getter that leaves its reference alone keeps
  // "keep", while one that answers with nothing writes an empty string.
  s.StringGlobal("name", "keep").StringGlobal("cg0", "keep").StringGlobal("cgBad", "keep");
  s.StringGlobal("se0", "keep").StringGlobal("seBad", "keep").StringGlobal("info", "keep");
  s.StringGlobal("pairSet", "keep").StringGlobal("pairGone", "keep");
  s.StringGlobal("soundPair", "keep").StringGlobal("soundGone", "keep");
  s.StringGlobal("outside", "keep");
  // The name is read after the failed set, which shows that "absent" left "anim" in place. Each
  // replacement pair is read once while set and once after its removal, by single remove for the
  // picture and by clear for the sound. Detaching is tried on part 6 and the outside state on part
  // 7, so part 5 still holds its flat and its 0.5 speed factor when the sprite is examined after
  // the run.
  s.Store("set", kSetFlat, {5, T("anim"), 1})
      .Store("same", kSetFlat, {5, T("anim"), 1})
      .Store("missing", kSetFlat, {5, T("absent"), 1})
      .Call(kGetFlatName, {PartsArg::Value("name"), 5, 1})
      .Store("dataFps", kDataFPS, {5, 1})
      .Store("fps", kGetFPS, {5, 1})
      .Call(kSetFPS, {5, 0.5f, 1})
      .Store("halfFps", kGetFPS, {5, 1})
      .Store("numCG", kNumofCG, {5, 1})
      .Call(kCGName, {PartsArg::Value("cg0"), 5, 0, 1})
      .Call(kCGName, {PartsArg::Value("cgBad"), 5, -1, 1})
      .Store("numSound", kNumofSound, {5, 1})
      .Call(kSoundName, {PartsArg::Value("se0"), 5, 0, 1})
      .Call(kSoundName, {PartsArg::Value("seBad"), 5, 1, 1})
      .Call(kAddCGPair, {5, T("pic"), T("alt"), 1})
      .Call(kGetCGPair, {PartsArg::Value("pairSet"), 5, T("pic"), 1})
      .Call(kRemoveCGPair, {5, T("pic"), 1})
      .Call(kGetCGPair, {PartsArg::Value("pairGone"), 5, T("pic"), 1})
      .Call(kAddSoundPair, {5, T("se"), T("boom"), 1})
      .Call(kGetSoundPair, {PartsArg::Value("soundPair"), 5, T("se"), 1})
      .Call(kClearSoundPair, {5, 1})
      .Call(kGetSoundPair, {PartsArg::Value("soundGone"), 5, T("se"), 1})
      .Call(kClearCGPair, {5, 1})
      .Call(kDataInfo, {5, PartsArg::Value("info"), 1})
      .Store("exists", kExists, {T("other")})
      .Store("existsNot", kExists, {T("absent")})
      // The empty name detaches and succeeds; without a flat the rates read 0 and 1.0.
      .Store("setOther", kSetFlat, {6, T("other"), 2})
      .Store("detach", kSetFlat, {6, T(""), 2})
      .Store("detachedFps", kDataFPS, {6, 2})
      .Store("detachedEnd", kEndFrame, {6, 2})
      .Store("detachedIsEnd", kIsEnd, {6, 2})
      // States outside 0..3: neutral results, out-references left alone.
      .Store("setOutside", kSetFlat, {7, T("anim"), 4})
      .Store("frameOutside", kCurrentFrame, {5, 9})
      .Store("isEndOutside", kIsEnd, {5, -1})
      // No part: the neutral false, unlike a part without a flat.
      .Store("isEndPartZero", kIsEnd, {0, 1})
      .Store("isEndPartNegative", kIsEnd, {-3, 1})
      .Store("fpsOutside", kGetFPS, {5, 4})
      .Call(kGetFlatName, {PartsArg::Value("outside"), 5, 4})
      .Store("partZero", kSetFlat, {0, T("anim"), 1});
  ASSERT_TRUE(h.Run(s));
  auto& vm = h.vm();
  EXPECT_EQ(vm.Int("set"), 1);
  EXPECT_EQ(vm.Int("same"), 1);
  EXPECT_EQ(vm.Int("missing"), 0);
  EXPECT_EQ(vm.String("name"), "anim");
  EXPECT_EQ(vm.Int("dataFps"), 10);
  // The rate getter gives a factor on the data rate, not frames per second: a fresh flat with data
  // rate 10 reads 1.0.
  EXPECT_FLOAT_EQ(vm.Float("fps"), 1.0f);
  EXPECT_FLOAT_EQ(vm.Float("halfFps"), 0.5f);
  EXPECT_EQ(vm.Int("numCG"), 1);
  EXPECT_EQ(vm.String("cg0"), "pic");
  // Index -1 here and index 1 for the sound below lie just outside a list of one entry, and
  // neither call touches its reference.
  EXPECT_EQ(vm.String("cgBad"), "keep");
  EXPECT_EQ(vm.Int("numSound"), 1);
  EXPECT_EQ(vm.String("se0"), "se");
  EXPECT_EQ(vm.String("seBad"), "keep");
  EXPECT_EQ(vm.String("pairSet"), "alt");
  // A name without a pair does write its reference, with an empty string, unlike a bad index.
  EXPECT_EQ(vm.String("pairGone"), "");
  EXPECT_EQ(vm.String("soundPair"), "boom");
  EXPECT_EQ(vm.String("soundGone"), "");
  partsengine::CFlatSprite* sprite = SpriteOf(h, 5, 1);
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(vm.String("info"), sprite->GetDataName());
  EXPECT_EQ(vm.Int("exists"), 1);
  EXPECT_EQ(vm.Int("existsNot"), 0);
  EXPECT_EQ(vm.Int("setOther"), 1);
  EXPECT_EQ(vm.Int("detach"), 1);
  EXPECT_EQ(vm.Int("detachedFps"), 0);
  EXPECT_EQ(vm.Int("detachedEnd"), -1);
  EXPECT_EQ(vm.Int("detachedIsEnd"), 1);
  EXPECT_EQ(vm.Int("setOutside"), 0);
  EXPECT_EQ(vm.Int("frameOutside"), 0);
  // A state out of range counts as ended, as a detached flat does, whereas part numbers 0 and -3
  // below answer 0.
  EXPECT_EQ(vm.Int("isEndOutside"), 1);
  EXPECT_EQ(vm.Int("isEndPartZero"), 0);
  EXPECT_EQ(vm.Int("isEndPartNegative"), 0);
  EXPECT_FLOAT_EQ(vm.Float("fpsOutside"), 1.0f);
  EXPECT_EQ(vm.String("outside"), "keep");
  EXPECT_EQ(vm.Int("partZero"), 0);
  // The speed factor halves advanced time: 16 ms become 8 once the rewind has been shown.
  sprite->ClearChanged();
  // Only the difference is compared, so the time already elapsed does not matter. The factor 0.5
  // set by the script is still in force: 16 * 0.5 = 8.
  const int32_t before = sprite->View().ElapsedMs;
  sprite->AdvanceTime(16);
  EXPECT_EQ(sprite->View().ElapsedMs - before, 8);
}

TEST(PartsEngineFlat, StopFlagSeeksAndTheSurfaceArea) {
  flatplaytest::SoundRecorder sounds;
  PartsHarness h;
  ASSERT_TRUE(StartWithFlats(h));
  PartsScript s;
  for (const char* g : {"ax", "ay", "aw", "ah"}) s.IntGlobal(g);
  // No frame step runs in this script, so every frame number read comes from a seek, a rewind or a
  // label jump, not from passing time. The second area call has a negative x and is followed by
  // the read, which shows what the part kept.
  s.Store("stopSet", kSetFlatAndStop, {5, T("anim"), 1})
      .Store("stopped", kIsStop, {5, 1})
      .Store("stopMissing", kSetFlatAndStop, {6, T("absent"), 1})
      .Store("stoppedMissing", kIsStop, {6, 1})
      .Store("start", kStart, {5, 1})
      .Store("running", kIsStop, {5, 1})
      .Store("stop", kStop, {5, 1})
      .Store("stoppedAgain", kIsStop, {5, 1})
      .Store("endFrame", kEndFrame, {5, 1})
      .Store("toEnd", kToEnd, {5, 1})
      .Store("isEnd", kIsEnd, {5, 1})
      .Store("frameAtEnd", kCurrentFrame, {5, 1})
      .Store("back", kSeek, {5, 2, 1})
      .Store("frameBack", kCurrentFrame, {5, 1})
      .Store("isEndBack", kIsEnd, {5, 1})
      .Store("rewind", kRewind, {5, 1})
      .Store("stoppedAfterRewind", kIsStop, {5, 1})
      .Call(kJumpToLabel, {5, T("mid"), 1})
      .Store("frameAtLabel", kCurrentFrame, {5, 1})
      .Call(kJumpToLabel, {5, T("nowhere"), 1})
      .Store("frameAfterUnknownLabel", kCurrentFrame, {5, 1})
      .Store("area", kSetArea, {5, 1, 2, 30, 40, 1})
      .Store("areaNegative", kSetArea, {5, -1, 2, 3, 4, 1})
      .Call(kGetArea, {5, PartsArg::Cell("ax"), PartsArg::Cell("ay"), PartsArg::Cell("aw"),
                       PartsArg::Cell("ah"), 1})
      .Store("toEndWithout", kToEnd, {8, 1});
  ASSERT_TRUE(h.Run(s));
  auto& vm = h.vm();
  EXPECT_EQ(vm.Int("stopSet"), 1);
  EXPECT_EQ(vm.Int("stopped"), 1);
  EXPECT_EQ(vm.Int("stopMissing"), 0);
  // A set that fails does not raise the stop flag either.
  EXPECT_EQ(vm.Int("stoppedMissing"), 0);
  EXPECT_EQ(vm.Int("start"), 1);
  EXPECT_EQ(vm.Int("running"), 0);
  EXPECT_EQ(vm.Int("stop"), 1);
  EXPECT_EQ(vm.Int("stoppedAgain"), 1);
  partsengine::CFlatSprite* sprite = SpriteOf(h, 5, 1);
  ASSERT_NE(sprite, nullptr);
  ASSERT_NE(sprite->View().GetData(), nullptr);
  ASSERT_NE(sprite->View().GetData()->TimeLine, nullptr);
  // The end is taken from the loaded timeline instead of being written out here. It must lie
  // beyond 2, or the seek to frame 2 would not be a move back from the end and isEndBack could not
  // be 0.
  const int32_t end = sprite->View().GetData()->TimeLine->EndFrame;
  EXPECT_GT(end, 2);
  EXPECT_EQ(vm.Int("endFrame"), end);
  EXPECT_EQ(vm.Int("toEnd"), 1);
  EXPECT_EQ(vm.Int("isEnd"), 1);
  EXPECT_EQ(vm.Int("frameAtEnd"), end);
  EXPECT_EQ(vm.Int("back"), 1);
  EXPECT_EQ(vm.Int("frameBack"), 2);
  EXPECT_EQ(vm.Int("isEndBack"), 0);
  EXPECT_EQ(vm.Int("rewind"), 1);
  EXPECT_EQ(vm.Int("stoppedAfterRewind"), 1);  // a rewind leaves the stop flag alone
  // Forwards: the target is reported before the next update.
  EXPECT_EQ(vm.Int("frameAtLabel"), 6);
  // An unknown label leaves the frame where the last jump put it.
  EXPECT_EQ(vm.Int("frameAfterUnknownLabel"), 6);
  EXPECT_EQ(vm.Int("area"), 1);
  // The call with x = -1 also answers 1, yet the values read afterwards are still 1, 2, 30, 40:
  // the result does not tell whether the area changed.
  EXPECT_EQ(vm.Int("areaNegative"), 1);
  EXPECT_EQ(vm.Int("ax"), 1);
  EXPECT_EQ(vm.Int("ay"), 2);
  EXPECT_EQ(vm.Int("aw"), 30);
  EXPECT_EQ(vm.Int("ah"), 40);
  // Part 8 was never given a flat, so there is no end to go to.
  EXPECT_EQ(vm.Int("toEndWithout"), 0);
}

// The flat queries a debugger takes by name answer as the script functions do; two text queries
// in a row share the one result text.
TEST(PartsEngineFlat, DebuggerQueriesByNameAnswerAsTheScriptFunctions) {
  flatplaytest::SoundRecorder sounds;
  PartsHarness h;
  ASSERT_TRUE(StartWithFlats(h));
  PartsScript s;
  // Stopped first and then moved to frame 4, so both the flag and the frame have values that a
  // fresh flat would not show.
  s.Call(kSetFlat, {5, T("anim"), 1}).Call(kStop, {5, 1}).Call(kSeek, {5, 4, 1});
  ASSERT_TRUE(h.Run(s));
  using Text = const char* (*)(int32_t, int32_t);
  using Flag = bool (*)(int32_t, int32_t);
  using Number = int32_t (*)(int32_t, int32_t);
  // The lookup gives an untyped address, so the compiler cannot check these casts. Each type must
  // match the query's real signature, since calling through a wrong one is undefined.
  auto name = reinterpret_cast<Text>(partsapi::FindPartsDebugQuery("Parts_GetPartsFlatName"));
  auto stop = reinterpret_cast<Flag>(partsapi::FindPartsDebugQuery("Parts_IsPartsFlatStop"));
  auto frame = reinterpret_cast<Number>(
      partsapi::FindPartsDebugQuery("Parts_GetPartsFlatCurrentFrameNumber"));
  ASSERT_TRUE(name && stop && frame);
  EXPECT_EQ(partsapi::FindPartsDebugQuery("Parts_NoSuchQuery"), nullptr);
  auto exists = reinterpret_cast<bool (*)(int32_t)>(partsapi::FindPartsDebugQuery("Parts_IsExist"));
  ASSERT_NE(exists, nullptr);
  EXPECT_TRUE(exists(5));
  EXPECT_FALSE(exists(77));
  EXPECT_EQ(h.engine().GetMainScene().FindComponent(77), nullptr);  // asking made nothing
  EXPECT_TRUE(stop(5, 1));
  EXPECT_FALSE(stop(6, 1));
  EXPECT_EQ(frame(5, 1), 4);
  const char* first = name(5, 1);
  EXPECT_STREQ(first, "anim");
  // This call overwrites the text that first points to, which is why "anim" is checked before it
  // and first reads empty afterwards. A caller that needs a name beyond the next text query has to
  // copy it.
  const char* second = name(6, 1);
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "");
}

using flatplaytest::WalkPixel;
constexpr int32_t kStepW = flatplaytest::kWalkWidth, kStepH = flatplaytest::kWalkHeight;

// A part given a flat by script function 499 and moved on by the script's frame steps (function
// 12, 100 ms each) shows the picture of the frame reached at that frame's key position, pixel for
// pixel, and nothing else.
TEST(PartsEngineFlat, AFlatShownByScriptDrawsTheFrameReachedByTheScriptsSteps) {
  flatplaytest::SoundRecorder sounds;
  PartsHarness h;
  ASSERT_TRUE(h.world().StartCG({}));
  // Needed here because this test captures a drawn frame; the other tests only ask for values.
  ASSERT_TRUE(h.world().StartSprites());
  testsupport::KPAArchiveDesc desc;
  const auto bytes = flatplaytest::BuildFlat(flatplaytest::WalkRecipe());
  desc.entries.push_back({"step", std::string(bytes.begin(), bytes.end())});
  h.world().dir().WriteFile("codeFlat.kpa", testsupport::BuildKPA(desc));
  ASSERT_TRUE(h.StartEngine());

  // The first step shows frame 0 (the rewind adds no time); each later one adds a frame.
  constexpr int32_t kSteps = 5;
  PartsScript s;
  // Function 84 puts part 3 at 100, 80, the base of the expected screen position below.
  s.Call(84, {3, 100.0f, 80.0f}).Store("set", kSetFlat, {3, T("step"), 1});
  for (int32_t i = 0; i < kSteps; ++i) s.Call(12, {100, 0, 1});
  s.Store("frame", kCurrentFrame, {3, 1});
  ASSERT_TRUE(h.Run(s));
  ASSERT_EQ(h.vm().Int("set"), 1);
  const int32_t k = kSteps - 1;
  // Asserted, since the whole expected position is computed from this frame number.
  ASSERT_EQ(h.vm().Int("frame"), k);

  auto frame = common::AdoptRef(h.world().CaptureFrame());
  ASSERT_NE(frame, nullptr);
  // Part position, plus the picture's start at 10, 20, plus 7 and 3 pixels per frame. With k = 4
  // that gives x0 = 100 + 10 + 28 = 138 and y0 = 80 + 20 + 12 = 112.
  const int32_t x0 = 100 + 10 + 7 * k, y0 = 80 + 20 + 3 * k;
  int32_t stray = 0;
  for (int32_t y = 0; y < frame->GetHeight(); ++y) {
    for (int32_t x = 0; x < frame->GetWidth(); ++x) {
      const uint8_t* p = frame->GetPixelAddress(x, y);
      // Packs the first three bytes with the first one on top; the expected pixel is shifted right
      // by 8 to drop its lowest byte and line up with this.
      const uint32_t got = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      if (x >= x0 && x < x0 + kStepW && y >= y0 && y < y0 + kStepH) {
        // Stops at the first wrong pixel, so a shifted picture gives one message and not one for
        // each pixel.
        ASSERT_EQ(got, WalkPixel(x - x0, y - y0) >> 8) << "screen " << x << "," << y;
      } else {
        // Outside the picture the screen must be black; strays are counted and reported once after
        // the loop.
        stray += got != 0;
      }
    }
  }
  frame.reset();
  EXPECT_EQ(stray, 0) << "pixels drawn outside the picture";

  // The debugger's sprite list of that state reaches the same picture at the same place.
  auto spriteX = reinterpret_cast<int32_t (*)(int32_t, int32_t, int32_t)>(
      partsapi::FindPartsDebugQuery("Parts_GetSpriteX"));
  auto spriteY = reinterpret_cast<int32_t (*)(int32_t, int32_t, int32_t)>(
      partsapi::FindPartsDebugQuery("Parts_GetSpriteY"));
  auto spriteWidth = reinterpret_cast<int32_t (*)(int32_t, int32_t, int32_t)>(
      partsapi::FindPartsDebugQuery("Parts_GetSpriteWidth"));
  ASSERT_TRUE(spriteX && spriteY && spriteWidth);
  // The query answers in screen coordinates, with the part's own position included, so it can be
  // compared with x0 directly.
  EXPECT_EQ(spriteX(3, 0, 1), x0);
  EXPECT_EQ(spriteY(3, 0, 1), y0);
  EXPECT_EQ(spriteWidth(3, 0, 1), kStepW);
}

}  // namespace partsapi_flat_test
