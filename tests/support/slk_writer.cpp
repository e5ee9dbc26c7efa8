// The SLK test writer.
#include "tests/support/slk_writer.h"

#include <zlib.h>

#include "tests/support/le_bytes.h"

namespace testsupport {

// Builds an SLK archive in memory in two passes: payloads are packed first, because the table
// written ahead of them needs their stored sizes.
std::string ZlibStream(const std::string& bytes) {
  uLongf size = compressBound(uLong(bytes.size()));
  std::string out(size, '\0');
  // `size` goes in as the buffer's capacity and comes back as the stream's length, hence the later
  // trim.
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(bytes.data()), uLong(bytes.size()), 9) != Z_OK) {
    return {};
  }
  out.resize(size);
  return out;
}

std::vector<uint8_t> WriteSlk(const std::vector<SlkEntry>& entries, uint32_t version) {
  std::vector<std::string> stored;
  for (const SlkEntry& entry : entries) {
    stored.push_back(entry.flags == 1 ? ZlibStream(entry.payload) : entry.payload);
  }
  LeBytes out;
  // The explicit length 4 keeps the NUL.
  out.Chars(std::string("SLK", 4)).U32(version).U32(uint32_t(4 + 20 * entries.size()));
  out.U32(uint32_t(entries.size()));
  // Two entries give table size 44 but first offset 56: the 12 bytes before the count aren't in
  // the table size.
  uint32_t offset = uint32_t(16 + 20 * entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const SlkEntry& e = entries[i];
    out.U32(e.flags)
        .U32(e.offset.value_or(offset))
        .U32(e.packedSize.value_or(uint32_t(stored[i].size())))
        .U32(e.size.value_or(uint32_t(e.payload.size())))
        .U32(e.index);
    // Advances by the true stored length, so a row's overrides don't shift later rows.
    offset += uint32_t(stored[i].size());
  }
  for (const std::string& bytes : stored) out.Chars(bytes);
  return out.bytes;
}

}  // namespace testsupport
