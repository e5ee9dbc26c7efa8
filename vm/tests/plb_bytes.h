// A tiny byte writer for script-file tests: chunk contents are laid down field by field from the
// format's tables (u32 little-endian, zero-terminated texts, 4-byte tags) and wrapped in the "QV2"
// container with zlib's compress(), independently of any writer of the project.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/le_bytes.h"

namespace plbtest {

class Bytes : public testsupport::LeBytesOf<Bytes> {
 public:
  Bytes& Append(const Bytes& other) { return Raw(other.bytes); }
  // A variable record: name, type, struct number, rank (and a group number for GLOB).
  Bytes& Var(const std::string& name, int32_t type, int32_t struct_type = -1, int32_t rank = 0) {
    return Text(name).I32(type).I32(struct_type).I32(rank);
  }
  // Instructions: a 16-bit opcode and its operand words.
  Bytes& Op(uint16_t opcode) { return U16(opcode); }
  Bytes& Op(uint16_t opcode, uint32_t a) { return U16(opcode).U32(a); }
  Bytes& Op(uint16_t opcode, uint32_t a, uint32_t b) { return U16(opcode).U32(a).U32(b); }

  size_t size() const { return bytes.size(); }
};

// The container: "QV2", one unread byte, a zero word, unpacked size, packed size, zlib stream.
inline std::vector<uint8_t> Container(const std::vector<uint8_t>& chunks, uint32_t zero_word = 0) {
  uLongf packed_size = compressBound(uLong(chunks.size()));
  std::vector<uint8_t> packed(packed_size);
  compress(packed.data(), &packed_size, chunks.data(), uLong(chunks.size()));
  packed.resize(packed_size);
  Bytes file;
  file.Tag("QV2!").U32(zero_word).U32(uint32_t(chunks.size()));
  file.U32(uint32_t(packed.size())).Raw(packed);
  return file.bytes;
}

inline std::vector<uint8_t> Container(const Bytes& chunks) {
  return Container(chunks.bytes);
}

// Opcodes used by the fixtures.
enum : uint16_t {
  kPUSH = 0,
  kJUMP = 44,
  kRETURN = 47,
  kCMD_SWITCH = 95,
  kFUNC = 97,
  kEOF = 98,
  kENDFUNC = 126,
};

}  // namespace plbtest
