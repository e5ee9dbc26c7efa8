// The main system's small service objects: the engine timer, the finalizer list, the web opener
// and its questions, the VM holder.
#include "host/service_objects.h"

#include <gtest/gtest.h>

#include "foundation/thread.h"
#include "tests/support/notice_capture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using tarn::LOpenWeb;

// The engine clock stands still between readings, so the counts are exact however busy the
// machine is.
uint64_t g_clock_now = 0;
// SetRawClockForTest takes a plain function pointer, so the fake time has to live in a namespace
// variable instead of in a test object.
uint64_t TestClock() {
  return g_clock_now;
}

// The second Start moves the zero point: at 1052 the timer must report 1052 - 1045 = 7, not the 52
// ticks since the first Start.
TEST(LTimer, CountsFromTheLastStart) {
  thread::SetRawClockForTest(&TestClock);
  g_clock_now = 1000;
  tarn::LTimer timer;
  timer.Start();
  EXPECT_EQ(timer.GetTime(), 0u);
  g_clock_now = 1030;
  EXPECT_EQ(timer.GetTime(), 30u);
  g_clock_now = 1045;
  timer.Start();
  EXPECT_EQ(timer.GetTime(), 0u);
  g_clock_now = 1052;
  EXPECT_EQ(timer.GetTime(), 7u);
  thread::SetRawClockForTest(nullptr);
}

// Release only counts and never deletes, so these objects can sit on the stack and be inspected
// after their count has reached zero.
class Finalizer : public IInterface {
 public:
  int32_t AddRef() override { return ++count; }
  int32_t Release() override { return --count; }
  int32_t count = 1;
};

// Each count goes from 1 to 0, so the list's net effect is to give up the caller's one reference;
// an extra reference kept by the list would leave 1 here.
TEST(CSetCallback, ReleasesEveryFinalizerOnceAndEmptiesTheList) {
  Finalizer a, b;
  tarn::CSetCallback list;
  list.SetCallback(&a);
  list.SetCallback(&b);
  list.ReleaseAll();
  EXPECT_EQ(a.count, 0);
  EXPECT_EQ(b.count, 0);
  EXPECT_EQ(list.Count(), 0u);
  // A pointer still held after the first pass would be released again here and bring the count to
  // -1.
  list.ReleaseAll();
  EXPECT_EQ(a.count, 0) << "released once only";
}

TEST(LOpenWeb, AddressAndPathRules) {
  struct Case {
    const char* text;
    bool internet;
    bool html;
  };
  // Both checks ignore case and work apart from each other: an ftp address is not an internet
  // address but still ends as an HTML path. Only the ending counts, so a bare "htm" passes without
  // a dot while "x.html5" fails.
  const Case cases[] = {
      {"http://example.com/", true, false},  {"HTTPS://EXAMPLE.COM/a.HTML", true, true},
      {"https:/", false, false},             {"ftp://example.com/index.html", false, true},
      {"Manual\\index.HTM", false, true},    {"readme.txt", false, false},
      {"htm", false, true},                  {"x.html5", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LOpenWeb::IsInternetAddress(c.text), c.internet) << c.text;
    EXPECT_EQ(LOpenWeb::IsHtmlPath(c.text), c.html) << c.text;
  }
}

class WebOpener : public ::testing::Test {
 protected:
  WebOpener() {
    // Stands in for the desktop: it records each target and reports success, so no browser starts
    // during the tests.
    web.opener = [this](const std::string& target) {
      opened.push_back(target);
      return true;
    };
  }
  LOpenWeb web;
  std::vector<std::string> opened;
};

TEST_F(WebOpener, AsksTheRightQuestionAndOpensOnlyWhatIsAllowed) {
  testsupport::TempDir dir;
  dir.WriteFile("page.html", "<html></html>");
  dir.WriteFile("notes.txt", "text");
  testsupport::NoticeCapture notices;
  web.OpenWeb("HTTPS://example.com/");
  web.OpenWeb((dir.engine() + "\\page.html").c_str());
  web.OpenWeb((dir.engine() + "\\notes.txt").c_str());
  // A missing page is still asked about, which is why four questions are expected but only two
  // targets reach the opener.
  web.OpenWeb((dir.engine() + "\\missing.html").c_str());
  const std::vector<std::string>& asked = notices.Notices();
  ASSERT_EQ(asked.size(), 4u);
  // The doubled backslash means that a captured notice carries its line break as a backslash and
  // an n, not as a real newline.
  EXPECT_EQ(asked[0], "インターネットに接続します。よろしいですか？\\nHTTPS://example.com/");
  // rfind with position 0 is a prefix test; the path that follows the question is left unchecked.
  EXPECT_EQ(asked[1].rfind("webブラウザを開きます。よろしいですか？\\n", 0), 0u) << asked[1];
  // Only the web address and the existing HTML page reach the desktop.
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], "HTTPS://example.com/");
  // The opener receives the host path with forward slashes, although the caller passed an engine
  // path with backslashes.
  EXPECT_EQ(opened[1], dir.host() + "/page.html");
}

TEST_F(WebOpener, ACancelledQuestionOpensNothing) {
  // Answers the question in place of a player, and must be in force before OpenWeb asks it.
  testsupport::ScopedEnv cancel("PLAYHOST_NOTICE_ANSWER", "cancel");
  testsupport::NoticeCapture notices;
  web.OpenWeb("http://example.com/");
  EXPECT_EQ(notices.Notices().size(), 1u);
  EXPECT_TRUE(opened.empty());
}

// Neither call asks anything; the extension alone separates the two existing files, and the
// upper-case one still counts as HTML.
TEST_F(WebOpener, HtmlFilesOpenWithoutAQuestionAndOtherFilesNever) {
  testsupport::TempDir dir;
  dir.WriteFile("Manual/INDEX.HTM", "<html></html>");
  dir.WriteFile("run.sh", "#!/bin/sh");
  testsupport::NoticeCapture notices;
  web.OpenHtmlFile((dir.engine() + "\\Manual\\INDEX.HTM").c_str());
  web.OpenHtmlFile((dir.engine() + "\\run.sh").c_str());
  EXPECT_TRUE(notices.Notices().empty());
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], dir.host() + "/Manual/INDEX.HTM");
}

TEST(CVM, CreatesTheVMAndHoldsAReference) {
  tarn::CVM holder;
  ASSERT_TRUE(holder.Create(nullptr));
  ASSERT_NE(holder.Get(), nullptr);
  // Create may be called again without a Release in between, and the holder must still end up with
  // a usable VM.
  ASSERT_TRUE(holder.Create(nullptr)) << "a second creation replaces the first VM";
  EXPECT_NE(holder.Get(), nullptr);
  holder.Release();
  EXPECT_EQ(holder.Get(), nullptr);
}

}  // namespace
