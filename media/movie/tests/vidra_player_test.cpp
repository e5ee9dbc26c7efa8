// The movie player: the clock of a silent movie (a fake engine timer) and of a movie with sound (a
// fake numbered-sound layer), jumps through the index, pruning of the frame queue, the conversion
// into surfaces (pitch honoured, never written past), the size notice, and stopping the decoding
// thread.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "foundation/host_interfaces.h"
#include "foundation/interface_registry.h"
#include "foundation/surface.h"
#include "media/movie/movie_sound.h"
#include "media/movie/vidra_player.h"
#include "tests/support/notice_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vidra_writer.h"

namespace {

class FakeTimer : public ITimer {
 public:
  uint32_t GetTime() override { return now.load(); }
  std::atomic<uint32_t> now{1000};
};

class FakeMain : public IMainSystem {
 public:
  void* QueryInterface(const InterfaceID* id) override {
    return IsEqualInterfaceID(*id, IID_ITimer) ? static_cast<ITimer*>(&timer) : nullptr;
  }
  FakeTimer timer;
};

class FakeSound : public vidra::IMovieSoundLayer {
 public:
  bool LoadMemory(int32_t number, const uint8_t* data, uint32_t size, int32_t group) override {
    calls.push_back("load " + std::to_string(number) + " " + std::to_string(group));
    bytes.assign(data, data + size);
    return load_ok;
  }
  bool SetPlayOnce(int32_t number) override {
    calls.push_back("once " + std::to_string(number));
    return true;
  }
  bool DeleteChannel(int32_t number) override {
    calls.push_back("delete " + std::to_string(number));
    return true;
  }
  bool Play(int32_t number) override {
    calls.push_back("play " + std::to_string(number));
    playing = true;
    return true;
  }
  bool Seek(int32_t number, int32_t ms) override {
    calls.push_back("seek " + std::to_string(number) + " " + std::to_string(ms));
    position = ms;
    return true;
  }
  bool Stop(int32_t number) override {
    calls.push_back("stop " + std::to_string(number));
    playing = false;
    return true;
  }
  bool IsPlaying(int32_t) override { return playing; }
  int32_t GetPosition(int32_t) override { return position; }

  std::vector<std::string> calls;
  std::vector<uint8_t> bytes;
  bool load_ok = true;
  bool playing = false;
  int32_t position = 0;
};

// A surface over exactly the bytes its rows need (the last row without padding), so that a write
// past it is caught; padding bytes start as 0xEE.
class BufferSurface : public common::RefCounted<ISurface> {
 public:
  BufferSurface(int w, int h, int pitch)
      : w_(w), h_(h), pitch_(pitch), bytes(size_t(pitch) * (h - 1) + size_t(w) * 4, 0xEE) {}
  uint8_t* GetPixelAddress(int32_t x, int32_t y) override {
    return bytes.data() + size_t(y) * pitch_ + size_t(x) * 4;
  }
  uint8_t* GetAlphaAddress(int32_t, int32_t) override { return nullptr; }
  int32_t GetWidth() override { return w_; }
  int32_t GetHeight() override { return h_; }
  int32_t GetBitsPerPixel() override { return 32; }
  int32_t GetPitch() override { return pitch_; }
  int32_t GetAlphaPitch() override { return 0; }
  bool HasPixel() override { return true; }
  bool HasAlpha() override { return true; }
  int w_, h_, pitch_;
  std::vector<uint8_t> bytes;
};

// Flat pictures whose luminance tells them apart: 40 + 30 i.
std::vector<testsupport::YuvPicture> FlatPictures(int count, int w, int h) {
  std::vector<testsupport::YuvPicture> out;
  for (int i = 0; i < count; ++i) {
    testsupport::YuvPicture p(w, h);
    std::fill(p.y.begin(), p.y.end(), uint8_t(40 + 30 * i));
    std::fill(p.cb.begin(), p.cb.end(), uint8_t(100));
    std::fill(p.cr.begin(), p.cr.end(), uint8_t(150));
    out.push_back(std::move(p));
  }
  return out;
}

class MoviePlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mainsystem::CreateRegistry());
    mainsystem::RegisterEntry() = &main_;
  }
  void TearDown() override {
    player_.reset();
    vidra::SetMovieSoundLayer(nullptr);
    mainsystem::DestroyRegistry();
  }

  std::string WriteMovie(const testsupport::VidraFile& file, const char* name = "m.vdr") {
    const auto bytes = file.Build();
    dir_.WriteFile(name, std::string(bytes.begin(), bytes.end()));
    return dir_.engine() + "\\" + name;
  }

  std::string Movie(int count, uint32_t frame_ms, int gop, int w = 32, int h = 32,
                    std::vector<uint8_t> sound = {}) {
    testsupport::VidraMovieOptions options;
    options.gop = gop;
    options.frame_ms = frame_ms;
    const int aw = (w + 15) / 16 * 16, ah = (h + 15) / 16 * 16;
    testsupport::VidraFile file =
        testsupport::EncodeMovie(FlatPictures(count, aw, ah), w, h, options);
    file.sound = std::move(sound);
    return WriteMovie(file);
  }

  // Waits for the decoding thread to have queued this many pictures.
  void WaitForQueue(size_t count) {
    while (player_->GetQueueForTest().size() < count) std::this_thread::yield();
  }

  std::vector<int32_t> QueueTimes() {
    std::vector<int32_t> out;
    for (const auto& entry : player_->GetQueueForTest()) out.push_back(entry.first);
    return out;
  }

  testsupport::TempDir dir_;
  FakeMain main_;
  std::unique_ptr<vidra::CVidraPlayer> player_ = std::make_unique<vidra::CVidraPlayer>();
};

TEST_F(MoviePlayerTest, ASilentMovieFinishesAtItsLength) {
  ASSERT_TRUE(player_->Open(Movie(5, 1000, 5), 3, -1));
  EXPECT_EQ(player_->GetLength(), 5000);
  EXPECT_EQ(player_->GetWidth(), 32);
  // A silent movie has no sound to stop.
  EXPECT_FALSE(player_->StopSound());
  main_.timer.now = 1000;
  ASSERT_TRUE(player_->Play(0));
  const struct {
    uint32_t at;
    int32_t position;
    bool finished;
  } steps[] = {{1000, 0, false}, {5999, 4999, false}, {6000, 5000, true}, {9000, 8000, true}};
  for (const auto& s : steps) {
    main_.timer.now = s.at;
    EXPECT_EQ(player_->GetPosition(), s.position);
    EXPECT_EQ(player_->IsFinished(), s.finished) << s.at;
  }
  // Before the start (a seek to a negative position) the movie is not finished.
  ASSERT_TRUE(player_->Seek(-100));
  EXPECT_EQ(player_->GetPosition(), -100);
  EXPECT_FALSE(player_->IsFinished());
}

TEST_F(MoviePlayerTest, PlayFromAPositionJumpsToTheIndexedPictureAtOrAfterIt) {
  // Ten pictures 500 ms apart, intra at 0, 1000, ..., 4000.
  ASSERT_TRUE(player_->Open(Movie(10, 500, 2), 3, -1));
  ASSERT_TRUE(player_->Play(1500));
  EXPECT_EQ(player_->GetPosition(), 1500);
  WaitForQueue(6);
  EXPECT_EQ(QueueTimes(), (std::vector<int32_t>{2000, 2500, 3000, 3500, 4000, 4500}));
  // The clock is before the first decoded picture: nothing to draw yet.
  BufferSurface surface(32, 32, 128);
  EXPECT_FALSE(player_->DrawFrame(&surface));
  EXPECT_EQ(surface.bytes[0], 0xEE);
  main_.timer.now += 500;
  EXPECT_TRUE(player_->DrawFrame(&surface));
  EXPECT_NEAR(surface.bytes[0], 40 + 30 * 4, 2);
}

TEST_F(MoviePlayerTest, PruningKeepsTheNewestPictureAtOrBeforeTheClock) {
  struct Case {
    int count;  // pictures at 0, 33, 66, 99: the last one decoded is the reference
    std::vector<int32_t> queued_after;
    int drawn;
  };
  // The picture after 40 is 66: a plain picture, so 0 goes. With three pictures 66 is the
  // reference and 33 must stay as well, so nothing is removed and 0 is drawn.
  const Case cases[] = {{4, {33, 66, 99}, 1}, {3, {0, 33, 66}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    player_ = std::make_unique<vidra::CVidraPlayer>();
    main_.timer.now = 1000;
    ASSERT_TRUE(player_->Open(Movie(c.count, 33, 100), 3, -1));
    ASSERT_TRUE(player_->Play(0));
    WaitForQueue(size_t(c.count));
    main_.timer.now = 1040;
    BufferSurface surface(32, 32, 128);
    ASSERT_TRUE(player_->DrawFrame(&surface));
    EXPECT_EQ(QueueTimes(), c.queued_after);
    EXPECT_NEAR(surface.bytes[0], 40 + 30 * c.drawn, 2);
  }
}

TEST_F(MoviePlayerTest, ASeekBackAfterTheEndDecodesAgain) {
  // Three pictures, one index entry: the decoding thread reads them all and ends.
  ASSERT_TRUE(player_->Open(Movie(3, 33, 100), 3, -1));
  ASSERT_TRUE(player_->Play(0));
  WaitForQueue(3);
  // Once it has ended, a clock past the end asks for a jump that nothing takes until Seek.
  while (player_->IsDecodingForTest()) std::this_thread::yield();
  main_.timer.now += 1000;
  BufferSurface surface(32, 32, 128);
  ASSERT_TRUE(player_->DrawFrame(&surface));
  EXPECT_EQ(QueueTimes(), (std::vector<int32_t>{66}));
  ASSERT_TRUE(player_->Seek(0));
  WaitForQueue(3);
  EXPECT_EQ(QueueTimes(), (std::vector<int32_t>{0, 33, 66}));
  ASSERT_TRUE(player_->DrawFrame(&surface));
  EXPECT_NEAR(surface.bytes[0], 40, 2);
}

TEST_F(MoviePlayerTest, ASurfaceSmallerThanTheMovieGetsTheNotice) {
  ASSERT_TRUE(player_->Open(Movie(1, 33, 1, 40, 24), 3, -1));
  BufferSurface narrow(39, 24, 39 * 4);
  BufferSurface low(40, 23, 40 * 4);
  testsupport::NoticeCapture notices;
  EXPECT_FALSE(player_->DrawFrame(&narrow));
  EXPECT_FALSE(player_->DrawFrame(&low));
  EXPECT_FALSE(player_->DrawFrame(nullptr));
  EXPECT_EQ(notices.Notices(), (std::vector<std::string>{"サーフェスのサイズが足りません",
                                                         "サーフェスのサイズが足りません"}));
}

TEST_F(MoviePlayerTest, A640x360MovieFillsASurfaceWithAPaddedPitchAndNothingMore) {
  ASSERT_TRUE(player_->Open(Movie(1, 33, 1, 640, 360), 3, -1));
  ASSERT_TRUE(player_->Play(0));
  WaitForQueue(1);
  const int pitch = 640 * 4 + 48;
  BufferSurface surface(640, 360, pitch);
  ASSERT_TRUE(player_->DrawFrame(&surface));
  // The same frame converted without clipping, at the aligned 640 x 368.
  const vidra::CFrameBuffer* frame = player_->GetQueueForTest().begin()->second;
  ASSERT_EQ(frame->height, 368);
  std::vector<uint8_t> full(size_t(640) * 368 * 4);
  vidra::ConvertFrame(*frame, full.data(), 640 * 4, 640, 368);
  for (int y = 0; y < 360; ++y) {
    ASSERT_EQ(
        std::memcmp(surface.bytes.data() + size_t(y) * pitch, full.data() + size_t(y) * 2560, 2560),
        0)
        << "row " << y;
    if (y < 359) {
      for (int i = 2560; i < pitch; ++i) ASSERT_EQ(surface.bytes[size_t(y) * pitch + i], 0xEE);
    }
  }
  EXPECT_NEAR(surface.bytes[0], 40, 2);
}

TEST_F(MoviePlayerTest, ASurfaceWhoseRowsOverlapIsLeftAlone) {
  ASSERT_TRUE(player_->Open(Movie(1, 33, 1), 3, -1));
  ASSERT_TRUE(player_->Play(0));
  WaitForQueue(1);
  BufferSurface overlapping(32, 32, 32 * 4 - 4);
  EXPECT_FALSE(player_->DrawFrame(&overlapping));
  for (uint8_t b : overlapping.bytes) ASSERT_EQ(b, 0xEE);
  BufferSurface fine(32, 32, 32 * 4);
  EXPECT_TRUE(player_->DrawFrame(&fine));
}

TEST(MovieConversionTest, LumaChromaQuarterAndRepeatedEdges) {
  vidra::CFrameBuffer frame;
  frame.Resize(32, 32);
  for (int i = 0; i < 32 * 32; ++i) frame.y_plane[size_t(i)] = int16_t(i % 300 - 10);
  for (int i = 0; i < 16 * 16; ++i) {
    frame.cb_plane[size_t(i)] = int16_t(i - 5);
    frame.cr_plane[size_t(i)] = int16_t(300 - i);
  }
  std::vector<uint8_t> out(size_t(32) * 32 * 4, 0xEE);
  vidra::ConvertFrame(frame, out.data(), 32 * 4, 32, 32);
  auto chroma = [&](int x, int y, int plane) -> int {
    // The chroma quarter, its last column twice more to the right, then its last row twice more.
    const int cy = y < 16 ? y : (y < 18 ? 15 : -1);
    const int cx = x < 16 ? x : (x < 18 ? 15 : -1);
    if (cy < 0 || cx < 0) return 0;
    const auto& p = plane == 1 ? frame.cb_plane : frame.cr_plane;
    return std::clamp<int>(p[size_t(cy) * 16 + cx], 16, 240);
  };
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const uint8_t* px = &out[(size_t(y) * 32 + x) * 4];
      ASSERT_EQ(px[0], std::clamp<int>(frame.y_plane[size_t(y) * 32 + x], 16, 235))
          << x << "," << y;
      ASSERT_EQ(px[1], chroma(x, y, 1)) << x << "," << y;
      ASSERT_EQ(px[2], chroma(x, y, 2)) << x << "," << y;
      ASSERT_EQ(px[3], 255);
    }
  }
  // Clipped: a 20 x 18 area at a pitch of 24 pixels writes nothing else.
  std::vector<uint8_t> clipped(size_t(24) * 17 * 4 + 20 * 4, 0xEE);
  vidra::ConvertFrame(frame, clipped.data(), 24 * 4, 20, 18);
  for (int y = 0; y < 18; ++y) {
    EXPECT_EQ(std::memcmp(&clipped[size_t(y) * 96], &out[size_t(y) * 128], 80), 0) << y;
    if (y < 17) {
      for (int i = 80; i < 96; ++i) ASSERT_EQ(clipped[size_t(y) * 96 + i], 0xEE);
    }
  }
}

TEST_F(MoviePlayerTest, AMovieWithSoundRunsOnTheSoundsClock) {
  const std::vector<uint8_t> wav = testsupport::MakeWavFile(8000, 1, 800);
  const std::string path = Movie(3, 33, 3, 32, 32, wav);
  // No sound engine: the movie does not open.
  EXPECT_FALSE(player_->Open(path, 7, 3));
  FakeSound sound;
  vidra::SetMovieSoundLayer(&sound);
  sound.load_ok = false;
  EXPECT_FALSE(player_->Open(path, 7, 3));
  sound.load_ok = true;
  sound.calls.clear();
  ASSERT_TRUE(player_->Open(path, 7, 3));
  EXPECT_EQ(sound.bytes, wav);
  ASSERT_TRUE(player_->Play(20));
  EXPECT_EQ(sound.calls, (std::vector<std::string>{"load 7 3", "once 7", "play 7", "seek 7 20"}));
  sound.position = 40;
  EXPECT_EQ(player_->GetPosition(), 40);
  EXPECT_FALSE(player_->IsFinished());
  // Stopping the sound finishes the movie.
  sound.calls.clear();
  EXPECT_TRUE(player_->StopSound());
  EXPECT_EQ(sound.calls, (std::vector<std::string>{"stop 7"}));
  EXPECT_TRUE(player_->IsFinished());
  // Paused or ended: finished, and the position is the movie's length.
  EXPECT_TRUE(player_->IsFinished());
  EXPECT_EQ(player_->GetPosition(), 99);
  sound.calls.clear();
  player_->Close();
  EXPECT_EQ(sound.calls, (std::vector<std::string>{"delete 7"}));
  player_->Close();
  EXPECT_EQ(sound.calls.size(), 1u);
}

TEST_F(MoviePlayerTest, WithoutTheRegistryASilentMovieDoesNotOpen) {
  const std::string path = Movie(1, 33, 1);
  mainsystem::DestroyRegistry();
  EXPECT_FALSE(player_->Open(path, 3, -1));
  EXPECT_FALSE(player_->Play(0));
}

TEST_F(MoviePlayerTest, CloseAndPlayAgainStopTheDecodingThread) {
  const std::string path = Movie(40, 33, 10, 64, 48);
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(player_->Open(path, 3, -1));
    ASSERT_TRUE(player_->Play(0));
    // A second Play does not wait for the first thread, which would run to the end of the file.
    ASSERT_TRUE(player_->Play(0));
    if (round == 1) WaitForQueue(30);
    player_->Close();
    EXPECT_TRUE(player_->GetQueueForTest().empty());
  }
  // Destruction while playing.
  ASSERT_TRUE(player_->Open(path, 3, -1));
  ASSERT_TRUE(player_->Play(0));
  player_.reset();
}

}  // namespace
