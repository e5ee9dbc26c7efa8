// The records one EX data set is held in: a definition (any kind), an array (also a table row),
// a table with its columns and key indexes, and one column. Names and values are masked while
// stored (data/ex_mask.h); every accessor takes and gives plain values.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ex_reader.h"

namespace exfile {

class CDefineData;
class CDefineDataTree;
class CDebugOutputWrapper;

// An array, or the cells of a table row: owned, nameless element definitions in order.
class CDefineDataArray {
 public:
  CDefineDataArray();
  virtual ~CDefineDataArray();
  CDefineDataArray(const CDefineDataArray&) = delete;
  CDefineDataArray& operator=(const CDefineDataArray&) = delete;

  // Appends a fresh nameless definition (kind 0) for the reader to fill.
  CDefineData* AddElement();
  // Null when the index is negative, past the end, or the element is absent.
  CDefineData* GetElement(int32_t index) const;
  int32_t GetCount() const { return int32_t(elements_.size()); }
  std::string GetElementString(int32_t index) const;
  void Clear();

 private:
  std::vector<std::unique_ptr<CDefineData>> elements_;
};

// One table column: kind 1 int, 2 float or 3 string, an optional default and the key flag.
class CFormatData {
 public:
  explicit CFormatData(const std::string& name);
  virtual ~CFormatData() = default;

  std::string GetName() const;
  int32_t GetKind() const { return int32_t(kind_); }
  void SetKind(int32_t kind) { kind_ = uint32_t(kind); }
  bool HasDefault() const { return hasDefault_ != 0; }
  void SetHasDefault(bool value) { hasDefault_ = value ? 1 : 0; }
  bool IsKey() const { return key_ != 0; }
  void SetKey(bool value) { key_ = value ? 1 : 0; }

  int32_t GetDefaultInt() const;
  void SetDefaultInt(int32_t value);
  float GetDefaultFloat() const;
  void SetDefaultFloat(float value);
  std::string GetDefaultString() const;
  void SetDefaultString(const std::string& value);

 private:
  uint8_t hasDefault_ = 0;
  uint8_t key_ = 0;
  uint32_t kind_ = 0;
  std::string name_;  // masked
  int32_t defaultInt_;
  uint32_t defaultFloat_;
  std::string defaultString_;  // masked
};

// A table's columns in order. Names compare byte-wise, case-sensitively.
class CFormatDataList {
 public:
  CFormatDataList();
  virtual ~CFormatDataList();
  CFormatDataList(const CFormatDataList&) = delete;
  CFormatDataList& operator=(const CFormatDataList&) = delete;

  // The first column of that name, or a new one (kind 0, no flags, zero defaults) appended.
  CFormatData* GetOrAddColumn(const std::string& name);
  bool HasColumn(const std::string& name) const { return FindColumn(name) >= 0; }
  bool HasKeyColumn() const;
  // Index of the first column of that name, -1 when none.
  int32_t FindColumn(const std::string& name) const;
  CFormatData* GetColumn(int32_t index) const;
  int32_t GetCount() const { return int32_t(columns_.size()); }
  void Clear();

 private:
  std::vector<std::unique_ptr<CFormatData>> columns_;
};

// A table: columns, rows of cells in column order, and the index of the key column's values.
// A cell is absent when the row or column is negative or past the end of the table or row.
class CDefineDataTable {
 public:
  CDefineDataTable();
  virtual ~CDefineDataTable();
  CDefineDataTable(const CDefineDataTable&) = delete;
  CDefineDataTable& operator=(const CDefineDataTable&) = delete;

  CFormatDataList& GetColumns() { return columns_; }
  const CFormatDataList& GetColumns() const { return columns_; }

  CDefineDataArray* AddRow();
  CDefineDataArray* GetRow(int32_t index) const;
  int32_t GetRowCount() const { return int32_t(rows_.size()); }

  CDefineData* GetCell(int32_t row, int32_t column) const;
  int32_t GetCellType(int32_t row, int32_t column) const;
  bool CellExists(int32_t row, int32_t column) const { return GetCell(row, column) != nullptr; }
  // None of these checks the cell's kind.
  int32_t GetCellInt(int32_t row, int32_t column) const;
  float GetCellFloat(int32_t row, int32_t column) const;
  std::string GetCellString(int32_t row, int32_t column) const;

  // Indexes the key column's values once all rows are read. Fails for a key column that is
  // neither int nor string (silently) and for duplicate keys (one message per duplicated key).
  bool BuildKeyIndex(CDebugOutputWrapper& log);
  int32_t FindRowByStringKey(const std::string& key) const;
  int32_t FindRowByIntKey(int32_t key) const;

  void Clear();

 private:
  CFormatDataList columns_;
  std::vector<std::unique_ptr<CDefineDataArray>> rows_;
  std::map<int32_t, int32_t> intKeys_;         // masked key -> row
  std::map<std::string, int32_t> stringKeys_;  // masked key -> row
};

// One definition. Every value field exists whatever the kind; the kind says which one counts.
class CDefineData {
 public:
  CDefineData();
  explicit CDefineData(const std::string& name);
  virtual ~CDefineData();
  CDefineData(const CDefineData&) = delete;
  CDefineData& operator=(const CDefineData&) = delete;

  std::string GetName() const;
  void SetName(const std::string& name);
  int32_t GetKind() const { return int32_t(kind_); }
  void SetKind(int32_t kind) { kind_ = uint32_t(kind); }
  bool GetMerge() const { return merge_ != 0; }
  void SetMerge(bool merge) { merge_ = merge ? 1 : 0; }

  int32_t GetInt() const;
  void SetInt(int32_t value);
  float GetFloat() const;
  void SetFloat(float value);
  std::string GetString() const;
  void SetString(const std::string& value);

  // "" unless the kind is array (table) and the element (cell) exists.
  std::string GetArrayElementString(int32_t index) const;
  std::string GetTableCellString(int32_t row, int32_t column) const;

  CDefineDataTable& GetTable() { return table_; }
  const CDefineDataTable& GetTable() const { return table_; }
  CDefineDataArray& GetArray() { return array_; }
  const CDefineDataArray& GetArray() const { return array_; }
  // The tree, made on first call with this definition's name as the root's name.
  CDefineDataTree* GetTree();
  // The tree when it has been made, else null.
  CDefineDataTree* FindTree() const { return tree_.get(); }

 private:
  std::string name_;  // masked
  uint32_t kind_ = 0;
  uint8_t merge_ = 0;
  int32_t int_;
  uint32_t float_;
  std::string string_;  // masked
  CDefineDataTable table_;
  CDefineDataArray array_;
  std::unique_ptr<CDefineDataTree> tree_;
};

}  // namespace exfile
