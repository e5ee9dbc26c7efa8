// Feeds arbitrary bytes to the common system data file reader, both as a whole file and, so that
// the fuzzer reaches the property stream without having to learn zlib, as a stream wrapped in a
// fresh "CSD" file. A store that read must write a file that reads back to the same properties,
// and a store that did not read must still hold the properties it had before.
#include <cstdint>
#include <vector>

#include "data/common_system_data.h"
#include "data/common_system_data_zlib.h"

namespace {

bool SameProperties(const commonsystemdata::CCommonSystemData& a,
                    const commonsystemdata::CCommonSystemData& b) {
  return a.Serialize() == b.Serialize();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool wrap = (data[0] & 1) != 0;
  std::vector<uint8_t> file(data + 1, data + size);
  if (wrap && !commonsystemdata::PackStoreFile(commonsystemdata::kFileMagic, file, file)) {
    __builtin_trap();
  }

  commonsystemdata::CCommonSystemData store;
  store.SetInt("before", 1);
  const std::vector<uint8_t> before = store.Serialize();
  if (!store.LoadImage(file.data(), file.size())) {
    if (store.Serialize() != before) __builtin_trap();
    return 0;
  }
  std::vector<uint8_t> written;
  if (!store.BuildImage(written)) __builtin_trap();
  commonsystemdata::CCommonSystemData reread;
  if (!reread.LoadImage(written.data(), written.size())) __builtin_trap();
  if (!SameProperties(store, reread)) __builtin_trap();
  return 0;
}
