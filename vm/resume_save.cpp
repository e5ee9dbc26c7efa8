// Resume files: writing the VM's state, and reading it back into a staging heap that is checked
// whole before it replaces the running state.
#include "vm/resume_save.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "foundation/usernotice.h"
#include "vm/pellix_vm.h"

namespace brelvm {

namespace {

// Serialises a running VM into a flat sequence of 32-bit words and zero-terminated texts, and
// rebuilds it from one. CResume::Write fills a Writer in memory and hands the bytes to the store
// at the end; CResume::Read runs a Loader over a Reader, which fills a Staged state that is moved
// into the VM after parsing and cross-checks succeed. CodeMap serves both directions, turning code
// offsets into named functions and back. The write calls and the Loader must agree field by field,
// and the Loader's version tests also keep older layouts readable, so a new field needs a new
// version and its own test.
constexpr char kMagic[4] = {'R', 'S', 'M', '\0'};
// The same bits as int32 -1: in a slot or stack it means no page, and as a page's kind word it
// marks an empty page number, which ReadPage sees as kind -1.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// ---- writing ----

class Writer {
 public:
  // After one failed write ok_ stays false and the short circuit skips later writes, so callers
  // can write a long run of fields and test ok() once before using the result.
  void U32(uint32_t v) { ok_ = ok_ && file_.WriteU32(v); }
  // The size plus one takes in the terminating zero, which Reader::Text needs to find the end; an
  // empty string is thus stored as a single zero byte.
  void Text(const std::string& s) { ok_ = ok_ && file_.WriteBytes(s.c_str(), uint32_t(s.size()) + 1); }
  void Bytes(const void* p, uint32_t n) {
    // Empty buffers are skipped because their pointer may be null, as with the body in
    // WriteComments when there is nothing to carry over.
    if (n != 0) ok_ = ok_ && file_.WriteBytes(p, n);
  }
  bool ok() const { return ok_; }
  std::vector<uint8_t> Take() const {
    return std::vector<uint8_t>(file_.GetData(), file_.GetData() + file_.GetSize());
  }

 private:
  CWriteFile file_;
  bool ok_ = true;
};

// ---- reading: every read fails (and stays failed) when the data ends first ----

class Reader {
 public:
  // The reader borrows the data: the vector it was built from must outlive it and must not be
  // resized meanwhile.
  Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool U32(uint32_t& v) {
    if (size_t(end_ - p_) < 4) return false;
    // Copied rather than read through a cast pointer, since texts of odd length leave the
    // following words unaligned.
    std::memcpy(&v, p_, 4);
    p_ += 4;
    return true;
  }
  bool I32(int32_t& v) {
    uint32_t u;
    if (!U32(u)) return false;
    v = int32_t(u);
    return true;
  }
  bool Text(std::string& s) {
    if (p_ == end_) return false;
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(p_, 0, size_t(end_ - p_)));
    // Without a zero before the end of the data the text is refused, so the scan never leaves the
    // buffer and p_ stays where it was.
    if (zero == nullptr) return false;
    s.assign(reinterpret_cast<const char*>(p_), size_t(zero - p_));
    p_ = zero + 1;
    return true;
  }
  // A count of items of at least `item_size` bytes each: a count the rest of the file cannot
  // hold is a lie and is refused before anything is sized by it.
  bool Count(uint32_t& n, uint32_t item_size) {
    // The product is taken in 64 bits: with an item size of 4, a count of 0x40000001 would wrap to
    // 4 in 32 bits and pass, though it stands for more than 4 GiB.
    return U32(n) && uint64_t(n) * item_size <= uint64_t(end_ - p_);
  }
  bool Bytes(memory::CFastMemory& out, uint32_t n) {
    // The length is checked before the resize, so a false size word cannot cause a large
    // allocation.
    if (size_t(end_ - p_) < n) return false;
    if (!out.Resize(n)) return false;
    if (n != 0) std::memcpy(out.GetData(), p_, n);
    p_ += n;
    return true;
  }
  const uint8_t* Position() const { return p_; }
  const uint8_t* End() const { return end_; }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

// The functions of the running script ordered by code start, for turning code offsets into
// (function, relative offset) and back, and the name index.
class CodeMap {
 public:
  // Keeps pointers to the VM's function records, so the map must not be used after those records
  // change or go away.
  explicit CodeMap(const CPellixVM& vm_const) {
    CPellixVM& vm = const_cast<CPellixVM&>(vm_const);
    codeSize_ = vm.CodeSize();
    const int32_t count = vm.GetFunctionCount();
    for (int32_t i = 0; i < count; ++i) {
      const CFunction* f = vm.GetFunctionRecord(i);
      if (f == nullptr) continue;
      byName_.emplace(f->name, f);  // the first function of a name wins
      // Functions starting outside the code stay findable by name but take no part in offset
      // lookups, where they would spoil the extents.
      if (f->codeOffset < codeSize_) starts_.push_back(f);
    }
    std::stable_sort(starts_.begin(), starts_.end(), [](const CFunction* a, const CFunction* b) {
      return a->codeOffset < b->codeOffset;
    });
  }

  // The function whose code holds the offset (greatest start not above it), or null.
  const CFunction* Containing(uint32_t offset) const {
    if (offset >= codeSize_) return nullptr;
    // Finds the first start above the offset and steps back one. With starts 0, 100 and 250,
    // offset 120 stops at 250 and yields the function at 100, so WriteCodeAddress stores the
    // relative offset 20.
    auto it = std::upper_bound(starts_.begin(), starts_.end(), offset,
                               [](uint32_t o, const CFunction* f) { return o < f->codeOffset; });
    if (it == starts_.begin()) return nullptr;
    return *(it - 1);
  }
  // Bytes of code from the function's start to the next function's start (or the code's end).
  uint32_t Extent(const CFunction& f) const {
    // Searching for a start strictly above this one skips functions that share the same start, so
    // their extent is not zero. With starts 0, 100 and 250 and 400 bytes of code, the function at
    // 100 has 150 bytes, and so has the last one.
    auto it = std::upper_bound(starts_.begin(), starts_.end(), f.codeOffset,
                               [](uint32_t o, const CFunction* g) { return o < g->codeOffset; });
    const uint32_t end = it == starts_.end() ? codeSize_ : (*it)->codeOffset;
    return end - f.codeOffset;
  }
  const CFunction* ByName(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
  }
  uint32_t CodeSize() const { return codeSize_; }

 private:
  uint32_t codeSize_ = 0;
  std::vector<const CFunction*> starts_;
  std::unordered_map<std::string, const CFunction*> byName_;
};

void ShowIPConversionFailure() {
  usernotice::ShowError(ENGINE_TEXT("ＩＰ変換に失敗しました"));
}

// Stores the absolute offset, then function name, relative offset and CRC, from which
// ReadCodeAddress finds the place again. A value that is negative as int32 is a marker, not a
// position, such as those the return stack may hold, and is stored as the bare word. An offset
// inside no function shows the error and fails the whole save.
bool WriteCodeAddress(Writer& w, const CodeMap& map, uint32_t offset) {
  w.U32(offset);
  if (int32_t(offset) < 0) return true;
  const CFunction* f = map.Containing(offset);
  if (f == nullptr) {
    ShowIPConversionFailure();
    return false;
  }
  w.Text(f->name);
  w.U32(offset - f->codeOffset);
  w.U32(f->crc);
  return true;
}

// An empty string stands for "no such function"; callers write it as it is, which keeps the field
// count of a record fixed.
std::string FunctionName(const CPellixVM& vm_const, int32_t number) {
  CPellixVM& vm = const_cast<CPellixVM&>(vm_const);
  const CFunction* f = vm.GetFunctionRecord(number);
  return f != nullptr ? f->name : std::string();
}

std::string StructName(CPellixVM& vm, int32_t number) {
  const StructRecord* s = vm.GetStructRecord(number);
  return s != nullptr ? s->name : std::string();
}

void WriteSlotTypes(Writer& w, const CPage& page) {
  const uint32_t n = page.slotTypes.GetCount();
  w.U32(n);
  w.Bytes(page.slotTypes.GetData(), n * 4);
}

// Writes kind, reference count and serial, then the fields of the kind, then the size and bytes of
// the data. ReadPage consumes exactly this order, so a change here needs a matching,
// version-guarded change there. Functions and structs are stored by name because their numbers may
// shift when the script is rebuilt.
void WritePage(Writer& w, CPellixVM& vm, const CPage& page) {
  w.U32(page.kind);
  w.U32(uint32_t(page.refCount));
  w.U32(page.serial);
  switch (page.kind) {
    case kPageGlobal:
      // Fills the number field that ReadPage reads and drops for a global page; the owner index is
      // worked out anew on load.
      w.U32(kNone);
      WriteSlotTypes(w, page);
      break;
    case kPageLocal: {
      const OwnerEntry* owner = vm.GetOwnerEntry(page.ownerIndex);
      const bool named = owner != nullptr && owner->kind == OwnerEntry::kFunction &&
                         owner->function != nullptr;
      // A page whose owner is not a function gets an empty name, which ReadPage turns back into
      // owner index -1.
      w.Text(named ? owner->function->name : std::string());
      WriteSlotTypes(w, page);
      w.U32(uint32_t(page.thisPage));
      break;
    }
    case kPageString:
      w.U32(0);
      break;
    case kPageArray:
      w.U32(uint32_t(page.subRank));
      w.U32(uint32_t(page.arrayType));
      w.Text(StructName(vm, page.structType));
      w.U32(uint32_t(page.rank));
      w.U32(page.allocated ? 1 : 0);
      break;
    case kPageStruct: {
      const StructRecord* record = page.GetOwnerRecord();
      // The constructor and destructor names and the zero word keep the record's layout; on load
      // the struct is found by the name that follows them.
      w.Text(record != nullptr ? FunctionName(vm, record->constructor) : std::string());
      w.Text(record != nullptr ? FunctionName(vm, record->destructor) : std::string());
      w.U32(0);
      w.Text(record != nullptr ? record->name : std::string());
      WriteSlotTypes(w, page);
      break;
    }
    default:  // delegates: nothing
      break;
  }
  w.U32(page.data.GetSize());
  w.Bytes(page.data.GetData(), page.data.GetSize());
}

void WriteStack(Writer& w, const CIntStack& stack) {
  w.U32(stack.Size());
  for (uint32_t i = 0; i < stack.Size(); ++i) w.U32(stack.At(i));
}

// ---- reading into the staging state ----

struct Staged {
  explicit Staged(IPageHost* host) : pages(host) {}
  uint32_t ip = 0;
  std::vector<uint32_t> values;
  std::vector<uint32_t> returns, locals, frames, structs;
  CPageManager pages;
  std::vector<std::string> savedNames;
};

// An owning slot must hold a page of the kind its type calls for; a reference slot is checked more
// loosely in CheckReferences.
bool IsOwningType(int32_t type) {
  return IsPageValuedType(type) && !IsReferenceType(type);
}

// The kind of page an owning slot or element of the type holds.
uint32_t KindForType(int32_t type) {
  if (type == kTypeString) return kPageString;
  if (type == kTypeStruct) return kPageStruct;
  if (type == kTypeDelegate) return kPageDelegate;
  return kPageArray;
}

class Loader {
 public:
  Loader(CPellixVM& vm, CResume& resume, Reader& r, uint32_t version)
      : vm_(vm), resume_(resume), r_(r), version_(version), map_(vm) {}

  // Reads the body behind the key and comments, in the order CResume::Write puts it out. Returning
  // false at any point leaves the staged state unfinished, and the caller must then discard it.
  bool Run(Staged& s) {
    if (version_ >= 4) {
      if (!ReadCodeAddress(s.ip)) return false;
    } else if (!r_.U32(s.ip)) {
      return false;
    }
    // The instruction pointer must name an instruction of the running script.
    if (s.ip >= map_.CodeSize()) return false;
    uint32_t reserved;
    if (!r_.U32(reserved)) return false;
    uint32_t n;
    if (!r_.Count(n, 4)) return false;
    s.values.resize(n);
    // The result needs no test, because Count has already made sure that n words are there.
    for (uint32_t& v : s.values) r_.U32(v);
    // Before version 4 the return stack comes first and holds raw offsets; from version 4 on it
    // follows the struct stack and holds code address records.
    if (version_ < 4 && !ReadRawStack(s.returns)) return false;
    if (!ReadRawStack(s.locals) || !ReadRawStack(s.frames) || !ReadRawStack(s.structs)) {
      return false;
    }
    if (version_ >= 4) {
      // Four bytes is the smallest code address record, a bare marker. The entry limit matters
      // because CResume::Read later pushes these values into a stack of fixed capacity.
      if (!r_.Count(n, 4) || n > CResume::kMaxStackEntries) return false;
      s.returns.resize(n);
      for (uint32_t& v : s.returns) {
        if (!ReadCodeAddress(v)) return false;
      }
    }
    // Markers come through ReadCodeAddress unchecked, so here the two known ones are let through
    // and anything else must lie inside the code.
    for (uint32_t v : s.returns) {
      if (v != kReturnFromMain && v != kReturnToNative && v >= map_.CodeSize()) return false;
    }
    for (uint32_t v : s.frames) {
      if (v > kFrameRunFunction || v == 3) return false;
    }
    int32_t global_number;
    if (!r_.I32(global_number) || !r_.U32(reserved)) return false;
    uint32_t pairs;
    if (!r_.Count(pairs, 8)) return false;
    // The pairs are read past and dropped; Write stores a count of zero here.
    for (uint32_t i = 0; i < pairs * 2; ++i) r_.U32(reserved);
    // Files older than version 9 carry no serial counter and start again from 1, matching the zero
    // serials their pages receive in ReadPage.
    uint32_t serial_counter = 1;
    if (version_ >= 9 && !r_.U32(serial_counter)) return false;
    if (serial_counter == 0 || serial_counter > CPageManager::kSerialLimit) return false;
    if (!r_.Count(n, 4)) return false;
    // Pages are appended in order and their position is their page number, which is why empty
    // numbers are stored too; leaving one out would shift each reference to a later page.
    for (uint32_t i = 0; i < n; ++i) {
      if (!ReadPage(s.pages)) return false;
    }
    s.pages.SetGlobalPageNumber(global_number);
    s.pages.SetSerialCounter(serial_counter);
    if (version_ >= 6) {
      if (!r_.Count(n, 1)) return false;
      s.savedNames.resize(n);
      for (std::string& name : s.savedNames) {
        if (!r_.Text(name)) return false;
      }
    }
    // These passes wait until the heap and the name list are complete, since a page may refer to
    // one stored after it and the saved function names come behind the pages.
    return RemapDelegates(s) && CheckReferences(s);
  }

 private:
  bool ReadRawStack(std::vector<uint32_t>& out) {
    uint32_t n;
    if (!r_.Count(n, 4) || n > CResume::kMaxStackEntries) return false;
    out.resize(n);
    for (uint32_t& v : out) r_.U32(v);
    return true;
  }

  // A code address record, turned into an offset of the running script. A changed CRC sets the
  // mismatch flag and names the function.
  bool ReadCodeAddress(uint32_t& offset) {
    uint32_t saved;
    if (!r_.U32(saved)) return false;
    if (int32_t(saved) < 0) {
      offset = saved;
      return true;
    }
    std::string name;
    uint32_t relative, crc;
    if (!r_.Text(name) || !r_.U32(relative) || !r_.U32(crc)) return false;
    // The saved absolute offset is not used from here on. A function saved at 0x100 with the
    // position 0x120 has the relative offset 0x20; if it now starts at 0x180, the result is 0x1A0.
    const CFunction* f = map_.ByName(name);
    if (f == nullptr) return false;
    if (f->crc != crc) {
      // This flag is what lets ResumeLoadCall ask the player instead of reporting the fatal error.
      // The text gives the running script's CRC first, then the saved one.
      resume_.crcMismatch = true;
      resume_.mismatchText += FormatToString(ENGINE_TEXT("%s 元CRC %08x セーブデータCRC %08x"),
                                             name.c_str(), f->crc, crc);
      return false;
    }
    // The offset must lie inside that function's own code.
    if (f->codeOffset >= map_.CodeSize() || relative >= map_.Extent(*f)) return false;
    offset = f->codeOffset + relative;
    return true;
  }

  bool ReadSlotTypes(CPage& page) {
    uint32_t n;
    if (!r_.Count(n, 4)) return false;
    page.slotTypes.Resize(n);
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t type = 0;
      r_.U32(type);
      if (!IsSlotType(int32_t(type))) return false;
      page.slotTypes[i] = type;
    }
    return true;
  }

  // Reads one page record and appends it to the staging heap. The kind fields fall into two steps:
  // first the description, resolved against the running script, then the data, whose size must
  // agree with it.
  bool ReadPage(CPageManager& pages) {
    int32_t kind;
    if (!r_.I32(kind)) return false;
    if (kind == -1) {
      pages.AppendLoadedPage(nullptr);
      return true;
    }
    if (kind < 0 || kind > int32_t(kPageDelegate)) return false;
    // The unique_ptr frees the page on each early return below; it is released to the staging
    // manager after the last check.
    auto page = std::make_unique<CPage>(&pages);
    page->kind = uint32_t(kind);
    // Defaults for files too old to hold these fields: reference counts begin with version 1,
    // serials with version 9.
    page->refCount = 1;
    page->serial = 0;
    if (version_ >= 1 && !r_.I32(page->refCount)) return false;
    if (page->refCount < 0) return false;
    if (version_ >= 9 && !r_.U32(page->serial)) return false;
    const int32_t functions = vm_.GetFunctionCount();
    const int32_t structs = vm_.GetStructCount();
    std::string text;
    int32_t number;
    switch (page->kind) {
      case kPageGlobal: {
        if (!r_.I32(number) || !ReadSlotTypes(*page)) return false;
        // Owner indexes count the functions first, then the structs, then the global page. With 10
        // functions and 3 structs, function 4 is 4, struct 1 is 11 and the global page is 13.
        page->ownerIndex = functions + structs;
        // Slots are matched to variables by position, so a script that now has another number of
        // globals cannot take this page.
        if (page->slotTypes.GetCount() != vm_.GetGlobalVariables().size()) return false;
        break;
      }
      case kPageLocal: {
        if (version_ >= 5) {
          if (!r_.Text(text)) return false;
          number = -1;
          // An empty name means no owner and keeps -1, whereas a name the script no longer has
          // refuses the file.
          if (!text.empty()) {
            const CFunction* f = map_.ByName(text);
            if (f == nullptr) return false;
            number = f->number >= 0 ? f->number : -1;
            if (number < 0 || number >= functions) return false;
          }
        } else {
          if (!r_.I32(number) || number < -1 || number >= functions) return false;
        }
        page->ownerIndex = number;
        if (!ReadSlotTypes(*page)) return false;
        page->thisPage = -1;
        if (version_ >= 8 && !r_.I32(page->thisPage)) return false;
        break;
      }
      case kPageString:
        if (!r_.I32(number)) return false;
        break;
      case kPageArray: {
        if (!r_.I32(page->subRank) || !r_.I32(page->arrayType)) return false;
        if (version_ >= 5) {
          if (!r_.Text(text)) return false;
          // An unknown struct name gives -1 and the load goes on, unlike a struct page, which is
          // refused when its struct is not found.
          page->structType = text.empty() ? -1 : FindStruct(text);
        } else {
          if (!r_.I32(number)) return false;
          page->structType = number >= 0 && number < structs ? number : -1;
        }
        uint32_t allocated;
        if (!r_.I32(page->rank) || !r_.U32(allocated)) return false;
        page->allocated = allocated == 1;
        if (ElementTypeOf(page->arrayType) == -1) return false;
        if (page->rank < -1 || page->rank > CPage::kMaxRank) return false;
        if (page->subRank < -1 || page->subRank > CPage::kMaxRank) return false;
        break;
      }
      case kPageStruct: {
        int32_t struct_number;
        if (version_ >= 5) {
          // Both names go into the same string and are overwritten by the struct's own name read
          // below.
          if (!r_.Text(text) || !r_.Text(text)) return false;  // constructor, destructor: unused
          if (version_ >= 2 && !r_.I32(number)) return false;
          if (!r_.Text(text)) return false;
          struct_number = FindStruct(text);
        } else {
          int32_t unused;
          if (!r_.I32(unused) || !r_.I32(unused)) return false;
          if (version_ >= 2 && !r_.I32(number)) return false;
          if (!r_.I32(number)) return false;
          // Old files store the struct's owner index, so the function count is taken off: with 10
          // functions, 11 becomes struct 1.
          struct_number = number - functions;
        }
        // Also catches the -1 that FindStruct returns for an unknown name.
        if (struct_number < 0 || struct_number >= structs) return false;
        page->ownerIndex = functions + struct_number;
        if (!ReadSlotTypes(*page)) return false;
        const StructRecord* record = vm_.GetStructRecord(struct_number);
        if (record == nullptr || page->slotTypes.GetCount() != record->members.size()) return false;
        break;
      }
      default:
        break;
    }
    uint32_t size;
    if (!r_.U32(size) || !r_.Bytes(page->data, size)) return false;
    // The buffer's shape must fit the kind, so that no later access reads past it.
    switch (page->kind) {
      case kPageGlobal:
      case kPageLocal:
      case kPageStruct:
        // One 4-byte value per slot type: CheckReferences walks the slots by the type count, so a
        // shorter buffer would be read past its end.
        if (size != page->slotTypes.GetCount() * 4) return false;
        break;
      case kPageArray:
        // Elements take 4 bytes each, and an array that was never allocated must not bring any
        // data.
        if (size % 4 != 0 || (!page->allocated && size != 0)) return false;
        break;
      case kPageDelegate:
        if (size % sizeof(DelegateEntry) != 0) return false;
        break;
      default:  // a string's buffer holds its terminator (or is empty)
        if (size != 0 && std::memchr(page->data.GetData(), 0, size) == nullptr) return false;
        break;
    }
    pages.AppendLoadedPage(page.release());
    return true;
  }

  int32_t FindStruct(const std::string& name) const {
    const int32_t count = vm_.GetStructCount();
    for (int32_t i = 0; i < count; ++i) {
      const StructRecord* s = vm_.GetStructRecord(i);
      if (s != nullptr && s->name == name) return i;
    }
    return -1;
  }

  // Delegate entries hold function numbers of the script that wrote the save. From version 6 the
  // number picks a name from savedNames and the name gives today's number: saved 7, with name 7
  // now belonging to function 12, becomes 12. Older files keep their number if it is in range.
  // Whatever cannot be resolved becomes 0.
  bool RemapDelegates(Staged& s) {
    const int32_t functions = vm_.GetFunctionCount();
    for (int32_t i = 0; i < s.pages.GetPageCount(); ++i) {
      CPage* page = s.pages.GetPage(i);
      if (page == nullptr || page->kind != kPageDelegate) continue;
      DelegateEntry* entries = reinterpret_cast<DelegateEntry*>(page->data.GetData());
      const uint32_t count = page->data.GetSize() / sizeof(DelegateEntry);
      for (uint32_t e = 0; e < count; ++e) {
        int32_t function = entries[e].function;
        if (version_ >= 6) {
          // The unsigned cast turns a negative number into a huge one, so a single comparison
          // covers both ends of the list.
          const CFunction* f = uint32_t(function) < s.savedNames.size()
                                   ? map_.ByName(s.savedNames[uint32_t(function)])
                                   : nullptr;
          function = f != nullptr ? f->number : 0;
        }
        if (function < 0 || function >= functions) function = 0;
        entries[e].function = function;
      }
    }
    return true;
  }

  // Every page number the staged state holds names a page that is there and of the right kind.
  bool CheckReferences(const Staged& s) const {
    const CPageManager& pages = s.pages;
    const int32_t count = pages.GetPageCount();
    auto alive_of = [&](uint32_t number, uint32_t kind) {
      const CPage* p = pages.GetPage(int32_t(number));
      return p != nullptr && p->kind == kind;
    };
    // For places that may be empty: the none marker passes, any other number must name a page of
    // the given kind.
    auto none_or = [&](uint32_t number, uint32_t kind) {
      return number == kNone || alive_of(number, kind);
    };
    const int32_t global = pages.GetGlobalPageNumber();
    if (global != -1 && !alive_of(uint32_t(global), kPageGlobal)) return false;
    for (uint32_t v : s.locals) {
      if (!none_or(v, kPageLocal)) return false;
    }
    for (uint32_t v : s.structs) {
      if (!none_or(v, kPageStruct)) return false;
    }
    for (int32_t i = 0; i < count; ++i) {
      const CPage* page = pages.GetPage(i);
      if (page == nullptr) continue;
      if (page->kind == kPageLocal && !none_or(uint32_t(page->thisPage), kPageStruct)) {
        return false;
      }
      if (page->kind == kPageGlobal || page->kind == kPageLocal || page->kind == kPageStruct) {
        const uint32_t* slots = page->Slots();
        for (uint32_t k = 0; k < page->slotTypes.GetCount(); ++k) {
          const int32_t type = int32_t(page->slotTypes[k]);
          if (IsOwningType(type)) {
            if (!none_or(slots[k], KindForType(type))) return false;
          } else if (IsPageValuedType(type) && slots[k] != kNone &&
                     slots[k] >= uint32_t(count)) {
            return false;
          }
        }
      } else if (page->kind == kPageArray && page->allocated) {
        // An array of more than one dimension holds pages of sub-arrays, not its element type. Any
        // array type would do here, as KindForType maps them to the same kind.
        const int32_t element = page->rank > 1 ? kTypeArrayInt : ElementTypeOf(page->arrayType);
        if (!IsPageValuedType(element)) continue;
        const uint32_t* slots = page->Slots();
        for (uint32_t k = 0; k < page->GetSlotCount(); ++k) {
          if (slots[k] == kNone) continue;
          if (IsOwningType(element) ? !alive_of(slots[k], KindForType(element))
                                    : slots[k] >= uint32_t(count)) {
            return false;
          }
        }
      } else if (page->kind == kPageDelegate) {
        const DelegateEntry* entries = page->GetEntries();
        for (int32_t e = 0; e < page->GetEntryCount(); ++e) {
          // An entry's object is checked for range alone; -1 means it has none.
          if (entries[e].object != -1 && uint32_t(entries[e].object) >= uint32_t(count)) {
            return false;
          }
        }
      }
    }
    return true;
  }

  CPellixVM& vm_;
  CResume& resume_;
  Reader& r_;
  uint32_t version_;
  CodeMap map_;
};

// Magic, version and key; the reader stands behind the key afterwards.
bool ReadHeader(Reader& r, const std::string& key, uint32_t& version) {
  std::string magic, saved_key;
  if (!r.Text(magic) || magic != "RSM") return false;
  if (!r.U32(version) || version > CResume::kVersion) return false;
  return r.Text(saved_key) && saved_key == key;
}

bool SkipComments(Reader& r) {
  uint32_t n;
  if (!r.Count(n, 1)) return false;
  std::string text;
  for (uint32_t i = 0; i < n; ++i) {
    if (!r.Text(text)) return false;
  }
  return true;
}

}  // namespace

bool CResume::Write(const std::string& folder, const std::string& name, CPellixVM& vm,
                    const std::string& key, CResumeManager& store) {
  std::vector<std::string> comments;
  // The new save replaces the file of that name, so its comments are fetched first and written
  // back. With no file, another key or a version before 7 the save starts without comments.
  if (!ReadComments(folder, name, key, comments, store)) comments.clear();

  const CodeMap map(vm);
  Writer w;
  w.Bytes(kMagic, 4);
  w.U32(kVersion);
  w.Text(key);
  w.U32(uint32_t(comments.size()));
  for (const std::string& c : comments) w.Text(c);
  // Failing here or further down returns before the store is called for writing, so an existing
  // save of that name stays as it is.
  if (!WriteCodeAddress(w, map, vm.CodeOffset())) return false;
  // The reserved word the Loader skips after the instruction pointer.
  w.U32(0);
  const std::vector<uint32_t> values = vm.CopyValueStack();
  w.U32(uint32_t(values.size()));
  w.Bytes(values.data(), uint32_t(values.size() * 4));
  WriteStack(w, vm.LocalPageStack());
  WriteStack(w, vm.FrameKindStack());
  WriteStack(w, vm.StructPageStack());
  const CIntStack& returns = vm.ReturnAddressStack();
  w.U32(returns.Size());
  for (uint32_t i = 0; i < returns.Size(); ++i) {
    if (!WriteCodeAddress(w, map, returns.At(i))) return false;
  }
  CPageManager& pages = vm.Pages();
  w.U32(uint32_t(pages.GetGlobalPageNumber()));
  w.U32(0);
  w.U32(0);
  w.U32(pages.GetSerialCounter());
  const int32_t count = pages.GetPageCount();
  w.U32(uint32_t(count));
  for (int32_t i = 0; i < count && w.ok(); ++i) {
    const CPage* page = pages.GetPage(i);
    if (page == nullptr) {
      w.U32(kNone);
    } else {
      WritePage(w, vm, *page);
    }
  }
  const int32_t functions = vm.GetFunctionCount();
  w.U32(uint32_t(functions));
  // A name's position in this list is its function number, which RemapDelegates relies on; a
  // missing record must therefore still write an empty name.
  for (int32_t i = 0; i < functions; ++i) w.Text(FunctionName(vm, i));
  if (!w.ok()) return false;
  return store.WriteSaveFile(folder, name, w.Take(), true);
}

bool CResume::Read(const std::string& folder, const std::string& name, CPellixVM& vm,
                   const std::string& key, CResumeManager& store) {
  // Results of an earlier call are cleared first, so that a mismatch reported afterwards belongs
  // to this file.
  crcMismatch = false;
  mismatchText.clear();
  savedFunctionNames.clear();
  std::vector<uint8_t> bytes;
  if (!store.ReadSaveFile(folder, name, bytes, true)) return false;
  Reader r(bytes.data(), bytes.size());
  uint32_t version;
  if (!ReadHeader(r, key, version)) return false;
  if (version >= 7 && !SkipComments(r)) return false;

  // Everything goes into a staging state first; the running VM is not touched until the whole
  // file has been read and checked.
  Staged staged(&vm);
  Loader loader(vm, *this, r, version);
  if (!loader.Run(staged)) return false;
  savedFunctionNames = staged.savedNames;

  // From here on the running state is overwritten, so any new check that can refuse a file belongs
  // above this line.
  vm.SetCodeOffset(staged.ip);
  vm.ReplaceValueStack(staged.values);
  auto fill = [](CIntStack& stack, const std::vector<uint32_t>& entries) {
    stack.Clear();
    // Entries were stored starting from index 0, so pushing them in the same order restores the
    // stack; the Loader's entry limit keeps them within its capacity.
    for (uint32_t v : entries) stack.Push(v);
  };
  fill(vm.ReturnAddressStack(), staged.returns);
  fill(vm.LocalPageStack(), staged.locals);
  fill(vm.FrameKindStack(), staged.frames);
  fill(vm.StructPageStack(), staged.structs);
  // The old heap goes with the staging manager.
  vm.Pages().SwapHeap(staged.pages);
  // Comes last, when the new stacks and heap are in place. The free list is still to be rebuilt by
  // the caller.
  return vm.RefreshCachedPages();
}

bool CResume::ReadComments(const std::string& folder, const std::string& name,
                           const std::string& key, std::vector<std::string>& comments,
                           CResumeManager& store) {
  std::vector<uint8_t> bytes;
  if (!store.ReadSaveFile(folder, name, bytes, true)) return false;
  Reader r(bytes.data(), bytes.size());
  uint32_t version, n;
  if (!ReadHeader(r, key, version) || version < 7 || !r.Count(n, 1)) return false;
  // Texts are collected apart and appended after the last one was read, so a damaged file leaves
  // the caller's list untouched. Entries already in that list are kept.
  std::vector<std::string> read(n);
  for (std::string& text : read) {
    if (!r.Text(text)) return false;
  }
  comments.insert(comments.end(), read.begin(), read.end());
  return true;
}

bool CResume::WriteComments(const std::string& folder, const std::string& name,
                            const std::string& key, const std::vector<std::string>& comments,
                            CResumeManager& store) {
  // Version 7 is the first with comments. Without a usable save the result is a header and
  // comments alone: ReadComments accepts it and a later Write carries the comments over, but Read
  // finds no state in it and fails.
  uint32_t version = 7;
  const uint8_t* body = nullptr;
  size_t body_size = 0;
  // Declared outside the block below because body points into it until the new file has been put
  // together.
  std::vector<uint8_t> bytes;
  if (store.ReadSaveFile(folder, name, bytes, true)) {
    Reader r(bytes.data(), bytes.size());
    uint32_t saved_version;
    if (ReadHeader(r, key, saved_version) && saved_version >= 7 && SkipComments(r)) {
      // The rest of the save is copied byte for byte, so it must keep the version whose layout it
      // was written in.
      version = saved_version;
      body = r.Position();
      body_size = size_t(r.End() - r.Position());
    }
  }
  Writer w;
  w.Bytes(kMagic, 4);
  w.U32(version);
  w.Text(key);
  w.U32(uint32_t(comments.size()));
  for (const std::string& c : comments) w.Text(c);
  // Writer::Bytes takes a 32-bit count, and the cast below would cut a larger size short.
  if (body_size > 0xFFFFFFFFu) return false;
  w.Bytes(body, uint32_t(body_size));
  if (!w.ok()) return false;
  return store.WriteSaveFile(folder, name, w.Take(), true);
}

bool ResumeSaveCall(CPellixVM& vm, const std::string& folder, const std::string& name,
                    const std::string& key) {
  CResume resume;
  return resume.Write(folder, name, vm, key, vm.ResumeStore());
}

ResumeLoadResult ResumeLoadCall(CPellixVM& vm, const std::string& folder, const std::string& name,
                                const std::string& key) {
  CResume resume;
  if (resume.Read(folder, name, vm, key, vm.ResumeStore())) {
    // Pushed after the load because Read replaces the value stack; the 0 lands on the restored
    // one, where the script continuing from the saved position finds it.
    vm.PushInt(0);
    vm.Pages().RebuildFreeList();
    return ResumeLoadResult::kLoaded;
  }
  // A changed function is the one failure the player may decide on; a missing file, a wrong key or
  // damaged data ends in the error below.
  if (resume.crcMismatch) {
    const std::string text =
        vm.IsDebugMode()
            ? FormatToString(
                  ENGINE_TEXT("セーブファイル【 %s 】\nの【 %s 】関数CRCが一致していないのでロードできません"),
                  name.c_str(), resume.mismatchText.c_str())
            : FormatToString(
                  ENGINE_TEXT("セーブファイル【 %s 】\nの関数CRCが一致していないのでロードできません"),
                  name.c_str());
    return vm.ReportResumeWarning(text) ? ResumeLoadResult::kContinued
                                        : ResumeLoadResult::kStopped;
  }
  vm.ReportVMError(FormatToString(
      ENGINE_TEXT("セーブファイル【 %s 】のロードに失敗しました\nプログラムを停止します"),
      name.c_str()));
  return ResumeLoadResult::kStopped;
}

}  // namespace brelvm
