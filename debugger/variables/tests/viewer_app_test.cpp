// The variable viewer plug-in over a described heap: opening, the pause and resume pair, the
// type-name toggle, font sizes and their menu checks, the placement kept (or not, while
// minimised), the status timer, the page check's message and ShowVariable.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "debugger/framework/tests/framework_test_support.h"
#include "debugger/variables/search_dialog_wnd.h"
#include "debugger/variables/viewer_app.h"
#include "foundation/engine_text.h"
#include "platform/input_injection.h"
#include "platform/menu.h"
#include "platform/tool_window.h"
#include "platform/settings_store.h"
#include "platform/window.h"
#include "tests/support/debugv_writer.h"
#include "tests/support/scoped_env.h"
#include "tests/support/fake_vm_heap.h"
#include "tests/support/notice_capture.h"
#include "tests/support/temp_dir.h"

namespace xvvariable {
namespace {

namespace settings = platform::settings;

// main (page 5) called Point@Run on object page 2 (page 6, the running call), whose local
// "other" holds struct page 7.
constexpr const char* kAppHeap = R"(
global gInt 10
global gPt 13
struct 0 Point
member 0 a 10
member 0 b 10
function 0 main
var 0 count 10
function 1 Point@Run
var 1 n 10
var 1 other 13
page 0 global : 7 2
page 2 struct struct=0 : 1 3
page 5 local fn=0 : 4
page 6 local fn=1 obj=2 : 5 7
page 7 struct struct=0 : 0 0
pages 8
funcstack -1 5 6
)";

class CountingHeap : public testsupport::FakeVMHeap {
 public:
  void Break() override { ++breaks; }
  void Continue() override { ++continues; }
  int breaks = 0, continues = 0;
};

// One viewer with its own settings store and group file; the heap attached when asked.
struct ViewerRun {
  testsupport::TempDir dir;
  testsupport::ScopedEnv config{"XDG_CONFIG_HOME", dir.host()};
  frameworktest::TestClock clock;
  CountingHeap heap;
  CApp* app = new CApp();

  explicit ViewerRun(bool attach = true) {
    std::string error;
    EXPECT_TRUE(heap.Parse(kAppHeap, error)) << error;
    testsupport::GroupFileDesc desc;
    desc.entries.push_back({"gInt", "a.plx", {}});
    desc.entries.push_back({"gPt", "a.plx", {}});
    const std::vector<uint8_t> bytes = testsupport::WriteGroupFile(desc);
    dir.WriteFile("code.DebugV", std::string(bytes.begin(), bytes.end()));
    app->SetGroupFileName(dir.engine() + "\\code.DebugV");
    if (attach) {
      app->Document().Attach(&heap, &heap, &heap);
      app->Document().AttachWriter(&heap);
    }
  }
  ~ViewerRun() {
    app->Close();
    EXPECT_EQ(app->Release(), 0);
    frameworktest::DrainQueue();
  }
  ViewerRun(const ViewerRun&) = delete;
  ViewerRun& operator=(const ViewerRun&) = delete;

  bool Checked(uint32_t id) {
    platform::MenuItemInfo info;
    info.mask = platform::MIIM_STATE;
    EXPECT_TRUE(platform::GetMenuItemInfo(platform::GetMenu(app->GetHWND()), id, false, &info));
    return (info.state & platform::MFS_CHECKED) != 0;
  }
  void Command(uint32_t id) {
    platform::SendMessage(app->GetHWND(), platform::WM_COMMAND, platform::MAKEWPARAM(id, 0), 0);
  }
  // A click at the middle of the toolbar button of a command.
  void ClickButton(int32_t command) {
    const auto& model = app->ToolBar().Model();
    for (size_t i = 0; i < model.Buttons().size(); ++i) {
      if (model.Buttons()[i].command != command) continue;
      const int32_t px = model.ButtonLeft(i) + model.ButtonWidth(i) / 2;
      platform::SendMessage(app->GetHWND(), platform::WM_LBUTTONUP, 0,
                            platform::MAKELPARAM(px, xvanalysis::CToolBarModel::kHeight / 2));
      return;
    }
    ADD_FAILURE() << "no button " << command;
  }
};

TEST(VariableViewerApp, OpenTwiceMenuAndPlugInFace) {
  ViewerRun run;
  EXPECT_EQ(std::string(run.app->GetMenuName(0)), "\x95\xCF\x90\x94(&V)");  // code page 932
  EXPECT_EQ(run.app->QueryInterface(nullptr), nullptr);
  // The plug-in's count: the creator's reference, one more held and given back.
  EXPECT_EQ(run.app->AddRef(), 2);
  EXPECT_EQ(run.app->Release(), 1);
  ASSERT_TRUE(run.app->OpenViewer());
  const HWND first = run.app->GetHWND();
  ASSERT_NE(first, nullptr);
  // Open on an open viewer only activates it: the same window and child windows.
  const HWND globals = run.app->Globals().GetHWND();
  ASSERT_TRUE(run.app->OpenViewer());
  EXPECT_EQ(run.app->GetHWND(), first);
  EXPECT_EQ(run.app->Globals().GetHWND(), globals);
  // The tabs in order, the page list in front.
  EXPECT_EQ(run.app->Tabs().Pages().size(), 4u);
  EXPECT_EQ(run.app->Tabs().Model().selected, 0);
  // The four pop-ups of menu 301 and the default font check.
  EXPECT_EQ(platform::GetMenuItemCount(platform::GetMenu(first)), 4);
  EXPECT_TRUE(run.Checked(CApp::kFontMediumCommand));
  EXPECT_FALSE(run.Checked(CApp::kFontLargeCommand));
  // Closing from the menu destroys the window; Open builds a new one.
  run.Command(CApp::kCloseCommand);
  EXPECT_EQ(run.app->GetHWND(), nullptr);
  EXPECT_FALSE(platform::IsWindow(first));
  EXPECT_FALSE(platform::IsWindow(globals));
  ASSERT_TRUE(run.app->OpenViewer());
  EXPECT_TRUE(platform::IsWindow(run.app->GetHWND()));
}

TEST(VariableViewerApp, OpenFailsWithoutItsGroupFile) {
  ViewerRun run;
  run.app->SetGroupFileName(run.dir.engine() + "\\missing.DebugV");
  EXPECT_FALSE(run.app->OpenViewer());
  EXPECT_EQ(run.app->GetHWND(), nullptr);
}

TEST(VariableViewerApp, PauseAndResumeFollowTheVM) {
  ViewerRun run;
  ASSERT_TRUE(run.app->OpenViewer());
  CToolBar& bar = run.app->ToolBar();
  EXPECT_FALSE(bar.IsButtonEnabled(CApp::kResumeCommand));
  EXPECT_TRUE(bar.IsButtonEnabled(CApp::kPauseCommand));
  EXPECT_TRUE(bar.IsButtonEnabled(CApp::kTypeNamesCommand));
  struct Step {
    const char* what;
    int32_t button;
    int breaks, continues;
    bool resumeEnabled, pauseEnabled;
  };
  const Step steps[] = {
      {"resume while running is disabled", CApp::kResumeCommand, 0, 0, false, true},
      {"pause", CApp::kPauseCommand, 1, 0, true, false},
      {"pause again is disabled", CApp::kPauseCommand, 1, 0, true, false},
      {"resume", CApp::kResumeCommand, 1, 1, false, true},
      {"pause once more", CApp::kPauseCommand, 2, 1, true, false},
  };
  for (const Step& s : steps) {
    run.ClickButton(s.button);
    EXPECT_EQ(run.heap.breaks, s.breaks) << s.what;
    EXPECT_EQ(run.heap.continues, s.continues) << s.what;
    EXPECT_EQ(bar.IsButtonEnabled(CApp::kResumeCommand), s.resumeEnabled) << s.what;
    EXPECT_EQ(bar.IsButtonEnabled(CApp::kPauseCommand), s.pauseEnabled) << s.what;
  }
  // The menu items stay enabled whatever the buttons show: resume from the menu works now too.
  run.Command(CApp::kResumeCommand);
  EXPECT_EQ(run.heap.continues, 2);
}

TEST(VariableViewerApp, NoWindowWithoutTheVM) {
  // Initialize failed (not in debug mode) or was never called: the document has no views.
  ViewerRun run{false};
  EXPECT_FALSE(run.app->OpenViewer());
  EXPECT_EQ(run.app->GetHWND(), nullptr);
}

TEST(VariableViewerApp, TypeNameToggleBringsTheGlobalsUp) {
  ViewerRun run;
  ASSERT_TRUE(run.app->OpenViewer());
  run.app->Tabs().SelectTab(3);
  ASSERT_TRUE(run.app->Globals().showTypeNames);
  run.ClickButton(CApp::kTypeNamesCommand);
  EXPECT_EQ(run.app->Tabs().Model().selected, 1);
  EXPECT_FALSE(run.app->Globals().showTypeNames);
  run.app->Tabs().SelectTab(0);
  run.Command(CApp::kTypeNamesCommand);
  EXPECT_EQ(run.app->Tabs().Model().selected, 1);
  EXPECT_TRUE(run.app->Globals().showTypeNames);
}

TEST(VariableViewerApp, FontSizesAndTheirChecks) {
  struct FontCase {
    std::optional<uint32_t> stored;
    int32_t used;
    uint32_t checked;
  };
  const FontCase cases[] = {
      {std::nullopt, 16, CApp::kFontMediumCommand},
      {12, 12, CApp::kFontSmallCommand},
      {16, 16, CApp::kFontMediumCommand},
      {20, 20, CApp::kFontLargeCommand},
      {14, 14, CApp::kFontMediumCommand},  // used, the check stays on the middle size
      {1, 1, CApp::kFontMediumCommand},
      {72, 72, CApp::kFontMediumCommand},
      {0, 16, CApp::kFontMediumCommand},  // out of range: the default
      {73, 16, CApp::kFontMediumCommand},
      {0xFFFFFFFFu, 16, CApp::kFontMediumCommand},  // -1
      {0x80000000u, 16, CApp::kFontMediumCommand},
  };
  for (const FontCase& c : cases) {
    const std::string what = c.stored ? std::to_string(*c.stored) : "missing";
    ViewerRun run;
    if (c.stored) settings::WriteDword(settings::Root::CurrentUser, CApp::kFontKey, "FontSize", *c.stored);
    ASSERT_TRUE(run.app->OpenViewer()) << what;
    EXPECT_EQ(run.app->FontSize(), c.used) << what;
    EXPECT_EQ(run.app->Globals().RowHeight(), c.used) << what;
    EXPECT_EQ(run.app->PageView().RowHeight(), c.used) << what;
    for (uint32_t id : {CApp::kFontLargeCommand, CApp::kFontMediumCommand, CApp::kFontSmallCommand})
      EXPECT_EQ(run.Checked(id), id == c.checked) << what << " item " << id;
    // Written at creation as it is used.
    EXPECT_EQ(settings::ReadDword(settings::Root::CurrentUser, CApp::kFontKey, "FontSize"),
              uint32_t(c.used))
        << what;
  }
  // From the menu: size, check and store follow.
  ViewerRun run;
  ASSERT_TRUE(run.app->OpenViewer());
  const std::pair<uint32_t, int32_t> picks[] = {{CApp::kFontLargeCommand, 20},
                                                {CApp::kFontSmallCommand, 12},
                                                {CApp::kFontMediumCommand, 16}};
  for (const auto& [id, size] : picks) {
    run.Command(id);
    EXPECT_EQ(run.app->FunctionStack().RowHeight(), size);
    EXPECT_TRUE(run.Checked(id)) << id;
    EXPECT_EQ(settings::ReadDword(settings::Root::CurrentUser, CApp::kFontKey, "FontSize"),
              uint32_t(size));
  }
}

uint32_t Stored(const char* name) {
  return settings::ReadDword(settings::Root::CurrentUser, CApp::kPlacementKey, name).value_or(0xDEAD);
}

TEST(VariableViewerApp, PlacementKeptUnlessMinimised) {
  ViewerRun run;
  ASSERT_TRUE(run.app->OpenViewer());
  platform::SetWindowPos(run.app->GetHWND(), nullptr, 40, 30, 700, 500, 0);
  platform::RECT outer, client;
  ASSERT_TRUE(platform::GetWindowRect(run.app->GetHWND(), &outer));
  ASSERT_TRUE(platform::GetClientRect(run.app->GetHWND(), &client));
  run.Command(CApp::kCloseCommand);
  EXPECT_EQ(Stored("WindowX"), uint32_t(outer.left));
  EXPECT_EQ(Stored("WindowY"), uint32_t(outer.top));
  EXPECT_EQ(Stored("WindowWidth"), uint32_t(client.right));
  EXPECT_EQ(Stored("WindowHeight"), uint32_t(client.bottom));

  // Opened again at the stored client size; closed while minimised, the placement stays.
  ASSERT_TRUE(run.app->OpenViewer());
  ASSERT_TRUE(platform::GetClientRect(run.app->GetHWND(), &client));
  EXPECT_EQ(client.right, int32_t(Stored("WindowWidth")));
  EXPECT_EQ(client.bottom, int32_t(Stored("WindowHeight")));
  platform::SetWindowPos(run.app->GetHWND(), nullptr, 90, 80, 300, 200, 0);
  platform::ShowWindow(run.app->GetHWND(), platform::SW_MINIMIZE);
  ASSERT_TRUE(platform::IsIconic(run.app->GetHWND()));
  run.app->Close();
  EXPECT_EQ(run.app->GetHWND(), nullptr);
  EXPECT_EQ(Stored("WindowX"), uint32_t(outer.left));
  EXPECT_EQ(Stored("WindowWidth"), uint32_t(client.right));
}

TEST(VariableViewerApp, StoredPlacementOffOrLargerThanTheScreenIsFitted) {
  const int32_t screenW = platform::GetSystemMetrics(platform::SM_CXSCREEN);
  const int32_t screenH = platform::GetSystemMetrics(platform::SM_CYSCREEN);
  ASSERT_GT(screenW, 0);
  struct Placement {
    uint32_t x, y, width, height;
  };
  const Placement cases[] = {
      {uint32_t(-5000), uint32_t(-5000), 400, 300},  // off the top left
      {100000, 100000, 400, 300},                    // off the bottom right
      {0, 0, 100000, 100000},                        // larger than the screen
      {0, 0, 0xFFFFFFFFu, 0},                        // nonsense sizes
  };
  for (const Placement& c : cases) {
    ViewerRun run;
    const auto root = settings::Root::CurrentUser;
    settings::WriteDword(root, CApp::kPlacementKey, "WindowX", c.x);
    settings::WriteDword(root, CApp::kPlacementKey, "WindowY", c.y);
    settings::WriteDword(root, CApp::kPlacementKey, "WindowWidth", c.width);
    settings::WriteDword(root, CApp::kPlacementKey, "WindowHeight", c.height);
    ASSERT_TRUE(run.app->OpenViewer()) << c.x;
    platform::RECT outer;
    ASSERT_TRUE(platform::GetWindowRect(run.app->GetHWND(), &outer));
    EXPECT_GE(outer.left, 0) << c.x;
    EXPECT_GE(outer.top, 0) << c.x;
    EXPECT_LE(outer.right, screenW) << c.x;
    EXPECT_LE(outer.bottom, screenH) << c.x;
    EXPECT_GT(outer.right - outer.left, 0) << c.x;
    EXPECT_GT(outer.bottom - outer.top, 0) << c.x;
  }
}

TEST(VariableViewerApp, StatusTimerAndPageCheckMessage) {
  ViewerRun run;
  ASSERT_TRUE(run.app->OpenViewer());
  frameworktest::DrainQueue();
  EXPECT_EQ(run.app->StatusBar().statusWindow.GetText(), "");
  run.clock.Advance(CApp::kStatusTimerMs - 1);
  frameworktest::DrainQueue();
  EXPECT_EQ(run.app->StatusBar().statusWindow.GetText(), "");
  run.clock.Advance(1);
  frameworktest::DrainQueue();
  const std::string status = run.app->StatusBar().statusWindow.GetText();
  EXPECT_NE(status.find("Run"), std::string::npos) << status;  // the running Point@Run

  // The page check of a heap whose counts agree.
  testsupport::NoticeCapture notices;
  run.Command(CApp::kPageCheckCommand);
  const std::vector<std::string>& texts = notices.Notices();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("エラーは見つかりませんでした"), std::string::npos) << texts[0];
}

TEST(VariableViewerApp, PageCheckReportsAMismatch) {
  ViewerRun run;
  std::string error;
  ASSERT_TRUE(run.heap.Parse(std::string(kAppHeap) + "page 3 string ref=5 text=\"x\"\n", error))
      << error;
  ASSERT_TRUE(run.app->OpenViewer());
  testsupport::NoticeCapture notices;
  run.Command(CApp::kPageCheckCommand);
  const std::vector<std::string>& texts = notices.Notices();
  ASSERT_EQ(texts.size(), 1u);
  std::string report;
  EXPECT_FALSE(run.app->Document().CheckPageReferences(report));
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(testsupport::DecodeNoticeText(texts[0]), common::TextToUtf8(report));
}

TEST(VariableViewerApp, ShowVariableSelectsALocalACallAndAnObjectPage) {
  ViewerRun run;
  ASSERT_TRUE(run.app->OpenViewer());
  // A local of the running call that holds a page: its row in the current-function tab, the page
  // opened in the page view, which has no selected row.
  run.app->ShowVariable(6, 1);
  EXPECT_EQ(run.app->Tabs().Model().selected, 2);
  EXPECT_EQ(run.app->CurrentFunction().selectedRow, 1);
  ASSERT_FALSE(run.app->PageView().History().empty());
  EXPECT_EQ(run.app->PageView().History().back().page, 7);
  EXPECT_EQ(run.app->PageView().selectedRow, -1);

  // An older call's local page: the call's row in the function-stack tab and the slot's row.
  run.app->Tabs().SelectTab(0);
  run.app->ShowVariable(5, 0);
  EXPECT_EQ(run.app->Tabs().Model().selected, 3);
  EXPECT_EQ(run.app->FunctionStack().selectedRow, 0);
  EXPECT_EQ(run.app->PageView().History().back().page, 5);
  EXPECT_EQ(run.app->PageView().selectedRow, 0 + 2);

  // The object page of a call, through the free function the debugger calls: the call selected,
  // the object shown with the slot's row selected.
  run.app->Tabs().SelectTab(0);
  ASSERT_TRUE(run.app->OpenViewer());
  run.app->ShowVariable(2, 1);
  EXPECT_EQ(run.app->Tabs().Model().selected, 3);
  EXPECT_EQ(run.app->FunctionStack().selectedRow, 1);
  EXPECT_EQ(run.app->PageView().History().back().page, 2);
  EXPECT_EQ(run.app->PageView().selectedRow, 1 + 2);
}

TEST(VariableViewerApp, OpenVariableCreatesTheOneViewerLink) {
  EXPECT_FALSE(OpenVariable(nullptr, 0, 0));  // no viewer yet
  ASSERT_TRUE(CreateApp(nullptr));
  CApp* first = GetApp();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(CreateApp(nullptr));  // the earlier one is released
  EXPECT_NE(GetApp(), nullptr);
  // Without the VM's views nothing opens and nothing is shown.
  EXPECT_FALSE(OpenVariable(nullptr, 0, 0));
  EXPECT_EQ(GetApp()->GetHWND(), nullptr);
  ReleaseApp();
  EXPECT_EQ(GetApp(), nullptr);
  ReleaseApp();
}

TEST(VariableViewerApp, ClearedGroupHidesItsGlobalsAndStaysClearedWithoutSharingAValue) {
  ViewerRun run;
  // Two groups, the second named like the placement's "WindowX".
  testsupport::GroupFileDesc desc;
  desc.entries.push_back({"gInt", "src\\Main\\a.plx", {}});
  desc.entries.push_back({"gPt", "src\\WindowX\\b.plx", {}});
  const std::vector<uint8_t> bytes = testsupport::WriteGroupFile(desc);
  run.dir.WriteFile("code.DebugV", std::string(bytes.begin(), bytes.end()));
  ASSERT_TRUE(run.app->OpenViewer());
  CCheckBoxWindow& bar = run.app->CheckBoxBar();
  ASSERT_EQ(bar.BoxCount(), run.app->Document().GetNumofGroup());
  int32_t w = -1;
  for (int32_t i = 0; i < bar.BoxCount(); ++i) {
    if (run.app->Document().GetGroupName(i) == "WindowX") w = i;
  }
  ASSERT_GE(w, 0);
  for (int32_t i = 0; i < bar.BoxCount(); ++i) EXPECT_TRUE(bar.IsChecked(i)) << i;
  EXPECT_EQ(run.app->Document().GetShownGlobals(), (std::vector<int32_t>{0, 1}));

  // A click on that group's box, with another tab in front: its global goes at once and the
  // globals tab comes up.
  run.app->Tabs().SelectTab(0);
  platform::SendMessage(bar.GetHWND(), platform::WM_LBUTTONUP, 0,
                        platform::MAKELPARAM(CCheckBoxWindow::kBoxWidth * w + 10, 5));
  EXPECT_FALSE(bar.IsChecked(w));
  EXPECT_EQ(run.app->Document().GetShownGlobals(), (std::vector<int32_t>{0}));
  EXPECT_EQ(run.app->Tabs().Model().selected, 1);
  EXPECT_EQ(run.app->Globals().GetLineCount(), 1);
  // Past the last box nothing changes.
  platform::SendMessage(bar.GetHWND(), platform::WM_LBUTTONUP, 0,
                        platform::MAKELPARAM(CCheckBoxWindow::kBoxWidth * bar.BoxCount() + 10, 5));
  for (int32_t i = 0; i < bar.BoxCount(); ++i) EXPECT_EQ(bar.IsChecked(i), i != w) << i;

  // Closed and opened again: the box stays cleared and the placement is the window's own.
  platform::RECT outer;
  ASSERT_TRUE(platform::GetWindowRect(run.app->GetHWND(), &outer));
  run.Command(CApp::kCloseCommand);
  EXPECT_EQ(Stored("WindowX"), uint32_t(outer.left));
  EXPECT_EQ(settings::ReadDword(settings::Root::CurrentUser, CCheckBoxWindow::kGroupsKey, "WindowX"),
            0u);
  ASSERT_TRUE(run.app->OpenViewer());
  for (int32_t i = 0; i < run.app->CheckBoxBar().BoxCount(); ++i)
    EXPECT_EQ(run.app->CheckBoxBar().IsChecked(i), i != w) << i;
  EXPECT_EQ(run.app->Document().GetShownGlobals(), (std::vector<int32_t>{0}));
}

TEST(VariableViewerApp, TypingIntoTheFilterFiltersAsOneTypes) {
  ViewerRun run;
  ASSERT_TRUE(run.app->OpenViewer());
  CIncSearchWnd& box = run.app->IncSearch();
  const HWND hwnd = box.GetHWND();
  ASSERT_NE(hwnd, nullptr);
  run.app->Tabs().SelectTab(0);
  struct Key {
    bool backspace;
    uint32_t code;
    const char* filter;
    std::vector<int32_t> shown;
  };
  const Key keys[] = {
      {false, 'P', "P", {1}},
      {false, 't', "Pt", {1}},
      {true, 0, "P", {1}},
      {true, 0, "", {0, 1}},
      {true, 0, "", {0, 1}},  // nothing left to remove
      {false, 'g', "g", {0, 1}},
      {false, 0x93FA, "g\x93\xFA", {}},  // a double-byte character
      {true, 0, "g", {0, 1}},            // removed whole
      {false, '\r', "g", {0, 1}},        // a key, not text
  };
  for (const Key& k : keys) {
    if (k.backspace) {
      platform::SendMessage(hwnd, platform::WM_KEYDOWN, platform::VK_BACK, 0);
    } else {
      platform::SendMessage(hwnd, platform::WM_CHAR, k.code, 0);
    }
    EXPECT_EQ(box.Text(), k.filter) << k.filter;
    EXPECT_EQ(run.app->Document().GetFilter(), k.filter) << k.filter;
    EXPECT_EQ(run.app->Document().GetShownGlobals(), k.shown) << k.filter;
  }
  // The first change brought up the globals tab.
  EXPECT_EQ(run.app->Tabs().Model().selected, 1);
  // The text stays within its 1,023 bytes.
  for (int i = 0; i < 1100; ++i) platform::SendMessage(hwnd, platform::WM_CHAR, 'x', 0);
  EXPECT_EQ(box.Text().size(), CIncSearchWnd::kMaxText);
  EXPECT_EQ(run.app->Document().GetFilter().size(), CIncSearchWnd::kMaxText);
}

// The frame read back: the three button pictures of the viewer's bitmap at their places, the
// disabled one greyed (which button follows the VM's state), the raised frame and tooltip of the
// button under the mouse, the status text at the bottom.
TEST(VariableViewerApp, FrameDrawsTheButtonPicturesTooltipAndTheStatusText) {
  ViewerRun run;
  platform::SetToolWindowReadBack(true);
  ASSERT_TRUE(run.app->OpenViewer());
  frameworktest::DrainQueue();
  const HWND hwnd = run.app->GetHWND();
  run.app->StatusBar().statusWindow.SetText("status here");
  platform::ToolFrame frame;
  std::vector<uint8_t> rgba;
  int32_t width = 0, height = 0;
  auto redraw = [&] {
    platform::InvalidateRect(hwnd);
    platform::UpdateWindow(hwnd);
    frame = platform::LastToolWindowFrame(hwnd);
    rgba = platform::ReadToolWindowPixels(hwnd, &width, &height);
  };
  auto pixel = [&](int32_t x, int32_t y) -> uint32_t {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0xFFFFFFFFu;
    const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  };
  const std::vector<xvanalysis::CIconImage>& bitmap =
      xvanalysis::ToolBarBitmap(CToolBar::kBitmapResource);
  ASSERT_EQ(bitmap.size(), 3u);
  const auto& model = run.app->ToolBar().Model();
  ASSERT_EQ(model.Buttons().size(), 3u);
  // Each button's picture where the model places it; its opaque pixels as drawn, or grey.
  auto expectButtons = [&](const std::vector<bool>& enabled, const char* when) {
    SCOPED_TRACE(when);
    redraw();
    ASSERT_GT(width, 100);
    for (size_t i = 0; i < 3; ++i) {
      const xvanalysis::CIconImage& image = bitmap[i];
      const std::string name = enabled[i] ? image.name : image.name + " (disabled)";
      const int32_t x = model.ImageLeft(i), y = xvanalysis::CToolBarModel::kImageTop;
      bool placed = false;
      for (const auto& r : frame.images)
        placed |= r.name == name && r.rect.left == x && r.rect.top == y;
      EXPECT_TRUE(placed) << name;
      int32_t opaque = 0, wrong = 0;
      for (int32_t py = 0; py < image.height; ++py) {
        for (int32_t px = 0; px < image.width; ++px) {
          if (!image.IsOpaque(px, py)) continue;
          ++opaque;
          const uint32_t want = enabled[i] ? image.At(px, py) & 0xFFFFFFu : 0x808080u;
          if (pixel(x + px, y + py) != want) ++wrong;
        }
      }
      EXPECT_GT(opaque, 10) << i;
      EXPECT_EQ(wrong, 0) << i;
    }
  };
  // Resume greyed, pause and the type names offered; after a pause the other way round.
  expectButtons({false, true, true}, "running");
  bool status = false;
  for (const auto& t : frame.texts)
    status |= t.text == "status here" && t.rect.top >= height - CApp::kStatusBarHeight;
  EXPECT_TRUE(status);
  run.ClickButton(CApp::kPauseCommand);
  expectButtons({true, false, true}, "paused");

  // The mouse over the type names button: its frame and tooltip; off the buttons nothing.
  auto texts = [&] {
    std::vector<std::string> all;
    for (const auto& t : frame.texts) all.push_back(t.text);
    return all;
  };
  const std::string tip = "グローバルオブジェクトの型名の表示on/off";
  const int32_t left = model.ButtonLeft(2);
  platform::SendMessage(hwnd, platform::WM_MOUSEMOVE, 0, platform::MAKELPARAM(left + 5, 8));
  EXPECT_EQ(run.app->HotButton(), 2);
  redraw();
  auto shown = [&](const std::string& text) {
    const auto all = texts();
    return std::find(all.begin(), all.end(), text) != all.end();
  };
  EXPECT_TRUE(shown(tip));
  EXPECT_EQ(pixel(left + 2, 0), 0xFFFFFFu);
  platform::SendMessage(hwnd, platform::WM_MOUSEMOVE, 0, platform::MAKELPARAM(500, 8));
  EXPECT_EQ(run.app->HotButton(), -1);
  redraw();
  EXPECT_FALSE(shown(tip));
  EXPECT_EQ(pixel(left + 2, 0), 0xF0F0F0u);

  // The status text: its labels from code page 932, the function's name from the engine's 936
  // (characters 932 lacks), each run after the one before.
  CStatusBar& bar = run.app->StatusBar();
  bar.memoryUsed = 2048;
  bar.currentFunction = "\xBD\xC5\xB1\xBE";  // "脚本" in code page 936
  bar.object = "";
  bar.Update();
  redraw();
  const platform::ToolTextRun* label = nullptr;
  const platform::ToolTextRun* name = nullptr;
  for (const auto& t : frame.texts) {
    if (t.text == "ﾒﾓﾘ使用量 2 KB, ｶﾚﾝﾄ関数 = ") label = &t;
    if (t.text == "脚本") name = &t;
  }
  ASSERT_NE(label, nullptr) << ::testing::PrintToString(texts());
  ASSERT_NE(name, nullptr) << ::testing::PrintToString(texts());
  EXPECT_GE(label->rect.top, height - CApp::kStatusBarHeight);
  EXPECT_EQ(name->rect.top, label->rect.top);
  EXPECT_EQ(name->rect.left, label->rect.left + 27 * CStatusWnd::kCellPixels);

  // The title and the tab captions are code page 932.
  EXPECT_EQ(platform::GetWindowTextUtf8(hwnd), "変数デバッガ");
  const HWND tabs = run.app->Tabs().GetHWND();
  platform::InvalidateRect(tabs);
  platform::UpdateWindow(tabs);
  std::vector<std::string> captions;
  for (const auto& t : platform::LastToolWindowFrame(tabs).texts) captions.push_back(t.text);
  EXPECT_EQ(captions, (std::vector<std::string>{"ﾙｰﾄ", "ｸﾞﾛｰﾊﾞﾙ", "ｶﾚﾝﾄ関数", "関数ｽﾀｯｸ"}));
  platform::SetToolWindowReadBack(false);
}

// Input as a person gives it: real SDL events at a point of the window, then run through.
void Click(HWND hwnd, int32_t x, int32_t y) {
  ASSERT_TRUE(platform::InjectMouseButton(hwnd, 1, true, x, y));
  ASSERT_TRUE(platform::InjectMouseButton(hwnd, 1, false, x, y));
  frameworktest::DrainQueue();
}
void ClickControl(CSearchDlgWnd& dialog, uint32_t id) {
  const CSearchDlgWnd::CRect r = CSearchDlgWnd::ControlRect(int32_t(id));
  Click(dialog.GetHWND(), r.CentreX(), r.CentreY());
}
void Press(HWND hwnd, uint32_t key) {
  ASSERT_TRUE(platform::InjectKey(hwnd, key, true));
  ASSERT_TRUE(platform::InjectKey(hwnd, key, false));
  frameworktest::DrainQueue();
}
void Type(HWND hwnd, const char* utf8) {
  ASSERT_TRUE(platform::InjectText(hwnd, utf8));
  frameworktest::DrainQueue();
}
std::vector<std::string> FrameTexts(HWND hwnd) {
  platform::InvalidateRect(hwnd);
  platform::UpdateWindow(hwnd);
  std::vector<std::string> texts;
  for (const auto& t : platform::LastToolWindowFrame(hwnd).texts) texts.push_back(t.text);
  return texts;
}
bool Has(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}
std::string History(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "Search%02d", i);
  return settings::ReadString(settings::Root::CurrentUser, CSearchDlg::kSettingsKey, name)
      .value_or("<missing>");
}

// The search dialog from the menu, on the screen: its controls drawn where the dialog's units put
// them, typed text, the default button from Enter, the history dropping down in its order, a row
// of it taken into the field, the end message, Escape saving the history; reopened, the history
// is sorted with the first item in the field.
TEST(VariableViewerApp, SearchDialogOnTheScreenWithItsHistory) {
  ViewerRun run;
  const auto root = settings::Root::CurrentUser;
  settings::WriteString(root, CSearchDlg::kSettingsKey, "Search00", "gP");
  settings::WriteString(root, CSearchDlg::kSettingsKey, "Search01", "Pt");
  ASSERT_TRUE(run.app->OpenViewer());
  run.app->Tabs().SelectTab(3);
  platform::SetToolWindowReadBack(true);
  bool opened = false;
  CSearchDlgWnd::SetOpenHook([&](CSearchDlgWnd& dialog) {
    opened = true;
    const HWND hwnd = dialog.GetHWND();
    // The globals tab came up first; the window has the dialog's size and caption.
    EXPECT_EQ(run.app->Tabs().Model().selected, 1);
    platform::RECT client;
    ASSERT_TRUE(platform::GetClientRect(hwnd, &client));
    EXPECT_EQ(client.right, CSearchDlgWnd::Width());
    EXPECT_EQ(client.bottom, CSearchDlgWnd::Height());
    EXPECT_EQ(CSearchDlgWnd::Width(), 343);
    EXPECT_EQ(CSearchDlgWnd::Height(), 105);
    EXPECT_EQ(platform::GetWindowText(hwnd), ENGINE_TEXT("検索"));
    // The history read back sorted, Search00 in the field.
    EXPECT_EQ(dialog.Dialog().Items(), (std::vector<std::string>{"Pt", "gP"}));
    std::vector<std::string> texts = FrameTexts(hwnd);
    for (const char* caption : {"検索文字列(&N):", "上検索", "下検索", "キャンセル", "gP"})
      EXPECT_TRUE(Has(texts, caption)) << caption;

    // Backspace twice and typed text; Enter is "下検索": gPt (row 1) found, the text on top.
    Press(hwnd, platform::VK_BACK);
    Press(hwnd, platform::VK_BACK);
    EXPECT_EQ(dialog.Dialog().EditText(), "");
    Type(hwnd, "gI");
    EXPECT_EQ(dialog.Dialog().EditText(), "gI");
    EXPECT_TRUE(Has(FrameTexts(hwnd), "gI"));
    Press(hwnd, platform::VK_RETURN);
    EXPECT_EQ(run.app->Globals().selectedRow, 0);
    EXPECT_EQ(dialog.Dialog().Items(), (std::vector<std::string>{"gI", "Pt", "gP"}));

    // The list drops down below the field, one row per item in the list's order, the field's
    // text marked; a click on the last row takes its text.
    ClickControl(dialog, CSearchDlgWnd::kDropButtonId);
    ASSERT_TRUE(dialog.IsListDropped());
    const HWND list = dialog.ListWindow();
    platform::RECT listRect;
    ASSERT_TRUE(platform::GetWindowRect(list, &listRect));
    platform::POINT corner{CSearchDlgWnd::ControlRect(CSearchDlgWnd::kComboId).left,
                           CSearchDlgWnd::ControlRect(CSearchDlgWnd::kComboId).bottom};
    platform::ClientToScreen(hwnd, &corner);
    EXPECT_EQ(listRect.left, corner.x);
    EXPECT_EQ(listRect.top, corner.y);
    EXPECT_EQ(listRect.bottom - listRect.top, 2 + 3 * CSearchDlgWnd::kListRowPixels);
    EXPECT_EQ(FrameTexts(list), (std::vector<std::string>{"gI", "Pt", "gP"}));
    int32_t width = 0, height = 0;
    const std::vector<uint8_t> rgba = platform::ReadToolWindowPixels(list, &width, &height);
    ASSERT_EQ(height, 2 + 3 * CSearchDlgWnd::kListRowPixels);
    auto pixel = [&](int32_t px, int32_t py) {
      const uint8_t* p = &rgba[(size_t(py) * size_t(width) + size_t(px)) * 4];
      return CColour{p[0], p[1], p[2]};
    };
    // Row 0 (the field's text) marked, row 1 white at its right end.
    const CColour marked = pixel(width - 3, 1 + CSearchDlgWnd::kListRowPixels / 2);
    EXPECT_LT(marked.r, 40);
    EXPECT_GT(marked.b, 180);
    const CColour plain = pixel(width - 3, 1 + CSearchDlgWnd::kListRowPixels * 3 / 2);
    EXPECT_GT(plain.r, 220);
    EXPECT_GT(plain.g, 220);
    Click(list, 10, 1 + 2 * CSearchDlgWnd::kListRowPixels + 4);
    EXPECT_FALSE(dialog.IsListDropped());
    EXPECT_EQ(dialog.Dialog().EditText(), "gP");

    // "上検索" from row 0 goes round to the last row: gPt.
    ClickControl(dialog, CSearchDlg::kUpCommand);
    EXPECT_EQ(run.app->Globals().selectedRow, 1);
    EXPECT_EQ(dialog.Dialog().Items().front(), "gP");
    // A double-byte character typed goes in whole; nothing matches downward: the end message,
    // and the dialog stays.
    Type(hwnd, "中");
    EXPECT_EQ(dialog.Dialog().EditText(), "gP" + common::TextFromUtf8("中"));
    {
      testsupport::NoticeCapture notices;
      ClickControl(dialog, CSearchDlg::kDownCommand);
      EXPECT_EQ(notices.Notices(), (std::vector<std::string>{"検索終了しました"}));
    }
    EXPECT_FALSE(dialog.IsDone());
    EXPECT_EQ(run.app->Globals().selectedRow, 1);
    // Escape with the list down closes the list only; the next one cancels.
    Press(hwnd, platform::VK_F1 + 3);  // F4
    EXPECT_TRUE(dialog.IsListDropped());
    Press(hwnd, platform::VK_ESCAPE);
    EXPECT_FALSE(dialog.IsListDropped());
    EXPECT_FALSE(dialog.IsDone());
    Press(hwnd, platform::VK_ESCAPE);
    EXPECT_TRUE(dialog.IsDone());
  });
  run.Command(CApp::kSearchCommand);
  EXPECT_TRUE(opened);
  // Saved on cancel, item 0 first, empty texts past the list's end.
  EXPECT_EQ(History(0), "gP");
  EXPECT_EQ(History(1), "gI");
  EXPECT_EQ(History(2), "Pt");
  EXPECT_EQ(History(3), "");
  EXPECT_EQ(History(15), "");

  // Reopened: sorted, the item that was first in the field; the close box cancels, which saves
  // the list as it now stands.
  opened = false;
  CSearchDlgWnd::SetOpenHook([&](CSearchDlgWnd& dialog) {
    opened = true;
    EXPECT_EQ(dialog.Dialog().Items(), (std::vector<std::string>{"Pt", "gI", "gP"}));
    EXPECT_EQ(dialog.Dialog().EditText(), "gP");
    ASSERT_TRUE(platform::InjectCloseRequest(dialog.GetHWND()));
  });
  run.Command(CApp::kSearchCommand);
  CSearchDlgWnd::SetOpenHook(nullptr);
  platform::SetToolWindowReadBack(false);
  EXPECT_TRUE(opened);
  EXPECT_EQ(History(0), "Pt");
  EXPECT_EQ(History(2), "gP");
}

// Stored history texts longer than the field are cut at a character boundary; the dialog's field
// takes no more typed text than it holds.
TEST(VariableViewerApp, SearchHistoryTextsAreBoundedWhenRead) {
  ViewerRun run;
  const auto root = settings::Root::CurrentUser;
  // 16,382 single bytes and then a double-byte character: the cut falls before it.
  const std::string longText = std::string(CSearchDlg::kMaxText - 1, 'a') + "中";
  settings::WriteString(root, CSearchDlg::kSettingsKey, "Search00", longText);
  ASSERT_TRUE(run.app->OpenViewer());
  CSearchDlgWnd::SetOpenHook([&](CSearchDlgWnd& dialog) {
    ASSERT_EQ(dialog.Dialog().Items().size(), 1u);
    EXPECT_EQ(dialog.Dialog().EditText(), std::string(CSearchDlg::kMaxText - 1, 'a'));
    Type(dialog.GetHWND(), "b");
    EXPECT_EQ(dialog.Dialog().EditText().size(), CSearchDlg::kMaxText);
    Type(dialog.GetHWND(), "c中");
    EXPECT_EQ(dialog.Dialog().EditText().size(), CSearchDlg::kMaxText);
    Press(dialog.GetHWND(), platform::VK_ESCAPE);
  });
  run.Command(CApp::kSearchCommand);
  CSearchDlgWnd::SetOpenHook(nullptr);
}

// The filter box with an input method: the composed text is shown underlined after the box's
// text in the box's 12-pixel font and filters nothing; Backspace is the input method's while it
// composes; the committed text filters; a double-byte character typed byte by byte goes in whole.
TEST(VariableViewerApp, FilterBoxFontAndInputMethod) {
  ViewerRun run;
  ASSERT_TRUE(run.app->OpenViewer());
  frameworktest::DrainQueue();
  CIncSearchWnd& box = run.app->IncSearch();
  const HWND hwnd = box.GetHWND();
  Click(hwnd, 4, 4);
  Type(hwnd, "g");
  EXPECT_EQ(run.app->Document().GetFilter(), "g");

  ASSERT_TRUE(platform::InjectComposition(hwnd, "P"));
  frameworktest::DrainQueue();
  ASSERT_TRUE(platform::InjectComposition(hwnd, "Pt"));
  frameworktest::DrainQueue();
  EXPECT_TRUE(box.IsComposing());
  EXPECT_EQ(box.Composition(), "Pt");
  Press(hwnd, platform::VK_BACK);
  EXPECT_EQ(box.Text(), "g");
  EXPECT_EQ(run.app->Document().GetFilter(), "g");
  EXPECT_EQ(run.app->Document().GetShownGlobals(), (std::vector<int32_t>{0, 1}));
  // Drawn: the text, then the composition with its underline, in 6-pixel half-width cells.
  platform::InvalidateRect(hwnd);
  platform::UpdateWindow(hwnd);
  const platform::ToolFrame frame = platform::LastToolWindowFrame(hwnd);
  const platform::ToolTextRun* own = nullptr;
  const platform::ToolTextRun* composed = nullptr;
  for (const auto& t : frame.texts) {
    if (t.text == "g") own = &t;
    if (t.text == "Pt") composed = &t;
  }
  ASSERT_NE(own, nullptr);
  ASSERT_NE(composed, nullptr);
  EXPECT_EQ(own->rect.left, CIncSearchWnd::kTextLeft);
  EXPECT_EQ(own->rect.bottom - own->rect.top, CIncSearchWnd::kFontPixels);
  EXPECT_EQ(own->rect.right - own->rect.left, CIncSearchWnd::kFontPixels / 2);
  EXPECT_EQ(composed->rect.left, own->rect.right);
  bool underline = false;
  for (const auto& r : frame.rects)
    underline = underline || (r.rect.left == composed->rect.left &&
                              r.rect.right == composed->rect.right &&
                              r.rect.top == composed->rect.bottom);
  EXPECT_TRUE(underline);
  // The candidate box goes to the caret, after the composition.
  EXPECT_EQ(box.CaretRect().left, CIncSearchWnd::kTextLeft + 3 * (CIncSearchWnd::kFontPixels / 2));

  // Committed: the composition ends and its text filters.
  Type(hwnd, "Pt");
  EXPECT_FALSE(box.IsComposing());
  EXPECT_EQ(box.Composition(), "");
  EXPECT_EQ(box.Text(), "gPt");
  EXPECT_EQ(run.app->Document().GetFilter(), "gPt");
  EXPECT_EQ(run.app->Document().GetShownGlobals(), (std::vector<int32_t>{1}));
  Press(hwnd, platform::VK_BACK);
  EXPECT_EQ(box.Text(), "gP");

  // A lead byte alone changes nothing; with its trail byte the character goes in whole.
  platform::SendMessage(hwnd, platform::WM_CHAR, 0x93, 0);
  EXPECT_EQ(box.Text(), "gP");
  EXPECT_EQ(run.app->Document().GetFilter(), "gP");
  platform::SendMessage(hwnd, platform::WM_CHAR, 0xFA, 0);
  EXPECT_EQ(box.Text(), "gP\x93\xFA");
  EXPECT_EQ(run.app->Document().GetFilter(), "gP\x93\xFA");
  Type(hwnd, "中");
  EXPECT_EQ(box.Text(), "gP\x93\xFA" + common::TextFromUtf8("中"));

  // Losing the focus drops a composition without filtering.
  ASSERT_TRUE(platform::InjectComposition(hwnd, "x"));
  frameworktest::DrainQueue();
  ASSERT_TRUE(box.IsComposing());
  platform::SendMessage(hwnd, platform::WM_KILLFOCUS, 0, 0);
  EXPECT_FALSE(box.IsComposing());
  EXPECT_EQ(box.Composition(), "");
  EXPECT_EQ(box.Text(), "gP\x93\xFA" + common::TextFromUtf8("中"));
}

}  // namespace
}  // namespace xvvariable
