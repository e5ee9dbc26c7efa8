// Small Ogg Vorbis files laid down field by field, for the checks of hostile setup headers: one
// channel at 8000 Hz, blocks of 256 samples, two codebooks (book 0 the residue's class book, book
// 1 its stage book), one floor, one residue, one mapping, one mode, then audio packets whose bits
// every codebook here decodes. Pages are cut and checksummed by libogg.
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

struct VorbisDesc {
  uint32_t floorType = 1;           // 1: no partitions; 0: order 2 over the stage book
  uint32_t residueType = 1;         // 0, 1 or 2
  uint32_t classBookDimension = 1;  // book 0: no values, codewords of these lengths
  std::vector<uint32_t> classBookLengths = {1, 1};
  uint32_t stageBookDimension = 2;  // book 1: two entries of one bit
  uint32_t stageBookLookup = 2;     // 0 none, 1 lattice, 2 one value per entry and dimension
  int audioPackets = 8;
  // A second link follows whose stream ends after its identification header.
  bool cutSecondLink = false;
  // The page of the comment and setup headers carries the start-of-stream flag again.
  bool startFlagAgain = false;
};

// The setup header packet (type 5) alone.
std::vector<uint8_t> VorbisSetupPacket(const VorbisDesc& desc);
// The whole file: identification, comment and setup headers, then the audio packets.
std::vector<uint8_t> VorbisFile(const VorbisDesc& desc);

}  // namespace testsupport
