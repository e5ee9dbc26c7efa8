// The library-facing wrappers over pages, the function list, the message-table view and the
// trace-callback holder. See vm/vm_wrappers.h.
#include "vm/vm_wrappers.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/engine_text.h"
#include "foundation/usernotice.h"
#include "vm/page_host.h"
#include "vm/plb_file.h"
#include "vm/vm_debug.h"

namespace brelvm {

namespace {

// Each wrapper kind is made once per page object and kept with it.
template <class Wrapper, class Interface>
Interface* WrapperOf(CPage* page, PageWrapperSlot slot) {
  IPageAttachment* held = page->GetWrapper(slot);
  if (held == nullptr) {
    auto* made = new Wrapper(page);
    page->SetWrapper(slot, made);
    return made;
  }
  // The cast is unchecked, so a slot must go with one wrapper class only; the four page getters
  // below each pair their own slot with their own class. The wrappers derive from the library
  // interface first and IPageAttachment second, so the cast also adjusts the address, which a
  // reinterpret_cast would not do.
  return static_cast<Wrapper*>(held);
}

// The live page of the kind that a slot word names, or null.
CPage* NamedPage(const CPage* owner, uint32_t word, uint32_t kind) {
  if (owner->manager == nullptr) return nullptr;
  // Slot words are unsigned while page numbers are signed, so a word of 0xFFFFFFFF is looked up as
  // page -1.
  CPage* page = owner->manager->GetPage(int32_t(word));
  return page != nullptr && page->kind == kind ? page : nullptr;
}

// Null for a page without a manager; both callers test for that before they ask the host for a
// name.
IPageHost* HostOf(const CPage* page) {
  return page->manager != nullptr ? page->manager->GetHost() : nullptr;
}

// Bool arrays share the int accessors, because an element of either is one 32-bit slot.
bool IsIntArray(int32_t type) { return type == kTypeArrayInt || type == kTypeArrayBool; }
// Arrays of references are not in this list, so a struct member or global of such a type yields
// null, even though the array wrapper itself can read string and struct reference arrays.
bool IsArrayMemberType(int32_t type) {
  return type == kTypeArrayInt || type == kTypeArrayFloat || type == kTypeArrayString ||
         type == kTypeArrayStruct || type == kTypeArrayBool || type == kTypeArrayDelegate;
}

const std::string& ArrayRangeNotice() {
  return ENGINE_TEXT("データー範囲外のアクセス【IVMArray】");
}

}  // namespace

// ---- pages hand out their wrappers ----

IString* CPage::GetStringWrapper() {
  // The kind is tested on every call, not just when the wrapper is made: a recycled page object
  // may still hold a string wrapper from an earlier life as a string page.
  if (kind != kPageString) return nullptr;
  return WrapperOf<CStringWrapper, IString>(this, kStringWrapper);
}

IVMArray* CPage::GetArrayWrapper() {
  if (kind != kPageArray) return nullptr;
  return WrapperOf<CVMArrayWrapper, IVMArray>(this, kArrayWrapper);
}

IVMStruct* CPage::GetStructWrapper() {
  if (kind != kPageStruct) return nullptr;
  return WrapperOf<CVMStructWrapper, IVMStruct>(this, kStructWrapper);
}

IVMGlobal* CPage::GetGlobalInterface() {
  if (kind != kPageGlobal) return nullptr;
  return WrapperOf<CVMGlobalWrapper, IVMGlobal>(this, kGlobalWrapper);
}

// ---- IString ----

const char* CStringWrapper::GetText() {
  // A page that has no bytes yet gives null, while one set to an empty text holds a terminator and
  // gives a pointer to it. The pointer leads into the page's own buffer, so a later Set can change
  // or move what it points to.
  if (page_->data.GetSize() == 0) return nullptr;
  return reinterpret_cast<const char*>(page_->data.GetData());
}

void CStringWrapper::Set(const char* text) {
  if (text == nullptr) text = "";
  const size_t length = std::strlen(text);
  // A text from this page's own buffer (a library passing GetText back) is copied first: the
  // buffer is emptied and may move before the copy.
  std::string aside;
  const uint8_t* begin = page_->data.GetData();
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  // The range runs to the capacity, not the size, to catch pointers behind the current end as
  // well. The copy matters even when the buffer does not grow: a text starting two bytes into the
  // buffer would overlap the target of the memcpy below.
  if (begin != nullptr && bytes >= begin && bytes < begin + page_->data.GetCapacity()) {
    aside.assign(text, length);
    text = aside.c_str();
  }
  // This must come before the narrowing cast: a length of 4294967295 would otherwise give a needed
  // size of 0 and nothing would be copied.
  if (length + 1 > UINT32_MAX) {
    page_->data.Resize(0);
    usernotice::ShowError(ENGINE_TEXT("IString::Set()\nallocMemoryエラー"));
    return;
  }
  const uint32_t needed = uint32_t(length + 1);
  // Only growth resizes. A 6-byte buffer given "ab" needs 3 bytes and keeps its size of 6, so the
  // text length must be taken from the terminator and not from the buffer size.
  if (needed > page_->data.GetSize()) {
    // The old contents are not kept.
    page_->data.Resize(0);
    if (!page_->data.Resize(needed)) {
      page_->data.Resize(0);
      usernotice::ShowError(ENGINE_TEXT("IString::Set()\nallocMemoryエラー"));
      return;
    }
  }
  // The buffer never shrinks: bytes behind the terminator keep their old values.
  std::memcpy(page_->data.GetData(), text, needed);
}

// ---- IVMArray ----

bool CVMArrayWrapper::CheckIndex(int32_t index) const {
  if (index >= 0 && index < page_->GetElementCount()) return true;
  usernotice::ShowError(ArrayRangeNotice());
  return false;
}

// The index is used on the slots directly, without a test; callers must have passed CheckIndex
// first.
CPage* CVMArrayWrapper::ElementPage(int32_t index, uint32_t kind) const {
  return NamedPage(page_, page_->Slots()[index], kind);
}

int32_t CVMArrayWrapper::GetElementType() {
  return page_->GetElementType();
}

const char* CVMArrayWrapper::GetStructName() {
  // Arrays of struct references get null here, as do all other element types. The returned text
  // belongs to the host's record, not to the caller.
  if (page_->arrayType != kTypeArrayStruct) return nullptr;
  IPageHost* host = HostOf(page_);
  if (host == nullptr) return nullptr;
  const StructRecord* record = host->GetStructRecord(page_->structType);
  return record != nullptr ? record->name.c_str() : nullptr;
}

uint32_t CVMArrayWrapper::GetNumof() {
  return uint32_t(page_->GetElementCount());
}

int32_t CVMArrayWrapper::GetRank() {
  return page_->rank;
}

int32_t* CVMArrayWrapper::GetIntPtr(int32_t index) {
  if (!CheckIndex(index)) return nullptr;
  // Every level of a nested array carries the same array type, so the type alone does not tell
  // values from sub-arrays. With subRank above 0 the slots hold page numbers, which must not be
  // handed out as ints. A wrong type fails silently, whereas a wrong index shows a notice.
  if (page_->subRank > 0 || !IsIntArray(page_->arrayType)) return nullptr;
  // This points at the live slot, so writes through it change the array, and it should not be kept
  // across Alloc, Realloc or Free.
  return reinterpret_cast<int32_t*>(page_->Slots() + index);
}

float* CVMArrayWrapper::GetFloatPtr(int32_t index) {
  if (!CheckIndex(index)) return nullptr;
  if (page_->subRank > 0 || page_->arrayType != kTypeArrayFloat) return nullptr;
  return reinterpret_cast<float*>(page_->Slots() + index);
}

IString* CVMArrayWrapper::GetString(int32_t index) {
  if (!CheckIndex(index)) return nullptr;
  if (page_->subRank > 0) return nullptr;
  if (page_->arrayType != kTypeArrayString && page_->arrayType != kTypeRefArrayString) {
    return nullptr;
  }
  CPage* element = ElementPage(index, kPageString);
  return element != nullptr ? element->GetStringWrapper() : nullptr;
}

IVMStruct* CVMArrayWrapper::GetStruct(int32_t index) {
  if (!CheckIndex(index)) return nullptr;
  if (page_->subRank > 0) return nullptr;
  if (page_->arrayType != kTypeArrayStruct && page_->arrayType != kTypeRefArrayStruct) {
    return nullptr;
  }
  CPage* element = ElementPage(index, kPageStruct);
  return element != nullptr ? element->GetStructWrapper() : nullptr;
}

IVMArray* CVMArrayWrapper::GetSubArray(int32_t index) {
  if (!CheckIndex(index)) return nullptr;
  // The reverse of the element getters: only an array whose slots name further arrays gets past
  // this. Each sub-array is a page with its own wrapper, so a caller goes down one level per call.
  if (page_->subRank <= 0) return nullptr;
  const int32_t type = page_->arrayType;
  if (!(IsIntArray(type) || type == kTypeArrayFloat || type == kTypeArrayString ||
        type == kTypeArrayStruct || type == kTypeRefArrayString || type == kTypeRefArrayStruct)) {
    return nullptr;
  }
  CPage* element = ElementPage(index, kPageArray);
  return element != nullptr ? element->GetArrayWrapper() : nullptr;
}

bool CVMArrayWrapper::SetInt(int32_t index, int32_t value) {
  if (!CheckIndex(index)) return false;
  if (page_->subRank > 0 || !IsIntArray(page_->arrayType)) return false;
  // The bits are kept as they are, so -1 is stored as 0xFFFFFFFF. Bool arrays take the value
  // unchanged too; it is not reduced to 0 or 1.
  page_->Slots()[index] = uint32_t(value);
  return true;
}

bool CVMArrayWrapper::SetFloat(int32_t index, float value) {
  if (!CheckIndex(index)) return false;
  if (page_->subRank > 0 || page_->arrayType != kTypeArrayFloat) return false;
  // Copies the bit pattern: 1.0f is stored as 0x3F800000, where assigning it to the slot would
  // convert it to the integer 1.
  std::memcpy(page_->Slots() + index, &value, 4);
  return true;
}

bool CVMArrayWrapper::SetString(int32_t index, const char* text) {
  if (!CheckIndex(index)) return false;
  // Narrower than GetString: string reference arrays can be read there but are refused here.
  if (page_->subRank > 0 || page_->arrayType != kTypeArrayString) return false;
  CPage* element = ElementPage(index, kPageString);
  return element != nullptr && element->AssignText(text);
}

bool CVMArrayWrapper::DropContents() {
  // The array page's own Free: element pages (sub-arrays, strings, structs) are released last
  // first, and the array becomes unallocated.
  return page_->Free();
}

bool CVMArrayWrapper::Alloc(const int32_t* sizes, int32_t count) {
  if (page_->allocated && !DropContents()) return false;
  // The old contents are already released at this point, so a count below 1 simply leaves the
  // array unallocated and counts as success.
  if (count < 1) return true;
  // At most four dimensions are taken; more (or no sizes at all) is refused rather than read.
  if (sizes == nullptr || count > 4) return false;
  // The page takes its lengths innermost first.
  std::vector<int32_t> lengths(sizes, sizes + count);
  // For example, sizes {3, 5}, three rows of five, become {5, 3}.
  std::reverse(lengths.begin(), lengths.end());
  return page_->Alloc(count, lengths, true);
}

bool CVMArrayWrapper::Realloc(const int32_t* sizes, int32_t count) {
  if (count < 1 || sizes == nullptr) return false;
  const int32_t n = sizes[count - 1];
  // An unallocated array has nothing to resize: a positive length becomes a first allocation, and
  // zero or less is already satisfied.
  if (!page_->allocated) return n > 0 ? Alloc(sizes, count) : true;
  if (n <= 0) return DropContents();
  const int32_t current = page_->GetElementCount();
  // With count 1 and 5 elements now, a length of 5 does nothing, 8 grows the array, 3 shrinks it,
  // and 0 was handled above by dropping the contents.
  if (n == current) return true;
  // Only the top level changes. Growing an array of sub-arrays is refused by the page (a new
  // top-level element would name no sub-array); shrinking releases the dropped sub-arrays.
  return n > current ? page_->Grow(n) : page_->Shrink(n);
}

bool CVMArrayWrapper::Free() {
  // Freeing an array that is not allocated succeeds, so repeated calls do no harm.
  if (!page_->allocated) return true;
  return DropContents();
}

// ---- IVMStruct ----

int32_t CVMStructWrapper::CheckedType(int32_t index) const {
  const int32_t type = page_->GetSlotType(index);
  // The -1 returned after the notice matches none of the types the accessors ask for, so their
  // ordinary type test also handles a bad index.
  if (index < 0 || type == -1) {
    usernotice::ShowError(ENGINE_TEXT("データ範囲外のアクセス【 IVMStruct 】"));
    return -1;
  }
  return type;
}

uint32_t* CVMStructWrapper::MemberSlot(int32_t index) const {
  return page_->GetSlotAddress(index);
}

CPage* CVMStructWrapper::MemberPage(int32_t index, uint32_t kind) const {
  // Callers have checked the member's type, but the slot address comes from a separate page lookup
  // and is tested on its own.
  uint32_t* slot = MemberSlot(index);
  if (slot == nullptr) {
    usernotice::ShowError(ENGINE_TEXT("データー範囲外のアクセス【IVMStruct】"));
    return nullptr;
  }
  return NamedPage(page_, *slot, kind);
}

const char* CVMStructWrapper::GetName() {
  const StructRecord* record = page_->GetOwnerRecord();
  return record != nullptr ? record->name.c_str() : nullptr;
}

uint32_t CVMStructWrapper::GetNumof() {
  return page_->GetSlotCount();
}

int32_t CVMStructWrapper::GetType(int32_t index) {
  return CheckedType(index);
}

int32_t* CVMStructWrapper::GetIntPtr(int32_t index) {
  const int32_t type = CheckedType(index);
  if (type != kTypeInt && type != kTypeBool) return nullptr;
  return reinterpret_cast<int32_t*>(MemberSlot(index));
}

float* CVMStructWrapper::GetFloatPtr(int32_t index) {
  if (CheckedType(index) != kTypeFloat) return nullptr;
  return reinterpret_cast<float*>(MemberSlot(index));
}

IString* CVMStructWrapper::GetString(int32_t index) {
  if (CheckedType(index) != kTypeString) return nullptr;
  CPage* member = MemberPage(index, kPageString);
  return member != nullptr ? member->GetStringWrapper() : nullptr;
}

IVMStruct* CVMStructWrapper::GetStruct(int32_t index) {
  if (CheckedType(index) != kTypeStruct) return nullptr;
  CPage* member = MemberPage(index, kPageStruct);
  return member != nullptr ? member->GetStructWrapper() : nullptr;
}

IVMArray* CVMStructWrapper::GetArray(int32_t index) {
  if (!IsArrayMemberType(CheckedType(index))) return nullptr;
  CPage* member = MemberPage(index, kPageArray);
  return member != nullptr ? member->GetArrayWrapper() : nullptr;
}

bool CVMStructWrapper::SetInt(int32_t index, int32_t value) {
  const int32_t type = CheckedType(index);
  if (type != kTypeInt && type != kTypeBool) return false;
  // Goes through the page's SetSlot, whose result is passed on to the library.
  return page_->SetSlot(index, uint32_t(value));
}

bool CVMStructWrapper::SetFloat(int32_t index, float value) {
  if (CheckedType(index) != kTypeFloat) return false;
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return page_->SetSlot(index, bits);
}

bool CVMStructWrapper::SetString(int32_t index, const char* text) {
  if (CheckedType(index) != kTypeString) return false;
  CPage* member = MemberPage(index, kPageString);
  // The slot keeps its page number; the text goes into the string page it already names. A member
  // naming no live string page makes the call fail.
  return member != nullptr && member->AssignText(text);
}

// ---- IVMGlobal ----

const char* CVMGlobalWrapper::GetName(int32_t index) {
  IPageHost* host = HostOf(page_);
  // Names come from the host's variable list, not from the page's slots, so the index is checked
  // against that list. A missing host shows the same range notice.
  if (host == nullptr || index < 0 || size_t(index) >= host->GetGlobalVariables().size()) {
    usernotice::ShowError(ENGINE_TEXT("データー範囲外のアクセス【IVMGlobal】"));
    return nullptr;
  }
  return host->GetGlobalVariables()[size_t(index)].name.c_str();
}

uint32_t CVMGlobalWrapper::GetNumof() {
  return page_->GetSlotCount();
}

int32_t CVMGlobalWrapper::GetType(int32_t index) {
  // Unlike the struct wrapper's GetType, this returns the page's answer without a notice.
  return page_->GetSlotType(index);
}

// The meaning of the result depends on the type, so callers need GetType first. Int, float and
// bool give the address of the slot itself; strings, structs and arrays give the wrapper interface
// of the page the slot names.
void* CVMGlobalWrapper::Get(int32_t index) {
  const int32_t type = page_->GetSlotType(index);
  if (type == -1) {
    usernotice::ShowError(ENGINE_TEXT("データ範囲外のアクセス【IVMGlobal】"));
    return nullptr;
  }
  if (type == kTypeInt || type == kTypeFloat || type == kTypeBool) {
    return page_->GetSlotAddress(index);
  }
  uint32_t kind;
  if (type == kTypeString) {
    kind = kPageString;
  } else if (type == kTypeStruct) {
    kind = kPageStruct;
  } else if (IsArrayMemberType(type)) {
    kind = kPageArray;
  } else {
    // Remaining types, such as references and single delegates, have no wrapper to return and give
    // null without a notice.
    return nullptr;
  }
  uint32_t word;
  if (!page_->GetSlot(index, word)) {
    usernotice::ShowError(ENGINE_TEXT("データー範囲外のアクセス【IVMGlobal】"));
    return nullptr;
  }
  CPage* named = NamedPage(page_, word, kind);
  if (named == nullptr) return nullptr;
  // The interface pointer turns into void* on return, so the caller must cast it back to exactly
  // IString, and likewise to IVMStruct or IVMArray for the two returns below.
  if (kind == kPageString) return named->GetStringWrapper();
  if (kind == kPageStruct) return named->GetStructWrapper();
  return named->GetArrayWrapper();
}

bool CVMGlobalWrapper::Set(int32_t index, const void* value) {
  const int32_t type = page_->GetSlotType(index);
  if (type == -1) {
    usernotice::ShowError(ENGINE_TEXT("データー範囲外のアクセス【IVMGlobal】"));
    return false;
  }
  if (value == nullptr) return false;
  // For a string global the value is read as a C text, not as the IString pointer that Get
  // returns. It is written into the page the slot already names.
  if (type == kTypeString) {
    uint32_t word;
    if (!page_->GetSlot(index, word)) return false;
    CPage* text = NamedPage(page_, word, kPageString);
    return text != nullptr && text->AssignText(static_cast<const char*>(value));
  }
  // Only plain values are stored as given. Every other slot names a page (structs, arrays,
  // delegates, references): a word written there from outside would be released as a page
  // number later, so those are refused.
  if (!IsPlainType(type)) {
    usernotice::ShowError(ENGINE_TEXT("このメンバには設定できない【IVMGlobal】"));
    return false;
  }
  uint32_t word;
  // Always reads four bytes, so the caller must point at a 32-bit value even for a bool. Copying
  // the bytes keeps a float's bits and needs no alignment.
  std::memcpy(&word, value, 4);
  return page_->SetSlot(index, word);
}

// ---- IVMFuncList ----

void CVMFuncList::Build(const CPlbFile& plb) {
  // Both containers are emptied together so that they describe the same script. Name pointers
  // handed out earlier by GetName do not survive this.
  names_.clear();
  numbers_.clear();
  const int32_t count = plb.GetFunctionCount();
  for (int32_t i = 0; i < count; ++i) {
    const CFunction* function = plb.GetFunction(i);
    // A function that cannot be fetched still takes an entry, which keeps each position in names_
    // equal to its function number.
    names_.push_back(function != nullptr ? function->name : std::string());
    // Ascending numbers: a repeated name ends up with its highest number.
    numbers_[names_.back()] = i;
  }
}

int32_t CVMFuncList::GetNumof() {
  return int32_t(names_.size());
}

const char* CVMFuncList::GetName(uint32_t index) {
  // The index is unsigned, so a negative number passed by a caller arrives as a huge one and gives
  // null.
  return index < names_.size() ? names_[index].c_str() : nullptr;
}

int32_t CVMFuncList::FindByName(const char* name) {
  // Failure is -1, since 0 is a valid function number.
  if (name == nullptr) return -1;
  const auto found = numbers_.find(std::string(name));
  return found != numbers_.end() ? found->second : -1;
}

// ---- IVMGameMsg ----

int32_t CVMGameMsg::GetNumof() {
  return plb_ != nullptr ? plb_->GetMessageCount() : 0;
}

// ---- IVMSetTraceCallback ----

void CVMSetTraceCallBack::SetTraceCallback(IVMTraceCallback* callback) {
  // A filter belongs to the callback that set it, so any change of callback drops it.
  // SetTraceFilter accepts only the current callback, so a library must register its callback
  // first and its filter after.
  filter_ = nullptr;
  if (callback == nullptr) {
    // The dummy stands in so that Trace can call current_ without a null test.
    current_ = &dummy_;
    return;
  }
  current_ = callback;
  // Trace is called from the stopped loop, so a running VM in debug mode is switched to stopped;
  // otherwise the new callback would get no steps. Removing the callback does not set the VM
  // running again.
  if (vm_ != nullptr && vm_->IsDebugModeOn() && vm_->GetRunState() == IVMDebugTarget::kRunning) {
    vm_->SetRunState(IVMDebugTarget::kStopped);
  }
}

}  // namespace brelvm
