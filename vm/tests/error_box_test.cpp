// The error box and the VM's continuable warnings, against a fake VM.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/engine_text.h"
#include "foundation/usernotice.h"
#include "tests/support/notice_capture.h"
#include "tests/support/scoped_env.h"
#include "vm/error_box.h"

namespace brelvm {
namespace {

// Plain public fields let a test change the VM's state between two warnings. StopExecution also
// clears executing, so a stop affects the warnings that follow, while stops counts how often it
// was asked for.
class FakeVM : public IVMWarningHost {
 public:
  bool IsExecuting() const override { return executing; }
  uint32_t GetCurrentCodeOffset() const override { return offset; }
  bool IsDebugMode() const override { return debug; }
  // Appends to the caller's list and leaves what is already in it.
  void GetFunctionStackNames(std::vector<std::string>& names) const override {
    names.insert(names.end(), stack.begin(), stack.end());
  }
  void StopExecution() override {
    executing = false;
    ++stops;
  }

  bool executing = true;
  // One half of what identifies a skipped warning; the text is the other half.
  uint32_t offset = 100;
  bool debug = false;
  std::vector<std::string> stack = {"Window::Draw", "main"};
  int stops = 0;
};

// Stands in for the player: answers each dialog as told and records what it was shown.
struct Player {
  int answer = 1;  // 1 "続行", 0 "停止"
  bool tick = false;
  std::vector<usernotice::CVMErrorDialog> shown;

  // The lambda captures this, so the Player must outlive the report that holds the runner and must
  // not be moved. Changes to answer or tick between two warnings apply to the next dialog.
  CVMWarningReport::DialogRunner Runner() {
    return [this](usernotice::CVMErrorDialog& dialog) {
      // Copied before the tick is set, so shown keeps the dialog as it was presented, not as it
      // was answered.
      shown.push_back(dialog);
      dialog.skipNextTime = tick;
      return answer;
    };
  }
};

TEST(CVMWarningReport, ShowsNothingWhileTheVMIsNotExecuting) {
  FakeVM vm;
  vm.executing = false;
  Player player;
  CVMWarningReport report(&vm);
  report.SetDialogRunner(player.Runner());
  // False means that no dialog was shown.
  EXPECT_FALSE(report.ReportVMWarning("text"));
  EXPECT_FALSE(report.ReportResumeWarning("text"));
  EXPECT_TRUE(player.shown.empty());
}

TEST(CVMWarningReport, ContinueWithTheBoxTickedSkipsThatTextAtThatOffset) {
  FakeVM vm;
  Player player;
  player.tick = true;
  CVMWarningReport report(&vm);
  report.SetDialogRunner(player.Runner());

  EXPECT_TRUE(report.ReportVMWarning("bad index"));
  ASSERT_EQ(player.shown.size(), 1u);
  EXPECT_EQ(player.shown[0].message, "bad index");
  EXPECT_TRUE(player.shown[0].allowContinue);
  EXPECT_TRUE(report.IsSkipped(100, "bad index"));
  EXPECT_EQ(vm.stops, 0);
  EXPECT_TRUE(vm.executing);

  // Same text, same offset: skipped, and the report says nothing was shown.
  EXPECT_FALSE(report.ReportVMWarning("bad index"));
  EXPECT_EQ(player.shown.size(), 1u);
  // Another text at that offset, and the same text elsewhere, are shown.
  player.tick = false;
  EXPECT_TRUE(report.ReportVMWarning("other text"));
  vm.offset = 200;
  EXPECT_TRUE(report.ReportVMWarning("bad index"));
  EXPECT_EQ(player.shown.size(), 3u);
  // These two were shown with the tick off, so neither was recorded; the one skip made earlier
  // stays tied to offset 100 and "bad index".
  EXPECT_FALSE(report.IsSkipped(200, "bad index"));
  EXPECT_FALSE(report.IsSkipped(100, "other text"));
}

TEST(CVMWarningReport, ContinueWithoutTheBoxShowsTheWarningAgain) {
  FakeVM vm;
  Player player;
  CVMWarningReport report(&vm);
  report.SetDialogRunner(player.Runner());
  EXPECT_TRUE(report.ReportVMWarning("text"));
  EXPECT_TRUE(report.ReportVMWarning("text"));
  EXPECT_EQ(player.shown.size(), 2u);
}

TEST(CVMWarningReport, StopStopsTheVMAndNeverRecordsASkip) {
  FakeVM vm;
  Player player;
  player.answer = 0;
  // Ticked as well as stopped, to show that the tick counts only together with continue.
  player.tick = true;
  CVMWarningReport report(&vm);
  report.SetDialogRunner(player.Runner());
  // ReportVMWarning returns whether the dialog was shown, not what was answered, so a stop also
  // gives true.
  EXPECT_TRUE(report.ReportVMWarning("text"));  // shown
  EXPECT_EQ(vm.stops, 1);
  EXPECT_FALSE(vm.executing);
  EXPECT_FALSE(report.IsSkipped(100, "text"));
  // Stopped: a further warning shows nothing.
  EXPECT_FALSE(report.ReportVMWarning("text"));
  EXPECT_EQ(player.shown.size(), 1u);
}

TEST(CVMWarningReport, ResumeWarningIsTrueOnlyForContinue) {
  FakeVM vm;
  Player player;
  CVMWarningReport report(&vm);
  report.SetDialogRunner(player.Runner());
  EXPECT_TRUE(report.ReportResumeWarning("crc"));
  player.answer = 0;
  // Here the result is the answer itself: the dialog is shown as before, but stop gives false and
  // also stops the VM.
  EXPECT_FALSE(report.ReportResumeWarning("crc"));
  EXPECT_EQ(vm.stops, 1);
}

TEST(CVMWarningReport, CallStackOnlyInDebugMode) {
  FakeVM vm;
  Player player;
  CVMWarningReport report(&vm);
  report.SetDialogRunner(player.Runner());
  report.ReportVMWarning("a");
  // Switched on between two warnings of the same report, so debug mode has to be read for each
  // warning and not once at construction. The Player's default answer of 1 keeps the VM executing
  // for the second one.
  vm.debug = true;
  report.ReportVMWarning("b");
  ASSERT_EQ(player.shown.size(), 2u);
  EXPECT_TRUE(player.shown[0].callStack.empty());
  EXPECT_EQ(player.shown[1].callStack, vm.stack);
}

TEST(CErrorMsgBox, ShowReportsAWarningThroughTheNoticeSink) {
  FakeVM vm;
  vm.debug = true;
  CVMWarningReport report(&vm);  // the real dialog: headless, it goes to the notice sink
  CErrorMsgBox box(&report);
  IErrorMsgBox& face = box;

  {
    // No dialog runner is set in this test, so this variable answers in the Player's place. With
    // "continue" the VM keeps running and stops remains 0.
    testsupport::ScopedEnv answer("PLAYHOST_NOTICE_ANSWER", "continue");
    testsupport::NoticeCapture capture;
    face.Show(ENGINE_TEXT("画像が見つかりません").c_str());
    ASSERT_EQ(capture.Notices().size(), 1u);
    const std::string& notice = capture.Notices()[0];
    EXPECT_NE(notice.find("画像が見つかりません"), std::string::npos) << notice;
    // The call stack appears in the notice because debug is on.
    EXPECT_NE(notice.find("Window::Draw"), std::string::npos) << notice;
    EXPECT_EQ(vm.stops, 0);
  }
  {
    // The default answer is "停止": the script stops after the library returns.
    testsupport::ScopedEnv answer("PLAYHOST_NOTICE_ANSWER", nullptr);
    testsupport::NoticeCapture capture;
    face.Show("second");
    face.Show(nullptr);  // stopped by now: nothing more is shown
    // Two Show calls give one notice: the first stopped the VM, and the second found it no longer
    // executing. That second call passes null, so it also shows that null is accepted in this
    // state.
    EXPECT_EQ(capture.Notices().size(), 1u);
    EXPECT_EQ(vm.stops, 1);
    EXPECT_FALSE(vm.executing);
  }
  // A box without a report must simply return from Show. There is nothing to check afterwards; a
  // crash is what would fail the test.
  CErrorMsgBox unattached(nullptr);
  unattached.Show("nothing happens");
}

}  // namespace
}  // namespace brelvm
