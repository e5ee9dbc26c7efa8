// Packed activity files for tests: the record image laid out field by field from a description,
// and the outer layer (u32 unpacked size, then a zlib stream at the default level, whose header is
// 0x78 0x9C). Component records are given as bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct PactLink {
  uint8_t flag = 0;  // 1: the name follows; anything else: nothing follows
  std::string name;
};

struct PactPart {
  std::string name;
  std::vector<std::string> children;
  PactLink links[6];  // alpha clipper, on-cursor show, scroll X, scroll Y, scroll alpha, check box
  std::vector<uint8_t> record;  // the component's own record
  bool hasCheckBoxes = false;   // written after the record (radio button boxes)
  std::vector<std::string> checkBoxes;
};

struct PactIntent {
  std::string part;
  std::vector<std::string> targets;
  int32_t method = 0;
};

// One group of the obsolete section (written below version 2): a name and items, each with four
// skipped bytes and pairs of strings.
struct PactObsoleteGroup {
  std::string name;
  std::vector<std::vector<std::pair<std::string, std::string>>> items;
};

struct PactImage {
  uint32_t componentVersion = 11;
  uint32_t version = 3;
  std::vector<PactPart> parts;
  std::vector<std::string> closed;
  std::vector<PactIntent> intents;
  std::vector<PactObsoleteGroup> obsolete;  // written only when version < 2
  std::vector<int32_t> endKeys;
};

std::vector<uint8_t> BuildPactImage(const PactImage& image);
// The whole file: the image's size, then the image packed. `statedSize` replaces the size word
// when not negative.
std::vector<uint8_t> PackPact(const std::vector<uint8_t>& image, int64_t statedSize = -1);

}  // namespace testsupport
