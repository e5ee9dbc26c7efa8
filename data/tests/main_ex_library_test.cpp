// The MainEXFile library: every function number against an ID without a reader and against a
// missing name, null outputs, unknown numbers, and an assembled script that reads the main EX
// file (ID 0) and a second data set through all 42 functions into its globals.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data/ex_id_table.h"
#include "data/ex_loader.h"
#include "data/main_ex_file.h"
#include "data/main_ex_library.h"
#include "foundation/common.h"
#include "foundation/engine_text.h"
#include "tests/support/ex_writer.h"
#include "vm/hll.h"
#include "vm/tests/saved_builtin_registration.h"
#include "tests/support/vm_harness.h"

namespace mainex {
namespace {

using brelvm::kTypeBool;
using brelvm::kTypeFloat;
using brelvm::kTypeInt;
using brelvm::kTypeRefArrayString;
using brelvm::kTypeRefFloat;
using brelvm::kTypeRefInt;
using brelvm::kTypeRefString;
using brelvm::kTypeString;
using testsupport::ExColumn;
using testsupport::ExValue;

// A plain text object as the VM hands one to a library.
using Text = common::CStringWrapper;

// The library's table. Parameters: s string, i int, I ref int, F ref float, S ref string,
// A ref array of strings, d the data set's ID.
struct FunctionSpec {
  // Spec() looks a row up by this text, and Program() declares the library function under it, so
  // it has to match the name used in a ScriptCall exactly.
  const char* name;
  int32_t resultType;
  // One letter per parameter in call order, so the length of the string is the argument count. An
  // empty string means no parameters, as for Reload.
  const char* params;
};
// A row's index is the function number given to MainEXFile_Dispatch, so the order is part of the
// test: GetInt is 16, and the two FindTableRow functions are 25 and 26. Inserting or sorting rows
// would shift the numbers that the tests below write as literals.
const FunctionSpec kFunctions[] = {
    {"Reload", kTypeBool, ""},
    {"AddTextFile", kTypeBool, "s"},
    {"GetTableRowCount", kTypeInt, "sd"},
    {"GetElementCount", kTypeInt, "sd"},
    {"GetType", kTypeInt, "sd"},
    {"GetArrayElementType", kTypeInt, "sid"},
    {"GetTableCellType", kTypeInt, "siid"},
    {"GetTableCellTypeByIntKey", kTypeInt, "sisd"},
    {"GetTableCellTypeByStringKey", kTypeInt, "sssd"},
    {"GetTableCellTypeByRow", kTypeInt, "sisd"},
    {"Exists", kTypeBool, "sd"},
    {"ArrayElementExists", kTypeBool, "sid"},
    {"TableCellExists", kTypeBool, "siid"},
    {"TableCellExistsByIntKey", kTypeBool, "sisd"},
    {"TableCellExistsByStringKey", kTypeBool, "sssd"},
    {"TableCellExistsByRow", kTypeBool, "sisd"},
    {"GetInt", kTypeBool, "sId"},
    {"GetFloat", kTypeBool, "sFd"},
    {"GetString", kTypeBool, "sSd"},
    {"GetArrayInt", kTypeBool, "siId"},
    {"GetArrayFloat", kTypeBool, "siFd"},
    {"GetArrayString", kTypeBool, "siSd"},
    {"GetTableInt", kTypeBool, "siiId"},
    {"GetTableFloat", kTypeBool, "siiFd"},
    {"GetTableString", kTypeBool, "siiSd"},
    {"FindTableRowByIntKey", kTypeInt, "sid"},
    {"FindTableRowByStringKey", kTypeInt, "ssd"},
    {"GetTableIntByIntKey", kTypeBool, "sisId"},
    {"GetTableFloatByIntKey", kTypeBool, "sisFd"},
    {"GetTableStringByIntKey", kTypeBool, "sisSd"},
    {"GetTableIntByStringKey", kTypeBool, "sssId"},
    {"GetTableFloatByStringKey", kTypeBool, "sssFd"},
    {"GetTableStringByStringKey", kTypeBool, "sssSd"},
    {"GetTableIntByRow", kTypeBool, "sisId"},
    {"GetTableFloatByRow", kTypeBool, "sisFd"},
    {"GetTableStringByRow", kTypeBool, "sisSd"},
    {"GetTreeGroupCount", kTypeInt, "sd"},
    {"GetTreeEntryCount", kTypeInt, "sd"},
    {"GetTreeGroupName", kTypeBool, "siSd"},
    {"GetTreeEntryName", kTypeBool, "siSd"},
    {"GetTreeGroupNames", kTypeBool, "sAd"},
    {"GetTreeEntryNames", kTypeBool, "sAd"},
};
// Follows the table by itself and comes to 42. The unknown-number test names 42 literally as the
// first number past the end, so a new row needs a change there too.
constexpr int32_t kFunctionCount = int32_t(sizeof kFunctions / sizeof kFunctions[0]);

// Turns a parameter letter into the VM type used when the script declares the library. The letters
// differ by reference and kind because the script has to push each sort of argument differently.
int32_t ParamType(char code) {
  switch (code) {
    case 's':
      return kTypeString;
    case 'I':
      return kTypeRefInt;
    case 'F':
      return kTypeRefFloat;
    case 'S':
      return kTypeRefString;
    case 'A':
      return kTypeRefArrayString;
    // Both 'i' and 'd' end here, since a data set's ID is passed as an ordinary int. A letter
    // missing from the cases above would also be declared as int without any failure.
    default:
      return kTypeInt;
  }
}

// One data set with every kind: a table with an int key, one with a string key, an array and a
// tree of two groups and one entry.
std::vector<std::pair<std::string, ExValue>> MainDefinitions() {
  // Groups and entries are counted and indexed separately: group 1 is "g2", while entry 0 is "e"
  // although it was added third.
  testsupport::ExNode tree = testsupport::Group("Tree");
  tree.Add(testsupport::Group("g1"));
  tree.Add(testsupport::Group("g2"));
  tree.Add(testsupport::Entry("e", ExValue::Int(8)));
  // The leading number is the column's value type, the same code the cell type queries return: 1
  // for int, 2 for float, 3 for string. The flag marks the key column, so GetTableCellType("Tbl",
  // 1, 2) gives 2 for "score".
  const std::vector<ExColumn> intKeyed = {
      {1, "id", true, nullptr}, {3, "name", false, nullptr}, {2, "score", false, nullptr}};
  // Four columns against three in the other table, so an element count of 4 can only come from
  // this one. The key is text, which is what the ByStringKey functions search.
  const std::vector<ExColumn> textKeyed = {{3, "key", true, nullptr},
                                           {1, "v", false, nullptr},
                                           {2, "w", false, nullptr},
                                           {3, "s", false, nullptr}};
  // The cells within a table all differ, so reading the wrong row or column gives a wrong value
  // instead of passing by chance. For example, row 1 of "Tbl" is 20, "b", 2.5 and row 0 is 10,
  // "a", 1.5.
  return {
      {"Value", ExValue::Int(7)},
      {"Rate", ExValue::Float(1.25f)},
      {"Title", ExValue::String(ENGINE_TEXT("タイトル"))},
      {"Arr", ExValue::Array({ExValue::Int(3), ExValue::String("two"), ExValue::Float(4.5f)})},
      {"Tbl",
       ExValue::Table(intKeyed, {{ExValue::Int(10), ExValue::String("a"), ExValue::Float(1.5f)},
                                 {ExValue::Int(20), ExValue::String("b"), ExValue::Float(2.5f)}})},
      {"STbl", ExValue::Table(textKeyed, {{ExValue::String("k1"), ExValue::Int(100),
                                           ExValue::Float(0.25f), ExValue::String("one")},
                                          {ExValue::String("k2"), ExValue::Int(200),
                                           ExValue::Float(0.75f), ExValue::String("two")}})},
      {"Tree", ExValue::Tree(tree)},
  };
}

// The caller receives a reference of its own and releases it once a table or the main EX file
// holds the reader. The image is destroyed on return, so the reader must answer later queries
// without those bytes.
IEXReader* FromMemory(const std::vector<std::pair<std::string, ExValue>>& definitions) {
  const std::vector<uint8_t> image = testsupport::MakeExImage(definitions);
  return exfile::CreateEXReaderFromBinary(image.data(), image.size());
}

// Gives each test a registered library and a new EX ID table. The main EX object exists after
// SetUp, but nothing is registered under ID 0 until a test loads it or registers a reader there.
class MainEXFileLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(RegisterMainEXFileLibrary());
    ASSERT_TRUE(CreateMainEXFile());
  }
  // The tests release their own references right after registering, so the table holds the last
  // ones and dropping it lets those readers go before the next test.
  void TearDown() override { DropAllEXReaders(); }

  // A member is constructed before SetUp and destroyed after TearDown, so this object's lifetime
  // encloses the registration that SetUp makes.
  brelvm::testing::SavedBuiltinRegistration saved_{"MainEXFile"};
};

// Compares function addresses, which shows that looking the library up by name leads to the very
// dispatcher the other tests call directly.
TEST_F(MainEXFileLibrary, IsRegisteredAsTheBuiltinLibrary) {
  EXPECT_EQ(hllbinder::CHLLBinder("MainEXFile").GetBuiltinDispatch(), &MainEXFile_Dispatch);
}

// Calls every function from 2 on with one name and ID, outputs preset, and checks that no output
// changes and the result is the expected neutral one.
void CheckNothingWritten(const char* name, int32_t id, bool registered) {
  // Functions 0 and 1, Reload and AddTextFile, are left out because they take no data set ID, so
  // neither an unused ID nor a missing name applies to them.
  for (int32_t function = 2; function < kFunctionCount; ++function) {
    const FunctionSpec& spec = kFunctions[function];
    SCOPED_TRACE(spec.name);
    Text nameText(name);
    Text keyText("k1");
    Text out("kept");
    // The presets 77, 7.5 and "kept" differ from the neutral results 0, 0.0 and "", so even a
    // write of a neutral value would be noticed.
    int32_t intOut = 77;
    float floatOut = 7.5f;
    std::vector<uint64_t> args;
    bool firstString = true;
    for (const char* p = spec.params; *p; ++p) {
      switch (*p) {
        case 's':
          // The first string is the definition's name and later ones are the key or column. For
          // "sssId" the slots become name, "k1", "k1", the address of intOut, and the ID.
          args.push_back(hll::FromPointer(firstString ? &nameText : &keyText));
          firstString = false;
          break;
        case 'i':
          // Index 0 is in range for "Tbl", whose cell (0, 0) holds 10. If the ID were ignored,
          // GetTableInt would overwrite the preset 77.
          args.push_back(hll::FromInt(0));
          break;
        case 'I':
          args.push_back(hll::FromPointer(&intOut));
          break;
        case 'F':
          args.push_back(hll::FromPointer(&floatOut));
          break;
        case 'S':
          args.push_back(hll::FromPointer(&out));
          break;
        case 'A':
          // There is no VM array to pass here, so for GetTreeGroupNames and GetTreeEntryNames only
          // the result is checked, and a failed lookup must get by without an output array.
          args.push_back(hll::FromPointer(nullptr));
          break;
        case 'd':
          args.push_back(hll::FromInt(id));
          break;
      }
    }
    // The dispatcher gets a bare pointer without a count, so the unused slots are filled with
    // zeros. This has to happen before args.data() is taken, because growing the vector may move
    // its storage.
    args.resize(26, 0);
    // The pattern fills all 64 bits, so a dispatch that stored nothing, or stored only the low 32
    // bits, would fail the comparison with 0.
    uint64_t result = 0x5A5A5A5A5A5A5A5Aull;
    EXPECT_TRUE(MainEXFile_Dispatch(function, args.data(), &result));
    // The row searches are the two functions that tell "no such row" from "no such data set": -1
    // when a reader was asked, 0 when the ID has none.
    const bool rowLookup = function == 25 || function == 26;
    // The int -1 arrives zero-extended in its 64-bit slot, hence 0xFFFFFFFF and not sixteen F
    // digits.
    EXPECT_EQ(result, registered && rowLookup ? 0xFFFFFFFFull : 0u);
    EXPECT_EQ(intOut, 77);
    EXPECT_EQ(floatOut, 7.5f);
    EXPECT_EQ(out.str(), "kept");
  }
}

// A reader that does define "Tbl" and "Value" sits under ID 1, so the zeros come from the ID and
// not from an empty table or an unknown name.
TEST_F(MainEXFileLibrary, AnIDWithoutReaderGivesZeroAndWritesNothing) {
  IEXReader* reader = FromMemory(MainDefinitions());
  RegisterEXReader(1, reader);
  reader->Release();
  CheckNothingWritten("Tbl", 9, false);    // names that exist, under an ID that does not
  CheckNothingWritten("Value", 0, false);  // the main EX file is not loaded
}

// Same calls with a reader present, so the row searches are now expected to give -1 while the
// other functions still give 0.
TEST_F(MainEXFileLibrary, AMissingNameWritesNoOutput) {
  IEXReader* reader = FromMemory(MainDefinitions());
  RegisterEXReader(1, reader);
  reader->Release();
  CheckNothingWritten("Missing", 1, true);
}

TEST_F(MainEXFileLibrary, ANullOutputOrAnUnknownNumberWritesNothing) {
  IEXReader* reader = FromMemory(MainDefinitions());
  // A plain reader can be registered under ID 0 directly. The library only looks the ID up, so
  // this test needs no file and no load.
  RegisterEXReader(0, reader);
  reader->Release();
  Text name("Value");
  // GetInt, GetFloat and GetString share the layout name, output, ID, so one argument array serves
  // all three.
  for (int32_t function : {16, 17, 18}) {
    uint64_t args[26] = {hll::FromPointer(&name), hll::FromPointer(nullptr), hll::FromInt(0)};
    uint64_t result = 0x5A5A5A5A5A5A5A5Aull;
    // A known number returns true even when the lookup yields nothing. The return value says
    // whether the function exists, and the result slot says whether a value was read.
    EXPECT_TRUE(MainEXFile_Dispatch(function, args, &result));
    EXPECT_EQ(result, 0u) << function;
  }
  // The same call with an output reads the value.
  int32_t value = 0;
  // The counterpart to the loop: only the output pointer differs from the call to 16 above, so the
  // 0 there was caused by the null output and not by the name or ID.
  uint64_t args[26] = {hll::FromPointer(&name), hll::FromPointer(&value), hll::FromInt(0)};
  uint64_t result = 0;
  EXPECT_TRUE(MainEXFile_Dispatch(16, args, &result));
  EXPECT_EQ(result, 1u);
  EXPECT_EQ(value, 7);

  // Covers the first number past the table, a negative one and one far outside. The result slot
  // must keep its pattern, in contrast to a known function, which stores 0 on failure.
  for (int32_t unknown : {42, -1, 1000}) {
    uint64_t none[26] = {};
    uint64_t untouched = 0x5A5A5A5A5A5A5A5Aull;
    EXPECT_FALSE(MainEXFile_Dispatch(unknown, none, &untouched));
    EXPECT_EQ(untouched, 0x5A5A5A5A5A5A5A5Aull);
  }
}

// ---- the assembled script -----------------------------------------------------------------------

// One argument as the script pushes it.
struct Arg {
  // The kind decides which field counts: value for 'i' only, and text for the other two, as the
  // literal for 's' and as the variable's name for 'g'.
  char kind;  // 's' text, 'i' int, 'g' a global passed by reference (ref int/float/string/array)
  int32_t value = 0;
  std::string text;
};
Arg S(std::string text) {
  return {'s', 0, std::move(text)};
}
Arg I(int32_t value) {
  return {'i', value, {}};
}
// Only the name is given here. The variable's type comes from the parameter letter at the same
// position, so the same helper serves ints, floats, strings and arrays.
Arg G(std::string global) {
  return {'g', 0, std::move(global)};
}

// One library call and its expected result. A result name should be used once per program, because
// the globals are read after the whole script has run and a later call would overwrite an earlier
// result.
struct ScriptCall {
  std::string result;  // the int global that receives the result
  std::string function;
  std::vector<Arg> args;
  // Bool results are compared as 1 and 0, in the same int global as counts and row numbers.
  int32_t expected;
};

// Adds script building to the library fixture, so the same 42-row table drives both the direct
// dispatch tests and the declarations the assembled script calls through.
class MainEXFileScript : public MainEXFileLibrary {
 protected:
  // An unknown name records a failure and falls back to the first row, because a reference has to
  // be returned. The test then goes on but is already marked as failed.
  const FunctionSpec& Spec(const std::string& name) {
    for (const FunctionSpec& spec : kFunctions) {
      if (name == spec.name) return spec;
    }
    ADD_FAILURE() << "no function " << name;
    return kFunctions[0];
  }

  // Declares the library, the globals (results int 77; ref outputs by parameter type: int 77,
  // float 7.5, string "kept", array of strings) and a main function that makes every call.
  scriptasm::Program Program(const std::vector<ScriptCall>& calls) {
    scriptasm::Program p;
    auto library = p.Library("MainEXFile");
    // All 42 functions are declared in table order, whether or not this program calls them, so
    // each keeps the same position in the library across programs.
    for (const FunctionSpec& spec : kFunctions) {
      std::vector<scriptasm::LibraryParameter> params;
      int n = 0;
      for (const char* c = spec.params; *c; ++c) {
        params.push_back({"p" + std::to_string(n++), ParamType(*c)});
      }
      library.Function(spec.name, spec.resultType, params);
    }
    std::set<std::string> declared;
    auto declare = [&](const std::string& name, char code) {
      // insert() reports false for a name already seen, so a global shared by several calls is
      // declared once, with the type of its first use.
      if (!declared.insert(name).second) return;
      switch (code) {
        case 'F':
          p.Global(name, kTypeFloat).Init(7.5f);
          break;
        case 'S':
          p.Global(name, kTypeString).Init("kept");
          break;
        case 'A':
          p.Global(name, brelvm::kTypeArrayString, 1);
          break;
        default:
          // Result globals and ref int outputs both land here. A result still at 77 after the run
          // means its call never assigned it, since no expected result is 77.
          p.Global(name, kTypeInt).Init(77);
          break;
      }
    };
    // A first pass over the calls collects the globals, and the second one below emits the code,
    // so each variable is declared before main refers to it.
    for (const ScriptCall& call : calls) {
      declare(call.result, 'i');
      const FunctionSpec& spec = Spec(call.function);
      for (size_t k = 0; k < call.args.size(); ++k) {
        if (call.args[k].kind == 'g') declare(call.args[k].text, spec.params[k]);
      }
    }
    auto& f = p.Function("main", kTypeInt);
    for (const ScriptCall& call : calls) {
      const FunctionSpec& spec = Spec(call.function);
      // The argument letters steer the pushes below, so a call with too few or too many arguments
      // is reported here by name instead of only as a disturbed stack.
      EXPECT_EQ(call.args.size(), std::string(spec.params).size()) << call.function;
      // The target goes on the stack before the arguments, because ASSIGN needs it beneath the
      // call's result. GetInt("Value", vInt, 0) into rInt becomes: push rInt, push "Value", push
      // vInt, push 0, CALLHLL, ASSIGN, POP.
      f.PushGlobal(call.result);
      for (size_t k = 0; k < call.args.size(); ++k) {
        const Arg& arg = call.args[k];
        if (arg.kind == 's') {
          f.Emit("S_PUSH", arg.text);
        } else if (arg.kind == 'i') {
          f.Emit("PUSH", arg.value);
        } else if (spec.params[k] == 'I' || spec.params[k] == 'F') {
          f.PushGlobal(arg.text);  // page and slot of the variable
        } else {
          f.PushGlobal(arg.text).Emit("REF");  // the string or array page
        }
      }
      f.Emit("CALLHLL", "MainEXFile", call.function);
      // ASSIGN stores the result in the global pushed first, and POP clears the value it leaves,
      // so the stack is level again before the next call.
      f.Emit("ASSIGN").Emit("POP");
    }
    f.Emit("PUSH", 0).Emit("RETURN");
    return p;
  }
};

TEST_F(MainEXFileScript, ReadsEveryKindFromTheMainEXFileAndARegisteredDataSet) {
  brelvm::testing::VMHarness vm;
  {
    const std::vector<uint8_t> image = testsupport::MakeExImage(MainDefinitions());
    // The file has to be in the harness's folder before the load, which would otherwise succeed
    // with an empty main EX file.
    vm.dir().WriteFile("code.ex", std::string(image.begin(), image.end()));
  }
  ASSERT_TRUE(LoadMainEXFile(&vm.host()));
  IEXReader* second = FromMemory({{"Value", ExValue::Int(70)}, {"Only", ExValue::Int(1)}});
  const int32_t secondID = CreateEXReaderID();
  // The calls below write this ID as a literal 1, so the test stops here if the table hands out
  // another one.
  ASSERT_EQ(secondID, 1);
  RegisterEXReader(secondID, second);
  second->Release();

  // The calls run in this order, and the tail depends on it: Reload and AddTextFile change the
  // main EX file, so they follow the plain lookups. The three row searches by int key show the
  // three outcomes: 1 for a found row, -1 for key 30, and 0 under the unused ID 9.
  const std::vector<ScriptCall> calls = {
      {"rType", "GetType", {S("Tbl"), I(0)}, 4},
      {"rRows", "GetTableRowCount", {S("Tbl"), I(0)}, 2},
      {"rColumns", "GetElementCount", {S("STbl"), I(0)}, 4},
      {"rElements", "GetElementCount", {S("Arr"), I(0)}, 3},
      {"rElementType", "GetArrayElementType", {S("Arr"), I(1), I(0)}, 3},
      {"rCellType", "GetTableCellType", {S("Tbl"), I(1), I(2), I(0)}, 2},
      {"rCellTypeIK", "GetTableCellTypeByIntKey", {S("Tbl"), I(20), S("name"), I(0)}, 3},
      {"rCellTypeSK", "GetTableCellTypeByStringKey", {S("STbl"), S("k2"), S("v"), I(0)}, 1},
      {"rCellTypeRow", "GetTableCellTypeByRow", {S("Tbl"), I(0), S("id"), I(0)}, 1},
      {"rExists", "Exists", {S("Tree"), I(0)}, 1},
      {"rExistsPath", "Exists", {S("Tree.e"), I(0)}, 1},
      {"rExistsMissing", "Exists", {S("Missing"), I(0)}, 0},
      {"rArrExists", "ArrayElementExists", {S("Arr"), I(3), I(0)}, 0},
      {"rCellExists", "TableCellExists", {S("Tbl"), I(1), I(2), I(0)}, 1},
      {"rCellExistsIK", "TableCellExistsByIntKey", {S("Tbl"), I(30), S("name"), I(0)}, 0},
      {"rCellExistsSK", "TableCellExistsByStringKey", {S("STbl"), S("k1"), S("v"), I(0)}, 1},
      {"rCellExistsRow", "TableCellExistsByRow", {S("Tbl"), I(1), S("nope"), I(0)}, 0},
      {"rInt", "GetInt", {S("Value"), G("vInt"), I(0)}, 1},
      {"rIntMissing", "GetInt", {S("Missing"), G("vIntMissing"), I(0)}, 0},
      {"rFloat", "GetFloat", {S("Rate"), G("vFloat"), I(0)}, 1},
      {"rString", "GetString", {S("Title"), G("vString"), I(0)}, 1},
      {"rArrInt", "GetArrayInt", {S("Arr"), I(0), G("aInt"), I(0)}, 1},
      {"rArrFloat", "GetArrayFloat", {S("Arr"), I(2), G("aFloat"), I(0)}, 1},
      {"rArrString", "GetArrayString", {S("Arr"), I(1), G("aString"), I(0)}, 1},
      {"rArrMissing", "GetArrayInt", {S("Arr"), I(5), G("aMissing"), I(0)}, 0},
      {"rTblInt", "GetTableInt", {S("Tbl"), I(1), I(0), G("tInt"), I(0)}, 1},
      {"rTblFloat", "GetTableFloat", {S("Tbl"), I(0), I(2), G("tFloat"), I(0)}, 1},
      {"rTblString", "GetTableString", {S("Tbl"), I(1), I(1), G("tString"), I(0)}, 1},
      {"rRowIK", "FindTableRowByIntKey", {S("Tbl"), I(20), I(0)}, 1},
      {"rRowIKMissing", "FindTableRowByIntKey", {S("Tbl"), I(30), I(0)}, -1},
      {"rRowIKNoReader", "FindTableRowByIntKey", {S("Tbl"), I(20), I(9)}, 0},
      {"rRowSK", "FindTableRowByStringKey", {S("STbl"), S("k2"), I(0)}, 1},
      {"rIKInt", "GetTableIntByIntKey", {S("Tbl"), I(10), S("id"), G("kiInt"), I(0)}, 1},
      {"rIKFloat", "GetTableFloatByIntKey", {S("Tbl"), I(20), S("score"), G("kiFloat"), I(0)}, 1},
      {"rIKString", "GetTableStringByIntKey", {S("Tbl"), I(10), S("name"), G("kiString"), I(0)}, 1},
      {"rSKInt", "GetTableIntByStringKey", {S("STbl"), S("k2"), S("v"), G("ksInt"), I(0)}, 1},
      {"rSKFloat", "GetTableFloatByStringKey", {S("STbl"), S("k1"), S("w"), G("ksFloat"), I(0)}, 1},
      {"rSKString",
       "GetTableStringByStringKey",
       {S("STbl"), S("k2"), S("s"), G("ksString"), I(0)},
       1},
      {"rSKMissing",
       "GetTableIntByStringKey",
       {S("STbl"), S("k3"), S("v"), G("ksMissing"), I(0)},
       0},
      {"rRowInt", "GetTableIntByRow", {S("STbl"), I(0), S("v"), G("rwInt"), I(0)}, 1},
      {"rRowFloat", "GetTableFloatByRow", {S("STbl"), I(1), S("w"), G("rwFloat"), I(0)}, 1},
      {"rRowString", "GetTableStringByRow", {S("STbl"), I(0), S("s"), G("rwString"), I(0)}, 1},
      {"rGroups", "GetTreeGroupCount", {S("Tree"), I(0)}, 2},
      {"rEntries", "GetTreeEntryCount", {S("Tree"), I(0)}, 1},
      {"rGroupName", "GetTreeGroupName", {S("Tree"), I(1), G("gName"), I(0)}, 1},
      {"rEntryName", "GetTreeEntryName", {S("Tree"), I(0), G("eName"), I(0)}, 1},
      {"rGroupNames", "GetTreeGroupNames", {S("Tree"), G("groups"), I(0)}, 1},
      {"rEntryNames", "GetTreeEntryNames", {S("Tree"), G("entries"), I(0)}, 1},
      {"rSecond", "GetInt", {S("Value"), G("vSecond"), I(1)}, 1},
      {"rSecondOnly", "Exists", {S("Only"), I(0)}, 0},
      {"rNoReader", "GetInt", {S("Value"), G("vNoReader"), I(9)}, 0},
      {"rReload", "Reload", {}, 1},
      // A file of another extension is skipped by the text reader: an empty reader, put first.
      {"rAddOther", "AddTextFile", {S("notes.bin")}, 1},
      {"rAfterAdd", "GetInt", {S("Value"), G("vAfterAdd"), I(0)}, 1},
      // A text file that is not there is an empty text: true, no notice.
      {"rAddMissing", "AddTextFile", {S("missing.txtex")}, 1},
      {"rAfterMissing", "GetInt", {S("Value"), G("vAfterMissing"), I(0)}, 1},
  };
  scriptasm::Program p = Program(calls);
  ASSERT_TRUE(vm.Run(p));
  // Checks the return values first. The output globals are checked one by one afterwards, as their
  // types differ.
  for (const ScriptCall& call : calls) {
    EXPECT_EQ(vm.Int(call.result), call.expected) << call.result;
  }
  EXPECT_EQ(vm.Int("vInt"), 7);
  // A failed read leaves the script's variable at its preset 77, so a script can put a default
  // there before the call.
  EXPECT_EQ(vm.Int("vIntMissing"), 77);
  EXPECT_EQ(vm.Float("vFloat"), 1.25f);
  EXPECT_EQ(vm.String("vString"), ENGINE_TEXT("タイトル"));
  EXPECT_EQ(vm.Int("aInt"), 3);
  EXPECT_EQ(vm.Float("aFloat"), 4.5f);
  EXPECT_EQ(vm.String("aString"), "two");
  EXPECT_EQ(vm.Int("aMissing"), 77);
  EXPECT_EQ(vm.Int("tInt"), 20);
  EXPECT_EQ(vm.Float("tFloat"), 1.5f);
  EXPECT_EQ(vm.String("tString"), "b");
  EXPECT_EQ(vm.Int("kiInt"), 10);
  EXPECT_EQ(vm.Float("kiFloat"), 2.5f);
  EXPECT_EQ(vm.String("kiString"), "a");
  EXPECT_EQ(vm.Int("ksInt"), 200);
  EXPECT_EQ(vm.Float("ksFloat"), 0.25f);
  EXPECT_EQ(vm.String("ksString"), "two");
  EXPECT_EQ(vm.Int("ksMissing"), 77);
  EXPECT_EQ(vm.Int("rwInt"), 100);
  EXPECT_EQ(vm.Float("rwFloat"), 0.75f);
  EXPECT_EQ(vm.String("rwString"), "one");
  EXPECT_EQ(vm.String("gName"), "g2");
  EXPECT_EQ(vm.String("eName"), "e");
  EXPECT_EQ(vm.StringArray("groups"), (std::vector<std::string>{"g1", "g2"}));
  EXPECT_EQ(vm.StringArray("entries"), (std::vector<std::string>{"e"}));
  // ID 0 also defines "Value", as 7, so 70 shows that the ID selects the data set. The 0 for
  // "Only" shows that ID 0 does not search the reader under ID 1.
  EXPECT_EQ(vm.Int("vSecond"), 70);
  EXPECT_EQ(vm.Int("vNoReader"), 77);
  // The reader just added stands first but knows no names, so the query passes on to the one made
  // from code.ex, which Reload has read again by then.
  EXPECT_EQ(vm.Int("vAfterAdd"), 7);
  EXPECT_EQ(vm.Int("vAfterMissing"), 7);
  // One reader from code.ex and one from each AddTextFile call, as an empty reader is kept as
  // well. The reader under ID 1 belongs to the ID table and is not counted.
  EXPECT_EQ(GetMainEXFile()->GetReaderCount(), 3);

  // The end of main is the one notice.
  EXPECT_EQ(vm.Errors(), std::vector<std::string>{"main関数の処理が終わりました"});
}

// A text file added before it exists is read by the next Reload once it is there, and its names
// then win over the main EX file's.
TEST_F(MainEXFileScript, AMissingTextFileAddedIsReadByReloadOnceThere) {
  brelvm::testing::VMHarness vm;
  {
    const std::vector<uint8_t> image = testsupport::MakeExImage(MainDefinitions());
    vm.dir().WriteFile("code.ex", std::string(image.begin(), image.end()));
  }
  ASSERT_TRUE(LoadMainEXFile(&vm.host()));
  // The full path names the same place that WriteFile("later.txtex") fills later on, so the reload
  // finds the file there.
  const std::string path = vm.dir().engine() + "\\later.txtex";
  scriptasm::Program first = Program({
      {"rAdd", "AddTextFile", {S(path)}, 1},
      {"rBefore", "GetInt", {S("Value"), G("vBefore"), I(0)}, 1},
  });
  ASSERT_TRUE(vm.Run(first));
  EXPECT_EQ(vm.Int("rAdd"), 1);
  EXPECT_EQ(vm.Int("vBefore"), 7);
  // The reader for the absent file is kept in the list. Without it, the later Reload would have
  // nothing that remembers the path.
  EXPECT_EQ(GetMainEXFile()->GetReaderCount(), 2);

  // Written only after the first script has run, so that AddTextFile meets a missing file and the
  // value can come from the reload alone.
  vm.dir().WriteFile("later.txtex", "Value = 500\n");
  // A separate program with its own globals. The readers live in the ID table and not in the
  // script, so the one added by the first run is still there.
  scriptasm::Program second = Program({
      {"rReload", "Reload", {}, 1},
      {"rAfter", "GetInt", {S("Value"), G("vAfter"), I(0)}, 1},
  });
  ASSERT_TRUE(vm.Run(second));
  EXPECT_EQ(vm.Int("rReload"), 1);
  // The text reader was put in front, so once it defines "Value" its 500 hides the 7 from code.ex.
  EXPECT_EQ(vm.Int("vAfter"), 500);
  // The harness collects notices across both runs, one for each end of main. A third entry would
  // mean that adding or reloading the file had raised one.
  EXPECT_EQ(vm.Errors(), (std::vector<std::string>{"main関数の処理が終わりました",
                                                   "main関数の処理が終わりました"}));
}

TEST_F(MainEXFileScript, ANameFoundOnlyInALaterReaderIsReadThroughIDZero) {
  brelvm::testing::VMHarness vm;
  {
    const std::vector<uint8_t> image = testsupport::MakeExImage(MainDefinitions());
    vm.dir().WriteFile("code.ex", std::string(image.begin(), image.end()));
  }
  ASSERT_TRUE(LoadMainEXFile(&vm.host()));
  // Stands in for a debug folder's data ahead of the binary file: Value is answered by it, Rate
  // only by the binary file behind it.
  IEXReader* front = FromMemory({{"Value", ExValue::Int(1000)}});
  // The main EX file takes a reference of its own, so the local one can be released right after.
  // The load has to come first, as it puts the code.ex reader in place for this one to stand ahead
  // of.
  GetMainEXFile()->AddReaderFirst(front);
  front->Release();
  const std::vector<ScriptCall> calls = {
      {"rValue", "GetInt", {S("Value"), G("vValue"), I(0)}, 1},
      {"rRate", "GetFloat", {S("Rate"), G("vRate"), I(0)}, 1},
  };
  scriptasm::Program p = Program(calls);
  ASSERT_TRUE(vm.Run(p));
  EXPECT_EQ(vm.Int("rValue"), 1);
  EXPECT_EQ(vm.Int("vValue"), 1000);
  // The library must report success although the first reader lacks "Rate". A check of the front
  // reader alone would give 0 and leave vRate at 7.5.
  EXPECT_EQ(vm.Int("rRate"), 1);
  EXPECT_EQ(vm.Float("vRate"), 1.25f);
}

}  // namespace
}  // namespace mainex
