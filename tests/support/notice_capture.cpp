#include "tests/support/notice_capture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace testsupport {

NoticeCapture::NoticeCapture() { testing::internal::CaptureStderr(); }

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
