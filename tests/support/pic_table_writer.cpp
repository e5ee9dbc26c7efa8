// PicPlugin's test tables.
#include "tests/support/pic_table_writer.h"

#include "foundation/format_constants.h"

namespace testsupport {

// The cast keeps the index within 0 to 255: where char is signed, byte 0xE9 would otherwise index
// at -23.
std::vector<uint8_t> XxiFile(const std::string& text, const std::array<uint8_t, 256>& map) {
  std::vector<uint8_t> file;
  file.reserve(text.size());
  for (char c : text) file.push_back(map[uint8_t(c)]);
  return file;
}

std::vector<uint8_t> XxiFile(const std::string& text) {
  return XxiFile(text, formatconst::Get().xxiByteMap);
}

std::vector<uint8_t> Xi2File(const Xi2Table& t) {
  std::vector<uint8_t> file = {'X', 'I', '2', 0};
  // Writes the low byte first, so 258 becomes 02 01 00 00.
  const auto put32 = [&](int32_t v) {
    for (int i = 0; i < 4; ++i) file.push_back(uint8_t(uint32_t(v) >> (8 * i)));
  };
  put32(t.version);
  put32(t.rowCount);
  put32(t.intsPerRow);
  put32(t.stringsPerRow);
  // Any count from 0 up is written as given, even if it disagrees with the entries that follow; a
  // negative one means the real size.
  put32(int32_t(t.namedCount >= 0 ? t.namedCount : int64_t(t.named.size())));
  for (int32_t v : t.ints) put32(v);
  for (const std::string& s : t.texts) {
    file.insert(file.end(), s.begin(), s.end());
    file.push_back(0);
  }
  for (const auto& [name, value] : t.named) {
    file.insert(file.end(), name.begin(), name.end());
    file.push_back(0);
    put32(value);
  }
  return file;
}

}  // namespace testsupport
