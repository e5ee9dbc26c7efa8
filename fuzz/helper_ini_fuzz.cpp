// Feeds arbitrary bytes to the helper programs' start-ini reader with its includes. The input is
// cut at each "\0FILE\0" into the start ini and the files its LoadDLL list may name ("a.inc",
// "b.inn", "sub\c.inc"); each run writes them afresh into a scratch folder and leaves out the ones
// the input does not give, so that missing includes are read too.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/host_path.h"
#include "tools/common/startup_ini.h"

namespace {

constexpr std::string_view kCut("\0FILE\0", 6);
const char* const kFiles[] = {"VarelStart.ini", "a.inc", "b.inn", "sub/c.inc"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace std::string_view_literals;
  fuzzsupport::InitializeWithTextSeeds({
      "IniFileVersion = 2\nGameName = \"Sample\"\nViewWidth = 1024\nViewHeight = 768\n"
      "CodeName = \"code.plb\"\nSaveFolder = \"SaveData\"\nUseJoypad = true\n"sv,
      "; comment\nLoadDLL = { \"x.dll\", \"a.inc\", \"b.inn\" }\0FILE\0RegName = R\n"
      "VolumeValancer [ 2 ] = \"bgm\" , 80\n\0FILE\0LoadDLL = { \"sub\\c.inc\" }\0FILE\0"
      "LoadDLL = { \"..\\a.inc\" } // back up\n"sv,
      "LoadDLL = { \"a.inc\" }\0FILE\0LoadDLL = { \"a.inc\" }\n"sv,
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = [] {
    const std::string made = fuzzsupport::ScratchFolder() + "/helper_ini";
    mkdir(made.c_str(), 0700);
    mkdir((made + "/sub").c_str(), 0700);
    return made;
  }();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  for (const char* name : kFiles) {
    const std::string path = folder + "/" + name;
    if (start > input.size()) {
      unlink(path.c_str());
      continue;
    }
    size_t end = input.find(kCut, start);
    if (end == std::string_view::npos) end = input.size();
    fuzzsupport::WriteScratchFile(path, input.data() + start, end - start);
    start = end + kCut.size();
  }
  helper_ini::startup::CIniFile ini;
  ini.Load(platform::HostToEnginePath(folder, platform::CodePage::ShiftJis) + "\\VarelStart.ini");
  for (int32_t i = 0; ini.GetLoadDLL(i) != nullptr; ++i) {
  }
  return 0;
}
