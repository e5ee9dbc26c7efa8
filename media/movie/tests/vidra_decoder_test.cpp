// Movie files: a 16x16 intra picture laid down bit by bit from the format's tables decodes to the
// samples worked out from its rules; headers, indexes and chunks that lie about their sizes are
// refused; seeks jump to indexed pictures and skip predicted ones; broken pictures are delivered.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "foundation/engine_text.h"
#include "media/movie/frame_buffer.h"
#include "media/movie/picture_decoder.h"
#include "media/movie/tests/reference_transform.h"
#include "media/movie/vidra_decoder.h"
#include "tests/support/le_bytes.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vidra_writer.h"

namespace {

using testsupport::LeBytes;
using testsupport::VidraBitWriter;

std::string Write(const testsupport::TempDir& dir, const std::string& name,
                  const std::vector<uint8_t>& bytes) {
  dir.WriteFile(name, std::string(bytes.begin(), bytes.end()));
  return dir.engine() + "\\" + name;
}

// The fields of a container, to be spoiled one at a time.
struct Container {
  std::string magic = "VDRA";
  std::optional<uint32_t> header_size;  // default: 144 + 8 N
  uint32_t version = 3;
  uint16_t width = 16, height = 16;
  std::vector<std::pair<uint32_t, uint32_t>> index;
  std::optional<uint32_t> count;                                       // default: the index's size
  std::optional<std::pair<uint32_t, std::vector<uint8_t>>> thumbnail;  // declared size, bytes
  std::string sound_tag = "SOND";
  std::vector<uint8_t> sound;
  std::optional<uint32_t> sound_size;
  std::vector<uint8_t> tail;

  std::vector<uint8_t> Bytes() const {
    LeBytes block;
    block.U32(version).U16(width).U16(height);
    for (int i = 0; i < 64; ++i) block.bytes.push_back(16);
    for (int i = 0; i < 64; ++i) block.bytes.push_back(16);
    block.U32(1000).U32(count.value_or(uint32_t(index.size())));
    for (auto [t, o] : index) block.U32(t).U32(o);
    LeBytes out;
    out.Chars(magic).U32(header_size.value_or(uint32_t(block.bytes.size()))).Raw(block.bytes);
    if (thumbnail) out.Tag("TMNL").U32(thumbnail->first).Raw(thumbnail->second);
    out.Chars(sound_tag).U32(sound_size.value_or(uint32_t(sound.size()))).Raw(sound).Raw(tail);
    return out.bytes;
  }
};

TEST(MovieFileTest, AHandLaidIntraPictureDecodesToTheWorkedOutSamples) {
  // Macroblock 0: quantiser 2; Y0: DC +10, then run 0 level 3; Y1: DC +0, run 2 level -1, then
  // the escape for run 0 level 200; Y2: DC -2; Y3: DC 0; Cb: DC 0; Cr: DC -5.
  VidraBitWriter bits;
  bits.AlignedU32(40);
  bits.Code(
      "1"
      "00010");
  bits.Code(
      "110"
      "1010"
      "11000"
      "0"
      "00");
  bits.Code(
      "100"
      "1011"
      "1"
      "110110"
      "000000"
      "00000000"
      "11001000"
      "00");
  bits.Code(
      "01"
      "01"
      "00");
  bits.Code(
      "100"
      "00");
  bits.Code(
      "00"
      "00");
  bits.Code(
      "110"
      "010"
      "00");
  const std::vector<uint8_t> payload = bits.Bytes();

  // Intra matrix 16 except natural positions 4 (40) and 9 (24): the matrix is read in natural
  // order, not in scan order.
  std::vector<uint8_t> intra(64, 16);
  intra[4] = 40;
  intra[9] = 24;
  LeBytes block;
  block.U32(3).U16(16).U16(16).Raw(intra).Raw(std::vector<uint8_t>(64, 16)).U32(40).U32(1);
  const uint32_t picture_offset = 8 + 152 + 8;
  block.U32(0).U32(picture_offset);
  LeBytes file;
  file.Tag("VDRA").U32(uint32_t(block.bytes.size())).Raw(block.bytes);
  file.Tag("SOND").U32(0);
  ASSERT_EQ(file.bytes.size(), picture_offset);
  file.Tag("IPIC").U32(uint32_t(payload.size())).Raw(payload);

  testsupport::TempDir dir;
  vidra::CVidraDecoder decoder;
  ASSERT_TRUE(decoder.Open(Write(dir, "hand.vdr", file.bytes)));
  EXPECT_EQ(decoder.GetWidth(), 16u);
  EXPECT_EQ(decoder.GetLength(), 40u);
  EXPECT_FALSE(decoder.HasSound());
  EXPECT_EQ(decoder.GetHeader().FindSeekOffset(0), picture_offset);
  vidra::CFrameBuffer frame;
  uint32_t time = 0;
  ASSERT_TRUE(decoder.ReadPicture(frame, time));
  EXPECT_EQ(time, 40u);
  EXPECT_TRUE(frame.reference);
  ASSERT_EQ(frame.width, 16);

  // Dequantisation by the format's rules: DC 8 * predictor with the odd rule, prescaled by 32;
  // AC matrix * level * q * 2 / 16, odd rule, prescaled by P[n].
  int32_t y0[64] = {}, y1[64] = {};
  y0[0] = 32 * 1105;                                    // predictor 138: 1104, odd 1105
  y0[1] = 44 * vidra::ClampOdd(16 * 3 * 2 * 2 / 16);    // 12 -> 13
  y1[0] = 32 * 1105;                                    // predictor stays 138
  y1[16] = 42 * vidra::ClampOdd(16 * -1 * 2 * 2 / 16);  // scan 3 -> natural 16: -4 -> -5
  y1[9] = 62 * vidra::ClampOdd(24 * 200 * 2 * 2 / 16);  // scan 4 -> natural 9: 1200 -> 1201
  int16_t want0[64], want1[64];
  moviereference::ReferenceTransform(y0, want0);
  moviereference::ReferenceTransform(y1, want1);
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) {
      EXPECT_EQ(frame.y_plane[r * 16 + c], want0[r * 8 + c]) << "Y0 " << r << "," << c;
      EXPECT_EQ(frame.y_plane[r * 16 + 8 + c], want1[r * 8 + c]) << "Y1 " << r << "," << c;
      EXPECT_EQ(frame.y_plane[(r + 8) * 16 + c], 136);  // 34848 / 256
      EXPECT_EQ(frame.y_plane[(r + 8) * 16 + 8 + c], 136);
      EXPECT_EQ(frame.cb_plane[r * 8 + c], 128);  // 32800 / 256
      EXPECT_EQ(frame.cr_plane[r * 8 + c], 123);  // predictor 123: 985 * 32 / 256
    }
  }
  // The flat DC alone gives 138 (35360 / 256); the coefficients make the block vary.
  EXPECT_NE(want0[0], want0[7]);
  EXPECT_NE(want1[0], want1[9]);
  // Nothing follows the picture.
  EXPECT_FALSE(decoder.HasMoreData());
  EXPECT_FALSE(decoder.ReadPicture(frame, time));
}

TEST(MovieFileTest, VersionTwoIsRefusedWithTheMessage) {
  testsupport::TempDir dir;
  testsupport::ScopedEnv output("PLAYHOST_DEBUG_OUTPUT", dir.HostPath("debug.txt"));
  Container c;
  c.version = 2;
  vidra::CVidraDecoder decoder;
  EXPECT_FALSE(decoder.Open(Write(dir, "v2.vdr", c.Bytes())));
  EXPECT_FALSE(decoder.IsOpen());
  EXPECT_EQ(dir.ReadFile("debug.txt"),
            "VDRA バージョン3 以外のファイルはサポートしていません【version=2】\n");
}

TEST(MovieFileTest, SpoiledContainersAreRefused) {
  testsupport::TempDir dir;
  const uint32_t minimal_size = uint32_t(Container().Bytes().size());
  struct Case {
    const char* label;
    std::function<void(Container&)> spoil;
    bool opens;
  };
  const Case cases[] = {
      {"as made", [](Container&) {}, true},
      {"wrong magic", [](Container& c) { c.magic = "VDRB"; }, false},
      {"header block shorter than the fixed fields", [](Container& c) { c.header_size = 140; },
       false},
      {"header block past the end", [](Container& c) { c.header_size = 100000; }, false},
      {"index count past the block", [](Container& c) { c.count = 1; }, false},
      {"huge index count", [](Container& c) { c.count = 0x20000000; }, false},
      {"width 15", [](Container& c) { c.width = 15; }, false},
      {"height 4097", [](Container& c) { c.height = 4097; }, false},
      {"4096 x 16", [](Container& c) { c.width = 4096; }, true},
      {"index offset leaving no chunk header",
       [=](Container& c) {
         c.index = {{0, minimal_size + 8 - 7}};
       },
       false},
      {"index offset at the last chunk header",
       [=](Container& c) {
         c.index = {{0, minimal_size + 8 - 8}};
       },
       true},
      {"thumbnail past the end",
       [](Container& c) {
         c.thumbnail = {{100, {1, 2, 3}}};
       },
       false},
      {"thumbnail skipped",
       [](Container& c) {
         c.thumbnail = {{3, {1, 2, 3}}};
       },
       true},
      {"no sound chunk", [](Container& c) { c.sound_tag = "SONX"; }, false},
      {"sound past the end",
       [](Container& c) {
         c.sound = {1, 2};
         c.sound_size = 3;
       },
       false},
      {"sound",
       [](Container& c) {
         c.sound = {1, 2, 3};
       },
       true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    Container c;
    k.spoil(c);
    vidra::CVidraDecoder decoder;
    EXPECT_EQ(decoder.Open(Write(dir, "c.vdr", c.Bytes())), k.opens);
    EXPECT_EQ(decoder.IsOpen(), k.opens);
    if (!k.opens) {
      EXPECT_EQ(decoder.GetWidth(), 0u);
    }
  }
  // Too short for a magic, and no file at all.
  vidra::CVidraDecoder decoder;
  EXPECT_FALSE(decoder.Open(Write(dir, "short.vdr", {'V', 'D', 'R'})));
  EXPECT_FALSE(decoder.Open(dir.engine() + "\\missing.vdr"));
}

TEST(MovieFileTest, ThumbnailAndSoundChunks) {
  testsupport::TempDir dir;
  Container c;
  c.thumbnail = {{2, {7, 7}}};
  c.sound = testsupport::MakeWavFile(8000, 1, 10);
  vidra::CVidraDecoder decoder;
  ASSERT_TRUE(decoder.Open(Write(dir, "t.vdr", c.Bytes())));
  EXPECT_TRUE(decoder.HasSound());
  EXPECT_EQ(decoder.GetSound(), c.sound);
  // A silent movie without a thumbnail: the four bytes read for the thumbnail are the sound's tag.
  Container silent;
  ASSERT_TRUE(decoder.Open(Write(dir, "s.vdr", silent.Bytes())));
  EXPECT_FALSE(decoder.HasSound());
  EXPECT_TRUE(decoder.GetSound().empty());
}

TEST(MovieFileTest, FindSeekOffset) {
  vidra::CVidraHeader header;
  EXPECT_EQ(header.FindSeekOffset(3000), 0u);
  header.frame_index = {{0, 100}, {5000, 200}, {10000, 300}};
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0, 100}, {1, 200}, {3000, 200}, {5000, 200}, {5001, 300}, {10000, 300}, {20000, 300}};
  for (auto [time, offset] : cases) EXPECT_EQ(header.FindSeekOffset(time), offset) << time;
}

TEST(MovieFileTest, DuplicateIndexTimesKeepTheFirstEntry) {
  testsupport::TempDir dir;
  Container c;
  c.tail = std::vector<uint8_t>(64, 0);
  c.index = {{0, 200}, {0, 150}, {10, 180}};
  vidra::CVidraDecoder decoder;
  ASSERT_TRUE(decoder.Open(Write(dir, "d.vdr", c.Bytes())));
  EXPECT_EQ(decoder.GetHeader().FindSeekOffset(0), 200u);
  EXPECT_EQ(decoder.GetHeader().FindSeekOffset(5), 180u);
}

class MovieStreamTest : public ::testing::Test {
 protected:
  // I P P I P P at 0, 100, ..., 500 ms, the intra pictures indexed.
  void SetUp() override {
    std::vector<testsupport::YuvPicture> pictures;
    for (int i = 0; i < 6; ++i) {
      pictures.push_back(
          testsupport::MakeTestPicture(testsupport::TestScene::kMovingShapes, 32, 32, i, 2, 1, 1));
    }
    testsupport::VidraMovieOptions options;
    options.gop = 3;
    options.frame_ms = 100;
    file_ = testsupport::EncodeMovie(pictures, 32, 32, options);
    path_ = Write(dir_, "m.vdr", file_.Build());
    ASSERT_TRUE(decoder_.Open(path_));
  }

  uint32_t Next() {
    uint32_t time = 0xFFFFFFFF;
    EXPECT_TRUE(decoder_.ReadPicture(frames_[next_], time));
    next_ ^= 1;
    return time;
  }

  testsupport::TempDir dir_;
  testsupport::VidraFile file_;
  std::string path_;
  vidra::CVidraDecoder decoder_;
  vidra::CFrameBuffer frames_[2];
  int next_ = 0;
};

TEST_F(MovieStreamTest, SeeksJumpToIndexedPicturesAndSkipPredictedOnes) {
  EXPECT_EQ(Next(), 0u);
  EXPECT_EQ(Next(), 100u);
  // A jump to the second intra picture.
  decoder_.SetPendingSeek(decoder_.GetHeader().FindSeekOffset(250));
  EXPECT_EQ(Next(), 300u);
  EXPECT_EQ(Next(), 400u);
  // A jump onto a predicted picture skips to the next intra one.
  decoder_.SetPendingSeek(file_.ChunkOffset(1));
  EXPECT_EQ(Next(), 300u);
  // Backwards to the start.
  decoder_.SetPendingSeek(decoder_.GetHeader().FindSeekOffset(0));
  EXPECT_EQ(Next(), 0u);
  // A jump past the end leaves the position, and predicted pictures are skipped all the same.
  EXPECT_EQ(Next(), 100u);
  decoder_.SetPendingSeek(0xFFFFFF00u);
  EXPECT_EQ(Next(), 300u);
  EXPECT_EQ(Next(), 400u);
  EXPECT_EQ(Next(), 500u);
  EXPECT_FALSE(decoder_.HasMoreData());
  uint32_t time;
  EXPECT_FALSE(decoder_.ReadPicture(frames_[0], time));
}

TEST_F(MovieStreamTest, PicturesTheirChunksCannotHoldArePassedOverBeforeTheFrameIsSized) {
  // A 32 x 32 intra picture has four macroblocks: its time and at least 13 bytes more.
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::vector<uint8_t>>> spoil;  // chunk index, payload
    std::vector<uint32_t> times;                              // what is delivered, in order
  };
  const std::vector<uint8_t> time_only = LeBytes().U32(0).bytes;
  const std::vector<uint8_t> one_short(16, 0);
  const Case cases[] = {
      {"an intra picture of its time alone", {{0, time_only}}, {300, 400, 500}},
      {"an intra picture one byte short", {{0, one_short}}, {300, 400, 500}},
      {"an empty predicted picture", {{1, {}}}, {0, 300, 400, 500}},
      {"every intra picture empty", {{0, {}}, {3, {}}}, {}},
  };
  for (const Case& c : cases) {
    testsupport::VidraFile spoiled = file_;
    for (const auto& [index, payload] : c.spoil) spoiled.chunks[size_t(index)].payload = payload;
    vidra::CVidraDecoder decoder;
    ASSERT_TRUE(decoder.Open(Write(dir_, "short.vdr", spoiled.Build()))) << c.name;
    vidra::CFrameBuffer frames[2];
    std::vector<uint32_t> times;
    uint32_t time = 0;
    for (int i = 0; decoder.ReadPicture(frames[i & 1], time); ++i) times.push_back(time);
    EXPECT_EQ(times, c.times) << c.name;
    if (c.times.empty()) {
      EXPECT_EQ(frames[0].y_plane.size(), 0u) << c.name << ": no frame was sized";
    }
  }

  // A stream that opens on a predicted picture has nothing to predict from: passed over.
  testsupport::VidraFile opens_predicted = file_;
  opens_predicted.chunks[0].tag = "PPIC";
  vidra::CVidraDecoder decoder;
  ASSERT_TRUE(decoder.Open(Write(dir_, "predicted.vdr", opens_predicted.Build())));
  vidra::CFrameBuffer frame;
  uint32_t time = 0;
  ASSERT_TRUE(decoder.ReadPicture(frame, time));
  EXPECT_EQ(time, 300u);
}

TEST_F(MovieStreamTest, BrokenChunksEndTheStreamAndBrokenPicturesAreDelivered) {
  testsupport::VidraFile spoiled = file_;
  // Picture 1 fails part-way (a run past the end of its first block); picture 2 is an unknown
  // chunk.
  VidraBitWriter w;
  w.AlignedU32(100);
  w.Put(0, 8);
  w.Code(testsupport::vidracode::MacroBlockType(2));
  w.Code(testsupport::vidracode::CodedBlockPattern(63));
  w.Code(testsupport::vidracode::SkipRun(0));
  testsupport::PutCoefficient(w, 63, 5, true, true);
  testsupport::PutCoefficient(w, 63, 5, false, true);
  spoiled.chunks[1].payload = w.Bytes();
  spoiled.chunks[2].tag = "XPIC";
  vidra::CVidraDecoder decoder;
  ASSERT_TRUE(decoder.Open(Write(dir_, "spoiled.vdr", spoiled.Build())));
  uint32_t time = 0;
  EXPECT_TRUE(decoder.ReadPicture(frames_[0], time));
  EXPECT_TRUE(decoder.ReadPicture(frames_[1], time));
  EXPECT_EQ(time, 100u);
  EXPECT_FALSE(frames_[1].reference);  // the failed picture did not become the reference
  EXPECT_TRUE(frames_[0].reference);
  EXPECT_FALSE(decoder.ReadPicture(frames_[1], time));

  // A payload that claims more bytes than the file holds.
  std::vector<uint8_t> bytes = file_.Build();
  bytes.resize(bytes.size() - 1);
  ASSERT_TRUE(decoder.Open(Write(dir_, "cut.vdr", bytes)));
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(decoder.ReadPicture(frames_[i & 1], time));
  EXPECT_FALSE(decoder.ReadPicture(frames_[1], time));
}

}  // namespace
