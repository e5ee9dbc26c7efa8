// The wave table read through PicPlugin from a file laid down by hand, and the channel manager
// over fake host channels: what each operation asks of a channel, in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "legacy/classicstage/exports.h"
#include "legacy/classicstage/sound_channels.h"
#include "legacy/classicstage/tests/sound_fixture.h"
#include "tests/support/pic_table_writer.h"

namespace classicstagetest {
namespace {

using classicstage::GetSoundChannels;
using classicstage::GetWaveInfo;
TEST_F(SoundTest, NewTakesSetupDurationAndGroupFromTheTable) {
  struct Case {
    int32_t wave;
    Log log;
    int32_t duration;
  };
  // Group volumes 100, 80, 60, 40; a channel's own length is 500.
  const std::vector<Case> cases = {
      {0, {"0: load 0", "0: volume 0 60", "0: setup 7"}, 300},
      {1, {"1: load 1", "1: volume 0 100", "1: setup 5"}, 500},
      {2, {"2: load 2", "2: volume 0 100", "2: setup 9"}, 500},
      // Not in the table: setup 1, the channel's length, group 1.
      {42, {"3: load 42", "3: volume 0 80", "3: setup 1"}, 500},
  };
  ASSERT_EQ(GetWaveInfo().Size(), 3u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wave);
    const int32_t n = GetSoundChannels().New(c.wave, false);
    ASSERT_GE(n, 0);
    EXPECT_EQ(host_.TakeLog(), c.log);
    EXPECT_EQ(GetSoundChannels().GetWave(n), c.wave);
    // Finished exactly when the clock shows the duration.
    host_.base.now += uint32_t(c.duration - 1);
    EXPECT_FALSE(GetSoundChannels().IsFinished(n));
    host_.base.now += 1;
    EXPECT_TRUE(GetSoundChannels().IsFinished(n));
  }
  // The host was never asked for a group it does not have.
  for (int32_t g : host_.groupAsks) EXPECT_LT(g, 4);
}

TEST_F(SoundTest, WrongVersionOrColumnCountReachesTheTrace) {
  struct Case {
    int32_t version, columns;
    std::vector<std::string> lines;
  };
  const std::string name = dir_.engine() + "\\WA.WAI";
  const std::vector<Case> cases = {
      {2, 3,
       {"CClassicStageWAI::LoadAll()\n" + name + "(ファイルバージョン未対応)\nファイルのバージョン:2\n対応バージョン:1\n"}},
      {1, 2, {"CClassicStageWAI::LoadAll()\n" + name + "\nNumofDWORDは 3 でなければいけません\n2\n"}},
      {1, 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version * 10 + c.columns);
    testsupport::Xi2Table t;
    t.version = c.version;
    t.rowCount = 1;
    t.intsPerRow = c.columns;
    t.ints.assign(size_t(c.columns), 4);
    WriteTable(t);
    host_.base.traceTexts.clear();
    GetWaveInfo().LoadAll();
    ASSERT_EQ(host_.base.traceTexts.size(), c.lines.size());
    for (size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(host_.base.traceTexts[i].substr(0, c.lines[i].size()), c.lines[i]);
    }
  }
}

TEST_F(SoundTest, MissingTableIsSilentAndEveryWaveTakesItsChannelsLength) {
  classicstage::Unload();
  host_.prefix = dir_.engine() + "\\nothing\\";
  host_.base.traceTexts.clear();
  Init(&host_);
  EXPECT_TRUE(host_.base.traceTexts.empty());
  EXPECT_EQ(GetWaveInfo().Size(), 0u);
  host_.Channel(0).length = 250;
  const int32_t n = GetSoundChannels().New(0, false);
  EXPECT_EQ(host_.TakeLog(), (Log{"0: load 0", "0: volume 0 80", "0: setup 1"}));
  host_.base.now += 249;
  EXPECT_FALSE(GetSoundChannels().IsFinished(n));
}

TEST_F(SoundTest, StoppedChannelMarkedForReleaseIsFreedByTheNextCollect) {
  auto& m = GetSoundChannels();
  const int32_t a = m.New(0, false);
  ASSERT_EQ(a, 0);
  EXPECT_TRUE(m.Play(a));
  EXPECT_TRUE(m.MarkAutoRelease(a));
  EXPECT_TRUE(m.Stop(a));
  // Stop's own Collect finds it stopped and finished.
  EXPECT_FALSE(m.HasEntry(a));
  EXPECT_EQ(host_.TakeLog(),
            (Log{"0: load 0", "0: volume 0 60", "0: setup 7", "0: play", "0: stop", "0: unload"}));
  // The number is given out again.
  EXPECT_EQ(m.New(1, false), 0);
  // Played, not marked: kept however long ago it finished.
  host_.base.now += 100000;
  host_.Channel(0).playing = false;
  EXPECT_EQ(m.New(1, false), 1);
  EXPECT_TRUE(m.HasEntry(0));
  // Marked but still playing: kept.
  m.MarkAutoRelease(0);
  host_.Channel(0).playing = true;
  m.Collect();
  EXPECT_TRUE(m.HasEntry(0));
  host_.Channel(0).playing = false;
  m.Collect();
  EXPECT_FALSE(m.HasEntry(0));
}

// One Collect frees channels from the middle of the numbers in use: every kept channel keeps its
// own wave, and new channels fill the lowest free numbers first, then follow the highest in use.
TEST_F(SoundTest, ChannelsFreedFromTheMiddleAreGivenOutLowestFirst) {
  auto& m = GetSoundChannels();
  for (int32_t n = 0; n < 6; ++n) {
    ASSERT_EQ(m.New(10 + n, false), n);
    host_.Channel(n).playing = true;
  }
  for (const int32_t n : {1, 2, 4}) {
    m.MarkAutoRelease(n);
    host_.Channel(n).playing = false;
  }
  host_.base.now += 100000;
  m.Collect();
  EXPECT_EQ(m.EntryCount(), 3u);
  for (const int32_t n : {0, 3, 5}) EXPECT_EQ(m.GetWave(n), 10 + n) << n;
  for (const int32_t n : {1, 2, 4}) EXPECT_FALSE(m.HasEntry(n)) << n;
  const int32_t expected[] = {1, 2, 4, 6, 7};
  for (const int32_t n : expected) EXPECT_EQ(m.New(20 + n, false), n);
  for (int32_t n = 0; n < 8; ++n) {
    EXPECT_EQ(m.GetWave(n), (n == 0 || n == 3 || n == 5) ? 10 + n : 20 + n) << n;
  }
}

TEST_F(SoundTest, FadeWithStopEndsTheDurationAfterTheFade) {
  auto& m = GetSoundChannels();
  const int32_t n = m.New(0, false);  // 300 ms
  host_.TakeLog();
  host_.base.now += 10;
  EXPECT_TRUE(m.Fade(n, 50, 0, true));
  EXPECT_EQ(host_.TakeLog(), (Log{"0: volume 50 0 stop"}));
  host_.base.now += 49;
  EXPECT_FALSE(m.IsFinished(n));
  host_.base.now += 1;
  EXPECT_TRUE(m.IsFinished(n));
  // Without a volume interface the fade is refused.
  host_.Channel(0).hasVolume = false;
  EXPECT_FALSE(m.Fade(n, 50, 0, true));
  EXPECT_FALSE(m.Fade(77, 50, 0, true));
}

TEST_F(SoundTest, GroupVolumeAndMuteReachEveryChannelOfTheGroup) {
  auto& m = GetSoundChannels();
  ASSERT_EQ(host_.listeners.size(), 1u);
  m.New(0, false);  // group 2
  m.New(1, false);  // group 0
  m.New(0, false);  // group 2
  host_.TakeLog();
  host_.Mute(2, true);
  EXPECT_EQ(host_.TakeLog(), (Log{"0: volume 0 0", "2: volume 0 0"}));
  // A volume change of a muted group leaves it silent.
  host_.ChangeVolume(2, 30);
  EXPECT_EQ(host_.TakeLog(), (Log{"0: volume 0 0", "2: volume 0 0"}));
  host_.Mute(2, false);
  EXPECT_EQ(host_.TakeLog(), (Log{"0: volume 0 30", "2: volume 0 30"}));
  host_.ChangeVolume(0, 10);
  EXPECT_EQ(host_.TakeLog(), (Log{"1: volume 0 10"}));
}

TEST_F(SoundTest, NewFailures) {
  auto& m = GetSoundChannels();
  // The host's channels run out.
  host_.channelLimit = 2;
  EXPECT_EQ(m.New(0, false), 0);
  EXPECT_EQ(m.New(0, false), 1);
  EXPECT_EQ(m.New(0, false), -1);
  host_.channelLimit = 1024;
  // A wave the host cannot load, an LR form the channel cannot play.
  host_.Channel(2).failingWaves = {5};
  EXPECT_EQ(m.New(5, false), -1);
  host_.Channel(2).canPlayLR = false;
  EXPECT_EQ(m.New(0, true), -1);
  host_.Channel(2).canPlayLR = true;
  EXPECT_EQ(m.New(0, true), 2);
  EXPECT_TRUE(m.IsLR(2));
  // Operations on a channel without an entry.
  EXPECT_FALSE(m.Play(500));
  EXPECT_FALSE(m.Stop(500));
  EXPECT_FALSE(m.MarkAutoRelease(500));
  EXPECT_TRUE(m.IsFinished(500));
  EXPECT_EQ(m.GetWave(500), 0);
  EXPECT_FALSE(m.IsLR(-3));
  EXPECT_FALSE(m.IsPlaying(5000));
}

TEST_F(SoundTest, WithoutWaveLoaderNoChannelIsMade) {
  classicstage::Unload();
  host_.withWaveLoader = false;
  host_.withGroups = false;
  Init(&host_);
  EXPECT_EQ(GetSoundChannels().New(0, false), -1);
  EXPECT_TRUE(GetSoundChannels().WaitFinished(3));
}

}  // namespace
}  // namespace classicstagetest

namespace classicstagetest {
namespace {

// No PicPlugin among the loaded modules: the wave table's message reaches the trace, and every
// wave takes the row (1, 0, 1).
TEST(WaveTableWithoutPicPlugin, ReportsTheMissingLoader) {
  TestHost host;
  Init(&host);
  const std::string expected =
      "CClassicStageWAI::LoadAll()\nPicPlugin.dll\nCreateInterface(&IID_IPicPlugin)\n";
  int32_t found = 0;
  for (const std::string& t : host.traceTexts) found += t.rfind(expected, 0) == 0;
  EXPECT_EQ(found, 1);
  EXPECT_EQ(GetWaveInfo().Size(), 0u);
  EXPECT_EQ(GetWaveInfo().Get(9).setup, 1);
  EXPECT_EQ(GetWaveInfo().Get(9).group, 1);
  classicstage::Unload();
}

}  // namespace
}  // namespace classicstagetest
