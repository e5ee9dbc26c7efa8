// The code tables of the movie bitstream, written as the format lists them (codes as bit
// strings, or the first code of each length and the values in code order), and turned into the
// lookup tables the decoders index once, on first use.

#include "media/movie/vlc.h"

#include <cstring>
#include <initializer_list>
#include <vector>

namespace vidra {

namespace {

// Expands the code lists below into filled arrays, so that a decoder finds a code with one or two
// lookups instead of walking its bits. BuildTables feeds single codes to FillNamed and runs of
// consecutive codes to FillRuns; both write through Place, which repeats an entry in every slot
// whose index begins with the code. FillCoefficients goes through PlaceCoef instead, which moves
// the longer codes to a second part of the same array. The lists together fill every slot of their
// tables, so changing the length of one code means rebalancing others.
struct NamedCode {
  const char* bits;
  int value;
};

// Codes of one length, consecutive from the first one, in value order.
struct CodeRun {
  // Leading zeros matter here: the string's length is the length of every code in the run.
  const char* first;
  std::vector<int> values;
};

// Returns the code right-aligned and its length apart, because the number alone loses leading
// zeros: "0010" gives 2 with length 4, "10" gives 2 with length 2.
uint32_t CodeOf(const char* bits, int& length) {
  uint32_t code = 0;
  length = int(std::strlen(bits));
  for (int i = 0; i < length; ++i) code = code << 1 | uint32_t(bits[i] == '1');
  return code;
}

// Writes one code into a single-level table indexed by its kBits leading bits.
void Place(VlcEntry* table, int table_bits, uint32_t code, int length, int value) {
  // The length must not exceed table_bits, or this shift count goes negative. In the 9-bit motion
  // table "110" leaves 6 spare bits, so it starts at 6 << 6 = 384 and fills the 64 slots up to
  // 447.
  const int spare = table_bits - length;
  const uint32_t start = code << spare;
  for (uint32_t i = 0; i < (1u << spare); ++i) {
    table[start + i] = VlcEntry{int16_t(value), uint8_t(length), 0};
  }
}

void FillNamed(VlcEntry* table, int table_bits, std::initializer_list<NamedCode> codes) {
  for (const NamedCode& c : codes) {
    int length;
    const uint32_t code = CodeOf(c.bits, length);
    Place(table, table_bits, code, length, c.value);
  }
}

void FillRuns(VlcEntry* table, int table_bits, const std::vector<CodeRun>& runs) {
  for (const CodeRun& run : runs) {
    int length;
    uint32_t code = CodeOf(run.first, length);
    // Position decides the code: the pattern run from "0010" gives 4 the code 0010, 8 gets 0011,
    // 16 gets 0100 and 32 gets 0101. Inserting a value shifts the codes of all that follow it in
    // the run.
    for (int value : run.values) Place(table, table_bits, code++, length, value);
  }
}

// The coefficient tables: codes up to 10 bits in the first 1024 slots; the longer ones (all of
// which begin with seven ones) in 256 slots indexed by the 8 bits after those ones.
constexpr int kCoefPrimaryBits = 10;
constexpr int kCoefSubOffset = 1 << kCoefPrimaryBits;

void PlaceCoef(VlcEntry* table, uint32_t code, int length, int value) {
  if (length <= kCoefPrimaryBits) {
    Place(table, kCoefPrimaryBits, code, length, value);
    return;
  }
  // Left-aligned like the decoder's 32-bit peek, so that the shifts below select the same bits as
  // those in DecodeCoefficient.
  const uint32_t word = code << (32 - length);
  // Codes that share their first 10 bits rewrite this slot with equal contents. Its non-zero
  // sub_bits sends the decoder on to the second part.
  table[word >> (32 - kCoefPrimaryBits)] = VlcEntry{int16_t(kCoefSubOffset), kCoefPrimaryBits, 8};
  const uint32_t start = (word << 7) >> 24;
  // Seven ones and 8 index bits limit a code to 15 bits. The 12-bit code 111111100001 gets start 8
  // and fills 8 slots, 1032 to 1039.
  for (uint32_t i = 0; i < (1u << (15 - length)); ++i) {
    // The length counts the whole code, the seven ones included, because the decoder has skipped
    // nothing yet when it reads this slot.
    table[kCoefSubOffset + start + i] = VlcEntry{int16_t(value), uint8_t(length), 0};
  }
}

int Pair(int run, int level) {
  // Run must stay below 128 and level below 256, so that the value is non-negative in the slot's
  // 16 bits; negative values mean end or escape. Run 2, level 3 packs to 515.
  return run << 8 | level;
}

std::vector<int> Levels(int run, int from, int to) {
  std::vector<int> out;
  for (int level = from; level <= to; ++level) out.push_back(Pair(run, level));
  return out;
}

std::vector<int> Runs(int level, int from, int to) {
  std::vector<int> out;
  for (int run = from; run <= to; ++run) out.push_back(Pair(run, level));
  return out;
}

std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> out;
  // The order of the parts is the order of the codes: Levels(0, 8, 11) at the front of the 12-bit
  // run takes 111111100000 to 111111100011.
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The common part of the coefficient codes (every code that begins with 1).
std::vector<CodeRun> CommonCoefficientCodes() {
  // Levels are magnitudes, as the sign bit follows the code in the stream. A pair not listed, such
  // as run 7 with level 3, has to be sent through the escape, which is the code 110110.
  return {
      {"100", {Pair(1, 1)}},
      {"1010", {Pair(0, 2), Pair(2, 1)}},
      {"11000", {Pair(0, 3), Pair(3, 1), Pair(4, 1)}},
      {"110110", {kCoefEscape, Pair(1, 2), Pair(5, 1), Pair(6, 1), Pair(7, 1)}},
      {"1110110", {Pair(0, 4), Pair(2, 2), Pair(8, 1), Pair(9, 1)}},
      {"11110100",
       {Pair(0, 5), Pair(0, 6), Pair(1, 3), Pair(3, 2), Pair(10, 1), Pair(11, 1), Pair(12, 1),
        Pair(13, 1)}},
      {"1111110000",
       {Pair(0, 7), Pair(1, 4), Pair(2, 3), Pair(4, 2), Pair(5, 2), Pair(14, 1), Pair(15, 1),
        Pair(16, 1)}},
      {"111111100000",
       Join({Levels(0, 8, 11),
             {Pair(1, 5), Pair(2, 4), Pair(3, 3), Pair(4, 3), Pair(6, 2), Pair(7, 2), Pair(8, 2)},
             Runs(1, 17, 21)})},
      {"1111111100000",
       Join({Levels(0, 12, 15),
             {Pair(1, 6), Pair(1, 7), Pair(2, 5), Pair(3, 4), Pair(5, 3), Pair(9, 2), Pair(10, 2)},
             Runs(1, 22, 26)})},
      {"11111111100000", Levels(0, 16, 31)},
      {"111111111100000",
       Join({Levels(0, 32, 40), Levels(1, 8, 18), {Pair(6, 3)}, Runs(2, 11, 16), Runs(1, 27, 31)})},
  };
}

void FillCoefficients(VlcEntry* table, bool first) {
  // The table for a block's first coefficient has no end code, which frees the single bit 0 for
  // run 0, level 1. In the other table that pair needs 01, because 00 ends the block.
  if (first) {
    PlaceCoef(table, 0b0, 1, Pair(0, 1));
  } else {
    PlaceCoef(table, 0b00, 2, kCoefEnd);
    PlaceCoef(table, 0b01, 2, Pair(0, 1));
  }
  for (const CodeRun& run : CommonCoefficientCodes()) {
    int length;
    uint32_t code = CodeOf(run.first, length);
    for (int value : run.values) PlaceCoef(table, code++, length, value);
  }
}

VlcTables* BuildTables() {
  auto* t = new VlcTables();
  // Each value is a sum of the kMb flags: 26 is quantiser 16 + motion 8 + pattern 2.
  FillNamed(t->mb_type, 6,
            {{"0", 10},
             {"10", 2},
             {"110", 8},
             {"11100", 1},
             {"11101", 26},
             {"11110", 18},
             {"111110", 17},
             {"111111", 24}});
  FillNamed(t->motion, 9,
            {{"0", 0},
             {"10", 1},
             {"110", 2},
             {"1110", 3},
             {"111100", 4},
             {"1111010", 5},
             {"1111011", 6},
             {"1111100", 7},
             {"11111010", 8},
             {"11111011", 9},
             {"11111100", 10},
             {"111111010", 11},
             {"111111011", 12},
             {"111111100", 13},
             {"111111101", 14},
             {"111111110", 15},
             {"111111111", 16}});
  // Runs above 34 are chained through the escape: 40 is 11111111 (35) followed by 11100 (5), and
  // exactly 35 is the escape followed by 0.
  FillNamed(
      t->skip_run, 10,
      {{"0", 0},           {"100", 1},         {"101", 2},         {"1100", 3},
       {"1101", 4},        {"11100", 5},       {"11101", 6},       {"1111000", 7},
       {"1111001", 8},     {"11110100", 9},    {"11110101", 10},   {"11110110", 11},
       {"11110111", 12},   {"11111000", 13},   {"11111001", 14},   {"1111101000", 15},
       {"1111101001", 16}, {"1111101010", 17}, {"1111101011", 18}, {"1111101100", 19},
       {"1111101101", 20}, {"1111101110", 21}, {"1111101111", 22}, {"1111110000", 23},
       {"1111110001", 24}, {"1111110010", 25}, {"1111110011", 26}, {"1111110100", 27},
       {"1111110101", 28}, {"1111110110", 29}, {"1111110111", 30}, {"1111111000", 31},
       {"1111111001", 32}, {"1111111010", 33}, {"1111111011", 34}, {"11111111", kSkipRunEscape}});
  FillRuns(t->pattern, 9,
           {{"000", {60}},
            {"0010", {4, 8, 16, 32}},
            {"01100", {1, 2, 12, 20, 28, 40, 44, 48, 52, 56, 61, 62}},
            {"110000", {3, 24, 36, 63}},
            {"1101000", {5, 6, 9, 10, 17, 18, 33, 34}},
            {"11100000", {7,  11, 13, 14, 15, 19, 21, 22, 23, 25, 26, 29, 30, 35,
                          37, 38, 41, 42, 43, 45, 46, 49, 50, 51, 53, 54, 57, 58}},
            {"111111000", {27, 31, 39, 47, 55, 59}},
            {"11111111", {63}}});
  FillNamed(t->dc_luma, 6,
            {{"100", 0},
             {"00", 1},
             {"01", 2},
             {"101", 3},
             {"110", 4},
             {"1110", 5},
             {"11110", 6},
             {"111110", 7},
             {"111111", 8}});
  FillNamed(t->dc_chroma, 7,
            {{"00", 0},
             {"01", 1},
             {"10", 2},
             {"110", 3},
             {"1110", 4},
             {"11110", 5},
             {"111110", 6},
             {"1111110", 7},
             {"1111111", 8}});
  FillCoefficients(t->coef_first, true);
  FillCoefficients(t->coef_next, false);
  return t;
}

}  // namespace

const VlcTables& GetVlcTables() {
  // The language runs this initialiser once even if several threads arrive together. The tables
  // are never deleted, so the returned reference stays valid until the process ends.
  static const VlcTables* tables = BuildTables();
  return *tables;
}

}  // namespace vidra
