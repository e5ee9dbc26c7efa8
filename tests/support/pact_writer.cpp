/*
 * Lays out an activity image in memory and wraps it as a packed file. BuildPactImage writes the
 * two version words, the parts, the closed names, the intents, the obsolete section where the
 * version calls for it, and the end keys, in that order. PackPact then compresses such an image
 * and puts a size word before the stream. The two steps are separate, so a test can alter the
 * image's bytes before packing them.
 */
#include "tests/support/pact_writer.h"

#include <zlib.h>

namespace testsupport {

namespace {

void PactU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

void PactString(std::vector<uint8_t>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

// A list of just "ab" takes 7 bytes: the count 1 in four, two letters and the NUL.
void PactNames(std::vector<uint8_t>& out, const std::vector<std::string>& names) {
  PactU32(out, uint32_t(names.size()));
  for (const std::string& name : names) PactString(out, name);
}

}  // namespace

std::vector<uint8_t> BuildPactImage(const PactImage& image) {
  std::vector<uint8_t> out;
  PactU32(out, image.componentVersion);
  PactU32(out, image.version);
  PactU32(out, uint32_t(image.parts.size()));
  for (const PactPart& part : image.parts) {
    PactString(out, part.name);
    PactNames(out, part.children);
    // No count of links is written: each part has six flag bytes, and a flag other than 1 leaves
    // the name out even if one is set.
    for (const PactLink& link : part.links) {
      out.push_back(link.flag);
      if (link.flag == 1) PactString(out, link.name);
    }
    out.insert(out.end(), part.record.begin(), part.record.end());
    // An empty list still writes a zero count here, unlike a cleared hasCheckBoxes, which writes
    // nothing.
    if (part.hasCheckBoxes) PactNames(out, part.checkBoxes);
  }
  PactNames(out, image.closed);
  PactU32(out, uint32_t(image.intents.size()));
  for (const PactIntent& intent : image.intents) {
    PactString(out, intent.part);
    PactNames(out, intent.targets);
    PactU32(out, uint32_t(intent.method));
  }
  if (image.version < 2) {
    PactU32(out, uint32_t(image.obsolete.size()));
    for (const PactObsoleteGroup& group : image.obsolete) {
      PactString(out, group.name);
      PactU32(out, uint32_t(group.items.size()));
      for (const auto& pairs : group.items) {
        PactU32(out, 0xDEADBEEF);  // the skipped word
        PactU32(out, uint32_t(pairs.size()));
        for (const auto& [first, second] : pairs) {
          PactString(out, first);
          PactString(out, second);
        }
      }
    }
  }
  PactU32(out, uint32_t(image.endKeys.size()));
  for (int32_t key : image.endKeys) PactU32(out, uint32_t(key));
  return out;
}

std::vector<uint8_t> PackPact(const std::vector<uint8_t>& image, int64_t statedSize) {
  uLongf packedSize = compressBound(uLong(image.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, image.data(), uLong(image.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK) {
    return {};
  }
  std::vector<uint8_t> out;
  PactU32(out, statedSize >= 0 ? uint32_t(statedSize) : uint32_t(image.size()));
  out.insert(out.end(), packed.begin(), packed.begin() + long(packedSize));
  return out;
}

}  // namespace testsupport
