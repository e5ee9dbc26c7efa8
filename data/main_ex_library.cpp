// The MainEXFile dispatch: finds the data set by ID in the EX ID table and calls the reader's
// query of the same name; ref outputs are written only for values that exist.
#include "data/main_ex_library.h"

#include "data/ex_id_table.h"
#include "data/ex_loader.h"
#include "data/main_ex_file.h"
#include "foundation/ref.h"
#include "vm/hll.h"

namespace mainexfile_functions {

namespace t = hll::type;

// The functions of MainEXFile, one row each: number, name, result type, parameter types.
#define MAINEXFILE_FUNCTIONS(F)                                                                    \
  F(0, Reload, t::kBool)                                                                           \
  F(1, AddTextFile, t::kBool, t::kString)                                                          \
  F(2, GetTableRowCount, t::kInt, t::kString, t::kInt)                                             \
  F(3, GetElementCount, t::kInt, t::kString, t::kInt)                                              \
  F(4, GetType, t::kInt, t::kString, t::kInt)                                                      \
  F(5, GetArrayElementType, t::kInt, t::kString, t::kInt, t::kInt)                                 \
  F(6, GetTableCellType, t::kInt, t::kString, t::kInt, t::kInt, t::kInt)                           \
  F(7, GetTableCellTypeByIntKey, t::kInt, t::kString, t::kInt, t::kString, t::kInt)                \
  F(8, GetTableCellTypeByStringKey, t::kInt, t::kString, t::kString, t::kString, t::kInt)          \
  F(9, GetTableCellTypeByRow, t::kInt, t::kString, t::kInt, t::kString, t::kInt)                   \
  F(10, Exists, t::kBool, t::kString, t::kInt)                                                     \
  F(11, ArrayElementExists, t::kBool, t::kString, t::kInt, t::kInt)                                \
  F(12, TableCellExists, t::kBool, t::kString, t::kInt, t::kInt, t::kInt)                          \
  F(13, TableCellExistsByIntKey, t::kBool, t::kString, t::kInt, t::kString, t::kInt)               \
  F(14, TableCellExistsByStringKey, t::kBool, t::kString, t::kString, t::kString, t::kInt)         \
  F(15, TableCellExistsByRow, t::kBool, t::kString, t::kInt, t::kString, t::kInt)                  \
  F(16, GetInt, t::kBool, t::kString, t::kRefInt, t::kInt)                                         \
  F(17, GetFloat, t::kBool, t::kString, t::kRefFloat, t::kInt)                                     \
  F(18, GetString, t::kBool, t::kString, t::kRefString, t::kInt)                                   \
  F(19, GetArrayInt, t::kBool, t::kString, t::kInt, t::kRefInt, t::kInt)                           \
  F(20, GetArrayFloat, t::kBool, t::kString, t::kInt, t::kRefFloat, t::kInt)                       \
  F(21, GetArrayString, t::kBool, t::kString, t::kInt, t::kRefString, t::kInt)                     \
  F(22, GetTableInt, t::kBool, t::kString, t::kInt, t::kInt, t::kRefInt, t::kInt)                  \
  F(23, GetTableFloat, t::kBool, t::kString, t::kInt, t::kInt, t::kRefFloat, t::kInt)              \
  F(24, GetTableString, t::kBool, t::kString, t::kInt, t::kInt, t::kRefString, t::kInt)            \
  F(25, FindTableRowByIntKey, t::kInt, t::kString, t::kInt, t::kInt)                               \
  F(26, FindTableRowByStringKey, t::kInt, t::kString, t::kString, t::kInt)                         \
  F(27, GetTableIntByIntKey, t::kBool, t::kString, t::kInt, t::kString, t::kRefInt, t::kInt)       \
  F(28, GetTableFloatByIntKey, t::kBool, t::kString, t::kInt, t::kString, t::kRefFloat, t::kInt)   \
  F(29, GetTableStringByIntKey, t::kBool, t::kString, t::kInt, t::kString, t::kRefString, t::kInt) \
  F(30, GetTableIntByStringKey, t::kBool, t::kString, t::kString, t::kString, t::kRefInt, t::kInt) \
  F(31, GetTableFloatByStringKey, t::kBool, t::kString, t::kString, t::kString, t::kRefFloat,      \
    t::kInt)                                                                                       \
  F(32, GetTableStringByStringKey, t::kBool, t::kString, t::kString, t::kString, t::kRefString,    \
    t::kInt)                                                                                       \
  F(33, GetTableIntByRow, t::kBool, t::kString, t::kInt, t::kString, t::kRefInt, t::kInt)          \
  F(34, GetTableFloatByRow, t::kBool, t::kString, t::kInt, t::kString, t::kRefFloat, t::kInt)      \
  F(35, GetTableStringByRow, t::kBool, t::kString, t::kInt, t::kString, t::kRefString, t::kInt)    \
  F(36, GetTreeGroupCount, t::kInt, t::kString, t::kInt)                                           \
  F(37, GetTreeEntryCount, t::kInt, t::kString, t::kInt)                                           \
  F(38, GetTreeGroupName, t::kBool, t::kString, t::kInt, t::kRefString, t::kInt)                   \
  F(39, GetTreeEntryName, t::kBool, t::kString, t::kInt, t::kRefString, t::kInt)                   \
  F(40, GetTreeGroupNames, t::kBool, t::kString, t::kRefArrayString, t::kInt)                      \
  F(41, GetTreeEntryNames, t::kBool, t::kString, t::kRefArrayString, t::kInt)

// Serves numbered script calls as queries on EX readers. MAINEXFILE_FUNCTIONS is the single list
// behind the function numbers, the signature rows and the table given to the binder, so these
// three cannot drift apart. A call enters MainEXFile_Dispatch, which picks a case by number and
// hands one or two lambdas to IntResult, BoolResult or RefResult; the helper finds the reader
// through the ID argument, runs the lambdas and fills the result slot. Reload and AddTextFile take
// no ID and work on the main EX object itself. The code keeps no state of its own between calls.
enum Number : int32_t { MAINEXFILE_FUNCTIONS(HLL_FUNCTION_NUMBER) };
// The parameter order in a row fixes the slot numbers used in the dispatch. GetTableInt lists
// string, int, int, ref int, int, so the name is slot 0, the row 1, the column 2, the output 3 and
// the ID 4. Changing a row means changing the slots of its case as well.
constexpr hll::FunctionRow kRows[] = {MAINEXFILE_FUNCTIONS(HLL_FUNCTION_ROW)};
// Built at compile time with its size computed from kRows, so a new row needs no separate count to
// be kept in step.
constexpr auto kTable = hll::NumberedTable<hll::TableSize(kRows)>(kRows);

#undef MAINEXFILE_FUNCTIONS

}  // namespace mainexfile_functions

namespace {

// Gives the text of a string argument, or null when the slot holds no string object. The
// characters are not copied: the pointer refers to text held by the script's string, so it is used
// at once within the query and not stored.
const char* Text(const uint64_t* args, int i) {
  IString* s = hll::String(args, i);
  return s ? s->GetText() : nullptr;
}

// Treats the slot as a data set ID. Null means that no reader was found, and the three result
// helpers test for it before any query runs. No reference is taken or released here.
IEXReader* ReaderAt(const uint64_t* args, int i) {
  return mainex::FindEXReader(hll::Int(args, i));
}

// Functions with an int (or kind, count, row) result: 0 when the ID has no reader.
template <class Query>
void IntResult(const uint64_t* args, int idSlot, uint64_t* result, Query query) {
  IEXReader* reader = ReaderAt(args, idSlot);
  // The lambda runs only with a reader, so it may use its argument without a test. It is also
  // finished before this helper returns, which is why the cases can capture the argument pointer
  // by reference.
  hll::SetInt(result, reader ? query(reader) : 0);
}

// Used for the existence queries and for the tree name queries, whose lambdas also hand an output
// to the reader. Without a reader the lambda does not run, so such an output stays as it was.
template <class Query>
void BoolResult(const uint64_t* args, int idSlot, uint64_t* result, Query query) {
  IEXReader* reader = ReaderAt(args, idSlot);
  hll::SetBool(result, reader ? query(reader) : false);
}

// Functions with a ref output: false without a reader, without an output or when the value does
// not exist (the output then keeps its value); otherwise the value is written and true answered.
template <class Out, class Exists, class Read>
void RefResult(const uint64_t* args, int idSlot, Out* out, uint64_t* result, Exists exists,
               Read read) {
  IEXReader* reader = ReaderAt(args, idSlot);
  // The order of the tests matters: exists calls into the reader, so the null test must come
  // first, and read writes through the output, so that must be known to be there too.
  if (reader == nullptr || out == nullptr || !exists(reader)) {
    hll::SetBool(result, false);
    return;
  }
  // Since existence was settled beforehand, a stored 0 can be told from a missing value: the first
  // writes 0 and answers true, the second writes nothing and answers false.
  read(reader, out);
  hll::SetBool(result, true);
}

// Adds the definitions of an EX text file to the main EX file, in front of the readers already
// held, so its names win over equal names loaded earlier. Nothing checks whether the file was
// added before; a second call puts another reader in front of the first. False when there is no
// main EX object or no reader could be made from the file.
bool AddTextFile(const char* path) {
  mainex::CMainEXFile* mainEX = mainex::GetMainEXFile();
  if (mainEX == nullptr) return false;
  // The local reference owns the new reader until the function ends. AddReaderFirst takes its own
  // reference, so the reader lives on in the main EX object after this one is dropped. A null path
  // is turned into an empty one before the call.
  const auto reader = common::AdoptRef(exfile::CreateEXReaderFromTextFile(path ? path : ""));
  if (reader == nullptr) return false;
  mainEX->AddReaderFirst(reader.get());
  return true;
}

}  // namespace

// The return value tells only whether the function number is known; the outcome of the query goes
// into the result slot. GetInt for a name that does not exist therefore returns true here and
// stores false in the result.
bool MainEXFile_Dispatch(int32_t function, uint64_t* args, uint64_t* result) {
  using namespace mainexfile_functions;
  using R = IEXReader*;
  const uint64_t* a = args;
  // Number has int32_t as its fixed underlying type, so the cast is well defined for any function
  // number, and an unknown one simply matches no case. With no default label, compilers can warn
  // when a row is added without a case.
  switch (Number(function)) {
    case kReload:
      // The answer is true even when there is no main EX object to reload, so the script cannot
      // tell the two situations apart.
      if (mainex::CMainEXFile* mainEX = mainex::GetMainEXFile()) mainEX->Reload();
      hll::SetBool(result, true);
      return true;
    case kAddTextFile:
      hll::SetBool(result, AddTextFile(Text(a, 0)));
      return true;

    // Kinds and counts.
    case kGetTableRowCount:
      // The second argument names the slot of the ID, which is the last parameter of the row: slot
      // 0 is the name here, slot 1 the ID. It must follow the row, or another argument would be
      // taken for the ID.
      IntResult(a, 1, result, [&](R r) { return r->GetTableRowCount(Text(a, 0)); });
      return true;
    case kGetElementCount:
      IntResult(a, 1, result, [&](R r) { return r->GetElementCount(Text(a, 0)); });
      return true;
    case kGetType:
      IntResult(a, 1, result, [&](R r) { return r->GetType(Text(a, 0)); });
      return true;
    case kGetArrayElementType:
      // The element index takes slot 1, which moves the ID to slot 2.
      IntResult(a, 2, result,
                [&](R r) { return r->GetArrayElementType(Text(a, 0), hll::Int(a, 1)); });
      return true;
    case kGetTableCellType:
      // Row and column are both numbers here and fill slots 1 and 2, so the ID is in slot 3. The
      // ByIntKey, ByStringKey and ByRow forms below keep this layout but give the column by name.
      IntResult(a, 3, result, [&](R r) {
        return r->GetTableCellType(Text(a, 0), hll::Int(a, 1), hll::Int(a, 2));
      });
      return true;
    case kGetTableCellTypeByIntKey:
      IntResult(a, 3, result, [&](R r) {
        return r->GetTableCellTypeByIntKey(Text(a, 0), hll::Int(a, 1), Text(a, 2));
      });
      return true;
    case kGetTableCellTypeByStringKey:
      // Slot 1 is read as text here and as a number in the int key form. The accessor has to match
      // the parameter type in the function's row, because the raw 64-bit slot carries no type that
      // this code could check.
      IntResult(a, 3, result, [&](R r) {
        return r->GetTableCellTypeByStringKey(Text(a, 0), Text(a, 1), Text(a, 2));
      });
      return true;
    case kGetTableCellTypeByRow:
      // Same slots and types as the int key form; only the reader's method differs. The number in
      // slot 1 is a row position here and a key to be looked up there.
      IntResult(a, 3, result, [&](R r) {
        return r->GetTableCellTypeByRow(Text(a, 0), hll::Int(a, 1), Text(a, 2));
      });
      return true;

    // Existence.
    case kExists:
      // The existence queries from here on are also the tests that the value functions below pass
      // to RefResult, each in the form that matches its way of addressing the value.
      BoolResult(a, 1, result, [&](R r) { return r->Exists(Text(a, 0)); });
      return true;
    case kArrayElementExists:
      BoolResult(a, 2, result,
                 [&](R r) { return r->ArrayElementExists(Text(a, 0), hll::Int(a, 1)); });
      return true;
    case kTableCellExists:
      BoolResult(a, 3, result, [&](R r) {
        return r->TableCellExists(Text(a, 0), hll::Int(a, 1), hll::Int(a, 2));
      });
      return true;
    case kTableCellExistsByIntKey:
      BoolResult(a, 3, result, [&](R r) {
        return r->TableCellExistsByIntKey(Text(a, 0), hll::Int(a, 1), Text(a, 2));
      });
      return true;
    case kTableCellExistsByStringKey:
      BoolResult(a, 3, result, [&](R r) {
        return r->TableCellExistsByStringKey(Text(a, 0), Text(a, 1), Text(a, 2));
      });
      return true;
    case kTableCellExistsByRow:
      BoolResult(a, 3, result, [&](R r) {
        return r->TableCellExistsByRow(Text(a, 0), hll::Int(a, 1), Text(a, 2));
      });
      return true;

    // Plain values.
    case kGetInt:
      // The output stands before the ID, so the output is slot 1 and the ID slot 2. The test asks
      // only whether the name exists, not what kind it has: for a definition of another kind the
      // answer is still true and the variable receives whatever the reader's GetInt gives.
      RefResult(
          a, 2, hll::IntRef(a, 1), result, [&](R r) { return r->Exists(Text(a, 0)); },
          [&](R r, int32_t* out) { *out = r->GetInt(Text(a, 0)); });
      return true;
    case kGetFloat:
      RefResult(
          a, 2, hll::FloatRef(a, 1), result, [&](R r) { return r->Exists(Text(a, 0)); },
          [&](R r, float* out) { *out = r->GetFloat(Text(a, 0)); });
      return true;
    case kGetString:
      // A string output is the script's string object itself, fetched with the same accessor as a
      // string input. The reader fills it in place, so the lambda passes the pointer on where the
      // int and float forms assign through it.
      RefResult(
          a, 2, hll::String(a, 1), result, [&](R r) { return r->Exists(Text(a, 0)); },
          [&](R r, IString* out) { r->GetString(Text(a, 0), out); });
      return true;

    // Array elements.
    case kGetArrayInt:
      // The test includes the index and not just the name, so an index for which the reader
      // reports no element leaves the script's variable as it was.
      RefResult(
          a, 3, hll::IntRef(a, 2), result,
          [&](R r) { return r->ArrayElementExists(Text(a, 0), hll::Int(a, 1)); },
          [&](R r, int32_t* out) { *out = r->GetArrayInt(Text(a, 0), hll::Int(a, 1)); });
      return true;
    case kGetArrayFloat:
      RefResult(
          a, 3, hll::FloatRef(a, 2), result,
          [&](R r) { return r->ArrayElementExists(Text(a, 0), hll::Int(a, 1)); },
          [&](R r, float* out) { *out = r->GetArrayFloat(Text(a, 0), hll::Int(a, 1)); });
      return true;
    case kGetArrayString:
      RefResult(
          a, 3, hll::String(a, 2), result,
          [&](R r) { return r->ArrayElementExists(Text(a, 0), hll::Int(a, 1)); },
          [&](R r, IString* out) { r->GetArrayString(Text(a, 0), hll::Int(a, 1), out); });
      return true;

    // Table cells by row and column number.
    case kGetTableInt:
      // With five arguments the output is slot 3 and the ID slot 4. The test and the read must use
      // the same name, row and column; otherwise a true answer would vouch for a different cell.
      RefResult(
          a, 4, hll::IntRef(a, 3), result,
          [&](R r) { return r->TableCellExists(Text(a, 0), hll::Int(a, 1), hll::Int(a, 2)); },
          [&](R r, int32_t* out) {
            *out = r->GetTableInt(Text(a, 0), hll::Int(a, 1), hll::Int(a, 2));
          });
      return true;
    case kGetTableFloat:
      RefResult(
          a, 4, hll::FloatRef(a, 3), result,
          [&](R r) { return r->TableCellExists(Text(a, 0), hll::Int(a, 1), hll::Int(a, 2)); },
          [&](R r, float* out) {
            *out = r->GetTableFloat(Text(a, 0), hll::Int(a, 1), hll::Int(a, 2));
          });
      return true;
    case kGetTableString:
      RefResult(
          a, 4, hll::String(a, 3), result,
          [&](R r) { return r->TableCellExists(Text(a, 0), hll::Int(a, 1), hll::Int(a, 2)); },
          [&](R r, IString* out) {
            r->GetTableString(Text(a, 0), hll::Int(a, 1), hll::Int(a, 2), out);
          });
      return true;

    // Key lookups.
    case kFindTableRowByIntKey:
      // An ID without a reader gives 0 here, like the other int results, whereas the main EX file
      // answers -1 when none of its readers has the name. A result of 0 is thus not the sign of a
      // failed lookup within a data set.
      IntResult(a, 2, result,
                [&](R r) { return r->FindTableRowByIntKey(Text(a, 0), hll::Int(a, 1)); });
      return true;
    case kFindTableRowByStringKey:
      IntResult(a, 2, result,
                [&](R r) { return r->FindTableRowByStringKey(Text(a, 0), Text(a, 1)); });
      return true;

    // Table cells by int key and column name.
    case kGetTableIntByIntKey:
      // The key goes to the reader twice, once to test the cell and once to read it. A missing
      // cell costs only the first query and leaves the output alone.
      RefResult(
          a, 4, hll::IntRef(a, 3), result,
          [&](R r) { return r->TableCellExistsByIntKey(Text(a, 0), hll::Int(a, 1), Text(a, 2)); },
          [&](R r, int32_t* out) {
            *out = r->GetTableIntByIntKey(Text(a, 0), hll::Int(a, 1), Text(a, 2));
          });
      return true;
    case kGetTableFloatByIntKey:
      RefResult(
          a, 4, hll::FloatRef(a, 3), result,
          [&](R r) { return r->TableCellExistsByIntKey(Text(a, 0), hll::Int(a, 1), Text(a, 2)); },
          [&](R r, float* out) {
            *out = r->GetTableFloatByIntKey(Text(a, 0), hll::Int(a, 1), Text(a, 2));
          });
      return true;
    case kGetTableStringByIntKey:
      RefResult(
          a, 4, hll::String(a, 3), result,
          [&](R r) { return r->TableCellExistsByIntKey(Text(a, 0), hll::Int(a, 1), Text(a, 2)); },
          [&](R r, IString* out) {
            r->GetTableStringByIntKey(Text(a, 0), hll::Int(a, 1), Text(a, 2), out);
          });
      return true;

    // Table cells by string key and column name.
    case kGetTableIntByStringKey:
      // Slots 0 to 2 are all text in this group: name, key and column. Only their order tells them
      // apart, so swapping two of them would still compile.
      RefResult(
          a, 4, hll::IntRef(a, 3), result,
          [&](R r) { return r->TableCellExistsByStringKey(Text(a, 0), Text(a, 1), Text(a, 2)); },
          [&](R r, int32_t* out) {
            *out = r->GetTableIntByStringKey(Text(a, 0), Text(a, 1), Text(a, 2));
          });
      return true;
    case kGetTableFloatByStringKey:
      RefResult(
          a, 4, hll::FloatRef(a, 3), result,
          [&](R r) { return r->TableCellExistsByStringKey(Text(a, 0), Text(a, 1), Text(a, 2)); },
          [&](R r, float* out) {
            *out = r->GetTableFloatByStringKey(Text(a, 0), Text(a, 1), Text(a, 2));
          });
      return true;
    case kGetTableStringByStringKey:
      RefResult(
          a, 4, hll::String(a, 3), result,
          [&](R r) { return r->TableCellExistsByStringKey(Text(a, 0), Text(a, 1), Text(a, 2)); },
          [&](R r, IString* out) {
            r->GetTableStringByStringKey(Text(a, 0), Text(a, 1), Text(a, 2), out);
          });
      return true;

    // Table cells by row number and column name.
    case kGetTableIntByRow:
      // Slot 1 is the row number itself, so no key takes part in either query; the column is still
      // given by name.
      RefResult(
          a, 4, hll::IntRef(a, 3), result,
          [&](R r) { return r->TableCellExistsByRow(Text(a, 0), hll::Int(a, 1), Text(a, 2)); },
          [&](R r, int32_t* out) {
            *out = r->GetTableIntByRow(Text(a, 0), hll::Int(a, 1), Text(a, 2));
          });
      return true;
    case kGetTableFloatByRow:
      RefResult(
          a, 4, hll::FloatRef(a, 3), result,
          [&](R r) { return r->TableCellExistsByRow(Text(a, 0), hll::Int(a, 1), Text(a, 2)); },
          [&](R r, float* out) {
            *out = r->GetTableFloatByRow(Text(a, 0), hll::Int(a, 1), Text(a, 2));
          });
      return true;
    case kGetTableStringByRow:
      RefResult(
          a, 4, hll::String(a, 3), result,
          [&](R r) { return r->TableCellExistsByRow(Text(a, 0), hll::Int(a, 1), Text(a, 2)); },
          [&](R r, IString* out) {
            r->GetTableStringByRow(Text(a, 0), hll::Int(a, 1), Text(a, 2), out);
          });
      return true;

    // Trees.
    case kGetTreeGroupCount:
      // The tree counts use the plain int path, so 0 stands for an unknown ID as well as for the
      // reader's own answer of 0.
      IntResult(a, 1, result, [&](R r) { return r->GetTreeGroupCount(Text(a, 0)); });
      return true;
    case kGetTreeEntryCount:
      IntResult(a, 1, result, [&](R r) { return r->GetTreeEntryCount(Text(a, 0)); });
      return true;
    case kGetTreeGroupName:
      // Although this function has a ref output, it goes through BoolResult: the reader receives
      // the output string directly and its own answer tells whether a name was found. There is no
      // separate existence query as in RefResult. The output is slot 2 and the ID slot 3.
      BoolResult(a, 3, result, [&](R r) {
        return r->GetTreeGroupName(Text(a, 0), hll::Int(a, 1), hll::String(a, 2));
      });
      return true;
    case kGetTreeEntryName:
      BoolResult(a, 3, result, [&](R r) {
        return r->GetTreeEntryName(Text(a, 0), hll::Int(a, 1), hll::String(a, 2));
      });
      return true;
    case kGetTreeGroupNames:
      // The whole list goes into the script's array in one call, so there is no index and the ID
      // moves up to slot 2. The reader does the filling and its answer is passed on unchanged.
      BoolResult(a, 2, result,
                 [&](R r) { return r->GetTreeGroupNames(Text(a, 0), hll::Array(a, 1)); });
      return true;
    case kGetTreeEntryNames:
      BoolResult(a, 2, result,
                 [&](R r) { return r->GetTreeEntryNames(Text(a, 0), hll::Array(a, 1)); });
      return true;
  }
  // Each case returns by itself, so control gets here only for a number without a case.
  return false;
}

namespace mainex {

// Hands over the dispatch together with kTable, so the signatures and the code that reads the
// slots by them arrive as a pair. The result is the binder's own answer.
bool RegisterMainEXFileLibrary() {
  return hllbinder::RegisterBuiltinDispatch("MainEXFile", MainEXFile_Dispatch,
                                            mainexfile_functions::kTable);
}

}  // namespace mainex
