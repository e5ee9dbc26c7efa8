// Feeds arbitrary command lines to the option cutter and to the parser that applies the D, H and
// P options. A line that does not cut applies nothing; one that cuts gives pairs whose values are
// pieces of the line, and applies the last D and every numeric P, in order.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/command_line.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  fuzzsupport::WriteSeeds({
      fuzzsupport::Bytes(
          "-D=\"C:\\Program Files\\Game\\DLL\" /H=1A2b -P=1234 extra \"quoted arg\""),
      fuzzsupport::Bytes("/D=plugins -H=zz -P=x -P=42"),
      fuzzsupport::Bytes("-\x82\xa0=double \"\x81\"\" tail"),
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  tarn::CCmdLineCutter cutter;
  const bool cut = cutter.Cut(line);

  tarn::CCommandLine record;
  record.dllOverrideFolder = "before";
  record.ideWindow = 7;
  std::vector<uint32_t> waited;
  record.waitForProcess = [&waited](uint32_t process) { waited.push_back(process); };
  tarn::ParseCommandLine(line, record);
  if (!cut) {
    if (record.dllOverrideFolder != "before" || record.ideWindow != 7 || !waited.empty()) {
      __builtin_trap();
    }
    return 0;
  }
  std::string lastD = "before";
  size_t numericP = 0;
  for (const auto& [name, value] : cutter.Pairs()) {
    if (name.size() > 2 || line.find(value) == std::string::npos) __builtin_trap();
    if (name == "D") lastD = value;
    if (name == "P" && !value.empty() && value[0] >= '0' && value[0] <= '9') ++numericP;
  }
  if (record.dllOverrideFolder != lastD || waited.size() < numericP) __builtin_trap();
  return 0;
}
