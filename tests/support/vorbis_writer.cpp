// Small Ogg Vorbis files laid down field by field (see vorbis_writer.h). The header fields are
// written least significant bit first, in the order and widths of the Vorbis headers.
#include "tests/support/vorbis_writer.h"

#include <ogg/ogg.h>

#include <string>

namespace testsupport {

namespace {

class BitsOut {
 public:
  BitsOut& Put(uint64_t value, int bits) {
    for (int i = 0; i < bits; ++i, ++count_) {
      if (count_ % 8 == 0) bytes.push_back(0);
      if ((value >> i & 1) != 0) bytes.back() |= uint8_t(1u << (count_ % 8));
    }
    return *this;
  }
  BitsOut& Header(uint8_t type) {
    Put(type, 8);
    for (char c : std::string("vorbis")) Put(uint8_t(c), 8);
    return *this;
  }
  std::vector<uint8_t> bytes;

 private:
  uint64_t count_ = 0;
};

// Vorbis's packed float: sign, 10-bit exponent biased by 788 (and 20 for the mantissa), 21-bit
// mantissa. 1.0 is mantissa 1 at exponent 808.
constexpr uint32_t kPackedOne = 808u << 21 | 1;

// Not ordered, not sparse: each entry's codeword length as given.
void PutCodebook(BitsOut& out, uint32_t dimension, uint32_t lookup,
                 const std::vector<uint32_t>& lengths = {1, 1}) {
  out.Put(0x564342, 24).Put(dimension, 16).Put(lengths.size(), 24).Put(0, 1).Put(0, 1);
  for (uint32_t length : lengths) out.Put(length - 1, 5);
  out.Put(lookup, 4);
  if (lookup == 0) return;
  out.Put(0, 32).Put(kPackedOne, 32).Put(3, 4).Put(0, 1);  // minimum 0, delta 1, 4-bit values
  // Lookup 1: the greatest r with r^dimension <= 2, so 2 values at dimension 1, else 1.
  const uint64_t values = lookup == 1 ? (dimension == 1 ? 2 : 1) : 2 * uint64_t(dimension);
  for (uint64_t i = 0; i < values; ++i) out.Put(i & 15, 4);
}

std::vector<uint8_t> IdentificationPacket() {
  BitsOut out;
  out.Header(1).Put(0, 32).Put(1, 8).Put(22050, 32);  // version, channels, rate
  out.Put(0, 32).Put(0, 32).Put(0, 32);               // bit rates
  out.Put(8, 4).Put(8, 4).Put(1, 1);                  // blocks of 256 and 256, framing
  return out.bytes;
}

std::vector<uint8_t> CommentPacket() {
  BitsOut out;
  out.Header(3).Put(4, 32);
  for (char c : std::string("test")) out.Put(uint8_t(c), 8);
  out.Put(0, 32).Put(1, 1);  // no comments, framing
  return out.bytes;
}

// Type 0 (audio), floor not unused, both floor end points, then a fixed mix of bits that the
// one-bit codebooks read as entries.
std::vector<uint8_t> AudioPacket(uint32_t floorType) {
  BitsOut out;
  out.Put(0, 1);
  if (floorType == 1) {
    out.Put(1, 1).Put(100, 8).Put(120, 8);
  } else {
    out.Put(40, 6).Put(0, 1);  // floor 0 amplitude (6 bits), book 0 of its one book
  }
  for (int i = 0; i < 40; ++i) out.Put(0x5A, 8);
  return out.bytes;
}

void Append(std::vector<uint8_t>& file, const ogg_page& page) {
  file.insert(file.end(), page.header, page.header + page.header_len);
  file.insert(file.end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<uint8_t> VorbisSetupPacket(const VorbisDesc& desc) {
  BitsOut out;
  out.Header(5).Put(1, 8);  // two codebooks
  PutCodebook(out, desc.classBookDimension, 0, desc.classBookLengths);
  PutCodebook(out, desc.stageBookDimension, desc.stageBookLookup);
  out.Put(0, 6).Put(0, 16);  // one time entry, 0
  out.Put(0, 6).Put(desc.floorType, 16);
  if (desc.floorType == 1) {
    out.Put(0, 5).Put(0, 2).Put(7, 4);  // no partitions, multiplier 1, posts 0 and 128
  } else {
    // Order 2, rate 8000, bark map 64, 6 amplitude bits, offset 100, one book: book 1.
    out.Put(2, 8).Put(8000, 16).Put(64, 16).Put(6, 6).Put(100, 8).Put(0, 4).Put(1, 8);
  }
  // One residue over samples 0 to 128 in partitions of 8, two classes using book 1 at stage 0.
  out.Put(0, 6).Put(desc.residueType, 16).Put(0, 24).Put(128, 24).Put(7, 24);
  out.Put(1, 6).Put(0, 8);
  out.Put(1, 3).Put(0, 1).Put(1, 3).Put(0, 1);
  out.Put(1, 8).Put(1, 8);
  // One mapping: one submap, no coupling; floor 0 and residue 0.
  out.Put(0, 6).Put(0, 16).Put(0, 1).Put(0, 1).Put(0, 2).Put(0, 8).Put(0, 8).Put(0, 8);
  // One mode: short blocks, window 0, transform 0, mapping 0; framing.
  out.Put(0, 6).Put(0, 1).Put(0, 16).Put(0, 16).Put(0, 8).Put(1, 1);
  return out.bytes;
}

std::vector<uint8_t> VorbisFile(const VorbisDesc& desc) {
  ogg_stream_state stream;
  ogg_stream_init(&stream, 0x1234);
  std::vector<uint8_t> file;
  ogg_page page;
  std::vector<std::vector<uint8_t>> packets = {IdentificationPacket(), CommentPacket(),
                                               VorbisSetupPacket(desc)};
  for (int i = 0; i < desc.audioPackets; ++i) packets.push_back(AudioPacket(desc.floorType));
  for (size_t i = 0; i < packets.size(); ++i) {
    ogg_packet packet{};
    packet.packet = packets[i].data();
    packet.bytes = long(packets[i].size());
    packet.b_o_s = i == 0;
    packet.e_o_s = i + 1 == packets.size();
    // Each block after the first gives 128 samples.
    packet.granulepos = i < 3 ? 0 : ogg_int64_t(i - 3) * 128;
    packet.packetno = ogg_int64_t(i);
    ogg_stream_packetin(&stream, &packet);
    // The headers end their own pages, as a decoder expects.
    if (i == 0 || i == 2) {
      while (ogg_stream_flush(&stream, &page) != 0) {
        if (i == 2 && desc.startFlagAgain) {
          page.header[5] |= 0x02;
          ogg_page_checksum_set(&page);
        }
        Append(file, page);
      }
    }
  }
  while (ogg_stream_flush(&stream, &page) != 0) Append(file, page);
  ogg_stream_clear(&stream);
  if (desc.cutSecondLink) {
    ogg_stream_init(&stream, 0x5678);
    std::vector<uint8_t> identification = IdentificationPacket();
    ogg_packet packet{};
    packet.packet = identification.data();
    packet.bytes = long(identification.size());
    packet.b_o_s = 1;
    ogg_stream_packetin(&stream, &packet);
    while (ogg_stream_flush(&stream, &page) != 0) Append(file, page);
    ogg_stream_clear(&stream);
  }
  return file;
}

}  // namespace testsupport
