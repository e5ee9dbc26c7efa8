// The movie bitstream's prefix codes: macroblock type, motion code, skip run, coded block pattern,
// DC size and the run/level coefficient codes with their escape. Each decoder looks up the code in
// a table indexed by the leading bits of a 32-bit peek, advances by the code's length and reads
// the sign or residual bits that follow.
#pragma once

#include <cstdint>

#include "media/movie/bit_reader.h"

namespace vidra {

// Macroblock type flags.
constexpr int kMbIntra = 1;
constexpr int kMbPattern = 2;
constexpr int kMbMotion = 8;
constexpr int kMbQuantiser = 16;

// Escape of the skip-run code: adds this many macroblocks and another skip-run code follows.
constexpr int kSkipRunEscape = 35;

// One table slot: the value, the code's length in bits, and for a slot that leads to a second
// table the width of its index (the value is then the second table's offset).
struct VlcEntry {
  int16_t value;
  uint8_t length;
  uint8_t sub_bits;
};

// Coefficient slots pack run << 8 | level magnitude; these two values are the others.
constexpr int16_t kCoefEnd = -1;
constexpr int16_t kCoefEscape = -2;

struct VlcTables {
  VlcEntry mb_type[1 << 6];
  VlcEntry motion[1 << 9];
  VlcEntry skip_run[1 << 10];
  VlcEntry pattern[1 << 9];
  VlcEntry dc_luma[1 << 6];
  VlcEntry dc_chroma[1 << 7];
  // The coefficient tables: 10 leading bits, then 8 bits after the seven leading ones of the
  // longer codes.
  VlcEntry coef_first[(1 << 10) + (1 << 8)];
  VlcEntry coef_next[(1 << 10) + (1 << 8)];
};

const VlcTables& GetVlcTables();

namespace detail {
template <int kBits>
inline int DecodeDirect(const VlcEntry* table, CBitReader& reader) {
  const VlcEntry& e = table[reader.Peek32() >> (32 - kBits)];
  reader.Skip(e.length);
  return e.value;
}
}  // namespace detail

// The macroblock type of a predicted picture (flags above).
inline int DecodeMacroBlockType(const VlcTables& t, CBitReader& reader) {
  return detail::DecodeDirect<6>(t.mb_type, reader);
}

// One motion vector component's delta in half-pels (the code, its sign and r_size residual bits).
inline int DecodeMotionDelta(const VlcTables& t, CBitReader& reader, int r_size) {
  const int magnitude = detail::DecodeDirect<9>(t.motion, reader);
  if (magnitude == 0) return 0;
  const bool negative = reader.ReadBit() != 0;
  const int residual = r_size > 0 ? int(reader.ReadBits(uint32_t(r_size))) : 0;
  const int delta = ((magnitude - 1) << r_size) + residual + 1;
  return negative ? -delta : delta;
}

// The skip run with its escapes. Saturates far above any macroblock count.
inline int64_t DecodeSkipRun(const VlcTables& t, CBitReader& reader) {
  int64_t total = 0;
  for (;;) {
    const int run = detail::DecodeDirect<10>(t.skip_run, reader);
    if (run != kSkipRunEscape) return total + run;
    if (total < (int64_t(1) << 40)) total += kSkipRunEscape;
  }
}

inline int DecodeCodedBlockPattern(const VlcTables& t, CBitReader& reader) {
  return detail::DecodeDirect<9>(t.pattern, reader);
}

inline int DecodeDcSizeLuma(const VlcTables& t, CBitReader& reader) {
  return detail::DecodeDirect<6>(t.dc_luma, reader);
}

inline int DecodeDcSizeChroma(const VlcTables& t, CBitReader& reader) {
  return detail::DecodeDirect<7>(t.dc_chroma, reader);
}

// One run/level pair from a coefficient table (coef_first or coef_next). False at the end of the
// block; otherwise run 0 to 63 and a signed level.
inline bool DecodeCoefficient(const VlcEntry* table, CBitReader& reader, int& run, int& level) {
  const uint32_t bits = reader.Peek32();
  const VlcEntry* e = &table[bits >> 22];
  if (e->sub_bits != 0) e = &table[e->value + ((bits << 7) >> (32 - e->sub_bits))];
  const int value = e->value;
  if (value >= 0) {
    // The sign bit follows the code: fold it into the same peek when it is there.
    const uint32_t sign = (bits << e->length) >> 31;
    reader.Skip(uint32_t(e->length) + 1);
    run = value >> 8;
    const int magnitude = value & 0xFF;
    level = sign ? -magnitude : magnitude;
    return true;
  }
  reader.Skip(e->length);
  if (value == kCoefEnd) return false;
  // Escape: six bits of run, eight bits of level, and eight more for the long forms.
  const uint32_t escape = reader.ReadBits(14);
  run = int(escape >> 8);
  const int first = int(escape & 0xFF);
  if (first == 0) {
    level = int(reader.ReadBits(8));
  } else if (first == 128) {
    level = int(reader.ReadBits(8)) - 256;
  } else {
    level = first < 128 ? first : first - 256;
  }
  return true;
}

}  // namespace vidra
