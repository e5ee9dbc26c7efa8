// Small stand-ins for the script's scene, message and element structs and their arrays, for the
// scene history's unit tests: a struct holds typed members, an array holds ints or structs made
// by a factory, and both answer the VM's array interface in either of its one-dimensional forms.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vm/script_types.h"
#include "vm/vm_interfaces.h"

namespace brusk::testing {

class FakeString final : public IString {
 public:
  explicit FakeString(std::string t = {}) : text(std::move(t)) {}
  const char* GetText() override { return text.c_str(); }
  void Set(const char* t) override { text = t != nullptr ? t : ""; }
  std::string text;
};

class FakeStruct;

class FakeArray final : public IVMArray {
 public:
  // An int array (element type 10), or a struct array whose elements `make` creates.
  FakeArray() = default;
  explicit FakeArray(std::function<std::unique_ptr<FakeStruct>()> make) : make_(std::move(make)) {}

  int32_t GetElementType() override {
    if (reportedType >= 0) return reportedType;
    if (Count() == 0 && ownTypeWhenEmpty)
      return make_ ? brelvm::kTypeArrayStruct : brelvm::kTypeArrayInt;
    return make_ ? brelvm::kTypeStruct : brelvm::kTypeInt;
  }
  const char* GetStructName() override { return nullptr; }
  uint32_t GetNumof() override { return uint32_t(Count()); }
  int32_t GetRank() override {
    if (reportedRank != 0) return reportedRank;
    return Count() == 0 ? -1 : 1;
  }
  int32_t* GetIntPtr(int32_t i) override {
    if (make_ || i < 0 || size_t(i) >= ints.size()) return nullptr;
    return &ints[size_t(i)];
  }
  float* GetFloatPtr(int32_t) override { return nullptr; }
  IString* GetString(int32_t) override { return nullptr; }
  IVMStruct* GetStruct(int32_t i);
  IVMArray* GetSubArray(int32_t) override { return nullptr; }
  bool SetInt(int32_t i, int32_t v) override {
    int32_t* p = GetIntPtr(i);
    if (p == nullptr || setIntsLeft == 0) return false;
    if (setIntsLeft > 0) --setIntsLeft;
    *p = v;
    return true;
  }
  bool SetFloat(int32_t, float) override { return false; }
  bool SetString(int32_t, const char*) override { return false; }
  bool Alloc(const int32_t* sizes, int32_t count) override;
  bool Realloc(const int32_t*, int32_t) override { return false; }
  bool Free() override;

  size_t Count() const;

  std::vector<int32_t> ints;
  std::vector<std::unique_ptr<FakeStruct>> structs;
  // Overrides of what the array reports (-1 / 0: its own answer).
  int32_t reportedType = -1;
  int32_t reportedRank = 0;
  // Report an empty array by its own type code (14 or 17) instead of the element type.
  bool ownTypeWhenEmpty = false;
  bool refuseAlloc = false;
  int32_t setIntsLeft = -1;  // SetInt calls that succeed; -1 for all
  int allocCalls = 0;
  int freeCalls = 0;

 private:
  std::function<std::unique_ptr<FakeStruct>()> make_;
};

class FakeStruct final : public IVMStruct {
 public:
  struct Member {
    int32_t type = 0;
    int32_t value = 0;
    FakeString text;
    std::unique_ptr<FakeArray> array;
  };

  const char* GetName() override { return "fake"; }
  uint32_t GetNumof() override { return uint32_t(members.size()); }
  int32_t GetType(int32_t i) override { return Valid(i) ? members[size_t(i)].type : -1; }
  int32_t* GetIntPtr(int32_t i) override {
    return Valid(i) && members[size_t(i)].type == brelvm::kTypeInt ? &members[size_t(i)].value
                                                                   : nullptr;
  }
  float* GetFloatPtr(int32_t) override { return nullptr; }
  IString* GetString(int32_t i) override {
    if (nullString) return nullptr;
    return Valid(i) && members[size_t(i)].type == brelvm::kTypeString ? &members[size_t(i)].text
                                                                      : nullptr;
  }
  IVMStruct* GetStruct(int32_t) override { return nullptr; }
  IVMArray* GetArray(int32_t i) override {
    return Valid(i) ? members[size_t(i)].array.get() : nullptr;
  }
  bool SetInt(int32_t i, int32_t v) override {
    if (GetIntPtr(i) == nullptr || setsLeft == 0) return false;
    if (setsLeft > 0) --setsLeft;
    members[size_t(i)].value = v;
    return true;
  }
  bool SetFloat(int32_t, float) override { return false; }
  bool SetString(int32_t i, const char* t) override {
    if (!Valid(i) || members[size_t(i)].type != brelvm::kTypeString || setsLeft == 0) return false;
    if (setsLeft > 0) --setsLeft;
    members[size_t(i)].text.Set(t);
    return true;
  }

  Member& Add(int32_t type) {
    Member member;
    member.type = type;
    members.push_back(std::move(member));
    return members.back();
  }

  std::vector<Member> members;
  bool nullString = false;
  int32_t setsLeft = -1;  // SetInt / SetString calls that succeed; -1 for all

 private:
  bool Valid(int32_t i) const { return i >= 0 && size_t(i) < members.size(); }
};

inline IVMStruct* FakeArray::GetStruct(int32_t i) {
  if (!make_ || i < 0 || size_t(i) >= structs.size()) return nullptr;
  return structs[size_t(i)].get();
}

inline bool FakeArray::Alloc(const int32_t* sizes, int32_t count) {
  ++allocCalls;
  if (refuseAlloc || count != 1 || sizes[0] < 0) return false;
  ints.clear();
  structs.clear();
  if (make_) {
    for (int32_t i = 0; i < sizes[0]; ++i) structs.push_back(make_());
  } else {
    ints.assign(size_t(sizes[0]), 0);
  }
  return true;
}

inline bool FakeArray::Free() {
  ++freeCalls;
  ints.clear();
  structs.clear();
  return true;
}

inline size_t FakeArray::Count() const {
  return make_ ? structs.size() : ints.size();
}

// The script's element struct: 0-2 int, 3 string, 4-19 int.
inline std::unique_ptr<FakeStruct> MakeElementStruct() {
  auto s = std::make_unique<FakeStruct>();
  for (int i = 0; i < 20; ++i) s->Add(i == 3 ? brelvm::kTypeString : brelvm::kTypeInt);
  return s;
}

// The script's message struct: member 0 the element array, then one more int.
inline std::unique_ptr<FakeStruct> MakeMessageStruct() {
  auto s = std::make_unique<FakeStruct>();
  s->Add(brelvm::kTypeArrayStruct).array = std::make_unique<FakeArray>(MakeElementStruct);
  s->Add(brelvm::kTypeInt);
  return s;
}

// The script's scene struct of 10 members.
inline std::unique_ptr<FakeStruct> MakeSceneStruct() {
  auto s = std::make_unique<FakeStruct>();
  s->Add(brelvm::kTypeInt);
  s->Add(brelvm::kTypeString);
  s->Add(brelvm::kTypeArrayStruct).array = std::make_unique<FakeArray>(MakeMessageStruct);
  for (int i = 0; i < 5; ++i) s->Add(brelvm::kTypeInt);
  s->Add(brelvm::kTypeArrayInt).array = std::make_unique<FakeArray>();
  s->Add(brelvm::kTypeArrayInt).array = std::make_unique<FakeArray>();
  return s;
}

}  // namespace brusk::testing
