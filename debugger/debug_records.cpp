// Reading and answering the records of the debug-information file.

#include "debugger/debug_records.h"

#include <cstring>

#include "foundation/common.h"
#include "foundation/fileimage.h"

namespace debugfile {

namespace {

// The unsigned word keeps its bit pattern, so 0xFFFFFFFF comes out as -1. When the read fails, out
// keeps its old value.
bool ReadWordAsInt(fileimage::CFileImageAnalyser& reader, int32_t& out) {
  uint32_t word = 0;
  if (!reader.ReadUInt(word)) return false;
  out = int32_t(word);
  return true;
}

}  // namespace

// The && chain fixes the reading order as code, rank, name and stops at the first failure, by
// which time earlier fields may already be overwritten.
bool CObjectType::Read(fileimage::CFileImageAnalyser& reader) {
  return ReadWordAsInt(reader, code) && ReadWordAsInt(reader, rank) && reader.ReadString(name);
}

// ---------------------------------------------------------------------------------------------
// Functions

bool CFunction::Read(fileimage::CFileImageAnalyser& reader) {
  int32_t count = 0;
  if (!reader.ReadUInt(headWord_) || !reader.ReadString(name_) || !returnType_.Read(reader) ||
      !reader.ReadInt(count)) {
    return false;
  }
  // Reading into a used object must not append to its old arguments. A failure in the header
  // fields above returns before this, leaving the old list in place.
  arguments_.clear();
  // A zero or negative count reads no arguments. The list grows only as records parse, so no
  // memory is reserved on the strength of the file's count.
  for (int32_t i = 0; i < count; ++i) {
    // A fresh argument on each pass keeps the initial defaults when no default fields follow.
    CArgument argument;
    int32_t has_default = 0;
    if (!argument.type.Read(reader) || !reader.ReadString(argument.name) ||
        !reader.ReadInt(has_default)) {
      return false;
    }
    // Only exactly 1 brings the default fields; any other value means none follow.
    if (has_default == 1) {
      argument.has_default = true;
      if (!reader.ReadInt(argument.default_int) || !reader.ReadFloat(argument.default_float) ||
          !reader.ReadString(argument.default_text) || !reader.ReadString(argument.second_text) ||
          !reader.ReadString(argument.third_text)) {
        return false;
      }
    }
    arguments_.push_back(std::move(argument));
  }
  return reader.ReadString(file_) && reader.ReadInt(line_);
}

// The one bounds check behind the indexed getters. The pointer leads into the vector, so another
// Read invalidates it.
const CArgument* CFunction::Argument(int32_t i) const {
  if (i < 0 || size_t(i) >= arguments_.size()) return nullptr;
  return &arguments_[size_t(i)];
}

const char* CFunction::GetArgumentName(int32_t i) {
  const CArgument* a = Argument(i);
  return a != nullptr ? a->name.c_str() : nullptr;
}

int32_t CFunction::GetArgumentTypeCode(int32_t i) {
  const CArgument* a = Argument(i);
  return a != nullptr ? a->type.code : 0;
}

bool CFunction::HasDefaultValue(int32_t i) {
  const CArgument* a = Argument(i);
  return a != nullptr && a->has_default;
}

// A 0 may mean a bad index, no default or a real default of 0; HasDefaultValue tells the last case
// from the others.
int32_t CFunction::GetDefaultInt(int32_t i) {
  const CArgument* a = Argument(i);
  return a != nullptr ? a->default_int : 0;
}

// Looks at the int alone: a default int of 2 gives true, while int 0 with float 1.5 gives false.
bool CFunction::GetDefaultBool(int32_t i) {
  const CArgument* a = Argument(i);
  return a != nullptr && a->default_int != 0;
}

float CFunction::GetDefaultFloat(int32_t i) {
  const CArgument* a = Argument(i);
  return a != nullptr ? a->default_float : 0.0f;
}

// Null marks a bad index; a valid argument without a default gives an empty text instead.
const char* CFunction::GetDefaultText(int32_t i) {
  const CArgument* a = Argument(i);
  return a != nullptr ? a->default_text.c_str() : nullptr;
}

int32_t CFunction::GetArgumentRank(int32_t i) {
  const CArgument* a = Argument(i);
  return a != nullptr ? a->type.rank : 0;
}

const char* CFunction::GetArgumentTypeName(int32_t i) {
  const CArgument* a = Argument(i);
  return a != nullptr ? a->type.name.c_str() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Structs

CStruct::~CStruct() {
  DeletePointerVector(functions_);
}

// After a failure the struct still owns the member functions read so far, and its destructor frees
// them.
bool CStruct::Read(fileimage::CFileImageAnalyser& reader) {
  DeletePointerVector(functions_);
  int32_t count = 0;
  if (!reader.ReadString(name_) || !reader.ReadString(file_) || !reader.ReadInt(line_) ||
      !reader.ReadInt(count)) {
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    auto* function = new CFunction;
    if (!function->Read(reader)) {
      // The record has not joined functions_ yet, so the destructor would not reach it.
      delete function;
      return false;
    }
    functions_.push_back(function);
  }
  return true;
}

IDebugFileFunction* CStruct::FindFunction(const char* name) {
  if (name == nullptr) return nullptr;
  const size_t length = std::strlen(name);
  for (CFunction* function : functions_) {
    const std::string& own = function->name();
    // Comparing lengths first keeps memcmp within both texts and stops "Run" from matching
    // "RunAll".
    if (own.size() == length && std::memcmp(own.data(), name, length) == 0) return function;
  }
  return nullptr;
}

IDebugFileFunction* CStruct::GetFunction(int32_t i) {
  if (i < 0 || size_t(i) >= functions_.size()) return nullptr;
  return functions_[size_t(i)];
}

// ---------------------------------------------------------------------------------------------
// Constants and variable sources

bool CConstVar::Read(fileimage::CFileImageAnalyser& reader) {
  return reader.ReadString(name_) && type_.Read(reader) && reader.ReadInt(intValue_) &&
         reader.ReadFloat(floatValue_) && reader.ReadString(stringValue_) &&
         reader.ReadString(file_) && reader.ReadInt(line_);
}

bool CVarSource::Read(int32_t version, fileimage::CFileImageAnalyser& reader) {
  if (!reader.ReadUInt(headWord_) || !reader.ReadString(name_)) return false;
  // Numbers 1 to 5 stand before the type and number 6 after it, so the sixth cannot join this
  // loop.
  for (int32_t& number : numbers_) {
    if (!reader.ReadInt(number)) return false;
  }
  if (!type_.Read(reader) || !reader.ReadInt(number6_)) return false;
  // Format 0 records end here; reading on would consume the start of whatever follows. In a new
  // object the remaining members keep their initial values, number 7 being -1.
  if (version < 1) return true;
  return reader.ReadInt(number7_) && reader.ReadInt(intValue_) && reader.ReadFloat(floatValue_) &&
         reader.ReadString(stringValue_);
}

CVarSourceList::~CVarSourceList() {
  // A list that was moved from holds an empty vector, so when lists_ relocates its elements the
  // records are deleted once, by the new owner.
  DeletePointerVector(sources_);
}

CVarSource* CVarSourceList::Get(int32_t i) const {
  if (i < 0 || size_t(i) >= sources_.size()) return nullptr;
  return sources_[size_t(i)];
}

void CVarSourceManager::Reset(int32_t count) {
  // Clearing first makes resize build every list anew; resize alone would keep existing lists with
  // their old records.
  lists_.clear();
  // The test also keeps a negative count from turning into a huge size_t.
  if (count > 0) lists_.resize(size_t(count));
}

// The pointer leads into lists_, so Reset and Clear invalidate it.
CVarSourceList* CVarSourceManager::GetList(int32_t list) {
  if (list < 0 || size_t(list) >= lists_.size()) return nullptr;
  return &lists_[size_t(list)];
}

}  // namespace debugfile
