// The 3D error log: what reaches the notice sink, when, and in which order.
#include "engine3d/core/error_log.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/support/notice_capture.h"

namespace {

using testsupport::DecodeNoticeText;
using testsupport::NoticeCapture;

// Every case starts from a log with no main thread, nothing queued and the at-once switch on.
class ErrorLog : public testing::Test {
 protected:
  void SetUp() override { Reset(); }
  // The log's state lives outside the fixture, so it is also reset afterwards; otherwise a main
  // thread or switch set here would carry over into later tests in the same process.
  void TearDown() override { Reset(); }
  static void Reset() {
    teskengine::ResetErrorLogMainThread();
    teskengine::SetShowErrorsAtOnce(true);
    teskengine::ForgetReportedOnce();
    // The capture must exist before the queue is flushed, so that leftovers from an earlier case
    // land in it and not in the next case's expectations.
    NoticeCapture drop;
    teskengine::ShowQueuedErrors();
  }
  static std::vector<std::string> Decoded(NoticeCapture& capture) {
    std::vector<std::string> texts;
    for (const std::string& notice : capture.Notices()) texts.push_back(DecodeNoticeText(notice));
    return texts;
  }
};

TEST_F(ErrorLog, BeforeAnyMainThreadEveryMessageIsQueued) {
  NoticeCapture capture;
  EXPECT_FALSE(teskengine::ReportError("first"));
  EXPECT_FALSE(teskengine::ReportError("second"));
  EXPECT_EQ(teskengine::QueuedErrorCount(), 2);
  teskengine::ShowQueuedErrors();
  // Flushing joins the queue into a single notice, oldest message first, with a newline after each
  // message.
  EXPECT_EQ(Decoded(capture), std::vector<std::string>{"first\nsecond\n"});
  EXPECT_EQ(teskengine::QueuedErrorCount(), 0);
}

TEST_F(ErrorLog, MainThreadShowsAtOnceOutsideAFrameStep) {
  teskengine::SetErrorLogMainThread();
  NoticeCapture capture;
  EXPECT_FALSE(teskengine::ReportError("now"));
  EXPECT_EQ(teskengine::QueuedErrorCount(), 0);
  teskengine::ShowQueuedErrors();  // nothing queued: nothing shown
  EXPECT_EQ(Decoded(capture), std::vector<std::string>{"now"});
}

TEST_F(ErrorLog, AFrameStepGathersItsMessagesIntoOneNotice) {
  teskengine::SetErrorLogMainThread();
  NoticeCapture capture;
  // With the switch off, even the main thread's reports are queued until ShowQueuedErrors.
  teskengine::SetShowErrorsAtOnce(false);
  teskengine::ReportError("part failed");
  teskengine::ReportError("step failed");
  teskengine::ShowQueuedErrors();
  teskengine::SetShowErrorsAtOnce(true);
  teskengine::ReportError("after");
  // "after" carries no trailing newline because it was shown directly and never went through the
  // queue.
  EXPECT_EQ(Decoded(capture), (std::vector<std::string>{"part failed\nstep failed\n", "after"}));
}

TEST_F(ErrorLog, WorkerThreadMessagesWaitForTheNextStepEnd) {
  teskengine::SetErrorLogMainThread();
  NoticeCapture capture;
  std::thread worker([] { teskengine::ReportError("from the worker"); });
  // Joining first makes the count below reliable and fixes the order, with the worker's message
  // ahead of "build". The switch is still on here, so the calling thread alone decides that the
  // message is queued.
  worker.join();
  EXPECT_EQ(teskengine::QueuedErrorCount(), 1);
  teskengine::SetShowErrorsAtOnce(false);
  teskengine::ReportError("build");
  teskengine::ShowQueuedErrors();
  EXPECT_EQ(Decoded(capture), std::vector<std::string>{"from the worker\nbuild\n"});
}

TEST_F(ErrorLog, AFailureRepeatedEveryFrameIsReportedOnce) {
  teskengine::SetErrorLogMainThread();
  NoticeCapture capture;
  // Six calls give two notices, both in the first frame. Alternating the texts shows that more
  // than the last message is remembered.
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_FALSE(teskengine::ReportErrorOnce("texture missing"));
    teskengine::ReportErrorOnce("model missing");
  }
  teskengine::ForgetReportedOnce();
  teskengine::ReportErrorOnce("texture missing");
  EXPECT_EQ(Decoded(capture),
            (std::vector<std::string>{"texture missing", "model missing", "texture missing"}));
}

}  // namespace
