// Writes variable group files (".DebugV") for tests: "PDG3", the version, the entry count and the
// entries (name, source path, 16 reserved bytes).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct GroupEntryDesc {
  std::string name;
  std::string path;
  std::array<uint8_t, 16> reserved{};
};

struct GroupFileDesc {
  std::string magic = "PDG3";
  uint32_t version = 1;
  // Written instead of the number of entries when set.
  std::optional<int32_t> count;
  std::vector<GroupEntryDesc> entries;
};

std::vector<uint8_t> WriteGroupFile(const GroupFileDesc& desc);

}  // namespace testsupport
