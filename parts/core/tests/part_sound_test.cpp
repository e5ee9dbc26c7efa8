// Part sounds on the sound engine's manual device: named sounds in set 3, images in memory in set
// 2, the 50 ms replay rule heard in the capture, the manager emptying only its two sets, and the
// fade-out of both.
#include "parts/core/part_sound.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "media/sound/classic_stage_sound.h"
#include "parts/core/ll_parts.h"
#include "tests/support/parts_world.h"
#include "tests/support/sound_engine_run.h"
#include "tests/support/wav_writer.h"

namespace {

using partsengine::CSound;
using partsengine::ISound;

class PartSound : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world_.StartSound({{"click", testsupport::LevelWav16(44100, 3000)}}));
    layer_ = world_.sound()->layer();
    ASSERT_NE(layer_, nullptr);
    // What one copy of a level comes out at through the engine's volumes, from set 7 alone.
    const auto probe = testsupport::LevelWav16(4410, 1000);
    ASSERT_TRUE(layer_->PlayInSet(7, probe.data(), int32_t(probe.size()), 0));
    gain_ = RenderMs(2).back() / 1000.0;
    ASSERT_GT(gain_, 0.0);
    ASSERT_TRUE(layer_->sets().ClearSet(7));
  }
  // A sum of levels as heard.
  int16_t Heard(int level) const { return int16_t(level * gain_); }
  // Renders whole milliseconds (44 or 45 frames each); the engine's clock moves with them. Gives
  // the left channel of each rendered frame.
  std::vector<int16_t> RenderMs(int ms) {
    std::vector<int16_t> left;
    for (int i = 0; i < ms; ++i) {
      const uint32_t frames = 44 + ((elapsedMs_ + 1) % 10 == 0 ? 1 : 0);
      ++elapsedMs_;
      const auto part = world_.sound()->Render(frames);
      for (size_t f = 0; f < part.size(); f += 2) left.push_back(part[f]);
    }
    return left;
  }
  // The set numbers of the playing set members, in the engine's order.
  std::vector<int32_t> PlayingSets() {
    std::vector<int32_t> sets;
    for (const auto& info : layer_->CollectSoundInfo()) {
      if (!info.low_level && info.playing) sets.push_back(info.id);
    }
    return sets;
  }

  testsupport::PartsWorld world_;
  vosk::CClassicStageSound* layer_ = nullptr;
  int elapsedMs_ = 0;
  double gain_ = 0.0;
};

TEST_F(PartSound, NamedSoundsPlayInSetThreeAndImagesInSetTwo) {
  partsengine::InitPartsSoundSets();
  const auto image = testsupport::LevelWav16(4410, 1000);
  struct Case {
    const char* what;
    ISound* sound;
    bool plays;
    int32_t set;
  } cases[] = {
      {"named", CSound::CreateFromFile("click"), true, 3},
      {"image", CSound::Create(image.data(), int32_t(image.size())), true, 2},
      {"unknown name", CSound::CreateFromFile("nothing"), false, 3},
      // Without an image the (empty) name is played, which fails.
      {"null image", CSound::Create(nullptr, 0), false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.sound, nullptr);
    EXPECT_EQ(static_cast<CSound*>(c.sound)->set_number(), c.set);
    EXPECT_EQ(c.sound->Play(), c.plays);
    c.sound->AddRef();
    EXPECT_EQ(c.sound->Release(), 1);
    EXPECT_EQ(c.sound->Release(), 0);
  }
  RenderMs(1);
  EXPECT_EQ(PlayingSets(), (std::vector<int32_t>{2, 3}));
  const auto left = RenderMs(5);
  EXPECT_EQ(left.back(), Heard(3000 + 1000));
}

TEST_F(PartSound, ReplayWithinFiftyMillisecondsIsRefusedAndAtSixtyHeard) {
  partsengine::InitPartsSoundSets();
  const auto sound = common::AdoptRef(CSound::CreateFromFile("click"));
  ASSERT_NE(sound, nullptr);
  ASSERT_TRUE(sound->Play());
  const auto first = RenderMs(40);
  EXPECT_FALSE(sound->Play());  // 40 ms after the start
  const auto second = RenderMs(20);
  EXPECT_TRUE(sound->Play());  // 60 ms after the start: a second copy alongside the first
  const auto both = RenderMs(20);
  EXPECT_EQ(first[first.size() / 2], Heard(3000));
  EXPECT_EQ(second.back(), Heard(3000));
  EXPECT_EQ(both.back(), Heard(6000));
  EXPECT_EQ(PlayingSets(), (std::vector<int32_t>{3, 3}));
}

TEST_F(PartSound, APartsCursorOnAndKeyDownSoundsPlayByNameInSetThree) {
  partsengine::InitPartsSoundSets();
  const auto part = common::AdoptRef(new partsengine::CLLParts(1, nullptr, nullptr, nullptr));
  part->SetSoundName("click", 2);
  part->SetSoundName("click", 3);
  for (ISound* sound : {part->GetCursorOnSound(), part->GetKeyDownSound()}) {
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(static_cast<CSound*>(sound)->name(), "click");
  }
  EXPECT_TRUE(part->GetCursorOnSound()->Play());
  RenderMs(2);
  EXPECT_EQ(PlayingSets(), (std::vector<int32_t>{3}));
}

TEST_F(PartSound, ManagerEmptiesSetsTwoAndThreeOnly) {
  const auto image = testsupport::LevelWav16(44100, 1000);
  const auto other = testsupport::LevelWav16(44100, 500);
  auto play_parts = [&] {
    ASSERT_TRUE(layer_->PlayInSet(2, image.data(), int32_t(image.size()), 0));
    ASSERT_TRUE(layer_->PlayFileInSet(3, "click"));
    RenderMs(1);
  };
  ASSERT_TRUE(layer_->PlayInSet(4, other.data(), int32_t(other.size()), 0));
  play_parts();
  auto* manager = new partsengine::CSoundManager;  // its start empties the sets too
  EXPECT_EQ(PlayingSets(), (std::vector<int32_t>{4}));
  RenderMs(60);
  play_parts();
  EXPECT_EQ(PlayingSets(), (std::vector<int32_t>{2, 3, 4}));
  delete manager;
  EXPECT_EQ(PlayingSets(), (std::vector<int32_t>{4}));
  EXPECT_EQ(RenderMs(2).back(), Heard(500));
}

TEST_F(PartSound, FadeOutSilencesBothSetsAfterFiftyMilliseconds) {
  partsengine::InitPartsSoundSets();
  const auto image = testsupport::LevelWav16(44100, 1000);
  const auto other = testsupport::LevelWav16(44100, 500);
  ASSERT_TRUE(layer_->PlayInSet(2, image.data(), int32_t(image.size()), 0));
  ASSERT_TRUE(layer_->PlayFileInSet(3, "click"));
  ASSERT_TRUE(layer_->PlayInSet(4, other.data(), int32_t(other.size()), 0));
  EXPECT_EQ(RenderMs(5).back(), Heard(4500));
  partsengine::FadeOutPartsSounds();
  const auto fading = RenderMs(50);
  const auto after = RenderMs(20);
  // Part way through the fade the part sounds are quieter, but not yet gone.
  EXPECT_LT(fading[fading.size() / 2], Heard(4500));
  EXPECT_GT(fading[fading.size() / 2], Heard(500));
  for (int16_t sample : after) ASSERT_EQ(sample, Heard(500));
  EXPECT_EQ(PlayingSets(), (std::vector<int32_t>{4}));
}

TEST(PartSoundWithoutEngine, NothingPlaysAndNothingBreaks) {
  testsupport::PartsWorld world;
  partsengine::InitPartsSoundSets();
  partsengine::FadeOutPartsSounds();
  { partsengine::CSoundManager manager; }
  const uint8_t image[4] = {};
  for (const common::Ref<ISound>& sound : {common::AdoptRef(CSound::CreateFromFile("click")),
                                           common::AdoptRef(CSound::Create(image, 4))}) {
    ASSERT_NE(sound, nullptr);
    EXPECT_FALSE(sound->Play());
  }
}

}  // namespace
