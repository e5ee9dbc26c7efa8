// Feeds arbitrary bytes to the VSFile library's reader, from memory. The first four bytes choose
// the getters a script calls, in turn (two bits each: bool, int, float, text); the rest is the
// file. Reading goes on until four getters in a row have failed.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/fileimage.h"
#include "fuzz/fuzz_support.h"
#include "host/vs_file_library.h"

namespace {

// The getter choices 0 1 2 3 (bool, int, float, text) packed for the first four bytes.
std::vector<uint8_t> Seed(const std::vector<int>& calls,
                          void (*fill)(fileimage::CFileImageMaker&)) {
  std::vector<uint8_t> out(4, 0);
  for (size_t i = 0; i < calls.size() && i < 16; ++i) {
    out[i / 4] |= uint8_t(calls[i] << (2 * (i % 4)));
  }
  fileimage::CFileImageMaker file;
  file.WriteString("VSF");
  file.WriteInt(0);
  fill(file);
  const auto& bytes = file.GetBytes();
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

void Tag(fileimage::CFileImageMaker& file, uint8_t tag) {
  file.WriteBytes(&tag, 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  fuzzsupport::WriteSeeds({
      Seed({0, 1, 2, 3},
           [](fileimage::CFileImageMaker& f) {
             Tag(f, 0);
             const uint8_t one = 1;
             f.WriteBytes(&one, 1);
             Tag(f, 1);
             f.WriteInt(-42);
             Tag(f, 2);
             f.WriteFloat(2.5f);
             Tag(f, 3);
             f.WriteString("text");
           }),
      Seed({3, 3, 1},
           [](fileimage::CFileImageMaker& f) {
             Tag(f, 3);
             f.WriteString("");
             Tag(f, 3);
             f.WriteString("second");
             Tag(f, 1);
             f.WriteInt(7);
           }),
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t calls = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                   uint32_t(data[3]) << 24;
  vsfile::CVSFile file;
  if (!file.OpenReadImage(std::vector<uint8_t>(data + 4, data + size), "fuzz.vsf")) {
    if (file.IsReading() || file.IsWriting()) __builtin_trap();
    return 0;
  }
  int failures = 0;
  for (int i = 0; failures < 4 && i < 4096; ++i) {
    const uint32_t call = (calls >> (2 * (i % 16))) & 3;
    bool ok = false;
    int32_t number = 0;
    float real = 0;
    std::string text;
    switch (call) {
      case 0:
        ok = file.GetBool(number);
        if (ok && (number < 0 || number > 255)) __builtin_trap();
        break;
      case 1:
        ok = file.GetInt(number);
        break;
      case 2:
        ok = file.GetFloat(real);
        break;
      default:
        ok = file.GetString(text);
        break;
    }
    failures = ok ? 0 : failures + 1;
  }
  // Writing is refused while reading.
  if (file.IsReading() && file.PutInt(1)) __builtin_trap();
  if (!file.Close() || file.IsReading()) __builtin_trap();
  return 0;
}
