// Shared by the debug-file tests: a temporary game folder into which a file image is written as
// "code.DebugA" and loaded from its engine path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "debugger/debug_file.h"
#include "foundation/common.h"
#include "tests/support/temp_dir.h"

namespace debugfiletest {

class DebugFolder {
 public:
  std::string Path() const { return dir_.engine() + "\\code.DebugA"; }
  void Write(const std::vector<uint8_t>& bytes) const {
    dir_.WriteFile("code.DebugA", std::string(bytes.begin(), bytes.end()));
  }
  bool Load(debugfile::CDebugFile& file, const std::vector<uint8_t>& bytes) const {
    Write(bytes);
    return file.Load(Path());
  }
  const testsupport::TempDir& dir() const { return dir_; }

 private:
  testsupport::TempDir dir_;
};

// The text of a source file as its memory block holds it, without the terminating NUL; "<null>"
// for no block and "<no NUL>" when the block does not end with one.
inline std::string SourceText(debugfile::CDebugFile& file, int32_t index) {
  IMemory* text = file.GetSourceFileText(index);
  if (text == nullptr) return "<null>";
  const uint32_t size = text->GetSize();
  if (size == 0 || text->GetData()[size - 1] != 0) return "<no NUL>";
  return std::string(reinterpret_cast<const char*>(text->GetData()), size - 1);
}

}  // namespace debugfiletest
