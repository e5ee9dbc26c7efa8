// The component on the real SDL device: a tone stream with SDL's disk driver, where the stream
// thread refills on the device thread's notices at the pace the driver mixes and the captured
// file holds the whole tone once, on both channels; and stops, seeks and plays while the device
// thread mixes a ramp through a small ring (for the thread checker).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "components/bgmfeeder/device/audio_voice_device.h"
#include "components/bgmfeeder/engine/bgm_feeder.h"
#include "platform/audio.h"
#include "tests/support/audio_measure.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_writer.h"

namespace bgmfeederdisktest {

class Timer final : public bgmfeeder::IBgmTimer {
 public:
  int32_t Attach() override { return 1; }
  uint32_t GetTimeMs() override { return 0; }
};

TEST(BgmFeederThreadedDisk, AToneStreamIsInTheCapturedFile) {
  testsupport::TempDir dir;
  const std::string capture = dir.HostPath("mix.raw");
  std::vector<int16_t> mix;
  {
    testsupport::ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    testsupport::ScopedEnv file("SDL_DISKAUDIOFILE", capture.c_str());
    testsupport::ScopedEnv choice("PLAYHOST_AUDIO", nullptr);
    std::string error;
    std::unique_ptr<platform::AudioOutput> out = platform::AudioOutput::OpenDevice(&error);
    ASSERT_NE(out, nullptr) << error;
    bgmfeeder::AudioVoiceDevice device(out.get());
    const auto wav = testsupport::SineWav16(44100, 2, 44100, 1000);
    dir.WriteFile("tone.wav", std::string(wav.begin(), wav.end()));
    {
      bgmfeeder::CBgmFeeder feeder;
      Timer timer;
      feeder.SetTimer(&timer);
      // A ring of 8 blocks of 2048 frames: the one second of music needs 20 refills.
      feeder.settings().ringBufferBlockSize = 8192;
      feeder.settings().notifyMax = 8;
      ASSERT_TRUE(feeder.SetDirectSound(&device));
      ASSERT_TRUE(feeder.RegisterStream(0, dir.HostPath("tone.wav").c_str(), 0, 0));
      bgmfeeder::IBgmStream* s = feeder.GetStream(0);
      ASSERT_TRUE(s->Open(0));
      static_cast<bgmfeeder::IBgmStreamLoopCount*>(
          s->QueryInterface(&bgmfeeder::kStreamLoopCountId))
          ->SetLoopCount(1);
      ASSERT_TRUE(s->Play());
      // The ring stops itself once the silence after the music has played.
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (s->IsPlaying() && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      ASSERT_FALSE(s->IsPlaying());
      EXPECT_TRUE(s->Close());
    }
    out.reset();  // completes the file
    mix = testsupport::ReadDiskCapture(capture);
  }
  const auto left = testsupport::StereoChannel(mix, 0);
  const auto right = testsupport::StereoChannel(mix, 1);
  EXPECT_NEAR(double(testsupport::AudibleFrames(left)), 44100.0, 30.0);
  const size_t start = testsupport::FirstAudibleFrame(left);
  ASSERT_LE(start + 44000, left.size());
  const std::vector<double> tone(left.begin() + long(start), left.begin() + long(start + 44000));
  EXPECT_GT(testsupport::ToneShare(tone, 1000, 44100), 0.45);
  EXPECT_EQ(left, right);
}

TEST(BgmFeederThreadedSdl, StopSeekAndPlayWhileTheDeviceThreadMixes) {
  testsupport::TempDir dir;
  std::string error;
  std::unique_ptr<platform::AudioOutput> out = platform::AudioOutput::OpenDevice(&error);
  ASSERT_NE(out, nullptr) << error;
  bgmfeeder::AudioVoiceDevice device(out.get());
  const auto wav =
      testsupport::WavWriter().Fmt(2, 44100, 16).Data(testsupport::RampPcm16(2, 3000)).Bytes();
  dir.WriteFile("ramp.wav", std::string(wav.begin(), wav.end()));
  bgmfeeder::CBgmFeeder feeder;
  Timer timer;
  feeder.SetTimer(&timer);
  feeder.settings().streamBufferSize = 1024;
  feeder.settings().ringBufferBlockSize = 256;  // 64 frames: a notice every 1.5 ms
  feeder.settings().notifyMax = 4;
  ASSERT_TRUE(feeder.SetDirectSound(&device));
  ASSERT_TRUE(feeder.RegisterStream(0, dir.HostPath("ramp.wav").c_str(), 0, 0));
  bgmfeeder::IBgmStream* s = feeder.GetStream(0);
  ASSERT_TRUE(s->Open(0));
  auto* frames =
      static_cast<bgmfeeder::IBgmStreamFrames*>(s->QueryInterface(&bgmfeeder::kStreamFramesId));
  auto* seek =
      static_cast<bgmfeeder::IBgmStreamSeek*>(s->QueryInterface(&bgmfeeder::kStreamSeekId));
  auto* pause =
      static_cast<bgmfeeder::IBgmStreamPause*>(s->QueryInterface(&bgmfeeder::kStreamPauseId));
  // The device thread's cursor passing `frames` more frames (or the stream ending).
  auto await = [&](uint32_t more) {
    const uint64_t until = out->FramesMixed() + more;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (out->FramesMixed() < until && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::yield();
    }
  };
  for (uint32_t round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(s->Play());
    await(200);
    EXPECT_LE(frames->GetPosition(), 3000u);
    ASSERT_TRUE(pause->Stop());
    EXPECT_TRUE(pause->IsStopped());
    ASSERT_TRUE(seek->Seek(round * 97 % 3000));
    ASSERT_TRUE(pause->Resume());
    await(100);
    ASSERT_TRUE(s->Stop());
  }
  EXPECT_TRUE(s->Close());
  feeder.Release();
}

}  // namespace bgmfeederdisktest
