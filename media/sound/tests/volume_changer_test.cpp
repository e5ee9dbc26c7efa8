// The volume changer: a channel's volume from its group chain, its own volume, the group's
// internal volume and, for a movie's sound, the movie volume; silence only when the window is
// inactive and background play is off; every change re-applied to the players at once.
#include "media/sound/volume_changer.h"

#include <gtest/gtest.h>

#include <map>

#include "media/sound/group_tree.h"
#include "media/sound/sound_player.h"
#include "media/sound/tests/sound_harness.h"
#include "tests/support/wav_writer.h"

namespace {

// Group 7 hangs under 5; internal volumes 0.5 for 5 and 7, 0.25 for movies.
class FixedTree : public vosk::IGroupTree {
 public:
  int32_t GetGroupCount() override { return 8; }
  int32_t GetParentGroup(int32_t group) override { return group == 7 ? 5 : 0; }
  float GetInternalVolume(int32_t group) override { return group >= 5 ? 0.5f : 1.0f; }
  float GetDefaultVolume(int32_t) override { return 1.0f; }
  float GetMovieInternalVolume() override { return 0.25f; }
};

TEST(VolumeChanger, AChannelsVolumeIsTheProductOfItsFactors) {
  soundtest::ManualOutput out;
  vosk::CSoundChannelList channels;
  ASSERT_TRUE(channels.Init(out.factory.get(), &out.clock, &out.clock));
  FixedTree tree;
  vosk::CVolumeChanger changer(true, true, &tree);
  changer.SetChannelList(&channels);
  changer.OnVolumeChanged(0, 50);
  changer.OnVolumeChanged(5, 80);
  changer.OnVolumeChanged(7, 50);
  const auto wav = testsupport::SineWav16(44100, 2, 441, 440);
  struct Case {
    int32_t group;
    float own;
    bool streaming;
    bool from_file;
    float expected;
  } cases[] = {
      {7, 1.0f, false, true, 0.5f * 0.8f * 0.5f * 0.5f},  // chain 0, 5, 7; internal
      {5, 0.5f, false, true, 0.5f * 0.8f * 0.5f * 0.5f},  // own volume
      {3, 1.0f, false, true, 0.5f},                       // a group without a state
      {3, 1.0f, true, false, 0.5f * 0.25f},               // a movie's sound
      {3, 1.0f, false, false, 0.5f},                      // memory, but static
      {0, 1.0f, true, true, 0.5f},                        // master alone
  };
  for (const Case& c : cases) {
    vosk::CSoundChannel* channel = channels.CreateChannel(c.streaming);
    ASSERT_NE(channel, nullptr);
    if (c.from_file) {
      ASSERT_TRUE(channel->Open("name", wav.data(), uint32_t(wav.size())));
    } else {
      ASSERT_TRUE(channel->OpenMemory(wav.data(), uint32_t(wav.size())));
    }
    channel->set_group(c.group);
    channel->set_volume(c.own);
    EXPECT_FLOAT_EQ(changer.GetChannelVolume(channel), c.expected) << c.group;
    changer.ApplyToChannel(channel);
    EXPECT_FLOAT_EQ(channel->player()->GetVolume(), c.expected) << c.group;
  }
  EXPECT_FLOAT_EQ(changer.GetChannelVolume(nullptr), 1.0f);
  // A change reaches every player; muting the parent silences the child.
  changer.OnMuteChanged(5, 1);
  channels.ForEachChannel(
      [](void*, vosk::CSoundChannel* channel) {
        if (channel->group() >= 5) {
          EXPECT_EQ(channel->player()->GetVolume(), 0.0f);
        }
      },
      nullptr);
  // Only both flags off silence.
  changer.set_play_in_background(false);
  vosk::CSoundChannel* master = channels.CreateChannel(false);
  master->set_group(0);
  EXPECT_FLOAT_EQ(changer.GetChannelVolume(master), 0.5f);
  changer.set_window_active(false);
  EXPECT_EQ(changer.GetChannelVolume(master), 0.0f);
  changer.set_play_in_background(true);
  EXPECT_FLOAT_EQ(changer.GetChannelVolume(master), 0.5f);
}

}  // namespace
