// Feeds arbitrary movies to the movie decoder, and arbitrary bitstreams to its picture decoder.
//
// The first byte picks the form: even, the rest is a whole movie file, opened and read picture by
// picture (with a jump through the index now and then); odd, the rest is a picture payload,
// decoded as an intra picture of a 48 x 32 movie and then twice as a predicted one.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/filesystem.h"
#include "fuzz/fuzz_support.h"
#include "media/movie/frame_buffer.h"
#include "media/movie/picture_decoder.h"
#include "media/movie/vidra_decoder.h"
#include "media/movie/vidra_header.h"
#include "platform/host_path.h"

namespace {

struct Bits {
  std::vector<uint8_t> bytes;
  size_t count = 0;
  void Put(const char* code) {
    for (const char* c = code; *c; ++c) {
      if (count % 8 == 0) bytes.push_back(0);
      if (*c == '1') bytes.back() |= uint8_t(0x80 >> (count % 8));
      ++count;
    }
  }
};

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A 16 x 16 movie: an intra picture of flat blocks and a predicted picture of one macroblock.
std::vector<uint8_t> SeedMovie() {
  Bits intra;
  intra.Put("00000000000000000000000000000000");  // time 0
  intra.Put(
      "1"
      "00100");  // quantiser 4
  intra.Put(
      "101"
      "111"
      "11000"
      "1"
      "00"
      "100"
      "00"
      "100"
      "00"
      "100"
      "00"
      "00"
      "00"
      "110"
      "001"
      "00");
  Bits predicted;
  predicted.Put("00100001000000000000000000000000");  // time 33
  predicted.Put(
      "0"
      "001"
      "0000");
  predicted.Put(
      "11101"
      "10"
      "0"
      "1"
      "0"
      "000"
      "01000"
      "0");
  predicted.Put(
      "0"
      "1"
      "01"
      "0"
      "00");
  std::vector<uint8_t> block;
  PutU32(block, 3);
  block.insert(block.end(), {16, 0, 16, 0});
  block.insert(block.end(), 128, 16);
  PutU32(block, 66);
  PutU32(block, 1);
  PutU32(block, 0);
  PutU32(block, 8 + 152 + 8);
  std::vector<uint8_t> file = {'V', 'D', 'R', 'A'};
  PutU32(file, uint32_t(block.size()));
  file.insert(file.end(), block.begin(), block.end());
  file.insert(file.end(), {'S', 'O', 'N', 'D', 0, 0, 0, 0, 'I', 'P', 'I', 'C'});
  PutU32(file, uint32_t(intra.bytes.size()));
  file.insert(file.end(), intra.bytes.begin(), intra.bytes.end());
  file.insert(file.end(), {'P', 'P', 'I', 'C'});
  PutU32(file, uint32_t(predicted.bytes.size()));
  file.insert(file.end(), predicted.bytes.begin(), predicted.bytes.end());
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  std::vector<uint8_t> movie = SeedMovie();
  movie.insert(movie.begin(), 0);
  fuzzsupport::WriteSeeds({movie});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    const std::string folder = fuzzsupport::ScratchFolder();
    filesystem::SetBaseFolderPath(platform::HostToEnginePath(folder));
    return folder + "/f.vdr";
  }();
  if (size == 0) return 0;
  vidra::CFrameBuffer frames[3];
  if ((data[0] & 1) == 0) {
    if (!fuzzsupport::WriteScratchFile(path, data + 1, size - 1)) return 0;
    vidra::CVidraDecoder decoder;
    if (!decoder.Open(platform::HostToEnginePath(path))) return 0;
    // Large pictures are valid but only slow the search down.
    if (uint64_t(decoder.GetWidth()) * decoder.GetHeight() > (1u << 18)) return 0;
    for (int i = 0; i < 64 && decoder.HasMoreData(); ++i) {
      if (i % 7 == 6) decoder.SetPendingSeek(decoder.GetHeader().FindSeekOffset(uint32_t(i) * 40));
      vidra::CFrameBuffer* frame = &frames[i % 3];
      if (frame->reference) frame = &frames[(i + 1) % 3];
      uint32_t time = 0;
      if (!decoder.ReadPicture(*frame, time)) break;
    }
    return 0;
  }
  vidra::CVidraHeader header;
  header.version = 3;
  header.width = 48;
  header.height = 32;
  for (int i = 0; i < 64; ++i) {
    header.intra_matrix[i] = uint8_t(8 + i);
    header.non_intra_matrix[i] = uint8_t(16 + (i & 7));
  }
  vidra::CPictureDecoder pictures;
  pictures.Reset(header);
  uint32_t time = 0;
  pictures.DecodeIntraPicture(frames[0], data + 1, size - 1, time);
  pictures.DecodePredictedPicture(frames[1], data + 1, size - 1, time);
  pictures.DecodePredictedPicture(frames[2], data + 1, size - 1, time);
  return 0;
}
