// Feeds arbitrary bytes to the VM's compressed container reader ("GD", two format letters, the
// unpacked size, a zlib stream), from memory. A container that unpacks must give exactly the size
// its header states; one refused for its header must leave the output as it was.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/fast_memory.h"
#include "fuzz/fuzz_support.h"
#include "vm/memory_file.h"

namespace {

std::vector<uint8_t> Container(const std::string& data) {
  uLongf packed_size = compressBound(uLong(data.size()));
  std::vector<uint8_t> file(8 + packed_size);
  compress2(file.data() + 8, &packed_size, reinterpret_cast<const Bytef*>(data.data()),
            uLong(data.size()), 1);
  file.resize(8 + packed_size);
  const uint32_t size = uint32_t(data.size());
  const uint8_t header[8] = {
      'G', 'D', 1, 1, uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
  std::memcpy(file.data(), header, 8);
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  fuzzsupport::WriteSeeds({Container(""), Container(std::string("RSM\0 a small save", 17)),
                           Container(std::string(300, 'x') + "tail")});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static brelvm::CMemoryFileCompress* container = [] {
    auto* made = new brelvm::CMemoryFileCompress(1, 1);
    if (!made->Init()) __builtin_trap();
    return made;
  }();
  if (size > 0xFFFFFFFFu) return 0;

  memory::CFastMemory out;
  const uint8_t sentinel[3] = {7, 8, 9};
  if (!out.Resize(3)) __builtin_trap();
  std::memcpy(out.GetData(), sentinel, 3);

  const bool ok = container->Unpack(data, uint32_t(size), out);
  const bool header_ok =
      size >= 8 && data[0] == 'G' && data[1] == 'D' && data[2] == 1 && data[3] == 1;
  if (ok) {
    if (!header_ok) __builtin_trap();
    const uint32_t stated = uint32_t(data[4]) | uint32_t(data[5]) << 8 | uint32_t(data[6]) << 16 |
                            uint32_t(data[7]) << 24;
    if (out.GetSize() != stated) __builtin_trap();
  } else if (!header_ok) {
    if (out.GetSize() != 3 || std::memcmp(out.GetData(), sentinel, 3) != 0) __builtin_trap();
  }
  return 0;
}
