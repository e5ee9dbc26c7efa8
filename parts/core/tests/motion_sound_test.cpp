// Motion sounds on the sound engine's manual device: each starts once, by name in set 2, when the
// motion clock reaches its time; a rebuild from a restored time leaves out the passed ones; a
// refused start is tried again on each later step.
#include "parts/core/motion_sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "media/sound/classic_stage_sound.h"
#include "parts/core/part_sound.h"
#include "tests/support/parts_world.h"
#include "tests/support/sound_engine_run.h"
#include "tests/support/wav_writer.h"

namespace {

using partsengine::CMotionSoundEntry;
using partsengine::CMotionSoundList;

// Two seconds of 16-bit stereo silence at 44100 Hz: every sound started in a test still plays at
// its end.
std::vector<uint8_t> MotionWav() {
  return testsupport::LevelWav16(88200, 0);
}

class MotionSound : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world_.StartSound({{"a", MotionWav()}, {"b", MotionWav()}, {"c", MotionWav()}}));
    layer_ = world_.sound()->layer();
    ASSERT_NE(layer_, nullptr);
  }
  // Moves the engine's clock by whole milliseconds.
  void RenderMs(int ms) {
    for (int i = 0; i < ms; ++i) world_.sound()->Render(44 + ((++elapsedMs_ % 10 == 0) ? 1 : 0));
  }
  // The names of the sounds playing as set members, sorted; each tagged with its set.
  std::vector<std::string> Playing() {
    RenderMs(1);
    std::vector<std::string> names;
    for (const auto& info : layer_->CollectSoundInfo()) {
      if (info.low_level || !info.playing) continue;
      names.push_back(info.name + "@" + std::to_string(info.id));
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  testsupport::PartsWorld world_;
  vosk::CClassicStageSound* layer_ = nullptr;
  int elapsedMs_ = 0;
};

TEST_F(MotionSound, EachSoundStartsOnceWhenTheClockReachesItsTime) {
  struct Step {
    int32_t time_ms;
    std::vector<std::string> playing;  // everything started so far
  };
  struct Case {
    const char* what;
    std::vector<CMotionSoundEntry> entries;
    std::vector<Step> steps;
  } cases[] = {
      {"0 and 500 ms",
       {{"a", 0}, {"b", 500}},
       {{0, {"a@2"}}, {499, {"a@2"}}, {10000, {"a@2", "b@2"}}, {20000, {"a@2", "b@2"}}}},
      {"same time", {{"a", 50}, {"b", 50}}, {{49, {}}, {50, {"a@2", "b@2"}}, {51, {"a@2", "b@2"}}}},
      {"clock jumps over three",
       {{"a", 100}, {"b", 200}, {"c", 300}},
       {{1000, {"a@2", "b@2", "c@2"}}, {1000, {"a@2", "b@2", "c@2"}}}},
      {"clock before every entry", {{"a", 10}}, {{-5, {}}, {9, {}}, {10, {"a@2"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMotionSoundList list;
    EXPECT_TRUE(list.Build(c.entries));
    ASSERT_EQ(list.sounds().size(), c.entries.size());
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.time_ms);
      EXPECT_TRUE(list.Update(step.time_ms));
      EXPECT_EQ(Playing(), step.playing);
    }
    ASSERT_TRUE(layer_->sets().ClearSet(partsengine::kMemorySoundSet));
  }
}

TEST_F(MotionSound, BuildFromSkipsPassedSoundsAndBuildMakesAllWaitAgain) {
  const std::vector<CMotionSoundEntry> entries = {{"a", 0}, {"b", 500}, {"c", 700}};
  CMotionSoundList list;
  EXPECT_TRUE(list.BuildFrom(entries, 500));
  ASSERT_EQ(list.sounds().size(), 2u);
  EXPECT_EQ(list.sounds()[0]->name(), "b");
  EXPECT_EQ(list.sounds()[0]->time_ms(), 500);
  EXPECT_TRUE(list.Update(600));
  EXPECT_EQ(Playing(), (std::vector<std::string>{"b@2"}));
  EXPECT_TRUE(list.Update(10000));
  EXPECT_EQ(Playing(), (std::vector<std::string>{"b@2", "c@2"}));

  // Starting the motion again: every entry waits, including those already heard.
  EXPECT_TRUE(list.Build(entries));
  ASSERT_EQ(list.sounds().size(), 3u);
  for (const auto& sound : list.sounds()) EXPECT_FALSE(sound->played());
  EXPECT_TRUE(list.Update(10000));
  EXPECT_EQ(Playing(), (std::vector<std::string>{"a@2", "b@2", "b@2", "c@2", "c@2"}));

  // A start time past every entry leaves nothing.
  EXPECT_TRUE(list.BuildFrom(entries, 701));
  EXPECT_TRUE(list.sounds().empty());
}

TEST_F(MotionSound, ARefusedStartIsTriedAgainOnEveryUpdate) {
  // Set 2 refuses to restart a name within 50 ms of its last start.
  partsengine::InitPartsSoundSets();
  CMotionSoundList list;
  ASSERT_TRUE(list.Build({{"a", 0}, {"a", 0}, {"missing", 0}, {"b", 30}}));
  const auto played = [&] {
    std::vector<bool> flags;
    for (const auto& sound : list.sounds()) flags.push_back(sound->played());
    return flags;
  };
  EXPECT_TRUE(list.Update(0));
  EXPECT_EQ(Playing(), (std::vector<std::string>{"a@2"}));
  EXPECT_EQ(played(), (std::vector<bool>{true, false, false, false}));
  RenderMs(30);
  EXPECT_TRUE(list.Update(30));  // still inside the interval; the later sound is not held up
  EXPECT_EQ(Playing(), (std::vector<std::string>{"a@2", "b@2"}));
  EXPECT_EQ(played(), (std::vector<bool>{true, false, false, true}));
  RenderMs(30);
  EXPECT_TRUE(list.Update(60));  // past the interval: the refused copy starts now
  EXPECT_EQ(Playing(), (std::vector<std::string>{"a@2", "a@2", "b@2"}));
  EXPECT_EQ(played(), (std::vector<bool>{true, true, false, true}));
  RenderMs(100);
  EXPECT_TRUE(list.Update(160));  // nothing starts twice; the missing file keeps failing
  EXPECT_EQ(Playing(), (std::vector<std::string>{"a@2", "a@2", "b@2"}));
  EXPECT_EQ(played(), (std::vector<bool>{true, true, false, true}));
}

TEST_F(MotionSound, ClearDropsEverySoundAndLeavesPlayingOnesAlone) {
  CMotionSoundList list;
  ASSERT_TRUE(list.Build({{"a", 0}, {"b", 100}}));
  ASSERT_TRUE(list.Update(0));
  list.Clear();
  EXPECT_TRUE(list.sounds().empty());
  EXPECT_TRUE(list.Update(10000));
  EXPECT_EQ(Playing(), (std::vector<std::string>{"a@2"}));
}

TEST(MotionSoundWithoutEngine, EverySoundKeepsWaiting) {
  testsupport::PartsWorld world;
  CMotionSoundList list;
  ASSERT_TRUE(list.Build({{"a", 0}}));
  for (int32_t time : {0, 100}) {
    EXPECT_TRUE(list.Update(time));
    EXPECT_FALSE(list.sounds()[0]->played());
  }
}

}  // namespace
