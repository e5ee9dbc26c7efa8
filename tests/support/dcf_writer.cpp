// DCF files for tests.
#include "tests/support/dcf_writer.h"

#include "foundation/format_constants.h"
#include "tests/support/le_bytes.h"

namespace testsupport {

// Builds a DCF file image in memory: DcfFile assembles three chunks, each with its byte length
// ahead of the payload, storing the base name through DcfScrambledName and the block map through
// DeflateBest, while optional overrides let a declared count or length disagree with the data.
std::string DcfScrambledName(const std::string& name) {
  const unsigned r = formatconst::Get().dcfNameRotation[name.size() % 8] & 7;
  std::string out = name;
  for (char& c : out) {
    const unsigned v = uint8_t(c);
    // With r = 1, 0x41 becomes 0xA0; with r = 0 the cast drops v << 8 and the byte stays.
    c = char(uint8_t((v >> r) | (v << (8 - r))));
  }
  return out;
}

std::vector<uint8_t> DcfFile(const DcfDesc& d) {
  LeBytes info;
  info.I32(d.version).I32(d.unused[0]).I32(d.unused[1]).I32(d.unused[2]);
  info.I32(int32_t(d.baseName.size())).Chars(DcfScrambledName(d.baseName));

  LeBytes map;
  map.I32(d.count.value_or(int32_t(d.flags.size()))).Raw(d.flags).Raw(d.mapTail);
  LeBytes blocks;
  blocks.I32(d.unpackedLength.value_or(int32_t(map.bytes.size()))).Raw(DeflateBest(map.bytes));

  LeBytes file;
  file.Tag(d.tags[0].c_str()).I32(int32_t(info.bytes.size())).Raw(info.bytes);
  file.Tag(d.tags[1].c_str()).I32(int32_t(blocks.bytes.size())).Raw(blocks.bytes);
  file.Tag(d.tags[2].c_str()).I32(int32_t(d.picture.size())).Raw(d.picture);
  return file.bytes;
}

}  // namespace testsupport
