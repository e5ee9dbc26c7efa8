// The query interfaces of loaded EX definition data: IEXReader answers for one whole data set,
// IEXTreeReader for one node of a tree inside it. Every query is answered from memory and never
// fails loudly: a missing name, a wrong kind or an index out of range gives a neutral result
// (0, 0.0, kind 0, false, row -1, the empty text). When an IString or IVMArray output is null
// nothing is written. A null name counts as a missing one.
//
// Names are zero-terminated 8-bit texts. IEXReader resolves a name either as a top-level name or,
// when it holds a '.', as a dotted path into a tree ("Tree.Button.x") whose final node holds a
// value; the tree queries take a tree name or a dotted path to a node.
#pragma once

#include <cstdint>

#include "foundation/common.h"
#include "foundation/interface.h"

class IVMArray;
class IEXTreeReader;

namespace exfile {

// Kind codes of definitions, array elements, table cells and columns.
enum EXKind : int32_t {
  kEXNone = 0,
  kEXInt = 1,
  kEXFloat = 2,
  kEXString = 3,
  kEXTable = 4,
  kEXArray = 5,
  kEXTree = 6,
};

}  // namespace exfile

// One loaded EX data set (reference counted; a creator hands out the first reference).
class IEXReader : public IInterface {
 public:
  // Empties the data and reads the source it was loaded from again.
  virtual bool Reload() = 0;

  // Row count of a table; 0 for anything else.
  virtual int32_t GetTableRowCount(const char* name) = 0;
  // Column count of a table, element count of an array, else 0.
  virtual int32_t GetElementCount(const char* name) = 0;
  virtual int32_t GetType(const char* name) = 0;
  virtual int32_t GetArrayElementType(const char* name, int32_t index) = 0;
  virtual int32_t GetTableCellType(const char* name, int32_t row, int32_t column) = 0;
  virtual int32_t GetTableCellTypeByStringKey(const char* name, const char* key,
                                              const char* column) = 0;
  virtual int32_t GetTableCellTypeByIntKey(const char* name, int32_t key, const char* column) = 0;
  virtual int32_t GetTableCellTypeByRow(const char* name, int32_t row, const char* column) = 0;

  virtual bool Exists(const char* name) = 0;
  virtual bool ArrayElementExists(const char* name, int32_t index) = 0;
  virtual bool TableCellExists(const char* name, int32_t row, int32_t column) = 0;
  virtual bool TableCellExistsByStringKey(const char* name, const char* key,
                                          const char* column) = 0;
  virtual bool TableCellExistsByIntKey(const char* name, int32_t key, const char* column) = 0;
  virtual bool TableCellExistsByRow(const char* name, int32_t row, const char* column) = 0;

  // The value fields whatever the kind (a string definition's int is 0, an int's string "").
  virtual int32_t GetInt(const char* name) = 0;
  virtual float GetFloat(const char* name) = 0;
  virtual void GetString(const char* name, IString* out) = 0;
  virtual int32_t GetArrayInt(const char* name, int32_t index) = 0;
  virtual float GetArrayFloat(const char* name, int32_t index) = 0;
  virtual void GetArrayString(const char* name, int32_t index, IString* out) = 0;

  // Row of a key in a table's key index, -1 when absent.
  virtual int32_t FindTableRowByStringKey(const char* name, const char* key) = 0;
  virtual int32_t FindTableRowByIntKey(const char* name, int32_t key) = 0;

  virtual int32_t GetTableInt(const char* name, int32_t row, int32_t column) = 0;
  virtual float GetTableFloat(const char* name, int32_t row, int32_t column) = 0;
  virtual void GetTableString(const char* name, int32_t row, int32_t column, IString* out) = 0;
  virtual int32_t GetTableIntByStringKey(const char* name, const char* key, const char* column) = 0;
  virtual int32_t GetTableIntByIntKey(const char* name, int32_t key, const char* column) = 0;
  virtual float GetTableFloatByStringKey(const char* name, const char* key, const char* column) = 0;
  virtual float GetTableFloatByIntKey(const char* name, int32_t key, const char* column) = 0;
  virtual void GetTableStringByStringKey(const char* name, const char* key, const char* column,
                                         IString* out) = 0;
  virtual void GetTableStringByIntKey(const char* name, int32_t key, const char* column,
                                      IString* out) = 0;
  virtual int32_t GetTableIntByRow(const char* name, int32_t row, const char* column) = 0;
  virtual float GetTableFloatByRow(const char* name, int32_t row, const char* column) = 0;
  virtual void GetTableStringByRow(const char* name, int32_t row, const char* column,
                                   IString* out) = 0;

  // Groups are the children of a tree node that hold no value, entries those that hold one.
  virtual int32_t GetTreeGroupCount(const char* name) = 0;
  virtual int32_t GetTreeEntryCount(const char* name) = 0;
  virtual bool GetTreeGroupName(const char* name, int32_t index, IString* out) = 0;
  virtual bool GetTreeEntryName(const char* name, int32_t index, IString* out) = 0;
  // Sizes the script array to the names (one dimension) and fills it in child order.
  virtual bool GetTreeGroupNames(const char* name, IVMArray* out) = 0;
  virtual bool GetTreeEntryNames(const char* name, IVMArray* out) = 0;
  // The root of the tree the name resolves to; owned by the reader, valid until it reloads or is
  // destroyed.
  virtual IEXTreeReader* GetTreeReader(const char* name) = 0;
};

// One node of an EX tree. Not reference counted: the data set owns it and the caller neither
// releases nor deletes it. Paths are dotted child names below this node; the value of the final
// node answers.
class IEXTreeReader {
 public:
  virtual int32_t GetType(const char* path) = 0;
  virtual int32_t GetArrayElementType(const char* path, int32_t index) = 0;
  virtual bool Exists(const char* path) = 0;
  virtual bool ArrayElementExists(const char* path, int32_t index) = 0;
  virtual int32_t GetInt(const char* path) = 0;
  virtual float GetFloat(const char* path) = 0;
  // A missing path leaves `out` as it was.
  virtual void GetString(const char* path, IString* out) = 0;
  virtual int32_t GetArrayInt(const char* path, int32_t index) = 0;
  virtual float GetArrayFloat(const char* path, int32_t index) = 0;
  // A missing path leaves `out` as it was; a value that is no array, or a missing element, gives
  // "".
  virtual void GetArrayString(const char* path, int32_t index, IString* out) = 0;
  virtual int32_t GetGroupCount() = 0;
  virtual int32_t GetEntryCount() = 0;
  virtual bool GetGroupName(int32_t index, IString* out) = 0;
  virtual bool GetEntryName(int32_t index, IString* out) = 0;
  virtual IEXTreeReader* GetGroup(int32_t index) = 0;
  // The child of that name, group or entry; null when none.
  virtual IEXTreeReader* FindChild(const char* name) = 0;
  virtual ~IEXTreeReader() = default;
};

constexpr InterfaceID IID_IEXReader = MakeInterfaceID("0E9EA15F-6358-4028-AB8F-F103F89D1D96");
// Names the node interface in lookups; the node itself is never handed out with a reference.
constexpr InterfaceID IID_IEXTreeReader = MakeInterfaceID("CEF5D861-7E90-403B-84F1-E2ADE6F1F10D");
