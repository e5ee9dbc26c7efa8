// The scene-level motion: the clock with its fast-forward step, the whole-scene shake through the
// sprite engine's draw offset, timed sounds started by the clock, and the nested save levels.
#include "parts/gui/gui_scene.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/graph.h"
#include "image/qnt.h"
#include "render/sprites/sprite_engine.h"
#include "tests/support/notice_capture.h"
#include "tests/support/parts_world.h"
#include "tests/support/wav_writer.h"

namespace {

using partsengine::CGUISceneMotion;

// The global sprite engine whose draw offset the shake moves; no window is needed for it.
class SceneMotionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pirrow::CreateSpriteEngine());
    engine_ = pirrow::GetSpriteEngine();
    ASSERT_NE(engine_, nullptr);
  }
  void TearDown() override { pirrow::DestroySpriteEngine(); }
  // Reads the shared draw offset as it is now. Every motion writes to the same place, so a value
  // must be taken before another motion advances.
  std::pair<int32_t, int32_t> Offset() const {
    return {engine_->viewOffsetX, engine_->viewOffsetY};
  }

  pirrow::CClassicStageEngine* engine_ = nullptr;
};

// The clock grows by the step, times the multiplier in fast forward: 3 * 16 = 48, and 100 + 5 * 10
// = 150. The extreme rows need a product wider than 32 bits and a result held at the limits;
// wrapping round would throw the clock to the far side.
TEST_F(SceneMotionTest, ClockAdvancesByTheStepOrTheFastForwardMultiple) {
  const struct Case {
    const char* what;
    int32_t multiplier, step;
    bool fast;
    int32_t start, clock;
  } cases[] = {
      {"plain step", 3, 16, false, 0, 16},
      {"fast forward triples", 3, 16, true, 0, 48},
      {"another multiplier", 5, 10, true, 100, 150},
      {"negative step moves back", 3, -20, false, 100, 80},
      {"huge fast step stops at the top", 1000, INT32_MAX, true, 5, INT32_MAX},
      {"huge negative step stops at the bottom", 1000, INT32_MIN, true, -5, INT32_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CGUISceneMotion motion;
    // Checks the default before the row's own multiplier replaces it.
    EXPECT_EQ(motion.fastForwardMultiplier, 3);
    motion.fastForwardMultiplier = c.multiplier;
    motion.clock = c.start;
    motion.AdvanceMotion(c.step, c.fast);
    EXPECT_EQ(motion.clock, c.clock);
  }
}

TEST_F(SceneMotionTest, ShakeOnOneAxisMovesOnlyThatAxisAndEndsAtItsEndTime) {
  CGUISceneMotion motion;
  motion.AddMotion(10, 0, 0, 1000);
  ASSERT_TRUE(motion.Begin());
  EXPECT_EQ(motion.length, 1000);
  EXPECT_EQ(motion.clock, 0);
  bool movedX = false;
  // A hundred steps of 10 bring the clock to exactly 1000, so the check after the loop sees the
  // offset at the end time itself, where it must already be zero.
  while (motion.clock < 1000) {
    motion.AdvanceMotion(10, false);
    const auto [x, y] = Offset();
    EXPECT_EQ(y, 0) << "at " << motion.clock;
    EXPECT_LE(std::abs(x), 10) << "at " << motion.clock;
    if (x != 0) movedX = true;
  }
  // Without this a shake that never moved would meet all the limits above.
  EXPECT_TRUE(movedX);
  EXPECT_EQ(Offset(), std::make_pair(0, 0));
  motion.AdvanceMotion(500, false);
  EXPECT_EQ(Offset(), std::make_pair(0, 0));

  // The shake is the same in every scene: a second one shakes identically.
  CGUISceneMotion again;
  again.AddMotion(0, 10, 0, 1000);
  ASSERT_TRUE(again.Begin());
  // The first motion is still playing, so Begin would refuse. Its lists are emptied and its clock
  // set back by hand to line it up with the second one.
  motion.offsetX.Clear();
  motion.offsetY.Clear();
  motion.AddMotion(0, 10, 0, 1000);
  motion.clock = 0;
  for (int i = 0; i < 20; ++i) {
    motion.AdvanceMotion(7, false);
    // Taken before the second motion advances, because that call overwrites the shared offset.
    const auto first = Offset();
    again.AdvanceMotion(7, false);
    EXPECT_EQ(Offset(), first);
    EXPECT_EQ(first.first, 0);
  }
  // Ending one motion sets the shared offset to zero, although the other has not been ended.
  again.End();
  EXPECT_EQ(Offset(), std::make_pair(0, 0));
}

// The length is the latest end among the horizontal shakes, the vertical shakes and the sounds:
// 900 from shakes ending at 900 and 300, and 1200 when a sound lies beyond a shake ending at 300.
TEST_F(SceneMotionTest, PrepareSortsAndAnswersTheLatestEndOfTheThreeLists) {
  const struct Case {
    const char* what;
    std::vector<std::array<int32_t, 2>> shakes;  // begin, end
    std::vector<int32_t> soundTimes;
    int32_t length;
  } cases[] = {
      {"nothing at all", {}, {}, 0},
      {"shakes only", {{500, 900}, {0, 300}}, {}, 900},
      {"a late sound outlasts the shakes", {{0, 300}}, {1200, 100}, 1200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CGUISceneMotion motion;
    for (const auto& s : c.shakes) motion.AddMotion(4, 4, s[0], s[1]);
    for (int32_t t : c.soundTimes) motion.AddMotionSound("s" + std::to_string(t), t);
    EXPECT_EQ(motion.PrepareMotion(), c.length);
    for (size_t i = 1; i < motion.offsetX.records.size(); ++i) {
      EXPECT_LE(motion.offsetX.records[i - 1].entry.beginTime,
                motion.offsetX.records[i].entry.beginTime);
    }
    // One motion sound per timed sound, in sorted order, at its time.
    ASSERT_EQ(motion.motionSounds.sounds().size(), c.soundTimes.size());
    // Record i and player i must match after sorting. Times given as 1200, 100 come out with
    // "s100" first. A timed sound is stored as a single point, so its begin and end are equal and
    // both text fields hold the name.
    for (size_t i = 0; i < c.soundTimes.size(); ++i) {
      const auto& record = motion.sounds.records[i];
      EXPECT_EQ(record.from, record.to);
      EXPECT_EQ(record.entry.beginTime, record.entry.endTime);
      EXPECT_EQ(motion.motionSounds.sounds()[i]->name(), record.from);
      EXPECT_EQ(motion.motionSounds.sounds()[i]->time_ms(), record.entry.beginTime);
      if (i > 0) {
        EXPECT_LE(motion.sounds.records[i - 1].entry.beginTime, record.entry.beginTime);
      }
    }
  }
}

TEST_F(SceneMotionTest, TimedSoundAtZeroStartsOnTheFirstAdvanceNotAtBegin) {
  testsupport::PartsWorld world;
  ASSERT_TRUE(world.StartSound({{"bell", testsupport::LevelWav16(88200, 0)}}));
  CGUISceneMotion motion;
  motion.AddMotionSound("bell", 0);
  motion.AddMotionSound("bell", 100);
  ASSERT_TRUE(motion.Begin());
  ASSERT_EQ(motion.motionSounds.sounds().size(), 2u);
  const auto& sounds = motion.motionSounds.sounds();
  // Begin has already fetched the sound but not started it; only an advance of the clock does
  // that.
  ASSERT_NE(sounds[0]->sound(), nullptr);
  EXPECT_FALSE(sounds[0]->played());
  motion.AdvanceMotion(16, false);
  EXPECT_TRUE(sounds[0]->played());
  EXPECT_FALSE(sounds[1]->played());
  // Fast forward turns 16 into 48, so the clock goes from 16 to 64 and the sound at 100 still
  // waits. The next 36 reach exactly 100, which is enough to start it.
  motion.AdvanceMotion(16, true);  // 64
  EXPECT_FALSE(sounds[1]->played());
  motion.AdvanceMotion(36, false);  // 100
  EXPECT_TRUE(sounds[1]->played());
  // Ending drops the players and the records.
  ASSERT_TRUE(motion.End());
  EXPECT_TRUE(motion.motionSounds.sounds().empty());
  EXPECT_TRUE(motion.sounds.records.empty());
}

// Begin acts only on a stopped motion and End only on a playing one; in the other state they
// return false.
TEST_F(SceneMotionTest, BeginAndEndOnlyActFromTheOtherState) {
  CGUISceneMotion motion;
  EXPECT_FALSE(motion.End());
  // Leftovers from earlier frames, which Begin has to clear so that the new motion does not start
  // with an old step or in fast forward.
  motion.step = 16;
  motion.fastForward = true;
  motion.AddMotion(3, 3, 0, 50);
  ASSERT_TRUE(motion.Begin());
  EXPECT_EQ(motion.step, 0);
  EXPECT_FALSE(motion.fastForward);
  motion.AdvanceMotion(20, false);
  // A second Begin must not restart the motion: the clock stays at 20.
  EXPECT_FALSE(motion.Begin());
  EXPECT_EQ(motion.clock, 20);
  ASSERT_TRUE(motion.End());
  EXPECT_FALSE(motion.playing);
  EXPECT_EQ(motion.clock, 0);
  EXPECT_EQ(motion.length, 0);
  EXPECT_TRUE(motion.offsetX.records.empty());
  EXPECT_EQ(Offset(), std::make_pair(0, 0));
}

// Everything a save level holds, for comparing whole states.
struct Snapshot {
  bool playing;
  int32_t clock, length;
  std::vector<int32_t> xs, ys;
  std::vector<std::string> sounds;
  // The defaulted comparison takes in each member, so a field added to the struct is compared as
  // well once Take fills it.
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const CGUISceneMotion& m) {
  Snapshot s{m.playing, m.clock, m.length, {}, {}, {}};
  // Packs two values into one number: a from of 5 with an end time of 700 gives 50700. The two
  // stay apart as long as end times are below 10000.
  for (const auto& r : m.offsetX.records) s.xs.push_back(r.from * 10000 + r.entry.endTime);
  for (const auto& r : m.offsetY.records) s.ys.push_back(r.from * 10000 + r.entry.endTime);
  for (const auto& r : m.sounds.records) {
    s.sounds.push_back(r.from + "@" + std::to_string(r.entry.beginTime));
  }
  return s;
}

// Saved levels nest like a stack: true saves the current state and starts an empty one, false
// brings back the latest saved one.
TEST_F(SceneMotionTest, TwoPushesAndTwoPopsRestoreTheSceneExactly) {
  CGUISceneMotion motion;
  motion.AddMotion(5, 6, 0, 700);
  motion.AddMotionSound("a", 40);
  ASSERT_TRUE(motion.Begin());
  motion.AdvanceMotion(33, false);
  const Snapshot first = Take(motion);

  motion.PushMotionState(true);
  // A push leaves nothing of the old state behind: stopped, at clock 0, with empty lists. That is
  // why Begin works again on the new level.
  EXPECT_EQ(Take(motion), (Snapshot{false, 0, 0, {}, {}, {}}));
  motion.AddMotion(1, 2, 10, 20);
  motion.AddMotionSound("b", 5);
  ASSERT_TRUE(motion.Begin());
  motion.AdvanceMotion(12, false);
  const Snapshot second = Take(motion);

  motion.PushMotionState(true);
  // Changes on the third level that the next pop has to throw away. It was never begun, so the pop
  // must also bring back the playing flag.
  motion.AddMotion(9, 9, 0, 90);
  motion.clock = 77;

  motion.PushMotionState(false);
  EXPECT_EQ(Take(motion), second);
  motion.PushMotionState(false);
  EXPECT_EQ(Take(motion), first);
  // The saved flags, clocks and lengths shrink together; an entry left in one of them would
  // misalign later pops.
  EXPECT_TRUE(motion.savedPlaying.empty());
  EXPECT_TRUE(motion.savedClocks.empty());
  EXPECT_TRUE(motion.savedLengths.empty());

  // A pop with nothing saved changes nothing.
  motion.PushMotionState(false);
  EXPECT_EQ(Take(motion), first);
}

// A file that cannot be opened gives an empty vector, not an error. The empty braces stand for the
// end-of-stream iterator.
std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The height follows the screen's proportions, 1024 to 768: width 100 gives 75. Width 1 would give
// less than one row, so one is kept, and widths of 0 or below count as 1.
TEST(SceneThumbnail, HeadlessFrameDecodesToTheWidthAndProportionalHeight) {
  testsupport::PartsWorld world;
  ASSERT_TRUE(world.StartSurfaces());
  ASSERT_TRUE(world.StartSprites());
  const struct Case {
    const char* what;
    int32_t width;
    int32_t wantWidth, wantHeight;
  } cases[] = {
      {"quarter size", 256, 256, 192},
      {"uneven width rounds the height down", 100, 100, 75},
      {"one pixel wide keeps one row", 1, 1, 1},
      {"width 0 is one pixel", 0, 1, 1},
      {"negative width is one pixel", -40, 1, 1},
      {"larger than the screen", 2048, 2048, 1536},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case writes its own file, so one left by an earlier case cannot stand in for a failed
    // write.
    const std::string name = "thumb" + std::to_string(++n) + ".qnt";
    // The thumbnail is written through the engine's path and read back through the host's path to
    // the same directory.
    ASSERT_TRUE(partsengine::SaveSceneThumbnail(world.dir().engine() + "\\" + name, c.width));
    const std::vector<uint8_t> file = ReadWholeFile(world.dir().HostPath(name));
    imagereader::QNTHeader header;
    ASSERT_TRUE(imagereader::CDecodeQNT::ReadHeader(file.data(), int32_t(file.size()), &header));
    EXPECT_EQ(header.width, c.wantWidth);
    EXPECT_EQ(header.height, c.wantHeight);
  }
}

// Besides returning false, a refusal must leave no file behind, so the checks come before the file
// is created.
TEST(SceneThumbnail, RefusedWithoutViewOversizeOrPixelOperations) {
  testsupport::PartsWorld world;
  ASSERT_TRUE(world.StartSurfaces());
  ASSERT_TRUE(world.StartSprites());
  const std::string path = world.dir().engine() + "\\refused.qnt";
  const std::string hostPath = world.dir().HostPath("refused.qnt");
  // In the last row the width of 100 is harmless by itself. On a screen 1 wide and 768 high it
  // asks for a height of 76800.
  const struct Case {
    const char* what;
    int32_t screenWidth, screenHeight, width;
  } cases[] = {
      {"view width 0", 0, 768, 100},
      {"view height 0", 1024, 0, 100},
      {"wider than any surface", 1024, 768, 16385},
      {"taller than any surface", 1, 768, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world.host().screenWidth = c.screenWidth;
    world.host().screenHeight = c.screenHeight;
    EXPECT_FALSE(partsengine::SaveSceneThumbnail(path, c.width));
    EXPECT_FALSE(std::ifstream(hostPath).good());
  }
  // The screen size is put back so that the refusals below come from their own cause and not from
  // the last row's view.
  world.host().screenWidth = testsupport::kPartsScreenWidth;
  world.host().screenHeight = testsupport::kPartsScreenHeight;

  // Without an encoder nothing is written.
  IEncodeCG* encoder = pirrow::GetSpriteEngine()->encoder;
  pirrow::GetSpriteEngine()->encoder = nullptr;
  EXPECT_FALSE(partsengine::SaveSceneThumbnail(path, 64));
  // The encoder is restored at once, so the bad path below is tried with everything else in order.
  pirrow::GetSpriteEngine()->encoder = encoder;
  EXPECT_FALSE(std::ifstream(hostPath).good());

  // A path that cannot be written.
  EXPECT_FALSE(partsengine::SaveSceneThumbnail(world.dir().engine() + "\\no\\such\\t.qnt", 64));
}

// Runs without a test world, so no pixel operations exist. The first assertion makes sure of that,
// since a world left over from another test would change the result.
TEST(SceneThumbnail, MissingPixelOperationsShowTheNotice) {
  ASSERT_EQ(graph::GetGraph(), nullptr);
  testsupport::NoticeCapture capture;
  EXPECT_FALSE(partsengine::SaveSceneThumbnail("unused.qnt", 10));
  const auto& notices = capture.Notices();
  // Exactly one notice is expected; the assertion also guards the access to the first element
  // after it.
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(testsupport::DecodeNoticeText(notices[0]),
            "グラフィックライブラリの初期化に失敗しました");
}

}  // namespace
