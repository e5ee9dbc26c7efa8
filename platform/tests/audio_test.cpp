// The mixer through the manual device: voices' volume, pan, frequency, looping, cursors, stop
// handlers and the lost state, measured on what it mixes.
#include "platform/audio.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

// A voice of 16-bit stereo frames whose left sample is `left` and right `right` everywhere.
platform::AudioVoice* ConstantVoice(platform::AudioOutput& out, uint32_t frames, int16_t left,
                                    int16_t right) {
  platform::AudioVoice* v = out.CreateVoice(2, 16, 44100, frames * 4);
  uint8_t *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  if (v == nullptr || !v->Lock(0, frames * 4, false, &p1, &n1, &p2, &n2)) return nullptr;
  for (uint32_t i = 0; i < n1; i += 4) {
    p1[i] = uint8_t(left);
    p1[i + 1] = uint8_t(uint16_t(left) >> 8);
    p1[i + 2] = uint8_t(right);
    p1[i + 3] = uint8_t(uint16_t(right) >> 8);
  }
  v->Unlock();
  return v;
}

std::vector<int16_t> MixFrames(platform::AudioOutput& out, uint32_t frames) {
  std::vector<int16_t> mix(size_t(frames) * 2);
  out.Render(mix.data(), frames);
  return mix;
}

TEST(AudioMixer, VolumeAndPanScaleEachSide) {
  struct Case {
    int32_t volume, pan;
    double left, right;  // expected gains
  } cases[] = {
      {0, 0, 1.0, 1.0},      {-602, 0, 0.5, 0.5},  {-10000, 0, 0.0, 0.0},
      {0, -10000, 1.0, 0.0}, {0, 10000, 0.0, 1.0}, {0, 2000, 0.1, 1.0},
  };
  for (const Case& c : cases) {
    auto out = platform::AudioOutput::OpenManual();
    platform::AudioVoice* v = ConstantVoice(*out, 1000, 20000, -20000);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->SetVolume(c.volume));
    ASSERT_TRUE(v->SetPan(c.pan));
    ASSERT_TRUE(v->Play(true));
    const auto mix = MixFrames(*out, 100);
    EXPECT_NEAR(mix[100], 20000 * c.left, 20000 * 0.002 + 1) << c.volume << "/" << c.pan;
    EXPECT_NEAR(mix[101], -20000 * c.right, 20000 * 0.002 + 1) << c.volume << "/" << c.pan;
  }
}

TEST(AudioMixer, VoicesAddAndClip) {
  auto out = platform::AudioOutput::OpenManual();
  ConstantVoice(*out, 100, 1000, 30000)->Play(true);
  ConstantVoice(*out, 100, 2000, 30000)->Play(true);
  const auto mix = MixFrames(*out, 10);
  EXPECT_EQ(mix[0], 3000);
  EXPECT_EQ(mix[1], 32767);
}

TEST(AudioMixer, FrequencyChangesSpeedAndEndsOnce) {
  // A 1000-frame voice at twice its rate ends after 500 output frames, once.
  auto out = platform::AudioOutput::OpenManual();
  platform::AudioVoice* v = ConstantVoice(*out, 1000, 5000, 5000);
  int stops = 0;
  v->SetStopHandler([&] { ++stops; });
  ASSERT_TRUE(v->SetFrequency(88200));
  ASSERT_TRUE(v->Play(false));
  const auto mix = MixFrames(*out, 1024);
  size_t heard = 0;
  for (size_t i = 0; i < 1024; ++i) heard += mix[2 * i] != 0;
  EXPECT_EQ(heard, 500u);
  EXPECT_EQ(stops, 1);
  uint32_t status = 99;
  ASSERT_TRUE(v->GetStatus(&status));
  EXPECT_EQ(status, 0u);
  uint32_t play = 1, write = 1;
  v->GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, 0u);  // back at the start after a natural end
}

TEST(AudioMixer, LoopingWrapsAndStopNotifiesOnlyAPlayingVoice) {
  auto out = platform::AudioOutput::OpenManual();
  platform::AudioVoice* v = ConstantVoice(*out, 300, 7000, 7000);
  int stops = 0;
  v->SetStopHandler([&] { ++stops; });
  ASSERT_TRUE(v->SetCurrentPosition(200 * 4));
  ASSERT_TRUE(v->Play(true));
  uint32_t status = 0;
  v->GetStatus(&status);
  EXPECT_EQ(status, platform::kVoicePlaying | platform::kVoiceLooping);
  const auto mix = MixFrames(*out, 1000);
  for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(mix[2 * i], 7000) << i;
  uint32_t play = 0;
  v->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, (200 + 1000) % 300 * 4u);
  EXPECT_EQ(stops, 0);
  v->Stop();
  v->Stop();
  EXPECT_EQ(stops, 1);
  EXPECT_FALSE(v->SetCurrentPosition(300 * 4));
}

TEST(AudioMixer, LockSplitsAcrossTheEndAndRefusesTooMuch) {
  auto out = platform::AudioOutput::OpenManual();
  platform::AudioVoice* v = out->CreateVoice(1, 8, 22050, 100);
  ASSERT_NE(v, nullptr);
  uint8_t *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  ASSERT_TRUE(v->Lock(80, 50, false, &p1, &n1, &p2, &n2));
  EXPECT_EQ(n1, 20u);
  EXPECT_EQ(n2, 30u);
  EXPECT_EQ(p1[0], 0x80);  // 8-bit silence
  EXPECT_FALSE(v->Lock(0, 101, false, &p1, &n1, &p2, &n2));
  EXPECT_FALSE(v->Lock(100, 1, false, &p1, &n1, &p2, &n2));
  EXPECT_EQ(out->CreateVoice(3, 16, 44100, 600), nullptr);
  EXPECT_EQ(out->CreateVoice(2, 24, 44100, 600), nullptr);
  EXPECT_EQ(out->CreateVoice(2, 16, 44100, 3), nullptr);
}

TEST(AudioMixer, ALostDeviceFailsStatusAndPlay) {
  auto out = platform::AudioOutput::OpenManual();
  platform::AudioVoice* v = ConstantVoice(*out, 100, 1, 1);
  uint32_t status = 0;
  EXPECT_TRUE(v->GetStatus(&status));
  out->MarkLostForTest();
  EXPECT_TRUE(out->IsLost());
  EXPECT_FALSE(v->GetStatus(&status));
  EXPECT_FALSE(v->Play(false));
  EXPECT_EQ(out->CreateVoice(2, 16, 44100, 400), nullptr);
}

// Position notifications: each fired notice with the frames the device had mixed at the time.
struct NoticeLog {
  platform::AudioOutput* out = nullptr;
  std::vector<std::pair<uint64_t, int>> fired;  // (frames mixed, index; -1 for the stop)

  void Attach(platform::AudioVoice* v, std::vector<uint32_t> offsets) {
    ASSERT_TRUE(v->SetNotifications(std::move(offsets), [this, v](size_t k) {
      // The mixer is not locked: the voice answers from inside the handler.
      uint32_t status = 0;
      EXPECT_TRUE(v->GetStatus(&status));
      fired.emplace_back(out->FramesMixed(), int(k));
    }));
    v->SetStopHandler([this] { fired.emplace_back(out->FramesMixed(), -1); });
  }
};

std::vector<int> Indices(const NoticeLog& log) {
  std::vector<int> v;
  for (const auto& f : log.fired) v.push_back(f.second);
  return v;
}

TEST(AudioNotify, EachOffsetFiresOnceItsFrameHasPlayed) {
  // 100 stereo 16-bit frames; the offsets fall on frames 0, 9, 50 and 99 (any byte of a frame
  // stands for it). Rendering one frame at a time shows the exact frame of each notice.
  auto out = platform::AudioOutput::OpenManual();
  platform::AudioVoice* v = ConstantVoice(*out, 100, 100, 100);
  NoticeLog log{out.get(), {}};
  log.Attach(v, {0, 9 * 4 + 3, 50 * 4 + 1, 99 * 4});
  ASSERT_TRUE(v->Play(true));
  for (int i = 0; i < 210; ++i) out->Render(nullptr, 1);
  const std::vector<std::pair<uint64_t, int>> expected = {
      {1, 0}, {10, 1}, {51, 2}, {100, 3}, {101, 0}, {110, 1}, {151, 2}, {200, 3}, {201, 0}, {210, 1}};
  EXPECT_EQ(log.fired, expected);
}

TEST(AudioNotify, ManyInOneBlockComeInOrderAcrossTheWrap) {
  auto out = platform::AudioOutput::OpenManual();
  platform::AudioVoice* v = ConstantVoice(*out, 100, 100, 100);
  NoticeLog log{out.get(), {}};
  log.Attach(v, {0, 9 * 4, 50 * 4, 99 * 4});
  ASSERT_TRUE(v->SetCurrentPosition(90 * 4));
  ASSERT_TRUE(v->Play(true));
  out->Render(nullptr, 512);  // one block: frames 90..99, then five more rings and two frames
  std::vector<int> expected;
  for (int ring = 0; ring < 5; ++ring) expected.insert(expected.end(), {3, 0, 1, 2});
  expected.insert(expected.end(), {3, 0});
  EXPECT_EQ(Indices(log), expected);
  for (const auto& f : log.fired) EXPECT_EQ(f.first, 512u);  // after the block, not during it
}

TEST(AudioNotify, EndOfDataStopsAfterTheLastNotices) {
  auto out = platform::AudioOutput::OpenManual();
  platform::AudioVoice* v = ConstantVoice(*out, 100, 100, 100);
  NoticeLog log{out.get(), {}};
  log.Attach(v, {50 * 4, 99 * 4});
  ASSERT_TRUE(v->Play(false));
  out->Render(nullptr, 300);
  EXPECT_EQ(Indices(log), (std::vector<int>{0, 1, -1}));
}

TEST(AudioNotify, AFasterVoicePassesFramesItSkips) {
  // At twice its rate the voice reads every second frame; frame 51 is passed with the 26th
  // output frame, frame 98 with the 50th.
  auto out = platform::AudioOutput::OpenManual();
  platform::AudioVoice* v = ConstantVoice(*out, 100, 100, 100);
  ASSERT_TRUE(v->SetFrequency(88200));
  NoticeLog log{out.get(), {}};
  log.Attach(v, {51 * 4, 98 * 4});
  ASSERT_TRUE(v->Play(true));
  for (int i = 0; i < 60; ++i) out->Render(nullptr, 1);
  const std::vector<std::pair<uint64_t, int>> expected = {{26, 0}, {50, 1}};
  EXPECT_EQ(log.fired, expected);
}

TEST(AudioNotify, CursorMovesAndStopsFireNothingAndBadListsAreRefused) {
  auto out = platform::AudioOutput::OpenManual();
  platform::AudioVoice* v = ConstantVoice(*out, 100, 100, 100);
  NoticeLog log{out.get(), {}};
  log.Attach(v, {10 * 4});
  EXPECT_FALSE(v->SetNotifications({10 * 4, 100 * 4}, [](size_t) {}));  // past the end
  ASSERT_TRUE(v->SetCurrentPosition(50 * 4));
  ASSERT_TRUE(v->SetCurrentPosition(5 * 4));
  ASSERT_TRUE(v->Play(true));
  out->Render(nullptr, 5);  // frames 5..9: not yet
  EXPECT_TRUE(log.fired.empty());
  out->Render(nullptr, 1);  // frame 10 played: the kept list fires
  EXPECT_EQ(Indices(log), (std::vector<int>{0}));
  v->Stop();
  EXPECT_EQ(Indices(log), (std::vector<int>{0, -1}));
  ASSERT_TRUE(v->SetNotifications({}, nullptr));
  ASSERT_TRUE(v->Play(true));
  out->Render(nullptr, 300);
  EXPECT_EQ(Indices(log), (std::vector<int>{0, -1}));
}

TEST(AudioNotifyDevice, NoticesArriveInRingOrderFromTheDeviceThread) {
  // The dummy driver mixes on SDL's own thread; the notices come from there.
  std::string error;
  auto out = platform::AudioOutput::OpenDevice(&error);
  ASSERT_NE(out, nullptr) << error;
  platform::AudioVoice* v = ConstantVoice(*out, 1024, 100, 100);
  ASSERT_NE(v, nullptr);
  std::mutex m;
  std::condition_variable cv;
  std::vector<size_t> seen;
  ASSERT_TRUE(v->SetNotifications({255 * 4, 511 * 4, 767 * 4, 1023 * 4}, [&](size_t k) {
    std::lock_guard<std::mutex> lock(m);
    seen.push_back(k);
    cv.notify_all();
  }));
  ASSERT_TRUE(v->Play(true));
  std::vector<size_t> got;
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return seen.size() >= 10; });
    got = seen;
  }
  v->Stop();
  out->DestroyVoice(v);  // waits for a block being mixed: no notice after this
  for (size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i], (got[i - 1] + 1) % 4) << i;
}

}  // namespace
