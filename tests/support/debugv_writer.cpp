// Variable group files for tests, laid down field by field.
#include "tests/support/debugv_writer.h"

#include "tests/support/le_bytes.h"

namespace testsupport {

std::vector<uint8_t> WriteGroupFile(const GroupFileDesc& desc) {
  LeBytes b;
  b.Chars(desc.magic).U32(desc.version);
  b.I32(desc.count.value_or(int32_t(desc.entries.size())));
  for (const GroupEntryDesc& entry : desc.entries) {
    b.Text(entry.name).Text(entry.path);
    b.Raw(std::vector<uint8_t>(entry.reserved.begin(), entry.reserved.end()));
  }
  return b.bytes;
}

}  // namespace testsupport
