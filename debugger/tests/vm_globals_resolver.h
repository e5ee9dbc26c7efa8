// A resolver of condition names over the globals of a stopped VM, for the tests, the fuzz target
// and the benchmark: names are looked up among the globals only (no frames, no members of `this`)
// and values are read through the VM's bounded debug views, structs and arrays to a nesting
// depth of 4. The debugger's own resolver also searches the call stack.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "debugger/condition.h"
#include "foundation/common.h"
#include "vm/vm_debug.h"

namespace xvanalysis::conditiontest {

class VMGlobals : public IVariableResolver {
 public:
  VMGlobals(IVMDebugPage3* pages, IVMDebugPlbFile* file) : pages_(pages), file_(file) {}

  void Resolve(const std::string& name, CTokenResult& out) override {
    if (pages_ == nullptr || file_ == nullptr) return;
    const int32_t count = file_->GetGlobalCount();
    for (int32_t g = 0; g < count; ++g) {
      const char* global = file_->GetGlobalName(g);
      if (global == nullptr || name != global) continue;
      out.typeCode = file_->GetGlobalType(g);
      if (LoadGlobal(g, out)) return;
    }
  }

 private:
  static constexpr int32_t kMaxDepth = 4;

  // The slot words of a page and their count; false for a missing page.
  bool Slots(int32_t page, const uint32_t*& words, uint32_t& count) {
    IMemory* memory = pages_->GetPageMemory(page);
    if (memory == nullptr || (memory->GetData() == nullptr && memory->GetSize() != 0)) {
      return false;
    }
    words = reinterpret_cast<const uint32_t*>(memory->GetData());
    count = memory->GetSize() / 4;
    return true;
  }

  bool LoadGlobal(int32_t index, CTokenResult& r) {
    const int32_t page = pages_->GetGlobalPageNumber();
    const uint32_t* words = nullptr;
    uint32_t count = 0;
    if (!Slots(page, words, count) || index < 0 || uint32_t(index) >= count) return false;
    return r.valid = LoadSlot(words, count, page, index, r, 0);
  }

  bool LoadSlot(const uint32_t* words, uint32_t count, int32_t page, int32_t index, CTokenResult& r,
                int32_t depth) {
    const uint32_t word = words[index];
    switch (r.typeCode) {
      case 10:
      case 47:
        r.page = page;
        r.slot = index;
        r.intValue = int32_t(word);
        return true;
      case 11:
        r.page = page;
        r.slot = index;
        std::memcpy(&r.floatValue, &word, 4);
        return true;
      case 12:
      case 20:
        r.page = int32_t(word);
        return LoadString(r);
      case 13:
      case 21:
        r.page = int32_t(word);
        return LoadStruct(r, depth);
      case 18:
      case 19:
      case 51: {
        if (uint32_t(index) + 1 >= count) return false;
        r.page = int32_t(word);
        r.slot = int32_t(words[index + 1]);
        const uint32_t* target = nullptr;
        uint32_t targetCount = 0;
        if (!Slots(r.page, target, targetCount) || r.slot < 0 || uint32_t(r.slot) >= targetCount) {
          return false;
        }
        if (r.typeCode == 19) {
          std::memcpy(&r.floatValue, &target[r.slot], 4);
        } else {
          r.intValue = int32_t(target[r.slot]);
        }
        return true;
      }
      default:
        if (!r.IsArray()) return false;
        r.page = int32_t(word);
        r.typeDetail = pages_->GetArraySubRank(r.page);
        return LoadArray(r, depth);
    }
  }

  // A string page's text, bounded by the page's size when it holds no terminator.
  bool LoadString(CTokenResult& r) {
    IMemory* memory = pages_->GetPageMemory(r.page);
    if (memory == nullptr) return false;
    const char* data = reinterpret_cast<const char*>(memory->GetData());
    const size_t size = memory->GetSize();
    r.stringValue = data == nullptr ? std::string() : std::string(data, strnlen(data, size));
    return true;
  }

  bool LoadStruct(CTokenResult& r, int32_t depth) {
    r.children.clear();
    const uint32_t* words = nullptr;
    uint32_t count = 0;
    if (depth >= kMaxDepth || !Slots(r.page, words, count)) return false;
    const int32_t number = pages_->GetPageStructNumber(r.page);
    const int32_t members = file_->GetStructMemberCount(number);
    if (number < 0 || members < 0) return false;
    const char* structName = file_->GetStructName(number);
    r.typeName = structName != nullptr ? structName : "";
    for (int32_t i = 0; i < members; ++i) {
      CTokenResult child;
      const char* member = file_->GetStructMemberName(number, i);
      if (member != nullptr) {
        child.name = member;
        child.typeCode = file_->GetStructMemberType(number, i);
        if (uint32_t(i) < count) child.valid = LoadSlot(words, count, r.page, i, child, depth + 1);
      }
      const bool pair = child.typeCode == 18 || child.typeCode == 19 || child.typeCode == 51;
      r.children.push_back(std::move(child));
      if (pair) ++i;
    }
    return true;
  }

  bool LoadArray(CTokenResult& r, int32_t depth) {
    r.children.clear();
    const uint32_t* words = nullptr;
    uint32_t count = 0;
    if (depth >= kMaxDepth || !Slots(r.page, words, count)) return false;
    const int32_t elementArray = DereferencedType(r.typeCode);
    for (uint32_t i = 0; i < count; ++i) {
      CTokenResult child;
      child.typeCode = elementArray;
      child.typeDetail = r.typeDetail - 1;
      if (child.typeDetail >= 0) {
        child.page = int32_t(words[i]);
        child.typeDetail = pages_->GetArraySubRank(child.page);
        child.valid = LoadArray(child, depth + 1);
      } else {
        static constexpr struct {
          int32_t array;
          int32_t element;
        } kElements[] = {{14, 10}, {15, 11}, {16, 12}, {17, 13}, {50, 47}};
        child.typeCode = -1;
        for (const auto& e : kElements) {
          if (e.array == elementArray) child.typeCode = e.element;
        }
        if (child.typeCode >= 0) {
          child.valid = LoadSlot(words, count, r.page, int32_t(i), child, depth + 1);
        }
      }
      r.children.push_back(std::move(child));
    }
    return true;
  }

  static int32_t DereferencedType(int32_t code) {
    if (code >= 22 && code <= 25) return code - 8;
    return code == 52 ? 50 : code;
  }

  IVMDebugPage3* pages_;
  IVMDebugPlbFile* file_;
};

}  // namespace xvanalysis::conditiontest
