// Array pages: one dimension per page. A page with subRank 0 holds the element values; a page with
// subRank n > 0 holds the page numbers of the arrays of the next dimension (subRank n - 1). The
// lengths of a multi-dimensional array are given innermost first: lengths[rank - 1] is the outer
// page's own length.
#include <algorithm>
#include <cstring>
#include <vector>

#include "vm/page.h"

namespace brelvm {

namespace {

// As an int32_t this word is -1, a number GetPage refuses, so a slot that holds it reads as having
// no page instead of naming some other page.
constexpr uint32_t kNoPage = 0xFFFFFFFFu;

// These type tests accept the reference form of an array type along with the plain one. Code that
// must turn reference arrays away compares with the plain constants itself, as Grow, ClearElement
// and FillArray do.
bool IsWordArray(int32_t type) {
  return type == kTypeArrayInt || type == kTypeArrayFloat || type == kTypeArrayBool ||
         type == kTypeRefArrayInt || type == kTypeRefArrayFloat || type == kTypeRefArrayBool;
}
bool IsStringArray(int32_t type) {
  return type == kTypeArrayString || type == kTypeRefArrayString;
}
bool IsStructArray(int32_t type) {
  return type == kTypeArrayStruct || type == kTypeRefArrayStruct;
}
bool IsDelegateArray(int32_t type) {
  return type == kTypeArrayDelegate || type == kTypeRefArrayDelegate;
}

// The element page of a nested level, when it is an array page one level further down.
const CPage* InnerArray(const CPageManager* manager, const CPage& page, uint32_t element) {
  if (element >= page.GetSlotCount()) return nullptr;
  const CPage* inner = manager->GetPage(int32_t(page.Slots()[element]));
  // The subRank must fall by exactly one per step. A walk built on this therefore ends after at
  // most subRank steps, even if an element word names a page further out or the array itself.
  if (inner == nullptr || inner->kind != kPageArray || inner->subRank != page.subRank - 1) {
    return nullptr;
  }
  return inner;
}

// Creates one element page of a last-dimension array; false for an element type without pages.
bool CreateElementPage(CPageManager* manager, const CPage& array, bool call_constructors,
                       int32_t& number) {
  if (IsStringArray(array.arrayType)) return manager->CreateStringPage("", number);
  if (IsStructArray(array.arrayType)) {
    return manager->CreateStructPage(array.structType, number, call_constructors);
  }
  if (IsDelegateArray(array.arrayType)) return manager->CreateDelegatePage(number);
  return false;
}

}  // namespace

bool CPage::OwnsElementPages() const {
  // subRank is tested first because the words of an outer dimension are page numbers whatever the
  // element type: a two-dimensional int array owns its rows, while each row owns nothing.
  return kind == kPageArray &&
         (subRank > 0 || IsStringArray(arrayType) || IsStructArray(arrayType));
}

bool CPage::Alloc(int32_t array_rank, const std::vector<int32_t>& lengths, bool call_constructors) {
  if (kind != kPageArray || allocated || array_rank < 0) return false;
  if (array_rank > kMaxRank || lengths.size() < size_t(array_rank)) return false;
  // The elements of all levels together must stay countable: a product of lengths that would
  // pass the bound fails here instead of wrapping.
  int64_t level_count = 1;
  int64_t total = 0;
  // Runs from the outer length inwards and counts the words of each level, page numbers included.
  // Lengths {3, 4} give 4 outer words, then 12 inner ones, so total is 16. level_count is within
  // the bound before each multiplication, so the product of it and an int32_t length fits 64 bits.
  for (int32_t level = array_rank - 1; level >= 0; --level) {
    const int32_t length = lengths[size_t(level)];
    // Levels inside an empty one are never built, so their lengths do not count. AllocLevel stops
    // at the same place.
    if (length < 1) break;
    level_count *= length;
    total += level_count;
    if (level_count > kMaxElements || total > kMaxElements) return false;
  }
  return AllocLevel(array_rank, lengths, call_constructors);
}

bool CPage::AllocLevel(int32_t array_rank, const std::vector<int32_t>& lengths,
                       bool call_constructors) {
  if (allocated) return false;
  // Rank 0 succeeds without a buffer: the page stays unallocated and has no dimension.
  if (array_rank == 0) {
    subRank = -1;
    return true;
  }
  const int32_t length = lengths[size_t(array_rank - 1)];
  subRank = array_rank - 1;
  // An empty dimension records its subRank but stays unallocated, and this counts as success.
  if (length < 1) return true;
  if (!data.Resize(uint32_t(length) * 4)) return false;
  rank = array_rank;
  const bool element_pages = array_rank > 1 || IsStringArray(arrayType) ||
                             IsStructArray(arrayType) || IsDelegateArray(arrayType);
  // Every element holds a valid word before any page is created, so that a failure part-way
  // leaves nothing that a later release could misread.
  std::fill_n(Slots(), length, element_pages ? kNoPage : 0u);
  if (!element_pages) {
    allocated = true;
    return true;
  }
  for (int32_t i = 0; i < length; ++i) {
    int32_t number = -1;
    bool ok;
    if (array_rank > 1) {
      ok = manager->CreateArrayPage(arrayType, structType, number);
      if (ok) {
        // The number goes into the slot before the inner level is filled, so if that level fails
        // the cleanup below finds the page through this array.
        Slots()[i] = uint32_t(number);
        ok = manager->GetPage(number)->AllocLevel(array_rank - 1, lengths, call_constructors);
      }
    } else {
      ok = CreateElementPage(manager, *this, call_constructors, number);
      // A constructor may have run script code that resized this array under us.
      if (ok && GetSlotCount() != uint32_t(length)) {
        // The new page is not in any slot yet, so the cleanup below could not reach it and it has
        // to be released here.
        manager->ReleasePage(number);
        ok = false;
      }
      if (ok) Slots()[i] = uint32_t(number);
    }
    if (!ok) {
      // Nothing of a failed allocation stays: the pages made so far are released.
      manager->ReleaseArrayElements(this, 0);
      data.Resize(0);
      return false;
    }
  }
  // Raised only when every element exists. Until then GetElementCount reports 0, also to script
  // code run by an element's constructor.
  allocated = true;
  return true;
}

bool CPage::Free() {
  if (kind != kPageArray) return false;
  return manager->FreeArray(this);
}

// Lengthens a last-dimension array in place; existing elements keep their words, and string,
// struct and delegate arrays get a new page for each added slot. Growing from 2 to 5 creates pages
// for slots 2, 3 and 4. If creating one fails, the new length stays and the slots not reached hold
// kNoPage.
bool CPage::Grow(int32_t length) {
  if (kind != kPageArray || !allocated || subRank > 0) return false;
  const int32_t old_length = int32_t(GetSlotCount());
  // The upper bound keeps the byte size below within 32 bits: 0x3FFFFFFF elements take 0xFFFFFFFC
  // bytes.
  if (length < old_length || length > kMaxElements) return false;
  const bool pages =
      IsStringArray(arrayType) || IsStructArray(arrayType) || IsDelegateArray(arrayType);
  if (!pages && arrayType != kTypeArrayInt && arrayType != kTypeArrayFloat &&
      arrayType != kTypeArrayBool) {
    return false;
  }
  if (!data.Resize(uint32_t(length) * 4)) return false;
  std::fill(Slots() + old_length, Slots() + length, pages ? kNoPage : 0u);
  if (!pages) return true;
  for (int32_t i = old_length; i < length; ++i) {
    int32_t number = -1;
    if (!CreateElementPage(manager, *this, true, number)) return false;
    // A constructor may have run script code that resized this array under us.
    if (GetSlotCount() != uint32_t(length)) {
      manager->ReleasePage(number);
      return false;
    }
    Slots()[i] = uint32_t(number);
  }
  return true;
}

bool CPage::Shrink(int32_t length) {
  if (kind != kPageArray || !allocated) return false;
  if (length < 0 || uint32_t(length) > GetSlotCount()) return false;
  // The elements from `length` on own pages that must be released, so cutting the buffer alone is
  // enough only for the other arrays, those of delegates included.
  if (OwnsElementPages()) return manager->ReleaseArrayElements(this, length);
  return data.Resize(uint32_t(length) * 4);
}

bool CPage::ClearElement(int32_t index) {
  if (kind != kPageArray || index < 0 || index >= GetElementCount()) return false;
  // Only last-dimension string and struct arrays have an element to clear. Everything else,
  // reference forms included, is left as it is and reported as success.
  if (subRank > 0 || !(arrayType == kTypeArrayString || arrayType == kTypeArrayStruct)) {
    return true;
  }
  const uint32_t element = Slots()[index];
  if (element == kNoPage) return true;
  // The slot is emptied before the release because releasing a struct can run its destructor, and
  // script code must not find the departing page through this array.
  Slots()[index] = kNoPage;
  return manager->ReleasePage(int32_t(element));
}

// Follows element 0 of each level down to subRank 0, so the first row stands for all rows. An
// outer array of 4 rows with 3 elements each gives {3, 4}, the innermost-first order that Alloc
// takes. An empty outer level fails, since there is no element to follow.
bool CPage::GetDimensions(std::vector<int32_t>& lengths) const {
  if (kind != kPageArray || subRank < 0 || subRank > kMaxRank) return false;
  lengths.assign(size_t(subRank) + 1, 0);
  const CPage* level = this;
  while (true) {
    lengths[size_t(level->subRank)] = level->GetElementCount();
    if (level->subRank == 0) return true;
    if (level->GetElementCount() < 1) return false;
    level = InnerArray(manager, *level, 0);
    if (level == nullptr) return false;
  }
}

// Dimensions count from 1 at the outer page, the reverse of the order in `lengths`: for 4 rows of
// 3 elements, dimension 1 gives 4 and dimension 2 gives 3. An unallocated or one-dimensional array
// answers without looking at `dimension`.
bool CPage::GetLength(int32_t dimension, int32_t& length) const {
  if (kind != kPageArray) return false;
  if (!allocated) {
    length = 0;
    return true;
  }
  if (subRank == 0) {
    length = GetElementCount();
    return true;
  }
  if (dimension < 1 || dimension > rank) return false;
  const CPage* level = this;
  for (int32_t d = 1; d < dimension; ++d) {
    if (level->GetElementCount() < 1) {
      length = 0;
      return true;
    }
    level = InnerArray(manager, *level, 0);
    if (level == nullptr) return false;
  }
  length = level->GetElementCount();
  return true;
}

bool CPage::CopyFrom(const CPage& source) {
  return CopyFromLevel(source, 0);
}

// Copies values into the pages the destination already has, so both sides need the same subRank
// and slot count at every level. A failure part-way leaves the elements copied so far.
bool CPage::CopyFromLevel(const CPage& source, int32_t depth) {
  if (kind != kPageArray || source.kind != kPageArray || depth > kMaxRank) return false;
  if (subRank != source.subRank || GetSlotCount() != source.GetSlotCount()) return false;
  if (&source == this) return true;
  const uint32_t count = GetSlotCount();
  if (subRank > 0) {
    for (uint32_t i = 0; i < count; ++i) {
      CPage* target = manager->GetPage(int32_t(Slots()[i]));
      const CPage* from = InnerArray(manager, source, i);
      if (target == nullptr || from == nullptr || target->kind != kPageArray) return false;
      if (!target->CopyFromLevel(*from, depth + 1)) return false;
    }
    return true;
  }
  const int32_t type = source.arrayType;
  if (IsStringArray(type)) {
    for (uint32_t i = 0; i < count; ++i) {
      CPage* target = manager->GetPage(int32_t(Slots()[i]));
      const CPage* from = manager->GetPage(int32_t(source.Slots()[i]));
      if (target == nullptr || from == nullptr || !target->AssignString(*from)) return false;
    }
    return true;
  }
  if (IsStructArray(type)) {
    for (uint32_t i = 0; i < count; ++i) {
      if (!manager->AssignStruct(int32_t(Slots()[i]), int32_t(source.Slots()[i]))) return false;
    }
    return true;
  }
  // Delegate elements are copied as page numbers, so afterwards both arrays name the same delegate
  // pages. Reference forms of the word arrays are refused.
  if (type == kTypeArrayInt || type == kTypeArrayFloat || type == kTypeArrayBool ||
      type == kTypeArrayDelegate) {
    if (count > 0) std::memcpy(Slots(), source.Slots(), size_t(count) * 4);
    return true;
  }
  return false;
}

// ---- by page number ----

bool CPageManager::DuplicateArray(int32_t number, int32_t& new_number) {
  const CPage* source = GetPage(number);
  if (source == nullptr || source->kind != kPageArray) return false;
  int32_t n;
  if (!CreateArrayPage(source->arrayType, source->structType, n)) return false;
  CPage* copy = GetPage(n);
  // An unallocated source hands over just its shape. `source` is still valid after the creation
  // above because the page table stores pointers, and its growth does not move the page objects.
  copy->rank = source->rank;
  copy->subRank = source->subRank;
  if (source->allocated) {
    std::vector<int32_t> lengths;
    bool ok = source->GetDimensions(lengths);
    if (ok) {
      // subRank + 1 is the number of dimensions. Constructors are skipped because CopyFrom
      // overwrites the new elements at once.
      ok = copy->Alloc(source->subRank + 1, lengths, false) && copy->CopyFrom(*source);
    }
    if (!ok) {
      DiscardPage(n);
      return false;
    }
  }
  new_number = n;
  return true;
}

bool CPageManager::ResizeArray(int32_t number, int32_t length) {
  CPage* page = GetPage(number);
  if (page == nullptr || page->kind != kPageArray) return false;
  if (!page->allocated) {
    if (length < 1) return true;
    return page->Alloc(1, std::vector<int32_t>{length}, true);
  }
  if (length < 1) {
    // Any length below 1 frees the array, but only 0 is reported as success; a negative length
    // returns false after freeing.
    if (!FreeArray(page)) return false;
    return length == 0;
  }
  const int32_t current = int32_t(page->GetSlotCount());
  if (length == current) return true;
  // Only a last dimension can change its length: the element arrays of an outer dimension
  // would be left half-built or unreleased.
  if (page->subRank > 0) return false;
  return length < current ? page->Shrink(length) : page->Grow(length);
}

bool CPageManager::CopyArrayRange(int32_t destination, int32_t source, int32_t source_start,
                                  int32_t destination_start, int32_t& count) {
  CPage* target = GetPage(destination);
  CPage* from = GetPage(source);
  if (target == nullptr || from == nullptr || target->kind != kPageArray ||
      from->kind != kPageArray) {
    return false;
  }
  // Element words of an outer dimension are page numbers: copying them would share pages.
  if ((target->allocated && target->subRank > 0) || (from->allocated && from->subRank > 0)) {
    return false;
  }
  int64_t n = count;
  int64_t from_start = source_start;
  int64_t to_start = destination_start;
  // Cutting a negative start shifts the other start by the same amount, so elements stay paired.
  // Source start -2, destination start 0 and count 5 become 0, 2 and 3. The sums are 64-bit so
  // that extreme starts cannot overflow.
  while (from_start < 0 || to_start < 0) {
    if (from_start < 0) {
      n += from_start;
      to_start -= from_start;
      from_start = 0;
    }
    if (to_start < 0) {
      n += to_start;
      from_start -= to_start;
      to_start = 0;
    }
  }
  if (n < 1) {
    count = 0;
    return true;
  }
  // A start past the end makes n negative, which ends as a successful copy of 0 elements. `count`
  // is written only on success.
  n = std::min({n, int64_t(from->GetElementCount()) - from_start,
                int64_t(target->GetElementCount()) - to_start});
  if (n < 1) {
    count = 0;
    return true;
  }
  const int32_t type = target->arrayType;
  if (!IsWordArray(type) && !IsStringArray(type) && !IsStructArray(type)) return false;
  // When the ranges overlap and the destination lies higher, copying runs from the end. Moving 3
  // elements of a b c d from 0 to 1 gives a a b c; going forwards would spread a over all of them.
  const bool backwards = target == from && to_start > from_start && to_start < from_start + n;
  for (int64_t k = 0; k < n; ++k) {
    const int64_t i = backwards ? n - 1 - k : k;
    // Struct assignments can run destructors, and those may resize either array.
    if (uint64_t(from_start + i) >= from->GetSlotCount() ||
        uint64_t(to_start + i) >= target->GetSlotCount()) {
      return false;
    }
    const uint32_t word = from->Slots()[from_start + i];
    const uint32_t old_word = target->Slots()[to_start + i];
    if (IsWordArray(type)) {
      target->Slots()[to_start + i] = word;
    } else if (IsStringArray(type)) {
      // Strings and structs are copied into the pages the target already holds, so its element
      // words do not change and no page becomes shared.
      CPage* to_text = GetPage(int32_t(old_word));
      const CPage* from_text = GetPage(int32_t(word));
      if (to_text == nullptr || from_text == nullptr || !to_text->AssignString(*from_text)) {
        return false;
      }
    } else if (!AssignStruct(int32_t(old_word), int32_t(word))) {
      return false;
    }
  }
  count = int32_t(n);
  return true;
}

bool CPageManager::FillArray(int32_t number, int32_t start, int32_t& count, uint32_t value) {
  CPage* page = GetPage(number);
  if (page == nullptr || page->kind != kPageArray) return false;
  if (page->allocated && page->subRank > 0) return false;
  int64_t n = count;
  int64_t from = start;
  // A negative start uses up part of the count: start -2 with count 5 fills elements 0 to 2.
  if (from < 0) {
    n += from;
    from = 0;
  }
  if (n < 1) {
    count = 0;
    return true;
  }
  n = std::min(n, int64_t(page->GetElementCount()) - from);
  if (n < 1) {
    count = 0;
    return true;
  }
  const int32_t type = page->arrayType;
  if (type == kTypeArrayInt || type == kTypeArrayFloat || type == kTypeArrayBool) {
    // For word arrays `value` is stored unchanged; in the string and struct branches below it is
    // the number of the page to copy from.
    std::fill_n(page->Slots() + from, n, value);
  } else if (IsStringArray(type)) {
    const CPage* text = GetPage(int32_t(value));
    if (text == nullptr || text->kind != kPageString) return false;
    for (int64_t i = from; i < from + n; ++i) {
      CPage* element = GetPage(int32_t(page->Slots()[i]));
      if (element == nullptr || !element->AssignString(*text)) return false;
    }
  } else if (type == kTypeArrayStruct) {
    for (int64_t i = from; i < from + n; ++i) {
      // Tested on each pass because the struct assignment before it can run a destructor that
      // resizes this array.
      if (uint64_t(i) >= page->GetSlotCount()) return false;
      if (!AssignStruct(int32_t(page->Slots()[i]), int32_t(value))) return false;
    }
  } else {
    return false;
  }
  count = int32_t(n);
  return true;
}

}  // namespace brelvm
