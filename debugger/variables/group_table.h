// The variable viewer's group table: the group names and the group of every global variable name,
// read from the ".DebugV" file the script tools write beside the compiled script. A global's
// group is the second folder of the source path that declares it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace xvvariable {

class CGroupTable {
 public:
  // Reads the file and fills the table. False when the file cannot be read or does not parse;
  // the table is then left as it was.
  bool Load(const std::string& file_name);
  // The part of Load after the file has been read.
  bool LoadImage(const uint8_t* data, size_t size);

  // The group name at the index; "ルート" for an index outside the list.
  std::string GetName(int32_t index) const;
  int32_t GetNumofGroup() const { return int32_t(groupNames_.size()); }
  // The group index of a global variable name, or -1 when the file does not name it.
  int32_t FindGroup(const std::string& name) const;
  const std::map<std::string, int32_t>& GetGroupOfName() const { return groupOfName_; }

  // The group text of a source path: its second segment, "ルート" when it has fewer than two
  // separators. Double-byte aware (lead bytes 0x81-0xFE).
  static std::string GetPathGroup(const std::string& path);

 private:
  static int32_t AddGroup(std::vector<std::string>& names, const std::string& group);

  std::map<std::string, int32_t> groupOfName_;
  std::vector<std::string> groupNames_;
};

// The two groups every table starts with.
const std::string& SystemGroupName();
const std::string& RootGroupName();

}  // namespace xvvariable
