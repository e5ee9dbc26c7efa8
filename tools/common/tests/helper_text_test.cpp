// The helpers' message function: code page 932 texts, the fixed formatting buffer, the notice
// edge and the OK / Cancel answer.
#include "tools/common/helper_text.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/notice_capture.h"
#include "tests/support/scoped_env.h"

namespace {

TEST(HelperMessages, TextsAreCodePage932) {
  // The second byte of this character is 0x5C, the value of a backslash, so the length is given
  // explicitly and both bytes are compared.
  EXPECT_EQ(HELPER_TEXT("表"), std::string("\x95\x5C", 2));
  EXPECT_EQ(HELPER_TEXT("ｱ"), "\xB1");  // half-width katakana: one byte
}

TEST(HelperMessages, FormattingIsCutAtTheBuffer) {
  // Three times the buffer size makes the cut certain; the expected length is one less than the
  // buffer, and the opening bracket shows that the front of the text is kept.
  const std::string longText(3 * helpers::kMessageBufferBytes, 'x');
  const std::string out = helpers::FormatMessageText("[%s]", longText.c_str());
  EXPECT_EQ(out.size(), helpers::kMessageBufferBytes - 1);
  EXPECT_EQ(out.substr(0, 2), "[x");
  EXPECT_EQ(helpers::FormatMessageText("%d-%s", 7, "a"), "7-a");
}

TEST(HelperMessages, ShownInUtf8AndAnswered) {
  helpers::SetMessageTitle(HELPER_TEXT("コンフィグ設定初期化"));
  {
    // The inner block ends this capture before the second one starts with the cancel answer set.
    testsupport::NoticeCapture capture;
    helpers::ShowMessage(HELPER_TEXT("中止しました"));
    EXPECT_TRUE(helpers::AskOkCancel(HELPER_TEXT("よろしいですか？")));
    EXPECT_EQ(capture.Notices(), (std::vector<std::string>{"中止しました", "よろしいですか？"}));
  }
  testsupport::ScopedEnv cancel("PLAYHOST_NOTICE_ANSWER", "cancel");
  testsupport::NoticeCapture capture;
  EXPECT_FALSE(helpers::AskOkCancel(HELPER_TEXT("よろしいですか？")));
  // Clears the title set above so that it does not carry over into later tests.
  helpers::SetMessageTitle("");
}

}  // namespace
