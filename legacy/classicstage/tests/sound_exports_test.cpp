// The sound exports over fake host channels: which channel each export loads, plays, fades and
// hands back, the prepared list, the waits, and the sprites' sound links.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "legacy/classicstage/sound_channels.h"
#include "legacy/classicstage/sound_player.h"
#include "legacy/classicstage/sprite_manager.h"
#include "legacy/classicstage/tests/sound_fixture.h"

namespace classicstagetest {
namespace {

using classicstage::GetSound;
using classicstage::GetSoundChannels;

// Only the calls of one kind ("play", "unload", "volume ...") from a log.
Log Only(const Log& log, const std::string& kind) {
  Log out;
  for (const std::string& line : log) {
    if (line.find(": " + kind) != std::string::npos) out.push_back(line);
  }
  return out;
}

TEST_F(SoundTest, TwoPlaysOfOneWaveUseTwoChannelsAndStopFadesBoth) {
  EXPECT_EQ(SoundPlay(0), 1);
  EXPECT_EQ(SoundPlay(0), 1);
  EXPECT_EQ(Only(host_.TakeLog(), "play"), (Log{"0: play", "1: play"}));
  EXPECT_EQ(SoundStop(0, 5), 1);
  EXPECT_EQ(host_.TakeLog(), (Log{"0: volume 50 0 stop", "1: volume 50 0 stop"}));
  // A wave never played.
  EXPECT_EQ(SoundStop(1, 5), 0);
  EXPECT_EQ(SoundStopAll(0), 1);
  EXPECT_EQ(host_.TakeLog(), (Log{"0: volume 0 0 stop", "1: volume 0 0 stop"}));
  int16_t wave = -1;
  SoundGetLinkNum(1, &wave);
  EXPECT_EQ(wave, 0);
  SoundGetLinkNum(9, &wave);
  EXPECT_EQ(wave, 0);
}

TEST_F(SoundTest, PlayTakesAPreparedChannelOfTheSameForm) {
  struct Case {
    bool preparedLR;
    bool playLR;
    Log loads;  // the loads of the play itself
  };
  const std::vector<Case> cases = {
      {false, false, {}},
      {true, false, {"1: load 1"}},
      {true, true, {}},
      {false, true, {"1: load 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.preparedLR) + std::to_string(c.playLR));
    classicstage::Unload();
    host_.TakeLog();
    Init(&host_);
    ASSERT_EQ(c.preparedLR ? SoundPrepareLR(1) : SoundPrepare(1), 1);
    EXPECT_EQ(Only(host_.TakeLog(), "load"), (Log{"0: load 1"}));
    ASSERT_EQ(c.playLR ? SoundPlayLR(1) : SoundPlay(1), 1);
    const Log log = host_.TakeLog();
    EXPECT_EQ(Only(log, "load"), c.loads);
    EXPECT_EQ(Only(log, "play"), c.loads.empty() ? Log{"0: play"} : Log{"1: play"});
  }
}

TEST_F(SoundTest, TheEighteenthPrepareHandsBackTheOldest) {
  for (int32_t i = 0; i < 18; ++i) ASSERT_EQ(SoundPrepare(0), 1);
  EXPECT_EQ(GetSound().Prepared().size(), 17u);
  EXPECT_EQ(GetSound().Prepared().front(), 1);
  host_.TakeLog();
  // Channel 0, marked and finished, goes at the next New; the others stay.
  host_.base.now += 300;
  ASSERT_EQ(SoundPrepare(1), 1);
  const Log log = host_.TakeLog();
  EXPECT_EQ(Only(log, "unload"), (Log{"0: unload"}));
  EXPECT_EQ(Only(log, "load"), (Log{"0: load 1"}));
}

// The playing sets forget a channel once it is freed: stopping or waiting for the wave that
// played there before never reaches the wave that has it now.
TEST_F(SoundTest, StoppingAWaveLeavesTheWaveThatReusedItsChannelPlaying) {
  ASSERT_EQ(SoundPlay(0), 1);  // channel 0, 300 ms
  host_.Channel(0).playing = false;
  host_.base.now += 300;
  ASSERT_EQ(SoundPlay(1), 1);  // frees channel 0 and takes it
  Log log = host_.TakeLog();
  EXPECT_EQ(Only(log, "unload"), (Log{"0: unload"}));
  EXPECT_EQ(Only(log, "load"), (Log{"0: load 0", "0: load 1"}));
  EXPECT_EQ(SoundStop(0, 0), 1);
  EXPECT_EQ(host_.TakeLog(), Log{});
  // Wave 0 has no channel left: the wait returns without pumping.
  const int32_t pumps = host_.base.pumps;
  SoundWait(0);
  EXPECT_EQ(host_.base.pumps, pumps);
  EXPECT_TRUE(host_.Channel(0).playing);
  EXPECT_EQ(GetSoundChannels().GetWave(0), 1);
  EXPECT_EQ(SoundStop(1, 0), 1);
  EXPECT_EQ(host_.TakeLog(), (Log{"0: volume 0 0 stop"}));
}

TEST_F(SoundTest, SoundWaitPumpsUntilEveryChannelOfTheWaveHasFinished) {
  ASSERT_EQ(SoundPlay(0), 1);  // 300 ms
  host_.base.now += 100;
  ASSERT_EQ(SoundPlay(0), 1);
  const uint32_t start = host_.base.now;
  SoundWait(0);
  // The later channel ends 300 ms after its play; the pump steps 20 ms.
  EXPECT_GE(host_.base.now, start + 300);
  EXPECT_LT(host_.base.now, start + 300 + 40);
  // A pump that says leave ends the wait at once.
  ASSERT_EQ(SoundPlay(0), 1);
  host_.base.pumpsLeft = 0;
  const int32_t pumps = host_.base.pumps;
  SoundWait(0);
  EXPECT_EQ(host_.base.pumps, pumps + 1);
}

TEST_F(SoundTest, SoundWaitKeyEndsWithTheWaveCtrlOrAKey) {
  struct Case {
    const char* name;
    std::function<void(SoundHost&, int32_t)> step;
    int16_t key;
  };
  const std::vector<Case> cases = {
      {"the wave ends", [](SoundHost& h, int32_t p) { if (p == 30) h.Channel(0).playing = false; }, 0},
      {"Ctrl held", [](SoundHost& h, int32_t p) { if (p == 30) h.held.insert(17); }, 255},
      {"a key pressed and let go",
       [](SoundHost& h, int32_t p) {
         if (p == 600) h.held.insert(65);
         if (p == 1500) h.held.erase(65);
       },
       65},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    classicstage::Unload();
    host_.held.clear();
    host_.base.pumps = 0;
    host_.base.pumpsLeft = 1000000;
    Init(&host_);
    ASSERT_EQ(SoundPlay(0), 1);
    host_.onPump = [&](int32_t p) { c.step(host_, p); };
    int16_t key = -1;
    SoundWaitKey(0, &key);
    host_.onPump = nullptr;
    EXPECT_EQ(key, c.key);
    EXPECT_LT(host_.base.pumps, 100000);
  }
}

TEST_F(SoundTest, SpriteSoundLinksArePreparedPlayedWaitedForAndHandedBack) {
  CG_Create(1, 4, 4, 255, 255, 255, 255);
  ASSERT_EQ(CreateSprite(10, 1, 0, 0, 0), 1);
  ASSERT_EQ(CreateSprite(11, 1, 0, 0, 0), 1);
  host_.TakeLog();
  SpriteSound(10, 2, 1, 0, 0);
  EXPECT_EQ(Only(host_.TakeLog(), "load"), (Log{"0: load 1", "1: load 1"}));
  auto& manager = classicstage::GetSpriteManager();
  EXPECT_EQ(manager.Sprites().at(10)->soundLinks[0], 0);
  EXPECT_EQ(manager.Sprites().at(11)->soundLinks[0], 1);
  EXPECT_EQ(manager.Sprites().at(10)->soundLinks[1], -1);

  // Played while it plays: stopped, then played again, and counted for its whole length again.
  classicstage::PlaySpriteSound(manager.Sprites().at(10), 0);
  host_.base.now += 200;
  classicstage::PlaySpriteSound(manager.Sprites().at(10), 0);
  EXPECT_EQ(Only(host_.TakeLog(), "play"), (Log{"0: play", "0: play"}));
  const uint32_t start = host_.base.now;
  EXPECT_EQ(SpriteSoundWait(), 1);
  EXPECT_GE(host_.base.now, start + 500);

  // New links hand the old ones back: they go once they have finished.
  SpriteSound(10, 1, 0, 2, 0);
  host_.base.now += 1000;
  host_.Channel(0).playing = false;
  classicstage::GetSoundChannels().Collect();
  EXPECT_EQ(Only(host_.TakeLog(), "unload"), (Log{"0: unload"}));
  // So does a sprite that goes away.
  Delete(11);
  classicstage::GetSoundChannels().Collect();
  EXPECT_EQ(Only(host_.TakeLog(), "unload"), (Log{"1: unload"}));

  // The outside sound.
  EXPECT_EQ(SpriteSoundOB(2), 1);
  const int32_t outside = manager.outsideSound;
  EXPECT_GE(outside, 0);
  EXPECT_EQ(SpriteSoundOB(0), 1);
  EXPECT_EQ(manager.outsideSound, -1);
  EXPECT_TRUE(GetSoundChannels().MarkAutoRelease(outside));
}

TEST(SoundBeforeInit, ExportsDoNothing) {
  EXPECT_EQ(SoundPlay(1), 0);
  EXPECT_EQ(SoundPrepare(1), 0);
  EXPECT_EQ(SoundStopAll(0), 0);
  EXPECT_EQ(SpriteSoundWait(), 0);
  int16_t out = 7;
  SoundWaitKey(1, &out);
  EXPECT_EQ(out, 0);
}

}  // namespace
}  // namespace classicstagetest
