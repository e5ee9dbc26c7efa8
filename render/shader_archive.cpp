// The shader archive reader.
#include "render/shader_archive.h"

#include "foundation/codec.h"
#include "foundation/fileimage.h"
#include "foundation/filesystem.h"

namespace graphengine {

// Opens a shader archive from a file or a memory block and hands out its entries by index. Opening
// drops the previous archive, checks the header, loads the table into a map and creates the
// decompressor; the mode is set only once these steps succeed. Read then uses the entry's flags
// and the mode to choose one of four readers, and the two for packed entries end in Inflate.
// Payload ranges are checked at each read, not at opening, so an archive with a bad entry can
// still open and serve the others.
CShaderArchive::CShaderArchive() = default;

CShaderArchive::~CShaderArchive() {
  Close();
}

void CShaderArchive::Close() {
  mode_ = kModeNone;
  path_.clear();
  memory_.clear();
  memory_.shrink_to_fit();
  // May point into memory_, whose bytes were just dropped, so it must be reset along with it.
  block_ = nullptr;
  blockSize_ = 0;
  table_.clear();
  decompressor_.reset();
}

// Leaves the reader just behind the version, where the table size follows.
bool CShaderArchive::CheckHeader(fileimage::CFileImageAnalyser& reader) {
  std::string magic;
  uint32_t version = 0;
  return reader.ReadString(magic) && magic == "SLK" && reader.ReadUInt(version) &&
         version == kVersion;
}

bool CShaderArchive::ReadTable(fileimage::CFileImageAnalyser& reader) {
  // A count of 0 or below skips the loop and gives an empty table, which still counts as success.
  int32_t count = 0;
  if (!reader.ReadInt(count)) return false;
  // Each entry read fails at the end of the bytes, so a lying count ends the loop there.
  for (int32_t i = 0; i < count; ++i) {
    Entry entry;
    uint32_t index = 0;
    if (!reader.ReadUInt(entry.flags) || !reader.ReadUInt(entry.offset) ||
        !reader.ReadUInt(entry.packedSize) || !reader.ReadUInt(entry.size) ||
        !reader.ReadUInt(index)) {
      return false;
    }
    table_[index] = entry;  // a later entry with the same index wins
  }
  return true;
}

// Runs for every archive with a table, so even one holding only raw entries fails to open when no
// decompressor can be created.
bool CShaderArchive::CreateDecompressor() {
  decompressor_ = common::AdoptRef(sprock::CreateDecompressor());
  return decompressor_ != nullptr;
}

bool CShaderArchive::OpenFile(const std::string& path) {
  Close();
  filesystem::CFile file;
  if (!file.Open(path)) return false;
  // Four bytes for "SLK" with its NUL and four for the version.
  uint8_t header[8];
  if (!file.Read(header, sizeof header)) return false;
  fileimage::CFileImageAnalyser header_reader(header, sizeof header);
  if (!CheckHeader(header_reader)) return false;
  uint32_t table_size = 0;
  if (!file.ReadUInt(table_size)) return false;
  // A size of 0xFFFFFFFF, for example, is -1 here. The mode stays kModeNone and the table empty,
  // so every Read returns false.
  if (int32_t(table_size) < 1) return true;
  // The table is read whole: it must lie inside the file before anything is sized from it.
  if (uint64_t(file.GetPosition()) + table_size > file.GetSize()) {
    Close();
    return false;
  }
  std::vector<uint8_t> table(table_size);
  if (!file.Read(table.data(), table_size)) return false;
  fileimage::CFileImageAnalyser reader(table);
  // ReadTable may have stored some entries before it failed; Close removes them.
  if (!ReadTable(reader) || !CreateDecompressor()) {
    Close();
    return false;
  }
  mode_ = kModeFile;
  path_ = path;
  return true;
}

bool CShaderArchive::OpenMemory(const std::vector<uint8_t>& bytes) {
  return OpenMemory(bytes.data(), bytes.size());
}

bool CShaderArchive::OpenMemory(const uint8_t* data, size_t size) {
  return OpenBlock(data, size, true);
}

bool CShaderArchive::OpenProgramMemory(const uint8_t* data, size_t size) {
  return OpenBlock(data, size, false);
}

bool CShaderArchive::OpenBlock(const uint8_t* data, size_t size, bool copy) {
  Close();
  if (data == nullptr || size == 0) return true;
  fileimage::CFileImageAnalyser reader(data, size);
  if (!CheckHeader(reader)) return false;
  int32_t table_size = 0;
  if (!reader.ReadInt(table_size)) return false;
  // In memory the size only separates an empty archive from a filled one; the entry count decides
  // how far ReadTable goes.
  if (table_size < 1) return true;
  if (!ReadTable(reader) || !CreateDecompressor()) {
    Close();
    return false;
  }
  if (copy) {
    memory_.assign(data, data + size);
    // Taken after the assignment, which allocates the storage.
    block_ = memory_.data();
  } else {
    block_ = data;
  }
  blockSize_ = size;
  mode_ = kModeMemory;
  return true;
}

bool CShaderArchive::Read(uint32_t index, std::vector<uint8_t>& out) {
  const auto it = table_.find(index);
  if (it == table_.end()) return false;
  const Entry& entry = it->second;
  // Bounds the packed size before a reader sizes a buffer from it. The limit is 16 MiB, and an
  // entry of exactly that size passes.
  if (entry.packedSize == 0 || entry.packedSize > kMaxEntrySize) return false;
  if (entry.flags == 0) {
    if (mode_ == kModeFile) return ReadStoredFromFile(entry, out);
    if (mode_ == kModeMemory) return ReadStoredFromMemory(entry, out);
  } else if (entry.flags == 1) {
    if (mode_ == kModeFile) return ReadPackedFromFile(entry, out);
    if (mode_ == kModeMemory) return ReadPackedFromMemory(entry, out);
  }
  return false;
}

bool CShaderArchive::ReadStoredFromFile(const Entry& entry, std::vector<uint8_t>& out) {
  if (path_.empty()) return false;
  filesystem::CFile file;
  if (!file.Open(path_) || !file.Seek(entry.offset)) return false;
  // The sum is made in 64 bits: offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in 32 bits and
  // pass. It comes before the resize, so a table entry pointing past the end allocates nothing.
  if (uint64_t(entry.offset) + entry.packedSize > file.GetSize()) return false;
  // Raw entries go by packedSize alone; their size field is not looked at.
  out.resize(entry.packedSize);
  return file.Read(out.data(), entry.packedSize);
}

bool CShaderArchive::ReadPackedFromFile(const Entry& entry, std::vector<uint8_t>& out) {
  if (path_.empty() || entry.size == 0 || decompressor_ == nullptr) return false;
  filesystem::CFile file;
  if (!file.Open(path_) || !file.Seek(entry.offset)) return false;
  if (uint64_t(entry.offset) + entry.packedSize > file.GetSize()) return false;
  std::vector<uint8_t> packed(entry.packedSize);
  if (!file.Read(packed.data(), entry.packedSize)) return false;
  return Inflate(entry, packed.data(), out);
}

bool CShaderArchive::ReadStoredFromMemory(const Entry& entry, std::vector<uint8_t>& out) {
  if (block_ == nullptr || uint64_t(entry.offset) + entry.packedSize > blockSize_) return false;
  out.assign(block_ + entry.offset, block_ + entry.offset + entry.packedSize);
  return true;
}

bool CShaderArchive::ReadPackedFromMemory(const Entry& entry, std::vector<uint8_t>& out) {
  if (block_ == nullptr || entry.size == 0 || decompressor_ == nullptr) return false;
  if (uint64_t(entry.offset) + entry.packedSize > blockSize_) return false;
  // The packed bytes are read straight from the block, without the temporary buffer the file route
  // needs.
  return Inflate(entry, block_ + entry.offset, out);
}

bool CShaderArchive::Inflate(const Entry& entry, const uint8_t* packed, std::vector<uint8_t>& out) {
  // Read has limited only the packed size, so the inflated size needs its own check before the
  // resize. The callers have already refused a size of 0.
  if (entry.size > kMaxEntrySize) return false;
  out.resize(entry.size);
  // The decompressor succeeds only when the stream ends exactly at the entry's size.
  return decompressor_->Decompress(out.data(), entry.size, packed, entry.packedSize);
}

}  // namespace graphengine
