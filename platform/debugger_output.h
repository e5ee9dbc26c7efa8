// The debugger output channel (what OutputDebugString is on Windows). Written only when
// PLAYHOST_DEBUG_OUTPUT names a file ("-" for standard error); otherwise nothing listens.
#pragma once

#include <string_view>

namespace platform {

void WriteDebuggerOutput(std::string_view utf8);

}  // namespace platform
