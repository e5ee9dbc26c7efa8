// The MainEXFile dispatch: finds the data set by ID in the EX ID table and calls the reader's
// query of the same name; ref outputs are written only for values that exist.
#include "data/main_ex_library.h"

#include "data/ex_id_table.h"
#include "data/ex_loader.h"
#include "data/main_ex_file.h"
#include "vm/hll.h"

namespace {

const char* Text(const uint64_t* args, int i) {
  IString* s = hll::String(args, i);
  return s ? s->GetText() : nullptr;
}

IEXReader* ReaderAt(const uint64_t* args, int i) {
  return mainex::FindEXReader(hll::Int(args, i));
}

// Functions with an int (or kind, count, row) result: 0 when the ID has no reader.
template <class Query>
void IntResult(const uint64_t* args, int idSlot, uint64_t* result, Query query) {
  IEXReader* reader = ReaderAt(args, idSlot);
  hll::SetInt(result, reader ? query(reader) : 0);
}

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
  if (reader == nullptr || out == nullptr || !exists(reader)) {
    hll::SetBool(result, false);
    return;
  }
  read(reader, out);
  hll::SetBool(result, true);
}

bool AddTextFile(const char* path) {
  mainex::CMainEXFile* mainEX = mainex::GetMainEXFile();
  if (mainEX == nullptr) return false;
  IEXReader* reader = exfile::CreateEXReaderFromTextFile(path ? path : "");
  if (reader == nullptr) return false;
  mainEX->AddReaderFirst(reader);
  reader->Release();
  return true;
}

}  // namespace

bool MainEXFile_Dispatch(int32_t function, uint64_t* args, uint64_t* result) {
  using R = IEXReader*;
  const uint64_t* a = args;
  switch (function) {
    case 0:
      if (mainex::CMainEXFile* mainEX = mainex::GetMainEXFile()) mainEX->Reload();
      hll::SetBool(result, true);
      return true;
    case 1:
      hll::SetBool(result, AddTextFile(Text(a, 0)));
      return true;

    // Kinds and counts.
    case 2:
      IntResult(a, 1, result, [&](R r) { return r->GetTableRowCount(Text(a, 0)); });
      return true;
    case 3:
      IntResult(a, 1, result, [&](R r) { return r->GetElementCount(Text(a, 0)); });
      return true;
    case 4:
      IntResult(a, 1, result, [&](R r) { return r->GetType(Text(a, 0)); });
      return true;
    case 5:
      IntResult(a, 2, result,
                [&](R r) { return r->GetArrayElementType(Text(a, 0), hll::Int(a, 1)); });
      return true;
    case 6:
      IntResult(a, 3, result, [&](R r) {
        return r->GetTableCellType(Text(a, 0), hll::Int(a, 1), hll::Int(a, 2));
      });
      return true;
    case 7:
      IntResult(a, 3, result, [&](R r) {
        return r->GetTableCellTypeByIntKey(Text(a, 0), hll::Int(a, 1), Text(a, 2));
      });
      return true;
    case 8:
      IntResult(a, 3, result, [&](R r) {
        return r->GetTableCellTypeByStringKey(Text(a, 0), Text(a, 1), Text(a, 2));
      });
      return true;
    case 9:
      IntResult(a, 3, result, [&](R r) {
        return r->GetTableCellTypeByRow(Text(a, 0), hll::Int(a, 1), Text(a, 2));
      });
      return true;

    // Existence.
    case 10:
      BoolResult(a, 1, result, [&](R r) { return r->Exists(Text(a, 0)); });
      return true;
    case 11:
      BoolResult(a, 2, result,
                 [&](R r) { return r->ArrayElementExists(Text(a, 0), hll::Int(a, 1)); });
      return true;
    case 12:
      BoolResult(a, 3, result, [&](R r) {
        return r->TableCellExists(Text(a, 0), hll::Int(a, 1), hll::Int(a, 2));
      });
      return true;
    case 13:
      BoolResult(a, 3, result, [&](R r) {
        return r->TableCellExistsByIntKey(Text(a, 0), hll::Int(a, 1), Text(a, 2));
      });
      return true;
    case 14:
      BoolResult(a, 3, result, [&](R r) {
        return r->TableCellExistsByStringKey(Text(a, 0), Text(a, 1), Text(a, 2));
      });
      return true;
    case 15:
      BoolResult(a, 3, result, [&](R r) {
        return r->TableCellExistsByRow(Text(a, 0), hll::Int(a, 1), Text(a, 2));
      });
      return true;

    // Plain values.
    case 16:
      RefResult(
          a, 2, hll::IntRef(a, 1), result, [&](R r) { return r->Exists(Text(a, 0)); },
          [&](R r, int32_t* out) { *out = r->GetInt(Text(a, 0)); });
      return true;
    case 17:
      RefResult(
          a, 2, hll::FloatRef(a, 1), result, [&](R r) { return r->Exists(Text(a, 0)); },
          [&](R r, float* out) { *out = r->GetFloat(Text(a, 0)); });
      return true;
    case 18:
      RefResult(
          a, 2, hll::String(a, 1), result, [&](R r) { return r->Exists(Text(a, 0)); },
          [&](R r, IString* out) { r->GetString(Text(a, 0), out); });
      return true;

    // Array elements.
    case 19:
      RefResult(
          a, 3, hll::IntRef(a, 2), result,
          [&](R r) { return r->ArrayElementExists(Text(a, 0), hll::Int(a, 1)); },
          [&](R r, int32_t* out) { *out = r->GetArrayInt(Text(a, 0), hll::Int(a, 1)); });
      return true;
    case 20:
      RefResult(
          a, 3, hll::FloatRef(a, 2), result,
          [&](R r) { return r->ArrayElementExists(Text(a, 0), hll::Int(a, 1)); },
          [&](R r, float* out) { *out = r->GetArrayFloat(Text(a, 0), hll::Int(a, 1)); });
      return true;
    case 21:
      RefResult(
          a, 3, hll::String(a, 2), result,
          [&](R r) { return r->ArrayElementExists(Text(a, 0), hll::Int(a, 1)); },
          [&](R r, IString* out) { r->GetArrayString(Text(a, 0), hll::Int(a, 1), out); });
      return true;

    // Table cells by row and column number.
    case 22:
      RefResult(
          a, 4, hll::IntRef(a, 3), result,
          [&](R r) { return r->TableCellExists(Text(a, 0), hll::Int(a, 1), hll::Int(a, 2)); },
          [&](R r, int32_t* out) {
            *out = r->GetTableInt(Text(a, 0), hll::Int(a, 1), hll::Int(a, 2));
          });
      return true;
    case 23:
      RefResult(
          a, 4, hll::FloatRef(a, 3), result,
          [&](R r) { return r->TableCellExists(Text(a, 0), hll::Int(a, 1), hll::Int(a, 2)); },
          [&](R r, float* out) {
            *out = r->GetTableFloat(Text(a, 0), hll::Int(a, 1), hll::Int(a, 2));
          });
      return true;
    case 24:
      RefResult(
          a, 4, hll::String(a, 3), result,
          [&](R r) { return r->TableCellExists(Text(a, 0), hll::Int(a, 1), hll::Int(a, 2)); },
          [&](R r, IString* out) {
            r->GetTableString(Text(a, 0), hll::Int(a, 1), hll::Int(a, 2), out);
          });
      return true;

    // Key lookups.
    case 25:
      IntResult(a, 2, result,
                [&](R r) { return r->FindTableRowByIntKey(Text(a, 0), hll::Int(a, 1)); });
      return true;
    case 26:
      IntResult(a, 2, result,
                [&](R r) { return r->FindTableRowByStringKey(Text(a, 0), Text(a, 1)); });
      return true;

    // Table cells by int key and column name.
    case 27:
      RefResult(
          a, 4, hll::IntRef(a, 3), result,
          [&](R r) { return r->TableCellExistsByIntKey(Text(a, 0), hll::Int(a, 1), Text(a, 2)); },
          [&](R r, int32_t* out) {
            *out = r->GetTableIntByIntKey(Text(a, 0), hll::Int(a, 1), Text(a, 2));
          });
      return true;
    case 28:
      RefResult(
          a, 4, hll::FloatRef(a, 3), result,
          [&](R r) { return r->TableCellExistsByIntKey(Text(a, 0), hll::Int(a, 1), Text(a, 2)); },
          [&](R r, float* out) {
            *out = r->GetTableFloatByIntKey(Text(a, 0), hll::Int(a, 1), Text(a, 2));
          });
      return true;
    case 29:
      RefResult(
          a, 4, hll::String(a, 3), result,
          [&](R r) { return r->TableCellExistsByIntKey(Text(a, 0), hll::Int(a, 1), Text(a, 2)); },
          [&](R r, IString* out) {
            r->GetTableStringByIntKey(Text(a, 0), hll::Int(a, 1), Text(a, 2), out);
          });
      return true;

    // Table cells by string key and column name.
    case 30:
      RefResult(
          a, 4, hll::IntRef(a, 3), result,
          [&](R r) { return r->TableCellExistsByStringKey(Text(a, 0), Text(a, 1), Text(a, 2)); },
          [&](R r, int32_t* out) {
            *out = r->GetTableIntByStringKey(Text(a, 0), Text(a, 1), Text(a, 2));
          });
      return true;
    case 31:
      RefResult(
          a, 4, hll::FloatRef(a, 3), result,
          [&](R r) { return r->TableCellExistsByStringKey(Text(a, 0), Text(a, 1), Text(a, 2)); },
          [&](R r, float* out) {
            *out = r->GetTableFloatByStringKey(Text(a, 0), Text(a, 1), Text(a, 2));
          });
      return true;
    case 32:
      RefResult(
          a, 4, hll::String(a, 3), result,
          [&](R r) { return r->TableCellExistsByStringKey(Text(a, 0), Text(a, 1), Text(a, 2)); },
          [&](R r, IString* out) {
            r->GetTableStringByStringKey(Text(a, 0), Text(a, 1), Text(a, 2), out);
          });
      return true;

    // Table cells by row number and column name.
    case 33:
      RefResult(
          a, 4, hll::IntRef(a, 3), result,
          [&](R r) { return r->TableCellExistsByRow(Text(a, 0), hll::Int(a, 1), Text(a, 2)); },
          [&](R r, int32_t* out) {
            *out = r->GetTableIntByRow(Text(a, 0), hll::Int(a, 1), Text(a, 2));
          });
      return true;
    case 34:
      RefResult(
          a, 4, hll::FloatRef(a, 3), result,
          [&](R r) { return r->TableCellExistsByRow(Text(a, 0), hll::Int(a, 1), Text(a, 2)); },
          [&](R r, float* out) {
            *out = r->GetTableFloatByRow(Text(a, 0), hll::Int(a, 1), Text(a, 2));
          });
      return true;
    case 35:
      RefResult(
          a, 4, hll::String(a, 3), result,
          [&](R r) { return r->TableCellExistsByRow(Text(a, 0), hll::Int(a, 1), Text(a, 2)); },
          [&](R r, IString* out) {
            r->GetTableStringByRow(Text(a, 0), hll::Int(a, 1), Text(a, 2), out);
          });
      return true;

    // Trees.
    case 36:
      IntResult(a, 1, result, [&](R r) { return r->GetTreeGroupCount(Text(a, 0)); });
      return true;
    case 37:
      IntResult(a, 1, result, [&](R r) { return r->GetTreeEntryCount(Text(a, 0)); });
      return true;
    case 38:
      BoolResult(a, 3, result, [&](R r) {
        return r->GetTreeGroupName(Text(a, 0), hll::Int(a, 1), hll::String(a, 2));
      });
      return true;
    case 39:
      BoolResult(a, 3, result, [&](R r) {
        return r->GetTreeEntryName(Text(a, 0), hll::Int(a, 1), hll::String(a, 2));
      });
      return true;
    case 40:
      BoolResult(a, 2, result,
                 [&](R r) { return r->GetTreeGroupNames(Text(a, 0), hll::Array(a, 1)); });
      return true;
    case 41:
      BoolResult(a, 2, result,
                 [&](R r) { return r->GetTreeEntryNames(Text(a, 0), hll::Array(a, 1)); });
      return true;
  }
  return false;
}

namespace {

namespace t = hll::type;
constexpr hll::Signature kMainEXFileFunctions[] = {
    /*  0 Reload                      */ {t::kBool, {}},
    /*  1 AddTextFile                 */ {t::kBool, {t::kString}},
    /*  2 GetTableRowCount            */ {t::kInt, {t::kString, t::kInt}},
    /*  3 GetElementCount             */ {t::kInt, {t::kString, t::kInt}},
    /*  4 GetType                     */ {t::kInt, {t::kString, t::kInt}},
    /*  5 GetArrayElementType         */ {t::kInt, {t::kString, t::kInt, t::kInt}},
    /*  6 GetTableCellType            */ {t::kInt, {t::kString, t::kInt, t::kInt, t::kInt}},
    /*  7 GetTableCellTypeByIntKey    */ {t::kInt, {t::kString, t::kInt, t::kString, t::kInt}},
    /*  8 GetTableCellTypeByStringKey */ {t::kInt, {t::kString, t::kString, t::kString, t::kInt}},
    /*  9 GetTableCellTypeByRow       */ {t::kInt, {t::kString, t::kInt, t::kString, t::kInt}},
    /* 10 Exists                      */ {t::kBool, {t::kString, t::kInt}},
    /* 11 ArrayElementExists          */ {t::kBool, {t::kString, t::kInt, t::kInt}},
    /* 12 TableCellExists             */ {t::kBool, {t::kString, t::kInt, t::kInt, t::kInt}},
    /* 13 TableCellExistsByIntKey     */ {t::kBool, {t::kString, t::kInt, t::kString, t::kInt}},
    /* 14 TableCellExistsByStringKey  */ {t::kBool, {t::kString, t::kString, t::kString, t::kInt}},
    /* 15 TableCellExistsByRow        */ {t::kBool, {t::kString, t::kInt, t::kString, t::kInt}},
    /* 16 GetInt                      */ {t::kBool, {t::kString, t::kRefInt, t::kInt}},
    /* 17 GetFloat                    */ {t::kBool, {t::kString, t::kRefFloat, t::kInt}},
    /* 18 GetString                   */ {t::kBool, {t::kString, t::kRefString, t::kInt}},
    /* 19 GetArrayInt                 */ {t::kBool, {t::kString, t::kInt, t::kRefInt, t::kInt}},
    /* 20 GetArrayFloat               */ {t::kBool, {t::kString, t::kInt, t::kRefFloat, t::kInt}},
    /* 21 GetArrayString              */ {t::kBool, {t::kString, t::kInt, t::kRefString, t::kInt}},
    /* 22 GetTableInt                 */
    {t::kBool, {t::kString, t::kInt, t::kInt, t::kRefInt, t::kInt}},
    /* 23 GetTableFloat               */
    {t::kBool, {t::kString, t::kInt, t::kInt, t::kRefFloat, t::kInt}},
    /* 24 GetTableString              */
    {t::kBool, {t::kString, t::kInt, t::kInt, t::kRefString, t::kInt}},
    /* 25 FindTableRowByIntKey        */ {t::kInt, {t::kString, t::kInt, t::kInt}},
    /* 26 FindTableRowByStringKey     */ {t::kInt, {t::kString, t::kString, t::kInt}},
    /* 27 GetTableIntByIntKey         */
    {t::kBool, {t::kString, t::kInt, t::kString, t::kRefInt, t::kInt}},
    /* 28 GetTableFloatByIntKey       */
    {t::kBool, {t::kString, t::kInt, t::kString, t::kRefFloat, t::kInt}},
    /* 29 GetTableStringByIntKey      */
    {t::kBool, {t::kString, t::kInt, t::kString, t::kRefString, t::kInt}},
    /* 30 GetTableIntByStringKey      */
    {t::kBool, {t::kString, t::kString, t::kString, t::kRefInt, t::kInt}},
    /* 31 GetTableFloatByStringKey    */
    {t::kBool, {t::kString, t::kString, t::kString, t::kRefFloat, t::kInt}},
    /* 32 GetTableStringByStringKey   */
    {t::kBool, {t::kString, t::kString, t::kString, t::kRefString, t::kInt}},
    /* 33 GetTableIntByRow            */
    {t::kBool, {t::kString, t::kInt, t::kString, t::kRefInt, t::kInt}},
    /* 34 GetTableFloatByRow          */
    {t::kBool, {t::kString, t::kInt, t::kString, t::kRefFloat, t::kInt}},
    /* 35 GetTableStringByRow         */
    {t::kBool, {t::kString, t::kInt, t::kString, t::kRefString, t::kInt}},
    /* 36 GetTreeGroupCount           */ {t::kInt, {t::kString, t::kInt}},
    /* 37 GetTreeEntryCount           */ {t::kInt, {t::kString, t::kInt}},
    /* 38 GetTreeGroupName            */ {t::kBool, {t::kString, t::kInt, t::kRefString, t::kInt}},
    /* 39 GetTreeEntryName            */ {t::kBool, {t::kString, t::kInt, t::kRefString, t::kInt}},
    /* 40 GetTreeGroupNames           */ {t::kBool, {t::kString, t::kRefArrayString, t::kInt}},
    /* 41 GetTreeEntryNames           */ {t::kBool, {t::kString, t::kRefArrayString, t::kInt}},
};

}  // namespace

namespace mainex {

bool RegisterMainEXFileLibrary() {
  return hllbinder::RegisterBuiltinDispatch("MainEXFile", MainEXFile_Dispatch,
                                            kMainEXFileFunctions);
}

}  // namespace mainex
