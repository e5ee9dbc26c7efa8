// Writes KPA archives for tests: header "VareArch" version 2, the info block, the table of
// contents as a zlib stream, then the entries' bytes one after the other. Every field the reader
// does not examine can be set, so tests can see that it is left alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct KPAEntryDesc {
  std::string name;  // stored as given (no terminator)
  std::string data;
  uint32_t word1 = 0;  // the two stored words
  uint32_t word2 = 0;
  uint32_t padding = 0;  // bytes added to the name field after the name
};

struct KPAArchiveDesc {
  std::vector<KPAEntryDesc> entries;
  uint32_t version = 2;
  uint32_t rebuilt = 1;
  std::string leading = "kpa-head";  // the 8 bytes before the magic
  uint32_t infoWord = 0;             // the first word of the info block
  // When set, written as the entry count instead of the number of entries.
  bool overrideCount = false;
  int32_t count = 0;
};

// The whole archive file.
std::string BuildKPA(const KPAArchiveDesc& desc);

// The unpacked table of contents alone (for tests that pack it themselves).
std::string BuildKPATable(const KPAArchiveDesc& desc, uint32_t* data_size = nullptr);

// One zlib stream of the bytes (level 9).
std::string ZlibCompress(const std::string& bytes);

// Appends a little-endian u32.
void PutLe32(std::string& out, uint32_t value);

}  // namespace testsupport
