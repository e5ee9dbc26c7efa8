// Picture decoding against values worked out from the format's rules: the odd rule, the two
// dequantisations, the integer inverse transform (the format's example row and a literal
// transcription of its steps over random and extreme blocks), half-pel motion compensation with
// edge extension, vector wrap-around, and skip runs.

#include <gtest/gtest.h>

#include <random>

#include "media/movie/frame_buffer.h"
#include "media/movie/picture_decoder.h"
#include "media/movie/tests/reference_transform.h"
#include "media/movie/vidra_header.h"
#include "media/movie/vlc.h"
#include "tests/support/vidra_writer.h"

namespace {

using testsupport::VidraBitWriter;
namespace code = testsupport::vidracode;

TEST(MovieTransformTest, TheFormatsExampleRow) {
  int32_t k[64] = {};
  k[1] = 4400;
  int16_t out[64];
  vidra::InverseTransform(k, out);
  const int16_t row[8] = {17, 15, 10, 3, -2, -9, -14, -16};
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) EXPECT_EQ(out[r * 8 + c], row[c]) << r << "," << c;
  }
}

TEST(MovieTransformTest, MatchesTheStepsOnRandomSparseAndExtremeBlocks) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 3000; ++trial) {
    int32_t k[64] = {};
    const int kind = trial % 3;
    for (int i = 0; i < 64; ++i) {
      if (kind == 0 && rng() % 6 != 0) continue;  // sparse blocks, as most are
      const int32_t value = kind == 2 ? ((rng() & 1) ? 2047 : -2048) : int32_t(rng() % 4095) - 2047;
      k[i] = vidra::kPrescale[i] * value;
    }
    int16_t want[64];
    moviereference::ReferenceTransform(k, want);
    // With AVX2 (where the processor has it) and without.
    for (bool simd : {true, false}) {
      vidra::SetSimdEnabled(simd);
      int32_t copy[64];
      std::copy(k, k + 64, copy);
      int16_t got[64];
      vidra::InverseTransform(copy, got);
      vidra::SetSimdEnabled(true);
      for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(got[i], want[i]) << "trial " << trial << " at " << i << " simd " << simd;
      }
    }
  }
}

TEST(MovieTransformTest, PrescaleTable) {
  const int32_t first_row[8] = {32, 44, 42, 38, 32, 25, 17, 9};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(vidra::kPrescale[i], first_row[i]);
  EXPECT_EQ(vidra::kPrescale[63], 2);
  EXPECT_EQ(vidra::kZigzag[9], 24);
}

TEST(MovieDequantisationTest, OddRuleClampsFirst) {
  const struct {
    int32_t in, out;
  } cases[] = {{0, -1},        {2, 3},         {-2, -3},       {3, 3},
               {-1, -1},       {2047, 2047},   {2048, 2047},   {5000, 2047},
               {-2048, -2049}, {-2049, -2048}, {-9000, -2048}, {1024, 1025}};
  for (const auto& c : cases) EXPECT_EQ(vidra::ClampOdd(c.in), c.out) << c.in;
}

TEST(MovieDequantisationTest, TheFormatsTwoBlocks) {
  const vidra::VlcTables& tables = vidra::GetVlcTables();
  uint8_t matrix[64];
  std::fill(matrix, matrix + 64, 16);
  {
    // Intra: DC only with predictor 128: value 1024, odd 1025, coefficient 32800, samples 128.
    VidraBitWriter w;
    testsupport::PutEndOfBlock(w);
    const auto bytes = w.Bytes();
    vidra::CBitReader r(bytes.data(), bytes.size());
    int16_t out[64];
    ASSERT_TRUE(vidra::DecodeIntraBlock(r, tables, 8 * 128, 1, matrix, out));
    for (int16_t s : out) EXPECT_EQ(s, 128);
  }
  {
    // Non-intra run 0 level 1, q 8, matrix 16: (2 + 1) * 16 * 8 / 16 = 24, odd 25, 800, samples 3.
    VidraBitWriter w;
    w.Code(
        "0"
        "0");
    testsupport::PutEndOfBlock(w);
    const auto bytes = w.Bytes();
    vidra::CBitReader r(bytes.data(), bytes.size());
    int16_t out[64];
    ASSERT_TRUE(vidra::DecodeNonIntraBlock(r, tables, 8, matrix, out));
    for (int16_t s : out) EXPECT_EQ(s, 3);
  }
  {
    // A run that carries the position to 64 fails the block.
    VidraBitWriter w;
    testsupport::PutCoefficient(w, 40, 1, false, true);
    testsupport::PutCoefficient(w, 30, 1, false, true);
    const auto bytes = w.Bytes();
    vidra::CBitReader r(bytes.data(), bytes.size());
    int16_t out[64];
    EXPECT_FALSE(vidra::DecodeIntraBlock(r, tables, 1024, 1, matrix, out));
  }
}

// A reference frame whose samples differ everywhere: Y = 3x + 7y, Cb = x + 2y, Cr = 50 - x.
void FillRamp(vidra::CFrameBuffer& f, int w, int h) {
  f.Resize(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) f.y_plane[size_t(y) * w + x] = int16_t(3 * x + 7 * y);
  }
  for (int y = 0; y < h / 2; ++y) {
    for (int x = 0; x < w / 2; ++x) {
      f.cb_plane[size_t(y) * (w / 2) + x] = int16_t(x + 2 * y);
      f.cr_plane[size_t(y) * (w / 2) + x] = int16_t(50 - x);
    }
  }
}

int At(const std::vector<int16_t>& plane, int stride, int w, int h, int x, int y) {
  return plane[size_t(std::clamp(y, 0, h - 1)) * stride + std::clamp(x, 0, w - 1)];
}

// Runs a test body with AVX2 (where the processor has it) and with the generic code.
class MovieMotionTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { vidra::SetSimdEnabled(GetParam()); }
  void TearDown() override { vidra::SetSimdEnabled(true); }
};

INSTANTIATE_TEST_SUITE_P(Simd, MovieMotionTest, ::testing::Bool());

TEST_P(MovieMotionTest, HalfPelCasesAndEdgeExtension) {
  vidra::CFrameBuffer ref;
  FillRamp(ref, 48, 48);
  // Vector (3, -1) at macroblock (1, 1): luminance offset (1, -1), both half flags; chrominance
  // h = 1, k = 0: offset (0, 0), horizontal half only.
  std::vector<int16_t> dst(48 * 48, 0);
  vidra::AddPrediction(dst.data(), ref.y_plane.data(), 48, 48, 16, 16, 16, 3 >> 1, -1 >> 1, true,
                       true);
  for (int y = 16; y < 32; ++y) {
    for (int x = 16; x < 32; ++x) {
      const int a = At(ref.y_plane, 48, 48, 48, x + 1, y - 1);
      const int b = At(ref.y_plane, 48, 48, 48, x + 2, y - 1);
      const int c = At(ref.y_plane, 48, 48, 48, x + 1, y);
      const int e = At(ref.y_plane, 48, 48, 48, x + 2, y);
      ASSERT_EQ(dst[size_t(y) * 48 + x], (a + b + c + e + 2) / 4);
    }
  }
  EXPECT_EQ(3 >> 1, 1);
  EXPECT_EQ(-1 >> 1, -1);
  EXPECT_EQ(3 / 2, 1);
  EXPECT_EQ(-1 / 2, 0);

  // Vectors far outside the picture, in every direction and half case, read the edge samples.
  const int vectors[][2] = {{-81, -3}, {200, 1}, {5, -300}, {-2, 999}, {-4096, 4095}, {-40, 6}};
  for (const auto& v : vectors) {
    std::vector<int16_t> out(48 * 48, 5);
    const int ox = v[0] >> 1, oy = v[1] >> 1;
    const bool hx = v[0] & 1, hy = v[1] & 1;
    vidra::AddPrediction(out.data(), ref.y_plane.data(), 48, 48, 0, 32, 16, ox, oy, hx, hy);
    for (int y = 32; y < 48; ++y) {
      for (int x = 0; x < 16; ++x) {
        const int a = At(ref.y_plane, 48, 48, 48, x + ox, y + oy);
        const int b = At(ref.y_plane, 48, 48, 48, x + ox + 1, y + oy);
        const int c = At(ref.y_plane, 48, 48, 48, x + ox, y + oy + 1);
        const int e = At(ref.y_plane, 48, 48, 48, x + ox + 1, y + oy + 1);
        const int p = hx && hy ? (a + b + c + e + 2) / 4
                      : hx     ? (a + b + 1) / 2
                      : hy     ? (a + c + 1) / 2
                               : a;
        ASSERT_EQ(out[size_t(y) * 48 + x], 5 + p) << v[0] << "," << v[1];
      }
    }
  }
}

TEST_P(MovieMotionTest, NegativeSamplesRoundTowardZero) {
  // Averages of -4: (-8 + 1) / 2 = -3 and (-16 + 2) / 4 = -3, where a shift would give -4.
  vidra::CFrameBuffer ref;
  ref.Resize(16, 16);
  std::fill(ref.y_plane.begin(), ref.y_plane.end(), int16_t(-4));
  const bool halves[][2] = {{true, false}, {false, true}, {true, true}};
  for (const auto& h : halves) {
    std::vector<int16_t> out(16 * 16, 0);
    vidra::AddPrediction(out.data(), ref.y_plane.data(), 16, 16, 0, 0, 8, 0, 0, h[0], h[1]);
    EXPECT_EQ(out[0], -3);
    EXPECT_EQ(out[7 * 16 + 7], -3);
  }
}

// The vector motion compensation against the generic code over every half-pel case, both area
// sizes, areas at the corners and edges of the plane and vectors reaching inside, across and far
// outside it, on samples that include the 16-bit extremes (where a sum overflows 16 bits and
// negative averages must round toward zero).
TEST(MovieMotionSimdTest, VectorCodeMatchesTheGenericCode) {
  constexpr int kW = 64, kH = 48;
  std::mt19937 rng(11);
  std::vector<int16_t> random(size_t(kW) * kH), extremes(size_t(kW) * kH), small(size_t(kW) * kH);
  for (size_t i = 0; i < random.size(); ++i) {
    random[i] = int16_t(rng());
    extremes[i] = (rng() & 1) ? int16_t(-32768) : int16_t(32767 - int(rng() % 3));
    small[i] = int16_t(int(rng() % 9) - 6);
  }
  struct Place {
    int x, y;
  };
  const Place places[] = {{0, 0}, {16, 16}, {48, 0}, {0, 32}, {48, 32}, {24, 8}};
  const int offsets[][2] = {{0, 0},  {1, -1},  {-1, 2},   {-7, -5},   {15, 15},
                            {16, 0}, {0, -17}, {-64, 47}, {300, -90}, {-2000, 2000}};
  for (const auto* samples : {&random, &extremes, &small}) {
    for (int size : {16, 8}) {
      for (const Place& place : places) {
        if (place.x + size > kW || place.y + size > kH) continue;
        for (const auto& o : offsets) {
          for (int halves = 0; halves < 4; ++halves) {
            for (bool add : {false, true}) {
              const bool hx = (halves & 1) != 0, hy = (halves & 2) != 0;
              std::vector<int16_t> out[2];
              for (int simd = 0; simd < 2; ++simd) {
                vidra::SetSimdEnabled(simd != 0);
                out[simd] = extremes;  // what the prediction is added to
                (add ? vidra::AddPrediction : vidra::PutPrediction)(
                    out[simd].data(), samples->data(), kW, kH, place.x, place.y, size, o[0], o[1],
                    hx, hy);
              }
              vidra::SetSimdEnabled(true);
              ASSERT_EQ(out[0], out[1])
                  << "size " << size << " at " << place.x << "," << place.y << " offset " << o[0]
                  << "," << o[1] << " halves " << hx << hy << " add " << add;
            }
          }
        }
      }
    }
  }
}

TEST(MovieMacroBlockTest, VectorPredictorWrapsAround) {
  // r_size 1, predictor 30, delta +4: 34 is above 31 and wraps to -30.
  VidraBitWriter w;
  w.Code(code::MacroBlockType(8));
  testsupport::PutMotionDelta(w, 4, 1);
  testsupport::PutMotionDelta(w, 0, 1);
  w.Code(code::SkipRun(0));
  const auto bytes = w.Bytes();
  vidra::CBitReader r(bytes.data(), bytes.size());
  vidra::CMacroBlockDecoder mb;
  uint8_t matrix[64] = {};
  mb.SetMatrices(matrix, matrix);
  mb.Reset();
  mb.motion[0] = 30;
  mb.motion[1] = -7;
  ASSERT_TRUE(mb.DecodeMacroBlock(r, 1));
  EXPECT_EQ(mb.motion[0], -30);
  EXPECT_EQ(mb.motion[1], -7);
  EXPECT_EQ(mb.pattern, 0);
  EXPECT_EQ(r.GetBitPosition(), w.BitCount());
}

class MoviePictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    header_.version = 3;
    header_.width = 80;
    header_.height = 64;
    std::fill(std::begin(header_.intra_matrix), std::end(header_.intra_matrix), 16);
    std::fill(std::begin(header_.non_intra_matrix), std::end(header_.non_intra_matrix), 16);
    decoder_.Reset(header_);
  }

  // An intra picture where every macroblock is flat: luminance 20 + 10 n, chrominance 128.
  std::vector<uint8_t> FlatIntraPicture() {
    VidraBitWriter w;
    w.AlignedU32(0);
    int predictor = 128;
    for (int n = 0; n < 20; ++n) {
      w.Put(0, 1);
      for (int b = 0; b < 6; ++b) {
        const int d = b == 0 ? 20 + 10 * n - predictor : 0;
        if (b == 0) predictor += d;
        int size = 0;
        while ((std::abs(d) >> size) != 0) ++size;
        w.Code(code::DcSize(b < 4, size));
        if (size > 0) w.Put(uint32_t(d > 0 ? d : d + (1 << size) - 1), size);
        testsupport::PutEndOfBlock(w);
      }
    }
    return w.Bytes();
  }

  vidra::CVidraHeader header_;
  vidra::CPictureDecoder decoder_;
};

TEST_F(MoviePictureTest, SkipRunCopiesTheFollowingMacroBlocksAndResetsThePredictors) {
  vidra::CFrameBuffer ref, frame;
  uint32_t time = 0;
  // The intra picture sets the reference; then overwrite its samples with a ramp.
  const auto intra = FlatIntraPicture();
  ASSERT_TRUE(decoder_.DecodeIntraPicture(ref, intra.data(), intra.size(), time));
  EXPECT_TRUE(ref.reference);
  for (int n = 0; n < 20; ++n)
    EXPECT_EQ(ref.y_plane[size_t(n / 5) * 16 * 80 + (n % 5) * 16], 20 + 10 * n);
  FillRamp(ref, 80, 64);

  // Macroblocks 0 to 10 and 14 to 19 move by one pixel right (vector (2, 0)); macroblock 10
  // carries a skip run of 3. After the run the vector predictor is 0 again, so macroblock 14
  // codes the delta 2 once more.
  VidraBitWriter w;
  w.AlignedU32(1234);
  w.Put(0, 1);  // half-pel
  w.Put(0, 3);  // r_size 0
  w.Put(0, 4);
  for (int n = 0; n < 20; ++n) {
    if (n >= 11 && n <= 13) continue;
    w.Code(code::MacroBlockType(8));
    testsupport::PutMotionDelta(w, (n == 0 || n == 14) ? 2 : 0, 0);
    testsupport::PutMotionDelta(w, 0, 0);
    testsupport::PutSkipRun(w, n == 10 ? 3 : 0);
  }
  const auto bytes = w.Bytes();
  ASSERT_TRUE(decoder_.DecodePredictedPicture(frame, bytes.data(), bytes.size(), time));
  EXPECT_EQ(time, 1234u);
  EXPECT_TRUE(frame.reference);
  EXPECT_FALSE(ref.reference);
  for (int n = 0; n < 20; ++n) {
    const bool copied = n >= 11 && n <= 13;
    const int mx = n % 5 * 16, my = n / 5 * 16;
    for (int y = my; y < my + 16; ++y) {
      for (int x = mx; x < mx + 16; ++x) {
        const int want = At(ref.y_plane, 80, 80, 64, x + (copied ? 0 : 1), y);
        ASSERT_EQ(frame.y_plane[size_t(y) * 80 + x], want) << "macroblock " << n;
      }
    }
    for (int y = my / 2; y < my / 2 + 8; ++y) {
      for (int x = mx / 2; x < mx / 2 + 8; ++x) {
        // Chrominance: h = 1, odd: a horizontal half-sample average.
        const int a = At(ref.cb_plane, 40, 40, 32, x, y),
                  b = At(ref.cb_plane, 40, 40, 32, x + 1, y);
        ASSERT_EQ(frame.cb_plane[size_t(y) * 40 + x], copied ? a : (a + b + 1) / 2) << n;
      }
    }
  }
}

TEST_F(MoviePictureTest, PredictedPictureNeedsAReferenceAndFailsOnABadRun) {
  vidra::CFrameBuffer ref, frame;
  uint32_t time = 77;
  const uint8_t some[] = {1, 2, 3, 4, 5};
  EXPECT_FALSE(decoder_.DecodePredictedPicture(frame, some, sizeof(some), time));
  EXPECT_EQ(time, 77u);  // nothing read

  const auto intra = FlatIntraPicture();
  ASSERT_TRUE(decoder_.DecodeIntraPicture(ref, intra.data(), intra.size(), time));
  // Macroblock 0 codes block 0 with a run past the end: the picture fails and the reference stays.
  VidraBitWriter w;
  w.AlignedU32(5);
  w.Put(0, 8);
  w.Code(code::MacroBlockType(2));
  w.Code(code::CodedBlockPattern(32));
  w.Code(code::SkipRun(0));
  testsupport::PutCoefficient(w, 63, 2, true, true);
  testsupport::PutCoefficient(w, 1, 2, false, true);
  const auto bytes = w.Bytes();
  EXPECT_FALSE(decoder_.DecodePredictedPicture(frame, bytes.data(), bytes.size(), time));
  EXPECT_EQ(decoder_.GetReference(), &ref);
  EXPECT_TRUE(ref.reference);
  EXPECT_FALSE(frame.reference);
  // A predicted picture never decodes into its own reference.
  EXPECT_FALSE(decoder_.DecodePredictedPicture(ref, bytes.data(), bytes.size(), time));
  decoder_.ForgetReference();
  EXPECT_FALSE(ref.reference);
  EXPECT_EQ(decoder_.GetReference(), nullptr);
}

}  // namespace
