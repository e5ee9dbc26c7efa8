// ".mot" files laid down field by field: "MOT" and NUL, version, frame count, track count, then
// per track the NUL-terminated bone name, id, parent id and one 44-byte record per frame
// (translation x, y, z in file units, rotation w, x, y, z, 16 further bytes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/le_bytes.h"

namespace testsupport {

struct MotKeyDesc {
  float translation[3] = {0, 0, 0};
  float rotation[4] = {0, 0, 0, 1};  // x, y, z, w as in memory; written w first
};

struct MotTrackDesc {
  std::string name;
  int32_t id = -1, parentId = -1;
  std::vector<MotKeyDesc> keys;  // one per frame
};

struct MotDesc {
  int32_t version = 0;
  uint32_t frameCount = 0;
  std::vector<MotTrackDesc> tracks;
};

inline std::vector<uint8_t> BuildMOT(const MotDesc& desc) {
  LeBytes out;
  out.Chars("MOT").U8(0).I32(desc.version).U32(desc.frameCount)
      .I32(int32_t(desc.tracks.size()));
  for (const MotTrackDesc& t : desc.tracks) {
    out.Text(t.name).I32(t.id).I32(t.parentId);
    for (const MotKeyDesc& k : t.keys) {
      out.F32(k.translation[0]).F32(k.translation[1]).F32(k.translation[2]);
      out.F32(k.rotation[3]).F32(k.rotation[0]).F32(k.rotation[1]).F32(k.rotation[2]);
      for (int i = 0; i < 4; ++i) out.U32(0xdeadbeefu);
    }
  }
  return out.bytes;
}

}  // namespace testsupport
