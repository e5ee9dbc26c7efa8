// Movie files and bitstreams for tests (see vidra_writer.h).

#include "tests/support/vidra_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>

#include "media/movie/frame_buffer.h"
#include "media/movie/picture_decoder.h"
#include "media/movie/vidra_header.h"

namespace testsupport {

// ---------------------------------------------------------------------------------------------
// Bits

void VidraBitWriter::Put(uint32_t value, int bits) {
  // Bits go out most significant first and fill each byte from its top bit; a zero byte is
  // appended whenever the previous one is full. Put(5, 3) on an empty writer leaves the single
  // byte 0xA0.
  for (int i = bits - 1; i >= 0; --i) {
    if (bits_ % 8 == 0) bytes_.push_back(0);
    if ((value >> i) & 1) bytes_.back() |= uint8_t(0x80 >> (bits_ % 8));
    ++bits_;
  }
}

void VidraBitWriter::Code(const std::string& bits) {
  for (char c : bits) Put(c == '1' ? 1 : 0, 1);
}

void VidraBitWriter::AlignedU32(uint32_t value) {
  // Rounds up to a whole byte: after 13 bits the count becomes 16, and the three skipped bits are
  // already zero. The value then goes out low byte first, unlike the bit order of Put.
  bits_ = (bits_ + 7) / 8 * 8;
  for (int i = 0; i < 4; ++i) {
    bytes_.push_back(uint8_t(value >> (8 * i)));
    bits_ += 8;
  }
}

// ---------------------------------------------------------------------------------------------
// Codes, transcribed from the format's tables

namespace {

std::string Binary(uint32_t code, int length) {
  std::string out;
  // Leading zeros are kept, as they are part of the code: Binary(4, 5) gives "00100".
  for (int i = length - 1; i >= 0; --i) out += ((code >> i) & 1) ? '1' : '0';
  return out;
}

// Canonical codes: each code is the previous one plus one, shifted left by the growth in length.
template <class Key>
std::map<Key, std::string> Canonical(uint32_t first_code,
                                     const std::vector<std::pair<int, std::vector<Key>>>& groups) {
  // Groups must come in order of growing length, and keys in code order. Starting from 100, the
  // next key of length 4 gets (4 + 1) << 1 = 1010, the one after it 1011, and the first of length
  // 5 gets (11 + 1) << 1 = 11000.
  std::map<Key, std::string> out;
  uint32_t code = first_code;
  int length = groups.front().first;
  bool started = false;
  for (const auto& [group_length, keys] : groups) {
    for (const Key& key : keys) {
      // The very first key takes first_code unchanged; the step to the next code applies from the
      // second key on.
      if (started) {
        ++code;
        code <<= (group_length - length);
        length = group_length;
      }
      started = true;
      out.emplace(key, Binary(code, length));
    }
  }
  return out;
}

// "run/level" items separated by spaces; "a/b-c/d" is a range along the part that changes.
std::vector<std::pair<int, int>> Pairs(const std::string& text) {
  std::vector<std::pair<int, int>> out;
  std::istringstream in(text);
  std::string item;
  while (in >> item) {
    int r0, l0, r1, l1;
    // The range form has to be tried first, because the plain pattern would also accept the start
    // of "0/8-0/11" and drop the rest.
    if (std::sscanf(item.c_str(), "%d/%d-%d/%d", &r0, &l0, &r1, &l1) == 4) {
      // Both ends are included: "1/8-1/18" gives eleven levels for run 1, and "11/2-16/2" gives
      // six runs at level 2.
      for (int r = r0; r <= r1; ++r) {
        for (int l = l0; l <= l1; ++l) out.emplace_back(r, l);
      }
    } else if (item == "esc") {
      // No real pair has a negative run, so -1/-1 can share the map as the key of the escape code.
      out.emplace_back(-1, -1);
    } else if (std::sscanf(item.c_str(), "%d/%d", &r0, &l0) == 2) {
      out.emplace_back(r0, l0);
    }
  }
  return out;
}

// Every code here begins with 1, since the first is 100 and the later ones only grow until the
// last is fifteen ones. That leaves codes beginning with 0 for the end of a block and for run 0
// with magnitude 1, which is why 0/1 is not in the list.
const std::map<std::pair<int, int>, std::string>& CommonCodes() {
  static const auto codes = Canonical<std::pair<int, int>>(
      0b100, {{3, Pairs("1/1")},
              {4, Pairs("0/2 2/1")},
              {5, Pairs("0/3 3/1 4/1")},
              {6, Pairs("esc 1/2 5/1 6/1 7/1")},
              {7, Pairs("0/4 2/2 8/1 9/1")},
              {8, Pairs("0/5 0/6 1/3 3/2 10/1 11/1 12/1 13/1")},
              {10, Pairs("0/7 1/4 2/3 4/2 5/2 14/1 15/1 16/1")},
              {12, Pairs("0/8-0/11 1/5 2/4 3/3 4/3 6/2 7/2 8/2 17/1-21/1")},
              {13, Pairs("0/12-0/15 1/6 1/7 2/5 3/4 5/3 9/2 10/2 22/1-26/1")},
              {14, Pairs("0/16-0/31")},
              {15, Pairs("0/32-0/40 1/8-1/18 6/3 11/2-16/2 27/1-31/1")}});
  return codes;
}

}  // namespace

namespace vidracode {

// The flags add up as EncodePredicted tests them: 1 intra, 2 coded block pattern, 8 motion vector,
// 16 new quantizer. For example 26 = 16 + 8 + 2. A combination that is not listed makes at()
// throw.
std::string MacroBlockType(int flags) {
  static const std::map<int, std::string> codes = {{10, "0"},      {2, "10"},     {8, "110"},
                                                   {1, "11100"},   {26, "11101"}, {18, "11110"},
                                                   {17, "111110"}, {24, "111111"}};
  return codes.at(flags);
}

// The magnitude must lie in 0..16; PutMotionDelta derives it from a delta that has already been
// wrapped into range.
std::string MotionMagnitude(int magnitude) {
  static const char* const codes[17] = {
      "0",         "10",        "110",       "1110",      "111100",   "1111010",
      "1111011",   "1111100",   "11111010",  "11111011",  "11111100", "111111010",
      "111111011", "111111100", "111111101", "111111110", "111111111"};
  return codes[magnitude];
}

// Covers runs of 0..34 only; PutSkipRun splits longer ones with the escape.
std::string SkipRun(int run) {
  static const char* const codes[35] = {
      "0",          "100",        "101",        "1100",       "1101",       "11100",
      "11101",      "1111000",    "1111001",    "11110100",   "11110101",   "11110110",
      "11110111",   "11111000",   "11111001",   "1111101000", "1111101001", "1111101010",
      "1111101011", "1111101100", "1111101101", "1111101110", "1111101111", "1111110000",
      "1111110001", "1111110010", "1111110011", "1111110100", "1111110101", "1111110110",
      "1111110111", "1111111000", "1111111001", "1111111010", "1111111011"};
  return codes[run];
}

std::string SkipRunEscape() {
  return "11111111";
}

// Patterns 1..63 have codes and 0 has none, so at() throws for it; a block-less macroblock must
// use a type without flag 2. The shortest code goes to 60 = 32 + 16 + 8 + 4, all four luma blocks
// and no chroma.
std::string CodedBlockPattern(int pattern) {
  static const auto codes =
      Canonical<int>(0, {{3, {60}},
                         {4, {4, 8, 16, 32}},
                         {5, {1, 2, 12, 20, 28, 40, 44, 48, 52, 56, 61, 62}},
                         {6, {3, 24, 36, 63}},
                         {7, {5, 6, 9, 10, 17, 18, 33, 34}},
                         {8, {7,  11, 13, 14, 15, 19, 21, 22, 23, 25, 26, 29, 30, 35,
                              37, 38, 41, 42, 43, 45, 46, 49, 50, 51, 53, 54, 57, 58}},
                         {9, {27, 31, 39, 47, 55, 59}}});
  return codes.at(pattern);
}

// The size is the number of bits in the DC difference, 0..8, since differences reach at most 255
// in magnitude.
std::string DcSize(bool luminance, int size) {
  static const char* const luma[9] = {"100",  "00",    "01",     "101",   "110",
                                      "1110", "11110", "111110", "111111"};
  static const char* const chroma[9] = {"00",    "01",     "10",      "110",    "1110",
                                        "11110", "111110", "1111110", "1111111"};
  return luminance ? luma[size] : chroma[size];
}

std::string CommonCoefficient(int run, int magnitude) {
  // An empty string tells the caller that the pair has no code of its own and must be escaped.
  auto it = CommonCodes().find({run, magnitude});
  return it == CommonCodes().end() ? std::string() : it->second;
}

std::string CoefficientEscapePrefix() {
  return CommonCodes().at({-1, -1});
}

}  // namespace vidracode

void PutCoefficient(VidraBitWriter& out, int run, int level, bool first, bool force_escape) {
  const int magnitude = std::abs(level);
  const uint32_t sign = level < 0 ? 1 : 0;
  if (!force_escape && level != 0) {
    if (run == 0 && magnitude == 1) {
      // The sign follows, so a positive first coefficient reads 00, the same bits as an end of
      // block. That is unambiguous only because a block that starts with this form has at least
      // one coefficient; at later positions the form grows to 01.
      out.Code(first ? "0" : "01");
      out.Put(sign, 1);
      return;
    }
    const std::string code = vidracode::CommonCoefficient(run, magnitude);
    if (!code.empty()) {
      out.Code(code);
      out.Put(sign, 1);
      return;
    }
  }
  out.Code(vidracode::CoefficientEscapePrefix());
  out.Put(uint32_t(run), 6);
  // One byte holds levels -127..127 except 0, as 1..127 or 129..255: -3 is written as 253. The
  // byte values 0 and 128 are therefore free to announce a second byte for larger levels.
  if (level >= 1 && level <= 127) {
    out.Put(uint32_t(level), 8);
  } else if (level >= -127 && level <= -1) {
    out.Put(uint32_t(level + 256), 8);
  } else if (level >= 0) {
    // Level 200 is written as 0, 200 and level -200 as 128, 56. Levels must stay within -255..255
    // for the second byte to hold them.
    out.Put(0, 8);
    out.Put(uint32_t(level), 8);
  } else {
    out.Put(128, 8);
    out.Put(uint32_t(level + 256), 8);
  }
}

void PutEndOfBlock(VidraBitWriter& out) {
  out.Code("00");
}

void PutMotionDelta(VidraBitWriter& out, int delta, int r_size) {
  if (delta == 0) {
    out.Code(vidracode::MotionMagnitude(0));
    return;
  }
  // The magnitude less one is split into a coded high part and r_size plain low bits. With r_size
  // 2 and delta -7, a is 6: magnitude code (6 >> 2) + 1 = 2, sign 1, then 6 & 3 = 2 in two bits.
  const int a = std::abs(delta) - 1;
  out.Code(vidracode::MotionMagnitude((a >> r_size) + 1));
  out.Put(delta < 0 ? 1 : 0, 1);
  if (r_size > 0) out.Put(uint32_t(a & ((1 << r_size) - 1)), r_size);
}

void PutSkipRun(VidraBitWriter& out, int run) {
  // A run of 80 becomes two escapes and the code for 10; a run of exactly 35 becomes one escape
  // and the code for 0.
  while (run >= 35) {
    out.Code(vidracode::SkipRunEscape());
    run -= 35;
  }
  out.Code(vidracode::SkipRun(run));
}

// ---------------------------------------------------------------------------------------------
// Pictures

namespace {

// Mixes the bits so that neighbouring coordinates give unrelated values, while the same input
// gives the same picture on every run.
uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352d;
  x ^= x >> 15;
  x *= 0x846ca68b;
  x ^= x >> 16;
  return x;
}

uint8_t Clamp8(double v) {
  // Rounds before clamping, so 254.6 becomes 255 and 300 is cut to 255.
  return uint8_t(std::clamp(int(std::lround(v)), 0, 255));
}

// Smooth value noise on a 6-pixel grid, defined everywhere so that panning moves it exactly.
double SmoothNoise(int x, int y, uint32_t seed) {
  auto lattice = [seed](int gx, int gy) {
    return double(Hash(uint32_t(gx) * 73856093u ^ uint32_t(gy) * 19349663u ^ seed) & 255);
  };
  // Integer division truncates toward zero, so negative coordinates are moved down by 5 first to
  // get the floor: x = -1 gives cell -1 with fx = 5/6. Without it the cells on both sides of zero
  // would share an index and the noise would break there.
  const int gx = (x >= 0 ? x : x - 5) / 6;
  const int gy = (y >= 0 ? y : y - 5) / 6;
  const double fx = (x - gx * 6) / 6.0;
  const double fy = (y - gy * 6) / 6.0;
  const double top = lattice(gx, gy) * (1 - fx) + lattice(gx + 1, gy) * fx;
  const double bottom = lattice(gx, gy + 1) * (1 - fx) + lattice(gx + 1, gy + 1) * fx;
  return top * (1 - fy) + bottom * fy;
}

}  // namespace

YuvPicture MakeTestPicture(TestScene scene, int width, int height, int frame, int dx, int dy,
                           uint32_t seed) {
  YuvPicture p(width, height);
  const int cw = width / 2;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double v = 0;
      switch (scene) {
        case TestScene::kMovingShapes: {
          v = 40 + 150.0 * x / width + 40.0 * y / height;
          const double cx = width / 3.0 + dx * frame;
          const double cy = height / 2.0 + dy * frame;
          const double r = height / 4.0;
          // Later shapes overwrite earlier ones: the bright disc covers the gradient, and the dark
          // square below covers both where they overlap.
          if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r) v = 220;
          // The square moves against the disc, and vertically at half its speed, so one picture
          // needs several different motion vectors.
          const int sx = int(2 * width / 3.0) - dx * frame;
          const int sy = height / 4 - dy * frame / 2;
          if (x >= sx && x < sx + height / 4 && y >= sy && y < sy + height / 4) v = 30;
          break;
        }
        case TestScene::kPanningNoise:
          // A pixel equals the one at (x + dx, y + dy) in the previous frame, so (dx, dy) is also
          // the vector into the reference picture. The scaling keeps values between 30 and about
          // 221, away from the clamping limits.
          v = 30 + 0.75 * SmoothNoise(x + dx * frame, y + dy * frame, seed);
          break;
        case TestScene::kNoise:
          // The frame number enters the hash, so consecutive pictures have nothing in common for
          // prediction to use.
          v = Hash(uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u ^ uint32_t(frame) * 97u ^
                   seed) &
              255;
          break;
      }
      p.y[size_t(y) * width + x] = Clamp8(v);
    }
  }
  for (int y = 0; y < height / 2; ++y) {
    for (int x = 0; x < cw; ++x) {
      double cb = 128, cr = 128;
      switch (scene) {
        case TestScene::kMovingShapes:
          cb = 90 + 80.0 * x / cw;
          cr = 160 - 60.0 * y / (height / 2);
          break;
        case TestScene::kPanningNoise:
          // Chroma planes are half size, so the offset is halved too. The division truncates: with
          // dx = 1 the chroma moves only on every second frame.
          cb = 64 + 0.5 * SmoothNoise(x + dx * frame / 2, y + dy * frame / 2, seed ^ 0x55u);
          cr = 64 + 0.5 * SmoothNoise(x + dx * frame / 2, y + dy * frame / 2, seed ^ 0xAAu);
          break;
        case TestScene::kNoise:
          cb = Hash(uint32_t(x) * 31u ^ uint32_t(y) * 1009u ^ uint32_t(frame) * 7919u ^ seed) & 255;
          cr = Hash(uint32_t(x) * 131u ^ uint32_t(y) * 2027u ^ uint32_t(frame) * 104729u ^ seed) &
               255;
          break;
      }
      p.cb[size_t(y) * cw + x] = Clamp8(cb);
      p.cr[size_t(y) * cw + x] = Clamp8(cr);
    }
  }
  return p;
}

double Psnr(const YuvPicture& source, const vidra::CFrameBuffer& decoded, int width, int height) {
  double error = 0;
  size_t count = 0;
  auto plane = [&](const std::vector<uint8_t>& src, const std::vector<int16_t>& dec, int stride,
                   int w, int h) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Decoded samples are 16-bit and may lie outside the byte range, so they are clamped as
        // for display. Both planes are indexed with the source's stride, so the decoded frame must
        // have the same row width as the source.
        const int d =
            std::clamp<int>(dec[size_t(y) * stride + x], 0, 255) - src[size_t(y) * stride + x];
        error += double(d) * d;
        ++count;
      }
    }
  };
  plane(source.y, decoded.y_plane, source.width, width, height);
  plane(source.cb, decoded.cb_plane, source.width / 2, (width + 1) / 2, (height + 1) / 2);
  plane(source.cr, decoded.cr_plane, source.width / 2, (width + 1) / 2, (height + 1) / 2);
  // Identical pictures would divide by zero below; 99 dB stands for that case.
  if (error == 0) return 99.0;
  // The mean runs over the samples of all three planes together. A mean squared error of 1 gives
  // 10 * log10(65025), about 48.1 dB.
  return 10.0 * std::log10(255.0 * 255.0 * double(count) / error);
}

std::vector<uint8_t> DefaultIntraMatrix() {
  return {8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34,
          34, 38, 22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32,
          35, 40, 48, 58, 26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83};
}

std::vector<uint8_t> FlatMatrix(uint8_t value) {
  return std::vector<uint8_t>(64, value);
}

// ---------------------------------------------------------------------------------------------
// Encoder

namespace {

// The forward transform of MPEG-1 video, in doubles: F(u, v) with u the horizontal frequency,
// stored at v * 8 + u.
void ForwardDct(const int* samples, double* out) {
  // Built once on first use. The weight of row u = 0 makes the transform orthonormal, so a flat
  // block of value s gives a DC coefficient of 8 * s and zeros elsewhere.
  static const auto basis = [] {
    std::vector<double> b(64);
    for (int u = 0; u < 8; ++u) {
      const double c = u == 0 ? std::sqrt(0.5) : 1.0;
      for (int x = 0; x < 8; ++x) b[u * 8 + x] = 0.5 * c * std::cos((2 * x + 1) * u * M_PI / 16);
    }
    return b;
  }();
  double rows[64];
  // The two-dimensional transform is split into a pass over rows and one over columns, which takes
  // 1024 multiplications instead of 4096.
  for (int y = 0; y < 8; ++y) {
    for (int u = 0; u < 8; ++u) {
      double s = 0;
      for (int x = 0; x < 8; ++x) s += basis[u * 8 + x] * samples[y * 8 + x];
      rows[y * 8 + u] = s;
    }
  }
  for (int v = 0; v < 8; ++v) {
    for (int u = 0; u < 8; ++u) {
      double s = 0;
      for (int y = 0; y < 8; ++y) s += basis[v * 8 + y] * rows[y * 8 + u];
      out[v * 8 + u] = s;
    }
  }
}

int RoundHalfAway(double v) {
  return int(std::lround(v));
}

}  // namespace

// Holds the state that lasts across pictures. Each finished picture is run through the real
// decoder, and the next one is predicted from that result, so the quantization errors the encoder
// works against are the decoder's own.
struct VidraEncoder::Impl {
  vidra::CVidraHeader header;
  vidra::CPictureDecoder decoder;
  // The two frames take turns: one receives the new picture while the other still serves as its
  // reference.
  vidra::CFrameBuffer frames[2];
  int next = 0;
  // Null until a picture has been decoded. EncodePredicted and Reconstruction dereference it, so
  // EncodeIntra has to come first.
  const vidra::CFrameBuffer* last = nullptr;
  // Full planes, not single blocks: a prediction is written at its macroblock's place in the
  // picture and read back from there.
  std::vector<int16_t> scratch_y, scratch_cb, scratch_cr;
  // Counts over the whole stream, so escape_every runs on across blocks and pictures instead of
  // restarting in each.
  int coded_coefficients = 0;

  struct MacroBlock {
    bool intra = false;
    int vx = 0, vy = 0;  // half-pels
    // Block b owns bit 32 >> b: 32, 16, 8 and 4 for the luma blocks, 2 for Cb and 1 for Cr.
    int pattern = 0;
    int levels[6][64] = {};  // natural order; intra: [0] is the DC level (0..255)
  };

  // Samples of block b of macroblock (mx, my) from a picture.
  static void SourceBlock(const YuvPicture& p, int mx, int my, int b, int* out) {
    const std::vector<uint8_t>& plane = b < 4 ? p.y : (b == 4 ? p.cb : p.cr);
    const int stride = b < 4 ? p.width : p.width / 2;
    // Blocks 0 to 3 are the luma quarters, left to right and then down: block 3 of macroblock (2,
    // 1) starts at x = 40, y = 24. Whole macroblocks are read, so the planes must cover dimensions
    // rounded up to 16.
    const int x = b < 4 ? mx * 16 + (b & 1) * 8 : mx * 8;
    const int y = b < 4 ? my * 16 + (b >> 1) * 8 : my * 8;
    for (int r = 0; r < 8; ++r) {
      for (int c = 0; c < 8; ++c) out[r * 8 + c] = plane[size_t(y + r) * stride + x + c];
    }
  }

  void IntraLevels(const YuvPicture& p, int mx, int my, int q, MacroBlock& mb) {
    for (int b = 0; b < 6; ++b) {
      int samples[64];
      double f[64];
      SourceBlock(p, mx, my, b, samples);
      ForwardDct(samples, f);
      // The DC level uses a fixed step of 8, whatever q and the matrix say; this undoes the factor
      // of the transform, so the level is the block's mean.
      mb.levels[b][0] = std::clamp(RoundHalfAway(f[0] / 8), 0, 255);
      for (int n = 1; n < 64; ++n) {
        // With a matrix entry of 16 and q = 2, a coefficient of 100 becomes 100 * 8 / 32 = 25.
        // Levels stop at 255 because the escape form holds no more.
        const int level = RoundHalfAway(f[n] * 8 / (header.intra_matrix[n] * q));
        mb.levels[b][n] = std::clamp(level, -255, 255);
      }
    }
  }

  // The prediction of macroblock (mx, my) with vector (vx, vy) into the scratch planes.
  void Predict(const vidra::CFrameBuffer& ref, int mx, int my, int vx, int vy,
               bool luma_only = false) {
    const int w = ref.width, h = ref.height;
    // The shift gives the whole-pel part rounded down and the low bit adds a half: vx = -3 splits
    // into -2 and a half, which is -1.5 pels.
    vidra::PutPrediction(scratch_y.data(), ref.y_plane.data(), w, h, mx * 16, my * 16, 16, vx >> 1,
                         vy >> 1, vx & 1, vy & 1);
    // The vector search compares luma only, so the chroma scratch planes still hold an older
    // prediction after such a call.
    if (luma_only) return;
    // The halving rounds toward zero, and the result counts in half-pels of the chroma plane: vx =
    // 5 gives 2, one whole chroma pel, and vx = -3 gives -1, half a pel back. A shift here would
    // round negative odd vectors differently.
    const int hx = vx / 2, ky = vy / 2;
    vidra::PutPrediction(scratch_cb.data(), ref.cb_plane.data(), w / 2, h / 2, mx * 8, my * 8, 8,
                         hx >> 1, ky >> 1, hx & 1, ky & 1);
    vidra::PutPrediction(scratch_cr.data(), ref.cr_plane.data(), w / 2, h / 2, mx * 8, my * 8, 8,
                         hx >> 1, ky >> 1, hx & 1, ky & 1);
  }

  int LumaSad(const YuvPicture& p, int mx, int my) const {
    int sad = 0;
    for (int r = 0; r < 16; ++r) {
      // Compares with whatever Predict last wrote for this macroblock. The same offset indexes
      // both planes, so the picture must be as wide as the reference frame.
      const size_t row = size_t(my * 16 + r) * p.width + mx * 16;
      for (int c = 0; c < 16; ++c) sad += std::abs(int(p.y[row + c]) - scratch_y[row + c]);
    }
    return sad;
  }

  int IntraCost(const YuvPicture& p, int mx, int my) const {
    int sum = 0;
    for (int r = 0; r < 16; ++r) {
      for (int c = 0; c < 16; ++c) sum += p.y[size_t(my * 16 + r) * p.width + mx * 16 + c];
    }
    // The sum of distances from the mean estimates how much detail an intra macroblock must carry,
    // on the same scale as LumaSad.
    const int mean = sum / 256;
    int cost = 0;
    for (int r = 0; r < 16; ++r) {
      for (int c = 0; c < 16; ++c) {
        cost += std::abs(int(p.y[size_t(my * 16 + r) * p.width + mx * 16 + c]) - mean);
      }
    }
    return cost;
  }

  void InterLevels(const YuvPicture& p, int mx, int my, int q, MacroBlock& mb) {
    mb.pattern = 0;
    for (int b = 0; b < 6; ++b) {
      int samples[64];
      SourceBlock(p, mx, my, b, samples);
      // Needs a full Predict with the chosen vector beforehand, chroma included, because the
      // difference from the scratch planes is what gets coded.
      const std::vector<int16_t>& pred = b < 4 ? scratch_y : (b == 4 ? scratch_cb : scratch_cr);
      const int stride = b < 4 ? p.width : p.width / 2;
      const int x = b < 4 ? mx * 16 + (b & 1) * 8 : mx * 8;
      const int y = b < 4 ? my * 16 + (b >> 1) * 8 : my * 8;
      for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) samples[r * 8 + c] -= pred[size_t(y + r) * stride + x + c];
      }
      double f[64];
      ForwardDct(samples, f);
      bool any = false;
      for (int n = 0; n < 64; ++n) {
        const double scaled = std::fabs(f[n]) * 16 / (header.non_intra_matrix[n] * q);
        // With a matrix entry of 16, q = 2 and a coefficient of 50, scaled is 25 and the level 12.
        // A scaled value below 2 ends at level 0; max is needed because a coefficient of 0 gives
        // -0.5, which rounds to -1.
        int level = std::max(0, RoundHalfAway((scaled - 1) / 2));
        level = std::min(level, 255);
        mb.levels[b][n] = f[n] < 0 ? -level : level;
        any |= level != 0;
      }
      if (any) mb.pattern |= 32 >> b;
    }
  }

  void PutIntraBlock(VidraBitWriter& out, const int* levels, int& dc_predictor, bool luminance,
                     int escape_every, VidraEncoderStats& stats) {
    int d = std::clamp(levels[0] - dc_predictor, -255, 255);
    // Advances by the difference actually written, so the predictor stays equal to the one the
    // decoder keeps.
    dc_predictor += d;
    int size = 0;
    while ((std::abs(d) >> size) != 0) ++size;
    out.Code(vidracode::DcSize(luminance, size));
    // Negative differences are stored as d + 2^size - 1, so their top bit is 0: with size 3, 5 is
    // written as 101 and -5 as 010.
    if (size > 0) out.Put(uint32_t(d > 0 ? d : d + (1 << size) - 1), size);
    // The DC level is already out, so the scan starts at position 1. The short first-coefficient
    // form is off because an intra block may have nothing but its DC level, and then 00 must mean
    // the end.
    PutPairs(out, levels, 1, false, escape_every, stats);
    PutEndOfBlock(out);
  }

  void PutPairs(VidraBitWriter& out, const int* levels, int from, bool first_table,
                int escape_every, VidraEncoderStats& stats) {
    int run = 0;
    bool first = first_table;
    for (int pos = from; pos < 64; ++pos) {
      // Levels are stored row by row but sent in zigzag order. Zeros only lengthen the run of the
      // next coefficient; those after the last one are not written, as the end of block implies
      // them.
      const int level = levels[vidra::kZigzag[pos]];
      if (level == 0) {
        ++run;
        continue;
      }
      ++coded_coefficients;
      const bool force = escape_every > 0 && coded_coefficients % escape_every == 0;
      const int magnitude = std::abs(level);
      // Repeats the choice PutCoefficient makes, only to count it; a change to one has to be made
      // in the other or the statistics drift from the bitstream.
      const bool escape = force || (!(run == 0 && magnitude == 1) &&
                                    vidracode::CommonCoefficient(run, magnitude).empty());
      if (escape) {
        ++stats.escapes;
        if (level > 127 || level < -127) ++stats.long_escapes;
      }
      PutCoefficient(out, run, level, first, force);
      first = false;
      run = 0;
    }
  }

  const vidra::CFrameBuffer& Decode(const std::vector<uint8_t>& payload, bool intra) {
    vidra::CFrameBuffer& frame = frames[next];
    // Switching right away makes the next call write into the other frame, while last keeps
    // pointing at this one.
    next ^= 1;
    uint32_t time = 0;
    const bool ok =
        intra ? decoder.DecodeIntraPicture(frame, payload.data(), payload.size(), time)
              : decoder.DecodePredictedPicture(frame, payload.data(), payload.size(), time);
    if (!ok) throw std::runtime_error("the decoder refused an encoded picture");
    last = &frame;
    return frame;
  }
};

VidraEncoder::VidraEncoder(int width, int height, std::vector<uint8_t> intra_matrix,
                           std::vector<uint8_t> non_intra_matrix)
    : impl_(std::make_unique<Impl>()),
      alignedWidth_((width + 15) / 16 * 16),
      alignedHeight_((height + 15) / 16 * 16) {
  impl_->header.version = 3;
  impl_->header.width = uint32_t(width);
  impl_->header.height = uint32_t(height);
  // Exactly 64 bytes are copied from each matrix, so both vectors must hold at least that many.
  std::memcpy(impl_->header.intra_matrix, intra_matrix.data(), 64);
  std::memcpy(impl_->header.non_intra_matrix, non_intra_matrix.data(), 64);
  impl_->decoder.Reset(impl_->header);
  // The header carries the real size, but the scratch planes cover whole macroblocks: a 100 x 50
  // movie gets 112 x 64 luma samples.
  const size_t luma = size_t(alignedWidth_) * alignedHeight_;
  impl_->scratch_y.assign(luma, 0);
  impl_->scratch_cb.assign(luma / 4, 0);
  impl_->scratch_cr.assign(luma / 4, 0);
}

VidraEncoder::~VidraEncoder() = default;

const vidra::CFrameBuffer& VidraEncoder::Reconstruction() const {
  return *impl_->last;
}

std::vector<uint8_t> VidraEncoder::EncodeIntra(const YuvPicture& picture, uint32_t time_ms, int q,
                                               int escape_every) {
  VidraBitWriter out;
  out.AlignedU32(time_ms);
  // The quantizer counts as 1 at the start of each picture, so a new value is sent with the first
  // macroblock only, and with q = 1 not at all.
  int current_q = 1;
  // One predictor each for luma, Cb and Cr. They start at 128 and carry over from block to block
  // across the whole picture.
  int dc[3] = {128, 128, 128};
  const int columns = alignedWidth_ / 16;
  const int rows = alignedHeight_ / 16;
  for (int my = 0; my < rows; ++my) {
    for (int mx = 0; mx < columns; ++mx) {
      if (q != current_q) {
        out.Put(1, 1);
        out.Put(uint32_t(q), 5);
        current_q = q;
      } else {
        out.Put(0, 1);
      }
      Impl::MacroBlock mb;
      impl_->IntraLevels(picture, mx, my, q, mb);
      for (int b = 0; b < 6; ++b) {
        const int component = b < 4 ? 0 : b - 3;
        impl_->PutIntraBlock(out, mb.levels[b], dc[component], b < 4, escape_every, stats_);
      }
      ++stats_.intra_macroblocks;
    }
  }
  std::vector<uint8_t> payload = out.Bytes();
  // Not a mere check: decoding makes this picture the reference for the next EncodePredicted.
  impl_->Decode(payload, true);
  return payload;
}

std::vector<uint8_t> VidraEncoder::EncodePredicted(const YuvPicture& picture, uint32_t time_ms,
                                                   const VidraPredictedOptions& o) {
  Impl& im = *impl_;
  const vidra::CFrameBuffer& ref = *im.last;
  const int columns = alignedWidth_ / 16;
  const int rows = alignedHeight_ / 16;
  const int count = columns * rows;
  const int unit = o.full_pel ? 2 : 1;  // half-pels per coded unit
  const int f = 1 << o.r_size;
  // Coded vectors lie in -16 * f .. 16 * f - 1, so r_size 1 allows -32..31. In full-pel mode odd
  // half-pel values are rejected as well, since they cannot be written.
  auto in_range = [&](int v) { return v % unit == 0 && v / unit >= -16 * f && v / unit < 16 * f; };

  // Pass 1: a vector, an intra choice and the levels for every macroblock.
  std::vector<Impl::MacroBlock> mbs(static_cast<size_t>(count));
  for (int n = 0; n < count; ++n) {
    const int mx = n % columns, my = n / columns;
    Impl::MacroBlock& mb = mbs[size_t(n)];
    int best_sad = 0, best_x = 0, best_y = 0;
    // The zero vector sets the mark to beat. Later candidates must be strictly better, so still
    // areas keep (0, 0) and can be skipped.
    im.Predict(ref, mx, my, 0, 0, true);
    best_sad = im.LumaSad(picture, mx, my);
    auto consider = [&](int vx, int vy) {
      if (!in_range(vx) || !in_range(vy)) return;
      im.Predict(ref, mx, my, vx, vy, true);
      const int sad = im.LumaSad(picture, mx, my);
      if (sad < best_sad) {
        best_sad = sad;
        best_x = vx;
        best_y = vy;
      }
    };
    std::vector<std::pair<int, int>> centres = {{0, 0}};
    // The caller gives centres in coded units, while the search works in half-pels.
    for (auto c : o.centres) centres.emplace_back(c.first * unit, c.second * unit);
    for (auto [cx, cy] : centres) {
      for (int dy = -o.search_range; dy <= o.search_range; ++dy) {
        for (int dx = -o.search_range; dx <= o.search_range; ++dx) {
          // Steps of two half-pels try whole-pel positions only: a search range of 7 means 225
          // candidates around each centre.
          consider(cx + 2 * dx, cy + 2 * dy);
        }
      }
    }
    if (!o.full_pel) {
      // The refinement needs a fixed middle, because consider moves best_x and best_y while the
      // loop is still running.
      const int bx = best_x, by = best_y;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) consider(bx + dx, by + dy);
      }
    }
    // With intra_every = 4, macroblocks 3, 7, 11 and so on are forced to intra.
    const bool forced = o.intra_every > 0 && n % o.intra_every == o.intra_every - 1;
    // The margin of 2048 is 8 per luma sample, so intra coding is chosen only where prediction is
    // clearly worse.
    if (forced || best_sad > im.IntraCost(picture, mx, my) + 2048) {
      mb.intra = true;
      im.IntraLevels(picture, mx, my, o.q, mb);
      continue;
    }
    mb.vx = best_x;
    mb.vy = best_y;
    // The search left the scratch plane at its last candidate, not the best one, and wrote no
    // chroma, so the winner is predicted once more.
    im.Predict(ref, mx, my, best_x, best_y);
    im.InterLevels(picture, mx, my, o.q, mb);
  }

  // Pass 2: the bitstream, tracking the decoder's predictors.
  VidraBitWriter out;
  out.AlignedU32(time_ms);
  // After the time comes one byte: the full-pel flag, three bits of r_size and four zero bits.
  out.Put(o.full_pel ? 1 : 0, 1);
  out.Put(uint32_t(o.r_size), 3);
  out.Put(0, 4);
  int current_q = 1;
  int dc[3] = {128, 128, 128};
  int pred[2] = {0, 0};
  auto skippable = [&](int n) {
    const Impl::MacroBlock& mb = mbs[size_t(n)];
    // Such a macroblock is a plain copy of the reference, so a count is enough to describe it.
    return !mb.intra && mb.vx == 0 && mb.vy == 0 && mb.pattern == 0;
  };
  for (int n = 0; n < count;) {
    const Impl::MacroBlock& mb = mbs[size_t(n)];
    // Counts the skippable macroblocks after this one; the run is written as part of this
    // macroblock. The first macroblock of a picture is therefore coded even when it is a plain
    // copy.
    int k = 0;
    if (o.allow_skip) {
      while (n + 1 + k < count && skippable(n + 1 + k)) ++k;
    }
    const bool new_q = current_q != o.q;
    int type;
    if (mb.intra) {
      type = new_q ? 17 : 1;
    } else if (mb.pattern != 0) {
      const bool moving = mb.vx != 0 || mb.vy != 0;
      type = moving ? (new_q ? 26 : 10) : (new_q ? 18 : 2);
    } else {
      // A macroblock with nothing to code that is not skipped still needs a type, so it is sent
      // with a vector, even a zero one.
      type = new_q ? 24 : 8;
    }
    out.Code(vidracode::MacroBlockType(type));
    if (type & 8) {
      const int coded[2] = {mb.vx / unit, mb.vy / unit};
      for (int i = 0; i < 2; ++i) {
        int delta = coded[i] - pred[i];
        // Differences wrap around the vector range to stay within the magnitude codes. With f = 1,
        // going from 12 to -12 gives -24, sent as 8; 12 + 8 = 20 wraps back to -12.
        if (delta < -16 * f) delta += 32 * f;
        if (delta > 16 * f - 1) delta -= 32 * f;
        PutMotionDelta(out, delta, o.r_size);
        pred[i] = coded[i];
        stats_.max_vector = std::max(stats_.max_vector, std::abs(coded[i]));
      }
      if (!o.full_pel && ((mb.vx | mb.vy) & 1)) ++stats_.half_pel_vectors;
    } else {
      // A macroblock sent without a vector, intra or not, resets the prediction, so the next
      // vector is coded against zero.
      pred[0] = pred[1] = 0;
    }
    if (type & 2) out.Code(vidracode::CodedBlockPattern(mb.pattern));
    if (type & 16) {
      out.Put(uint32_t(o.q), 5);
      current_q = o.q;
    }
    PutSkipRun(out, k);
    if (mb.intra) {
      for (int b = 0; b < 6; ++b) {
        const int component = b < 4 ? 0 : b - 3;
        im.PutIntraBlock(out, mb.levels[b], dc[component], b < 4, o.escape_every, stats_);
      }
      ++stats_.intra_macroblocks;
    } else {
      // A predicted macroblock breaks the DC chain; the next intra macroblock starts again from
      // 128.
      dc[0] = dc[1] = dc[2] = 128;
      for (int b = 0; b < 6; ++b) {
        if (!(mb.pattern & (32 >> b))) continue;
        // The pattern bit guarantees at least one nonzero level, so the block may open with the
        // short first-coefficient form.
        im.PutPairs(out, mb.levels[b], 0, true, o.escape_every, stats_);
        PutEndOfBlock(out);
      }
      ++stats_.predicted_macroblocks;
    }
    if (k > 0) {
      // Skipped macroblocks count as predicted ones without a vector, so both kinds of predictor
      // start over after them.
      dc[0] = dc[1] = dc[2] = 128;
      pred[0] = pred[1] = 0;
      stats_.skipped_macroblocks += k;
      // Matches the loop in PutSkipRun, which writes one escape for every full 35.
      stats_.skip_escapes += k / 35;
    }
    n += k + 1;
  }
  std::vector<uint8_t> payload = out.Bytes();
  im.Decode(payload, false);
  return payload;
}

// ---------------------------------------------------------------------------------------------
// Container

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void PutChunk(std::vector<uint8_t>& out, const std::string& tag,
              const std::vector<uint8_t>& bytes) {
  out.insert(out.end(), tag.begin(), tag.end());
  // The size counts the payload alone, not the eight bytes of tag and size before it.
  PutU32(out, uint32_t(bytes.size()));
  out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace

uint32_t VidraFile::ChunkOffset(size_t i) const {
  size_t entries = extra_index.size();
  for (const VidraChunk& c : chunks) entries += c.index_time ? 1 : 0;
  // 144 is the fixed part of the header block: version 4, width and height 2 each, two matrices of
  // 64, length 4 and index count 4. With one index entry, no thumbnail and empty sound, chunk 0
  // starts at 8 + 144 + 8 + 8 = 168. Any change to the layout in Build has to be repeated here.
  size_t offset = 8 + 144 + 8 * entries;
  if (thumbnail) offset += 8 + thumbnail->size();
  offset += 8 + sound.size();
  for (size_t j = 0; j < i; ++j) offset += 8 + chunks[j].payload.size();
  return uint32_t(offset);
}

std::vector<uint8_t> VidraFile::Build() const {
  std::vector<uint8_t> block;
  PutU32(block, version);
  block.push_back(uint8_t(width));
  block.push_back(uint8_t(width >> 8));
  block.push_back(uint8_t(height));
  block.push_back(uint8_t(height >> 8));
  block.insert(block.end(), intra_matrix.begin(), intra_matrix.end());
  block.insert(block.end(), non_intra_matrix.begin(), non_intra_matrix.end());
  PutU32(block, length_ms);
  // The extra entries go in first and unchanged, so a test can place index entries that match no
  // chunk.
  std::vector<std::pair<uint32_t, uint32_t>> index = extra_index;
  for (size_t i = 0; i < chunks.size(); ++i) {
    if (chunks[i].index_time) index.emplace_back(*chunks[i].index_time, ChunkOffset(i));
  }
  PutU32(block, uint32_t(index.size()));
  for (auto [time, offset] : index) {
    PutU32(block, time);
    PutU32(block, offset);
  }
  std::vector<uint8_t> out = {'V', 'D', 'R', 'A'};
  PutU32(out, uint32_t(block.size()));
  out.insert(out.end(), block.begin(), block.end());
  if (thumbnail) PutChunk(out, "TMNL", *thumbnail);
  // Written even when there is no sound; ChunkOffset counts its eight bytes in every case.
  PutChunk(out, "SOND", sound);
  for (const VidraChunk& c : chunks) PutChunk(out, c.tag, c.payload);
  return out;
}

VidraFile EncodeMovie(const std::vector<YuvPicture>& pictures, int width, int height,
                      const VidraMovieOptions& options, VidraEncoderStats* stats) {
  VidraFile file;
  file.width = uint32_t(width);
  file.height = uint32_t(height);
  file.intra_matrix = options.intra_matrix;
  file.non_intra_matrix = options.non_intra_matrix;
  VidraEncoder encoder(width, height, file.intra_matrix, file.non_intra_matrix);
  for (size_t i = 0; i < pictures.size(); ++i) {
    const uint32_t time = uint32_t(i) * options.frame_ms;
    VidraChunk chunk;
    // Picture 0 is intra whatever gop is, which gives the encoder its first reference; with gop =
    // 12 the next ones are 12 and 24. gop must not be 0.
    if (i % size_t(options.gop) == 0) {
      chunk.tag = "IPIC";
      chunk.payload = encoder.EncodeIntra(pictures[i], time, options.intra_q);
      // Only intra pictures enter the index, as they are the ones that can be decoded without an
      // earlier picture.
      chunk.index_time = time;
    } else {
      chunk.tag = "PPIC";
      chunk.payload = encoder.EncodePredicted(pictures[i], time, options.predicted);
    }
    file.chunks.push_back(std::move(chunk));
  }
  file.length_ms = uint32_t(pictures.size()) * options.frame_ms;
  if (stats) *stats = encoder.Stats();
  return file;
}

std::vector<uint8_t> MakeWavFile(uint32_t sample_rate, uint16_t channels, uint32_t frames) {
  // Samples take 16 bits, so 4410 stereo frames make 17640 bytes.
  const uint32_t data_size = frames * channels * 2;
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
  // The 36 bytes are what follows this field before the samples: 4 for the form type, 8 + 16 for
  // the format chunk and 8 for the data chunk's head.
  PutU32(out, 36 + data_size);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutU32(out, 16);
  out.insert(out.end(), {1, 0, uint8_t(channels), 0});
  PutU32(out, sample_rate);
  PutU32(out, sample_rate * channels * 2);
  out.insert(out.end(), {uint8_t(channels * 2), 0, 16, 0, 'd', 'a', 't', 'a'});
  PutU32(out, data_size);
  for (uint32_t i = 0; i < frames; ++i) {
    // A 440 Hz sine with a peak of 8000, about a quarter of full scale, written alike to every
    // channel.
    const int16_t v = int16_t(8000 * std::sin(2 * M_PI * 440.0 * i / sample_rate));
    for (uint16_t c = 0; c < channels; ++c) {
      out.push_back(uint8_t(v));
      out.push_back(uint8_t(uint16_t(v) >> 8));
    }
  }
  return out;
}

}  // namespace testsupport
