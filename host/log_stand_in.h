// The engine log's stand-in for the debugger's log plug-in, which does not exist on this
// platform. PLAYHOST_LOG names where the log goes: a file (appended to) or "-" for standard
// error. Without it nobody provides a log output and every log call does nothing.
//
// What the stand-in writes (texts converted to UTF-8):
//   WriteLine(text)       the text as given (callers add their own line ends)
//   WriteLog(n, text)     "[name] text" and a line end, name being the one log n was opened with
//   ResetLog(n)           "[name] (reset)" and a line end
// OpenLog hands out 0, 1, 2, ... (the same number for a name opened again); TestLog is true for
// an opened number; text requests are not supported (false).
#pragma once

#include "foundation/engine_log.h"

namespace tarn {

// The process-wide stand-in while PLAYHOST_LOG is set (it follows a change of the variable), or
// null. Borrowed: its reference count never frees it.
ILogOutput* GetLogStandIn();

}  // namespace tarn
