// The screen effects and quakes: what PixelBlender is handed (seen by the recording double in its
// place), what the real component leaves on the screen under the fake clock, the alpha-map masks
// read through the test-only Qwirl, and the quakes under a set seed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "components/common/component_random.h"
#include "legacy/classicstage/screen_effects.h"
#include "legacy/classicstage/sprite_manager.h"
#include "legacy/classicstage/tests/qwirl_stub.h"
#include "legacy/classicstage/tests/recording_blender.h"
#include "legacy/classicstage/tests/stage_fixture.h"
#include "platform/shared_library.h"
#include "tests/support/notice_capture.h"
#include "tests/support/temp_dir.h"

namespace classicstagetest {
namespace {

using recordingblender::BlenderState;
using recordingblender::EffectCall;

constexpr int32_t kWidth = 64, kHeight = 48;
const Bgr kRed{0, 0, 255}, kBlack{0, 0, 0}, kGreen{0, 255, 0};

class EffectTest : public StageTest {
 protected:
  // The PixelBlender of the build or the recording double, Qwirl, a 64 x 48 screen, Init; the
  // current folder is a folder of the test's own.
  void Start(bool recording) {
    blender_.emplace("PixelBlender", recording ? std::string(PLAYHOST_COMPONENT_DIR) + "/recording"
                                               : std::string(PLAYHOST_COMPONENT_DIR));
    ASSERT_TRUE(blender_->loaded());
    ASSERT_TRUE(qwirl_.module() != nullptr);
    ASSERT_EQ(chdir(folder_.host().c_str()), 0);
    AttachScreen(kWidth, kHeight);
    Init(&host_);
  }
  void TearDown() override {
    StageTest::TearDown();
    EXPECT_EQ(chdir(saved_.c_str()), 0);
  }

  BlenderState& Recorder() {
    auto state = reinterpret_cast<recordingblender::StateFunction>(
        platform::FindExport(blender_->module(), recordingblender::kStateExport));
    EXPECT_NE(state, nullptr);
    return *state();
  }
  // Runs effect (0: the alpha-map effect over mask 3) through the recording component, which
  // answers a skip or draws its last frame as told; then the recording hooks are let go.
  void RunRecorded(int32_t effect, bool skipped, bool lastFrame) {
    BlenderState& r = Recorder();
    r.result = skipped ? 1 : 0;
    r.finalFrame = lastFrame;
    if (effect == 0) {
      DrawEffectAlphaMap(3, 10, 1);
    } else {
      DrawEffect(effect, 10, 1);
    }
    host_.onPump = nullptr;
    r.inspect = nullptr;
    r.result = 0;
    r.finalFrame = false;
  }
  qwirlstub::StubState& Qwirl() {
    auto state = reinterpret_cast<qwirlstub::StateFunction>(
        platform::FindExport(qwirl_.module(), qwirlstub::kStateExport));
    EXPECT_NE(state, nullptr);
    return *state();
  }

  // A red 8 x 8 sprite shown at (10, 10), then moved to (40, 20): what changed is bounded by
  // (10, 10, 38, 18).
  void MovedSprite() {
    CG_Create(1, 8, 8, 255, 0, 0, 255);
    ASSERT_EQ(CreateSprite(1, 1, 0, 0, 0), 1);
    SetPos(1, 10, 10);
    Draw();
    ASSERT_EQ(PixelAt(host_.screen, 12, 12), kRed);
    SetPos(1, 40, 20);
  }
  // The screen shows the sprite at (40, 20) only.
  void ExpectNewScene() {
    EXPECT_EQ(PixelAt(host_.screen, 12, 12), kBlack);
    EXPECT_EQ(PixelAt(host_.screen, 42, 22), kRed);
    EXPECT_EQ(PixelAt(host_.screen, 47, 27), kRed);
    EXPECT_EQ(PixelAt(host_.screen, 48, 28), kBlack);
  }
  // The effect file with one mask, entry 3: opaque in its left half only.
  void WriteMasks() {
    const std::vector<uint8_t> mask = QntPicture(
        kWidth, kHeight, [](int32_t, int32_t) { return Bgr{0, 0, 0}; },
        [](int32_t x, int32_t) { return uint8_t(x < kWidth / 2 ? 255 : 0); });
    const std::vector<uint8_t> file = qwirlstub::ArchiveFile({{3, mask}});
    folder_.WriteFile("ClassicStageEFAM.RLD", std::string(file.begin(), file.end()));
  }
  HostScreen::Area LastShown() const {
    return host_.screen->shown.empty() ? HostScreen::Area{-1, -1, -1, -1} : host_.screen->shown.back();
  }

  testsupport::LoadedComponent qwirl_{"Qwirl"};
  std::optional<testsupport::LoadedComponent> blender_;
  testsupport::TempDir folder_;
  std::string saved_ = std::filesystem::current_path().string();
};

// What a source is at the two places that changed: the old scene (red at 12, 12), the new one (red
// at 42, 22), or none.
enum class Source { None, Old, New };

Source SourceOf(ISurface* s) {
  if (s == nullptr) return Source::None;
  const bool oldRed = PixelAt(s, 12, 12) == kRed, newRed = PixelAt(s, 42, 22) == kRed;
  if (oldRed && !newRed) return Source::Old;
  if (newRed && !oldRed) return Source::New;
  ADD_FAILURE() << "a source that is neither scene";
  return Source::None;
}

TEST_F(EffectTest, BothBindingsHandTheHostsPumpClockAndSkipTest) {
  Start(true);
  BlenderState& r = Recorder();
  EXPECT_EQ(r.log, (std::vector<std::string>{"pump", "skip", "timer", "pump", "skip", "timer"}));
  ASSERT_NE(r.pump, nullptr);
  ASSERT_NE(r.timer, nullptr);
  const int32_t pumps = host_.pumps;
  EXPECT_TRUE(r.pump->Pump());
  EXPECT_EQ(host_.pumps, pumps + 1);
  EXPECT_EQ(r.timer->GetTime(), host_.now);
  host_.pumpsLeft = 0;
  EXPECT_FALSE(r.pump->Pump());

  // The first binding's skip test follows SetEffectSkippable; the keys of group 0 skip.
  GetPixelBlender().SetEffectSkippable(false);
  host_.pressedKeys = {13};
  EXPECT_FALSE(r.skip->IsSkipRequested());
  GetPixelBlender().SetEffectSkippable(true);
  EXPECT_TRUE(r.skip->IsSkipRequested());
  r.skip->Reset();
  EXPECT_FALSE(r.skip->IsSkipRequested());
  host_.messageSkip = true;
  EXPECT_TRUE(r.skip->IsSkipRequested());
}

TEST_F(EffectTest, EachKindHandsItsSourcesRectangleAndDuration) {
  struct Case {
    int32_t effect;
    Source s1, s2;
    bool whole;
  };
  const Case cases[] = {
      {1, Source::Old, Source::New, false}, {2, Source::New, Source::None, true},
      {3, Source::None, Source::New, true}, {4, Source::New, Source::None, true},
      {5, Source::None, Source::New, true}, {6, Source::Old, Source::New, true},
      {7, Source::None, Source::New, false}, {8, Source::None, Source::New, false},
      {9, Source::None, Source::New, false}, {10, Source::None, Source::New, true},
      {11, Source::Old, Source::New, true}, {12, Source::Old, Source::New, false},
      {13, Source::Old, Source::New, false}, {14, Source::Old, Source::New, true},
      {29, Source::Old, Source::New, true}, {30, Source::None, Source::New, true},
      {31, Source::Old, Source::New, true},
  };
  Start(true);
  BlenderState& r = Recorder();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effect);
    MovedSprite();
    r.effects.clear();
    Source s1 = Source::None, s2 = Source::None;
    r.inspect = [&](const EffectCall& call) {
      s1 = SourceOf(call.s1);
      s2 = SourceOf(call.s2);
      // The destination is the screen, still showing the old scene.
      EXPECT_EQ(PixelAt(call.d, 12, 12), kRed);
    };
    DrawEffect(c.effect, 25, 1);
    ASSERT_EQ(r.effects.size(), 1u);
    const EffectCall& call = r.effects[0];
    EXPECT_EQ(call.type, c.effect);
    EXPECT_EQ(s1, c.s1);
    EXPECT_EQ(s2, c.s2);
    const HostScreen::Area box = c.whole ? HostScreen::Area{0, 0, kWidth, kHeight}
                                         : HostScreen::Area{10, 10, 38, 18};
    EXPECT_EQ((HostScreen::Area{call.dx, call.dy, call.w, call.h}), box);
    EXPECT_EQ(call.s1x, box.x);
    EXPECT_EQ(call.s2y, box.y);
    EXPECT_EQ(call.duration, 250u);
    // The double draws nothing; the repaint afterwards shows the new scene, whole.
    ExpectNewScene();
    EXPECT_EQ(LastShown(), (HostScreen::Area{0, 0, kWidth, kHeight}));
    Delete(1);
    Draw();
  }
  r.inspect = nullptr;
}

TEST_F(EffectTest, NumbersOutsideTheTableShowTheErrorAndRepaintPlainly) {
  Start(true);
  BlenderState& r = Recorder();
  for (const int32_t effect : {0, 32, -1}) {
    SCOPED_TRACE(effect);
    MovedSprite();
    r.effects.clear();
    testsupport::NoticeCapture notices;
    DrawEffect(effect, 10, 1);
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(testsupport::DecodeNoticeText(notices.Notices()[0])
                  .find("画面エフェクト番号エラー\n" + std::to_string(effect)),
              std::string::npos);
    EXPECT_TRUE(r.effects.empty());
    ExpectNewScene();
    EXPECT_EQ(LastShown(), (HostScreen::Area{0, 0, kWidth, kHeight}));
    Delete(1);
    Draw();
  }
}

TEST_F(EffectTest, NothingChangedOrSkipHeldPlaysNoEffect) {
  Start(true);
  BlenderState& r = Recorder();
  // Nothing changed: no effect, then the whole screen repainted.
  MovedSprite();
  Draw();
  host_.screen->shown.clear();
  DrawEffect(1, 10, 1);
  EXPECT_TRUE(r.effects.empty());
  EXPECT_EQ(host_.screen->shown, (std::vector<HostScreen::Area>{{0, 0, kWidth, kHeight}}));
  // The skip key held, or message skip on: the change is only drawn, its box shown.
  for (const bool keyHeld : {true, false}) {
    SCOPED_TRACE(keyHeld);
    SetPos(1, keyHeld ? 10 : 40, keyHeld ? 10 : 20);
    host_.heldKeys = keyHeld ? std::set<int32_t>{17} : std::set<int32_t>{};
    host_.messageSkip = !keyHeld;
    host_.screen->shown.clear();
    DrawEffect(1, 10, 1);
    DrawEffectAlphaMap(1, 10, 1);
    EXPECT_TRUE(r.effects.empty());
    EXPECT_EQ(host_.screen->shown, (std::vector<HostScreen::Area>{{10, 10, 38, 18}}));
    EXPECT_EQ(PixelAt(host_.screen, keyHeld ? 12 : 42, keyHeld ? 12 : 22), kRed);
  }
}

TEST_F(EffectTest, TheComponentLeavesTheNewSceneAfterACrossFadeOrASkip) {
  Start(false);
  // A cross-fade of 200 ms under a clock that steps 20 ms a pump.
  MovedSprite();
  const int32_t before = host_.pumps;
  bool halfway = false;
  host_.onPump = [&](TestHost& h) {
    // Some frame on the way shows neither scene fully at (12, 12).
    const Bgr p = PixelAt(h.screen, 12, 12);
    halfway = halfway || (p.r != 0 && p.r != 255);
  };
  DrawEffect(1, 20, 1);
  host_.onPump = nullptr;
  EXPECT_TRUE(halfway);
  EXPECT_GE(host_.pumps - before, 10);
  EXPECT_LE(host_.pumps - before, 14);
  ExpectNewScene();

  // A key pressed on the way ends a long effect at once; the whole screen is repainted.
  SetPos(1, 10, 10);
  const int32_t start = host_.pumps;
  host_.onPump = [&](TestHost& h) {
    if (h.pumps == start + 3) h.pressedKeys.insert(32);
  };
  DrawEffect(1, 100000, 1);
  host_.onPump = nullptr;
  EXPECT_LT(host_.pumps - start, 10);
  EXPECT_EQ(PixelAt(host_.screen, 12, 12), kRed);
  EXPECT_EQ(PixelAt(host_.screen, 42, 22), kBlack);
  EXPECT_EQ(LastShown(), (HostScreen::Area{0, 0, kWidth, kHeight}));

  // Not skippable: the same press changes nothing, the effect runs its time.
  SetPos(1, 40, 20);
  const int32_t unskipped = host_.pumps;
  host_.onPump = [&](TestHost& h) {
    if (h.pumps == unskipped + 3) h.pressedKeys.insert(32);
  };
  DrawEffect(1, 20, 0);
  host_.onPump = nullptr;
  EXPECT_GE(host_.pumps - unskipped, 10);
  ExpectNewScene();
}

TEST_F(EffectTest, TheHostSayingStopEndsTheEffectWithoutARepaint) {
  Start(false);
  MovedSprite();
  host_.screen->shown.clear();
  host_.pumpsLeft = 4;
  DrawEffect(1, 100000, 1);
  EXPECT_LT(host_.pumps, 20);
  // Frames were shown, the last not of the whole screen: no repaint followed.
  ASSERT_FALSE(host_.screen->shown.empty());
  EXPECT_NE(LastShown(), (HostScreen::Area{0, 0, kWidth, kHeight}));
}


TEST_F(EffectTest, TheAlphaMapEffectReadsItsMaskOrWipesOpaque) {
  struct Case {
    const char* name;
    bool writeFile;
    int32_t entry;
    uint8_t leftAlpha, rightAlpha;
    std::vector<std::string> qwirlLog;
  };
  const Case cases[] = {
      {"mask 3", true, 3, 255, 0,
       {"create", "open ClassicStageEFAM.RLD ok", "entry 3", "release entry 3", "release archive"}},
      {"no entry 4", true, 4, 255, 255,
       {"create", "open ClassicStageEFAM.RLD ok", "entry 4", "release archive"}},
      {"no file", false, 3, 255, 255, {"create", "open ClassicStageEFAM.RLD failed", "release archive"}},
  };
  Start(true);
  BlenderState& r = Recorder();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.writeFile) {
      WriteMasks();
    } else {
      std::filesystem::remove(folder_.HostPath("ClassicStageEFAM.RLD"));
    }
    Qwirl().log.clear();
    MovedSprite();
    r.effects.clear();
    uint8_t left = 1, right = 1;
    Source s1 = Source::None, s2 = Source::None;
    r.inspect = [&](const EffectCall& call) {
      s1 = SourceOf(call.s1);
      s2 = SourceOf(call.s2);
      ASSERT_TRUE(call.s2->HasAlphaPlane());
      left = AlphaAt(call.s2, 12, 12);
      right = AlphaAt(call.s2, 42, 22);
    };
    DrawEffectAlphaMap(c.entry, 30, 1);
    ASSERT_EQ(r.effects.size(), 1u);
    const EffectCall& call = r.effects[0];
    EXPECT_EQ(call.type, 18);
    EXPECT_EQ((HostScreen::Area{call.dx, call.dy, call.w, call.h}),
              (HostScreen::Area{10, 10, 38, 18}));
    EXPECT_EQ(call.duration, 300u);
    EXPECT_EQ(s1, Source::Old);
    EXPECT_EQ(s2, Source::New);
    EXPECT_EQ(left, c.leftAlpha);
    EXPECT_EQ(right, c.rightAlpha);
    EXPECT_EQ(Qwirl().log, c.qwirlLog);
    EXPECT_EQ(Qwirl().live, 0);
    ExpectNewScene();
    Delete(1);
    Draw();
  }
  r.inspect = nullptr;
}

TEST_F(EffectTest, TheComponentsMaskedWipeEndsOnTheNewScene) {
  Start(false);
  WriteMasks();
  MovedSprite();
  DrawEffectAlphaMap(3, 20, 1);
  ExpectNewScene();
  SetPos(1, 10, 10);
  DrawEffectAlphaMap(9, 20, 1);
  EXPECT_EQ(PixelAt(host_.screen, 12, 12), kRed);
  EXPECT_EQ(PixelAt(host_.screen, 42, 22), kBlack);
}

TEST_F(EffectTest, TheScreenQuakeSetsItsParametersAndRestoresTheScreen) {
  struct Case {
    int32_t mode, value1, value2;
    std::vector<std::string> params;
  };
  const Case cases[] = {{0, 8, 6, {"mode 0", "ampX 8", "ampY 6"}},
                        {1, 9, 2, {"mode 1", "radius 9", "turns 2"}},
                        {5, 9, 2, {"mode 5"}}};
  Start(true);
  BlenderState& r = Recorder();
  MovedSprite();
  Draw();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    r.log.clear();
    r.effects.clear();
    bool blackS1 = false, screenS2 = false;
    r.inspect = [&](const EffectCall& call) {
      blackS1 = PixelAt(call.s1, 42, 22) == kBlack && PixelAt(call.s1, 0, 0) == kBlack;
      screenS2 = PixelAt(call.s2, 42, 22) == kRed && PixelAt(call.s2, 12, 12) == kBlack;
    };
    QuakeScreen(c.mode, c.value1, c.value2, 40, 0);
    std::vector<std::string> expected = {"skip"};
    expected.insert(expected.end(), c.params.begin(), c.params.end());
    expected.push_back("effect 27");
    EXPECT_EQ(r.log, expected);
    ASSERT_EQ(r.effects.size(), 1u);
    EXPECT_EQ((HostScreen::Area{r.effects[0].dx, r.effects[0].dy, r.effects[0].w, r.effects[0].h}),
              (HostScreen::Area{0, 0, kWidth, kHeight}));
    EXPECT_EQ(r.effects[0].duration, 400u);
    EXPECT_TRUE(blackS1);
    EXPECT_TRUE(screenS2);
  }
  r.inspect = nullptr;
  // A skipped quake repaints the whole screen.
  r.result = 1;
  host_.screen->shown.clear();
  QuakeScreen(0, 4, 4, 40, 1);
  EXPECT_EQ(host_.screen->shown, (std::vector<HostScreen::Area>{{0, 0, kWidth, kHeight}}));
}

TEST_F(EffectTest, TheComponentsScreenQuakeLeavesTheScreenAsItWas) {
  Start(false);
  MovedSprite();
  Draw();
  std::vector<uint8_t> before;
  for (int32_t y = 0; y < kHeight; ++y) {
    const uint8_t* p = host_.screen->GetPixelAddress(0, y);
    before.insert(before.end(), p, p + kWidth * 3);
  }
  bool shaken = false;
  host_.onPump = [&](TestHost& h) { shaken = shaken || PixelAt(h.screen, 42, 22) != kRed; };
  QuakeScreen(0, 16, 16, 30, 0);
  host_.onPump = nullptr;
  EXPECT_TRUE(shaken);
  std::vector<uint8_t> after;
  for (int32_t y = 0; y < kHeight; ++y) {
    const uint8_t* p = host_.screen->GetPixelAddress(0, y);
    after.insert(after.end(), p, p + kWidth * 3);
  }
  EXPECT_EQ(after, before);
}

TEST_F(EffectTest, TheSpriteQuakeShakesTheListedSpritesAndPutsEveryOneBack) {
  Start(true);
  CG_Create(1, 4, 4, 255, 0, 0, 255);
  for (int32_t n : {1, 2, 3}) {
    ASSERT_EQ(CreateSprite(n, 1, 0, 0, 0), 1);
    SetPos(n, 10 * n, 10 * n);
  }
  Draw();
  QuakeSpriteAdd(1);
  QuakeSpriteAdd(3);
  QuakeSpriteAdd(3);
  EXPECT_EQ(GetQuakeList().Entries().size(), 2u);
  CSpriteManager& manager = GetSpriteManager();
  struct Seen {
    bool moved1 = false, moved2 = false, moved3 = false;
    bool sameOffset = true;
  };
  auto watch = [&](Seen& seen) {
    host_.onPump = [&](TestHost&) {
      const auto& s = manager.Sprites();
      const int32_t d1x = s.at(1)->x - 10, d1y = s.at(1)->y - 10;
      const int32_t d3x = s.at(3)->x - 30, d3y = s.at(3)->y - 30;
      seen.moved1 = seen.moved1 || d1x != 0 || d1y != 0;
      seen.moved2 = seen.moved2 || s.at(2)->x != 20 || s.at(2)->y != 20;
      seen.moved3 = seen.moved3 || d3x != 0 || d3y != 0;
      seen.sameOffset = seen.sameOffset && d1x == d3x && d1y == d3y;
    };
  };
  auto expectHome = [&] {
    for (int32_t n : {1, 2, 3}) {
      EXPECT_EQ(manager.Sprites().at(n)->x, 10 * n) << n;
      EXPECT_EQ(manager.Sprites().at(n)->y, 10 * n) << n;
    }
    EXPECT_EQ(PixelAt(host_.screen, 11, 11), kRed);
    EXPECT_EQ(PixelAt(host_.screen, 31, 31), kRed);
  };
  // Amplitude 0 on a fresh list: nothing moves.
  Seen still;
  watch(still);
  QuakeSprite(0, 0, 12, 30, 0);
  EXPECT_FALSE(still.moved1 || still.moved2 || still.moved3);
  expectHome();
  // Mode 0 under a set seed: one offset for every listed sprite; the unlisted stays.
  componentcommon::SeedRand(7);
  Seen mode0;
  watch(mode0);
  QuakeSprite(0, 12, 12, 30, 0);
  EXPECT_TRUE(mode0.moved1);
  EXPECT_TRUE(mode0.moved3);
  EXPECT_FALSE(mode0.moved2);
  EXPECT_TRUE(mode0.sameOffset);
  expectHome();
  // Mode 1: an offset of each sprite's own.
  Seen mode1;
  watch(mode1);
  QuakeSprite(1, 12, 12, 30, 0);
  EXPECT_TRUE(mode1.moved1);
  EXPECT_FALSE(mode1.sameOffset);
  expectHome();
  // A press ends a skippable quake early; the sprites are back all the same.
  const int32_t start = host_.pumps;
  host_.onPump = [&](TestHost& h) {
    if (h.pumps == start + 2) h.pressedKeys.insert(32);
  };
  QuakeSprite(0, 12, 12, 100000, 1);
  EXPECT_LT(host_.pumps - start, 10);
  expectHome();
  host_.onPump = nullptr;
  // After the reset the list is empty: nothing moves.
  QuakeSpriteReset();
  EXPECT_TRUE(GetQuakeList().Entries().empty());
}

TEST_F(EffectTest, QuakeOffsetsFollowTheGenerator) {
  Start(true);
  QuakeSpriteAdd(2);
  QuakeSpriteAdd(5);
  struct Case {
    int32_t mode, ampX, ampY;
    uint32_t elapsed, duration;
  };
  const Case cases[] = {{0, 10, 6, 0, 100}, {0, 10, 6, 50, 100}, {1, 7, 9, 25, 100},
                        {1, 1, 1, 0, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode * 1000 + c.ampX);
    componentcommon::SeedRand(99);
    componentcommon::CRandom expect(99);
    QuakeOffsets(c.ampX, c.ampY, c.elapsed, c.duration, c.mode);
    const float f = 1.0f - float(c.elapsed) / float(c.duration);
    auto next = [&] {
      const int32_t rx = expect.Next() % c.ampX, ry = expect.Next() % c.ampY;
      return std::pair<int32_t, int32_t>(int32_t(f * float(rx - c.ampX / 2)),
                                         int32_t(f * float(ry - c.ampY / 2)));
    };
    const auto first = next();
    const auto second = c.mode == 0 ? first : next();
    auto& e = GetQuakeList().Entries();
    EXPECT_EQ(std::make_pair(e[2].dx, e[2].dy), first);
    EXPECT_EQ(std::make_pair(e[5].dx, e[5].dy), second);
  }
  // Nothing is drawn, and the offsets keep their values, for a duration or amplitude of 0.
  GetQuakeList().Entries()[2] = {3, 4};
  componentcommon::SeedRand(5);
  QuakeOffsets(0, 5, 0, 100, 0);
  QuakeOffsets(5, 5, 0, 0, 0);
  EXPECT_EQ(GetQuakeList().Entries()[2].dx, 3);
  EXPECT_EQ(componentcommon::Rand(), componentcommon::CRandom(5).Next());
}

// The main surface's rows as bytes, and a surface's of the same size.
std::vector<uint8_t> Bytes(ISurface* s) {
  std::vector<uint8_t> bytes;
  for (int32_t y = 0; y < s->GetHeight(); ++y) {
    const uint8_t* row = s->GetPixelAddress(0, y);
    bytes.insert(bytes.end(), row, row + size_t(s->GetWidth()) * 3);
  }
  return bytes;
}
std::vector<uint8_t> Bytes(HostScreen* s) {
  std::vector<uint8_t> bytes;
  for (int32_t y = 0; y < s->GetHeight(); ++y) {
    const uint8_t* row = s->GetPixelAddress(0, y);
    bytes.insert(bytes.end(), row, row + size_t(s->GetWidth()) * 3);
  }
  return bytes;
}

TEST(EffectCoverage, RectanglesCoverAnAreaOnlyWithoutAGap) {
  using classicstage::CoversArea;
  using classicstage::Rect;
  struct Case {
    const char* name;
    std::vector<Rect> rects;
    Rect area;
    bool covered;
  };
  const Case cases[] = {
      {"none", {}, {0, 0, 64, 48}, false},
      {"an empty area", {}, {0, 0, 0, 0}, true},
      {"the area itself", {{0, 0, 64, 48}}, {0, 0, 64, 48}, true},
      {"larger than the area", {{-5, -5, 100, 100}}, {10, 10, 20, 20}, true},
      {"two halves side by side", {{0, 0, 32, 48}, {32, 0, 32, 48}}, {0, 0, 64, 48}, true},
      {"two halves stacked", {{0, 24, 64, 24}, {0, 0, 64, 24}}, {0, 0, 64, 48}, true},
      {"a column missing", {{0, 0, 31, 48}, {32, 0, 32, 48}}, {0, 0, 64, 48}, false},
      {"a row missing", {{0, 0, 64, 23}, {0, 24, 64, 24}}, {0, 0, 64, 48}, false},
      {"the last pixel missing", {{0, 0, 64, 47}, {0, 47, 63, 1}}, {0, 0, 64, 48}, false},
      {"overlapping, in any order", {{20, 0, 44, 30}, {0, 10, 40, 38}, {0, 0, 30, 20},
                                     {30, 25, 34, 23}}, {0, 0, 64, 48}, true},
      {"a hole in the middle", {{0, 0, 64, 20}, {0, 28, 64, 20}, {0, 20, 30, 8}, {34, 20, 30, 8}},
       {0, 0, 64, 48}, false},
      {"a box within a partly covered screen", {{10, 10, 38, 18}}, {10, 10, 38, 18}, true},
      {"empty rectangles add nothing", {{0, 0, 0, 0}, {0, 0, 64, 0}}, {0, 0, 64, 48}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CoversArea(c.rects, c.area), c.covered) << c.name;
  }
}

// A scene over the whole screen: a wallpaper CG, a half-transparent full-screen sprite over two
// small ones. Showing or hiding sprite 1 spoils the whole screen.
class WholeScreenEffectTest : public EffectTest {
 protected:
  void Scene() {
    CG_Create(10, kWidth, kHeight, 30, 90, 150, 255);
    SetWallPaper(10);
    CG_Create(1, kWidth, kHeight, 200, 120, 40, 255);
    CG_Create(2, 8, 8, 255, 0, 0, 255);
    CG_Create(3, 20, 10, 0, 255, 60, 128);
    ASSERT_EQ(CreateSprite(2, 2, 0, 0, 0), 1);
    ASSERT_EQ(CreateSprite(3, 3, 0, 0, 0), 1);
    ASSERT_EQ(CreateSprite(5, 1, 0, 0, 0), 1);
    SetPos(2, 5, 5);
    SetPos(3, 30, 20);
    SetBlendRate(5, 1, 100);
    SetShow(5, 1, 0);
    Draw();
  }
  // The bytes a plain repaint of the whole screen gives now.
  std::vector<uint8_t> Repainted() {
    classicstage::GetSpriteManager().RepaintAll();
    return Bytes(host_.screen);
  }
};

TEST_F(WholeScreenEffectTest, TheEffectEndsOnTheBytesAPlainRepaintDraws) {
  // The double ends an effect that answers "finished" on S2, as the component does; it draws
  // nothing for one that answers a skip, and nothing for a star effect that could not set up
  // (which answers "finished" all the same).
  enum Ending { kFinished, kSkipped, kNotSetUp };
  struct Case {
    const char* name;
    int32_t effect;  // 0: the alpha-map effect
    int32_t highlighted;
    bool changedOnTheWay;
    Ending ending;
  };
  const Case cases[] = {
      {"cross-fade of the box", 1, 0, false, kFinished},
      {"new scene as S1 only", 2, 0, false, kFinished},
      {"new scene as S2 only", 3, 0, false, kFinished},
      {"whole-screen kind 3", 6, 0, false, kFinished},
      {"alpha-map wipe", 0, 0, false, kFinished},
      {"under a highlight", 1, 2, false, kFinished},
      {"a sprite moved during it", 1, 0, true, kFinished},
      {"alpha-map, moved during it", 0, 0, true, kFinished},
      {"cross-fade skipped", 1, 0, false, kSkipped},
      {"alpha-map wipe skipped", 0, 0, false, kSkipped},
      {"star that drew nothing", 14, 0, false, kNotSetUp},
      {"star that ran", 15, 0, false, kFinished},
  };
  Start(true);
  BlenderState& r = Recorder();
  WriteMasks();
  Scene();
  bool shown = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    classicstage::GetSpriteManager().SetHighlight(c.highlighted);
    const std::vector<uint8_t> oldScene = Bytes(host_.screen);
    shown = !shown;
    SetShow(5, 1, shown ? 1 : 0);
    std::vector<uint8_t> s1, s2;
    r.effects.clear();
    r.inspect = [&](const EffectCall& call) {
      if (call.s1 != nullptr) s1 = Bytes(call.s1);
      if (call.s2 != nullptr) s2 = Bytes(call.s2);
    };
    // Once the effect has been handed its pictures, sprite 2 moves.
    host_.onPump = [&](TestHost&) {
      if (c.changedOnTheWay && !r.effects.empty()) SetPos(2, 50, 35);
    };
    host_.screen->shown.clear();
    RunRecorded(c.effect, c.ending == kSkipped, c.ending == kFinished);
    ASSERT_EQ(r.effects.size(), 1u);
    EXPECT_EQ(LastShown(), (HostScreen::Area{0, 0, kWidth, kHeight}));
    const std::vector<uint8_t> after = Bytes(host_.screen);
    if (c.changedOnTheWay) {
      // Sprite 2 has left (5, 5) for (50, 35): only the background shows where it was.
      EXPECT_EQ(PixelAt(host_.screen, 7, 7), PixelAt(host_.screen, 60, 7));
      EXPECT_NE(PixelAt(host_.screen, 52, 37), PixelAt(host_.screen, 60, 7));
    }
    // However the effect ended, the screen shows what a plain repaint draws.
    EXPECT_EQ(after, Repainted());
    if (!c.changedOnTheWay) {
      // The new scene handed over is the one the screen ends on; the old one the screen before.
      const int32_t kind = c.effect == 0 ? 3 : classicstage::EffectKindOf(c.effect).kind;
      EXPECT_EQ(kind == 2 ? s1 : s2, after);
      if (kind == 3) {
        ASSERT_EQ(s1.size(), oldScene.size());
        // The box of a cross-fade is the whole screen here as well.
        EXPECT_EQ(s1, oldScene);
      }
    }
    SetPos(2, 5, 5);
    Draw();
  }
  classicstage::GetSpriteManager().SetHighlight(0);
}

TEST_F(WholeScreenEffectTest, ThePicturesAreKeptForTheNextEffectUnlessSomethingHoldsThem) {
  Start(true);
  BlenderState& r = Recorder();
  Scene();
  std::vector<ISurface*> seen;
  ISurface* held = nullptr;
  std::vector<uint8_t> heldBytes;
  bool hold = false;
  r.inspect = [&](const EffectCall& call) {
    seen.push_back(call.s2);
    if (hold) {
      held = call.s2;
      held->AddRef();
      heldBytes = Bytes(held);
    }
  };
  auto effect = [&](bool shown) {
    SetShow(5, 1, shown ? 1 : 0);
    DrawEffect(1, 10, 1);
  };
  effect(true);
  effect(false);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_LE(classicstage::GetEffectPictures().KeptCount(), 3u);
  // A picture the effect still holds afterwards is its own: the next effect gets another.
  hold = true;
  effect(true);
  hold = false;
  effect(false);
  ASSERT_EQ(seen.size(), 4u);
  ASSERT_NE(held, nullptr);
  EXPECT_NE(seen[3], held);
  // The held picture still shows the scene of the third effect.
  EXPECT_EQ(Bytes(held), heldBytes);
  EXPECT_EQ(held->Release(), 0);
  r.inspect = nullptr;
  // Quakes and the alpha-map effect take pictures of other forms; no more than three are kept.
  QuakeScreen(0, 4, 4, 10, 1);
  DrawEffectAlphaMap(3, 10, 1);
  EXPECT_LE(classicstage::GetEffectPictures().KeptCount(), 3u);
}

// Where one surface of the scene already holds the new scene over the effect's area (an opaque
// full-screen sprite at (0, 0), or the wallpaper alone) the effect reads that surface; anywhere
// else it reads the drawn picture. Either way it is handed exactly the bytes a repaint draws, and
// the screen ends on them however the effect ends.
TEST_F(EffectTest, TheNewSceneHandedOverIsTheRepaintsBytes) {
  enum Change { kShowFull, kHideFull, kShowBelow };
  enum Ending { kFinished, kSkipped, kNotSetUp };
  enum OnTheWay { kNothing, kHideFullOnTheWay, kDeleteFullAndItsCG };
  struct Case {
    const char* name;
    int32_t effect;
    Change change;
    bool sceneSurface;  // the scene's own surface handed over (it has an alpha plane, as CGs do)
    bool smallWallpaper = false, dent = false, spriteAbove = false, offset = false;
    int32_t rate = 255;
    bool highlight = false;
    Ending ending = kFinished;
    OnTheWay onTheWay = kNothing;
  };
  const Case cases[] = {
      {"an opaque full-screen sprite shown", 6, kShowFull, true},
      {"the wallpaper alone", 6, kHideFull, true},
      {"new scene as S1", 2, kShowFull, true},
      {"a box under the opaque sprite", 1, kShowBelow, true},
      {"skipped", 6, kShowFull, true, false, false, false, false, 255, false, kSkipped},
      {"a star that drew nothing", 14, kShowFull, true, false, false, false, false, 255, false,
       kNotSetUp},
      {"hidden on the way", 6, kShowFull, true, false, false, false, false, 255, false, kFinished,
       kHideFullOnTheWay},
      {"deleted with its CG on the way", 6, kShowFull, true, false, false, false, false, 255,
       false, kFinished, kDeleteFullAndItsCG},
      {"one alpha of 254", 6, kShowFull, false, false, true},
      {"a sprite above it", 6, kShowFull, false, false, false, true},
      {"placed one pixel right", 1, kShowFull, false, false, false, false, true},
      {"drawn at a rate", 6, kShowFull, false, false, false, false, false, 100},
      {"under a highlight", 6, kShowFull, false, false, false, false, false, 255, true},
      {"a wallpaper smaller than the screen", 6, kHideFull, false, true},
      {"the masked wipe reads S2's alpha", classicstage::kMaskedWipeEffect, kShowFull, false},
  };
  Start(true);
  BlenderState& r = Recorder();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Wallpaper, sprite 2 (hidden) below the full-screen sprite 5, sprite 7 above it when asked.
    CG_Create(10, c.smallWallpaper ? 16 : kWidth, c.smallWallpaper ? 16 : kHeight, 30, 90, 150,
              255);
    SetWallPaper(10);
    CG_Create(1, kWidth, kHeight, 200, 120, 40, 255);
    {
      // Its top-left pixel stands out, so a picture read from another place shows.
      ISurface* cg = classicstage::QueryCG(1, nullptr);
      ASSERT_NE(cg, nullptr);
      std::memcpy(cg->GetPixelAddress(0, 0), "\x01\x02\x03", 3);
      if (c.dent) *cg->GetAlphaAddress(33, 17) = 254;
      cg->Release();
    }
    CG_Create(2, 8, 8, 255, 0, 0, 255);
    ASSERT_EQ(CreateSprite(2, 2, 0, 0, 0), 1);
    SetPos(2, 5, 5);
    SetShow(2, 1, 0);
    ASSERT_EQ(CreateSprite(5, 1, 0, 0, 0), 1);
    if (c.offset) SetPos(5, 1, 0);
    SetBlendRate(5, 1, c.rate);
    if (c.spriteAbove) {
      CG_Create(3, 20, 10, 0, 255, 60, 255);
      ASSERT_EQ(CreateSprite(7, 3, 0, 0, 0), 1);
      SetPos(7, 30, 20);
    }
    SetShow(5, 1, c.change == kShowFull ? 0 : 1);
    classicstage::GetSpriteManager().SetHighlight(c.highlight ? 2 : 0);
    Draw();
    const std::vector<uint8_t> oldScene = Bytes(host_.screen);
    if (c.change == kShowBelow) {
      SetShow(2, 1, 1);
    } else {
      SetShow(5, 1, c.change == kShowFull ? 1 : 0);
    }
    // The new scene as a plain repaint draws it, onto a picture of the screen's size.
    std::vector<uint8_t> newScene;
    {
      ISurface* picture = classicstage::MakeSurface(kWidth, kHeight, 24, true, false);
      ASSERT_NE(picture, nullptr);
      classicstage::GetSpriteManager().RepaintRect(picture, {0, 0, kWidth, kHeight});
      newScene = Bytes(picture);
      picture->Release();
    }
    std::vector<uint8_t> handed, s1;
    bool alphaPlane = false;
    EffectCall seen{};
    r.effects.clear();
    r.inspect = [&](const EffectCall& call) {
      seen = call;
      ISurface* picture = classicstage::EffectKindOf(call.type).kind == 2 ? call.s1 : call.s2;
      ASSERT_NE(picture, nullptr);
      handed = Bytes(picture);
      alphaPlane = picture->HasAlphaPlane();
      if (classicstage::EffectKindOf(call.type).kind == 3) s1 = Bytes(call.s1);
    };
    host_.onPump = [&](TestHost&) {
      if (r.effects.empty()) return;
      if (c.onTheWay == kHideFullOnTheWay) SetShow(5, 1, 0);
      if (c.onTheWay == kDeleteFullAndItsCG && classicstage::GetSpriteManager().HasSprite(5)) {
        Delete(5);
        CG_Reset(1);
      }
    };
    RunRecorded(c.effect, c.ending == kSkipped, c.ending == kFinished);
    ASSERT_EQ(r.effects.size(), 1u);
    EXPECT_EQ(alphaPlane, c.sceneSurface);
    // Over the effect's area the picture holds the new scene, and the copy of the old picture
    // the old one.
    for (int32_t y = seen.dy; y < seen.dy + seen.h; ++y) {
      const size_t at = (size_t(y) * kWidth + size_t(seen.dx)) * 3, bytes = size_t(seen.w) * 3;
      ASSERT_TRUE(std::equal(handed.begin() + at, handed.begin() + at + bytes,
                             newScene.begin() + at))
          << "row " << y;
      if (!s1.empty()) {
        ASSERT_TRUE(std::equal(s1.begin() + at, s1.begin() + at + bytes, oldScene.begin() + at))
            << "row " << y;
      }
    }
    // The screen ends on what a plain repaint draws now.
    EXPECT_EQ(LastShown(), (HostScreen::Area{0, 0, kWidth, kHeight}));
    const std::vector<uint8_t> after = Bytes(host_.screen);
    classicstage::GetSpriteManager().RepaintAll();
    EXPECT_EQ(after, Bytes(host_.screen));
    classicstage::GetSpriteManager().SetHighlight(0);
    for (const int32_t n : {2, 5, 7}) {
      if (classicstage::GetSpriteManager().HasSprite(n)) Delete(n);
    }
    SetWallPaper(0);
    for (const int32_t n : {1, 2, 10}) CG_Reset(n);
    if (c.spriteAbove) CG_Reset(3);
    Draw();
  }
}

// The component's cross-fade between a full-screen opaque picture and the wallpaper, each of
// which is the whole new scene in turn: it passes through mixed frames and ends on the repaint's
// bytes, also when a key ends it early.
TEST_F(EffectTest, TheComponentFadesBetweenWholeScreenPicturesOntoTheRepaintsBytes) {
  Start(false);
  CG_Create(10, kWidth, kHeight, 30, 90, 150, 255);
  SetWallPaper(10);
  CG_Create(1, kWidth, kHeight, 200, 120, 40, 255);
  ASSERT_EQ(CreateSprite(5, 1, 0, 0, 0), 1);
  SetShow(5, 1, 0);
  Draw();
  for (const bool skipped : {false, true}) {
    for (const bool shown : {true, false}) {
      SCOPED_TRACE(std::string(skipped ? "skipped, " : "") + (shown ? "shown" : "hidden"));
      SetShow(5, 1, shown ? 1 : 0);
      bool mixed = false;
      const int32_t start = host_.pumps;
      host_.onPump = [&](TestHost& h) {
        const Bgr p = PixelAt(h.screen, 20, 20);
        mixed = mixed || (p.r != 200 && p.r != 30);
        if (skipped && h.pumps == start + 4) h.pressedKeys.insert(32);
      };
      DrawEffect(1, skipped ? 100 : 20, 1);
      EXPECT_LT(host_.pumps - start, skipped ? 20 : 14);
      host_.onPump = nullptr;
      EXPECT_TRUE(mixed);
      EXPECT_EQ(PixelAt(host_.screen, 20, 20), shown ? (Bgr{40, 120, 200}) : (Bgr{150, 90, 30}));
      const std::vector<uint8_t> after = Bytes(host_.screen);
      classicstage::GetSpriteManager().RepaintAll();
      EXPECT_EQ(after, Bytes(host_.screen));
    }
  }
}

TEST_F(EffectTest, WithoutPixelBlenderTheEffectsCutToTheNewScene) {
  AttachScreen(kWidth, kHeight);
  Init(&host_);
  MovedSprite();
  DrawEffect(1, 10, 1);
  ExpectNewScene();
  SetPos(1, 10, 10);
  DrawEffectAlphaMap(1, 10, 1);
  EXPECT_EQ(PixelAt(host_.screen, 12, 12), kRed);
  QuakeScreen(0, 4, 4, 10, 1);
  QuakeSprite(0, 4, 4, 10, 1);
  EXPECT_EQ(PixelAt(host_.screen, 12, 12), kRed);
}

}  // namespace
}  // namespace classicstagetest
