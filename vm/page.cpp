// One heap page: slot access, filling a page from a variable list, storing call arguments, and
// the typed value holder that carries values between native code and script functions.
#include "vm/page.h"

#include <cstring>

#include "vm/memory_file.h"
#include "vm/page_host.h"

namespace brelvm {

namespace {

// Keeps a page's contents as 32-bit slots with a parallel list of slot types, and moves values
// between those slots, the VM stack and native variables. A slot of a page-holding type stores a
// page number, or kNoPage when it has none. InitSlots lays down the types first, and
// StoreArguments later relies on them to decide whether a value is copied, taken over or counted.
// VMValue pops a typed value, can push it on, and for references writes the result back to a
// native target before its page is released.
constexpr uint32_t kNoPage = 0xFFFFFFFFu;

}  // namespace

CPage::CPage(CPageManager* owner) : manager(owner) {}

// Frees just the helper objects attached to the page. Pages named by its slots are not released
// here.
CPage::~CPage() {
  delete memoryWrapper;
  for (IPageAttachment*& wrapper : wrappers) {
    delete wrapper;
    wrapper = nullptr;
  }
}

bool CPage::SetSlot(int32_t index, uint32_t value) {
  if (index < 0 || uint32_t(index) >= GetSlotCount()) return false;
  Slots()[index] = value;
  return true;
}

bool CPage::GetSlot(int32_t index, uint32_t& value) const {
  if (index < 0 || uint32_t(index) >= GetSlotCount()) return false;
  value = Slots()[index];
  return true;
}

bool CPage::GetSlotPair(int32_t index, uint32_t& first, uint32_t& second) const {
  // The sum is done in 64 bits so that the largest index cannot wrap. With 5 slots, index 3 gives
  // slots 3 and 4, while index 4 is refused.
  if (index < 0 || uint64_t(index) + 1 >= GetSlotCount()) return false;
  first = Slots()[index];
  second = Slots()[index + 1];
  return true;
}

uint32_t* CPage::GetSlotAddress(int32_t index) {
  if (index < 0 || uint32_t(index) >= GetSlotCount()) return nullptr;
  return Slots() + index;
}

int32_t CPage::GetSlotType(int32_t index) const {
  // The bound is the type list, not the slot count, so a slot without a recorded type yields -1.
  if (index < 0 || uint32_t(index) >= slotTypes.GetCount()) return -1;
  return int32_t(slotTypes[uint32_t(index)]);
}

bool CPage::InitSlots(int32_t count, const std::vector<VariableRecord>& variables,
                      int32_t owner_index, bool create_structs, bool call_constructors) {
  if (count < 0 || size_t(count) > variables.size() || count > kMaxElements) return false;
  // Every type is checked before anything is sized, so that a page which fails here has no
  // slots and one which fails later holds only start values and pages it owns.
  bool all_plain = true;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t type = variables[size_t(i)].type;
    if (!IsSlotType(type)) return false;
    if (!IsPlainType(type)) all_plain = false;
  }
  if (!data.Resize(uint32_t(count) * 4)) return false;
  ownerIndex = owner_index;
  slotTypes.Resize(uint32_t(count));
  for (int32_t i = 0; i < count; ++i) {
    const int32_t type = variables[size_t(i)].type;
    slotTypes[uint32_t(i)] = uint32_t(type);
    // Zero is a valid start value for plain data, but kNoPage marks a page slot as empty, so code
    // that releases or replaces it can tell there is nothing to give up.
    Slots()[i] = IsPlainType(type) ? 0 : kNoPage;
  }
  plainSlots = all_plain;
  for (int32_t i = 0; i < count; ++i) {
    const VariableRecord& variable = variables[size_t(i)];
    int32_t number = -1;
    bool ok = true;
    if (variable.type == kTypeString) {
      ok = manager->CreateStringPage("", number);
    } else if (variable.type == kTypeStruct) {
      // The slot stays at kNoPage, to be filled later by whoever supplies the struct page.
      if (!create_structs) continue;
      ok = manager->CreateStructPageNested(variable.structType, number, call_constructors);
    } else if (IsArrayType(variable.type)) {
      ok = manager->CreateArrayPage(variable.type, variable.structType, number);
    } else if (variable.type == kTypeDelegate) {
      ok = manager->CreateDelegatePage(number);
    } else {
      // Plain slots keep 0 and reference slots keep kNoPage, as neither gets a page of its own.
      continue;
    }
    if (!ok) return false;
    Slots()[i] = uint32_t(number);
  }
  return true;
}

bool CPage::InitVariables(const std::vector<VariableRecord>& variables, int32_t owner_index,
                          bool call_constructors) {
  // Tested before the cast, because a very large size could turn into a negative or small int32_t.
  if (variables.size() > size_t(kMaxElements)) return false;
  return InitSlots(int32_t(variables.size()), variables, owner_index, true, call_constructors);
}

bool CPage::InitLocals(int32_t count, const std::vector<VariableRecord>& variables,
                       int32_t owner_index) {
  // Leaves struct slots empty, so StoreArguments can overwrite them without losing a page.
  return InitSlots(count, variables, owner_index, false, false);
}

bool CPage::StoreArguments(const uint32_t* values, int32_t count) {
  if (count < 0 || uint32_t(count) > GetSlotCount() || uint32_t(count) > slotTypes.GetCount()) {
    return false;
  }
  if (count > 0 && values == nullptr) return false;
  for (int32_t i = 0; i < count; ++i) {
    // Values arrive last argument first. With count 3, values[0] goes to slot 2 and values[2] to
    // slot 0.
    const int32_t slot = count - 1 - i;
    const uint32_t value = values[i];
    const int32_t type = int32_t(slotTypes[uint32_t(slot)]);
    if (IsPlainType(type) || type == kTypeStruct) {
      // A struct argument's page is taken over together with its count.
    } else if (type == kTypeString || type == kTypeDelegate || IsArrayType(type)) {
      const uint32_t old = Slots()[slot];
      if (old != kNoPage) {
        // The slot is emptied before the release, so it never names a page already given up, even
        // if the release fails. For strings this is usually the empty page InitSlots made.
        Slots()[slot] = kNoPage;
        if (!manager->ReleasePage(int32_t(old))) return false;
      }
    } else if (IsReferenceType(type)) {
      // The caller's page is shared, so it needs a count of its own. A number that names no page
      // is stored uncounted.
      if (manager->GetPage(int32_t(value)) != nullptr) manager->AddRef(int32_t(value));
    } else {
      return false;
    }
    Slots()[slot] = value;
  }
  return true;
}

int32_t CPage::GetElementType() const {
  if (kind != kPageArray) return -1;
  // With further dimensions left, each element is itself an array of the same type.
  if (subRank > 0) return arrayType;
  return ElementTypeOf(arrayType);
}

int32_t CPage::GetElementCount() const {
  if (kind != kPageArray || !allocated) return 0;
  return int32_t(GetSlotCount());
}

const StructRecord* CPage::GetOwnerRecord() const {
  if (kind != kPageStruct || manager == nullptr || manager->GetHost() == nullptr) return nullptr;
  const OwnerEntry* entry = manager->GetHost()->GetOwnerEntry(ownerIndex);
  if (entry == nullptr || entry->kind != OwnerEntry::kStruct) return nullptr;
  return entry->structRecord;
}

IMemory* CPage::GetMemoryWrapper() {
  // Built on first use over the page's own data. The page keeps ownership, so callers must not
  // delete it.
  if (memoryWrapper == nullptr) memoryWrapper = new CRecycleMemoryWrapper(&data);
  return memoryWrapper;
}

IPageAttachment* CPage::GetWrapper(PageWrapperSlot slot) const {
  return slot < 4 ? wrappers[slot] : nullptr;
}

void CPage::SetWrapper(PageWrapperSlot slot, IPageAttachment* wrapper) {
  if (slot >= 4) {
    // Ownership passes in on every path, so a wrapper for an invalid slot is deleted here instead
    // of leaking.
    delete wrapper;
    return;
  }
  // Setting the same wrapper again must not delete it, or the slot would hold a dangling pointer.
  if (wrappers[slot] != wrapper) delete wrappers[slot];
  wrappers[slot] = wrapper;
}

// ---- VMValue ----

namespace {

bool PopWord(memory::CFastIntVector& stack, uint32_t& word) {
  const uint32_t count = stack.GetCount();
  if (count == 0) return false;
  word = stack[count - 1];
  stack.Resize(count - 1);
  return true;
}

}  // namespace

// Each case checks the depth before popping, so a failed call leaves the stack as it was and sets
// type to -1.
bool VMValue::PopFromStack(int32_t value_type, memory::CFastIntVector& stack) {
  type = value_type;
  switch (value_type) {
    case kTypeInt:
    case kTypeFloat:
    case kTypeBool:
      if (stack.GetCount() < 1) break;
      PopWord(stack, value);
      return true;
    case kTypeRefInt:
    case kTypeRefFloat:
    case kTypeRefBool:
      if (stack.GetCount() < 2) break;
      // The index lies on top of the page number. From a stack ending in 7, 2 this reads index 2
      // and page 7, and PushTo appends 7, 2 in the same order.
      PopWord(stack, index);
      PopWord(stack, page);
      return true;
    case kTypeString:
    case kTypeStruct:
    case kTypeRefString:
    case kTypeRefStruct:
    case kTypeDelegate:
    case kTypeRefDelegate:
      if (stack.GetCount() < 1) break;
      PopWord(stack, page);
      return true;
    case kTypeVoid:
      return true;
    default:
      break;
  }
  type = -1;
  return false;
}

bool VMValue::PushTo(std::vector<uint32_t>& list) const {
  if (type == kTypeInt || type == kTypeFloat || type == kTypeBool) {
    list.push_back(value);
  } else if (IsReferencePairType(type)) {
    list.push_back(page);
    list.push_back(index);
  } else if (IsPageValuedType(type)) {
    list.push_back(page);
  } else {
    return false;
  }
  return true;
}

bool VMValue::CopyBack(const CPageManager* manager) const {
  if (manager == nullptr || !IsReferenceType(type)) return true;
  switch (type) {
    case kTypeRefInt:
    case kTypeRefFloat:
    case kTypeRefBool: {
      uint32_t word = 0;
      if (!manager->GetSlotOfPage(int32_t(page), int32_t(index), word)) return false;
      if (type == kTypeRefInt) {
        auto* out = std::get_if<int32_t*>(&target);
        if (out == nullptr || *out == nullptr) return false;
        **out = int32_t(word);
      } else if (type == kTypeRefFloat) {
        auto* out = std::get_if<float*>(&target);
        if (out == nullptr || *out == nullptr) return false;
        float f;
        // The slot holds the float's bit pattern, so it is copied, not converted: 0x3F800000
        // becomes 1.0f.
        std::memcpy(&f, &word, sizeof(f));
        **out = f;
      } else {
        auto* out = std::get_if<bool*>(&target);
        if (out == nullptr || *out == nullptr) return false;
        **out = word != 0;
      }
      return true;
    }
    case kTypeRefString: {
      auto* out = std::get_if<std::string*>(&target);
      const CPage* p = manager->GetPage(int32_t(page));
      if (out == nullptr || *out == nullptr || p == nullptr || p->kind != kPageString) return false;
      p->CopyTextTo(**out);
      return true;
    }
    case kTypeRefArrayInt:
    case kTypeRefArrayFloat:
    case kTypeRefArrayString:
    case kTypeRefArrayBool: {
      const CPage* p = manager->GetPage(int32_t(page));
      // In an array with further dimensions the slots hold page numbers, which must not be copied
      // out as values.
      if (p == nullptr || p->kind != kPageArray || p->subRank > 0) return false;
      const int32_t count = p->GetElementCount();
      const uint32_t* words = p->Slots();
      if (type == kTypeRefArrayInt) {
        auto* out = std::get_if<std::vector<int32_t>*>(&target);
        if (out == nullptr || *out == nullptr) return false;
        (*out)->assign(size_t(count), 0);
        for (int32_t i = 0; i < count; ++i) (**out)[size_t(i)] = int32_t(words[i]);
      } else if (type == kTypeRefArrayFloat) {
        auto* out = std::get_if<std::vector<float>*>(&target);
        if (out == nullptr || *out == nullptr) return false;
        (*out)->assign(size_t(count), 0.0f);
        for (int32_t i = 0; i < count; ++i) {
          std::memcpy(&(**out)[size_t(i)], &words[i], sizeof(float));
        }
      } else if (type == kTypeRefArrayString) {
        auto* out = std::get_if<std::vector<std::string>*>(&target);
        if (out == nullptr || *out == nullptr) return false;
        (*out)->assign(size_t(count), std::string());
        for (int32_t i = 0; i < count; ++i) {
          const CPage* element = manager->GetPage(int32_t(words[i]));
          // An element without a string page stays an empty string, so later elements keep their
          // positions.
          if (element != nullptr && element->kind == kPageString) {
            element->CopyTextTo((**out)[size_t(i)]);
          }
        }
      } else {
        auto* out = std::get_if<std::vector<bool>*>(&target);
        if (out == nullptr || *out == nullptr) return false;
        (*out)->assign(size_t(count), false);
        for (int32_t i = 0; i < count; ++i) (**out)[size_t(i)] = words[i] != 0;
      }
      return true;
    }
    default:
      return true;
  }
}

bool VMValue::Release(CPageManager* manager) {
  // Copying comes first because the release may drop the last count on the page being read. The
  // release is still tried when the copy fails, and either failure is reported.
  bool ok = CopyBack(manager);
  if (manager != nullptr && IsPageValuedType(type) && page != kNoPage) {
    ok = manager->ReleasePage(int32_t(page)) && ok;
  }
  type = -1;
  return ok;
}

// Gives up the page without writing to the native target. Type -1 then makes a second call do
// nothing.
bool VMValue::ReleaseValue(CPageManager* manager) {
  bool ok = true;
  switch (type) {
    case kTypeString:
    case kTypeStruct:
    case kTypeRefInt:
    case kTypeRefFloat:
    case kTypeRefString:
    case kTypeRefStruct:
    case kTypeRefBool:
    case kTypeDelegate:
    case kTypeRefDelegate:
      if (manager != nullptr && page != kNoPage) ok = manager->ReleasePage(int32_t(page));
      break;
    default:
      break;
  }
  type = -1;
  return ok;
}

}  // namespace brelvm
