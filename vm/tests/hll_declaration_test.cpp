// A script's declaration of a built-in library function against the library's row: binding never
// refuses the script for it; a declaration whose types reach the library through the same slot
// contents as the row's (an int or a bool, a string by value or by reference, any array, a struct
// by value or by reference, a reference to any scalar) binds and calls, and any other fails at
// its call with the library-call error before the library reads a slot.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "vm/hll.h"
#include "vm/tests/saved_builtin_registration.h"
#include "vm/tests/vm_ops_run.h"
#include "vm/vm_interfaces.h"

namespace brelvm::testing {
namespace {

using scriptasm::FunctionBuilder;
using scriptasm::Program;
using vmops::OpsRun;

constexpr const char* kLibrary = "TeskEngine";
// Compared whole with the run's error list, so the brackets and the line break must match exactly.
// The name inside is that of the called function: F here, Later in the last test.
const std::string kCallFailed = "【 CALLHLL 】命令\nHLL関数【 F 】呼び出しに失敗しました";

// What the library found in its slot, read as its row's type says.
struct Reached {
  // Kept apart from `seen` because a row without a parameter leaves `seen` empty even when the
  // library ran; the case with an int result and a bool declared relies on this flag alone to show
  // the call got through.
  bool called = false;
  std::string seen;
};
// Dispatch is registered as a plain function and receives only a function number and slots, so the
// row's types and the findings pass through these globals. A test must set all three before it
// runs its script.
Reached g_reached;
int32_t g_rowParameter = kTypeVoid;
int32_t g_rowResult = kTypeVoid;

class LibraryText : public IString {
 public:
  const char* GetText() override { return "from the library"; }
  void Set(const char*) override {}
};
// At namespace scope, so the pointer given to the result slot is still valid after Dispatch
// returns.
LibraryText g_text;

// Function 0 reads its one parameter (if any) by the row's type and writes the row's result.
bool Dispatch(int32_t function, uint64_t* args, uint64_t* result) {
  // The tests' tables hold number 0 only. Any other number returns before touching `g_reached`, so
  // a stray call cannot overwrite what F recorded.
  if (function != 0) return false;
  g_reached.called = true;
  // Chosen by the row's type and not by the script's declaration: this is the read a library makes
  // when it trusts its own table, so `seen` shows whether the declared argument really fits that
  // slot.
  switch (g_rowParameter) {
    case kTypeVoid:
      break;
    case kTypeInt:
    case kTypeBool:
      g_reached.seen = "value " + std::to_string(hll::Int(args, 0));
      break;
    case kTypeFloat:
      // std::to_string prints six decimals, so the 0.5 pushed by the script is expected as "float
      // 0.500000".
      g_reached.seen = "float " + std::to_string(hll::Float(args, 0));
      break;
    case kTypeString:
    case kTypeRefString:
      g_reached.seen = std::string("text ") + hll::String(args, 0)->GetText();
      break;
    // All three kinds take the same integer write, a float reference included. The tests check
    // that the write was reached and the script went on; they do not read `ri` or `rf` back.
    case kTypeRefInt:
    case kTypeRefFloat:
    case kTypeRefBool:
      *hll::IntRef(args, 0) = 5;
      g_reached.seen = "reference";
      break;
    case kTypeStruct:
    case kTypeRefStruct:
      g_reached.seen = std::string("struct ") + hll::Struct(args, 0)->GetName();
      break;
    default:  // the array types
      g_reached.seen = "array " + std::to_string(hll::Array(args, 0)->GetNumof());
      break;
  }
  // The result also follows the row, and a void row leaves the slot alone. The 9 is what the last
  // test finds in `first`.
  if (g_rowResult == kTypeString) hll::SetString(result, &g_text);
  if (g_rowResult == kTypeInt || g_rowResult == kTypeBool) hll::SetInt(result, 9);
  if (g_rowResult == kTypeFloat) hll::SetFloat(result, 1.5f);
  return true;
}

// Pushes an argument of `type` from the globals the script declares below.
void PushArgument(FunctionBuilder& f, int32_t type) {
  switch (type) {
    case kTypeInt:
    case kTypeBool:
      f.Emit("PUSH", 7);
      break;
    case kTypeFloat:
      f.Emit("F_PUSH", 0.5f);
      break;
    case kTypeString:
      // The by-value and by-reference forms start from the same global and differ only in the last
      // instruction, so both must reach the library as "text script".
      f.PushGlobal("s").Emit("S_REF");
      break;
    case kTypeRefString:
      f.PushGlobal("s").Emit("REF");
      break;
    case kTypeStruct:
      f.PushGlobal("box").Emit("SR_REF", "Box");
      break;
    case kTypeRefStruct:
      f.PushGlobal("box").Emit("REF");
      break;
    case kTypeArrayInt:
      f.PushGlobal("ai").Emit("REF").Emit("A_TEMP");
      break;
    case kTypeArrayFloat:
      f.PushGlobal("af").Emit("REF").Emit("A_TEMP");
      break;
    case kTypeRefArrayInt:
      f.PushGlobal("ai").Emit("REF");
      break;
    case kTypeRefArrayString:
      f.PushGlobal("as").Emit("REF");
      break;
    case kTypeRefInt:
    case kTypeRefBool:
      // A scalar reference is passed as PushGlobal leaves it, without REF, unlike the string,
      // struct and array references above.
      f.PushGlobal("ri");
      break;
    case kTypeRefFloat:
      f.PushGlobal("rf");
      break;
    default:
      // FAIL returns from this helper only, and the caller goes on building the script without the
      // argument. A case that declares a new parameter type needs a branch here first.
      FAIL() << "no argument for type " << type;
  }
}

struct Case {
  const char* name;
  int32_t rowResult;
  // Run puts only the first entry in the row, so a case can give the row no parameter or one.
  std::vector<int32_t> rowParameters;
  int32_t declaredResult;
  std::vector<int32_t> declaredParameters;
  // When false, `seen` is not compared; the check is that the library was never entered.
  bool calls;
  const char* seen;  // what the library read, when it is called
};

// Loads a script that declares function F of the test library as the case does and calls it,
// with the library's row as the case gives it; `after` becomes 1 only if the script goes on.
class DeclarationCheck : public ::testing::Test {
 protected:
  // Builds everything anew for each case: row, globals, program and run. A failed ASSERT leaves
  // this method only, so the loop in the test still goes on to the next case.
  void Run(const Case& c) {
    row_ = {hll::FunctionRow(0, "F", c.rowResult,
                             c.rowParameters.empty()
                                 ? std::initializer_list<int32_t>{}
                                 : std::initializer_list<int32_t>{c.rowParameters[0]})};
    // Must describe the same row as `row_`, since Dispatch picks its read and its result from
    // these two.
    g_rowResult = c.rowResult;
    g_rowParameter = c.rowParameters.empty() ? kTypeVoid : c.rowParameters[0];
    // Without this, a case that must be rejected would still see `called` set by an earlier case
    // that was accepted.
    g_reached = Reached();
    ASSERT_TRUE(hllbinder::RegisterBuiltinDispatch(kLibrary, Dispatch, row_));

    Program p;
    std::vector<scriptasm::LibraryParameter> parameters;
    for (int32_t type : c.declaredParameters) parameters.push_back({"p", type});
    p.Library(kLibrary).Function("F", c.declaredResult, parameters);
    p.Struct("Box").Member("v", kTypeInt);
    p.Global("s", kTypeString).Init("script");
    p.Global("box", kTypeStruct, "Box");
    p.Global("ai", kTypeArrayInt, 1);
    p.Global("af", kTypeArrayFloat, 1);
    p.Global("as", kTypeArrayString, 1);
    p.Global("ri", kTypeInt);
    p.Global("rf", kTypeFloat);
    p.Global("after", kTypeInt);
    auto& f = p.Function("main", kTypeInt);
    // All three arrays get 3 elements whichever one the case passes, so an int array and a float
    // array both read as "array 3".
    for (const char* array : {"ai", "af", "as"}) {
      f.PushGlobal(array).Emit("PUSH", 3).Emit("PUSH", 1).Emit("A_ALLOC");
    }
    for (int32_t type : c.declaredParameters) PushArgument(f, type);
    f.Emit("CALLHLL", kLibrary, "F");
    // Follows the declared result, not the row's: with an int row and a bool declared there is one
    // value to drop, with void declared there is none.
    if (c.declaredResult != kTypeVoid) f.Emit("POP");
    f.PushGlobal("after").Emit("PUSH", 1).Emit("ASSIGN").Emit("POP");
    f.Emit("PUSH", 0).Emit("RETURN");

    OpsRun run(std::move(p));
    ASSERT_TRUE(run.Loaded());  // a declaration never refuses the script
    if (c.calls) {
      EXPECT_EQ(run.ErrorList(), "");
      EXPECT_TRUE(g_reached.called);
      EXPECT_EQ(g_reached.seen, c.seen);
      EXPECT_EQ(run.Int("after"), 1);
    } else {
      EXPECT_EQ(run.Errors(), std::vector<std::string>{kCallFailed});
      EXPECT_FALSE(g_reached.called);
      EXPECT_EQ(run.Int("after"), 0);
    }
  }

 private:
  // Lives from before the test body until after it, so it spans each registration of the library
  // that a test makes, including the repeated ones in the case loop.
  SavedBuiltinRegistration saved_{kLibrary};
  std::array<hll::FunctionRow, 1> row_;
};

TEST_F(DeclarationCheck, TypesThatShareASlotCallAndOthersFailAtTheCall) {
  // Each entry gives the row's result and parameters, then the declared ones. For example, a
  // string row with a ref string declared pushes `s` by reference, Dispatch reads it as a string,
  // and "text script" is expected.
  const std::vector<Case> cases = {
      // The same class: the library reads what the script handed.
      {"int row, bool declared", kTypeVoid, {kTypeInt}, kTypeVoid, {kTypeBool}, true, "value 7"},
      {"bool row, int declared", kTypeVoid, {kTypeBool}, kTypeVoid, {kTypeInt}, true, "value 7"},
      {"float row, float declared",
       kTypeVoid,
       {kTypeFloat},
       kTypeVoid,
       {kTypeFloat},
       true,
       "float 0.500000"},
      {"string row, ref string declared",
       kTypeVoid,
       {kTypeString},
       kTypeVoid,
       {kTypeRefString},
       true,
       "text script"},
      {"ref string row, string declared",
       kTypeVoid,
       {kTypeRefString},
       kTypeVoid,
       {kTypeString},
       true,
       "text script"},
      {"ref int row, ref bool declared",
       kTypeVoid,
       {kTypeRefInt},
       kTypeVoid,
       {kTypeRefBool},
       true,
       "reference"},
      {"ref int row, ref float declared",
       kTypeVoid,
       {kTypeRefInt},
       kTypeVoid,
       {kTypeRefFloat},
       true,
       "reference"},
      {"ref float row, ref int declared",
       kTypeVoid,
       {kTypeRefFloat},
       kTypeVoid,
       {kTypeRefInt},
       true,
       "reference"},
      {"int array row, ref int array declared",
       kTypeVoid,
       {kTypeArrayInt},
       kTypeVoid,
       {kTypeRefArrayInt},
       true,
       "array 3"},
      {"int array row, float array declared",
       kTypeVoid,
       {kTypeArrayInt},
       kTypeVoid,
       {kTypeArrayFloat},
       true,
       "array 3"},
      {"ref int array row, ref string array declared",
       kTypeVoid,
       {kTypeRefArrayInt},
       kTypeVoid,
       {kTypeRefArrayString},
       true,
       "array 3"},
      {"struct row, ref struct declared",
       kTypeVoid,
       {kTypeStruct},
       kTypeVoid,
       {kTypeRefStruct},
       true,
       "struct Box"},
      {"ref struct row, struct declared",
       kTypeVoid,
       {kTypeRefStruct},
       kTypeVoid,
       {kTypeStruct},
       true,
       "struct Box"},
      {"int result, bool declared", kTypeInt, {}, kTypeBool, {}, true, ""},
      // Another class: the library would read the slot as something it is not.
      {"int row, float declared", kTypeVoid, {kTypeInt}, kTypeVoid, {kTypeFloat}, false, ""},
      {"float row, int declared", kTypeVoid, {kTypeFloat}, kTypeVoid, {kTypeInt}, false, ""},
      {"string row, int declared", kTypeVoid, {kTypeString}, kTypeVoid, {kTypeInt}, false, ""},
      {"int row, string declared", kTypeVoid, {kTypeInt}, kTypeVoid, {kTypeString}, false, ""},
      {"int array row, int declared", kTypeVoid, {kTypeArrayInt}, kTypeVoid, {kTypeInt}, false, ""},
      {"int row, int array declared", kTypeVoid, {kTypeInt}, kTypeVoid, {kTypeArrayInt}, false, ""},
      {"ref int row, int declared", kTypeVoid, {kTypeRefInt}, kTypeVoid, {kTypeInt}, false, ""},
      {"int row, ref int declared", kTypeVoid, {kTypeInt}, kTypeVoid, {kTypeRefInt}, false, ""},
      {"ref int row, ref string declared",
       kTypeVoid,
       {kTypeRefInt},
       kTypeVoid,
       {kTypeRefString},
       false,
       ""},
      {"string row, ref int array declared",
       kTypeVoid,
       {kTypeString},
       kTypeVoid,
       {kTypeRefArrayInt},
       false,
       ""},
      {"int array row, struct declared",
       kTypeVoid,
       {kTypeArrayInt},
       kTypeVoid,
       {kTypeStruct},
       false,
       ""},
      {"struct row, ref string declared",
       kTypeVoid,
       {kTypeStruct},
       kTypeVoid,
       {kTypeRefString},
       false,
       ""},
      {"string result, int declared", kTypeString, {}, kTypeInt, {}, false, ""},
      {"int result, string declared", kTypeInt, {}, kTypeString, {}, false, ""},
      {"int result, float declared", kTypeInt, {}, kTypeFloat, {}, false, ""},
      {"int result, none declared", kTypeInt, {}, kTypeVoid, {}, false, ""},
      {"no result, int declared", kTypeVoid, {}, kTypeInt, {}, false, ""},
      {"one parameter too many", kTypeVoid, {}, kTypeVoid, {kTypeInt}, false, ""},
      {"one parameter too few", kTypeVoid, {kTypeInt}, kTypeVoid, {}, false, ""},
  };
  for (const Case& c : cases) {
    // Adds the case name to a failure message, which would otherwise point at the same lines of
    // Run for every case.
    SCOPED_TRACE(c.name);
    Run(c);
  }
}

// The script declares two functions while the table has a row for the first alone. F must still
// work, and Later must fail only when the script gets to it.
TEST_F(DeclarationCheck, ANumberPastTheTableFailsAtItsCallOnly) {
  // F's row agrees with its declaration, so the one expected error can come only from Later.
  const hll::FunctionRow rows[] = {{0, "F", kTypeInt, {kTypeInt}}};
  g_rowParameter = kTypeInt;
  g_rowResult = kTypeInt;
  g_reached = Reached();
  ASSERT_TRUE(hllbinder::RegisterBuiltinDispatch(kLibrary, Dispatch, rows));
  Program p;
  p.Library(kLibrary)
      .Function("F", kTypeInt, {{"x", kTypeInt}})
      .Function("Later", kTypeVoid, {{"x", kTypeInt}});
  p.Global("first", kTypeInt);
  p.Global("after", kTypeInt);
  auto& f = p.Function("main", kTypeInt);
  // The target goes on the stack before the argument, so that ASSIGN finds it beneath F's result:
  // F reads 7, returns 9, and `first` becomes 9.
  f.PushGlobal("first").Emit("PUSH", 7).Emit("CALLHLL", kLibrary, "F").Emit("ASSIGN");
  // The POP drops what ASSIGN leaves behind. Later is declared void, so no POP follows its call.
  f.Emit("POP").Emit("PUSH", 7).Emit("CALLHLL", kLibrary, "Later");
  f.PushGlobal("after").Emit("PUSH", 1).Emit("ASSIGN").Emit("POP");
  f.Emit("PUSH", 0).Emit("RETURN");
  OpsRun run(std::move(p));
  ASSERT_TRUE(run.Loaded());
  EXPECT_EQ(run.Int("first"), 9);  // the function the table has ran
  EXPECT_EQ(g_reached.seen, "value 7");
  EXPECT_EQ(run.Errors(), std::vector<std::string>{
                              "【 CALLHLL 】命令\nHLL関数【 Later 】呼び出しに失敗しました"});
  // Still 0 because the script stops at Later's call and does not reach the assignment after it.
  EXPECT_EQ(run.Int("after"), 0);
}

}  // namespace
}  // namespace brelvm::testing
