// A one-dimensional script float array for functions that hand point lists to scripts. `Alloc`
// fills the new elements with `fill` (so a test sees what the function wrote over them);
// `failAlloc` makes it fail as a full heap does, and `freed` tells whether `Free` was called.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vm/vm_interfaces.h"

namespace testsupport {

class ScriptFloatArray final : public IVMArray {
 public:
  explicit ScriptFloatArray(float fill = 0.0f) : fill_(fill) {}
  int32_t GetElementType() override { return 11; }
  const char* GetStructName() override { return nullptr; }
  uint32_t GetNumof() override { return uint32_t(values.size()); }
  int32_t GetRank() override { return 1; }
  int32_t* GetIntPtr(int32_t) override { return nullptr; }
  float* GetFloatPtr(int32_t i) override { return Fits(i) ? &values[size_t(i)] : nullptr; }
  IString* GetString(int32_t) override { return nullptr; }
  IVMStruct* GetStruct(int32_t) override { return nullptr; }
  IVMArray* GetSubArray(int32_t) override { return nullptr; }
  bool SetInt(int32_t, int32_t) override { return false; }
  bool SetFloat(int32_t i, float v) override {
    if (!Fits(i)) return false;
    values[size_t(i)] = v;
    return true;
  }
  bool SetString(int32_t, const char*) override { return false; }
  bool Alloc(const int32_t* sizes, int32_t count) override {
    if (failAlloc) return false;
    values.assign(count >= 1 && sizes[0] > 0 ? size_t(sizes[0]) : 0, fill_);
    return true;
  }
  bool Realloc(const int32_t*, int32_t) override { return false; }
  bool Free() override {
    values.clear();
    freed = true;
    return true;
  }
  bool Fits(int32_t i) const { return i >= 0 && size_t(i) < values.size(); }

  std::vector<float> values;
  bool freed = false, failAlloc = false;

 private:
  float fill_;
};

}  // namespace testsupport
