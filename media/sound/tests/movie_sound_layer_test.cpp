// The movie player on the running sound engine: a movie with sound opens only while the engine
// runs, and its clock follows what the output device actually plays.
#include "media/sound/movie_sound_layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "media/movie/movie_sound.h"
#include "media/movie/vidra_player.h"
#include "tests/support/sound_engine_run.h"
#include "tests/support/vidra_writer.h"
#include "tests/support/wav_writer.h"

namespace {

constexpr uint32_t kMovieSoundMs = 2000;
constexpr uint32_t kRate = 44100;

// 16-bit stereo whose left channel tells the play position: left = 20000 * t / length, right a
// constant 20000, so left / right read back the position whatever the volume.
std::vector<uint8_t> PositionWav() {
  const uint32_t frames = kRate * kMovieSoundMs / 1000;
  std::vector<uint8_t> pcm;
  auto put = [&pcm](int16_t v) {
    pcm.push_back(uint8_t(v & 0xFF));
    pcm.push_back(uint8_t((v >> 8) & 0xFF));
  };
  for (uint32_t f = 0; f < frames; ++f) {
    put(int16_t(20000.0 * f / frames));
    put(20000);
  }
  return testsupport::WavWriter().Fmt(2, kRate, 16).Data(pcm).Bytes();
}

// A small silent-picture movie as long as its sound.
std::string WriteMovieWithSound(testsupport::TempDir& dir, std::vector<uint8_t> sound) {
  std::vector<testsupport::YuvPicture> pictures;
  for (int i = 0; i < 20; ++i) {
    testsupport::YuvPicture p(16, 16);
    std::fill(p.y.begin(), p.y.end(), uint8_t(60 + i));
    std::fill(p.cb.begin(), p.cb.end(), uint8_t(128));
    std::fill(p.cr.begin(), p.cr.end(), uint8_t(128));
    pictures.push_back(std::move(p));
  }
  testsupport::VidraMovieOptions options;
  options.frame_ms = 100;
  options.gop = 10;
  testsupport::VidraFile file = testsupport::EncodeMovie(pictures, 16, 16, options);
  file.sound = std::move(sound);
  const auto bytes = file.Build();
  dir.WriteFile("sound.vdr", std::string(bytes.begin(), bytes.end()));
  return dir.engine() + "\\sound.vdr";
}

class MovieSoundClock : public ::testing::Test {
 protected:
  // Renders in 1 ms steps; gives the play position heard in the last rendered frame.
  double RenderMs(int ms) {
    std::vector<int16_t> last;
    for (int i = 0; i < ms; ++i) {
      const uint32_t frames = 44 + ((elapsed_ + 1) % 10 == 0 ? 1 : 0);
      ++elapsed_;
      last = run_.Render(frames);
    }
    const double left = last[last.size() - 2], right = last[last.size() - 1];
    return right == 0 ? -1.0 : kMovieSoundMs * left / right;
  }

  testsupport::SoundEngineRun run_;
  int elapsed_ = 0;
};

TEST_F(MovieSoundClock, PositionFollowsTheCapturedAudioWithin25Ms) {
  ASSERT_TRUE(run_.started);
  ASSERT_NE(vidra::GetMovieSoundLayer(), nullptr);
  const std::string path = WriteMovieWithSound(run_.dir(), PositionWav());
  auto player = std::make_unique<vidra::CVidraPlayer>();
  ASSERT_TRUE(player->Open(path, 40, -1));
  ASSERT_TRUE(player->Play(0));
  int checked = 0;
  for (int step = 0; step < 90; ++step) {
    const double heard = RenderMs(10);
    if (heard <= 0) continue;  // not sounding yet
    ++checked;
    ASSERT_LE(std::abs(player->GetPosition() - heard), 25.0)
        << "at " << elapsed_ << " ms: clock " << player->GetPosition() << ", heard " << heard;
    ASSERT_FALSE(player->IsFinished());
  }
  EXPECT_GT(checked, 80);
  // A seek moves both the sound and the clock.
  ASSERT_TRUE(player->Seek(1500));
  const double heard = RenderMs(20);
  EXPECT_NEAR(heard, 1520, 25);
  EXPECT_LE(std::abs(player->GetPosition() - heard), 25.0);
  // The sound plays once: when it has ended the movie is finished at its length.
  RenderMs(600);
  EXPECT_TRUE(player->IsFinished());
  player->Close();
  EXPECT_FALSE(run_.layer()->ExistSound(40));
}

// What a saved finished movie meets when it is restored: the stream refuses a seek to its own
// end, and stopping the sound is what finishes the movie instead.
TEST_F(MovieSoundClock, TheStreamRefusesTheSeekToTheEndAndStoppingFinishesTheMovie) {
  ASSERT_TRUE(run_.started);
  const std::string path = WriteMovieWithSound(run_.dir(), PositionWav());
  vidra::CVidraPlayer player;
  ASSERT_TRUE(player.Open(path, 42, -1));
  ASSERT_TRUE(player.Play(0));
  RenderMs(10);
  EXPECT_FALSE(player.IsFinished());
  EXPECT_FALSE(player.Seek(player.GetLength()));
  EXPECT_TRUE(player.StopSound());
  EXPECT_TRUE(player.IsFinished());
  EXPECT_EQ(player.GetPosition(), player.GetLength());
}

TEST_F(MovieSoundClock, TheLayerGoesWithTheEngine) {
  ASSERT_TRUE(run_.started);
  const std::string path = WriteMovieWithSound(run_.dir(), PositionWav());
  vidra::CVidraPlayer player;
  ASSERT_TRUE(player.Open(path, 41, -1));
  player.Close();
  run_.ReleaseFinalizers();  // the engine finalises as at the end of a run
  EXPECT_EQ(vidra::GetMovieSoundLayer(), nullptr);
  EXPECT_FALSE(player.Open(path, 41, -1));
}

}  // namespace
