// The numbered-sound layer: files by name into numbered channels (group and loop points from the
// archive's table), neutral answers for unknown numbers, fades by number, and the replay rule of
// sets heard in a capture.
#include "media/sound/classic_stage_sound.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "media/sound/sound_player.h"
#include "media/sound/tests/sound_harness.h"
#include "media/sound/tests/sound_host.h"
#include "tests/support/kpa_writer.h"
#include "tests/support/wav_writer.h"

namespace {

using soundtest::AsText;

// Scales each channel's own volume by one factor, like the engine's group volumes.
class ScaledVolume : public vosk::IChannelVolume {
 public:
  float GetChannelVolume(vosk::CSoundChannel* channel) override {
    return channel->volume() * factor;
  }
  // Kept so that a test can see the layer hand over its channel list and withdraw it with null
  // when it is destroyed.
  void SetChannelList(vosk::CSoundChannelList* channels) override { list = channels; }
  float factor = 1.0f;
  vosk::CSoundChannelList* list = nullptr;
};

class ClassicStageSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::KPAArchiveDesc desc;
    desc.entries.push_back({"bgm", AsText(testsupport::SineWav16(44100, 2, 44100, 440))});
    // 4410 frames at 44100 Hz are the 100 ms that the length check below expects.
    desc.entries.push_back({"se", AsText(testsupport::SineWav16(44100, 2, 4410, 880))});
    // The row names the sound in capitals while the entry is "bgm"; the two meet because names are
    // lowered before a lookup. "se" has no row, which makes it the case of a sound without a
    // group.
    desc.entries.push_back({"timemap_a",
                            "SoundInfo(string name, int group, int start, int end) {\n"
                            "  \"BGM\", 5, 100, 200;\n}\n"});
    host_.dir.WriteFile("codeSound.kpa", testsupport::BuildKPA(desc));
    layer_ = std::make_unique<vosk::CClassicStageSound>(&volume_);
  }
  // One manual clock is passed for both clock arguments, so a test that advances it moves the
  // fades' time and their steps together.
  bool Start() { return layer_->Init(out_.factory.get(), &out_.clock, &out_.clock); }

  soundtest::SoundHost host_;
  soundtest::ManualOutput out_;
  ScaledVolume volume_;
  // Declared last and so destroyed first: the layer holds a pointer to volume_ and plays through
  // the output of out_, and it calls volume_ once more when it goes.
  std::unique_ptr<vosk::CClassicStageSound> layer_;
};

TEST_F(ClassicStageSoundTest, FilesLoadIntoNumbersWithTheirGroups) {
  EXPECT_FALSE(layer_->LoadFile(1, "bgm", true));  // not initialised
  ASSERT_TRUE(Start());
  EXPECT_FALSE(Start());
  EXPECT_EQ(volume_.list, &layer_->channels());
  ASSERT_TRUE(layer_->LoadFile(1, "bgm", true));
  EXPECT_EQ(layer_->GetGroup(1), 5);
  EXPECT_EQ(layer_->GetLoopCount(1), 0);
  ASSERT_TRUE(layer_->LoadFile(2, "se", false));
  // Without a group in the table a sound takes its channel number as its group, here 2; "se"
  // loaded into number 1 further down gets group 1 in the same way.
  EXPECT_EQ(layer_->GetGroup(2), 2);
  EXPECT_EQ(layer_->GetLoopCount(2), 1);
  EXPECT_EQ(layer_->GetLength(2), 100u);
  // A missing file fails but leaves the number's new channel.
  EXPECT_FALSE(layer_->LoadFile(3, "nothing", false));
  EXPECT_TRUE(layer_->ExistSound(3));
  // The failed load still occupies 3, so with 1 and 2 in use the first free number is 4.
  EXPECT_EQ(layer_->numbers().FindFreeNumber(1, 10), 4);
  // A number that holds a streaming channel keeps it when a static load comes.
  ASSERT_TRUE(layer_->LoadFile(1, "se", false));
  EXPECT_EQ(layer_->GetGroup(1), 1);
  // The loop count 0 is that of the kept streaming channel; the static load into number 2 above
  // gave 1.
  EXPECT_EQ(layer_->GetLoopCount(1), 0);
  EXPECT_TRUE(layer_->numbers().DeleteChannel(1));
  EXPECT_FALSE(layer_->ExistSound(1));
  layer_.reset();
  EXPECT_EQ(volume_.list, nullptr);
}

TEST_F(ClassicStageSoundTest, UnknownNumbersAnswerNeutrally) {
  // The order matters: the first pass asks the layer before Init, the second after it, and Init
  // succeeds only once.
  for (bool started : {false, true}) {
    if (started) {
      ASSERT_TRUE(Start());
    }
    EXPECT_FALSE(layer_->ExistSound(7));
    EXPECT_FALSE(layer_->Play(7));
    EXPECT_FALSE(layer_->Stop(7));
    EXPECT_FALSE(layer_->IsPlaying(7));
    EXPECT_EQ(layer_->GetLoopCount(7), 0);
    EXPECT_FALSE(layer_->Pause(7));
    EXPECT_FALSE(layer_->Resume(7));
    EXPECT_FALSE(layer_->IsPaused(7));
    EXPECT_FALSE(layer_->Fade(7, 100, 0.5f, false, 0));
    EXPECT_FALSE(layer_->StopFade(7));
    EXPECT_FALSE(layer_->IsFading(7));
    EXPECT_FALSE(layer_->Seek(7, 10));
    EXPECT_EQ(layer_->GetPosition(7), 0u);
    EXPECT_EQ(layer_->GetLength(7), 0u);
    EXPECT_EQ(layer_->GetGroup(7), 0);
    EXPECT_FALSE(layer_->sets().ClearSet(7));
    EXPECT_FALSE(layer_->PlayInSet(7, nullptr, 10, 0));
  }
  EXPECT_TRUE(layer_->CollectSoundInfo().empty());
}

TEST_F(ClassicStageSoundTest, AFadeByNumberBecomesTheChannelsOwnVolume) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(layer_->LoadFile(1, "bgm", false));
  vosk::CSoundChannel* channel = layer_->numbers().Find(1);
  ASSERT_NE(channel, nullptr);
  EXPECT_FLOAT_EQ(channel->player()->GetVolume(), 1.0f);
  volume_.factor = 0.5f;
  // A duration of 0 sets the volume at once. The channel keeps the requested 0.6 as its own
  // volume, and the player gets 0.6 * 0.5 = 0.3.
  ASSERT_TRUE(layer_->Fade(1, 0, 0.6f, false, 0));
  EXPECT_FLOAT_EQ(channel->volume(), 0.6f);
  EXPECT_FLOAT_EQ(channel->player()->GetVolume(), 0.3f);
  // Play re-applies the volume when no fade runs.
  volume_.factor = 1.0f;
  ASSERT_TRUE(layer_->Play(1));
  EXPECT_FLOAT_EQ(channel->player()->GetVolume(), 0.6f);
  // A running fade is left alone by Play.
  ASSERT_TRUE(layer_->Fade(1, 1000, 0.0f, false, 0));
  volume_.factor = 0.1f;
  ASSERT_TRUE(layer_->Play(1));
  EXPECT_TRUE(layer_->IsFading(1));
  out_.clock.Advance(500);
  // The fade took its start volume of 0.6 before the factor changed, so half of its 1000 ms leaves
  // 0.6 - 0.6 * 0.5 = 0.3.
  EXPECT_NEAR(channel->player()->GetVolume(), 0.3f, 1e-5);
  EXPECT_TRUE(layer_->StopFade(1));
  const auto info = layer_->CollectSoundInfo();
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0].id, 1);
  // Entries for numbered channels carry this flag, while those for sounds played in a set do not,
  // as the next test shows.
  EXPECT_TRUE(info[0].low_level);
  EXPECT_EQ(info[0].name, "bgm");
  EXPECT_TRUE(info[0].playing);
}

TEST_F(ClassicStageSoundTest, ASetRefusesAQuickReplayAndMixesALaterOne) {
  ASSERT_TRUE(Start());
  {
    // The lock is held while the set is created and changed, and the block releases it before the
    // first PlayInSet.
    thread::CCriticalLock lock(layer_->sets().lock());
    layer_->sets().GetOrCreateSet(2)->set_min_interval_ms(50);
  }
  const auto wav = testsupport::LevelWav16(44100, 4000);
  const int32_t size = int32_t(wav.size());
  std::vector<int16_t> capture;
  auto render_ms = [&](int ms) {
    for (int i = 0; i < ms; ++i) {
      // A millisecond is 44.1 frames, so nine parts of 44 and one of 45 make 441 frames per 10 ms.
      // The count starts again with each call, so only multiples of 10 ms come out exact.
      const auto part = out_.Render(441 / 10 + (i % 10 == 9 ? 1 : 0));
      capture.insert(capture.end(), part.begin(), part.end());
    }
  };
  ASSERT_TRUE(layer_->PlayInSet(2, wav.data(), size, 0));
  render_ms(10);
  // Only 10 ms after the first start, inside the interval of 50 ms; the next attempt comes at 60
  // ms and is accepted.
  EXPECT_FALSE(layer_->PlayInSet(2, wav.data(), size, 0));
  render_ms(50);
  EXPECT_TRUE(layer_->PlayInSet(2, wav.data(), size, 0));
  render_ms(40);
  // 10 + 50 + 40 ms are 4410 frames of two samples each, enough for both positions read below.
  ASSERT_GE(capture.size(), 2u * 4410);
  EXPECT_EQ(capture[2 * 1323], 4000);  // 30 ms: one copy
  // Frame 3969 is 90 * 44.1, doubled for the two interleaved channels. The second copy began at 60
  // ms, so two levels of 4000 add up here.
  EXPECT_EQ(capture[2 * 3969], 8000);  // 90 ms: both
  const auto info = layer_->CollectSoundInfo();
  // Each of the two accepted plays has an entry of its own, and the one checked carries the set's
  // number as its id; the refused play left none.
  ASSERT_EQ(info.size(), 2u);
  EXPECT_FALSE(info[0].low_level);
  EXPECT_EQ(info[0].id, 2);
  // Files by name: the set is created by the request, and the interval is the default 0.
  EXPECT_TRUE(layer_->PlayFileInSet(9, "se"));
  EXPECT_TRUE(layer_->PlayFileInSet(9, "se"));
  EXPECT_FALSE(layer_->PlayFileInSet(9, "nothing"));
  EXPECT_TRUE(layer_->sets().IsAnyPlaying());
  EXPECT_TRUE(layer_->sets().ClearSet(9));
}

}  // namespace
