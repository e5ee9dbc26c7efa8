// Loading the debug-information file and answering the debugger's lookups.
//
// Container (integers 32-bit little-endian):
//   "PDBG", i32 format version (3 or later; 4 adds the constants), "KEYC", u32 key word (unused),
//   i32 packed size > 0, i32 unpacked size > 0, packed-size bytes of one zlib stream; anything
//   after the stream is ignored.
// Body (the inflated bytes; a stream shorter than announced leaves the rest zero):
//   i32 map count, per map i32 line count and that many u32 addresses (0xFFFFFFFF: no code)
//   i32 source count, per source string name, u32 text length and the text (no terminator)
//   i32 function count and the function records
//   i32 struct count and the struct records
//   format 4 and later: i32 constant count and the constant records
//   "PDG2", i32 variable-source format, i32 list count, per list i32 count and the records
// The records are described in debug_records.h.

#include "debugger/debug_file.h"

#include <new>

#include "foundation/codec.h"
#include "foundation/common.h"
#include "foundation/fileimage.h"
#include "foundation/filesystem.h"
#include "foundation/ref.h"

namespace debugfile {

namespace {

bool ReadTag(fileimage::CFileImageAnalyser& reader, const char* tag) {
  std::string text;
  return reader.ReadFixedString(text, 4) && text == tag;
}

// A count the rest of the data cannot hold, at `min_size` bytes per element, is refused before
// anything is allocated for it.
bool FitsRemaining(const fileimage::CFileImageAnalyser& reader, int32_t count, size_t min_size) {
  return count <= 0 || size_t(count) <= reader.GetRemaining() / min_size;
}

// Reads `count` records into the vector (file order) and the name map (a later record takes the
// name from an earlier one).
template <class Record>
bool ReadRecords(fileimage::CFileImageAnalyser& reader, std::vector<Record*>& records,
                 std::map<std::string, Record*>& by_name) {
  int32_t count = 0;
  if (!reader.ReadInt(count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    auto* record = new Record;
    if (!record->Read(reader)) {
      delete record;
      return false;
    }
    records.push_back(record);
    by_name[record->name()] = record;
  }
  return true;
}

template <class Record>
Record* FindByName(const std::map<std::string, Record*>& by_name, const char* name) {
  if (name == nullptr) return nullptr;
  const auto it = by_name.find(std::string(name));
  return it != by_name.end() ? it->second : nullptr;
}

template <class Record>
Record* AtIndex(const std::vector<Record*>& records, int32_t index) {
  if (index < 0 || size_t(index) >= records.size()) return nullptr;
  return records[size_t(index)];
}

}  // namespace

CDebugFile::~CDebugFile() {
  Clear();
}

void CDebugFile::Clear() {
  sources_.clear();
  DeletePointerVector(functions_);
  functionsByName_.clear();
  DeletePointerVector(structs_);
  structsByName_.clear();
  DeletePointerVector(constants_);
  constantsByName_.clear();
  addressMaps_.clear();
  varSources_.Clear();
}

bool CDebugFile::Load(const std::string& path) {
  loaded_ = false;
  // No debug information beside the script: the game runs normally.
  if (filesystem::IsExistFolder(path) || !filesystem::IsExistFile(path)) return true;
  std::vector<uint8_t> bytes;
  if (!filesystem::LoadFile(path, bytes) || bytes.empty()) return false;
  return LoadImage(bytes.data(), bytes.size());
}

bool CDebugFile::LoadImage(const uint8_t* data, size_t size) {
  loaded_ = false;
  if (data == nullptr || size == 0) return false;
  Clear();

  fileimage::CFileImageAnalyser container(data, size);
  int32_t version = 0;
  int32_t packed_size = 0;
  int32_t unpacked_size = 0;
  if (!ReadTag(container, "PDBG") || !container.ReadInt(version) || version < 3 ||
      !ReadTag(container, "KEYC") || !container.Skip(4) || !container.ReadInt(packed_size) ||
      !container.ReadInt(unpacked_size) || packed_size <= 0 || unpacked_size <= 0 ||
      container.GetRemaining() < size_t(packed_size)) {
    return false;
  }
  const uint8_t* packed = container.GetPosition();

  std::vector<uint8_t> body;
  try {
    body.assign(size_t(unpacked_size), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  uint32_t produced = 0;
  {
    const auto decompressor = common::AdoptRef(sprock::CreateDecompressor());
    if (decompressor == nullptr) return false;
    if (!decompressor->Decompress(body.data(), uint32_t(body.size()), packed, uint32_t(packed_size),
                                  &produced)) {
      return false;
    }
  }

  fileimage::CFileImageAnalyser reader(body);
  if (!ReadBody(version, reader)) {
    // Nothing half-read stays behind.
    Clear();
    return false;
  }
  loaded_ = true;
  return true;
}

bool CDebugFile::ReadBody(int32_t version, fileimage::CFileImageAnalyser& reader) {
  if (!ReadAddressMaps(reader) || !ReadSourceFiles(reader) ||
      !ReadRecords(reader, functions_, functionsByName_) ||
      !ReadRecords(reader, structs_, structsByName_)) {
    return false;
  }
  if (version >= 4 && !ReadRecords(reader, constants_, constantsByName_)) return false;
  return ReadVarSources(reader);
}

bool CDebugFile::ReadAddressMaps(fileimage::CFileImageAnalyser& reader) {
  int32_t file_count = 0;
  if (!reader.ReadInt(file_count) || !FitsRemaining(reader, file_count, 4)) return false;
  addressMaps_.clear();
  addressMaps_.resize(file_count > 0 ? size_t(file_count) : 0);
  for (CAddressMap& map : addressMaps_) {
    int32_t line_count = 0;
    if (!reader.ReadInt(line_count) || !FitsRemaining(reader, line_count, 4)) return false;
    if (line_count <= 0) continue;
    map.Reset(line_count);
    for (int32_t line = 0; line < line_count; ++line) {
      uint32_t address = 0;
      if (!reader.ReadUInt(address)) return false;
      map.Set(line, address);
    }
  }
  return true;
}

bool CDebugFile::ReadSourceFiles(fileimage::CFileImageAnalyser& reader) {
  int32_t count = 0;
  // Each entry takes at least a NUL and a length.
  if (!reader.ReadInt(count) || !FitsRemaining(reader, count, 5)) return false;
  sources_.resize(count > 0 ? size_t(count) : 0);
  for (SourceFile& source : sources_) {
    uint32_t length = 0;
    if (!reader.ReadString(source.name) || !reader.ReadUInt(length)) return false;
    if (length == 0) continue;
    if (length > reader.GetRemaining()) return false;
    IMemory* text = new common::CIMemory;
    // Owned by the entry from here on, so a failure below is released with the rest.
    source.text = common::AdoptRef(text);
    if (!text->Alloc(int32_t(length + 1)) || !reader.ReadBytes(text->GetData(), length)) {
      return false;
    }
    text->GetData()[length] = 0;
  }
  return true;
}

bool CDebugFile::ReadVarSources(fileimage::CFileImageAnalyser& reader) {
  int32_t format = 0;
  int32_t list_count = 0;
  if (!ReadTag(reader, "PDG2") || !reader.ReadInt(format) || !reader.ReadInt(list_count) ||
      !FitsRemaining(reader, list_count, 4)) {
    return false;
  }
  varSources_.Reset(list_count);
  for (int32_t l = 0; l < varSources_.GetListCount(); ++l) {
    CVarSourceList* list = varSources_.GetList(l);
    int32_t count = 0;
    if (!reader.ReadInt(count)) return false;
    for (int32_t i = 0; i < count; ++i) {
      auto* source = new CVarSource;
      if (!source->Read(format, reader)) {
        delete source;
        return false;
      }
      list->Add(source);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Lookups

// The address maps and the source list carry counts of their own. A code position belongs to a
// file only when both lists hold its index: an address map without a source entry gives no
// position (the debugger's lists, sized by the source count, could not name it), and no address
// is looked up for it. A source without an address map keeps its name and text (a file with no
// code); it has no lines to stop at.
bool CDebugFile::HasFile(int32_t index) const {
  return index >= 0 && size_t(index) < addressMaps_.size() && size_t(index) < sources_.size();
}

void CDebugFile::GetSourcePosition(int32_t* file_index, int32_t* line, uint32_t code_address) {
  int32_t found_file = -1;
  int32_t found_line = -1;
  for (size_t i = 0; i < addressMaps_.size() && i < sources_.size(); ++i) {
    const int32_t j = addressMaps_[i].FindLine(code_address);
    if (j >= 0) {
      found_file = int32_t(i);
      found_line = j;
      break;
    }
  }
  if (file_index != nullptr) *file_index = found_file;
  if (line != nullptr) *line = found_line;
}

bool CDebugFile::GetCodeAddress(int32_t file_index, int32_t line, uint32_t* code_address) {
  if (!HasFile(file_index)) return false;
  const CAddressMap* map = GetAddressMap(file_index);
  return map != nullptr && map->GetCodeAddress(line, code_address);
}

const CAddressMap* CDebugFile::GetAddressMap(int32_t index) const {
  if (index < 0 || size_t(index) >= addressMaps_.size()) return nullptr;
  return &addressMaps_[size_t(index)];
}

IDebugFileStruct* CDebugFile::FindStruct(const char* name) {
  return FindByName(structsByName_, name);
}

IDebugFileStruct* CDebugFile::GetStruct(int32_t index) {
  return AtIndex(structs_, index);
}

IDebugFileFunction* CDebugFile::FindFunction(const char* name) {
  return FindByName(functionsByName_, name);
}

IDebugFileFunction* CDebugFile::GetFunction(int32_t index) {
  return AtIndex(functions_, index);
}

const char* CDebugFile::GetSourceFileName(int32_t index) {
  if (index < 0 || size_t(index) >= sources_.size()) return nullptr;
  return sources_[size_t(index)].name.c_str();
}

IMemory* CDebugFile::GetSourceFileText(int32_t index) {
  if (index < 0 || size_t(index) >= sources_.size()) return nullptr;
  return sources_[size_t(index)].text.get();
}

int32_t CDebugFile::GetNumofVarSource(int32_t list) {
  const CVarSourceList* l = varSources_.GetList(list);
  return l != nullptr ? l->GetCount() : 0;
}

IDebugFileVarSource* CDebugFile::GetVarSource(int32_t list, int32_t index) {
  const CVarSourceList* l = varSources_.GetList(list);
  return l != nullptr ? l->Get(index) : nullptr;
}

IDebugFileConstVariable* CDebugFile::FindConstVariable(const char* name) {
  return FindByName(constantsByName_, name);
}

IDebugFileConstVariable* CDebugFile::GetConstVariable(int32_t index) {
  return AtIndex(constants_, index);
}

}  // namespace debugfile
