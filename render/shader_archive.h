// Shader archives ("SLK"): a table of numbered entries followed by their payloads, each stored raw
// or as a zlib stream. Our archives hold GLSL text; a game's archive may hold compiled shaders we
// cannot run, which the users of the archive detect and leave alone.
//
// Layout (little-endian, offsets from the start of the archive):
//   "SLK" NUL, u32 version 2, u32 table size, then the table: u32 count and count entries of
//   u32 flags (0 raw, 1 zlib), u32 offset, u32 packed size, u32 size (inflated), u32 index.
//
// Archives come from the program and from game data, so nothing is sized from the file before it
// is checked: an entry is at most kMaxEntrySize bytes packed and inflated, lies wholly inside the
// file or block, and a zlib entry must inflate to exactly its size.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/ref.h"

class IDecompressor;
namespace fileimage {
class CFileImageAnalyser;
}

namespace graphengine {

class CShaderArchive {
 public:
  static constexpr uint32_t kVersion = 2;
  static constexpr uint32_t kMaxEntrySize = 16u << 20;
  enum Mode { kModeNone, kModeFile, kModeMemory };
  struct Entry {
    uint32_t flags = 0, offset = 0, packedSize = 0, size = 0;
  };

  CShaderArchive();
  CShaderArchive(const CShaderArchive&) = delete;
  CShaderArchive& operator=(const CShaderArchive&) = delete;
  virtual ~CShaderArchive();

  // Keeps the path only; every Read opens the file again. A table size of 0 (or below, as a
  // signed value) opens an empty archive.
  bool OpenFile(const std::string& path);
  // Keeps a copy of the block. An empty block opens an empty archive.
  bool OpenMemory(const std::vector<uint8_t>& bytes);
  bool OpenMemory(const uint8_t* data, size_t size);
  // Reads the block where it is, without a copy: for the program's own archives, whose bytes
  // outlive every archive object.
  bool OpenProgramMemory(const uint8_t* data, size_t size);
  void Close();

  // The entry's bytes (inflated for zlib entries). False for an unknown index, a packed size of
  // 0, unknown flags, an entry outside the archive or one that does not inflate to its size;
  // `out` may be resized already then.
  bool Read(uint32_t index, std::vector<uint8_t>& out);

  Mode GetMode() const { return mode_; }
  const std::map<uint32_t, Entry>& GetTable() const { return table_; }

 private:
  static bool CheckHeader(fileimage::CFileImageAnalyser& reader);
  bool ReadTable(fileimage::CFileImageAnalyser& reader);
  bool ReadStoredFromFile(const Entry& entry, std::vector<uint8_t>& out);
  bool ReadPackedFromFile(const Entry& entry, std::vector<uint8_t>& out);
  bool ReadStoredFromMemory(const Entry& entry, std::vector<uint8_t>& out);
  bool ReadPackedFromMemory(const Entry& entry, std::vector<uint8_t>& out);
  bool Inflate(const Entry& entry, const uint8_t* packed, std::vector<uint8_t>& out);
  bool CreateDecompressor();
  bool OpenBlock(const uint8_t* data, size_t size, bool copy);

  Mode mode_ = kModeNone;
  std::string path_;
  std::vector<uint8_t> memory_;
  // The block read in memory mode: memory_'s bytes, or the program's own.
  const uint8_t* block_ = nullptr;
  size_t blockSize_ = 0;
  std::map<uint32_t, Entry> table_;
  common::Ref<IDecompressor> decompressor_;
};

}  // namespace graphengine
