// The game window driven headless: real SDL events are injected and pumped through the window's
// own message pump, with a small main system standing in for the real one.
#include "host/main_window.h"
#include "foundation/ref.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "foundation/engine_text.h"
#include "foundation/filesystem.h"
#include "host/tests/picture_plugin.h"
#include "image/canvas_maker.h"
#include "platform/input_injection.h"
#include "platform/menu.h"
#include "platform/screen_capture.h"
#include "platform/window.h"
#include "tests/support/audio_measure.h"
#include "tests/support/notice_capture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/sound_engine_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_writer.h"
#include "vm/system_calls.h"

namespace {

using namespace platform;
using tarn::CMainWindow;

class FakeOpenWeb : public IOpenWeb {
 public:
  void OpenWeb(const char* address) override { opened.push_back(address); }
  void OpenHtmlFile(const char* path) override { opened.push_back(path); }
  std::vector<std::string> opened;
};

class FakePaths : public IDorvPath {
 public:
  const char* GetGameFolder() override { return gameFolder.c_str(); }
  const char* GetSecondFolder() override { return gameFolder.c_str(); }
  const char* GetSaveRoot() override { return gameFolder.c_str(); }
  std::string gameFolder;
};

class FakeOwner : public tarn::IMainWindowOwner, public IMainSystem {
 public:
  IMainSystem* GetMainSystem() override { return this; }
  void* QueryInterface(const InterfaceID* id) override {
    if (IsEqualInterfaceID(*id, IID_IDorvPath)) return static_cast<IDorvPath*>(&paths);
    if (IsEqualInterfaceID(*id, IID_IOpenWeb)) return static_cast<IOpenWeb*>(&web);
    return nullptr;
  }
  bool IsResetPending() override { return resetPending; }
  void SetResetPending() override { resetPending = true; }
  void ReleaseFinalizers() override { ++finalizerReleases; }
  void SaveSubsystemData() override { ++subsystemSaves; }
  std::string GetGameName() override { return "Demo"; }
  std::string GetVersionString() override { return "1.00"; }
  std::vector<std::string> GetDebugPluginMenuNames() override { return pluginNames; }
  void OpenDebugPlugin(int index) override { openedPlugins.push_back(index); }

  FakePaths paths;
  FakeOpenWeb web;
  bool resetPending = false;
  int finalizerReleases = 0;
  int subsystemSaves = 0;
  std::vector<std::string> pluginNames;
  std::vector<int> openedPlugins;
};

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MSG stale;
    while (PeekMessage(&stale, true)) {
    }
    owner.paths.gameFolder = game.engine() + "\\";
    saveFolder = save.engine() + "\\";
    canvasmaker::CreateCanvasMaker();
    window = std::make_unique<CMainWindow>(&owner);
    ASSERT_TRUE(window->Create(nullptr, 1024, 768, "Demo", saveFolder));
    hwnd = window->GetHWND();
    Drain();
  }
  void TearDown() override {
    window.reset();
    canvasmaker::DestroyCanvasMaker();
    // Destroying the window posts its quit message; the next test starts with an empty queue.
    MSG msg;
    while (PeekMessage(&msg, true)) {
    }
  }

  // Pumps until the queue is empty (each call stops after a key or button message).
  void Drain() {
    for (int i = 0; i < 50 && window->PeekMessages(); ++i) {
      MSG msg;
      if (!PeekMessage(&msg, false)) break;
    }
  }

  testsupport::TempDir game;
  testsupport::TempDir save;
  std::string saveFolder;
  FakeOwner owner;
  std::unique_ptr<CMainWindow> window;
  HWND hwnd = nullptr;
};

TEST_F(MainWindowTest, OpensWithTheViewSizeAsItsClientArea) {
  RECT client;
  ASSERT_TRUE(GetClientRect(hwnd, &client));
  EXPECT_EQ(client.right, 1024);
  EXPECT_EQ(client.bottom, 768);
  EXPECT_EQ(window->ClientWidth(), 1024);
  EXPECT_EQ(window->ClientHeight(), 768);
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_NE(GetMenu(hwnd), nullptr);
}

TEST_F(MainWindowTest, PumpReturnsRightAfterEachKeyOrButtonButNotAfterMoves) {
  // A burst of moves, then a click: the moves are drained, the pump stops after the press.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(InjectMouseMove(hwnd, 10 + i, 20));
  ASSERT_TRUE(InjectMouseButton(hwnd, 1, true, 15, 20));
  ASSERT_TRUE(InjectMouseButton(hwnd, 1, false, 15, 20));
  ASSERT_TRUE(InjectKey(hwnd, 'A', true));
  ASSERT_TRUE(InjectKey(hwnd, 'A', false));

  // Each call hands out exactly one of the four stopping messages; what is left stays queued.
  ASSERT_TRUE(window->PeekMessages());
  EXPECT_EQ(window->CaptureCount(), 1) << "the press was dispatched";
  ASSERT_TRUE(window->PeekMessages());
  EXPECT_EQ(window->CaptureCount(), 0) << "the release was dispatched";
  MSG next;
  ASSERT_TRUE(PeekMessage(&next, false));
  EXPECT_EQ(next.message, WM_KEYDOWN);
  ASSERT_TRUE(window->PeekMessages());
  ASSERT_TRUE(PeekMessage(&next, false));
  EXPECT_EQ(next.message, WM_KEYUP);
  ASSERT_TRUE(window->PeekMessages());
}

TEST_F(MainWindowTest, AfterQuitThePumpAnswersFalseForEver) {
  PostQuitMessage(3);
  EXPECT_FALSE(window->PeekMessages());
  EXPECT_TRUE(window->QuitReceived());
  EXPECT_EQ(window->ExitCode(), 3u);
  // Later input stays in the queue untouched.
  ASSERT_TRUE(InjectKey(hwnd, 'B', true));
  EXPECT_FALSE(window->PeekMessages());
  EXPECT_FALSE(window->PeekMessages());
  EXPECT_FALSE(window->WinMsgFace()->PumpMessages());
}

TEST_F(MainWindowTest, APendingResetStopsThePumpUntilCarriedOut) {
  window->ResetFace()->Reset();
  EXPECT_TRUE(owner.resetPending);
  EXPECT_TRUE(window->ResetFace()->IsResetRequested());
  EXPECT_FALSE(window->PeekMessages());
  owner.resetPending = false;  // the main system restarted the script
  EXPECT_TRUE(window->PeekMessages());
}

TEST_F(MainWindowTest, WheelStepsFollowTheDeltaTable) {
  struct Case {
    std::vector<float> notches;
    int up, down;
  };
  const Case cases[] = {
      {{0.5f, 0.5f}, 1, 0},  // 60 + 60 is one step
      {{-2.0f}, 0, 2},       // -240 is two steps down
      {{1.0f, -1.0f}, 1, 1},
      {{0.5f}, 0, 0},  // half a notch is kept for later
  };
  for (const Case& c : cases) {
    window->MouseWheelFace()->Reset();
    for (float n : c.notches) ASSERT_TRUE(InjectMouseWheel(hwnd, n));
    Drain();
    EXPECT_EQ(window->MouseWheelFace()->GetUpCount(), c.up);
    EXPECT_EQ(window->MouseWheelFace()->GetDownCount(), c.down);
  }
}

TEST_F(MainWindowTest, TwoButtonsHeldKeepTheCaptureUntilBothAreUp) {
  ASSERT_TRUE(InjectMouseButton(hwnd, 1, true, 5, 5));
  ASSERT_TRUE(InjectMouseButton(hwnd, 3, true, 5, 5));
  ASSERT_TRUE(InjectMouseButton(hwnd, 1, false, 5, 5));
  Drain();
  EXPECT_EQ(window->CaptureCount(), 1);
  EXPECT_EQ(GetCapture(), hwnd);
  ASSERT_TRUE(InjectMouseButton(hwnd, 3, false, 5, 5));
  Drain();
  EXPECT_EQ(window->CaptureCount(), 0);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(MainWindowTest, ReleasingShiftLeavesNoStuckCursorKeys) {
  ASSERT_TRUE(InjectKey(hwnd, VK_SHIFT, true));
  ASSERT_TRUE(InjectKey(hwnd, VK_NUMPAD8, true));
  Drain();
  uint8_t state[256];
  ASSERT_TRUE(GetKeyboardState(state));
  state[VK_UP] = 0x80;  // what a shifted keypad 8 leaves behind on some layouts
  ASSERT_TRUE(SetKeyboardState(state));
  ASSERT_TRUE(InjectKey(hwnd, VK_SHIFT, false));
  Drain();
  ASSERT_TRUE(GetKeyboardState(state));
  EXPECT_EQ(state[VK_UP] & 0x80, 0);
  EXPECT_EQ(state[VK_NUMPAD8] & 0x80, 0);
}

TEST_F(MainWindowTest, TypedTextReachesTheInputOnlyWhileAccepting) {
  ASSERT_TRUE(InjectText(hwnd, "ab"));
  Drain();
  EXPECT_EQ(window->InputString().text, "");
  window->InputString().accepting = true;
  ASSERT_TRUE(InjectText(hwnd, "x漢"));
  Drain();
  EXPECT_EQ(window->InputString().text, "x" + ENGINE_TEXT("漢"));
}

// Focus lost to another application silences the sound only without background play: the
// timer's check clears the sound engine's active flag, the next activation sets it again. The
// sound plays on meanwhile, so it comes back where it would have been.
TEST_F(MainWindowTest, FocusLostToAnotherApplicationSilencesSoundWithoutBackgroundPlay) {
  testsupport::SoundEngineRun sound;
  ASSERT_TRUE(sound.started);
  const auto tone = testsupport::SineWav16(44100, 2, 44100, 441);
  ASSERT_TRUE(sound.layer()->PlayInSet(1, tone.data(), int32_t(tone.size()), 0));
  auto level = [&] { return testsupport::Rms(testsupport::StereoChannel(sound.Render(4410), 0)); };
  ASSERT_TRUE(InjectFocus(hwnd, true));
  Drain();
  EXPECT_GT(level(), 1000.0);
  for (bool background : {true, false}) {
    SCOPED_TRACE(background);
    sound.engine()->SetPlayInBackground(background);
    ASSERT_TRUE(InjectFocus(hwnd, false));
    Drain();
    // The window's own timer may have run already; this tick makes sure one has.
    SendMessage(hwnd, WM_TIMER, 1, 0);
    EXPECT_FALSE(sound.engine()->IsWindowActive());
    if (background) {
      EXPECT_GT(level(), 1000.0);
    } else {
      EXPECT_EQ(level(), 0.0);
    }
    ASSERT_TRUE(InjectFocus(hwnd, true));
    Drain();
    EXPECT_TRUE(sound.engine()->IsWindowActive());
    EXPECT_GT(level(), 1000.0);
  }
}

// Every command of the menu bar and of the accelerator table reaches its handler.
TEST_F(MainWindowTest, MenuCommandsReachTheirHandlers) {
  testsupport::NoticeCapture notices;

  // Version box.
  SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(tarn::kCmdVersion, 0), 0);
  // Screenshot: in sink mode the proposed name is used and the result is told. The picture comes
  // from the renderer, which exists once a drawing engine has asked for it.
  common::Ref<IGraphEngine> engine = common::AdoptRef(window->CreateGraphEngine());
  ASSERT_NE(engine, nullptr);
  ASSERT_TRUE(engine->Initialize());
  engine.reset();
  SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(tarn::kCmdScreenshot, 0), 0);
  int bitmaps = 0;
  for (const auto& entry : std::filesystem::directory_iterator(save.host() + "/Screenshot")) {
    bitmaps += entry.path().extension() == ".bmp";
  }
  EXPECT_EQ(bitmaps, 1);
  // Debug plug-ins: only existing entries open.
  owner.pluginNames = {"Log", ""};
  SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(tarn::kCmdFirstDebugPlugin, 0), 0);
  SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(tarn::kCmdFirstDebugPlugin + 1, 0), 0);
  SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(tarn::kCmdFirstDebugPlugin + 5, 0), 0);
  EXPECT_EQ(owner.openedPlugins, std::vector<int>{0});
  // Numbers outside the menu range do nothing.
  SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(40100, 0), 0);
  // Return to title: the question is answered yes by the sink, the reset is asked for.
  SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(tarn::kCmdReturnToTitle, 0), 0);
  EXPECT_TRUE(owner.resetPending);

  const std::vector<std::string>& texts = notices.Notices();
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[0], "Demo\\n\\nVersion 1.00");
  EXPECT_EQ(texts[1].rfind("スクリーンショットを保存しました", 0), 0u) << texts[1];
  EXPECT_EQ(texts[2], "タイトル画面に戻りますか？\\n\\n※セーブされていないデータは失われます");
}

TEST_F(MainWindowTest, TheManualItemIsGreyWithoutTheManualAndOpensItWhenThere) {
  MenuItemInfo info;
  info.mask = MIIM_STATE;
  ASSERT_TRUE(GetMenuItemInfo(window->MainMenu(), tarn::kCmdManual, false, &info));
  EXPECT_EQ(info.state & MFS_GRAYED, MFS_GRAYED);
  SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(tarn::kCmdManual, 0), 0);
  EXPECT_TRUE(owner.web.opened.empty());

  std::filesystem::create_directories(game.host() + "/Manual");
  std::ofstream(game.host() + "/Manual/index.html") << "<html></html>";
  SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(tarn::kCmdManual, 0), 0);
  ASSERT_EQ(owner.web.opened.size(), 1u);
  EXPECT_EQ(owner.web.opened[0], game.engine() + "\\Manual\\index.html");
}

TEST_F(MainWindowTest, AcceleratorsToggleFullScreenAndAskForTheTitle) {
  // Alt+Enter and F11 through the pump's accelerator table.
  ASSERT_TRUE(InjectKey(hwnd, VK_MENU, true));
  ASSERT_TRUE(InjectKey(hwnd, VK_RETURN, true));
  ASSERT_TRUE(InjectKey(hwnd, VK_RETURN, false));
  ASSERT_TRUE(InjectKey(hwnd, VK_MENU, false));
  Drain();
  EXPECT_TRUE(window->IsFullScreen());
  EXPECT_TRUE(window->Setting().fullScreenAtStart);
  ASSERT_TRUE(InjectKey(hwnd, VK_F11, true));
  ASSERT_TRUE(InjectKey(hwnd, VK_F11, false));
  Drain();
  EXPECT_FALSE(window->IsFullScreen());
  EXPECT_FALSE(window->Setting().fullScreenAtStart);

  testsupport::NoticeCapture notices;
  ASSERT_TRUE(InjectKey(hwnd, VK_MENU, true));
  ASSERT_TRUE(InjectKey(hwnd, 'R', true));
  ASSERT_TRUE(InjectKey(hwnd, 'R', false));
  ASSERT_TRUE(InjectKey(hwnd, VK_MENU, false));
  Drain();
  EXPECT_TRUE(owner.resetPending);
  ASSERT_EQ(notices.Notices().size(), 1u);
}

TEST_F(MainWindowTest, FullScreenInAndOutKeepsTheWindowConsistent) {
  EXPECT_TRUE(window->EnterFullScreen());
  EXPECT_TRUE(window->EnterFullScreen()) << "a second enter is a no-op";
  EXPECT_TRUE(IsFullScreen(hwnd));
  EXPECT_TRUE(window->FullScreenFace()->IsFullScreen());
  EXPECT_EQ(window->ClientWidth(), GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(window->ClientHeight(), GetSystemMetrics(SM_CYSCREEN));
  EXPECT_TRUE(window->FullScreenFace()->LeaveFullScreen());
  EXPECT_FALSE(IsFullScreen(hwnd));
  EXPECT_EQ(window->ClientWidth(), 1024);
  EXPECT_EQ(window->ClientHeight(), 768);
}

TEST_F(MainWindowTest, CloseAsksAndTheAnswerDecides) {
  {
    testsupport::ScopedEnv no("PLAYHOST_NOTICE_ANSWER", "no");
    testsupport::NoticeCapture notices;
    ASSERT_TRUE(InjectCloseRequest(hwnd));
    Drain();
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0],
              "ゲームを終了しますか？\\n\\n※セーブされていないデータは失われます");
    EXPECT_TRUE(window->IsAlive());
    EXPECT_TRUE(IsWindow(hwnd));
  }
  testsupport::NoticeCapture notices;
  ASSERT_TRUE(InjectCloseRequest(hwnd));
  for (int i = 0; i < 20 && window->PeekMessages(); ++i) {
  }
  EXPECT_TRUE(window->QuitReceived());
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(owner.finalizerReleases, 1);
  EXPECT_EQ(owner.subsystemSaves, 1);
  // The settings were saved into the save folder, which did not exist before.
  const std::string file = save.host() + "/WindowSetting.sav";
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(std::filesystem::file_size(file), 50u);
}

TEST_F(MainWindowTest, WithoutTheQuitQuestionTheWindowClosesAtOnce) {
  window->Setting().confirmQuit = false;
  testsupport::NoticeCapture notices;
  SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(tarn::kCmdQuit, 0), 0);
  for (int i = 0; i < 20 && window->PeekMessages(); ++i) {
  }
  EXPECT_TRUE(window->QuitReceived());
  EXPECT_TRUE(notices.Notices().empty());
  EXPECT_FALSE(window->WinMsgFace()->PumpMessages());
}

TEST_F(MainWindowTest, CursorFacesAnswerFalseWithoutTheInputEnginesCursor) {
  uint32_t value = 7;
  EXPECT_FALSE(window->MouseCursorConfigFace()->SetConfig(0, 1));
  EXPECT_FALSE(window->MouseCursorConfigFace()->GetConfig(0, &value));
  EXPECT_EQ(value, 7u);
  window->HideMouseCursorFace()->SetHiddenByGame(true);
  EXPECT_FALSE(window->HideMouseCursorFace()->IsHiddenByGame());
}

TEST_F(MainWindowTest, TheWindowSettingFileIsReadAndRemovedAtCreation) {
  window.reset();
  tarn::CWindowSetting setting;
  setting.confirmQuit = false;
  setting.presentMode = 1;
  std::filesystem::create_directories(save.host());
  ASSERT_TRUE(setting.Save(saveFolder));
  window = std::make_unique<CMainWindow>(&owner);
  ASSERT_TRUE(window->Create(nullptr, 1024, 768, "Demo", saveFolder));
  EXPECT_FALSE(window->Setting().confirmQuit);
  EXPECT_EQ(window->Setting().presentMode, 1u);
  EXPECT_FALSE(std::filesystem::exists(save.host() + "/WindowSetting.sav"));
}

// On a real X server (the CTest entry host_window_x11 runs this under Xvfb): the window appears,
// a picture is presented in it, and what the screen shows of the window is that picture.
TEST_F(MainWindowTest, X11ScreenShowsThePresentedPicture) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!std::getenv("DISPLAY") || !driver || std::string(driver) != "x11") {
    GTEST_SKIP() << "needs an X server (run through xvfb-run with SDL_VIDEODRIVER=x11)";
  }
  // Four quadrants of distinct colours with a gradient inside, so that a flip, a shift or a
  // scale shows.
  auto picture = common::AdoptRef(new testsupport::Picture(1024, 768));
  for (int32_t y = 0; y < 768; ++y) {
    for (int32_t x = 0; x < 1024; ++x) {
      uint8_t* p = picture->GetPixelAddress(x, y);
      p[0] = uint8_t(x < 512 ? 200 : 40);
      p[1] = uint8_t(y < 384 ? 180 : 60);
      p[2] = uint8_t((x / 8 + y / 8) % 200);
      p[3] = 255;
    }
  }
  common::Ref<IGraphEngine> engine = common::AdoptRef(window->CreateGraphEngine());
  ASSERT_NE(engine, nullptr);
  ASSERT_TRUE(engine->Initialize());
  auto plugin = common::AdoptRef(new testsupport::PicturePlugin(engine.get(), picture.get()));
  ASSERT_TRUE(engine->AddPlugin(plugin.get()));
  ASSERT_TRUE(window->Present());

  std::vector<uint8_t> screen;
  int32_t width = 0, height = 0;
  ASSERT_TRUE(CaptureWindowFromScreen(hwnd, screen, &width, &height));
  ASSERT_EQ(width, 1024);
  ASSERT_EQ(height, 768);
  int wrong = 0;
  for (int32_t y = 0; y < 768; y += 7) {
    for (int32_t x = 0; x < 1024; x += 5) {
      const uint8_t* want = picture->GetPixelAddress(x, y);
      const uint8_t* got = &screen[(size_t(y) * 1024 + size_t(x)) * 4];
      wrong += want[0] != got[0] || want[1] != got[1] || want[2] != got[2];
    }
  }
  EXPECT_EQ(wrong, 0);

  engine->RemovePlugin(plugin.get());
}

// ---- sizing ---------------------------------------------------------------------------------

TEST(KeepAspectWhileSizing, EachEdgeAndCornerKeepsTheViewRatio) {
  tarn::SizingMetrics m;
  m.frameX = 4;
  m.frameY = 4;
  m.caption = 20;
  m.menu = 0;
  m.maxTrackX = 5000;
  m.maxTrackY = 5000;
  m.virtualLeft = -10000;
  m.virtualTop = -10000;
  const int extraX = 8, extraY = 28;
  // Start from a 4:3 client of 800 x 600 at (100, 100); each case drags one edge.
  struct Case {
    uint32_t edge;
    RECT dragged;  // outer rectangle proposed by the drag
    RECT expected;
  };
  const RECT start{100, 100, 100 + 800 + extraX, 100 + 600 + extraY};
  const Case cases[] = {
      // right edge to client width 1000: the bottom follows (750)
      {WMSZ_RIGHT,
       {100, 100, 100 + 1000 + extraX, start.bottom},
       {100, 100, 100 + 1000 + extraX, 100 + 750 + extraY}},
      // left edge out to client width 1000: the bottom follows
      {WMSZ_LEFT,
       {-100, 100, start.right, start.bottom},
       {-100, 100, start.right, 100 + 750 + extraY}},
      // bottom edge to client height 900: the right edge follows (1200)
      {WMSZ_BOTTOM,
       {100, 100, start.right, 100 + 900 + extraY},
       {100, 100, 100 + 1200 + extraX, 100 + 900 + extraY}},
      // top edge up to client height 450: the right edge follows (600)
      {WMSZ_TOP,
       {100, 250, start.right, start.bottom},
       {100, 250, 100 + 600 + extraX, start.bottom}},
      // bottom-right corner, wider than tall: the height follows the width
      {WMSZ_BOTTOMRIGHT,
       {100, 100, 100 + 1200 + extraX, 100 + 700 + extraY},
       {100, 100, 100 + 1200 + extraX, 100 + 900 + extraY}},
      // bottom-right corner, taller than wide: the width follows the height
      {WMSZ_BOTTOMRIGHT,
       {100, 100, 100 + 820 + extraX, 100 + 900 + extraY},
       {100, 100, 100 + 1200 + extraX, 100 + 900 + extraY}},
      // top-left corner, wider: the height follows and the top edge moves
      {WMSZ_TOPLEFT,
       {0, 100, start.right, start.bottom},
       {0, start.bottom - (675 + extraY), start.right, start.bottom}},
      // top-right corner, taller: the width follows and the right edge moves
      {WMSZ_TOPRIGHT,
       {100, 0, 100 + 800 + extraX, start.bottom},
       {100, 0, 100 + 933 + extraX, start.bottom}},
      // bottom-left corner, taller: the width follows and the left edge moves
      {WMSZ_BOTTOMLEFT,
       {100, 100, start.right, 100 + 900 + extraY},
       {start.right - (1200 + extraX), 100, start.right, 100 + 900 + extraY}},
  };
  for (const Case& c : cases) {
    RECT rect = c.dragged;
    tarn::KeepAspectWhileSizing(c.edge, rect, 1024, 768, false, m);
    EXPECT_EQ(rect, c.expected) << "edge " << c.edge << ": got " << rect.left << "," << rect.top
                                << "," << rect.right << "," << rect.bottom;
  }
}

TEST(KeepAspectWhileSizing, LimitsAndTheVirtualScreen) {
  tarn::SizingMetrics m;
  m.maxTrackX = 1600;
  m.maxTrackY = 900;
  // Dragging the bottom past the largest height: the height is limited, the width follows it.
  RECT rect{0, 0, 1200, 1200};
  tarn::KeepAspectWhileSizing(WMSZ_BOTTOM, rect, 1024, 768, false, m);
  EXPECT_EQ(rect, (RECT{0, 0, 1200, 900}));
  // A rectangle above and left of the virtual screen is moved into it first.
  RECT moved{-50, -30, 750, 570};
  tarn::KeepAspectWhileSizing(WMSZ_RIGHT, moved, 4, 3, false, m);
  EXPECT_EQ(moved.left, 0);
  EXPECT_EQ(moved.top, 0);
  EXPECT_EQ(moved.right, 800);
  EXPECT_EQ(moved.bottom, 600);
  // With a free view size nothing but the screen rule applies.
  RECT free{10, 10, 500, 100};
  tarn::KeepAspectWhileSizing(WMSZ_RIGHT, free, 4, 3, true, m);
  EXPECT_EQ(free, (RECT{10, 10, 500, 100}));
}

}  // namespace
