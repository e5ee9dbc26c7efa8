// The "BrelVM" library, CreateVM and the by-name access to globals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vm/brelvm_library.h"
#include "vm/hll.h"
#include "tests/support/vm_harness.h"
#include "vm/vm_wrappers.h"

namespace brelvm {
namespace {

// Points the process-wide VM at a harness VM for one test.
class UseVM {
 public:
  // Stores the address of a VM it doesn't own. Declare it after the harness: locals are destroyed
  // in reverse order, so the process-wide pointer is cleared before the VM it points to goes away.
  explicit UseVM(CPellixVM& vm) { SetVM(&vm); }
  ~UseVM() { SetVM(nullptr); }
};

// Declaration order matters to the tests: the globals get indices 0 to 3, so "ratio" is looked up
// as 1 and "flag" is reached as slot 2. Point@Move is there to be left out of the function name
// list.
scriptasm::Program GlobalsProgram() {
  scriptasm::Program p;
  p.Global("count", kTypeInt).Init(int32_t(41));
  p.Global("ratio", kTypeFloat).Init(1.5f);
  p.Global("flag", kTypeBool).Init(int32_t(1));
  p.Global("title", kTypeString).Init("caption");
  p.Struct("Point").Member("x", kTypeInt);
  p.Function("Point@Move", kTypeVoid).Emit("RETURN");
  p.Function("main", kTypeInt).Emit("PUSH", 0).Emit("RETURN");
  p.Function("helper", kTypeVoid).Emit("RETURN");
  return p;
}

// Pads the arguments to 26 slots, so a short or empty list still gives the dispatcher a full
// array. The result starts as 0xABCD, so a function that never writes it can't pass for one that
// returned 0 or 1. The return value only tells whether the number was dispatched.
bool Call(int32_t function, std::vector<uint64_t> args, uint64_t& result) {
  args.resize(26, 0);
  result = 0xABCDu;
  return BrelVM_Dispatch(function, args.data(), &result);
}

TEST(BrelVMLibrary, FunctionNameListSkipsMethodsAndEmptyNames) {
  testing::VMHarness harness;
  scriptasm::Program p = GlobalsProgram();
  ASSERT_TRUE(harness.Load(p));
  UseVM use(harness.vm());
  int32_t number = -1;
  ASSERT_TRUE(harness.vm().Pages().CreateArrayPage(kTypeArrayString, -1, number));
  IVMArray* array = harness.vm().Pages().GetPage(number)->GetArrayWrapper();

  uint64_t result = 0;
  ASSERT_TRUE(Call(0, {hll::FromPointer(array)}, result));
  EXPECT_EQ(result, 1u);
  std::vector<std::string> names;
  for (uint32_t i = 0; i < array->GetNumof(); ++i) names.push_back(array->GetString(int32_t(i))->GetText());
  // The names come in declaration order without Point@Move. The last one, "message", isn't
  // declared by GlobalsProgram.
  EXPECT_EQ(names, (std::vector<std::string>{"main", "helper", "message"}));
  // A null array is refused.
  ASSERT_TRUE(Call(0, {0}, result));
  EXPECT_EQ(result, 0u);
}

TEST(BrelVMLibrary, OnlyMethodsFreeTheArray) {
  testing::VMHarness harness;
  scriptasm::Program p;
  p.Struct("S").Member("x", kTypeInt);
  p.Function("S@main", kTypeInt).Emit("PUSH", 0).Emit("RETURN");
  p.Function("S@message", kTypeVoid)
      .Arg("number", kTypeInt).Arg("count", kTypeInt).Arg("text", kTypeString).Emit("RETURN");
  // Init stops without a plain "message" function, after the script file has been read.
  harness.LoadBytes(p.FileBytes());
  // The load result isn't checked because Init is expected to stop; this count proves the function
  // table was filled anyway, which the name list depends on.
  ASSERT_EQ(harness.vm().Plb().GetFunctionCount(), 2);
  UseVM use(harness.vm());
  int32_t number = -1;
  ASSERT_TRUE(harness.vm().Pages().CreateArrayPage(kTypeArrayString, -1, number));
  IVMArray* array = harness.vm().Pages().GetPage(number)->GetArrayWrapper();
  const int32_t two = 2;
  // The array starts with two elements, so the zero count at the end shows that the call emptied
  // it.
  ASSERT_TRUE(array->Alloc(&two, 1));
  uint64_t result = 0;
  ASSERT_TRUE(Call(0, {hll::FromPointer(array)}, result));
  // Finding no plain function still counts as success; only the array's size shows that nothing
  // was listed.
  EXPECT_EQ(result, 1u);
  EXPECT_EQ(array->GetNumof(), 0u);
}

TEST(BrelVMLibrary, ProfilerHeapAndUnknownNumbers) {
  testing::VMHarness harness;
  scriptasm::Program p = GlobalsProgram();
  ASSERT_TRUE(harness.Load(p));
  UseVM use(harness.vm());
  CPellixVM& vm = harness.vm();
  vm.Profiler().SetOutput([](const std::string&) {});

  uint64_t result = 0;
  struct Step {
    int32_t function;
    uint64_t expected;
  };
  // The order is the test, since each call depends on the state left by the one before: 2 fails
  // with nothing started, 1 succeeds, a second 1 is refused, 2 succeeds, and a second 2 fails
  // again.
  for (const Step& step : {Step{2, 0}, Step{1, 1}, Step{1, 0}, Step{2, 1}, Step{2, 0}}) {
    ASSERT_TRUE(Call(step.function, {}, result));
    EXPECT_EQ(result, step.expected) << step.function;
  }

  int32_t live = 0;
  // Page numbers can have gaps, so null entries are skipped and only existing pages are counted,
  // each comparison adding 0 or 1.
  for (int32_t i = 0; i < vm.Pages().GetPageCount(); ++i) live += vm.Pages().GetPage(i) != nullptr;
  ASSERT_TRUE(Call(3, {}, result));
  EXPECT_EQ(hll::Int(&result, 0), live);
  // Keeps the comparison above from passing on an empty or nearly empty heap.
  EXPECT_GT(live, 1);
  ASSERT_TRUE(Call(4, {}, result));
  EXPECT_EQ(hll::Int(&result, 0), int32_t(vm.Pages().GetHeapSize()));

  // 5 and -1 lie just outside the numbers 0 to 4 used in these tests, and the dispatcher reports
  // both as not handled.
  EXPECT_FALSE(Call(5, {}, result));
  EXPECT_FALSE(Call(-1, {}, result));
}

TEST(BrelVMLibrary, CreateVMReleasesTheOldOneAndRegistersTheLibrary) {
  ASSERT_TRUE(CreateVM(nullptr));
  IVM* first = GetVM();
  ASSERT_NE(first, nullptr);
  // The extra reference keeps the first VM alive across the second CreateVM, so the Release below
  // acts on a live object. Its result of 0 shows that no other reference was left.
  first->AddRef();
  ASSERT_TRUE(CreateVM(nullptr));
  EXPECT_NE(GetVM(), nullptr);
  EXPECT_EQ(first->Release(), 0);  // CreateVM gave up its own reference
  EXPECT_EQ(hllbinder::CHLLBinder("BrelVM").GetBuiltinDispatch(), &BrelVM_Dispatch);
  ReleaseVM();
  EXPECT_EQ(GetVM(), nullptr);
}

TEST(BrelVMGlobals, ByNameNeedsDebugModeAndExactTypes) {
  for (bool debug : {false, true}) {
    testing::VMHarness harness;
    // Set before Load, so the script is loaded with the mode already in place.
    harness.host().debugMode = debug;
    scriptasm::Program p = GlobalsProgram();
    ASSERT_TRUE(harness.Load(p));
    UseVM use(harness.vm());

    int32_t i = 0;
    float f = 0;
    bool b = false;
    common::CStringWrapper text;
    if (!debug) {
      EXPECT_EQ(FindGlobalVariable("count"), -1);
      EXPECT_EQ(GetGlobalVariableType("count"), -1);
      EXPECT_FALSE(GetGlobalInt("count", i));
      EXPECT_FALSE(GetGlobalFloat("ratio", f));
      EXPECT_FALSE(GetGlobalBool("flag", b));
      EXPECT_FALSE(GetGlobalString("title", &text));
      EXPECT_TRUE(harness.Notices().empty());
      continue;
    }
    EXPECT_EQ(FindGlobalVariable("ratio"), 1);
    // A prefix of an existing name is no match.
    EXPECT_EQ(FindGlobalVariable("rati"), -1);
    EXPECT_EQ(FindGlobalVariable(nullptr), -1);
    EXPECT_EQ(GetGlobalVariableType("title"), kTypeString);
    EXPECT_EQ(GetGlobalVariableType("none"), -1);
    ASSERT_TRUE(GetGlobalInt("count", i));
    EXPECT_EQ(i, 41);
    ASSERT_TRUE(GetGlobalFloat("ratio", f));
    EXPECT_EQ(f, 1.5f);
    EXPECT_FALSE(GetGlobalInt("flag", i));  // a bool is no int
    ASSERT_TRUE(GetGlobalBool("flag", b));
    EXPECT_TRUE(b);
    // Only the slot's low byte counts.
    harness.vm().Pages().GetPage(harness.GlobalPage())->Slots()[2] = 0x100;
    // 0x100 is nonzero, but its low byte is 0, so the bool reads as false. Slot 2 is "flag" by
    // declaration order.
    ASSERT_TRUE(GetGlobalBool("flag", b));
    EXPECT_FALSE(b);
    ASSERT_TRUE(GetGlobalString("title", &text));
    EXPECT_EQ(text.str(), "caption");
    EXPECT_FALSE(GetGlobalString("title", nullptr));
    EXPECT_FALSE(GetGlobalString("count", &text));
    EXPECT_TRUE(harness.Notices().empty());

    // Debug mode is still on here, so the -1 comes from the missing VM alone. The UseVM destructor
    // then just sets null a second time.
    SetVM(nullptr);
    EXPECT_EQ(FindGlobalVariable("count"), -1);
  }
}

}  // namespace
}  // namespace brelvm
