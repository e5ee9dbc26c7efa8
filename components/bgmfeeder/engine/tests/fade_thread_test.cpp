// A stream's volume and fades, on the step clock as the host's timer: the curve sampled at given
// times, the end at the target, stop-after, StopFade, a fade over a fade, refused targets, the
// interval, and the attenuation heard in the mix with the master volume.
#include "components/bgmfeeder/engine/fade_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <limits>
#include <string>
#include <vector>

#include "components/bgmfeeder/device/audio_voice_device.h"
#include "components/bgmfeeder/engine/tests/forwarding_buffer.h"
#include "media/sound/signal_set.h"
#include "platform/audio.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_writer.h"

// Named, not anonymous: the unity build puts this file beside the ring's tests.
namespace fadethreadtest {

struct Quiet : bgmfeeder::ISoundNotifySink {
  void OnPositionPassed(uint32_t) override {}
};

class FadeThreadTest : public ::testing::Test {
 protected:
  FadeThreadTest() {
    out_->SetPacing([this] { clock_.Settle(); }, nullptr);
    const auto wav = testsupport::LevelWav16(4096, 16000);
    dir_.WriteFile("level.wav", std::string(wav.begin(), wav.end()));
    reader_.Open(dir_.HostPath("level.wav"), 0, 0, 4096);
    reader_.SetLoopCount(0);
    ring_.Create(&device_, 1024, 4, {}, &quiet_);
    ring_.Prefill();
    ring_.Play();
  }

  // Starts a fade and lets its thread reach its first wait, so the next step wakes it.
  bool StartFade(int32_t ms, double target, bool stopAfter) {
    const bool ok = fade_.Fade(ms, target, stopAfter);
    clock_.Settle();
    return ok;
  }

  // The left level of the first frame of block 0, played again from its start.
  int16_t Level() {
    ring_.buffer()->SetCurrentPosition(0);
    std::vector<int16_t> mix(2 * 16);
    out_->Render(mix.data(), 16);
    return mix[0];
  }

  testsupport::TempDir dir_;
  vosk::CStepClock clock_;
  double master_ = 1.0;
  std::unique_ptr<platform::AudioOutput> out_ = platform::AudioOutput::OpenManual();
  bgmfeeder::AudioVoiceDevice device_{out_.get()};
  bgmfeeder::CWaveReader reader_;
  bgmfeeder::CRingBuffer ring_{&reader_};
  Quiet quiet_;
  bgmfeeder::CFadeThread fade_{&ring_, {[this] { return clock_.GetTime(); },
                                        [this] { return master_; }, &clock_}};
};

TEST_F(FadeThreadTest, TheCurveFollowsTheTimerToTheTarget) {
  ASSERT_TRUE(ring_.HasBuffer());
  ASSERT_TRUE(fade_.SetVolume(1.0));
  clock_.StepTo(1000);
  ASSERT_TRUE(StartFade(1000, 0.2, false));
  EXPECT_EQ(fade_.interval(), 10);
  EXPECT_TRUE(fade_.IsFading());
  for (uint32_t t : {1100u, 1250u, 1500u, 1999u, 2000u}) {
    clock_.StepTo(t);
    EXPECT_DOUBLE_EQ(fade_.currentVolume(), 1.0 + (t - 1000) / 1000.0 * (0.2 - 1.0)) << t;
  }
  clock_.StepTo(2001);  // past the duration: the target, and the thread ends
  clock_.StepTo(2002);
  EXPECT_DOUBLE_EQ(fade_.currentVolume(), 0.2);
  EXPECT_FALSE(fade_.IsFading());
  EXPECT_TRUE(ring_.IsPlaying());
  // 0.2 gives x = 0.04, -27.96 dB truncated to -27: -2700 on the buffer.
  EXPECT_NEAR(Level(), 16000 * std::pow(10.0, -2700 / 2000.0), 2);
}

TEST_F(FadeThreadTest, StopAfterStopsTheBufferAtTheEnd) {
  ASSERT_TRUE(StartFade(100, 0.0, true));
  clock_.StepTo(50);
  EXPECT_TRUE(ring_.IsPlaying());
  EXPECT_DOUBLE_EQ(fade_.currentVolume(), 0.5);
  clock_.StepTo(101);
  clock_.StepTo(102);
  EXPECT_FALSE(fade_.IsFading());
  EXPECT_FALSE(ring_.IsPlaying());
  EXPECT_EQ(fade_.currentVolume(), 0.0);
}

TEST_F(FadeThreadTest, StopFadeHoldsTheVolumeAndAFadeOverAFadeStartsWhereItIs) {
  ASSERT_TRUE(StartFade(1000, 0.0, false));
  clock_.StepTo(100);
  ASSERT_DOUBLE_EQ(fade_.currentVolume(), 0.9);
  ASSERT_TRUE(fade_.StopFade());
  EXPECT_FALSE(fade_.IsFading());
  clock_.StepTo(500);
  EXPECT_DOUBLE_EQ(fade_.currentVolume(), 0.9);
  EXPECT_TRUE(fade_.StopFade());  // none running
  ASSERT_TRUE(StartFade(1000, 0.0, false));
  clock_.StepTo(600);
  ASSERT_TRUE(StartFade(200, 1.0, false));  // stops the first at 0.81
  clock_.StepTo(700);
  EXPECT_DOUBLE_EQ(fade_.currentVolume(), 0.81 + 0.5 * (1.0 - 0.81));
}

TEST_F(FadeThreadTest, TargetsAndIntervals) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double bad : {1.5, -0.1, nan}) {
    EXPECT_FALSE(StartFade(1000, bad, false)) << bad;
    EXPECT_FALSE(fade_.IsFading());
    EXPECT_EQ(fade_.currentVolume(), 1.0);
  }
  struct Case {
    int32_t ms, interval;
  } cases[] = {{1000, 10}, {50, 1}, {150, 1}, {250, 2}, {0, 1}, {-20, 1}};
  for (const Case& c : cases) {
    ASSERT_TRUE(StartFade(c.ms, 0.5, false)) << c.ms;
    EXPECT_EQ(fade_.interval(), c.interval) << c.ms;
    ASSERT_TRUE(fade_.StopFade());
  }
  // A fade of no time reaches its target on its first wake.
  ASSERT_TRUE(StartFade(0, 0.25, false));
  clock_.StepTo(clock_.GetTime() + 1);
  clock_.StepTo(clock_.GetTime() + 1);
  EXPECT_EQ(fade_.currentVolume(), 0.25);
  EXPECT_FALSE(fade_.IsFading());
}

TEST_F(FadeThreadTest, TheMasterVolumeScalesWhatIsHeard) {
  struct Case {
    double volume, master;
    int32_t hundredths;
  } cases[] = {{1.0, 1.0, 0}, {0.5, 1.0, -1200}, {1.0, 0.5, -1200}, {0.5, 0.5, -2400},
               {0.0, 1.0, -10000}};
  for (const Case& c : cases) {
    master_ = c.master;
    ASSERT_TRUE(fade_.SetVolume(c.volume));
    EXPECT_EQ(fade_.currentVolume(), c.volume);
    const double want = c.hundredths <= -10000 ? 0.0 : 16000 * std::pow(10.0, c.hundredths / 2000.0);
    EXPECT_NEAR(Level(), want, 2) << c.volume << " x " << c.master;
  }
  ring_.Release();
  EXPECT_FALSE(fade_.SetVolume(1.0));  // no buffer
}

TEST_F(FadeThreadTest, FadeCyclesRepeatCleanly) {
  for (int cycle = 0; cycle < 30; ++cycle) {
    ASSERT_TRUE(StartFade(40, cycle % 2 == 0 ? 0.0 : 1.0, false));
    clock_.Advance(uint32_t(cycle % 5) * 10);
  }
  ASSERT_TRUE(fade_.StopFade());
  EXPECT_EQ(clock_.Joined(), 0);
}

// A device whose buffers hold every SetVolume until the gate opens: a fade thread that will not
// end while it waits there.
class GateDevice final : public bgmfeeder::ISoundDevice {
 public:
  explicit GateDevice(platform::AudioOutput* out) : inner_(out) {}
  bgmfeeder::ISoundBuffer* CreateRingBuffer(const bgmfeeder::RingBufferDesc& desc) override {
    bgmfeeder::ISoundBuffer* inner = inner_.CreateRingBuffer(desc);
    if (inner == nullptr) return nullptr;
    buffer_ = std::make_unique<Buffer>(inner, this);
    return buffer_.get();
  }
  // Waits until a SetVolume is held at the gate.
  void AwaitHeld() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return held_; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  class Buffer final : public bgmfeedertest::ForwardingBuffer {
   public:
    Buffer(bgmfeeder::ISoundBuffer* inner, GateDevice* device)
        : ForwardingBuffer(inner), device_(device) {}
    bool SetVolume(int32_t a) override {
      {
        std::unique_lock<std::mutex> lock(device_->mutex_);
        device_->held_ = true;
        device_->changed_.notify_all();
        device_->changed_.wait(lock, [&] { return device_->open_; });
      }
      return inner_->SetVolume(a);
    }

   private:
    GateDevice* device_;
  };

  bgmfeeder::AudioVoiceDevice inner_;
  std::unique_ptr<Buffer> buffer_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false, open_ = false;
};

TEST_F(FadeThreadTest, AFadeThatWillNotEndFailsStopFadeAndTheNextFade) {
  GateDevice gate(out_.get());
  bgmfeeder::CWaveReader reader;
  ASSERT_TRUE(reader.Open(dir_.HostPath("level.wav"), 0, 0, 4096));
  bgmfeeder::CRingBuffer ring(&reader);
  ASSERT_TRUE(ring.Create(&gate, 1024, 4, {}, &quiet_));
  {
    // Real time: the thread's first wake, a millisecond on, takes it to the gate.
    uint32_t now = 0;
    bgmfeeder::CFadeThread fade(&ring, {[&now] { return now; }, [] { return 1.0; }, nullptr});
    ASSERT_TRUE(fade.Fade(100, 0.0, false));
    gate.AwaitHeld();
    fade.SetEndWait(std::chrono::milliseconds(0));
    EXPECT_FALSE(fade.StopFade());
    EXPECT_TRUE(fade.IsFading());
    EXPECT_FALSE(fade.Fade(100, 0.5, false));  // the running one will not end: refused
    EXPECT_EQ(fade.currentVolume(), 1.0);
    // Once the thread can go on it sees its stop signal and ends.
    gate.Open();
    fade.SetEndWait(std::chrono::milliseconds(5000));
    EXPECT_TRUE(fade.StopFade());
    EXPECT_FALSE(fade.IsFading());
  }
  ring.Release();
}

}  // namespace fadethreadtest
