// A one-dimensional script int array for code that packs into or reads from script arrays (GUI
// saves, for one). `refuseAlloc` makes every resize fail as a full heap does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "vm/vm_interfaces.h"

namespace testsupport {

class ScriptIntArray final : public IVMArray {
 public:
  explicit ScriptIntArray(std::vector<int32_t> elements = {}, bool refuseAlloc = false)
      : values(std::move(elements)), refuseAlloc_(refuseAlloc) {}
  int32_t GetElementType() override { return 10; }
  const char* GetStructName() override { return nullptr; }
  uint32_t GetNumof() override { return uint32_t(values.size()); }
  int32_t GetRank() override { return 1; }
  int32_t* GetIntPtr(int32_t index) override {
    if (index < 0 || size_t(index) >= values.size()) return nullptr;
    return &values[size_t(index)];
  }
  float* GetFloatPtr(int32_t) override { return nullptr; }
  IString* GetString(int32_t) override { return nullptr; }
  IVMStruct* GetStruct(int32_t) override { return nullptr; }
  IVMArray* GetSubArray(int32_t) override { return nullptr; }
  bool SetInt(int32_t, int32_t) override { return false; }
  bool SetFloat(int32_t, float) override { return false; }
  bool SetString(int32_t, const char*) override { return false; }
  bool Alloc(const int32_t* sizes, int32_t count) override {
    if (refuseAlloc_ || count != 1 || sizes[0] < 0) return false;
    values.assign(size_t(sizes[0]), 0);
    return true;
  }
  bool Realloc(const int32_t*, int32_t) override { return false; }
  bool Free() override {
    values.clear();
    return true;
  }

  std::vector<int32_t> values;

 private:
  bool refuseAlloc_;
};

}  // namespace testsupport
