// BgmFeeder.so loaded as a host loads it: CreateInterface answers its one ID with the same static
// object, reading "BgmFeeder.ini" from the current folder on each such call (and only then); the
// settings read reach the rings opened afterwards; a short stream plays through the manual output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "components/bgmfeeder/bgmfeeder_interfaces.h"
#include "components/bgmfeeder/device/audio_voice_device.h"
#include "platform/audio.h"
#include "tests/support/component_surfaces.h"
#include "tests/support/notice_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_writer.h"

namespace bgmfeederloadedtest {

// The manual output's device, keeping the size of each ring it made.
class SizeDevice final : public bgmfeeder::ISoundDevice {
 public:
  explicit SizeDevice(platform::AudioOutput* out) : inner_(out) {}
  bgmfeeder::ISoundBuffer* CreateRingBuffer(const bgmfeeder::RingBufferDesc& desc) override {
    sizes.push_back(desc.bytes);
    return inner_.CreateRingBuffer(desc);
  }
  std::vector<uint32_t> sizes;

 private:
  bgmfeeder::AudioVoiceDevice inner_;
};

class Timer final : public bgmfeeder::IBgmTimer {
 public:
  int32_t Attach() override { return 5; }
  uint32_t GetTimeMs() override { return 0; }
};

// Runs in `folder` while it lives.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) {
    if (getcwd(previous_, sizeof previous_) == nullptr) previous_[0] = '\0';
    entered_ = chdir(folder.c_str()) == 0;
  }
  ~InFolder() {
    if (previous_[0] != '\0') (void)chdir(previous_);
  }
  bool entered() const { return entered_; }

 private:
  char previous_[PATH_MAX];
  bool entered_ = false;
};

TEST(BgmFeederThreadedLoaded, TheSettingsFileIsReadOnEachAnswerAndAppliesToLaterOpens) {
  testsupport::TempDir dir;
  InFolder in(dir.host());
  ASSERT_TRUE(in.entered());
  testsupport::LoadedComponent component("BgmFeeder");
  ASSERT_TRUE(component.loaded());
  const auto ramp =
      testsupport::WavWriter().Fmt(2, 44100, 16).Data(testsupport::RampPcm16(2, 100)).Bytes();
  dir.WriteFile("ramp.wav", std::string(ramp.begin(), ramp.end()));
  dir.WriteFile("BgmFeeder.ini",
                "@ STREAM_BUFFER_SIZE = 4096 RING_BUFFER_BLOCK_SIZE = 512\n"
                "NOTIFY_MAX = 6\n");
  bgmfeeder::IBgmFeeder* feeder = nullptr;
  {
    testsupport::NoticeCapture capture;
    const componentcommon::ComponentId other = bgmfeeder::kBgmMasterVolumeId;
    EXPECT_EQ(component.Create(other), nullptr);  // not read for another ID
    EXPECT_EQ(component.CreateFrom(nullptr), nullptr);
    feeder = component.Get<bgmfeeder::IBgmFeeder>(bgmfeeder::kBgmFeederId);
    ASSERT_NE(feeder, nullptr);
    EXPECT_EQ(component.Get<bgmfeeder::IBgmFeeder>(bgmfeeder::kBgmFeederId), feeder);
    const auto& notices = capture.Notices();
    ASSERT_EQ(notices.size(), 2u);  // once for each read
    EXPECT_EQ(notices[0], "@,1,は無効なトークン");
  }
  auto out = platform::AudioOutput::OpenManual();
  SizeDevice device(out.get());
  Timer timer;
  EXPECT_EQ(feeder->AddRef(), 1);
  EXPECT_EQ(feeder->SetTimer(&timer), 5);
  EXPECT_TRUE(feeder->SetDirectSound(&device));
  ASSERT_TRUE(feeder->RegisterStream(0, dir.HostPath("ramp.wav").c_str(), 0, 0));
  bgmfeeder::IBgmStream* s = feeder->GetStream(0);
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->Open(0));
  // A new settings file counts only once the component is asked for again.
  dir.WriteFile("BgmFeeder.ini", "RING_BUFFER_BLOCK_SIZE = 256 NOTIFY_MAX = 4");
  ASSERT_TRUE(s->Open(0));
  ASSERT_EQ(component.Get<bgmfeeder::IBgmFeeder>(bgmfeeder::kBgmFeederId), feeder);
  ASSERT_TRUE(s->Open(0));
  EXPECT_EQ(device.sizes, (std::vector<uint32_t>{3072, 3072, 1024}));

  // 100 frames lie inside the prefilled half ring (128 frames): they play exactly, then silence,
  // whenever the stream thread does its refills.
  auto* loops = static_cast<bgmfeeder::IBgmStreamLoopCount*>(
      s->QueryInterface(&bgmfeeder::kStreamLoopCountId));
  ASSERT_NE(loops, nullptr);
  loops->SetLoopCount(1);
  ASSERT_TRUE(s->Play());
  std::vector<int16_t> mix(192 * 2);
  out->Render(mix.data(), 192);
  for (uint32_t f = 0; f < 192; ++f) {
    const int16_t left = f < 100 ? int16_t(2 * f) : 0;
    const int16_t right = f < 100 ? int16_t(2 * f + 1) : 0;
    ASSERT_EQ(mix[2 * f], left) << f;
    ASSERT_EQ(mix[2 * f + 1], right) << f;
  }
  auto* master = static_cast<bgmfeeder::IBgmMasterVolume*>(
      feeder->QueryInterface(&bgmfeeder::kBgmMasterVolumeId));
  ASSERT_NE(master, nullptr);
  EXPECT_TRUE(master->SetVolume(0.5));
  EXPECT_EQ(master->GetVolume(), 0.5);
  EXPECT_TRUE(master->SetVolume(1.0));
  // Release closes the stream (its thread ended) before the device goes.
  EXPECT_EQ(feeder->Release(), 0);
  EXPECT_FALSE(feeder->GetStream(0)->IsPlaying());
  EXPECT_EQ(feeder->Release(), 0);
}

}  // namespace bgmfeederloadedtest
