// exfile::CEXReader: the IEXReader of one EX data set, over its own store and analyser. Made by
// the creators of data/ex_loader.h; tests and the main EX file may also make and load one
// directly. Names that resolve to nothing are answered from an empty definition.
#pragma once

#include <cstddef>
#include <string>

#include "data/ex_analyser.h"
#include "data/ex_define_data.h"
#include "data/ex_store.h"
#include "foundation/ex_reader.h"

namespace exfile {

class CEXReader : public common::RefCounted<IEXReader> {
 public:
  CEXReader() = default;
  ~CEXReader() override = default;

  // Each empties the store, then runs the analyser's load; memory loads copy the bytes first.
  bool LoadBinaryFile(const std::string& path);
  bool LoadBinaryMemory(const void* data, size_t size);
  bool LoadTextFolder(const std::string& folder);
  bool LoadTextFile(const std::string& path);
  bool LoadTextMemory(const void* data, size_t size);

  CEXAnalyser& GetAnalyser() { return analyser_; }
  CDefineDataFactory& GetStore() { return store_; }

  // IEXReader
  bool Reload() override;
  int32_t GetTableRowCount(const char* name) override;
  int32_t GetElementCount(const char* name) override;
  int32_t GetType(const char* name) override;
  int32_t GetArrayElementType(const char* name, int32_t index) override;
  int32_t GetTableCellType(const char* name, int32_t row, int32_t column) override;
  int32_t GetTableCellTypeByStringKey(const char* name, const char* key,
                                      const char* column) override;
  int32_t GetTableCellTypeByIntKey(const char* name, int32_t key, const char* column) override;
  int32_t GetTableCellTypeByRow(const char* name, int32_t row, const char* column) override;
  bool Exists(const char* name) override;
  bool ArrayElementExists(const char* name, int32_t index) override;
  bool TableCellExists(const char* name, int32_t row, int32_t column) override;
  bool TableCellExistsByStringKey(const char* name, const char* key, const char* column) override;
  bool TableCellExistsByIntKey(const char* name, int32_t key, const char* column) override;
  bool TableCellExistsByRow(const char* name, int32_t row, const char* column) override;
  int32_t GetInt(const char* name) override;
  float GetFloat(const char* name) override;
  void GetString(const char* name, IString* out) override;
  int32_t GetArrayInt(const char* name, int32_t index) override;
  float GetArrayFloat(const char* name, int32_t index) override;
  void GetArrayString(const char* name, int32_t index, IString* out) override;
  int32_t FindTableRowByStringKey(const char* name, const char* key) override;
  int32_t FindTableRowByIntKey(const char* name, int32_t key) override;
  int32_t GetTableInt(const char* name, int32_t row, int32_t column) override;
  float GetTableFloat(const char* name, int32_t row, int32_t column) override;
  void GetTableString(const char* name, int32_t row, int32_t column, IString* out) override;
  int32_t GetTableIntByStringKey(const char* name, const char* key, const char* column) override;
  int32_t GetTableIntByIntKey(const char* name, int32_t key, const char* column) override;
  float GetTableFloatByStringKey(const char* name, const char* key, const char* column) override;
  float GetTableFloatByIntKey(const char* name, int32_t key, const char* column) override;
  void GetTableStringByStringKey(const char* name, const char* key, const char* column,
                                 IString* out) override;
  void GetTableStringByIntKey(const char* name, int32_t key, const char* column,
                              IString* out) override;
  int32_t GetTableIntByRow(const char* name, int32_t row, const char* column) override;
  float GetTableFloatByRow(const char* name, int32_t row, const char* column) override;
  void GetTableStringByRow(const char* name, int32_t row, const char* column,
                           IString* out) override;
  int32_t GetTreeGroupCount(const char* name) override;
  int32_t GetTreeEntryCount(const char* name) override;
  bool GetTreeGroupName(const char* name, int32_t index, IString* out) override;
  bool GetTreeEntryName(const char* name, int32_t index, IString* out) override;
  bool GetTreeGroupNames(const char* name, IVMArray* out) override;
  bool GetTreeEntryNames(const char* name, IVMArray* out) override;
  IEXTreeReader* GetTreeReader(const char* name) override;

 private:
  // The definition a name resolves to, or the empty definition.
  const CDefineData& Resolve(const char* name) const;
  CDefineDataTree* ResolveNode(const char* name) const;
  // The row by key, then the column by name; -1 for either when absent.
  int32_t RowByStringKey(const CDefineData& data, const char* key) const;
  int32_t RowByIntKey(const CDefineData& data, int32_t key) const;
  int32_t ColumnByName(const CDefineData& data, const char* column) const;
  const CDefineData* Cell(const CDefineData& data, int32_t row, int32_t column) const;
  const CDefineData* ArrayElement(const CDefineData& data, int32_t index) const;

  CDefineDataFactory store_;
  CEXAnalyser analyser_;
  CDefineData empty_;
};

// Shows the reader's collected log in the failure notice; nothing for a null reader.
void ReportLoadFailure(CEXReader* reader);

}  // namespace exfile
