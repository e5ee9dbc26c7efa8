// Feeds arbitrary bytes to the window-setting file reader ("WindowSetting.sav"), from memory. A
// file that reads must write a file that reads back to the same settings.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/fileimage.h"
#include "fuzz/fuzz_support.h"
#include "host/settings_files.h"

namespace {

// A file of the given version with the rows that version has.
std::vector<uint8_t> Seed(uint32_t version) {
  fileimage::CFileImageMaker file;
  file.WriteString("TWS");
  file.WriteUInt(version);
  file.WriteUInt(0);  // keepDesktopMode
  file.WriteUInt(2);  // presentMode
  if (version >= 1) file.WriteUInt(1);
  if (version >= 2) file.WriteUInt(1);
  if (version >= 3) file.WriteUInt(0);
  if (version >= 4) {
    file.WriteBool(false);
    file.WriteBool(true);
  }
  file.WriteUInt(1);
  file.WriteInt(10);
  file.WriteInt(-20);
  file.WriteInt(640);
  file.WriteInt(480);
  return file.GetBytes();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  fuzzsupport::WriteSeeds({Seed(4), Seed(2), Seed(0)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tarn::CWindowSetting setting;
  if (!setting.Read(data, size)) return 0;
  const std::string written = setting.Serialize();
  if (written.size() != tarn::CWindowSetting::kFileSize) __builtin_trap();
  tarn::CWindowSetting reread;
  if (!reread.Read(reinterpret_cast<const uint8_t*>(written.data()), written.size())) {
    __builtin_trap();
  }
  if (reread.Serialize() != written) __builtin_trap();
  return 0;
}
