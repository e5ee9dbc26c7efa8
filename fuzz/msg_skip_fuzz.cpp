// Feeds arbitrary bytes to the read-message flags file reader ("MsgSkip.msk"), from memory. The
// first two bytes give the script's message count; the rest is the file. Whatever the file says,
// the flags keep the size the message count gives.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/fileimage.h"
#include "fuzz/fuzz_support.h"
#include "host/msg_skip.h"

namespace {

std::vector<uint8_t> Seed(uint16_t count, const std::string& text, int32_t stored,
                          const std::vector<uint8_t>& flags) {
  std::vector<uint8_t> out = {uint8_t(count), uint8_t(count >> 8)};
  fileimage::CFileImageMaker file;
  file.WriteString("MSK");
  file.WriteInt(0);
  file.WriteString(text);
  file.WriteInt(stored);
  file.WriteInt(int32_t(flags.size()));
  file.WriteBytes(flags.data(), int32_t(flags.size()));
  const auto& bytes = file.GetBytes();
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  fuzzsupport::WriteSeeds({
      Seed(10, "", 10, {0xA5, 0x80}),
      Seed(20, "game", 9, {0xFF, 0x80}),
      Seed(3, "x", 3, {0xE0}),
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int32_t count = int32_t(data[0]) | int32_t(data[1]) << 8;
  msgskip::CMsgSkip store;
  store.Init(count, "");  // no path: nothing is read from disk
  const size_t flag_bytes = (size_t(count) + 7) / 8;
  if (store.GetFlags().size() != flag_bytes) __builtin_trap();
  const bool ok = store.ReadImage(std::vector<uint8_t>(data + 2, data + size));
  if (count == 0 && ok) __builtin_trap();
  if (store.GetFlags().size() != flag_bytes) __builtin_trap();
  // No message outside the count is read; the last one inside answers from the last flag byte.
  if (store.IsRead(-1) || store.IsRead(count)) __builtin_trap();
  if (count > 0 &&
      store.IsRead(count - 1) != ((store.GetFlags().back() & (0x80u >> ((count - 1) % 8))) != 0)) {
    __builtin_trap();
  }
  return 0;
}
