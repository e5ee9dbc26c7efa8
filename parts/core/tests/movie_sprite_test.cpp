// The movie sprite over movies from the test encoder, the world's virtual clock (silent movies)
// and a fake numbered-sound layer (movies with sound): the fill colour before the start, frames
// that equal the player's own DrawFrame, the two surfaces taking turns, a same-name Play, the
// reports, records laid down by hand (mid-play and finished, with and without sound) and the dump.
#include "parts/core/movie_sprite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "foundation/engine_text.h"
#include "foundation/fileimage.h"
#include "foundation/surface.h"
#include "media/movie/movie_sound.h"
#include "media/movie/vidra_player.h"
#include "parts/core/projection.h"
#include "parts/core/sprite_surface.h"
#include "parts/core/tests/kind_test_support.h"
#include "render/sprites/sprite.h"
#include "tests/support/le_bytes.h"
#include "tests/support/luma_step_movie.h"
#include "tests/support/parts_world.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vidra_writer.h"

namespace {

using kindtest::Owned;
using kindtest::T;
using partsengine::CMovieSprite;
using partsengine::CPartsProjection;
using testsupport::LeBytes;

// Bytes 0..2 of every pixel in the w x h area, row by row.
std::vector<uint8_t> MovieColourBytes(ISurface* surface, int32_t w, int32_t h) {
  // Byte 3 of each four-byte pixel is skipped, so pictures compare equal whatever it holds. Each
  // row's address is asked for anew, so no row pitch is assumed.
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = surface->GetPixelAddress(0, y);
    for (int32_t x = 0; x < w; ++x) out.insert(out.end(), row + 4 * x, row + 4 * x + 3);
  }
  return out;
}

// Gives the same packed layout as MovieColourBytes, three bytes a pixel without row padding, so
// the two vectors compare directly. The pixel count is worked out in 64 bits, so a large w times h
// cannot overflow.
std::vector<uint8_t> SolidBytes(int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> out;
  for (int64_t i = 0; i < int64_t(w) * h; ++i) out.insert(out.end(), {r, g, b});
  return out;
}

// The streaming buffer's behaviour as the movie sees it: a seek at or past the end of the sound
// is refused.
class MovieSpriteSound final : public vidra::IMovieSoundLayer {
 public:
  // The sound data is ignored; a test sets lengthMs itself. Calls are logged as text with their
  // numbers, so a test can compare the whole sequence in order.
  bool LoadMemory(int32_t number, const uint8_t*, uint32_t, int32_t group) override {
    calls.push_back("load " + std::to_string(number) + " " + std::to_string(group));
    return true;
  }
  // Not logged, so expected call lists leave it out.
  bool SetPlayOnce(int32_t) override { return true; }
  bool DeleteChannel(int32_t number) override {
    calls.push_back("delete " + std::to_string(number));
    playing = false;
    return true;
  }
  bool Play(int32_t number) override {
    calls.push_back("play " + std::to_string(number));
    playing = true;
    return true;
  }
  // The call is logged before the range check, so a refused seek still shows in calls. With
  // lengthMs 600, a seek to 599 is taken and one to 600 is refused, leaving position as it was.
  bool Seek(int32_t number, int32_t ms) override {
    calls.push_back("seek " + std::to_string(number) + " " + std::to_string(ms));
    if (ms < 0 || ms >= lengthMs) return false;
    position = ms;
    return true;
  }
  bool Stop(int32_t number) override {
    calls.push_back("stop " + std::to_string(number));
    playing = false;
    return true;
  }
  // One playing flag and one position serve whatever channel number is passed, so the fake stands
  // for a single sound at a time.
  bool IsPlaying(int32_t) override { return playing; }
  int32_t GetPosition(int32_t) override { return position; }

  std::vector<std::string> calls;
  bool playing = false;
  int32_t position = 0;
  // While this is 0 every seek is refused, even one to 0, so a test with sound sets it first.
  int32_t lengthMs = 0;
};

// The fixture gives each test surfaces, a directory for movies and another for the debug output.
// Silent movies run on world_.host().time, which moves when a test sets it, so positions are
// exact; decoding runs on a real thread and has to be waited for.
class MovieSpriteTest : public ::testing::Test {
 protected:
  // With kFrames pictures this makes a movie of 6 * 100 = 600 ms, the position expected of a
  // finished one.
  static constexpr int32_t kFrameMs = 100;
  static constexpr int32_t kFrames = 6;

  void SetUp() override {
    ASSERT_TRUE(world_.StartSurfaces());
    env_ = std::make_unique<testsupport::ScopedEnv>("PLAYHOST_DEBUG_OUTPUT",
                                                    debugDir_.HostPath("debug.txt"));
  }
  // The layer is an object on a test's stack. Unsetting it here also covers a test that stops at a
  // failed ASSERT, so the next test does not reach a destroyed layer.
  void TearDown() override { vidra::SetMovieSoundLayer(nullptr); }

  // A movie of flat pictures whose luminance tells them apart (40 + 40 i), one every kFrameMs.
  std::string WriteMovie(const std::string& name, int32_t w, int32_t h, bool withSound = false) {
    // The file is written through the host's directory, but the path returned is in the engine's
    // form, with a backslash. Code that touches the file directly needs HostPath instead.
    testsupport::VidraFile file = testsupport::MakeLumaStepMovie(w, h, kFrames, kFrameMs);
    if (withSound) file.sound = testsupport::MakeWavFile(8000, 1, 8000);
    const std::vector<uint8_t> bytes = file.Build();
    world_.dir().WriteFile(name, std::string(bytes.begin(), bytes.end()));
    return world_.dir().engine() + "\\" + name;
  }

  // A file that was never created reads as an empty string, so comparing with "" also covers the
  // case where nothing was reported.
  std::string DebugText() const {
    std::ifstream in(debugDir_.HostPath("debug.txt"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Waits until the decoding thread has queued every picture from the current one on.
  static void WaitForPictures(vidra::CVidraPlayer* player, size_t count) {
    while (player->GetQueueForTest().size() < count) std::this_thread::yield();
  }

  static std::vector<uint8_t> Record(CMovieSprite& sprite) { return kindtest::SavedRecord(sprite); }

  testsupport::PartsWorld world_;
  testsupport::TempDir debugDir_;
  // Declared after debugDir_ and so destroyed before it: the variable stops naming the file before
  // the directory object goes.
  std::unique_ptr<testsupport::ScopedEnv> env_;
};

TEST_F(MovieSpriteTest, TheFillColourShowsUntilTheStart) {
  const std::string path = WriteMovie("m.vdr", 40, 24);
  Owned<CMovieSprite> sprite;
  ASSERT_TRUE(sprite->Play(path, 0, 0, 10, 200, 300));
  EXPECT_EQ(sprite->GetWidth(), 40);
  EXPECT_EQ(sprite->GetHeight(), 24);
  ASSERT_TRUE(sprite->HasSurface());
  pirrow::CSprite* shown = sprite->holder().GetSprite();
  EXPECT_EQ(shown->GetYuvTexture(), 1);
  EXPECT_EQ(shown->GetSurface(), sprite->GetFrameSurfaceA());
  EXPECT_EQ(shown->GetWidth(), 40);
  // The colour is clamped to a byte.
  const std::vector<uint8_t> fill = SolidBytes(40, 24, 10, 200, 255);
  EXPECT_EQ(MovieColourBytes(shown->GetSurface(), 40, 24), fill);
  // Nothing is decoded before the start: each step shows the colour in the other surface.
  for (ISurface* expected : {sprite->GetFrameSurfaceB(), sprite->GetFrameSurfaceA()}) {
    // Play left surface A showing, so the first step must switch to B and the second back to A.
    // The surfaces alternate even though the picture stays the same.
    sprite->AdvanceTime(16);
    EXPECT_EQ(sprite->holder().GetSprite()->GetSurface(), expected);
    EXPECT_EQ(MovieColourBytes(expected, 40, 24), fill);
  }
  EXPECT_FALSE(sprite->IsEnd());
  EXPECT_EQ(DebugText(), "");
}

// Compares what the sprite shows with the player's own drawing of the same moment, and checks that
// drawing into one surface leaves the picture in the other intact.
TEST_F(MovieSpriteTest, EachStepAfterTheStartShowsThePlayersFrameAndLeavesTheOtherSurface) {
  // 100 x 60: neither side a multiple of 16.
  const std::string path = WriteMovie("m.vdr", 100, 60);
  Owned<CMovieSprite> sprite;
  ASSERT_TRUE(sprite->Play(path, 0, 0, 1, 2, 3));
  ASSERT_TRUE(sprite->Start());
  vidra::CVidraPlayer* player = sprite->GetPlayer();
  // With all six pictures queued beforehand, the result of a step depends on the virtual clock and
  // not on how fast the decoding thread runs.
  WaitForPictures(player, kFrames);
  const auto plain =
      common::AdoptRef(sprite->holder().GetCanvasMaker().CreatePixelSurface(100, 60));
  ASSERT_NE(plain, nullptr);
  std::vector<uint8_t> previous;
  ISurface* previousSurface = nullptr;
  // The last picture decoded is the reference, which keeps the one before it queued: the steps
  // stop before that.
  for (int step = 0; step < kFrames - 2; ++step) {
    SCOPED_TRACE(step);
    // The clock is set before the step because it decides which picture is due. The four steps run
    // at 0, 100, 200 and 300 ms and expect luminances near 40, 80, 120 and 160.
    world_.host().time = uint32_t(step * kFrameMs);
    sprite->AdvanceTime(kFrameMs);
    ISurface* shown = sprite->holder().GetSprite()->GetSurface();
    ASSERT_TRUE(shown == sprite->GetFrameSurfaceA() || shown == sprite->GetFrameSurfaceB());
    EXPECT_NE(shown, previousSurface);
    // Drawn after the step with the clock unchanged, so the player picks the same picture for the
    // reference surface.
    ASSERT_TRUE(player->DrawFrame(plain.get()));
    const std::vector<uint8_t> frame = MovieColourBytes(shown, 100, 60);
    EXPECT_EQ(frame, MovieColourBytes(plain.get(), 100, 60));
    // The luminance of picture `step`.
    EXPECT_NEAR(frame[0], 40 + 40 * step, 2);
    // The first step has no earlier surface to compare. From the second on, the surface shown
    // before must still hold its bytes after the new picture went into the other one.
    if (previousSurface != nullptr) {
      EXPECT_EQ(MovieColourBytes(previousSurface, 100, 60), previous);
    }
    previous = frame;
    previousSurface = shown;
  }
}

TEST_F(MovieSpriteTest, PlayWithTheSameNameRestartsWithoutReopening) {
  const std::string path = WriteMovie("m.vdr", 32, 16);
  Owned<CMovieSprite> sprite;
  ASSERT_TRUE(sprite->Play(path, 5, 1, 0, 0, 0));
  ASSERT_TRUE(sprite->Start());
  vidra::CVidraPlayer* player = sprite->GetPlayer();
  world_.host().time = 250;
  EXPECT_EQ(player->GetPosition(), 250);
  // The file is gone: only a restart of the open movie can succeed.
  std::remove(world_.dir().HostPath("m.vdr").c_str());
  ASSERT_TRUE(sprite->Play(path, 6, 2, 50, 60, 70));
  EXPECT_EQ(sprite->GetPlayer(), player);
  // The clock still reads 250, so position 0 shows that the restart took a new starting point. The
  // player pointer is the same, while colour, sound id and group come from the second call.
  EXPECT_EQ(player->GetPosition(), 0);
  EXPECT_EQ(MovieColourBytes(sprite->holder().GetSprite()->GetSurface(), 32, 16),
            SolidBytes(32, 16, 50, 60, 70));
  EXPECT_EQ(sprite->GetSoundId(), 6);
  EXPECT_EQ(sprite->GetSoundGroup(), 2);
  // Another name is opened anew, and fails here.
  EXPECT_FALSE(sprite->Play(path + "x", 6, 2, 50, 60, 70));
}

// Covers three failures: a file that does not exist, one with unusable contents and an empty name.
// Each must leave nothing of the movie prepared just before it.
TEST_F(MovieSpriteTest, AMovieThatCannotBeOpenedReportsAndLeavesTheSpriteEmpty) {
  const std::string path = WriteMovie("m.vdr", 32, 16);
  world_.dir().WriteFile("bad.vdr", "VDRX");
  for (const std::string& name : {world_.dir().engine() + "\\missing.vdr",
                                  world_.dir().engine() + "\\bad.vdr", std::string()}) {
    SCOPED_TRACE(name);
    Owned<CMovieSprite> sprite;
    // A prepared movie is dropped as well.
    ASSERT_TRUE(sprite->Play(path, 1, 1, 9, 9, 9));
    EXPECT_FALSE(sprite->Play(name, 1, 1, 9, 9, 9));
    EXPECT_EQ(sprite->GetPlayer(), nullptr);
    EXPECT_FALSE(sprite->HasSurface());
    EXPECT_EQ(sprite->GetFrameSurfaceA(), nullptr);
    EXPECT_EQ(sprite->GetFileName(), "");
    EXPECT_EQ(sprite->GetWidth(), 0);
    // A sprite without a movie counts as ended, so waiting for its end does not hang.
    EXPECT_TRUE(sprite->IsEnd());
    EXPECT_FALSE(sprite->Start());
  }
  // The debug output carries UTF-8.
  const std::string line = "【ムービーパーツ】プレイヤーの作成に失敗しました。";
  // One report for each failed Play. Neither the successful Play before it nor the refused Start
  // adds text.
  EXPECT_EQ(DebugText(), line + line + line);
}

TEST_F(MovieSpriteTest, AnEmptySpriteHasNoSizeAndItsRecordIsLaidDownByHand) {
  Owned<CMovieSprite> sprite;
  EXPECT_EQ(sprite->GetWidth(), 0);
  EXPECT_EQ(sprite->GetHeight(), 0);
  EXPECT_EQ(sprite->GetSurfaceNumber(), -1);
  sprite->AdvanceTime(10);
  EXPECT_FALSE(sprite->HasSurface());
  // The record is a created flag in one byte, the file name, then six 32-bit values: sound id,
  // sound group, three colour values and the position. An empty sprite stores -1 as its position.
  const std::vector<uint8_t> empty =
      LeBytes().U8(0).Text("").I32(0).I32(0).I32(0).I32(0).I32(0).I32(-1).bytes;
  EXPECT_EQ(Record(*sprite), empty);
  // Created 0 prepares nothing; the settings read stay for the next save.
  const std::vector<uint8_t> idle =
      LeBytes().U8(0).Text("x.vdr").I32(4).I32(5).I32(6).I32(7).I32(8).I32(-1).bytes;
  kindtest::ExpectEveryCutFails<CMovieSprite>(idle);
  Owned<CMovieSprite> loaded;
  fileimage::CFileImageAnalyser in(idle);
  ASSERT_TRUE(loaded->Load(0, in));
  EXPECT_FALSE(loaded->HasSurface());
  EXPECT_EQ(Record(*loaded), idle);
}

TEST_F(MovieSpriteTest, ASaveMadeMidPlayReloadsAtItsPosition) {
  const std::string path = WriteMovie("m.vdr", 32, 16);
  const std::vector<uint8_t> expected =
      LeBytes().U8(1).Text(path).I32(7).I32(2).I32(1).I32(2).I32(3).I32(200).bytes;
  {
    Owned<CMovieSprite> sprite;
    ASSERT_TRUE(sprite->Play(path, 7, 2, 1, 2, 3));
    ASSERT_TRUE(sprite->Start());
    world_.host().time = 200;
    EXPECT_EQ(Record(*sprite), expected);
  }
  // Moves the clock away from the saved time, so a position of 200 after loading must come from
  // the record and not from the clock.
  world_.host().time = 1000;
  kindtest::ExpectEveryCutFails<CMovieSprite>(expected);
  Owned<CMovieSprite> loaded;
  // Clears the flag first, so that IsChanged below can be put down to Load.
  loaded->ClearChanged();
  fileimage::CFileImageAnalyser in(expected);
  ASSERT_TRUE(loaded->Load(0, in));
  EXPECT_TRUE(loaded->IsChanged());
  EXPECT_EQ(loaded->GetPlayer()->GetPosition(), 200);
  EXPECT_FALSE(loaded->IsEnd());
  EXPECT_TRUE(loaded->HasSurface());
  EXPECT_EQ(Record(*loaded), expected);
  // Decoding starts at the indexed picture at 200 ms, which is the one shown.
  WaitForPictures(loaded->GetPlayer(), 2);
  loaded->AdvanceTime(0);
  // Position 200 falls on picture 200 / 100 = 2, whose luminance is 40 + 40 * 2 = 120. One pixel
  // is enough because the pictures are flat.
  EXPECT_NEAR(MovieColourBytes(loaded->holder().GetSprite()->GetSurface(), 1, 1)[0], 120, 2);

  // A record whose movie cannot be opened fails after reading the whole record.
  const std::vector<uint8_t> missing =
      LeBytes().U8(1).Text(path + "x").I32(7).I32(2).I32(1).I32(2).I32(3).I32(200).bytes;
  Owned<CMovieSprite> failed;
  fileimage::CFileImageAnalyser missingIn(missing);
  EXPECT_FALSE(failed->Load(0, missingIn));
  // The reader stands behind the record although the load failed, so the failure comes from
  // opening the movie and not from data running short.
  EXPECT_TRUE(missingIn.IsEnd());
  EXPECT_FALSE(failed->HasSurface());
}

TEST_F(MovieSpriteTest, FinishedSavesReloadAsEndedWithAndWithoutSound) {
  MovieSpriteSound sound;
  // Equal to the movie's 600 ms, so the seek to the end on reload hits the refusal while the seek
  // to 0 passes.
  sound.lengthMs = kFrames * kFrameMs;
  vidra::SetMovieSoundLayer(&sound);
  for (bool withSound : {false, true}) {
    SCOPED_TRACE(withSound);
    // The pass before left the clock at 5000; the second movie has to start from 0 again.
    world_.host().time = 0;
    const std::string path = WriteMovie(withSound ? "s.vdr" : "m.vdr", 32, 16, withSound);
    // A finished movie is saved with position -1 in place of a time. Loading turns that back into
    // the full 600 ms.
    const std::vector<uint8_t> finished =
        LeBytes().U8(1).Text(path).I32(9).I32(3).I32(4).I32(5).I32(6).I32(-1).bytes;
    {
      Owned<CMovieSprite> sprite;
      ASSERT_TRUE(sprite->Play(path, 9, 3, 4, 5, 6));
      ASSERT_TRUE(sprite->Start());
      EXPECT_FALSE(sprite->IsEnd());
      // The movie runs out: the silent clock passes its length, the sound ends.
      world_.host().time = 5000;
      // The silent movie ends by the clock and the one with sound by this flag. Both are set in
      // both passes, and each movie heeds its own.
      sound.playing = false;
      EXPECT_TRUE(sprite->IsEnd());
      EXPECT_EQ(Record(*sprite), finished);
    }
    // Cleared after the first sprite is destroyed, so the list checked below holds just the calls
    // made by the reload.
    sound.calls.clear();
    Owned<CMovieSprite> loaded;
    fileimage::CFileImageAnalyser in(finished);
    ASSERT_TRUE(loaded->Load(0, in));
    EXPECT_TRUE(loaded->IsEnd());
    // In the pass with sound the refused seek leaves the fake's position at 0, so the 600 must
    // come from the player itself.
    EXPECT_EQ(loaded->GetPlayer()->GetPosition(), kFrames * kFrameMs);
    EXPECT_EQ(Record(*loaded), finished);
    if (withSound) {
      // The seek to the end is refused by the sound; the sound is stopped instead.
      EXPECT_EQ(sound.calls, (std::vector<std::string>{"load 9 3", "play 9", "seek 9 0",
                                                       "seek 9 600", "stop 9"}));
    }
  }
}

TEST_F(MovieSpriteTest, DumpAndTreeCarryTheSameSettings) {
  const std::string path = WriteMovie("m.vdr", 32, 16);
  Owned<CMovieSprite> sprite;
  ASSERT_TRUE(sprite->Play(path, 7, 2, 1, 2, 3));
  ASSERT_TRUE(sprite->Start());
  world_.host().time = 120;
  std::string dump;
  ASSERT_TRUE(sprite->DumpText("*\t", dump));
  // The path holds backslashes, so the expected text passes it through the same escaping as the
  // dump.
  EXPECT_EQ(dump, T("*\t作成フラグ = 1\r\n*\tファイル名 = \"") +
                      partsengine::EscapeDumpString(path) + T("\"\r\n") +
                      T("*\tサウンドＩＤ = 7\r\n*\tサウンドグループ = 2\r\n") +
                      T("*\t色 = [1, 2, 3]\r\n*\t再生時間 = 120\r\n"));

  using testsupport::Entry;
  using testsupport::ExValue;
  testsupport::ExNode node;
  node.Add(Entry(T("作成フラグ"), ExValue::Int(1)));
  node.Add(Entry(T("ファイル名"), ExValue::String(path)));
  node.Add(Entry(T("サウンドＩＤ"), ExValue::Int(7)));
  node.Add(Entry(T("サウンドグループ"), ExValue::Int(2)));
  node.Add(Entry(T("色"), kindtest::Ints({1, 2, 3})));
  // Differs from the 120 on the clock, so the position checked after loading can come from this
  // entry alone.
  node.Add(Entry(T("再生時間"), ExValue::Int(60)));
  testsupport::ExNode missing = node;
  // Index 1 is the file name, the second entry added; reordering the Add calls above would replace
  // another setting.
  missing.children[1] = Entry(T("ファイル名"), ExValue::String(path + "x"));
  kindtest::Trees trees({{"movie", node}, {"missing", missing}});
  ASSERT_TRUE(trees.ok());
  Owned<CMovieSprite> fromTree;
  ASSERT_TRUE(fromTree->LoadFromTree(0, trees.Node("movie")));
  EXPECT_EQ(fromTree->GetPlayer()->GetPosition(), 60);
  EXPECT_EQ(Record(*fromTree),
            LeBytes().U8(1).Text(path).I32(7).I32(2).I32(1).I32(2).I32(3).I32(60).bytes);
  Owned<CMovieSprite> notOpened;
  EXPECT_FALSE(notOpened->LoadFromTree(0, trees.Node("missing")));
  EXPECT_FALSE(notOpened->HasSurface());
  // A missing node empties the sprite.
  EXPECT_TRUE(fromTree->LoadFromTree(0, trees.Node("nothing")));
  EXPECT_FALSE(fromTree->HasSurface());
}

}  // namespace

namespace {

// Packs bytes 0, 1 and 2 as red, green and blue, with red highest, the form in which MovieNear
// compares colours.
uint32_t MovieFrameRgb(ISurface* s, int32_t x, int32_t y) {
  const uint8_t* p = s->GetPixelAddress(x, y);
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// Compares channel by channel, with a difference of up to 2 allowed in each: 0x102030 matches
// 0x122030 but not 0x132030.
bool MovieNear(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > 2) return false;
  }
  return true;
}

// Follows a picture from the movie surface through the renderer to the captured frame, and works
// out the expected colour separately from the surface's luma and chroma bytes.
TEST_F(MovieSpriteTest, AFrameReadBackThroughTheRendererShowsItsColours) {
  // SetUp starts the surfaces alone; drawing and capturing a frame need the sprites as well.
  ASSERT_TRUE(world_.StartSprites());
  const std::string path = WriteMovie("m.vdr", 48, 32);
  Owned<CMovieSprite> sprite;
  ASSERT_TRUE(sprite->Play(path, 0, 0, 0, 0, 0));
  ASSERT_TRUE(sprite->Start());
  WaitForPictures(sprite->GetPlayer(), 2);
  sprite->AdvanceTime(0);
  ISurface* shown = sprite->holder().GetSprite()->GetSurface();
  const CPartsProjection root(testsupport::kPartsScreenWidth, testsupport::kPartsScreenHeight);
  partsengine::PartValues at;
  // Whole coordinates and an unscaled sprite put surface pixel (x, y) at frame pixel (100 + x, 40
  // + y), which the loop below relies on.
  at.posX = 100;
  at.posY = 40;
  at.textureFiltering = 0;
  sprite->Draw(CPartsProjection::MakeChild(root, at));
  sprite->QueuePrepare();
  const auto frame = common::AdoptRef(world_.CaptureFrame());
  ASSERT_NE(frame, nullptr);
  for (int32_t y = 0; y < 32; y += 5) {
    for (int32_t x = 0; x < 48; x += 7) {
      const uint8_t* luma = shown->GetPixelAddress(x, y);
      // Luma is stored for each pixel, chroma for each 2 x 2 block in the top left quarter of the
      // surface. Pixel (7, 5) takes its luma from (7, 5) and its chroma from (3, 2). The loop
      // steps of 7 and 5 reach both odd and even coordinates.
      const uint8_t* chroma = shown->GetPixelAddress(x / 2, y / 2);
      const uint32_t want = testsupport::MovieRgb(luma[0], chroma[1], chroma[2]);
      const uint32_t got = MovieFrameRgb(frame.get(), 100 + x, 40 + y);
      EXPECT_TRUE(MovieNear(got, want))
          << x << "," << y << " got " << std::hex << got << " want " << want;
    }
  }
}

}  // namespace
