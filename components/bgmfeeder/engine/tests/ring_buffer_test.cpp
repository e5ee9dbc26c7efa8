// The ring through the sound device over the platform's manual output: a counting ramp streams
// out exactly, sample by sample, block by block, for a single play, a finite loop count and
// endless looping from a loop start; then the ring plays out through silence and stops itself.
// Here each notification does its refill at once on the rendering thread (the stream thread's
// work, without the thread).
#include "components/bgmfeeder/engine/ring_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "components/bgmfeeder/device/audio_voice_device.h"
#include "platform/audio.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_writer.h"

namespace {

constexpr int32_t kBlockBytes = 256;  // 64 stereo 16-bit frames
constexpr uint32_t kBlockFrames = 64;
constexpr int32_t kBlocks = 4;
constexpr uint32_t kHalf = kBlocks / 2;

struct Refiller : bgmfeeder::ISoundNotifySink {
  bgmfeeder::CRingBuffer* ring = nullptr;
  std::vector<uint32_t> seen;
  bool hold = false;  // notices are only counted: their refill is the test's to do
  void OnPositionPassed(uint32_t k) override {
    seen.push_back(k);
    if (!hold) ring->OnBlockPlayed(k);
  }
};

// The frame a ramp pair names, -1 for silence, -2 for anything else.
int64_t FrameOf(const int16_t* pair) {
  const uint32_t left = uint16_t(pair[0]);
  const uint32_t right = uint16_t(pair[1]);
  if (left == 0 && right == 0) return -1;
  if (right != left + 1 || left % 2 != 0) return -2;
  return left / 2;
}

class RingBufferTest : public ::testing::Test {
 protected:
  void Open(uint32_t frames, int32_t loopCount, uint32_t loopStart) {
    const auto wav =
        testsupport::WavWriter().Fmt(2, 44100, 16).Data(testsupport::RampPcm16(2, frames)).Bytes();
    dir_.WriteFile("m.wav", std::string(wav.begin(), wav.end()));
    ASSERT_TRUE(reader_.Open(dir_.HostPath("m.wav"), 0, 0, 1000));
    reader_.SetLoopCount(loopCount);
    reader_.SetLoopStart(loopStart);
    refiller_.ring = &ring_;
    ASSERT_TRUE(ring_.Create(&device_, kBlockBytes, kBlocks, {}, &refiller_));
    ring_.Prefill();
    ASSERT_TRUE(ring_.Play());
  }

  // Renders block by block while the ring plays (at most `limit` blocks); the frames heard.
  std::vector<int64_t> Listen(uint32_t limit, uint32_t* blocks) {
    std::vector<int64_t> heard;
    std::vector<int16_t> mix(kBlockFrames * 2);
    *blocks = 0;
    while (*blocks < limit && ring_.IsPlaying()) {
      out_->Render(mix.data(), kBlockFrames);
      ++*blocks;
      for (uint32_t i = 0; i < kBlockFrames; ++i) heard.push_back(FrameOf(&mix[2 * i]));
    }
    return heard;
  }

  testsupport::TempDir dir_;
  std::unique_ptr<platform::AudioOutput> out_ = platform::AudioOutput::OpenManual();
  bgmfeeder::AudioVoiceDevice device_{out_.get()};
  bgmfeeder::CWaveReader reader_;
  bgmfeeder::CRingBuffer ring_{&reader_};
  Refiller refiller_;
};

std::vector<int64_t> Frames(int64_t from, int64_t to) {
  std::vector<int64_t> v;
  for (int64_t f = from; f < to; ++f) v.push_back(f);
  return v;
}

TEST_F(RingBufferTest, FiniteMusicStreamsExactlyThenStopsAfterHalfARingOfSilence) {
  struct Case {
    const char* name;
    uint32_t frames;
    int32_t loopCount;
    uint32_t loopStart;
  } cases[] = {
      {"once, ending inside a block", 212, 1, 0},
      {"once, ending on a block's end", 256, 1, 0},
      {"shorter than the prefill", 50, 1, 0},
      {"twice", 212, 2, 0},
      {"three times from frame 100", 212, 3, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ring_.Release();
    reader_.Close();
    refiller_.seen.clear();
    Open(c.frames, c.loopCount, c.loopStart);
    std::vector<int64_t> music = Frames(0, c.frames);
    for (int32_t pass = 1; pass < c.loopCount; ++pass) {
      const auto again = Frames(c.loopStart, c.frames);
      music.insert(music.end(), again.begin(), again.end());
    }
    uint32_t blocks = 0;
    const std::vector<int64_t> heard = Listen(100, &blocks);
    // The block that would hold the music's end fails its refill; the ring stops half a ring of
    // notifications after the first refill that fails (refills start with the third block).
    const uint32_t failing = uint32_t(music.size()) / kBlockFrames;
    EXPECT_EQ(blocks, std::max(failing, kHalf) + kHalf);
    ASSERT_GE(heard.size(), music.size());
    EXPECT_EQ(std::vector<int64_t>(heard.begin(), heard.begin() + long(music.size())), music);
    for (size_t i = music.size(); i < heard.size(); ++i) ASSERT_EQ(heard[i], -1) << i;
    EXPECT_FALSE(ring_.IsPlaying());
    for (size_t i = 0; i < refiller_.seen.size(); ++i) EXPECT_EQ(refiller_.seen[i], i % kBlocks);
  }
}

TEST_F(RingBufferTest, EndlessLoopTurnsAtTheLoopStartAndNeverStops) {
  Open(212, 0, 100);
  uint32_t blocks = 0;
  const std::vector<int64_t> heard = Listen(40, &blocks);
  EXPECT_EQ(blocks, 40u);
  EXPECT_TRUE(ring_.IsPlaying());
  std::vector<int64_t> music = Frames(0, 212);
  while (music.size() < heard.size()) {
    const auto again = Frames(100, 212);
    music.insert(music.end(), again.begin(), again.end());
  }
  music.resize(heard.size());
  EXPECT_EQ(heard, music);
}

TEST_F(RingBufferTest, PlayingAgainAfterTheEndStreamsTheWholeMusicAgain) {
  // The end of the first play must not cut the second short, nor let old blocks sound.
  Open(300, 1, 0);
  uint32_t blocks = 0;
  const std::vector<int64_t> first = Listen(100, &blocks);
  ASSERT_FALSE(ring_.IsPlaying());
  ASSERT_TRUE(reader_.SeekFrame(0));
  ring_.Prefill();
  ASSERT_TRUE(ring_.Play());
  uint32_t again = 0;
  const std::vector<int64_t> second = Listen(100, &again);
  EXPECT_EQ(again, blocks);
  EXPECT_EQ(second, first);
}

TEST_F(RingBufferTest, CreateRefusesRingsTheNotificationsCannotDivide) {
  const auto wav =
      testsupport::WavWriter().Fmt(2, 44100, 16).Data(testsupport::RampPcm16(2, 10)).Bytes();
  dir_.WriteFile("s.wav", std::string(wav.begin(), wav.end()));
  bgmfeeder::CRingBuffer closed{&reader_};
  EXPECT_FALSE(closed.Create(&device_, kBlockBytes, kBlocks, {}, &refiller_));  // reader closed
  ASSERT_TRUE(reader_.Open(dir_.HostPath("s.wav"), 0, 0, 1000));
  struct Case {
    int32_t blockSize, blockCount;
  } refused[] = {{256, 0}, {256, 1}, {256, 3}, {256, 32}, {0, 4}, {-4, 4}, {254, 4},
                 {0x40000000, 4}};
  for (const Case& c : refused) {
    bgmfeeder::CRingBuffer ring{&reader_};
    EXPECT_FALSE(ring.Create(&device_, c.blockSize, c.blockCount, {}, &refiller_))
        << c.blockSize << " x " << c.blockCount;
  }
  bgmfeeder::CRingBuffer ring{&reader_};
  EXPECT_FALSE(ring.Create(nullptr, 256, 4, {}, &refiller_));
  ASSERT_TRUE(ring.Create(&device_, 256, 2, {}, &refiller_));
  EXPECT_FALSE(ring.Create(&device_, 256, 2, {}, &refiller_));  // one buffer per ring
}

TEST_F(RingBufferTest, ANoticeTakenBeforeAPrefillRefillsNothingAfterIt) {
  // Block 0 plays and its notice is taken; before its refill runs the host stops, seeks and
  // prefills. Done late, that refill would put the frames after the prefill into block 2, and
  // the refill on block 0's next notice would overwrite them: a block of music skipped.
  Open(300, 1, 0);
  refiller_.hold = true;
  uint32_t blocks = 0;
  Listen(1, &blocks);
  ASSERT_EQ(refiller_.seen, std::vector<uint32_t>{0});
  const uint32_t taken = ring_.generation();
  ASSERT_TRUE(ring_.Stop());
  ASSERT_TRUE(reader_.SeekFrame(100));
  ring_.Prefill();
  EXPECT_NE(ring_.generation(), taken);
  ring_.OnBlockPlayed(0, taken);  // late: nothing happens
  refiller_.hold = false;
  ASSERT_TRUE(ring_.Play());
  std::vector<int64_t> heard = Listen(100, &blocks);
  while (!heard.empty() && heard.back() == -1) heard.pop_back();
  EXPECT_EQ(heard, Frames(100, 300));
}

}  // namespace
