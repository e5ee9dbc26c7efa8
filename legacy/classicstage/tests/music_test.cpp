// Music over the recording LegacyTunes stub: what each export asks of the music channels, the
// reuse of the oldest channel, the waits, the length cache, and a host without LegacyTunes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "legacy/classicstage/music.h"
#include "legacy/classicstage/tests/legacy_tunes_stub.h"
#include "legacy/classicstage/tests/sound_fixture.h"
#include "platform/shared_library.h"

namespace classicstagetest {
namespace {

class MusicTest : public SoundTest {
 protected:
  void SetUp() override {
    // LegacyTunes has "GetInterface" in place of CreateInterface.
    ASSERT_NE(tunes_.module(), nullptr);
    auto state = reinterpret_cast<legacytunesstub::StateFunction>(
        platform::FindExport(tunes_.module(), legacytunesstub::kStateExport));
    ASSERT_NE(state, nullptr);
    stub_ = state();
    *stub_ = {};
    stub_->musics = {{5, 12340}, {6, 2000}, {7, 3000}, {8, 4000}};
    SoundTest::SetUp();
  }
  Log TakeLog() {
    Log out;
    out.swap(stub_->log);
    return out;
  }

  testsupport::LoadedComponent tunes_{"LegacyTunes"};
  legacytunesstub::StubState* stub_ = nullptr;
};

TEST_F(MusicTest, PlayStartsAtOnceOrFadesIn) {
  EXPECT_EQ(TakeLog(), Log{"host"});
  EXPECT_TRUE(stub_->hostGiven);
  struct Case {
    int32_t music, fadeIn, volume, result;
    Log log;
  };
  const std::vector<Case> cases = {
      {5, 0, 80, 1, {"0: load 5", "0: volume 0 80", "0: play"}},
      {6, 100, 80, 1, {"1: load 6", "1: volume 0 0", "1: play", "1: volume 1000 80"}},
      // Volumes beyond 0 to 100 are held to it.
      {7, 0, 400, 1, {"2: load 7", "2: volume 0 100", "2: play"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.music);
    EXPECT_EQ(MusicPlay(c.music, c.fadeIn, c.volume), c.result);
    EXPECT_EQ(TakeLog(), c.log);
  }
  // A fourth stops and unloads the oldest and takes its channel.
  EXPECT_EQ(MusicPlay(8, 0, 50), 1);
  EXPECT_EQ(TakeLog(), (Log{"0: stop", "0: unload", "0: load 8", "0: volume 0 50", "0: play"}));
  EXPECT_EQ(classicstage::GetMusic().Order(), (std::list<int32_t>{1, 2, 0}));
}

TEST_F(MusicTest, LoadFailureReachesTheTrace) {
  host_.base.traceTexts.clear();
  EXPECT_EQ(MusicPlay(99, 0, 80), 0);
  ASSERT_EQ(host_.base.traceTexts.size(), 1u);
  const std::string expected =
      "MUSIC_PLAY\nMusic99番の準備に失敗しました(ロードできなかった等)\n[CClassicStageMusic::Play()]\n";
  EXPECT_EQ(host_.base.traceTexts[0].substr(0, expected.size()), expected);
  // The unload hands LegacyTunes its reference back.
  EXPECT_EQ(stub_->live, 1);
  classicstage::Unload();
  EXPECT_EQ(stub_->live, 0);
}

TEST_F(MusicTest, StopFadeCheckLengthAndPosition) {
  ASSERT_EQ(MusicPlay(5, 0, 80), 1);
  ASSERT_EQ(MusicPlay(6, 0, 80), 1);
  TakeLog();
  EXPECT_EQ(MusicFade(6, 50, 30), 1);
  EXPECT_EQ(MusicStop(5, 20), 1);
  EXPECT_EQ(TakeLog(), (Log{"1: volume 500 30", "0: volume 200 0 stop"}));
  int16_t out = -1;
  MusicCheck(7, &out);
  EXPECT_EQ(out, 1);
  MusicCheck(70, &out);
  EXPECT_EQ(out, 0);
  TakeLog();
  // Known from the play: no load.
  MusicGetLength(5, &out);
  EXPECT_EQ(out, 1234);
  EXPECT_EQ(TakeLog(), Log{});
  // Not played: loaded on a free channel for its length and unloaded.
  MusicGetLength(7, &out);
  EXPECT_EQ(out, 300);
  EXPECT_EQ(TakeLog(), (Log{"2: load 7", "2: unload"}));
  MusicGetLength(70, &out);
  EXPECT_EQ(out, 0);
  stub_->position[1] = 1239;
  MusicGetPos(6, &out);
  EXPECT_EQ(out, 123);
  MusicGetPos(7, &out);
  EXPECT_EQ(out, 0);
}

TEST_F(MusicTest, WaitEndsWithTheMusicOrTheLimit) {
  // No music channel in use: at once, whatever the limit.
  EXPECT_EQ(MusicWait(5, 0), 1);
  EXPECT_EQ(host_.base.pumps, 0);
  ASSERT_EQ(MusicPlay(5, 0, 80), 1);
  host_.onPump = [&](int32_t p) { if (p == 10) stub_->playing[0] = false; };
  EXPECT_EQ(MusicWait(5, -1), 1);
  EXPECT_GE(host_.base.pumps, 10);
  host_.onPump = nullptr;
  // Never ending: the limit of 100 ms ends it.
  ASSERT_EQ(MusicPlay(6, 0, 80), 1);
  const uint32_t start = host_.base.now;
  EXPECT_EQ(MusicWait(6, 10), 0);
  EXPECT_GT(host_.base.now - start, 100u);
  EXPECT_LT(host_.base.now - start, 200u);
  // The pump saying leave.
  host_.base.pumpsLeft = 0;
  EXPECT_EQ(MusicWait(6, -1), 0);
}

TEST_F(MusicTest, WaitPosEndsAtThePositionWhenTheMusicStopsOrTheHostSaysLeave) {
  struct Case {
    const char* name;
    std::function<void(legacytunesstub::StubState&, int32_t)> step;
    int32_t pumpsLeft;
    int32_t pumpsAbout;
  };
  const std::vector<Case> cases = {
      {"position reached", [](auto& s, int32_t) { s.position[0] += 100; }, 100000, 20},
      {"music stops", [](auto& s, int32_t p) { if (p == 5) s.playing[0] = false; }, 100000, 5},
      {"host says leave", [](auto&, int32_t) {}, 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    classicstage::Unload();
    *stub_ = {};
    stub_->musics = {{5, 12340}};
    host_.base.pumps = 0;
    host_.base.pumpsLeft = c.pumpsLeft;
    Init(&host_);
    ASSERT_EQ(MusicPlay(5, 0, 80), 1);
    host_.onPump = [&](int32_t p) { c.step(*stub_, p); };
    // 200 in units of 10 ms: 2,000 ms.
    EXPECT_EQ(MusicWaitPos(5, 200), 1);
    host_.onPump = nullptr;
    EXPECT_EQ(host_.base.pumps, c.pumpsAbout);
  }
  // A music not playing: at once.
  const int32_t pumps = host_.base.pumps;
  EXPECT_EQ(MusicWaitPos(6, 200), 1);
  EXPECT_EQ(host_.base.pumps, pumps);
}

// SoundTest loads no LegacyTunes: every music export finds no channel.
TEST_F(SoundTest, WithoutLegacyTunesMusicIsSilent) {
  EXPECT_EQ(MusicPlay(5, 0, 80), 0);
  int16_t out = -1;
  MusicCheck(5, &out);
  EXPECT_EQ(out, 0);
  out = -1;
  MusicGetLength(5, &out);
  EXPECT_EQ(out, 0);
  out = -1;
  MusicGetPos(5, &out);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(MusicStop(5, 10), 1);
  EXPECT_EQ(MusicFade(5, 10, 20), 1);
  EXPECT_EQ(MusicWait(5, -1), 1);
  EXPECT_EQ(MusicWaitPos(5, 10), 1);
}

}  // namespace
}  // namespace classicstagetest
