// Opens arbitrary bytes as a BgmFeeder WAV stream inside a region and reads it with looping. The
// first 12 bytes pick the region (offset, length), the loop start and loop end; the rest is the
// file, written to a scratch folder.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "components/bgmfeeder/engine/wave_reader.h"
#include "fuzz/fuzz_support.h"

namespace {

// Assembles the value byte by byte, low byte first, so it needs no alignment and gives the same
// result on any host.
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Lays out an input the way LLVMFuzzerTestOneInput cuts it: two 32-bit region values, two 16-bit
// loop values, then the file, here junk bytes followed by a small WAV with 64 data bytes.
std::vector<uint8_t> Seed(uint32_t offset, uint32_t length, uint16_t loopStart, uint16_t loopEnd,
                          uint32_t junk) {
  std::vector<uint8_t> out;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
  };
  put32(offset);
  put32(length);
  out.push_back(uint8_t(loopStart));
  out.push_back(uint8_t(loopStart >> 8));
  out.push_back(uint8_t(loopEnd));
  out.push_back(uint8_t(loopEnd >> 8));
  out.insert(out.end(), junk, 0x55);
  const std::string head = "RIFF";
  out.insert(out.end(), head.begin(), head.end());
  // The RIFF size counts what follows it: 4 for WAVE, 8 + 16 for the fmt chunk, 8 for the data
  // header and 64 of data, 100 in all.
  put32(36 + 64);
  for (char c : std::string("WAVEfmt ")) out.push_back(uint8_t(c));
  put32(16);
  const uint8_t fmt[] = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0};
  out.insert(out.end(), fmt, fmt + sizeof fmt);
  for (char c : std::string("data")) out.push_back(uint8_t(c));
  put32(64);
  for (int i = 0; i < 64; ++i) out.push_back(uint8_t(i));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  fuzzsupport::WriteSeeds({Seed(0, 0, 2, 0, 0), Seed(8, 108, 1, 12, 8)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12) return 0;
  static const std::string path = fuzzsupport::ScratchFolder() + "/stream.wav";
  const size_t fileSize = size - 12;
  if (!fuzzsupport::WriteScratchFile(path, data + 12, fileSize)) return 0;
  // The remainder runs from 0 to fileSize + 1, so after the subtraction offset and length run from
  // -1 to fileSize. With a 100-byte file, 0 gives -1 and 101 gives 100.
  const uint32_t span = uint32_t(fileSize) + 2;
  const int32_t offset = int32_t(Le32(data) % span) - 1;
  const int32_t length = int32_t(Le32(data + 4) % span) - 1;
  const uint32_t loopStart = uint32_t(data[8] | data[9] << 8);
  const uint32_t loopEnd = uint32_t(data[10] | data[11] << 8);
  bgmfeeder::CWaveReader reader;
  if (!reader.Open(path, offset, length, 48)) return 0;
  if (reader.blockAlign() == 0 || reader.dataStart() < 12 ||
      reader.dataStart() > bgmfeeder::kWaveHeaderBytes) {
    std::abort();
  }
  reader.SetLoopCount(3);
  reader.SetLoopStart(loopStart % 64);
  // A stored 0 leaves the loop end unset, while 64 sets it to 0, so both cases are reached.
  if (loopEnd != 0) reader.SetLoopEnd(loopEnd % 64);
  uint8_t block[40];
  // Looping may keep supplying data, so the count caps a run at 64 blocks of 40 bytes.
  for (int i = 0; i < 64 && reader.ReadLooping(block, sizeof block); ++i) {
  }
  // Unlike the loop start above, this value is not reduced, so the seek can ask for frames up to
  // 65535, far past a short file.
  reader.SeekFrame(loopStart);
  reader.ReadLooping(block, sizeof block);
  return 0;
}
