/*
 * Turns a script image into tagged binary chunks and packs them into a zlib-compressed container,
 * with an unpacker for the way back. EncodeChunk builds the content of one tag with ByteWriter,
 * and WriteChunks collects the results in a ChunkList. The list can then be edited, patched or
 * reordered before Bytes joins it into the stream that PackContainer compresses. Nothing checks
 * that the edited data still makes sense, so deliberately inconsistent files can be built as
 * easily as valid ones.
 */
#include "tests/support/assembler/chunk_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace scriptasm {

// Shifts instead of copying memory, so the lowest byte comes first on any host: 0x11223344 becomes
// 44 33 22 11.
ByteWriter& ByteWriter::U32(uint32_t value) {
  for (int i = 0; i < 4; ++i) data_.push_back(uint8_t(value >> (8 * i)));
  return *this;
}

// Writes the bit pattern, not a converted number: 1.0f is 0x3F800000 and comes out as 00 00 80 3F.
ByteWriter& ByteWriter::F32(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return U32(bits);
}

ByteWriter& ByteWriter::U16(uint16_t value) {
  data_.push_back(uint8_t(value));
  data_.push_back(uint8_t(value >> 8));
  return *this;
}

ByteWriter& ByteWriter::U8(uint8_t value) {
  data_.push_back(value);
  return *this;
}

// The closing zero is the only end mark. A zero inside the text is written as it stands, so a
// reader stopping at the first zero would see a shorter string.
ByteWriter& ByteWriter::Str(std::string_view text) {
  data_.insert(data_.end(), text.begin(), text.end());
  data_.push_back(0);
  return *this;
}

ByteWriter& ByteWriter::Bytes(const std::vector<uint8_t>& bytes) {
  data_.insert(data_.end(), bytes.begin(), bytes.end());
  return *this;
}

ByteWriter& ByteWriter::Bytes(std::string_view bytes) {
  data_.insert(data_.end(), bytes.begin(), bytes.end());
  return *this;
}

// Adds the position and the key to each byte, modulo 256. With key 10, 'A' (65) at position 2
// becomes 77. The position is cut to a byte too, so its share repeats every 256 characters.
std::vector<uint8_t> ScrambleMessage(std::string_view plain, uint8_t key) {
  std::vector<uint8_t> out(plain.size());
  for (size_t i = 0; i < plain.size(); ++i) out[i] = uint8_t(uint8_t(plain[i]) + uint8_t(i) + key);
  return out;
}

// Bytes past the end count as zero: content 01 02 read at offset 0 gives 0x0201, and an offset
// beyond the content gives 0.
uint32_t Chunk::U32At(size_t offset) const {
  uint32_t value = 0;
  for (size_t i = 0; i < 4 && offset + i < content.size(); ++i) {
    value |= uint32_t(content[offset + i]) << (8 * i);
  }
  return value;
}

Chunk& Chunk::PatchU32(size_t offset, uint32_t value) {
  // Patching past the end grows the content, zero-filling the gap: 5 bytes patched at offset 4
  // become 8.
  if (content.size() < offset + 4) content.resize(offset + 4);
  for (size_t i = 0; i < 4; ++i) content[offset + i] = uint8_t(value >> (8 * i));
  return *this;
}

// Gives the first match or null. The pointer refers into the vector, so adding, removing or
// reordering chunks can invalidate it.
Chunk* ChunkList::Find(std::string_view tag) {
  for (auto& chunk : chunks) {
    if (chunk.tag == tag) return &chunk;
  }
  return nullptr;
}

const Chunk* ChunkList::Find(std::string_view tag) const {
  // The cast is sound because the other overload only searches and changes nothing.
  return const_cast<ChunkList*>(this)->Find(tag);
}

size_t ChunkList::Count(std::string_view tag) const {
  return size_t(
      std::count_if(chunks.begin(), chunks.end(), [&](const Chunk& c) { return c.tag == tag; }));
}

std::vector<std::string> ChunkList::Tags() const {
  std::vector<std::string> tags;
  for (const auto& chunk : chunks) tags.push_back(chunk.tag);
  return tags;
}

// Drops every chunk with the tag, not just the first; an absent tag changes nothing.
ChunkList& ChunkList::Remove(std::string_view tag) {
  std::erase_if(chunks, [&](const Chunk& c) { return c.tag == tag; });
  return *this;
}

ChunkList& ChunkList::Duplicate(std::string_view tag) {
  if (const Chunk* chunk = Find(tag)) {
    // Copied before push_back, because growing the vector may move the chunk the pointer refers
    // to. The duplicate lands at the end of the list, not beside its source.
    Chunk copy = *chunk;
    chunks.push_back(std::move(copy));
  }
  return *this;
}

ChunkList& ChunkList::Append(Chunk chunk) {
  chunks.push_back(std::move(chunk));
  return *this;
}

ChunkList& ChunkList::Append(std::string tag, std::vector<uint8_t> content) {
  return Append(Chunk{std::move(tag), std::move(content)});
}

ChunkList& ChunkList::Prepend(Chunk chunk) {
  chunks.insert(chunks.begin(), std::move(chunk));
  return *this;
}

// Chunks with listed tags come first, in the order of the list, and the rest follow in their old
// order. A B A C with the list C, A becomes C A A B. Tags without a chunk are skipped.
ChunkList& ChunkList::Reorder(const std::vector<std::string>& tags_first) {
  std::vector<Chunk> ordered;
  std::vector<bool> taken(chunks.size(), false);
  for (const auto& tag : tags_first) {
    for (size_t i = 0; i < chunks.size(); ++i) {
      // The taken mark keeps a tag listed twice from copying its chunks twice.
      if (!taken[i] && chunks[i].tag == tag) {
        ordered.push_back(chunks[i]);
        taken[i] = true;
      }
    }
  }
  for (size_t i = 0; i < chunks.size(); ++i) {
    if (!taken[i]) ordered.push_back(chunks[i]);
  }
  chunks = std::move(ordered);
  return *this;
}

// No length is stored between chunks, so a reader must work out where each one ends from its
// content.
std::vector<uint8_t> ChunkList::Bytes() const {
  std::vector<uint8_t> out;
  for (const auto& chunk : chunks) {
    out.insert(out.end(), chunk.tag.begin(), chunk.tag.end());
    out.insert(out.end(), chunk.content.begin(), chunk.content.end());
  }
  return out;
}

namespace {

void WriteVariable(ByteWriter& w, const Variable& v, bool with_group) {
  w.Str(v.name).I32(v.type).I32(v.structType).I32(v.rank);
  if (with_group) w.I32(v.group);
}

// Function-type record: FNCT and DELG. FUNC records put the code offset first and the CRC
// before the variables.
void WriteFunctionType(ByteWriter& w, const FunctionRecord& f) {
  // The argument count is a field of its own, separate from the number of variables written after
  // it; the two are not compared.
  w.Str(f.name).I32(f.returnType).I32(f.returnStructType).I32(f.argumentCount);
  w.U32(uint32_t(f.variables.size()));
  for (const auto& v : f.variables) WriteVariable(w, v, false);
}

void WriteStrings(ByteWriter& w, const std::vector<std::string>& texts) {
  w.U32(uint32_t(texts.size()));
  for (const auto& text : texts) w.Str(text);
}

}  // namespace

// An unknown tag yields empty content, not an error.
std::vector<uint8_t> EncodeChunk(const ScriptImage& image, std::string_view tag) {
  ByteWriter w;
  if (tag == "CODE") {
    w.U32(uint32_t(image.code.size())).Bytes(image.code);
  } else if (tag == "MSG1") {
    w.U32(uint32_t(image.messages.size())).U32(image.messageReserved);
    for (const auto& text : image.messages) {
      // Scrambled bytes may include zeros, so a length goes in front instead of an end mark.
      // Positions restart at 0 for each message.
      w.U32(uint32_t(text.size())).Bytes(ScrambleMessage(text, image.messageKey));
    }
  } else if (tag == "FUNC") {
    w.U32(uint32_t(image.functions.size()));
    for (const auto& f : image.functions) {
      w.U32(f.codeOffset).Str(f.name).I32(f.returnType).I32(f.returnStructType);
      w.I32(f.argumentCount).U32(uint32_t(f.variables.size())).U32(f.crc);
      for (const auto& v : f.variables) WriteVariable(w, v, false);
    }
  } else if (tag == "STRT") {
    w.U32(uint32_t(image.structs.size()));
    for (const auto& s : image.structs) {
      w.Str(s.name).I32(s.constructor).I32(s.destructor).U32(uint32_t(s.members.size()));
      for (const auto& v : s.members) WriteVariable(w, v, false);
    }
  } else if (tag == "MAIN") {
    w.I32(image.mainFunction);
  } else if (tag == "MSGF") {
    w.I32(image.msgfFunction);
  } else if (tag == "GLOB") {
    w.U32(uint32_t(image.globals.size()));
    for (const auto& v : image.globals) WriteVariable(w, v, true);
  } else if (tag == "GSET") {
    w.U32(uint32_t(image.globalInits.size()));
    for (const auto& g : image.globalInits) {
      w.I32(g.global).I32(g.type);
      // The value's size depends on the type: 12 writes the zero-terminated text, all others a
      // four-byte word.
      if (g.type == 12) {
        w.Str(g.text);
      } else {
        w.U32(g.word);
      }
    }
  } else if (tag == "HLL0") {
    w.U32(uint32_t(image.libraries.size()));
    for (const auto& lib : image.libraries) {
      w.Str(lib.name).U32(uint32_t(lib.functions.size()));
      for (const auto& f : lib.functions) {
        w.Str(f.name).I32(f.returnType).U32(uint32_t(f.parameters.size()));
        for (const auto& p : f.parameters) w.Str(p.name).I32(p.type);
      }
    }
  } else if (tag == "SWI0") {
    w.U32(uint32_t(image.switches.size()));
    for (const auto& s : image.switches) {
      w.I32(s.caseType).I32(s.defaultOffset).U32(uint32_t(s.cases.size()));
      for (const auto& [value, offset] : s.cases) w.I32(value).I32(offset);
    }
  } else if (tag == "STR0") {
    WriteStrings(w, image.strings);
  } else if (tag == "FNAM") {
    WriteStrings(w, image.fileNames);
  } else if (tag == "GVER") {
    w.U32(image.gameVersion);
  } else if (tag == "VERS") {
    w.U32(image.formatVersion);
  } else if (tag == "FNCT" || tag == "DELG") {
    // Both tags share one layout and differ only in the list and the header word, which precedes
    // the count.
    const bool delegates = tag == "DELG";
    const auto& list = delegates ? image.delegateTypes : image.functionTypes;
    w.U32(delegates ? image.delegateTypeHeader : image.functionTypeHeader);
    w.U32(uint32_t(list.size()));
    for (const auto& f : list) WriteFunctionType(w, f);
  } else if (tag == "KEYC") {
    w.U32(image.keyCode);
  } else if (tag == "OBJG") {
    WriteStrings(w, image.objectGroups);
  }
  return w.Take();
}

ChunkList WriteChunks(const ScriptImage& image) {
  ChunkList list;
  // Each tag in the order gets a chunk even when the image has nothing for it; use Remove to leave
  // one out.
  for (std::string_view tag : kChunkOrder) list.Append(std::string(tag), EncodeChunk(image, tag));
  return list;
}

std::vector<uint8_t> PackContainer(const std::vector<uint8_t>& chunk_bytes,
                                   const ContainerOptions& options) {
  // The worst-case size goes in as the buffer's capacity, and compress2 replaces it with the
  // length really used, hence the resize below.
  uLongf packed_size = compressBound(uLong(chunk_bytes.size()));
  std::vector<uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, chunk_bytes.data(), uLong(chunk_bytes.size()),
                options.level) != Z_OK) {
    // An empty result means compression failed, for instance because of a level zlib does not
    // accept.
    return {};
  }
  packed.resize(packed_size);

  ByteWriter w;
  w.Bytes(options.magic).U8(options.unreadByte).U32(options.zeroWord);
  // An override changes only the header field; the compressed data stays as it is, so the two can
  // be made to disagree.
  w.U32(options.unpackedSize.value_or(uint32_t(chunk_bytes.size())));
  w.U32(options.packedSize.value_or(uint32_t(packed.size())));
  w.Bytes(packed).Bytes(options.trailing);
  std::vector<uint8_t> file = w.Take();
  // Only shortens: a limit at or above the file size has no effect, and a small one can cut into
  // the header.
  if (options.truncateTo && *options.truncateTo < file.size()) file.resize(*options.truncateTo);
  return file;
}

bool UnpackContainer(const std::vector<uint8_t>& file, std::vector<uint8_t>& chunk_bytes) {
  // The length check comes first because the words at 4, 8 and 12 are read without further checks.
  // The byte at offset 3 is ignored.
  if (file.size() < 16 || std::memcmp(file.data(), "QV2", 3) != 0) return false;
  auto word = [&](size_t at) {
    return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 |
           uint32_t(file[at + 3]) << 24;
  };
  const uint32_t unpacked = word(8);
  const uint32_t packed = word(12);
  // The subtraction cannot wrap after the check for 16 bytes. A 40-byte file allows a packed size
  // up to 24; a smaller one leaves trailing bytes, which are accepted.
  if (word(4) != 0 || packed > file.size() - 16) return false;
  chunk_bytes.assign(unpacked, 0);
  uLongf size = unpacked;
  // A stream longer than the stated size fails in uncompress, a shorter one in the size
  // comparison. By then chunk_bytes has been overwritten, so use it only when the result is true.
  if (uncompress(chunk_bytes.data(), &size, file.data() + 16, packed) != Z_OK || size != unpacked) {
    return false;
  }
  return true;
}

}  // namespace scriptasm
