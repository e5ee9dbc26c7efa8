// Resolving names over the real VM stopped four frames deep: main, outer, a method running on a
// global struct, and the innermost function, each with locals of its own. A table of names:
// scopes, shadowing between frames and against globals, caller-only locals, `this` members
// against globals, names not found; a recursive function whose calling frame shows its own
// value; the resolver as a condition sees it; and no VM at all.
#include "debugger/variable_resolver.h"

#include <gtest/gtest.h>

#include <string>

#include "debugger/debug_file.h"
#include "debugger/tests/debug_file_fixture.h"
#include "debugger/value_text.h"
#include "tests/support/assembler/program.h"
#include "tests/support/debug_file_writer.h"
#include "tests/support/vm_harness.h"

namespace xvanalysis {
namespace {

using scriptasm::kTypeInt;
using scriptasm::kTypeString;
using scriptasm::kTypeStruct;
using scriptasm::kTypeVoid;
using scriptasm::Program;

// Main calls outer(7), which runs Box@Peek(3) on gBox, which calls inner(2), and inner pumps.
// Names that occur in more than one place hold different numbers: gShadow is 1 as a global and 55
// in the struct, gBoth is 5 and 99, shared is 22 in outer and 33 in Peek. A lookup that stops at
// the wrong place therefore shows up in the value.
Program FourFrames() {
  Program p;
  p.Struct("Box").Member("v", kTypeInt).Member("gShadow", kTypeInt);
  p.Global("gShadow", kTypeInt).Init(1);
  p.Global("gBoth", kTypeInt).Init(5);
  p.Global("gOnly", kTypeInt).Init(8);
  p.Global("gText", kTypeString).Init("top");
  p.Global("gBox", kTypeStruct, "Box");
  auto& inner = p.Function("inner", kTypeVoid).Arg("depth", kTypeInt);
  // `text` is declared but not assigned, so the case table can expect a valid string that is
  // empty.
  inner.Local("gBoth", kTypeInt).Local("text", kTypeString);
  inner.PushLocal("gBoth").Emit("PUSH", 99).Emit("ASSIGN").Emit("POP");
  // The pump call is where the host callback runs, with all four frames still on the stack.
  inner.Emit("CALLSYS", "system.PumpMessages").Emit("RETURN");
  auto& peek = p.Function("Box@Peek", kTypeVoid).Arg("x", kTypeInt).Local("shared", kTypeInt);
  peek.PushLocal("shared").Emit("PUSH", 33).Emit("ASSIGN").Emit("POP");
  peek.PushMember("Box", "v").Emit("PUSH", 44).Emit("ASSIGN").Emit("POP");
  peek.PushMember("Box", "gShadow").Emit("PUSH", 55).Emit("ASSIGN").Emit("POP");
  peek.Emit("PUSH", 2).Emit("CALLFUNC", "inner").Emit("RETURN");
  auto& outer = p.Function("outer", kTypeVoid).Arg("count", kTypeInt).Local("shared", kTypeInt);
  outer.PushLocal("shared").Emit("PUSH", 22).Emit("ASSIGN").Emit("POP");
  // The struct goes on the stack before the argument, so Peek runs with gBox as `this` and x = 3.
  outer.PushGlobal("gBox").Emit("REF").Emit("PUSH", 3).Emit("CALLMETHOD", "Box@Peek");
  outer.Emit("RETURN");
  auto& main = p.Function("main", kTypeInt).Local("m", kTypeInt);
  main.PushLocal("m").Emit("PUSH", 11).Emit("ASSIGN").Emit("POP");
  // The 7 becomes outer's `count`; the 0 pushed after the call is main's return value.
  main.Emit("PUSH", 7).Emit("CALLFUNC", "outer").Emit("PUSH", 0).Emit("RETURN");
  return p;
}

// Runs the program and calls `visit` with the debugger's view from inside the first pump. The
// frames exist only during that call, so everything a test wants to read from them has to happen
// within the visitor.
template <class Visit>
void StoppedInFrames(Program program, Visit visit) {
  brelvm::testing::VMHarness vm;
  vm.host().debugMode = true;
  ASSERT_TRUE(vm.Load(program));
  CDebugVM view;
  ASSERT_TRUE(view.Open(&vm.vm()));
  bool stopped = false;
  // The callback captures locals by reference, which holds because RunLoaded below runs while they
  // are still in scope.
  vm.host().onPump = [&]() {
    // Only the first pump is visited; a later one finds `stopped` set and just lets the program go
    // on.
    if (!stopped) visit(view);
    stopped = true;
    return true;
  };
  vm.RunLoaded();
  // Without this check a program that never pumped would pass with none of the visitor's
  // expectations tried.
  ASSERT_TRUE(stopped);
}

// Each name is resolved twice, by the free function and through the resolver object that
// conditions use, and both must agree with the table. A name that is not found is expected with
// scope 0, the number globals have too, so the scope alone does not tell a miss from a global.
TEST(VariableResolver, ScopesAndShadowing) {
  StoppedInFrames(FourFrames(), [](CDebugVM& view) {
    struct Case {
      const char* name;
      bool valid;
      int32_t scope, type, intValue;
      const char* text;
    } cases[] = {
        {"depth", true, 1, 10, 2, ""},    // the current frame
        {"gBoth", true, 1, 10, 99, ""},   // a local hides the global
        {"text", true, 1, 12, 0, ""},     // an empty string is valid and empty
        {"x", true, 1, 10, 3, ""},        // a caller's local only
        {"shared", true, 1, 10, 33, ""},  // the inner of two callers wins
        {"count", true, 1, 10, 7, ""},    {"m", true, 1, 10, 11, ""},  // the outermost frame
        {"v", true, 3, 10, 44, ""},        // a member of the method's `this`
        {"gShadow", true, 3, 10, 55, ""},  // a member of `this` hides the global
        {"gOnly", true, 0, 10, 8, ""},    {"gText", true, 0, 12, 0, "top"},
        {"nothing", false, 0, -1, 0, ""}, {"gOnl", false, 0, -1, 0, ""},  // names compare whole
        {"", false, 0, -1, 0, ""},
    };
    CVMVariableResolver resolver(&view);
    for (const Case& c : cases) {
      CTokenResult v;
      EXPECT_EQ(ResolveVariable(c.name, &view, v), c.valid) << c.name;
      // The name is filled in even when the lookup fails.
      EXPECT_EQ(v.name, c.name);
      EXPECT_EQ(v.valid, c.valid) << c.name;
      EXPECT_EQ(v.scopeKind, c.scope) << c.name;
      EXPECT_EQ(v.typeCode, c.type) << c.name;
      EXPECT_EQ(v.intValue, c.intValue) << c.name;
      EXPECT_EQ(v.stringValue, c.text) << c.name;
      CTokenResult again;
      again.name = c.name;
      resolver.Resolve(c.name, again);
      EXPECT_EQ(again.valid, c.valid) << c.name;
      EXPECT_EQ(again.intValue, c.intValue) << c.name;
    }
    // Frames by function: the innermost running each, none for a function not on the stack.
    IVMDebugPlbFile* file = view.GetFile();
    // The file gives no function count here: the numbers are walked upward until the name comes
    // back null.
    for (int32_t f = 0; file->GetFunctionName(f) != nullptr; ++f) {
      const std::string name = file->GetFunctionName(f);
      const int32_t page = FindFramePage(view, f);
      EXPECT_EQ(page >= 0,
                name == "inner" || name == "Box@Peek" || name == "outer" || name == "main")
          << name;
      if (page >= 0) {
        // The way back must agree as well: the page found for function f has to name f as its
        // owner.
        EXPECT_EQ(view.GetPages()->GetPageOwnerIndex(page), f) << name;
      }
    }
    EXPECT_EQ(FindFramePage(view, -1), -1);
    // The method's `this` member by function and member index; its local by variable index.
    int32_t peek = -1;
    for (int32_t f = 0; file->GetFunctionName(f) != nullptr; ++f) {
      if (std::string(file->GetFunctionName(f)) == "Box@Peek") peek = f;
    }
    ASSERT_GE(peek, 0);
    CTokenResult member;
    member.typeCode = 10;
    // Member index 1 of Box is gShadow, since v is 0, so the value is 55 and not 44. The type code
    // is set beforehand because the call is given only numbers, no name.
    EXPECT_TRUE(LoadFrameVariable(member, peek, 1, view, true));
    EXPECT_EQ(member.intValue, 55);
    CTokenResult local;
    local.typeCode = 10;
    // Arguments are numbered before locals: in Peek x is 0 and shared is 1. The same index 1 that
    // gave a member above gives 33 here, because the last argument selects the frame's own
    // variables.
    EXPECT_TRUE(LoadFrameVariable(local, peek, 1, view, false));
    EXPECT_EQ(local.intValue, 33);
    CTokenResult beyond;
    beyond.typeCode = 10;
    // Peek has only two variables, so index 9 must fail, as must a negative function number on the
    // next line.
    EXPECT_FALSE(LoadFrameVariable(beyond, peek, 9, view, false));
    EXPECT_FALSE(LoadFrameVariable(beyond, -3, 0, view, false));
  });
}

// The conditions mix variables from different places: x + depth takes 3 from Peek's frame and 2
// from inner's, and v * 2 doubles the member 44. gBoth must give the local 99 here too, not the
// global 5.
TEST(VariableResolver, ThroughACondition) {
  StoppedInFrames(FourFrames(), [](CDebugVM& view) {
    CVMVariableResolver resolver(&view);
    struct Case {
      const char* text;
      const char* result;
    } cases[] = {
        {"x + depth", "5"},
        {"gBoth == 99 && gOnly == 8", "true"},
        {"v * 2", "88"},
        {"gText", "top"},
    };
    for (const Case& c : cases) {
      CTokenAnalyser condition;
      ASSERT_TRUE(condition.SetText(c.text)) << c.text;
      std::string out;
      EXPECT_TRUE(condition.EvaluateToText(out, &resolver)) << c.text;
      EXPECT_EQ(out, c.result) << c.text;
    }
  });
}

TEST(VariableResolver, RecursiveCallerShowsItsOwnFrame) {
  // down(n) calls down(n - 1) until n is 0, then pumps: frames hold n = 0, 1, 2 from the inside.
  Program p;
  // `self` takes a copy of n in each call, so every frame of the same function carries a value
  // that tells it apart.
  auto& down = p.Function("down", kTypeVoid).Arg("n", kTypeInt).Local("self", kTypeInt);
  down.PushLocal("self").PushLocal("n").Emit("REF").Emit("ASSIGN").Emit("POP");
  // A nonzero n jumps to `more` and calls down(n - 1); only the call with n = 0 falls through to
  // the pump.
  down.PushLocal("n").Emit("REF").Emit("IFNZ", "more");
  down.Emit("CALLSYS", "system.PumpMessages").Emit("RETURN");
  down.Label("more").PushLocal("n").Emit("REF").Emit("PUSH", 1).Emit("MINUS");
  down.Emit("CALLFUNC", "down").Emit("RETURN");
  auto& main = p.Function("main", kTypeInt);
  main.Emit("PUSH", 2).Emit("CALLFUNC", "down").Emit("PUSH", 0).Emit("RETURN");
  StoppedInFrames(std::move(p), [](CDebugVM& view) {
    ASSERT_EQ(view.GetCallDepth(), 5);  // down three times, main, the root entry
    // Stack page 0 is the innermost frame, so k serves both as the frame's position and as the
    // value expected in it: 0, 1, 2 going outward.
    for (int32_t k = 0; k < 3; ++k) {
      CTokenResult v;
      v.name = "self";
      // FindLocal looks in the one page it is given, with the name already set in the result. A
      // search by function alone would find the innermost frame and show 0 each time.
      EXPECT_TRUE(FindLocal(v, view.GetStackPage(k), view)) << k;
      EXPECT_EQ(v.intValue, k) << k;
    }
    CTokenResult innermost;
    // By name, the innermost of the three frames holding an `n` wins.
    EXPECT_TRUE(ResolveVariable("n", &view, innermost));
    EXPECT_EQ(innermost.intValue, 0);
  });
}

// Returns the number of the first function with this name, or -1, which the callers assert against
// before using it.
int32_t FunctionNumber(IVMDebugPlbFile* file, const std::string& name) {
  for (int32_t f = 0; file->GetFunctionName(f) != nullptr; ++f) {
    if (name == file->GetFunctionName(f)) return f;
  }
  return -1;
}

// Globals are bounded by a count, unlike functions, whose list ends at a null name.
int32_t GlobalNumber(IVMDebugPlbFile* file, const std::string& name) {
  for (int32_t g = 0; g < file->GetGlobalCount(); ++g) {
    if (name == file->GetGlobalName(g)) return g;
  }
  return -1;
}

// Variables are found here by the place recorded in the debug file, not by searching for a name.
// The place lists kind, index, function, line, column and end column, as the checks on `x` show.
// The order of the add calls matters: entry j is compared with row j of the table.
TEST(VariableResolver, VarSourcesFromTheDebugFile) {
  StoppedInFrames(FourFrames(), [](CDebugVM& view) {
    using testsupport::DebugTypeDesc;
    using testsupport::DebugVarSourcePlace;
    using testsupport::MakeVarSource;
    IVMDebugPlbFile* file = view.GetFile();
    const int32_t peek = FunctionNumber(file, "Box@Peek");
    const int32_t outer = FunctionNumber(file, "outer");
    ASSERT_GE(peek, 0);
    ASSERT_GE(outer, 0);
    testsupport::DebugFileDesc desc;
    desc.address_maps = {{0}};
    desc.sources = {{"main.jaf", "x\n"}};
    auto add = [&](const char* name, int32_t type, DebugVarSourcePlace place, int32_t iv = 0,
                   float fv = 0.0f, const char* sv = "") {
      auto d = MakeVarSource(name, DebugTypeDesc{type, 0, ""}, place);
      d.int_value = iv;
      d.float_value = fv;
      d.string_value = sv;
      // Creates the single list on the first call; later calls leave its entries alone.
      desc.var_source_lists.resize(1);
      desc.var_source_lists[0].push_back(d);
    };
    add("gOnly", 10, {0, GlobalNumber(file, "gOnly"), -1, 0, 1, 6});
    add("x", 10, {1, 0, peek, 1, 2, 3});
    // Looking up `shared` by name gives Peek's 33; the recorded function makes it outer's 22.
    add("shared", 10, {1, 1, outer, 2, 0, 6});  // a caller's frame, found by its function
    add("v", 10, {3, 0, peek, 3, 4, 5});
    add("K", 10, {2, 0, -1, 4, 0, 1}, 12);
    add("F", 11, {2, 0, -1, 4, 2, 3}, 0, 0.5f);
    add("S", 12, {2, 0, -1, 4, 4, 5}, 0, 0.0f, "txt");
    // A bool constant stored as 3 still has to read as true.
    add("B", 47, {2, 0, -1, 4, 6, 7}, 3);
    add("C", 13, {2, 0, -1, 4, 8, 9});          // a constant of no readable type
    add("gone", 10, {1, 0, 9999, 5, 0, 4});     // a function not on the stack
    add("odd", 10, {9, 0, -1, 5, 5, 8});        // a kind that names no scope
    add("far", 10, {0, 1 << 20, -1, 6, 0, 3});  // a global index beyond the page
    debugfiletest::DebugFolder folder;
    debugfile::CDebugFile debug;
    ASSERT_TRUE(folder.Load(debug, testsupport::WriteDebugFile(desc)));
    ASSERT_EQ(debug.GetNumofVarSource(0), 12);
    IDebugFileVarSource* x = debug.GetVarSource(0, 1);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->GetKind(), 1);
    EXPECT_EQ(x->GetFunction(), peek);
    EXPECT_EQ(x->GetLine(), 1);
    EXPECT_EQ(x->GetColumn(), 2);
    EXPECT_EQ(x->GetEndColumn(), 3);
    EXPECT_EQ(x->GetTypeDetail(), -1);

    const std::string local = ScopeWord(1);
    // Variables keep the type code of the file, while readable constants come back with a value
    // code: 10 becomes 2, 11 becomes 3, 12 becomes 4 and 47 becomes 48. C, a struct constant,
    // keeps 13 and has no value.
    struct Case {
      bool valid;
      int32_t type;
      std::string balloon;
    } cases[] = {
        {true, 10, ScopeWord(0) + " int gOnly = 8"},
        {true, 10, local + " int x = 3"},
        {true, 10, local + " int shared = 22"},
        {true, 10, ScopeWord(3) + " int v = 44"},
        {true, 2, "const int K = 12"},
        {true, 3, "const float F = 0.500000"},
        {true, 4, "const string S = \"txt\""},
        {true, 48, "const bool B = true"},
        {false, 13, "const struct C = ?"},
        {false, 10, local + " int gone = ?"},
        {false, 10, " int odd = ?"},
        {false, 10, ScopeWord(0) + " int far = ?"},
    };
    for (int32_t j = 0; j < 12; ++j) {
      const Case& c = cases[j];
      CTokenResult v;
      EXPECT_EQ(EvaluateVarSource(debug.GetVarSource(0, j), &view, v), c.valid) << j;
      EXPECT_EQ(v.valid, c.valid) << j;
      EXPECT_EQ(v.typeCode, c.type) << j;
      // A failed lookup still yields a usable balloon: type and name stay, and the value is "?".
      // `odd` starts with a blank because its scope word is empty.
      EXPECT_EQ(FormatValueText(v), c.balloon) << j;
    }
    CTokenResult none;
    EXPECT_FALSE(EvaluateVarSource(nullptr, &view, none));
    EXPECT_FALSE(none.valid);
    // Without a VM only constants have a value.
    EXPECT_FALSE(EvaluateVarSource(debug.GetVarSource(0, 0), nullptr, none));
    // Entry 4 is K, whose 12 comes from the file, while entry 0 is a global and needs the VM.
    EXPECT_TRUE(EvaluateVarSource(debug.GetVarSource(0, 4), nullptr, none));
    EXPECT_EQ(none.intValue, 12);
  });
}

// The result starts with a type and a value, so the test shows that a failed lookup clears what an
// earlier one left behind.
TEST(VariableResolver, WithoutAVMOnlyTheNameIsKept) {
  CTokenResult v;
  v.typeCode = 10;
  v.intValue = 4;
  EXPECT_FALSE(ResolveVariable("gOnly", nullptr, v));
  EXPECT_EQ(v.name, "gOnly");
  EXPECT_EQ(v.typeCode, -1);
  EXPECT_EQ(v.intValue, 0);
  EXPECT_FALSE(v.valid);
  // A view that was never opened must behave like a null one.
  CDebugVM closed;
  EXPECT_FALSE(ResolveVariable("gOnly", &closed, v));
  EXPECT_EQ(v.name, "gOnly");
  EXPECT_FALSE(v.valid);
}

}  // namespace
}  // namespace xvanalysis
