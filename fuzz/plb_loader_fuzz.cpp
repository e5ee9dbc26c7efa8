// Feeds arbitrary bytes to the script file loader, both as a whole file (container included) and,
// so that the fuzzer reaches the chunk readers without having to learn zlib, as an unpacked chunk
// sequence wrapped in a fresh container. Every table lookup is then exercised on what loaded.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vm/plb_file.h"

namespace {

void Exercise(const brelvm::CPlbFile& file) {
  std::string text;
  for (int32_t i = -1; i <= file.GetFunctionCount(); ++i) {
    if (const brelvm::CFunction* f = file.GetFunction(i)) {
      file.FindFunctionIndex(f->name);
      file.FindFunctionByCodeOffset(f->codeOffset);
      f->IsMethodName();
      f->MatchesSignature(*f);
    }
  }
  file.FindFunctionByCodeOffset(0);
  file.FindFunctionByCodeOffset(0xFFFFFFFFu);
  for (int32_t i = -1; i <= file.GetMessageCount(); ++i) file.GetMessage(i, text);
  for (int32_t i = -1; i <= file.GetFileNameCount(); ++i) file.GetFileName(i, text);
  for (int32_t i = -1; i <= file.GetStringCount(); ++i) file.GetString(i);
  for (int32_t i = -1; i <= file.GetOwnerEntryCount(); ++i) file.GetOwnerEntry(i);
  for (int32_t i = -1; i <= file.GetStructCount(); ++i) {
    if (const brelvm::StructRecord* s = file.GetStruct(i)) file.FindStructOwnerIndex(s->name);
  }
  for (int32_t i = -1; i <= file.GetSwitchCount(); ++i) file.GetSwitch(i);
  file.GetLibraryFunction(0, 0);
  file.FindObjectGroup("a");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    setenv("PLAYHOST_NOTICE", "stderr", 1);
    return true;
  }();
  (void)quiet;

  {
    brelvm::CPlbFile file;
    if (file.ParseImage(data, size, "fuzz.plb")) Exercise(file);
  }

  // The same bytes as the unpacked chunk sequence of a well-formed container.
  uLongf packed_size = compressBound(uLong(size));
  std::vector<uint8_t> image(16 + packed_size);
  if (compress(image.data() + 16, &packed_size, data, uLong(size)) != Z_OK) return 0;
  image.resize(16 + packed_size);
  std::memcpy(image.data(), "QV2", 4);
  const uint32_t words[3] = {0, uint32_t(size), uint32_t(packed_size)};
  for (int w = 0; w < 3; ++w) {
    for (int b = 0; b < 4; ++b) image[size_t(4 + 4 * w + b)] = uint8_t(words[w] >> (8 * b));
  }
  brelvm::CPlbFile file;
  if (file.ParseImage(image.data(), image.size(), "fuzz.plb")) Exercise(file);
  return 0;
}
