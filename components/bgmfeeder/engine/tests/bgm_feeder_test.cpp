// The component object and its streams as a host drives them: the registry and the stream array,
// the sub-interfaces, the messages of a failed open, the timer, the creation options, the
// open-stream warnings, fades in percent, the master-volume pass and Release. The streams play
// through the manual output, their threads in step with the test's clock.
#include "components/bgmfeeder/engine/bgm_feeder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "components/bgmfeeder/device/audio_voice_device.h"
#include "components/bgmfeeder/engine/tests/forwarding_buffer.h"
#include "media/sound/signal_set.h"
#include "platform/audio.h"
#include "tests/support/notice_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_writer.h"

// Named, not anonymous: the unity build puts this file beside the player's tests.
namespace bgmfeedertest {

using bgmfeeder::CBgmFeeder;
using bgmfeeder::IBgmStream;

// Frames in one ring block of the fixture: 256 bytes at 4 bytes per 16-bit stereo frame. Rendering
// this many moves the play cursor by exactly one block, and so past one refill notice.
constexpr uint32_t kBlockFrames = 64;

// The host's timer over the test's step clock; counts how often it was attached.
class StepTimer final : public bgmfeeder::IBgmTimer {
 public:
  explicit StepTimer(vosk::CStepClock* clock) : clock_(clock) {}
  int32_t Attach() override { return ++attached; }
  uint32_t GetTimeMs() override { return clock_->GetTime(); }
  // Counting on from 76 makes the first Attach answer 77, a number the timer test can recognise
  // when SetTimer hands it back.
  int32_t attached = 76;

 private:
  vosk::CStepClock* clock_;
};

// The manual output's device, keeping each ring's description and the last attenuation set on it.
class RecordingDevice final : public bgmfeeder::ISoundDevice {
 public:
  explicit RecordingDevice(platform::AudioOutput* out) : inner_(out) {}

  bgmfeeder::ISoundBuffer* CreateRingBuffer(const bgmfeeder::RingBufferDesc& desc) override {
    bgmfeeder::ISoundBuffer* inner = inner_.CreateRingBuffer(desc);
    // A ring that could not be made is not recorded, so `descs` and `buffers` keep the same
    // indices.
    if (inner == nullptr) return nullptr;
    descs.push_back(desc);
    // The ring's number is its index in `descs`: 0 for the first ring made, 1 for the next. A
    // reopened stream makes a new ring and so gets a new number.
    buffers.push_back(std::make_unique<Buffer>(inner, this, int(descs.size()) - 1));
    return buffers.back().get();
  }

  std::vector<bgmfeeder::RingBufferDesc> descs;
  std::map<int, int32_t> volumes;  // ring (in creation order) → its last attenuation

 private:
  class Buffer final : public bgmfeedertest::ForwardingBuffer {
   public:
    Buffer(bgmfeeder::ISoundBuffer* inner, RecordingDevice* device, int ring)
        : ForwardingBuffer(inner), device_(device), ring_(ring) {}
    // Set by the host's thread (the master pass) and by a fade's: the test reads it only once
    // the fade has ended.
    bool SetVolume(int32_t hundredthsDb) override {
      // Inserting into a std::map is not thread-safe, and the fades of several streams may set
      // volumes at the same time, so one lock of the device covers all its rings.
      std::lock_guard<std::mutex> lock(device_->lock_);
      device_->volumes[ring_] = hundredthsDb;
      return inner_->SetVolume(hundredthsDb);
    }

   private:
    RecordingDevice* device_;
    int ring_;
  };

  bgmfeeder::AudioVoiceDevice inner_;
  std::vector<std::unique_ptr<Buffer>> buffers;
  std::mutex lock_;
};

// Turns a stereo sample pair of the ramp back into its frame number. Frame f holds 2f on the left
// and 2f + 1 on the right, so (200, 201) gives 100. Frame 0 is (0, 1), which keeps it apart from
// silence (0, 0), answered with -1. A pair that is not an unaltered ramp frame, for instance one
// played at a lower volume, gives -2.
int64_t FrameOf(const int16_t* pair) {
  const uint32_t left = uint16_t(pair[0]);
  const uint32_t right = uint16_t(pair[1]);
  if (left == 0 && right == 0) return -1;
  if (right != left + 1 || left % 2 != 0) return -2;
  return left / 2;
}

// The frames from `from` up to but not including `to`: Frames(250, 300) is the 50 frames a
// 300-frame ramp has left after a seek to 250.
std::vector<int64_t> Frames(int64_t from, int64_t to) {
  std::vector<int64_t> v;
  for (int64_t f = from; f < to; ++f) v.push_back(f);
  return v;
}

// QueryInterface answers with an untyped pointer, so T must be the interface that belongs to `id`;
// the compiler cannot notice a mismatch.
template <class T>
T* Sub(IBgmStream* s, const componentcommon::ComponentId& id) {
  return static_cast<T*>(s->QueryInterface(&id));
}

// Wires a feeder to a manual output and a step clock, so that sound and time advance only when a
// test renders or steps. The tests set the device themselves, since some need the feeder without
// one. Streams get a ring of 4 blocks of 256 bytes, 256 frames in all, of which the first 128 are
// filled before playing.
class BgmFeederTest : public ::testing::Test {
 protected:
  BgmFeederTest() {
    // Settling the clock as part of the output's pacing lets the stream threads finish their
    // refills in step with the mixing; without it the frames heard would depend on thread timing.
    out_->SetPacing([this] { clock_.Settle(); }, nullptr);
    const auto ramp =
        testsupport::WavWriter().Fmt(2, 44100, 16).Data(testsupport::RampPcm16(2, 300)).Bytes();
    dir_.WriteFile("ramp.wav", std::string(ramp.begin(), ramp.end()));
    const auto level = testsupport::LevelWav16(2048, 16000);
    dir_.WriteFile("level.wav", std::string(level.begin(), level.end()));
    // Set before a test asks for a stream, because a player takes its clock in its constructor and
    // its stream thread keeps that pointer.
    feeder_.SetStepClock(&clock_);
    // Not a multiple of the 256-byte block (3 × 256 = 768, 4 × 256 = 1024), so block reads and
    // file buffer refills do not line up. It must not be smaller than the block, or the player
    // refuses to open.
    feeder_.settings().streamBufferSize = 1000;
    feeder_.settings().ringBufferBlockSize = 256;
    feeder_.settings().notifyMax = 4;
    feeder_.SetTimer(&timer_);
  }
  ~BgmFeederTest() override {
    // Released in the destructor's body, while the clock the stream threads wait on still exists.
    // A count other than 0 afterwards would mean a thread that ended without leaving the clock, or
    // has not ended.
    feeder_.Release();
    EXPECT_EQ(clock_.Joined(), 0);
  }

  bool Open(IBgmStream* s, int32_t registration) {
    const bool ok = s->Open(registration);
    clock_.Settle();  // the stream thread waits
    return ok;
  }

  // Up to `blocks` blocks of the mix while `s` plays, as frames.
  std::vector<int64_t> Listen(IBgmStream* s, uint32_t blocks) {
    std::vector<int64_t> heard;
    std::vector<int16_t> mix(kBlockFrames * 2);
    // A ring stops itself some time after the music's end, so a stream with a finite loop count
    // ends this loop early and `blocks` is only an upper bound. The frames heard may then end in
    // -1 entries, which the callers strip before comparing.
    for (uint32_t b = 0; b < blocks && s->IsPlaying(); ++b) {
      out_->Render(mix.data(), kBlockFrames);
      for (uint32_t i = 0; i < kBlockFrames; ++i) heard.push_back(FrameOf(&mix[2 * i]));
    }
    return heard;
  }

  testsupport::TempDir dir_;
  vosk::CStepClock clock_;
  StepTimer timer_{&clock_};
  // Declared before `device_`, whose initialiser takes the raw pointer from it; members are built
  // in the order of their declaration.
  std::unique_ptr<platform::AudioOutput> out_ = platform::AudioOutput::OpenManual();
  RecordingDevice device_{out_.get()};
  // Last of the members, so it is destroyed first, while the clock, timer, output and device it
  // was given are still there.
  CBgmFeeder feeder_;
};

// ---- Without a stream thread ----------------------------------------------------------------

TEST_F(BgmFeederTest, RegistryAndStreamArrayGrowToTheIndexAndTen) {
  EXPECT_EQ(feeder_.registrySize(), 0u);
  EXPECT_EQ(feeder_.streamSlots(), 10u);
  EXPECT_TRUE(feeder_.RegisterStream(25, "a.wav", 4, 100));
  // Growth goes to the index plus ten: 25 + 10 = 35 entries, which makes 34 the last valid index.
  EXPECT_EQ(feeder_.registrySize(), 35u);
  EXPECT_FALSE(feeder_.RegisterStream(-1, "b.wav", 0, 0));
  EXPECT_TRUE(feeder_.RegisterStream(34, "c.wav", 0, 0));
  EXPECT_EQ(feeder_.registrySize(), 35u);                  // inside: no growth
  EXPECT_TRUE(feeder_.RegisterStream(25, "d.wav", 8, 0));  // replaced
  ASSERT_NE(feeder_.Entry(25), nullptr);
  EXPECT_EQ(feeder_.Entry(25)->fileName, "d.wav");
  EXPECT_EQ(feeder_.Entry(25)->offset, 8);
  EXPECT_EQ(feeder_.Entry(25)->length, 0);
  // Entry 24 came into being with the growth but was never registered, so it answers null just as
  // an index outside the registry does.
  EXPECT_EQ(feeder_.Entry(24), nullptr);
  EXPECT_EQ(feeder_.Entry(35), nullptr);
  EXPECT_EQ(feeder_.Entry(-1), nullptr);

  IBgmStream* s3 = feeder_.GetStream(3);
  ASSERT_NE(s3, nullptr);
  EXPECT_EQ(feeder_.GetStream(3), s3);
  EXPECT_EQ(feeder_.GetStream(-1), nullptr);
  EXPECT_EQ(feeder_.streamSlots(), 10u);
  EXPECT_NE(feeder_.GetStream(10), nullptr);
  // Index 10 is the first one past the ten initial slots, so the array grows to 10 + 10 = 20.
  // Index 3 above lay inside and changed nothing.
  EXPECT_EQ(feeder_.streamSlots(), 20u);
  EXPECT_EQ(s3->AddRef(), 1);
  EXPECT_EQ(s3->Release(), 0);
  EXPECT_EQ(feeder_.GetStream(3), s3);  // Release of a stream ends nothing
}

TEST_F(BgmFeederTest, InterfacesAnswerTheirIdsOnly) {
  const componentcommon::ComponentId unknown =
      componentcommon::MakeId("00000000-0000-0000-0000-000000000000");
  // The cast is needed for the comparison: the interface may be a base at another address than the
  // feeder itself, and QueryInterface answers an untyped pointer to exactly that base.
  EXPECT_EQ(feeder_.QueryInterface(&bgmfeeder::kBgmMasterVolumeId),
            static_cast<bgmfeeder::IBgmMasterVolume*>(&feeder_));
  EXPECT_EQ(feeder_.QueryInterface(&unknown), nullptr);
  // The feeder's own ID is the one CreateInterface answers; QueryInterface knows only the further
  // interfaces.
  EXPECT_EQ(feeder_.QueryInterface(&bgmfeeder::kBgmFeederId), nullptr);
  EXPECT_EQ(feeder_.QueryInterface(nullptr), nullptr);
  IBgmStream* s = feeder_.GetStream(0);
  const componentcommon::ComponentId subs[] = {
      bgmfeeder::kStreamTimeId,  bgmfeeder::kStreamLoopCountId, bgmfeeder::kStreamFadeId,
      bgmfeeder::kStreamPauseId, bgmfeeder::kStreamFramesId,    bgmfeeder::kStreamLoopPointsId,
      bgmfeeder::kStreamSeekId,  bgmfeeder::kStreamFormatId};
  std::set<void*> seen;
  for (const auto& id : subs) {
    void* sub = s->QueryInterface(&id);
    EXPECT_NE(sub, nullptr);
    seen.insert(sub);
    EXPECT_EQ(s->QueryInterface(&id), sub);
  }
  // Eight different addresses show that no two IDs lead to the same sub-interface, which a check
  // for null alone would not notice.
  EXPECT_EQ(seen.size(), 8u);
  EXPECT_EQ(s->QueryInterface(&unknown), nullptr);
  EXPECT_EQ(s->QueryInterface(&bgmfeeder::kBgmMasterVolumeId), nullptr);
  EXPECT_EQ(s->QueryInterface(nullptr), nullptr);
}

TEST_F(BgmFeederTest, AStreamNeverOpenedAnswersZerosAndFalse) {
  // Asking for the stream creates the object, but its player has neither an open file nor a ring.
  // The getters must cope with that, while calls that need either one answer false.
  IBgmStream* s = feeder_.GetStream(2);
  auto* loops = Sub<bgmfeeder::IBgmStreamLoopCount>(s, bgmfeeder::kStreamLoopCountId);
  EXPECT_EQ(loops->GetLoopCount(), 0);  // endless at creation
  EXPECT_TRUE(loops->SetLoopCount(3));
  EXPECT_EQ(loops->GetLoopCount(), 3);
  auto* time = Sub<bgmfeeder::IBgmStreamTime>(s, bgmfeeder::kStreamTimeId);
  EXPECT_EQ(time->GetPositionMs(), 0);
  EXPECT_EQ(time->GetLengthMs(), 0);
  auto* format = Sub<bgmfeeder::IBgmStreamFormat>(s, bgmfeeder::kStreamFormatId);
  EXPECT_EQ(format->GetSamplesPerSec(), 0);
  EXPECT_EQ(format->GetChannels(), 0);
  EXPECT_EQ(Sub<bgmfeeder::IBgmStreamFrames>(s, bgmfeeder::kStreamFramesId)->GetPosition(), 0u);
  EXPECT_FALSE(Sub<bgmfeeder::IBgmStreamSeek>(s, bgmfeeder::kStreamSeekId)->Seek(0));
  EXPECT_FALSE(
      Sub<bgmfeeder::IBgmStreamLoopPoints>(s, bgmfeeder::kStreamLoopPointsId)->SetLoopStart(1));
  EXPECT_FALSE(s->Play());
  EXPECT_FALSE(s->IsPlaying());
  EXPECT_TRUE(Sub<bgmfeeder::IBgmStreamPause>(s, bgmfeeder::kStreamPauseId)->IsStopped());
  EXPECT_TRUE(s->Close());  // not open: nothing to do
  // Fade with 0 ms and no buffer still succeeds; a timed one needs the buffer.
  auto* fade = Sub<bgmfeeder::IBgmStreamFade>(s, bgmfeeder::kStreamFadeId);
  EXPECT_TRUE(fade->Fade(0, 50, false));
  EXPECT_FALSE(fade->IsFading());
}

TEST_F(BgmFeederTest, FailedOpensShowTheirMessage) {
  struct Case {
    const char* what;
    bool device;
    int32_t registration;
    const char* message;
  } cases[] = {
      {"no device", false, 0, "DirectSoundのインターフェイスの取得に失敗しました"},
      {"negative index", true, -1,
       "ストリーム再生情報 -1番の取得に失敗しました。再生ファイルが存在しない可能性があります"},
      {"past the registry", true, 40,
       "ストリーム再生情報 40番の取得に失敗しました。再生ファイルが存在しない可能性があります"},
      {"an empty entry", true, 7,
       "ストリーム再生情報 7番の取得に失敗しました。再生ファイルが存在しない可能性があります"},
      {"a missing file", true, 1, "ストリームバッファーのロードに失敗"},
      {"not a WAV", true, 2, "ストリームバッファーのロードに失敗"},
  };
  dir_.WriteFile("text.wav", "RIFF, but not really a WAVE file at all");
  // Registering index 0 in an empty registry makes ten entries. That is why case 7 meets an entry
  // that exists but is empty, while case 40 lies past the end.
  ASSERT_TRUE(feeder_.RegisterStream(0, dir_.HostPath("ramp.wav").c_str(), 0, 0));
  ASSERT_TRUE(feeder_.RegisterStream(1, dir_.HostPath("missing.wav").c_str(), 0, 0));
  ASSERT_TRUE(feeder_.RegisterStream(2, dir_.HostPath("text.wav").c_str(), 0, 0));
  IBgmStream* s = feeder_.GetStream(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SetDirectSound answers whether it was given a device. The first case uses a registration
    // that would open, so the missing device is all that can fail there.
    EXPECT_EQ(feeder_.SetDirectSound(c.device ? &device_ : nullptr), c.device);
    // Begun anew for each case and only after SetDirectSound, so that it holds the messages of
    // this one Open.
    testsupport::NoticeCapture capture;
    EXPECT_FALSE(s->Open(c.registration));
    const auto& notices = capture.Notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], c.message);
    EXPECT_EQ(feeder_.openStreams(), 0);
  }
  // The player starts its stream thread only after the file is open and the ring made, so none of
  // these failures may leave a thread joined to the clock.
  EXPECT_EQ(clock_.Joined(), 0);
}

TEST_F(BgmFeederTest, TheTimerIsAttachedOnceAndItsAbsenceShown) {
  StepTimer other(&clock_);
  // The answer is what the timer's Attach returned. `other` was never attached before, so 77 also
  // proves a single call; a second one would have made it 78.
  EXPECT_EQ(feeder_.SetTimer(&other), 77);
  EXPECT_EQ(other.attached, 77);
  clock_.StepTo(1234);
  EXPECT_EQ(feeder_.Now(), 1234u);
  testsupport::NoticeCapture capture;
  EXPECT_EQ(feeder_.SetTimer(nullptr), 0);
  // Without a timer the time reads as the largest 32-bit value. This call and the
  // SetTimer(nullptr) before it give two notices between them.
  EXPECT_EQ(feeder_.Now(), std::numeric_limits<uint32_t>::max());
  const auto& notices = capture.Notices();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0], "ITimerがセットされていない");
  EXPECT_EQ(notices[1], "ITimerがセットされていない");
}

TEST_F(BgmFeederTest, MasterVolumeWithoutStreamsIsStored) {
  auto* master = static_cast<bgmfeeder::IBgmMasterVolume*>(
      feeder_.QueryInterface(&bgmfeeder::kBgmMasterVolumeId));
  EXPECT_EQ(master->GetVolume(), 1.0);
  EXPECT_TRUE(master->SetVolume(0.25));  // no stream object: nothing fails
  EXPECT_EQ(master->GetVolume(), 0.25);
  // Merely asking for the stream creates it, and from then on the master pass meets a stream
  // without a buffer.
  feeder_.GetStream(4);
  // False reports that some stream was not reached; the new master volume is stored all the same,
  // as the next line checks.
  EXPECT_FALSE(master->SetVolume(0.5));  // a stream without a buffer
  EXPECT_EQ(master->GetVolume(), 0.5);
}

// ---- With stream threads ----------------------------------------------------------------------

using BgmFeederThreaded = BgmFeederTest;

TEST_F(BgmFeederThreaded, AStreamPlaysItsRegistrationWithPositionsAndFormat) {
  feeder_.SetDirectSound(&device_);
  // The ramp's 300 frames at 44100 Hz, registered inside a larger file: 16 bytes before it.
  const auto ramp =
      testsupport::WavWriter().Fmt(2, 44100, 16).Data(testsupport::RampPcm16(2, 300)).Bytes();
  // The bytes on both sides of the WAV show that the registered offset and length are kept to:
  // reading from the file's start would find no header.
  dir_.WriteFile("pack.bin", std::string(16, 'x') + std::string(ramp.begin(), ramp.end()) + "tail");
  ASSERT_TRUE(
      feeder_.RegisterStream(5, dir_.HostPath("pack.bin").c_str(), 16, int32_t(ramp.size())));
  IBgmStream* s = feeder_.GetStream(1);
  ASSERT_TRUE(Open(s, 5));
  EXPECT_EQ(feeder_.openStreams(), 1);
  auto* format = Sub<bgmfeeder::IBgmStreamFormat>(s, bgmfeeder::kStreamFormatId);
  EXPECT_EQ(format->GetFormatTag(), 1);
  EXPECT_EQ(format->GetChannels(), 2);
  EXPECT_EQ(format->GetSamplesPerSec(), 44100);
  EXPECT_EQ(format->GetAvgBytesPerSec(), 176400);
  EXPECT_EQ(format->GetBlockAlign(), 4);
  EXPECT_EQ(format->GetBitsPerSample(), 16);
  auto* time = Sub<bgmfeeder::IBgmStreamTime>(s, bgmfeeder::kStreamTimeId);
  auto* frames = Sub<bgmfeeder::IBgmStreamFrames>(s, bgmfeeder::kStreamFramesId);
  EXPECT_EQ(time->GetLengthMs(), 6);  // 300 / 44.1, truncated
  EXPECT_EQ(frames->GetLength(), 300u);
  EXPECT_EQ(Sub<bgmfeeder::IBgmStreamSeek>(s, bgmfeeder::kStreamSeekId)->GetLength(), 300u);

  ASSERT_TRUE(
      Sub<bgmfeeder::IBgmStreamLoopCount>(s, bgmfeeder::kStreamLoopCountId)->SetLoopCount(2));
  ASSERT_TRUE(
      Sub<bgmfeeder::IBgmStreamLoopPoints>(s, bgmfeeder::kStreamLoopPointsId)->SetLoopStart(200));
  // Two passes with the loop start at 200 play frames 0 to 299 and then 200 to 299, which is 400
  // frames in all.
  ASSERT_TRUE(s->Play());
  std::vector<int64_t> heard;
  std::vector<int16_t> mix(kBlockFrames * 2);
  // Six blocks are 384 frames and so end inside the 400 frames of music: every rendered block
  // finishes on a ramp frame from which the position can be told.
  for (int b = 0; b < 6; ++b) {
    out_->Render(mix.data(), kBlockFrames);
    for (uint32_t i = 0; i < kBlockFrames; ++i) heard.push_back(FrameOf(&mix[2 * i]));
    int64_t next = FrameOf(&mix[2 * (kBlockFrames - 1)]) + 1;
    if (next == 300) next = 200;
    // The position is the frame after the last one heard, even when the reader has already turned.
    // After four blocks the reader stands at 284 in the second pass with 128 frames queued. Only
    // 84 of those lie past the loop start at 200, so the other 44 belong before the loop's end:
    // 300 - 44 = 256.
    EXPECT_EQ(frames->GetPosition(), uint32_t(next)) << b;
    // Truncated like the component's own value: 64 frames at 44.1 per millisecond are 1.45,
    // reported as 1.
    EXPECT_EQ(time->GetPositionMs(), int32_t(double(next) / (44100 * 0.001))) << b;
  }
  // Collects the 16 frames still to come (400 - 384) and the silence after them, until the ring
  // stops itself.
  const auto rest = Listen(s, 100);
  heard.insert(heard.end(), rest.begin(), rest.end());
  while (!heard.empty() && heard.back() == -1) heard.pop_back();
  std::vector<int64_t> expected = Frames(0, 300);
  const auto again = Frames(200, 300);
  expected.insert(expected.end(), again.begin(), again.end());
  EXPECT_EQ(heard, expected);
  EXPECT_FALSE(s->IsPlaying());
  EXPECT_TRUE(Sub<bgmfeeder::IBgmStreamPause>(s, bgmfeeder::kStreamPauseId)->IsStopped());
  EXPECT_TRUE(s->Close());
  EXPECT_EQ(feeder_.openStreams(), 0);
  // A second close succeeds without counting the stream down again, so the count stays at 0 and
  // does not become negative.
  EXPECT_TRUE(s->Close());
  EXPECT_EQ(feeder_.openStreams(), 0);
}

TEST_F(BgmFeederThreaded, PauseSeekAndReopenThroughTheSubInterfaces) {
  feeder_.SetDirectSound(&device_);
  ASSERT_TRUE(feeder_.RegisterStream(0, dir_.HostPath("ramp.wav").c_str(), 0, 0));
  IBgmStream* s = feeder_.GetStream(0);
  ASSERT_TRUE(Open(s, 0));
  ASSERT_TRUE(Open(s, 0));  // an open stream is closed first, and counted once
  EXPECT_EQ(feeder_.openStreams(), 1);
  auto* pause = Sub<bgmfeeder::IBgmStreamPause>(s, bgmfeeder::kStreamPauseId);
  auto* seek = Sub<bgmfeeder::IBgmStreamSeek>(s, bgmfeeder::kStreamSeekId);
  // A single pass, because a new stream loops endlessly and would never come to the end that is
  // checked further down.
  Sub<bgmfeeder::IBgmStreamLoopCount>(s, bgmfeeder::kStreamLoopCountId)->SetLoopCount(1);
  ASSERT_TRUE(s->Play());
  EXPECT_EQ(Listen(s, 1), Frames(0, 64));
  ASSERT_TRUE(pause->Stop());
  EXPECT_TRUE(pause->IsStopped());
  // Resume goes on with what the ring already holds, so the next frame heard is 64; Play would
  // have started over from frame 0.
  ASSERT_TRUE(pause->Resume());
  EXPECT_EQ(Listen(s, 1), Frames(64, 128));
  EXPECT_FALSE(seek->Seek(10));  // not while playing
  ASSERT_TRUE(s->Stop());
  ASSERT_TRUE(seek->Seek(250));
  // The seek has prepared the ring from frame 250, and a Play on a prepared ring starts there
  // without rewinding. Playing uses that preparation up, which is why the Play at the end of this
  // test begins at frame 0.
  ASSERT_TRUE(s->Play());
  auto heard = Listen(s, 100);
  while (!heard.empty() && heard.back() == -1) heard.pop_back();
  EXPECT_EQ(heard, Frames(250, 300));
  ASSERT_TRUE(s->Play());  // after the end: from the start again
  EXPECT_EQ(Listen(s, 1), Frames(0, 64));
}

TEST_F(BgmFeederThreaded, TheOpenStreamWarningsComeAtTheLimitAndTheOpenGoesOn) {
  feeder_.SetDirectSound(&device_);
  // Set here although it equals the default, so that the numbers below hold whatever the default
  // is.
  feeder_.settings().streamWarningMax = 4;
  ASSERT_TRUE(feeder_.RegisterStream(0, dir_.HostPath("ramp.wav").c_str(), 0, 0));
  {
    testsupport::NoticeCapture capture;
    for (int32_t i = 0; i < 4; ++i) ASSERT_TRUE(Open(feeder_.GetStream(i), 0));
    ASSERT_TRUE(feeder_.GetStream(0)->Play());  // 4 open: not above the limit
    EXPECT_TRUE(capture.Notices().empty());
  }
  testsupport::NoticeCapture capture;
  // The fifth open stream is the first above the limit of 4. Opening it and playing it each give a
  // warning of their own, and both calls still succeed.
  ASSERT_TRUE(Open(feeder_.GetStream(4), 0));
  EXPECT_EQ(feeder_.openStreams(), 5);
  ASSERT_TRUE(feeder_.GetStream(4)->Play());
  const auto& notices = capture.Notices();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0], "警告：現在4本以上のMusicスレッドが走っています。");
  EXPECT_EQ(notices[1], "警告：現在4本以上のMusicスレッドが再生中です。");
}

TEST_F(BgmFeederThreaded, CreationOptionsReachTheRingsMadeAfterThem) {
  feeder_.SetDirectSound(&device_);
  ASSERT_TRUE(feeder_.RegisterStream(0, dir_.HostPath("ramp.wav").c_str(), 0, 0));
  IBgmStream* s = feeder_.GetStream(0);
  ASSERT_TRUE(Open(s, 0));
  // A ring's description is fixed when the ring is made, so each change of an option is followed
  // by a new Open, which closes the stream and makes another ring.
  feeder_.SetShortBufferDescription(true);
  ASSERT_TRUE(Open(s, 0));
  feeder_.SetSoftwareBuffer(true);
  // This option does not show in the ring's description. It is left on to the end, so the playback
  // at the bottom runs with it.
  feeder_.SetNoPriorityRaise(true);
  ASSERT_TRUE(Open(s, 0));
  feeder_.SetShortBufferDescription(false);
  feeder_.SetSoftwareBuffer(false);
  feeder_.settings().ringBufferBlockSize = 128;
  feeder_.settings().notifyMax = 6;
  ASSERT_TRUE(Open(s, 0));
  ASSERT_EQ(device_.descs.size(), 4u);
  // The two values differ only in the bit 0x8, which the software option adds.
  const uint32_t hard = 0x18180, soft = 0x18188;
  const uint32_t sizes[] = {36, 20, 20, 36};
  const uint32_t flags[] = {hard, hard, soft, hard};
  // Block size times block count: 256 × 4 = 1024 for the first three rings and 128 × 6 = 768 for
  // the last.
  const uint32_t bytes[] = {1024, 1024, 1024, 768};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(device_.descs[i].descriptionBytes, sizes[i]);
    EXPECT_EQ(device_.descs[i].flags, flags[i]);
    EXPECT_EQ(device_.descs[i].bytes, bytes[i]);
    EXPECT_EQ(device_.descs[i].format.channels, 2);
    EXPECT_EQ(device_.descs[i].format.samplesPerSecond, 44100u);
    EXPECT_EQ(device_.descs[i].format.bitsPerSample, 16);
  }
  // The stream still plays with its thread at normal priority and the smaller ring.
  Sub<bgmfeeder::IBgmStreamLoopCount>(s, bgmfeeder::kStreamLoopCountId)->SetLoopCount(1);
  ASSERT_TRUE(s->Play());
  // Blocks are now 32 frames long, so each render of 64 frames passes two of them and needs two
  // refills to keep the ramp unbroken.
  auto heard = Listen(s, 100);
  while (!heard.empty() && heard.back() == -1) heard.pop_back();
  EXPECT_EQ(heard, Frames(0, 300));
}

TEST_F(BgmFeederThreaded, FadesInPercentAtOnceAndOverTheHostsTimer) {
  feeder_.SetDirectSound(&device_);
  ASSERT_TRUE(feeder_.RegisterStream(0, dir_.HostPath("level.wav").c_str(), 0, 0));
  IBgmStream* s = feeder_.GetStream(0);
  ASSERT_TRUE(Open(s, 0));
  // The stream loops endlessly by default and this test never renders, so only a fade's stop can
  // end the playing.
  ASSERT_TRUE(s->Play());
  auto* fade = Sub<bgmfeeder::IBgmStreamFade>(s, bgmfeeder::kStreamFadeId);
  // The concrete stream gives access to the player, whose volume is a factor from 0 to 1 where the
  // interface takes percent: 50 becomes 0.5.
  auto& player = static_cast<bgmfeeder::CBgmStream*>(s)->player();
  ASSERT_TRUE(fade->Fade(0, 50, false));
  EXPECT_EQ(player.currentVolume(), 0.5);
  EXPECT_EQ(device_.volumes[0], -1200);
  EXPECT_TRUE(s->IsPlaying());
  EXPECT_FALSE(fade->Fade(1000, 150, false));  // above full: refused, nothing changes
  EXPECT_EQ(player.currentVolume(), 0.5);

  clock_.StepTo(1000);
  ASSERT_TRUE(fade->Fade(1000, 0, true));
  // Lets the fade thread get going while the clock still stands at 1000; otherwise the step to
  // 1500 might not be the middle of the fade.
  clock_.Settle();
  EXPECT_TRUE(fade->IsFading());
  clock_.StepTo(1500);
  // Halfway through the 1000 ms from 0.5 down to 0.
  EXPECT_DOUBLE_EQ(player.currentVolume(), 0.25);
  EXPECT_TRUE(s->IsPlaying());
  // The fade is due to end at 1000 + 1000 = 2000. The clock goes just past that and then one step
  // further before the end is checked.
  clock_.StepTo(2001);
  clock_.StepTo(2002);
  EXPECT_FALSE(fade->IsFading());
  EXPECT_EQ(player.currentVolume(), 0.0);
  EXPECT_EQ(device_.volumes[0], -10000);
  EXPECT_FALSE(s->IsPlaying());  // stopped after the fade

  // StopFade ends a fade midway; Fade(0, …, true) stops at once.
  ASSERT_TRUE(s->Play());
  ASSERT_TRUE(fade->Fade(1000, 100, false));
  clock_.Settle();
  // 500 ms into a fade that began at 2002. The checks below ask only for a value strictly between
  // start and target.
  clock_.StepTo(2502);
  ASSERT_TRUE(fade->StopFade());
  EXPECT_FALSE(fade->IsFading());
  const double midway = player.currentVolume();
  EXPECT_GT(midway, 0.0);
  EXPECT_LT(midway, 1.0);
  // Well past 3002, when the fade would have reached its target, so an unchanged volume shows that
  // it no longer runs.
  clock_.StepTo(4000);
  EXPECT_EQ(player.currentVolume(), midway);
  ASSERT_TRUE(fade->Fade(0, 100, true));
  EXPECT_EQ(player.currentVolume(), 1.0);
  EXPECT_FALSE(s->IsPlaying());
}

TEST_F(BgmFeederThreaded, TheMasterPassReachesEveryStreamWithABuffer) {
  feeder_.SetDirectSound(&device_);
  ASSERT_TRUE(feeder_.RegisterStream(0, dir_.HostPath("level.wav").c_str(), 0, 0));
  IBgmStream* s0 = feeder_.GetStream(0);
  feeder_.GetStream(1);  // created, never opened
  IBgmStream* s2 = feeder_.GetStream(2);
  // The order of the opens numbers the rings: stream 0 has ring 0 and stream 2 has ring 1 in the
  // recorded volumes.
  ASSERT_TRUE(Open(s0, 0));
  ASSERT_TRUE(Open(s2, 0));
  ASSERT_TRUE(Sub<bgmfeeder::IBgmStreamFade>(s2, bgmfeeder::kStreamFadeId)->Fade(0, 50, false));
  auto* master = static_cast<bgmfeeder::IBgmMasterVolume*>(
      feeder_.QueryInterface(&bgmfeeder::kBgmMasterVolumeId));
  EXPECT_FALSE(master->SetVolume(0.5));  // stream 1 has no buffer
  EXPECT_EQ(device_.volumes[0], -1200);  // (0.5 × 1.0)²
  EXPECT_EQ(device_.volumes[1], -2400);  // (0.5 × 0.5)²: stream 2 after the gap has it too
  ASSERT_TRUE(s0->Close());
  // Stream 0 has lost its buffer and stream 1 never had one, so the pass still answers false. It
  // reaches stream 2, whose own volume of 0.5 survived the earlier pass: 1.0 × 0.5 gives the same
  // attenuation as 0.5 × 1.0 did.
  EXPECT_FALSE(master->SetVolume(1.0));
  EXPECT_EQ(device_.volumes[1], -1200);
  ASSERT_TRUE(Open(feeder_.GetStream(1), 0));
  ASSERT_TRUE(Open(s0, 0));
  EXPECT_TRUE(master->SetVolume(1.0));  // every stream has its buffer
}

TEST_F(BgmFeederThreaded, ReleaseEndsEveryStreamAndRegistrationAndTheComponentGoesOn) {
  feeder_.SetDirectSound(&device_);
  ASSERT_TRUE(feeder_.RegisterStream(0, dir_.HostPath("ramp.wav").c_str(), 0, 0));
  IBgmStream* a = feeder_.GetStream(0);
  ASSERT_TRUE(Open(a, 0));
  ASSERT_TRUE(a->Play());
  // Index 15 grows the stream array to 15 + 10 = 25 slots, the number found again after Release.
  ASSERT_TRUE(Open(feeder_.GetStream(15), 0));
  EXPECT_EQ(feeder_.openStreams(), 2);
  EXPECT_EQ(feeder_.Release(), 0);
  // Release has to end the stream threads itself, one of them in the middle of playing; both must
  // have left the clock by the time it returns.
  EXPECT_EQ(clock_.Joined(), 0);
  EXPECT_EQ(feeder_.openStreams(), 0);
  EXPECT_EQ(feeder_.registrySize(), 0u);
  EXPECT_EQ(feeder_.streamSlots(), 25u);  // emptied, not shrunk
  {
    testsupport::NoticeCapture capture;
    EXPECT_FALSE(Open(feeder_.GetStream(0), 0));  // the registration has gone
    EXPECT_EQ(capture.Notices().size(), 1u);
  }
  // The feeder keeps its device through Release, so a new registration is enough to open a stream
  // again.
  ASSERT_TRUE(feeder_.RegisterStream(0, dir_.HostPath("ramp.wav").c_str(), 0, 0));
  ASSERT_TRUE(Open(feeder_.GetStream(0), 0));
  EXPECT_EQ(feeder_.openStreams(), 1);
}

TEST_F(BgmFeederThreaded, OpenPlayFadeCloseCyclesOverSeveralStreams) {
  feeder_.SetDirectSound(&device_);
  ASSERT_TRUE(feeder_.RegisterStream(0, dir_.HostPath("ramp.wav").c_str(), 0, 0));
  ASSERT_TRUE(feeder_.RegisterStream(1, dir_.HostPath("level.wav").c_str(), 0, 0));
  for (int cycle = 0; cycle < 20; ++cycle) {
    SCOPED_TRACE(cycle);
    // Fetched anew in each cycle, because a Release in the cycle before empties the stream slots.
    // The remainders by 3 and by 2 pair every one of the three streams with both files.
    IBgmStream* s = feeder_.GetStream(cycle % 3);
    ASSERT_TRUE(Open(s, cycle % 2));
    // Set before Play, which passes the count on to the reader; 0 loops endlessly.
    Sub<bgmfeeder::IBgmStreamLoopCount>(s, bgmfeeder::kStreamLoopCountId)->SetLoopCount(cycle % 3);
    ASSERT_TRUE(s->Play());
    // The target runs from 0 to 95 percent over the 20 cycles and so stays within the accepted
    // range.
    ASSERT_TRUE(Sub<bgmfeeder::IBgmStreamFade>(s, bgmfeeder::kStreamFadeId)
                    ->Fade(30, cycle * 5, cycle % 2 == 0));
    clock_.Settle();
    std::vector<int16_t> mix(kBlockFrames * 2);
    // Renders 0 to 4 blocks with 10 ms after each. With up to two of them the 30 ms fade is still
    // under way when the stream is closed or released, so both ends of a cycle also meet a running
    // fade.
    for (int b = 0; b < cycle % 5; ++b) {
      out_->Render(mix.data(), kBlockFrames);
      clock_.StepTo(clock_.GetTime() + 10);
    }
    // Every fourth cycle ends with Release in place of Close. That drops the registrations too, so
    // they are made again for the next cycle. The last cycle, 19, is one of these.
    if (cycle % 4 == 3) feeder_.Release();
    if (cycle % 4 == 3) {
      ASSERT_TRUE(feeder_.RegisterStream(0, dir_.HostPath("ramp.wav").c_str(), 0, 0));
      ASSERT_TRUE(feeder_.RegisterStream(1, dir_.HostPath("level.wav").c_str(), 0, 0));
    } else {
      EXPECT_TRUE(s->Close());
    }
  }
  EXPECT_EQ(feeder_.openStreams(), 0);
  EXPECT_EQ(clock_.Joined(), 0);
}

// A device that plays a ring of rate 0 at 44100 Hz: what a stream of such a file reports.
class AnyRateDevice final : public bgmfeeder::ISoundDevice {
 public:
  explicit AnyRateDevice(platform::AudioOutput* out) : inner_(out) {}
  bgmfeeder::ISoundBuffer* CreateRingBuffer(const bgmfeeder::RingBufferDesc& desc) override {
    // A changed copy goes to the real device while the stream keeps the format it read from the
    // file, so it still reports a rate of 0.
    bgmfeeder::RingBufferDesc played = desc;
    if (played.format.samplesPerSecond == 0) played.format.samplesPerSecond = 44100;
    return inner_.CreateRingBuffer(played);
  }

 private:
  bgmfeeder::AudioVoiceDevice inner_;
};

TEST_F(BgmFeederThreaded, AFileOfRateZeroReportsNoMilliseconds) {
  AnyRateDevice device(out_.get());
  feeder_.SetDirectSound(&device);
  const auto wav =
      testsupport::WavWriter().Fmt(2, 0, 16).Data(testsupport::RampPcm16(2, 300)).Bytes();
  dir_.WriteFile("rate0.wav", std::string(wav.begin(), wav.end()));
  ASSERT_TRUE(feeder_.RegisterStream(0, dir_.HostPath("rate0.wav").c_str(), 0, 0));
  IBgmStream* s = feeder_.GetStream(0);
  ASSERT_TRUE(Open(s, 0));
  ASSERT_TRUE(s->Play());
  EXPECT_EQ(Listen(s, 2), Frames(0, 128));
  auto* time = Sub<bgmfeeder::IBgmStreamTime>(s, bgmfeeder::kStreamTimeId);
  // Frames are counted from bytes and the block size, without the rate: two blocks of 64 give 128.
  // Milliseconds would need a division by the rate, and for a rate of 0 they are reported as 0.
  EXPECT_EQ(Sub<bgmfeeder::IBgmStreamFrames>(s, bgmfeeder::kStreamFramesId)->GetPosition(), 128u);
  EXPECT_EQ(Sub<bgmfeeder::IBgmStreamFrames>(s, bgmfeeder::kStreamFramesId)->GetLength(), 300u);
  EXPECT_EQ(time->GetPositionMs(), 0);
  EXPECT_EQ(time->GetLengthMs(), 0);
  EXPECT_EQ(Sub<bgmfeeder::IBgmStreamFormat>(s, bgmfeeder::kStreamFormatId)->GetSamplesPerSec(), 0);
}

}  // namespace bgmfeedertest
