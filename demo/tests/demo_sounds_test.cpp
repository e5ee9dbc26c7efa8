// The demo's sound archive as the build made it, read back through the sound file list: both
// sounds found by name, their groups and loop points from the time map, and what they sound like.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "media/sound/sound_data.h"
#include "media/sound/sound_file_list.h"
#include "media/sound/tests/sound_host.h"
#include "media/sound/wave_format.h"
#include "tests/support/audio_measure.h"
#include "tests/support/demo_sounds/demo_sounds.h"

namespace {

using namespace demosounds;

// The decoded sound as interleaved 16-bit samples, with its format.
std::vector<int16_t> Decode(vosk::CSoundFileList& list, const char* name,
                            vosk::CWaveFormat* format) {
  auto file = common::Ref<IMemory>::Adopt(list.LoadFile(name));
  if (file == nullptr) return {};
  auto data = common::Ref<ISoundData>::Adopt(
      vosk::CreateSoundDataFromMemory(file->GetData(), file->GetSize(), format));
  if (data == nullptr) return {};
  std::vector<int16_t> pcm(data->GetDataSize() / 2);
  uint32_t got = 0;
  if (!data->Read(pcm.data(), uint32_t(pcm.size() * 2), &got)) return {};
  pcm.resize(got / 2);
  return pcm;
}

TEST(DemoSounds, TheArchiveReadsBackThroughTheSoundFileList) {
  soundtest::SoundHost host;
  host.ini.codeName = "demo.plb";
  std::ifstream in(PLAYHOST_DEMO_SOUND_KPA, std::ios::binary);
  ASSERT_TRUE(in) << PLAYHOST_DEMO_SOUND_KPA;
  host.dir.WriteFile("demoSound.kpa", std::string(std::istreambuf_iterator<char>(in), {}));

  vosk::CSoundFileList list;
  ASSERT_TRUE(list.Init());
  EXPECT_TRUE(list.Exists(kMusicName));
  EXPECT_TRUE(list.Exists(kEffectName));
  EXPECT_EQ(list.GetGroup(kMusicName), kMusicGroup);
  const auto music_info = list.FindInfo(kMusicName);
  ASSERT_TRUE(music_info);
  EXPECT_EQ(music_info->loopStart, 0);
  EXPECT_EQ(music_info->loopEnd, int32_t(kMusicFrames));
  EXPECT_EQ(list.GetGroup(kEffectName), kEffectGroup);
  EXPECT_EQ(list.GetLengthMs(kMusicName), 4000u);
  EXPECT_EQ(list.GetLengthMs(kEffectName), 200u);

  // The music: stereo, every frame there, and audible from its first beat.
  vosk::CWaveFormat format;
  const std::vector<int16_t> music = Decode(list, kMusicName, &format);
  EXPECT_EQ(format.GetChannels(), 2u);
  EXPECT_EQ(format.GetSamplesPerSec(), kMusicRate);
  ASSERT_EQ(music.size(), size_t(kMusicFrames) * 2);
  EXPECT_GT(testsupport::Rms(testsupport::StereoChannel(music, 0, 0, kMusicRate / 4)), 1000.0);
  EXPECT_GT(testsupport::Rms(testsupport::StereoChannel(music, 1, 0, kMusicRate / 4)), 1000.0);

  // The effect: an 880 Hz tone that fills its 0.2 seconds.
  const std::vector<int16_t> effect = Decode(list, kEffectName, &format);
  ASSERT_EQ(effect.size(), size_t(kEffectFrames) * 2);
  const auto left = testsupport::StereoChannel(effect, 0);
  EXPECT_GT(testsupport::ToneShare(left, kEffectHz, kEffectRate), 0.45);
  EXPECT_LT(testsupport::ToneShare(left, 440.0, kEffectRate), 0.05);
}

}  // namespace
