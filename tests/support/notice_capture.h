// Captures what the notice sink writes to standard error while it lives, and hands back the notice
// texts (UTF-8, as the sink writes them: line breaks shown as the two characters \n).
#pragma once

#include <string>
#include <vector>

namespace testsupport {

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
