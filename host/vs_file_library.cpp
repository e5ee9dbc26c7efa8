// The VSFile script library. Nothing reaches the disk before Close: the writer collects the
// whole image, and the reader works over the whole file read at open.
#include "host/vs_file_library.h"

#include <string>
#include <utility>

#include "foundation/common.h"
#include "foundation/fileimage.h"
#include "foundation/filesystem.h"
#include "vm/hll.h"

namespace vsfile_functions {

namespace t = hll::type;

// The functions of VSFile, one row each: number, name, result type, parameter types.
#define VSFILE_FUNCTIONS(F)              \
  F(0, OpenWrite, t::kBool, t::kString)  \
  F(1, OpenRead, t::kBool, t::kString)   \
  F(2, Close, t::kBool)                  \
  F(3, PutBool, t::kBool, t::kInt)       \
  F(4, PutInt, t::kBool, t::kInt)        \
  F(5, PutFloat, t::kBool, t::kFloat)    \
  F(6, PutString, t::kBool, t::kString)  \
  F(7, GetBool, t::kBool, t::kRefInt)    \
  F(8, GetInt, t::kBool, t::kRefInt)     \
  F(9, GetFloat, t::kBool, t::kRefFloat) \
  F(10, GetString, t::kBool, t::kRefString)

// Stores typed values as tagged records behind a short header and reads them back in the same
// order. CVSFile does the work: OpenWrite starts an image in memory, the Put methods append to it
// and Close saves it, while OpenRead loads a whole file that the Get methods walk through. Both
// opens close first, so one object never writes and reads at once. VSFile_Dispatch checks the
// function number, fetches the global object and lets Run unpack the arguments. CreateVSFile must
// come before any call that is to succeed.
enum Number : int32_t { VSFILE_FUNCTIONS(HLL_FUNCTION_NUMBER) };
constexpr hll::FunctionRow kRows[] = {VSFILE_FUNCTIONS(HLL_FUNCTION_ROW)};
constexpr auto kTable = hll::NumberedTable<hll::TableSize(kRows)>(kRows);

#undef VSFILE_FUNCTIONS

}  // namespace vsfile_functions

namespace vsfile {

namespace {

// Written with its terminator, so it takes four bytes in the file.
constexpr const char* kMagic = "VSF";
constexpr int32_t kVersion = 0;

// These values are stored in the files, so changing one makes existing stores unreadable.
enum Tag : uint8_t { kTagByte = 0, kTagInt = 1, kTagFloat = 2, kTagString = 3 };

std::unique_ptr<CVSFile>& Global() {
  static std::unique_ptr<CVSFile> store;
  return store;
}

}  // namespace

// Defined here because the header only forward-declares the image classes, and the unique_ptr
// members need their full types.
CVSFile::CVSFile() = default;

// The result of Close cannot be reported from here; if the save fails, the collected records go
// with the object.
CVSFile::~CVSFile() {
  Close();
}

bool CVSFile::Close() {
  // Returning before anything is reset keeps the image and the writing state, so more records can
  // be added and Close tried again.
  if (writing_ && writer_ && !filesystem::SaveVectorToFile(filePath_, writer_->GetBytes())) {
    return false;
  }
  writing_ = false;
  reading_ = false;
  reader_.reset();
  writer_.reset();
  readBuffer_.clear();
  return true;
}

// Does not touch the disk, so a path that cannot be written shows up at Close.
bool CVSFile::OpenWrite(const std::string& name) {
  if (!Close()) return false;
  writer_ = std::make_unique<fileimage::CFileImageMaker>();
  writer_->WriteString(kMagic);
  writer_->WriteInt(kVersion);
  filePath_ = name;
  writing_ = true;
  return true;
}

bool CVSFile::OpenRead(const std::string& name) {
  // Closing before loading matters when the name is the file being written: it is saved first, and
  // the load then sees the new records.
  if (!Close()) return false;
  std::vector<uint8_t> bytes;
  if (!filesystem::LoadFile(name, bytes)) return false;
  return OpenReadImage(std::move(bytes), name);
}

bool CVSFile::OpenReadImage(std::vector<uint8_t> bytes, const std::string& name) {
  // Does nothing more when OpenRead has just closed, but a direct caller may still have a file
  // open. It has to precede the move below, since Close clears readBuffer_.
  if (!Close()) return false;
  readBuffer_ = std::move(bytes);
  // An empty file counts as opened, but reading_ stays false and each Get fails.
  if (readBuffer_.empty()) return true;
  reader_ = std::make_unique<fileimage::CFileImageAnalyser>(readBuffer_);
  std::string magic;
  int32_t version = -1;
  // On a refused header the reader and buffer stay until the next Close, but reading_ is still
  // false, so no record can be read from them.
  if (!reader_->ReadString(magic) || magic != kMagic) return false;
  if (!reader_->ReadInt(version) || version != kVersion) return false;
  filePath_ = name;
  reading_ = true;
  return true;
}

// Stores the low 8 bits and not a true or false: 300 is stored as 44, and 256 as 0.
bool CVSFile::PutBool(int32_t value) {
  if (!writing_) return false;
  const uint8_t record[2] = {kTagByte, uint8_t(value & 0xFF)};
  writer_->WriteBytes(record, 2);
  return true;
}

bool CVSFile::PutInt(int32_t value) {
  if (!writing_) return false;
  const uint8_t tag = kTagInt;
  writer_->WriteBytes(&tag, 1);
  writer_->WriteInt(value);
  return true;
}

bool CVSFile::PutFloat(float value) {
  if (!writing_) return false;
  const uint8_t tag = kTagFloat;
  writer_->WriteBytes(&tag, 1);
  writer_->WriteFloat(value);
  return true;
}

bool CVSFile::PutString(const std::string& text) {
  if (!writing_) return false;
  const uint8_t tag = kTagString;
  writer_->WriteBytes(&tag, 1);
  writer_->WriteString(text);
  return true;
}

// Moves past the tag whether or not it matches, so after a mismatch the next read begins inside
// the refused record's value. The reading_ test comes first because reader_ may be null when no
// file is being read.
bool CVSFile::ReadTag(uint8_t expected) {
  if (!reading_) return false;
  uint8_t tag = 0;
  if (!reader_->ReadU8(tag)) return false;
  return tag == expected;
}

// Gives the stored byte as 0 to 255 without reducing it to 0 or 1; value is set after both reads
// succeed.
bool CVSFile::GetBool(int32_t& value) {
  uint8_t byte = 0;
  if (!ReadTag(kTagByte) || !reader_->ReadU8(byte)) return false;
  value = byte;
  return true;
}

bool CVSFile::GetInt(int32_t& value) {
  // The order matters: the value is read after its tag matched, and a failed ReadTag keeps reader_
  // from being used.
  return ReadTag(kTagInt) && reader_->ReadInt(value);
}

bool CVSFile::GetFloat(float& value) {
  return ReadTag(kTagFloat) && reader_->ReadFloat(value);
}

bool CVSFile::GetString(std::string& text) {
  return ReadTag(kTagString) && reader_->ReadString(text);
}

bool CreateVSFile() {
  // Dropping the old object first lets it save its file before the new one is made.
  Global().reset();
  Global() = std::make_unique<CVSFile>();
  return true;
}

bool DestroyVSFile() {
  Global().reset();
  return true;
}

// Null before CreateVSFile and after DestroyVSFile, so callers must check.
CVSFile* GetVSFile() {
  return Global().get();
}

}  // namespace vsfile

namespace {

const char* TextOf(const uint64_t* args, int i) {
  IString* text = hll::String(args, i);
  const char* chars = text != nullptr ? text->GetText() : nullptr;
  return chars != nullptr ? chars : "";
}

// Expects a function number already checked against the table. The Get cases read into a local and
// copy it out on success, so a failed read leaves the script's variable alone; a null reference
// still consumes the record.
bool Run(vsfile::CVSFile& file, int32_t function, uint64_t* args) {
  using namespace vsfile_functions;
  switch (Number(function)) {
    case kOpenWrite:
      return file.OpenWrite(TextOf(args, 0));
    case kOpenRead:
      return file.OpenRead(TextOf(args, 0));
    case kClose:
      return file.Close();
    case kPutBool:
      return file.PutBool(hll::Int(args, 0));
    case kPutInt:
      return file.PutInt(hll::Int(args, 0));
    case kPutFloat:
      return file.PutFloat(hll::Float(args, 0));
    case kPutString:
      return file.PutString(TextOf(args, 0));
    case kGetBool: {
      int32_t value = 0;
      int32_t* out = hll::IntRef(args, 0);
      if (!file.GetBool(value)) return false;
      if (out != nullptr) *out = value;
      return true;
    }
    case kGetInt: {
      int32_t value = 0;
      int32_t* out = hll::IntRef(args, 0);
      if (!file.GetInt(value)) return false;
      if (out != nullptr) *out = value;
      return true;
    }
    case kGetFloat: {
      float value = 0;
      float* out = hll::FloatRef(args, 0);
      if (!file.GetFloat(value)) return false;
      if (out != nullptr) *out = value;
      return true;
    }
    case kGetString: {
      std::string text;
      IString* out = hll::String(args, 0);
      if (!file.GetString(text)) return false;
      if (out != nullptr) out->Set(text.c_str());
      return true;
    }
  }
  return false;
}

}  // namespace

bool VSFile_Dispatch(int32_t function, uint64_t* args, uint64_t* result) {
  using namespace vsfile_functions;
  if (!hll::IsFunction(kTable, function)) return false;
  vsfile::CVSFile* file = vsfile::GetVSFile();
  // Without the global object a known function answers false in the result slot; the short circuit
  // keeps Run from being given a null object.
  hll::SetBool(result, file != nullptr && Run(*file, function, args));
  return true;
}

namespace tarn {

bool RegisterVSFileLibrary() {
  return hllbinder::RegisterBuiltinDispatch("VSFile", VSFile_Dispatch, vsfile_functions::kTable);
}

}  // namespace tarn
