// Handing an address or a file to the desktop (the user's browser, the file's own program).
#pragma once

#include <string>

namespace platform {

// Starts `xdg-open` with the target as its one argument (an argument vector, never a shell) and
// does not wait for it. Nothing is started while notices go to the sink (headless runs): the
// request is written there as "open: <target>" instead. False when the program cannot start.
bool OpenWithDesktop(const std::string& target_utf8);

}  // namespace platform
