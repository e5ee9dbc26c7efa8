// The tests' LITP writer (litp_writer.h).
#include "tests/support/litp_writer.h"

#include "tests/support/le_bytes.h"

namespace testsupport {

std::vector<uint8_t> BuildLITP(const std::vector<float>& values, int32_t version,
                               const std::string& magic) {
  LeBytes bytes;
  bytes.Chars(magic).I32(version);
  // No count is written or checked: 41 values give 4 + 4 + 164 = 172 bytes with the default magic,
  // fewer give a shorter block.
  for (float value : values) bytes.F32(value);
  return bytes.bytes;
}

}  // namespace testsupport
