// The component model's save record laid down by hand from its field table, for the tests of
// the model and of the records that embed it.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/le_bytes.h"

namespace guitest {

// Record bytes with the single bytes of bool and swipe fields.
class RecordBytes : public testsupport::LeBytesOf<RecordBytes> {
 public:
  RecordBytes& U8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
};

// The model record laid down field by field. `custom` sets a few values apart from the defaults:
// parts value 9, children 5 and 6, one saved motion time (40) and end time (80), swipe 260, the
// coordinates-as-rate flag and the state sounds "", "", "se" (7 before version 3), "".
inline std::vector<uint8_t> HandRecord(int32_t version, bool custom) {
  RecordBytes b;
  b.I32(custom ? 9 : -1).U8(1).U8(0).F32(0).F32(0).I32(0).I32(1).U8(1).U8(0).I32(255);
  b.I32(0).I32(0).I32(0).I32(255).I32(255).I32(255).I32(0);
  b.F32(1).F32(1).F32(0).F32(0).F32(0);
  for (int i = 0; i < 10; ++i) b.I32(0);  // margins, clipper and the five links
  b.I32(1).U8(0).I32(3).I32(0);           // texture filtering, mipmap, skip rate, parent
  if (custom)
    b.I32(2).I32(5).I32(6);
  else
    b.I32(0);
  b.I32(0).I32(0);
  for (int i = 0; i < 11; ++i) b.U32(0).U32(0);
  b.I32(0).I32(0);
  for (int i = 0; i < 11; ++i) b.U32(0).U32(0);
  if (custom)
    b.I32(1).I32(40).I32(1).I32(80);
  else
    b.I32(0).I32(0);
  b.U8(0).U8(0).U8(0);
  if (version >= 11) b.U8(custom ? 4 : 0);
  b.U8(0);
  if (version >= 4) b.U8(custom ? 1 : 0);
  if (version < 3)
    b.I32(0).I32(0).I32(custom ? 7 : 0).I32(0);
  else
    b.Text("").Text("").Text(custom ? "se" : "").Text("");
  b.I32(1).I32(1).I32(1).I32(1);
  return b.bytes;
}

}  // namespace guitest
