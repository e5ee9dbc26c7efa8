// Writes 3D resource archives ("ZRC", versions 0 to 2) for tests: the header, the entry table
// (names masked with the format constant from version 1 on, link names in version 2), then each
// entry's data, stored or as a "ZLB" packed block. Every field can be spoiled on purpose.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct ZRCEntryDesc {
  ZRCEntryDesc() = default;
  ZRCEntryDesc(std::string name, std::string data) : name(std::move(name)), data(std::move(data)) {}

  std::string name;
  std::string data;                    // the entry's bytes (before packing)
  bool packed = false;                 // kind 0 with a ZLB block; otherwise kind 1
  std::string link;                    // version 2 only
  std::optional<uint32_t> kind;        // written instead of the natural kind
  std::optional<uint32_t> offset;      // written instead of the real offset
  std::optional<uint32_t> size;        // written instead of the stored size
  std::optional<uint32_t> unpacked;    // ZLB unpacked size instead of data.size()
  std::optional<uint32_t> packedSize;  // ZLB packed size instead of the stream's
  std::string blockMagic = "ZLB";
  uint32_t blockVersion = 0;
  bool noData = false;  // the table entry only, no bytes (a link)
};

struct ZRCArchiveDesc {
  uint32_t version = 2;
  std::vector<ZRCEntryDesc> entries;
  std::optional<int32_t> count;  // written instead of the number of entries
  std::string magic = "ZRC";
};

// A name as the archive stores it from version 1 on (masked, terminating zero included).
std::string MaskZRCName(const std::string& name);
std::vector<uint8_t> BuildZRC(const ZRCArchiveDesc& desc);

}  // namespace testsupport
