// The player through the manual output, its stream thread in step with the test's clock: a ramp
// plays out exactly; Stop, Resume, Seek and Play after Stop behave as the state list says; opens
// that cannot work fail cleanly; open, play, fade and close cycles repeat.
#include "components/bgmfeeder/engine/stream_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "components/bgmfeeder/device/audio_voice_device.h"
#include "media/sound/signal_set.h"
#include "platform/audio.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_writer.h"

// Named, not anonymous: the unity build puts this file beside the ring's tests.
namespace streamplayertest {

constexpr uint32_t kBlockFrames = 64;

int64_t FrameOf(const int16_t* pair) {
  const uint32_t left = uint16_t(pair[0]);
  const uint32_t right = uint16_t(pair[1]);
  if (left == 0 && right == 0) return -1;
  if (right != left + 1 || left % 2 != 0) return -2;
  return left / 2;
}

std::vector<int64_t> Frames(int64_t from, int64_t to) {
  std::vector<int64_t> v;
  for (int64_t f = from; f < to; ++f) v.push_back(f);
  return v;
}

std::vector<int64_t> Cat(std::initializer_list<std::vector<int64_t>> parts) {
  std::vector<int64_t> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

class StreamPlayerTest : public ::testing::Test {
 protected:
  StreamPlayerTest() {
    out_->SetPacing([this] { clock_.Settle(); }, nullptr);
    const auto wav =
        testsupport::WavWriter().Fmt(2, 44100, 16).Data(testsupport::RampPcm16(2, 300)).Bytes();
    dir_.WriteFile("m.wav", std::string(wav.begin(), wav.end()));
    settings_.streamBufferSize = 1000;
    settings_.ringBufferBlockSize = 256;
    settings_.notifyMax = 4;
  }

  bool Open(bgmfeeder::CStreamPlayer& p) {
    const bool ok = p.Open(&device_, dir_.HostPath("m.wav"), 0, 0, settings_, {});
    clock_.Settle();  // the stream thread waits
    return ok;
  }

  // `blocks` blocks of the mix (fewer when the ring stops itself first), as frames.
  std::vector<int64_t> Listen(bgmfeeder::CStreamPlayer& p, uint32_t blocks) {
    std::vector<int64_t> heard;
    std::vector<int16_t> mix(kBlockFrames * 2);
    for (uint32_t b = 0; b < blocks && p.IsPlaying(); ++b) {
      out_->Render(mix.data(), kBlockFrames);
      for (uint32_t i = 0; i < kBlockFrames; ++i) heard.push_back(FrameOf(&mix[2 * i]));
    }
    return heard;
  }

  // The frames heard before the silence that ends a finite play.
  static std::vector<int64_t> Music(std::vector<int64_t> heard) {
    while (!heard.empty() && heard.back() == -1) heard.pop_back();
    return heard;
  }

  testsupport::TempDir dir_;
  vosk::CStepClock clock_;
  std::unique_ptr<platform::AudioOutput> out_ = platform::AudioOutput::OpenManual();
  bgmfeeder::AudioVoiceDevice device_{out_.get()};
  bgmfeeder::BgmSettings settings_;
  bgmfeeder::FadeHost host_{[this] { return clock_.GetTime(); }, [] { return 1.0; }, &clock_};
};

TEST_F(StreamPlayerTest, OpenedItPlaysTheMusicOnceAndStopsItself) {
  bgmfeeder::CStreamPlayer p(host_);
  ASSERT_TRUE(Open(p));
  EXPECT_TRUE(p.prepared());
  EXPECT_EQ(p.GetTotalFrames(), 300u);
  bgmfeeder::WaveFormatBytes f;
  ASSERT_TRUE(p.GetFormat(&f));
  EXPECT_EQ(f.channels(), 2);
  EXPECT_EQ(f.samplesPerSecond(), 44100u);
  ASSERT_TRUE(p.Play(1));
  EXPECT_EQ(Music(Listen(p, 100)), Frames(0, 300));
  EXPECT_FALSE(p.IsPlaying());
  EXPECT_TRUE(p.Close());
  EXPECT_FALSE(p.GetFormat(&f));
}

TEST_F(StreamPlayerTest, StopResumeSeekAndPlayFollowTheStates) {
  bgmfeeder::CStreamPlayer p(host_);
  ASSERT_TRUE(Open(p));
  ASSERT_TRUE(p.SetLoopStart(100));
  ASSERT_TRUE(p.Play(0));
  EXPECT_EQ(Listen(p, 3), Frames(0, 192));
  ASSERT_TRUE(p.Stop());
  EXPECT_FALSE(p.IsPlaying());
  EXPECT_EQ(Listen(p, 3), std::vector<int64_t>{});
  // Resume goes on where it stopped, without a refill.
  ASSERT_TRUE(p.Resume());
  EXPECT_EQ(Listen(p, 3), Cat({Frames(192, 300), Frames(100, 184)}));
  EXPECT_FALSE(p.Seek(10));  // not while playing
  ASSERT_TRUE(p.Stop());
  // After a Seek, Play starts at the frame; the music plays once from there.
  ASSERT_TRUE(p.Seek(150));
  ASSERT_TRUE(p.Play(1));
  EXPECT_EQ(Music(Listen(p, 100)), Frames(150, 300));
  // Play after Stop starts again from frame 0; so does a second Play while playing.
  ASSERT_TRUE(p.Play(1));
  EXPECT_EQ(Listen(p, 1), Frames(0, 64));
  ASSERT_TRUE(p.Stop());
  ASSERT_TRUE(p.Play(2));
  EXPECT_EQ(Listen(p, 1), Frames(0, 64));
  ASSERT_TRUE(p.Play(2));
  EXPECT_EQ(Music(Listen(p, 100)), Cat({Frames(0, 300), Frames(100, 300)}));
  ASSERT_TRUE(p.Close());
}

TEST_F(StreamPlayerTest, OpensThatCannotWorkFailAndLeaveItClosed) {
  bgmfeeder::CStreamPlayer p(host_);
  EXPECT_FALSE(p.Open(&device_, dir_.HostPath("missing.wav"), 0, 0, settings_, {}));
  EXPECT_FALSE(p.Open(nullptr, dir_.HostPath("m.wav"), 0, 0, settings_, {}));
  bgmfeeder::BgmSettings big = settings_;
  big.ringBufferBlockSize = 2048;  // above the stream buffer
  EXPECT_FALSE(p.Open(&device_, dir_.HostPath("m.wav"), 0, 0, big, {}));
  bgmfeeder::BgmSettings odd = settings_;
  odd.ringBufferBlockSize = 254;  // not whole frames
  EXPECT_FALSE(p.Open(&device_, dir_.HostPath("m.wav"), 0, 0, odd, {}));
  EXPECT_FALSE(p.IsOpen());
  EXPECT_EQ(clock_.Joined(), 0);  // no thread was left behind
  EXPECT_FALSE(p.Play(1));
  EXPECT_FALSE(p.Seek(0));
  EXPECT_FALSE(p.SetLoopStart(1));
  EXPECT_TRUE(p.Close());
  ASSERT_TRUE(Open(p));
  EXPECT_FALSE(p.Open(&device_, dir_.HostPath("m.wav"), 0, 0, settings_, {}));  // already open
  EXPECT_TRUE(p.Close());
  EXPECT_TRUE(p.Close());
  EXPECT_EQ(clock_.Joined(), 0);
}

TEST_F(StreamPlayerTest, OpenPlayFadeCloseCyclesRepeatCleanly) {
  for (int cycle = 0; cycle < 25; ++cycle) {
    SCOPED_TRACE(cycle);
    bgmfeeder::CStreamPlayer p(host_);
    ASSERT_TRUE(Open(p));
    ASSERT_TRUE(p.Play(cycle % 3));
    ASSERT_TRUE(p.Fade(30, 0.0, cycle % 2 == 0));
    clock_.Settle();
    for (int b = 0; b < cycle % 6; ++b) {
      Listen(p, 1);
      clock_.StepTo(clock_.GetTime() + 10);
    }
    EXPECT_TRUE(p.Close());
    EXPECT_EQ(p.currentVolume(), 1.0);
  }
  EXPECT_EQ(clock_.Joined(), 0);
}

TEST_F(StreamPlayerTest, PositionFollowsThePlayAndStaysInTheLoopAfterATurn) {
  // After each block the position is the frame the next block starts with, also just after each
  // turn, when the reader is already past the loop start (no underflow to the total length).
  bgmfeeder::CStreamPlayer p(host_);
  ASSERT_TRUE(Open(p));
  ASSERT_TRUE(p.SetLoopStart(100));
  uint32_t at = 99;
  ASSERT_TRUE(p.GetPosition(&at));
  EXPECT_EQ(at, 0u);
  ASSERT_TRUE(p.Play(0));
  std::vector<int16_t> mix(kBlockFrames * 2);
  int64_t next = 0;  // the frame the next block of the mix starts with
  for (int b = 0; b < 24; ++b) {
    out_->Render(mix.data(), kBlockFrames);
    next = FrameOf(&mix[2 * (kBlockFrames - 1)]) + 1;
    if (next == 300) next = 100;
    ASSERT_TRUE(p.GetPosition(&at));
    EXPECT_EQ(at, uint32_t(next)) << b;
  }
  // A single play after a seek: from the frame on, block by block, never past the total.
  ASSERT_TRUE(p.Stop());
  ASSERT_TRUE(p.Seek(40));
  ASSERT_TRUE(p.GetPosition(&at));
  EXPECT_EQ(at, 40u);
  ASSERT_TRUE(p.Play(1));
  for (uint32_t b = 1; b <= 8; ++b) {
    out_->Render(mix.data(), kBlockFrames);
    ASSERT_TRUE(p.GetPosition(&at));
    EXPECT_EQ(at, std::min<uint32_t>(40 + b * kBlockFrames, 300)) << b;
  }
  // Music shorter than the prefill: from 270, the 30 frames end inside the first block.
  ASSERT_TRUE(p.Stop());
  ASSERT_TRUE(p.Seek(270));
  ASSERT_TRUE(p.Play(1));
  out_->Render(mix.data(), 16);
  ASSERT_TRUE(p.GetPosition(&at));
  EXPECT_EQ(at, 286u);
  out_->Render(mix.data(), kBlockFrames);
  ASSERT_TRUE(p.GetPosition(&at));
  EXPECT_EQ(at, 300u);
  ASSERT_TRUE(p.Close());
  EXPECT_FALSE(p.GetPosition(&at));
}

TEST_F(StreamPlayerTest, PositionAfterATurnForLoopStartsFarInAndLoopsShorterThanTheQueue) {
  // A loop start past the half ring: the first pass still playing after the turn lies below the
  // loop start. Loops of 100 and 70 frames (a block is 64): the queue of 128 frames spans two
  // turns, each pass within the loop.
  struct Case {
    uint32_t loopStart;
    int32_t loopCount;
  } cases[] = {{200, 2}, {200, 0}, {230, 0}, {10, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loopStart);
    bgmfeeder::CStreamPlayer p(host_);
    ASSERT_TRUE(Open(p));
    ASSERT_TRUE(p.SetLoopStart(c.loopStart));
    ASSERT_TRUE(p.Play(c.loopCount));
    std::vector<int16_t> mix(kBlockFrames * 2);
    for (int b = 0; b < 12 && p.IsPlaying(); ++b) {
      out_->Render(mix.data(), kBlockFrames);
      const int64_t last = FrameOf(&mix[2 * (kBlockFrames - 1)]);
      if (last < 0) break;  // the silence after a finite play
      int64_t next = last + 1;
      if (next == 300) next = c.loopStart;
      uint32_t at = 0;
      ASSERT_TRUE(p.GetPosition(&at));
      EXPECT_EQ(at, uint32_t(next)) << b;
    }
    ASSERT_TRUE(p.Close());
  }
}

TEST_F(StreamPlayerTest, ALoopEndTurnsThePlayThereWithPositionsInsideTheLoop) {
  // Loop from 50 to 250, three times: the frames after 250 are never heard, and after each block
  // the position is the frame the next block starts with.
  bgmfeeder::CStreamPlayer p(host_);
  ASSERT_TRUE(Open(p));
  ASSERT_TRUE(p.SetLoopStart(50));
  ASSERT_TRUE(p.SetLoopEnd(250));
  ASSERT_TRUE(p.Play(3));
  std::vector<int64_t> heard;
  std::vector<int16_t> mix(kBlockFrames * 2);
  for (int b = 0; b < 40 && p.IsPlaying(); ++b) {
    out_->Render(mix.data(), kBlockFrames);
    for (uint32_t i = 0; i < kBlockFrames; ++i) heard.push_back(FrameOf(&mix[2 * i]));
    const int64_t last = FrameOf(&mix[2 * (kBlockFrames - 1)]);
    if (last < 0) continue;  // the silence after the music
    int64_t next = last + 1;
    if (next == 250) next = 50;
    uint32_t at = 0;
    ASSERT_TRUE(p.GetPosition(&at));
    EXPECT_EQ(at, uint32_t(next)) << b;
  }
  EXPECT_EQ(Music(heard), Cat({Frames(0, 250), Frames(50, 250), Frames(50, 250)}));
  EXPECT_FALSE(p.IsPlaying());
  ASSERT_TRUE(p.Close());
}

}  // namespace streamplayertest
