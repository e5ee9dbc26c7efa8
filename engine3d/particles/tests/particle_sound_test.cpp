// The effect's sound through the real sound engine over its manual device (its clock moving only with the mix): a view that starts
// its sound at frame F is heard from F x 1000 / 30 milliseconds into the file on.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine3d/particles/particle_effect_view.h"
#include "foundation/common.h"
#include "media/sound/classic_stage_sound.h"
#include "tests/support/recording_graph_engine.h"
#include "tests/support/sound_engine_run.h"
#include "tests/support/wav_writer.h"

namespace particlesoundtest {

// Stereo 16-bit at 44100 Hz: 100 ms at level 1000, then a second at level 3000.
std::vector<uint8_t> StepWav() {
  std::vector<uint8_t> pcm;
  const auto put = [&](int16_t level, uint32_t frames) {
    for (uint32_t f = 0; f < frames * 2; ++f) {
      pcm.push_back(uint8_t(uint16_t(level) & 0xFF));
      pcm.push_back(uint8_t(uint16_t(level) >> 8));
    }
  };
  put(1000, 4410);
  put(3000, 44100);
  return testsupport::WavWriter().Fmt(2, 44100, 16).Data(pcm).Bytes();
}

class ParticleSound : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(sound_.started); }
  // The left channel of `ms` milliseconds rendered.
  std::vector<int16_t> RenderMs(int ms) {
    std::vector<int16_t> left;
    for (int i = 0; i < ms; ++i) {
      const uint32_t frames = 44 + ((elapsedMs_ + 1) % 10 == 0 ? 1 : 0);
      ++elapsedMs_;
      const auto part = sound_.Render(frames);
      for (size_t f = 0; f < part.size(); f += 2) left.push_back(part[f]);
    }
    return left;
  }
  // The level heard after the effect's view starts its sound at `frame`.
  int16_t HeardAfterStartAt(float frame) {
    auto effect = common::AdoptRef(new teskengine::CParticleEffect("fx", "fx\\fx.3de"));
    EXPECT_TRUE(effect->Load(nullptr, 0, nullptr));
    const std::vector<uint8_t> wav = StepWav();
    auto memory = common::AdoptRef(new common::CIMemory);
    EXPECT_TRUE(memory->Alloc(int32_t(wav.size())));
    std::copy(wav.begin(), wav.end(), memory->GetData());
    effect->SetSound(memory.get());
    teskengine::CParticleEffectView view(nullptr, nullptr);
    EXPECT_TRUE(view.Build(effect.get(), nullptr));
    EXPECT_TRUE(view.Create(nullptr));
    teskengine::ParticleInstance instance;
    instance.effect = effect.get();
    instance.frame = frame;
    instance.motionMode = 1;
    EXPECT_TRUE(view.Update(instance, {}, graph_.get()));
    const int16_t heard = RenderMs(2).back();
    vosk::CClassicStageSound* layer = sound_.layer();
    EXPECT_TRUE(layer->sets().ClearSet(4));
    RenderMs(1);
    return heard;
  }

  testsupport::SoundEngineRun sound_;
  common::Ref<rendertest::RecordingGraphEngine> graph_ =
      common::AdoptRef(new rendertest::RecordingGraphEngine);
  int elapsedMs_ = 0;
};

TEST_F(ParticleSound, TheSoundIsHeardFromTheFramesOffsetOn) {
  const int16_t atStart = HeardAfterStartAt(0);
  const int16_t later = HeardAfterStartAt(6);  // 200 ms in: past the step
  ASSERT_GT(atStart, 0);
  EXPECT_NEAR(double(later) / double(atStart), 3.0, 0.05) << atStart << " " << later;
  EXPECT_NEAR(double(HeardAfterStartAt(2)) / double(atStart), 1.0, 0.05);  // 66 ms: before it
}

}  // namespace particlesoundtest
