// The ZRC archive writer of the tests (zrc_writer.h).
#include "tests/support/zrc_writer.h"

#include "foundation/format_constants.h"
#include "tests/support/le_bytes.h"

namespace testsupport {
namespace {

std::vector<uint8_t> EntryBytes(const ZRCEntryDesc& entry) {
  const std::vector<uint8_t> plain(entry.data.begin(), entry.data.end());
  if (!entry.packed) return plain;
  const std::vector<uint8_t> stream = DeflateBest(plain);
  // The overrides change only the size fields; the real stream always follows whole.
  return LeBytes()
      .Text(entry.blockMagic)
      .U32(entry.blockVersion)
      .U32(entry.unpacked.value_or(uint32_t(plain.size())))
      .U32(entry.packedSize.value_or(uint32_t(stream.size())))
      .Raw(stream)
      .bytes;
}

}  // namespace

std::string MaskZRCName(const std::string& name) {
  const uint8_t mask = formatconst::Get().zrcNameMask;
  std::string stored;
  // The addition wraps at 256, so subtracting the same mask restores each byte.
  for (char c : name) stored.push_back(char(uint8_t(uint8_t(c) + mask)));
  stored.push_back(char(mask));  // the masked terminating zero
  return stored;
}

std::vector<uint8_t> BuildZRC(const ZRCArchiveDesc& desc) {
  const bool masked = desc.version >= 1;
  auto name = [masked](const std::string& text) { return masked ? MaskZRCName(text) : text; };
  // The table's length does not depend on the offsets, so a first pass sizes it.
  size_t table = 12;
  for (const ZRCEntryDesc& entry : desc.entries) {
    // Offset, size and kind take 12 bytes. The extra 1 is the zero that follows the stored name,
    // on top of the masked zero from MaskZRCName: in version 1 the name "a" makes an entry of 12 +
    // 2 + 1 = 15 bytes.
    table += 12 + name(entry.name).size() + 1;
    if (desc.version >= 2) table += name(entry.link).size() + 1;
  }
  LeBytes head;
  head.Text(desc.magic).U32(desc.version).I32(desc.count.value_or(int32_t(desc.entries.size())));
  LeBytes data;
  for (const ZRCEntryDesc& entry : desc.entries) {
    const std::vector<uint8_t> bytes = entry.noData ? std::vector<uint8_t>() : EntryBytes(entry);
    // Offsets count from the start of the archive, so the first entry's data begins right after
    // the table. Any field added to the entries below must also be counted in the sizing loop
    // above, or every offset shifts.
    const uint32_t offset = uint32_t(table + data.bytes.size());
    // An overridden offset or size does not move the data, so the entries after it keep their real
    // offsets.
    head.U32(entry.offset.value_or(offset))
        .U32(entry.size.value_or(uint32_t(bytes.size())))
        .U32(entry.kind.value_or(entry.packed ? 0 : 1))
        .Text(name(entry.name));
    if (desc.version >= 2) head.Text(name(entry.link));
    data.Raw(bytes);
  }
  head.Raw(data.bytes);
  return head.bytes;
}

}  // namespace testsupport
