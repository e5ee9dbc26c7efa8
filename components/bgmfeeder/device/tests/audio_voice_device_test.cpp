// The ring buffers of BgmFeeder's sound device, played through the platform's manual output (the
// exact frames) and through the SDL device with the dummy driver (notices from its thread).
#include "components/bgmfeeder/device/audio_voice_device.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio.h"

namespace {

using bgmfeeder::ISoundBuffer;

constexpr uint32_t kBlockBytes = 256;  // 64 stereo 16-bit frames
// Four blocks make a ring of 1024 bytes, or 256 frames, so ring positions below are taken modulo
// 256.
constexpr uint32_t kBlocks = 4;

bgmfeeder::RingBufferDesc StereoRing(uint32_t bytes) {
  bgmfeeder::RingBufferDesc desc;
  desc.flags = bgmfeeder::kBufferGlobalFocus | bgmfeeder::kBufferCurrentPosition2 |
               bgmfeeder::kBufferPositionNotify | bgmfeeder::kBufferVolumeControl;
  desc.bytes = bytes;
  desc.format = {2, 44100, 16};
  return desc;
}

// Writes frames [first, first + count) of a ramp (left = frame, right = -frame) from `offset`.
void PutRamp(ISoundBuffer* b, uint32_t offset, uint32_t first, uint32_t count) {
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  ASSERT_TRUE(b->Lock(offset, count * 4, &p1, &n1, &p2, &n2));
  uint32_t frame = first;
  // Without a wrap the second part has size 0 and its inner loop does not run. With one, `frame`
  // carries on from the first part into the second.
  for (auto [part, size] : {std::pair{p1, n1}, std::pair{p2, n2}}) {
    auto* s = static_cast<int16_t*>(part);
    for (uint32_t i = 0; i < size / 4; ++i, ++frame) {
      s[2 * i] = int16_t(frame);
      // The right channel is negated so that swapped channels show up as a wrong sign.
      s[2 * i + 1] = int16_t(-int32_t(frame));
    }
  }
  ASSERT_TRUE(b->Unlock(p1, n1, p2, n2));
}

// Stamps each notice with the number of frames mixed so far, so a test can check when it came as
// well as its index.
struct Sink : bgmfeeder::ISoundNotifySink {
  platform::AudioOutput* out = nullptr;
  std::vector<std::pair<uint64_t, uint32_t>> passed;  // (frames mixed, index)
  void OnPositionPassed(uint32_t index) override { passed.emplace_back(out->FramesMixed(), index); }
};

TEST(AudioVoiceDevice, RingPlaysWhatWasLockedAndNotifiesAtEachBlockEnd) {
  auto out = platform::AudioOutput::OpenManual();
  bgmfeeder::AudioVoiceDevice device(out.get());
  ISoundBuffer* b = device.CreateRingBuffer(StereoRing(kBlockBytes * kBlocks));
  ASSERT_NE(b, nullptr);
  PutRamp(b, 0, 0, 192);      // blocks 0..2
  // 512 bytes from offset 768 are 256 up to the end of the ring and 256 from its start, so this
  // lock comes back in two parts.
  PutRamp(b, 768, 192, 128);  // block 3, then wrapping over block 0 with frames 256..319
  Sink sink;
  sink.out = out.get();
  uint32_t offsets[kBlocks];
  // The last byte of each block: 255, 511, 767 and 1023. The end of the last block, 1024, would
  // lie outside the ring.
  for (uint32_t k = 0; k < kBlocks; ++k) offsets[k] = k * kBlockBytes + kBlockBytes - 1;
  ASSERT_TRUE(b->SetNotificationPositions(kBlocks, offsets, &sink));
  ASSERT_TRUE(b->Play(true));
  uint32_t status = 0;
  ASSERT_TRUE(b->GetStatus(&status));
  EXPECT_EQ(status, bgmfeeder::kBufferStatusPlaying | bgmfeeder::kBufferStatusLooping);

  std::vector<int16_t> mix(2 * 300);
  // One frame per call, so that the count a notice is stamped with is exact to the frame.
  for (uint32_t i = 0; i < 300; ++i) out->Render(&mix[2 * i], 1);
  // The first block now holds frames 256..319; after it come frames 64..255 again.
  for (uint32_t i = 0; i < 300; ++i) {
    const uint32_t ring = i % 256;
    // At i = 100 frame 100 is heard; at i = 270 the cursor has wrapped to ring frame 14, which
    // holds frame 270.
    const int32_t want = ring < 64 ? int32_t(256 + ring) : int32_t(ring);
    ASSERT_EQ(mix[2 * i], want) << i;
    ASSERT_EQ(mix[2 * i + 1], -want) << i;
  }
  // Block 0 is listed once: its second pass would end at frame 320, beyond the 300 rendered.
  const std::vector<std::pair<uint64_t, uint32_t>> expected = {
      {64, 0}, {128, 1}, {192, 2}, {256, 3}};
  EXPECT_EQ(sink.passed, expected);
  uint32_t play = 0, write = 0;
  ASSERT_TRUE(b->GetCurrentPosition(&play, &write));
  EXPECT_EQ(play, (300 - 256) * 4u);

  ASSERT_TRUE(b->Stop());
  ASSERT_TRUE(b->GetStatus(&status));
  EXPECT_EQ(status, 0u);
  ASSERT_TRUE(b->SetCurrentPosition(0));
  ASSERT_TRUE(b->SetVolume(bgmfeeder::kVolumeSilence));
  ASSERT_TRUE(b->Play(true));
  out->Render(mix.data(), 10);
  // The left sample of ring frame 1, which would be 257 at full volume.
  EXPECT_EQ(mix[2], 0);  // silent
  b->Release();
  out->Render(nullptr, 300);  // the released buffer tells the sink nothing more
  EXPECT_EQ(sink.passed.size(), 4u);
}

TEST(AudioVoiceDevice, RefusesWhatTheRingCannotHold) {
  auto out = platform::AudioOutput::OpenManual();
  bgmfeeder::AudioVoiceDevice device(out.get());
  // Three rows fail the device's own frame check: 1022 % 4 is 2, and zero channels or zero bits
  // give a frame of 0 bytes. The other four pass it (1200 is a multiple of 6, and 0 of anything),
  // so their refusal comes from CreateVoice.
  struct Case {
    uint16_t channels, bits;
    uint32_t rate, bytes;
  } refused[] = {
      {2, 16, 44100, 1022},  // not whole frames
      {3, 16, 44100, 1200},  {2, 24, 44100, 1200}, {0, 16, 44100, 1024},
      {2, 0, 44100, 1024},   {2, 16, 0, 1024},     {1, 8, 44100, 0},
  };
  for (const Case& c : refused) {
    bgmfeeder::RingBufferDesc desc = StereoRing(c.bytes);
    // PcmFormat takes the rate before the bits, unlike Case.
    desc.format = {c.channels, c.rate, c.bits};
    EXPECT_EQ(device.CreateRingBuffer(desc), nullptr)
        << c.channels << "/" << c.bits << "/" << c.rate << "/" << c.bytes;
  }
  ISoundBuffer* b = device.CreateRingBuffer(StereoRing(1024));
  ASSERT_NE(b, nullptr);
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  EXPECT_FALSE(b->Lock(0, 1025, &p1, &n1, &p2, &n2));
  EXPECT_FALSE(b->Lock(1024, 4, &p1, &n1, &p2, &n2));
  EXPECT_FALSE(b->Lock(1000, 48, &p1, &n1, nullptr, nullptr));  // would wrap, no second part
  // 1000 + 24 ends exactly at 1024, so one part is enough.
  EXPECT_TRUE(b->Lock(1000, 24, &p1, &n1, nullptr, nullptr));
  EXPECT_FALSE(b->SetVolume(1));
  EXPECT_FALSE(b->SetVolume(-10001));
  EXPECT_FALSE(b->SetCurrentPosition(1024));
  Sink sink;
  // One offset outside the ring refuses the whole list. The next call reads only the valid 100, so
  // there the null sink is what fails.
  const uint32_t past[] = {100, 1024};
  EXPECT_FALSE(b->SetNotificationPositions(2, past, &sink));
  EXPECT_FALSE(b->SetNotificationPositions(1, past, nullptr));
  EXPECT_TRUE(b->SetNotificationPositions(0, nullptr, nullptr));
  // With the output lost, calls fail and no new ring is made, but the buffer must still be
  // released.
  out->MarkLostForTest();
  uint32_t status = 0;
  EXPECT_FALSE(b->GetStatus(&status));
  EXPECT_FALSE(b->Play(true));
  EXPECT_EQ(device.CreateRingBuffer(StereoRing(1024)), nullptr);
  b->Release();
}

TEST(AudioVoiceDeviceSdl, NoticesComeInRingOrderFromTheDevice) {
  std::string error;
  auto out = platform::AudioOutput::OpenDevice(&error);
  ASSERT_NE(out, nullptr) << error;
  bgmfeeder::AudioVoiceDevice device(out.get());
  ISoundBuffer* b = device.CreateRingBuffer(StereoRing(4096));
  ASSERT_NE(b, nullptr);
  // Notices arrive on the device's thread while the test waits, so `seen` is touched only under
  // the mutex.
  struct Waiter : bgmfeeder::ISoundNotifySink {
    std::mutex m;
    std::condition_variable cv;
    std::vector<uint32_t> seen;
    void OnPositionPassed(uint32_t index) override {
      std::lock_guard<std::mutex> lock(m);
      seen.push_back(index);
      cv.notify_all();
    }
  } waiter;
  const uint32_t offsets[] = {1023, 2047, 3071, 4095};
  ASSERT_TRUE(b->SetNotificationPositions(4, offsets, &waiter));
  ASSERT_TRUE(b->Play(true));
  std::vector<uint32_t> got;
  {
    std::unique_lock<std::mutex> lock(waiter.m);
    // Nine notices are two full rounds and one more, so the step from 3 back to 0 is covered.
    waiter.cv.wait(lock, [&] { return waiter.seen.size() >= 9; });
    got = waiter.seen;
  }
  // Released before `waiter` goes out of scope, since the voice's callback holds a pointer to it.
  b->Release();
  for (size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i], (got[i - 1] + 1) % 4) << i;
}

}  // namespace
