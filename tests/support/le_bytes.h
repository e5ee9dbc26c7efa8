// Little-endian file bytes laid down by hand in tests, and the zlib-packed store layout that
// several of the engine's small files share ("MAGIC", NUL, 0, unpacked size, packed size, then a
// level-9 zlib stream).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

// Chainable builder; derive with your own type as Self to add helpers that chain too.
template <class Self>
class LeBytesOf {
 public:
  Self& U8(uint8_t v) {
    bytes.push_back(v);
    return self();
  }
  Self& U16(uint16_t v) {
    bytes.push_back(uint8_t(v));
    bytes.push_back(uint8_t(v >> 8));
    return self();
  }
  Self& U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    return self();
  }
  Self& I32(int32_t v) { return U32(uint32_t(v)); }
  // A four-character tag, without a NUL.
  Self& Tag(const char* tag) {
    bytes.insert(bytes.end(), tag, tag + 4);
    return self();
  }
  Self& F32(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return U32(bits);
  }
  // The text and its terminating NUL.
  Self& Text(const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
    return self();
  }
  Self& Raw(const std::vector<uint8_t>& raw) {
    bytes.insert(bytes.end(), raw.begin(), raw.end());
    return self();
  }
  // The text's bytes alone, without a NUL.
  Self& Chars(const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    return self();
  }
  std::vector<uint8_t> bytes;

 private:
  Self& self() { return static_cast<Self&>(*this); }
};

class LeBytes : public LeBytesOf<LeBytes> {};

// A level-9 zlib stream of the bytes, as zlib itself writes it.
inline std::vector<uint8_t> DeflateBest(const std::vector<uint8_t>& stream) {
  uLongf size = compressBound(uLong(stream.size()));
  std::vector<uint8_t> packed(size);
  if (compress2(packed.data(), &size, stream.data(), uLong(stream.size()), 9) != Z_OK) return {};
  packed.resize(size);
  return packed;
}

inline std::vector<uint8_t> PackedStoreFile(const std::string& magic,
                                            const std::vector<uint8_t>& stream) {
  const std::vector<uint8_t> packed = DeflateBest(stream);
  return LeBytes()
      .Text(magic)
      .U32(0)
      .U32(uint32_t(stream.size()))
      .U32(uint32_t(packed.size()))
      .Raw(packed)
      .bytes;
}

}  // namespace testsupport
