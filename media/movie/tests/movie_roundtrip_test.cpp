// Encoder-made movies (synthetic sequences, intra and predicted pictures, skip runs with escapes,
// r_size 0 to 3, half- and full-pel vectors, intra macroblocks in predicted pictures, escape
// levels) decode close to their sources, picture after picture, and to the same samples with and
// without the vector code.

#include <gtest/gtest.h>

#include <cctype>

#include "media/movie/frame_buffer.h"
#include "media/movie/picture_decoder.h"
#include "media/movie/vidra_decoder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vidra_writer.h"

namespace {

using testsupport::TestScene;

// One movie to encode and decode: the scene and its movement (dx, dy) in pixels a picture, the
// encoder settings, and a check on the encoder's statistics. The label also becomes the test's
// name.
struct Scenario {
  const char* label;
  TestScene scene;
  int width, height, dx, dy;
  testsupport::VidraMovieOptions options;
  // What the encoder must have used, so that the case covers what it is named for.
  std::function<void(const testsupport::VidraEncoderStats&)> check;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the label in its messages
// instead of the struct's raw bytes.
void PrintTo(const Scenario& s, std::ostream* os) {
  *os << s.label;
}

// Intra and predicted pictures share one q. Centres are in vector units: half-pels normally, whole
// pixels with full_pel.
testsupport::VidraMovieOptions Options(int r_size, int q, std::vector<std::pair<int, int>> centres,
                                       bool full_pel = false) {
  testsupport::VidraMovieOptions o;
  o.gop = 15;
  o.intra_q = q;
  o.predicted.q = q;
  o.predicted.r_size = r_size;
  o.predicted.centres = std::move(centres);
  o.predicted.full_pel = full_pel;
  return o;
}

// Labels must still differ once everything but letters and digits is dropped, since GoogleTest
// refuses duplicate names within a suite.
std::vector<Scenario> Scenarios() {
  std::vector<Scenario> out;
  out.push_back({"shapes, r_size 0", TestScene::kMovingShapes, 64, 48, 3, 1, Options(0, 3, {}),
                 [](const auto& s) {
                   EXPECT_GT(s.predicted_macroblocks, 0);
                   EXPECT_GT(s.half_pel_vectors, 0);
                   // With r_size 0 a vector component stays within -16 to 15, so 16 is the largest
                   // possible magnitude.
                   EXPECT_LE(s.max_vector, 16);
                 }});
  // A pan of 5 pixels is 10 half-pels, which is why a vector above 8 must turn up.
  out.push_back({"panning noise, r_size 1", TestScene::kPanningNoise, 48, 40, 5, -3,
                 Options(1, 2, {}), [](const auto& s) { EXPECT_GT(s.max_vector, 8); }});
  out.push_back({"panning noise, r_size 2, full-pel", TestScene::kPanningNoise, 64, 32, -11, 2,
                 Options(2, 2, {{-11, 2}}, true), [](const auto& s) {
                   // Full-pel vectors count whole pixels, so the 11 pixel pan gives 11 here and
                   // not 22.
                   EXPECT_GE(s.max_vector, 11);
                   EXPECT_EQ(s.half_pel_vectors, 0);
                 }});
  // 40 pixels a picture are 80 half-pels, hence the search centre {80, 0}; the check leaves a
  // slack of 2.
  out.push_back({"panning noise, r_size 3", TestScene::kPanningNoise, 96, 48, 40, 0,
                 Options(3, 2, {{80, 0}}), [](const auto& s) { EXPECT_GE(s.max_vector, 78); }});
  {
    // A still background with a slow disc: the top row of 40 macroblocks never changes, so skip
    // runs pass 35 and need the escape.
    Scenario s{"still background, skip escapes",
               TestScene::kMovingShapes,
               640,
               64,
               1,
               0,
               Options(1, 3, {}),
               [](const auto& st) {
                 EXPECT_GT(st.skipped_macroblocks, 0);
                 EXPECT_GT(st.skip_escapes, 0);
               }};
    s.options.predicted.search_range = 2;
    out.push_back(s);
  }
  {
    Scenario s{"fresh noise, escape levels",
               TestScene::kNoise,
               32,
               32,
               0,
               0,
               Options(1, 2, {}),
               [](const auto& st) {
                 EXPECT_GT(st.escapes, 100);
                 EXPECT_GT(st.long_escapes, 0);
               }};
    // The quantiser step grows with the matrix entry, so a low flat weight keeps the levels of
    // noise large, which is what calls for escapes.
    s.options.intra_matrix = testsupport::FlatMatrix(8);
    s.options.predicted.escape_every = 5;
    out.push_back(s);
  }
  {
    // 48 x 48 is 9 macroblocks a picture, 540 over the 60 pictures, of which more than 200 must be
    // intra.
    Scenario s{"intra macroblocks in predicted pictures",
               TestScene::kMovingShapes,
               48,
               48,
               2,
               2,
               Options(1, 3, {}),
               [](const auto& st) { EXPECT_GT(st.intra_macroblocks, 200); }};
    s.options.predicted.intra_every = 3;
    out.push_back(s);
  }
  {
    // Sides that are not whole macroblocks.
    Scenario s{"40 x 24",         TestScene::kMovingShapes, 40, 24, 1, 1,
               Options(1, 3, {}), [](const auto&) {}};
    out.push_back(s);
  }
  return out;
}

class MovieRoundTripTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(MovieRoundTripTest, DecodesCloseToTheSource) {
  testsupport::TempDir dir;
  {
    const Scenario& sc = GetParam();
    // Rounds up to whole macroblocks: 40 x 24 becomes 48 x 32. The source pictures have the
    // aligned size, while the encoder and the quality measure are given the real one.
    const int aligned_w = (sc.width + 15) / 16 * 16, aligned_h = (sc.height + 15) / 16 * 16;
    std::vector<testsupport::YuvPicture> pictures;
    for (int i = 0; i < 60; ++i) {
      pictures.push_back(
          testsupport::MakeTestPicture(sc.scene, aligned_w, aligned_h, i, sc.dx, sc.dy, 11));
    }
    testsupport::VidraEncoderStats stats;
    const testsupport::VidraFile file =
        testsupport::EncodeMovie(pictures, sc.width, sc.height, sc.options, &stats);
    // The checks use EXPECT, so a scenario that misses its target is reported and the decoding
    // below still runs.
    sc.check(stats);
    const std::vector<uint8_t> bytes = file.Build();
    dir.WriteFile("m.vdr", std::string(bytes.begin(), bytes.end()));

    vidra::CVidraDecoder decoder;
    ASSERT_TRUE(decoder.Open(dir.engine() + "\\m.vdr"));
    vidra::CFrameBuffer frames[2];
    double worst = 1e9;
    for (int i = 0; i < 60; ++i) {
      uint32_t time = 0;
      // A decoded picture becomes the reference for the next one, and a predicted picture cannot
      // decode into its own reference, so two frames take turns.
      vidra::CFrameBuffer& frame = frames[i & 1];
      ASSERT_TRUE(decoder.ReadPicture(frame, time)) << i;
      EXPECT_EQ(time, uint32_t(i) * 33);
      // Keeps the lowest value of all pictures, so error building up along a chain of predictions
      // cannot hide behind an average.
      worst = std::min(worst, testsupport::Psnr(pictures[size_t(i)], frame, sc.width, sc.height));
    }
    EXPECT_GE(worst, 38.0);
    EXPECT_FALSE(decoder.HasMoreData());
  }
}

// The vector code (motion compensation, transform) and the generic code decode every picture of
// every sequence to the same samples, read back plane by plane.
TEST_P(MovieRoundTripTest, VectorAndGenericCodeDecodeTheSameSamples) {
  testsupport::TempDir dir;
  const Scenario& sc = GetParam();
  const int aligned_w = (sc.width + 15) / 16 * 16, aligned_h = (sc.height + 15) / 16 * 16;
  std::vector<testsupport::YuvPicture> pictures;
  for (int i = 0; i < 30; ++i) {
    pictures.push_back(
        testsupport::MakeTestPicture(sc.scene, aligned_w, aligned_h, i, sc.dx, sc.dy, 11));
  }
  const std::vector<uint8_t> bytes =
      testsupport::EncodeMovie(pictures, sc.width, sc.height, sc.options).Build();
  dir.WriteFile("m.vdr", std::string(bytes.begin(), bytes.end()));

  // Index 0 holds the generic code's result and index 1 the vector code's, each with three planes
  // a picture.
  std::vector<std::vector<int16_t>> planes[2];
  for (int simd = 0; simd < 2; ++simd) {
    // The switch is global, not part of the decoder, so it is set before each pass, which then
    // decodes the file from the start with a new decoder.
    vidra::SetSimdEnabled(simd != 0);
    vidra::CVidraDecoder decoder;
    ASSERT_TRUE(decoder.Open(dir.engine() + "\\m.vdr"));
    vidra::CFrameBuffer frames[2];
    for (int i = 0; i < 30; ++i) {
      uint32_t time = 0;
      vidra::CFrameBuffer& frame = frames[i & 1];
      ASSERT_TRUE(decoder.ReadPicture(frame, time)) << i;
      // The planes are copied because the same frame is overwritten two pictures later.
      planes[simd].push_back(frame.y_plane);
      planes[simd].push_back(frame.cb_plane);
      planes[simd].push_back(frame.cr_plane);
    }
  }
  vidra::SetSimdEnabled(true);
  // Equal sizes keep the index below valid for both passes.
  ASSERT_EQ(planes[0].size(), planes[1].size());
  for (size_t i = 0; i < planes[0].size(); ++i) {
    // Entry 7, for example, is picture 2, plane 1 (Cb). Stopping at the first mismatch points to
    // where it began, as later predicted pictures would inherit it.
    ASSERT_EQ(planes[0][i], planes[1][i]) << "picture " << i / 3 << " plane " << i % 3;
  }
}

INSTANTIATE_TEST_SUITE_P(Sequences, MovieRoundTripTest, ::testing::ValuesIn(Scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                           std::string name;
                           for (const char* p = info.param.label; *p; ++p) {
                             // GoogleTest names cannot hold spaces or punctuation, so "40 x 24"
                             // becomes "40x24". The cast matters because isalnum is undefined for
                             // negative char values.
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

}  // namespace
