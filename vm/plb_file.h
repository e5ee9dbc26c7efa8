// The compiled script program in memory: the loader of the script file ("QV2" container around
// tagged chunks) and the tables every other part of the VM reads.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/fast_memory.h"
#include "vm/message_text.h"
#include "vm/script_types.h"

namespace brelvm {

class CPlbFile {
 public:
  CPlbFile();
  virtual ~CPlbFile();
  CPlbFile(const CPlbFile&) = delete;
  CPlbFile& operator=(const CPlbFile&) = delete;

  // Loads the file at the engine path. On failure a notice has (mostly) been shown.
  bool Parse(const std::string& path);
  // The same from bytes already in memory; `path` is only named in notices.
  bool ParseImage(const uint8_t* data, size_t size, const std::string& path);

  // Called once the chunks are read and the switch tables built; false fails the load. Without a
  // binder the libraries stay unbound.
  void SetLibraryBinder(std::function<bool(CPlbFile&)> binder);

  // Code.
  const uint8_t* GetCode() const;
  uint32_t GetCodeSize() const;

  // Functions, function types, delegate types.
  int32_t GetFunctionCount() const;
  const CFunction* GetFunction(int32_t number) const;
  bool FindFunction(const std::string& name, int32_t& number) const;
  int32_t FindFunctionIndex(const std::string& name) const;
  const CFunction* FindFunctionByCodeOffset(uint32_t offset) const;
  int32_t GetFunctionTypeCount() const;
  const CFunction* GetFunctionType(int32_t number) const;
  int32_t GetDelegateTypeCount() const;
  const CFunction* GetDelegateType(int32_t number) const;

  // Structs.
  int32_t GetStructCount() const;
  const StructRecord* GetStruct(int32_t number) const;
  int32_t FindStructIndex(const std::string& name) const;

  // Globals.
  const std::vector<VariableRecord>& GetGlobals() const;
  const std::vector<GlobalInitValue>& GetGlobalInitValues() const;

  // Libraries.
  int32_t GetLibraryCount() const;
  LibraryRecord* GetLibrary(int32_t number);
  const LibraryFunctionRecord* GetLibraryFunction(int32_t library, int32_t function) const;

  // Switch tables, strings, file names, messages, object groups.
  int32_t GetSwitchCount() const;
  const SwitchTable* GetSwitch(int32_t number) const;
  int32_t GetStringCount() const;
  const char* GetString(int32_t number) const;  // null when out of range
  int32_t GetFileNameCount() const;
  bool GetFileName(int32_t number, std::string& out) const;
  int32_t GetMessageCount() const;
  bool GetMessage(int32_t number, std::string& out) const;  // unscrambled
  const CMessageTextList& GetMessageTexts() const;
  const std::vector<std::string>& GetObjectGroups() const;
  int32_t FindObjectGroup(const std::string& name) const;

  // The page-owner table: functions, then structs, then the global list.
  const OwnerEntry* GetOwnerEntry(int32_t index) const;
  int32_t GetOwnerEntryCount() const;
  int32_t GetGlobalOwnerIndex() const;
  int32_t FindStructOwnerIndex(const std::string& name) const;

  // Single numbers.
  int32_t GetMainFunction() const;    // MAIN, default -1
  int32_t GetMsgfFunction() const;    // MSGF, default -1
  uint32_t GetGameVersion() const;    // GVER, default 100
  uint32_t GetFormatVersion() const;  // VERS
  uint32_t GetKeyCode() const;        // KEYC

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace brelvm
