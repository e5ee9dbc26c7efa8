// Feeds arbitrary bytes to the pass register file reader, both as a whole file and, so that the
// fuzzer reaches the inner image without having to learn zlib, as an image wrapped in a fresh
// "PSR" file. A register that read must write a file that reads back to the same sets, and a
// register that did not read must still hold the sets it had before.
#include <cstdint>
#include <vector>

#include "data/common_system_data_zlib.h"
#include "data/pass_register.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool wrap = (data[0] & 1) != 0;
  std::vector<uint8_t> file(data + 1, data + size);
  if (wrap && !commonsystemdata::PackStoreFile(passregister::kFileMagic, file, file)) {
    __builtin_trap();
  }

  // A register with known contents, filled through a file of its own.
  passregister::CPassRegister reg;
  const std::vector<uint8_t> seed = {1, 0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0, 's', 0};
  if (!reg.ParseImage(seed.data(), seed.size())) __builtin_trap();
  const std::vector<uint8_t> before = reg.BuildInnerImage();
  if (!reg.ParseFile(file.data(), file.size())) {
    if (reg.BuildInnerImage() != before) __builtin_trap();
    return 0;
  }
  std::vector<uint8_t> written;
  if (!reg.BuildImage(written)) __builtin_trap();
  passregister::CPassRegister reread;
  if (!reread.ParseFile(written.data(), written.size())) __builtin_trap();
  if (reread.GetNumbers() != reg.GetNumbers() || reread.GetStrings() != reg.GetStrings()) {
    __builtin_trap();
  }
  return 0;
}
