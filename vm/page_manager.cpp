// The page manager: page numbers (free list, last freed first), serials, the cache of spare page
// objects, the creators of each kind, reference counting, and the release and drop cascades.
//
// A release or drop of one page can reach any number of further pages (a struct holding a struct
// holding a struct ...). Both cascades run from an explicit work list in the order a recursive
// walk would take: a struct's destructor runs before its slots are released, outer before inner,
// slots from the last to the first, and a page is freed after everything it held.
#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "foundation/common.h"
#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "foundation/usernotice.h"
#include "vm/page.h"
#include "vm/page_host.h"

namespace brelvm {

namespace {

// Hands out numbered, reference-counted pages and takes them back. Creators draw a page object
// from the cache and a number from the free list, and enter the page in the table with a count of
// 1 that belongs to the caller. Releasing the last reference frees simple pages at once; other
// pages go through RunSteps, which empties and frees them, while RunDrop lowers counts and runs
// destructors at program end but leaves the pages in the table. Both loops pop their work from the
// back of a list, so what must happen last is pushed first. Destructors can call back into the
// heap, which is why work lists are leased per call and pages under a walk are marked busy.
constexpr uint32_t kNoPage = 0xFFFFFFFFu;

// True when a slot page holds a page in a page-valued slot (a local page that holds none can be
// freed without walking a cascade).
bool HoldsPages(CPage& page) {
  // The smaller of the two counts bounds the scan, so a page whose slots and types were not both
  // laid out is never read past either buffer.
  const uint32_t count = std::min(page.GetSlotCount(), page.slotTypes.GetCount());
  const uint32_t* slots = page.Slots();
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t type = int32_t(page.slotTypes[i]);
    if (IsPlainType(type)) continue;
    if (!IsPageValuedType(type)) return true;  // an odd type: let the cascade report it
    if (slots[i] != kNoPage) return true;
  }
  return false;
}

}  // namespace

// One unit of work for the cascades. The steps up to kUnbusy belong to RunSteps; RunDrop handles
// the drop steps and shares kUnbusy, and each loop treats a step it does not know as a failure.
struct CPageManager::Step {
  enum Op : uint8_t {
    kRelease,          // number: drop one reference; at the last, release the contents and free
    kDiscard,          // number: release the contents (no destructor) and free, whatever the count
    kFinishRelease,    // number, page: the page's contents are gone; free the page
    kReleaseSlots,     // page, cursor: release every page-valued slot, last to first
    kReleaseRefs,      // page, cursor: release every reference-typed slot, last to first
    kReleaseElements,  // page, cursor, stop: release element pages from cursor down to stop
    kFinishFree,       // page, stop: cut the buffer to `stop` slots (stop < 0: empty, unallocated)
    kUnbusy,           // page: a walk over the page has ended
    kDrop,             // number: drop one reference; at 0, drop the contents
    kDropSlots,        // page, cursor: drop every page-valued slot, last to first
    kDropArray,        // page: drop the contents of an array (counts of its pages unchanged)
    kDropArrayElements,   // page, cursor: drop the contents of each element array, last first
    kDropStructElements,  // page, cursor: destructor and slots of each element struct, last first
  };
  Op op;
  int32_t number;
  // Held as a raw pointer across other steps; in the release walks the raised busy count is what
  // keeps the page from being freed meanwhile.
  CPage* page;
  // The next slot to look at, counting down; -1 means that nothing is left.
  int64_t cursor;
  int64_t stop;
};

namespace {

using Step = CPageManager::Step;

Step MakeStep(Step::Op op, int32_t number, CPage* page = nullptr, int64_t cursor = 0,
              int64_t stop = 0) {
  return Step{op, number, page, cursor, stop};
}

// Marks the page busy and schedules a walk over it (and the end of the walk below it).
void PushWalk(std::vector<Step>& work, Step::Op op, CPage* page, int64_t cursor, int64_t stop = 0) {
  // Each increment here is matched by the kUnbusy step pushed beneath the walk. Being lower in the
  // list, it is popped only after the walk and everything the walk pushed has finished.
  ++page->busy;
  work.push_back(MakeStep(Step::kUnbusy, -1, page));
  work.push_back(MakeStep(op, -1, page, cursor, stop));
}

void PushSlotWalk(std::vector<Step>& work, Step::Op op, CPage* page) {
  const uint32_t count = std::min(page->GetSlotCount(), page->slotTypes.GetCount());
  // A page without slots gives cursor -1: the walk ends at once and its kUnbusy step still runs.
  PushWalk(work, op, page, int64_t(count) - 1);
}

}  // namespace

// Reusable work lists, one for each level of nesting. depth is the number of lists now leased, and
// lists[depth] is the next one to hand out.
struct CPageManager::WorkPool {
  std::deque<std::vector<Step>> lists;  // a deque keeps leased lists in place as it grows
  size_t depth = 0;
};

// Leases one list for the life of a scope. When a destructor run from a cascade releases pages
// itself, that inner call gets the next list and the outer steps stay untouched. Leases must end
// in the reverse order of their start, as scoped objects do.
class CPageManager::WorkLease {
 public:
  explicit WorkLease(WorkPool& pool) : pool_(pool) {
    if (pool.depth == pool.lists.size()) pool.lists.emplace_back();
    list_ = &pool.lists[pool.depth++];
    list_->clear();
  }
  // The list stays in the pool with its capacity, so later cascades at this depth seldom need to
  // allocate.
  ~WorkLease() { --pool_.depth; }
  WorkLease(const WorkLease&) = delete;
  WorkLease& operator=(const WorkLease&) = delete;
  std::vector<Step>& list() { return *list_; }

 private:
  WorkPool& pool_;
  std::vector<Step>* list_;
};

CPageManager::CPageManager(IPageHost* host) : workPool_(new WorkPool), host_(host) {}

CPageManager::~CPageManager() {
  Clear();
  delete workPool_;
}

// ---- numbers, serials, page objects ----

int32_t CPageManager::AllocPageNumber() {
  // The last number freed is reused first: after freeing 2 and then 3, the next pages are 3 and 2,
  // and only then does the table grow. The entry returned is still null, and the caller has to
  // fill it.
  if (!freeNumbers_.empty()) {
    const uint32_t number = freeNumbers_.back();
    freeNumbers_.pop_back();
    // A listed number must lie inside the table and be vacant. One that fails this is reported and
    // not put back, so it cannot block later calls.
    if (number >= pages_.size() || pages_[number] != nullptr) {
      usernotice::ShowError(ENGINE_TEXT("ページNULLチェックエラー"));
      return -1;
    }
    return int32_t(number);
  }
  // Page numbers are signed 32-bit values with -1 for none, so the table stops growing before a
  // number could turn negative.
  if (pages_.size() >= size_t(INT32_MAX)) return -1;
  pages_.push_back(nullptr);
  pageCount_ = uint32_t(pages_.size());
  return int32_t(pageCount_ - 1);
}

CPage* CPageManager::TakePageObject(uint32_t kind) {
  CPage* page;
  // A cached object still carries the state of its former page, so the fields below are set again
  // for cached and new objects alike.
  if (cacheCount_ != 0) {
    page = cache_[--cacheCount_];
  } else {
    page = new CPage(this);
  }
  // Shrinking only lowers the count; skipped when already empty.
  if (page->data.GetSize() != 0) page->data.Resize(0);
  page->kind = kind;
  page->refCount = 1;
  // A fresh serial for each use lets delegate entries made for an earlier page under the same
  // number be recognised as dead.
  page->serial = NextSerial();
  page->ownerIndex = -1;
  if (page->slotTypes.GetCount() != 0) page->slotTypes.Resize(0);
  page->plainSlots = false;
  page->ClearArrayAndStructFields();
  page->thisPage = -1;
  page->busy = 0;
  if (kind == kPageString) {
    // A string page always has at least its terminating zero, so a new one reads as empty text.
    if (!page->data.Resize(1)) {
      RecyclePageObject(page);
      return nullptr;
    }
    page->data.GetData()[0] = 0;
  }
  return page;
}

int32_t CPageManager::NewPage(uint32_t kind, CPage*& page) {
  page = TakePageObject(kind);
  if (page == nullptr) return -1;
  // The number is taken after the object, so a failed object costs no number. If the number fails,
  // the object goes back to the cache and the caller sees a null page.
  const int32_t number = AllocPageNumber();
  if (number < 0) {
    RecyclePageObject(page);
    page = nullptr;
    return -1;
  }
  pages_[size_t(number)] = page;
  return number;
}

bool CPageManager::AddRef(int32_t number) {
  CPage* page = GetPage(number);
  if (page == nullptr) return false;
  ++page->refCount;
  return true;
}

// ---- creators ----

bool CPageManager::CreateGlobalPage(int32_t& number, bool call_constructors) {
  if (host_ == nullptr) return false;
  CPage* page;
  const int32_t n = NewPage(kPageGlobal, page);
  if (n < 0) return false;
  // The global list follows functions and structs in the owner table: with 10 functions and 4
  // structs its index is 14.
  const int32_t owner = host_->GetFunctionCount() + host_->GetStructCount();
  if (!page->InitVariables(host_->GetGlobalVariables(), owner, call_constructors)) {
    DiscardPage(n);
    return false;
  }
  // Recorded only after the variables are set up, so a failed set-up leaves the previous value in
  // place; during InitVariables the new page is not yet known as the global page.
  globalPageNumber_ = n;
  number = n;
  return true;
}

void CPageManager::PrepareLocalLayouts() {
  // Works out once per function whether all its locals are of plain types, so that
  // CreatePlainLocalPage can copy a ready layout instead of reading the function record on each
  // call. The table reflects the host at this moment and has to be rebuilt if the functions
  // change.
  localLayouts_.clear();
  if (host_ == nullptr) return;
  const int32_t function_count = host_->GetFunctionCount();
  if (function_count <= 0) return;
  localLayouts_.resize(size_t(function_count));
  for (int32_t f = 0; f < function_count; ++f) {
    const CFunction* record = host_->GetFunctionRecord(f);
    if (record == nullptr) continue;
    // A negative variableCount means that the length of the variable list is the count.
    const int32_t count =
        record->variableCount >= 0 ? record->variableCount : int32_t(record->variables.size());
    // Records with an impossible count get no plain layout here, which leaves them to the general
    // path through InitLocals.
    if (count < 0 || size_t(count) > record->variables.size() || count > CPage::kMaxElements) {
      continue;
    }
    LocalLayout& layout = localLayouts_[size_t(f)];
    layout.plain = true;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t type = record->variables[size_t(i)].type;
      if (!IsPlainType(type)) {
        layout.plain = false;
        break;
      }
      layout.types.push_back(uint32_t(type));
    }
    if (!layout.plain) {
      // Types gathered before the first non-plain one are thrown away: for plain, plain, string
      // the loop stops at the third with two types already stored.
      layout.types.clear();
      continue;
    }
    layout.count = uint32_t(count);
  }
}

// The caller must have checked HasPlainLocals, since the layout is looked up without a range test.
// Returns null on failure and writes number only on success.
CPage* CPageManager::CreatePlainLocalPage(int32_t function, int32_t& number, int32_t this_page) {
  // TakePageObject and AllocPageNumber in one, for the page every call makes. A recycled page
  // usually comes from a function of the same size, so its buffers need no resizing.
  const LocalLayout& layout = localLayouts_[size_t(function)];
  CPage* page;
  if (cacheCount_ != 0) {
    page = cache_[--cacheCount_];
  } else {
    page = new CPage(this);
  }
  page->kind = kPageLocal;
  page->refCount = 1;
  page->serial = NextSerial();
  page->ownerIndex = -1;
  page->ClearArrayAndStructFields();
  page->thisPage = this_page;
  page->busy = 0;
  // Stays false until the slots are in place, as the recycled object may carry true from its
  // former use.
  page->plainSlots = false;
  int32_t n;
  // Takes a good number straight from the free list. An empty list or a bad entry goes to
  // AllocPageNumber, which grows the table or reports the error.
  if (!freeNumbers_.empty() && freeNumbers_.back() < pages_.size() &&
      pages_[freeNumbers_.back()] == nullptr) {
    n = int32_t(freeNumbers_.back());
    freeNumbers_.pop_back();
  } else {
    n = AllocPageNumber();
    if (n < 0) {
      if (page->data.GetSize() != 0) page->data.Resize(0);
      if (page->slotTypes.GetCount() != 0) page->slotTypes.Resize(0);
      RecyclePageObject(page);
      return nullptr;
    }
  }
  pages_[size_t(n)] = page;
  const uint32_t count = layout.count;
  // Four bytes per slot: three locals need 12 bytes, and a recycled page that already has 12 keeps
  // its buffer.
  if (page->data.GetSize() != count * 4 && !page->data.Resize(count * 4)) {
    // As a page that failed to lay out its slots: nothing inside, freed at once.
    page->data.Resize(0);
    // With no types left the slot walk in DiscardPage finds nothing, so stale slot values from the
    // former page are not taken for page numbers.
    if (page->slotTypes.GetCount() != 0) page->slotTypes.Resize(0);
    DiscardPage(n);
    return nullptr;
  }
  page->ownerIndex = function;
  if (page->slotTypes.GetCount() != count) page->slotTypes.Resize(count);
  uint32_t* types = page->slotTypes.GetData();
  uint32_t* slots = page->Slots();
  const uint32_t* layout_types = layout.types.data();
  // Types are rewritten even if the size matched, because the former page may have belonged to
  // another function with as many locals. Each slot starts at 0.
  for (uint32_t i = 0; i < count; ++i) {
    types[i] = layout_types[i];
    slots[i] = 0;
  }
  // Lets ReleasePage free this page without scanning its slots.
  page->plainSlots = true;
  number = n;
  return page;
}

bool CPageManager::CreateLocalPage(int32_t function, int32_t& number, int32_t this_page) {
  if (HasPlainLocals(function)) return CreatePlainLocalPage(function, number, this_page) != nullptr;
  if (host_ == nullptr) return false;
  const CFunction* record = host_->GetFunctionRecord(function);
  if (record == nullptr) return false;
  CPage* page;
  const int32_t n = NewPage(kPageLocal, page);
  if (n < 0) return false;
  // Stored as a bare number; no reference to the struct page is added here.
  page->thisPage = this_page;
  const int32_t count =
      record->variableCount >= 0 ? record->variableCount : int32_t(record->variables.size());
  // On failure the half-built page is discarded, which also releases whatever pages its slots
  // already hold.
  if (!page->InitLocals(count, record->variables, function)) {
    DiscardPage(n);
    return false;
  }
  number = n;
  return true;
}

bool CPageManager::CreateStringPage(const char* text, int32_t& number) {
  CPage* page;
  const int32_t n = NewPage(kPageString, page);
  if (n < 0) return false;
  if (!page->AssignText(text != nullptr ? text : "")) {
    DiscardPage(n);
    return false;
  }
  number = n;
  return true;
}

int32_t CPageManager::CreateStringPage(int32_t string_page) {
  const CPage* source = GetPage(string_page);
  if (source == nullptr || source->kind != kPageString || source->GetText() == nullptr) return -1;
  CPage* page;
  // NewPage may grow the page table, but source points to the page object and not into the table,
  // so it stays valid.
  const int32_t n = NewPage(kPageString, page);
  if (n < 0) return -1;
  if (!page->AssignString(*source)) {
    DiscardPage(n);
    return -1;
  }
  return n;
}

bool CPageManager::CreateArrayPage(int32_t array_type, int32_t struct_type, int32_t& number) {
  // A type without an element type is refused before a page is taken. The new page holds only its
  // description; it has no elements until it is allocated.
  if (ElementTypeOf(array_type) < 0) return false;
  CPage* page;
  const int32_t n = NewPage(kPageArray, page);
  if (n < 0) return false;
  page->arrayType = array_type;
  page->structType = struct_type;
  number = n;
  return true;
}

bool CPageManager::CreateDelegatePage(int32_t& number) {
  CPage* page;
  const int32_t n = NewPage(kPageDelegate, page);
  if (n < 0) return false;
  number = n;
  return true;
}

bool CPageManager::CallMethodOn(int32_t function, int32_t this_page) {
  if (host_ == nullptr) return false;
  // Struct nesting is counted per native creation, not across the script code a constructor
  // runs (which may create structs of its own).
  const int32_t nesting = structNesting_;
  structNesting_ = 0;
  const bool ok = host_->CallMethod(function, this_page);
  // Put back whether or not the call succeeded, so that a creation under way goes on with its own
  // nesting count.
  structNesting_ = nesting;
  return ok;
}

// ---- release cascade ----

bool CPageManager::RunSteps(std::vector<Step>& work) {
  // kUnbusy and kFinishRelease are the steps that stand for a raised busy count, so undoing just
  // those restores the counts before the rest is thrown away.
  auto fail = [&]() {
    // The walks that were under way end here; their pages stay as they are.
    for (const Step& step : work) {
      if (step.op == Step::kUnbusy || step.op == Step::kFinishRelease) --step.page->busy;
    }
    work.clear();
    return false;
  };

  while (!work.empty()) {
    // Taken by value, because the pushes below can move the list's storage.
    Step step = work.back();
    work.pop_back();
    switch (step.op) {
      case Step::kRelease:
      case Step::kDiscard: {
        CPage* page = GetPage(step.number);
        if (page == nullptr) return fail();
        // Other holders remain, so only the count drops. kDiscard skips this test and frees the
        // page at any count.
        if (step.op == Step::kRelease && page->refCount != 1) {
          --page->refCount;
          break;
        }
        // A page whose contents are being walked is never freed under the walk.
        if (page->busy > 0) return fail();
        // Covers the destructor and the walk over the contents; kFinishRelease takes it back. If
        // the cascade comes round to this page again with one reference left, it fails instead of
        // freeing the page twice.
        ++page->busy;
        work.push_back(MakeStep(Step::kFinishRelease, step.number, page));
        switch (page->kind) {
          case kPageGlobal:
            if (step.op == Step::kRelease) {
              // Releasing the global page runs the end-of-program drop, which leaves the held
              // pages in the table; discarding it releases them slot by slot.
              if (step.number == globalPageNumber_ && !DropGlobalPage()) return fail();
            } else {
              PushSlotWalk(work, Step::kReleaseSlots, page);
            }
            break;
          case kPageLocal:
            PushSlotWalk(work, Step::kReleaseSlots, page);
            break;
          case kPageString:
          case kPageDelegate:
            break;
          case kPageArray:
            if (page->allocated) {
              if (page->OwnsElementPages()) {
                // Pushed before the elements so that it runs after them: elements go first, then
                // the buffer, then the page itself.
                work.push_back(MakeStep(Step::kFinishFree, -1, page, 0, -1));
                work.push_back(MakeStep(Step::kReleaseElements, -1, page,
                                        int64_t(page->GetSlotCount()) - 1, 0));
              } else {
                page->data.Resize(0);
                page->allocated = false;
              }
            }
            break;
          case kPageStruct:
            // The destructor runs while the page is still in the table with its slots filled, so
            // script code can read its members. Only then is the slot walk set up, from the sizes
            // the page has at that point.
            if (step.op == Step::kRelease && !CallStructDestructor(step.number)) return fail();
            PushSlotWalk(work, Step::kReleaseSlots, page);
            break;
          default:
            return fail();
        }
        break;
      }
      case Step::kFinishRelease: {
        CPage* page = step.page;
        --page->busy;
        page->refCount = 0;
        if (step.number == globalPageNumber_) globalPageNumber_ = -1;
        // The table entry is cleared before the number goes on the free list, because
        // AllocPageNumber insists that a listed number be vacant.
        pages_[size_t(step.number)] = nullptr;
        RecyclePageObject(page);
        freeNumbers_.push_back(uint32_t(step.number));
        break;
      }
      case Step::kReleaseSlots:
      case Step::kReleaseRefs: {
        CPage* page = step.page;
        // The bound is taken again on each resume, since a destructor run in between may have
        // changed the page.
        int64_t cursor = std::min<int64_t>(
            step.cursor, int64_t(std::min(page->GetSlotCount(), page->slotTypes.GetCount())) - 1);
        for (; cursor >= 0; --cursor) {
          const int32_t type = int32_t(page->slotTypes[uint32_t(cursor)]);
          const bool wanted =
              step.op == Step::kReleaseSlots ? IsPageValuedType(type) : IsReferenceType(type);
          if (wanted) {
            const uint32_t value = page->Slots()[cursor];
            if (value == kNoPage) continue;
            // Emptied before the release starts, so a destructor reading this slot finds no page
            // and no later walk can release the same reference twice.
            page->Slots()[cursor] = kNoPage;
            // The rest of the walk lies beneath the release, so the held page is dealt with in
            // full first. With pages in slots 0 and 2 of three, slot 2 is cleared, its page and
            // contents go, and the walk resumes at cursor 1 to reach slot 0.
            work.push_back(MakeStep(step.op, -1, page, cursor - 1));
            work.push_back(MakeStep(Step::kRelease, int32_t(value)));
            break;
          }
          // A type that is neither page-valued nor plain stops a full release. The walk over
          // references alone passes by whatever is not a reference.
          if (step.op == Step::kReleaseSlots && !IsPlainType(type)) return fail();
        }
        break;
      }
      case Step::kReleaseElements: {
        CPage* page = step.page;
        int64_t cursor = std::min<int64_t>(step.cursor, int64_t(page->GetSlotCount()) - 1);
        // Array slots carry no types: each one is a page number or kNoPage. Slots below stop are
        // left alone.
        for (; cursor >= step.stop; --cursor) {
          const uint32_t value = page->Slots()[cursor];
          if (value == kNoPage) continue;
          page->Slots()[cursor] = kNoPage;
          work.push_back(MakeStep(Step::kReleaseElements, -1, page, cursor - 1, step.stop));
          work.push_back(MakeStep(Step::kRelease, int32_t(value)));
          break;
        }
        break;
      }
      case Step::kFinishFree:
        // A negative stop frees the whole array; otherwise the buffer is only ever cut, for
        // example from 8 slots to 3, which leaves 12 bytes.
        if (step.stop < 0) {
          step.page->data.Resize(0);
          step.page->allocated = false;
        } else if (uint64_t(step.stop) < step.page->GetSlotCount()) {
          step.page->data.Resize(uint32_t(step.stop) * 4);
        }
        break;
      case Step::kUnbusy:
        --step.page->busy;
        break;
      default:
        return fail();
    }
  }
  return true;
}

bool CPageManager::ReleasePage(int32_t number) {
  CPage* page = GetPage(number);
  if (page == nullptr) return false;
  // Only the last reference has work to do; any other release ends here.
  if (page->refCount != 1) {
    --page->refCount;
    return true;
  }
  // Structs stay out of this shortcut because their destructor must run, arrays because they may
  // own element pages. The busy test leaves a page under a walk to RunSteps, which refuses to free
  // it.
  if (page->busy == 0 &&
      (page->kind == kPageString || page->kind == kPageDelegate ||
       (page->kind == kPageLocal && (page->plainSlots || !HoldsPages(*page))))) {
    // Nothing inside: freed at once, without the work list. Most returns end here.
    page->refCount = 0;
    // Does the same bookkeeping as kFinishRelease, in the same order. globalPageNumber_ needs no
    // look, as a global page never gets here.
    pages_[size_t(number)] = nullptr;
    RecyclePageObject(page);
    freeNumbers_.push_back(uint32_t(number));
    return true;
  }
  WorkLease lease(*workPool_);
  std::vector<Step>& work = lease.list();
  work.push_back(MakeStep(Step::kRelease, number));
  return RunSteps(work);
}

// Used by the creators to undo a page that could not be completed. The page's own destructor is
// not run, but structs held in its slots are released normally and do run theirs.
void CPageManager::DiscardPage(int32_t number) {
  WorkLease lease(*workPool_);
  std::vector<Step>& work = lease.list();
  work.push_back(MakeStep(Step::kDiscard, number));
  RunSteps(work);
}

bool CPageManager::ReleaseSlotsOf(CPage* page) {
  WorkLease lease(*workPool_);
  std::vector<Step>& work = lease.list();
  // The page itself survives; when the walk succeeds, its page-valued slots are all kNoPage.
  PushSlotWalk(work, Step::kReleaseSlots, page);
  return RunSteps(work);
}

bool CPageManager::FreeArray(CPage* page) {
  if (page->kind != kPageArray) return false;
  // An array without storage counts as freed, so calling this twice does no harm.
  if (!page->allocated) return true;
  if (!page->OwnsElementPages()) {
    page->data.Resize(0);
    page->allocated = false;
    return true;
  }
  WorkLease lease(*workPool_);
  std::vector<Step>& work = lease.list();
  // One busy mark covers two steps, the element walk and the buffer cut, so the steps are pushed
  // by hand rather than through PushWalk.
  ++page->busy;
  work.push_back(MakeStep(Step::kUnbusy, -1, page));
  work.push_back(MakeStep(Step::kFinishFree, -1, page, 0, -1));
  work.push_back(MakeStep(Step::kReleaseElements, -1, page, int64_t(page->GetSlotCount()) - 1, 0));
  return RunSteps(work);
}

bool CPageManager::ReleaseArrayElements(CPage* page, int32_t stop) {
  WorkLease lease(*workPool_);
  std::vector<Step>& work = lease.list();
  // Shortens an array to stop elements: with 5 slots and stop 2, elements 4, 3 and 2 are released
  // and 8 bytes remain. The slots must hold element pages, which is not tested here, and stop must
  // not be negative, since the walk would run below slot 0.
  ++page->busy;
  work.push_back(MakeStep(Step::kUnbusy, -1, page));
  work.push_back(MakeStep(Step::kFinishFree, -1, page, 0, stop));
  work.push_back(
      MakeStep(Step::kReleaseElements, -1, page, int64_t(page->GetSlotCount()) - 1, stop));
  return RunSteps(work);
}

// ---- references inside a page ----

bool CPageManager::AddRefReferences(int32_t number) {
  CPage* page = GetPage(number);
  return page != nullptr && AddRefReferencesOf(*page);
}

bool CPageManager::AddRefReferencesOf(CPage& page) {
  bool ok = true;
  const uint32_t count = std::min(page.GetSlotCount(), page.slotTypes.GetCount());
  for (uint32_t i = 0; i < count; ++i) {
    if (!IsReferenceType(int32_t(page.slotTypes[i]))) continue;
    const uint32_t value = page.Slots()[i];
    // One bad number does not end the loop, so the remaining references are still counted; the
    // result only tells that some slot failed.
    if (value != kNoPage && !AddRef(int32_t(value))) ok = false;
  }
  return ok;
}

bool CPageManager::ReleaseReferences(int32_t number) {
  CPage* page = GetPage(number);
  return page != nullptr && ReleaseReferencesOf(*page);
}

bool CPageManager::ReleaseReferencesOf(CPage& page) {
  WorkLease lease(*workPool_);
  std::vector<Step>& work = lease.list();
  // Released reference slots become kNoPage, while slots of other types keep their values. Unlike
  // the adding loop, this stops at the first failure.
  PushSlotWalk(work, Step::kReleaseRefs, &page);
  return RunSteps(work);
}

// ---- end-of-program drop ----

bool CPageManager::RunDrop(std::vector<Step>& work) {
  // The drop goes on past a failure, so that every destructor it can reach still runs.
  bool ok = true;
  // Pages are neither freed nor taken out of the table here, and slots keep their numbers; Clear
  // deletes the pages later.
  while (!work.empty()) {
    Step step = work.back();
    work.pop_back();
    switch (step.op) {
      case Step::kDrop: {
        CPage* page = GetPage(step.number);
        if (page == nullptr) {
          ok = false;
          break;
        }
        // A page with two references drops its contents at the second visit. Since it stays in the
        // table, one visit too many is noticed as a count below 0, which also ends a walk round a
        // cycle.
        --page->refCount;
        if (page->refCount < 0) {
          usernotice::ShowError(
              FormatToString(ENGINE_TEXT("ReleasePage(%d)で参照カウンタが【 %d 】です"),
                             step.number, page->refCount));
          ok = false;
          break;
        }
        if (page->refCount > 0) break;
        switch (page->kind) {
          case kPageLocal:
            PushSlotWalk(work, Step::kDropSlots, page);
            break;
          case kPageStruct:
            // A failed destructor only marks the result; the struct's slots are dropped all the
            // same.
            if (!CallStructDestructor(step.number)) ok = false;
            PushSlotWalk(work, Step::kDropSlots, page);
            break;
          case kPageArray:
            work.push_back(MakeStep(Step::kDropArray, -1, page));
            break;
          case kPageString:
          case kPageDelegate:
            break;
          default:
            ok = false;
            break;
        }
        break;
      }
      case Step::kDropSlots: {
        CPage* page = step.page;
        int64_t cursor = std::min<int64_t>(
            step.cursor, int64_t(std::min(page->GetSlotCount(), page->slotTypes.GetCount())) - 1);
        for (; cursor >= 0; --cursor) {
          const uint32_t value = page->Slots()[cursor];
          if (!IsPageValuedType(int32_t(page->slotTypes[uint32_t(cursor)])) || value == kNoPage) {
            continue;
          }
          // Pushed beneath the drop, so the held page's contents are finished before the next
          // lower slot.
          work.push_back(MakeStep(Step::kDropSlots, -1, page, cursor - 1));
          work.push_back(MakeStep(Step::kDrop, int32_t(value)));
          break;
        }
        break;
      }
      case Step::kDropArray: {
        CPage* page = step.page;
        if (!page->allocated) break;
        // A positive subRank means that the elements are arrays themselves. At the innermost level
        // only struct elements need a visit, as they alone have destructors to run.
        if (page->subRank > 0) {
          PushWalk(work, Step::kDropArrayElements, page, int64_t(page->GetSlotCount()) - 1);
        } else if (page->arrayType == kTypeArrayStruct) {
          PushWalk(work, Step::kDropStructElements, page, int64_t(page->GetSlotCount()) - 1);
        }
        break;
      }
      case Step::kDropArrayElements:
      case Step::kDropStructElements: {
        CPage* page = step.page;
        const int64_t cursor = std::min<int64_t>(step.cursor, int64_t(page->GetSlotCount()) - 1);
        if (cursor < 0) break;
        work.push_back(MakeStep(step.op, -1, page, cursor - 1));
        const int32_t number = int32_t(page->Slots()[cursor]);
        CPage* element = GetPage(number);
        if (step.op == Step::kDropArrayElements) {
          // The element arrays' own counts stay as they are; only what they hold is dropped.
          if (element == nullptr || element->kind != kPageArray ||
              element->subRank != page->subRank - 1) {
            ok = false;
            break;
          }
          work.push_back(MakeStep(Step::kDropArray, -1, element));
        } else {
          // An empty struct element is normal and skipped, whereas a missing element array above
          // counts as a failure.
          if (number == -1) break;
          if (element == nullptr || element->kind != kPageStruct) {
            ok = false;
            break;
          }
          if (!CallStructDestructor(number)) ok = false;
          PushSlotWalk(work, Step::kDropSlots, element);
        }
        break;
      }
      case Step::kUnbusy:
        --step.page->busy;
        break;
      default:
        ok = false;
        break;
    }
  }
  return ok;
}

bool CPageManager::DropPageReference(int32_t number) {
  WorkLease lease(*workPool_);
  std::vector<Step>& work = lease.list();
  work.push_back(MakeStep(Step::kDrop, number));
  return RunDrop(work);
}

bool CPageManager::DropGlobalPage() {
  // No global page means nothing to do, so a repeated call succeeds without running destructors
  // again.
  if (globalPageNumber_ == -1) return true;
  CPage* page = GetPage(globalPageNumber_);
  if (page == nullptr) {
    globalPageNumber_ = -1;
    return false;
  }
  WorkLease lease(*workPool_);
  std::vector<Step>& work = lease.list();
  PushSlotWalk(work, Step::kDropSlots, page);
  const bool ok = RunDrop(work);
  // Reset only after the walk, so destructors can still find the global page while they run.
  globalPageNumber_ = -1;
  return ok;
}

// ---- slot access by number ----

bool CPageManager::GetSlotOfPage(int32_t number, int32_t index, uint32_t& value) const {
  const CPage* page = GetPage(number);
  return page != nullptr && page->GetSlot(index, value);
}

bool CPageManager::SetSlotOfPage(int32_t number, int32_t index, uint32_t value) {
  CPage* page = GetPage(number);
  return page != nullptr && page->SetSlot(index, value);
}

bool CPageManager::SetSlotPairOfPage(int32_t number, int32_t index, uint32_t first,
                                     uint32_t second) {
  CPage* page = GetPage(number);
  // The first value is written before the second slot is tried, so a false result does not mean
  // that nothing changed.
  if (page == nullptr || !page->SetSlot(index, first)) return false;
  // index + 1 would overflow here.
  if (index == INT32_MAX) return false;
  return page->SetSlot(index + 1, second);
}

namespace {

bool SwapBuffers(memory::CFastMemory& a, memory::CFastMemory& b) {
  const uint32_t size_a = a.GetSize();
  const uint32_t size_b = b.GetSize();
  // Contents are exchanged by copying, so a's bytes are saved before its buffer takes b's size.
  // With 8 and 20 bytes, a grows to 20 and is filled from b, then b shrinks to 8 and takes the
  // saved bytes.
  std::vector<uint8_t> saved(a.GetData(), a.GetData() + size_a);
  if (!a.Resize(size_b)) return false;
  if (size_b > 0) std::memcpy(a.GetData(), b.GetData(), size_b);
  if (!b.Resize(size_a)) {
    a.Resize(size_a);  // a held size_a bytes before, so this cannot fail
    if (size_a > 0) std::memcpy(a.GetData(), saved.data(), size_a);
    return false;
  }
  if (size_a > 0) std::memcpy(b.GetData(), saved.data(), size_a);
  return true;
}

}  // namespace

bool CPageManager::SwapPageData(int32_t a, int32_t b) {
  CPage* first = GetPage(a);
  CPage* second = GetPage(b);
  if (first == nullptr || second == nullptr || first->kind != second->kind) return false;
  if (first == second) return true;
  switch (first->kind) {
    case kPageGlobal:
    case kPageLocal:
    case kPageStruct:
      // Only the data moves and slot types stay with their page, so both pages must come from the
      // same owner entry. Reference counts need no change, because each page number merely changes
      // its holder.
      if (first->ownerIndex != second->ownerIndex) return false;
      break;
    case kPageArray:
      // These fields stay put as well, so they have to agree beforehand.
      if (first->arrayType != second->arrayType || first->subRank != second->subRank ||
          first->allocated != second->allocated) {
        return false;
      }
      break;
    default:
      break;
  }
  return SwapBuffers(first->data, second->data);
}

bool CPageManager::SwapArrays(int32_t a, int32_t b) {
  CPage* first = GetPage(a);
  CPage* second = GetPage(b);
  if (first == nullptr || second == nullptr || first->kind != kPageArray ||
      second->kind != kPageArray) {
    return false;
  }
  if (first == second) return true;
  // The only step that can fail comes first, so a failure leaves both descriptions matching their
  // data. As the descriptions are swapped too, arrays of different type or rank are accepted.
  if (!SwapBuffers(first->data, second->data)) return false;
  std::swap(first->subRank, second->subRank);
  std::swap(first->arrayType, second->arrayType);
  std::swap(first->structType, second->structType);
  std::swap(first->rank, second->rank);
  std::swap(first->allocated, second->allocated);
  return true;
}

// ---- whole heap ----

void CPageManager::RebuildFreeList() {
  freeNumbers_.clear();
  // Numbers go in ascending and are taken from the back, so with 1, 4 and 6 vacant the next page
  // gets 6.
  for (size_t i = 0; i < pages_.size(); ++i) {
    if (pages_[i] == nullptr) freeNumbers_.push_back(uint32_t(i));
  }
}

uint64_t CPageManager::GetHeapSize() const {
  uint64_t total = 0;
  for (const CPage* page : pages_) {
    if (page == nullptr) continue;
    if (page->kind == kPageString) {
      // A string counts its text and terminator rather than its buffer size: three bytes of text
      // count as 4, and a missing text as 1.
      total += page->GetText() == nullptr ? 1 : uint64_t(page->GetTextLength()) + 1;
    } else {
      total += page->data.GetSize();
    }
  }
  return total;
}

void CPageManager::Clear() {
  // Pages are deleted straight from the table without a cascade, so script destructors have to be
  // run beforehand through DropGlobalPage or DropPageReference.
  DeletePointerVector(pages_);
  // Spare objects are not in the page table and need their own deletion; only the first
  // cacheCount_ entries are in use.
  for (uint32_t i = 0; i < cacheCount_; ++i) delete cache_[i];
  cacheCount_ = 0;
  pages_.clear();
  pageCount_ = 0;
  freeNumbers_.clear();
  globalPageNumber_ = -1;
}

}  // namespace brelvm
