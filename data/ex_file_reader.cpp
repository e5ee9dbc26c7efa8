// exfile::CEXReader: IEXReader queries over one store (see ex_file_reader.h).
#include "data/ex_file_reader.h"

#include <new>
#include <vector>

#include "foundation/engine_text.h"
#include "foundation/usernotice.h"
#include "vm/vm_interfaces.h"

namespace exfile {

namespace {
// Answers queries by name on one loaded data set. A load empties store_ and lets analyser_ fill it
// again; a query then resolves its name to a definition, narrows that to an array element or table
// cell where needed, and reads the value. Failed lookups do not raise errors: they travel on as
// the empty definition, a -1 index or a null pointer, until the query turns them into its default
// answer. References and cell pointers obtained on the way lead into the store, so they must not
// be kept across a load.
std::vector<uint8_t> CopyBytes(const void* data, size_t size) {
  // Null or zero-sized input becomes an empty vector, so the analyser still runs and decides what
  // empty data means.
  if (!data || size == 0) return {};
  const auto* bytes = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(bytes, bytes + size);
}

// Only a C string is passed on, so text holding a zero byte is cut at that byte.
void SetText(IString* out, const std::string& text) {
  if (out) out->Set(text.c_str());
}
}  // namespace

// ---- loads

bool CEXReader::LoadBinaryFile(const std::string& path) {
  // The old definitions go before the new load is tried, and nothing here brings them back if it
  // fails.
  store_.Clear();
  return analyser_.LoadBinaryFile(store_, path);
}

bool CEXReader::LoadBinaryMemory(const void* data, size_t size) {
  store_.Clear();
  return analyser_.LoadBinaryMemory(store_, CopyBytes(data, size));
}

bool CEXReader::LoadTextFolder(const std::string& folder) {
  store_.Clear();
  return analyser_.LoadTextFolder(store_, folder);
}

bool CEXReader::LoadTextFile(const std::string& path) {
  store_.Clear();
  return analyser_.LoadTextFile(store_, path);
}

bool CEXReader::LoadTextMemory(const void* data, size_t size) {
  store_.Clear();
  return analyser_.LoadTextMemory(store_, CopyBytes(data, size));
}

bool CEXReader::Reload() {
  // No source is passed, so this relies on what analyser_ remembers of the earlier load; the store
  // keeps none of it.
  store_.Clear();
  return analyser_.Reload(store_);
}

// ---- resolution helpers

const CDefineData& CEXReader::Resolve(const char* name) const {
  // The null test comes first because FindDefinition takes a std::string, which must not be built
  // from null. A dotted name is followed through trees: "a.b" looks up "a", requires it to be a
  // tree, walks to node "b" and yields that node's value.
  const CDefineData* data = name ? store_.FindDefinition(name) : nullptr;
  return data ? *data : empty_;
}

// Unlike Resolve, this yields the tree node itself rather than its value. A name without a dot
// gives the root of that tree, and null if the definition is of another kind.
CDefineDataTree* CEXReader::ResolveNode(const char* name) const {
  return name ? store_.FindTreeNode(name) : nullptr;
}

int32_t CEXReader::RowByStringKey(const CDefineData& data, const char* key) const {
  // The definition's kind is not tested here; the cell queries leave that to Cell, which runs
  // after the row and column lookups.
  return key ? data.GetTable().FindRowByStringKey(key) : -1;
}

int32_t CEXReader::RowByIntKey(const CDefineData& data, int32_t key) const {
  return data.GetTable().FindRowByIntKey(key);
}

int32_t CEXReader::ColumnByName(const CDefineData& data, const char* column) const {
  return column ? data.GetTable().GetColumns().FindColumn(column) : -1;
}

// Row and column are handed on unchecked, including a -1 from a failed lookup, so GetCell has to
// answer null for indexes outside the table. Callers test the result for null.
const CDefineData* CEXReader::Cell(const CDefineData& data, int32_t row, int32_t column) const {
  if (data.GetKind() != kEXTable) return nullptr;
  return data.GetTable().GetCell(row, column);
}

const CDefineData* CEXReader::ArrayElement(const CDefineData& data, int32_t index) const {
  if (data.GetKind() != kEXArray) return nullptr;
  return data.GetArray().GetElement(index);
}

// ---- counts and kinds

int32_t CEXReader::GetTableRowCount(const char* name) {
  const CDefineData& data = Resolve(name);
  // A result of 0 means an empty table, another kind or an unknown name; Exists and GetType tell
  // these apart.
  return data.GetKind() == kEXTable ? data.GetTable().GetRowCount() : 0;
}

// For a table this counts columns, not rows: 10 rows of 3 columns give 3. Kinds other than table
// and array give 0.
int32_t CEXReader::GetElementCount(const char* name) {
  const CDefineData& data = Resolve(name);
  if (data.GetKind() == kEXTable) return data.GetTable().GetColumns().GetCount();
  if (data.GetKind() == kEXArray) return data.GetArray().GetCount();
  return 0;
}

int32_t CEXReader::GetType(const char* name) {
  // An unknown name reports the kind of the default-constructed empty_.
  return Resolve(name).GetKind();
}

int32_t CEXReader::GetArrayElementType(const char* name, int32_t index) {
  const CDefineData* element = ArrayElement(Resolve(name), index);
  return element ? element->GetKind() : kEXNone;
}

int32_t CEXReader::GetTableCellType(const char* name, int32_t row, int32_t column) {
  const CDefineData* cell = Cell(Resolve(name), row, column);
  return cell ? cell->GetKind() : kEXNone;
}

int32_t CEXReader::GetTableCellTypeByStringKey(const char* name, const char* key,
                                               const char* column) {
  // The name is resolved once and the same definition serves the row, column and cell lookups, so
  // both indexes belong to the table they are used on. The other queries by key follow this
  // pattern.
  const CDefineData& data = Resolve(name);
  const int32_t row = RowByStringKey(data, key);
  const CDefineData* cell = Cell(data, row, ColumnByName(data, column));
  return cell ? cell->GetKind() : kEXNone;
}

int32_t CEXReader::GetTableCellTypeByIntKey(const char* name, int32_t key, const char* column) {
  const CDefineData& data = Resolve(name);
  const int32_t row = RowByIntKey(data, key);
  const CDefineData* cell = Cell(data, row, ColumnByName(data, column));
  return cell ? cell->GetKind() : kEXNone;
}

int32_t CEXReader::GetTableCellTypeByRow(const char* name, int32_t row, const char* column) {
  const CDefineData& data = Resolve(name);
  const CDefineData* cell = Cell(data, row, ColumnByName(data, column));
  return cell ? cell->GetKind() : kEXNone;
}

// ---- existence

bool CEXReader::Exists(const char* name) {
  // Asks the store directly, because Resolve hides a missing name behind empty_. A dotted path
  // whose node has a null value counts as missing.
  return name && store_.FindDefinition(name);
}

bool CEXReader::ArrayElementExists(const char* name, int32_t index) {
  // Only presence is tested, so an element holding 0 exists, while GetArrayInt answers 0 both for
  // it and for a missing one.
  return ArrayElement(Resolve(name), index) != nullptr;
}

bool CEXReader::TableCellExists(const char* name, int32_t row, int32_t column) {
  return Cell(Resolve(name), row, column) != nullptr;
}

bool CEXReader::TableCellExistsByStringKey(const char* name, const char* key, const char* column) {
  const CDefineData& data = Resolve(name);
  const int32_t row = RowByStringKey(data, key);
  return Cell(data, row, ColumnByName(data, column)) != nullptr;
}

bool CEXReader::TableCellExistsByIntKey(const char* name, int32_t key, const char* column) {
  const CDefineData& data = Resolve(name);
  const int32_t row = RowByIntKey(data, key);
  return Cell(data, row, ColumnByName(data, column)) != nullptr;
}

bool CEXReader::TableCellExistsByRow(const char* name, int32_t row, const char* column) {
  const CDefineData& data = Resolve(name);
  // Here the row is a plain index, such as one returned by FindTableRowByStringKey, and only the
  // column is looked up by name.
  return Cell(data, row, ColumnByName(data, column)) != nullptr;
}

// ---- values

int32_t CEXReader::GetInt(const char* name) {
  // There is no kind check here: what a string or a table gives as an int is up to CDefineData,
  // and an unknown name gives the value of empty_.
  return Resolve(name).GetInt();
}
float CEXReader::GetFloat(const char* name) {
  return Resolve(name).GetFloat();
}

void CEXReader::GetString(const char* name, IString* out) {
  if (out) SetText(out, Resolve(name).GetString());
}

int32_t CEXReader::GetArrayInt(const char* name, int32_t index) {
  const CDefineData* element = ArrayElement(Resolve(name), index);
  return element ? element->GetInt() : 0;
}

float CEXReader::GetArrayFloat(const char* name, int32_t index) {
  const CDefineData* element = ArrayElement(Resolve(name), index);
  return element ? element->GetFloat() : 0.0f;
}

void CEXReader::GetArrayString(const char* name, int32_t index, IString* out) {
  if (!out) return;
  const CDefineData* element = ArrayElement(Resolve(name), index);
  // A missing element still writes an empty string, so the caller's earlier text does not pass for
  // a result.
  SetText(out, element ? element->GetString() : std::string());
}

int32_t CEXReader::FindTableRowByStringKey(const char* name, const char* key) {
  // The result is a row index for the ByRow queries, or -1 if there is no such key. It holds only
  // for the current load, as a reload may order the rows differently.
  return RowByStringKey(Resolve(name), key);
}

int32_t CEXReader::FindTableRowByIntKey(const char* name, int32_t key) {
  return RowByIntKey(Resolve(name), key);
}

// ---- table cells

namespace {
// IntOf, FloatOf and StringOf turn a null cell into the default value in one place, so the getters
// below can pass on Cell's result untested.
int32_t IntOf(const CDefineData* cell) {
  return cell ? cell->GetInt() : 0;
}
float FloatOf(const CDefineData* cell) {
  return cell ? cell->GetFloat() : 0.0f;
}
std::string StringOf(const CDefineData* cell) {
  return cell ? cell->GetString() : std::string();
}
}  // namespace

int32_t CEXReader::GetTableInt(const char* name, int32_t row, int32_t column) {
  return IntOf(Cell(Resolve(name), row, column));
}

float CEXReader::GetTableFloat(const char* name, int32_t row, int32_t column) {
  return FloatOf(Cell(Resolve(name), row, column));
}

void CEXReader::GetTableString(const char* name, int32_t row, int32_t column, IString* out) {
  if (out) SetText(out, StringOf(Cell(Resolve(name), row, column)));
}

int32_t CEXReader::GetTableIntByStringKey(const char* name, const char* key, const char* column) {
  const CDefineData& data = Resolve(name);
  const int32_t row = RowByStringKey(data, key);
  // If the key sits in row 1 and the column is number 2, this reads Cell(data, 1, 2). An unknown
  // key makes it Cell(data, -1, 2), which should come back null and so give 0.
  return IntOf(Cell(data, row, ColumnByName(data, column)));
}

int32_t CEXReader::GetTableIntByIntKey(const char* name, int32_t key, const char* column) {
  const CDefineData& data = Resolve(name);
  const int32_t row = RowByIntKey(data, key);
  return IntOf(Cell(data, row, ColumnByName(data, column)));
}

float CEXReader::GetTableFloatByStringKey(const char* name, const char* key, const char* column) {
  const CDefineData& data = Resolve(name);
  const int32_t row = RowByStringKey(data, key);
  return FloatOf(Cell(data, row, ColumnByName(data, column)));
}

float CEXReader::GetTableFloatByIntKey(const char* name, int32_t key, const char* column) {
  const CDefineData& data = Resolve(name);
  const int32_t row = RowByIntKey(data, key);
  return FloatOf(Cell(data, row, ColumnByName(data, column)));
}

void CEXReader::GetTableStringByStringKey(const char* name, const char* key, const char* column,
                                          IString* out) {
  if (!out) return;
  const CDefineData& data = Resolve(name);
  const int32_t row = RowByStringKey(data, key);
  SetText(out, StringOf(Cell(data, row, ColumnByName(data, column))));
}

void CEXReader::GetTableStringByIntKey(const char* name, int32_t key, const char* column,
                                       IString* out) {
  if (!out) return;
  const CDefineData& data = Resolve(name);
  const int32_t row = RowByIntKey(data, key);
  SetText(out, StringOf(Cell(data, row, ColumnByName(data, column))));
}

int32_t CEXReader::GetTableIntByRow(const char* name, int32_t row, const char* column) {
  const CDefineData& data = Resolve(name);
  return IntOf(Cell(data, row, ColumnByName(data, column)));
}

float CEXReader::GetTableFloatByRow(const char* name, int32_t row, const char* column) {
  const CDefineData& data = Resolve(name);
  return FloatOf(Cell(data, row, ColumnByName(data, column)));
}

void CEXReader::GetTableStringByRow(const char* name, int32_t row, const char* column,
                                    IString* out) {
  if (!out) return;
  const CDefineData& data = Resolve(name);
  SetText(out, StringOf(Cell(data, row, ColumnByName(data, column))));
}

// ---- trees

int32_t CEXReader::GetTreeGroupCount(const char* name) {
  // The name may be a dotted path to an inner node, whose own groups are then counted.
  CDefineDataTree* node = ResolveNode(name);
  return node ? node->GetGroupCount() : 0;
}

int32_t CEXReader::GetTreeEntryCount(const char* name) {
  CDefineDataTree* node = ResolveNode(name);
  return node ? node->GetEntryCount() : 0;
}

bool CEXReader::GetTreeGroupName(const char* name, int32_t index, IString* out) {
  // A null out skips the lookup and leaves node null, so the call below is never made with a null
  // out.
  CDefineDataTree* node = out ? ResolveNode(name) : nullptr;
  return node && node->GetGroupName(index, out);
}

bool CEXReader::GetTreeEntryName(const char* name, int32_t index, IString* out) {
  CDefineDataTree* node = out ? ResolveNode(name) : nullptr;
  return node && node->GetEntryName(index, out);
}

namespace {
bool FillNames(const std::vector<std::string>& names, IVMArray* out) {
  // One dimension with one slot per name: three names give sizes {3} and indexes 0 to 2.
  const int32_t sizes[1] = {int32_t(names.size())};
  if (!out->Alloc(sizes, 1)) return false;
  for (size_t i = 0; i < names.size(); ++i) {
    // Stops at the first failed write; names already stored stay in the array, so its contents
    // count only when the result is true.
    if (!out->SetString(int32_t(i), names[i].c_str())) return false;
  }
  return true;
}
}  // namespace

bool CEXReader::GetTreeGroupNames(const char* name, IVMArray* out) {
  CDefineDataTree* node = out ? ResolveNode(name) : nullptr;
  // The array is not touched when the name leads to no tree node.
  return node && FillNames(node->CollectGroupNames(), out);
}

bool CEXReader::GetTreeEntryNames(const char* name, IVMArray* out) {
  CDefineDataTree* node = out ? ResolveNode(name) : nullptr;
  return node && FillNames(node->CollectEntryNames(), out);
}

IEXTreeReader* CEXReader::GetTreeReader(const char* name) {
  const CDefineData* data = name ? store_.FindDefinition(name) : nullptr;
  // Goes through the definition, not ResolveNode, so for a dotted path the node's value must
  // itself be a tree. No reference is added here.
  if (!data || data->GetKind() != kEXTree) return nullptr;
  return data->FindTree();
}

// ---- failure notice

void ReportLoadFailure(CEXReader* reader) {
  // The log is taken out of the analyser below, so a second call for the same failure would show
  // the heading without these messages.
  if (!reader) return;
  // "外部定義の解析に失敗しました。\n===== ログ =====\n%s" with the whole log, which may be long.
  usernotice::ShowError(ENGINE_TEXT("外部定義の解析に失敗しました。\n===== ログ =====\n") +
                        reader->GetAnalyser().TakeLog());
}

}  // namespace exfile
