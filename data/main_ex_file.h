// The main EX file: the game's own definition data seen as one IEXReader. It is the binary EX
// file named after the script file in the game's base folder and, in debug mode, the EX text
// files of the two debug data folders searched before and after it. Every query goes to the first
// held reader that knows the name. The main system answers IMainEXFile with this object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ex_reader.h"
#include "foundation/interface.h"

class IMainSystem;

constexpr InterfaceID IID_IMainEXFile = MakeInterfaceID("7383F8C7-04E0-4AA3-ACB7-2A6F8BF41952");

namespace mainex {

class CMainEXFile : public common::RefCounted<IEXReader> {
 public:
  CMainEXFile() = default;
  ~CMainEXFile() override;
  CMainEXFile(const CMainEXFile&) = delete;
  CMainEXFile& operator=(const CMainEXFile&) = delete;

  // Reloads every held reader in order; a reader that fails shows
  // "外部定義ファイルの解析に失敗しました。" and the others are still reloaded. Always true.
  bool Reload() override;

  // Value, count and kind queries: answered by the first reader that has the name (Exists), the
  // neutral result when none has it (-1 for the row lookups, nothing written for texts).
  int32_t GetTableRowCount(const char* name) override;
  int32_t GetElementCount(const char* name) override;
  int32_t GetType(const char* name) override;
  int32_t GetArrayElementType(const char* name, int32_t index) override;
  int32_t GetTableCellType(const char* name, int32_t row, int32_t column) override;
  int32_t GetTableCellTypeByStringKey(const char* name, const char* key,
                                      const char* column) override;
  int32_t GetTableCellTypeByIntKey(const char* name, int32_t key, const char* column) override;
  int32_t GetTableCellTypeByRow(const char* name, int32_t row, const char* column) override;

  // Existence: true when any reader answers true.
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

  // Tree queries: 0 / false / null for a null name, else the first reader with a non-neutral
  // answer.
  int32_t GetTreeGroupCount(const char* name) override;
  int32_t GetTreeEntryCount(const char* name) override;
  bool GetTreeGroupName(const char* name, int32_t index, IString* out) override;
  bool GetTreeEntryName(const char* name, int32_t index, IString* out) override;
  bool GetTreeGroupNames(const char* name, IVMArray* out) override;
  bool GetTreeEntryNames(const char* name, IVMArray* out) override;
  IEXTreeReader* GetTreeReader(const char* name) override;

  // Drops the held readers, then reads (file path without extension) + ".ex"; in debug mode also
  // every EX text file below the first folder (asked first) and below the last folder (asked
  // last). False when a reader cannot be made; the readers made so far stay.
  bool Load(bool debug, const std::string& filePath, const std::string& firstFolder,
            const std::string& lastFolder);

  // Puts a reader in front of all others (its names win); the object takes its own reference.
  void AddReaderFirst(IEXReader* reader);
  int32_t GetReaderCount() const { return int32_t(readers_.size()); }
  IEXReader* GetReader(int32_t index) const;

 private:
  void ReleaseReaders();
  // The first reader that has the name, or null.
  IEXReader* Find(const char* name) const;

  std::vector<common::Ref<IEXReader>> readers_;  // query order
};

// The host's subsystem-init step: reads the start ini's code name and the debug mode from the
// main system, loads the main EX object from <base folder>\<code name without extension>.ex (and
// the debug folders' "EX" sub-folders in debug mode) and registers it under ID 0. False when the
// main system gives no start ini, the main EX object does not exist or the load fails; the host
// shows its own notice then.
bool LoadMainEXFile(IMainSystem* mainSystem);

// The string value of a main EX definition for the host's lookups: `defaultValue` unless the main
// EX file is registered (ID 0), has the key and the key's definition is a string.
std::string GetEXString(const std::string& key, const std::string& defaultValue);

}  // namespace mainex
