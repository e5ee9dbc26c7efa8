// libFuzzer target for the PMS reader of ImageReader: the header, then the colour stream (and,
// for a 16-bit picture with one, the alpha stream) into planes of the header's size. Pictures are
// capped here at 2^22 pixels so that a run does not spend its memory on planes; the decoders'
// own checks are what is fuzzed.
#include <cstdint>
#include <vector>

#include "components/imagereader/pms_decoder.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace std::literals;
  // A 2 x 2 picture of each depth whose stream starts right after the 40-byte header.
  fuzzsupport::InitializeWithTextSeeds({
      "PM\x01\x00\x28\x00\x10\x00\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x00\x00\x02\x00\x00\x00"
      "\x28\x00\x00\x00\x00\x00\x00\x00"
      "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c"sv,
      "PM\x01\x00\x28\x00\x08\x00\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x00\x00\x02\x00\x00\x00"
      "\x28\x00\x00\x00\x00\x00\x00\x00"
      "\x01\x02\x03\x04"sv,
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  imagereaderdll::PmsHeader header;
  if (!imagereaderdll::ReadPmsHeader(data, size, &header)) return 0;
  const int64_t pixels = int64_t(header.width) * header.height;
  if (pixels > (int64_t(1) << 22)) return 0;
  const size_t width = size_t(header.width), height = size_t(header.height);
  if (header.bitsPerPixel == 16) {
    std::vector<uint8_t> colour(width * height * 3);
    imagereaderdll::DecodePms16Stream(data, size, header.pixelOffset, header.width,
                                      header.height, {colour.data(), width * 3});
    if (header.HasAlpha()) {
      std::vector<uint8_t> alpha(width * height);
      imagereaderdll::DecodePms8Stream(data, size, header.alphaOffset, header.width,
                                       header.height, {alpha.data(), width});
    }
  } else {
    std::vector<uint8_t> values(width * height);
    imagereaderdll::DecodePms8Stream(data, size, header.pixelOffset, header.width, header.height,
                                     {values.data(), width});
  }
  return 0;
}
