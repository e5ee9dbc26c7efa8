// Feeds arbitrary int arrays to the two BruskADVEngine image loaders: the message log's TDL and
// the scene history's TDS. The first byte's lowest bit picks the loader; the bytes after it are
// the array's elements, four to an int, lowest first. A load that fails must leave the fresh
// object as it was; one that succeeds is saved, and that image must load again and save to the
// same ints.
#include <cstdint>
#include <string>
#include <vector>

#include "adv/message_log.h"
#include "adv/scene_history.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/script_int_array.h"

namespace {

using testsupport::ScriptIntArray;

std::vector<int32_t> Ints(const uint8_t* data, size_t size) {
  std::vector<int32_t> ints;
  for (size_t i = 0; i + 4 <= size; i += 4) {
    ints.push_back(int32_t(uint32_t(data[i]) | uint32_t(data[i + 1]) << 8 |
                           uint32_t(data[i + 2]) << 16 | uint32_t(data[i + 3]) << 24));
  }
  return ints;
}

template <class Holder>
std::vector<int32_t> Saved(const Holder& holder) {
  ScriptIntArray array;
  if (!holder.Save(&array)) __builtin_trap();
  return array.values;
}

template <class Holder>
void Check(const std::vector<int32_t>& ints) {
  Holder holder;
  const std::vector<int32_t> fresh = Saved(holder);
  ScriptIntArray array(ints);
  if (!holder.Load(&array)) {
    if (Saved(holder) != fresh) __builtin_trap();
    return;
  }
  const std::vector<int32_t> first = Saved(holder);
  Holder again;
  ScriptIntArray image(first);
  if (!again.Load(&image)) __builtin_trap();
  if (Saved(again) != first) __builtin_trap();
}

// A seed: the path byte, then the ints as bytes.
std::vector<uint8_t> Seed(uint8_t path, const std::vector<int32_t>& ints) {
  std::vector<uint8_t> bytes = {path};
  for (int32_t v : ints) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(uint32_t(v) >> (8 * i)));
  }
  return bytes;
}

// Little-endian bytes packed into ints, zero-padded.
std::vector<int32_t> Packed(std::vector<uint8_t> bytes) {
  while (bytes.size() % 4 != 0) bytes.push_back(0);
  return Ints(bytes.data(), bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  struct Tdl {
    std::vector<uint8_t> bytes;
    Tdl& U8(uint8_t v) {
      bytes.push_back(v);
      return *this;
    }
    Tdl& U32(uint32_t v) {
      for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
      return *this;
    }
    Tdl& Text(const std::string& text) {
      bytes.insert(bytes.end(), text.begin(), text.end());
      return U8(0);
    }
  };
  // One entry of one empty line, recording on, id -99.
  const std::vector<uint8_t> freshLog =
      Tdl().Text("TDL").U32(1).U32(1).U32(1).Text("").U32(0).U8(1).U32(uint32_t(-99)).bytes;
  // Two entries: {"ab", "c"} with the attachment "v", then {"d"}; recording off, id 2.
  const std::vector<uint8_t> fedLog = Tdl()
                                          .Text("TDL")
                                          .U32(1)
                                          .U32(2)
                                          .U32(2)
                                          .Text("ab")
                                          .Text("c")
                                          .U32(1)
                                          .Text("v")
                                          .U32(1)
                                          .Text("d")
                                          .U32(0)
                                          .U8(0)
                                          .U32(2)
                                          .bytes;
  fuzzsupport::WriteSeeds({
      Seed(0, Packed(freshLog)),
      Seed(0, Packed(fedLog)),
      Seed(1, {84, 68, 83, 0, 3, 0}),
      // One scene: number 5, name "\xD6\xD0", one message of one element, the values 1..5, the
      // lists {7, 8} and {}.
      Seed(1, {84, 68, 83, 0,  3,  1,  5,  -42, -48, 0,  1,  1,  1, 2, 3, 'x', 0, 4, 5, 6, 7,
               8,  9,  10, 11, 12, 13, 14, 15,  16,  17, 18, 19, 1, 2, 3, 4,   5, 2, 7, 8, 0}),
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto input = fuzzsupport::SplitFirstByte(data, size);
  if (!input) return 0;
  const std::vector<int32_t> ints = Ints(input->data, input->size);
  if (input->second) {
    Check<brusk::CADVSceneKeeper>(ints);
  } else {
    Check<brusk::CADVLogList>(ints);
  }
  return 0;
}
