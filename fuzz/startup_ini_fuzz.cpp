// Feeds arbitrary bytes to the start-up ini tokenizer and parser, from memory. Includes are looked
// for beside the file's name in a scratch folder that holds nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/startup_ini.h"
#include "fuzz/fuzz_support.h"
#include "platform/host_path.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  fuzzsupport::WriteSeeds({
      fuzzsupport::Bytes("IniFileVersion = 2\nGameName = \"Sample\"\nViewWidth = 1024\n"
                         "ViewHeight = 768\nCodeName = \"code.plb\"\nSaveFolder = \"SaveData\"\n"),
      fuzzsupport::Bytes("; comment\nRegName = \"Reg\" // trailing\nDLLFolder = \"DLL\"\n"
                         "LoadDLL = { \"a.dll\", \"b.dll\" }\nUseJoypad = 1\n"),
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path =
      platform::HostToEnginePath(fuzzsupport::ScratchFolder()) + "\\VarelStart.ini";

  startup::CTokenFile tokens;
  tokens.SetData(std::vector<uint8_t>(data, data + size));
  std::string token;
  while (tokens.ReadToken(token)) {
  }

  startup::CIniFile ini;
  ini.LoadImage(std::vector<uint8_t>(data, data + size), path);
  return 0;
}
