/*
 * Gathers standard error through gtest's capture, keeps the lines that begin with the notice
 * prefix, and undoes the sink's escaping on request.
 */
#include "tests/support/notice_capture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace testsupport {

std::string DecodeNoticeText(const std::string& escaped) {
  std::string text;
  text.reserve(escaped.size());
  for (size_t i = 0; i < escaped.size(); ++i) {
    // Taking both characters at once keeps an escaped backslash followed by n from turning into a
    // line feed; a lone final backslash is copied as it is.
    if (escaped[i] == '\\' && i + 1 < escaped.size()) {
      const char next = escaped[++i];
      if (next == 'n') {
        text.push_back('\n');
      } else if (next == '\\') {
        text.push_back('\\');
      } else {
        // Not something the sink writes; kept as it is so that a test sees it.
        text.push_back('\\');
        text.push_back(next);
      }
    } else {
      text.push_back(escaped[i]);
    }
  }
  return text;
}

NoticeCapture::NoticeCapture() { testing::internal::CaptureStderr(); }

// gtest allows one stderr capture at a time, so one that was never read must still be ended here.
NoticeCapture::~NoticeCapture() { Notices(); }

const std::vector<std::string>& NoticeCapture::Notices() {
  if (!stopped_) {
    stopped_ = true;
    std::istringstream in(testing::internal::GetCapturedStderr());
    std::string line;
    const std::string prefix = "notice: ";
    while (std::getline(in, line)) {
      if (line.compare(0, prefix.size(), prefix) == 0) notices_.push_back(line.substr(prefix.size()));
    }
  }
  return notices_;
}

}  // namespace testsupport
