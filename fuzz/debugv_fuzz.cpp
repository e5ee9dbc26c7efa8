// Feeds arbitrary bytes to the variable group file reader and looks up every name that loaded,
// with the group names around the table's ends.
#include <cstdint>
#include <string>
#include <vector>

#include "debugger/variables/group_table.h"
#include "fuzz/fuzz_support.h"

namespace {

// Both texts end at their first zero byte, so neither may contain one. Sixteen zero bytes close
// each entry.
std::vector<uint8_t> Entry(const std::string& name, const std::string& path) {
  std::vector<uint8_t> b(name.begin(), name.end());
  b.push_back(0);
  b.insert(b.end(), path.begin(), path.end());
  b.push_back(0);
  b.insert(b.end(), 16, 0);
  return b;
}

// The count is written as given, not taken from the entries, so a caller must keep the two in
// step.
std::vector<uint8_t> File(int32_t count, const std::vector<std::vector<uint8_t>>& entries) {
  std::vector<uint8_t> b{'P', 'D', 'G', '3', 1, 0, 0, 0};
  // Lowest byte first: a count of 3 becomes 3, 0, 0, 0.
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(count) >> (8 * i)));
  for (const auto& e : entries) b.insert(b.end(), e.begin(), e.end());
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  fuzzsupport::WriteSeeds({
      File(0, {}),
      File(3, {Entry("gScore", "src\\battle\\enemy.plx"), Entry("gName", "src\\main.plx"),
               Entry("gSys", "src\\System\\s.plx")}),
      File(1, {Entry("g", std::string("src\\\x95\x5C") + "x\\f.plx")}),
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  xvvariable::CGroupTable table;
  if (!table.LoadImage(data, size)) return 0;
  const int32_t groups = table.GetNumofGroup();
  // A table that loaded must hold at least two groups, even when the file lists no entries.
  if (groups < 2) __builtin_trap();
  // Asks one index past either end too; the names are ignored, as only a fault counts.
  for (int32_t i = -1; i <= groups; ++i) table.GetName(i);
  for (const auto& [name, group] : table.GetGroupOfName()) {
    if (group < 0 || group >= groups) __builtin_trap();
    // Looking a name up must agree with walking the map.
    if (table.FindGroup(name) != group) __builtin_trap();
  }
  return 0;
}
