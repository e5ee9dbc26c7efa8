// Feeds arbitrary bytes to the start-up ini tokenizer and parser.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/filesystem.h"
#include "foundation/startup_ini.h"
#include "platform/host_path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = [] {
    setenv("PLAYHOST_NOTICE", "stderr", 1);
    char tmpl[] = "/tmp/playhost-fuzz-XXXXXX";
    return std::string(mkdtemp(tmpl));
  }();
  static const std::string path = platform::HostToEnginePath(folder) + "\\VarelStart.ini";

  startup::CTokenFile tokens;
  tokens.SetData(std::vector<uint8_t>(data, data + size));
  std::string token;
  while (tokens.ReadToken(token)) {
  }

  filesystem::SaveFile(path, data, int32_t(size));
  startup::CIniFile ini;
  ini.Load(path);
  return 0;
}
