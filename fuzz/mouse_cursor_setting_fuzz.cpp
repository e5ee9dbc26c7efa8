// Feeds arbitrary bytes to the mouse cursor's setting file ("MouseCursorSetting.sav"), loaded
// from a scratch folder as the game's save folder. A file that loads saves one that loads back to
// the same three settings and saves the same bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/fileimage.h"
#include "foundation/filesystem.h"
#include "fuzz/fuzz_support.h"
#include "media/input/mouse_cursor.h"
#include "platform/host_path.h"

namespace {

const std::string& Folder() {
  static const std::string folder = platform::HostToEnginePath(fuzzsupport::ScratchFolder()) + "\\";
  return folder;
}

// "TMC" and a NUL, the version, then the idle, key and script hiding flags from version 0, 1, 2.
std::vector<uint8_t> Seed(uint32_t version, uint32_t flags) {
  fileimage::CFileImageMaker file;
  file.WriteString("TMC");
  file.WriteUInt(version);
  for (uint32_t i = 0; i <= version; ++i) file.WriteUInt(flags >> i & 1);
  return file.GetBytes();
}

bool Flag(const quade::CMouseCursor& cursor, uint32_t index) {
  bool flag = false;
  if (!cursor.GetConfig(index, &flag)) __builtin_trap();
  return flag;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  fuzzsupport::WriteSeeds({Seed(2, 5), Seed(1, 2), Seed(0, 1)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Folder() + quade::CMouseCursor::kSettingFileName;
  if (!fuzzsupport::WriteScratchFile(platform::EngineToHostPath(path), data, size)) {
    __builtin_trap();
  }
  quade::CMouseCursor cursor;
  if (!cursor.LoadSetting(Folder())) return 0;
  const std::string written = cursor.SerializeSetting();
  if (!cursor.SaveSetting(Folder())) __builtin_trap();
  quade::CMouseCursor reread;
  if (!reread.LoadSetting(Folder())) __builtin_trap();
  for (uint32_t i = 0; i < 3; ++i) {
    if (Flag(cursor, i) != Flag(reread, i)) __builtin_trap();
  }
  if (reread.SerializeSetting() != written) __builtin_trap();
  return 0;
}
