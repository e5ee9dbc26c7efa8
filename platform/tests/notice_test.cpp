// The notice sink: the exact line it writes and the answer it gives.

#include "platform/notice.h"

#include <gtest/gtest.h>

#include "tests/support/notice_capture.h"
#include "tests/support/scoped_env.h"

namespace platform {
namespace {

using testsupport::ScopedEnv;

// Checks how a notice becomes one line of text on stderr, when that route replaces a message box,
// and which button the caller gets back. The first tests call NoticeSinkLine alone, then
// NoticesGoToSink under chosen environments. The later ones go through ShowNotice with stderr
// captured, so escaping, routing and answer are seen together. The environment is shared by the
// whole process, which is why the settings are held in ScopedEnv objects that live as long as the
// call they affect.
TEST(NoticeSink, LineFormat) {
  // A backslash is doubled, and a line break of any kind becomes a backslash and an n. CR LF
  // counts as one break, so two pairs give two marks, not four. The last row holds dir, one
  // backslash and CR LF, and comes out as dir, two backslashes, then the mark for the break.
  const struct {
    std::string text;
    std::string line;
  } cases[] = {
      {"", "notice: "},
      {"plain", "notice: plain"},
      {"a\nb", "notice: a\\nb"},
      {"a\r\nb", "notice: a\\nb"},
      {"a\rb", "notice: a\\nb"},
      {"end\n\n", "notice: end\\n\\n"},
      {"\r\n\r\n", "notice: \\n\\n"},
      {"『Game』は、\n既に起動しています", "notice: 『Game』は、\\n既に起動しています"},
      {"back\\slash", "notice: back\\\\slash"},
      {"a\\b\nc", "notice: a\\\\b\\nc"},
      {"\\\\", "notice: \\\\\\\\"},
      {"\\n", "notice: \\\\n"},
      {"dir\\\r\n", "notice: dir\\\\\\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NoticeSinkLine(c.text), c.line);
  }
}

// A line read back and un-escaped is the notice's text again, so a path whose folder name starts
// with n stays that path and a line break stays a line break.
TEST(NoticeSink, LineReadsBackAsTheText) {
  const std::string prefix = "notice: ";
  // No text here holds a carriage return: every kind of break is written as the same mark, so a CR
  // could not be told from a line feed when read back.
  for (const std::string text :
       {"SaveData\\nodir\\x.dat", "C:\\new\\\\name\n2nd line", "\\\n\\", "\\\\n", "セーブ\\n\n"}) {
    SCOPED_TRACE(text);
    const std::string line = NoticeSinkLine(text);
    // This must stop the test on failure, since substr below throws when the line is shorter than
    // the prefix.
    ASSERT_EQ(line.compare(0, prefix.size(), prefix), 0);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(testsupport::DecodeNoticeText(line.substr(prefix.size())), text);
  }
}

// PLAYHOST_NOTICE set to stderr wins even with a display present. The offscreen and dummy drivers
// also lead to the sink whatever display is named. With neither variable deciding, the sink is
// used when both display variables are unset or empty.
TEST(NoticeSink, WhenTheSinkIsUsed) {
  const struct {
    const char* notice;
    const char* driver;
    const char* display;
    const char* wayland;
    bool sink;
  } cases[] = {
      {"stderr", nullptr, ":0", nullptr, true},
      {nullptr, "offscreen", ":0", nullptr, true},
      {nullptr, "dummy", nullptr, "wayland-0", true},
      {nullptr, nullptr, nullptr, nullptr, true},
      {nullptr, nullptr, "", "", true},
      {"box", nullptr, ":0", nullptr, false},
      {nullptr, "x11", ":0", nullptr, false},
      {nullptr, nullptr, nullptr, "wayland-0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << (c.notice ? c.notice : "-") << " " << (c.driver ? c.driver : "-") << " "
                 << (c.display ? c.display : "-") << " " << (c.wayland ? c.wayland : "-"));
    ScopedEnv notice("PLAYHOST_NOTICE", c.notice);
    ScopedEnv driver("SDL_VIDEODRIVER", c.driver);
    ScopedEnv display("DISPLAY", c.display);
    ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
    EXPECT_EQ(NoticesGoToSink(), c.sink);
  }
}

TEST(NoticeSink, WritesOneLineAndTakesTheDefault) {
  ScopedEnv notice("PLAYHOST_NOTICE", "stderr");
  ScopedEnv answer("PLAYHOST_NOTICE_ANSWER", nullptr);
  NoticeRequest request;
  request.caption_utf8 = "Caption";
  request.text_utf8 = "第一行\r\n第二行";
  request.buttons = {NoticeButton::Ok, NoticeButton::Cancel};
  // The default is the second button, so a result of Cancel cannot come from simply taking the
  // first one.
  request.default_button = NoticeButton::Cancel;
  testing::internal::CaptureStderr();
  const NoticeButton chosen = ShowNotice(request);
  // The caption does not appear, the CR LF inside the text is one escaped mark, and the only real
  // line feed is the one that ends the line.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "notice: 第一行\\n第二行\n");
  EXPECT_EQ(chosen, NoticeButton::Cancel);
}

TEST(NoticeSink, NoDisplayFallsToTheSinkWithoutTheVariable) {
  ScopedEnv notice("PLAYHOST_NOTICE", nullptr);
  ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
  NoticeRequest request;
  request.text_utf8 = "headless";
  testing::internal::CaptureStderr();
  EXPECT_EQ(ShowNotice(request), NoticeButton::Ok);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "notice: headless\n");
}

// An answer counts only if it names an offered button. Otherwise the default is taken if it is
// offered, and failing that the first button: Yes and No with a default of Ok and no answer gives
// Yes.
TEST(NoticeSink, AnswerVariableChoosesAnOfferedButton) {
  using B = NoticeButton;
  const struct {
    std::vector<B> buttons;
    B default_button;
    const char* answer;
    B expected;
  } cases[] = {
      {{B::Ok, B::Cancel}, B::Ok, nullptr, B::Ok},
      {{B::Ok, B::Cancel}, B::Ok, "cancel", B::Cancel},
      {{B::Ok, B::Cancel}, B::Ok, "yes", B::Ok},  // not offered: the default
      {{B::Yes, B::No}, B::Yes, "no", B::No},
      {{B::Retry, B::Cancel}, B::Cancel, "retry", B::Retry},
      {{B::Continue, B::Stop}, B::Continue, "stop", B::Stop},
      {{B::Continue, B::Stop}, B::Stop, "continue", B::Continue},
      {{B::Ok, B::Cancel}, B::Ok, "maybe", B::Ok},
      {{}, B::Ok, "cancel", B::Ok},               // no buttons: only the default is offered
      {{B::Yes, B::No}, B::Ok, nullptr, B::Yes},  // a default that is not offered: the first button
  };
  ScopedEnv notice("PLAYHOST_NOTICE", "stderr");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer ? c.answer : "(no answer)");
    ScopedEnv answer("PLAYHOST_NOTICE_ANSWER", c.answer);
    NoticeRequest request;
    request.text_utf8 = "question";
    request.buttons = c.buttons;
    request.default_button = c.default_button;
    // Capture starts afresh for each case, and GetCapturedStderr must end it before the next
    // round, because gtest allows one stderr capture at a time.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ShowNotice(request), c.expected);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "notice: question\n");
  }
}

}  // namespace
}  // namespace platform
