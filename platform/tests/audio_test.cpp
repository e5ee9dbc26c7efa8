// The mixer through the manual device: voices' volume, pan, frequency, looping, cursors, stop
// handlers and the lost state, measured on what it mixes.
#include "platform/audio.h"

#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace
