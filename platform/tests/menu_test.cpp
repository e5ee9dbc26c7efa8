// Menus: the model (items, popups, states, stale handles), item texts, window menus, accelerator
// tables, and the overlay (opening from the keyboard, choosing, WM_MENUSELECT, drawing).

#include "platform/menu.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/detail/menu_font.h"
#include "platform/detail/menu_model.h"
#include "platform/detail/menu_text.h"
#include "platform/detail/window_internal.h"
#include "platform/input_injection.h"
#include "platform/tests/window_test_fixture.h"
#include "platform/window.h"

namespace platform {
namespace {

using testing::Recorded;

// Menu texts as the engine holds them: code page 932 bytes (936 for Gbk).
std::string Sjis(const char* utf8) {
  return FromUtf8(utf8, CodePage::ShiftJis);
}
std::string Gbk(const char* utf8) {
  return FromUtf8(utf8, CodePage::Gbk);
}

HMENU AddPopup(HMENU bar, const std::string& text) {
  HMENU popup = CreatePopupMenu();
  MenuItemInfo info;
  info.mask = MIIM_TYPE | MIIM_SUBMENU;
  info.subMenu = popup;
  info.text = text;
  info.encoding = MenuTextEncoding::CP932;
  EXPECT_TRUE(InsertMenuItem(bar, uint32_t(GetMenuItemCount(bar)), true, info));
  return popup;
}

void AddItem(HMENU menu, const std::string& text, uint32_t id, uint32_t state = 0) {
  MenuItemInfo info;
  info.mask = MIIM_TYPE | MIIM_ID | MIIM_STATE;
  info.type = text.empty() ? MFT_SEPARATOR : MFT_STRING;
  info.id = id;
  info.state = state;
  info.text = text;
  info.encoding = MenuTextEncoding::CP932;
  EXPECT_TRUE(InsertMenuItem(menu, uint32_t(GetMenuItemCount(menu)), true, info));
}

// The game window's bar: a system popup and a help popup whose manual item is grey.
struct GameBar {
  HMENU bar = CreateMenu();
  HMENU system = nullptr;
  HMENU help = nullptr;
  GameBar() {
    system = AddPopup(bar, Sjis("ｼｽﾃﾑ(&S)"));
    AddItem(system, Sjis("画像保存(&S)...                 Alt+S"), 40101);
    AddItem(system, "", 0);
    AddItem(system, Sjis("タイトル画面に戻る(&R)     Alt+R"), 40102);
    AddItem(system, "", 0);
    AddItem(system, Sjis("ゲームを終了する(&X)        Alt+F4"), 40103);
    help = AddPopup(bar, Sjis("ﾍﾙﾌﾟ(&H)"));
    AddItem(help, Sjis("ﾌﾟﾚｲﾝｸﾞﾏﾆｭｱﾙ(&M)"), 40104, MFS_GRAYED);
    AddItem(help, Sjis("ﾊﾞｰｼﾞｮﾝ情報(&A)"), 40105);
  }
};

TEST(MenuModel, ItemsArePlacedAndFoundByPositionAndByCommandThroughPopups) {
  GameBar game;
  EXPECT_EQ(GetMenuItemCount(game.bar), 2);
  EXPECT_EQ(GetSubMenu(game.bar, 1), game.help);
  EXPECT_EQ(GetSubMenu(game.system, 0), nullptr);  // a command item
  EXPECT_EQ(GetSubMenu(game.bar, 5), nullptr);

  MenuItemInfo info;
  info.mask = MIIM_STATE | MIIM_STRING | MIIM_ID;
  ASSERT_TRUE(GetMenuItemInfo(game.bar, 40104, false, &info));
  EXPECT_EQ(info.state, MFS_GRAYED);
  EXPECT_EQ(info.text, Sjis("ﾌﾟﾚｲﾝｸﾞﾏﾆｭｱﾙ(&M)"));
  EXPECT_EQ(info.encoding, MenuTextEncoding::CP932);
  EXPECT_FALSE(GetMenuItemInfo(game.bar, 49999, false, &info));

  // By command, an item goes in front of the item with that command, in its popup.
  MenuItemInfo fresh;
  fresh.mask = MIIM_TYPE | MIIM_ID;
  fresh.id = 40110;
  fresh.text = "new";
  ASSERT_TRUE(InsertMenuItem(game.bar, 40102, false, fresh));
  EXPECT_EQ(GetMenuItemCount(game.system), 6);
  info = MenuItemInfo{};
  info.mask = MIIM_ID;
  ASSERT_TRUE(GetMenuItemInfo(game.system, 2, true, &info));
  EXPECT_EQ(info.id, 40110u);

  // Only the named fields change.
  MenuItemInfo check;
  check.mask = MIIM_STATE;
  check.state = MFS_CHECKED;
  ASSERT_TRUE(SetMenuItemInfo(game.bar, 40105, false, check));
  info = MenuItemInfo{};
  info.mask = MIIM_STATE | MIIM_STRING | MIIM_ID;
  ASSERT_TRUE(GetMenuItemInfo(game.help, 1, true, &info));
  EXPECT_EQ(info.state, MFS_CHECKED);
  EXPECT_EQ(info.id, 40105u);
  EXPECT_EQ(info.text, Sjis("ﾊﾞｰｼﾞｮﾝ情報(&A)"));

  EXPECT_EQ(EnableMenuItem(game.bar, 40104, 0), int(MFS_GRAYED));
  EXPECT_EQ(EnableMenuItem(game.bar, 40104, MF_GRAYED), 0);
  EXPECT_EQ(EnableMenuItem(game.bar, 1, MF_BYPOSITION | MF_GRAYED), 0);
  EXPECT_EQ(EnableMenuItem(game.bar, 49999, MF_GRAYED), -1);

  // A menu cannot hold itself, directly or further down.
  MenuItemInfo loop;
  loop.mask = MIIM_SUBMENU | MIIM_TYPE;
  loop.subMenu = game.bar;
  EXPECT_FALSE(InsertMenuItem(game.system, 0, true, loop));
  EXPECT_FALSE(InsertMenuItem(game.bar, 0, true, loop));

  // Removing keeps the popup alive; destroying the bar takes every popup it still holds.
  ASSERT_TRUE(RemoveMenu(game.bar, 1, true));
  EXPECT_TRUE(IsMenu(game.help));
  ASSERT_TRUE(DestroyMenu(game.bar));
  EXPECT_FALSE(IsMenu(game.bar));
  EXPECT_FALSE(IsMenu(game.system));
  EXPECT_TRUE(IsMenu(game.help));
  EXPECT_FALSE(DestroyMenu(game.bar));
  EXPECT_FALSE(InsertMenuItem(game.system, 0, true, fresh));
  EXPECT_EQ(GetMenuItemCount(game.system), -1);
  EXPECT_FALSE(IsMenu(reinterpret_cast<HMENU>(uintptr_t(0x1000))));
  DestroyMenu(game.help);
}

TEST(MenuModel, AcceleratorTablesMatchOnlyKeyDownsOfLiveTables) {
  HACCEL table = CreateAcceleratorTable({{FVIRTKEY | FALT, 'S', 40003}});
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(detail::FindAccelerator(table, WM_SYSKEYDOWN, 'S', false, false, true), 40003);
  EXPECT_EQ(detail::FindAccelerator(table, WM_KEYDOWN, 'S', false, false, true), 40003);
  EXPECT_FALSE(detail::FindAccelerator(table, WM_SYSKEYUP, 'S', false, false, true));
  ASSERT_TRUE(DestroyAcceleratorTable(table));
  EXPECT_FALSE(detail::FindAccelerator(table, WM_SYSKEYDOWN, 'S', false, false, true));
  EXPECT_FALSE(DestroyAcceleratorTable(table));
  EXPECT_EQ(CreateAcceleratorTable({}), nullptr);
}

TEST(MenuText, MnemonicAndShortcutColumnAreTakenOut) {
  struct Case {
    std::string bytes;
    MenuTextEncoding encoding;
    std::string text, shortcut;
    char mnemonic;
  };
  const Case cases[] = {
      {Sjis("画像保存(&S)...                 Alt+S"), MenuTextEncoding::CP932, "画像保存(S)...",
       "Alt+S", 'S'},
      {Sjis("ﾍﾙﾌﾟ(&H)"), MenuTextEncoding::CP932, "ﾍﾙﾌﾟ(H)", "", 'H'},
      {Gbk("变量(&v)"), MenuTextEncoding::CP936, "变量(v)", "", 'V'},
      {"&Close\tAlt+F4", MenuTextEncoding::CP936, "Close", "Alt+F4", 'C'},
      {"Fish && &Chips", MenuTextEncoding::CP936, "Fish & Chips", "", 'C'},
      {"One space only", MenuTextEncoding::CP936, "One space only", "", 0},
      {"Trailing&", MenuTextEncoding::CP936, "Trailing", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const detail::MenuLabel label = detail::MenuLabelFromEngineText(c.bytes, c.encoding);
    EXPECT_EQ(label.text, c.text);
    EXPECT_EQ(label.shortcut, c.shortcut);
    EXPECT_EQ(label.mnemonic, c.mnemonic);
  }
}

// The project installs IPA Gothic (and WenQuanYi Zen Hei): the overlay must find one of them
// rather than fall back to its ASCII-only face.
TEST(MenuFont, AnInstalledCjkFaceIsFound) {
  const auto& face = detail::FindMenuFont();
  ASSERT_TRUE(face.has_value());
  EXPECT_EQ(access(face->path.c_str(), R_OK), 0);
  EXPECT_GE(face->index, 0);
}

class MenuWindow : public testing::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    hook_ = [](HWND, uint32_t message, WPARAM, LPARAM, bool& handled) -> LRESULT {
      // Commands are only recorded: the default handling of a system command would act on it.
      handled = message == WM_SYSCOMMAND;
      return 0;
    };
    hwnd_ = Create();
    ASSERT_NE(hwnd_, nullptr);
    ASSERT_TRUE(SetMenu(hwnd_, game_.bar));
  }
  void TearDown() override {
    WindowFixture::TearDown();  // the window takes its bar with it
    DestroyMenu(game_.bar);
  }

  std::vector<Recorded> Selects() const { return Logged(WM_MENUSELECT); }
  static bool IsCloseSelect(const Recorded& r) {
    return r.wParam == MAKEWPARAM(0, 0xFFFF) && r.lParam == 0;
  }
  void Tap(SDL_Scancode key, uint16_t mod = 0) {
    Push(KeyEvent(hwnd_, key, true, mod));
    Push(KeyEvent(hwnd_, key, false, mod));
  }
  std::vector<WPARAM> CommandsQueued(uint32_t message = WM_COMMAND) {
    std::vector<WPARAM> commands;
    for (const MSG& m : Drain())
      if (m.message == message) commands.push_back(m.wParam);
    return commands;
  }
  bool SawKey(uint32_t vk) const {
    for (uint32_t m : {WM_KEYDOWN, WM_SYSKEYDOWN})
      for (const Recorded& r : Logged(m))
        if (r.wParam == vk) return true;
    return false;
  }

  GameBar game_;
  HWND hwnd_ = nullptr;
};

TEST_F(MenuWindow, BarAndWindowMenuBelongToTheWindowAndGoWithIt) {
  EXPECT_EQ(GetMenu(hwnd_), game_.bar);
  EXPECT_FALSE(SetMenu(hwnd_, reinterpret_cast<HMENU>(uintptr_t(0x1000))));
  EXPECT_EQ(GetMenu(hwnd_), game_.bar);

  HMENU windowMenu = GetSystemMenu(hwnd_, false);
  ASSERT_NE(windowMenu, nullptr);
  EXPECT_EQ(GetSystemMenu(hwnd_, true), windowMenu);
  std::vector<uint32_t> ids;
  std::vector<bool> separators;
  for (int i = 0; i < GetMenuItemCount(windowMenu); ++i) {
    MenuItemInfo info;
    info.mask = MIIM_ID | MIIM_FTYPE;
    ASSERT_TRUE(GetMenuItemInfo(windowMenu, uint32_t(i), true, &info));
    ids.push_back(info.id);
    separators.push_back((info.type & MFT_SEPARATOR) != 0);
  }
  EXPECT_EQ(ids, (std::vector<uint32_t>{SC_RESTORE, SC_MINIMIZE, SC_MAXIMIZE, 0, SC_CLOSE}));
  EXPECT_EQ(separators, (std::vector<bool>{false, false, false, true, false}));

  // A bar taken off before the window goes survives it; the attached one does not.
  HMENU spare = CreateMenu();
  ASSERT_TRUE(SetMenu(hwnd_, spare));
  ASSERT_TRUE(SetMenu(hwnd_, nullptr));
  EXPECT_EQ(GetMenu(hwnd_), nullptr);
  ASSERT_TRUE(SetMenu(hwnd_, game_.bar));
  ASSERT_TRUE(DestroyWindow(hwnd_));
  EXPECT_FALSE(IsMenu(game_.bar));
  EXPECT_FALSE(IsMenu(game_.help));
  EXPECT_FALSE(IsMenu(windowMenu));
  EXPECT_TRUE(IsMenu(spare));
  DestroyMenu(spare);
}

TEST_F(MenuWindow, F10OpensTheBarAndAChoicePostsTheCommandAfterTheCloseSelect) {
  Tap(SDL_SCANCODE_F10);
  Drain();
  ASSERT_TRUE(IsMenuOverlayOpen(hwnd_));
  EXPECT_FALSE(SawKey(VK_F10));  // the overlay took the key
  auto selects = Selects();
  ASSERT_EQ(selects.size(), 1u);
  EXPECT_EQ(HIWORD(selects[0].wParam) & (MF_POPUP | MF_HILITE), MF_POPUP | MF_HILITE);
  EXPECT_EQ(selects[0].lParam, LPARAM(reinterpret_cast<intptr_t>(game_.bar)));

  // Grey items, separators, popups and unknown ids cannot be chosen, and nothing is sent.
  log_.clear();
  EXPECT_FALSE(ChooseMenuCommand(hwnd_, 40104));
  EXPECT_FALSE(ChooseMenuCommand(hwnd_, 0));
  EXPECT_FALSE(ChooseMenuCommand(hwnd_, 49999));
  EXPECT_TRUE(IsMenuOverlayOpen(hwnd_));
  EXPECT_TRUE(log_.empty());

  ASSERT_TRUE(ChooseMenuCommand(hwnd_, 40101));
  EXPECT_FALSE(IsMenuOverlayOpen(hwnd_));
  selects = Selects();
  ASSERT_EQ(selects.size(), 1u);
  EXPECT_TRUE(IsCloseSelect(selects[0]));
  EXPECT_TRUE(Logged(WM_COMMAND).empty());  // posted, not sent
  EXPECT_EQ(CommandsQueued(), std::vector<WPARAM>{MAKEWPARAM(40101, 0)});
}

TEST_F(MenuWindow, AWindowMenuChoiceIsASystemCommand) {
  SetMenuOverlayOpen(hwnd_, true);
  ASSERT_TRUE(IsMenuOverlayOpen(hwnd_));
  ASSERT_TRUE(ChooseMenuCommand(hwnd_, SC_MAXIMIZE));
  EXPECT_EQ(CommandsQueued(WM_SYSCOMMAND), std::vector<WPARAM>{SC_MAXIMIZE});
  EXPECT_TRUE(Logged(WM_COMMAND).empty());
}

TEST_F(MenuWindow, AnAltTapOpensAltWithAKeyDoesNotAndEscapeCloses) {
  Push(KeyEvent(hwnd_, SDL_SCANCODE_LALT, true, KMOD_LALT));
  Push(KeyEvent(hwnd_, SDL_SCANCODE_S, true, KMOD_LALT));
  Push(KeyEvent(hwnd_, SDL_SCANCODE_S, false, KMOD_LALT));
  Push(KeyEvent(hwnd_, SDL_SCANCODE_LALT, false));
  Drain();
  EXPECT_FALSE(IsMenuOverlayOpen(hwnd_));
  EXPECT_TRUE(Selects().empty());

  Tap(SDL_SCANCODE_LALT);
  Drain();
  ASSERT_TRUE(IsMenuOverlayOpen(hwnd_));
  // The release still reached the window, so the key state does not keep Alt down.
  EXPECT_FALSE(Logged(WM_KEYUP).empty() && Logged(WM_SYSKEYUP).empty());
  EXPECT_GE(GetKeyState(VK_MENU), 0);

  log_.clear();
  Tap(SDL_SCANCODE_ESCAPE);
  Drain();
  EXPECT_FALSE(IsMenuOverlayOpen(hwnd_));
  const auto selects = Selects();
  ASSERT_EQ(selects.size(), 1u);
  EXPECT_TRUE(IsCloseSelect(selects[0]));
  EXPECT_FALSE(SawKey(VK_ESCAPE));
}

TEST_F(MenuWindow, LosingTheFocusClosesTheOverlay) {
  SetMenuOverlayOpen(hwnd_, true);
  ASSERT_TRUE(IsMenuOverlayOpen(hwnd_));
  Push(WindowEvent(hwnd_, SDL_WINDOWEVENT_FOCUS_LOST));
  Drain();
  EXPECT_FALSE(IsMenuOverlayOpen(hwnd_));
}

// The keys a Windows menu bar takes, injected as a person presses them. F10 drops the first popup
// with its first item highlighted; the window menu is the bar's last entry.
TEST_F(MenuWindow, ArrowsWalkTheBarAndItsPopupsAndEnterChooses) {
  struct Case {
    const char* keys;  // L R U D: arrows, E: Enter
    uint32_t message;  // 0: nothing chosen, the overlay stays open
    WPARAM wParam;
  };
  const Case cases[] = {
      {"E", WM_COMMAND, MAKEWPARAM(40101, 0)},
      {"DE", WM_COMMAND, MAKEWPARAM(40102, 0)},  // over the separator
      {"DDE", WM_COMMAND, MAKEWPARAM(40103, 0)},
      {"DDDE", WM_COMMAND, MAKEWPARAM(40101, 0)},  // wraps to the top
      {"UE", WM_COMMAND, MAKEWPARAM(40103, 0)},    // from the top to the bottom
      {"RE", 0, 0},                                // the grey manual item is highlighted only
      {"RDE", WM_COMMAND, MAKEWPARAM(40105, 0)},
      {"RDDE", 0, 0},  // back on the grey item
      {"LE", WM_SYSCOMMAND, SC_RESTORE},
      {"LUE", WM_SYSCOMMAND, SC_CLOSE},
      {"RRRE", WM_COMMAND, MAKEWPARAM(40101, 0)},  // round the bar
      {"LLDE", WM_COMMAND, MAKEWPARAM(40105, 0)},
      {"DRLE", WM_COMMAND, MAKEWPARAM(40101, 0)},  // a popup dropped anew starts at its top
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    auto tap = [&](uint32_t vk) {
      ASSERT_TRUE(InjectKey(hwnd_, vk, true));
      ASSERT_TRUE(InjectKey(hwnd_, vk, false));
    };
    tap(VK_F10);
    Drain();
    ASSERT_TRUE(IsMenuOverlayOpen(hwnd_));
    log_.clear();
    std::vector<MSG> taken;
    for (const char* k = c.keys; *k != 0; ++k) {
      switch (*k) {
        case 'L':
          tap(VK_LEFT);
          break;
        case 'R':
          tap(VK_RIGHT);
          break;
        case 'U':
          tap(VK_UP);
          break;
        case 'D':
          tap(VK_DOWN);
          break;
        case 'E':
          tap(VK_RETURN);
          break;
      }
      for (const MSG& m : Drain()) taken.push_back(m);
    }
    std::vector<std::pair<uint32_t, WPARAM>> chosen;
    for (const MSG& m : taken)
      if (m.message == WM_COMMAND || m.message == WM_SYSCOMMAND)
        chosen.emplace_back(m.message, m.wParam);
    if (c.message == 0) {
      EXPECT_TRUE(chosen.empty());
      EXPECT_TRUE(IsMenuOverlayOpen(hwnd_));
      SetMenuOverlayOpen(hwnd_, false);
    } else {
      EXPECT_EQ(chosen, (std::vector<std::pair<uint32_t, WPARAM>>{{c.message, c.wParam}}));
      EXPECT_FALSE(IsMenuOverlayOpen(hwnd_));
    }
    // The overlay took every key: the game saw none of them.
    for (uint32_t vk : {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_RETURN}) EXPECT_FALSE(SawKey(vk));
    Drain();
  }
  // Closed, the keys are the game's again.
  ASSERT_TRUE(InjectKey(hwnd_, VK_DOWN, true));
  ASSERT_TRUE(InjectKey(hwnd_, VK_DOWN, false));
  Drain();
  EXPECT_TRUE(SawKey(VK_DOWN));
}

// Mnemonics typed after F10 (which drops the first popup) as fast as X delivers them, with no
// frame in between: the dropped popup's items first, else the bar's popups.
TEST_F(MenuWindow, MnemonicsAfterF10ReachTheDroppedPopupThenTheBar) {
  struct Case {
    std::vector<uint32_t> keys;
    std::vector<WPARAM> commands;  // empty: nothing chosen, the overlay stays open
  };
  const Case cases[] = {
      {{'R'}, {MAKEWPARAM(40102, 0)}},       // in the dropped system popup
      {{'S'}, {MAKEWPARAM(40101, 0)}},       // the popup's item before the bar's popup
      {{'H', 'A'}, {MAKEWPARAM(40105, 0)}},  // the help popup, then its item
      {{'H', 'M'}, {}},                      // a grey item's mnemonic does nothing
      {{'H', VK_RETURN}, {}},                // the letter dropped the popup on its grey item
      {{'H', VK_DOWN, VK_RETURN}, {MAKEWPARAM(40105, 0)}},  // and the arrows go on from there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    ASSERT_TRUE(InjectKey(hwnd_, VK_F10, true));
    ASSERT_TRUE(InjectKey(hwnd_, VK_F10, false));
    for (uint32_t vk : c.keys) {
      ASSERT_TRUE(InjectKey(hwnd_, vk, true));
      ASSERT_TRUE(InjectKey(hwnd_, vk, false));
    }
    EXPECT_EQ(CommandsQueued(), c.commands);
    EXPECT_EQ(IsMenuOverlayOpen(hwnd_), c.commands.empty());
    SetMenuOverlayOpen(hwnd_, false);
    Drain();
  }
}

// The overlay drawn into the window's own context, read back before the swap.
class MenuOverlayDrawing : public MenuWindow {
 protected:
  void SetUp() override {
    MenuWindow::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(MakeGLCurrent(hwnd_));
    GetDrawableSize(hwnd_, &width_, &height_);
    ASSERT_GT(width_, 0);
    ASSERT_GT(height_, 0);
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  // One frame: clear to blue, let the overlay draw.
  void Frame() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    detail::MenuOverlayDraw(*detail::FindWindow(hwnd_));
  }
  std::vector<uint8_t> Pixel(int x, int yFromTop) {
    std::vector<uint8_t> rgba(4);
    glReadPixels(x, height_ - 1 - yFromTop, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
  }
  int32_t width_ = 0, height_ = 0;
};

const std::vector<uint8_t> kBlue = {0, 0, 255, 255};

TEST_F(MenuOverlayDrawing, TheBarIsDrawnOverTheTopRowWithoutGlErrors) {
  Frame();  // closed: nothing drawn
  EXPECT_EQ(Pixel(4, 2), kBlue);

  SetMenuOverlayOpen(hwnd_, true);
  Frame();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_NE(Pixel(4, 2), kBlue);
  EXPECT_NE(Pixel(width_ / 2, 2), kBlue);  // the bar spans the window
  EXPECT_EQ(Pixel(width_ - 4, height_ - 4), kBlue);
  // While open, frames follow a change until the picture has settled, then stop: a paint that
  // always asked for the next one would keep the game's message pump from ever running dry.
  WindowRecord& window = *detail::FindWindow(hwnd_);
  EXPECT_TRUE(window.invalid);
  int frames = 0;
  for (; window.invalid && frames < 10; ++frames) {
    ValidateRect(hwnd_);
    Frame();
  }
  EXPECT_LT(frames, 10);
  EXPECT_FALSE(window.invalid);
  const auto settled = Pixel(width_ / 2, 2);
  // Input asks for frames again.
  Push(MotionEvent(hwnd_, width_ / 2, height_ / 2));
  bool painted = false;
  for (const MSG& m : Drain()) painted = painted || m.message == WM_PAINT;
  EXPECT_TRUE(painted);
  Frame();
  EXPECT_EQ(Pixel(width_ / 2, 2), settled);
  EXPECT_TRUE(IsMenuOverlayOpen(hwnd_));

  SetMenuOverlayOpen(hwnd_, false);
  Frame();
  EXPECT_EQ(Pixel(4, 2), kBlue);
}

TEST_F(MenuOverlayDrawing, AMnemonicChoosesFromTheShownPopup) {
  Tap(SDL_SCANCODE_F10);
  Drain();
  ASSERT_TRUE(IsMenuOverlayOpen(hwnd_));
  Frame();  // the first popup drops down
  Frame();
  log_.clear();
  Tap(SDL_SCANCODE_R);
  std::vector<WPARAM> commands;
  for (const MSG& m : Drain())
    if (m.message == WM_COMMAND) commands.push_back(m.wParam);
  EXPECT_EQ(commands, std::vector<WPARAM>{MAKEWPARAM(40102, 0)});
  EXPECT_FALSE(IsMenuOverlayOpen(hwnd_));
  EXPECT_FALSE(SawKey('R'));
}

TEST_F(MenuOverlayDrawing, AClickAwayFromTheMenusCloses) {
  SetMenuOverlayOpen(hwnd_, true);
  Frame();
  Frame();
  log_.clear();
  const int x = width_ - 10, y = height_ - 10;
  Push(MotionEvent(hwnd_, x, y));
  Push(ButtonEvent(hwnd_, SDL_BUTTON_LEFT, true, x, y));
  Drain();
  EXPECT_TRUE(Logged(WM_LBUTTONDOWN).empty());  // the overlay took the click
  for (int i = 0; i < 3 && IsMenuOverlayOpen(hwnd_); ++i) Frame();
  EXPECT_FALSE(IsMenuOverlayOpen(hwnd_));
  const auto selects = Selects();
  ASSERT_EQ(selects.size(), 1u);
  EXPECT_TRUE(IsCloseSelect(selects[0]));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(MenuOverlayDrawing, ATrackedPopupOffersOnlyItsOwnItems) {
  HMENU popup = CreatePopupMenu();
  AddItem(popup, "Pause", 42014);
  AddItem(popup, "Remove all", 42012, MFS_GRAYED);
  POINT at{20, 30};
  ClientToScreen(hwnd_, &at);
  ASSERT_TRUE(TrackPopupMenu(popup, at.x, at.y, hwnd_));
  ASSERT_TRUE(IsMenuOverlayOpen(hwnd_));
  const auto selects = Selects();
  ASSERT_EQ(selects.size(), 1u);
  EXPECT_EQ(selects[0].lParam, LPARAM(reinterpret_cast<intptr_t>(popup)));
  Frame();
  Frame();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_NE(Pixel(24, 36), kBlue);  // the popup sits at the point
  EXPECT_EQ(Pixel(4, 2), kBlue);    // no bar

  EXPECT_FALSE(ChooseMenuCommand(hwnd_, 40101));  // on the bar, not in this popup
  EXPECT_FALSE(ChooseMenuCommand(hwnd_, 42012));
  ASSERT_TRUE(ChooseMenuCommand(hwnd_, 42014));
  EXPECT_EQ(CommandsQueued(), std::vector<WPARAM>{MAKEWPARAM(42014, 0)});
  EXPECT_FALSE(TrackPopupMenu(popup, 0, 0, nullptr));
  DestroyMenu(popup);
  EXPECT_FALSE(TrackPopupMenu(popup, 0, 0, hwnd_));
}

TEST_F(MenuOverlayDrawing, TheKeyboardHighlightIsDrawnAndEnterChoosesAcrossFrames) {
  ASSERT_TRUE(InjectKey(hwnd_, VK_F10, true));
  ASSERT_TRUE(InjectKey(hwnd_, VK_F10, false));
  Drain();
  Frame();
  Frame();
  auto popupPicture = [&] {
    std::vector<uint8_t> rgba(size_t(width_) * size_t(height_) * 4);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
  };
  const auto first = popupPicture();
  ASSERT_TRUE(InjectKey(hwnd_, VK_DOWN, true));
  ASSERT_TRUE(InjectKey(hwnd_, VK_DOWN, false));
  Drain();
  Frame();
  Frame();
  const auto second = popupPicture();
  EXPECT_NE(first, second);  // the highlight moved down
  Frame();
  EXPECT_EQ(popupPicture(), second);  // and stays put while no key is pressed
  log_.clear();
  ASSERT_TRUE(InjectKey(hwnd_, VK_RETURN, true));
  ASSERT_TRUE(InjectKey(hwnd_, VK_RETURN, false));
  EXPECT_EQ(CommandsQueued(), std::vector<WPARAM>{MAKEWPARAM(40102, 0)});
  EXPECT_FALSE(IsMenuOverlayOpen(hwnd_));
  Frame();
  EXPECT_EQ(Pixel(4, 2), kBlue);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(MenuOverlayDrawing, ATrackedPopupTakesUpDownAndEnter) {
  HMENU popup = CreatePopupMenu();
  AddItem(popup, "Pause", 42014);
  AddItem(popup, "", 0);
  AddItem(popup, "Remove all", 42012, MFS_GRAYED);
  AddItem(popup, "Resume", 42015);
  POINT at{20, 30};
  ClientToScreen(hwnd_, &at);
  ASSERT_TRUE(TrackPopupMenu(popup, at.x, at.y, hwnd_));
  Frame();
  Frame();
  for (uint32_t vk : {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT}) {  // Pause, Remove all, Resume
    ASSERT_TRUE(InjectKey(hwnd_, vk, true));
    ASSERT_TRUE(InjectKey(hwnd_, vk, false));
    Drain();
    Frame();
  }
  log_.clear();
  ASSERT_TRUE(InjectKey(hwnd_, VK_RETURN, true));
  ASSERT_TRUE(InjectKey(hwnd_, VK_RETURN, false));
  EXPECT_EQ(CommandsQueued(), std::vector<WPARAM>{MAKEWPARAM(42015, 0)});
  EXPECT_FALSE(IsMenuOverlayOpen(hwnd_));
  DestroyMenu(popup);
}

}  // namespace
}  // namespace platform
