// The window-position file against bytes laid down by hand, its refusals, its writer, and the
// fitting of a stored place onto the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/logviewer/tests/viewer_fixture.h"
#include "debugger/logviewer/window_position.h"
#include "foundation/filesystem.h"
#include "tests/support/le_bytes.h"
#include "tests/support/temp_dir.h"

namespace lobrin {
namespace {

using testing::SamePlace;
using testsupport::LeBytes;

// Lays the fields out by hand in file order, without going through WindowPositionBytes, so the
// writer and the parser are both held to a second, separate layout. The version is a parameter so
// that files with a refused version can be made too.
std::vector<uint8_t> File(uint32_t version, int32_t left, int32_t top, int32_t width,
                          int32_t height) {
  return LeBytes().Chars("LBL").U8(0).U32(version).I32(left).I32(top).I32(width).I32(height).bytes;
}

std::string AsString(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(WindowPositionFile, ReadsTheFieldsOfAHandLaidFile) {
  // Spelled byte by byte to pin the little-endian order and the sign: 0x10 is 16, F6 FF FF FF is
  // -10, 80 02 is 2 * 256 + 128 = 640 and E0 01 is 256 + 224 = 480.
  const std::vector<uint8_t> bytes = {'L', 'B', 'L', 0,    0,    0,    0,    0,
                                      0x10, 0,   0,   0,    0xF6, 0xFF, 0xFF, 0xFF,
                                      0x80, 2,   0,   0,    0xE0, 1,    0,    0};
  common::CRect place;
  ASSERT_TRUE(ParseWindowPosition(bytes.data(), bytes.size(), place));
  EXPECT_TRUE(SamePlace(place, common::CRect(16, -10, 640, 480)));
}

TEST(WindowPositionFile, WritesItsTable) {
  // The negative left checks that the sign survives writing as four bytes.
  EXPECT_EQ(WindowPositionBytes(common::CRect(-5, 7, 800, 600)), File(0, -5, 7, 800, 600));
  EXPECT_EQ(WindowPositionBytes(common::CRect(0, 0, 1, 1)).size(), kWindowPositionFileSize);
}

TEST(WindowPositionFile, RefusesCutAndUnknownFiles) {
  const std::vector<uint8_t> good = File(0, 1, 2, 300, 200);
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  // Takes each proper prefix, from 0 to 23 bytes, so a cut inside the magic, the version or any of
  // the four numbers must be refused.
  for (size_t size = 0; size < good.size(); ++size) {
    cases.push_back({"cut at " + std::to_string(size),
                     std::vector<uint8_t>(good.begin(), good.begin() + long(size))});
  }
  cases.push_back({"version 1", File(1, 1, 2, 300, 200)});
  cases.push_back({"version 0xFFFFFFFF", File(0xFFFFFFFFu, 1, 2, 300, 200)});
  for (size_t i = 0; i < 4; ++i) {
    std::vector<uint8_t> bad = good;
    // Flipping one bit turns 'L' (0x4C) into 'l' (0x6C) and the closing NUL into a space, so the
    // compare has to be exact in case and has to cover the fourth byte.
    bad[i] ^= 0x20;
    cases.push_back({"magic byte " + std::to_string(i), bad});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from a recognisable place, so a parser that stored some fields before refusing the
    // file would be caught.
    common::CRect place(9, 9, 9, 9);
    EXPECT_FALSE(ParseWindowPosition(c.bytes.data(), c.bytes.size(), place));
    EXPECT_TRUE(SamePlace(place, common::CRect(9, 9, 9, 9)));
  }
}

TEST(WindowPositionFile, LivesInTheSaveFolderAndIsWrittenWhole) {
  testsupport::TempDir dir;
  EXPECT_EQ(WindowPositionPath(""), "");
  EXPECT_EQ(WindowPositionPath("A"), "A\\LogViewerWindowPos.sav");
  EXPECT_EQ(WindowPositionPath("A\\"), "A\\LogViewerWindowPos.sav");

  common::CRect place;
  // Has to run before the first write below, while the folder still holds no position file.
  EXPECT_FALSE(ReadWindowPosition(dir.engine(), place));  // missing
  EXPECT_FALSE(ReadWindowPosition("", place));
  EXPECT_FALSE(WriteWindowPosition("", common::CRect(1, 2, 3, 4)));

  ASSERT_TRUE(WriteWindowPosition(dir.engine(), common::CRect(3, 4, 500, 400)));
  // Compares the raw bytes on disk with the hand layout, so a matching mistake in writer and
  // reader cannot cancel out.
  EXPECT_EQ(dir.ReadFile("LogViewerWindowPos.sav"), AsString(File(0, 3, 4, 500, 400)));
  // The trailing separator must lead to the same file that was written without one.
  ASSERT_TRUE(ReadWindowPosition(dir.engine() + "\\", place));
  EXPECT_TRUE(SamePlace(place, common::CRect(3, 4, 500, 400)));

  // A folder that cannot take the file: false, and the file that was there stays whole.
  EXPECT_FALSE(WriteWindowPosition(dir.engine() + "\\missing", common::CRect(1, 1, 1, 1)));
  // Replaces the good file with three bytes, which is below the 24 needed, so loading succeeds and
  // the parse is what refuses it.
  dir.WriteFile("LogViewerWindowPos.sav", "LBL");
  EXPECT_FALSE(ReadWindowPosition(dir.engine(), place));
}

TEST(WindowPlace, StoredPlacesAreFittedOntoTheScreen) {
  const common::CRect screen(0, 0, 1920, 1080);
  struct Case {
    const char* name;
    common::CRect stored;
    common::CRect fitted;
  };
  // Where the place must move, the expected edge is the screen size less the window size: 1080 -
  // 480 = 600 for the top and 1920 - 640 = 1280 for the left. An oversized window is shrunk first,
  // which leaves 0, 0 as its only position. The last row would overflow if the sums were made in
  // 32 bits.
  const std::vector<Case> cases = {
      {"inside stays", {100, 50, 640, 480}, {100, 50, 640, 480}},
      {"left of the screen", {-700, 10, 640, 480}, {0, 10, 640, 480}},
      {"below the screen", {10, 5000, 640, 480}, {10, 600, 640, 480}},
      {"past the right edge", {1800, 0, 640, 480}, {1280, 0, 640, 480}},
      {"larger than the screen", {-10, -10, 4000, 3000}, {0, 0, 1920, 1080}},
      {"no size", {10, 10, 0, -5}, {10, 10, 1, 1}},
      {"extreme values", {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX}, {0, 0, 1920, 1080}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const common::CRect fitted = FitOntoScreen(c.stored, screen);
    EXPECT_TRUE(SamePlace(fitted, c.fitted))
        << fitted.x << "," << fitted.y << " " << fitted.width << "x" << fitted.height;
  }
  // A screen whose origin is not 0, 0: the stored corner lies left of and above it and is pulled
  // to 1920, 100, while the size already fits and stays.
  const common::CRect offset = FitOntoScreen({0, 0, 640, 480}, {1920, 100, 1280, 1024});
  EXPECT_TRUE(SamePlace(offset, common::CRect(1920, 100, 640, 480)));
}

TEST(WindowPlace, AWindowOpensAtTheStoredPlaceOrTheDefault) {
  testsupport::TempDir dir;
  const common::CRect screen(0, 0, 1024, 768);
  // One window object serves all the cases, so each Create must be matched by a Destroy before the
  // next one.
  CLogViewerWindow window;
  struct Case {
    const char* name;
    std::string file;  // "" for none
    common::CRect place;
  };
  // Refused files give the default place, just as a missing one does. The cut file keeps 20 bytes
  // and so lacks its height. The last file is valid but lies off the 1024 x 768 screen: its left
  // becomes 1024 - 400 = 624 and its top rises from -900 to 0.
  const std::vector<Case> cases = {
      {"no file", "", {0, 0, 640, 480}},
      {"stored", AsString(File(0, 20, 30, 400, 300)), {20, 30, 400, 300}},
      {"version 1", AsString(File(1, 20, 30, 400, 300)), {0, 0, 640, 480}},
      {"cut", AsString(File(0, 20, 30, 400, 300)).substr(0, 20), {0, 0, 640, 480}},
      {"off the screen", AsString(File(0, 3000, -900, 400, 300)), {624, 0, 400, 300}},
  };
  testing::RecordingWindowMaker maker;
  maker.screen = screen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes what an earlier case left behind; otherwise a case without a file could read the
    // previous one's.
    filesystem::DeleteFile(dir.engine() + "\\LogViewerWindowPos.sav");
    if (!c.file.empty()) dir.WriteFile("LogViewerWindowPos.sav", c.file);
    // Forgets the earlier windows, so that places[0] belongs to the Create that follows.
    maker.events = {};
    ASSERT_TRUE(window.Create(nullptr, "t", dir.engine()));
    ASSERT_EQ(maker.events.places.size(), 1u);
    EXPECT_TRUE(SamePlace(maker.events.places[0], c.place));
    // Without a save folder the file is never read.
    ASSERT_TRUE(window.Destroy());
    maker.events = {};
    ASSERT_TRUE(window.Create(nullptr, "t", ""));
    EXPECT_TRUE(SamePlace(maker.events.places.at(0), DefaultWindowPlace()));
    ASSERT_TRUE(window.Destroy());
  }
}

}  // namespace
}  // namespace lobrin
