// The error log of one EX load (see ex_log.h).
#include "data/ex_log.h"

#include "foundation/debug_output.h"
#include "foundation/engine_text.h"

namespace exfile {

// Passes each message to the debug output and gathers it for the front end; AppendErrorAt ends
// here too, so both outputs match.
void CDebugOutputWrapper::AppendError(const std::string& message) {
  DebugOutputLine(message);
  log_ += message;
  log_ += '\n';
}

void CDebugOutputWrapper::AppendErrorAt(const std::string& message,
                                        const std::string* tokenDescription) {
  if (!tokenDescription) {
    AppendError(message);
    return;
  }
  AppendError(message + ENGINE_TEXT("　") + *tokenDescription);
}

std::string CDebugOutputWrapper::TakeLog() {
  std::string log;
  // Swapping with an empty string hands over the text and clears the member together.
  log.swap(log_);
  return log;
}

}  // namespace exfile
