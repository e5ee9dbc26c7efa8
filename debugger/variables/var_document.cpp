// The variable document: set-up, the globals list with its group flags and filter, and the
// bounded reads of pages, slots, variables, members and the two stacks.
#include "debugger/variables/var_document.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "foundation/common.h"
#include "foundation/interface_registry.h"
#include "vm/pellix_vm.h"
#include "vm/vm_debug.h"

namespace xvvariable {

namespace {

// The document answers the viewer's questions about a running script by joining two sources: the
// page interface gives the values and the file interface gives names, types and counts. Attach or
// Initialize has to come first, then Open, which loads the groups once and builds the list of
// shown globals; SetFilter rebuilds that list later. Most reads turn a page into its function or
// struct number and ask the file with it, while values pass through one bounds-checked slot read.
// Writes go through a separate writer and are chosen by the slot's declared type.
bool IsNameLeadByte(uint8_t byte) {
  return byte >= 0x81 && byte <= 0xFE;
}

// A case-sensitive substring test tried only at character starts, so that a match never begins on
// the second byte of a double-byte character.
bool NameContains(const std::string& name, const std::string& filter) {
  size_t at = 0;
  // The first test keeps the unsigned subtraction from wrapping when a lead byte at the very end
  // moves the position past the size. An empty filter matches at once.
  while (at <= name.size() && name.size() - at >= filter.size()) {
    if (std::memcmp(name.data() + at, filter.data(), filter.size()) == 0) return true;
    if (at == name.size()) break;
    // With the name bytes 82 61 and the filter "a" (61), the step goes from 0 to 2 and the
    // trailing 61 is not taken for a letter.
    at += IsNameLeadByte(uint8_t(name[at])) ? 2 : 1;
  }
  return false;
}

}  // namespace

bool CVarDocument::Initialize() {
  IMainSystem* main = mainsystem::GetMainSystem();
  if (main == nullptr) return false;
  auto* vm = static_cast<brelvm::IVM*>(main->QueryInterface(&brelvm::IID_IVM));
  if (vm == nullptr) return false;
  auto* run = static_cast<IVMDebug*>(vm->GetInterface(&IID_IVMDebug));
  if (run == nullptr) return false;
  auto* pages = static_cast<IVMDebugPage3*>(vm->GetInterface(&IID_IVMDebugPage3));
  if (pages == nullptr) return false;
  auto* file = static_cast<IVMDebugPlbFile*>(vm->GetInterface(&IID_IVMDebugPlbFile));
  if (file == nullptr) return false;
  auto* write = static_cast<IVMDebugWrite*>(vm->GetInterface(&IID_IVMDebugWrite));
  if (write == nullptr) return false;
  // Attached only after every interface was found, so a failed Initialize leaves the earlier
  // pointers as they were.
  Attach(run, pages, file);
  AttachWriter(write);
  return true;
}

// Stores the bare pointers, so the objects must stay alive as long as the document reads through
// them.
void CVarDocument::Attach(IVMDebug* vm, IVMDebugPage3* pages, IVMDebugPlbFile* file) {
  vm_ = vm;
  pages_ = pages;
  file_ = file;
}

bool CVarDocument::Open(const std::string& group_file_name) {
  // The file is read only until a load succeeds; later calls ignore the name and reopen with the
  // stored table. A failed load changes nothing in the document.
  if (!groupsLoaded_) {
    CGroupTable groups;
    if (!groups.Load(group_file_name)) return false;
    return Open(groups);
  }
  return Open(groups_);
}

bool CVarDocument::Open(const CGroupTable& groups) {
  if (!groupsLoaded_) {
    groups_ = groups;
    // Every group starts out shown. This happens on the first Open only, so reopening keeps the
    // flags set since then.
    groupShown_.assign(size_t(groups_.GetNumofGroup()), 1);
    groupsLoaded_ = true;
  }
  shownGlobals_.clear();
  const int32_t count = GetGlobalCount();
  for (int32_t i = 0; i < count; ++i) {
    std::string name;
    GetGlobalName(i, name);
    // Of two globals with the same name, the later index replaces the earlier one.
    globalNameIndex_[name] = i;
    AddGlobalIfShown(i);
  }
  // Measured with the full number of globals, not with the length of the shown list.
  globalTypeWidth_ = GetGlobalTypeWidth(count);
  globalNameWidth_ = GetGlobalNameWidth(count);
  return true;
}

void CVarDocument::SetFilter(const char* text) {
  // Null keeps the current filter and only rebuilds the list, which is how changed group flags can
  // be applied.
  if (text != nullptr) filter_ = text;
  shownGlobals_.clear();
  if (filter_.empty()) {
    const int32_t count = GetGlobalCount();
    for (int32_t i = 0; i < count; ++i) AddGlobalIfShown(i);
    return;
  }
  // Searches the name index that Open fills, so the result follows that index's order, while an
  // empty filter gives the order of the global numbers.
  for (const auto& [name, global] : globalNameIndex_) {
    if (NameContains(name, filter_)) AddGlobalIfShown(global);
  }
}

void CVarDocument::AddGlobalIfShown(int32_t global) {
  std::string name;
  GetGlobalName(global, name);
  const int32_t group = groups_.FindGroup(name);
  // A global whose name has no group, or a group without a flag, is left out of the list.
  if (group < 0 || size_t(group) >= groupShown_.size()) return;
  if (groupShown_[size_t(group)] != 0) shownGlobals_.push_back(global);
}

int32_t CVarDocument::GetGroupShown(int32_t group) const {
  if (group < 0 || size_t(group) >= groupShown_.size()) return 0;
  return groupShown_[size_t(group)];
}

void CVarDocument::SetGroupShown(int32_t group, int32_t shown) {
  if (group < 0 || size_t(group) >= groupShown_.size()) return;
  // Changes the flag alone; the shown list follows at the next SetFilter or Open.
  groupShown_[size_t(group)] = shown;
}

int32_t CVarDocument::GetTotalPageMemory() {
  if (pages_ == nullptr) return 0;
  // Summed wide: a heap of more than 2 GB gives the largest int instead of a wrapped count.
  int64_t total = 0;
  const int32_t count = pages_->GetPageCount();
  for (int32_t p = 0; p < count; ++p) {
    // A page without a memory block adds nothing to the sum.
    if (IMemory* memory = pages_->GetPageMemory(p)) total += memory->GetSize();
  }
  // Three pages of 1 GB add up to 3221225472 and are reported as 2147483647.
  return int32_t(std::min<int64_t>(total, INT32_MAX));
}

IMemory* CVarDocument::PageMemory(int32_t page) {
  return pages_ != nullptr ? pages_->GetPageMemory(page) : nullptr;
}

// The checks every slot access makes, in order: a block, an index not negative and below the
// slot count, a data pointer.
bool CVarDocument::ReadSlot(int32_t page, int64_t slot, int32_t& value) {
  IMemory* memory = PageMemory(page);
  if (memory == nullptr || slot < 0) return false;
  // Only whole slots of 4 bytes count: a block of 10 bytes has slots 0 and 1, and its last two
  // bytes cannot be read.
  const int64_t slots = int64_t(memory->GetSize()) / 4;
  if (slot >= slots) return false;
  const uint8_t* data = memory->GetData();
  if (data == nullptr) return false;
  // Copied bytewise, so the block needs no alignment for integers. On each failure above, value
  // keeps what the caller had in it.
  std::memcpy(&value, data + size_t(slot) * 4, 4);
  return true;
}

bool CVarDocument::NameText(const char* name, std::string& out) {
  // A null name is a failure and leaves out untouched, whereas an empty name is a valid answer.
  if (name == nullptr) return false;
  out = name;
  return true;
}

int32_t CVarDocument::CurrentFunction() {
  // The current local page belongs to a function, and its owner index is the number the file
  // interface knows that function by. The page interface must be attached.
  return pages_->GetPageOwnerIndex(pages_->GetCurrentLocalPage());
}

bool CVarDocument::GetGlobalValue(int32_t global, int32_t& value) {
  // A global's number is also its slot on the global page, so the same index serves its value,
  // name and type.
  return ReadSlot(pages_->GetGlobalPageNumber(), global, value);
}

bool CVarDocument::GetGlobalName(int32_t global, std::string& name) {
  return NameText(file_->GetGlobalName(global), name);
}

int32_t CVarDocument::GetGlobalCount() {
  // Answers 0 before the file interface is attached, which lets Open run and give an empty list.
  return file_ != nullptr ? file_->GetGlobalCount() : 0;
}

bool CVarDocument::GetLocalValue(int32_t variable, int32_t& value) {
  return ReadSlot(pages_->GetCurrentLocalPage(), variable, value);
}

bool CVarDocument::GetLocalName(int32_t variable, std::string& name) {
  return NameText(file_->GetFunctionVariableName(CurrentFunction(), variable), name);
}

int32_t CVarDocument::GetLocalCount() {
  return file_->GetFunctionVariableCount(CurrentFunction());
}

bool CVarDocument::GetCurrentFunctionName(std::string& name) {
  return NameText(file_->GetFunctionName(CurrentFunction()), name);
}

int32_t CVarDocument::GetPageKind(int32_t page) {
  return pages_ != nullptr ? pages_->GetPageKind(page) : -1;
}

int32_t CVarDocument::GetPageRefCount(int32_t page) {
  return pages_ != nullptr ? pages_->GetPageRefCount(page) : -1;
}

int32_t CVarDocument::GetLocalObjectPage(int32_t local_page) {
  return pages_ != nullptr ? pages_->GetThisPage(local_page) : -1;
}

int32_t CVarDocument::GetCurrentLocalPage() {
  return pages_ != nullptr ? pages_->GetCurrentLocalPage() : -1;
}

int32_t CVarDocument::GetGlobalPage() {
  return pages_ != nullptr ? pages_->GetGlobalPageNumber() : -1;
}

int32_t CVarDocument::GetGlobalType(int32_t global) {
  return file_ != nullptr ? file_->GetGlobalType(global) : -1;
}

const char* CVarDocument::GetGlobalNameText(int32_t global) {
  return file_ != nullptr ? file_->GetGlobalName(global) : nullptr;
}

const uint8_t* CVarDocument::GetPageBytes(int32_t page, size_t& size) {
  IMemory* memory = PageMemory(page);
  // Cleared before the checks, so a null result always comes with a size of 0.
  size = 0;
  if (memory == nullptr || memory->GetData() == nullptr) return nullptr;
  size = memory->GetSize();
  return memory->GetData();
}

int32_t CVarDocument::GetStringTextLength(int32_t page) {
  // Kind 2 is a string page. Any other kind gives -1, which keeps it apart from a string page
  // without data, whose length is 0.
  if (pages_ == nullptr || pages_->GetPageKind(page) != 2) return -1;
  size_t size = 0;
  const uint8_t* data = GetPageBytes(page, size);
  if (data == nullptr) return 0;
  const void* nul = std::memchr(data, 0, size);
  // The length ends at the first zero byte, or at the end of the block if there is none: 8 bytes
  // starting with "abc" and a zero give 3.
  return int32_t(nul != nullptr ? static_cast<const uint8_t*>(nul) - data : int64_t(size));
}

int32_t CVarDocument::GetSlotDeclaredType(int32_t page, int32_t slot) {
  if (pages_ == nullptr || file_ == nullptr) return -1;
  int32_t type = -1;
  switch (pages_->GetPageKind(page)) {
    case 0: return file_->GetGlobalType(slot);
    case 1: GetFunctionVarType(page, slot, type); return type;
    case 3:
      // An array has one type for all its elements, so the type alone would not reveal a slot past
      // the end; the count has to be checked here.
      if (slot < 0 || slot >= GetSlotCount(page)) return -1;
      return GetArrayElementType(page, type) ? type : -1;
    case 4: GetMemberType(page, slot, type); return type;
    default: return -1;
  }
}

bool CVarDocument::SetPageValue(int32_t page, int32_t slot, int32_t value) {
  if (write_ == nullptr) return false;
  // The declared type picks the writer, and only types 10, 11 and 47 can be written. An unknown
  // slot yields -1 and is refused with the rest.
  switch (GetSlotDeclaredType(page, slot)) {
    case 10: return write_->WriteIntSlot(page, slot, value);
    case 11: {
      float number = 0;
      // The integer carries the bits of a float, not a number to convert: 0x3F800000 is written as
      // 1.0.
      std::memcpy(&number, &value, sizeof number);
      return write_->WriteFloatSlot(page, slot, number);
    }
    case 47: return write_->WriteBoolSlot(page, slot, value);
    default: return false;
  }
}

bool CVarDocument::SetGlobalValue(int32_t global, int32_t value) {
  return pages_ != nullptr && SetPageValue(pages_->GetGlobalPageNumber(), global, value);
}

bool CVarDocument::SetLocalValue(int32_t variable, int32_t value) {
  return pages_ != nullptr && SetPageValue(pages_->GetCurrentLocalPage(), variable, value);
}

bool CVarDocument::GetStringPageText(int32_t page, std::string& text) {
  if (pages_ == nullptr || pages_->GetPageKind(page) != 2) return false;
  // Without this check, a page that has no block could not be told from an empty string.
  if (PageMemory(page) == nullptr) return false;
  text = PageString(page);
  return true;
}

bool CVarDocument::SetStringText(int32_t page, const std::string& text) {
  // Passed as a C string, so the text ends at its first zero byte.
  return write_ != nullptr && write_->WriteStringText(page, text.c_str());
}

int32_t CVarDocument::GetNumofPage() {
  return pages_ != nullptr ? pages_->GetPageCount() : 0;
}

bool CVarDocument::GetPageValue(int32_t page, int32_t slot, int32_t& value) {
  return ReadSlot(page, slot, value);
}

int32_t CVarDocument::GetSlotCount(int32_t page) {
  IMemory* memory = PageMemory(page);
  return memory != nullptr ? int32_t(int64_t(memory->GetSize()) / 4) : 0;
}

int32_t CVarDocument::GetFunctionVarCount(int32_t local_page) {
  // Works for any local page, not just the current one: its owner index names the function whose
  // variables are counted.
  return file_->GetFunctionVariableCount(pages_->GetPageOwnerIndex(local_page));
}

bool CVarDocument::GetFunctionVarType(int32_t local_page, int32_t variable, int32_t& type) {
  // The result is true whatever the file interface answers, so a caller has to judge the type
  // itself.
  type = file_->GetFunctionVariableType(pages_->GetPageOwnerIndex(local_page), variable);
  return true;
}

bool CVarDocument::GetFunctionVarName(int32_t local_page, int32_t variable, std::string& name) {
  return NameText(file_->GetFunctionVariableName(pages_->GetPageOwnerIndex(local_page), variable),
                  name);
}

int32_t CVarDocument::GetMemberCount(int32_t struct_page) {
  // The struct number stored with the page leads to the declaration; the count comes from there
  // and not from the size of the page's memory.
  return file_->GetStructMemberCount(pages_->GetPageStructNumber(struct_page));
}

bool CVarDocument::GetMemberType(int32_t struct_page, int32_t member, int32_t& type) {
  type = file_->GetStructMemberType(pages_->GetPageStructNumber(struct_page), member);
  return true;
}

bool CVarDocument::GetMemberName(int32_t struct_page, int32_t member, std::string& name) {
  return NameText(file_->GetStructMemberName(pages_->GetPageStructNumber(struct_page), member),
                  name);
}

bool CVarDocument::GetArrayElementType(int32_t array_page, int32_t& type) {
  type = pages_->GetArrayType(array_page);
  // With a sub rank other than 0 the array's own type stands for its elements too. Only at sub
  // rank 0 is it mapped to a single element's type, such as 14 or 22 to 10.
  if (pages_->GetArraySubRank(array_page) != 0) return true;
  switch (type) {
    case 14:
    case 22:
      type = 10;
      return true;
    case 15:
    case 23:
      type = 11;
      return true;
    case 16:
    case 24:
      type = 12;
      return true;
    case 17:
    case 25:
      type = 13;
      return true;
    case 50:
    case 52:
      type = 47;
      return true;
    default:
      // type still holds the array's own type here, so callers must look at the result before
      // using it.
      return false;
  }
}

int32_t CVarDocument::GetDelegateCount(int32_t delegate_page) {
  // Each entry takes three slots, and an incomplete one at the end is dropped: 7 slots make 2
  // entries.
  return GetSlotCount(delegate_page) / 3;
}

bool CVarDocument::GetDelegateObject(int32_t delegate_page, int32_t entry, int32_t& value) {
  // The object is the first of an entry's three slots, so entry 2 reads slot 6. Multiplying in 64
  // bits keeps a large entry from wrapping round to a valid slot.
  return ReadSlot(delegate_page, int64_t(entry) * 3, value);
}

int32_t CVarDocument::GetFuncStackRowCount() {
  const int32_t depth = pages_->GetLocalPageDepth();
  // The bottom entry is not listed, so a depth of 4 gives 3 rows, and a depth of 1 or 0 gives
  // none.
  return depth > 1 ? depth - 1 : 0;
}

// Row r shows the entry r + 1 from the bottom, that is depth - 2 - r from the top.
int32_t CVarDocument::GetFuncStackPage(int32_t row) {
  if (row < 0 || row >= GetFuncStackRowCount()) return -1;
  // At depth 4, row 0 asks for entry 2 and row 2 for entry 0, the top. The range check above keeps
  // the index from going negative.
  return pages_->GetLocalPageAt(pages_->GetLocalPageDepth() - 2 - row);
}

bool CVarDocument::GetFuncStackName(int32_t row, std::string& name) {
  const int32_t page = GetFuncStackPage(row);
  if (page < 0) return false;
  const char* raw = file_->GetFunctionName(pages_->GetPageOwnerIndex(page));
  if (raw == nullptr) return false;
  // The raw name is turned into its display form here, whereas GetCurrentFunctionName returns it
  // unchanged.
  name = MakeFunctionDisplayName(raw);
  return true;
}

}  // namespace xvvariable
