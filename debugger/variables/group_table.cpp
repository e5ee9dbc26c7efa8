// Reading the ".DebugV" group file.
//
// Layout (integers little-endian, no alignment):
//   "PDG3", u32 version (must be 1), i32 entry count (0 or less: no entries), then per entry
//   the global's name (NUL-terminated), the declaring source path (NUL-terminated, '\' as
//   separator) and 16 reserved bytes that are not read.
//
// The file comes with the game: an entry cut by the end of the file, or a name or path without
// its NUL, fails the whole load (the viewer then does not open, as without a file).

#include "debugger/variables/group_table.h"

#include "foundation/engine_text.h"
#include "foundation/fileimage.h"
#include "foundation/filesystem.h"

namespace xvvariable {

namespace {

constexpr uint32_t kVersion = 1;
constexpr uint32_t kReservedBytes = 16;
// A name, a path (each at least its NUL) and the reserved bytes.
constexpr size_t kMinEntryBytes = 2 + kReservedBytes;

bool IsPathLeadByte(uint8_t byte) {
  return byte >= 0x81 && byte <= 0xFE;
}

// The offset of the first '\' at or after `from`, stepping over double-byte characters whole;
// npos when the text ends (at its end or a NUL) first.
size_t FindSeparator(const std::string& text, size_t from) {
  size_t i = from;
  while (i < text.size() && text[i] != '\0') {
    const uint8_t byte = uint8_t(text[i]);
    if (IsPathLeadByte(byte)) {
      i += 2;
      continue;
    }
    if (byte == '\\') return i;
    ++i;
  }
  return std::string::npos;
}

}  // namespace

const std::string& SystemGroupName() {
  static const std::string name = "System";
  return name;
}

const std::string& RootGroupName() {
  return ENGINE_TEXT("ルート");
}

bool CGroupTable::Load(const std::string& file_name) {
  std::vector<uint8_t> bytes;
  if (!filesystem::LoadFile(file_name, bytes)) return false;
  return LoadImage(bytes.data(), bytes.size());
}

bool CGroupTable::LoadImage(const uint8_t* data, size_t size) {
  if (data == nullptr || size < 12) return false;
  fileimage::CFileImageAnalyser reader(data, size);
  std::string magic;
  uint32_t version = 0;
  int32_t count = 0;
  if (!reader.ReadFixedString(magic, 4) || magic != "PDG3") return false;
  if (!reader.ReadUInt(version) || version != kVersion) return false;
  if (!reader.ReadInt(count)) return false;
  // More entries than the bytes left can hold: the count lies.
  if (count > 0 && size_t(count) > reader.GetRemaining() / kMinEntryBytes) return false;

  std::map<std::string, int32_t> group_of_name;
  std::vector<std::string> names{SystemGroupName(), RootGroupName()};
  for (int32_t i = 0; i < count; ++i) {
    std::string name, path;
    if (!reader.ReadString(name) || !reader.ReadString(path)) return false;
    if (!reader.Skip(kReservedBytes)) return false;
    group_of_name[name] = AddGroup(names, GetPathGroup(path));
  }
  groupOfName_ = std::move(group_of_name);
  groupNames_ = std::move(names);
  return true;
}

std::string CGroupTable::GetName(int32_t index) const {
  if (index < 0 || index >= GetNumofGroup()) return RootGroupName();
  return groupNames_[size_t(index)];
}

int32_t CGroupTable::FindGroup(const std::string& name) const {
  const auto it = groupOfName_.find(name);
  return it == groupOfName_.end() ? -1 : it->second;
}

std::string CGroupTable::GetPathGroup(const std::string& path) {
  const size_t first = FindSeparator(path, 0);
  if (first == std::string::npos) return RootGroupName();
  const size_t second = FindSeparator(path, first + 1);
  if (second == std::string::npos) return RootGroupName();
  return path.substr(first + 1, second - first - 1);
}

int32_t CGroupTable::AddGroup(std::vector<std::string>& names, const std::string& group) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == group) return int32_t(i);
  }
  names.push_back(group);
  return int32_t(names.size() - 1);
}

}  // namespace xvvariable
