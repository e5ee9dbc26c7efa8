// The 3D resource archive ("Data\3DData.red"): its index is read once into a name map, and any
// entry is then handed out whole as a new memory block, inflated when it is stored packed.
// Read-only.
//
// Layout (little-endian; a C string is the bytes up to and including a NUL):
//   header   "ZRC\0", u32 version (0 to 2), u32 entry count (taken as signed: 0 or less = none)
//   entry    u32 offset, u32 size, u32 kind, C string name, [version 2: C string link name]
//            names masked from version 1 on (formatconst zrcNameMask)
//   data     kind 1 or 2: size bytes at offset
//            kind 0: "ZLB\0", u32 version 0, u32 unpacked size, u32 packed size (signed: 0 or less
//            = empty), then one zlib stream of packed size bytes
// Names are matched ignoring ASCII case (common::ToLower); the first of two equal names wins. A
// link entry stands for the entry it names (one level only).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "foundation/codec.h"
#include "foundation/common.h"
#include "foundation/ref.h"
#include "foundation/thread.h"

namespace teskengine {

class CZRCData {
 public:
  CZRCData() = default;
  CZRCData(uint32_t offset, uint32_t size, uint32_t kind, std::string linkName)
      : offset(offset), size(size), kind(kind), linkName(std::move(linkName)) {}
  virtual ~CZRCData() = default;

  uint32_t offset = 0;
  uint32_t size = 0;  // stored kinds only
  uint32_t kind = 0;  // 0 packed, 1 and 2 stored
  std::string linkName;
};

// The name as stored from version 1 on, unmasked: up to the first byte that becomes zero, or
// whole when none does.
std::string UnmaskZRCName(const std::string& stored);

class CZRCLoader {
 public:
  CZRCLoader() = default;
  virtual ~CZRCLoader() { Clear(); }
  CZRCLoader(const CZRCLoader&) = delete;
  CZRCLoader& operator=(const CZRCLoader&) = delete;

  // Reads the index; false for a missing or unreadable file, a wrong magic, a version above 2 or
  // a short index (no entry can be read then). Takes no lock.
  bool Open(const std::string& path);
  void Clear();

  bool Contains(const std::string& name);
  // The entry's bytes as a new block (the caller's reference), or null.
  IMemory* Load(const std::string& name);
  bool IsLink(const std::string& name);
  // The link name as stored (not lowered); empty when the entry is missing or no link.
  std::string GetLinkName(const std::string& name);

  // The index in key order (for tools).
  template <class Visit>
  void ForEachEntry(Visit visit) {
    thread::CCriticalLock lock(lock_);
    for (const auto& [key, data] : entries_) visit(key, data);
  }
  const std::string& GetArchivePath() const { return archivePath_; }

  // The largest block a packed entry may inflate into (its stated size is refused above it).
  static constexpr uint32_t kMaxUnpackedSize = 0x40000000u;

 private:
  IMemory* ReadPacked(const CZRCData& entry);
  IMemory* ReadStored(const CZRCData& entry);

  thread::CCriticalSection lock_;
  common::Ref<IDecompressor> decompressor_;
  std::string archivePath_;
  std::map<std::string, CZRCData> entries_;
};

}  // namespace teskengine
