// The helper programs' message function over the platform's notices.
#include "tools/common/helper_text.h"

#include <cstdarg>
#include <cstdio>

#include "platform/codepage.h"
#include "platform/notice.h"

namespace helpers {

namespace {

// A local static is built on first use, so the title is ready however early it is asked for;
// SetMessageTitle assigns through the returned reference.
std::string& Title() {
  static std::string title;
  return title;
}

platform::NoticeButton Show(const std::string& text, std::vector<platform::NoticeButton> buttons) {
  platform::NoticeRequest request;
  request.caption_utf8 = platform::ToUtf8(Title(), platform::CodePage::ShiftJis);
  request.text_utf8 = platform::ToUtf8(text, platform::CodePage::ShiftJis);
  request.buttons = std::move(buttons);
  request.default_button = platform::NoticeButton::Ok;
  return platform::ShowNotice(request);
}

}  // namespace

std::string FormatMessageText(const char* format, ...) {
  char buffer[kMessageBufferBytes];
  va_list args;
  va_start(args, format);
  const int written = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // Only a negative result is a failure. For a text that is too long, vsnprintf returns the length
  // it would have needed, and the buffer holds the cut text with its terminating zero.
  if (written < 0) return std::string();
  return std::string(buffer);
}

void SetMessageTitle(const std::string& title) {
  Title() = title;
}

void ShowMessage(const std::string& text) {
  Show(text, {platform::NoticeButton::Ok});
}

bool AskOkCancel(const std::string& text) {
  // Any result other than Ok counts as a refusal.
  return Show(text, {platform::NoticeButton::Ok, platform::NoticeButton::Cancel}) ==
         platform::NoticeButton::Ok;
}

}  // namespace helpers
