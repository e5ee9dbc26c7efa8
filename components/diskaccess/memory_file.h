// The memory block each DiskAccess file object embeds: one owned heap block and its size. Its
// Release frees the block but leaves the object, which is a member of its file object.
#pragma once

#include <cstdint>

#include "components/diskaccess/diskaccess_interfaces.h"

namespace diskaccessdll {

class CMemoryFile final : public IMemory {
 public:
  CMemoryFile() = default;
  ~CMemoryFile() { Clear(); }
  CMemoryFile(const CMemoryFile&) = delete;
  CMemoryFile& operator=(const CMemoryFile&) = delete;

  int32_t AddRef() override { return 1; }
  int32_t Release() override {
    Clear();
    return 0;
  }
  // A size of 0 or less fails; the old block is freed first, the new one's bytes are zero.
  bool Alloc(int32_t size) override;
  // A size of 0 or less fails and leaves the block; without a block it is Alloc; otherwise the
  // first min(old, new) bytes are kept and any new bytes are zero.
  bool Resize(int32_t size) override;
  void Clear() override;
  int32_t GetSize() override { return size_; }
  uint8_t* GetData() override { return data_; }

 private:
  uint8_t* data_ = nullptr;
  int32_t size_ = 0;
};

}  // namespace diskaccessdll
