// User notices at the edge of the machine: a message box with a few buttons, or, when nobody can
// see one, one line on standard error answered at once.
//
// Sink mode (PLAYHOST_NOTICE=stderr, or no display): the line is "notice: " + text in UTF-8, each
// line break of the text written as the two characters \n and each backslash as \\, and the answer
// is the default button, or the button named by PLAYHOST_NOTICE_ANSWER
// (ok|cancel|yes|no|retry|continue|stop) when the request offers it. Nothing ever waits for a
// person in this mode.
#pragma once

#include <string>
#include <vector>

namespace platform {

enum class NoticeButton { Ok, Cancel, Yes, No, Retry, Continue, Stop };

struct NoticeRequest {
  std::string caption_utf8;
  std::string text_utf8;
  std::vector<NoticeButton> buttons;  // in the order they are shown
  NoticeButton default_button = NoticeButton::Ok;
};

// Shows the notice and returns the button chosen. Always returns one of `buttons`
// (or `default_button` when `buttons` is empty).
NoticeButton ShowNotice(const NoticeRequest& request);

// True when notices go to the standard-error sink instead of a box.
bool NoticesGoToSink();

// The exact line the sink writes for a text, without the trailing line feed.
std::string NoticeSinkLine(const std::string& text_utf8);

// The window a box should belong to (an opaque platform window, null for none). Set by the main
// window when it exists.
void SetNoticeOwnerWindow(void* window);

}  // namespace platform
