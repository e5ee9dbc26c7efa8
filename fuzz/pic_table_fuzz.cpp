// libFuzzer target for PicPlugin's two table readers. The first byte's lowest bit picks the path:
// the XI2 binary reader (twice into one table, as a second Load adds to the first) or the XXI
// statements (over descrambled text). Every answer of the filled table is then read.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "components/picplugin/pic_table_data.h"
#include "components/picplugin/xxi_parser.h"
#include "fuzz/fuzz_support.h"

namespace {

// Reads every cell the table claims and every named value.
void Touch(const picplugin::PicTableData& table) {
  volatile int64_t sum = 0;
  for (size_t r = 0; r < table.rowsHeld; ++r) {
    for (int32_t c = -1; c <= table.intsPerRow && c < 64; ++c) {
      sum = sum + table.GetInt(int32_t(r), c);
    }
    for (int32_t c = -1; c <= table.stringsPerRow && c < 64; ++c) {
      const char* text = table.GetString(int32_t(r), c);
      if (text != nullptr) sum = sum + int64_t(std::string(text).size());
    }
  }
  for (const auto& [name, value] : table.named) {
    if (name.find('\0') == std::string::npos && table.GetNamedValue(name.c_str()) != value) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace std::literals;
  fuzzsupport::InitializeWithTextSeeds({
      "\x00XI2\x00\x01\x00\x00\x00\x02\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00"
      "\x05\x00\x00\x00\x06\x00\x00\x00" "a\0b\0k\0\x07\x00\x00\x00"sv,
      "\x01Version = 2\nNumofLink = 3\nNumofDWORD = 2\nNumofString = 1\n"
      "DefaultDWORD[1] = 4\nDWORD { 0, 1, 2 [1-2], 5 }\ndata DWORD { \"k\" = 1 } // end\n"sv,
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto input = fuzzsupport::SplitFirstByte(data, size);
  if (!input) return 0;
  picplugin::PicTableData table;
  if (!input->second) {
    picplugin::LoadXi2(input->data, input->size, &table);
    picplugin::LoadXi2(input->data, input->size, &table);
  } else {
    picplugin::ParseXxi(input->data, input->size, "fuzz.xxi", &table);
  }
  Touch(table);
  return 0;
}
