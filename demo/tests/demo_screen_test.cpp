// The demo's screens. Played by itself (offscreen), the demo builds its title screen and changes
// the scene with the ticking effect, each change a transition of the next type in the turn 1, 8,
// 14, 39, and ends with 0. On a real X server (the CTest entry demo_screen_x11) Alt+S saves the
// screen: the title picture shows where nothing else is drawn, pixel for pixel as the pictures tool
// computes it, the title line leaves its ink in its box, and the player's sprite stands where the
// arrow keys took it; a real click on the button reaches the script, which logs it and changes the
// scene, and the saved screen shows the button. The window itself, read back from the X server,
// shows the frames the game presents as it moves, not only its first.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "demo/tests/demo_run.h"
#include "tests/support/demo_pictures/demo_pictures.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x11_grab.h"

namespace {

using demotest::DemoRun;
using testsupport::Xdotool;

// The transition types of scene changes 1, 2, 3, ...: the turn 1, 8, 14, 39 over and over.
int32_t TransitionOfChange(int32_t change) {
  static constexpr int32_t kTurn[4] = {1, 8, 14, 39};
  return kTurn[(change - 1) % 4];
}

// "Scene change <n>: <scene>, transition type <t>." as the demo logs it; scene changes alternate
// between the second screen and the title.
std::string SceneChangeLine(int32_t change) {
  return "Scene change " + std::to_string(change) + ": " +
         (change % 2 == 1 ? "the second screen" : "the title") + ", transition type " +
         std::to_string(TransitionOfChange(change)) + ".";
}

std::string CompleteLine(int32_t change) {
  return "Scene change " + std::to_string(change) + " is complete.";
}

// The number of scene changes the log has begun so far.
int32_t ChangesBegun(const std::string& log) {
  int32_t n = 0;
  while (log.find("Scene change " + std::to_string(n + 1) + ":") != std::string::npos) ++n;
  return n;
}

TEST(DemoScreen, PlaysByItselfThroughSceneChangesAndEnds) {
  testsupport::TempDir dir;
  DemoRun run(dir.HostPath("mix.raw"), dir.HostPath("demo.log"));
  ASSERT_EQ(run.Wait(), 0) << run.Log();
  const std::string log = run.Log();
  const size_t built = log.find("The title screen is built.");
  ASSERT_NE(built, std::string::npos) << log;
  EXPECT_EQ(log.find("could not"), std::string::npos) << log;
  // The ticking effect comes every two seconds of the demo's clock and the demo ends five seconds
  // of it after its start, however slowly its frames come: two scene changes, each logged at its
  // start and at its end, in order.
  ASSERT_EQ(ChangesBegun(log), 2) << log;
  size_t at = built;
  for (int32_t change = 1; change <= 2; ++change) {
    SCOPED_TRACE(change);
    const size_t begun = log.find(SceneChangeLine(change), at);
    ASSERT_NE(begun, std::string::npos) << log;
    const size_t complete = log.find(CompleteLine(change), begun);
    ASSERT_NE(complete, std::string::npos) << log;
    at = complete;
  }
  EXPECT_NE(log.find("frame rate", at), std::string::npos) << log;
  EXPECT_EQ(log.find("takes over"), std::string::npos) << "nobody played" << log;
}

// ---- on a real X server ------------------------------------------------------------------------

// A saved screen: 24-bit rows from the bottom, each padded to four bytes.
class Bitmap {
 public:
  explicit Bitmap(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (bytes_.size() < 54) return;
    width_ = U32(18);
    height_ = U32(22);
    offset_ = U32(10);
    stride_ = (size_t(width_) * 3 + 3) / 4 * 4;
    if (bytes_.size() != size_t(offset_) + stride_ * height_) width_ = height_ = 0;
  }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  demopictures::Rgba At(uint32_t x, uint32_t y) const {
    const size_t at = offset_ + (height_ - 1 - y) * stride_ + size_t(x) * 3;
    return {uint8_t(bytes_[at + 2]), uint8_t(bytes_[at + 1]), uint8_t(bytes_[at]), 255};
  }

 private:
  uint32_t U32(size_t at) const {
    return uint32_t(uint8_t(bytes_[at])) | uint32_t(uint8_t(bytes_[at + 1])) << 8 |
           uint32_t(uint8_t(bytes_[at + 2])) << 16 | uint32_t(uint8_t(bytes_[at + 3])) << 24;
  }
  std::string bytes_;
  uint32_t width_ = 0, height_ = 0, offset_ = 0;
  size_t stride_ = 0;
};

// The largest difference of one colour channel.
int32_t Distance(demopictures::Rgba a, demopictures::Rgba b) {
  const int32_t d[3] = {std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)};
  return std::max(d[0], std::max(d[1], d[2]));
}

struct Box {
  uint32_t x0, y0, x1, y1;  // x1, y1 outside
};

// How many pixels of `box` differ from the title picture by more than `tolerance`.
int32_t DifferentFromTitle(const Bitmap& shot, Box box, int32_t tolerance) {
  int32_t n = 0;
  for (uint32_t y = box.y0; y < box.y1; ++y) {
    for (uint32_t x = box.x0; x < box.x1; ++x) {
      n += Distance(shot.At(x, y), demopictures::BackgroundPixel(int32_t(x), int32_t(y))) >
           tolerance;
    }
  }
  return n;
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Waits until the log holds `text` `count` times; false when the demo ends first or after two
// minutes (a guard against a hang).
bool WaitForOccurrences(DemoRun& run, const std::string& text, size_t count) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < until) {
    if (Occurrences(run.Log(), text) >= count) return true;
    if (!run.Running()) return Occurrences(run.Log(), text) >= count;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The demo's screenshots (saved in its own folder, beside the game).
std::string ScreenshotFolder() {
  return std::string(PLAYHOST_DEMO_DIR) + "/SaveData/Screenshot";
}

std::set<std::string> Bitmaps(const std::string& folder) {
  std::set<std::string> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".bmp") found.insert(entry.path().string());
  }
  return found;
}

// Presses Alt+S and waits for the new picture in the screenshot folder (a deadline guards against
// a hang only); its path, or empty.
std::string SaveScreen(DemoRun& run) {
  const std::set<std::string> before = Bitmaps(ScreenshotFolder());
  Xdotool("key alt+s");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (run.Running() && std::chrono::steady_clock::now() < until) {
    for (const std::string& path : Bitmaps(ScreenshotFolder())) {
      if (before.count(path) == 0) return path;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::string();
}

// The demo on the X server, its window focused, and the player's first key sent: from then on
// the scene changes only on the button, and a change under way has ended.
class DemoScreenX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!demotest::HaveX11AndXdotool()) GTEST_SKIP() << demotest::kNeedsX11;
    run_ = std::make_unique<DemoRun>(dir_.HostPath("mix.raw"), dir_.HostPath("demo.log"), "x11");
    ASSERT_TRUE(run_->WaitForLog("The demo game listens to the keys."));
    window_ = demotest::FocusDemoWindow(run_->pid());
    ASSERT_FALSE(window_.empty());
    Xdotool("key Right");
    ASSERT_TRUE(run_->WaitForLog("The player takes over: the scene changes on the button."))
        << run_->Log();
  }
  void TearDown() override {
    if (run_ == nullptr) return;
    Xdotool("key Escape");
    EXPECT_EQ(run_->Wait(), 0) << run_->Log();
  }

  // The window's picture saved with Alt+S, read, and its file removed; fails unless a picture of
  // the window's size came.
  void SaveShot(std::unique_ptr<Bitmap>& shot) {
    const std::string path = SaveScreen(*run_);
    ASSERT_FALSE(path.empty()) << run_->Log();
    shot = std::make_unique<Bitmap>(path);
    std::filesystem::remove(path);
    ASSERT_EQ(shot->width(), 1024u);
    ASSERT_EQ(shot->height(), 768u);
  }

  testsupport::TempDir dir_;
  std::unique_ptr<DemoRun> run_;
  std::string window_;
};

TEST_F(DemoScreenX11, AltSSavesTheTitlePictureTheTitleLineAndThePlayer) {
  // The player's sprite (the sheet's star, first at (320, 240)) went right with the fixture's
  // key; now down.
  Xdotool("key Down");
  ASSERT_TRUE(run_->WaitForLog("The player moves to (330, 250).")) << run_->Log();
  std::unique_ptr<Bitmap> saved;
  ASSERT_NO_FATAL_FAILURE(SaveShot(saved));
  const Bitmap& shot = *saved;
  // The title picture where nothing is drawn over it: the hills at the bottom left, and the sky
  // under the title line.
  for (const Box box : {Box{20, 700, 180, 760}, Box{40, 100, 440, 140}}) {
    SCOPED_TRACE(std::to_string(box.x0) + "," + std::to_string(box.y0));
    EXPECT_EQ(DifferentFromTitle(shot, box, 2), 0);
  }
  // The title line's ink (warm white with a black edge) in its box at (40, 40).
  EXPECT_GT(DifferentFromTitle(shot, Box{40, 40, 440, 90}, 40), 300);
  // The star's opaque middle at the player's place, as the sheet draws it (its shade changes with
  // the row, so a sprite left where it was does not match).
  int32_t mismatched = 0;
  for (int32_t y = 54; y < 74; ++y) {
    for (int32_t x = 54; x < 74; ++x) {
      const demopictures::Rgba want =
          demopictures::SpritePixel(3 * demopictures::kSpriteFrameSide + x, y);
      mismatched += Distance(shot.At(uint32_t(330 + x), uint32_t(250 + y)), want) > 2;
    }
  }
  EXPECT_EQ(mismatched, 0);
}

// How many pixels of the star's opaque middle, at (x, y) in the picture, differ from the sheet's.
int32_t StarMismatches(const testsupport::WindowPicture& picture, int32_t x0, int32_t y0) {
  int32_t mismatched = 0;
  for (int32_t y = 54; y < 74; ++y) {
    for (int32_t x = 54; x < 74; ++x) {
      const uint32_t rgb = picture.At(x0 + x, y0 + y);
      const demopictures::Rgba got{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255};
      mismatched +=
          Distance(got, demopictures::SpritePixel(3 * demopictures::kSpriteFrameSide + x, y)) > 2;
    }
  }
  return mismatched;
}

TEST_F(DemoScreenX11, TheWindowShowsTheFramesTheGamePresents) {
  // The window as the X server holds it: a player sees only what the game presents there, never
  // the engine's own capture of its frame.
  const testsupport::WindowPicture before = testsupport::GrabWindow(window_);
  ASSERT_EQ(before.width, 1024);
  ASSERT_EQ(before.height, 768);
  // The player's star goes down twice. The second move is read after the frame that followed the
  // first was built and presented, so the window shows the star at one of the two new places.
  Xdotool("key Down");
  ASSERT_TRUE(run_->WaitForLog("The player moves to (330, 250).")) << run_->Log();
  Xdotool("key Down");
  ASSERT_TRUE(run_->WaitForLog("The player moves to (330, 260).")) << run_->Log();
  const testsupport::WindowPicture after = testsupport::GrabWindow(window_);
  ASSERT_EQ(after.width, 1024);
  ASSERT_EQ(after.height, 768);
  // Both are the game's picture: the title picture's hills where nothing is drawn over them.
  for (const testsupport::WindowPicture* picture : {&before, &after}) {
    int32_t different = 0;
    for (int32_t y = 700; y < 760; ++y) {
      for (int32_t x = 20; x < 180; ++x) {
        const uint32_t rgb = picture->At(x, y);
        different += Distance({uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255},
                              demopictures::BackgroundPixel(x, y)) > 2;
      }
    }
    EXPECT_EQ(different, 0);
  }
  // The first picture has the star where it stood before the keys, the second where they took it.
  for (const int32_t y : {250, 260}) EXPECT_GT(StarMismatches(before, 330, y), 0) << y;
  EXPECT_TRUE(StarMismatches(after, 330, 250) == 0 || StarMismatches(after, 330, 260) == 0);
  EXPECT_NE(before.pixels, after.pixels);
}

TEST_F(DemoScreenX11, AClickOnTheButtonChangesTheSceneAndTheButtonShows) {
  // The button's middle, in the window (the view is the window's size).
  Xdotool("mousemove --window " + window_ + " 910 714");
  // Each click is the next scene change, with the next transition of the turn: four clicks
  // go through all four.
  // The button is pressed until the script has seen the press (its click log line), then let go:
  // the parts engine sees the press and the release in frames of their own.
  const std::string pressed = "Click: the effect sounds.";
  for (int32_t click = 0; click < 4; ++click) {
    const int32_t change = ChangesBegun(run_->Log()) + 1;
    SCOPED_TRACE(change);
    const size_t presses = Occurrences(run_->Log(), pressed);
    Xdotool("mousedown 1");
    ASSERT_TRUE(WaitForOccurrences(*run_, pressed, presses + 1)) << run_->Log();
    Xdotool("mouseup 1");
    ASSERT_TRUE(run_->WaitForLog(SceneChangeLine(change))) << run_->Log();
    ASSERT_TRUE(run_->WaitForLog(CompleteLine(change))) << run_->Log();
  }
  EXPECT_EQ(Occurrences(run_->Log(), "The button is clicked: the scene changes."), 4u)
      << run_->Log();
  std::unique_ptr<Bitmap> saved;
  ASSERT_NO_FATAL_FAILURE(SaveShot(saved));
  const Bitmap& shot = *saved;
  // The button's face covers its 180 x 48 box at (820, 690); the picture shows around it.
  EXPECT_GT(DifferentFromTitle(shot, Box{820, 690, 1000, 738}, 12), 180 * 48 * 3 / 4);
  EXPECT_EQ(DifferentFromTitle(shot, Box{800, 742, 1020, 760}, 2), 0);
}

}  // namespace
