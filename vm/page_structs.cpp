// Struct pages: creation with constructors (nested members first), destructors, and copying one
// struct into another with the reference counts kept right.
#include <vector>

#include "vm/page.h"
#include "vm/page_host.h"

namespace brelvm {

namespace {

// Keeps a page from being freed while a copy reads or writes it.
class BusyScope {
 public:
  // The count goes up and down instead of being set, so two scopes on one page can overlap: the
  // end of the inner one leaves the outer hold in place.
  explicit BusyScope(CPage& page) : page_(page) { ++page_.busy; }
  ~BusyScope() { --page_.busy; }
  // A copied scope would lower the count twice for one raise.
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  CPage& page_;
};

}  // namespace

bool CPageManager::CreateStructPage(int32_t struct_number, int32_t& number, bool call_constructor) {
  return CreateStructPageNested(struct_number, number, call_constructor);
}

// Members are filled before the struct's own constructor runs, so the constructor finds them in
// place. `number` is written only on success; after a failure the caller's variable keeps its old
// value.
bool CPageManager::CreateStructPageNested(int32_t struct_number, int32_t& number,
                                          bool call_constructor) {
  if (host_ == nullptr || struct_number < 0 || struct_number >= host_->GetStructCount()) {
    return false;
  }
  const StructRecord* record = host_->GetStructRecord(struct_number);
  if (record == nullptr) return false;
  // A struct that contains itself (directly or through other members) would nest forever.
  if (structNesting_ >= kMaxStructNesting) return false;
  CPage* page;
  const int32_t n = NewPage(kPageStruct, page);
  if (n < 0) return false;
  // Only the filling of members counts as nesting. The count is lowered before the result is
  // tested, so a failure cannot leave it raised, and the constructor below runs at the former
  // depth.
  ++structNesting_;
  // Struct owners are numbered behind the functions: with 100 functions, struct 3 has owner index
  // 103.
  const bool ok = page->InitVariables(record->members, host_->GetFunctionCount() + struct_number,
                                      call_constructor);
  --structNesting_;
  if (!ok) {
    DiscardPage(n);
    return false;
  }
  if (call_constructor && record->constructor != -1) {
    if (!CallMethodOn(record->constructor, n)) {
      // The failed constructor may have led to this page being freed and its number given to
      // another page, so the number is discarded only while it still stands for the page made
      // here.
      if (GetPage(n) == page) DiscardPage(n);
      return false;
    }
  }
  number = n;
  return true;
}

bool CPageManager::CallStructDestructor(int32_t number) {
  const CPage* page = GetPage(number);
  if (page == nullptr || page->kind != kPageStruct) return false;
  const StructRecord* record = page->GetOwnerRecord();
  if (record == nullptr) return false;
  // Both values mean there is nothing to call, which counts as success.
  if (record->destructor == -1 || record->destructor == -2) return true;
  return CallMethodOn(record->destructor, number);
}

bool CPageManager::CopyArrayShape(CPage& destination, const CPage& source, int32_t array_type,
                                  int32_t struct_type) {
  // Without this test FreeArray would empty the source before it is read.
  if (&destination == &source) return true;
  if (!FreeArray(&destination)) return false;
  // An unallocated source leaves the destination freed, and that is a complete copy.
  if (!source.allocated) return true;
  std::vector<int32_t> lengths;
  if (!source.GetDimensions(lengths)) return false;
  destination.arrayType = array_type;
  destination.structType = struct_type;
  return destination.Alloc(source.subRank + 1, lengths, false) && destination.CopyFrom(source);
}

// Works slot by slot and leaves the reference counts of this page's own reference slots to the
// caller. A failure part of the way through leaves the earlier members already copied.
bool CPageManager::CopyStructMembers(CPage& destination, const CPage& source, int32_t depth) {
  if (depth > kMaxStructNesting) return false;
  const uint32_t count = destination.GetSlotCount();
  if (source.GetSlotCount() != count || destination.slotTypes.GetCount() != count ||
      source.slotTypes.GetCount() != count) {
    return false;
  }
  // The whole layout is compared before the first write, so structs of different shape leave every
  // slot untouched.
  for (uint32_t i = 0; i < count; ++i) {
    if (destination.slotTypes[i] != source.slotTypes[i]) return false;
  }
  const StructRecord* record = destination.GetOwnerRecord();
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t type = int32_t(destination.slotTypes[i]);
    const uint32_t from = source.Slots()[i];
    const uint32_t to = destination.Slots()[i];
    if (IsPlainType(type) || IsReferenceType(type)) {
      destination.Slots()[i] = from;
    } else if (type == kTypeString) {
      // The destination keeps its own string page and takes over only the text, so the slot's page
      // number stays and the two structs do not share a page.
      CPage* target = GetPage(int32_t(to));
      const CPage* text = GetPage(int32_t(from));
      if (target == nullptr || text == nullptr || !target->AssignString(*text)) return false;
    } else if (type == kTypeStruct) {
      CPage* target = GetPage(int32_t(to));
      const CPage* nested = GetPage(int32_t(from));
      if (target == nullptr || nested == nullptr || target->kind != kPageStruct ||
          nested->kind != kPageStruct) {
        return false;
      }
      if (!AssignStructPages(*target, *nested, depth + 1)) return false;
    } else if (IsArrayType(type)) {
      CPage* target = GetPage(int32_t(to));
      const CPage* array = GetPage(int32_t(from));
      if (target == nullptr || array == nullptr || target->kind != kPageArray ||
          array->kind != kPageArray) {
        return false;
      }
      // The element struct type comes from the destination's member record where there is one; the
      // source array's own value is the fallback.
      int32_t struct_type = array->structType;
      if (record != nullptr && i < record->members.size())
        struct_type = record->members[i].structType;
      if (!CopyArrayShape(*target, *array, type, struct_type)) return false;
    } else if (type == kTypeDelegate) {
      CPage* target = GetPage(int32_t(to));
      const CPage* delegate = GetPage(int32_t(from));
      if (target == nullptr || delegate == nullptr || !target->AssignDelegate(*delegate)) {
        return false;
      }
    } else {
      // A slot of unknown type may hold a page number, so it is not copied as a raw word.
      return false;
    }
  }
  return true;
}

// Assigns one struct page from another: the destination's references are released, every
// member copied, and the copied references counted. A nested struct member is assigned the same
// way, so the references it held before are released as well.
bool CPageManager::AssignStructPages(CPage& destination, const CPage& source, int32_t depth) {
  if (&destination == &source) return true;
  if (depth > kMaxStructNesting) return false;
  BusyScope keep_destination(destination);
  BusyScope keep_source(const_cast<CPage&>(source));
  // The release must come first: the copy overwrites the slots that say which references were
  // held.
  if (!ReleaseReferencesOf(destination)) return false;
  if (!CopyStructMembers(destination, source, depth)) return false;
  return AddRefReferencesOf(destination);
}

bool CPageManager::AssignStruct(int32_t destination, int32_t source) {
  CPage* target = GetPage(destination);
  const CPage* from = GetPage(source);
  if (target == nullptr || from == nullptr || target->kind != kPageStruct ||
      from->kind != kPageStruct) {
    return false;
  }
  return AssignStructPages(*target, *from, 0);
}

bool CPageManager::DuplicateStruct(int32_t number, int32_t struct_number, int32_t& new_number) {
  CPage* source = GetPage(number);
  if (source == nullptr || source->kind != kPageStruct) return false;
  BusyScope keep_source(*source);
  int32_t n;
  // No constructor runs, because the copy overwrites the members anyway.
  if (!CreateStructPageNested(struct_number, n, false)) return false;
  CPage* copy = GetPage(n);
  bool ok;
  {
    // The inner block ends this hold before DiscardPage can be called on the copy; the source
    // stays held until the method returns.
    BusyScope keep_copy(*copy);
    ok = CopyStructMembers(*copy, *source, 0);
  }
  if (!ok) {
    DiscardPage(n);
    return false;
  }
  AddRefReferencesOf(*copy);
  new_number = n;
  return true;
}

}  // namespace brelvm
