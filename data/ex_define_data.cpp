// Definitions, arrays, tables and columns of an EX data set (see ex_define_data.h).
#include "data/ex_define_data.h"

#include <map>

#include "data/ex_log.h"
#include "data/ex_mask.h"
#include "data/ex_tree.h"
#include "foundation/engine_text.h"
#include "foundation/format.h"

namespace exfile {

// ---- CDefineDataArray

CDefineDataArray::CDefineDataArray() = default;
// Defined here because the header declares the array before CDefineData is complete, and
// destroying the owned elements needs the full type.
CDefineDataArray::~CDefineDataArray() = default;

// Elements are held by pointer, so the returned address stays valid while the vector grows, until
// Clear or the array's destruction.
CDefineData* CDefineDataArray::AddElement() {
  elements_.push_back(std::make_unique<CDefineData>());
  return elements_.back().get();
}

CDefineData* CDefineDataArray::GetElement(int32_t index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return elements_[size_t(index)].get();
}

// An absent element and an empty string give the same result, and the element's kind is not
// checked.
std::string CDefineDataArray::GetElementString(int32_t index) const {
  const CDefineData* element = GetElement(index);
  return element ? element->GetString() : std::string();
}

void CDefineDataArray::Clear() {
  elements_.clear();
}

// ---- CFormatData / CFormatDataList

CFormatData::CFormatData(const std::string& name)
    : name_(MaskString(name)), defaultInt_(MaskInt(0)), defaultFloat_(MaskFloatValue(0.0f)) {}

std::string CFormatData::GetName() const {
  return UnmaskString(name_);
}
// MaskInt serves for both storing and reading, so it has to be its own inverse. Floats and strings
// use separate mask and unmask functions.
int32_t CFormatData::GetDefaultInt() const {
  return MaskInt(defaultInt_);
}
void CFormatData::SetDefaultInt(int32_t value) {
  defaultInt_ = MaskInt(value);
}
float CFormatData::GetDefaultFloat() const {
  return UnmaskFloatValue(defaultFloat_);
}
// Kept as a 32-bit pattern rather than a float, so the masked bits are not handled as a
// floating-point number.
void CFormatData::SetDefaultFloat(float value) {
  defaultFloat_ = MaskFloatValue(value);
}
std::string CFormatData::GetDefaultString() const {
  return UnmaskString(defaultString_);
}
void CFormatData::SetDefaultString(const std::string& value) {
  defaultString_ = MaskString(value);
}

CFormatDataList::CFormatDataList() = default;
CFormatDataList::~CFormatDataList() = default;

// The caller can't tell a found column from a new one, so code that must refuse duplicates asks
// HasColumn first.
CFormatData* CFormatDataList::GetOrAddColumn(const std::string& name) {
  const int32_t index = FindColumn(name);
  if (index >= 0) return columns_[size_t(index)].get();
  columns_.push_back(std::make_unique<CFormatData>(name));
  return columns_.back().get();
}

bool CFormatDataList::HasKeyColumn() const {
  for (const auto& column : columns_) {
    if (column->IsKey()) return true;
  }
  return false;
}

// Compares plain text, unmasking each column's name in turn, so the cost grows with the number of
// columns.
int32_t CFormatDataList::FindColumn(const std::string& name) const {
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i]->GetName() == name) return int32_t(i);
  }
  return -1;
}

CFormatData* CFormatDataList::GetColumn(int32_t index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return columns_[size_t(index)].get();
}

void CFormatDataList::Clear() {
  columns_.clear();
}

// ---- CDefineDataTable

CDefineDataTable::CDefineDataTable() = default;
CDefineDataTable::~CDefineDataTable() = default;

CDefineDataArray* CDefineDataTable::AddRow() {
  rows_.push_back(std::make_unique<CDefineDataArray>());
  return rows_.back().get();
}

CDefineDataArray* CDefineDataTable::GetRow(int32_t index) const {
  if (index < 0 || index >= GetRowCount()) return nullptr;
  return rows_[size_t(index)].get();
}

// A row index out of range and a row too short for the column both give null, which the typed
// getters below turn into their own empty result.
CDefineData* CDefineDataTable::GetCell(int32_t row, int32_t column) const {
  const CDefineDataArray* cells = GetRow(row);
  return cells ? cells->GetElement(column) : nullptr;
}

int32_t CDefineDataTable::GetCellType(int32_t row, int32_t column) const {
  const CDefineData* cell = GetCell(row, column);
  return cell ? cell->GetKind() : kEXNone;
}

// A missing cell reads as 0, just like a stored 0; CellExists tells them apart. The column's
// default is not applied here.
int32_t CDefineDataTable::GetCellInt(int32_t row, int32_t column) const {
  const CDefineData* cell = GetCell(row, column);
  return cell ? cell->GetInt() : 0;
}

float CDefineDataTable::GetCellFloat(int32_t row, int32_t column) const {
  const CDefineData* cell = GetCell(row, column);
  return cell ? cell->GetFloat() : 0.0f;
}

std::string CDefineDataTable::GetCellString(int32_t row, int32_t column) const {
  const CDefineData* cell = GetCell(row, column);
  return cell ? cell->GetString() : std::string();
}

namespace {

// The two overloads let IndexKeys print int and string keys with the same call.
std::string KeyText(int32_t key) {
  return FormatToString("%d", key);
}
const std::string& KeyText(const std::string& key) {
  return key;
}

// Records every row's key in `rows` and the first row of each key in `index` (by masked key).
// Reports each key held by two or more rows, in ascending key order.
template <class Key, class MaskFn, class ValueFn>
bool IndexKeys(const std::vector<std::unique_ptr<CDefineDataArray>>& table, int32_t keyColumn,
               std::map<Key, int32_t>& index, MaskFn mask, ValueFn value,
               CDebugOutputWrapper& log) {
  // Grouped by plain key so that messages come out in readable order; the lookup index is keyed by
  // the masked value and sorts differently.
  std::map<Key, std::vector<int32_t>> rows;
  for (size_t r = 0; r < table.size(); ++r) {
    const CDefineData* cell = table[r] ? table[r]->GetElement(keyColumn) : nullptr;
    if (!cell) continue;
    const Key key = value(*cell);
    rows[key].push_back(int32_t(r));
    // emplace does not replace an existing entry, so the first row with a key wins. Keys 5, 7, 5
    // give 5 -> row 0 and 7 -> row 1.
    index.emplace(mask(key), int32_t(r));
  }
  // Equal sizes mean that each row supplied a key and no two keys match. Keys 5, 7, 5 make two
  // groups for three rows, so the check goes on to report. A row without a key cell also makes the
  // sizes differ, but adds no message.
  if (rows.size() == table.size()) return true;
  for (const auto& [key, list] : rows) {
    if (list.size() < 2) continue;
    // "テーブルのキー値が重複しています【値：%s】" built by hand: a key text may be long.
    std::string message = ENGINE_TEXT("テーブルのキー値が重複しています【値：");
    message += KeyText(key);
    message += ENGINE_TEXT("】【行：");
    // Rows are counted from 1 in the message: rows 0 and 2 print as "1 ,3 ,".
    for (int32_t row : list) message += FormatToString("%d ,", row + 1);
    message += ENGINE_TEXT("】");
    log.AppendError(message);
  }
  return false;
}

}  // namespace

// A table without a key column succeeds with no index, and both row lookups then return -1.
// Existing index entries are kept, so the table should be cleared before it is filled and indexed
// again.
bool CDefineDataTable::BuildKeyIndex(CDebugOutputWrapper& log) {
  if (columns_.GetCount() == 0 || !columns_.HasKeyColumn()) return true;
  int32_t keyColumn = -1;
  for (int32_t i = 0; i < columns_.GetCount(); ++i) {
    if (columns_.GetColumn(i)->IsKey()) {
      keyColumn = i;
      break;
    }
  }
  // keyColumn is valid here because HasKeyColumn has already found a key. Only the map matching
  // that column's kind is filled, so a lookup by the other key type finds nothing.
  switch (columns_.GetColumn(keyColumn)->GetKind()) {
    case kEXInt:
      return IndexKeys<int32_t>(
          rows_, keyColumn, intKeys_, [](int32_t key) { return MaskInt(key); },
          [](const CDefineData& cell) { return cell.GetInt(); }, log);
    case kEXString:
      return IndexKeys<std::string>(
          rows_, keyColumn, stringKeys_, [](const std::string& key) { return MaskString(key); },
          [](const CDefineData& cell) { return cell.GetString(); }, log);
    default:
      return false;
  }
}

// The key is masked and compared in masked form, which works only as long as equal text always
// masks to equal bytes. Row 0 is a valid hit, so test the result against -1.
int32_t CDefineDataTable::FindRowByStringKey(const std::string& key) const {
  const auto it = stringKeys_.find(MaskString(key));
  return it == stringKeys_.end() ? -1 : it->second;
}

int32_t CDefineDataTable::FindRowByIntKey(int32_t key) const {
  const auto it = intKeys_.find(MaskInt(key));
  return it == intKeys_.end() ? -1 : it->second;
}

// Rows and indexes go together, since the indexes hold row numbers that would otherwise point at
// removed rows.
void CDefineDataTable::Clear() {
  rows_.clear();
  columns_.Clear();
  intKeys_.clear();
  stringKeys_.clear();
}

// ---- CDefineData

CDefineData::CDefineData() : CDefineData(std::string()) {}

// The numbers start as masked zeros because the getters always unmask; a raw 0 would be put
// through the mask on reading.
CDefineData::CDefineData(const std::string& name)
    : name_(MaskString(name)), int_(MaskInt(0)), float_(MaskFloatValue(0.0f)) {}

// Needs the complete CDefineDataTree, which the header only forward-declares.
CDefineData::~CDefineData() = default;

std::string CDefineData::GetName() const {
  return UnmaskString(name_);
}
// A tree that has already been made keeps the root name it was given; only one made later picks up
// the new name.
void CDefineData::SetName(const std::string& name) {
  name_ = MaskString(name);
}
int32_t CDefineData::GetInt() const {
  return MaskInt(int_);
}
// Leaves the kind alone, so the reader sets it separately.
void CDefineData::SetInt(int32_t value) {
  int_ = MaskInt(value);
}
float CDefineData::GetFloat() const {
  return UnmaskFloatValue(float_);
}
void CDefineData::SetFloat(float value) {
  float_ = MaskFloatValue(value);
}
std::string CDefineData::GetString() const {
  return UnmaskString(string_);
}
void CDefineData::SetString(const std::string& value) {
  string_ = MaskString(value);
}

// The array member exists for every kind, so the kind is tested to keep unused contents from being
// read as a value.
std::string CDefineData::GetArrayElementString(int32_t index) const {
  if (GetKind() != kEXArray) return std::string();
  return array_.GetElementString(index);
}

std::string CDefineData::GetTableCellString(int32_t row, int32_t column) const {
  if (GetKind() != kEXTable) return std::string();
  return table_.GetCellString(row, column);
}

// Made on demand, so definitions of other kinds carry no tree. Use FindTree to look without
// creating one.
CDefineDataTree* CDefineData::GetTree() {
  if (!tree_) tree_ = std::make_unique<CDefineDataTree>(GetName());
  return tree_.get();
}

}  // namespace exfile
