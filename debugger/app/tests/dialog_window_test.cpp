// The condition dialog's window driven by messages at the controls' pixels: the box, typed
// single- and double-byte characters, backspace, a radio, OK through the breakpoint list; Escape
// and closing as Cancel; typing stops at the length limit on a character boundary; the frame
// shows the captions.
#include <gtest/gtest.h>

#include <string>

#include "debugger/app/bp_wnd.h"
#include "debugger/app/dialog_bp_config.h"
#include "debugger/app/dialog_bp_config_wnd.h"
#include "debugger/debugger_state.h"
#include "debugger/framework/tests/framework_test_support.h"
#include "foundation/engine_text.h"
#include "platform/codepage.h"
#include "platform/tool_window.h"
#include "platform/window.h"

namespace xvanalysis {
namespace {

void Click(HWND hwnd, uint32_t id) {
  const CDialogRect r = CDialogBPConfigWnd::ControlRect(id);
  ASSERT_EQ(CDialogBPConfigWnd::HitTest(r.CentreX(), r.CentreY()), id);
  platform::PostMessage(hwnd, platform::WM_LBUTTONUP, 0, platform::MAKELPARAM(r.CentreX(), r.CentreY()));
}
void Type(HWND hwnd, const std::string& bytes) {
  for (char c : bytes) platform::PostMessage(hwnd, platform::WM_CHAR, uint8_t(c), 0);
}
void Key(HWND hwnd, uint32_t vk) {
  platform::PostMessage(hwnd, platform::WM_KEYDOWN, vk, 0);
}

class DialogWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDebuggerState();
    InitSourceFileList(1);
    SetSourceFileName(0, "main.jaf");
  }
  void TearDown() override {
    SetDialogRunner(nullptr);
    frameworktest::DrainQueue();
    ResetDebuggerState();
  }
};

TEST_F(DialogWindow, InputAtTheControlsStoresTheCondition) {
  CBPWnd list;
  list.ToggleBreakPoint(0, 3, 40);
  list.SetSelected(0);
  SetDialogRunner([](CDialogBPConfig& d) {
    return RunDialogWindow(d, [](HWND hwnd) {
      Type(hwnd, "ignored");  // the field is off until the box is on
      Click(hwnd, CDialogBPConfig::kCheckId);
      Type(hwnd, "n > 1x");
      Key(hwnd, platform::VK_BACK);
      Type(hwnd, "\x82\xA0");  // a double-byte character in two messages
      Key(hwnd, platform::VK_BACK);
      Click(hwnd, CDialogBPConfig::kChangedRadioId);
      Click(hwnd, CDialogBPConfigWnd::kOkId);
    });
  });
  list.EditCondition();
  EXPECT_EQ(list.GetBreakPoint(0).GetConditionKind(), 2);
  EXPECT_EQ(list.GetBreakPoint(0).GetConditionText(), "n > 1");
}

TEST_F(DialogWindow, EscapeAndClosingCancel) {
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way);
    CDialogBPConfig d;
    d.kind = 1;
    d.text = "a";
    d.OnInitDialog();
    const int32_t result = RunDialogWindow(d, [way](HWND hwnd) {
      Type(hwnd, "bc");
      if (way == 0) {
        Key(hwnd, platform::VK_ESCAPE);
      } else {
        platform::PostMessage(hwnd, platform::WM_CLOSE, 0, 0);
      }
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(d.kind, 0);
    EXPECT_EQ(d.text, "");
  }
  // Enter is OK.
  CDialogBPConfig d;
  d.kind = 1;
  d.text = "a";
  d.OnInitDialog();
  EXPECT_EQ(RunDialogWindow(d, [](HWND hwnd) { Key(hwnd, platform::VK_RETURN); }), 1);
  EXPECT_EQ(d.kind, 1);
  EXPECT_EQ(d.text, "a");
}

TEST_F(DialogWindow, TypingStopsAtTheLimitOnACharacterBoundary) {
  CDialogBPConfig d;
  d.kind = 1;
  d.text = std::string(CDialogBPConfig::kMaxText - 1, 'x');
  d.OnInitDialog();
  platform::ToolFrame frame;
  std::string title;
  RunDialogWindow(d, [&](HWND hwnd) {
    Type(hwnd, "\x82\xA0");  // would straddle the limit: refused whole
    Type(hwnd, "y");         // fits
    Type(hwnd, "z");         // over
    Key(hwnd, platform::VK_RETURN);
  });
  EXPECT_EQ(d.text.size(), CDialogBPConfig::kMaxText);
  EXPECT_EQ(d.text.back(), 'y');
}

TEST_F(DialogWindow, TheFrameShowsTheCaptionsAndTheBoxState) {
  CDialogBPConfig d;
  d.kind = 2;
  d.text = "cond";
  d.OnInitDialog();
  platform::ToolFrame frame;
  std::string title;
  RunDialogWindow(d, [&](HWND hwnd) {
    frameworktest::DrainQueue();  // the first paint
    platform::InvalidateRect(hwnd);
    platform::UpdateWindow(hwnd);
    frame = platform::LastToolWindowFrame(hwnd);
    title = platform::GetWindowTextUtf8(hwnd);
    Key(hwnd, platform::VK_ESCAPE);
  });
  EXPECT_EQ(title, "ﾌﾞﾚｲｸﾎﾟｲﾝﾄの条件");
  std::string all;
  for (const auto& t : frame.texts) all += t.text + "|";
  EXPECT_NE(all.find("cond|"), std::string::npos) << all;
  EXPECT_NE(all.find("OK|"), std::string::npos);
  // The labels are code page 932 and are drawn from it: the half-width katakana come out whole.
  EXPECT_NE(all.find("キャンセル|"), std::string::npos) << all;
  EXPECT_NE(all.find("条件(&C):|"), std::string::npos) << all;
  EXPECT_NE(all.find("ﾌﾞﾚｲｸﾎﾟｲﾝﾄの位置に到達した時に「条件(C)」内の処理が実行され、|"),
            std::string::npos)
      << all;
  // The box's mark and the changed radio's dot are drawn black.
  const CDialogRect box = CDialogBPConfigWnd::ControlRect(CDialogBPConfig::kCheckId);
  const CDialogRect radio = CDialogBPConfigWnd::ControlRect(CDialogBPConfig::kChangedRadioId);
  bool boxMark = false, radioDot = false;
  for (const auto& r : frame.rects) {
    if (r.rgb != 0) continue;
    if (r.rect.left == box.left + 3 && r.rect.top == box.top + 3) boxMark = true;
    if (r.rect.left == radio.left + 3 && r.rect.top == radio.top + 3) radioDot = true;
  }
  EXPECT_TRUE(boxMark);
  EXPECT_TRUE(radioDot);
}

TEST_F(DialogWindow, HeadlessWithoutARunnerCancelsAtOnce) {
  CDialogBPConfig d;
  d.kind = 1;
  d.text = "x";
  EXPECT_EQ(RunDialogBPConfig(d), 0);
  EXPECT_EQ(d.kind, 0);
}

}  // namespace
}  // namespace xvanalysis
