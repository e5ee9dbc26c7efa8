// KPA archives for tests; see kpa_writer.h.
#include "tests/support/kpa_writer.h"

#include <zlib.h>

#include <stdexcept>

namespace testsupport {

// The shift takes the low byte first whatever the host's byte order: 44 is appended as 2C 00 00
// 00.
void PutLe32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
}

std::string ZlibCompress(const std::string& bytes) {
  uLongf size = compressBound(uLong(bytes.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(bytes.data()), uLong(bytes.size()), 9) != Z_OK) {
    throw std::runtime_error("zlib compress failed");
  }
  out.resize(size);
  return out;
}

std::string BuildKPATable(const KPAArchiveDesc& desc, uint32_t* data_size) {
  std::string table;
  uint32_t offset = 0;
  for (const KPAEntryDesc& entry : desc.entries) {
    PutLe32(table, uint32_t(entry.name.size()));
    // The second length covers name and padding together: a 5-byte name with 3 bytes of padding
    // stores 5, then 8.
    PutLe32(table, uint32_t(entry.name.size()) + entry.padding);
    table += entry.name;
    table.append(entry.padding, '\0');
    PutLe32(table, entry.word1);
    PutLe32(table, entry.word2);
    // Offsets count from the first entry's data, not from the file's start: entries of 3 and 5
    // bytes get 0 and 3, and the total is 8.
    PutLe32(table, offset);
    PutLe32(table, uint32_t(entry.data.size()));
    offset += uint32_t(entry.data.size());
  }
  if (data_size != nullptr) *data_size = offset;
  return table;
}

std::string BuildKPA(const KPAArchiveDesc& desc) {
  const std::string table = BuildKPATable(desc);
  const std::string packed = ZlibCompress(table);
  // 44 is the bytes ahead of the packed table: 8 leading, 8 of magic and seven 32-bit words.
  const uint32_t dataBase = 44 + uint32_t(packed.size());
  std::string out;
  std::string leading = desc.leading;
  // Cut or zero-filled to 8 bytes, since dataBase counts on exactly that many.
  leading.resize(8, '\0');
  out += leading;
  out += "VareArch";
  PutLe32(out, desc.version);
  PutLe32(out, desc.rebuilt);
  PutLe32(out, dataBase);
  PutLe32(out, desc.infoWord);
  // Size of the info block: four words, from infoWord to the entry count, plus the packed table.
  PutLe32(out, 16 + uint32_t(packed.size()));
  PutLe32(out, uint32_t(table.size()));
  PutLe32(out, desc.overrideCount ? uint32_t(desc.count) : uint32_t(desc.entries.size()));
  out += packed;
  for (const KPAEntryDesc& entry : desc.entries) out += entry.data;
  return out;
}

}  // namespace testsupport
