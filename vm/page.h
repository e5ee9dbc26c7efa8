// The paged heap: every string, array, struct and delegate of a running script lives in a page,
// and a script value holds the page's number. Pages count references, are recycled through a
// small cache and their numbers through a free list.
//
// Every page number that reaches an operation is checked against the page table (negative, past
// the end and free numbers are refused), because page numbers come from script data and from
// words the script wrote itself. Releasing and dropping pages walks an explicit work list instead
// of recursing, so a long chain of structs or arrays cannot exhaust the native stack.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "foundation/fast_memory.h"
#include "vm/script_types.h"

class IMemory;
class IString;
class IVMArray;
class IVMStruct;
class IVMGlobal;

namespace brelvm {

class CPageManager;
class IPageHost;
class CRecycleMemoryWrapper;

enum PageKind : uint32_t {
  kPageGlobal = 0,
  kPageLocal = 1,
  kPageString = 2,
  kPageArray = 3,
  kPageStruct = 4,
  kPageDelegate = 5,
};

// One delegate entry: object page (-1 for a plain function), function, serial of the object page.
struct DelegateEntry {
  int32_t object;
  int32_t function;
  uint32_t serial;
};

// Something a page owns and deletes with itself: the library-facing wrappers (struct, global,
// string, array) derive from this, are created on first request by their library and handed out
// again afterwards.
class IPageAttachment {
 public:
  virtual ~IPageAttachment() = default;
};

enum PageWrapperSlot : uint32_t {
  kStructWrapper = 0,
  kGlobalWrapper = 1,
  kStringWrapper = 2,
  kArrayWrapper = 3,
};

class CPage {
 public:
  // Deepest array: Alloc, CopyFrom and the drop of nested arrays descend one level per dimension.
  static constexpr int32_t kMaxRank = 256;
  // Most elements of one array, and of all levels of a multi-dimensional array together: a
  // page's buffer stays below 4 GiB and every count fits an i32.
  static constexpr int64_t kMaxElements = 0x3FFFFFFF;

  explicit CPage(CPageManager* manager);
  virtual ~CPage();
  CPage(const CPage&) = delete;
  CPage& operator=(const CPage&) = delete;

  // Slot pages (global, local, array, struct): one u32 per slot.
  uint32_t GetSlotCount() const { return data.GetSize() / 4; }
  uint32_t* Slots() { return reinterpret_cast<uint32_t*>(data.GetData()); }
  const uint32_t* Slots() const { return reinterpret_cast<const uint32_t*>(data.GetData()); }
  bool SetSlot(int32_t index, uint32_t value);
  bool GetSlot(int32_t index, uint32_t& value) const;
  bool GetSlotPair(int32_t index, uint32_t& first, uint32_t& second) const;
  uint32_t* GetSlotAddress(int32_t index);
  int32_t GetSlotType(int32_t index) const;  // -1 when out of range

  // Sizes and fills a global or struct page from a variable list; string, struct, array and
  // delegate variables get new pages.
  bool InitVariables(const std::vector<VariableRecord>& variables, int32_t owner_index,
                     bool call_constructors);
  // The same for the first `count` variables of a local page; struct variables stay -1.
  bool InitLocals(int32_t count, const std::vector<VariableRecord>& variables, int32_t owner_index);
  // `values` hold the arguments last first: values[0] goes to slot count - 1.
  bool StoreArguments(const uint32_t* values, int32_t count);

  int32_t GetElementType() const;
  int32_t GetElementCount() const;  // 0 while the array is not allocated
  const StructRecord* GetOwnerRecord() const;

  IMemory* GetMemoryWrapper();
  IPageAttachment* GetWrapper(PageWrapperSlot slot) const;
  // Takes ownership; a wrapper already in the slot is deleted.
  void SetWrapper(PageWrapperSlot slot, IPageAttachment* wrapper);
  // The library-facing wrappers of this page (vm/vm_wrappers.h), made on first request and kept
  // with the page object. Null when the page is not of the wrapper's kind.
  IString* GetStringWrapper();
  IVMArray* GetArrayWrapper();
  IVMStruct* GetStructWrapper();
  IVMGlobal* GetGlobalInterface();

  // Strings. Texts are 8-bit multi-byte text: a byte 0x81-0xFE starts a two-byte character.
  bool AssignText(const char* text);
  bool AssignString(const CPage& other);
  bool AppendString(const CPage& other);
  bool EqualsText(const char* text) const;
  const char* GetText() const;  // null when there is no buffer
  void CopyTextTo(std::string& out) const;
  uint32_t GetTextLength() const;  // bytes before the terminating zero
  int32_t GetCharCount() const;
  int32_t GetChar(int32_t index) const;
  bool SetChar(int32_t code, int32_t index);
  bool EraseChar(int32_t index);
  std::string GetSubstring(int32_t start, int32_t count) const;

  // Arrays. `lengths[rank - 1]` is this page's own length, `lengths[0]` the innermost.
  bool Alloc(int32_t rank, const std::vector<int32_t>& lengths, bool call_constructors);
  bool Free();
  bool Grow(int32_t length);
  bool Shrink(int32_t length);
  bool ClearElement(int32_t index);
  bool GetDimensions(std::vector<int32_t>& lengths) const;
  bool GetLength(int32_t dimension, int32_t& length) const;
  bool CopyFrom(const CPage& source);
  // The array releases its element pages when freed or shrunk: outer dimensions and arrays of
  // strings or structs. Arrays of delegates keep theirs (copies of such arrays share them).
  bool OwnsElementPages() const;

  // Delegates.
  int32_t GetEntryCount() const {
    if (kind != kPageDelegate) return 0;
    return int32_t(data.GetSize() / sizeof(DelegateEntry));
  }
  const DelegateEntry* GetEntries() const {
    return reinterpret_cast<const DelegateEntry*>(data.GetData());
  }
  bool SetEntry(int32_t object, int32_t function, uint32_t serial);
  bool AddEntry(int32_t object, int32_t function, uint32_t serial);
  bool EraseEntry(int32_t object, int32_t function);
  bool HasEntry(int32_t object, int32_t function) const;
  bool PurgeDeadEntries();
  bool AssignDelegate(const CPage& other);
  bool AppendDelegate(const CPage& other);
  bool EraseDelegates(const CPage& other);

  // The fields only array and struct pages use, as a new page of any kind has them.
  void ClearArrayAndStructFields() {
    subRank = -1;
    arrayType = -1;
    structType = -1;
    rank = -1;
    allocated = false;
  }

  memory::CFastMemory data;
  uint32_t kind = kPageString;
  int32_t refCount = 1;
  CPageManager* manager;
  uint32_t serial = 0;
  int32_t ownerIndex = -1;
  memory::CFastIntVector slotTypes;
  int32_t subRank = -1;
  int32_t arrayType = -1;
  int32_t structType = -1;
  int32_t rank = -1;
  bool allocated = false;
  int32_t thisPage = -1;
  CRecycleMemoryWrapper* memoryWrapper = nullptr;
  IPageAttachment* wrappers[4] = {nullptr, nullptr, nullptr, nullptr};
  // Above 0 while a release, free or drop walks this page's slots: the page must not be freed
  // under the walk (a destructor run by the walk could try).
  int32_t busy = 0;
  // Every slot has a plain type (int, float, bool): the page owns no other page, so releasing it
  // needs no walk over its slots. Set when the slots are laid out, cleared when the object is
  // taken for a new page.
  bool plainSlots = false;

 private:
  friend class CPageManager;
  bool InitSlots(int32_t count, const std::vector<VariableRecord>& variables, int32_t owner_index,
                 bool create_structs, bool call_constructors);
  bool AllocLevel(int32_t rank, const std::vector<int32_t>& lengths, bool call_constructors);
  bool CopyFromLevel(const CPage& source, int32_t depth);
  bool RemoveEntryAt(int32_t position);
  bool AppendEntry(const DelegateEntry& entry);
};

// Word copies and fills for local pages, which have a handful of slots: plain loops, since a
// library call or a vectorised loop's set-up would cost more than the loop itself (the empty asm
// keeps the compiler from turning them into either).
[[gnu::always_inline]] inline void CopyWords(uint32_t* to, const uint32_t* from, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    to[i] = from[i];
    __asm__("" : "+r"(i));
  }
}
[[gnu::always_inline]] inline void ClearWords(uint32_t* to, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    to[i] = 0;
    __asm__("" : "+r"(i));
  }
}

class CPageManager {
 public:
  static constexpr uint32_t kCacheLimit = 32;
  static constexpr uint32_t kSerialLimit = 10000000;
  // Deepest nesting of struct members (a struct member holding a struct ...). A struct type that
  // contains itself would nest without end; this bound turns it into a failure.
  static constexpr int32_t kMaxStructNesting = 256;

  explicit CPageManager(IPageHost* host);
  virtual ~CPageManager();
  CPageManager(const CPageManager&) = delete;
  CPageManager& operator=(const CPageManager&) = delete;

  IPageHost* GetHost() const { return host_; }

  int32_t AllocPageNumber();
  CPage* GetPage(int32_t number) const {  // null outside the table or for a free number
    return uint32_t(number) < pageCount_ ? pages_[uint32_t(number)] : nullptr;
  }
  // A live page whose buffer is a row of slots (global, local, array, struct): what the page of
  // a reference pair must be. Null for string and delegate pages and for bad numbers.
  CPage* GetSlotPage(int32_t number) const {
    CPage* page = GetPage(number);
    if (page == nullptr) return nullptr;
    const uint32_t kind = page->kind;
    return kind == kPageGlobal || kind == kPageLocal || kind == kPageArray ||
                   kind == kPageStruct
               ? page
               : nullptr;
  }
  int32_t GetPageCount() const { return int32_t(pages_.size()); }
  bool AddRef(int32_t number);
  bool ReleasePage(int32_t number);
  // ReleasePage for a page already looked up by its number; a local page of plain slots that
  // nothing else counts is freed here without the general path.
  [[gnu::always_inline]] bool ReleaseLookedUpPage(int32_t number, CPage* page) {
    if (page->refCount == 1 && page->busy == 0 && page->plainSlots && page->kind == kPageLocal) {
      ReleasePlainLocalPage(number, page);
      return true;
    }
    return ReleasePage(number);
  }
  // The end of ReleaseLookedUpPage's quick case, for a caller that has checked it already: page
  // `number` is a local page of plain slots with a count of 1 and no walk over it.
  [[gnu::always_inline]] void ReleasePlainLocalPage(int32_t number, CPage* page) {
    page->refCount = 0;
    pages_[uint32_t(number)] = nullptr;
    RecyclePageObject(page);
    freeNumbers_.push_back(uint32_t(number));
  }

  bool CreateGlobalPage(int32_t& number, bool call_constructors = true);
  bool CreateLocalPage(int32_t function, int32_t& number, int32_t this_page = -1);
  bool CreateStringPage(const char* text, int32_t& number);
  int32_t CreateStringPage(int32_t string_page);
  // An unallocated array page of an array type (14-17, 50, 66 or their reference forms).
  bool CreateArrayPage(int32_t array_type, int32_t struct_type, int32_t& number);
  bool CreateDelegatePage(int32_t& number);
  bool CreateStructPage(int32_t struct_number, int32_t& number, bool call_constructor);
  bool DuplicateStruct(int32_t number, int32_t struct_number, int32_t& new_number);
  bool AssignStruct(int32_t destination, int32_t source);
  bool CallStructDestructor(int32_t number);
  bool DuplicateArray(int32_t number, int32_t& new_number);
  bool ResizeArray(int32_t page, int32_t length);
  bool CopyArrayRange(int32_t destination, int32_t source, int32_t source_start,
                      int32_t destination_start, int32_t& count);
  bool FillArray(int32_t page, int32_t start, int32_t& count, uint32_t value);

  bool GetSlotOfPage(int32_t number, int32_t index, uint32_t& value) const;
  bool SetSlotOfPage(int32_t number, int32_t index, uint32_t value);
  // Writes slot `index` before it checks `index + 1`.
  bool SetSlotPairOfPage(int32_t number, int32_t index, uint32_t first, uint32_t second);
  // Pages of the same kind only (and, for slot pages, the same owner), so that no page is left
  // with contents its kind cannot read.
  bool SwapPageData(int32_t a, int32_t b);
  bool SwapArrays(int32_t a, int32_t b);
  bool AddRefReferences(int32_t page);
  bool ReleaseReferences(int32_t page);

  int32_t GetGlobalPageNumber() const { return globalPageNumber_; }
  bool DropGlobalPage();
  bool DropPageReference(int32_t number);
  void RebuildFreeList();
  uint64_t GetHeapSize() const;
  void Clear();

  uint32_t GetSerialCounter() const { return serialCounter_; }
  void SetSerialCounter(uint32_t value) { serialCounter_ = value; }
  uint32_t GetCachedPageCount() const { return cacheCount_; }
  uint32_t GetFreeNumberCount() const { return uint32_t(freeNumbers_.size()); }

  // Local page layouts per function, computed once from the host's function records after the
  // script is loaded (the records do not change afterwards). A function whose variables are all
  // plain gets its local pages sized and typed by a copy instead of a walk over the variable
  // list; other functions (and all of them before this is called) take the general path.
  void PrepareLocalLayouts();
  // True when the function's local variables are all plain and a layout was prepared for it.
  bool HasPlainLocals(int32_t function) const {
    return uint32_t(function) < localLayouts_.size() && localLayouts_[uint32_t(function)].plain;
  }
  // Slots of the function's local page (valid when HasPlainLocals).
  uint32_t PlainLocalCount(int32_t function) const {
    return localLayouts_[uint32_t(function)].count;
  }
  // CreateLocalPage for a function with HasPlainLocals: the page itself, or null on failure.
  CPage* CreatePlainLocalPage(int32_t function, int32_t& number, int32_t this_page = -1);
  // CreatePlainLocalPage for the usual case of a call, inline: a cached page object whose
  // buffers already have the function's size and a free number at hand. `count` is the
  // function's PlainLocalCount; the first `arg_count` slots get `args` (arg_count <= count), the
  // others 0. Null, with nothing changed, when any of that is missing (the caller then takes
  // CreatePlainLocalPage).
  [[gnu::always_inline]] CPage* TakePlainLocalPage(int32_t function, uint32_t count,
                                                   const uint32_t* args, uint32_t arg_count,
                                                   int32_t& number) {
    const uint32_t cached = cacheCount_;
    if (cached == 0 || freeNumbers_.empty()) return nullptr;
    const uint32_t n = freeNumbers_.back();
    if (n >= pageCount_ || pages_[n] != nullptr) return nullptr;
    CPage* page = cache_[cached - 1];
    // A page object last used as this function's plain local page (the usual case: a return
    // recycles the page the next call takes) still has the function's size and slot types, and
    // the array and struct fields of a local page (only TakePageObject gives a page another
    // kind, and it sets them all).
    if (!(page->kind == kPageLocal && page->plainSlots && page->ownerIndex == function)) {
      if (page->data.GetSize() != count * 4 || page->slotTypes.GetCount() != count) return nullptr;
      page->kind = kPageLocal;
      page->ClearArrayAndStructFields();
      page->ownerIndex = function;
      CopyWords(page->slotTypes.GetData(), localLayouts_[size_t(function)].types.data(), count);
      page->plainSlots = true;
    }
    cacheCount_ = cached - 1;
    freeNumbers_.pop_back();
    page->refCount = 1;
    page->serial = NextSerial();
    page->thisPage = -1;
    page->busy = 0;
    pages_[n] = page;
    uint32_t* slots = page->Slots();
    if (arg_count == count && count <= 2) {
      // Only arguments, one or two of them (the usual small function): no loops.
      if (count != 0) slots[0] = args[0];
      if (count == 2) slots[1] = args[1];
    } else {
      CopyWords(slots, args, arg_count);
      ClearWords(slots + arg_count, count - arg_count);
    }
    number = int32_t(n);
    return page;
  }

  // --- Resume loads: a heap built beside the running one, then swapped in at once -----------
  // Appends a page-table entry (null for an empty number); the manager takes the page.
  void AppendLoadedPage(CPage* page) {
    if (page != nullptr) page->manager = this;
    pages_.push_back(page);
    pageCount_ = uint32_t(pages_.size());
  }
  void SetGlobalPageNumber(int32_t number) { globalPageNumber_ = number; }
  // Exchanges the page tables, global page numbers, serial counters and free lists; every page
  // follows its table to its new manager. Caches, layouts and work lists stay where they are.
  void SwapHeap(CPageManager& other) {
    pages_.swap(other.pages_);
    std::swap(pageCount_, other.pageCount_);
    std::swap(globalPageNumber_, other.globalPageNumber_);
    std::swap(serialCounter_, other.serialCounter_);
    freeNumbers_.swap(other.freeNumbers_);
    for (CPage* page : pages_) {
      if (page != nullptr) page->manager = this;
    }
    for (CPage* page : other.pages_) {
      if (page != nullptr) page->manager = &other;
    }
  }
  // --- end of resume loads ------------------------------------------------------------------

  // One entry of the work list of the release and drop cascades (defined with them).
  struct Step;

 private:
  friend class CPage;

  CPage* TakePageObject(uint32_t kind);
  // A page object of the kind with a number; -1 when no number can be had.
  int32_t NewPage(uint32_t kind, CPage*& page);
  void RecyclePageObject(CPage* page) {
    if (cacheCount_ < kCacheLimit) {
      cache_[cacheCount_++] = page;
    } else {
      delete page;
    }
  }
  uint32_t NextSerial() {
    if (serialCounter_ >= kSerialLimit) serialCounter_ = 1;
    return serialCounter_++;
  }

  bool CreateStructPageNested(int32_t struct_number, int32_t& number, bool call_constructor);
  bool CallMethodOn(int32_t function, int32_t this_page);
  // Frees a page that failed to initialise: its slots or elements are released, no destructor.
  void DiscardPage(int32_t number);

  // The release cascade, run from an explicit work list. Work lists are leased from a pool so
  // that a release (which happens on every return) allocates nothing once the pool is warm;
  // nested cascades (a destructor releasing pages) lease their own list.
  struct WorkPool;
  class WorkLease;
  WorkPool* workPool_;
  bool RunSteps(std::vector<Step>& work);
  bool ReleaseSlotsOf(CPage* page);
  bool FreeArray(CPage* page);
  bool ReleaseArrayElements(CPage* page, int32_t stop);
  bool RunDrop(std::vector<Step>& work);

  bool AddRefReferencesOf(CPage& page);
  bool ReleaseReferencesOf(CPage& page);
  bool CopyStructMembers(CPage& destination, const CPage& source, int32_t depth);
  bool AssignStructPages(CPage& destination, const CPage& source, int32_t depth);
  bool CopyArrayShape(CPage& destination, const CPage& source, int32_t array_type,
                      int32_t struct_type);

  IPageHost* host_;
  std::vector<CPage*> pages_;
  // pages_.size(), kept beside it for the lookups (every change of the table's size sets it).
  uint32_t pageCount_ = 0;
  int32_t globalPageNumber_ = -1;
  uint32_t serialCounter_ = 1;
  // Recycled page objects, the last one recycled on top.
  CPage* cache_[kCacheLimit] = {};
  uint32_t cacheCount_ = 0;
  std::vector<uint32_t> freeNumbers_;
  struct LocalLayout {
    bool plain = false;
    uint32_t count = 0;
    std::vector<uint32_t> types;
  };
  std::vector<LocalLayout> localLayouts_;
  int32_t structNesting_ = 0;
};

// Where CopyBack puts a referenced value: a typed pointer to a native variable, or nothing.
// 18 ref int: int32_t; 19 ref float: float; 51 ref bool: bool; 20 ref string: std::string;
// 22, 23, 24, 52 (ref arrays): vectors of int32_t, float, std::string, bool.
using NativeTarget =
    std::variant<std::monostate, int32_t*, float*, bool*, std::string*, std::vector<int32_t>*,
                 std::vector<float>*, std::vector<std::string>*, std::vector<bool>*>;

// Carries one typed value between native code and a script function.
struct VMValue {
  int32_t type = -1;
  uint32_t value = 0;
  uint32_t page = 0xFFFFFFFFu;
  uint32_t index = 0;
  NativeTarget target;

  // Fills the holder from the top of the value stack (a reference pair: page below, index on
  // top). An unknown type, or a stack with too few words, empties the holder and fails.
  bool PopFromStack(int32_t value_type, memory::CFastIntVector& stack);
  // Appends the value words (a reference pair: page, then index).
  bool PushTo(std::vector<uint32_t>& list) const;
  // Copies a referenced value into the native target; nothing without a page manager. False when
  // the target does not fit the type or the referenced page is missing.
  bool CopyBack(const CPageManager* manager) const;
  // CopyBack, then the held page is released; the holder becomes empty.
  bool Release(CPageManager* manager);
  // Releases the page of a result without copying back; the holder becomes empty.
  bool ReleaseValue(CPageManager* manager);
};

}  // namespace brelvm
