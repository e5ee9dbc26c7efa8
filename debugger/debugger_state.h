// The values every debugger window shares for the whole process: where the source window stands,
// where the script stopped, what the open-in-the-IDE command sends, the workspace's selection, the
// paused flag, and the list of source file names with a shown flag per file.
//
// They live here, free of any window code, because the breakpoints and the headless debugger
// models read them as well as the windows. Main thread only; nothing is locked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "debugger/breakpoint.h"

namespace xvanalysis {

struct DebuggerState {
  int32_t shownFile = 0;      // the file the source window shows
  int32_t shownLine = 0;      // the line last asked to be shown
  bool paused = false;        // true while the debugger holds the VM
  int32_t execFile = -1;      // the execution point; -1 = none
  int32_t execLine = -1;      // 0-based; -1 = none
  int32_t ideFile = -1;       // what the open-in-the-IDE command (and a jump request) sends
  int32_t ideLine = 0;        // 1-based
  int32_t workspaceFile = 0;  // the file selected in the workspace tree
  std::vector<std::string> sourceNames;  // a file index is a position here
  std::vector<int32_t> sourceShown;      // per file: non-zero when the workspace shows it
};

// The process's one set of values.
DebuggerState& GetDebuggerState();

// Every field back to its value above; the debugger runs it each time it opens.
void ResetDebuggerState();
// The same reset under the name the window framework uses.
inline void ResetDebugState() {
  ResetDebuggerState();
}

// The source-file list. Init empties it and sizes it to `count` empty names, each shown (1); a
// negative count leaves it empty. Always true.
bool InitSourceFileList(int32_t count);
// Stores the name when the index lies inside the list; otherwise nothing happens.
void SetSourceFileName(int32_t fileIndex, const std::string& name);
// A copy of the name; empty outside the list.
std::string GetSourceFileName(int32_t fileIndex);
// The index of the first name equal byte for byte, or -1.
int32_t FindSourceFile(const std::string& name);
// The shown flag of a file: false outside the list.
bool IsSourceShown(int32_t fileIndex);
// Flips the shown flag of a file inside the list; false (nothing changed) outside it.
bool ToggleSourceShown(int32_t fileIndex);

// The same list under the names of the debugger application.
inline bool ResetSourceNames(int32_t count) {
  return InitSourceFileList(count);
}
inline void SetSourceName(int32_t fileIndex, const std::string& name) {
  SetSourceFileName(fileIndex, name);
}
inline std::string GetSourceName(int32_t fileIndex) {
  return GetSourceFileName(fileIndex);
}
inline int32_t FindSourceIndex(const std::string& name) {
  return FindSourceFile(name);
}

// A stop at (file, 0-based line) becomes the execution point. A negative file leaves everything
// as it was (false). A file the workspace shows is the point itself; a hidden file (or one outside
// the list) leaves the source window where it last showed a stop: that file with line -1.
// `lastShownFile` holds the last shown stop's file (-1 before the first) and is updated.
bool SetExecutionPoint(int32_t fileIndex, int32_t line, int32_t& lastShownFile);

// The shared list seen through the breakpoints' file-name seam.
class CDebuggerSourceNames : public ISourceNameList {
 public:
  std::string GetSourceName(int32_t fileIndex) const override {
    return GetSourceFileName(fileIndex);
  }
};

}  // namespace xvanalysis
