// The MainEXFile script library: the game script's reads of EX definition data, from the main EX
// file (ID 0) or any data set registered in the EX ID table. Functions 0 to 41; the last argument
// of functions 2 to 41 is the data set's ID.
//
//   0 Reload() -> bool (always true)          1 AddTextFile(path) -> bool
//   2 GetTableRowCount  3 GetElementCount  4 GetType  5 GetArrayElementType  6 GetTableCellType
//   7 GetTableCellTypeByIntKey  8 GetTableCellTypeByStringKey  9 GetTableCellTypeByRow
//  10 Exists  11 ArrayElementExists  12 TableCellExists  13 TableCellExistsByIntKey
//  14 TableCellExistsByStringKey  15 TableCellExistsByRow
//  16-18 GetInt/GetFloat/GetString  19-21 GetArray...  22-24 GetTable...  (ref outputs)
//  25 FindTableRowByIntKey  26 FindTableRowByStringKey
//  27-29 GetTable...ByIntKey  30-32 GetTable...ByStringKey  33-35 GetTable...ByRow  (ref outputs)
//  36 GetTreeGroupCount  37 GetTreeEntryCount  38 GetTreeGroupName  39 GetTreeEntryName
//  40 GetTreeGroupNames  41 GetTreeEntryNames
//
// An ID without a reader gives 0 or false and writes nothing. A function with a ref output
// writes it, and answers true, only when the value exists; otherwise the script's variable keeps
// its value.
#pragma once

#include <cstdint>

// False for a function number outside 0 to 41 (nothing is touched), true otherwise.
bool MainEXFile_Dispatch(int32_t function, uint64_t* args, uint64_t* result);

namespace mainex {

// Installs MainEXFile_Dispatch as the built-in library "MainEXFile".
bool RegisterMainEXFileLibrary();

}  // namespace mainex
