// TDL images laid down by hand for the message-log tests: little-endian bytes with the log's own
// entry record, and the int elements a script array holds them in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/le_bytes.h"

namespace brusk::testing {

class TdlBytes : public testsupport::LeBytesOf<TdlBytes> {
 public:
  // The elements of the image: four bytes each, lowest first, zero-padded.
  std::vector<int32_t> Ints() const {
    std::vector<uint8_t> b = bytes;
    while (b.size() % 4 != 0) b.push_back(0);
    std::vector<int32_t> ints;
    for (size_t i = 0; i < b.size(); i += 4) {
      ints.push_back(int32_t(uint32_t(b[i]) | uint32_t(b[i + 1]) << 8 | uint32_t(b[i + 2]) << 16 |
                             uint32_t(b[i + 3]) << 24));
    }
    return ints;
  }
  // One entry: line count, lines, attachment count, attachments.
  TdlBytes& Entry(const std::vector<std::string>& lines, const std::vector<std::string>& attached) {
    U32(uint32_t(lines.size()));
    for (const std::string& line : lines) Text(line);
    U32(uint32_t(attached.size()));
    for (const std::string& text : attached) Text(text);
    return *this;
  }
};

}  // namespace brusk::testing
