// The sound player: the fade curves against their formulas, fades kept in step with the test's
// clock, and a fade measured in a capture of the manual device.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "foundation/engine_text.h"
#include "foundation/ref.h"
#include "media/sound/sound_player.h"
#include "media/sound/tests/sound_harness.h"
#include "tests/support/audio_measure.h"
#include "tests/support/wav_writer.h"

namespace {

using soundtest::ManualOutput;

// The curve formulas, worked out here in double precision.
double ExpectedCurve(double t, int type) {
  const double pi = 3.1415927;
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  switch (type) {
    case 1:
      return std::log(1 - t) * -0.14285715;
    case 2:
      return 1 - (1 - t) * (1 - t);
    case 3:
      return 1 - (std::pow(100.0, 1 - t) - 1) * 0.01010101;
    case 4:
      return 1 - std::sin((1 - t) * pi * 0.5);
    case 5:
      return 1 - (std::sin((t + 0.5) * pi) + 1) * 0.5;
    case 6:
      return 1 - std::sqrt(1 - t);
    case 7:
      if (t < 0.05) return t * t * t * t * 7000;
      if (t <= 0.12) return (t - 0.05) * 4.6 + 0.045;
      return 1 - std::exp((t - 0.065) * -5.25 * 1.0695187) * (1 - t);
    default:
      return t;
  }
}

TEST(FadeCurve, EveryTypeFollowsItsFormula) {
  const float points[] = {-0.5f, 0.0f, 0.01f, 0.04f, 0.05f, 0.1f, 0.12f,
                          0.3f,  0.5f, 0.75f, 0.9f,  0.99f, 1.0f, 1.5f};
  for (int type = 0; type <= 9; ++type) {
    for (float t : points) {
      EXPECT_NEAR(vosk::FadeCurve(t, type), ExpectedCurve(t, type), 1e-5)
          << "type " << type << " t " << t;
    }
  }
  // Landmarks at the midpoint.
  EXPECT_NEAR(vosk::FadeCurve(0.5f, 0), 0.5, 1e-6);
  EXPECT_NEAR(vosk::FadeCurve(0.5f, 2), 0.75, 1e-6);
  EXPECT_NEAR(vosk::FadeCurve(0.5f, 5), 0.5, 1e-6);
  EXPECT_NEAR(vosk::FadeCurve(0.5f, 6), 1 - std::sqrt(0.5), 1e-6);
  // Type 1 passes 1 just before the end and the value is passed on.
  EXPECT_GT(vosk::FadeCurve(0.9995f, 1), 1.0f);
}

// A player over a static buffer of the manual output, holding four seconds of 100 Hz tone.
struct PlayerFixture {
  PlayerFixture() : wav(testsupport::SineWav16(44100, 2, 44100 * 4, 100)) {
    player = common::AdoptRef(
        new vosk::CSoundPlayer(out.factory->CreateBuffer(false), &out.clock, &out.clock));
    EXPECT_TRUE(player->Create(wav.data(), uint32_t(wav.size())));
  }
  void WaitFadeEnd() {
    while (player->IsFading()) std::this_thread::yield();
  }

  ManualOutput out;
  std::vector<uint8_t> wav;
  common::Ref<vosk::CSoundPlayer> player;
};

TEST(SoundPlayer, FadesKeepStepWithTheClock) {
  struct Case {
    float from, target;
    int32_t curve;
    uint32_t at_ms;
    float expected;
    bool message;
  } cases[] = {
      {1.0f, 0.0f, 0, 250, 0.75f, false}, {1.0f, 0.0f, 2, 500, 0.25f, false},
      {0.0f, 1.0f, 2, 500, 0.75f, false}, {1.0f, 0.0f, -3, 250, 0.75f, false},
      {1.0f, 0.0f, 8, 250, 0.75f, true},  {0.0f, 1.5f, 0, 500, 0.5f, false},
      {1.0f, -0.5f, 0, 500, 0.5f, false}, {1.0f, 0.0f, 0, 1000, 0.0f, false},
  };
  for (const Case& c : cases) {
    soundtest::DebugTextCapture texts;
    PlayerFixture f;
    ASSERT_TRUE(f.player->StartFade(0, c.from, false, -1));
    const uint32_t start = f.out.clock.GetTime();
    ASSERT_TRUE(f.player->StartFade(1000, c.target, false, c.curve));
    EXPECT_TRUE(f.player->IsFading());
    f.out.clock.Advance(c.at_ms);
    EXPECT_NEAR(f.player->GetVolume(), c.expected, 1e-5) << c.curve << " " << c.target;
    f.out.clock.Advance(1000 - (f.out.clock.GetTime() - start) + 1);
    f.WaitFadeEnd();
    EXPECT_EQ(f.player->GetVolume(), std::fmin(1.0f, std::fmax(0.0f, c.target)));
    const std::string text = ENGINE_TEXT("不正なフェードタイプ(8)です");
    bool shown = false;
    for (const auto& line : texts.lines) shown = shown || line.find(text) != std::string::npos;
    EXPECT_EQ(shown, c.message) << c.curve;
  }
}

TEST(SoundPlayer, StopAfterFadeStopsTheSound) {
  {  // Duration 0: the volume jumps and the sound stops.
    PlayerFixture f;
    ASSERT_TRUE(f.player->Play());
    EXPECT_TRUE(f.player->IsPlaying());
    EXPECT_TRUE(f.player->StartFade(0, 0.3f, true, 0));
    EXPECT_FALSE(f.player->IsFading());
    EXPECT_FLOAT_EQ(f.player->GetVolume(), 0.3f);
    EXPECT_FALSE(f.player->IsPlaying());
  }
  {  // Cut short: the volume stays at its last step and the sound stops all the same.
    PlayerFixture f;
    ASSERT_TRUE(f.player->StartFade(0, 1.0f, false, -1));
    ASSERT_TRUE(f.player->Play());
    ASSERT_TRUE(f.player->StartFade(1000, 0.0f, true, 0));
    f.out.clock.Advance(400);
    EXPECT_TRUE(f.player->StopFade());
    EXPECT_FALSE(f.player->IsFading());
    EXPECT_NEAR(f.player->GetVolume(), 0.6f, 1e-5);
    EXPECT_FALSE(f.player->IsPlaying());
  }
  {  // Run to its end.
    PlayerFixture f;
    ASSERT_TRUE(f.player->Play());
    ASSERT_TRUE(f.player->StartFade(100, 0.0f, true, 3));
    f.out.clock.Advance(101);
    f.WaitFadeEnd();
    EXPECT_EQ(f.player->GetVolume(), 0.0f);
    EXPECT_FALSE(f.player->IsPlaying());
  }
}

TEST(SoundPlayer, ANewFadeStartsWhereTheOldOneStopped) {
  PlayerFixture f;
  ASSERT_TRUE(f.player->StartFade(0, 1.0f, false, -1));
  ASSERT_TRUE(f.player->StartFade(1000, 0.0f, false, 0));
  f.out.clock.Advance(500);
  ASSERT_TRUE(f.player->StartFade(1000, 1.0f, false, 0));
  f.out.clock.Advance(500);
  // Halfway from 0.5 back to 1.
  EXPECT_NEAR(f.player->GetVolume(), 0.75f, 1e-5);
  EXPECT_TRUE(f.player->IsFading());
  // Reloading ends the fade; destroying a fading player ends it before the buffer goes.
  ASSERT_TRUE(f.player->Create(f.wav.data(), uint32_t(f.wav.size())));
  EXPECT_FALSE(f.player->IsFading());
  ASSERT_TRUE(f.player->StartFade(1000, 0.0f, false, 0));
}

TEST(SoundPlayer, FadeMeasuredInTheCapture) {
  PlayerFixture f;
  ASSERT_TRUE(f.player->StartFade(0, 1.0f, false, -1));
  ASSERT_TRUE(f.player->Play());
  ASSERT_TRUE(f.player->StartFade(1000, 0.0f, false, 2));
  // 10 ms blocks; the volume a block plays at is the fade's value at the block's start.
  std::vector<int16_t> capture;
  for (int block = 0; block < 110; ++block) {
    const auto part = f.out.Render(441);
    capture.insert(capture.end(), part.begin(), part.end());
  }
  const double full = 16000.0 / std::sqrt(2.0);
  auto level_at = [&](uint32_t ms) {
    const size_t first = size_t(ms) * 441 / 10;
    return testsupport::Rms(testsupport::StereoChannel(capture, 0, first, first + 441)) / full;
  };
  EXPECT_NEAR(level_at(0), 1.0, 0.01);
  EXPECT_NEAR(level_at(500), 0.25, 0.01);
  EXPECT_NEAR(level_at(800), 0.04, 0.01);
  EXPECT_LT(level_at(1050), 0.001);
  EXPECT_TRUE(f.player->IsPlaying());
}

}  // namespace
