// The heap check: counts the references that reach every page from the roots (the global page,
// the function stack, the struct-page stack), following the declared type of every slot, and
// compares each count with the VM's own.
//
// The walk keeps its own stack of pages still to visit instead of recursing, so that a long chain
// of struct pages cannot overflow the program's stack. Children are pushed in reverse order, so
// pages are visited in the order a recursive walk would take; a page already counted is not
// walked again, which also ends every cycle.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "debugger/variables/var_document.h"
#include "foundation/common.h"
#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "vm/vm_debug.h"

namespace xvvariable {

namespace {

bool HoldsReference(int32_t type) {
  return type == 12 || type == 13 || (type >= 14 && type <= 25) || type == 50 || type == 51 ||
         type == 52 || type == 63 || type == 66 || type == 67 || type == 68;
}

bool HoldsNoReference(int32_t type) {
  return type == 0 || type == 10 || type == 11 || type == 26 || type == 47;
}

}  // namespace

struct CVarDocument::CountWalk {
  std::vector<int32_t>& counts;
  std::vector<int32_t> pending;
  // Declared slot types per struct number and per function, read once per check.
  std::unordered_map<int32_t, std::vector<int32_t>> memberTypes;
  std::unordered_map<int32_t, std::vector<int32_t>> variableTypes;
};

const std::string& CVarDocument::PageCountFailedText() {
  return ENGINE_TEXT("ページカウントに失敗しました");
}

const std::string& CVarDocument::FuncStackCountFailedText() {
  return ENGINE_TEXT("関数スタックのカウントに失敗しました");
}

const std::string& CVarDocument::StructStackCountFailedText() {
  return ENGINE_TEXT("構造体ページスタックのカウントに失敗しました");
}

bool CVarDocument::CheckPageReferences(std::string& report) {
  if (pages_ == nullptr || file_ == nullptr) return false;
  const int32_t page_count = std::max(pages_->GetPageCount(), 0);
  std::vector<int32_t> counts(size_t(page_count), 0);
  if (!CountPage(pages_->GetGlobalPageNumber(), counts)) {
    report = PageCountFailedText();
    return false;
  }
  if (!CountFuncStack(counts)) {
    report = FuncStackCountFailedText();
    return false;
  }
  if (!CountStructStack(counts)) {
    report = StructStackCountFailedText();
    return false;
  }
  bool matches = true;
  for (int32_t p = 0; p < page_count; ++p) {
    if (pages_->GetPageKind(p) == -1) continue;
    const int32_t vm_count = pages_->GetPageRefCount(p);
    if (vm_count == counts[size_t(p)]) continue;
    report += FormatToString("Page %d : Ref %d != %d\r\n", p, vm_count, counts[size_t(p)]);
    matches = false;
  }
  return matches;
}

bool CVarDocument::CountPage(int32_t page, std::vector<int32_t>& counts) {
  CountWalk walk{counts, {page}, {}, {}};
  return WalkPages(walk);
}

bool CVarDocument::CountPageSlots(int32_t page, std::vector<int32_t>& counts,
                                  const std::vector<int32_t>& slot_types) {
  CountWalk walk{counts, {}, {}, {}};
  return PushSlotReferences(page, slot_types, walk) && WalkPages(walk);
}

bool CVarDocument::CountFuncStack(std::vector<int32_t>& counts) {
  const int32_t depth = pages_->GetLocalPageDepth();
  for (int32_t i = 0; i < depth; ++i) {
    const int32_t page = pages_->GetLocalPageAt(i);
    if (page != -1 && !CountPage(page, counts)) return false;
  }
  return true;
}

bool CVarDocument::CountStructStack(std::vector<int32_t>& counts) {
  const int32_t depth = pages_->GetStructPageDepth();
  for (int32_t i = 0; i < depth; ++i) {
    const int32_t page = pages_->GetStructPageAt(i);
    if (page != -1 && !CountPage(page, counts)) return false;
  }
  return true;
}

bool CVarDocument::WalkPages(CountWalk& walk) {
  while (!walk.pending.empty()) {
    const int32_t page = walk.pending.back();
    walk.pending.pop_back();
    if (!VisitPage(page, walk)) return false;
  }
  return true;
}

bool CVarDocument::VisitPage(int32_t page, CountWalk& walk) {
  if (page < 0 || size_t(page) >= walk.counts.size()) return false;
  if (++walk.counts[size_t(page)] > 1) return true;
  switch (pages_->GetPageKind(page)) {
    case 0: {
      std::vector<int32_t> types(size_t(std::max(file_->GetGlobalCount(), 0)));
      for (size_t i = 0; i < types.size(); ++i) types[i] = file_->GetGlobalType(int32_t(i));
      return PushSlotReferences(page, types, walk);
    }
    case 1: {
      const int32_t function = pages_->GetPageOwnerIndex(page);
      auto known = walk.variableTypes.find(function);
      if (known == walk.variableTypes.end()) {
        const int32_t count = file_->GetFunctionVariableCount(function);
        if (count < 0) return false;
        std::vector<int32_t> types(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
          types[size_t(i)] = file_->GetFunctionVariableType(function, i);
        known = walk.variableTypes.emplace(function, std::move(types)).first;
      }
      return PushSlotReferences(page, known->second, walk);
    }
    case 2:
    case 5:
      return true;
    case 3: {
      IMemory* memory = PageMemory(page);
      if (memory == nullptr || memory->GetSize() == 0) return true;
      const uint8_t* data = memory->GetData();
      if (data == nullptr) return false;
      const size_t elements = memory->GetSize() / 4;
      bool follow = int64_t(pages_->GetArraySubRank(page)) + 1 > 1;
      if (!follow) {
        switch (pages_->GetArrayType(page)) {
          case 16:
          case 24:
          case 17:
          case 25:
            follow = true;
            break;
          case 14:
          case 15:
          case 22:
          case 23:
          case 50:
          case 52:
          case 66:
            return true;
          default:
            return false;
        }
      }
      for (size_t i = elements; i-- > 0;) {
        int32_t element = 0;
        std::memcpy(&element, data + i * 4, 4);
        walk.pending.push_back(element);
      }
      return true;
    }
    case 4: {
      const int32_t struct_number = pages_->GetPageStructNumber(page);
      auto known = walk.memberTypes.find(struct_number);
      if (known == walk.memberTypes.end()) {
        const int32_t count = std::max(file_->GetStructMemberCount(struct_number), 0);
        std::vector<int32_t> types(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
          types[size_t(i)] = file_->GetStructMemberType(struct_number, i);
        }
        known = walk.memberTypes.emplace(struct_number, std::move(types)).first;
      }
      return PushSlotReferences(page, known->second, walk);
    }
    default:
      return false;
  }
}

// The references of a page's slots are pushed last first, so that the first slot's page is
// visited next. A slot of a type that is neither a reference nor a plain value fails the count.
bool CVarDocument::PushSlotReferences(int32_t page, const std::vector<int32_t>& slot_types,
                                      CountWalk& walk) {
  if (slot_types.empty()) return true;
  IMemory* memory = PageMemory(page);
  if (memory == nullptr) return false;
  if (uint64_t(memory->GetSize()) != uint64_t(slot_types.size()) * 4) return false;
  const uint8_t* data = memory->GetData();
  if (data == nullptr) return false;
  const size_t first = walk.pending.size();
  for (size_t i = 0; i < slot_types.size(); ++i) {
    const int32_t type = slot_types[i];
    if (HoldsNoReference(type)) continue;
    if (!HoldsReference(type)) return false;
    int32_t value = 0;
    std::memcpy(&value, data + i * 4, 4);
    if (value != -1) walk.pending.push_back(value);
  }
  std::reverse(walk.pending.begin() + long(first), walk.pending.end());
  return true;
}

}  // namespace xvvariable
