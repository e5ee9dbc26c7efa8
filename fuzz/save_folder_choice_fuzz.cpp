// Feeds arbitrary bytes to the helper programs' reading of "SaveFolderSetting.ini", both from
// memory and from a file in a scratch game folder: the two must agree, and the choice is 0 to 2.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/host_path.h"
#include "tools/common/save_folder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace std::string_view_literals;
  fuzzsupport::InitializeWithTextSeeds({
      "SFSF\0\0\0\0\0\0\0\0"sv,
      "SFSF\0\0\0\0\1\0\0\0"sv,
      "SFSF\0\0\0\0\2\0\0\0"sv,
      "SFSF\0\0\0\0\3\0\0\0"sv,
      "SFSF\1\0\0\0\2\0\0\0"sv,
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string game = [] {
    const std::string made = fuzzsupport::ScratchFolder() + "/save_folder_choice";
    mkdir(made.c_str(), 0700);
    mkdir((made + "/InstallInfo").c_str(), 0700);
    return made;
  }();
  const uint32_t parsed = helpers::ParseSaveFolderSetting(data, size);
  if (parsed > helpers::kGameFolder) std::abort();
  if (!fuzzsupport::WriteScratchFile(game + "/InstallInfo/SaveFolderSetting.ini", data, size))
    return 0;
  const uint32_t read = helpers::ReadSaveFolderSetting(
      platform::HostToEnginePath(game, platform::CodePage::ShiftJis));
  if (read != parsed) std::abort();
  return 0;
}
