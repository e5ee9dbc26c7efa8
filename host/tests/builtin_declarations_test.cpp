// Binding holds every script declaration of a built-in library function against the function
// table the library registered: each registered library is walked, declarations that differ
// from a row (a parameter type, the result type, one parameter too few or too many, a number
// past the table) are built from the table itself and must refuse the script file at load with
// one notice, before anything runs; the table's own declarations bind.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/script_libraries.h"
#include "host/vs_file_library.h"
#include "vm/brelvm_library.h"
#include "vm/hll.h"
#include "vm/tests/saved_builtin_registration.h"
#include "tests/support/vm_harness.h"

namespace tarn {
namespace {

using brelvm::testing::SavedBuiltinRegistration;
using brelvm::testing::VMHarness;
using scriptasm::LibraryParameter;
using scriptasm::Program;

using enum brelvm::TypeCode;

const std::string kMismatchHeading = "以下のHLL関数の宣言が一致しません\n\n";

// The load failed with `notice` first (the failed load's own notices follow) and main never ran.
void ExpectLoadRefusedWith(VMHarness& vm, Program& p, const std::string& notice) {
  EXPECT_FALSE(vm.Run(p));
  const std::vector<std::string> errors = vm.Errors();
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0], notice);
  for (const std::string& error : errors) EXPECT_NE(error, "main関数の処理が終わりました");
}

struct Declaration {
  int32_t result;
  std::vector<int32_t> parameters;
};

Declaration FromRow(const hll::Signature& row) {
  if (row.result == hll::Signature::kNoFunction) return {kTypeVoid, {}};
  return {row.result, std::vector<int32_t>(row.parameters, row.parameters + row.count)};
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
  hll::SignatureTable functions;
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
      out.push_back({hllbinder::BuiltinLibraryName(i), binder.GetBuiltinSignatures()});
    }
    return out;
  }

 private:
  std::vector<std::unique_ptr<SavedBuiltinRegistration>> saved_;
};

TEST_F(BuiltinDeclarations, EveryRegisteredLibraryHasATableAndItsOwnDeclarationsBind) {
  const std::vector<Registered> libraries = RegisteredLibraries();
  EXPECT_GE(libraries.size(), 18u);  // the host's and the data subsystem's, and BrelVM
  for (const Registered& library : libraries) {
    SCOPED_TRACE(library.name);
    ASSERT_FALSE(library.functions.empty());
    std::vector<Declaration> declarations;
    for (const hll::Signature& row : library.functions) {
      // A number the library does not have binds however it is declared.
      declarations.push_back(row.result == hll::Signature::kNoFunction
                                 ? Declaration{kTypeString, {kTypeRefInt, kTypeStruct}}
                                 : FromRow(row));
    }
    {
      VMHarness vm;
      Program p = ScriptDeclaring(library.name, declarations);
      ASSERT_TRUE(vm.Run(p)) << (vm.Errors().empty() ? "" : vm.Errors()[0]);
      EXPECT_EQ(vm.Int("ran"), 1);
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
  }
}

// The declaration `declarations.back()` of a library differs from its row: the script file is
// refused with one notice naming it, and main never runs.
void ExpectRefused(const std::string& library, const std::vector<Declaration>& declarations) {
  VMHarness vm;
  Program p = ScriptDeclaring(library, declarations);
  ExpectLoadRefusedWith(
      vm, p, kMismatchHeading + library + "." + FunctionName(declarations.size() - 1) + "()\n");
}

TEST_F(BuiltinDeclarations, ADeclarationThatDiffersFromTheTableRefusesTheScriptFile) {
  for (const Registered& library : RegisteredLibraries()) {
    SCOPED_TRACE(library.name);
    const hll::SignatureTable table = library.functions;
    // The rows up to `number` as the table has them: the last one is then changed.
    auto upTo = [&](size_t number) {
      std::vector<Declaration> declarations;
      for (size_t n = 0; n <= number; ++n) declarations.push_back(FromRow(table[n]));
      return declarations;
    };
    // The first function the library has, and its function with the most parameters.
    size_t first = 0;
    while (first < table.size() && table[first].result == hll::Signature::kNoFunction) ++first;
    ASSERT_LT(first, table.size());
    size_t widest = first;
    for (size_t n = first; n < table.size(); ++n) {
      if (table[n].result != hll::Signature::kNoFunction && table[n].count > table[widest].count) {
        widest = n;
      }
    }

    {
      SCOPED_TRACE("result type");
      std::vector<Declaration> d = upTo(first);
      const int32_t result = d.back().result;
      d.back().result = result == kTypeInt || result == kTypeBool ? kTypeFloat : kTypeInt;
      ExpectRefused(library.name, d);
    }
    {
      SCOPED_TRACE("one parameter too many");
      std::vector<Declaration> d = upTo(first);
      d.back().parameters.push_back(kTypeInt);
      ExpectRefused(library.name, d);
    }
    {
      SCOPED_TRACE("a number past the table");
      std::vector<Declaration> d = upTo(table.size() - 1);
      d.push_back({kTypeVoid, {}});
      ExpectRefused(library.name, d);
    }
    if (table[widest].count == 0) continue;  // no parameter to change or drop
    {
      SCOPED_TRACE("parameter type");
      std::vector<Declaration> d = upTo(widest);
      // A plain int where the library reads something else, or a string where it reads an int.
      int32_t& type = d.back().parameters.back();
      type = type == kTypeInt || type == kTypeBool ? kTypeString : kTypeInt;
      ExpectRefused(library.name, d);
    }
    {
      SCOPED_TRACE("one parameter too few");
      std::vector<Declaration> d = upTo(widest);
      d.back().parameters.pop_back();
      ExpectRefused(library.name, d);
    }
  }
}

TEST_F(BuiltinDeclarations, AnIntPassedWhereVSFileReadsAStringIsRefusedBeforeItRuns) {
  ASSERT_TRUE(RegisterVSFileLibrary());
  Program p;
  p.Library("VSFile").Function("OpenWrite", kTypeBool, {{"name", kTypeInt}});
  p.Global("opened", kTypeInt).Init(77);
  auto& f = p.Function("main", kTypeInt);
  f.PushGlobal("opened").Emit("PUSH", 0x41414141).Emit("CALLHLL", "VSFile", "OpenWrite");
  f.Emit("ASSIGN").Emit("POP").Emit("PUSH", 0).Emit("RETURN");
  VMHarness vm;
  ExpectLoadRefusedWith(vm, p, kMismatchHeading + "VSFile.OpenWrite()\n");
}

TEST_F(BuiltinDeclarations, OneNoticeListsEveryMismatchOfEveryLibrary) {
  Program p;
  p.Library("Math").Function("Cos", kTypeFloat, {{"x", kTypeInt}});
  p.Library("VSFile")
      .Function("OpenWrite", kTypeBool, {{"name", kTypeString}})
      .Function("OpenRead", kTypeBool, {});
  p.Function("main", kTypeInt).Emit("PUSH", 0).Emit("RETURN");
  VMHarness vm;
  ExpectLoadRefusedWith(vm, p, kMismatchHeading + "Math.Cos()\nVSFile.OpenRead()\n");
}

}  // namespace
}  // namespace tarn
