// The stream thread refilling the ring while the manual output renders: the render settles on the
// step clock after each block, so every refill the block's notification asked for is done before
// the next block mixes. The music comes out exactly; open, play and close cycles repeat without
// a race or a hang (the ThreadSanitizer run covers these cases).
#include "components/bgmfeeder/engine/stream_thread.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/bgmfeeder/device/audio_voice_device.h"
#include "media/sound/signal_set.h"
#include "platform/audio.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_writer.h"

// Named, not anonymous: the unity build puts this file beside the ring's tests.
namespace streamthreadtest {

constexpr int32_t kBlockBytes = 256;  // 64 stereo 16-bit frames
constexpr uint32_t kBlockFrames = 64;
constexpr int32_t kBlocks = 4;

int64_t FrameOf(const int16_t* pair) {
  const uint32_t left = uint16_t(pair[0]);
  const uint32_t right = uint16_t(pair[1]);
  if (left == 0 && right == 0) return -1;
  if (right != left + 1 || left % 2 != 0) return -2;
  return left / 2;
}

class StreamThreadTest : public ::testing::Test {
 protected:
  StreamThreadTest() {
    out_->SetPacing([this] { clock_.Settle(); }, nullptr);
    const auto wav =
        testsupport::WavWriter().Fmt(2, 44100, 16).Data(testsupport::RampPcm16(2, 300)).Bytes();
    dir_.WriteFile("m.wav", std::string(wav.begin(), wav.end()));
  }

  // Renders block by block while the ring plays, at most `limit` blocks; the frames heard.
  std::vector<int64_t> Listen(bgmfeeder::CRingBuffer& ring, uint32_t limit) {
    std::vector<int64_t> heard;
    std::vector<int16_t> mix(kBlockFrames * 2);
    for (uint32_t b = 0; b < limit && ring.IsPlaying(); ++b) {
      out_->Render(mix.data(), kBlockFrames);
      for (uint32_t i = 0; i < kBlockFrames; ++i) heard.push_back(FrameOf(&mix[2 * i]));
    }
    return heard;
  }

  testsupport::TempDir dir_;
  vosk::CStepClock clock_;
  std::unique_ptr<platform::AudioOutput> out_ = platform::AudioOutput::OpenManual();
  bgmfeeder::AudioVoiceDevice device_{out_.get()};
};

TEST_F(StreamThreadTest, RefillsOnItsThreadAndTheMusicComesOutExactly) {
  bgmfeeder::CWaveReader reader;
  ASSERT_TRUE(reader.Open(dir_.HostPath("m.wav"), 0, 0, 1000));
  reader.SetLoopCount(2);
  reader.SetLoopStart(100);
  bgmfeeder::CRingBuffer ring(&reader);
  bgmfeeder::CStreamThread thread(&ring, &clock_);
  ASSERT_TRUE(ring.Create(&device_, kBlockBytes, kBlocks, {}, &thread));
  ASSERT_TRUE(thread.Start());
  EXPECT_FALSE(thread.Start());  // one thread per ring
  ring.Prefill();
  ASSERT_TRUE(ring.Play());
  const std::vector<int64_t> heard = Listen(ring, 100);
  std::vector<int64_t> music;
  for (int64_t f = 0; f < 300; ++f) music.push_back(f);
  for (int64_t f = 100; f < 300; ++f) music.push_back(f);
  ASSERT_GE(heard.size(), music.size());
  EXPECT_EQ(std::vector<int64_t>(heard.begin(), heard.begin() + long(music.size())), music);
  for (size_t i = music.size(); i < heard.size(); ++i) ASSERT_EQ(heard[i], -1) << i;
  EXPECT_FALSE(ring.IsPlaying());  // it stopped itself
  EXPECT_EQ(clock_.Joined(), 1);   // the thread stays until the close
  EXPECT_EQ(thread.StopAndJoin(), 0);
  EXPECT_EQ(clock_.Joined(), 0);
  ring.Release();
}

TEST_F(StreamThreadTest, OpenPlayCloseCyclesRepeatCleanly) {
  for (int cycle = 0; cycle < 40; ++cycle) {
    SCOPED_TRACE(cycle);
    bgmfeeder::CWaveReader reader;
    ASSERT_TRUE(reader.Open(dir_.HostPath("m.wav"), 0, 0, 1000));
    reader.SetLoopCount(0);
    bgmfeeder::CRingBuffer ring(&reader);
    bgmfeeder::CStreamThread thread(&ring, &clock_);
    ASSERT_TRUE(ring.Create(&device_, kBlockBytes, kBlocks, {}, &thread));
    ASSERT_TRUE(thread.Start());
    ring.Prefill();
    ASSERT_TRUE(ring.Play());
    const std::vector<int64_t> heard = Listen(ring, uint32_t(cycle % 7));
    for (size_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], int64_t(i % 300)) << i;
    // Closing while notices may still be owed: the thread ends, then the buffer goes.
    EXPECT_EQ(thread.StopAndJoin(), 0);
    ring.Release();
  }
  EXPECT_EQ(clock_.Joined(), 0);
}

}  // namespace streamthreadtest
