// The value loaders over the real VM: globals of every kind read from an assembled program stopped
// in debug mode (ints, floats, bools, strings set and empty, a ref int, structs nested past the
// depth limit, a struct with a ref int member, arrays of one and two dimensions, a delegate), and
// over a small fake page view the heaps the VM never makes: a string page without a zero byte, a
// page number out of range, a slot beyond its page.
#include "debugger/value_loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/common.h"
#include "tests/support/assembler/text_parser.h"
#include "tests/support/vm_harness.h"

namespace xvanalysis {
namespace {

const char* const kGlobalsProgram = R"(
.struct S4
.member v int
.struct S3
.member s4 struct:S4
.struct S2
.member s3 struct:S3
.struct S1
.member s2 struct:S2
.struct S0
.member s1 struct:S1
.struct Point
.member x int
.member name string
.struct WithRef
.member a int
.member r ref@int
.member b int
.global gi int = 7
.global gf float = 2.5
.global gb bool = 1
.global gs string = "hello"
.global ge string
.global gr ref@int = gi
.global gu ref@int
.global gp struct:Point
.global gd struct:S0
.global gw struct:WithRef
.global ga array@int
.global gg array@int 2
.global gn array@int
.function main int
  PUSHGLOBALPAGE
  PUSH global:ga
  PUSH 10
  A_PUSHBACK
  PUSHGLOBALPAGE
  PUSH global:ga
  PUSH 20
  A_PUSHBACK
  PUSHGLOBALPAGE
  PUSH global:gg
  PUSH 2
  PUSH 3
  PUSH 2
  A_ALLOC
  PUSHGLOBALPAGE
  PUSH global:gp
  REF
  PUSH member:Point.x
  PUSH -4
  ASSIGN
  POP
  PUSHGLOBALPAGE
  PUSH global:gw
  REF
  PUSH member:WithRef.b
  PUSH 33
  ASSIGN
  POP
  CALLSYS system.PumpMessages
  PUSH 0
  RETURN
)";

int32_t GlobalIndex(IVMDebugPlbFile* file, const std::string& name) {
  for (int32_t i = 0; i < file->GetGlobalCount(); ++i) {
    const char* n = file->GetGlobalName(i);
    if (n != nullptr && name == n) return i;
  }
  return -1;
}

// Runs the program to its stop and hands the view over.
template <class Visit>
void AtStop(Visit visit) {
  brelvm::testing::VMHarness vm;
  vm.host().debugMode = true;
  scriptasm::Program program = scriptasm::ProgramFromText(kGlobalsProgram);
  ASSERT_TRUE(vm.Load(program));
  CDebugVM view;
  ASSERT_TRUE(view.Open(&vm.vm()));
  bool stopped = false;
  vm.host().onPump = [&]() {
    if (!stopped) visit(view);
    stopped = true;
    return true;
  };
  vm.RunLoaded();
  ASSERT_TRUE(stopped);
}

CTokenResult Global(const CDebugVM& view, const std::string& name) {
  CTokenResult value;
  value.name = name;
  int32_t index = GlobalIndex(view.GetFile(), name);
  if (index < 0) return value;
  value.typeCode = view.GetFile()->GetGlobalType(index);
  LoadGlobal(value, index, view);
  return value;
}

TEST(ValueLoader, PlainGlobals) {
  AtStop([](CDebugVM& view) {
    struct Case {
      const char* name;
      int32_t type;
      bool valid;
      int32_t intValue;
      float floatValue;
      const char* text;
    } cases[] = {
        {"gi", 10, true, 7, 0.0f, ""},  {"gf", 11, true, 0, 2.5f, ""},
        {"gb", 47, true, 1, 0.0f, ""},  {"gs", 12, true, 0, 0.0f, "hello"},
        {"ge", 12, true, 0, 0.0f, ""},   // an empty string is valid and empty
        {"gr", 18, true, 7, 0.0f, ""},   // the int it refers to
        {"gu", 18, false, 0, 0.0f, ""},  // unset: no page to read
    };
    for (const Case& c : cases) {
      CTokenResult v = Global(view, c.name);
      EXPECT_EQ(v.typeCode, c.type) << c.name;
      EXPECT_EQ(v.valid, c.valid) << c.name;
      EXPECT_EQ(v.intValue, c.intValue) << c.name;
      EXPECT_EQ(v.floatValue, c.floatValue) << c.name;
      EXPECT_EQ(v.stringValue, c.text) << c.name;
    }
    // A plain global records where it lives; the ref int records what it refers to.
    const int32_t globalPage = view.GetPages()->GetGlobalPageNumber();
    CTokenResult gi = Global(view, "gi");
    EXPECT_EQ(gi.page, globalPage);
    EXPECT_EQ(gi.slot, GlobalIndex(view.GetFile(), "gi"));
    CTokenResult gr = Global(view, "gr");
    EXPECT_EQ(gr.page, globalPage);
    EXPECT_EQ(gr.slot, gi.slot);
    // A global index outside the page is not read.
    CTokenResult outside;
    outside.typeCode = 10;
    EXPECT_FALSE(LoadGlobal(outside, 1 << 20, view));
    EXPECT_FALSE(outside.valid);
  });
}

TEST(ValueLoader, Structs) {
  AtStop([](CDebugVM& view) {
    CTokenResult p = Global(view, "gp");
    ASSERT_TRUE(p.valid);
    EXPECT_EQ(p.typeName, "Point");
    ASSERT_EQ(p.children.size(), 2u);
    EXPECT_EQ(p.children[0].name, "x");
    EXPECT_EQ(p.children[0].intValue, -4);
    EXPECT_EQ(p.children[0].page, p.page);
    EXPECT_EQ(p.children[0].slot, 0);
    EXPECT_EQ(p.children[1].name, "name");
    EXPECT_EQ(p.children[1].typeCode, 12);
    EXPECT_TRUE(p.children[1].valid);

    // Depth 0 to 3 are read; the struct at depth 4 stays not valid and has no children.
    CTokenResult d = Global(view, "gd");
    const CTokenResult* level = &d;
    const char* names[] = {"s1", "s2", "s3", "s4"};
    for (int depth = 0; depth < 4; ++depth) {
      ASSERT_TRUE(level->valid) << depth;
      ASSERT_EQ(level->children.size(), 1u) << depth;
      level = &level->children[0];
      EXPECT_EQ(level->name, names[depth]);
    }
    EXPECT_EQ(level->typeCode, 13);
    EXPECT_FALSE(level->valid);
    EXPECT_TRUE(level->children.empty());

    // The ref int member at index 1 takes entries 1 and 2 (the script file lists its second slot as
    // an entry of its own); the next member read is entry 3.
    CTokenResult w = Global(view, "gw");
    ASSERT_TRUE(w.valid);
    ASSERT_EQ(w.children.size(), 3u);
    EXPECT_EQ(w.children[0].name, "a");
    EXPECT_EQ(w.children[1].name, "r");
    EXPECT_EQ(w.children[1].typeCode, 18);
    EXPECT_FALSE(w.children[1].valid);  // unset
    EXPECT_EQ(w.children[2].name, "b");
    EXPECT_EQ(w.children[2].intValue, 33);
    EXPECT_EQ(w.children[2].slot, 3);
  });
}

TEST(ValueLoader, Arrays) {
  AtStop([](CDebugVM& view) {
    CTokenResult a = Global(view, "ga");
    ASSERT_TRUE(a.valid);
    EXPECT_EQ(a.typeDetail, 0);
    ASSERT_EQ(a.children.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(a.children[i].typeCode, 10);
      EXPECT_TRUE(a.children[i].valid);
      EXPECT_TRUE(a.children[i].name.empty());
      EXPECT_EQ(a.children[i].slot, int32_t(i));
    }
    EXPECT_EQ(a.children[0].intValue, 10);
    EXPECT_EQ(a.children[1].intValue, 20);

    // Two dimensions: detail 1, rows that are arrays of detail 0, whose elements are ints.
    CTokenResult g = Global(view, "gg");
    ASSERT_TRUE(g.valid);
    EXPECT_EQ(g.typeDetail, 1);
    ASSERT_EQ(g.children.size(), 2u);
    for (const CTokenResult& row : g.children) {
      EXPECT_EQ(row.typeCode, 14);
      EXPECT_EQ(row.typeDetail, 0);
      EXPECT_TRUE(row.valid);
      ASSERT_EQ(row.children.size(), 3u);
      for (const CTokenResult& cell : row.children) {
        EXPECT_EQ(cell.typeCode, 10);
        EXPECT_TRUE(cell.valid);
        EXPECT_EQ(cell.intValue, 0);
      }
    }
  });
}

// A page view over hand-made pages; only what the loaders call answers.
class FakeMemory : public IMemory {
 public:
  explicit FakeMemory(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  int32_t AddRef() override { return 1; }
  int32_t Release() override { return 1; }
  bool Alloc(int32_t) override { return false; }
  bool Resize(int32_t) override { return false; }
  uint8_t* Clear() override { return nullptr; }
  uint32_t GetSize() override { return uint32_t(bytes_.size()); }
  uint8_t* GetData() override { return bytes_.data(); }

 private:
  std::vector<uint8_t> bytes_;
};

class FakePages : public IVMDebugPage3 {
 public:
  std::vector<FakeMemory> memories;
  int32_t GetPageCount() override { return int32_t(memories.size()); }
  IMemory* GetPageMemory(int32_t page) override {
    return page >= 0 && size_t(page) < memories.size() ? &memories[size_t(page)] : nullptr;
  }
  int32_t GetCurrentLocalPage() override { return -1; }
  int32_t GetCurrentLocalPage2() override { return -1; }
  int32_t GetCurrentStructPage() override { return -1; }
  int32_t GetPageKind(int32_t) override { return -1; }
  int32_t GetPageOwnerIndex(int32_t) override { return -1; }
  int32_t GetPageStructNumber(int32_t) override { return -1; }
  int32_t GetGlobalPageNumber() override { return 0; }
  int32_t GetArraySubRank(int32_t) override { return 0; }
  int32_t GetArrayType(int32_t) override { return -1; }
  int32_t GetLocalPageDepth() override { return 0; }
  int32_t GetLocalPageAt(int32_t) override { return -1; }
  int32_t GetArrayStructType(int32_t) override { return -1; }
  int32_t GetPageRefCount(int32_t) override { return 0; }
  int32_t GetThisPage(int32_t) override { return -1; }
  int32_t GetStructPageDepth() override { return 0; }
  int32_t GetStructPageAt(int32_t) override { return -1; }
};

std::vector<uint8_t> Slots(std::vector<uint32_t> values) {
  std::vector<uint8_t> bytes(values.size() * 4);
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

TEST(ValueLoader, PagesTheVMNeverMakes) {
  FakePages pages;
  // Page 0: slots pointing at page 1 (a string without a zero byte), page 9 (beyond the table),
  // page 2 (a string with bytes after its zero), and a ref int whose second slot is missing.
  pages.memories.emplace_back(Slots({1, 9, 2, 0}));
  pages.memories.emplace_back(std::vector<uint8_t>{'a', 'b', 'c'});
  pages.memories.emplace_back(std::vector<uint8_t>{'h', 'i', 0, 'x', 'y'});
  pages.memories.emplace_back(std::vector<uint8_t>(25, 0));  // 2 entries of 12 bytes, 1 spare
  pages.memories.emplace_back(std::vector<uint8_t>{});       // an empty page
  struct Case {
    int32_t type;
    int32_t page, slot;
    bool valid;
    const char* text;
    int32_t intValue;
  } cases[] = {
      {12, 0, 0, true, "abc", 0},                            // read to the page's end, not beyond
      {12, 0, 1, false, "", 0},                              // the page number is out of range
      {12, 0, 2, true, "hi", 0},                             // up to the zero byte
      {12, 0, 4, false, "", 0},                              // the slot is beyond its page
      {12, 0, -1, false, "", 0},  {12, 4, 0, false, "", 0},  // an empty page holds no slot
      {18, 0, 3, false, "", 0},   // a ref int needs the slot after it, which is missing
      {13, 0, 1, false, "", 0},   // a struct on a page that does not exist
      {14, 0, 1, false, "", 0},   // an array on a page that does not exist
      {99, 0, 0, false, "", 0},   // a type the loaders do not read
      {63, 0, 1, false, "", -1},  // entry count without its page
  };
  for (const Case& c : cases) {
    CTokenResult v;
    v.typeCode = c.type;
    EXPECT_EQ(LoadSlot(v, c.page, c.slot, nullptr, &pages, 0), c.valid) << c.type << "@" << c.slot;
    EXPECT_EQ(v.valid, c.valid) << c.type << "@" << c.slot;
    EXPECT_EQ(v.stringValue, c.text) << c.type << "@" << c.slot;
    EXPECT_EQ(v.intValue, c.intValue) << c.type << "@" << c.slot;
  }
  CTokenResult count;
  EXPECT_TRUE(LoadEntryCount(count, pages.GetPageMemory(3)));
  EXPECT_EQ(count.intValue, 2);
  CTokenResult none;
  EXPECT_FALSE(LoadString(none, nullptr));
  uint32_t bits = 0;
  EXPECT_FALSE(ReadPageSlot(nullptr, 0, 0, bits));
  EXPECT_FALSE(ReadPageSlot(&pages, -1, 0, bits));
  EXPECT_TRUE(ReadPageSlot(&pages, 0, 3, bits));
  EXPECT_FALSE(ReadPageSlot(&pages, 1, 0, bits));  // three bytes hold no whole slot
  // An array at the depth limit is not read.
  CTokenResult deep;
  deep.typeCode = 14;
  EXPECT_FALSE(LoadArray(deep, nullptr, &pages, 3, kMaxValueDepth));
  EXPECT_TRUE(LoadArray(deep, nullptr, &pages, 3, kMaxValueDepth - 1));
  EXPECT_EQ(deep.children.size(), 6u);
}

}  // namespace
}  // namespace xvanalysis
