// The library's two error messages as a run nobody watches meets them: the formatted one goes
// on by default, pauses the trace on Retry (offered only with the trace pause) and ends the
// process on Stop; the trace's message pauses or ends the process as the host's answer says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "legacy/classicstage/tests/stage_fixture.h"
#include "tests/support/notice_capture.h"
#include "tests/support/scoped_env.h"

namespace classicstagetest {
namespace {

using classicstage::ShowErrorDialog;
using classicstage::ShowFormattedError;

class DialogTest : public StageTest {};

TEST_F(DialogTest, TheFormattedMessageGoesOnByDefaultAndPausesOnRetry) {
  struct Case {
    const char* answer;  // PLAYHOST_NOTICE_ANSWER, null for none
    bool tracePause;     // the host gives the trace pause
    int32_t pauses;
  };
  const Case cases[] = {
      {nullptr, true, 0},
      {"continue", true, 0},
      {"retry", true, 1},
      // Without the trace pause Retry is not offered: the default answers.
      {"retry", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer != nullptr ? c.answer : "none");
    host_.withTracePause = c.tracePause;
    host_.pauses = 0;
    Init(&host_);
    testsupport::ScopedEnv answer("PLAYHOST_NOTICE_ANSWER", c.answer);
    testsupport::NoticeCapture notices;
    ShowFormattedError("CG_CREATE dst=%d width=%d\n", 12, -3);
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(testsupport::DecodeNoticeText(notices.Notices()[0]).find("CG_CREATE dst=12 width=-3\n"),
              std::string::npos);
    EXPECT_EQ(host_.pauses, c.pauses);
    classicstage::Unload();
  }
}

TEST_F(DialogTest, TheFormattedMessageIsCutAt4095Bytes) {
  Init(&host_);
  testsupport::NoticeCapture notices;
  const std::string longText(6000, 'x');
  ShowFormattedError("%s", longText.c_str());
  ASSERT_EQ(notices.Notices().size(), 1u);
  const std::string text = testsupport::DecodeNoticeText(notices.Notices()[0]);
  EXPECT_NE(text.find(std::string(4095, 'x')), std::string::npos);
  EXPECT_EQ(text.find(std::string(4096, 'x')), std::string::npos);
}

TEST_F(DialogTest, StopEndsTheProcessWithMinusOne) {
  Init(&host_);
  EXPECT_EXIT(
      {
        setenv("PLAYHOST_NOTICE_ANSWER", "stop", 1);
        ShowFormattedError("SP_SHOW %d,%d\n", 1, 2);
      },
      ::testing::ExitedWithCode(255), "");
}

TEST_F(DialogTest, TheTraceMessageCarriesItsLinesAndStyle) {
  Init(&host_);
  host_.traceAnswer = 4;  // retry
  ShowErrorDialog(Text932("【ClassicStage】\nテスト"));
  host_.traceAnswer = 5;  // ignore
  ShowErrorDialog("second");
  ASSERT_EQ(host_.traceTexts.size(), 2u);
  EXPECT_EQ(host_.traceTexts[0],
            "【ClassicStage】\nテスト\n\n☆★　トレース中の場合一時停止されます　★☆\n\n"
            "[中止]:Systemを強制的に終了させる\n[無視]:実行を続ける\n[再試行]:内部デバッグ用\n");
  EXPECT_EQ(host_.traceStyles, std::vector<uint32_t>({0x12, 0x12}));
  EXPECT_EQ(host_.pauses, 2);
}

TEST_F(DialogTest, AbortingTheTraceMessageEndsTheProcessWithMinusOne) {
  Init(&host_);
  host_.traceAnswer = 3;
  EXPECT_EXIT(ShowErrorDialog("abort"), ::testing::ExitedWithCode(255), "");
}

}  // namespace
}  // namespace classicstagetest
