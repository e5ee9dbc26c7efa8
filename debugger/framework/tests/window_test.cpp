// The debugger window base: which handler each message reaches, what the defaults swallow and
// what they hand to the default procedure, creation twice on one object, and the end of a window
// that keeps the default WM_DESTROY.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/framework/tests/framework_test_support.h"
#include "debugger/framework/window.h"
#include "foundation/win32_window.h"
#include "platform/window.h"

namespace {

using namespace xvanalysis;
using platform::MSG;

using frameworktest::DrainQueue;

// Drives real debugger windows with synchronous SendMessage calls and checks where each message
// ends up. DefaultsWindow logs what arrives at the default procedure, and RoutingWindow replaces
// the handlers with ones that log their own names. One message table feeds both the routing test
// and the defaults test, so a new row is checked by both. The remaining tests cover creating,
// re-creating and destroying windows together with their classes. The queue check here empties the
// whole queue instead of stopping at the first quit message.
bool QuitQueued() {
  bool quit = false;
  MSG msg;
  while (platform::PeekMessage(&msg, true)) quit = quit || msg.message == platform::WM_QUIT;
  return quit;
}

// A window of the base's defaults that records what reaches the default procedure.
class DefaultsWindow : public CWindow {
 public:
  // The name and style must be in Param before CreateWindowSteps runs. The same object may call
  // this again, which is how the second-create test replaces a live window.
  bool Create(const std::string& className, uint32_t style = platform::WS_OVERLAPPEDWINDOW) {
    Param().className = className;
    Param().style = style;
    return CreateWindowSteps(nullptr);
  }
  struct Passed {
    uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::vector<Passed> passed;
  // Off by default so that messages sent during creation and destruction stay out of the log;
  // tests switch it on around a single SendMessage.
  bool recording = false;

 protected:
  // Forwarding after the log entry keeps the window behaving as the base does, so recording does
  // not alter the result under test.
  LRESULT Default(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) override {
    if (recording) passed.push_back({message, wParam, lParam});
    return CWindow::Default(hwnd, message, wParam, lParam);
  }
};

// A window whose every handler says its name.
class RoutingWindow : public DefaultsWindow {
 public:
  std::vector<std::string> reached;
  uint32_t userMessage = 0;

// The logged string is made from the method name, so the two cannot drift apart. The result 7
// differs from the 0 a swallowing default returns, which shows that the handler's own result came
// back through SendMessage.
#define ROUTE(Name)                                        \
  LRESULT Name(HWND, WPARAM, LPARAM) override {            \
    reached.push_back(#Name);                              \
    return 7;                                              \
  }
  ROUTE(OnPaint)
  ROUTE(OnInitMenu)
  ROUTE(OnActivate)
  ROUTE(OnNcHitTest)
  ROUTE(OnGetMinMaxInfo)
  ROUTE(OnSysCommand)
  ROUTE(OnKeyDown)
  ROUTE(OnKeyUp)
  ROUTE(OnLButtonDown)
  ROUTE(OnLButtonUp)
  ROUTE(OnRButtonDown)
  ROUTE(OnRButtonUp)
  ROUTE(OnMove)
  ROUTE(OnMouseMove)
  ROUTE(OnNcMouseMove)
  ROUTE(OnMouseWheel)
  ROUTE(OnVScroll)
  ROUTE(OnHScroll)
  ROUTE(OnLButtonDblClk)
  ROUTE(OnNotify)
  ROUTE(OnSetFocus)
  ROUTE(OnKillFocus)
  ROUTE(OnSize)
  ROUTE(OnCommand)
  ROUTE(OnDisplayChange)
  ROUTE(OnTimer)
  ROUTE(OnClose)
  ROUTE(OnDropFiles)
  ROUTE(OnContextMenu)
  ROUTE(OnDrawItem)
#undef ROUTE
  LRESULT OnDestroy(HWND, WPARAM, LPARAM) override {
    // Replaces the default that ends the message loop, so destroying a routing window queues no
    // WM_QUIT.
    reached.push_back("OnDestroy");
    return 0;
  }
  // One handler serves a whole range of messages, so the number is kept to show that it arrived
  // unchanged.
  LRESULT OnUserMessage(HWND, uint32_t message, WPARAM, LPARAM) override {
    reached.push_back("OnUserMessage");
    userMessage = message;
    return 7;
  }
};

struct MessageRow {
  uint32_t message;
  // Must match the ROUTE name letter for letter, because the routing test compares it with the
  // logged string.
  const char* handler;
  bool reachesDefault;  // the base's default hands it to the default procedure
};

// The 32 messages with a handler of their own besides WM_CREATE and WM_DESTROY, which creation
// and destruction send.
const MessageRow kMessages[] = {
    {platform::WM_PAINT, "OnPaint", false},
    {WM_INITMENU, "OnInitMenu", true},
    {platform::WM_ACTIVATE, "OnActivate", true},
    {WM_NCHITTEST, "OnNcHitTest", true},
    {platform::WM_GETMINMAXINFO, "OnGetMinMaxInfo", true},
    {platform::WM_SYSCOMMAND, "OnSysCommand", true},
    {platform::WM_KEYDOWN, "OnKeyDown", true},
    {platform::WM_KEYUP, "OnKeyUp", true},
    {platform::WM_LBUTTONDOWN, "OnLButtonDown", true},
    {platform::WM_LBUTTONUP, "OnLButtonUp", true},
    {platform::WM_RBUTTONDOWN, "OnRButtonDown", true},
    {platform::WM_RBUTTONUP, "OnRButtonUp", true},
    {WM_MOVE, "OnMove", true},
    {platform::WM_MOUSEMOVE, "OnMouseMove", false},
    {WM_NCMOUSEMOVE, "OnNcMouseMove", false},
    {platform::WM_MOUSEWHEEL, "OnMouseWheel", false},
    {WM_VSCROLL, "OnVScroll", true},
    {WM_HSCROLL, "OnHScroll", true},
    {platform::WM_LBUTTONDBLCLK, "OnLButtonDblClk", true},
    {platform::WM_NOTIFY, "OnNotify", true},
    {platform::WM_SETFOCUS, "OnSetFocus", true},
    {platform::WM_KILLFOCUS, "OnKillFocus", true},
    {platform::WM_SIZE, "OnSize", false},
    {platform::WM_COMMAND, "OnCommand", false},
    {WM_DISPLAYCHANGE, "OnDisplayChange", false},
    {platform::WM_TIMER, "OnTimer", false},
    {WM_DROPFILES, "OnDropFiles", false},
    {WM_CONTEXTMENU, "OnContextMenu", false},
    {WM_DRAWITEM, "OnDrawItem", true},
};

class DebuggerWindow : public ::testing::Test {
 protected:
  // Leftover messages, a WM_QUIT above all, would otherwise be seen by the next test on this
  // thread.
  void TearDown() override { DrainQueue(); }
};

TEST_F(DebuggerWindow, EachMessageReachesItsHandlerAndThePrivateRangeItsOwn) {
  RoutingWindow window;
  ASSERT_TRUE(window.Create("RoutingTest"));
  const HWND hwnd = window.GetHandle();
  for (const MessageRow& row : kMessages) {
    SCOPED_TRACE(row.handler);
    // Creation and the previous row have logged names too; without the clear the exact comparison
    // below would fail.
    window.reached.clear();
    EXPECT_EQ(platform::SendMessage(hwnd, row.message, 3, 4), 7);
    EXPECT_EQ(window.reached, std::vector<std::string>{row.handler});
  }
  window.reached.clear();
  // The overriding OnClose only logs, so the window survives this message and the test has to
  // destroy it itself at the end.
  EXPECT_EQ(platform::SendMessage(hwnd, platform::WM_CLOSE, 0, 0), 7);
  EXPECT_EQ(window.reached, std::vector<std::string>{"OnClose"});

  struct Private {
    uint32_t message;
    bool user;
  };
  // Values on both sides of each edge: 0x0400 and 0x7FFE go to OnUserMessage, while 0x03FF, 0x7FFF
  // and 0x8000 go to the default procedure.
  for (const Private& p : {Private{0x03FF, false}, Private{0x0400, true}, Private{0x5123, true},
                           Private{0x7FFE, true}, Private{0x7FFF, false}, Private{0x8000, false}}) {
    SCOPED_TRACE(p.message);
    window.reached.clear();
    window.passed.clear();
    window.recording = true;
    platform::SendMessage(hwnd, p.message, 5, 6);
    window.recording = false;
    if (p.user) {
      EXPECT_EQ(window.reached, std::vector<std::string>{"OnUserMessage"});
      EXPECT_EQ(window.userMessage, p.message);
      EXPECT_TRUE(window.passed.empty());
    } else {
      EXPECT_TRUE(window.reached.empty());
      // An assertion, not an expectation, because the next line indexes the first entry.
      ASSERT_EQ(window.passed.size(), 1u);
      EXPECT_EQ(window.passed[0].message, p.message);
    }
  }
  window.Destroy();
}

TEST_F(DebuggerWindow, DefaultsSwallowOrPassOnWithTheirOwnMessage) {
  DefaultsWindow window;
  ASSERT_TRUE(window.Create("DefaultsTest"));
  const HWND hwnd = window.GetHandle();
  for (const MessageRow& row : kMessages) {
    SCOPED_TRACE(row.handler);
    window.passed.clear();
    window.recording = true;
    // The two arguments differ, so a default that swapped or dropped one would show up in the log.
    const LRESULT result = platform::SendMessage(hwnd, row.message, 11, 12);
    window.recording = false;
    if (row.reachesDefault) {
      ASSERT_EQ(window.passed.size(), 1u);
      EXPECT_EQ(window.passed[0].message, row.message);
      EXPECT_EQ(window.passed[0].wParam, 11u);
      EXPECT_EQ(window.passed[0].lParam, 12);
    } else {
      EXPECT_TRUE(window.passed.empty());
      // A swallowed message must also answer 0, not merely stay out of the log.
      EXPECT_EQ(result, 0);
    }
  }
  // The user-message default hands all four arguments on.
  window.passed.clear();
  window.recording = true;
  platform::SendMessage(hwnd, 0x0401, 1, 2);
  window.recording = false;
  ASSERT_EQ(window.passed.size(), 1u);
  EXPECT_EQ(window.passed[0].message, 0x0401u);
  EXPECT_TRUE(platform::IsWindow(hwnd));

  // WM_CLOSE destroys the window, and its default WM_DESTROY ends the message loop.
  EXPECT_EQ(platform::SendMessage(hwnd, platform::WM_CLOSE, 0, 0), 0);
  EXPECT_FALSE(platform::IsWindow(hwnd));
  EXPECT_FALSE(win32only::IsWindowClassRegistered("DefaultsTest"));
  // Comes last because it removes everything still queued.
  EXPECT_TRUE(QuitQueued());
}

TEST_F(DebuggerWindow, ASecondCreateEndsTheFirstWindowAndItsClass) {
  RoutingWindow window;
  ASSERT_TRUE(window.Create("FirstClass"));
  // Saved now, since GetHandle returns the new window after the second Create.
  const HWND first = window.GetHandle();
  ASSERT_TRUE(window.Create("SecondClass"));
  EXPECT_FALSE(platform::IsWindow(first));
  EXPECT_FALSE(win32only::IsWindowClassRegistered("FirstClass"));
  EXPECT_TRUE(win32only::IsWindowClassRegistered("SecondClass"));
  EXPECT_NE(window.GetHandle(), first);
  EXPECT_TRUE(platform::IsWindow(window.GetHandle()));
  window.Destroy();
  EXPECT_FALSE(win32only::IsWindowClassRegistered("SecondClass"));
  EXPECT_EQ(window.Param().hwnd, nullptr);
}

TEST_F(DebuggerWindow, AFailedCreationLeavesNoClassAndNoHandle) {
  // Returning -1 from WM_CREATE makes window creation fail. OnDestroy is overridden as well so
  // that tearing down the refused window does not end the message loop.
  class Refusing : public DefaultsWindow {
    LRESULT OnCreate(HWND, WPARAM, LPARAM) override { return -1; }
    LRESULT OnDestroy(HWND, WPARAM, LPARAM) override { return 0; }
  } window;
  EXPECT_FALSE(window.Create("RefusedClass"));
  EXPECT_EQ(window.GetHandle(), nullptr);
  EXPECT_FALSE(win32only::IsWindowClassRegistered("RefusedClass"));
  // A class name another window holds cannot be used twice.
  DefaultsWindow holder, second;
  ASSERT_TRUE(holder.Create("TakenClass"));
  EXPECT_FALSE(second.Create("TakenClass"));
  // The failed attempt must not unregister a class that belongs to the other window.
  EXPECT_TRUE(win32only::IsWindowClassRegistered("TakenClass"));
}

TEST_F(DebuggerWindow, ClassNameCountersCountEveryUse) {
  int32_t counter = 0;
  // The name takes the counter's value before it is raised: 0 gives the suffix 0, then 1 gives 1,
  // leaving 2.
  EXPECT_EQ(CWindow::NextClassName("XvAnalysis_TextChildWnd", counter), "XvAnalysis_TextChildWnd0");
  EXPECT_EQ(CWindow::NextClassName("XvAnalysis_TextChildWnd", counter), "XvAnalysis_TextChildWnd1");
  EXPECT_EQ(counter, 2);
}

}  // namespace
