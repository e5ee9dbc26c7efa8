// Channels, the number and set lists, and the replay rule of multi-channel sets, over the manual
// output with its step clock.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/ref.h"
#include "media/sound/sound_channel.h"
#include "media/sound/sound_player.h"
#include "media/sound/tests/sound_harness.h"
#include "tests/support/wav_writer.h"

namespace {

using soundtest::ManualOutput;

// A factory whose buffers can never be made.
class RefusingFactory : public common::RefCounted<vosk::ISoundBufferFactory> {
 public:
  vosk::ISoundBuffer* CreateBuffer(bool) override { return nullptr; }
};

// Both lists are linked to the one channel list, so channels.Count() counts the channels made
// through numbers and through sets together. The same manual clock serves as both clock arguments,
// so time moves only when a test advances it. Members are destroyed in reverse order: the two
// linked lists go before channels, and out, which owns the factory and the clock, goes last.
struct ChannelFixture {
  ChannelFixture() {
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return from the function and cannot
    // be used in a constructor.
    EXPECT_TRUE(channels.Init(out.factory.get(), &out.clock, &out.clock));
    numbers.Link(&channels);
    sets.Link(&channels);
  }
  ManualOutput out;
  vosk::CSoundChannelList channels;
  vosk::CLowLevelChannelList numbers;
  vosk::CHighLevelChannelList sets;
};

TEST(SoundChannels, FreeNumberSearch) {
  struct Case {
    std::vector<int32_t> used;
    // The end is exclusive: with 10 to 12 used, the range 10 to 13 gives 0, not 13. An end below
    // the start does not stop the search, so 20 to 3 gives 22. 0 means nothing found, but it can
    // also be a free number that was reached, as in the last case after -2 and -1.
    int32_t start, end, expected;
  } cases[] = {
      {{10, 11}, 10, 13, 12}, {{10, 11, 12}, 10, 13, 0}, {{}, 5, 5, 0},
      {{}, 5, 9, 5},          {{20, 21}, 20, 3, 22},     {{7}, 7, 8, 0},
      {{-2, -1}, -2, 100, 0},
  };
  for (const Case& c : cases) {
    ChannelFixture f;
    for (int32_t n : c.used) {
      f.numbers.GetOrCreateChannel(n, false);
      // The lock ends with each pass, so it is no longer held when FindFreeNumber runs below.
      thread::CCriticalLock lock(f.sets.lock());
      f.sets.GetOrCreateSet(n);
    }
    EXPECT_EQ(f.numbers.FindFreeNumber(c.start, c.end), c.expected) << c.start << " " << c.end;
    EXPECT_EQ(f.sets.FindFreeNumber(c.start, c.end), c.expected) << c.start << " " << c.end;
  }
}

TEST(SoundChannels, ANumberKeepsItsFirstKindAndOpeningSetsGroupAndLoops) {
  ChannelFixture f;
  const auto wav = testsupport::SineWav16(44100, 2, 4410, 440);
  vosk::CSoundChannel* streaming = f.numbers.GetOrCreateChannel(1, true);
  ASSERT_NE(streaming, nullptr);
  // The second request asks for a fixed buffer and still gets the streaming channel.
  EXPECT_EQ(f.numbers.GetOrCreateChannel(1, false), streaming);
  EXPECT_TRUE(streaming->streaming());
  vosk::CSoundChannel* fixed = f.numbers.GetOrCreateChannel(2, false);
  ASSERT_NE(fixed, nullptr);
  EXPECT_FALSE(fixed->streaming());
  for (vosk::CSoundChannel* channel : {streaming, fixed}) {
    // 9 is a marker: a successful open replaces it with 1 for a streaming channel or 2 for a fixed
    // one.
    channel->set_group(9);
    channel->set_volume(0.5f);
    ASSERT_TRUE(channel->Open("bgm", wav.data(), uint32_t(wav.size())));
    EXPECT_EQ(channel->group(), channel->streaming() ? 1 : 2);
    EXPECT_EQ(channel->player()->GetLoopCount(), channel->streaming() ? 0 : 1);
    EXPECT_EQ(channel->name(), "bgm");
    EXPECT_EQ(channel->volume(), 0.5f);  // the channel's own volume stays
    ASSERT_TRUE(channel->OpenMemory(wav.data(), uint32_t(wav.size())));
    EXPECT_EQ(channel->name(), "");
    // A refused file changes nothing.
    channel->set_group(9);
    EXPECT_FALSE(channel->Open("junk", "RIFF", 4));
    EXPECT_EQ(channel->group(), 9);
  }
  EXPECT_EQ(f.channels.Count(), 2u);
  EXPECT_TRUE(f.numbers.DeleteChannel(1));
  EXPECT_FALSE(f.numbers.DeleteChannel(1));
  EXPECT_EQ(f.numbers.Find(1), nullptr);
  EXPECT_EQ(f.channels.Count(), 1u);
}

TEST(SoundChannels, ANumberWhoseBufferFailedStaysTaken) {
  ManualOutput out;
  auto refusing = common::AdoptRef(new RefusingFactory);
  vosk::CSoundChannelList channels;
  ASSERT_TRUE(channels.Init(refusing.get(), &out.clock, &out.clock));
  // The test drops its own reference, leaving the factory to the one the list holds.
  refusing.reset();
  EXPECT_FALSE(channels.Init(out.factory.get(), &out.clock, &out.clock));  // a factory is held
  vosk::CLowLevelChannelList numbers;
  numbers.Link(&channels);
  EXPECT_EQ(numbers.GetOrCreateChannel(4, false), nullptr);
  EXPECT_EQ(numbers.Find(4), nullptr);
  // 4 has no channel but is still taken, so the search moves on to 5.
  EXPECT_EQ(numbers.FindFreeNumber(4, 6), 5);
  EXPECT_FALSE(numbers.DeleteChannel(4));  // the entry goes all the same
  EXPECT_EQ(numbers.FindFreeNumber(4, 6), 4);
}

TEST(SoundChannels, SetsRefuseAReplayWithinTheInterval) {
  ChannelFixture f;
  const auto wav = testsupport::SineWav16(44100, 2, 44100, 440);
  const auto other = testsupport::SineWav16(44100, 2, 44100, 660);
  // A failed ASSERT in here leaves only the lambda; the test itself goes on.
  auto start = [&](vosk::CSoundChannel* channel, const std::vector<uint8_t>& bytes) {
    ASSERT_NE(channel, nullptr);
    ASSERT_TRUE(channel->OpenMemory(bytes.data(), uint32_t(bytes.size())));
    ASSERT_TRUE(channel->player()->Play());
  };
  vosk::CMultiChannelSet* set = nullptr;
  {
    thread::CCriticalLock lock(f.sets.lock());
    set = f.sets.GetOrCreateSet(2);
    set->set_min_interval_ms(50);
  }
  start(f.sets.AcquireChannel(2, wav.data()), wav);
  f.out.clock.Advance(10);
  EXPECT_EQ(f.sets.AcquireChannel(2, wav.data()), nullptr);
  // Another image is never blocked by the first.
  start(f.sets.AcquireChannel(2, other.data()), other);
  f.out.clock.Advance(50);
  // 60 ms after the first start, past the interval of 50. The one-second sounds all still play,
  // and the refused request added no member, hence 3.
  start(f.sets.AcquireChannel(2, wav.data()), wav);
  EXPECT_EQ(set->MemberCount(), 3u);
  EXPECT_TRUE(f.sets.IsAnyPlaying());
  // Stopped members are freed by the next request.
  f.channels.ForEachChannel([](void*, vosk::CSoundChannel* channel) { channel->player()->Stop(); },
                            nullptr);
  EXPECT_FALSE(f.sets.IsAnyPlaying());
  start(f.sets.AcquireChannel(2, other.data()), other);
  EXPECT_EQ(set->MemberCount(), 1u);
  EXPECT_EQ(f.channels.Count(), 1u);
  // Clearing removes the members but keeps the set, so the pointer is still good for the count
  // below.
  EXPECT_TRUE(f.sets.ClearSet(2));
  EXPECT_EQ(set->MemberCount(), 0u);
  EXPECT_EQ(f.channels.Count(), 0u);
}

TEST(SoundChannels, WithoutOverlapTheOneChannelRestarts) {
  ChannelFixture f;
  const auto wav = testsupport::SineWav16(44100, 2, 44100, 440);
  {
    thread::CCriticalLock lock(f.sets.lock());
    f.sets.GetOrCreateSet(3)->set_overlap(false);
  }
  vosk::CSoundChannel* first = f.sets.AcquireChannel(3, wav.data());
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(first->OpenMemory(wav.data(), uint32_t(wav.size())));
  ASSERT_TRUE(first->player()->Play());
  f.out.clock.Advance(5);
  // The request stops the running sound and hands back the same channel, ready to be opened and
  // played again.
  EXPECT_EQ(f.sets.AcquireChannel(3, wav.data()), first);
  EXPECT_FALSE(first->player()->IsPlaying());
  EXPECT_EQ(f.channels.Count(), 1u);
}

TEST(SoundChannels, ClearingAnUnknownSetCreatesNothing) {
  ChannelFixture f;
  EXPECT_FALSE(f.sets.ClearSet(8));
  // Had ClearSet made set 8, this one-number range would be used up and give 0.
  EXPECT_EQ(f.sets.FindFreeNumber(8, 9), 8);
  thread::CCriticalLock lock(f.sets.lock());
  EXPECT_EQ(f.sets.FindSet(8), nullptr);
}

}  // namespace
