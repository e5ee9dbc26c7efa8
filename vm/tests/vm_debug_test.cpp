// The VM's debug views: interface lookup, pause control against a fake VM, the page view over a
// real heap and the file view over a loaded script file.
#include "vm/vm_debug.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/codec.h"
#include "foundation/common.h"
#include "tests/support/assembler/program.h"
#include "vm/page.h"
#include "vm/page_host.h"
#include "vm/plb_file.h"

namespace brelvm {
namespace {

// Keeps its whole state in public fields, so a test can set what the debug object will read and
// inspect what the debug object wrote. The setters store the value and do nothing else, which
// means a change of runState seen in a test came from a SetRunState call or from the test itself.
class FakeVM : public IVMDebugTarget {
 public:
  int32_t GetCodeOffset() const override { return codeOffset; }
  void SetRunFreely(bool value) override { runFreely = value; }
  void SetSingleStep(bool value) override { singleStep = value; }
  uint32_t GetRunState() const override { return runState; }
  void SetRunState(uint32_t state) override { runState = state; }
  bool IsDebugModeOn() const override { return debugMode; }
  // Assigning replaces whatever was in out, so the result is the stack as it is at the time of the
  // call, with no leftovers from an earlier read.
  void CopyLocalPageStack(std::vector<int32_t>& out) const override { out = localStack; }
  void CopyStructPageStack(std::vector<int32_t>& out) const override { out = structStack; }

  int32_t codeOffset = 0;
  bool runFreely = true;
  bool singleStep = false;
  uint32_t runState = kRunning;
  bool debugMode = true;
  // The last element is the top of the stack. The default holds one entry, -1, so its depth is 1
  // although the current page it names is -1.
  std::vector<int32_t> localStack{-1};
  std::vector<int32_t> structStack;
};

// QueryInterface returns an untyped pointer, so the cast must name the same interface as the ID. A
// cast to an unrelated interface would compile too, but would use the address without adjusting
// it.
IVMDebugPage3* PageView(CPellixVMDebug& debug) {
  return static_cast<IVMDebugPage3*>(debug.QueryInterface(&IID_IVMDebugPage3));
}

TEST(PellixVMDebug, QueryInterfaceAnswersEachID) {
  CPellixVMDebug debug;
  void* page = debug.QueryInterface(&IID_IVMDebugPage);
  ASSERT_NE(page, nullptr);
  // The raw addresses are compared because callers may ask with an older page ID and still cast to
  // a page interface of their choice, as the calls at the end of this test do.
  EXPECT_EQ(debug.QueryInterface(&IID_IVMDebugPage2), page);
  EXPECT_EQ(debug.QueryInterface(&IID_IVMDebugPage3), page);
  void* vm = debug.QueryInterface(&IID_IVMDebug);
  void* file = debug.QueryInterface(&IID_IVMDebugPlbFile);
  ASSERT_NE(vm, nullptr);
  ASSERT_NE(file, nullptr);
  // The three views have three different addresses, so a pointer obtained with one of these IDs
  // must not be cast to the type belonging to another.
  EXPECT_NE(vm, page);
  EXPECT_NE(file, page);
  EXPECT_NE(file, vm);
  // Null is a valid argument that matches nothing, and an ID belonging to some other kind of
  // object gets null as well.
  EXPECT_EQ(debug.QueryInterface(nullptr), nullptr);
  EXPECT_EQ(debug.QueryInterface(&IID_IDecompressor), nullptr);
  // A well-formed ID that the object does not offer. The lookup has to compare the ID's contents,
  // since the pointer passed here is to a local copy.
  const InterfaceID almost = MakeInterfaceID("C005D7FC-F815-4D2B-9B6A-575EFABE1C9E");
  EXPECT_EQ(debug.QueryInterface(&almost), nullptr);

  // The one pointer works as each of the three page interfaces.
  FakeVM fake;
  // With 6 on top of -1, the current page is 6 and index 1, one step below the top, is the -1
  // entry.
  fake.localStack = {-1, 6};
  debug.SetTargets(nullptr, nullptr, &fake);
  EXPECT_EQ(static_cast<IVMDebugPage*>(page)->GetCurrentLocalPage(), 6);
  EXPECT_EQ(static_cast<IVMDebugPage2*>(page)->GetLocalPageAt(1), -1);
  EXPECT_EQ(static_cast<IVMDebugPage3*>(page)->GetStructPageDepth(), 0);
  // Set after SetTargets and expected at once: the view asks its target on each call instead of
  // keeping a value from setup.
  fake.codeOffset = 1234;
  EXPECT_EQ(static_cast<IVMDebug*>(vm)->GetCodeOffset(), 1234);
}

TEST(VMDebug, BreakContinueAndStep) {
  // Each row gives the state before Break and the state expected after it. Only a running VM in
  // debug mode becomes stopped; an ended one must stay ended, or Break would make a finished
  // script look as if it could be resumed.
  struct Case {
    bool debugMode;
    uint32_t runState;
    uint32_t expectedState;
  } cases[] = {
      {true, IVMDebugTarget::kRunning, IVMDebugTarget::kStopped},
      {false, IVMDebugTarget::kRunning, IVMDebugTarget::kRunning},
      {true, IVMDebugTarget::kStopped, IVMDebugTarget::kStopped},
      {true, IVMDebugTarget::kEnded, IVMDebugTarget::kEnded},
  };
  for (const Case& c : cases) {
    FakeVM fake;
    fake.debugMode = c.debugMode;
    fake.runState = c.runState;
    CPellixVMDebug debug;
    debug.SetTargets(nullptr, nullptr, &fake);
    auto* vm = static_cast<IVMDebug*>(debug.QueryInterface(&IID_IVMDebug));
    vm->Break();
    // Break clears this flag in all four rows, even where the run state stays as it was. The fake
    // starts with it true, so the false value can only come from Break.
    EXPECT_FALSE(fake.runFreely);
    EXPECT_EQ(fake.runState, c.expectedState) << c.debugMode << " " << c.runState;
  }

  FakeVM fake;
  CPellixVMDebug debug;
  debug.SetTargets(nullptr, nullptr, &fake);
  auto* vm = static_cast<IVMDebug*>(debug.QueryInterface(&IID_IVMDebug));
  // Puts the flag where Break leaves it. The fake starts with true, so without this line the check
  // after Step would pass even if Step did nothing.
  fake.runFreely = false;
  vm->Step();
  EXPECT_TRUE(fake.runFreely);
  EXPECT_TRUE(fake.singleStep);
  // Called straight after Step, so singleStep is still true here and the check below shows that
  // Continue clears it. That flag is the difference between the two commands; both leave runFreely
  // true.
  vm->Continue();
  EXPECT_TRUE(fake.runFreely);
  EXPECT_FALSE(fake.singleStep);
  EXPECT_EQ(fake.runState, IVMDebugTarget::kRunning);
}

TEST(VMDebugPage, StacksAreReadFromTheTop) {
  FakeVM fake;
  // The vectors grow towards the top, while the view counts from the top downwards: index 0 is the
  // last element, 7, and index 2 is the first one, -1.
  fake.localStack = {-1, 3, 7};
  fake.structStack = {4, 9};
  CPellixVMDebug debug;
  debug.SetTargets(nullptr, nullptr, &fake);
  IVMDebugPage3* pages = PageView(debug);

  EXPECT_EQ(pages->GetCurrentLocalPage(), 7);
  EXPECT_EQ(pages->GetCurrentLocalPage2(), 7);
  // The -1 entry at the bottom counts too, so the depth is 3 and not 2.
  EXPECT_EQ(pages->GetLocalPageDepth(), 3);
  // Pairs of index and expected page. Index 2 gives the -1 that is really stored, while 3, -1 and
  // 100 give -1 because they lie outside the stack; a caller who must tell these apart has to
  // compare the index with the depth.
  const int32_t local_at[][2] = {{0, 7}, {1, 3}, {2, -1}, {3, -1}, {-1, -1}, {100, -1}};
  for (const auto& c : local_at) EXPECT_EQ(pages->GetLocalPageAt(c[0]), c[1]) << c[0];
  EXPECT_EQ(pages->GetLocalPageAt(0), pages->GetCurrentLocalPage());

  EXPECT_EQ(pages->GetCurrentStructPage(), 9);
  EXPECT_EQ(pages->GetStructPageDepth(), 2);
  // This stack has no -1 entry of its own, so each -1 here means out of range. Index 2 equals the
  // depth and is the first bad one.
  const int32_t struct_at[][2] = {{0, 9}, {1, 4}, {2, -1}, {-1, -1}};
  for (const auto& c : struct_at) EXPECT_EQ(pages->GetStructPageAt(c[0]), c[1]) << c[0];

  // Emptied while the view is attached. With no top element to read, the current page must come
  // back as -1 and the depth as 0.
  fake.structStack.clear();
  fake.localStack.clear();
  EXPECT_EQ(pages->GetCurrentStructPage(), -1);
  EXPECT_EQ(pages->GetCurrentLocalPage(), -1);
  EXPECT_EQ(pages->GetStructPageDepth(), 0);
  EXPECT_EQ(pages->GetLocalPageAt(0), -1);
}

TEST(VMDebugPage, WithoutTargetsEverythingIsInvalid) {
  // SetTargets is not called, so all three targets are missing. Counts and depths answer 0,
  // pointers answer null, and page numbers and kinds answer -1.
  CPellixVMDebug debug;
  IVMDebugPage3* pages = PageView(debug);
  EXPECT_EQ(pages->GetPageCount(), 0);
  EXPECT_EQ(pages->GetPageMemory(0), nullptr);
  EXPECT_EQ(pages->GetPageKind(0), -1);
  EXPECT_EQ(pages->GetPageStructNumber(0), -1);
  EXPECT_EQ(pages->GetGlobalPageNumber(), -1);
  EXPECT_EQ(pages->GetCurrentLocalPage(), -1);
  EXPECT_EQ(pages->GetLocalPageDepth(), 0);
  auto* vm = static_cast<IVMDebug*>(debug.QueryInterface(&IID_IVMDebug));
  vm->Break();  // nothing to stop, must not crash
  auto* file = static_cast<IVMDebugPlbFile*>(debug.QueryInterface(&IID_IVMDebugPlbFile));
  EXPECT_EQ(file->GetFunctionName(0), nullptr);
  EXPECT_EQ(file->GetGlobalCount(), 0);
  EXPECT_EQ(file->GetStructMemberCount(0), 0);
}

// A small script: three functions (one a method), two structs, globals of several kinds.
std::vector<uint8_t> SampleScript() {
  scriptasm::Program p;
  // Declaration order fixes the slot numbers the tests below rely on: x is slot 0 and label is
  // slot 1.
  p.Struct("Point").Member("x", kTypeInt).Member("label", kTypeString);
  // Bag nests a Point and an array, so creating one Bag page also creates further pages. The
  // release test needs this to follow a cascade over two levels.
  p.Struct("Bag").Member("items", kTypeArrayInt, 1).Member("where", kTypeStruct, "Point");
  p.Function("main", kTypeVoid).Local("i", kTypeInt).Local("name", kTypeString).Emit("RETURN");
  // A method is a function named with its struct, an @ and its own name. Arguments are numbered
  // before locals, so dx is variable 0, scale 1 and tmp 2.
  p.Function("Point@Move", kTypeInt)
      .Arg("dx", kTypeInt)
      .Arg("scale", kTypeFloat)
      .Local("tmp", kTypeBool)
      .Emit("PUSH", 0)
      .Emit("RETURN");
  p.Function("helper", kTypeVoid).Emit("RETURN");
  // The globals take slots in this order: score 0, title 1, flags 2.
  p.Global("score", kTypeInt);
  p.Global("title", kTypeString);
  p.Global("flags", kTypeArrayBool, 1);
  return p.FileBytes();
}

// Gives the page manager the tables of the parsed file. CallMethod reports success without running
// anything, so pages can be created and released here with no interpreter present.
class Host : public CPlbTablesHost {
 public:
  using CPlbTablesHost::CPlbTablesHost;
  bool CallMethod(int32_t, int32_t) override { return true; }
};

class VMDebugOverScript : public ::testing::Test {
 protected:
  // A failed ASSERT in SetUp makes the test body be skipped, so the tests can use the four indices
  // without checking them. They are looked up by name, which keeps the tests independent of how
  // the file numbers its functions and structs.
  void SetUp() override {
    const std::vector<uint8_t> bytes = SampleScript();
    ASSERT_TRUE(plb_.ParseImage(bytes.data(), bytes.size(), "sample.plb"));
    ASSERT_TRUE(plb_.FindFunction("main", main_));
    ASSERT_TRUE(plb_.FindFunction("Point@Move", move_));
    point_ = plb_.FindStructIndex("Point");
    bag_ = plb_.FindStructIndex("Bag");
    ASSERT_GE(point_, 0);
    ASSERT_GE(bag_, 0);
    debug_.SetTargets(&pages_, &plb_, &vm_);
  }

  // The order of these members matters. host_ is built from plb_ and pages_ from host_, and
  // destruction runs backwards, so the page manager goes away while the host and the file still
  // exist. plb_ is still empty when host_ is built; SetUp fills it in place.
  CPlbFile plb_;
  Host host_{plb_};
  CPageManager pages_{&host_};
  FakeVM vm_;
  CPellixVMDebug debug_;
  int32_t main_ = -1, move_ = -1, point_ = -1, bag_ = -1;
};

TEST_F(VMDebugOverScript, PageViewReportsKindsOwnersAndStructNumbers) {
  // The owner index is one numbering over functions, then structs, then the globals. With 3
  // functions and 2 structs, struct 1 would have owner 4 and the global page owner 5.
  const int32_t functions = plb_.GetFunctionCount();
  const int32_t structs = plb_.GetStructCount();
  IVMDebugPage3* view = PageView(debug_);

  int32_t global = -1, point = -1, bag = -1, local = -1, method = -1, text = -1, array = -1,
          delegate = -1, freed = -1;
  ASSERT_TRUE(pages_.CreateGlobalPage(global));
  ASSERT_TRUE(pages_.CreateStructPage(point_, point, false));
  ASSERT_TRUE(pages_.CreateStructPage(bag_, bag, false));
  ASSERT_TRUE(pages_.CreateLocalPage(main_, local));
  // Passing the Point page makes it the object this method runs on, which is the page GetThisPage
  // must report for the local page.
  ASSERT_TRUE(pages_.CreateLocalPage(move_, method, point));
  ASSERT_TRUE(pages_.CreateStringPage("hello", text));
  ASSERT_TRUE(pages_.CreateArrayPage(kTypeArrayStruct, point_, array));
  ASSERT_TRUE(pages_.CreateDelegatePage(delegate));
  ASSERT_TRUE(pages_.CreateStringPage("gone", freed));
  ASSERT_TRUE(pages_.AddRef(text));
  // Released after the last creation, so no later page can take over its number. It stays a number
  // that was once valid and now names nothing.
  ASSERT_TRUE(pages_.ReleasePage(freed));

  EXPECT_EQ(view->GetGlobalPageNumber(), global);
  EXPECT_EQ(view->GetPageCount(), pages_.GetPageCount());

  struct Expect {
    const char* what;
    int32_t page;
    int32_t kind;
    int32_t owner;
    int32_t structNumber;
    int32_t thisPage;
  } expects[] = {
      {"global", global, kPageGlobal, functions + structs, -1, -1},
      {"struct Point", point, kPageStruct, functions + point_, point_, -1},
      {"struct Bag", bag, kPageStruct, functions + bag_, bag_, -1},
      {"local of main", local, kPageLocal, main_, -1, -1},
      {"local of a method", method, kPageLocal, move_, -1, point},
      {"string", text, kPageString, -1, -1, -1},
      {"array", array, kPageArray, -1, -1, -1},
      {"delegate", delegate, kPageDelegate, -1, -1, -1},
  };
  for (const Expect& e : expects) {
    EXPECT_EQ(view->GetPageKind(e.page), e.kind) << e.what;
    EXPECT_EQ(view->GetPageOwnerIndex(e.page), e.owner) << e.what;
    EXPECT_EQ(view->GetPageStructNumber(e.page), e.structNumber) << e.what;
    EXPECT_EQ(view->GetThisPage(e.page), e.thisPage) << e.what;
  }
  EXPECT_EQ(view->GetPageRefCount(text), 2);
  // Compared with the page's own counter instead of a fixed number, because whether the method's
  // local page holds a reference to its object is not what this test is about.
  EXPECT_EQ(view->GetPageRefCount(point), pages_.GetPage(point)->refCount);
  EXPECT_EQ(view->GetArrayType(array), kTypeArrayStruct);
  EXPECT_EQ(view->GetArrayStructType(array), point_);

  // Invalid pages: negative, past the table, a freed number.
  for (int32_t bad : {-1, -100, pages_.GetPageCount(), pages_.GetPageCount() + 5, freed}) {
    EXPECT_EQ(view->GetPageKind(bad), -1) << bad;
    EXPECT_EQ(view->GetPageOwnerIndex(bad), -1) << bad;
    EXPECT_EQ(view->GetPageStructNumber(bad), -1) << bad;
    EXPECT_EQ(view->GetArraySubRank(bad), -1) << bad;
    EXPECT_EQ(view->GetArrayType(bad), -1) << bad;
    EXPECT_EQ(view->GetArrayStructType(bad), -1) << bad;
    EXPECT_EQ(view->GetPageRefCount(bad), -1) << bad;
    EXPECT_EQ(view->GetThisPage(bad), -1) << bad;
    EXPECT_EQ(view->GetPageMemory(bad), nullptr) << bad;
  }
}

TEST_F(VMDebugOverScript, ArraySubRanksFollowTheDimensions) {
  IVMDebugPage3* view = PageView(debug_);
  int32_t outer = -1;
  ASSERT_TRUE(pages_.CreateArrayPage(kTypeArrayInt, -1, outer));
  // Two dimensions, so the outer page's slots hold the numbers of inner array pages and the
  // elements sit in the inner ones.
  ASSERT_TRUE(pages_.GetPage(outer)->Alloc(2, {3, 2}, false));
  uint32_t inner = 0;
  ASSERT_TRUE(pages_.GetSlotOfPage(outer, 0, inner));
  // The sub rank counts the dimensions still below a page: 1 for the outer page of a
  // two-dimensional array, 0 for the page that holds the integers.
  EXPECT_EQ(view->GetArraySubRank(outer), 1);
  EXPECT_EQ(view->GetArraySubRank(int32_t(inner)), 0);
  EXPECT_EQ(view->GetArrayType(outer), kTypeArrayInt);
  EXPECT_EQ(view->GetArrayStructType(outer), -1);
}

TEST_F(VMDebugOverScript, PageMemoryIsThePagesOwnBuffer) {
  IVMDebugPage3* view = PageView(debug_);
  int32_t text = -1;
  ASSERT_TRUE(pages_.CreateStringPage("abc", text));
  IMemory* memory = view->GetPageMemory(text);
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(view->GetPageMemory(text), memory);  // one wrapper per page
  // Three characters and the terminating zero; the size of the memory covers the terminator.
  ASSERT_EQ(memory->GetSize(), 4u);
  EXPECT_STREQ(reinterpret_cast<const char*>(memory->GetData()), "abc");
  // Written through the wrapper, seen by the page.
  memory->GetData()[0] = 'x';
  EXPECT_STREQ(pages_.GetPage(text)->GetText(), "xbc");
  memory->AddRef();
  memory->Release();
  memory->Release();  // never deletes: the page still owns it
  EXPECT_EQ(view->GetPageMemory(text), memory);
}

TEST_F(VMDebugOverScript, FileViewNamesAndTypes) {
  auto* file = static_cast<IVMDebugPlbFile*>(debug_.QueryInterface(&IID_IVMDebugPlbFile));
  const int32_t functions = plb_.GetFunctionCount();
  const int32_t structs = plb_.GetStructCount();

  EXPECT_STREQ(file->GetFunctionName(main_), "main");
  EXPECT_STREQ(file->GetFunctionName(move_), "Point@Move");
  // Arguments and locals are counted together: dx, scale and tmp.
  EXPECT_EQ(file->GetFunctionVariableCount(move_), 3);
  const struct {
    int32_t type;
    const char* name;
  } move_vars[] = {{kTypeInt, "dx"}, {kTypeFloat, "scale"}, {kTypeBool, "tmp"}};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(file->GetFunctionVariableType(move_, i), move_vars[i].type);
    EXPECT_STREQ(file->GetFunctionVariableName(move_, i), move_vars[i].name);
  }
  EXPECT_EQ(file->GetFunctionVariableCount(main_), 2);
  EXPECT_STREQ(file->GetFunctionVariableName(main_, 1), "name");

  EXPECT_STREQ(file->GetStructName(point_), "Point");
  EXPECT_STREQ(file->GetStructName(bag_), "Bag");
  EXPECT_EQ(file->GetStructMemberCount(bag_), 2);
  EXPECT_EQ(file->GetStructMemberType(bag_, 0), kTypeArrayInt);
  EXPECT_STREQ(file->GetStructMemberName(bag_, 1), "where");
  EXPECT_EQ(file->GetStructMemberType(point_, 1), kTypeString);

  EXPECT_EQ(file->GetGlobalCount(), 3);
  EXPECT_EQ(file->GetGlobalType(2), kTypeArrayBool);
  EXPECT_STREQ(file->GetGlobalName(1), "title");

  // Out of range: null, -1, and 0 for the member count.
  for (int32_t bad : {-1, functions}) {
    EXPECT_EQ(file->GetFunctionName(bad), nullptr);
    EXPECT_EQ(file->GetFunctionVariableCount(bad), -1);
    EXPECT_EQ(file->GetFunctionVariableType(bad, 0), -1);
    EXPECT_EQ(file->GetFunctionVariableName(bad, 0), nullptr);
  }
  // The method has three variables and the file has three globals, so 3 is the first bad index for
  // both and one loop can serve them.
  for (int32_t bad : {-1, 3}) {
    EXPECT_EQ(file->GetFunctionVariableType(move_, bad), -1);
    EXPECT_EQ(file->GetFunctionVariableName(move_, bad), nullptr);
    EXPECT_EQ(file->GetGlobalType(bad), -1);
    EXPECT_EQ(file->GetGlobalName(bad), nullptr);
  }
  for (int32_t bad : {-1, structs}) {
    EXPECT_EQ(file->GetStructName(bad), nullptr);
    EXPECT_EQ(file->GetStructMemberCount(bad), 0);
    EXPECT_EQ(file->GetStructMemberType(bad, 0), -1);
    EXPECT_EQ(file->GetStructMemberName(bad, 0), nullptr);
  }
  EXPECT_EQ(file->GetStructMemberType(point_, 2), -1);
  EXPECT_EQ(file->GetStructMemberName(point_, -1), nullptr);
}

}  // namespace
}  // namespace brelvm

namespace brelvm {
namespace {

// Releasing a struct frees exactly the pages it owns: its array member, its nested struct and
// that struct's string, while a page it does not own survives.
TEST_F(VMDebugOverScript, ReleaseCascadeSeenThroughThePageView) {
  IVMDebugPage3* view = PageView(debug_);
  int32_t bystander = -1, bag = -1;
  // Created on its own and referenced by nothing in the Bag, so a release that went too far would
  // show up as this page missing.
  ASSERT_TRUE(pages_.CreateStringPage("keep", bystander));
  ASSERT_TRUE(pages_.CreateStructPage(bag_, bag, false));

  // Bag: items (array page), where (Point struct page: x, label string page).
  uint32_t items = 0, where = 0, label = 0;
  // A slot that owns another page stores that page's number, so reading the slots walks down the
  // tree. The single CreateStructPage call has already made all four pages.
  ASSERT_TRUE(pages_.GetSlotOfPage(bag, 0, items));
  ASSERT_TRUE(pages_.GetSlotOfPage(bag, 1, where));
  ASSERT_TRUE(pages_.GetSlotOfPage(int32_t(where), 1, label));
  const int32_t owned[] = {bag, int32_t(items), int32_t(where), int32_t(label)};
  const int32_t kinds[] = {kPageStruct, kPageArray, kPageStruct, kPageString};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(view->GetPageKind(owned[i]), kinds[i]) << i;

  // Drops the Bag's one reference. No page is created afterwards, so the old numbers cannot have
  // been re-used and -1 below really means freed.
  ASSERT_TRUE(pages_.ReleasePage(bag));
  for (int32_t page : owned) {
    EXPECT_EQ(view->GetPageKind(page), -1) << page;
    EXPECT_EQ(view->GetPageRefCount(page), -1) << page;
  }
  EXPECT_EQ(view->GetPageKind(bystander), kPageString);
  EXPECT_EQ(view->GetPageRefCount(bystander), 1);
}

IVMDebugWrite* WriteView(CPellixVMDebug& debug) {
  return static_cast<IVMDebugWrite*>(debug.QueryInterface(&IID_IVMDebugWrite));
}

// Every write against every slot of a small heap: only the slot of the write's own declared type
// takes the value; everything else (wrong kind, bad page, bad slot, freed page) leaves the heap
// as it was.
TEST_F(VMDebugOverScript, WritesReachOnlySlotsOfTheirOwnType) {
  IVMDebugWrite* write = WriteView(debug_);
  ASSERT_NE(write, nullptr);
  // Writing has its own interface at its own address, so the page view's pointer cannot serve for
  // it.
  EXPECT_NE(static_cast<void*>(write), debug_.QueryInterface(&IID_IVMDebugPage3));

  int32_t global = -1, local = -1, method = -1, point = -1, ints = -1, floats = -1, bools = -1,
          grid = -1, text = -1, delegate = -1, freed = -1;
  ASSERT_TRUE(pages_.CreateGlobalPage(global));        // score int, title string, flags
  ASSERT_TRUE(pages_.CreateLocalPage(main_, local));   // i int, name string
  ASSERT_TRUE(pages_.CreateStructPage(point_, point, false));  // x int, label string
  ASSERT_TRUE(pages_.CreateLocalPage(move_, method, point));   // dx int, scale float, tmp bool
  ASSERT_TRUE(pages_.CreateArrayPage(kTypeArrayInt, -1, ints));
  ASSERT_TRUE(pages_.GetPage(ints)->Alloc(1, {3}, false));
  ASSERT_TRUE(pages_.CreateArrayPage(kTypeArrayFloat, -1, floats));
  ASSERT_TRUE(pages_.GetPage(floats)->Alloc(1, {2}, false));
  ASSERT_TRUE(pages_.CreateArrayPage(kTypeArrayBool, -1, bools));
  ASSERT_TRUE(pages_.GetPage(bools)->Alloc(1, {2}, false));
  ASSERT_TRUE(pages_.CreateArrayPage(kTypeArrayInt, -1, grid));
  // Two by two: slot 0 of this page holds the number of an inner page. An integer written there
  // would cut the inner page off, which is why the outer dimension row expects a refusal although
  // the array type is int.
  ASSERT_TRUE(pages_.GetPage(grid)->Alloc(2, {2, 2}, false));
  ASSERT_TRUE(pages_.CreateStringPage("old", text));
  ASSERT_TRUE(pages_.CreateDelegatePage(delegate));
  ASSERT_TRUE(pages_.CreateStringPage("gone", freed));
  ASSERT_TRUE(pages_.ReleasePage(freed));

  enum Kind { kInt, kFloat, kBool };
  struct Case {
    const char* what;
    int32_t page;
    int32_t slot;
    Kind kind;
    bool stored;
  } cases[] = {
      {"global int", global, 0, kInt, true},
      {"global int as float", global, 0, kFloat, false},
      {"global int as bool", global, 0, kBool, false},
      {"global string slot", global, 1, kInt, false},
      {"global array slot", global, 2, kInt, false},
      {"global past the end", global, 3, kInt, false},
      {"global negative slot", global, -1, kInt, false},
      {"local int", local, 0, kInt, true},
      {"local string slot", local, 1, kInt, false},
      {"method int", method, 0, kInt, true},
      {"method float", method, 1, kFloat, true},
      {"method float as int", method, 1, kInt, false},
      {"method bool", method, 2, kBool, true},
      {"method bool as int", method, 2, kInt, false},
      {"struct int", point, 0, kInt, true},
      {"struct string slot", point, 1, kBool, false},
      {"int array element", ints, 2, kInt, true},
      {"int array past the end", ints, 3, kInt, false},
      {"float array element", floats, 1, kFloat, true},
      {"bool array element", bools, 0, kBool, true},
      {"outer dimension", grid, 0, kInt, false},
      {"string page", text, 0, kInt, false},
      {"delegate page", delegate, 0, kInt, false},
      {"freed page", freed, 0, kInt, false},
      {"negative page", -1, 0, kInt, false},
      {"page past the table", pages_.GetPageCount(), 0, kInt, false},
  };
  for (const Case& c : cases) {
    CPage* page = pages_.GetPage(c.page);
    // A bad or freed number has no page, so there are no slots to compare and such a row checks
    // the returned flag alone.
    const uint32_t slots = page != nullptr ? page->GetSlotCount() : 0;
    std::vector<uint32_t> before;
    // Taken anew for each row because the rows share one heap: after the first row the global int
    // holds -77, and the refused writes that follow must leave that -77 in place.
    for (uint32_t i = 0; i < slots; ++i) before.push_back(page->Slots()[i]);
    bool result = false;
    uint32_t expected = 0;
    switch (c.kind) {
      case kInt:
        result = write->WriteIntSlot(c.page, c.slot, -77);
        // Slots are raw 32-bit words, so -77 is compared as 4294967219.
        expected = uint32_t(-77);
        break;
      case kFloat: {
        const float value = 2.5f;
        result = write->WriteFloatSlot(c.page, c.slot, value);
        // A float slot holds the bit pattern of the value. Copying the bytes gives 0x40200000 for
        // 2.5, where a conversion would give 2.
        std::memcpy(&expected, &value, 4);
        break;
      }
      case kBool:
        result = write->WriteBoolSlot(c.page, c.slot, 5);  // any integer, as the script could
        expected = 5;
        break;
    }
    EXPECT_EQ(result, c.stored) << c.what;
    for (uint32_t i = 0; i < slots; ++i) {
      // The whole page is compared, not just the written slot, so a write that spilled into a
      // neighbour would be caught. Testing stored first keeps a negative slot from mattering after
      // its conversion to unsigned.
      const uint32_t want = c.stored && i == uint32_t(c.slot) ? expected : before[i];
      EXPECT_EQ(page->Slots()[i], want) << c.what << " slot " << i;
    }
  }

  // Strings: the string page's own text is replaced and its length follows; every other page
  // and a freed number refuse with nothing changed.
  EXPECT_TRUE(write->WriteStringText(text, "a longer text than before"));
  EXPECT_STREQ(pages_.GetPage(text)->GetText(), "a longer text than before");
  // The text length leaves out the terminating zero, unlike the size of the page's memory.
  EXPECT_EQ(pages_.GetPage(text)->GetTextLength(), 25u);
  EXPECT_TRUE(write->WriteStringText(text, "ab"));
  EXPECT_STREQ(pages_.GetPage(text)->GetText(), "ab");
  EXPECT_EQ(pages_.GetPage(text)->GetTextLength(), 2u);
  // Null is accepted and empties the text. Growing, shrinking and clearing all happen on the same
  // page, whose reference count must still be 1 afterwards.
  EXPECT_TRUE(write->WriteStringText(text, nullptr));
  EXPECT_STREQ(pages_.GetPage(text)->GetText(), "");
  EXPECT_EQ(pages_.GetPage(text)->refCount, 1);
  for (int32_t bad : {global, local, point, ints, delegate, freed, -1, pages_.GetPageCount()}) {
    EXPECT_FALSE(write->WriteStringText(bad, "x")) << bad;
  }
  // The refused text writes must not have turned the struct page into anything else: it still has
  // its two slots.
  EXPECT_EQ(pages_.GetPage(point)->GetSlotCount(), 2u);
}

TEST(VMDebugWrite, WithoutTargetsNothingIsWritten) {
  CPellixVMDebug debug;
  IVMDebugWrite* write = WriteView(debug);
  ASSERT_NE(write, nullptr);
  // With no page manager attached, each write has to answer false instead of reaching for a page.
  EXPECT_FALSE(write->WriteIntSlot(0, 0, 1));
  EXPECT_FALSE(write->WriteFloatSlot(0, 0, 1.0f));
  EXPECT_FALSE(write->WriteBoolSlot(0, 0, 1));
  EXPECT_FALSE(write->WriteStringText(0, "x"));
}

}  // namespace
}  // namespace brelvm
