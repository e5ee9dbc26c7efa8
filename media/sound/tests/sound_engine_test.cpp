// The sound engine: start-up and its failures, the finalizer, the activity flags heard in a
// capture, and group volumes reaching the channels.
#include "media/sound/sound_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/main_ex_file.h"
#include "foundation/filesystem.h"
#include "media/sound/classic_stage_sound.h"
#include "media/sound/sound_player.h"
#include "media/sound/tests/sound_harness.h"
#include "media/sound/tests/sound_host.h"
#include "media/sound/volume_changer.h"
#include "media/sound/volume_manager.h"
#include "tests/support/kpa_writer.h"
#include "tests/support/sound_engine_run.h"
#include "tests/support/wav_writer.h"

namespace {

using testsupport::SoundEngineRun;

std::vector<uint8_t> IdentityWav(uint32_t frames) {
  return testsupport::WavWriter().Fmt(2, 44100, 16).Data(soundtest::IdentityPcm(frames)).Bytes();
}

// A run whose sound archive holds "id", a second of identity frames in group 5 (a group whose
// internal volume is 1, so the capture shows the frames as they are).
void StartWithArchive(SoundEngineRun& run) {
  testsupport::KPAArchiveDesc desc;
  desc.entries.push_back({"id", soundtest::AsText(IdentityWav(44100))});
  desc.entries.push_back({"timemap_id",
                          "SoundInfo(string name, int group, int start, int end) {\n"
                          "  \"id\", 5, 0, 0;\n}\n"});
  run.dir().WriteFile("codeSound.kpa", testsupport::BuildKPA(desc));
  ASSERT_TRUE(run.Start());
}

TEST(SoundEngine, StartsOnceAndNeverAgainAfterItsFinalizer) {
  SoundEngineRun run;
  ASSERT_TRUE(run.started);
  vosk::CClassicStageSound* layer = run.layer();
  ASSERT_NE(layer, nullptr);
  EXPECT_TRUE(vosk::InitSoundEngine());
  EXPECT_EQ(run.layer(), layer);
  ASSERT_EQ(run.finalizers.size(), 1u);
  IInterface* finalizer = run.finalizers[0];
  EXPECT_EQ(finalizer->AddRef(), 1);
  EXPECT_EQ(finalizer->Release(), 0);
  EXPECT_TRUE(run.engine()->IsFinalised());
  EXPECT_EQ(run.layer(), nullptr);
  EXPECT_EQ(finalizer->Release(), 0);  // only the first release finalizes
  EXPECT_FALSE(vosk::InitSoundEngine());
  // The shutdown saved the volumes.
  EXPECT_TRUE(filesystem::IsExistFile(run.dir().engine() + "\\SaveData\\Volume.sav"));
  run.finalizers.clear();
  // A reset makes a new engine, which starts again.
  EXPECT_TRUE(run.Start());
  EXPECT_NE(run.layer(), nullptr);
}

TEST(SoundEngine, StartUpFailures) {
  struct Case {
    const char* what;
    InterfaceID missing;
    bool retry_after_giving_it;  // the same engine, once the interface is there
  } cases[] = {
      {"clock", IID_ITimer, false},
      {"finalizer list", IID_ISetCallback, false},
      {"main EX file", IID_IMainEXFile, false},
  };
  for (const Case& c : cases) {
    SoundEngineRun run(false);
    run.missing.push_back(c.missing);
    EXPECT_FALSE(run.Start()) << c.what;
    EXPECT_EQ(run.layer(), nullptr) << c.what;
    EXPECT_TRUE(run.finalizers.empty()) << c.what;
    run.missing.clear();
    EXPECT_EQ(vosk::InitSoundEngine(), c.retry_after_giving_it) << c.what;
    EXPECT_TRUE(run.Start()) << c.what;  // a new engine
  }
  vosk::DestroySoundEngine();
  EXPECT_FALSE(vosk::InitSoundEngine());
}

TEST(SoundEngine, AnInactiveWindowSilencesOnlyWithoutBackgroundPlay) {
  SoundEngineRun run(false);
  StartWithArchive(run);
  ASSERT_TRUE(run.layer()->LoadFile(1, "id", false));
  ASSERT_TRUE(run.layer()->Play(1));
  std::vector<int16_t> capture;
  auto render = [&](uint32_t frames) {
    const auto part = run.Render(frames);
    capture.insert(capture.end(), part.begin(), part.end());
  };
  render(4410);
  run.engine()->SetWindowActive(false);  // background play is on: nothing changes
  render(4410);
  run.engine()->SetPlayInBackground(false);
  const size_t silent_from = capture.size() / 2;
  render(4410);
  run.engine()->SetWindowActive(true);
  const size_t back_from = capture.size() / 2;
  render(4410);
  for (size_t f = 0; f < silent_from; ++f) {
    ASSERT_EQ(soundtest::IdentityFrame(capture, f), int64_t(f)) << f;
  }
  for (size_t f = silent_from; f < back_from; ++f) {
    ASSERT_EQ(capture[2 * f], 0) << f;
    ASSERT_EQ(capture[2 * f + 1], 0) << f;
  }
  // The sound went on silently: it resumes where it would have been.
  for (size_t f = back_from; f < capture.size() / 2; ++f) {
    ASSERT_EQ(soundtest::IdentityFrame(capture, f), int64_t(f)) << f;
  }
  EXPECT_FLOAT_EQ(run.engine()->GetGroupVolume(5), 1.0f);
  run.engine()->SetWindowActive(false);
  EXPECT_FLOAT_EQ(run.engine()->GetGroupVolume(5), 0.0f);
}

TEST(SoundEngine, GroupVolumesReachEveryChannel) {
  SoundEngineRun run(false);
  StartWithArchive(run);
  vosk::CSoundVolumeManager& volumes = run.engine()->volume_manager();
  vosk::CClassicStageSound* layer = run.layer();
  ASSERT_TRUE(layer->LoadFile(1, "id", false));
  ASSERT_TRUE(layer->Fade(1, 0, 0.5f, false, 0));
  vosk::ISoundPlayer* player = layer->numbers().Find(1)->player();
  EXPECT_FLOAT_EQ(player->GetVolume(), 0.5f);
  volumes.SetVolume(5, 50);
  EXPECT_FLOAT_EQ(player->GetVolume(), 0.25f);
  EXPECT_FLOAT_EQ(run.engine()->GetGroupVolume(5), 0.5f);
  volumes.SetVolume(0, 40);
  EXPECT_FLOAT_EQ(player->GetVolume(), 0.1f);
  volumes.SetMute(5, 1);
  EXPECT_FLOAT_EQ(player->GetVolume(), 0.0f);
  volumes.SetMute(5, 0);
  // A volume above 100 is heard as 100.
  volumes.SetVolume(0, 150);
  EXPECT_FLOAT_EQ(player->GetVolume(), 0.25f);
}

// The start ini's VolumeValancer entries name the groups, as an options screen shows them; an
// entry the ini skipped keeps an empty name.
TEST(SoundEngine, TheStartIniNamesTheVolumeGroups) {
  SoundEngineRun run(false);
  run.ini.volumeInfo = {{"BGM", 60}, {"SE", -1}, {}, {"VOICE", 70}};
  ASSERT_TRUE(run.Start());
  vosk::CSoundVolumeManager& volumes = run.engine()->volume_manager();
  ASSERT_EQ(volumes.GetGroupCount(), 4u);
  std::vector<std::string> names;
  for (uint32_t group = 0; group < 4; ++group) names.push_back(volumes.GetGroupName(group));
  EXPECT_EQ(names, (std::vector<std::string>{"BGM", "SE", "", "VOICE"}));
}

}  // namespace
