// The delegate instructions run as assembled programs. Every target appends its own digit to the
// global `log` (log = log * 10 + digit), so the log reads as the order of the calls, and returns
// the argument plus a value of its own, so the call's value tells which target ran last.
//
// Targets: f1, f2, f3 (digits 1, 2, 3; return a + 100 * digit), the method S@m (digit: the
// object's x; returns a + 1000), and targets that change the world while the loop runs: eraser
// (5: erases f2 from d), killer (6: frees obj1), recycler (7: frees obj1 and makes a new struct,
// which takes the freed page number) and adder (8: adds f2 to d).
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/engine_text.h"
#include "vm/tests/vm_ops_run.h"

namespace {

using scriptasm::DelegateTypeNumber;
using scriptasm::FunctionBuilder;
using scriptasm::FunctionNumber;
using scriptasm::LabelOffset;
using scriptasm::MemberSlot;
using scriptasm::Program;
using scriptasm::RawWord;
using scriptasm::StructNumber;
using vmops::Body;
using vmops::OpsRun;

using enum brelvm::TypeCode;

// Emits log = log * 10 + digit. The first PushGlobal leaves the address that ASSIGN will store to;
// the second is turned into the value by REF. A log of 1 and digit 2 give 12. ASSIGN leaves a
// value behind, so POP is needed to keep the stack level.
void Log(FunctionBuilder& f, int digit) {
  f.PushGlobal("log").PushGlobal("log").Emit("REF").Emit("PUSH", 10).Emit("MUL");
  f.Emit("PUSH", digit).Emit("PLUS").Emit("ASSIGN").Emit("POP");
}

// Expects the target to have an int argument named a. With argument 5 and value 200 the target
// returns 205.
void ReturnArgPlus(FunctionBuilder& f, int value) {
  f.PushLocal("a").Emit("REF").Emit("PUSH", value).Emit("PLUS").Emit("RETURN");
}

// Pushes the page number held by global `name` (a delegate variable or an int holding a page).
void Page(FunctionBuilder& f, const char* name) {
  f.PushGlobal(name).Emit("REF");
}

// Pushes an object: "-1" for a plain function, else the int global holding the struct page.
void Object(FunctionBuilder& f, const std::string& object) {
  if (object == "-1") {
    f.Emit("PUSH", -1);
  } else {
    Page(f, object.c_str());
  }
}

// DG_SET / DG_ADD / DG_ERASE / DG_EXIST on delegate global `dg`.
void Target(FunctionBuilder& f, const char* op, const char* dg, const std::string& object,
            const std::string& function) {
  // The instruction finds three words: delegate page, object, function number. The object word
  // must be there for a plain function too, as -1. DG_EXIST leaves its answer on the stack; the
  // other three leave nothing, so no POP follows here.
  Page(f, dg);
  Object(f, object);
  f.Emit("PUSH", FunctionNumber(function)).Emit(op);
}

// The page number goes into an int global, which does not manage the page, so the struct lives
// until FreeObject is called on that global.
void NewObject(FunctionBuilder& f, const char* global, int x) {
  f.PushGlobal(global).Emit("PUSH", StructNumber("S")).Emit("NEW").Emit("ASSIGN").Emit("POP");
  Page(f, global);
  // A page number and a slot number together form an address, the same pair that PushGlobal
  // yields, so ASSIGN can store x through them.
  f.Emit("PUSH", MemberSlot("S", "x")).Emit("PUSH", x).Emit("ASSIGN").Emit("POP");
}

// Drops the reference that NewObject left on the page. The global still holds the old number
// afterwards, and recycler depends on that to compare it with the new one.
void FreeObject(FunctionBuilder& f, const char* global) {
  Page(f, global);
  f.Emit("SP_DEC");
}

// Numbers the labels so that several calls in one program do not define the same label twice.
int labelCounter = 0;

// result = d(arg), the whole DG_CALLBEGIN / DG_CALL loop.
void CallInto(FunctionBuilder& f, const char* result, const char* dg, int arg) {
  const std::string loop = "loop" + std::to_string(labelCounter);
  // The increment has to be on the second label: both names of one call must carry the same
  // number.
  const std::string done = "done" + std::to_string(labelCounter++);
  // The result's address goes down first and stays under everything the loop uses, ready for the
  // ASSIGN after it. Above it come the argument and then the delegate page.
  f.PushGlobal(result).Emit("PUSH", arg);
  Page(f, dg);
  // DG_CALLBEGIN puts the loop's position and a first return value on top of the delegate page.
  // DG_CALL then runs the next target, after which JUMP goes back for another; when the list is
  // exhausted it branches to the done label with just the call's value left.
  f.Emit("DG_CALLBEGIN", DelegateTypeNumber("T"))
      .Label(loop)
      .Emit("DG_CALL", DelegateTypeNumber("T"), LabelOffset(done))
      .Emit("JUMP", LabelOffset(loop))
      .Label(done)
      .Emit("ASSIGN")
      .Emit("POP");
}

// Function number 0 never names a delegate target: every program defines a function there first.
void FunctionZero(Program& p) {
  // Has to come before any other p.Function call so that it takes number 0. That number means no
  // function: DG_STR_TO_METHOD answers 0 when it finds no match, and DG_SET with 0 leaves the
  // delegate empty.
  p.Function("unused", kTypeVoid).Emit("RETURN");
}

// Builds the common program around a main whose body the caller supplies. The body is run while
// the program is being built, and may name any global or target set up here.
Program DelegateProgram(const Body& body) {
  Program p;
  FunctionZero(p);
  p.Struct("S").Member("x", kTypeInt);
  p.DelegateType("T", kTypeInt).Arg("a", kTypeInt);
  p.DelegateType("TS", kTypeString).Arg("s", kTypeString);
  p.Global("log", kTypeInt);
  p.Global("result", kTypeInt);
  p.Global("n", kTypeInt);
  // Set by recycler: 1 if the new struct got the page number of the one just freed, which is what
  // its test case depends on.
  p.Global("same", kTypeInt);
  p.Global("obj1", kTypeInt);
  p.Global("obj2", kTypeInt);
  p.Global("d", kTypeDelegate);
  p.Global("d2", kTypeDelegate);
  // The one string global. Its page is the single live string page that the tests below expect at
  // the end.
  p.Global("s", kTypeString);
  p.Global("arr", kTypeArrayInt, 1);
  // Set to 1 by main after the body. It is still 0 if the script stopped on an error before that.
  p.Global("after", kTypeInt);

  for (int digit = 1; digit <= 3; ++digit) {
    auto& f = p.Function("f" + std::to_string(digit), kTypeInt).Arg("a", kTypeInt);
    Log(f, digit);
    ReturnArgPlus(f, 100 * digit);
  }
  {
    auto& f = p.Function("S@m", kTypeInt).Arg("a", kTypeInt);
    // The digit is known only at run time here, so Log cannot be used. Reading x through the
    // object also proves which object the method ran on.
    f.PushGlobal("log").PushGlobal("log").Emit("REF").Emit("PUSH", 10).Emit("MUL");
    f.PushMember("S", "x").Emit("REF").Emit("PLUS").Emit("ASSIGN").Emit("POP");
    ReturnArgPlus(f, 1000);
  }
  {
    auto& f = p.Function("eraser", kTypeInt).Arg("a", kTypeInt);
    Log(f, 5);
    // Changes d while the call loop is walking it, so the loop's position has to stay right when
    // the entry after the current one disappears.
    Target(f, "DG_ERASE", "d", "-1", "f2");
    ReturnArgPlus(f, 500);
  }
  {
    auto& f = p.Function("killer", kTypeInt).Arg("a", kTypeInt);
    Log(f, 6);
    // Frees the object while a method on it may still be waiting in the list being called.
    FreeObject(f, "obj1");
    ReturnArgPlus(f, 600);
  }
  {
    auto& f = p.Function("recycler", kTypeInt).Arg("a", kTypeInt);
    Log(f, 7);
    // The order is essential: the old page must be gone before the new struct is made, otherwise
    // its number would not be free to take.
    FreeObject(f, "obj1");
    NewObject(f, "obj2", 9);
    f.PushGlobal("same");
    Page(f, "obj1");
    Page(f, "obj2");
    f.Emit("EQ").Emit("ASSIGN").Emit("POP");
    ReturnArgPlus(f, 700);
  }
  {
    auto& f = p.Function("adder", kTypeInt).Arg("a", kTypeInt);
    Log(f, 8);
    Target(f, "DG_ADD", "d", "-1", "f2");
    ReturnArgPlus(f, 800);
  }
  // Same name shape as the targets, other signatures: for DG_STR_TO_METHOD.
  p.Function("takes_string", kTypeInt).Arg("a", kTypeString).Emit("PUSH", 0).Emit("RETURN");
  p.Function("returns_float", kTypeFloat).Arg("a", kTypeInt).Emit("PUSH", 0).Emit("RETURN");

  auto& f = p.Function("main", kTypeVoid);
  body(f);
  // Emitted after the caller's body, so reaching it shows that the body ran to its end.
  f.PushGlobal("after").Emit("PUSH", 1).Emit("ASSIGN").Emit("POP");
  f.Emit("RETURN");
  return p;
}

// The setup fills d, then the test calls d once; log and result are the globals expected after
// that call.
struct CallCase {
  const char* label;
  Body setup;
  int log;
  int result;
};

TEST(DelegateInstructions, CallEveryTargetInOrderAndYieldTheLastValue) {
  // Every target adds its own amount to this, so f2 as the last target gives 205 and the method
  // S@m gives 1005.
  const int arg = 5;
  const std::vector<CallCase> cases = {
      {"an empty delegate calls nothing and yields 0", [](FunctionBuilder&) {}, 0, 0},
      {"functions in list order, the last value wins",
       [](FunctionBuilder& f) {
         Target(f, "DG_SET", "d", "-1", "f1");
         Target(f, "DG_ADD", "d", "-1", "f2");
       },
       12, arg + 200},
      {"adding a target again moves it to the end",
       [](FunctionBuilder& f) {
         Target(f, "DG_ADD", "d", "-1", "f1");
         Target(f, "DG_ADD", "d", "-1", "f2");
         // The list f1, f2 becomes f2, f1 rather than f1, f2, f1, so the log is 21 and not 121.
         Target(f, "DG_ADD", "d", "-1", "f1");
       },
       21, arg + 100},
      {"a method runs on its object",
       [](FunctionBuilder& f) {
         NewObject(f, "obj1", 4);
         Target(f, "DG_SET", "d", "-1", "f3");
         Target(f, "DG_ADD", "d", "obj1", "S@m");
       },
       34, arg + 1000},
      {"DG_SET with function 0 leaves the delegate empty",
       [](FunctionBuilder& f) {
         Target(f, "DG_ADD", "d", "-1", "f1");
         Page(f, "d");
         // f1 was in the list before, so an empty result also shows that DG_SET discards the old
         // targets.
         f.Emit("PUSH", -1).Emit("PUSH", 0).Emit("DG_SET");
       },
       0, 0},
      {"DG_ERASE removes one target; erasing a missing one changes nothing",
       [](FunctionBuilder& f) {
         Target(f, "DG_SET", "d", "-1", "f1");
         Target(f, "DG_ADD", "d", "-1", "f2");
         Target(f, "DG_ADD", "d", "-1", "f3");
         Target(f, "DG_ERASE", "d", "-1", "f2");
         Target(f, "DG_ERASE", "d", "-1", "f2");
       },
       13, arg + 300},
      {"DG_CLEAR empties the list",
       [](FunctionBuilder& f) {
         Target(f, "DG_ADD", "d", "-1", "f1");
         Page(f, "d");
         f.Emit("DG_CLEAR");
       },
       0, 0},
      {"a freed object's method is purged before the call",
       [](FunctionBuilder& f) {
         NewObject(f, "obj1", 4);
         Target(f, "DG_ADD", "d", "obj1", "S@m");
         Target(f, "DG_ADD", "d", "-1", "f1");
         FreeObject(f, "obj1");
       },
       1, arg + 100},
      {"a target erased by an earlier target is not called",
       [](FunctionBuilder& f) {
         Target(f, "DG_SET", "d", "-1", "eraser");
         Target(f, "DG_ADD", "d", "-1", "f2");
         // Erasing f2 leaves eraser, f3. The loop must go on with f3, giving 53: calling f2 would
         // give 523, and skipping one too many would give 5.
         Target(f, "DG_ADD", "d", "-1", "f3");
       },
       53, arg + 300},
      {"a target added by a target is called in the same loop",
       [](FunctionBuilder& f) { Target(f, "DG_SET", "d", "-1", "adder"); }, 82, arg + 200},
      {"a method whose object an earlier target freed is skipped",
       [](FunctionBuilder& f) {
         NewObject(f, "obj1", 4);
         Target(f, "DG_SET", "d", "-1", "killer");
         Target(f, "DG_ADD", "d", "obj1", "S@m");
         // Placed after the dead entry to show that the loop goes on past it: 62, with nothing
         // logged in between.
         Target(f, "DG_ADD", "d", "-1", "f2");
       },
       62, arg + 200},
      {"a method whose object was freed and its number re-used is skipped",
       [](FunctionBuilder& f) {
         NewObject(f, "obj1", 4);
         Target(f, "DG_SET", "d", "-1", "recycler");
         Target(f, "DG_ADD", "d", "obj1", "S@m");
         // If entries were matched by page number alone, S@m would run on the new struct with x =
         // 9 and the log would read 792 instead of 72.
         Target(f, "DG_ADD", "d", "-1", "f2");
       },
       72, arg + 200},
      {"DG_PLUSA appends the other list, moving shared targets to the end",
       [](FunctionBuilder& f) {
         Target(f, "DG_ADD", "d", "-1", "f2");
         Target(f, "DG_ADD", "d", "-1", "f1");
         Target(f, "DG_ADD", "d2", "-1", "f2");
         // Appending f2 moves it behind f1, then f3 is new, so d goes from f2, f1 to f1, f2, f3.
         Target(f, "DG_ADD", "d2", "-1", "f3");
         Page(f, "d");
         Page(f, "d2");
         f.Emit("DG_PLUSA").Emit("POP");
       },
       123, arg + 300},
      {"DG_MINUSA removes the other list's targets",
       [](FunctionBuilder& f) {
         Target(f, "DG_ADD", "d", "-1", "f1");
         Target(f, "DG_ADD", "d", "-1", "f2");
         Target(f, "DG_ADD", "d", "-1", "f3");
         Target(f, "DG_ADD", "d2", "-1", "f2");
         Page(f, "d");
         Page(f, "d2");
         f.Emit("DG_MINUSA").Emit("POP");
       },
       13, arg + 300},
      {"DG_ASSIGN copies the list; later changes to the source stay apart",
       [](FunctionBuilder& f) {
         Target(f, "DG_ADD", "d", "-1", "f2");
         Target(f, "DG_ADD", "d2", "-1", "f3");
         Target(f, "DG_ADD", "d2", "-1", "f1");
         Page(f, "d");
         Page(f, "d2");
         f.Emit("DG_ASSIGN").Emit("POP");
         // Made after the copy. If d shared the list of d2, the log would be 312 instead of 31.
         Target(f, "DG_ADD", "d2", "-1", "f2");
       },
       31, arg + 100},
      {"DG_COPY makes an independent page",
       [](FunctionBuilder& f) {
         Target(f, "DG_ADD", "d2", "-1", "f1");
         // d = copy of d2 with f2 added; then d2 changes alone.
         Page(f, "d");
         Page(f, "d2");
         // DUP keeps the new page's number, because DG_ADD uses up one copy and DG_ASSIGN needs
         // the other as its source.
         f.Emit("DG_COPY").Emit("DUP").Emit("PUSH", -1).Emit("PUSH", FunctionNumber("f2"));
         // DG_ASSIGN leaves its source as the value, here a temporary page that no variable owns.
         // DG_POP frees that page; where the source is a global's own page, the other cases drop
         // just the number with POP.
         f.Emit("DG_ADD").Emit("DG_ASSIGN").Emit("DG_POP");
         Target(f, "DG_ADD", "d2", "-1", "f3");
       },
       12, arg + 200},
      {"DG_NEW_FROM_METHOD makes a delegate of one method",
       [](FunctionBuilder& f) {
         NewObject(f, "obj1", 7);
         Page(f, "d");
         Page(f, "obj1");
         // Takes the object and the function number and leaves a new delegate page, which is
         // copied into d and then freed like the one in the DG_COPY case.
         f.Emit("PUSH", FunctionNumber("S@m")).Emit("DG_NEW_FROM_METHOD");
         f.Emit("DG_ASSIGN").Emit("DG_POP");
       },
       7, arg + 1000},
      {"DG_NEW makes an empty delegate",
       [](FunctionBuilder& f) {
         Target(f, "DG_ADD", "d", "-1", "f1");
         Page(f, "d");
         f.Emit("DG_NEW").Emit("DG_ASSIGN").Emit("DG_POP");
       },
       0, 0},
      {"a function bound by name is called",
       [](FunctionBuilder& f) {
         Page(f, "d");
         // DG_STR_TO_METHOD turns the name and the delegate type into a function number, which
         // lands just where DG_SET expects its third word.
         f.Emit("PUSH", -1).Emit("S_PUSH", "f3").Emit("PUSH", DelegateTypeNumber("T"));
         f.Emit("DG_STR_TO_METHOD").Emit("DG_SET");
       },
       3, arg + 300},
  };
  for (const CallCase& c : cases) {
    SCOPED_TRACE(c.label);
    OpsRun run(DelegateProgram([&](FunctionBuilder& f) {
      c.setup(f);
      CallInto(f, "result", "d", arg);
    }));
    ASSERT_TRUE(run.Loaded());
    // The message is evaluated only if the check fails, that is when there is an error to show, so
    // index 0 is not read on an empty list.
    EXPECT_TRUE(run.Errors().empty()) << run.Errors()[0];
    EXPECT_EQ(run.Int("log"), c.log);
    EXPECT_EQ(run.Int("result"), c.result);
    EXPECT_EQ(run.Int("after"), 1);
    // Only the string global's own page is alive: no argument or result string was left over.
    EXPECT_EQ(run.LiveStringPages(), 1);
  }
}

TEST(DelegateInstructions, ARecycledObjectNumberIsWhatTheSerialCheckCatches) {
  // The recycler case above only shows the serial check when the new struct really took the
  // freed number; this pins that down.
  OpsRun run(DelegateProgram([](FunctionBuilder& f) {
    NewObject(f, "obj1", 4);
    Target(f, "DG_SET", "d", "-1", "recycler");
    Target(f, "DG_ADD", "d", "obj1", "S@m");
    // After this call the list should hold recycler alone, since the method's object died during
    // the loop.
    CallInto(f, "result", "d", 0);
    // The entry of the dead object is gone; a method on the new object is a new entry.
    f.PushGlobal("n");
    Page(f, "d");
    f.Emit("DG_NUMOF").Emit("ASSIGN").Emit("POP");
  }));
  EXPECT_TRUE(run.Errors().empty());
  // If this fails, page numbers are no longer handed out again at once, and the recycler case
  // stops testing the serial check even though it may still pass.
  EXPECT_EQ(run.Int("same"), 1);
  EXPECT_EQ(run.Int("log"), 7);
  EXPECT_EQ(run.Int("n"), 1);
}

struct CountCase {
  const char* label;
  Body body;  // leaves an int
  int expected;
};

// Covers the instructions that answer with a number instead of calling: count, lookup and binding
// by name.
TEST(DelegateInstructions, CountTestAndBindTargets) {
  const std::vector<CountCase> cases = {
      {"DG_NUMOF counts targets once each",
       [](FunctionBuilder& f) {
         Target(f, "DG_ADD", "d", "-1", "f1");
         Target(f, "DG_ADD", "d", "-1", "f2");
         // Adding f1 a second time moves the entry it already has, so the count stays at 2.
         Target(f, "DG_ADD", "d", "-1", "f1");
         Page(f, "d");
         f.Emit("DG_NUMOF");
       },
       2},
      {"DG_NUMOF does not count a freed object's method",
       [](FunctionBuilder& f) {
         NewObject(f, "obj1", 1);
         Target(f, "DG_ADD", "d", "-1", "f1");
         Target(f, "DG_ADD", "d", "obj1", "S@m");
         FreeObject(f, "obj1");
         Page(f, "d");
         f.Emit("DG_NUMOF");
       },
       1},
      {"DG_EXIST finds a plain function",
       [](FunctionBuilder& f) {
         Target(f, "DG_ADD", "d", "-1", "f1");
         Target(f, "DG_EXIST", "d", "-1", "f1");
       },
       1},
      {"DG_EXIST does not find another function",
       [](FunctionBuilder& f) {
         Target(f, "DG_ADD", "d", "-1", "f1");
         Target(f, "DG_EXIST", "d", "-1", "f2");
       },
       0},
      {"DG_EXIST finds a method by object number",
       [](FunctionBuilder& f) {
         NewObject(f, "obj1", 1);
         Target(f, "DG_ADD", "d", "obj1", "S@m");
         Target(f, "DG_EXIST", "d", "obj1", "S@m");
       },
       1},
      {"DG_EXIST purges a freed object's method first",
       [](FunctionBuilder& f) {
         NewObject(f, "obj1", 1);
         Target(f, "DG_ADD", "d", "obj1", "S@m");
         // The number is kept in obj2: the page is gone, the entry names it.
         f.PushGlobal("obj2");
         Page(f, "obj1");
         f.Emit("ASSIGN").Emit("POP");
         FreeObject(f, "obj1");
         Target(f, "DG_EXIST", "d", "obj2", "S@m");
       },
       0},
      {"DG_ASSIGN leaves its source as the value",
       [](FunctionBuilder& f) {
         Target(f, "DG_ADD", "d2", "-1", "f1");
         Target(f, "DG_ADD", "d2", "-1", "f2");
         Page(f, "d");
         Page(f, "d2");
         // Counting the value that DG_ASSIGN leaves shows that it is a usable delegate page with
         // both targets of d2.
         f.Emit("DG_ASSIGN").Emit("DG_NUMOF");
       },
       2},
      {"DG_STR_TO_METHOD with a matching signature gives the function number",
       [](FunctionBuilder& f) {
         f.Emit("S_PUSH", "f2").Emit("PUSH", DelegateTypeNumber("T")).Emit("DG_STR_TO_METHOD");
         // The number itself depends on the program, so it is compared on the stack and the case
         // expects the 1 that EQ gives.
         f.Emit("PUSH", FunctionNumber("f2")).Emit("EQ");
       },
       1},
      {"DG_STR_TO_METHOD with another argument list gives 0",
       [](FunctionBuilder& f) {
         f.Emit("S_PUSH", "takes_string").Emit("PUSH", DelegateTypeNumber("T"));
         f.Emit("DG_STR_TO_METHOD");
       },
       0},
      {"DG_STR_TO_METHOD with another return type gives 0",
       [](FunctionBuilder& f) {
         f.Emit("S_PUSH", "returns_float").Emit("PUSH", DelegateTypeNumber("T"));
         f.Emit("DG_STR_TO_METHOD");
       },
       0},
      {"DG_STR_TO_METHOD against the string delegate type gives 0",
       [](FunctionBuilder& f) {
         // f2 is int(int) while TS is string(string), so the same name that binds to T must be
         // refused here.
         f.Emit("S_PUSH", "f2").Emit("PUSH", DelegateTypeNumber("TS")).Emit("DG_STR_TO_METHOD");
       },
       0},
      {"DG_STR_TO_METHOD with an unknown name gives 0",
       [](FunctionBuilder& f) {
         // The capital letter is the point: the function is called f2, and names are matched with
         // their case.
         f.Emit("S_PUSH", "F2").Emit("PUSH", DelegateTypeNumber("T")).Emit("DG_STR_TO_METHOD");
       },
       0},
      {"DG_STR_TO_METHOD with a delegate type number past the table gives 0",
       [](FunctionBuilder& f) { f.Emit("S_PUSH", "f2").Emit("PUSH", 77).Emit("DG_STR_TO_METHOD"); },
       0},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.label);
    OpsRun run(DelegateProgram([&](FunctionBuilder& f) {
      // The address for the final ASSIGN goes under the body's work, so each body must leave
      // exactly one word on top of it.
      f.PushGlobal("n");
      c.body(f);
      f.Emit("ASSIGN").Emit("POP");
    }));
    ASSERT_TRUE(run.Loaded());
    EXPECT_TRUE(run.Errors().empty()) << run.Errors()[0];
    EXPECT_EQ(run.Int("n"), c.expected);
    EXPECT_EQ(run.Int("after"), 1);
    EXPECT_EQ(run.LiveStringPages(), 1);
  }
}

// A delegate of type string(string): every target gets its own copy of the argument.
Program StringDelegateProgram(int targets) {
  // The parameter says how many targets d gets: none, first alone, or first followed by second.
  Program p;
  FunctionZero(p);
  p.DelegateType("TS", kTypeString).Arg("s", kTypeString);
  p.Global("d", kTypeDelegate);
  p.Global("seen1", kTypeString);
  p.Global("seen2", kTypeString);
  p.Global("result", kTypeString);
  p.Global("after", kTypeInt);
  {
    // Changes its own copy, then records it.
    auto& f = p.Function("first", kTypeString).Arg("s", kTypeString);
    // Changes the argument before second is called. With a shared string, second would record
    // "changed" instead of "original". The value left by S_ASSIGN is the temporary literal here,
    // so S_POP releases it; in the next line it is the local's own string and POP just drops the
    // number.
    f.PushLocal("s").Emit("REF").Emit("S_PUSH", "changed").Emit("S_ASSIGN").Emit("S_POP");
    f.PushGlobal("seen1").Emit("REF").PushLocal("s").Emit("REF").Emit("S_ASSIGN").Emit("POP");
    f.Emit("S_PUSH", "from first").Emit("RETURN");
  }
  {
    auto& f = p.Function("second", kTypeString).Arg("s", kTypeString);
    f.PushGlobal("seen2").Emit("REF").PushLocal("s").Emit("REF").Emit("S_ASSIGN").Emit("POP");
    f.Emit("S_PUSH", "from second").Emit("RETURN");
  }
  auto& f = p.Function("main", kTypeVoid);
  if (targets >= 1) {
    f.PushGlobal("d").Emit("REF").Emit("PUSH", -1).Emit("PUSH", FunctionNumber("first"));
    f.Emit("DG_ADD");
  }
  if (targets >= 2) {
    f.PushGlobal("d").Emit("REF").Emit("PUSH", -1).Emit("PUSH", FunctionNumber("second"));
    f.Emit("DG_ADD");
  }
  // A string variable is assigned through its page number, so REF is applied to the destination
  // too, unlike an int, whose address stays on the stack.
  f.PushGlobal("result").Emit("REF");
  // This argument string is a temporary belonging to the call, which has to release it once the
  // last target has run, or at once if there is none.
  f.Emit("S_PUSH", "original").PushGlobal("d").Emit("REF");
  f.Emit("DG_CALLBEGIN", DelegateTypeNumber("TS"))
      .Label("loop")
      .Emit("DG_CALL", DelegateTypeNumber("TS"), LabelOffset("done"))
      .Emit("JUMP", LabelOffset("loop"))
      .Label("done")
      .Emit("S_ASSIGN")
      .Emit("S_POP");
  f.PushGlobal("after").Emit("PUSH", 1).Emit("ASSIGN").Emit("POP");
  f.Emit("RETURN");
  return p;
}

TEST(DelegateInstructions, StringArgumentsAreCopiedPerTargetAndReleased) {
  struct Case {
    int targets;
    std::string seen1, seen2, result;
  };
  const std::vector<Case> cases = {
      {0, "", "", ""},  // an empty string delegate yields the empty dummy string
      {1, "changed", "", "from first"},
      {2, "changed", "original", "from second"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.targets);
    // Each number of targets gets a fresh program, so the live page count below belongs to one
    // call only.
    OpsRun run(StringDelegateProgram(c.targets));
    ASSERT_TRUE(run.Loaded());
    EXPECT_TRUE(run.Errors().empty()) << run.Errors()[0];
    EXPECT_EQ(run.Text("seen1"), c.seen1);
    EXPECT_EQ(run.Text("seen2"), c.seen2);
    EXPECT_EQ(run.Text("result"), c.result);
    EXPECT_EQ(run.Int("after"), 1);
    // The three string globals only: argument, copies, dummy and dropped results all released.
    EXPECT_EQ(run.LiveStringPages(), 3);
  }
}

TEST(DelegateInstructions, AReferenceArgumentIsSharedByAllTargets) {
  // void(ref int): a reference takes two argument words; every target gets the same pair, so
  // each sees what the one before wrote.
  Program p;
  FunctionZero(p);
  p.DelegateType("TR", kTypeVoid).Arg("v", kTypeRefInt);
  // A starting value other than 0 makes the first target's read visible: bump1 turns 4 into 41,
  // then bump2 turns 41 into 412.
  p.Global("g", kTypeInt).Init(4);
  p.Global("d", kTypeDelegate);
  p.Global("after", kTypeInt);
  for (int digit = 1; digit <= 2; ++digit) {
    auto& f = p.Function("bump" + std::to_string(digit), kTypeVoid).Arg("v", kTypeRefInt);
    // REFREF fetches the address pair held in v. DUP2 doubles it, so one pair can be read through
    // with REF while the other stays below for ASSIGN.
    f.PushLocal("v").Emit("REFREF").Emit("DUP2").Emit("REF").Emit("PUSH", 10).Emit("MUL");
    f.Emit("PUSH", digit).Emit("PLUS").Emit("ASSIGN").Emit("POP").Emit("RETURN");
  }
  auto& f = p.Function("main", kTypeVoid);
  for (const char* target : {"bump1", "bump2"}) {
    f.PushGlobal("d").Emit("REF").Emit("PUSH", -1).Emit("PUSH", FunctionNumber(target));
    f.Emit("DG_ADD");
  }
  // No REF after g: the address itself is the argument. No result address is pushed either, since
  // a void call has no value to store.
  f.PushGlobal("g").PushGlobal("d").Emit("REF");
  f.Emit("DG_CALLBEGIN", DelegateTypeNumber("TR"))
      .Label("loop")
      .Emit("DG_CALL", DelegateTypeNumber("TR"), LabelOffset("done"))
      .Emit("JUMP", LabelOffset("loop"))
      .Label("done");
  // A void call leaves nothing: the next word must be the one pushed here.
  f.PushGlobal("after").Emit("PUSH", 1).Emit("ASSIGN").Emit("POP");
  f.Emit("RETURN");
  OpsRun run(std::move(p));
  ASSERT_TRUE(run.Loaded());
  EXPECT_TRUE(run.Errors().empty()) << run.Errors()[0];
  EXPECT_EQ(run.Int("g"), 412);
  EXPECT_EQ(run.Int("after"), 1);
}

TEST(DelegateInstructions, ACorruptIndexEndsTheLoopInsteadOfReadingOutsideTheList) {
  // The loop state is plain stack words: an index that is no list position (here -5) must not
  // be used to read an entry.
  OpsRun run(DelegateProgram([](FunctionBuilder& f) {
    Target(f, "DG_ADD", "d", "-1", "f1");
    // The same layout that CallInto prepares: the address of result, then the argument, then the
    // delegate page.
    f.PushGlobal("result").Emit("PUSH", 5);
    Page(f, "d");
    // The words DG_CALLBEGIN would have made, written by hand: the position in the list, then the
    // last return value so far.
    f.Emit("PUSH", -5).Emit("PUSH", 42);
    f.Emit("DG_CALL", DelegateTypeNumber("T"), LabelOffset("done")).Label("done");
    f.Emit("ASSIGN").Emit("POP");
  }));
  EXPECT_TRUE(run.Errors().empty());
  EXPECT_EQ(run.Int("log"), 0);
  // The loop ends as if the list were exhausted, so the return value already on the stack becomes
  // the value of the call, and f1 is not run.
  EXPECT_EQ(run.Int("result"), 42);
  EXPECT_EQ(run.Int("after"), 1);
}

struct ErrorCase {
  const char* label;
  Body body;
  std::string expected;  // UTF-8; "{s}" stands for the string global's page, "*" at the end: prefix
};

TEST(DelegateInstructions, ReportErrorsAndStop) {
  const std::vector<ErrorCase> cases = {
      {"DG_SET on -1",
       [](FunctionBuilder& f) {
         // The first -1 is the delegate page, which is the faulty one; the second is the usual
         // object word of a plain function.
         f.Emit("PUSH", -1).Emit("PUSH", -1).Emit("PUSH", FunctionNumber("f1")).Emit("DG_SET");
       },
       "【 DG_SET 】命令\nページ取得エラー\nページ番号 = -1"},
      {"DG_ADD on a string page", [](FunctionBuilder& f) { Target(f, "DG_ADD", "s", "-1", "f1"); },
       "【 DG_ADD 】命令\nページ取得エラー\nページ番号 = {s}"},
      {"DG_SET with an object that is no struct",
       [](FunctionBuilder& f) { Target(f, "DG_SET", "d", "s", "S@m"); },
       "【 DG_SET 】命令\n構造体ページ取得エラー\nページ番号 = {s}"},
      {"DG_NEW_FROM_METHOD with a freed object",
       [](FunctionBuilder& f) {
         // A number far beyond the few pages this program creates, so no page can have it.
         f.Emit("PUSH", 9999).Emit("PUSH", FunctionNumber("S@m")).Emit("DG_NEW_FROM_METHOD");
       },
       "【 DG_NEW_FROM_METHOD 】命令\n構造体ページ取得エラー\nページ番号 = 9999"},
      {"DG_NUMOF on a string page",
       [](FunctionBuilder& f) {
         Page(f, "s");
         f.Emit("DG_NUMOF");
       },
       "【 DG_NUMOF 】命令\nページ取得エラー\nページ番号 = {s}"},
      {"DG_EXIST on a free number",
       [](FunctionBuilder& f) {
         f.Emit("PUSH", 9999).Emit("PUSH", -1).Emit("PUSH", 1).Emit("DG_EXIST");
       },
       "【 DG_EXIST 】命令\nページ取得エラー\nページ番号 = 9999"},
      {"DG_ERASE on -1",
       [](FunctionBuilder& f) {
         f.Emit("PUSH", -1).Emit("PUSH", -1).Emit("PUSH", 1).Emit("DG_ERASE");
       },
       "【 DG_ERASE 】命令\nページ取得エラー\nページ番号 = -1"},
      {"DG_CLEAR on -1", [](FunctionBuilder& f) { f.Emit("PUSH", -1).Emit("DG_CLEAR"); },
       "【 DG_CLEAR 】命令\nページ取得エラー\nページ番号 = -1"},
      {"DG_COPY of a string page",
       [](FunctionBuilder& f) {
         Page(f, "s");
         f.Emit("DG_COPY");
       },
       "【 DG_COPY 】命令\nページ取得エラー\nページ番号 = {s}"},
      {"DG_ASSIGN checks its source first",
       [](FunctionBuilder& f) { f.Emit("PUSH", -7).Emit("PUSH", -3).Emit("DG_ASSIGN"); },
       "【 DG_ASSIGN 】命令\nページ取得エラー\nページ番号 = -3"},
      {"DG_PLUSA with a bad destination",
       [](FunctionBuilder& f) {
         // The source on top is a good delegate, so the error has to name the destination below
         // it.
         f.Emit("PUSH", -7);
         Page(f, "d");
         f.Emit("DG_PLUSA");
       },
       "【 DG_PLUSA 】命令\nページ取得エラー\nページ番号 = -7"},
      {"DG_MINUSA with a string source",
       [](FunctionBuilder& f) {
         Page(f, "d");
         Page(f, "s");
         f.Emit("DG_MINUSA");
       },
       "【 DG_MINUSA 】命令\nページ取得エラー\nページ番号 = {s}"},
      {"DG_POP of -1", [](FunctionBuilder& f) { f.Emit("PUSH", -1).Emit("DG_POP"); },
       "【 DG_POP 】命令\ndelegateページの削除に失敗しました\nページ番号 = -1"},
      {"DG_POP of a string page",
       [](FunctionBuilder& f) {
         Page(f, "s");
         f.Emit("DG_POP");
       },
       "【 DG_POP 】命令\ndelegateページの削除に失敗しました\nページ番号 = {s}"},
      {"DG_STR_TO_METHOD with a name that is no string",
       [](FunctionBuilder& f) {
         f.Emit("PUSH", 9999).Emit("PUSH", DelegateTypeNumber("T")).Emit("DG_STR_TO_METHOD");
       },
       "【 DG_STR_TO_METHOD 】命令\n関数ページの取得に失敗9999"},
      {"DG_CALLBEGIN with a delegate type past the table",
       [](FunctionBuilder& f) {
         f.Emit("PUSH", 1);
         Page(f, "d");
         // RawWord puts the number into the code as it is, because there is no type name that
         // would give 99.
         f.Emit("DG_CALLBEGIN", RawWord(99));
       },
       "【 DG_CALLBEGIN 】命令\ndelegate型情報取得エラー\ndelegate型番号 = 99"},
      {"DG_CALLBEGIN on a string page",
       [](FunctionBuilder& f) {
         f.Emit("PUSH", 1);
         Page(f, "s");
         f.Emit("DG_CALLBEGIN", DelegateTypeNumber("T"));
       },
       "【 DG_CALLBEGIN 】命令\nページ取得エラー\nページ番号 = {s}"},
      {"DG_CALLBEGIN of a type returning a struct",
       [](FunctionBuilder& f) {
         // TStruct has no arguments, so the delegate page is the one word needed. The call fails
         // on the dummy return value, before any target matters.
         Page(f, "d");
         f.Emit("DG_CALLBEGIN", DelegateTypeNumber("TStruct"));
       },
       "【 DG_CALLBEGIN 】命令\nダミーの戻り値のプッシュに失敗しました"},
      {"DG_CALLBEGIN with too few words on the stack",
       [](FunctionBuilder& f) { f.Emit("DG_CALLBEGIN", DelegateTypeNumber("T")); },
       "【 DG_CALLBEGIN 】命令\nスタックの値が足りません (必要数 = 2, 現在数 = 0)"},
      {"DG_CALL of a type returning a struct",
       [](FunctionBuilder& f) {
         Page(f, "d");
         // The loop's position and return value are pushed by hand, since DG_CALLBEGIN would
         // already have refused this type.
         f.Emit("PUSH", 0).Emit("PUSH", 0);
         f.Emit("DG_CALL", DelegateTypeNumber("TStruct"), LabelOffset("end")).Label("end");
       },
       "【 DG_CALL 】命令\n戻り値のポップに失敗しました"},
      {"DG_CALL with a delegate type past the table",
       [](FunctionBuilder& f) { f.Emit("DG_CALL", RawWord(99), LabelOffset("end")).Label("end"); },
       "【 DG_CALL 】命令\ndelegate型情報取得エラー\ndelegate型番号 = 99"},
      {"DG_CALL on a struct page",
       [](FunctionBuilder& f) {
         NewObject(f, "obj1", 1);
         f.Emit("PUSH", 1);
         Page(f, "obj1");
         // These two zeros stand above the struct's page number, which puts that number where
         // DG_CALL looks for the delegate.
         f.Emit("PUSH", 0).Emit("PUSH", 0);
         f.Emit("DG_CALL", DelegateTypeNumber("T"), LabelOffset("end")).Label("end");
       },
       "【 DG_CALL 】命令\nページ取得エラー\nページ番号 = *"},
      {"DG_CALL of a target without a function record",
       [](FunctionBuilder& f) {
         Page(f, "d");
         // DG_SET takes the number without looking for a function record, so the mistake shows up
         // only when the target is called.
         f.Emit("PUSH", -1).Emit("PUSH", 9999).Emit("DG_SET");
         CallInto(f, "result", "d", 1);
       },
       "【 DG_CALL 】命令\n関数情報の取得に失敗しました\n関数番号 = 9999"},
      {"DG_CALL copying an array argument",
       [](FunctionBuilder& f) {
         // With a target in the list, the array argument has to be copied for it, and that is the
         // step that fails. The next case leaves d empty, so the argument is dropped without a
         // copy and the other message appears.
         Target(f, "DG_ADD", "d", "-1", "f1");
         Page(f, "arr");
         Page(f, "d");
         f.Emit("DG_CALLBEGIN", DelegateTypeNumber("TArray"))
             .Emit("DG_CALL", DelegateTypeNumber("TArray"), LabelOffset("end"))
             .Label("end");
       },
       "【 DG_CALL 】命令\n引数のコピーに失敗しました"},
      {"DG_CALL dropping an array argument",
       [](FunctionBuilder& f) {
         Page(f, "arr");
         Page(f, "d");
         f.Emit("DG_CALLBEGIN", DelegateTypeNumber("TArray"))
             .Emit("DG_CALL", DelegateTypeNumber("TArray"), LabelOffset("end"))
             .Label("end");
       },
       "【 DG_CALL 】命令\n引数の削除に失敗しました"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.label);
    Program p = DelegateProgram(c.body);
    // Added after the bodies have already used these names: DelegateTypeNumber gets just a name,
    // so it is resolved later, when the program is assembled. Coming last also leaves the numbers
    // of T and TS unchanged.
    p.DelegateType("TStruct", kTypeStruct, "S");
    p.DelegateType("TArray", kTypeInt).Arg("values", kTypeArrayInt, 1);
    OpsRun run(std::move(p));
    ASSERT_TRUE(run.Loaded());
    std::string expected = c.expected;
    // The page number of s is known only once the program is loaded, so it is filled into the
    // expected text here.
    vmops::ReplaceAll(expected, "{s}", std::to_string(run.Word("s")));
    // An ASSERT because the lines below read the first error. Exactly one is expected, as the
    // script must stop at its first.
    ASSERT_EQ(run.Errors().size(), 1u);
    if (!expected.empty() && expected.back() == '*') {
      expected.pop_back();
      // Searching backwards from position 0 can match at the start alone, so this is a test for
      // the prefix.
      EXPECT_EQ(run.Errors()[0].rfind(expected, 0), 0u) << run.Errors()[0];
    } else {
      EXPECT_EQ(run.Errors()[0], expected);
    }
    EXPECT_EQ(run.Int("after"), 0) << "the script went on after the error";
  }
}

}  // namespace
