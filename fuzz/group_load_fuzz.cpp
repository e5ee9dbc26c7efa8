// Feeds arbitrary bytes to the group-save loader (the bytes inside the container), from memory,
// against a script with globals of every kind a group holds: numbers, texts, structs with nested
// structs and arrays, arrays of texts and structs, a reference. A load that fails must leave every
// global as it was.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tests/support/assembler/program.h"
#include "vm/group_save.h"
#include "vm/page.h"
#include "vm/page_host.h"
#include "vm/plb_file.h"

namespace {

using namespace brelvm;

const char* const kKey = "KEY";

// Declaration order matters here: Group(0) and Group(1) index the ObjectGroup calls, so 0 is "cfg"
// and 1 is "other", while "loose" belongs to no group. Fill reaches the members of P by position,
// so reordering x, n and v breaks it.
scriptasm::Program FuzzProgram() {
  scriptasm::Program p;
  p.ObjectGroup("cfg").ObjectGroup("other");
  p.Struct("P").Member("x", kTypeInt).Member("n", kTypeString).Member("v", kTypeArrayInt, 1);
  p.Struct("Q").Member("p", kTypeStruct, "P").Member("f", kTypeFloat);
  p.Global("a", kTypeInt).Group(0);
  p.Global("f", kTypeFloat).Group(0);
  p.Global("b", kTypeBool).Group(0);
  p.Global("s", kTypeString).Group(0);
  p.Global("e", kTypeString).Group(0);
  p.Global("p", kTypeStruct, "P").Group(0);
  p.Global("q", kTypeStruct, "Q").Group(0);
  p.Global("arr", kTypeArrayInt, 2).Group(0);
  p.Global("names", kTypeArrayString, 1).Group(0);
  p.Global("items", kTypeArrayStruct, "P", 1).Group(0);
  p.Global("r", kTypeRefInt).Group(0);
  p.Global("other", kTypeInt).Group(1);
  p.Global("loose", kTypeInt);
  p.Function("main", kTypeInt).Emit("PUSH", 0).Emit("RETURN");
  return p;
}

// Answers true to every method call without running anything.
struct Host : CPlbTablesHost {
  explicit Host(const CPlbFile& f) : CPlbTablesHost(f) {}
  bool CallMethod(int32_t, int32_t) override { return true; }
};

// plb must stay declared before host, because host is constructed from it.
struct Script {
  CPlbFile plb;
  Host host{plb};
};

// Parsed once and kept for the whole process, so runs share the script and only the pages are made
// anew.
Script& TheScript() {
  static Script* script = [] {
    auto* made = new Script;
    scriptasm::Program program = FuzzProgram();
    const std::vector<uint8_t> bytes = program.FileBytes();
    if (!made->plb.ParseImage(bytes.data(), bytes.size(), "code.plb")) __builtin_trap();
    return made;
  }();
  return *script;
}

// One run's own set of global pages over the shared script, which must outlive it.
class Globals {
 public:
  explicit Globals(Script& script) : plb_(script.plb), pages(&script.host) {
    int32_t number = -1;
    if (!pages.CreateGlobalPage(number)) __builtin_trap();
  }

  CPage& Page() { return *pages.GetPage(pages.GetGlobalPageNumber()); }
  // A global's index in the script's table is also its slot index in the global page. An unknown
  // name traps.
  uint32_t& Slot(const std::string& name) {
    const auto& globals = plb_.GetGlobals();
    for (size_t i = 0; i < globals.size(); ++i) {
      if (globals[i].name == name) return Page().Slots()[i];
    }
    __builtin_trap();
  }
  // Only for globals whose slot holds a page number, such as texts, structs and arrays; the page
  // is dereferenced unchecked.
  CPage& PageOf(const std::string& name) { return *pages.GetPage(int32_t(Slot(name))); }

  // Values of their own in every global, so that a load has something to change.
  void Fill() {
    Slot("a") = 7;
    // Slots hold raw 32-bit values, so a float is stored by its bits: 0x3F800000 is 1.0f.
    Slot("f") = 0x3F800000;
    Slot("b") = 1;
    Slot("other") = 99;
    Slot("loose") = 98;
    PageOf("s").AssignText("hi");
    PageOf("e").AssignText("");
    CPage& p = PageOf("p");
    // Slots 0, 1 and 2 are x, n and v; the last two hold page numbers that must be followed.
    p.Slots()[0] = 5;
    pages.GetPage(int32_t(p.Slots()[1]))->AssignText("yo");
    CPage& v = *pages.GetPage(int32_t(p.Slots()[2]));
    if (!v.Alloc(1, {2}, false)) __builtin_trap();
    v.Slots()[0] = 1;
    v.Slots()[1] = 2;
    CPage& arr = PageOf("arr");
    if (!arr.Alloc(2, {3, 2}, false)) __builtin_trap();
    CPage& names = PageOf("names");
    if (!names.Alloc(1, {2}, false)) __builtin_trap();
    // The element's page is there to be filled as soon as Alloc returns; the second name is left
    // as Alloc made it.
    pages.GetPage(int32_t(names.Slots()[0]))->AssignText("first");
    CPage& items = PageOf("items");
    if (!items.Alloc(1, {1}, false)) __builtin_trap();
    Slot("r") = 0xFFFFFFFFu;
  }

  // Every global as text, pages followed.
  std::string Dump() {
    std::string out;
    const auto& globals = plb_.GetGlobals();
    for (size_t i = 0; i < globals.size(); ++i) {
      out += globals[i].name + "=" + DumpValue(globals[i].type, Page().Slots()[i], 0) + ";";
    }
    return out;
  }

 private:
  // Page numbers are followed, not printed, so a page replaced by one of equal content dumps the
  // same. References and delegates are printed as plain numbers.
  std::string DumpValue(int32_t type, uint32_t value, int depth) {
    if (!IsPageValuedType(type) || IsReferenceType(type) || type == kTypeDelegate) {
      return std::to_string(value);
    }
    const CPage* page = pages.GetPage(int32_t(value));
    if (page == nullptr) return "<none>";
    // Stops the recursion if pages lead back to themselves.
    if (depth > 32) return "<deep>";
    if (type == kTypeString) {
      return std::string("'") + (page->GetText() ? page->GetText() : "") + "'";
    }
    std::string out = "{";
    if (page->kind == kPageStruct) {
      const StructRecord* record = plb_.GetStruct(groupsave::StructNumberOf(*page, plb_));
      if (record == nullptr) return "<struct?>";
      // Bounded by both the record and the page, since either may be the shorter.
      for (size_t m = 0; m < record->members.size() && m < page->GetSlotCount(); ++m) {
        out += DumpValue(record->members[m].type, page->Slots()[m], depth + 1) + ",";
      }
    } else {
      for (int32_t e = 0; e < page->GetElementCount(); ++e) {
        out +=
            DumpValue(page->subRank > 0 ? type : ElementTypeOf(type), page->Slots()[e], depth + 1) +
            ",";
      }
    }
    return out + "}";
  }

  const CPlbFile& plb_;

 public:
  CPageManager pages;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  Script& script = TheScript();
  std::vector<std::vector<uint8_t>> seeds;
  for (const char* group : {"cfg", "other", ""}) {
    Globals globals(script);
    globals.Fill();
    CGlobalSaver saver;
    saver.groupName = group;
    // The empty name turns the flag off, giving a seed saved without a group.
    saver.groupFlag = group[0] != '\0';
    CWriteFile out;
    if (!saver.Build(kKey, script.plb, globals.pages, out)) __builtin_trap();
    seeds.emplace_back(out.GetData(), out.GetData() + out.GetSize());
  }
  fuzzsupport::WriteSeeds(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // LoadBytes takes a 32-bit size, so a larger input would be cut by the cast.
  if (size > 0xFFFFFFFFu) return 0;
  Script& script = TheScript();
  Globals globals(script);
  globals.Fill();
  const std::string before = globals.Dump();
  CGlobalLoader loader;
  loader.groupName = "cfg";
  // A marker value: a failed load must leave the count untouched too.
  uint32_t count = 12345;
  const bool ok =
      loader.LoadBytes(kKey, "fuzz.sav", data, uint32_t(size), count, script.plb, globals.pages);
  if (!ok) {
    if (count != 12345) __builtin_trap();
    if (globals.Dump() != before) __builtin_trap();
  } else {
    globals.Dump();  // walks every page the load put in place
  }
  return 0;
}
