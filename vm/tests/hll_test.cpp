// Script-library calls: the built-in name list and its registration table, binding at load
// (built-in names, shared objects found by module name, the one notice that lists everything
// missing), CALLHLL with every parameter type and every result type through a test library
// registered in the table, native calls into a test shared object, and the error texts.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "vm/hll.h"
#include "vm/hll_binding.h"
#include "vm/tests/saved_builtin_registration.h"
#include "vm/tests/vm_ops_run.h"
#include "vm/vm_interfaces.h"

namespace brelvm::testing {
namespace {

using scriptasm::FunctionBuilder;
using scriptasm::MemberSlot;
using scriptasm::Program;
using scriptasm::RawWord;
using vmops::OpsRun;
using vmops::StopHere;

// The host gets this text through the same error list as real failures when main returns. A script
// that ends with RETURN therefore leaves one entry even when nothing went wrong.
const std::string kMainEnded = "main関数の処理が終わりました";

// ---- the name list and the registration table ------------------------------------------------

bool Dummy(int32_t, uint64_t*, uint64_t*) {
  // The name-list test compares this function's address and does not call it, so the body has
  // nothing to do.
  return true;
}
// One row is enough to tell a registered table from a removed one, which the binder reports as
// empty.
constexpr hll::FunctionRow kDummyFunctions[] = {{0, "Nothing", kTypeVoid, {}}};

// Walks three groups of names: those that accept a function, those that are known but refuse one,
// and near misses that are not known at all. IsBuiltinLibrary separates the last two groups,
// because RegisterBuiltinDispatch returns false for both.
TEST(HLLBinderNames, ThirtyEightBuiltinNamesOfWhichTwentyEightTakeADispatchFunction) {
  const std::vector<std::string> with_dispatch = {"Math",
                                                  "GlimberModelEngine",
                                                  "FileOperation",
                                                  "QuadeInputEngine",
                                                  "BruskADVEngine",
                                                  "VSFile",
                                                  "SystemService",
                                                  "PassRegister",
                                                  "CommonSystemData",
                                                  "InputString",
                                                  "OutputLog",
                                                  "MsgSkip",
                                                  "VoskSoundEngine",
                                                  "LobrinLogViewer",
                                                  "PirrowSpriteEngine",
                                                  "PartsEngine",
                                                  "KPAFactory",
                                                  "MainEXFile",
                                                  "InstallInfo",
                                                  "FileDialog",
                                                  "TeskEngine",
                                                  "HTTPDownloader",
                                                  "Clipboard",
                                                  "BrelVM",
                                                  "TextFile",
                                                  "CGManager",
                                                  "ADVEngine",
                                                  "TextSurfaceManager"};
  const std::vector<std::string> without = {
      "MainSystem", "CanvasMaker",       "Graph",          "ImageReader", "DecodeOGG",
      "EncodeCG",   "DrawPluginManager", "ViewTransition", "KPALoader",   "DecodeWVF"};
  // The two counts add up to the 38 names in the test's title, so a name lost from either list
  // while editing fails here instead of quietly shrinking the test.
  ASSERT_EQ(with_dispatch.size(), 28u);
  ASSERT_EQ(without.size(), 10u);
  for (const std::string& name : with_dispatch) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(hllbinder::IsBuiltinLibrary(name));
    // Must be constructed before the registration below changes the entry for this name. It lives
    // until the end of the loop pass.
    const SavedBuiltinRegistration saved(name);
    EXPECT_TRUE(hllbinder::RegisterBuiltinDispatch(name, Dummy, kDummyFunctions));
    // The binder is built afresh from the name alone and still finds the function, so
    // registrations are shared by name and do not belong to one binder object.
    EXPECT_EQ(hllbinder::CHLLBinder(name).GetBuiltinDispatch(), &Dummy);
    // Comparing addresses shows that the binder hands back the registered array itself and not a
    // copy. A table must therefore outlive its registration, which is why the tables here have
    // static storage.
    EXPECT_EQ(hllbinder::CHLLBinder(name).GetBuiltinFunctions().data(), kDummyFunctions);
    // Removing the function removes its table with it.
    EXPECT_TRUE(hllbinder::RegisterBuiltinDispatch(name, nullptr, kDummyFunctions));
    EXPECT_TRUE(hllbinder::CHLLBinder(name).GetBuiltinFunctions().empty());
  }
  for (const std::string& name : without) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(hllbinder::IsBuiltinLibrary(name));
    // A refused registration must leave nothing behind: both the function and its rows are looked
    // up again afterwards and must still be empty.
    EXPECT_FALSE(hllbinder::RegisterBuiltinDispatch(name, Dummy, kDummyFunctions));
    EXPECT_EQ(hllbinder::CHLLBinder(name).GetBuiltinDispatch(), nullptr);
    EXPECT_TRUE(hllbinder::CHLLBinder(name).GetBuiltinFunctions().empty());
  }
  // Whole, exact, case-sensitive names only.
  for (const char* name : {"math", "MATH", "Mat", "Math ", "MathX", "graph", ""}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(hllbinder::IsBuiltinLibrary(name));
    EXPECT_FALSE(hllbinder::RegisterBuiltinDispatch(name, Dummy, kDummyFunctions));
    EXPECT_EQ(hllbinder::CHLLBinder(name).GetBuiltinDispatch(), nullptr);
    EXPECT_TRUE(hllbinder::CHLLBinder(name).GetBuiltinFunctions().empty());
  }
}

// Arguments and results travel in 64-bit slots. Numbers use the low 32 bits, while references need
// the full width for a pointer.
TEST(HLLSlots, AccessorsReadTheLowWordOrTheWholePointer) {
  uint64_t args[4];
  // The low word is 0xFFFFFFFB, which reads as -5. Reading all 64 bits and then range-checking or
  // widening them would give something else.
  args[0] = 0xFFFFFFFF00000000ull | uint32_t(-5);  // high bits never leak into an int
  args[1] = hll::FromFloat(-2.5f);
  // The low word is 0, so Bool must answer false although the slot as a whole is not zero.
  args[2] = 0x100000000ull;  // high bits only: false
  int32_t variable = 0;
  args[3] = hll::FromPointer(&variable);
  EXPECT_EQ(hll::Int(args, 0), -5);
  EXPECT_EQ(hll::Float(args, 1), -2.5f);
  EXPECT_FALSE(hll::Bool(args, 2));
  *hll::IntRef(args, 3) = 9;
  // The write went through the slot to the local variable, which works only if the pointer kept
  // its upper half.
  EXPECT_EQ(variable, 9);
  // Starts with all bits set, so a setter that wrote just the low half would leave ones in the
  // upper half and fail the comparison below.
  uint64_t result = ~0ull;
  hll::SetInt(&result, -1);
  EXPECT_EQ(result, 0xFFFFFFFFull);  // a 32-bit value, upper half clear
  hll::SetFloat(&result, 1.0f);
  // 0x3F800000 is the IEEE 754 single-precision pattern of 1.0, so the float is stored as its bits
  // and not converted to the integer 1.
  EXPECT_EQ(result, 0x3F800000ull);
  hll::SetBool(&result, true);
  EXPECT_EQ(result, 1ull);
}

// ---- a test library in the registration table -----------------------------------------------

// What the test library saw in its last calls.
struct Seen {
  int32_t i = 0;
  float f = 0;
  bool b = false;
  std::string text;
  // Value of slot 0 in the struct passed by value.
  int32_t member = 0;
  // Copied element by element during the call, because the by-value array's page is released once
  // the call is over.
  std::vector<int32_t> array;
  int32_t wideSum = 0;
  CPageManager* pages = nullptr;  // for Drop
  CPellixVM* vm = nullptr;        // for Reenter
  // Starts as -1, and the re-entry test fills it in by looking the function up in the loaded
  // program.
  int32_t callback = -1;          // the script function Reenter runs
};
// A dispatch function receives just a number and two slot pointers, with no room for a context, so
// the test and the library talk through this global. The fixture resets it before each test.
Seen g_seen;

// A string result that belongs to the library. The VM gets a pointer to it and makes its own
// script string from the text.
class FixedText : public IString {
 public:
  const char* GetText() override { return "library text"; }
  void Set(const char*) override {}
};
// Has static storage because the pointer is put in the result slot and read after the dispatch
// function has returned, when a local object would be gone.
FixedText g_fixed;

// These values are the function numbers. They must match the row order of kTestFunctions and the
// declaration order in DeclareTestLibrary, so a new function goes into all three at the same
// position. The failure test also uses the count, 13, as the first number past the end.
enum TestFunction {
  kTake,
  kGetInt,
  kGetFloat,
  kRawBool,
  kGetString,
  kNullString,
  kUnknown,
  kSilent,
  kDrop,
  kWide,
  kOdd,
  kReenter,
  kMeasure
};

// Receives one slot per declared parameter, however many stack words the argument took: a ref int
// is two words on the stack but one pointer here. Returning false makes CALLHLL stop the script
// with its call-failed text. Returning true lets the VM convert the result slot by the declared
// return type.
bool TestDispatch(int32_t function, uint64_t* args, uint64_t* result) {
  switch (function) {
    // Slots 0 to 5 are by-value arguments and are recorded. Slots 6 to 11 are references and are
    // written, each with a value the test can recognise in the script variable afterwards.
    case kTake: {
      g_seen.i = hll::Int(args, 0);
      g_seen.f = hll::Float(args, 1);
      g_seen.b = hll::Bool(args, 2);
      g_seen.text = hll::String(args, 3)->GetText();
      // Index 0 is the struct's first member, which is `v` in the test's Box.
      g_seen.member = *hll::Struct(args, 4)->GetIntPtr(0);
      IVMArray* array = hll::Array(args, 5);
      g_seen.array.clear();
      for (uint32_t k = 0; k < array->GetNumof(); ++k) {
        g_seen.array.push_back(*array->GetIntPtr(int32_t(k)));
      }
      *hll::IntRef(args, 6) = 5;
      *hll::FloatRef(args, 7) = 2.5f;
      *hll::BoolRef(args, 8) = 1;
      // Changes the text of the variable's own string, since a ref string reaches the variable's
      // page and not a copy.
      hll::String(args, 9)->Set("changed");
      hll::Struct(args, 10)->SetInt(0, 77);
      hll::Array(args, 11)->SetInt(1, 99);
      return true;
    }
    case kGetInt:
      hll::SetInt(result, -123456);
      return true;
    case kGetFloat:
      hll::SetFloat(result, 1.25f);
      return true;
    // Stores the full 32-bit value instead of using SetBool, so that the reduction to a bool is
    // left to the VM. With 256 (0x100) the lowest byte is 0, and with 257 (0x101) it is 1.
    case kRawBool:
      *result = uint32_t(hll::Int(args, 0));
      return true;
    case kGetString:
      hll::SetString(result, &g_fixed);
      return true;
    // A null string is a legal result, and the script receives it as empty text.
    case kNullString:
      hll::SetString(result, nullptr);
      return true;
    // Takes the same way out as a number that the switch does not know.
    case kUnknown:
      return false;
    case kSilent:
      return true;  // writes no result
    case kDrop: {
      // Releases the argument's page behind the VM's back.
      IString* wrapper = hll::String(args, 0);
      // The slot carries an IString pointer and no page number, so the page is found by searching
      // for the one whose wrapper is that same object.
      for (int32_t n = 0; n < g_seen.pages->GetPageCount(); ++n) {
        CPage* page = g_seen.pages->GetPage(n);
        // Page numbers can have gaps, hence the null test, and the kind is checked before asking
        // the page for its string wrapper.
        if (page != nullptr && page->kind == kPageString && page->GetStringWrapper() == wrapper) {
          // The VM still holds the page number for its own release after the call. That later
          // release is what the test expects to fail.
          g_seen.pages->ReleasePage(n);
          break;
        }
      }
      return true;
    }
    case kWide: {
      int32_t sum = 0;
      // Weighting each argument by its position makes the sum depend on the order, so two swapped
      // arguments with different values give a different total.
      for (int k = 0; k < 26; ++k) sum += (k + 1) * hll::Int(args, k);
      g_seen.wideSum = sum;
      hll::SetInt(result, sum);
      return true;
    }
    case kOdd:
      return true;
    case kReenter: {
      // Runs a script function in the middle of the call: the library call's caller must find
      // the VM as the nested run left it (a value stack that may have moved and grown).
      uint32_t value = 0;
      // Passes two words, the argument and a 0, which become the callback's parameters `n` and
      // `u`. A missing VM or a failed nested run is turned into a failed library call.
      if (g_seen.vm == nullptr || !g_seen.vm->RunFunctionWithWords(
                                      g_seen.callback, uint32_t(hll::Int(args, 0)), 0, value)) {
        return false;
      }
      // Doubling shows that the value really passed through the library: for 20 the callback
      // returns 21 and the script gets 42.
      hll::SetInt(result, int32_t(value) * 2);
      return true;
    }
    case kMeasure: {
      // Reads a by-value string and array: the text's length plus 100 times the element count.
      const int32_t length = int32_t(std::strlen(hll::String(args, 0)->GetText()));
      // Packs both facts into one int. "hello" with a three-element array gives 5 + 100 * 3 = 305,
      // so a wrong text and a wrong array can be told apart.
      hll::SetInt(result, length + 100 * int32_t(hll::Array(args, 1)->GetNumof()));
      return true;
    }
  }
  // Reached for kUnknown's kind of failure too: a number outside the enum counts as a failed call.
  return false;
}

// Has to be one of the names that accept a dispatch function, or the registration in SetUp is
// refused. The profiler test spells the name out in its expected text.
constexpr const char* kTestLibrary = "TeskEngine";

// The test library's table, in TestFunction order; DeclareTestLibrary declares the same.
constexpr hll::FunctionRow kTestFunctions[] = {
    {kTake,
     "Take",
     kTypeVoid,
     {kTypeInt, kTypeFloat, kTypeBool, kTypeString, kTypeStruct, kTypeArrayInt, kTypeRefInt,
      kTypeRefFloat, kTypeRefBool, kTypeRefString, kTypeRefStruct, kTypeRefArrayInt}},
    {kGetInt, "GetInt", kTypeInt, {}},
    {kGetFloat, "GetFloat", kTypeFloat, {}},
    {kRawBool, "RawBool", kTypeBool, {kTypeInt}},
    {kGetString, "GetString", kTypeString, {}},
    {kNullString, "NullString", kTypeString, {}},
    {kUnknown, "Unknown", kTypeInt, {}},
    {kSilent, "Silent", kTypeString, {}},
    {kDrop, "Drop", kTypeVoid, {kTypeString}},
    {kWide, "Wide", kTypeInt, {kTypeInt, kTypeInt, kTypeInt, kTypeInt, kTypeInt, kTypeInt, kTypeInt,
                               kTypeInt, kTypeInt, kTypeInt, kTypeInt, kTypeInt, kTypeInt, kTypeInt,
                               kTypeInt, kTypeInt, kTypeInt, kTypeInt, kTypeInt, kTypeInt, kTypeInt,
                               kTypeInt, kTypeInt, kTypeInt, kTypeInt, kTypeInt}},
    {kOdd, "Odd", kTypeVoid, {34}},
    {kReenter, "Reenter", kTypeInt, {kTypeInt}},
    {kMeasure, "Measure", kTypeInt, {kTypeString, kTypeArrayInt}},
};

// Call this before declaring another library in the same program. The tests rely on this library
// being number 0, and its functions are numbered in the order of the calls below.
void DeclareTestLibrary(Program& p) {
  auto lib = p.Library(kTestLibrary);
  lib.Function("Take", kTypeVoid,
               {{"i", kTypeInt},
                {"f", kTypeFloat},
                {"b", kTypeBool},
                {"s", kTypeString},
                {"st", kTypeStruct},
                {"a", kTypeArrayInt},
                {"ri", kTypeRefInt},
                {"rf", kTypeRefFloat},
                {"rb", kTypeRefBool},
                {"rs", kTypeRefString},
                {"rst", kTypeRefStruct},
                {"ra", kTypeRefArrayInt}});
  lib.Function("GetInt", kTypeInt);
  lib.Function("GetFloat", kTypeFloat);
  lib.Function("RawBool", kTypeBool, {{"raw", kTypeInt}});
  lib.Function("GetString", kTypeString);
  lib.Function("NullString", kTypeString);
  lib.Function("Unknown", kTypeInt);
  lib.Function("Silent", kTypeString);
  lib.Function("Drop", kTypeVoid, {{"s", kTypeString}});
  std::vector<scriptasm::LibraryParameter> wide;
  // Builds p0 to p25, the 26 int parameters that the Wide row in kTestFunctions lists.
  for (int k = 0; k < 26; ++k) wide.push_back({"p" + std::to_string(k), kTypeInt});
  lib.Function("Wide", kTypeInt, wide);
  // 34 is a type code that argument conversion does not support. It is declared here so that the
  // failure test can provoke the refusal.
  lib.Function("Odd", kTypeVoid, {{"x", 34}});
  lib.Function("Reenter", kTypeInt, {{"x", kTypeInt}});
  lib.Function("Measure", kTypeInt, {{"s", kTypeString}, {"a", kTypeArrayInt}});
}

class HLLCall : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registration comes before a test loads its program, since libraries are bound at load.
    ASSERT_TRUE(hllbinder::RegisterBuiltinDispatch(kTestLibrary, TestDispatch, kTestFunctions));
    // Clears what an earlier test recorded, including the pointers to its VM and page manager,
    // which were local to that test and no longer exist.
    g_seen = Seen();
  }

 private:
  // As a member it is constructed before SetUp registers the test library and destroyed after the
  // test body has finished.
  SavedBuiltinRegistration saved_{kTestLibrary};
};

// Emits just the instruction. The arguments must already be on the stack in declaration order, and
// a variable meant to receive the result must be pushed before them.
void Call(FunctionBuilder& f, const char* function) {
  f.Emit("CALLHLL", kTestLibrary, function);
}

// One call covers the 12 parameter types. They take 15 stack words: nine arguments are one word
// each, and ref int, ref float and ref bool are a page and an index each.
TEST_F(HLLCall, EveryParameterTypeReachesTheLibraryAndReferencesWriteTheVariables) {
  Program p;
  DeclareTestLibrary(p);
  p.Struct("Box").Member("v", kTypeInt);
  p.Global("s", kTypeString).Init("by value");
  p.Global("rs", kTypeString).Init("before");
  p.Global("box", kTypeStruct, "Box");
  p.Global("rbox", kTypeStruct, "Box");
  p.Global("arr", kTypeArrayInt, 1);
  p.Global("rarr", kTypeArrayInt, 1);
  p.Global("ri", kTypeInt);
  p.Global("rf", kTypeFloat);
  p.Global("rb", kTypeBool);
  auto& f = p.Function("main", kTypeInt);
  // Sets box.v to 41. REF replaces the pair that names the global by the struct's page number, and
  // the member slot then completes a new pair for ASSIGN.
  f.PushGlobal("box").Emit("REF").Emit("PUSH", MemberSlot("Box", "v")).Emit("PUSH", 41);
  // ASSIGN leaves the assigned value on the stack, so a POP has to follow or the final depth check
  // would fail.
  f.Emit("ASSIGN").Emit("POP");
  for (const char* array : {"arr", "rarr"}) {
    // Gives both arrays three elements. The untouched ones stay 0, as the {0, 0, 8} expected below
    // shows.
    f.PushGlobal(array).Emit("PUSH", 3).Emit("PUSH", 1).Emit("A_ALLOC");
  }
  f.PushGlobal("arr").Emit("REF").Emit("PUSH", 2).Emit("PUSH", 8).Emit("ASSIGN").Emit("POP");
  // The three plain values for `i`, `f` and `b`. The float has its own push instruction.
  f.Emit("PUSH", -7).Emit("F_PUSH", 0.75f).Emit("PUSH", 1);
  f.PushGlobal("s").Emit("S_REF");                       // a copy, counted for the call
  f.PushGlobal("box").Emit("SR_REF", "Box");             // a copy
  f.PushGlobal("arr").Emit("REF").Emit("A_TEMP");        // a copy
  f.PushGlobal("ri").PushGlobal("rf").PushGlobal("rb");  // reference pairs
  // A ref string, struct or array is passed as its bare page number. No reference is added for the
  // call, and the call releases none, so these globals keep their pages.
  f.PushGlobal("rs").Emit("REF").PushGlobal("rbox").Emit("REF").PushGlobal("rarr").Emit("REF");
  Call(f, "Take");
  // Ending with StopHere and not RETURN keeps the notice about main's end out of the error list,
  // which can then be compared with the empty string.
  StopHere(f);
  OpsRun run(std::move(p));
  ASSERT_TRUE(run.Loaded());
  EXPECT_EQ(run.ErrorList(), "");
  EXPECT_EQ(g_seen.i, -7);
  EXPECT_EQ(g_seen.f, 0.75f);
  EXPECT_TRUE(g_seen.b);
  EXPECT_EQ(g_seen.text, "by value");
  EXPECT_EQ(g_seen.member, 41);
  // The library saw the element assigned through the variable, so A_TEMP copied the contents and
  // not just the size.
  EXPECT_EQ(g_seen.array, (std::vector<int32_t>{0, 0, 8}));
  EXPECT_EQ(run.Int("ri"), 5);
  EXPECT_EQ(run.Float("rf"), 2.5f);
  EXPECT_EQ(run.Int("rb"), 1);
  EXPECT_EQ(run.Text("rs"), "changed");
  const CPage* rbox = run.Pages().GetPage(run.Word("rbox"));
  ASSERT_NE(rbox, nullptr);
  // Slots hold raw words, so the value is cast back to a signed int before the comparison.
  EXPECT_EQ(int32_t(rbox->Slots()[0]), 77);
  const CPage* rarr = run.Pages().GetPage(run.Word("rarr"));
  ASSERT_NE(rarr, nullptr);
  EXPECT_EQ(int32_t(rarr->Slots()[1]), 99);
  // The three by-value copies were released after the call: only the globals' pages are left.
  EXPECT_EQ(run.LivePages(kPageString), 2);
  EXPECT_EQ(run.LivePages(kPageStruct), 2);
  EXPECT_EQ(run.LivePages(kPageArray), 2);
  // The call took all 15 argument words off the stack and, being void, pushed nothing.
  EXPECT_EQ(run.vm().StackDepth(), 0u);
}

// The pattern throughout is destination, arguments, call, assignment: the result has to land
// directly above the destination that the assignment uses.
TEST_F(HLLCall, ResultsArePushedByReturnType) {
  Program p;
  DeclareTestLibrary(p);
  p.Global("i", kTypeInt);
  p.Global("f", kTypeFloat);
  p.Global("b256", kTypeBool);
  p.Global("b257", kTypeBool);
  // The three strings start as "old" so that an empty result can be told from an assignment that
  // did not happen.
  p.Global("s", kTypeString).Init("old");
  p.Global("empty", kTypeString).Init("old");
  p.Global("silent", kTypeString).Init("old");
  p.Global("wide", kTypeInt);
  auto& f = p.Function("main", kTypeInt);
  f.PushGlobal("i");
  Call(f, "GetInt");
  f.Emit("ASSIGN").Emit("POP");
  f.PushGlobal("f");
  Call(f, "GetFloat");
  f.Emit("F_ASSIGN").Emit("POP");
  for (auto [global, raw] : {std::pair{"b256", 256}, std::pair{"b257", 257}}) {
    f.PushGlobal(global).Emit("PUSH", raw);
    Call(f, "RawBool");
    f.Emit("ASSIGN").Emit("POP");
  }
  for (auto [global, function] : {std::pair{"s", "GetString"}, std::pair{"empty", "NullString"},
                                  std::pair{"silent", "Silent"}}) {
    // S_ASSIGN takes the page number of the destination string, hence REF here and not for the
    // numeric variables.
    f.PushGlobal(global).Emit("REF");
    Call(f, function);
    f.Emit("S_ASSIGN").Emit("S_POP");
  }
  f.PushGlobal("wide");
  // The values run from -20 to 55, so negative arguments are covered too.
  for (int k = 0; k < 26; ++k) f.Emit("PUSH", k * 3 - 20);
  Call(f, "Wide");
  f.Emit("ASSIGN").Emit("POP");
  StopHere(f);
  OpsRun run(std::move(p));
  ASSERT_TRUE(run.Loaded());
  EXPECT_EQ(run.ErrorList(), "");
  EXPECT_EQ(run.Int("i"), -123456);
  EXPECT_EQ(run.Float("f"), 1.25f);
  EXPECT_EQ(run.Int("b256"), 0);  // only the lowest byte counts
  EXPECT_EQ(run.Int("b257"), 1);
  EXPECT_EQ(run.Text("s"), "library text");
  EXPECT_EQ(run.Text("empty"), "");
  EXPECT_EQ(run.Text("silent"), "");  // the result slot starts at 0, never stale
  int32_t expected = 0;
  // Repeats the library's weighting, and the total is 10530.
  for (int k = 0; k < 26; ++k) expected += (k + 1) * (k * 3 - 20);
  EXPECT_EQ(run.Int("wide"), expected);
  // Each result page was taken by S_ASSIGN and released by S_POP.
  EXPECT_EQ(run.LivePages(kPageString), 3);
  EXPECT_EQ(run.vm().StackDepth(), 0u);
}

struct ErrorCase {
  const char* name;
  // Emits the failing instructions into main, after `arr` has been given its three elements.
  std::function<void(FunctionBuilder&)> body;
  // An empty text means that the exact wording is not compared and just the instruction name must
  // appear.
  std::string error;
};

// Each case runs in its own program and VM, because a failure stops the script.
TEST_F(HLLCall, FailuresStopTheScriptWithTheirText) {
  const std::vector<ErrorCase> cases = {
      {"unknown function number for the library", [](FunctionBuilder& f) { Call(f, "Unknown"); },
       "【 CALLHLL 】命令\nHLL関数【 Unknown 】呼び出しに失敗しました"},
      {"library number past the table",
       [](FunctionBuilder& f) { f.Emit("CALLHLL", RawWord(2), RawWord(0)); },
       "【 CALLHLL 】命令\nHLL情報の取得に失敗しました"},
      {"negative library number",
       [](FunctionBuilder& f) { f.Emit("CALLHLL", RawWord(0xFFFFFFFFu), RawWord(0)); },
       "【 CALLHLL 】命令\nHLL情報の取得に失敗しました"},
      {"function number past the library",
       [](FunctionBuilder& f) { f.Emit("CALLHLL", RawWord(0), RawWord(13)); },  // 13 functions
       "HLL関数情報の取得に失敗：命令コード【 CALLHLL 】"},
      {"type code 34",
       [](FunctionBuilder& f) {
         // Supplies the one word a parameter would need, so that the call fails on the type code
         // and not on an empty stack.
         f.Emit("PUSH", 1);
         Call(f, "Odd");
       },
       "対応してない形式のＨＬＬ引数 34：命令コード【 CALLHLL 】"},
      {"string argument that names no page",
       [](FunctionBuilder& f) {
         // No page has number 999. The lookup fails before Drop runs, so g_seen.pages can stay
         // null in this test.
         f.Emit("PUSH", 999);
         Call(f, "Drop");
       },
       "ページが見つからない：命令コード【 CALLHLL_STRING 】"},
      {"string argument that names a page of another kind",
       [](FunctionBuilder& f) {
         // The page exists but holds an array. A page of the wrong kind gets the same text as a
         // missing one.
         f.PushGlobal("arr").Emit("REF");
         Call(f, "Drop");
       },
       "ページが見つからない：命令コード【 CALLHLL_STRING 】"},
      {"struct argument that names no page",
       [](FunctionBuilder& f) { f.Emit("PUSH", -1).Emit("CALLHLL", "Graph", "Struct"); },
       "構造体ページの取得に失敗：命令コード【 CALLHLL_STRUCT 】"},
      {"ref array argument that names a string page",
       [](FunctionBuilder& f) {
         // S_PUSH leaves the number of a string page, which exists but is not an array.
         f.Emit("S_PUSH", "x");
         f.Emit("CALLHLL", "Graph", "RefArray");
       },
       "配列ページの取得に失敗：命令コード【 CALLHLL_ARRAY 】"},
      {"ref int whose page is missing",
       [](FunctionBuilder& f) {
         // Page first, then index: the pair that a ref int is made of.
         f.Emit("PUSH", 999).Emit("PUSH", 0);
         f.Emit("CALLHLL", "Graph", "RefInt");
       },
       "ページが見つからない：命令コード【 CALLHLL 】"},
      {"ref int whose index is past the page",
       [](FunctionBuilder& f) {
         // The array has indices 0 to 2, so 3 is the first one past its end. The page is found and
         // just the variable is reported as missing.
         f.PushGlobal("arr").Emit("REF").Emit("PUSH", 3);
         f.Emit("CALLHLL", "Graph", "RefInt");
       },
       "Int参照変数が見つからない：命令コード【 CALLHLL 】"},
      {"ref int that points at a slot holding a page number",
       [](FunctionBuilder& f) {
         // The pair names the global slot in which `text` keeps its page number. An int written
         // there would replace the string reference, so the VM refuses the slot.
         f.PushGlobal("text");
         f.Emit("CALLHLL", "Graph", "RefInt");
       },
       "Int参照変数が見つからない：命令コード【 CALLHLL 】"},
      {"ref int that points into a string page",
       [](FunctionBuilder& f) {
         // Here REF makes the pair point into the string's own page. Such a page offers no int to
         // refer to and is reported as not found.
         f.PushGlobal("text").Emit("REF").Emit("PUSH", 0);
         f.Emit("CALLHLL", "Graph", "RefInt");
       },
       "ページが見つからない：命令コード【 CALLHLL 】"},
      {"too few values on the stack", [](FunctionBuilder& f) { Call(f, "RawBool"); },
       ""},  // the VM's own stack-underflow text, checked below by its instruction name
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    Program p;
    DeclareTestLibrary(p);
    // A library outside the table: its calls are never made, only its arguments checked.
    auto probe = p.Library("Graph");
    // Graph has no function to call, yet these cases report argument errors, so arguments are
    // converted before the function pointer is needed. An accepted argument would end in the
    // function-pointer text instead.
    probe.Function("RefArray", kTypeVoid, {{"a", kTypeRefArrayInt}});
    probe.Function("RefInt", kTypeVoid, {{"r", kTypeRefInt}});
    probe.Function("Struct", kTypeVoid, {{"st", kTypeStruct}});
    p.Global("arr", kTypeArrayInt, 1);
    p.Global("text", kTypeString).Init("t");
    auto& f = p.Function("main", kTypeInt);
    f.PushGlobal("arr").Emit("PUSH", 3).Emit("PUSH", 1).Emit("A_ALLOC");
    c.body(f);
    f.Emit("PUSH", 0).Emit("RETURN");
    OpsRun run(std::move(p));
    ASSERT_TRUE(run.Loaded());
    // Exactly one entry also proves that the script stopped: had it gone on to the RETURN, the
    // notice about main's end would have been there as well.
    ASSERT_EQ(run.Errors().size(), 1u) << run.ErrorList();
    if (c.error.empty()) {
      EXPECT_NE(run.Errors()[0].find("CALLHLL"), std::string::npos) << run.Errors()[0];
    } else {
      EXPECT_EQ(run.Errors()[0], c.error);
    }
  }
}

TEST_F(HLLCall, BuiltinNamesWithoutAFunctionBindAndFailOnTheirFirstCall) {
  // Graph has no dispatch function; Math has one, but nothing is registered for it here.
  const SavedBuiltinRegistration saved("Math");
  // Empties Math's entry for this test, so the result does not depend on what the test program has
  // registered for it.
  hllbinder::RegisterBuiltinDispatch("Math", nullptr, {});
  for (const char* library : {"Graph", "Math"}) {
    SCOPED_TRACE(library);
    Program p;
    p.Library(library).Function("Draw", kTypeVoid, {{"x", kTypeInt}});
    p.Global("after", kTypeInt);
    auto& f = p.Function("main", kTypeInt);
    f.Emit("PUSH", 3).Emit("CALLHLL", library, "Draw");
    // Runs only if the failed call lets the script continue, which the check on `after` rules out.
    f.PushGlobal("after").Emit("PUSH", 1).Emit("ASSIGN").Emit("POP");
    f.Emit("PUSH", 0).Emit("RETURN");
    OpsRun run(std::move(p));
    // A built-in name without a function does not fail the load, unlike a missing shared library.
    // The error is put off until the call is made.
    ASSERT_TRUE(run.Loaded());
    EXPECT_EQ(run.Errors(),
              std::vector<std::string>{"【 CALLHLL 】命令\nHLL関数ポインタの取得に失敗しました"});
    EXPECT_EQ(run.Int("after"), 0);  // the script stopped
  }
}

TEST_F(HLLCall, AByValuePageGoneBeforeTheReleaseIsReported) {
  Program p;
  DeclareTestLibrary(p);
  auto& f = p.Function("main", kTypeInt);
  // A fresh string page whose one reference belongs to the call.
  f.Emit("S_PUSH", "temporary");
  Call(f, "Drop");
  f.Emit("PUSH", 0).Emit("RETURN");
  // Loading and running are separate steps here, because Drop needs the loaded VM's page manager
  // before the script starts.
  VMHarness vm;
  ASSERT_TRUE(vm.Load(p));
  // Set before RunLoaded, since Drop uses the pointer without a null check.
  g_seen.pages = &vm.vm().Pages();
  vm.RunLoaded();
  // The library call itself succeeded. The error comes from the release that follows it, and it
  // stops the script before main's end notice.
  EXPECT_EQ(vm.Errors(),
            std::vector<std::string>{
                "存在しない文字列ページを削除しようとしている：命令コード【 CALLHLL 】"});
}

// A by-value string or array argument is a reference the caller hands to the call: the call
// releases it afterwards. Compiled code hands over either a fresh copy (S_REF, A_TEMP) or the
// variable's own page with a reference added for the call (SP_INC); either way the variable keeps
// its page across any number of calls. A bare page number (REF alone) hands over the variable's
// only reference, so the first call frees the variable's page and the next pass of it is refused.
TEST_F(HLLCall, ByValueArgumentsAreReferencesTheCallerHandsOver) {
  struct HandOverCase {
    const char* name;
    std::function<void(FunctionBuilder&)> text;
    std::function<void(FunctionBuilder&)> array;
    std::string error;  // empty: both calls run and the variables keep their pages
  };
  // The failing cases pair one bare page number with one proper copy, so the error can be traced
  // to a single argument.
  const auto copyText = [](FunctionBuilder& f) { f.PushGlobal("s").Emit("S_REF"); };
  const auto copyArray = [](FunctionBuilder& f) { f.PushGlobal("a").Emit("REF").Emit("A_TEMP"); };
  const std::vector<HandOverCase> cases = {
      {"copies", copyText, copyArray, ""},
      {"the variables' pages, counted for the call",
       [](FunctionBuilder& f) { f.PushGlobal("s").Emit("REF").Emit("DUP").Emit("SP_INC"); },
       [](FunctionBuilder& f) { f.PushGlobal("a").Emit("REF").Emit("DUP").Emit("SP_INC"); }, ""},
      {"the array's page uncounted", copyText,
       [](FunctionBuilder& f) { f.PushGlobal("a").Emit("REF"); },
       "配列ページの取得に失敗：命令コード【 CALLHLL_ARRAY 】"},
      {"the string's page uncounted", [](FunctionBuilder& f) { f.PushGlobal("s").Emit("REF"); },
       copyArray, "ページが見つからない：命令コード【 CALLHLL_STRING 】"},
  };
  for (const HandOverCase& c : cases) {
    SCOPED_TRACE(c.name);
    Program p;
    DeclareTestLibrary(p);
    p.Global("s", kTypeString).Init("hello");
    p.Global("a", kTypeArrayInt, 1);
    p.Global("first", kTypeInt);
    p.Global("second", kTypeInt);
    auto& f = p.Function("main", kTypeInt);
    f.PushGlobal("a").Emit("PUSH", 3).Emit("PUSH", 1).Emit("A_ALLOC");
    // Marks element 1 with 42, so the checks at the end can tell the original array from a new one
    // of the same size.
    f.PushGlobal("a").Emit("REF").Emit("PUSH", 1).Emit("PUSH", 42).Emit("ASSIGN").Emit("POP");
    // The first call shows what the library receives, and the second shows whether the variables'
    // pages survived the first.
    for (const char* into : {"first", "second"}) {
      f.PushGlobal(into);
      // Text before array, in the order of Measure's parameters.
      c.text(f);
      c.array(f);
      Call(f, "Measure");
      f.Emit("ASSIGN").Emit("POP");
    }
    StopHere(f);
    OpsRun run(std::move(p));
    ASSERT_TRUE(run.Loaded());
    // Holds for the failing cases too: the page is freed after the library has read it, so the
    // damage shows in the second call. The value is 5 + 100 * 3.
    EXPECT_EQ(run.Int("first"), 305);
    if (!c.error.empty()) {
      EXPECT_EQ(run.Errors(), std::vector<std::string>{c.error});
      // The script stopped inside the second call, before the assignment.
      EXPECT_EQ(run.Int("second"), 0);
      continue;
    }
    EXPECT_EQ(run.ErrorList(), "");
    EXPECT_EQ(run.Int("second"), 305);
    EXPECT_EQ(run.Text("s"), "hello");
    const CPage* text = run.Pages().GetPage(run.Word("s"));
    const CPage* array = run.Pages().GetPage(run.Word("a"));
    ASSERT_NE(text, nullptr);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(text->kind, kPageString);
    EXPECT_EQ(array->kind, kPageArray);
    // A count of 1 means that the reference added by SP_INC went up to 2 and came back down in
    // each call. A leak would leave it higher.
    EXPECT_EQ(text->refCount, 1);
    EXPECT_EQ(array->refCount, 1);
    ASSERT_EQ(array->GetSlotCount(), 3u);
    EXPECT_EQ(int32_t(array->Slots()[1]), 42);
    // Nothing handed to the calls is left over.
    EXPECT_EQ(run.LivePages(kPageString), 1);
    EXPECT_EQ(run.LivePages(kPageArray), 1);
    EXPECT_EQ(run.vm().StackDepth(), 0u);
  }
}

TEST_F(HLLCall, ALibraryFunctionThatRunsScriptCodeLeavesTheCallerIntact) {
  // callback(n): pushes 20000 words and drops them again (the value stack grows past its first
  // capacity and moves), sets `inner` and returns n + 1. Reenter(x) returns callback(x) * 2.
  Program p;
  DeclareTestLibrary(p);
  p.Global("r", kTypeInt);
  p.Global("inner", kTypeInt);
  // `u` exists to take the second word that the library passes. `k` is the counter for both loops.
  auto& cb =
      p.Function("callback", kTypeInt).Arg("n", kTypeInt).Arg("u", kTypeInt).Local("k", kTypeInt);
  cb.PushLocal("k").Emit("PUSH", 20000).Emit("ASSIGN").Emit("POP");
  // Loops until `k` is 0, leaving a 7 on the stack in each pass, so 20000 words pile up.
  cb.Label("push").PushLocal("k").Emit("REF").Emit("IFZ", "pushed");
  cb.Emit("PUSH", 7).PushLocal("k").Emit("DEC").Emit("JUMP", "push");
  cb.Label("pushed").PushLocal("k").Emit("PUSH", 20000).Emit("ASSIGN").Emit("POP");
  // The mirror of the first loop: drops one word per pass, so the stack is back at its starting
  // depth before the return value is computed.
  cb.Label("pop").PushLocal("k").Emit("REF").Emit("IFZ", "popped");
  cb.Emit("POP").PushLocal("k").Emit("DEC").Emit("JUMP", "pop");
  // Gives the test proof, outside the return value, that the callback ran with n = 20.
  cb.Label("popped").PushGlobal("inner").PushLocal("n").Emit("REF").Emit("ASSIGN").Emit("POP");
  cb.PushLocal("n").Emit("REF").Emit("PUSH", 1).Emit("PLUS").Emit("RETURN");
  // r = 1000 + Reenter(20), the 1000 waiting on the stack under the call.
  auto& f = p.Function("main", kTypeInt);
  // The reference to `r` and the 1000 stay on the stack during the nested run and must still be
  // intact afterwards.
  f.PushGlobal("r").Emit("PUSH", 1000).Emit("PUSH", 20);
  Call(f, "Reenter");
  f.Emit("PLUS").Emit("ASSIGN").Emit("POP");
  f.Emit("PUSH", 0).Emit("RETURN");
  VMHarness vm;
  ASSERT_TRUE(vm.Load(p));
  // Needed before the script runs, because Reenter reports failure without a VM.
  g_seen.vm = &vm.vm();
  // The function number comes from the loaded program, so the lookup has to follow Load.
  ASSERT_TRUE(vm.vm().Plb().FindFunction("callback", g_seen.callback));
  vm.RunLoaded();
  EXPECT_EQ(vm.Errors(), std::vector<std::string>{"main関数の処理が終わりました"});
  // 1000 + (20 + 1) * 2 = 1042. A word lost or overwritten while the stack moved would change the
  // sum.
  EXPECT_EQ(vm.Int("r"), 1042);
  EXPECT_EQ(vm.Int("inner"), 20);
  // Confirms that the stack really grew. Without growth the test would pass without touching the
  // case it is for.
  EXPECT_GT(vm.vm().StackCapacity(), 16384u);
  EXPECT_EQ(vm.vm().StackDepth(), 0u);
}

TEST_F(HLLCall, TheProfilerTimesEachLibraryCall) {
  Program p;
  DeclareTestLibrary(p);
  p.Global("i", kTypeInt);
  auto& f = p.Function("main", kTypeInt);
  for (int k = 0; k < 3; ++k) {
    f.PushGlobal("i");
    Call(f, "GetInt");
    f.Emit("ASSIGN").Emit("POP");
  }
  f.Emit("PUSH", 0).Emit("RETURN");
  VMHarness vm;
  vm.host().debugMode = true;
  ASSERT_TRUE(vm.Load(p));
  // Started between loading and running, so that the three calls are counted from the first one.
  ASSERT_TRUE(vm.vm().StartProfiling(false));
  vm.RunLoaded();
  // Entries are found by library number and function number as declared in the script: 0 for the
  // test library, and kGetInt for its second function.
  const CCallFuncCount* entry = vm.vm().Profiler().LibraryEntry(0, kGetInt);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->name, "TeskEngine.GetInt");
  EXPECT_EQ(entry->calls, 3u);
  EXPECT_EQ(entry->OpenTimerCount(), 0u);  // every call's timing was closed
}

// ---- a shared object bound by module name ----------------------------------------------------

constexpr const char* kModule = "playhost_test_hll";

// Tests that call real C exports. They need the test shared object in the same directory as the
// test executable.
class HLLSharedObject : public ::testing::Test {
 protected:
  // Loaded once, before any script binds to it, and kept for the process.
  static void SetUpTestSuite() {
    char exe[PATH_MAX] = {};
    // readlink does not add a terminating zero, so the string below is built from the returned
    // length. A failure returns -1 and leaves the path empty.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir = n > 0 ? std::string(exe, size_t(n)) : std::string();
    // Keeps the trailing slash. Without a slash rfind returns npos, adding 1 wraps to 0, and the
    // directory becomes empty, so dlopen gets a bare file name and uses its normal search path.
    dir = dir.substr(0, dir.rfind('/') + 1);
    // RTLD_NOW makes unresolved symbols fail here and not in the middle of a test, and RTLD_GLOBAL
    // makes the exports visible to later symbol lookups in the process.
    handle_ = dlopen((dir + "lib" + kModule + ".so").c_str(), RTLD_NOW | RTLD_GLOBAL);
  }
  // The suite-level load cannot fail a test by itself, so each test checks the handle and shows
  // the loader's message.
  void SetUp() override { ASSERT_NE(handle_, nullptr) << dlerror(); }

  static void* handle_;
};
void* HLLSharedObject::handle_ = nullptr;

// Even positions give whole numbers for the int parameters, odd ones add a half: 4 gives 4.0 and 5
// gives 5.5. Floats hold these values exactly.
float ManyArgument(int k) {
  return k % 2 == 0 ? float(k) : float(k) + 0.5f;
}

TEST_F(HLLSharedObject, ExportsAreCalledWithTheirCTypesAndResultsConverted) {
  Program p;
  auto lib = p.Library(kModule);
  lib.Function("HllZero", kTypeInt);
  lib.Function("HllOne", kTypeInt, {{"x", kTypeInt}});
  std::vector<scriptasm::LibraryParameter> many;
  // Alternates int and float. The usual 64-bit Linux calling conventions pass the two in separate
  // registers, and 13 of each are more than either set holds, so some arguments travel on the
  // stack.
  for (int k = 0; k < 26; ++k) {
    many.push_back({"p" + std::to_string(k), k % 2 == 0 ? kTypeInt : kTypeFloat});
  }
  lib.Function("HllMany", kTypeFloat, many);
  lib.Function("HllText", kTypeInt, {{"s", kTypeString}, {"out", kTypeRefInt}});
  lib.Function("HllName", kTypeString);
  lib.Function("HllFlag", kTypeBool, {{"x", kTypeInt}});
  lib.Function("HllHalf", kTypeFloat, {{"x", kTypeFloat}});
  for (const char* g : {"zero", "one", "length", "out", "flag0", "flag1"}) p.Global(g, kTypeInt);
  p.Global("many", kTypeFloat);
  p.Global("half", kTypeFloat);
  p.Global("name", kTypeString);
  auto& f = p.Function("main", kTypeInt);
  f.PushGlobal("zero").Emit("CALLHLL", kModule, "HllZero").Emit("ASSIGN").Emit("POP");
  f.PushGlobal("one").Emit("PUSH", 14).Emit("CALLHLL", kModule, "HllOne");
  f.Emit("ASSIGN").Emit("POP");
  f.PushGlobal("many");
  for (int k = 0; k < 26; ++k) {
    if (k % 2 == 0) {
      f.Emit("PUSH", k);
    } else {
      f.Emit("F_PUSH", ManyArgument(k));
    }
  }
  f.Emit("CALLHLL", kModule, "HllMany").Emit("F_ASSIGN").Emit("POP");
  // Three things are pushed: the destination for the result, a temporary string for `s`, and the
  // reference pair for `out`.
  f.PushGlobal("length").Emit("S_PUSH", "hello!").PushGlobal("out");
  f.Emit("CALLHLL", kModule, "HllText").Emit("ASSIGN").Emit("POP");
  f.PushGlobal("name").Emit("REF").Emit("CALLHLL", kModule, "HllName");
  f.Emit("S_ASSIGN").Emit("S_POP");
  f.PushGlobal("flag0").Emit("PUSH", 0).Emit("CALLHLL", kModule, "HllFlag");
  f.Emit("ASSIGN").Emit("POP");
  f.PushGlobal("flag1").Emit("PUSH", 1).Emit("CALLHLL", kModule, "HllFlag");
  f.Emit("ASSIGN").Emit("POP");
  f.PushGlobal("half").Emit("F_PUSH", 3.0f).Emit("CALLHLL", kModule, "HllHalf");
  f.Emit("F_ASSIGN").Emit("POP");
  StopHere(f);
  OpsRun run(std::move(p));
  ASSERT_TRUE(run.Loaded());
  EXPECT_EQ(run.ErrorList(), "");
  EXPECT_EQ(run.Int("zero"), 7);
  EXPECT_EQ(run.Int("one"), 43);
  float expected = 0;
  for (int k = 0; k < 26; ++k) expected += float(k + 1) * ManyArgument(k);
  // An exact comparison works because the partial sums are multiples of one half and small enough
  // for a float. The total is 5941.
  EXPECT_EQ(run.Float("many"), expected);
  EXPECT_EQ(run.Int("length"), 6);
  EXPECT_EQ(run.Int("out"), 5);
  EXPECT_EQ(run.Text("name"), "from the shared object");
  EXPECT_EQ(run.Int("flag0"), 0);  // 0x100: lowest byte 0
  EXPECT_EQ(run.Int("flag1"), 1);
  EXPECT_EQ(run.Float("half"), 1.5f);
  EXPECT_EQ(run.LivePages(kPageString), 1);  // the by-value "hello!" was released
}

// A missing library is listed by its name alone, a missing export as module.function(), both in
// declaration order. HllZero was found and is absent from the list.
TEST_F(HLLSharedObject, OneNoticeListsEveryMissingLibraryAndExportAndTheLoadFails) {
  Program p;
  p.Library("math").Function("Sin", kTypeFloat, {{"x", kTypeFloat}});  // not the built-in Math
  auto lib = p.Library(kModule);
  lib.Function("HllZero", kTypeInt);
  lib.Function("HllMissing", kTypeInt);
  p.Library("NoSuchLibrary").Function("F", kTypeVoid);
  p.Function("main", kTypeInt).Emit("PUSH", 0).Emit("RETURN");
  VMHarness vm;
  // False means the load failed. The second library being partly usable does not help: one missing
  // export is enough.
  EXPECT_FALSE(vm.Run(p));
  ASSERT_FALSE(vm.Errors().empty());
  EXPECT_EQ(vm.Errors()[0],
            "以下のHLL関数アドレス取得に失敗しました\n\n"
            "math\n"
            "playhost_test_hll.HllMissing()\n"
            "NoSuchLibrary\n");
}

// The export exists, so binding succeeds whatever return type is declared. The type is rejected
// when the result has to be received.
TEST_F(HLLSharedObject, AReturnTypeTheNativeCallCannotReceiveIsNoticedThenRefused) {
  Program p;
  p.Library(kModule).Function("HllZero", kTypeStruct);
  auto& f = p.Function("main", kTypeInt);
  f.Emit("CALLHLL", kModule, "HllZero");
  f.Emit("PUSH", 0).Emit("RETURN");
  VMHarness vm;
  // Run succeeds even though the script then stops with an error. Its result tells whether the
  // program loaded, and script failures have to be read from Errors().
  ASSERT_TRUE(vm.Run(p));
  // Two entries for one call, in this order: the native call layer reports the type it cannot
  // receive, then CALLHLL refuses it and stops the script.
  EXPECT_EQ(vm.Errors(), (std::vector<std::string>{
                             "CCallDLL::DynaCall() Couldn't receive result object type [13]",
                             "Hll関数戻り値の判定に失敗13：命令コード【 CALLHLL 】"}));
}

// An empty library list is not a binding failure, so the one entry is the notice that main has
// ended.
TEST(HLLBinding, AScriptWithoutLibrariesBinds) {
  Program p;
  p.Function("main", kTypeInt).Emit("PUSH", 0).Emit("RETURN");
  VMHarness vm;
  ASSERT_TRUE(vm.Run(p));
  EXPECT_EQ(vm.Errors(), std::vector<std::string>{kMainEnded});
}

}  // namespace
}  // namespace brelvm::testing
