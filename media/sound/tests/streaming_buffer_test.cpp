// The streaming buffer through the manual device: loop points, loop counts heard to their end,
// pause, seek bounds, the loop-point error, and reads that fail.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/engine_text.h"
#include "foundation/host_interfaces.h"
#include "foundation/ref.h"
#include "media/sound/direct_music_buffer.h"
#include "media/sound/tests/sound_harness.h"
#include "tests/support/audio_measure.h"
#include "tests/support/wav_writer.h"

namespace {

using soundtest::IdentityFrame;
using soundtest::ManualOutput;

std::vector<uint8_t> IdentityWav(uint32_t frames) {
  return testsupport::WavWriter().Fmt(2, 44100, 16).Data(soundtest::IdentityPcm(frames)).Bytes();
}

// Frames of the capture from `from` that do not hold the expected source frame.
template <class Expected>
size_t StreamMismatches(const std::vector<int16_t>& capture, size_t from, size_t count,
                        Expected expected) {
  size_t bad = 0;
  for (size_t k = 0; k < count; ++k) {
    if (IdentityFrame(capture, from + k) != expected(k)) ++bad;
  }
  return bad;
}

TEST(StreamingBuffer, LoopPointsPlayTheIntroThenRepeatTheLoop) {
  ManualOutput out;
  const auto wav = IdentityWav(132300);  // 3 s
  common::Ref<vosk::ISoundBuffer> b = common::AdoptRef(out.factory->CreateBuffer(true));
  ASSERT_TRUE(b->Create(wav.data(), uint32_t(wav.size())));
  EXPECT_EQ(static_cast<vosk::CDirectMusicBuffer*>(b.get())->ring_size(), 176400u);
  EXPECT_EQ(b->GetLength(), 0u);
  EXPECT_EQ(b->GetPosition(), 0u);
  ASSERT_TRUE(b->SetLoopPoints(44100, 88200));
  ASSERT_TRUE(b->Play());
  EXPECT_EQ(b->GetLength(), 3000u);
  std::vector<int16_t> capture;
  std::vector<uint32_t> positions;
  for (int block = 0; block < 4 * 44100 / 512; ++block) {
    const auto part = out.Render(512);
    capture.insert(capture.end(), part.begin(), part.end());
    positions.push_back(b->GetPosition());
  }
  const size_t frames = capture.size() / 2;
  EXPECT_EQ(StreamMismatches(
                capture, 0, frames,
                [](size_t k) { return int64_t(k < 88200 ? k : 44100 + (k - 88200) % 44100); }),
            0u);
  // The position runs up to 2000 ms, then stays inside the loop.
  uint32_t highest = 0;
  for (size_t i = 0; i < positions.size(); ++i) {
    highest = std::max(highest, positions[i]);
    if (i * 512 > 2 * 44100 + 2048) {
      EXPECT_GE(positions[i], 990u) << i;
      EXPECT_LE(positions[i], 2010u) << i;
    }
  }
  EXPECT_GE(highest, 1980u);
  EXPECT_TRUE(b->Stop());
  EXPECT_EQ(b->GetPosition(), 0u);
}

// The position is worked out from the cursor when asked, not kept from the thread's last wake:
// after every block it names the next source frame to be heard, through both halves of the ring,
// each refill and the turn of the loop.
TEST(StreamingBuffer, ThePositionNamesTheNextFrameAfterEveryBlock) {
  ManualOutput out;
  const auto wav = IdentityWav(132300);
  common::Ref<vosk::ISoundBuffer> b = common::AdoptRef(out.factory->CreateBuffer(true));
  ASSERT_TRUE(b->Create(wav.data(), uint32_t(wav.size())));
  ASSERT_TRUE(b->SetLoopPoints(44100, 88200));
  ASSERT_TRUE(b->Play());
  int turns = 0;
  for (int block = 0; block < 4 * 44100 / 441; ++block) {
    const auto part = out.Render(441);  // 10 ms: the position moves by exactly 10 each block
    const int64_t last = IdentityFrame(part, 440);
    ASSERT_GE(last, 0) << block;
    const uint32_t position = b->GetPosition();
    const uint32_t expected = uint32_t((last + 1) * 1000 / 44100);
    if (last + 1 == 88200) {
      // At the loop's end the next frame is the loop's start: either name is right.
      EXPECT_TRUE(position == 2000u || position == 1000u) << block << ": " << position;
      ++turns;
    } else {
      EXPECT_EQ(position, expected) << block;
    }
  }
  EXPECT_EQ(turns, 3);  // the loop turned at 2 s, 3 s and 4 s
  b->Stop();
}

// Between the cursor's wrap and the thread's next wake the position already counts from the data
// written into the new pass. The clock stops after the first refill, so the thread sleeps while
// the device plays on across the wrap.
TEST(StreamingBuffer, ThePositionCrossesTheWrapWhileTheThreadSleeps) {
  ManualOutput out;
  const auto wav = IdentityWav(132300);
  common::Ref<vosk::ISoundBuffer> b = common::AdoptRef(out.factory->CreateBuffer(true));
  ASSERT_TRUE(b->Create(wav.data(), uint32_t(wav.size())));
  ASSERT_TRUE(b->Play());
  out.Render(33075);  // 0.75 s: half 0 holds 1.0 to 1.5 s now
  out.device->SetPacing([&] { out.clock.Settle(); }, [](uint64_t) {});
  for (int block = 0; block < 40; ++block) {  // to 1.15 s
    const auto part = out.Render(441);
    const int64_t last = IdentityFrame(part, 440);
    ASSERT_EQ(last, 33075 + 441 * block + 440) << block;
    EXPECT_EQ(b->GetPosition(), uint32_t((last + 1) * 1000 / 44100)) << block;
  }
  b->Stop();
}

TEST(StreamingBuffer, ALoopCountIsHeardToItsLastFrame) {
  ManualOutput out;
  const auto wav = IdentityWav(132300);
  common::Ref<vosk::ISoundBuffer> b = common::AdoptRef(out.factory->CreateBuffer(true));
  ASSERT_TRUE(b->Create(wav.data(), uint32_t(wav.size())));
  b->SetLoopPoints(44100, 88200);
  b->SetLoopCount(2);
  ASSERT_TRUE(b->Play());
  auto capture = out.RenderUntilIdle(8 * 44100);
  const auto after = out.Render(22050);
  capture.insert(capture.end(), after.begin(), after.end());
  soundtest::WaitThreadEnd(b.get());
  EXPECT_FALSE(b->IsPlaying());
  const size_t heard = 88200 + 44100;
  ASSERT_GE(capture.size() / 2, heard + 22050);
  EXPECT_EQ(StreamMismatches(capture, 0, heard,
                             [](size_t k) { return int64_t(k < 88200 ? k : k - 44100); }),
            0u);
  // Then silence: nothing stale from the ring.
  EXPECT_EQ(testsupport::AudibleFrames(testsupport::StereoChannel(capture, 0, heard), 0.5), 0u);
  // Play after that natural end starts again from the beginning.
  ASSERT_TRUE(b->Play());
  const auto again = out.Render(1024);
  EXPECT_EQ(StreamMismatches(again, 0, 1024, [](size_t k) { return int64_t(k); }), 0u);
  b->Stop();
}

TEST(StreamingBuffer, PauseFreezesThePositionAndTheSound) {
  ManualOutput out;
  const auto wav = IdentityWav(132300);
  common::Ref<vosk::ISoundBuffer> b = common::AdoptRef(out.factory->CreateBuffer(true));
  ASSERT_TRUE(b->Create(wav.data(), uint32_t(wav.size())));
  EXPECT_FALSE(b->Pause());  // not playing
  ASSERT_TRUE(b->Play());
  out.Render(22050);
  EXPECT_FALSE(b->Resume());
  EXPECT_TRUE(b->Pause());
  EXPECT_FALSE(b->Pause());
  EXPECT_TRUE(b->IsPaused());
  EXPECT_FALSE(b->IsPlaying());
  out.Render(512);
  const uint32_t frozen = b->GetPosition();
  const auto paused = out.Render(22050);
  EXPECT_EQ(b->GetPosition(), frozen);
  EXPECT_EQ(testsupport::AudibleFrames(testsupport::StereoChannel(paused, 0), 0.5), 0u);
  EXPECT_TRUE(b->Resume());
  EXPECT_FALSE(b->Resume());
  const auto resumed = out.Render(22050);
  EXPECT_GT(b->GetPosition(), frozen + 400);
  // The sound goes on from where it stopped.
  const int64_t first = IdentityFrame(resumed, 0);
  ASSERT_GT(first, 20000);
  EXPECT_EQ(StreamMismatches(resumed, 0, 22050, [&](size_t k) { return first + int64_t(k); }), 0u);
  b->Stop();
}

TEST(StreamingBuffer, EqualLoopPointsEndTheStreamWithTheirByteOffsets) {
  ManualOutput out;
  soundtest::DebugTextCapture texts;
  const auto wav = IdentityWav(44100);
  common::Ref<vosk::ISoundBuffer> b = common::AdoptRef(out.factory->CreateBuffer(true));
  ASSERT_TRUE(b->Create(wav.data(), uint32_t(wav.size())));
  ASSERT_TRUE(b->SetLoopPoints(100, 100));
  ASSERT_TRUE(b->Play());
  out.clock.Settle();
  EXPECT_EQ(out.clock.Joined(), 0);
  soundtest::WaitThreadEnd(b.get());
  EXPECT_FALSE(b->IsPlaying());
  ASSERT_EQ(texts.lines.size(), 1u);
  EXPECT_EQ(texts.lines[0], ENGINE_TEXT("ループ位置エラー 400 ～ 400\n"));
}

TEST(StreamingBuffer, SeekBoundsAndSeekWhilePlaying) {
  ManualOutput out;
  const auto wav = IdentityWav(88200);
  common::Ref<vosk::ISoundBuffer> b = common::AdoptRef(out.factory->CreateBuffer(true));
  ASSERT_TRUE(b->Create(wav.data(), uint32_t(wav.size())));
  EXPECT_FALSE(b->Seek(2000));  // at the loop end
  EXPECT_FALSE(b->Seek(3000));
  ASSERT_TRUE(b->Play());
  out.Render(4410);
  ASSERT_TRUE(b->Seek(1500));
  const auto capture = out.Render(4410);
  // From the next block on, the sound comes from 1.5 s.
  EXPECT_EQ(IdentityFrame(capture, 0), 66150);
  EXPECT_GE(b->GetPosition(), 1500u);
  EXPECT_LE(b->GetPosition(), 1620u);
  b->Stop();
}

// An engine clock that stands still and can hold another thread inside one of its reads. Without
// a device the stream's thread reads it in every step: for its wait and for the ring's cursor.
class HoldingClock : public ITimer {
 public:
  uint32_t GetTime() override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (std::this_thread::get_id() != owner_) {
      ++reads_;
      if (holdNext_) {
        holdNext_ = false;
        held_ = true;
      }
      changed_.notify_all();
      changed_.wait(lock, [this] { return !held_; });
    }
    return 1000;
  }
  int Reads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reads_;
  }
  void WaitForReads(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return reads_ >= count; });
  }
  // Returns once the other thread's next read is being held.
  void HoldNextRead() {
    std::unique_lock<std::mutex> lock(mutex_);
    holdNext_ = true;
    changed_.wait(lock, [this] { return held_; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }

 private:
  const std::thread::id owner_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable changed_;
  int reads_ = 0;
  bool holdNext_ = false;
  bool held_ = false;
};

TEST(StreamingBuffer, ASeekThatArrivesWhileTheThreadIsInAStepIsTaken) {
  HoldingClock clock;
  common::Ref<vosk::ISoundBufferFactory> factory =
      common::AdoptRef(vosk::CreateDirectSoundOn(nullptr, &clock, nullptr));
  const auto wav = IdentityWav(88200);
  common::Ref<vosk::ISoundBuffer> b = common::AdoptRef(factory->CreateBuffer(true));
  ASSERT_TRUE(b->Create(wav.data(), uint32_t(wav.size())));
  ASSERT_TRUE(b->Play());
  clock.WaitForReads(2);  // the start, then a first step
  // The thread is held at a clock read inside a step that has not yet written the position. The
  // seek's refill of half a second stays short of the 2 s stream's end, whose wrap would hand the
  // position to the loop's next pass.
  clock.HoldNextRead();
  ASSERT_TRUE(b->Seek(500));
  const int reads = clock.Reads();
  clock.Release();
  // That step ends and a later one takes the seek. The seek itself shows 500 at once, and the
  // held step may still write its own position over it when let go: look only once the thread
  // has read the clock again, which it does after that write. The clock stands still, so a seek
  // the step wrote over would leave the position where it was however many steps follow: give it
  // a few (a step reads the clock at most four times).
  int next = reads + 1;
  do {
    clock.WaitForReads(next++);
  } while (b->GetPosition() != 500u && next <= reads + 24);
  EXPECT_EQ(b->GetPosition(), 500u);
  b->Stop();
}

TEST(StreamingBuffer, AReadThatFailsLeavesSilenceAndTheStreamEnds) {
  ManualOutput out;
  // The header claims 2 s; 0.7 s is there. The second half's read fails as a whole.
  const auto pcm = soundtest::IdentityPcm(30870);
  const auto wav = testsupport::WavWriter().Fmt(2, 44100, 16).Data(pcm, 352800).Bytes();
  common::Ref<vosk::ISoundBuffer> b = common::AdoptRef(out.factory->CreateBuffer(true));
  ASSERT_TRUE(b->Create(wav.data(), uint32_t(wav.size())));
  b->SetLoopCount(1);
  ASSERT_TRUE(b->Play());
  const auto capture = out.RenderUntilIdle(10 * 44100);
  soundtest::WaitThreadEnd(b.get());
  EXPECT_FALSE(b->IsPlaying());
  ASSERT_GE(capture.size() / 2, 22050u);
  EXPECT_EQ(StreamMismatches(capture, 0, 22050, [](size_t k) { return int64_t(k); }), 0u);
  EXPECT_EQ(testsupport::AudibleFrames(testsupport::StereoChannel(capture, 0, 22050), 0.5), 0u);
}

}  // namespace
