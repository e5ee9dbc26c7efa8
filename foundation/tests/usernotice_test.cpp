// User notices: what the three boxes write to the notice sink and answer, the command logic of the
// two dialogs, and the VM error dialog's line-feed conversion with its 4096-byte bound.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "foundation/engine_text.h"
#include "foundation/system_helpers.h"
#include "foundation/usernotice.h"
#include "tests/support/notice_capture.h"
#include "tests/support/scoped_env.h"

namespace {

using usernotice::COpenWebDlg;
using usernotice::CVMErrorDialog;

using testsupport::ScopedEnv;

// Both variables are pinned for a whole test, so the environment of the test run cannot change an
// outcome. A test that needs a preset answer puts a second ScopedEnv over answer_; being a local,
// it ends before the fixture's members do.
class UserNotice : public testing::Test {
 protected:
  ScopedEnv sink_{"PLAYHOST_NOTICE", "stderr"};
  ScopedEnv answer_{"PLAYHOST_NOTICE_ANSWER", nullptr};
};

TEST_F(UserNotice, BoxesWriteTheirTextAndAnswer) {
  const std::string text = ENGINE_TEXT("【 a.ini 】の読み込みに失敗しました\n二行目");
  // The sink writes a line feed as a backslash and an n, so a notice of two lines stays one entry.
  // ENGINE_TEXT is left out here because the captured notice is compared with the plain literal,
  // not with the engine's encoding.
  const std::string sink_text = "【 a.ini 】の読み込みに失敗しました\\n二行目";
  const struct {
    const char* answer;  // PLAYHOST_NOTICE_ANSWER, null for none
    int ok_cancel;
    int info;
  } cases[] = {
      {nullptr, usernotice::IDOK, usernotice::IDOK},
      {"ok", usernotice::IDOK, usernotice::IDOK},
      {"cancel", usernotice::IDCANCEL, usernotice::IDOK},  // the information box has no Cancel
      {"stop", usernotice::IDOK, usernotice::IDOK},        // a button not offered: the default
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer ? c.answer : "(default)");
    ScopedEnv answer("PLAYHOST_NOTICE_ANSWER", c.answer);
    testsupport::NoticeCapture capture;
    // ShowError offers no choice and answers false in each case, even when "ok" is preset.
    EXPECT_FALSE(usernotice::ShowError(text));
    EXPECT_EQ(usernotice::ShowOkCancel(text), c.ok_cancel);
    EXPECT_EQ(usernotice::ShowInfo(text), c.info);
    // One notice from each of the three boxes. The capture is made anew for each case, so a box
    // that stayed silent or wrote twice would change the count.
    EXPECT_EQ(capture.Notices(), (std::vector<std::string>(3, sink_text)));
  }
}

TEST_F(UserNotice, CaptionIsKept) {
  // The caption is shared by the whole process, so the old one is put back at the end for the
  // tests that follow.
  const std::string before = usernotice::GetCaption();
  usernotice::SetCaption(ENGINE_TEXT("ゲーム"));
  EXPECT_EQ(usernotice::GetCaption(), ENGINE_TEXT("ゲーム"));
  usernotice::SetCaption(before);
}

TEST(COpenWebDlg, Commands) {
  const struct {
    int id;
    bool ends;
    int result;
  } cases[] = {
      {1, true, 1},       // "O  K"
      {2, true, 0},       // "ｷｬﾝｾﾙ" and closing
      {2002, false, -1},  // copy: the dialog stays open
      {2001, false, -1}, {0, false, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    COpenWebDlg dialog;
    dialog.address = "https://example.org/";
    // No closing command answers -1, so finding it afterwards shows that OnCommand left the result
    // alone.
    int result = -1;
    EXPECT_EQ(dialog.OnCommand(c.id, result), c.ends);
    EXPECT_EQ(result, c.result);
  }
}

TEST(CVMErrorDialog, Commands) {
  const struct {
    const char* name;
    bool allow_continue;
    int id;
    // State of the check box at the moment the command arrives.
    bool checked;
    bool ends;
    int result;
    // Only a permitted continue takes over the tick: id 1 with the box ticked gives true, while id
    // 2 with the same tick leaves skipNextTime false.
    bool skip;
  } cases[] = {
      {"continue", true, 1, false, true, 1, false},
      {"continue with the box ticked", true, 1, true, true, 1, true},
      {"stop with the box ticked", true, 2, true, true, 0, false},
      {"stop", true, 2, false, true, 0, false},
      {"copy stays open", true, 1003, true, false, -1, false},
      {"the check box itself", true, 1004, true, false, -1, false},
      {"continue not allowed", false, 1, true, false, -1, false},
      {"stop when continue is not allowed", false, 2, true, true, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CVMErrorDialog dialog;
    dialog.message = "error";
    // When this is false, id 1 is ignored rather than treated as a stop: the dialog stays open and
    // the result keeps its -1.
    dialog.allowContinue = c.allow_continue;
    int result = -1;
    EXPECT_EQ(dialog.OnCommand(c.id, c.checked, result), c.ends);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(dialog.skipNextTime, c.skip);
  }
}

// The conversion goes by characters, not bytes. In 82 0A 0A 7A the first two bytes are one
// character and are copied whole; only the second 0A is a line feed and gains a CR. A CR already
// in the message is not looked at, and a lone lead byte at the end is copied as it is.
TEST(CVMErrorDialog, EditTextTurnsLineFeedsIntoCrLf) {
  const struct {
    const char* name;
    std::string message;
    std::string shown;
  } cases[] = {
      {"two lines", "first\nsecond", "first\r\nsecond"},
      {"line feeds at both ends", "\nx\n", "\r\nx\r\n"},
      {"existing CR LF gains a CR", "a\r\nb", "a\r\r\nb"},
      // Shift-JIS pairs laid down by hand: a second byte of 0x0A belongs to the character.
      {"trail byte 0x0A", "\x82\x0A\nz", "\x82\x0A\r\nz"},
      {"lead byte at the end", "a\x82", "a\x82"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CVMErrorDialog dialog;
    dialog.message = c.message;
    EXPECT_EQ(dialog.EditText(), c.shown);
  }
}

TEST(CVMErrorDialog, EditTextStaysInsideItsBuffer) {
  // 4096 bytes with the terminator: at most 4095, never ending in half a character or half a
  // CR LF pair.
  const struct {
    const char* name;
    std::string message;
    // Output ends at the first character that does not fit. After 4094 letters one byte is free: a
    // pair would need 4096 in all and is dropped whole, and so is a CR LF. The "b" behind that
    // line feed would fit the free byte but is not moved up.
    std::string shown;
  } cases[] = {
      {"long plain text", std::string(5000, 'a'), std::string(4095, 'a')},
      {"exactly full", std::string(4095, 'a'), std::string(4095, 'a')},
      {"pair does not fit", std::string(4094, 'a') + "\x81\x40", std::string(4094, 'a')},
      {"pair fits", std::string(4093, 'a') + "\x81\x40", std::string(4093, 'a') + "\x81\x40"},
      {"CR LF does not fit", std::string(4094, 'a') + "\nb", std::string(4094, 'a')},
      {"only line feeds", std::string(3000, '\n'),
       [] {
         std::string s;
         // Each line feed becomes two bytes, so 2047 of them fill 4094. One more would need 4096,
         // over the limit of 4095, so the last byte stays unused and 953 of the 3000 line feeds
         // are lost.
         for (int i = 0; i < 2047; ++i) s += "\r\n";
         return s;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CVMErrorDialog dialog;
    dialog.message = c.message;
    EXPECT_EQ(dialog.EditText(), c.shown);
  }
}

TEST(CVMErrorDialog, ClipboardTextHoldsMessageAndCallStack) {
  CVMErrorDialog dialog;
  dialog.message = ENGINE_TEXT("配列の範囲外です");
  dialog.callStack = {"inner", "main"};
  // Unlike EditText, this keeps bare line feeds. A blank line parts the message from the heading,
  // and each call stack entry ends with its own line feed, in the order of the vector.
  EXPECT_EQ(dialog.ClipboardText(),
            ENGINE_TEXT("配列の範囲外です\n\n関数呼び出しスタック:\ninner\nmain\n"));
  dialog.callStack.clear();
  // The heading stays even with no entries below it.
  EXPECT_EQ(dialog.ClipboardText(), ENGINE_TEXT("配列の範囲外です\n\n関数呼び出しスタック:\n"));
}

TEST_F(UserNotice, VMErrorDialogShowsMessageAndCallStack) {
  const struct {
    const char* answer;
    bool allow_continue;
    int result;
  } cases[] = {
      {nullptr, true, 0},  // "停止" is the default
      {"continue", true, 1},
      {"continue", false, 0},  // "続行" is not offered
      {"stop", true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.answer ? c.answer : "(default)") +
                 (c.allow_continue ? "" : " fixed"));
    ScopedEnv answer("PLAYHOST_NOTICE_ANSWER", c.answer);
    CVMErrorDialog dialog;
    dialog.message = ENGINE_TEXT("エラー\n二行目");
    dialog.callStack = {"f@3", "main@10"};
    dialog.allowContinue = c.allow_continue;
    testsupport::NoticeCapture capture;
    EXPECT_EQ(dialog.DoModal(), c.result);
    // A preset "continue" ends the dialog without ticking the box, so the skip flag stays false.
    EXPECT_FALSE(dialog.skipNextTime);
    // The notice has the layout of ClipboardText but no line feed after the last entry: it ends in
    // "main@10".
    EXPECT_EQ(
        capture.Notices(),
        (std::vector<std::string>{"エラー\\n二行目\\n\\n関数呼び出しスタック:\\nf@3\\nmain@10"}));
  }
}

TEST_F(UserNotice, OpenWebDialogShowsExplanationAndAddress) {
  const struct {
    const char* answer;
    int result;
  } cases[] = {{nullptr, 1}, {"ok", 1}, {"cancel", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer ? c.answer : "(default)");
    ScopedEnv answer("PLAYHOST_NOTICE_ANSWER", c.answer);
    COpenWebDlg dialog;
    // The title is set but does not appear in the expected notice, which joins only the
    // explanation and the address.
    dialog.title = ENGINE_TEXT("ホームページ");
    dialog.explanation = ENGINE_TEXT("次のページを開きます");
    dialog.address = "https://example.org/a?b=1";
    testsupport::NoticeCapture capture;
    EXPECT_EQ(dialog.DoModal(), c.result);
    EXPECT_EQ(capture.Notices(),
              (std::vector<std::string>{"次のページを開きます\\nhttps://example.org/a?b=1"}));
  }
}

TEST(UserNoticeDialogs, TemplateTextsAreCodePage932) {
  // The half-width katakana captions exist only in code page 932.
  const auto& web = COpenWebDlg::Items();
  // An assertion, not an expectation: the fixed indexes below would read past a shorter list.
  ASSERT_EQ(web.size(), 5u);
  EXPECT_EQ(web[1].id, 1);
  EXPECT_EQ(web[1].text, "O  K");
  EXPECT_EQ(web[2].id, 2);
  EXPECT_EQ(web[2].text, "\xB7\xAC\xDD\xBE\xD9");            // ｷｬﾝｾﾙ: one byte each
  EXPECT_EQ(CVMErrorDialog::Title(), "BrelVM\xB4\xD7\xB0");  // BrelVMｴﾗｰ
  const auto& vm = CVMErrorDialog::Items();
  ASSERT_EQ(vm.size(), 7u);
  // Position in the template and command id are separate things: entry 2 has id 2, but entry 4 has
  // id 1.
  EXPECT_EQ(vm[2].id, 2);
  EXPECT_EQ(vm[2].text, common::TextFromUtf8Cp932("停止"));
  EXPECT_EQ(vm[4].id, 1);
  EXPECT_EQ(vm[4].text, common::TextFromUtf8Cp932("続行"));
}

// The copy buttons reach the real clipboard; where the machine has none to offer (no display),
// the check cannot be made.
TEST(UserNoticeDialogs, CopyButtonsPutTheirTextOnTheClipboard) {
  win32only::CClipboard probe;
  // Setting alone proves little, so the text is also read back before the clipboard is relied on.
  if (probe.SetText("probe") == 0 || probe.GetText() != "probe") {
    GTEST_SKIP() << "no clipboard on this machine";
  }
  COpenWebDlg web;
  web.address = "https://example.org/";
  // Set so that a copy which took the explanation along would be noticed.
  web.explanation = "not this";
  int result = -1;
  EXPECT_FALSE(web.OnCommand(2002, result));
  EXPECT_EQ(probe.GetText(), "https://example.org/");

  CVMErrorDialog vm;
  vm.message = "boom";
  vm.callStack = {"f"};
  EXPECT_FALSE(vm.OnCommand(1003, false, result));
  // The button has to put the same text on the clipboard as ClipboardText gives, so the layout
  // needs checking in one place only.
  EXPECT_EQ(probe.GetText(), vm.ClipboardText());
}

}  // namespace
