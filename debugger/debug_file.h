// The debug-information file the script compiler writes beside a compiled script (".DebugA"):
// source lines and code addresses, the source texts, functions, structs, constants and variable
// sources. Finding and loading it is what puts the engine into debug mode.
//
// The main system embeds one CDebugFile for its whole life and answers IID_IDebugFile and
// IID_IDebugMode with its two faces. Neither is reference-counted; every pointer handed out stays
// owned by the file and valid until the next load that reads a file, or the object's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "debugger/address_map.h"
#include "debugger/debug_file_records.h"
#include "debugger/debug_records.h"
#include "foundation/host_interfaces.h"
#include "foundation/ref.h"

class IMemory;

namespace fileimage {
class CFileImageAnalyser;
}

namespace debugfile {

class CDebugFile : public IDebugFile, public IDebugMode {
 public:
  CDebugFile() = default;
  ~CDebugFile() override;
  CDebugFile(const CDebugFile&) = delete;
  CDebugFile& operator=(const CDebugFile&) = delete;

  // Clears the debug-mode flag first. Nothing at the path, or a folder there: true, and nothing
  // else changes. A file that cannot be read, is empty or does not parse: false (the main system
  // then stops starting up). A parsed file sets the flag.
  bool Load(const std::string& path);
  // The part of Load after the file has been read: parses a whole file image.
  bool LoadImage(const uint8_t* data, size_t size);

  // IDebugMode
  bool IsDebugMode() override { return loaded_; }

  // IDebugFile
  void GetSourcePosition(int32_t* file_index, int32_t* line, uint32_t code_address) override;
  bool GetCodeAddress(int32_t file_index, int32_t line, uint32_t* code_address) override;
  int32_t GetNumofStruct() override { return int32_t(structs_.size()); }
  IDebugFileStruct* FindStruct(const char* name) override;
  IDebugFileStruct* GetStruct(int32_t index) override;
  int32_t GetNumofFunction() override { return int32_t(functions_.size()); }
  IDebugFileFunction* FindFunction(const char* name) override;
  IDebugFileFunction* GetFunction(int32_t index) override;
  int32_t GetNumofSourceFile() override { return int32_t(sources_.size()); }
  const char* GetSourceFileName(int32_t index) override;
  IMemory* GetSourceFileText(int32_t index) override;
  int32_t GetNumofVarSourceList() override { return varSources_.GetListCount(); }
  int32_t GetNumofVarSource(int32_t list) override;
  IDebugFileVarSource* GetVarSource(int32_t list, int32_t index) override;
  int32_t GetNumofConstVariable() override { return int32_t(constants_.size()); }
  IDebugFileConstVariable* FindConstVariable(const char* name) override;
  IDebugFileConstVariable* GetConstVariable(int32_t index) override;

  int32_t GetNumofAddressMap() const { return int32_t(addressMaps_.size()); }
  const CAddressMap* GetAddressMap(int32_t index) const;
  // Whether both the address maps and the source list hold the file index; the lookups between
  // code addresses and file positions ask this first.
  bool HasFile(int32_t index) const;

 private:
  struct SourceFile {
    std::string name;
    common::Ref<IMemory> text;  // null for an empty text
  };

  void Clear();
  bool ReadBody(int32_t version, fileimage::CFileImageAnalyser& reader);
  bool ReadAddressMaps(fileimage::CFileImageAnalyser& reader);
  bool ReadSourceFiles(fileimage::CFileImageAnalyser& reader);
  bool ReadVarSources(fileimage::CFileImageAnalyser& reader);

  std::vector<CFunction*> functions_;  // owned; index = script function number
  std::map<std::string, CFunction*> functionsByName_;
  std::vector<CStruct*> structs_;  // owned
  std::map<std::string, CStruct*> structsByName_;
  std::vector<CConstVar*> constants_;  // owned
  std::map<std::string, CConstVar*> constantsByName_;
  std::vector<CAddressMap> addressMaps_;  // index = source file index
  std::vector<SourceFile> sources_;
  CVarSourceManager varSources_;
  bool loaded_ = false;
};

}  // namespace debugfile
