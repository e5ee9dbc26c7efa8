// Captures what the notice sink writes to standard error while it lives, and hands back the notice
// texts (UTF-8, as the sink writes them: line breaks shown as the two characters \n, backslashes
// as \\). DecodeNoticeText turns such a text back into the notice's own text.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// The notice's own text from the escaped form the sink writes (\n is a line feed, \\ a
// backslash).
std::string DecodeNoticeText(const std::string& escaped);

class NoticeCapture {
 public:
  NoticeCapture();
  ~NoticeCapture();
  // Stops capturing (once) and returns the texts of the "notice: " lines, in order.
  const std::vector<std::string>& Notices();

 private:
  bool stopped_ = false;
  std::vector<std::string> notices_;
};

}  // namespace testsupport
