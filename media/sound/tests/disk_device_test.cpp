// The real SDL device with SDL's disk driver: what the file receives is the mix, raw interleaved
// stereo, signed 16-bit little-endian at 44100 Hz. Here the mixer runs on SDL's device thread
// beside the buffers' own threads, as in the engine.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "foundation/host_interfaces.h"
#include "foundation/ref.h"
#include "media/sound/direct_sound.h"
#include "media/sound/tests/sound_harness.h"
#include "platform/audio.h"
#include "tests/support/audio_measure.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_writer.h"

namespace {

// The engine clock runs on the frames the device has mixed, as a sound card's clock would: SDL's
// disk driver mixes only as fast as its thread gets the processor, and on a busy machine it falls
// behind the wall clock by more than a pass's end guard, which would then end a pass before the
// device had mixed it.
class DiskTestClock : public ITimer {
 public:
  uint32_t GetTime() override {
    const platform::AudioOutput* device = device_.load();
    return device == nullptr ? 0 : uint32_t(device->FramesMixed() * 1000 / platform::kAudioRate);
  }
  void Follow(const platform::AudioOutput* device) { device_.store(device); }

 private:
  std::atomic<const platform::AudioOutput*> device_{nullptr};
};

// The engine's sound output opened on SDL's disk driver, writing into a capture file.
class DiskDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    factory_ = common::AdoptRef(vosk::CreateDirectSound(&clock_));
    ASSERT_NE(factory_, nullptr);
    ASSERT_NE(static_cast<vosk::CDirectSound*>(factory_.get())->device(), nullptr);
    clock_.Follow(static_cast<vosk::CDirectSound*>(factory_.get())->device());
  }
  void TearDown() override { factory_.reset(); }
  // Closes the device, which completes the file, and reads the mix it holds.
  std::vector<int16_t> CloseAndReadCapture() {
    factory_.reset();
    return testsupport::ReadDiskCapture(capturePath_);
  }

  testsupport::TempDir dir_;
  const std::string capturePath_ = dir_.HostPath("mix.raw");
  testsupport::ScopedEnv driver_{"SDL_AUDIODRIVER", "disk"};
  testsupport::ScopedEnv file_{"SDL_DISKAUDIOFILE", capturePath_};
  testsupport::ScopedEnv choice_{"PLAYHOST_AUDIO", nullptr};
  DiskTestClock clock_;
  common::Ref<vosk::ISoundBufferFactory> factory_;
};

TEST_F(DiskDevice, APlayedToneIsInTheFile) {
  {
    const auto wav = testsupport::SineWav16(44100, 2, 44100, 1000);
    common::Ref<vosk::ISoundBuffer> b = common::AdoptRef(factory_->CreateBuffer(false));
    ASSERT_TRUE(b->Create(wav.data(), uint32_t(wav.size())));
    ASSERT_TRUE(b->Play());
    // The pass ends with the voice's stop notification; wait for that event.
    while (b->IsPlaying()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const std::vector<int16_t> mix = CloseAndReadCapture();
  const auto left = testsupport::StereoChannel(mix, 0);
  const auto right = testsupport::StereoChannel(mix, 1);
  EXPECT_NEAR(double(testsupport::AudibleFrames(left)), 44100.0, 30.0);
  const size_t start = testsupport::FirstAudibleFrame(left);
  ASSERT_LE(start + 44000, left.size());
  const std::vector<double> tone(left.begin() + long(start), left.begin() + long(start + 44000));
  EXPECT_GT(testsupport::ToneShare(tone, 1000, 44100), 0.45);
  EXPECT_EQ(left, right);
}

// Streams of identity frames (see soundtest::IdentityPcm) heard for at least `min_frames`
// frames in a row, as the source frame each one starts at.
std::vector<int64_t> HeardRuns(const std::vector<int16_t>& mix, size_t min_frames) {
  std::vector<int64_t> starts;
  int64_t start = -1, previous = -1;
  size_t length = 0;
  for (size_t f = 0; f <= mix.size() / 2; ++f) {
    const int64_t frame = f < mix.size() / 2 ? soundtest::IdentityFrame(mix, f) : -1;
    if (frame >= 0 && previous >= 0 && frame == previous + 1) {
      ++length;
    } else {
      if (length >= min_frames) starts.push_back(start);
      start = frame;
      length = frame >= 0 ? 1 : 0;
    }
    previous = frame;
  }
  return starts;
}

// Seeks while SDL's device thread mixes the stream: each one must be heard, from its target on,
// even when it arrives while the stream's thread is in the middle of a step. Backwards, so that a
// seek that is lost shows as a run that goes on instead of starting again.
TEST_F(DiskDevice, EverySeekWhilePlayingIsHeardFromItsTarget) {
  constexpr uint32_t kFrames = 10 * 44100;
  const std::vector<uint32_t> targets_ms = {9000, 7000, 5000, 3000, 1000};
  {
    const auto wav =
        testsupport::WavWriter().Fmt(2, 44100, 16).Data(soundtest::IdentityPcm(kFrames)).Bytes();
    common::Ref<vosk::ISoundBuffer> b = common::AdoptRef(factory_->CreateBuffer(true));
    ASSERT_TRUE(b->Create(wav.data(), uint32_t(wav.size())));
    b->SetLoopCount(1);
    ASSERT_TRUE(b->Play());
    // Each part is heard for 200 ms (the position follows what the device has mixed).
    auto hear_until = [b](uint32_t ms) {
      while (b->IsPlaying() && b->GetPosition() < ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    };
    hear_until(200);
    for (uint32_t target : targets_ms) {
      ASSERT_TRUE(b->IsPlaying());
      ASSERT_TRUE(b->Seek(target));
      hear_until(target + 200);
    }
    b->Stop();
  }
  // The beginning, then every target. A run may begin a block late: the device can mix the old
  // ring contents once more while a seek is being written.
  const std::vector<int64_t> runs = HeardRuns(CloseAndReadCapture(), 44100 / 10);
  ASSERT_EQ(runs.size(), targets_ms.size() + 1);
  EXPECT_EQ(runs[0], 0);
  for (size_t i = 0; i < targets_ms.size(); ++i) {
    const int64_t target = int64_t(targets_ms[i]) * 44100 / 1000;
    EXPECT_GE(runs[i + 1], target) << targets_ms[i];
    EXPECT_LE(runs[i + 1], target + 44100 / 10) << targets_ms[i];
  }
}

}  // namespace
