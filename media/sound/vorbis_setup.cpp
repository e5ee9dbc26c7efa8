// The setup-header check of Ogg Vorbis files (see vorbis_setup.h).
//
// The setup header is a bit stream, least significant bit first: the packet type 5 and
// "vorbis"; the codebook count - 1 (8 bits) and each codebook: sync 0x564342 (24), dimension
// (16), entry count (24), the ordered flag (1) and the codeword lengths, the lookup type (4) and,
// for types 1 and 2, minimum (32), delta (32), value bits - 1 (4), sequence flag (1) and the
// values; the time count - 1 (6) with 16 zero bits each; the floor count - 1 (6), each a type
// (16) and its fields; the residue count - 1 (6), each a type (16), begin, end, partition size
// - 1 (24 each), class count - 1 (6), class book (8), a stage mask per class and a book per
// stage. The mappings and modes after them are left to libvorbis.
#include "media/sound/vorbis_setup.h"

#include <ogg/ogg.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace decodeogg {

namespace {

constexpr long kCodebookSync = 0x564342;

// Reads through libogg's packer; a read past the packet sets `failed` and gives 0.
class CSetupBits {
 public:
  CSetupBits(const uint8_t* data, size_t size) {
    oggpack_readinit(&buffer_, const_cast<uint8_t*>(data), int(size));
  }
  uint32_t Read(int bits) {
    if (bits == 0 || failed) return 0;
    const long value = oggpack_read(&buffer_, bits);
    if (value < 0) {
      failed = true;
      return 0;
    }
    return uint32_t(value);
  }
  // Steps over `bits` bits; false (and failed) when the packet does not hold them.
  bool Skip(uint64_t bits) {
    if (failed) return false;
    const uint64_t left = uint64_t(buffer_.storage) * 8 - uint64_t(oggpack_bits(&buffer_));
    if (bits > left) {
      failed = true;
      return false;
    }
    while (bits > 0) {
      const int step = bits > (1u << 30) ? (1 << 30) : int(bits);
      oggpack_adv(&buffer_, step);
      bits -= uint64_t(step);
    }
    return true;
  }
  bool failed = false;

 private:
  oggpack_buffer buffer_{};
};

int BitCount(uint32_t value) {
  int n = 0;
  for (; value != 0; value >>= 1) ++n;
  return n;
}

// The greatest r with r^dimension <= entries (dimension 1 and up).
uint64_t LookupOneValues(uint32_t entries, uint32_t dimension) {
  uint64_t r = uint64_t(std::floor(std::pow(double(entries), 1.0 / double(dimension))));
  const auto fits = [&](uint64_t base) {
    if (base == 0) return true;
    uint64_t product = 1;
    for (uint32_t i = 0; i < dimension; ++i) {
      if (product > entries / base) return false;
      product *= base;
    }
    return true;
  };
  while (r > 0 && !fits(r)) --r;
  while (fits(r + 1)) ++r;
  return r;
}

struct Codebook {
  uint32_t dimension = 0;
  uint32_t lookup = 0;
};

// A book that decodes vectors (residue stages, floor 0) needs a dimension and a value table.
bool IsVectorBook(const std::vector<Codebook>& books, uint32_t index) {
  return index < books.size() && books[index].dimension >= 1 && books[index].lookup != 0;
}

bool ReadCodebook(CSetupBits& in, Codebook* book) {
  if (in.Read(24) != kCodebookSync) return false;
  book->dimension = in.Read(16);
  const uint32_t entries = in.Read(24);
  // The codeword lengths must make a whole prefix code (Kraft's sum over the used entries
  // exactly 1), or be a single used entry: libvorbis cannot build any other book, and a seek
  // after that failure decodes with books it never built.
  uint64_t kraft = 0;  // in units of 2^-32
  uint32_t used = 0;
  const auto use = [&](uint32_t length) {
    ++used;
    kraft += uint64_t(1) << (32 - length);
  };
  if (in.Read(1) == 0) {
    const bool sparse = in.Read(1) != 0;
    for (uint32_t i = 0; i < entries && !in.failed; ++i) {
      if (!sparse || in.Read(1) != 0) use(in.Read(5) + 1);
    }
  } else {
    uint32_t length = in.Read(5) + 1;
    for (uint32_t i = 0; i < entries && !in.failed; ++length) {
      const uint32_t run = in.Read(BitCount(entries - i));
      if (run > entries - i || length > 32) return false;
      for (uint32_t j = 0; j < run; ++j) use(length);
      i += run;
    }
  }
  if (used > 1 && kraft != uint64_t(1) << 32) return false;
  book->lookup = in.Read(4);
  if (book->lookup == 0) return !in.failed;
  if (book->lookup > 2) return false;
  in.Read(32);
  in.Read(32);
  const uint32_t valueBits = in.Read(4) + 1;
  in.Read(1);
  // Lookup type 1 with no dimension has no greatest root: decoders search for one without end.
  if (book->lookup == 1 && book->dimension == 0) return false;
  const uint64_t values = book->lookup == 1 ? LookupOneValues(entries, book->dimension)
                                            : uint64_t(entries) * book->dimension;
  return !in.failed && in.Skip(values * valueBits);
}

bool ReadFloor(CSetupBits& in, const std::vector<Codebook>& books) {
  const uint32_t type = in.Read(16);
  if (type == 0) {
    in.Read(8);
    in.Read(16);
    in.Read(16);
    in.Read(6);
    in.Read(8);
    const uint32_t count = in.Read(4) + 1;
    for (uint32_t i = 0; i < count; ++i) {
      if (!IsVectorBook(books, in.Read(8))) return false;
    }
    return !in.failed;
  }
  if (type != 1) return false;
  const uint32_t partitions = in.Read(5);
  std::vector<uint32_t> classOf(partitions);
  uint32_t classes = 0;
  for (uint32_t& c : classOf) {
    c = in.Read(4);
    if (c + 1 > classes) classes = c + 1;
  }
  std::vector<uint32_t> dimensions(classes);
  for (uint32_t c = 0; c < classes; ++c) {
    dimensions[c] = in.Read(3) + 1;
    const uint32_t subclasses = in.Read(2);
    if (subclasses != 0 && in.Read(8) >= books.size()) return false;
    for (uint32_t j = 0; j < (1u << subclasses); ++j) {
      const uint32_t book = in.Read(8);
      if (book != 0 && book - 1 >= books.size()) return false;
    }
  }
  in.Read(2);
  const int rangeBits = int(in.Read(4));
  for (uint32_t c : classOf) {
    for (uint32_t j = 0; j < dimensions[c]; ++j) in.Read(rangeBits);
  }
  return !in.failed;
}

bool ReadResidue(CSetupBits& in, const std::vector<Codebook>& books) {
  if (in.Read(16) > 2) return false;
  in.Read(24);
  in.Read(24);
  in.Read(24);
  const uint32_t classes = in.Read(6) + 1;
  const uint32_t classBook = in.Read(8);
  if (classBook >= books.size() || books[classBook].dimension < 1) return false;
  std::vector<uint32_t> stages(classes);
  for (uint32_t& mask : stages) {
    mask = in.Read(3);
    if (in.Read(1) != 0) mask |= in.Read(5) << 3;
  }
  for (uint32_t mask : stages) {
    for (int stage = 0; stage < 8; ++stage) {
      if ((mask >> stage & 1) != 0 && !IsVectorBook(books, in.Read(8))) return false;
    }
  }
  return !in.failed;
}

// One logical stream's first three packets as they arrive.
struct StreamHeaders {
  ogg_stream_state state{};
  int packets = 0;
  bool vorbis = false;
};

}  // namespace

bool IsVorbisSetupPacketDecodable(const uint8_t* packet, size_t size) {
  if (size < 7 || packet[0] != 5 || std::memcmp(packet + 1, "vorbis", 6) != 0) return false;
  CSetupBits in(packet + 7, size - 7);
  std::vector<Codebook> books(in.Read(8) + 1);
  for (Codebook& book : books) {
    if (!ReadCodebook(in, &book)) return false;
  }
  const uint32_t times = in.Read(6) + 1;
  for (uint32_t i = 0; i < times; ++i) {
    if (in.Read(16) != 0) return false;
  }
  const uint32_t floors = in.Read(6) + 1;
  for (uint32_t i = 0; i < floors; ++i) {
    if (!ReadFloor(in, books)) return false;
  }
  const uint32_t residues = in.Read(6) + 1;
  for (uint32_t i = 0; i < residues; ++i) {
    if (!ReadResidue(in, books)) return false;
  }
  return !in.failed;
}

bool IsVorbisSetupDecodable(const uint8_t* data, size_t size) {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  std::map<int, StreamHeaders> streams;
  bool decodable = true;
  char* buffer = size > 0 ? ogg_sync_buffer(&sync, long(size)) : nullptr;
  if (buffer != nullptr) {
    std::memcpy(buffer, data, size);
    ogg_sync_wrote(&sync, long(size));
    ogg_page page;
    // Bytes between pages and pages whose checksums fail are skipped here as vorbisfile skips
    // them (a skip answers -1; 0 is the end of the data).
    for (int got; decodable && (got = ogg_sync_pageout(&sync, &page)) != 0;) {
      if (got < 0) continue;
      const int serial = ogg_page_serialno(&page);
      auto found = streams.find(serial);
      if (ogg_page_bos(&page) != 0) {
        // A Vorbis stream that starts again before its three headers are read: vorbisfile may
        // read the headers on as one set, so the setup would never be looked at here.
        if (found != streams.end() && found->second.vorbis && found->second.packets < 3) {
          decodable = false;
          break;
        }
        if (found != streams.end()) ogg_stream_clear(&found->second.state);
        found = streams.insert_or_assign(serial, StreamHeaders{}).first;
        ogg_stream_init(&found->second.state, serial);
      }
      if (found == streams.end() || found->second.packets >= 3) continue;
      StreamHeaders& stream = found->second;
      if (ogg_stream_pagein(&stream.state, &page) != 0) continue;
      ogg_packet packet;
      while (stream.packets < 3 && ogg_stream_packetout(&stream.state, &packet) == 1) {
        const auto* bytes = packet.packet;
        const auto length = size_t(packet.bytes);
        if (stream.packets == 0) {
          stream.vorbis = length >= 7 && bytes[0] == 1 && std::memcmp(bytes + 1, "vorbis", 6) == 0;
        } else if (stream.packets == 2 && stream.vorbis &&
                   !IsVorbisSetupPacketDecodable(bytes, length)) {
          decodable = false;
        }
        ++stream.packets;
      }
    }
  }
  for (auto& entry : streams) {
    // vorbisfile refuses a link whose headers stop short too, but leaks while it does.
    if (entry.second.vorbis && entry.second.packets < 3) decodable = false;
    ogg_stream_clear(&entry.second.state);
  }
  ogg_sync_clear(&sync);
  return decodable;
}

}  // namespace decodeogg
