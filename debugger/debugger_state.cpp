// The debugger's process-wide values and its source-file list.
#include "debugger/debugger_state.h"

namespace xvanalysis {

namespace {

// The sign is tested before the cast, so -1 is refused as a negative number and not as the huge
// size_t it would become. With a size of 0 no index passes.
bool InList(int32_t fileIndex, size_t size) {
  return fileIndex >= 0 && size_t(fileIndex) < size;
}

}  // namespace

DebuggerState& GetDebuggerState() {
  // Built on the first call, so code that runs while other globals are still being constructed can
  // already use it.
  static DebuggerState state;
  return state;
}

void ResetDebuggerState() {
  // The object itself stays and only its contents are replaced: a held DebuggerState reference
  // remains good, but one to an element of its vectors does not.
  GetDebuggerState() = DebuggerState{};
}

bool InitSourceFileList(int32_t count) {
  DebuggerState& state = GetDebuggerState();
  // Emptied before the resize, because resize alone would keep the old names at the low indices.
  state.sourceNames.clear();
  state.sourceShown.clear();
  if (count > 0) {
    state.sourceNames.resize(size_t(count));
    state.sourceShown.assign(size_t(count), 1);
  }
  return true;
}

void SetSourceFileName(int32_t fileIndex, const std::string& name) {
  DebuggerState& state = GetDebuggerState();
  if (InList(fileIndex, state.sourceNames.size())) state.sourceNames[size_t(fileIndex)] = name;
}

std::string GetSourceFileName(int32_t fileIndex) {
  const DebuggerState& state = GetDebuggerState();
  if (!InList(fileIndex, state.sourceNames.size())) return {};
  return state.sourceNames[size_t(fileIndex)];
}

int32_t FindSourceFile(const std::string& name) {
  const DebuggerState& state = GetDebuggerState();
  for (size_t i = 0; i < state.sourceNames.size(); ++i) {
    // A slot not yet named holds an empty string, so looking for an empty name finds the first
    // such slot.
    if (state.sourceNames[i] == name) return int32_t(i);
  }
  return -1;
}

bool IsSourceShown(int32_t fileIndex) {
  const DebuggerState& state = GetDebuggerState();
  return InList(fileIndex, state.sourceShown.size()) && state.sourceShown[size_t(fileIndex)] != 0;
}

bool ToggleSourceShown(int32_t fileIndex) {
  DebuggerState& state = GetDebuggerState();
  if (!InList(fileIndex, state.sourceShown.size())) return false;
  int32_t& flag = state.sourceShown[size_t(fileIndex)];
  flag = flag != 0 ? 0 : 1;
  return true;
}

bool SetExecutionPoint(int32_t fileIndex, int32_t line, int32_t& lastShownFile) {
  if (fileIndex < 0) return false;
  DebuggerState& state = GetDebuggerState();
  if (IsSourceShown(fileIndex)) {
    state.execFile = fileIndex;
    state.execLine = line;
    lastShownFile = fileIndex;
  } else {
    state.execFile = lastShownFile;
    state.execLine = -1;
  }
  return true;
}

}  // namespace xvanalysis
