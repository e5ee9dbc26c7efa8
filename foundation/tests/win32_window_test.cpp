// The window wrappers: window records and their class registration, the shared window procedure,
// dialog routing, menus, accelerators, timers and the save-file dialog.

#include "foundation/win32_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/engine_text.h"
#include "foundation/win32_file_dialog.h"
#include "foundation/win32_menu.h"
#include "platform/host_path.h"
#include "platform/menu.h"
#include "platform/window.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace platform;
using win32only::CWindow;
using win32only::CWindowCallback;

// lParam is not kept, so tests can compare only the message number and wParam.
struct Received {
  uint32_t message;
  WPARAM wParam;
};

// Sits on the far side of the window wrapper and logs whatever reaches the callback. Tests clear
// the list between steps, so a later Saw can only be satisfied by messages from the newest step.
class RecordingCallback : public CWindowCallback {
 public:
  LRESULT WindowProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) override {
    // Logged before it is answered, so a refused WM_NCCREATE still shows up, and messages that
    // DefWindowProc sends in turn land after the one that caused them.
    received.push_back({message, wParam});
    // Answering 0 to WM_NCCREATE makes window creation fail, which is how a test forces Create to
    // return false.
    if (message == WM_NCCREATE) return acceptCreate ? 1 : 0;
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  bool Saw(uint32_t message) const {
    return std::any_of(received.begin(), received.end(),
                       [&](const Received& r) { return r.message == message; });
  }
  std::vector<Received> received;
  bool acceptCreate = true;
};

// Only fills in the record; the caller still has to call Create. The callback goes in as a plain
// pointer, so it has to outlive the window: the tests declare it first, so it is destroyed last.
void Describe(CWindow& window, const std::string& className, CWindowCallback* callback) {
  win32only::CWindowParam& p = window.Param();
  p.className = className;
  p.title = "test";
  p.x = 0;
  p.y = 0;
  p.width = 320;
  p.height = 240;
  p.callback = callback;
}

// Drains the queue, handing each message to its window.
void Pump() {
  // Passing true takes each message off the queue. The loop ends as soon as the queue is empty and
  // does not wait for new messages.
  MSG msg;
  while (PeekMessage(&msg, true)) DispatchMessage(msg);
}

TEST(Win32Window, CreatingTwiceDestroysTheFirstWindowAndRegistersTheClassAgain) {
  RecordingCallback callback;
  {
    CWindow window;
    Describe(window, "TwiceClass", &callback);
    ASSERT_TRUE(window.Create());
    // Kept aside because GetHwnd returns the new handle after the second Create, while the old one
    // still has to be checked.
    const HWND first = window.GetHwnd();
    EXPECT_TRUE(IsWindow(first));
    EXPECT_TRUE(callback.Saw(WM_NCCREATE));
    EXPECT_TRUE(callback.Saw(WM_CREATE));
    EXPECT_TRUE(win32only::IsWindowClassRegistered("TwiceClass"));

    // Without this clear, the WM_DESTROY check below could not be tied to the second Create.
    callback.received.clear();
    ASSERT_TRUE(window.Create());
    EXPECT_FALSE(IsWindow(first));
    EXPECT_TRUE(callback.Saw(WM_DESTROY));
    EXPECT_TRUE(IsWindow(window.GetHwnd()));
    EXPECT_TRUE(window.Param().registered);

    // Another record cannot register the same class while this one holds it.
    CWindow other;
    // Same class name, different record: Create has to fail without marking this record as
    // registered, since the class still belongs to the first one.
    Describe(other, "TwiceClass", &callback);
    EXPECT_FALSE(other.Create());
    EXPECT_EQ(other.GetHwnd(), nullptr);
    EXPECT_FALSE(other.Param().registered);
  }
  // The destructor took the window and the class.
  EXPECT_FALSE(win32only::IsWindowClassRegistered("TwiceClass"));
}

// The class has to be registered before a window of it can be created, so a refused WM_NCCREATE
// fails halfway through Create. The registration must then be undone, or the name would stay taken
// for later records.
TEST(Win32Window, FailedCreationLeavesNoClassRegistered) {
  RecordingCallback callback;
  callback.acceptCreate = false;
  CWindow window;
  Describe(window, "RefusedClass", &callback);
  EXPECT_FALSE(window.Create());
  EXPECT_EQ(window.GetHwnd(), nullptr);
  EXPECT_FALSE(window.Param().registered);
  EXPECT_FALSE(win32only::IsWindowClassRegistered("RefusedClass"));
}

TEST(Win32Window, MessagesOutsideTheMappedLifetimeReachTheDefaultProcedure) {
  // A window of the shared procedure whose creation parameter is no record is never mapped: its
  // WM_CLOSE gets the default handling, which destroys it.
  WindowCreateParams params;
  // Only the procedure and the size are set, so no CWindow record travels with the creation.
  params.proc = &win32only::SharedWindowProc;
  params.width = 64;
  params.height = 64;
  HWND unmapped = CreateWindowEx(params);
  ASSERT_NE(unmapped, nullptr);
  SendMessage(unmapped, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(unmapped));

  RecordingCallback callback;
  CWindow window;
  Describe(window, "LifetimeClass", &callback);
  ASSERT_TRUE(window.Create());
  const HWND hwnd = window.GetHwnd();
  // Destroyed through the platform call rather than through the record, so the record can learn of
  // it only from the WM_DESTROY that the shared procedure handles.
  ASSERT_TRUE(DestroyWindow(hwnd));
  EXPECT_EQ(window.GetHwnd(), nullptr);  // cleared with WM_DESTROY
  ASSERT_TRUE(callback.Saw(WM_DESTROY));

  // After WM_DESTROY (and before WM_NCCREATE) the callback hears nothing.
  callback.received.clear();
  // The procedure is called directly with the dead handle, because a destroyed window would get no
  // messages by the normal route.
  win32only::SharedWindowProc(hwnd, WM_GETMINMAXINFO, 0, 0);
  win32only::SharedWindowProc(hwnd, WM_SIZE, 0, 0);
  EXPECT_TRUE(callback.received.empty());
}

// Answers commands with 7, which differs from the 0 for unrouted messages and the 1 for
// WM_INITDIALOG, so a 7 coming out of DialogProc proves that this override was reached.
class RoutedDialog : public win32only::CDialog {
 public:
  LRESULT OnCommand(HWND, WPARAM wParam, LPARAM) override {
    commands.push_back(uint32_t(wParam));
    return 7;
  }
  std::vector<uint32_t> commands;
};

TEST(Win32Dialog, RoutesMessagesToTheObjectGivenWithInitDialog) {
  // An invented handle value: no window is created, and DialogProc is called directly with this
  // value as the key that links messages to the object.
  const HWND dialogWindow = reinterpret_cast<HWND>(uintptr_t(0x5000));
  RoutedDialog dialog;
  // Before WM_INITDIALOG nothing is routed.
  EXPECT_EQ(win32only::CDialog::DialogProc(dialogWindow, WM_COMMAND, 11, 0), 0);
  EXPECT_TRUE(dialog.commands.empty());

  // The object's address travels in lParam. From here until WM_DESTROY, messages for this handle
  // go to the object.
  EXPECT_EQ(win32only::CDialog::DialogProc(dialogWindow, WM_INITDIALOG, 0,
                                           LPARAM(reinterpret_cast<intptr_t>(&dialog))),
            1);
  EXPECT_EQ(win32only::CDialog::DialogProc(dialogWindow, WM_COMMAND, 12, 0), 7);
  // Holds 12 alone: command 11, sent before the link existed, was dropped and not delivered late.
  EXPECT_EQ(dialog.commands, std::vector<uint32_t>{12});
  // The default WM_CLOSE answer is 0: the dialog layer turns it into IDCANCEL.
  EXPECT_EQ(win32only::CDialog::DialogProc(dialogWindow, WM_CLOSE, 0, 0), 0);
  EXPECT_EQ(win32only::CDialog::DialogProc(dialogWindow, WM_TIMER, 1, 0), 0);
  EXPECT_EQ(win32only::CDialog::DialogProc(dialogWindow, WM_PAINT, 0, 0), 0);

  win32only::CDialog::DialogProc(dialogWindow, WM_DESTROY, 0, 0);
  EXPECT_EQ(win32only::CDialog::FromWindow(dialogWindow), nullptr);
  // The object is still alive here, but its link ended with WM_DESTROY, so the answer is 0 instead
  // of 7 and command 13 is not recorded.
  EXPECT_EQ(win32only::CDialog::DialogProc(dialogWindow, WM_COMMAND, 13, 0), 0);
  EXPECT_EQ(dialog.commands, std::vector<uint32_t>{12});
}

TEST(Win32Menu, ItemsStatesAndSubMenus) {
  win32only::CMenu popup;
  EXPECT_FALSE(popup.InsertItem(0, "x", 1));  // no menu yet
  ASSERT_TRUE(popup.CreatePopup());
  // Inserting twice at position 0 pushes "Second" down to position 1, and position 99, beyond the
  // end, appends. The final order is First, Second, Last.
  ASSERT_TRUE(popup.InsertItem(0, "Second", 0x12346));
  ASSERT_TRUE(popup.InsertItem(0, "First", 0x12345));
  ASSERT_TRUE(popup.InsertItem(99, "Last", 0x3000));
  ASSERT_EQ(GetMenuItemCount(popup.menu), 3);
  MenuItemInfo info;
  info.mask = MIIM_ID | MIIM_TYPE;
  ASSERT_TRUE(GetMenuItemInfo(popup.menu, 0, true, &info));
  // The item was inserted with 0x12345, and 0x12345 & 0xFFFF is 0x2345. Lookups by id below
  // therefore use the short form, such as 0x2346 for 0x12346.
  EXPECT_EQ(info.id, 0x2345u);  // the id's low 16 bits
  EXPECT_EQ(info.text, "First");

  EXPECT_FALSE(popup.GetItemState(0x2346));
  ASSERT_TRUE(popup.SetItemState(0x2346, true));
  EXPECT_TRUE(popup.GetItemState(0x2346));
  info = MenuItemInfo{};
  info.mask = MIIM_FTYPE;
  ASSERT_TRUE(GetMenuItemInfo(popup.menu, 0x2346, false, &info));
  // Checking an item through SetItemState also gives it the radio-button mark, which is part of
  // the item's type and not of its state.
  EXPECT_EQ(info.type & MFT_RADIOCHECK, MFT_RADIOCHECK);
  ASSERT_TRUE(popup.SetItemState(0x2346, false));
  EXPECT_FALSE(popup.GetItemState(0x2346));
  // Only a state of exactly "checked" counts.
  info = MenuItemInfo{};
  info.mask = MIIM_STATE;
  // The checked bit is set here, but so is the grayed one, so a test of that bit alone would
  // wrongly report the item as checked.
  info.state = MFS_CHECKED | MFS_GRAYED;
  ASSERT_TRUE(SetMenuItemInfo(popup.menu, 0x2346, false, info));
  EXPECT_FALSE(popup.GetItemState(0x2346));
  EXPECT_FALSE(popup.SetItemState(0x7777, true));
  EXPECT_FALSE(popup.GetItemState(0x7777));

  // The sub-menu goes third into a bar (wrapped, not owned).
  win32only::CMenu bar(CreateMenu());
  // Position id - 1 is the current end each time, so items 1, 2 and 3 land at positions 0, 1 and
  // 2.
  for (uint32_t id : {1u, 2u, 3u}) ASSERT_TRUE(bar.InsertItem(id - 1, "top", id));
  ASSERT_TRUE(bar.InsertSubMenu(ENGINE_TEXT_932("ﾃﾞﾊﾞｯｸﾞﾌﾟﾗｸﾞｲﾝ(&P)"), popup.menu,
                                MenuTextEncoding::CP932));
  // Index 2 is the third place: the sub-menu sits between items 2 and 3, and item 3 moves to index
  // 3, making four entries.
  EXPECT_EQ(GetSubMenu(bar.menu, 2), popup.menu);
  EXPECT_EQ(GetMenuItemCount(bar.menu), 4);
  info = MenuItemInfo{};
  info.mask = MIIM_STRING;
  ASSERT_TRUE(GetMenuItemInfo(bar.menu, 2, true, &info));
  EXPECT_EQ(info.encoding, MenuTextEncoding::CP932);

  // A second CreatePopup replaces (and destroys) the owned popup.
  const HMENU old = popup.menu;
  ASSERT_TRUE(popup.CreatePopup());
  EXPECT_FALSE(IsMenu(old));
  EXPECT_TRUE(IsMenu(popup.menu));
  const HMENU barMenu = bar.menu;
  // The bar only wraps a handle given to its constructor and will not destroy it, so the test has
  // to.
  DestroyMenu(barMenu);
}

// Both wrappers leave scope together. The menu made by CreatePopup must go with its wrapper, while
// the handle passed to the constructor stays valid and remains the caller's to destroy.
TEST(Win32Menu, DestructorDestroysOnlyAnOwnedMenu) {
  HMENU owned = nullptr;
  HMENU borrowed = CreatePopupMenu();
  {
    win32only::CMenu a;
    ASSERT_TRUE(a.CreatePopup());
    owned = a.menu;
    win32only::CMenu b(borrowed);
  }
  EXPECT_FALSE(IsMenu(owned));
  EXPECT_TRUE(IsMenu(borrowed));
  DestroyMenu(borrowed);
}

// A live window with a recording callback. Members are destroyed in reverse order, so the window
// goes before the callback that still receives its last messages. The result of Create is stored
// because a gtest ASSERT cannot be used in a constructor.
class CommandWindow {
 public:
  CommandWindow() {
    Describe(window, "CommandWindowClass", &callback);
    created = window.Create();
  }
  HWND hwnd() const { return window.GetHwnd(); }
  RecordingCallback callback;
  CWindow window;
  bool created = false;
};

TEST(Win32Accelerator, TheEngineTableMatchesExactModifiers) {
  CommandWindow target;
  ASSERT_TRUE(target.created);
  win32only::CAccelerator accelerators;
  ASSERT_TRUE(accelerators.Load({{FVIRTKEY | FALT, VK_RETURN, 40001},
                                 {FVIRTKEY | FALT, 'R', 40002},
                                 {FVIRTKEY | FALT, 'S', 40003},
                                 {FVIRTKEY, VK_F11, 40004}}));
  struct Case {
    const char* name;
    uint32_t message;
    uint32_t key;
    bool shift, control, alt;
    uint32_t command;  // 0: not translated
  };
  // Modifiers must match in both directions: an extra Ctrl or Shift blocks a match just as a
  // missing Alt does. Ctrl+Alt+S uses WM_KEYDOWN because Windows sends the SYS form for Alt
  // without Ctrl. The last two rows have the right key but a message that is not a key press.
  const Case cases[] = {
      {"Alt+Enter", WM_SYSKEYDOWN, VK_RETURN, false, false, true, 40001},
      {"Alt+R", WM_SYSKEYDOWN, 'R', false, false, true, 40002},
      {"Alt+S", WM_SYSKEYDOWN, 'S', false, false, true, 40003},
      {"F11", WM_KEYDOWN, VK_F11, false, false, false, 40004},
      {"Ctrl+Alt+S", WM_KEYDOWN, 'S', false, true, true, 0},
      {"Shift+Alt+S", WM_SYSKEYDOWN, 'S', true, false, true, 0},
      {"S", WM_KEYDOWN, 'S', false, false, false, 0},
      {"Enter", WM_KEYDOWN, VK_RETURN, false, false, false, 0},
      {"Shift+F11", WM_KEYDOWN, VK_F11, true, false, false, 0},
      {"Alt+S released", WM_SYSKEYUP, 'S', false, false, true, 0},
      {"F11 as a character", WM_CHAR, VK_F11, false, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t keys[256] = {};
    // The high bit, 0x80, marks a key as held down. The array starts zeroed for each case, so no
    // modifier carries over from the previous one.
    if (c.shift) keys[VK_SHIFT] = 0x80;
    if (c.control) keys[VK_CONTROL] = 0x80;
    if (c.alt) keys[VK_MENU] = 0x80;
    keys[c.key & 0xFF] = 0x80;
    ASSERT_TRUE(SetKeyboardState(keys));
    target.callback.received.clear();
    MSG msg;
    msg.hwnd = target.hwnd();
    msg.message = c.message;
    msg.wParam = c.key;
    const bool translated = TranslateAccelerator(target.hwnd(), accelerators.accel, msg);
    EXPECT_EQ(translated, c.command != 0);
    std::vector<WPARAM> commands;
    for (const Received& r : target.callback.received)
      if (r.message == WM_COMMAND) commands.push_back(r.wParam);
    if (c.command != 0) {
      // The high word 1 marks a WM_COMMAND as coming from an accelerator. For Alt+Enter, 40001 is
      // 0x9C41, so wParam is 0x19C41. Comparing the whole list also proves that the command was
      // sent exactly once.
      EXPECT_EQ(commands, std::vector<WPARAM>{MAKEWPARAM(c.command, 1)});
    } else {
      EXPECT_TRUE(commands.empty());
    }
  }
  // The keyboard state outlives the loop, and its last case leaves F11 down, so all keys are
  // released before anything else runs.
  const uint8_t none[256] = {};
  SetKeyboardState(none);

  // Loading again replaces the table.
  const HACCEL first = accelerators.accel;
  ASSERT_TRUE(accelerators.Load({{FVIRTKEY, VK_F12, 1}}));
  MSG msg;
  msg.message = WM_KEYDOWN;
  msg.wParam = VK_F11;
  // F11 was in the old table only. The old handle must no longer translate it, and neither must
  // the new table, which holds just F12.
  EXPECT_FALSE(TranslateAccelerator(target.hwnd(), first, msg));
  EXPECT_FALSE(TranslateAccelerator(target.hwnd(), accelerators.accel, msg));
  EXPECT_FALSE(accelerators.Load({}));
}

TEST(Win32Timer, SetDeliversTimerOneAndKillStopsIt) {
  CommandWindow target;
  ASSERT_TRUE(target.created);
  HWND hwnd = target.hwnd();
  {
    win32only::CTimer timer;
    ASSERT_TRUE(timer.Set(hwnd, 5));
    EXPECT_EQ(timer.timerId, 1u);
    EXPECT_EQ(timer.hwnd, hwnd);
    // Wait for the first tick; the limit only guards against a hang.
    bool ticked = false;
    while (!ticked && WaitMessage(120000)) {
      MSG msg;
      while (PeekMessage(&msg, true)) {
        // Checks the window and the timer id as well, so a tick from some other timer does not end
        // the wait.
        if (msg.message == WM_TIMER && msg.hwnd == hwnd && msg.wParam == 1) ticked = true;
        DispatchMessage(msg);
      }
    }
    EXPECT_TRUE(ticked);
    // Setting again restarts the same timer.
    ASSERT_TRUE(timer.Set(hwnd, 1000));
    EXPECT_EQ(timer.timerId, 1u);
  }
  // The destructor killed it.
  EXPECT_FALSE(KillTimer(hwnd, 1));
  // Dispatches whatever is still queued for the window while the window exists.
  Pump();
}

TEST(Win32SaveDialog, InitAndTheBitmapFilterBytes) {
  win32only::CSaveFileNameDlg dialog;
  dialog.Init();
  EXPECT_EQ(dialog.ofn.structSize, 88u);
  EXPECT_EQ(dialog.ofn.filterIndex, 1u);
  EXPECT_EQ(dialog.ofn.maxFile, 260u);
  // The structure points into the dialog object's own buffers, so a path written through ofn.file
  // appears in fileName.
  EXPECT_EQ(dialog.ofn.file, dialog.fileName);
  EXPECT_EQ(dialog.ofn.filter, dialog.filter);
  EXPECT_EQ(dialog.ofn.flags, win32only::OFN_EXPLORER | win32only::OFN_ENABLEHOOK |
                                  win32only::OFN_NOCHANGEDIR | win32only::OFN_HIDEREADONLY |
                                  win32only::OFN_OVERWRITEPROMPT);
  EXPECT_EQ(dialog.filterLength, 0u);

  ASSERT_TRUE(dialog.AddBitmapFilter());
  // Twelve katakana bytes, eight for " (*.bmp)", a zero, five for "*.bmp" and another zero make
  // 27. The zero that ends the whole list is not counted, which is why kExpected has 28 bytes.
  EXPECT_EQ(dialog.filterLength, 27u);
  // Half-width katakana in code page 932, one byte each, then " (*.bmp)".
  static const unsigned char kExpected[] = {
      0xCB, 0xDE, 0xAF, 0xC4, 0xCF, 0xAF, 0xCC, 0xDF, 0xCC, 0xA7, 0xB2, 0xD9, ' ', '(',
      '*',  '.',  'b',  'm',  'p',  ')',  0,    '*',  '.',  'b',  'm',  'p',  0,   0};
  EXPECT_EQ(std::memcmp(dialog.filter, kExpected, sizeof kExpected), 0);

  ASSERT_TRUE(dialog.AddBitmapFilter());
  EXPECT_EQ(dialog.filterLength, 54u);
  // The second pair starts at offset 27, on top of the zero that ended the list after the first
  // pair.
  EXPECT_EQ(std::memcmp(dialog.filter + 27, kExpected, 27), 0);
  // The buffer holds 37 pairs; the 38th would overwrite the list's final terminator.
  dialog.Init();
  int added = 0;
  while (dialog.AddBitmapFilter()) ++added;
  // 37 pairs take 37 * 27 = 999 bytes, plus one for the list's end. A 38th would need 1026 plus
  // one.
  EXPECT_EQ(added, 37);
  EXPECT_EQ(dialog.filter[win32only::CSaveFileNameDlg::kFilterSize - 1], 0);
}

TEST(Win32SaveDialog, TypeChangeRewritesTheExtension) {
  using win32only::CSaveFileNameDlg;
  struct Case {
    std::string path;
    uint32_t filter;
    std::string expected;
  };
  // Filter 1 gives .bmp, 2 gives .jpg and 3 leaves no extension. The folder is dropped from each
  // result, and in "Z:\a.b\name" the dot belongs to the folder, so .jpg is appended and nothing is
  // cut.
  const Case cases[] = {
      {"Z:\\shots\\Game_20140307_090502.bmp", 2, "Game_20140307_090502.jpg"},
      {"Z:\\shots\\Game_20140307_090502.jpg", 1, "Game_20140307_090502.bmp"},
      {"Z:\\a.b\\name", 2, "name.jpg"},
      {"shot.png", 2, "shot.jpg"},
      {"Z:\\shots\\x.bmp", 3, "x"},
      // The second byte of this character is '\': it must not split the name.
      {"Z:\\" + ENGINE_TEXT("乗.bmp"), 2, ENGINE_TEXT("乗.jpg")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(CSaveFileNameDlg::ChangeExtensionForFilter(c.path, c.filter), c.expected);
  }
}

TEST(Win32SaveDialog, HeadlessRunTakesTheProposedPath) {
  testsupport::ScopedEnv sink("PLAYHOST_NOTICE", "stderr");
  testsupport::TempDir dir;
  win32only::CSaveFileNameDlg dialog;
  dialog.Init();
  ASSERT_TRUE(dialog.AddBitmapFilter());
  const std::string proposed = dir.engine() + "\\Game_20140307_090502.bmp";
  // The extra byte copies the terminating zero along with the path.
  std::memcpy(dialog.fileName, proposed.c_str(), proposed.size() + 1);
  // Needs its own variable: initialDir keeps only the pointer from c_str(), so the string has to
  // stay alive until Run has returned.
  const std::string folder = dir.engine();
  dialog.ofn.initialDir = folder.c_str();
  dialog.ofn.defExt = "bmp";
  // Just one filter pair was added, so 3 names no entry. After Run the index is expected to be 1,
  // the entry that matches the proposed .bmp name.
  dialog.ofn.filterIndex = 3;
  ASSERT_TRUE(dialog.Run(nullptr));
  EXPECT_EQ(std::string(dialog.fileName), proposed);
  EXPECT_EQ(dialog.ofn.filterIndex, 1u);
  // The engine-style path and the host path must lead to the same file in the temporary folder.
  EXPECT_EQ(ResolveHostPath(dialog.fileName), dir.HostPath("Game_20140307_090502.bmp"));
}

}  // namespace
