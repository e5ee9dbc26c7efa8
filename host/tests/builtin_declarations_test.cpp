// Every built-in library's table and what binding makes of a script's declarations of it. Each
// registered library is walked: every number of its table has its row (a name of its own, types
// a call can pass) and its dispatch refuses the numbers it has no function for without reading a
// slot; the table's own declarations bind unmarked; declarations that differ from a row (a
// parameter of another storage class, the result, one parameter too few or too many, a number
// past the table) are built from the table itself and mark that function alone, and the script
// still loads and runs.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/script_libraries.h"
#include "host/vs_file_library.h"
#include "tests/support/vm_harness.h"
#include "vm/brelvm_library.h"
#include "vm/hll.h"
#include "vm/plb_file.h"
#include "vm/tests/saved_builtin_registration.h"

namespace tarn {
namespace {

using brelvm::testing::SavedBuiltinRegistration;
using brelvm::testing::VMHarness;
using scriptasm::LibraryParameter;
using scriptasm::Program;

using enum brelvm::TypeCode;

// The numbers of the functions of `library` that binding marked as refused.
std::vector<size_t> RefusedFunctions(VMHarness& vm, const std::string& library) {
  std::vector<size_t> refused;
  brelvm::CPlbFile& plb = vm.vm().Plb();
  for (int32_t l = 0; l < plb.GetLibraryCount(); ++l) {
    const brelvm::LibraryRecord* record = plb.GetLibrary(l);
    if (record == nullptr || record->name != library) continue;
    for (size_t f = 0; f < record->functions.size(); ++f) {
      if (record->functions[f].refused) refused.push_back(f);
    }
  }
  return refused;
}

struct Declaration {
  int32_t result;
  std::vector<int32_t> parameters;
};

Declaration FromRow(const hll::FunctionRow& row) {
  if (!row.IsFunction()) return {kTypeVoid, {}};
  const hll::Signature& s = row.signature;
  return {s.result, std::vector<int32_t>(s.parameters, s.parameters + s.count)};
}

std::string FunctionName(size_t number) {
  return "F" + std::to_string(number);
}

// Declares `library` with functions 0 to declarations.size() - 1, named F0, F1, ...; main sets
// the global "ran" to 1.
Program ScriptDeclaring(const std::string& library, const std::vector<Declaration>& declarations) {
  Program p;
  auto lib = p.Library(library);
  for (size_t n = 0; n < declarations.size(); ++n) {
    std::vector<LibraryParameter> parameters;
    for (int32_t type : declarations[n].parameters) {
      parameters.push_back({"p" + std::to_string(parameters.size()), type});
    }
    lib.Function(FunctionName(n), declarations[n].result, parameters);
  }
  p.Global("ran", kTypeInt).Init(0);
  auto& f = p.Function("main", kTypeInt);
  f.PushGlobal("ran").Emit("PUSH", 1).Emit("ASSIGN").Emit("POP");
  f.Emit("PUSH", 0).Emit("RETURN");
  return p;
}

struct Registered {
  std::string name;
  hllbinder::HLLDispatchFunction dispatch;
  hll::FunctionRows functions;
};

class BuiltinDeclarations : public ::testing::Test {
 protected:
  BuiltinDeclarations() {
    for (int i = 0; i < hllbinder::kBuiltinLibraryCount; ++i) {
      saved_.push_back(
          std::make_unique<SavedBuiltinRegistration>(hllbinder::BuiltinLibraryName(i)));
    }
    RegisterScriptLibraries();
    brelvm::RegisterBrelVMLibrary();
  }

  // Every built-in library that registered a dispatch function, with its table.
  static std::vector<Registered> RegisteredLibraries() {
    std::vector<Registered> out;
    for (int i = 0; i < hllbinder::kBuiltinLibraryCount; ++i) {
      const hllbinder::CHLLBinder binder(hllbinder::BuiltinLibraryName(i));
      if (binder.GetBuiltinDispatch() == nullptr) continue;
      out.push_back({hllbinder::BuiltinLibraryName(i), binder.GetBuiltinDispatch(),
                     binder.GetBuiltinFunctions()});
    }
    return out;
  }

 private:
  std::vector<std::unique_ptr<SavedBuiltinRegistration>> saved_;
};

// The types a call can hand a library (what PopHLLArguments takes).
bool Passable(int32_t type) {
  switch (type) {
    case kTypeInt:
    case kTypeFloat:
    case kTypeString:
    case kTypeStruct:
    case kTypeArrayInt:
    case kTypeArrayFloat:
    case kTypeArrayString:
    case kTypeArrayStruct:
    case kTypeRefInt:
    case kTypeRefFloat:
    case kTypeRefString:
    case kTypeRefStruct:
    case kTypeRefArrayInt:
    case kTypeRefArrayFloat:
    case kTypeRefArrayString:
    case kTypeRefArrayStruct:
    case kTypeBool:
    case kTypeArrayBool:
    case kTypeRefBool:
    case kTypeRefArrayBool:
      return true;
    default:
      return false;
  }
}

TEST_F(BuiltinDeclarations, EveryNumberOfEveryTableHasItsRowAndTheRestAreRefused) {
  const std::vector<Registered> libraries = RegisteredLibraries();
  EXPECT_EQ(libraries.size(), 28u);  // every library built so far, BrelVM, both ADV libraries, the log viewer and TeskEngine included
  for (const Registered& library : libraries) {
    SCOPED_TRACE(library.name);
    ASSERT_FALSE(library.functions.empty());
    std::set<std::string> names;
    size_t functions = 0;
    for (size_t n = 0; n < library.functions.size(); ++n) {
      const hll::FunctionRow& row = library.functions[n];
      SCOPED_TRACE(n);
      EXPECT_EQ(row.number, int32_t(n));
      uint64_t result = 0;
      if (!row.IsFunction()) {
        // A number the library does not have: refused without a slot to read.
        EXPECT_FALSE(library.dispatch(int32_t(n), nullptr, &result));
        continue;
      }
      ++functions;
      EXPECT_NE(std::string(row.name), "");
      EXPECT_TRUE(names.insert(row.name).second) << row.name;
      const hll::Signature& s = row.signature;
      EXPECT_TRUE(s.result == kTypeVoid || s.result == kTypeInt || s.result == kTypeFloat ||
                  s.result == kTypeBool || s.result == kTypeString)
          << row.name;
      for (int i = 0; i < s.count; ++i) EXPECT_TRUE(Passable(s.parameters[i])) << row.name;
    }
    EXPECT_GT(functions, 0u);
    // Past either end of the table nothing is read either.
    uint64_t result = 0;
    EXPECT_FALSE(library.dispatch(int32_t(library.functions.size()), nullptr, &result));
    EXPECT_FALSE(library.dispatch(-1, nullptr, &result));
  }
}

TEST_F(BuiltinDeclarations, EveryTablesOwnDeclarationsBindUnmarked) {
  for (const Registered& library : RegisteredLibraries()) {
    SCOPED_TRACE(library.name);
    std::vector<Declaration> declarations;
    for (const hll::FunctionRow& row : library.functions) {
      // A number the library does not have binds however it is declared.
      declarations.push_back(
          row.IsFunction() ? FromRow(row) : Declaration{kTypeString, {kTypeRefInt, kTypeStruct}});
    }
    {
      VMHarness vm;
      Program p = ScriptDeclaring(library.name, declarations);
      ASSERT_TRUE(vm.Run(p)) << (vm.Errors().empty() ? "" : vm.Errors()[0]);
      EXPECT_EQ(vm.Int("ran"), 1);
      EXPECT_EQ(RefusedFunctions(vm, library.name), std::vector<size_t>{});
    }

    // An int and a bool share one 32-bit slot (also through a reference): a script may declare
    // either where the table names the other.
    auto swap = [](int32_t& type) {
      if (type == kTypeInt)
        type = kTypeBool;
      else if (type == kTypeBool)
        type = kTypeInt;
      else if (type == kTypeRefInt)
        type = kTypeRefBool;
      else if (type == kTypeRefBool)
        type = kTypeRefInt;
    };
    for (Declaration& d : declarations) {
      swap(d.result);
      for (int32_t& type : d.parameters) swap(type);
    }
    VMHarness swapped;
    Program q = ScriptDeclaring(library.name, declarations);
    ASSERT_TRUE(swapped.Run(q)) << (swapped.Errors().empty() ? "" : swapped.Errors()[0]);
    EXPECT_EQ(swapped.Int("ran"), 1);
    EXPECT_EQ(RefusedFunctions(swapped, library.name), std::vector<size_t>{});
  }
}

// The declaration `declarations.back()` of a library differs from its row: the script file loads
// and runs, and that function alone is marked, so its calls fail.
void ExpectMarked(const std::string& library, const std::vector<Declaration>& declarations) {
  VMHarness vm;
  Program p = ScriptDeclaring(library, declarations);
  ASSERT_TRUE(vm.Run(p)) << (vm.Errors().empty() ? "" : vm.Errors()[0]);
  EXPECT_EQ(vm.Int("ran"), 1);
  EXPECT_EQ(RefusedFunctions(vm, library), std::vector<size_t>{declarations.size() - 1});
}

TEST_F(BuiltinDeclarations, ADeclarationThatDiffersFromItsRowMarksThatFunctionAlone) {
  for (const Registered& library : RegisteredLibraries()) {
    SCOPED_TRACE(library.name);
    const hll::FunctionRows table = library.functions;
    // The rows up to `number` as the table has them: the last one is then changed.
    auto upTo = [&](size_t number) {
      std::vector<Declaration> declarations;
      for (size_t n = 0; n <= number; ++n) declarations.push_back(FromRow(table[n]));
      return declarations;
    };
    // The first function the library has, and its function with the most parameters.
    size_t first = 0;
    while (first < table.size() && !table[first].IsFunction()) ++first;
    ASSERT_LT(first, table.size());
    size_t widest = first;
    for (size_t n = first; n < table.size(); ++n) {
      if (table[n].IsFunction() && table[n].signature.count > table[widest].signature.count) {
        widest = n;
      }
    }

    {
      SCOPED_TRACE("result type");
      std::vector<Declaration> d = upTo(first);
      const int32_t result = d.back().result;
      d.back().result = result == kTypeInt || result == kTypeBool ? kTypeFloat : kTypeInt;
      ExpectMarked(library.name, d);
    }
    {
      SCOPED_TRACE("one parameter too many");
      std::vector<Declaration> d = upTo(first);
      d.back().parameters.push_back(kTypeInt);
      ExpectMarked(library.name, d);
    }
    {
      SCOPED_TRACE("a number past the table");
      std::vector<Declaration> d = upTo(table.size() - 1);
      d.push_back({kTypeVoid, {}});
      ExpectMarked(library.name, d);
    }
    if (table[widest].signature.count == 0) continue;  // no parameter to change or drop
    {
      SCOPED_TRACE("parameter type");
      std::vector<Declaration> d = upTo(widest);
      // A plain int where the library reads something else, or a string where it reads an int.
      int32_t& type = d.back().parameters.back();
      type = type == kTypeInt || type == kTypeBool ? kTypeString : kTypeInt;
      ExpectMarked(library.name, d);
    }
    {
      SCOPED_TRACE("one parameter too few");
      std::vector<Declaration> d = upTo(widest);
      d.back().parameters.pop_back();
      ExpectMarked(library.name, d);
    }
  }
}

// The crash the check was made for: VSFile reads a string through its slot, and a script that
// declares an int there must not hand it 0x41414141 as a pointer. The call is refused instead.
TEST_F(BuiltinDeclarations, AnIntPassedWhereVSFileReadsAStringIsARefusedCall) {
  ASSERT_TRUE(RegisterVSFileLibrary());
  Program p;
  p.Library("VSFile").Function("OpenWrite", kTypeBool, {{"name", kTypeInt}});
  p.Global("opened", kTypeInt).Init(77);
  auto& f = p.Function("main", kTypeInt);
  f.PushGlobal("opened").Emit("PUSH", 0x41414141).Emit("CALLHLL", "VSFile", "OpenWrite");
  f.Emit("ASSIGN").Emit("POP").Emit("PUSH", 0).Emit("RETURN");
  VMHarness vm;
  EXPECT_TRUE(vm.Run(p));
  EXPECT_EQ(vm.Errors(), std::vector<std::string>{
                             "【 CALLHLL 】命令\nHLL関数【 OpenWrite 】呼び出しに失敗しました"});
  EXPECT_EQ(vm.Int("opened"), 77);
}

TEST_F(BuiltinDeclarations, DifferingDeclarationsOfSeveralLibrariesLoadAndMarkOnlyThemselves) {
  Program p;
  p.Library("Math").Function("Cos", kTypeFloat, {{"x", kTypeInt}});
  p.Library("VSFile")
      .Function("OpenWrite", kTypeBool, {{"name", kTypeString}})
      .Function("OpenRead", kTypeBool, {});
  p.Global("ran", kTypeInt).Init(0);
  auto& f = p.Function("main", kTypeInt);
  f.PushGlobal("ran").Emit("PUSH", 1).Emit("ASSIGN").Emit("POP");
  f.Emit("PUSH", 0).Emit("RETURN");
  VMHarness vm;
  ASSERT_TRUE(vm.Run(p));
  EXPECT_EQ(vm.Errors(), std::vector<std::string>{"main関数の処理が終わりました"});
  EXPECT_EQ(vm.Int("ran"), 1);
  EXPECT_EQ(RefusedFunctions(vm, "Math"), std::vector<size_t>{0});
  EXPECT_EQ(RefusedFunctions(vm, "VSFile"), std::vector<size_t>{1});
}

}  // namespace
}  // namespace tarn
