// The scene save functions driven by scripts: a scene saved into a script array and loaded into
// the sub scene is an independent copy that the sub-scene edits change alone; the array's layout
// read back with the system zlib; the selective save; one part saved and restored; and arrays a
// save could hand back short, lying or hostile, which every load refuses without touching a scene.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "parts/gui/gui_component.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_model.h"
#include "parts/gui/gui_scene.h"
#include "tests/support/parts_harness.h"

// Named: the test files share unity batches.
namespace partsapi_scene_save_test {

using testsupport::PartsArg;
using testsupport::PartsHarness;
using testsupport::PartsScript;

enum SaveFunction : int32_t {
  kExistActivity = 30,
  kCreateActivity = 31,
  kSaveActivity = 36,
  kSetActivityValue = 54,
  kActivityValueString = 58,
  kActivityValueInt = 59,
  kAddActivityEndKey = 60,
  kActivityEndKeyCount = 63,
  kActivityEndKeyAt = 64,
  kGetValue = 69,
  kSetValue = 77,
  kSetSaveTarget = 80,
  kSetAlpha = 110,
  kRecreateSub = 547,
  kSubTextColor = 548,
  kSubMulColor = 549,
  kSubAlpha = 550,
  kSubShow = 551,
  kSaveScene = 552,
  kSaveSelected = 553,
  kLoadScene = 554,
  kLoadSubScene = 555,
  kSaveParts = 556,
  kLoadParts = 557,
};

partsengine::CGUIComponent* MainPart(PartsHarness& h, int32_t number) {
  return h.engine().GetMainScene().FindComponent(number);
}
partsengine::CGUIComponent* SubPart(PartsHarness& h, int32_t number) {
  return h.engine().GetSubScene().FindComponent(number);
}

TEST(PartsEngineSceneSave, SceneLoadedIntoTheSubSceneIsAnIndependentCopy) {
  PartsHarness h;
  ASSERT_TRUE(h.StartEngine());
  PartsScript s;
  s.IntArrayGlobal("image");
  s.Call(kSetValue, {5, 42}).Call(kSetAlpha, {5, 100}).Call(kSetValue, {6, 7});
  s.Store("saved", kSaveScene, {PartsArg::Value("image")})
      .Store("loaded", kLoadSubScene, {PartsArg::Array("image")});
  s.Call(kSubAlpha, {5, 300}).Call(kSubShow, {5, 0}).Call(kSubMulColor, {5, 10, -20, 400});
  // Part 5 shows no text sprite: the text colour changes nothing.
  s.Call(kSubTextColor, {5, 300, 0, 0, 1});
  // Numbers without a part in the sub scene: ignored, nothing made in either scene.
  s.Call(kSubAlpha, {90, 10})
      .Call(kSubShow, {91, 0})
      .Call(kSubMulColor, {92, 1, 2, 3})
      .Call(kSubTextColor, {93, 1, 2, 3, 1});
  ASSERT_TRUE(h.Run(s));
  EXPECT_EQ(h.vm().Int("saved"), 1);
  EXPECT_EQ(h.vm().Int("loaded"), 1);

  partsengine::CGUIComponent* copy = SubPart(h, 5);
  partsengine::CGUIComponent* original = MainPart(h, 5);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(original, nullptr);
  ASSERT_NE(copy, original);
  EXPECT_EQ(copy->model().partsValue, 42);
  EXPECT_EQ(copy->model().alpha, 255);  // 300 clamped
  EXPECT_EQ(copy->model().show, 0);
  EXPECT_EQ(copy->model().mulColor[0], 10);
  EXPECT_EQ(copy->model().mulColor[1], 0);
  EXPECT_EQ(copy->model().mulColor[2], 255);
  EXPECT_EQ(original->model().alpha, 100);
  EXPECT_EQ(original->model().show, 1);
  EXPECT_EQ(original->model().mulColor[0], 255);
  ASSERT_NE(SubPart(h, 6), nullptr);
  EXPECT_EQ(SubPart(h, 6)->model().partsValue, 7);
  for (int32_t missing : {90, 91, 92, 93}) {
    EXPECT_EQ(SubPart(h, missing), nullptr) << missing;
    EXPECT_EQ(MainPart(h, missing), nullptr) << missing;
  }

  // 547 leaves an empty sub scene behind.
  PartsScript again;
  again.Call(kRecreateSub);
  ASSERT_TRUE(h.Run(again));
  EXPECT_EQ(SubPart(h, 5), nullptr);
  EXPECT_NE(MainPart(h, 5), nullptr);
}

// Element 0 is the unpacked length; elements 1 onwards hold the zlib stream four bytes each,
// the last one padded: ceil(stream length / 4) + 1 elements in all.
TEST(PartsEngineSceneSave, ArrayHoldsTheLengthThenTheStreamPaddedToWholeElements) {
  PartsHarness h;
  ASSERT_TRUE(h.StartEngine());
  PartsScript s;
  s.IntArrayGlobal("scene").IntArrayGlobal("part");
  s.Call(kSetValue, {5, 42}).Call(kSetValue, {6, 7});
  s.Store("savedScene", kSaveScene, {PartsArg::Value("scene")})
      .Store("savedPart", kSaveParts, {5, PartsArg::Value("part")});
  ASSERT_TRUE(h.Run(s));
  ASSERT_EQ(h.vm().Int("savedScene"), 1);
  ASSERT_EQ(h.vm().Int("savedPart"), 1);
  for (const char* name : {"scene", "part"}) {
    SCOPED_TRACE(name);
    const std::vector<int32_t> array = h.vm().IntArray(name);
    ASSERT_GE(array.size(), 2u);
    ASSERT_GT(array[0], 4);
    std::vector<uint8_t> packed;
    for (size_t i = 1; i < array.size(); ++i) {
      const uint32_t word = uint32_t(array[i]);
      for (int b = 0; b < 4; ++b) packed.push_back(uint8_t(word >> (8 * b)));
    }
    std::vector<uint8_t> image(size_t(array[0]) + 16);
    z_stream z{};
    ASSERT_EQ(inflateInit(&z), Z_OK);
    z.next_in = packed.data();
    z.avail_in = uInt(packed.size());
    z.next_out = image.data();
    z.avail_out = uInt(image.size());
    const int status = inflate(&z, Z_FINISH);
    const uint64_t streamLength = z.total_in, imageLength = z.total_out;
    inflateEnd(&z);
    ASSERT_EQ(status, Z_STREAM_END);
    EXPECT_EQ(imageLength, uint64_t(array[0]));
    EXPECT_EQ(array.size(), (streamLength + 3) / 4 + 1);
    EXPECT_EQ(image[0], 11);
    EXPECT_EQ(image[1] | image[2] | image[3], 0);
  }
}

TEST(PartsEngineSceneSave, SelectiveSaveLeavesOutPartsThatAreNotSaveTargets) {
  PartsHarness h;
  ASSERT_TRUE(h.StartEngine());
  PartsScript s;
  s.IntArrayGlobal("image");
  s.Call(kSetValue, {5, 42}).Call(kSetValue, {6, 7}).Call(kSetSaveTarget, {6, 0});
  s.Store("saved", kSaveSelected, {PartsArg::Value("image")})
      .Store("loaded", kLoadScene, {PartsArg::Array("image")});
  ASSERT_TRUE(h.Run(s));
  EXPECT_EQ(h.vm().Int("saved"), 1);
  EXPECT_EQ(h.vm().Int("loaded"), 1);
  ASSERT_NE(MainPart(h, 5), nullptr);
  EXPECT_EQ(MainPart(h, 5)->model().partsValue, 42);
  EXPECT_EQ(MainPart(h, 6), nullptr);
}

TEST(PartsEngineSceneSave, SavedPartIsRestoredAlone) {
  PartsHarness h;
  ASSERT_TRUE(h.StartEngine());
  PartsScript s;
  s.IntArrayGlobal("image");
  s.Call(kSetValue, {5, 42}).Call(kSetAlpha, {5, 100}).Call(kSetValue, {6, 7});
  s.Store("saved", kSaveParts, {5, PartsArg::Value("image")});
  s.Call(kSetValue, {5, 1}).Call(kSetAlpha, {5, 200}).Call(kSetValue, {6, 8});
  s.Store("loaded", kLoadParts, {5, PartsArg::Array("image")});
  s.IntArrayGlobal("again").IntArrayGlobal("zero");
  s.Store("afterLoad", kSaveParts, {5, PartsArg::Value("again")});
  s.Store("savedZero", kSaveParts, {0, PartsArg::Value("zero")});
  ASSERT_TRUE(h.Run(s));
  EXPECT_EQ(h.vm().Int("saved"), 1);
  EXPECT_EQ(h.vm().Int("loaded"), 1);
  EXPECT_EQ(h.vm().Int("afterLoad"), 1);
  EXPECT_EQ(h.vm().Int("savedZero"), 0);
  EXPECT_EQ(MainPart(h, 5)->model().partsValue, 42);
  EXPECT_EQ(MainPart(h, 5)->model().alpha, 100);
  EXPECT_EQ(MainPart(h, 6)->model().partsValue, 8);
}

// An activity without parts written to its file (debug mode) is written without the part tree;
// the scene saved while naming that file restores, and the activity keeps its saved values.
TEST(PartsEngineSceneSave, ASceneNamingAnActivityFileWithoutPartsRestores) {
  PartsHarness h;
  h.world().host().debugMode = true;
  ASSERT_TRUE(h.StartEngine());
  PartsScript s;
  s.IntArrayGlobal("image").StringGlobal("target", "untouched");
  s.Call(kCreateActivity, {PartsArg::Text("w")})
      .Call(kAddActivityEndKey, {PartsArg::Text("w"), 42})
      .Call(kSetActivityValue,
            {PartsArg::Text("w"), PartsArg::Text("go"), PartsArg::Text("first"), 7})
      .Store("written", kSaveActivity, {PartsArg::Text("w"), PartsArg::Text("empty")})
      .Call(kSetValue, {5, 42})
      .Store("saved", kSaveScene, {PartsArg::Value("image")});
  // Changes after the save, all undone by the load.
  s.Call(kSetActivityValue, {PartsArg::Text("w"), PartsArg::Text("go"), PartsArg::Text("later"), 1})
      .Call(kAddActivityEndKey, {PartsArg::Text("w"), 9})
      .Call(kCreateActivity, {PartsArg::Text("later")})
      .Call(kSetValue, {5, 1});
  s.Store("loaded", kLoadScene, {PartsArg::Array("image")})
      .Store("exists", kExistActivity, {PartsArg::Text("w")})
      .Store("laterExists", kExistActivity, {PartsArg::Text("later")})
      .Store("valueInt", kActivityValueInt, {PartsArg::Text("w"), PartsArg::Text("go")})
      .Call(kActivityValueString,
            {PartsArg::Value("target"), 0, PartsArg::Text("w"), PartsArg::Text("go")})
      .Store("keyCount", kActivityEndKeyCount, {PartsArg::Text("w")})
      .Store("key0", kActivityEndKeyAt, {PartsArg::Text("w"), 0})
      .Store("partValue", kGetValue, {5});
  ASSERT_TRUE(h.Run(s));
  ASSERT_TRUE(
      std::filesystem::exists(h.world().dir().HostPath("DebugData/01_First/Activity/empty.pact")));
  const struct {
    const char* global;
    int32_t expected;
  } rows[] = {
      {"written", 1},  {"saved", 1},    {"loaded", 1}, {"exists", 1},     {"laterExists", 0},
      {"valueInt", 7}, {"keyCount", 1}, {"key0", 42},  {"partValue", 42},
  };
  for (const auto& row : rows) EXPECT_EQ(h.vm().Int(row.global), row.expected) << row.global;
  EXPECT_EQ(h.vm().String("target"), "first");
}

// Arrays from a script's save data: each load answers false and leaves both scenes as they were.
TEST(PartsEngineSceneSave, LoadsRefuseShortLyingAndHostileArrays) {
  struct Case {
    const char* what;
    std::vector<int32_t> array;
  };
  const Case cases[] = {
      {"one element", {40}},
      {"length 0", {0, 0x00000178, 0}},
      {"negative length", {-1, 0x00000178, 0}},
      {"length past the cap", {0x7fffffff, 0x00000178, 0}},
      {"not a zlib stream", {8, 0x01020304, 0x05060708}},
      // Filled in below: a real image whose element 0 claims 100 bytes more than it inflates to.
      {"lying length", {}},
  };
  PartsHarness h;
  ASSERT_TRUE(h.StartEngine());
  PartsScript setup;
  setup.IntArrayGlobal("good").IntArrayGlobal("forSub");
  setup.Call(kSetValue, {5, 42})
      .Store("saved", kSaveScene, {PartsArg::Value("good")})
      .Store("savedForSub", kSaveScene, {PartsArg::Value("forSub")})
      .Store("subLoaded", kLoadSubScene, {PartsArg::Array("forSub")});
  ASSERT_TRUE(h.Run(setup));
  ASSERT_EQ(h.vm().Int("subLoaded"), 1);
  // The lying case: the real stream of the good image with element 0 raised.
  std::vector<int32_t> lying = h.vm().IntArray("good");
  ASSERT_GE(lying.size(), 2u);
  lying[0] += 100;

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PartsScript s;
    // One global per load.
    const std::vector<int32_t>& array = std::string(c.what) == "lying length" ? lying : c.array;
    s.IntArrayGlobal("bad1", array).IntArrayGlobal("bad2", array).IntArrayGlobal("bad3", array);
    s.Store("scene", kLoadScene, {PartsArg::Array("bad1")})
        .Store("sub", kLoadSubScene, {PartsArg::Array("bad2")})
        .Store("part", kLoadParts, {5, PartsArg::Array("bad3")});
    ASSERT_TRUE(h.Run(s));
    EXPECT_EQ(h.vm().Int("scene"), 0);
    EXPECT_EQ(h.vm().Int("sub"), 0);
    EXPECT_EQ(h.vm().Int("part"), 0);
    ASSERT_NE(MainPart(h, 5), nullptr);
    EXPECT_EQ(MainPart(h, 5)->model().partsValue, 42);
    ASSERT_NE(SubPart(h, 5), nullptr);
    EXPECT_EQ(SubPart(h, 5)->model().partsValue, 42);
  }
}

}  // namespace partsapi_scene_save_test
