// The intent of an activity part: a list of transition targets and a transition method. The
// engine gives neither a meaning; the script does. Read from a part node of an activity file,
// kept in the activity record by part name, saved with the record's state and dumped as text.
//
// Record (little-endian): u32 target count, each target NUL-terminated, u32 method.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class IEXTreeReader;
namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace partsengine {

// Escapes a name or text for a quoted value of the activity dump: '\' -> "\\", LF -> "\n",
// '"' -> "\"" (carriage returns stay).
std::string EscapeActivityText(const std::string& text);

class CIntentData {
 public:
  CIntentData() = default;
  virtual ~CIntentData() = default;
  CIntentData(const CIntentData&) = default;
  CIntentData& operator=(const CIntentData&) = default;

  // Always true. The targets are the elements 0, 1, ... of the string array "遷移先" up to the
  // first missing one (none when the entry is no array); the method is the integer "遷移方法".
  // A null node gives no targets and method 0.
  bool LoadFromTree(IEXTreeReader* node);
  bool Save(fileimage::CFileImageMaker& writer) const;
  // The targets are emptied first; a short record gives false with the targets read so far and
  // the method unchanged.
  bool Load(fileimage::CFileImageAnalyser& reader);
  // Appends the "遷移先" line (only with targets) and the "遷移方法" line, each after the indent.
  bool DumpText(const std::string& indent, std::string& out) const;

  // An intent read from a file counts only with a method or a target.
  bool IsEmpty() const { return method == 0 && targets.empty(); }

  std::vector<std::string> targets;
  int32_t method = 0;
};

}  // namespace partsengine
