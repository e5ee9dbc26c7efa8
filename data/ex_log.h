// The error log of one EX load: every message goes to the debug output at once and is collected,
// each followed by a line feed, so the front end can show the whole log when the load fails.
#pragma once

#include <string>

namespace exfile {

class CDebugOutputWrapper {
 public:
  virtual ~CDebugOutputWrapper() = default;

  void AppendError(const std::string& message);
  // With a token description: the message, a full-width space and the description.
  void AppendErrorAt(const std::string& message, const std::string* tokenDescription);
  std::string GetLog() const { return log_; }
  // Returns the log and empties it.
  std::string TakeLog();

 private:
  std::string log_;
};

}  // namespace exfile
