// Feeds arbitrary bytes to BgmFeeder's settings reader and checks that what it keeps holds: every
// value above 0, an even notification count, a block no larger than the stream buffer.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "components/bgmfeeder/engine/settings.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  fuzzsupport::InitializeWithTextSeeds({
      "STREAM_BUFFER_SIZE = 65536\r\nNOTIFY_MAX = 8\r\n",
      "RING_BUFFER_BLOCK_SIZE=4096 STREAM_WARNING_MAX=2 'x' \"y\" ; // # != <= \x82\xA0word\n",
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bgmfeeder::BgmSettings s;
  size_t invalid = 0;
  bgmfeeder::ReadSettingsText(data, size, &s, [&](const std::string& token) {
    if (token.size() != 1) std::abort();
    ++invalid;
  });
  if (s.streamBufferSize <= 0 || s.ringBufferBlockSize <= 0 || s.notifyMax < 2 ||
      s.notifyMax % 2 != 0 || s.streamWarningMax <= 0 ||
      s.ringBufferBlockSize > s.streamBufferSize ||
      int64_t(s.ringBufferBlockSize) * s.notifyMax > INT32_MAX || invalid > size) {
    std::abort();
  }
  return 0;
}
