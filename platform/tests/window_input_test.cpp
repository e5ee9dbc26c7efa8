// Input translation: real SDL events pushed for a window come out as the key, character, mouse,
// wheel and window-state messages, with wParam and lParam packed as the window code reads them.

#include "platform/detail/window_state.h"
#include "platform/tests/window_test_fixture.h"

namespace platform {
namespace {

using testing::Recorded;
using testing::WindowFixture;

// Each test gets one fresh window and drives it by hand: Push queues a made-up SDL event, then
// DrainInput hands back the resulting input messages for comparison, while Drain is used where the
// test looks at log_ or at the state left behind.
class WindowInput : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    // No system menu and no menu bar: the menu overlay has nothing to open and leaves every key
    // to the translation.
    hwnd_ = Create(WS_CAPTION | WS_THICKFRAME | WS_VISIBLE);
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a null hwnd_.
    ASSERT_NE(hwnd_, nullptr);
  }
  HWND hwnd_ = nullptr;
};

// --- keys ---

struct Stroke {
  // The physical key. Tests name keys by scancode, so the expected virtual key comes from the
  // translation and not from the event.
  SDL_Scancode scancode;
  bool down;
  // SDL modifier bits sent with the event. In the table only the keypad cases set them, with
  // KMOD_NUM deciding between digit and arrow.
  uint16_t mod = 0;
  bool repeat = false;
};

// One row of the key table. Only the message made by stroke is checked; whatever the strokes in
// before produce is drained and dropped, so they serve purely to set up held keys.
struct KeyCase {
  const char* name;
  std::vector<Stroke> before;  // strokes translated first (keys held, and so on)
  Stroke stroke;
  uint32_t message;
  // Expected wParam, which is the side-neutral key: both shifts give VK_SHIFT and are told apart
  // by scan codes 0x2A and 0x36, while right Ctrl and right Alt are marked by the extended bit.
  uint32_t vk;
  // Bits 16 to 23 of lParam.
  uint32_t scanCode;
  // Bit 24 of lParam. It separates keys that share a scan code: the up arrow and keypad 8 without
  // Num Lock are both VK_UP with 0x48, but only the arrow is extended.
  bool extended;
  bool altContext;  // bit 29
  bool previous;    // bit 30
};

// No modifier bits are given here, so the Alt and Ctrl cases pass only if the translation
// remembers the held key from the earlier stroke.
constexpr Stroke LAltDown{SDL_SCANCODE_LALT, true};
constexpr Stroke LCtrlDown{SDL_SCANCODE_LCTRL, true};

// Worked row: "alt+S released" expects lParam 0xE01F0001, which is repeat count 1, scan code 0x1F
// in bits 16 to 23, and bits 29, 30 and 31 set for Alt held, key previously down and key going up.
// F10 is a system key without Alt, so its bit 29 stays clear, and Ctrl held together with Alt
// turns the system message back into a plain one.
const KeyCase kKeyCases[] = {
    {"letter", {}, {SDL_SCANCODE_A, true}, WM_KEYDOWN, 'A', 0x1E, false, false, false},
    {"letter repeat",
     {},
     {SDL_SCANCODE_A, true, 0, true},
     WM_KEYDOWN,
     'A',
     0x1E,
     false,
     false,
     true},
    {"letter held",
     {{SDL_SCANCODE_Z, true}},
     {SDL_SCANCODE_Z, true},
     WM_KEYDOWN,
     'Z',
     0x2C,
     false,
     false,
     true},
    {"letter up",
     {{SDL_SCANCODE_A, true}},
     {SDL_SCANCODE_A, false},
     WM_KEYUP,
     'A',
     0x1E,
     false,
     false,
     true},
    {"digit", {}, {SDL_SCANCODE_1, true}, WM_KEYDOWN, '1', 0x02, false, false, false},
    {"digit zero", {}, {SDL_SCANCODE_0, true}, WM_KEYDOWN, '0', 0x0B, false, false, false},
    {"F1", {}, {SDL_SCANCODE_F1, true}, WM_KEYDOWN, VK_F1, 0x3B, false, false, false},
    {"F12", {}, {SDL_SCANCODE_F12, true}, WM_KEYDOWN, VK_F12, 0x58, false, false, false},
    {"F24", {}, {SDL_SCANCODE_F24, true}, WM_KEYDOWN, VK_F1 + 23, 0x76, false, false, false},
    {"F10 is a system key",
     {},
     {SDL_SCANCODE_F10, true},
     WM_SYSKEYDOWN,
     VK_F10,
     0x44,
     false,
     false,
     false},
    {"return", {}, {SDL_SCANCODE_RETURN, true}, WM_KEYDOWN, VK_RETURN, 0x1C, false, false, false},
    {"keypad enter",
     {},
     {SDL_SCANCODE_KP_ENTER, true},
     WM_KEYDOWN,
     VK_RETURN,
     0x1C,
     true,
     false,
     false},
    {"escape", {}, {SDL_SCANCODE_ESCAPE, true}, WM_KEYDOWN, VK_ESCAPE, 0x01, false, false, false},
    {"space", {}, {SDL_SCANCODE_SPACE, true}, WM_KEYDOWN, VK_SPACE, 0x39, false, false, false},
    {"tab", {}, {SDL_SCANCODE_TAB, true}, WM_KEYDOWN, VK_TAB, 0x0F, false, false, false},
    {"backspace",
     {},
     {SDL_SCANCODE_BACKSPACE, true},
     WM_KEYDOWN,
     VK_BACK,
     0x0E,
     false,
     false,
     false},
    {"left", {}, {SDL_SCANCODE_LEFT, true}, WM_KEYDOWN, VK_LEFT, 0x4B, true, false, false},
    {"up", {}, {SDL_SCANCODE_UP, true}, WM_KEYDOWN, VK_UP, 0x48, true, false, false},
    {"right", {}, {SDL_SCANCODE_RIGHT, true}, WM_KEYDOWN, VK_RIGHT, 0x4D, true, false, false},
    {"down", {}, {SDL_SCANCODE_DOWN, true}, WM_KEYDOWN, VK_DOWN, 0x50, true, false, false},
    {"insert", {}, {SDL_SCANCODE_INSERT, true}, WM_KEYDOWN, VK_INSERT, 0x52, true, false, false},
    {"delete", {}, {SDL_SCANCODE_DELETE, true}, WM_KEYDOWN, VK_DELETE, 0x53, true, false, false},
    {"home", {}, {SDL_SCANCODE_HOME, true}, WM_KEYDOWN, VK_HOME, 0x47, true, false, false},
    {"end", {}, {SDL_SCANCODE_END, true}, WM_KEYDOWN, VK_END, 0x4F, true, false, false},
    {"page up", {}, {SDL_SCANCODE_PAGEUP, true}, WM_KEYDOWN, VK_PRIOR, 0x49, true, false, false},
    {"page down", {}, {SDL_SCANCODE_PAGEDOWN, true}, WM_KEYDOWN, VK_NEXT, 0x51, true, false, false},
    {"num lock",
     {},
     {SDL_SCANCODE_NUMLOCKCLEAR, true},
     WM_KEYDOWN,
     VK_NUMLOCK,
     0x45,
     true,
     false,
     false},
    {"keypad 8 with num lock",
     {},
     {SDL_SCANCODE_KP_8, true, KMOD_NUM},
     WM_KEYDOWN,
     VK_NUMPAD8,
     0x48,
     false,
     false,
     false},
    {"keypad 8 without num lock",
     {},
     {SDL_SCANCODE_KP_8, true},
     WM_KEYDOWN,
     VK_UP,
     0x48,
     false,
     false,
     false},
    {"keypad 0 with num lock",
     {},
     {SDL_SCANCODE_KP_0, true, KMOD_NUM},
     WM_KEYDOWN,
     VK_NUMPAD0,
     0x52,
     false,
     false,
     false},
    {"keypad plus",
     {},
     {SDL_SCANCODE_KP_PLUS, true},
     WM_KEYDOWN,
     VK_ADD,
     0x4E,
     false,
     false,
     false},
    {"left shift",
     {},
     {SDL_SCANCODE_LSHIFT, true},
     WM_KEYDOWN,
     VK_SHIFT,
     0x2A,
     false,
     false,
     false},
    {"right shift",
     {},
     {SDL_SCANCODE_RSHIFT, true},
     WM_KEYDOWN,
     VK_SHIFT,
     0x36,
     false,
     false,
     false},
    {"right ctrl",
     {},
     {SDL_SCANCODE_RCTRL, true},
     WM_KEYDOWN,
     VK_CONTROL,
     0x1D,
     true,
     false,
     false},
    {"alt alone", {}, LAltDown, WM_SYSKEYDOWN, VK_MENU, 0x38, false, true, false},
    {"right alt", {}, {SDL_SCANCODE_RALT, true}, WM_SYSKEYDOWN, VK_MENU, 0x38, true, true, false},
    {"alt+S", {LAltDown}, {SDL_SCANCODE_S, true}, WM_SYSKEYDOWN, 'S', 0x1F, false, true, false},
    {"alt+enter",
     {LAltDown},
     {SDL_SCANCODE_RETURN, true},
     WM_SYSKEYDOWN,
     VK_RETURN,
     0x1C,
     false,
     true,
     false},
    {"alt+F4",
     {LAltDown},
     {SDL_SCANCODE_F4, true},
     WM_SYSKEYDOWN,
     VK_F1 + 3,
     0x3E,
     false,
     true,
     false},
    {"alt+S released",
     {LAltDown, {SDL_SCANCODE_S, true}},
     {SDL_SCANCODE_S, false},
     WM_SYSKEYUP,
     'S',
     0x1F,
     false,
     true,
     true},
    {"alt released",
     {LAltDown},
     {SDL_SCANCODE_LALT, false},
     WM_SYSKEYUP,
     VK_MENU,
     0x38,
     false,
     true,
     true},
    {"ctrl+alt+S is no system key",
     {LCtrlDown, LAltDown},
     {SDL_SCANCODE_S, true},
     WM_KEYDOWN,
     'S',
     0x1F,
     false,
     false,
     false},
    {"key after alt released",
     {LAltDown, {SDL_SCANCODE_LALT, false}},
     {SDL_SCANCODE_S, true},
     WM_KEYDOWN,
     'S',
     0x1F,
     false,
     false,
     false},
};

// Runs every row against the same window, so rows are independent only because the key state is
// wiped at the start of each.
TEST_F(WindowInput, KeysBecomeKeyMessagesPackedAsWindowsPacksThem) {
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.name);
    uint8_t none[256] = {};
    // Rows leave their keys down. Without this reset the S still held from "ctrl+alt+S is no
    // system key" would show as previously down in "key after alt released", which expects bit 30
    // clear.
    SetKeyboardState(none);
    for (const Stroke& s : c.before) Push(KeyEvent(hwnd_, s.scancode, s.down, s.mod, s.repeat));
    // Takes the preparatory messages out of the queue, so that the count of one below covers the
    // tested stroke alone.
    DrainInput();
    Push(KeyEvent(hwnd_, c.stroke.scancode, c.stroke.down, c.stroke.mod, c.stroke.repeat));
    const std::vector<MSG> msgs = DrainInput();
    // Has to be fatal, because msgs[0] is read next; a wrong count therefore ends the whole table
    // at that row.
    ASSERT_EQ(msgs.size(), 1u);
    const MSG& m = msgs[0];
    EXPECT_EQ(m.hwnd, hwnd_);
    EXPECT_EQ(m.message, c.message);
    EXPECT_EQ(m.wParam, c.vk);
    // The packed fields fill 32 bits; as an unsigned value, bit 31 can be shifted down without
    // sign extension.
    const uint32_t l = uint32_t(m.lParam);
    EXPECT_EQ(l & 0xFFFF, 1u) << "repeat count";
    EXPECT_EQ((l >> 16) & 0xFF, c.scanCode);
    EXPECT_EQ(((l >> 24) & 1) != 0, c.extended);
    EXPECT_EQ(((l >> 29) & 1) != 0, c.altContext);
    EXPECT_EQ(((l >> 30) & 1) != 0, c.previous);
    // The transition bit is the reverse of the stroke: 0 for a press, 1 for a release.
    EXPECT_EQ(((l >> 31) & 1) != 0, !c.stroke.down);
  }
}

// Key state has three layers that must agree: the entry for one side, the generic entry for either
// side, and the toggle bit. Mouse buttons live in the same table.
TEST_F(WindowInput, KeyStateFollowsTheKeysWithSidesAndToggles) {
  Push(KeyEvent(hwnd_, SDL_SCANCODE_LSHIFT, true));
  DrainInput();
  // The down flag is the top bit of a signed 16-bit result, so a held key reads as negative.
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);
  EXPECT_LT(GetKeyState(VK_LSHIFT), 0);
  EXPECT_EQ(GetKeyState(VK_RSHIFT), 0);

  // The generic key stays down while the other side is down.
  Push(KeyEvent(hwnd_, SDL_SCANCODE_RSHIFT, true));
  // Releasing the left key must clear only its own entry; the generic one may clear once both
  // sides are up.
  Push(KeyEvent(hwnd_, SDL_SCANCODE_LSHIFT, false));
  DrainInput();
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);
  // Exactly 0, not merely non-negative: a shift key that was pressed and let go leaves no toggle
  // bit behind.
  EXPECT_EQ(GetKeyState(VK_LSHIFT), 0);
  Push(KeyEvent(hwnd_, SDL_SCANCODE_RSHIFT, false));
  DrainInput();
  EXPECT_EQ(GetKeyState(VK_SHIFT), 0);

  // A toggle key flips its low bit on each press, not on repeats.
  Push(KeyEvent(hwnd_, SDL_SCANCODE_NUMLOCKCLEAR, true));
  // An auto-repeat between press and release. If it flipped the toggle too, the two flips would
  // cancel and the result below would be 0 instead of 1.
  Push(KeyEvent(hwnd_, SDL_SCANCODE_NUMLOCKCLEAR, true, 0, true));
  Push(KeyEvent(hwnd_, SDL_SCANCODE_NUMLOCKCLEAR, false));
  DrainInput();
  EXPECT_EQ(GetKeyState(VK_NUMLOCK), 1);

  Push(ButtonEvent(hwnd_, SDL_BUTTON_RIGHT, true, 1, 1));
  DrainInput();
  EXPECT_LT(GetKeyState(VK_RBUTTON), 0);

  // The window code clears stuck entries and writes the array back; the translation keeps it.
  uint8_t state[256];
  ASSERT_TRUE(GetKeyboardState(state));
  // In the byte array the down flag is 0x80, whereas GetKeyState reports it in the top bit of 16.
  EXPECT_EQ(state[VK_RBUTTON] & 0x80, 0x80);
  Push(KeyEvent(hwnd_, SDL_SCANCODE_UP, true));
  DrainInput();
  ASSERT_TRUE(GetKeyboardState(state));
  EXPECT_EQ(state[VK_UP] & 0x80, 0x80);
  // Only this entry is changed. The array was fetched after the button press, so writing it back
  // whole keeps VK_RBUTTON down, as the last check confirms.
  state[VK_UP] = 0;
  ASSERT_TRUE(SetKeyboardState(state));
  EXPECT_EQ(GetKeyState(VK_UP), 0);
  EXPECT_LT(GetKeyState(VK_RBUTTON), 0);
}

// Alt+Enter pressed and let go before the window looks: each message is handled with the key
// state of its own time, as an accelerator check needs.
TEST_F(WindowInput, KeyStateChangesAsTheMessagesAreTaken) {
  // All four events are pushed before the first peek, so a state updated on arrival would already
  // show everything released when the first message is handled.
  Push(KeyEvent(hwnd_, SDL_SCANCODE_RALT, true));
  Push(KeyEvent(hwnd_, SDL_SCANCODE_RETURN, true));
  Push(KeyEvent(hwnd_, SDL_SCANCODE_RETURN, false));
  Push(KeyEvent(hwnd_, SDL_SCANCODE_RALT, false));
  struct Step {
    uint32_t message, vk;
    // State expected right after the step's message has been taken.
    bool altDown, rightAltDown, returnDown;
  };
  // A key's own message already counts itself: Return reads as down in its press step and up in
  // its release step. The final release of Alt is still a system message although Alt reads as up
  // by then.
  const Step steps[] = {
      {WM_SYSKEYDOWN, VK_MENU, true, true, false},
      {WM_SYSKEYDOWN, VK_RETURN, true, true, true},
      {WM_SYSKEYUP, VK_RETURN, true, true, false},
      {WM_SYSKEYUP, VK_MENU, false, false, false},
  };
  MSG msg;
  // The second argument says whether to take the message. It stays queued here, so the loop below
  // receives this same message as its first step.
  ASSERT_TRUE(PeekMessage(&msg, false));
  EXPECT_EQ(GetKeyState(VK_MENU), 0) << "peeking without taking changes nothing";
  for (const Step& s : steps) {
    ASSERT_TRUE(PeekMessage(&msg, true));
    EXPECT_EQ(msg.message, s.message);
    EXPECT_EQ(msg.wParam, s.vk);
    EXPECT_EQ(GetKeyState(VK_MENU) < 0, s.altDown);
    EXPECT_EQ(GetKeyState(VK_RMENU) < 0, s.rightAltDown);
    // Right Alt sets the generic and the right entry, never the left one.
    EXPECT_EQ(GetKeyState(VK_LMENU), 0);
    EXPECT_EQ(GetKeyState(VK_RETURN) < 0, s.returnDown);
  }
}

// --- text ---

TEST_F(WindowInput, TypedTextArrivesAsCodePage936BytesInOrder) {
  Push(TextEvent(hwnd_, "中文a"));
  const std::vector<MSG> msgs = DrainInput();
  // 中 = D6 D0, 文 = CE C4 in code page 936.
  const std::vector<WPARAM> expected{0xD6, 0xD0, 0xCE, 0xC4, 'a'};
  // Three characters make five messages, because each byte of a double-byte character travels in a
  // WM_CHAR of its own, lead byte first.
  ASSERT_EQ(msgs.size(), expected.size());
  for (size_t i = 0; i < msgs.size(); ++i) {
    EXPECT_EQ(msgs[i].message, WM_CHAR);
    EXPECT_EQ(msgs[i].wParam, expected[i]) << i;
    EXPECT_EQ(msgs[i].hwnd, hwnd_);
  }
}

TEST_F(WindowInput, CompositionStartsWithTextAndEndsWhenCommittedOrEmptied) {
  // The third argument marks text still being composed; without it the text is committed.
  Push(TextEvent(hwnd_, "zh", true));
  Push(TextEvent(hwnd_, "zhong", true));
  // Each change of the composed text is told; the text is there until the composition ends.
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, true));
  EXPECT_EQ(msg.message, WM_IME_STARTCOMPOSITION);
  // Only the start message has been taken, but that peek read both edits in, so the text is
  // already "zhong" and not "zh". The text follows arrival, unlike the key state, which follows
  // the messages taken.
  EXPECT_EQ(GetCompositionText(), "zhong") << "the input method's text as it stands now";
  Push(TextEvent(hwnd_, "中"));
  std::vector<MSG> msgs = DrainInput();
  // One composition message for each of the two edits, then the end, then the two bytes of the
  // committed character. The end must precede the characters.
  ASSERT_EQ(msgs.size(), 5u);
  EXPECT_EQ(msgs[0].message, WM_IME_COMPOSITION);
  EXPECT_EQ(msgs[0].lParam, LPARAM(GCS_COMPSTR));
  EXPECT_EQ(msgs[1].message, WM_IME_COMPOSITION);
  EXPECT_EQ(msgs[2].message, WM_IME_ENDCOMPOSITION);
  EXPECT_EQ(msgs[3].message, WM_CHAR);
  EXPECT_EQ(msgs[3].wParam, 0xD6u);
  EXPECT_EQ(msgs[4].wParam, 0xD0u);
  EXPECT_EQ(GetCompositionText(), "");

  // Composed text in the engine's code page; emptied, the composition ends without a character.
  Push(TextEvent(hwnd_, "中", true));
  ASSERT_TRUE(PeekMessage(&msg, true));
  EXPECT_EQ(GetCompositionText(), "\xD6\xD0");
  Push(TextEvent(hwnd_, "", true));
  // With no composition open any more, a second empty text must add no message.
  Push(TextEvent(hwnd_, "", true));
  msgs = DrainInput();
  // The start message was taken by the peek above, which leaves the change for the composed
  // character and the end. No WM_CHAR follows, since nothing was committed.
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].message, WM_IME_COMPOSITION);
  EXPECT_EQ(msgs[1].message, WM_IME_ENDCOMPOSITION);
  EXPECT_EQ(GetCompositionText(), "");
}

TEST_F(WindowInput, LeftAltWithALetterTypesNothing) {
  Push(KeyEvent(hwnd_, SDL_SCANCODE_LALT, true));
  Push(TextEvent(hwnd_, "s"));
  Push(KeyEvent(hwnd_, SDL_SCANCODE_LALT, false));
  Push(TextEvent(hwnd_, "s"));
  std::vector<uint32_t> ids;
  for (const MSG& m : DrainInput()) ids.push_back(m.message);
  // The order shows which "s" was typed: the one sent while Alt was held would have put a WM_CHAR
  // between the two key messages.
  EXPECT_EQ(ids, (std::vector<uint32_t>{WM_SYSKEYDOWN, WM_SYSKEYUP, WM_CHAR}));
}

// --- mouse ---

TEST_F(WindowInput, ButtonsAndMovesCarryClientPointAndHeldKeys) {
  Push(MotionEvent(hwnd_, 10, 20));
  Push(ButtonEvent(hwnd_, SDL_BUTTON_LEFT, true, 11, 21));
  Push(KeyEvent(hwnd_, SDL_SCANCODE_LCTRL, true));
  SDL_Event second = ButtonEvent(hwnd_, SDL_BUTTON_RIGHT, true, 12, 22);
  second.button.clicks = 2;  // the window class takes no double clicks
  Push(second);
  Push(ButtonEvent(hwnd_, SDL_BUTTON_LEFT, false, 13, 23));
  Push(ButtonEvent(hwnd_, SDL_BUTTON_MIDDLE, true, 14, 24));
  Push(ButtonEvent(hwnd_, SDL_BUTTON_MIDDLE, false, 14, 24));
  // A negative x checks that the coordinates are packed and unpacked as signed 16-bit values.
  Push(MotionEvent(hwnd_, -5, 300));  // outside, as while the mouse is captured

  struct Expected {
    uint32_t message;
    WPARAM wParam;
    int x, y;
  };
  // The wParam flags describe the moment after the event: a press includes its own button, a
  // release no longer does. The right press thus carries left, right and Ctrl, and the left
  // release that follows carries right and Ctrl.
  const Expected expected[] = {
      {WM_MOUSEMOVE, 0, 10, 20},
      {WM_LBUTTONDOWN, MK_LBUTTON, 11, 21},
      {WM_KEYDOWN, VK_CONTROL, 0, 0},
      {WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON | MK_CONTROL, 12, 22},
      {WM_LBUTTONUP, MK_RBUTTON | MK_CONTROL, 13, 23},
      {WM_MBUTTONDOWN, MK_RBUTTON | MK_MBUTTON | MK_CONTROL, 14, 24},
      {WM_MBUTTONUP, MK_RBUTTON | MK_CONTROL, 14, 24},
      {WM_MOUSEMOVE, MK_RBUTTON | MK_CONTROL, -5, 300},
  };
  const std::vector<MSG> msgs = DrainInput();
  ASSERT_EQ(msgs.size(), std::size(expected));
  for (size_t i = 0; i < msgs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(msgs[i].message, expected[i].message);
    EXPECT_EQ(msgs[i].wParam, expected[i].wParam);
    // A key message keeps its scan code and flags in lParam, so that row's x and y are only
    // fillers.
    if (msgs[i].message == WM_KEYDOWN) continue;
    EXPECT_EQ(GET_X_LPARAM(msgs[i].lParam), expected[i].x);
    EXPECT_EQ(GET_Y_LPARAM(msgs[i].lParam), expected[i].y);
  }
}

TEST_F(WindowInput, CaptureSendsTheMouseToTheCapturingWindowInItsCoordinates) {
  HWND other = Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400, 300, 100, 100);
  ASSERT_NE(other, nullptr);
  RECT a{}, b{};
  GetWindowRect(hwnd_, &a);
  GetWindowRect(other, &b);
  // SetCapture returns the previous holder, and there was none.
  EXPECT_EQ(SetCapture(hwnd_), nullptr);
  EXPECT_EQ(GetCapture(), hwnd_);
  Push(ButtonEvent(other, SDL_BUTTON_LEFT, false, 5, 6));
  std::vector<MSG> msgs = DrainInput();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].hwnd, hwnd_);
  // The point goes from the event's window to the capturing one by way of the screen. If the other
  // window lay 90 pixels further right, x would be 90 + 5 = 95.
  EXPECT_EQ(GET_X_LPARAM(msgs[0].lParam), b.left + 5 - a.left);
  EXPECT_EQ(GET_Y_LPARAM(msgs[0].lParam), b.top + 6 - a.top);

  EXPECT_TRUE(ReleaseCapture());
  EXPECT_EQ(GetCapture(), nullptr);
  // The same kind of event again, now without a capture, goes to the window it was made for.
  Push(ButtonEvent(other, SDL_BUTTON_LEFT, true, 5, 6));
  msgs = DrainInput();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].hwnd, other);

  // A destroyed capture window gives the capture up.
  SetCapture(other);
  DestroyWindow(other);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(WindowInput, WheelDeltasAddUpToWholeNotches) {
  RECT outer{};
  GetWindowRect(hwnd_, &outer);
  struct Case {
    const char* name;
    std::vector<std::pair<int, float>> events;  // (y, preciseY)
    bool flipped;
    std::vector<int> deltas;
  };
  const Case cases[] = {
      {"two half notches", {{0, 0.5f}, {0, 0.5f}}, false, {60, 60}},
      {"whole notches without precise", {{-2, 0.0f}}, false, {-240}},
      {"thirds of a notch", {{0, 1.0f / 3}, {0, 1.0f / 3}, {0, 1.0f / 3}}, false, {40, 40, 40}},
      {"tiny steps carry over", {{0, 0.004f}, {0, 0.004f}}, false, {1}},
      {"flipped", {{1, 1.0f}}, true, {-120}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Start each case on a whole count.
    detail::System().wheelTotal = 0;
    // These totals outlive a case: "tiny steps carry over" ends with 0.96 counts turned but 1
    // reported, and the difference would leak into the next case.
    detail::System().wheelSent = 0;
    for (const auto& [y, precise] : c.events) {
      Push(WheelEvent(hwnd_, y, precise, 7, 9, c.flipped));
    }
    const std::vector<MSG> msgs = DrainInput();
    std::vector<int> deltas;
    for (const MSG& m : msgs) {
      EXPECT_EQ(m.message, WM_MOUSEWHEEL);
      // The low word holds the button and key flags, and nothing is held here.
      EXPECT_EQ(LOWORD(m.wParam), 0);
      // The wheel's point is in screen coordinates.
      EXPECT_EQ(GET_X_LPARAM(m.lParam), outer.left + 7);
      EXPECT_EQ(GET_Y_LPARAM(m.lParam), outer.top + 9);
      deltas.push_back(GET_WHEEL_DELTA_WPARAM(m.wParam));
    }
    // Comparing whole lists also checks the number of messages, so a step that should stay silent
    // cannot pass as an extra delta of 0.
    EXPECT_EQ(deltas, c.deltas);
  }
}

// --- window state ---

TEST_F(WindowInput, FocusAndMinimiseBecomeActivationMessages) {
  Push(WindowEvent(hwnd_, SDL_WINDOWEVENT_FOCUS_GAINED));
  Push(WindowEvent(hwnd_, SDL_WINDOWEVENT_FOCUS_LOST));
  Drain();
  std::vector<Recorded> seen;
  // The log holds other messages as well. The three kinds are filtered into one list because their
  // order relative to each other matters: activation comes before the focus message, both on gain
  // and on loss.
  for (const Recorded& r : log_) {
    if (r.message == WM_ACTIVATE || r.message == WM_SETFOCUS || r.message == WM_KILLFOCUS) {
      seen.push_back(r);
    }
  }
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].message, WM_ACTIVATE);
  EXPECT_EQ(seen[0].wParam, MAKEWPARAM(WA_ACTIVE, 0));
  EXPECT_EQ(seen[1].message, WM_SETFOCUS);
  EXPECT_EQ(seen[2].message, WM_ACTIVATE);
  EXPECT_EQ(seen[2].wParam, MAKEWPARAM(WA_INACTIVE, 0));
  EXPECT_EQ(seen[2].lParam, 0);
  EXPECT_EQ(seen[3].message, WM_KILLFOCUS);

  // Emptied so that the counts below concern the minimising alone.
  log_.clear();
  Push(WindowEvent(hwnd_, SDL_WINDOWEVENT_MINIMIZED));
  Drain();
  EXPECT_TRUE(IsIconic(hwnd_));
  ASSERT_EQ(Logged(WM_SIZE).size(), 1u);
  EXPECT_EQ(Logged(WM_SIZE)[0].wParam, SIZE_MINIMIZED);
  EXPECT_EQ(Logged(WM_SIZE)[0].lParam, 0);
  ASSERT_EQ(Logged(WM_ACTIVATE).size(), 1u);
  // The high word 1 says the window is minimised. The message comes even though the window already
  // lost the focus above.
  EXPECT_EQ(Logged(WM_ACTIVATE)[0].wParam, MAKEWPARAM(WA_INACTIVE, 1));

  log_.clear();
  Push(WindowEvent(hwnd_, SDL_WINDOWEVENT_RESTORED));
  Drain();
  EXPECT_FALSE(IsIconic(hwnd_));
  ASSERT_EQ(Logged(WM_SIZE).size(), 1u);
  EXPECT_EQ(Logged(WM_SIZE)[0].wParam, SIZE_RESTORED);
  // Width in the low word and height in the high word: 320 by 240 packs to 0x00F00140. Minimising
  // reported 0 instead.
  EXPECT_EQ(Logged(WM_SIZE)[0].lParam, MAKELPARAM(320, 240));
}

TEST_F(WindowInput, EventsForAnotherWindowIdAreDropped) {
  SDL_Event e = KeyEvent(hwnd_, SDL_SCANCODE_A, true);
  // The helper filled in the real window's id; with one that belongs to no window of this test,
  // the event must vanish and not fall back to hwnd_.
  e.key.windowID = 0x7FFF;
  Push(e);
  EXPECT_TRUE(DrainInput().empty());
}

// --- the pointer, the focus and the keys as the input arrives ---

TEST_F(WindowInput, ThePointerIsKnownFromMouseEventsAndLostWhenItLeavesWithoutACapture) {
  POINT point{-1, -1};
  // Without a known position the call returns false, which callers have to check before using the
  // point.
  EXPECT_FALSE(GetCursorClientPos(hwnd_, &point)) << "never over the window yet";
  Push(MotionEvent(hwnd_, 12, 34));
  Drain();
  ASSERT_TRUE(GetCursorClientPos(hwnd_, &point));
  EXPECT_EQ(point, (POINT{12, 34}));
  Push(WindowEvent(hwnd_, SDL_WINDOWEVENT_LEAVE));
  Drain();
  EXPECT_FALSE(GetCursorClientPos(hwnd_, &point));
  // A press puts it back; with the capture held, leaving does not lose it.
  Push(ButtonEvent(hwnd_, SDL_BUTTON_LEFT, true, 5, 6));
  // The press is handled before the capture is set, so the pointer is known again by the time the
  // leave event comes.
  Drain();
  SetCapture(hwnd_);
  Push(WindowEvent(hwnd_, SDL_WINDOWEVENT_LEAVE));
  Push(MotionEvent(hwnd_, -8, 300));
  Drain();
  ASSERT_TRUE(GetCursorClientPos(hwnd_, &point));
  EXPECT_EQ(point, (POINT{-8, 300})) << "outside the client area, still this window's";
  ReleaseCapture();
  // Setting the position takes effect at once: it is read back without draining any event.
  ASSERT_TRUE(SetCursorClientPos(hwnd_, 40, 50));
  ASSERT_TRUE(GetCursorClientPos(hwnd_, &point));
  EXPECT_EQ(point, (POINT{40, 50}));
}

TEST_F(WindowInput, TheForegroundWindowFollowsTheFocusEvents) {
  // Creating a visible window is not enough; it becomes the foreground window only when a focus
  // event has been handled.
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  Push(WindowEvent(hwnd_, SDL_WINDOWEVENT_FOCUS_GAINED));
  Drain();
  EXPECT_EQ(GetForegroundWindow(), hwnd_);
  Push(WindowEvent(hwnd_, SDL_WINDOWEVENT_FOCUS_LOST));
  Drain();
  EXPECT_EQ(GetForegroundWindow(), nullptr);
}

TEST_F(WindowInput, AsyncKeyStateRunsAheadOfTheMessagesStillQueued) {
  Push(KeyEvent(hwnd_, SDL_SCANCODE_B, true));
  MSG msg;
  // The first peek reads the event into the queue; the message is not taken yet.
  ASSERT_TRUE(PeekMessage(&msg, false));
  // The asynchronous state changes when the event is read in, the ordinary state only when its
  // message is taken, so between the two they disagree.
  EXPECT_TRUE(GetAsyncKeyState('B') & 0x8000);
  EXPECT_FALSE(GetKeyState('B') & 0x8000);
  Drain();
  EXPECT_TRUE(GetKeyState('B') & 0x8000);
  // 0x100 is one past the 256 entries of the key table; such a code reads as not pressed.
  EXPECT_EQ(GetAsyncKeyState(0x100), 0);
}

}  // namespace
}  // namespace platform
