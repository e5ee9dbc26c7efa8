// The tables of a loaded script file, shared by the loader's steps (container, chunk readers,
// consistency checks, derived tables). Only the loader's own sources include this.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/fast_memory.h"
#include "foundation/fileimage.h"
#include "vm/message_text.h"
#include "vm/script_types.h"

namespace brelvm {

class CPlbFile;

// Texts kept as one character buffer holding every text with its terminating zero, plus the start
// offset of each text.
struct PackedTexts {
  std::string chars;
  std::vector<uint32_t> offsets;

  void Clear() {
    chars.clear();
    offsets.clear();
  }
  void Add(const std::string& text) {
    offsets.push_back(uint32_t(chars.size()));
    chars.append(text);
    chars.push_back('\0');
  }
  int32_t GetCount() const { return int32_t(offsets.size()); }
  const char* Get(int32_t number) const {
    if (number < 0 || size_t(number) >= offsets.size()) return nullptr;
    return chars.c_str() + offsets[size_t(number)];
  }
};

struct PlbTables {
  memory::CFastMemory code;
  uint32_t codeSize = 0;
  CMessageTextList messages;
  PackedTexts strings;
  PackedTexts fileNames;
  std::vector<CFunction> functions;
  std::vector<CFunction> functionTypes;
  std::vector<CFunction> delegateTypes;
  std::vector<StructRecord> structs;
  std::vector<LibraryRecord> libraries;
  std::vector<VariableRecord> globals;
  std::vector<GlobalInitValue> globalInits;
  std::vector<OwnerEntry> owners;
  std::vector<SwitchTable> switches;
  std::vector<std::string> objectGroups;

  std::map<std::string, int32_t> functionByName;
  std::map<std::string, int32_t> structByName;
  std::map<uint32_t, int32_t> functionByCodeOffset;
  std::map<std::string, int32_t> structOwnerByName;

  uint32_t keyCode = 0;
  uint32_t formatVersion = 0;
  int32_t mainFunction = -1;
  int32_t msgfFunction = -1;
  uint32_t gameVersion = 100;
  int32_t functionCount = 0;
  int32_t globalOwnerIndex = -1;

  std::function<bool(CPlbFile&)> binder;

  // Empties every table and puts the single numbers back to their defaults (the binder stays).
  void Reset();
};

// The unpacked chunk sequence, read into the tables. `path` is only named in notices. False ends
// the load; the notices the format names have been shown.
bool ReadChunks(PlbTables& tables, const uint8_t* data, size_t size, const std::string& path);

// After the chunks: the string keys of string switches (with the format's notice on failure).
bool BuildSwitchMaps(PlbTables& tables);

// Every number that later code uses as an index or a jump target, checked against the tables and
// the code. False (with a notice naming the fault) for a file that would make the VM run wild.
bool CheckTables(PlbTables& tables, const std::string& path);

// The page-owner table and the struct-owner map.
void BuildOwnerTable(PlbTables& tables);

}  // namespace brelvm
