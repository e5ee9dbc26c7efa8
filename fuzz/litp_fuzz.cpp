// Feeds arbitrary bytes to the LITP reader, and writes back what it read. Seeds: a whole block of
// defaults, a refused version and a cut block, from the tests' writer.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine3d/core/scene/light_param_file.h"
#include "foundation/fileimage.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/litp_writer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  std::vector<float> values;
  for (int i = 0; i < 41; ++i) values.push_back(teskengine::CLightParamList::DefaultValue(i));
  fuzzsupport::WriteSeeds({testsupport::BuildLITP(values), testsupport::BuildLITP(values, 1),
                           testsupport::BuildLITP(std::vector<float>(20, 2.0f))});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto* list = new teskengine::CLightParamList;
  fileimage::CFileImageAnalyser reader(data, size);
  if (teskengine::RestoreLightParam(*list, reader)) {
    fileimage::CFileImageMaker writer;
    // What was read is written back byte for byte (the floats' bits are copied, never computed).
    if (!teskengine::SaveLightParam(*list, writer) ||
        writer.GetSize() != size_t(teskengine::kLightParamBlockBytes) ||
        std::memcmp(writer.GetData(), data, writer.GetSize()) != 0) {
      __builtin_trap();
    }
  }
  list->Release();
  return 0;
}
