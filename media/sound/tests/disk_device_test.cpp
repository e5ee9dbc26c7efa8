// The real SDL device with SDL's disk driver: what the file receives is the mix, raw interleaved
// stereo, signed 16-bit little-endian at 44100 Hz.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "media/sound/direct_sound.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "tests/support/audio_measure.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_writer.h"
#include "vm/host_interfaces.h"

namespace {

class DiskTestClock : public ITimer {
 public:
  uint32_t GetTime() override { return uint32_t(platform::MillisecondsSinceStart()); }
};

TEST(DiskDevice, APlayedToneIsInTheFile) {
  testsupport::TempDir dir;
  const std::string capture_path = dir.HostPath("mix.raw");
  {
    testsupport::ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    testsupport::ScopedEnv file("SDL_DISKAUDIOFILE", capture_path);
    testsupport::ScopedEnv choice("PLAYHOST_AUDIO", nullptr);
    DiskTestClock clock;
    vosk::ISoundBufferFactory* factory = vosk::CreateDirectSound(&clock);
    ASSERT_NE(factory, nullptr);
    ASSERT_NE(static_cast<vosk::CDirectSound*>(factory)->device(), nullptr);
    const auto wav = testsupport::SineWav16(44100, 2, 44100, 1000);
    vosk::ISoundBuffer* b = factory->CreateBuffer(false);
    ASSERT_TRUE(b->Create(wav.data(), uint32_t(wav.size())));
    ASSERT_TRUE(b->Play());
    // The pass ends with the voice's stop notification; wait for that event.
    while (b->IsPlaying()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    b->Release();
    factory->Release();  // closes the device: the file is complete
  }
  std::ifstream in(capture_path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  std::vector<int16_t> mix(bytes.size() / 2);
  for (size_t i = 0; i < mix.size(); ++i) {
    mix[i] = int16_t(uint16_t(uint8_t(bytes[2 * i])) | uint16_t(uint8_t(bytes[2 * i + 1])) << 8);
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

}  // namespace
