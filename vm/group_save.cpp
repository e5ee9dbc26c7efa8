// Group save: the globals of one object group converted into the tables of a group-save file and
// written through the compressed container. The layout is described in group_save.h.
#include "vm/group_save.h"

#include <algorithm>
#include <map>

#include "vm/page.h"
#include "vm/pellix_vm.h"
#include "vm/plb_file.h"

namespace brelvm {

namespace {

// Struct members and array elements nest pages; a heap that nests deeper than this is refused
// rather than walked on the native stack.
constexpr int32_t kMaxDepth = 1024;

// An element type outside this list makes ConvertArray fail, and with it the whole save. The test
// runs for each last-level page, even one with no elements.
bool IsSavedElementType(int32_t type) {
  return type == kTypeInt || type == kTypeFloat || type == kTypeString || type == kTypeStruct ||
         type == kTypeBool || type == kTypeDelegate;
}

}  // namespace

// Script structs are numbered after the functions in a page's ownerIndex: with 10 functions,
// ownerIndex 12 is struct 2. Other page kinds and numbers outside the struct table give -1, which
// the callers pass to GetStruct and then test the record for null.
int32_t groupsave::StructNumberOf(const CPage& page, const CPlbFile& plb) {
  if (page.kind != kPageStruct) return -1;
  const int32_t number = page.ownerIndex - plb.GetFunctionCount();
  return number >= 0 && number < plb.GetStructCount() ? number : -1;
}

// structTypes and count are left alone here. Build and the loader clear structTypes themselves,
// and Save still reads count after Build has emptied the tables.
void CGlobalSaveTables::ClearTables() {
  structRecords.clear();
  valueRecords.clear();
  texts.clear();
  arrayRecords.clear();
  memberValues.clear();
}

bool CGlobalSaver::ConvertValue(int32_t type, uint32_t value, uint32_t& stored,
                                CPageManager& pages) {
  return ConvertValueAt(type, value, stored, pages, 0);
}

// Turns one slot into the word stored for it: a plain value stays as it is, while a string, struct
// or array becomes an index into its table. False at any depth gives up the whole save. The depth
// limit also ends the walk of a page that contains itself.
bool CGlobalSaver::ConvertValueAt(int32_t type, uint32_t value, uint32_t& stored,
                                  CPageManager& pages, int32_t depth) {
  if (depth > kMaxDepth) return false;
  if (type == kTypeInt || type == kTypeFloat || type == kTypeBool) {
    stored = value;
    return true;
  }
  // The loader skips the stored word of these types, so a delegate keeps its running value after a
  // load; 0 only fills the place.
  if (type == kTypeVoid || type == kTypeDelegate) {
    stored = 0;
    return true;
  }
  if (IsReferenceType(type)) {
    stored = groupsave::kNone;
    return true;
  }
  if (type != kTypeString && type != kTypeStruct && !IsArrayType(type)) return false;
  // A negative slot has no page. kNone tells the loader to leave the current value as it is.
  if (int32_t(value) < 0) {
    stored = groupsave::kNone;
    return true;
  }
  const CPage* page = pages.GetPage(int32_t(value));
  if (page == nullptr) return false;
  if (type == kTypeString) {
    if (page->kind != kPageString || page->GetText() == nullptr) return false;
    // An empty text takes no table entry, yet it differs from kNone: on load kEmptyText assigns
    // "", while kNone changes nothing.
    if (page->GetTextLength() == 0) {
      stored = groupsave::kEmptyText;
      return true;
    }
    std::string text;
    page->CopyTextTo(text);
    // Equal texts are not shared; each string value appends its own entry. The third text stored
    // gets index 2.
    texts.push_back(std::move(text));
    stored = uint32_t(texts.size() - 1);
    return true;
  }
  if (type == kTypeStruct) {
    return page->kind == kPageStruct && ConvertStruct(*page, stored, pages, depth);
  }
  return page->kind == kPageArray && ConvertArray(*page, stored, pages, depth);
}

// Members are converted (and their values appended) before the struct's own record, so nested
// records come first.
bool CGlobalSaver::ConvertStruct(const CPage& page, uint32_t& stored, CPageManager& pages,
                                 int32_t depth) {
  const int32_t number = groupsave::StructNumberOf(page, *plb_);
  const StructRecord* record = plb_->GetStruct(number);
  // The slot count is tested first because the loop below reads one slot per declared member.
  if (record == nullptr || page.GetSlotCount() < record->members.size()) return false;
  // Built in a local and appended last: converting a nested struct grows structRecords, which
  // would invalidate a reference into it.
  groupsave::StructRecord out;
  out.structType = number;
  out.indices.reserve(record->members.size());
  for (size_t m = 0; m < record->members.size(); ++m) {
    uint32_t member_stored = 0;
    if (!ConvertValueAt(record->members[m].type, page.Slots()[m], member_stored, pages,
                        depth + 1)) {
      return false;
    }
    // Nested members append their values first, so a struct's indices may have gaps. With empty
    // tables, a struct of int a, struct b of two ints, and int c puts a at 0, b's ints at 1 and 2,
    // b itself at 3 and c at 4; the outer indices are 0, 3, 4.
    memberValues.push_back(member_stored);
    out.indices.push_back(uint32_t(memberValues.size() - 1));
  }
  structRecords.push_back(std::move(out));
  stored = uint32_t(structRecords.size() - 1);
  return true;
}

// Sizes hold, per dimension (innermost first), the element count of the last page visited at
// that level; every last-level page gives one leaf, depth first.
bool CGlobalSaver::ConvertArray(const CPage& page, uint32_t& stored, CPageManager& pages,
                                int32_t depth) {
  groupsave::ArrayRecord out;
  out.rank = page.rank;
  if (out.rank > CPage::kMaxRank) return false;
  // A rank below 1 is an array without storage: it gets a record with no sizes and no leaves, and
  // the loader then frees the current array.
  if (out.rank >= 1) {
    out.sizes.assign(size_t(out.rank), 0);
    // (page, level) still to visit; children are pushed in reverse so they come out in order.
    std::vector<std::pair<const CPage*, int32_t>> work{{&page, out.rank - 1}};
    while (!work.empty()) {
      const auto [level_page, level] = work.back();
      work.pop_back();
      const int32_t count = level_page->GetElementCount();
      // A 2 by 3 array has rank 2: the top page sets sizes[1] to 2, each row sets sizes[0] to 3,
      // and two leaves of three values follow. When an outer level is empty, the inner sizes stay
      // 0 and no leaf is written.
      out.sizes[size_t(level)] = count;
      if (level > 0) {
        for (int32_t e = count - 1; e >= 0; --e) {
          const CPage* inner = pages.GetPage(int32_t(level_page->Slots()[e]));
          if (inner == nullptr || inner->kind != kPageArray) return false;
          work.emplace_back(inner, level - 1);
        }
        continue;
      }
      groupsave::ArrayLeaf leaf;
      const int32_t element_type = ElementTypeOf(level_page->arrayType);
      if (!IsSavedElementType(element_type)) return false;
      leaf.elementType = uint32_t(element_type);
      leaf.values.resize(size_t(count));
      for (int32_t e = 0; e < count; ++e) {
        // Elements that are structs may add texts, member values and further array records here,
        // so those records precede this one in arrayRecords.
        if (!ConvertValueAt(element_type, level_page->Slots()[e], leaf.values[size_t(e)], pages,
                            depth + 1)) {
          return false;
        }
      }
      out.leaves.push_back(std::move(leaf));
    }
  }
  arrayRecords.push_back(std::move(out));
  stored = uint32_t(arrayRecords.size() - 1);
  return true;
}

// Fills the tables from the running globals, then writes them to out. plb_ is borrowed for this
// call only, as ConvertStruct needs it; it is reset and the tables are emptied on success and on
// failure alike.
bool CGlobalSaver::Build(const std::string& key, const CPlbFile& plb, CPageManager& pages,
                         CWriteFile& out) {
  ClearTables();
  structTypes.clear();
  count = 0;
  plb_ = &plb;
  const bool ok = [&] {
    const CPage* global = pages.GetPage(pages.GetGlobalPageNumber());
    if (global == nullptr || global->kind != kPageGlobal) return false;
    // An empty name, or one that no group has, selects no global.
    const int32_t group = groupName.empty() ? -1 : plb.FindObjectGroup(groupName);
    // The root must be record 0, since the loader looks for the globals there. Its indices point
    // into valueRecords, while those of every other struct record point into memberValues.
    structRecords.emplace_back();  // the root record
    const std::vector<VariableRecord>& globals = plb.GetGlobals();
    for (size_t i = 0; i < globals.size(); ++i) {
      const VariableRecord& variable = globals[i];
      // The test for -1 is needed because group is itself -1 when no group was found; without it,
      // globals outside any group would match. With groupFlag off, every global is saved.
      if (groupFlag && (variable.group == -1 || variable.group != group)) continue;
      if (i >= global->GetSlotCount()) return false;
      uint32_t stored = 0;
      if (!ConvertValue(variable.type, global->Slots()[i], stored, pages)) return false;
      valueRecords.push_back({uint32_t(variable.type), stored, variable.name});
      structRecords[0].indices.push_back(uint32_t(valueRecords.size() - 1));
      ++count;
    }
    // The struct-type table: each struct type used once, in script struct order.
    for (size_t r = 1; r < structRecords.size(); ++r) {
      // Starts past the root record, which has no script struct.
      structTypes.push_back(structRecords[r].structType);
    }
    std::sort(structTypes.begin(), structTypes.end());
    // unique drops only neighbouring duplicates, hence the sort. Struct numbers 7, 2, 7 become 2,
    // 7, and WriteBytes then maps 2 to index 0 and 7 to index 1.
    structTypes.erase(std::unique(structTypes.begin(), structTypes.end()), structTypes.end());
    return WriteBytes(key, plb, out);
  }();
  ClearTables();
  plb_ = nullptr;
  return ok;
}

// Expects an empty out: the loader counts section offsets from the start of the data, and they are
// taken here from out.GetSize().
bool CGlobalSaver::WriteBytes(const std::string& key, const CPlbFile& plb, CWriteFile& out) {
  std::map<int32_t, uint32_t> type_index;
  for (size_t t = 0; t < structTypes.size(); ++t) type_index[structTypes[t]] = uint32_t(t);

  auto text = [&](const std::string& s) {
    // The extra byte is the terminating zero by which the loader finds the end of a text.
    return out.WriteBytes(s.c_str(), uint32_t(s.size()) + 1);
  };
  auto u32 = [&](uint32_t v) { return out.WriteU32(v); };
  bool ok = text(key);
  const uint32_t header_at = out.GetSize();
  // The header is written with zero offsets first and completed once the sections are laid out.
  uint32_t header[14] = {groupsave::kFormat, groupsave::kVersion, groupsave::kHeaderSize,
                         uint32_t(plb.GetGlobals().size())};
  // Once a write fails, ok stays false and the remaining writes are skipped.
  for (uint32_t v : header) ok = ok && u32(v);
  ok = ok && text(groupName);

  // From header[4] on, each section has a pair: its offset, then its record count.
  header[4] = out.GetSize();
  header[5] = uint32_t(structRecords.size());
  for (const groupsave::StructRecord& r : structRecords) {
    // The file holds the position in the struct-type table, not the script's struct number, which
    // may differ in the script that loads it.
    const uint32_t type = r.structType < 0 ? groupsave::kNone : type_index[r.structType];
    ok = ok && u32(type) && u32(uint32_t(r.indices.size()));
    for (uint32_t v : r.indices) ok = ok && u32(v);
  }
  header[6] = out.GetSize();
  header[7] = uint32_t(valueRecords.size());
  for (const groupsave::ValueRecord& r : valueRecords) {
    ok = ok && u32(r.type) && u32(r.value) && text(r.name);
  }
  header[8] = out.GetSize();
  header[9] = uint32_t(texts.size());
  for (const std::string& t : texts) ok = ok && text(t);
  header[10] = out.GetSize();
  header[11] = uint32_t(arrayRecords.size());
  for (const groupsave::ArrayRecord& r : arrayRecords) {
    // The loader reads as many sizes as the rank says, and none for a rank below 1, so sizes must
    // hold exactly rank entries.
    ok = ok && u32(uint32_t(r.rank));
    for (int32_t s : r.sizes) ok = ok && u32(uint32_t(s));
    ok = ok && u32(uint32_t(r.leaves.size()));
    for (const groupsave::ArrayLeaf& leaf : r.leaves) {
      ok = ok && u32(uint32_t(leaf.values.size())) && u32(leaf.elementType);
      for (uint32_t v : leaf.values) ok = ok && u32(v);
    }
  }
  header[12] = out.GetSize();
  header[13] = uint32_t(memberValues.size());
  for (uint32_t v : memberValues) ok = ok && u32(v);

  // This table has no header entry; it must directly follow the member values, where the loader
  // goes on reading.
  ok = ok && u32(uint32_t(structTypes.size()));
  for (int32_t number : structTypes) {
    const StructRecord* record = plb.GetStruct(number);
    if (record == nullptr) return false;
    ok = ok && text(record->name) && u32(uint32_t(record->members.size()));
    // Names and types are stored because the loader matches members by both, so members may be
    // reordered or added between save and load.
    for (const VariableRecord& m : record->members)
      ok = ok && u32(uint32_t(m.type)) && text(m.name);
  }
  // Must precede the patching below, which needs all 56 header bytes to be present in out.
  if (!ok) return false;
  // Complete the header in place.
  uint8_t* bytes = const_cast<uint8_t*>(out.GetData()) + header_at;
  for (uint32_t i = 0; i < 14; ++i) {
    // Low byte first, as the loader reads it: 0x01020304 becomes 04 03 02 01.
    for (uint32_t b = 0; b < 4; ++b) bytes[i * 4 + b] = uint8_t(header[i] >> (8 * b));
  }
  return true;
}

bool CGlobalSaver::Save(const std::string& key, const std::string& path, uint32_t& out_count,
                        const CPlbFile& plb, CPageManager& pages) {
  CWriteFile bytes;
  // The whole image is built in memory before the file is touched. out_count is set only once the
  // file has been saved.
  if (!Build(key, plb, pages, bytes)) return false;
  // The container writes beside the target and renames over it: an older save survives any
  // failure here.
  if (!file_.Init() || !file_.Save(path, bytes)) return false;
  out_count = count;
  return true;
}

bool GroupSave(const CPlbFile& plb, CPageManager& pages, const std::string& key,
               const std::string& path, const std::string& group, uint32_t& count) {
  CGlobalSaver saver;
  saver.groupName = group;
  // Limits the save to the named group; an empty or unknown name still writes a file, with no
  // globals in it.
  saver.groupFlag = true;
  return saver.Save(key, path, count, plb, pages);
}

bool GroupLoad(const CPlbFile& plb, CPageManager& pages, const std::string& key,
               const std::string& path, const std::string& group, uint32_t& count) {
  CGlobalLoader loader;
  // A file saved for another group counts as success with count 0. If either group name is empty,
  // the names are not compared. On failure count keeps its old value.
  loader.groupName = group;
  return loader.Load(key, path, count, plb, pages);
}

bool GroupSave(CPellixVM& vm, const std::string& key, const std::string& path,
               const std::string& group, uint32_t& count) {
  return GroupSave(vm.Plb(), vm.Pages(), key, path, group, count);
}

bool GroupLoad(CPellixVM& vm, const std::string& key, const std::string& path,
               const std::string& group, uint32_t& count) {
  return GroupLoad(vm.Plb(), vm.Pages(), key, path, group, count);
}

}  // namespace brelvm
