// Group load: a group-save file parsed into tables, then put back into the running globals by
// name and type. The layout is described in group_save.h.
//
// A load runs in three steps, and only the last changes anything:
//   1. parse: every count, size and index of the file is checked against the bytes that remain;
//   2. check: every restore the load would do is walked against the running globals without
//      changing them (records in range, pages of the right kind, array shapes that the leaves
//      fill, a bound on what the file may make the heap allocate: see kCostPerFileByte);
//   3. apply: the same walk, now writing.
// A file refused in step 1 or 2 leaves every global as it was. Step 3 can only fail when the
// heap cannot allocate.
#include <algorithm>
#include <cstring>
#include <map>

#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "foundation/usernotice.h"
#include "vm/group_save.h"
#include "vm/page.h"
#include "vm/plb_file.h"

namespace brelvm {

namespace {

// Deepest nesting of struct members and array elements a load walks.
constexpr int32_t kMaxDepth = 512;

// What a load may make the heap allocate, counted in bytes before anything is allocated: every
// slot of a rebuilt array or of a page made for it costs kSlotCost, every page made (sub-arrays,
// string, struct and delegate elements, the member pages of a new struct, a string page for a
// global that had none) costs kPageCost, and every text assigned costs its length plus one.
// The bound is
//     kCostPerFileByte * (size of the unpacked file) + kCostSlack
// that is 57 bytes per byte of the file plus 4 MiB on x86-64 (a 152-byte page). A genuine save
// stores at least 4 bytes for each page a load makes (the element or member value) and every text
// it assigns, so it stays below the bound; a file that declares what it does not hold (a 75-byte
// file with a million-element string array, a struct type of many members repeated a million times,
// one long text assigned to every element) is refused before the first allocation. The slack leaves
// room for a script whose structs have grown since the save and for arrays of uneven lengths.
constexpr int64_t kPageCost = int64_t(sizeof(CPage)) + 64;  // the object, its block, its entry
constexpr int64_t kSlotCost = 4;
constexpr int64_t kCostPerFileByte = (kPageCost + 2 * kSlotCost) / 4 + 1;
constexpr int64_t kCostSlack = int64_t(4) << 20;
// A cost that no budget can pay, so that sums and products of it never overflow.
constexpr int64_t kUnpayable = int64_t(1) << 50;

int64_t LoadBudget(uint32_t file_size) {
  return kCostPerFileByte * int64_t(file_size) + kCostSlack;
}

class ByteReader {
 public:
  ByteReader(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}

  uint32_t Remaining() const { return size_ - position_; }
  uint32_t Size() const { return size_; }
  void Seek(uint32_t position) { position_ = position; }

  bool U32(uint32_t& value) {
    if (Remaining() < 4) return false;
    const uint8_t* p = data_ + position_;
    value = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    position_ += 4;
    return true;
  }
  bool Text(std::string& out) {
    const uint8_t* start = data_ + position_;
    const void* end = std::memchr(start, 0, Remaining());
    if (end == nullptr) return false;
    const uint32_t length = uint32_t(static_cast<const uint8_t*>(end) - start);
    out.assign(reinterpret_cast<const char*>(start), length);
    position_ += length + 1;
    return true;
  }
  // A count of records of at least `min_bytes` each, refused when the bytes left cannot hold it.
  bool Count(uint32_t& count, uint32_t min_bytes) {
    return U32(count) && CountFits(count, min_bytes);
  }
  bool CountFits(uint32_t count, uint32_t min_bytes) const {
    return uint64_t(count) * min_bytes <= Remaining();
  }
  bool Words(std::vector<uint32_t>& out, uint32_t count) {
    if (!CountFits(count, 4)) return false;
    out.resize(count);
    for (uint32_t& v : out) U32(v);
    return true;
  }

 private:
  const uint8_t* data_;
  uint32_t size_;
  uint32_t position_ = 0;
};

void ShowKeyNotice(const std::string& path) {
  usernotice::ShowError(FormatToString(
      ENGINE_TEXT("セーブファイル【 %s 】の読み込みに失敗しました\nキーが違います"), path));
}

}  // namespace

// ---- parse ----

bool CGlobalLoader::ParseFile(const std::string& key, const std::string& path) {
  memory::CFastMemory bytes;
  if (!file_.Init() || !file_.Load(path, bytes) || bytes.GetSize() == 0) return false;
  return ParseBytes(key, path, bytes.GetData(), bytes.GetSize());
}

bool CGlobalLoader::ParseBytes(const std::string& key, const std::string& path, const uint8_t* data,
                               uint32_t size) {
  ClearTables();
  structTypes.clear();
  fileGroupName.clear();
  if (data == nullptr || size == 0) return false;
  ByteReader in(data, size);

  std::string file_key;
  if (!in.Text(file_key) || file_key != key) {
    ShowKeyNotice(path);
    return false;
  }
  uint32_t header[14];
  for (uint32_t& v : header) {
    if (!in.U32(v)) return false;
  }
  if (header[0] != groupsave::kFormat) return false;
  if (header[1] != groupsave::kVersion) {
    usernotice::ShowError(FormatToString(
        ENGINE_TEXT("このセーブデータのバージョン【 %d 】は未対応です"), int32_t(header[1])));
    return false;
  }
  if (!in.Text(fileGroupName)) return false;

  // Each section starts at its offset when that lies inside the data, else where the previous
  // one ended.
  auto start_section = [&](int section) {
    const uint32_t offset = header[4 + section * 2];
    if (int32_t(offset) >= 0 && offset < in.Size()) in.Seek(offset);
    return header[5 + section * 2];
  };
  // Every count is checked against the smallest size its records can have before anything is
  // reserved, so a file that lies about a count is refused without a large allocation.
  uint32_t n = start_section(0);
  if (!in.CountFits(n, 8)) return false;
  structRecords.resize(n);
  for (groupsave::StructRecord& r : structRecords) {
    uint32_t type = 0;
    uint32_t count = 0;
    if (!in.U32(type) || !in.U32(count) || !in.Words(r.indices, count)) return false;
    r.structType = int32_t(type);
  }

  n = start_section(1);
  if (!in.CountFits(n, 9)) return false;
  valueRecords.resize(n);
  for (groupsave::ValueRecord& r : valueRecords) {
    if (!in.U32(r.type) || !in.U32(r.value) || !in.Text(r.name)) return false;
  }

  n = start_section(2);
  if (!in.CountFits(n, 1)) return false;
  texts.resize(n);
  for (std::string& t : texts) {
    if (!in.Text(t)) return false;
  }

  n = start_section(3);
  if (!in.CountFits(n, 8)) return false;
  arrayRecords.resize(n);
  for (groupsave::ArrayRecord& r : arrayRecords) {
    uint32_t rank = 0;
    if (!in.U32(rank)) return false;
    r.rank = int32_t(rank);
    // A rank below 1 (an array that was never allocated) has no sizes.
    std::vector<uint32_t> sizes;
    if (!in.Words(sizes, r.rank > 0 ? rank : 0)) return false;
    r.sizes.assign(sizes.begin(), sizes.end());
    uint32_t leaves = 0;
    if (!in.Count(leaves, 8)) return false;
    r.leaves.resize(leaves);
    for (groupsave::ArrayLeaf& leaf : r.leaves) {
      uint32_t count = 0;
      if (!in.U32(count) || !in.U32(leaf.elementType) || !in.Words(leaf.values, count)) {
        return false;
      }
    }
  }

  n = start_section(4);
  if (!in.Words(memberValues, n)) return false;

  if (!in.Count(n, 5)) return false;
  structTypes.resize(n);
  for (groupsave::StructTypeEntry& entry : structTypes) {
    uint32_t members = 0;
    if (!in.Text(entry.name) || !in.Count(members, 5)) return false;
    entry.members.resize(members);
    for (groupsave::StructTypeMember& m : entry.members) {
      if (!in.U32(m.type) || !in.Text(m.name)) return false;
    }
  }
  return true;
}

// ---- check and restore ----

// One walk for both the check and the apply step: in the check step nothing is written, and the
// pages that the apply step would create (elements of a rebuilt array, their members) are
// described by their types alone ("fresh" targets).
struct CGlobalLoader::Restorer {
  struct Target {
    uint32_t slot = groupsave::kNone;  // the current value (unused for a fresh target)
    bool fresh = false;
    int32_t arrayType = -1;  // fresh array and struct targets: what the new page will be
    int32_t structType = -1;
  };

  CGlobalLoader& tables;
  const CPlbFile& plb;
  CPageManager& pages;
  bool apply;
  int64_t budget;  // what the rest of the load may allocate (see kCostPerFileByte)
  // What making one struct page of a script struct costs, with the pages of its members.
  std::map<int32_t, int64_t> structCosts{};

  // Takes `count` items of `each` from the budget; false (and the budget spent) when it cannot.
  bool Spend(int64_t count, int64_t each) {
    if (count <= 0 || each <= 0) return true;
    if (each >= kUnpayable || count > budget / each) {
      budget = -1;
      return false;
    }
    budget -= count * each;
    return true;
  }

  // A new struct page of the script's struct `number`: its page and slots, and the pages its
  // members get (strings, arrays, delegates, nested structs). A struct that contains itself can
  // never be made and is unpayable.
  int64_t StructCost(int32_t number) {
    const auto known = structCosts.find(number);
    if (known != structCosts.end()) return known->second;
    const StructRecord* record = plb.GetStruct(number);
    if (record == nullptr) return kUnpayable;
    structCosts[number] = kUnpayable;  // while it is being summed
    int64_t cost = kPageCost + int64_t(record->members.size()) * 2 * kSlotCost;
    for (const VariableRecord& member : record->members) {
      if (member.type == kTypeStruct) {
        cost += StructCost(member.structType);
      } else if (member.type == kTypeString || member.type == kTypeDelegate ||
                 IsArrayType(member.type)) {
        cost += kPageCost;
      }
      if (cost >= kUnpayable) {
        cost = kUnpayable;
        break;
      }
    }
    structCosts[number] = cost;
    return cost;
  }

  // The page each element of an array of this element type gets.
  int64_t ElementPageCost(int32_t element_type, int32_t struct_type) {
    if (element_type == kTypeString || element_type == kTypeDelegate) return kPageCost;
    if (element_type == kTypeStruct) return StructCost(struct_type);
    return 0;
  }

  bool Value(int32_t type, Target& t, uint32_t stored, int32_t depth) {
    if (depth > kMaxDepth) return false;
    if (type == kTypeInt || type == kTypeFloat || type == kTypeBool) {
      t.slot = stored;
      return true;
    }
    if (type == kTypeVoid || type == kTypeDelegate || IsReferenceType(type)) return true;
    if (type == kTypeString) return String(t, stored);
    if (type == kTypeStruct) return Struct(t, stored, depth);
    if (IsArrayType(type)) return Array(t, stored, depth);
    return false;
  }

  // A string saved without a page changes nothing; a string global that has no page now gets one.
  bool String(Target& t, uint32_t stored) {
    if (stored == groupsave::kNone) return true;
    if (stored != groupsave::kEmptyText && stored >= tables.texts.size()) return false;
    const char* text = stored == groupsave::kEmptyText ? "" : tables.texts[stored].c_str();
    // The text is copied into the page: one table text may be named by many values.
    if (!apply && !Spend(1, int64_t(std::strlen(text)) + 1)) return false;
    if (t.fresh) return true;
    if (int32_t(t.slot) < 0) {
      if (!apply) return Spend(1, kPageCost);
      int32_t number = -1;
      if (!pages.CreateStringPage(text, number)) return false;
      t.slot = uint32_t(number);
      return true;
    }
    CPage* page = pages.GetPage(int32_t(t.slot));
    if (page == nullptr || page->kind != kPageString) return false;
    return !apply || page->AssignText(text);
  }

  // Saved members go to the current struct's members of the same name and type; the others keep
  // their values.
  bool Struct(Target& t, uint32_t stored, int32_t depth) {
    if (stored == groupsave::kNone) return true;  // saved without a page
    if (stored >= tables.structRecords.size()) return false;
    const groupsave::StructRecord& record = tables.structRecords[stored];
    if (record.structType < 0 || size_t(record.structType) >= tables.structTypes.size()) {
      return false;
    }
    const groupsave::StructTypeEntry& entry = tables.structTypes[size_t(record.structType)];
    if (entry.members.size() != record.indices.size()) return false;
    CPage* page = nullptr;
    int32_t number = t.structType;
    if (!t.fresh) {
      page = pages.GetPage(int32_t(t.slot));
      if (page == nullptr || page->kind != kPageStruct) return false;
      number = groupsave::StructNumberOf(*page, plb);
    }
    const StructRecord* current = plb.GetStruct(number);
    if (current == nullptr) return false;
    if (page != nullptr && page->GetSlotCount() < current->members.size()) return false;
    for (size_t i = 0; i < entry.members.size(); ++i) {
      const uint32_t index = record.indices[i];
      if (index >= tables.memberValues.size()) return false;
      const groupsave::StructTypeMember& saved = entry.members[i];
      size_t j = 0;
      while (j < current->members.size() && current->members[j].name != saved.name) ++j;
      if (j == current->members.size() || current->members[j].type != int32_t(saved.type)) {
        continue;
      }
      const VariableRecord& member = current->members[j];
      Target m;
      m.fresh = t.fresh;
      if (t.fresh) {
        m.arrayType = member.type;
        m.structType = member.structType;
      } else {
        m.slot = page->Slots()[j];
      }
      if (!Value(member.type, m, tables.memberValues[index], depth + 1)) return false;
      if (apply) page->Slots()[j] = m.slot;
    }
    return true;
  }

  // The array is rebuilt from the saved sizes; its last-level pages, depth first, take the
  // leaves in order.
  bool Array(Target& t, uint32_t stored, int32_t depth) {
    if (stored == groupsave::kNone) return true;
    if (stored >= tables.arrayRecords.size()) {
      if (!apply) usernotice::ShowError("WriteArray error");
      return false;
    }
    const groupsave::ArrayRecord& record = tables.arrayRecords[stored];
    CPage* page = nullptr;
    int32_t array_type = t.arrayType;
    int32_t struct_type = t.structType;
    if (!t.fresh) {
      if (int32_t(t.slot) < 0) return false;
      page = pages.GetPage(int32_t(t.slot));
      if (page == nullptr || page->kind != kPageArray) {
        if (!apply) {
          usernotice::ShowError(ENGINE_TEXT("CGlobalLoader::WriteArray()\nページエラー"));
        }
        return false;
      }
      array_type = page->arrayType;
      struct_type = page->structType;
    }
    if (record.rank > groupsave::kMaxArrayRank) return false;
    const int32_t element_type = ElementTypeOf(array_type);
    if (element_type < 0) return false;

    // The pages of the rebuilt array, as Alloc makes them: a level whose length is below 1
    // ends its branch.
    int64_t last_level_pages = record.rank >= 1 ? 1 : 0;
    int64_t level_count = 1;
    int64_t total = 0;     // slots of every level
    int64_t elements = 0;  // slots of the last level
    for (int32_t level = record.rank - 1; level >= 0; --level) {
      const int32_t length = record.sizes[size_t(level)];
      if (length < 1) {
        if (level > 0) last_level_pages = 0;
        break;
      }
      level_count *= length;
      total += level_count;
      if (level_count > CPage::kMaxElements || total > CPage::kMaxElements) return false;
      if (level > 0) {
        last_level_pages = level_count;
      } else {
        elements = level_count;
      }
    }
    const int32_t element_count = record.rank >= 1 ? std::max(record.sizes[0], 0) : 0;
    if (!apply) {
      // Every slot, a page for every slot above the last level, and the element pages.
      if (!Spend(total, kSlotCost) || !Spend(total - elements, kPageCost) ||
          !Spend(elements, ElementPageCost(element_type, struct_type))) {
        return false;
      }
      if (last_level_pages > int64_t(record.leaves.size())) return false;
      Target element;
      element.fresh = true;
      element.arrayType = element_type;
      element.structType = struct_type;
      const bool plain = element_type == kTypeInt || element_type == kTypeFloat ||
                         element_type == kTypeBool || element_type == kTypeDelegate;
      for (int64_t j = 0; j < last_level_pages; ++j) {
        const groupsave::ArrayLeaf& leaf = record.leaves[size_t(j)];
        // A leaf must hold elements of the array's own type: anything else would make page
        // numbers out of plain values.
        if (int32_t(leaf.elementType) != element_type) return false;
        if (leaf.values.size() > size_t(element_count)) return false;
        if (plain) continue;
        for (uint32_t value : leaf.values) {
          if (!Value(element_type, element, value, depth + 1)) return false;
        }
      }
      return true;
    }

    if (!page->Free()) return false;
    if (record.rank < 1) return true;
    std::vector<int32_t> lengths(record.sizes.begin(), record.sizes.end());
    if (!page->Alloc(record.rank, lengths, false)) return false;
    // The last-level pages, depth first.
    std::vector<CPage*> last_level;
    std::vector<std::pair<CPage*, int32_t>> work{{page, record.rank - 1}};
    while (!work.empty()) {
      const auto [level_page, level] = work.back();
      work.pop_back();
      if (level == 0) {
        last_level.push_back(level_page);
        continue;
      }
      for (int32_t e = level_page->GetElementCount() - 1; e >= 0; --e) {
        CPage* inner = pages.GetPage(int32_t(level_page->Slots()[e]));
        if (inner == nullptr || inner->kind != kPageArray) return false;
        work.emplace_back(inner, level - 1);
      }
    }
    if (last_level.size() > record.leaves.size()) return false;
    for (size_t j = 0; j < last_level.size(); ++j) {
      const groupsave::ArrayLeaf& leaf = record.leaves[j];
      CPage* level_page = last_level[j];
      if (leaf.values.size() > size_t(level_page->GetElementCount())) return false;
      for (size_t e = 0; e < leaf.values.size(); ++e) {
        Target element;
        element.slot = level_page->Slots()[e];
        if (!Value(element_type, element, leaf.values[e], depth + 1)) return false;
        level_page->Slots()[e] = element.slot;
      }
    }
    return true;
  }
};

bool CGlobalLoader::RestoreValue(int32_t type, uint32_t& slot, uint32_t stored, const CPlbFile& plb,
                                 CPageManager& pages) {
  Restorer::Target target;
  target.slot = slot;
  Restorer check{*this, plb, pages, false, LoadBudget(fileSize_)};
  if (!check.Value(type, target, stored, 0)) return false;
  target.slot = slot;
  Restorer restore{*this, plb, pages, true, 0};
  if (!restore.Value(type, target, stored, 0)) return false;
  slot = target.slot;
  return true;
}

bool CGlobalLoader::Apply(const CPlbFile& plb, CPageManager& pages) {
  const int32_t global_number = pages.GetGlobalPageNumber();
  CPage* global = pages.GetPage(global_number);
  if (global == nullptr || global->kind != kPageGlobal || structRecords.empty()) return false;

  std::map<std::string, uint32_t> by_name;
  for (uint32_t index : structRecords[0].indices) {
    if (index >= valueRecords.size()) return false;
    by_name.emplace(valueRecords[index].name, index);
  }

  // (global, value record) of every global the file restores.
  std::vector<std::pair<size_t, uint32_t>> plan;
  const std::vector<VariableRecord>& globals = plb.GetGlobals();
  if (globals.size() > global->GetSlotCount()) return false;
  // One budget for the whole load.
  Restorer check{*this, plb, pages, false, LoadBudget(fileSize_)};
  for (size_t i = 0; i < globals.size(); ++i) {
    const auto found = by_name.find(globals[i].name);
    if (found == by_name.end()) continue;
    const groupsave::ValueRecord& record = valueRecords[found->second];
    if (int32_t(record.type) != globals[i].type) continue;
    Restorer::Target target;
    target.slot = global->Slots()[i];
    if (!check.Value(globals[i].type, target, record.value, 0)) return false;
    plan.emplace_back(i, found->second);
  }

  Restorer restore{*this, plb, pages, true, 0};
  for (const auto& [i, index] : plan) {
    Restorer::Target target;
    target.slot = global->Slots()[i];
    if (!restore.Value(globals[i].type, target, valueRecords[index].value, 0)) return false;
    global->Slots()[i] = target.slot;
    ++count;
  }
  return true;
}

bool CGlobalLoader::LoadBytes(const std::string& key, const std::string& path, const uint8_t* data,
                              uint32_t size, uint32_t& out_count, const CPlbFile& plb,
                              CPageManager& pages) {
  count = 0;
  fileSize_ = size;
  bool ok = ParseBytes(key, path, data, size);
  // A file saved for another group loads nothing, and that is no failure.
  if (ok && !(!groupName.empty() && !fileGroupName.empty() && groupName != fileGroupName)) {
    ok = Apply(plb, pages);
  }
  ClearTables();
  structTypes.clear();
  if (ok) out_count = count;
  return ok;
}

bool CGlobalLoader::Load(const std::string& key, const std::string& path, uint32_t& out_count,
                         const CPlbFile& plb, CPageManager& pages) {
  ClearTables();
  count = 0;
  memory::CFastMemory bytes;
  if (!file_.Init() || !file_.Load(path, bytes) || bytes.GetSize() == 0) return false;
  return LoadBytes(key, path, bytes.GetData(), bytes.GetSize(), out_count, plb, pages);
}

}  // namespace brelvm
