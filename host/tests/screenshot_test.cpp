// Screenshots: the BMP file against bytes laid down from its table, writes that never leave a
// half-written file, the proposed name, and the whole command in a temporary save folder with a
// recording renderer (the dialog answers the proposed name in sink mode).
#include "host/screenshot.h"
#include "tests/support/file_size_limit.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/engine_text.h"
#include "host/bitmap_file.h"
#include "host/settings_files.h"
#include "host/surface_updater.h"
#include "host/tests/fake_graph_engine.h"
#include "image/canvas_maker.h"
#include "tests/support/notice_capture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using hosttest::CallLog;
using hosttest::FakeGraphEngine;
using testsupport::NoticeCapture;
using testsupport::ScopedEnv;
using testsupport::TempDir;

// Low byte first, whatever the byte order of the machine running the test: U16(0x1234) gives 34
// 12.
std::string U16(uint32_t v) {
  return {char(v & 0xFF), char((v >> 8) & 0xFF)};
}
// Low half first, so U32(2404), which is 0x964, gives 64 09 00 00.
std::string U32(uint32_t v) {
  return U16(v & 0xFFFF) + U16(v >> 16);
}
// Arguments go in file order, blue first, while TestSurface::Set32 takes red first. The same
// colour is therefore written in reverse between the two calls.
std::string Px(int b, int g, int r) {
  return {char(b), char(g), char(r)};
}

// Builds the 54 bytes in front of the pixels: 14 of file header, then 40 of picture header.
// rowSize is the padded row length and feeds both the file size and the picture size, so 3 by 2
// pixels with 12-byte rows give 54 + 24 = 78 and 24.
std::string BitmapHeader(uint32_t width, uint32_t height, uint32_t rowSize) {
  return "BM" + U32(54 + rowSize * height) + U16(0) + U16(0) + U32(54) + U32(40) + U32(width) +
         U32(height) + U16(1) + U16(24) + U32(0) + U32(rowSize * height) + std::string(16, '\0');
}

// A surface of any depth over memory of its own, rows `pitch` bytes apart.
class TestSurface : public common::RefCounted<ISurface> {
 public:
  // The memory starts as 0xEE rather than zero, so that spare row bytes copied into a file by
  // mistake differ from the zero padding the tests expect.
  TestSurface(int32_t w, int32_t h, int32_t bpp, int32_t pitch)
      : w_(w), h_(h), bpp_(bpp), pitch_(pitch), bytes_(size_t(pitch) * size_t(h), 0xEE) {}
  // There is no bounds check. With 32 bits and a pitch of 16, pixel (2, 1) is at byte 16 + 2 * 4 =
  // 24.
  uint8_t* GetPixelAddress(int32_t x, int32_t y) override {
    return bytes_.data() + y * pitch_ + x * (bpp_ / 8);
  }
  // Alpha has no plane of its own here, hence null and an alpha pitch of 0, although HasAlpha is
  // true at 32 bits, where it is the fourth byte of the pixel.
  uint8_t* GetAlphaAddress(int32_t, int32_t) override { return nullptr; }
  int32_t GetWidth() override { return w_; }
  int32_t GetHeight() override { return h_; }
  int32_t GetBitsPerPixel() override { return bpp_; }
  int32_t GetPitch() override { return pitch_; }
  int32_t GetAlphaPitch() override { return 0; }
  bool HasPixel() override { return true; }
  bool HasAlpha() override { return bpp_ == 32; }

  // Stores four bytes in the order R, G, B, A, so it fits 32-bit surfaces only; at 24 bits it
  // would spill into the next pixel.
  void Set32(int32_t x, int32_t y, int r, int g, int b, int a) {
    uint8_t* p = GetPixelAddress(x, y);
    p[0] = uint8_t(r), p[1] = uint8_t(g), p[2] = uint8_t(b), p[3] = uint8_t(a);
  }

 private:
  int32_t w_, h_, bpp_, pitch_;
  std::vector<uint8_t> bytes_;
};

class Bitmap : public testing::Test {
 protected:
  // The writer is given the engine's spelling with backslashes, while the checks read the same
  // file back by its name relative to the temporary folder.
  std::string Path(const char* name) const { return tmp_.engine() + "\\" + name; }
  TempDir tmp_;
};

// Three bytes per pixel, rounded up to a multiple of four: 801 pixels need 2403 bytes and take
// 2404, while 4 pixels need exactly 12 and get no padding.
TEST(BitmapRowSize, RoundsUpToFourBytes) {
  EXPECT_EQ(tarn::BitmapRowSize(1), 4u);
  EXPECT_EQ(tarn::BitmapRowSize(3), 12u);
  EXPECT_EQ(tarn::BitmapRowSize(4), 12u);
  EXPECT_EQ(tarn::BitmapRowSize(5), 16u);
  EXPECT_EQ(tarn::BitmapRowSize(801), 2404u);
  EXPECT_EQ(tarn::BitmapRowSize(1024), 3072u);
}

TEST_F(Bitmap, ThreeByTwoFromA32BitSurface) {
  // R, G, B, A in the surface; alpha and the pitch's spare bytes never reach the file.
  TestSurface s(3, 2, 32, 16);
  s.Set32(0, 0, 0x10, 0x20, 0x30, 0x00);
  s.Set32(1, 0, 0x11, 0x21, 0x31, 0x80);
  s.Set32(2, 0, 0x12, 0x22, 0x32, 0xFF);
  s.Set32(0, 1, 0x40, 0x50, 0x60, 0x01);
  s.Set32(1, 1, 0x41, 0x51, 0x61, 0x02);
  s.Set32(2, 1, 0x42, 0x52, 0x62, 0x03);
  ASSERT_TRUE(tarn::WriteBitmapFile(Path("a.bmp"), &s));
  const std::string expected = BitmapHeader(3, 2, 12) +
                               // bottom row first, B, G, R, then three zero bytes
                               Px(0x60, 0x50, 0x40) + Px(0x61, 0x51, 0x41) + Px(0x62, 0x52, 0x42) +
                               std::string(3, '\0') + Px(0x30, 0x20, 0x10) + Px(0x31, 0x21, 0x11) +
                               Px(0x32, 0x22, 0x12) + std::string(3, '\0');
  // Checks the expectation itself, 54 + 2 * 12, so a slip in the helpers is not mistaken for a
  // fault in the writer.
  ASSERT_EQ(expected.size(), 78u);
  EXPECT_EQ(tmp_.ReadFile("a.bmp"), expected);
}

// A row of 801 pixels needs a single padding byte. Pixel 800 starts at byte 2400 of its row and
// the padding is byte 2403, which is why the checks below take four bytes from 2400.
TEST_F(Bitmap, RowsOf801PixelsAre2404Bytes) {
  TestSurface s(801, 2, 32, 801 * 4);
  s.Set32(0, 0, 1, 2, 3, 4);
  s.Set32(800, 0, 5, 6, 7, 8);
  s.Set32(800, 1, 9, 10, 11, 12);
  ASSERT_TRUE(tarn::WriteBitmapFile(Path("wide.bmp"), &s));
  const std::string file = tmp_.ReadFile("wide.bmp");
  ASSERT_EQ(file.size(), 54u + 2404u * 2u);
  EXPECT_EQ(file.substr(0, 54), BitmapHeader(801, 2, 2404));
  // Rows are stored bottom up, so the first one after the header is y = 1.
  const std::string bottom = file.substr(54, 2404);
  const std::string top = file.substr(54 + 2404, 2404);
  EXPECT_EQ(bottom.substr(2400, 4), Px(11, 10, 9) + std::string(1, '\0'));
  EXPECT_EQ(top.substr(0, 3), Px(3, 2, 1));
  EXPECT_EQ(top.substr(2400, 4), Px(7, 6, 5) + std::string(1, '\0'));
}

// Unlike the 32-bit case, red and blue are not swapped: stored bytes 1, 2, 3 come out as 1, 2, 3.
// Source pitch and file row are both 8 bytes, yet the two spare bytes must be zero and not the
// surface's 0xEE, so copying whole rows would fail.
TEST_F(Bitmap, TwentyFourBitRowsAreTakenAsStored) {
  TestSurface s(2, 2, 24, 8);
  const uint8_t rows[2][6] = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
  for (int y = 0; y < 2; ++y) std::memcpy(s.GetPixelAddress(0, y), rows[y], 6);
  ASSERT_TRUE(tarn::WriteBitmapFile(Path("b.bmp"), &s));
  EXPECT_EQ(tmp_.ReadFile("b.bmp"), BitmapHeader(2, 2, 8) + Px(7, 8, 9) + Px(10, 11, 12) +
                                        std::string(2, '\0') + Px(1, 2, 3) + Px(4, 5, 6) +
                                        std::string(2, '\0'));
}

TEST_F(Bitmap, Refusals) {
  TestSurface sixteen(2, 2, 16, 4);
  TestSurface empty(0, 0, 32, 0);
  TestSurface good(2, 2, 32, 8);
  EXPECT_FALSE(tarn::WriteBitmapFile(Path("x.bmp"), nullptr));
  EXPECT_FALSE(tarn::WriteBitmapFile(Path("x.bmp"), &sixteen));
  EXPECT_FALSE(tarn::WriteBitmapFile(Path("x.bmp"), &empty));
  // The surface is valid here, which leaves the missing folder as the sole reason to refuse.
  EXPECT_FALSE(tarn::WriteBitmapFile(tmp_.engine() + "\\missing\\x.bmp", &good));
  EXPECT_FALSE(std::filesystem::exists(tmp_.HostPath("x.bmp")));
}

TEST_F(Bitmap, FailedWriteLeavesTheOldFile) {
  tmp_.WriteFile("old.bmp", "an older picture");
  TestSurface s(64, 64, 32, 256);
  // The picture needs 54 + 64 * 192 = 12342 bytes, so the limit of 1000 stops the write partway.
  const bool written = testsupport::WithFileSizeLimit(
      1000, [&] { return tarn::WriteBitmapFile(Path("old.bmp"), &s); });
  EXPECT_FALSE(written);
  EXPECT_EQ(tmp_.ReadFile("old.bmp"), "an older picture");
  // The old picture must be the one entry left in the folder; a leftover temporary file would make
  // the count 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp_.host()), {}), 1);
}

// ---------------------------------------------------------------------------------------------
// The screenshot command

TEST(ProposedScreenshotName, GameNameAndLocalTime) {
  // Month, day and time parts are padded with zeros to two digits.
  EXPECT_EQ(tarn::ProposedScreenshotName("Game", {2014, 3, 7, 9, 5, 2}),
            "Game_20140307_090502.bmp");
  EXPECT_EQ(tarn::ProposedScreenshotName("", {2031, 12, 31, 23, 59, 59}), "_20311231_235959.bmp");
  // A year below 1000 is padded to four places with a space, not a zero. An empty game name, as
  // above, still keeps the underscore.
  EXPECT_EQ(tarn::ProposedScreenshotName("G", {999, 1, 1, 0, 0, 0}), "G_ 9990101_000000.bmp");
}

// The clock moves, so only ranges can be checked. The lower bound on the year catches a count from
// 1900 passed on unconverted.
TEST(CurrentLocalTime, IsADate) {
  const tarn::LocalTime t = tarn::CurrentLocalTime();
  EXPECT_GE(t.year, 2020);
  EXPECT_GE(t.month, 1);
  EXPECT_LE(t.month, 12);
  EXPECT_GE(t.day, 1);
  EXPECT_LE(t.day, 31);
}

// Runs the whole command against a fake renderer that paints a known 5 by 3 picture. The
// constructor sets up the canvas maker and the renderer, Take() saves one screenshot at a fixed
// time, and the helpers build what the file, the settings and the notice should then hold.
class Screenshot : public testing::Test {
 protected:
  static constexpr int32_t kViewW = 5;
  static constexpr int32_t kViewH = 3;

  Screenshot() {
    canvasmaker::CreateCanvasMaker();
    presenter_.SetViewSize(kViewW, kViewH);
    presenter_.SetClientSize(kViewW, kViewH);
    // Must be set before GetGraphEngine is called below, since that call is what should produce
    // the fake engine.
    presenter_.Factory().creator = [this](auto...) -> IGraphEngine* {
      engine_ = new FakeGraphEngine(log_);
      // The picture the plug-ins would draw: red = 10 x, green = 20 y, blue 100.
      engine_->capture = [](ISurface* s) {
        for (int32_t y = 0; y < s->GetHeight(); ++y) {
          for (int32_t x = 0; x < s->GetWidth(); ++x) {
            uint8_t* p = s->GetPixelAddress(x, y);
            p[0] = uint8_t(10 * x), p[1] = uint8_t(20 * y), p[2] = 100, p[3] = 255;
          }
        }
      };
      return engine_;
    };
    // Gives the presenter a renderer to capture from; a presenter without one fails, as the last
    // test shows. The fixture has no use for the returned reference and releases it at once.
    IGraphEngine* e = presenter_.Factory().GetGraphEngine(nullptr, nullptr, kViewW, kViewH, kViewW,
                                                          kViewH, false, presenter_.DXOption());
    e->Release();
  }
  // The destructor body runs before the members are destroyed, so the canvas maker goes away while
  // presenter_ still exists.
  ~Screenshot() override { canvasmaker::DestroyCanvasMaker(); }

  std::string SaveFolder() const { return tmp_.engine() + "\\save\\"; }
  // The clock is passed in, which fixes the proposed name to Game_20140307_090502.bmp.
  void Take() {
    tarn::SaveScreenshot(nullptr, SaveFolder(), "Game", presenter_,
                         [] { return tarn::LocalTime{2014, 3, 7, 9, 5, 2}; });
  }
  // Repeats the fake engine's formula in file order, bottom row first. Pixel (4, 2) is blue 100,
  // green 40, red 40, and the whole file is 54 + 3 * 16 = 102 bytes.
  std::string ExpectedPicture() const {
    std::string rows;
    for (int y = kViewH - 1; y >= 0; --y) {
      for (int x = 0; x < kViewW; ++x) rows += Px(100, 20 * y, 10 * x);
      rows += std::string(1, '\0');  // 15 bytes padded to 16
    }
    return BitmapHeader(kViewW, kViewH, 16) + rows;
  }
  // The stored file is an 8-byte header, the path and one closing byte, which is cut off
  // unchecked. A short file or another header gives "?", which matches no expected path. The
  // header's length is spelled out because the literal contains zero bytes.
  std::string SavedFolderPath() const {
    std::string bytes = tmp_.ReadFile("save/ScreenshotFolderPath.sav");
    if (bytes.size() < 9 || bytes.substr(0, 8) != std::string("SSF\0\0\0\0\0", 8)) return "?";
    return bytes.substr(8, bytes.size() - 9);
  }
  // The sink's line for the saved notice: line breaks as \n, backslashes doubled.
  std::string SavedNotice(const std::string& path) const {
    std::string shown;
    // Going byte by byte is fine in UTF-8, where no byte of a multi-byte character equals a
    // backslash.
    for (char c : common::TextToUtf8(path))
      shown += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return "スクリーンショットを保存しました\\n【 " + shown + " 】";
  }

  // Declared first, so the variable is set before the other members are built and outlives them.
  ScopedEnv sink_{"PLAYHOST_NOTICE", "stderr"};
  TempDir tmp_;
  // The engine consults this object during a capture, so a test can still add failures after the
  // constructor has run. It stands before presenter_ in order to be destroyed after it.
  CallLog log_;
  tarn::CSurfaceUpdater presenter_;
  FakeGraphEngine* engine_ = nullptr;
};

// Neither the save folder nor any settings exist at the start, so the command has to create the
// folders itself.
TEST_F(Screenshot, FirstScreenshotGoesToTheDefaultFolder) {
  NoticeCapture notices;
  Take();
  const std::string path = SaveFolder() + "Screenshot\\Game_20140307_090502.bmp";
  EXPECT_EQ(notices.Notices(), std::vector<std::string>{SavedNotice(path)});
  EXPECT_EQ(tmp_.ReadFile("save/Screenshot/Game_20140307_090502.bmp"), ExpectedPicture());
  EXPECT_EQ(SavedFolderPath(), SaveFolder() + "Screenshot");
  // Eight bytes of header, then the type as a four-byte number, here 0.
  EXPECT_EQ(tmp_.ReadFile("save/ScreenshotSaveType.sav"), std::string("SST\0\0\0\0\0\0\0\0\0", 12));
}

TEST_F(Screenshot, RememberedFolderIsTheNextStartingFolder) {
  tmp_.MakeFolder("elsewhere");
  tarn::CScreenshotFolderPath remembered;
  remembered.folderPath = tmp_.engine() + "\\elsewhere";
  // Save() needs the folder to be there already.
  tmp_.MakeFolder("save");
  ASSERT_TRUE(remembered.Save(SaveFolder()));
  NoticeCapture notices;
  Take();
  const std::string path = tmp_.engine() + "\\elsewhere\\Game_20140307_090502.bmp";
  EXPECT_EQ(notices.Notices(), std::vector<std::string>{SavedNotice(path)});
  EXPECT_EQ(tmp_.ReadFile("elsewhere/Game_20140307_090502.bmp"), ExpectedPicture());
  EXPECT_EQ(SavedFolderPath(), tmp_.engine() + "\\elsewhere");
  // With a usable remembered folder, the default one is not even created.
  EXPECT_FALSE(std::filesystem::exists(tmp_.HostPath("save/Screenshot")));
}

// Silent means that the usual saved notice is the only one. The lost folder is not made again, and
// the stored path is replaced by the default.
TEST_F(Screenshot, VanishedFolderFallsBackSilently) {
  tarn::CScreenshotFolderPath remembered;
  remembered.folderPath = tmp_.engine() + "\\gone";
  tmp_.MakeFolder("save");
  ASSERT_TRUE(remembered.Save(SaveFolder()));
  NoticeCapture notices;
  Take();
  const std::string path = SaveFolder() + "Screenshot\\Game_20140307_090502.bmp";
  EXPECT_EQ(notices.Notices(), std::vector<std::string>{SavedNotice(path)});
  EXPECT_TRUE(std::filesystem::exists(tmp_.HostPath("save/Screenshot/Game_20140307_090502.bmp")));
  EXPECT_FALSE(std::filesystem::exists(tmp_.HostPath("gone")));
  EXPECT_EQ(SavedFolderPath(), SaveFolder() + "Screenshot");
}

TEST_F(Screenshot, StoredTypeOneIsSavedAsBitmapAndWrittenBackAsZero) {
  // The type is stored low byte first, so 1 is the byte 01 followed by three zeros.
  tmp_.WriteFile("save/ScreenshotSaveType.sav", std::string("SST\0\0\0\0\0\1\0\0\0", 12));
  Take();
  EXPECT_EQ(tmp_.ReadFile("save/Screenshot/Game_20140307_090502.bmp"), ExpectedPicture());
  EXPECT_EQ(tmp_.ReadFile("save/ScreenshotSaveType.sav"), std::string("SST\0\0\0\0\0\0\0\0\0", 12));
}

// Both settings files must stay absent, so they may be written only once the capture has
// succeeded.
TEST_F(Screenshot, FailedCaptureChangesNothing) {
  log_.failing = {"CaptureToSurface"};
  NoticeCapture notices;
  Take();
  EXPECT_EQ(notices.Notices(), std::vector<std::string>{"スクリーンショットの保存に失敗しました"});
  EXPECT_FALSE(std::filesystem::exists(tmp_.HostPath("save/ScreenshotFolderPath.sav")));
  EXPECT_FALSE(std::filesystem::exists(tmp_.HostPath("save/ScreenshotSaveType.sav")));
  EXPECT_FALSE(std::filesystem::exists(tmp_.HostPath("save/Screenshot/Game_20140307_090502.bmp")));
}

TEST_F(Screenshot, NoCanvasMakerOrNoRendererIsAFailure) {
  // Takes the canvas maker away while the renderer stays, so each of the two needs is tested
  // alone.
  canvasmaker::DestroyCanvasMaker();
  EXPECT_FALSE(presenter_.CaptureToBitmapFile(tmp_.engine() + "\\a.bmp"));
  // Needed again for the successful capture below, and so that the fixture's destructor has one to
  // destroy.
  canvasmaker::CreateCanvasMaker();
  // Has a view size but was given no engine, which leaves the renderer as the missing part.
  tarn::CSurfaceUpdater bare;
  bare.SetViewSize(4, 4);
  EXPECT_FALSE(bare.CaptureToBitmapFile(tmp_.engine() + "\\a.bmp"));
  // The same presenter works again after its earlier failure, once the canvas maker is back.
  EXPECT_TRUE(presenter_.CaptureToBitmapFile(tmp_.engine() + "\\a.bmp"));
  EXPECT_EQ(tmp_.ReadFile("a.bmp"), ExpectedPicture());
}

}  // namespace
