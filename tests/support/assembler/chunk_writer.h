// Turns a resolved script image into the tagged chunks of a script file and wraps them in the
// "QV2" container. Every step is exposed so that a test can reorder, repeat, drop, patch or add
// chunks and lie in the container header.
//
// Container: "QV2", one byte nobody reads, u32 0, u32 unpacked size, u32 packed size, then the zlib
// stream of the chunk sequence. A chunk is a 4-byte tag followed by its content; chunks carry no
// length, each one's content is parsed by its own layout.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/assembler/script_image.h"

namespace scriptasm {

// Little-endian byte building for chunk contents and raw chunks.
class ByteWriter {
 public:
  ByteWriter& U32(uint32_t value);
  ByteWriter& I32(int32_t value) { return U32(uint32_t(value)); }
  ByteWriter& F32(float value);
  ByteWriter& U16(uint16_t value);
  ByteWriter& U8(uint8_t value);
  // The bytes and a terminating zero.
  ByteWriter& Str(std::string_view text);
  ByteWriter& Bytes(const std::vector<uint8_t>& bytes);
  ByteWriter& Bytes(std::string_view bytes);

  const std::vector<uint8_t>& data() const { return data_; }
  std::vector<uint8_t> Take() { return std::move(data_); }

 private:
  std::vector<uint8_t> data_;
};

// Byte i of a stored message is the plain byte plus (i mod 256) plus the key, modulo 256.
std::vector<uint8_t> ScrambleMessage(std::string_view plain, uint8_t key);

struct Chunk {
  std::string tag;  // normally 4 bytes; written as given
  std::vector<uint8_t> content;

  uint32_t U32At(size_t offset) const;
  // Overwrites a word of the content (a count, a size, a number); the content grows if needed.
  Chunk& PatchU32(size_t offset, uint32_t value);
};

// The order WriteChunks uses. VERS comes first so that GLOB is read with its group numbers.
inline constexpr std::array<std::string_view, 18> kChunkOrder = {
    "VERS", "KEYC", "GVER", "CODE", "STR0", "MSG1", "FNAM", "FUNC", "FNCT",
    "DELG", "STRT", "GLOB", "GSET", "HLL0", "SWI0", "OBJG", "MAIN", "MSGF"};

class ChunkList {
 public:
  std::vector<Chunk> chunks;

  // The first chunk with the tag, null when there is none.
  Chunk* Find(std::string_view tag);
  const Chunk* Find(std::string_view tag) const;
  size_t Count(std::string_view tag) const;
  std::vector<std::string> Tags() const;

  // Drops every chunk with the tag.
  ChunkList& Remove(std::string_view tag);
  // Appends a copy of the first chunk with the tag (nothing when there is none).
  ChunkList& Duplicate(std::string_view tag);
  ChunkList& Append(Chunk chunk);
  ChunkList& Append(std::string tag, std::vector<uint8_t> content);
  ChunkList& Prepend(Chunk chunk);
  // Puts the chunks with the given tags first, in that order; the others follow in their order.
  ChunkList& Reorder(const std::vector<std::string>& tags_first);

  // The chunk sequence as it sits inside the container: tag, content, tag, content...
  std::vector<uint8_t> Bytes() const;
};

// The content of one chunk of the image (without its tag). An unknown tag gives no bytes.
std::vector<uint8_t> EncodeChunk(const ScriptImage& image, std::string_view tag);
// Every chunk of the image in kChunkOrder, empty tables included.
ChunkList WriteChunks(const ScriptImage& image);

struct ContainerOptions {
  std::string magic = "QV2";  // written as given (normally 3 bytes)
  uint8_t unreadByte = 0;
  uint32_t zeroWord = 0;
  std::optional<uint32_t> unpackedSize;  // default: the real size
  std::optional<uint32_t> packedSize;    // default: the real size
  int level = 9;                         // zlib level
  std::vector<uint8_t> trailing;         // bytes after the zlib stream
  std::optional<size_t> truncateTo;      // cut the finished file to this length
};

std::vector<uint8_t> PackContainer(const std::vector<uint8_t>& chunk_bytes,
                                   const ContainerOptions& options = {});
// The chunk bytes of a file PackContainer wrote (its own sizes trusted); false when it is not one.
bool UnpackContainer(const std::vector<uint8_t>& file, std::vector<uint8_t>& chunk_bytes);

}  // namespace scriptasm
