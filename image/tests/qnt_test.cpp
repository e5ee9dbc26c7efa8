// QNT pictures: files laid down from the format's tables decode to exact pixels, damaged or
// lying files are refused, and the CG encoder's files read back byte for byte.
#include "image/qnt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "image/canvas_maker.h"
#include "image/encode_cg.h"
#include "image/tests/prefilled_canvas_maker.h"
#include "image/tests/surface_ptr.h"
#include "tests/support/le_bytes.h"
#include "tests/support/qnt_writer.h"

namespace {

using imagetest::SurfacePtr;
using testsupport::QntFields;
using testsupport::QntSamples;

using QntMemoryPtr = common::Ref<IMemory>;

// Deterministic samples that exercise every byte value and the 9-bit prediction sum.
uint8_t QntTestSample(uint32_t i, uint32_t salt) {
  uint32_t v = (i + 1) * 2654435761u ^ salt * 40503u;
  v ^= v >> 13;
  return uint8_t(v * 97u >> 7);
}

QntSamples QntTestPicture(int32_t width, int32_t height, bool colour, bool alpha) {
  QntSamples p;
  p.width = width;
  p.height = height;
  const size_t n = size_t((width + 1) & ~1) * size_t((height + 1) & ~1);
  // The padding holds samples too, which the reader must drop.
  if (colour) {
    for (size_t i = 0; i < n * 3; ++i) p.bgr.push_back(QntTestSample(uint32_t(i), 1));
  }
  if (alpha) {
    for (size_t i = 0; i < n; ++i) p.alpha.push_back(QntTestSample(uint32_t(i), 2));
  }
  return p;
}

class QntTest : public ::testing::Test {
 protected:
  void TearDown() override { maker_->Release(); }

  SurfacePtr Decode(const std::vector<uint8_t>& file, int32_t* ox = nullptr,
                    int32_t* oy = nullptr) {
    return SurfacePtr::Adopt(
        imagereader::CDecodeQNT::Decode(maker_, file.data(), int32_t(file.size()), ox, oy));
  }

  // The R, G, B, A bytes of pixel (x, y).
  static std::vector<uint8_t> PixelAt(ISurface* s, int32_t x, int32_t y) {
    const uint8_t* p = s->GetPixelAddress(x, y);
    return {p[0], p[1], p[2], p[3]};
  }

  ICanvasMaker* maker_ = new canvasmaker::CCanvasMaker;
};

TEST_F(QntTest, DecodesPicturesOfEveryVersionAndPlaneMix) {
  const struct {
    int32_t version, headerSize, width, height;
    bool colour, alpha;
    int32_t originX, originY;
  } cases[] = {
      {0, 48, 3, 3, true, true, 12, -7},   {0, 48, 2, 3, false, true, 0, 0},
      {0, 48, 5, 1, true, false, 1, 2},    {1, 68, 1, 1, true, false, -3, 4},
      {1, 44, 4, 2, true, true, 640, 480}, {1, 80, 7, 5, false, true, 5, 5},
      {2, 68, 5, 4, true, true, 0, 0},     {2, 68, 9, 7, true, false, 0, 0},
      {2, 68, 1, 6, false, true, -1, -1},  {2, 100, 16, 16, true, true, 2, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "v" << c.version << " " << c.width << "x" << c.height
                                      << " colour " << c.colour << " alpha " << c.alpha);
    const QntSamples picture = QntTestPicture(c.width, c.height, c.colour, c.alpha);
    QntFields fields;
    fields.version = c.version;
    fields.headerSize = c.headerSize;
    fields.fourthByte = c.version == 0 ? 0x21 : 0;
    fields.originX = c.originX;
    fields.originY = c.originY;
    // An alpha-only file's depth field is not looked at.
    if (!c.colour) fields.bitsPerPixel = 8;
    int32_t ox = 99, oy = 99;
    SurfacePtr s = Decode(testsupport::QntFileOf(fields, picture), &ox, &oy);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetWidth(), c.width);
    EXPECT_EQ(s->GetHeight(), c.height);
    EXPECT_EQ(s->HasPixel(), c.colour);
    EXPECT_EQ(s->HasAlpha(), c.alpha);
    EXPECT_EQ(ox, c.originX);
    EXPECT_EQ(oy, c.originY);
    const int32_t w2 = (c.width + 1) & ~1;
    for (int32_t y = 0; y < c.height; ++y) {
      for (int32_t x = 0; x < c.width; ++x) {
        const size_t i = size_t(y) * w2 + x;
        std::vector<uint8_t> want = {0, 0, 0, 255};
        if (c.colour) want = {picture.bgr[i * 3 + 2], picture.bgr[i * 3 + 1], picture.bgr[i * 3]};
        want.resize(4, 255);
        if (c.alpha) want[3] = picture.alpha[i];
        ASSERT_EQ(PixelAt(s.get(), x, y), want) << x << "," << y;
      }
    }
  }
}

TEST_F(QntTest, LiteralPlanesPinTheFilterAndTheBlockOrder) {
  // Colour, 2 x 2: blue residuals in block order (0,0), (0,1), (1,0), (1,1); green all 0;
  // red stores 255 at (0, 0) and predicts it everywhere else.
  const std::vector<uint8_t> colour = {10, 3, 5, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0};
  // Alpha, 2 x 2 row by row: 200 itself; 200 - 250; 200 - 240; (240 + 250) >> 1 = 245 over the
  // 9-bit sum, minus 7.
  const std::vector<uint8_t> alpha = {200, uint8_t(200 - 250), uint8_t(200 - 240), 245 - 7};
  QntFields fields;
  fields.width = 2;
  fields.height = 2;
  SurfacePtr s = Decode(testsupport::QntFile(fields, testsupport::DeflateBest(colour),
                                             testsupport::DeflateBest(alpha)));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(PixelAt(s.get(), 0, 0), (std::vector<uint8_t>{255, 0, 10, 200}));
  EXPECT_EQ(PixelAt(s.get(), 0, 1), (std::vector<uint8_t>{255, 0, 7, 240}));
  EXPECT_EQ(PixelAt(s.get(), 1, 0), (std::vector<uint8_t>{255, 0, 5, 250}));
  // Blue: (7 + 5) >> 1 = 6, residual 0.
  EXPECT_EQ(PixelAt(s.get(), 1, 1), (std::vector<uint8_t>{255, 0, 6, 7}));
}

TEST_F(QntTest, FileWithoutPlanesDependsOnItsDepthField) {
  QntFields fields;
  fields.width = 3;
  fields.height = 2;
  SurfacePtr s = Decode(testsupport::QntFile(fields, {}, {}));
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->HasPixel());
  EXPECT_FALSE(s->HasAlpha());
  for (int32_t y = 0; y < 2; ++y) {
    for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(PixelAt(s.get(), x, y), std::vector<uint8_t>(4, 0));
  }
  fields.bitsPerPixel = 32;
  EXPECT_EQ(Decode(testsupport::QntFile(fields, {}, {})), nullptr);
}

TEST_F(QntTest, RefusesDamagedAndLyingFiles) {
  const QntSamples picture = QntTestPicture(5, 3, true, true);
  const std::vector<uint8_t> colour = testsupport::QntColourResiduals(picture);
  const std::vector<uint8_t> alpha = testsupport::QntAlphaResiduals(picture);
  const std::vector<uint8_t> packedColour = testsupport::DeflateBest(colour);
  const std::vector<uint8_t> packedAlpha = testsupport::DeflateBest(alpha);
  QntFields good;
  good.width = 5;
  good.height = 3;
  ASSERT_NE(Decode(testsupport::QntFile(good, packedColour, packedAlpha)), nullptr);

  struct Case {
    const char* what;
    QntFields fields;
    std::vector<uint8_t> colour, alpha;
  };
  auto with = [&](const char* what, auto change) {
    Case c{what, good, packedColour, packedAlpha};
    change(c);
    return c;
  };
  // A stream of one plane that inflates to more than the plane.
  std::vector<uint8_t> longAlpha = alpha;
  longAlpha.push_back(0);
  const Case cases[] = {
      with("version 3", [](Case& c) { c.fields.version = 3; }),
      with("version -1", [](Case& c) { c.fields.version = -1; }),
      with("colour depth 32", [](Case& c) { c.fields.bitsPerPixel = 32; }),
      with("colour size past the end", [](Case& c) { c.fields.colourSize = 1 << 20; }),
      with("alpha size past the end",
           [&](Case& c) { c.fields.alphaSize = int32_t(packedAlpha.size()) + 1; }),
      with("sizes overflowing 32 bits",
           [](Case& c) {
             c.fields.colourSize = 0x7FFFFFF0;
             c.fields.alphaSize = 0x7FFFFFF0;
           }),
      with("header size past the end", [](Case& c) { c.fields.headerSize = 0x7FFFFFFF; }),
      with("header size inside the fields",
           [](Case& c) {
             c.fields.headerSize = 40;
             c.fields.colourSize = int32_t(c.colour.size()) + 28;
           }),
      with("header size negative", [](Case& c) { c.fields.headerSize = -68; }),
      with("width 0", [](Case& c) { c.fields.width = 0; }),
      with("height negative", [](Case& c) { c.fields.height = -3; }),
      with("width above 16384", [](Case& c) { c.fields.width = 16385; }),
      with("height above 16384", [](Case& c) { c.fields.height = 16385; }),
      with("huge both sides",
           [](Case& c) {
             c.fields.width = 0x40000000;
             c.fields.height = 0x40000000;
           }),
      with("alpha stream long", [&](Case& c) { c.alpha = testsupport::DeflateBest(longAlpha); }),
      with("colour stream not zlib", [](Case& c) { c.colour.assign(c.colour.size(), 0x5A); }),
      with("alpha stream cut",
           [](Case& c) {
             c.alpha.resize(c.alpha.size() / 2);
             c.fields.alphaSize = int32_t(c.alpha.size());
           }),
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(testsupport::QntFile(c.fields, c.colour, c.alpha)), nullptr) << c.what;
  }

  // Every cut of a good file, from nothing to one byte short, is refused.
  const std::vector<uint8_t> file = testsupport::QntFile(good, packedColour, packedAlpha);
  for (size_t cut = 0; cut < file.size(); ++cut) {
    std::vector<uint8_t> part(file.begin(), file.begin() + cut);
    EXPECT_EQ(imagereader::CDecodeQNT::Decode(maker_, part.data(), int32_t(part.size()), nullptr,
                                              nullptr),
              nullptr)
        << cut;
  }
  std::vector<uint8_t> wrongMagic = file;
  wrongMagic[2] = 'X';
  EXPECT_EQ(Decode(wrongMagic), nullptr);
  // Only the three letters are compared: the fourth byte is free.
  std::vector<uint8_t> otherFourth = file;
  otherFourth[3] = 'Z';
  EXPECT_NE(Decode(otherFourth), nullptr);
  EXPECT_EQ(imagereader::CDecodeQNT::Decode(maker_, nullptr, 0, nullptr, nullptr), nullptr);
}

// A zlib stream of one stored block, laid down by hand: the header 0x78 0x01, the block header
// (final, stored), its length and the length's complement, the bytes, then the Adler-32 of the
// bytes, high byte first.
std::vector<uint8_t> StoredZlib(const std::vector<uint8_t>& data) {
  const uint16_t n = uint16_t(data.size());
  std::vector<uint8_t> out = {
      0x78, 0x01, 0x01, uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(uint16_t(~n) >> 8)};
  out.insert(out.end(), data.begin(), data.end());
  uint32_t a = 1, b = 0;
  for (uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  const uint32_t adler = b << 16 | a;
  for (int shift : {24, 16, 8, 0}) out.push_back(uint8_t(adler >> shift));
  return out;
}

// A plane whose stream ends cleanly before the plane is full decodes as if the rest of its
// residuals were 0, also when the decode before it left other bytes in the reused buffer; a
// stream with more bytes than the plane, or a damaged one, is still refused.
TEST_F(QntTest, AStreamShortOfItsPlaneLeavesTheRestOfThePlaneZero) {
  using Pixels = std::vector<std::vector<uint8_t>>;
  const struct {
    const char* what;
    int32_t width, height;
    bool colour;
    std::vector<uint8_t> stream;
    Pixels want;  // R, G, B, A of each pixel, row by row; empty: refused
  } cases[] = {
      // Alpha, 4 x 2, three residuals: 200, 200 - 10, 190 - 20, then each pixel its prediction.
      {"alpha plane of 8 bytes from 3",
       4,
       2,
       false,
       StoredZlib({200, 10, 20}),
       {{0, 0, 0, 200},
        {0, 0, 0, 190},
        {0, 0, 0, 170},
        {0, 0, 0, 170},
        {0, 0, 0, 200},
        {0, 0, 0, 195},
        {0, 0, 0, 182},
        {0, 0, 0, 176}}},
      // Colour, 2 x 2: the blue block, then green's first sample; green is 60 everywhere, red 0.
      {"colour plane of 12 bytes from 5",
       2,
       2,
       true,
       StoredZlib({10, 3, 5, 0, 60}),
       {{0, 60, 10, 255}, {0, 60, 5, 255}, {0, 60, 7, 255}, {0, 60, 6, 255}}},
      {"alpha plane of 8 bytes from 9", 4, 2, false, StoredZlib(std::vector<uint8_t>(9, 1)), {}},
      {"short alpha stream with a wrong checksum",
       4,
       2,
       false,
       [] {
         std::vector<uint8_t> bytes = StoredZlib({200, 10, 20});
         bytes.back() ^= 1;
         return bytes;
       }(),
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A full picture of the same size first, so that the plane buffer holds other bytes.
    QntFields fields;
    fields.width = c.width;
    fields.height = c.height;
    ASSERT_NE(Decode(testsupport::QntFileOf(
                  fields, QntTestPicture(c.width, c.height, c.colour, !c.colour))),
              nullptr);
    SurfacePtr s = Decode(c.colour ? testsupport::QntFile(fields, c.stream, {})
                                   : testsupport::QntFile(fields, {}, c.stream));
    if (c.want.empty()) {
      EXPECT_EQ(s, nullptr);
      continue;
    }
    ASSERT_NE(s, nullptr);
    Pixels got;
    for (int32_t y = 0; y < c.height; ++y) {
      for (int32_t x = 0; x < c.width; ++x) got.push_back(PixelAt(s.get(), x, y));
    }
    EXPECT_EQ(got, c.want);
  }
}

// The decoder may be handed a surface whose pixels are not cleared: every pixel byte must be its
// own on every path (both planes through the wide loops and around them, one plane, none,
// streams that end short), so a file decodes to the same bytes whatever its surface held.
TEST(QntSurfaceFill, EveryPixelByteIsWrittenWhateverTheSurfaceHeld) {
  struct Case {
    std::string what;
    std::vector<uint8_t> file;
  };
  std::vector<Case> cases;
  for (int32_t width : {1, 2, 3, 7, 8, 9, 17}) {
    for (int32_t height : {1, 2, 3, 5, 6, 7, 9, 13}) {
      for (int mix = 0; mix < 4; ++mix) {
        const bool colour = mix & 1, alpha = mix & 2;
        QntFields fields;
        if (!colour) fields.bitsPerPixel = alpha ? 8 : 24;
        fields.width = width;
        fields.height = height;
        cases.push_back({std::to_string(width) + "x" + std::to_string(height) + " colour " +
                             std::to_string(colour) + " alpha " + std::to_string(alpha),
                         colour || alpha ? testsupport::QntFileOf(
                                               fields, QntTestPicture(width, height, colour, alpha))
                                         : testsupport::QntFile(fields, {}, {})});
      }
    }
  }
  for (int32_t width : {9, 16}) {
    QntFields fields;
    fields.width = width;
    fields.height = 10;
    cases.push_back({"both planes short at " + std::to_string(width),
                     testsupport::QntFile(fields, StoredZlib({10, 3, 5, 0, 60, 7, 1}),
                                          StoredZlib({200, 10, 20}))});
    cases.push_back({"colour short at " + std::to_string(width),
                     testsupport::QntFile(fields, StoredZlib({90, 1, 2}), {})});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    imagetest::PrefilledCanvasMaker clear(0x00), dirty(0xCD);
    auto decode = [&c](ICanvasMaker* maker) {
      return SurfacePtr::Adopt(imagereader::CDecodeQNT::Decode(
          maker, c.file.data(), int32_t(c.file.size()), nullptr, nullptr));
    };
    SurfacePtr fromClear = decode(&clear);
    SurfacePtr fromDirty = decode(&dirty);
    ASSERT_NE(fromClear, nullptr);
    ASSERT_NE(fromDirty, nullptr);
    EXPECT_EQ(imagetest::SurfaceBytes(fromDirty.get()), imagetest::SurfaceBytes(fromClear.get()));
  }
}

// ---- The CG encoder ----

// A surface of another depth, to show that the encoder refuses it.
class QntTwentyFourBitSurface : public ISurface {
 public:
  int32_t AddRef() override { return 1; }
  int32_t Release() override { return 1; }
  uint8_t* GetPixelAddress(int32_t x, int32_t y) override { return bytes_ + x * 3 + y * 8; }
  uint8_t* GetAlphaAddress(int32_t, int32_t) override { return nullptr; }
  int32_t GetWidth() override { return 2; }
  int32_t GetHeight() override { return 2; }
  int32_t GetBitsPerPixel() override { return 24; }
  int32_t GetPitch() override { return 8; }
  int32_t GetAlphaPitch() override { return 0; }
  bool HasPixel() override { return true; }
  bool HasAlpha() override { return false; }

 private:
  uint8_t bytes_[16] = {};
};

int32_t QntHeaderField(const uint8_t* file, size_t offset) {
  const uint8_t* p = file + offset;
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                 uint32_t(p[3]) << 24);
}

TEST_F(QntTest, EncoderFilesReadBackExactlyWithTheHeaderOfTheFormat) {
  IEncodeCG* encoder = encodecg::CreateEncoder();
  ASSERT_NE(encoder, nullptr);
  ISurface* (*const makers[])(ICanvasMaker*, int32_t, int32_t) = {
      [](ICanvasMaker* m, int32_t w, int32_t h) { return m->CreateSurface(w, h, 32); },
      [](ICanvasMaker* m, int32_t w, int32_t h) { return m->CreatePixelSurface(w, h, 32); },
      [](ICanvasMaker* m, int32_t w, int32_t h) { return m->CreateAlphaSurface(w, h); },
  };
  // From 8 pixels wide the colour decoder takes four rows at a time: the narrowest such
  // pictures, odd widths and heights around one group of rows are among the sizes.
  const struct {
    int32_t width, height;
  } sizes[] = {{1, 1},   {2, 2}, {3, 3}, {5, 2}, {2, 7},   {17, 9},
               {64, 33}, {7, 6}, {8, 6}, {9, 7}, {11, 10}, {13, 12}};
  for (auto make : makers) {
    for (const auto& size : sizes) {
      auto source = SurfacePtr::Adopt(make(maker_, size.width, size.height));
      ASSERT_NE(source, nullptr);
      const bool hasPixel = source->HasPixel();
      const bool hasAlpha = source->HasAlpha();
      SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height << " colour "
                                        << hasPixel << " alpha " << hasAlpha);
      uint32_t i = 0;
      for (int32_t y = 0; y < size.height; ++y) {
        uint8_t* row = source->GetPixelAddress(0, y);
        for (int32_t b = 0; b < size.width * 4; ++b) row[b] = QntTestSample(i++, 3);
      }
      auto file = QntMemoryPtr::Adopt(encoder->Encode(source.get(), 0));
      ASSERT_NE(file, nullptr);
      // Header: "QNT", 0, version 2, size 68, origin (0, 0), sides, 24 bits, 1, C, A, 24 zeros.
      ASSERT_GE(file->GetSize(), 68u);
      const uint8_t* bytes = file->GetData();
      EXPECT_EQ(std::memcmp(bytes, "QNT\0", 4), 0);
      const int32_t want[] = {2, 68, 0, 0, size.width, size.height, 24, 1};
      for (int k = 0; k < 8; ++k) EXPECT_EQ(QntHeaderField(bytes, 4 + 4 * k), want[k]) << k;
      const int32_t c = QntHeaderField(bytes, 36);
      const int32_t a = QntHeaderField(bytes, 40);
      EXPECT_EQ(c > 0, hasPixel);
      EXPECT_EQ(a > 0, hasAlpha);
      EXPECT_EQ(file->GetSize(), uint32_t(68 + c + a));
      EXPECT_EQ(std::vector<uint8_t>(bytes + 44, bytes + 68), std::vector<uint8_t>(24, 0));

      int32_t ox = 5, oy = 5;
      auto back = SurfacePtr::Adopt(
          imagereader::CDecodeQNT::Decode(maker_, bytes, int32_t(file->GetSize()), &ox, &oy));
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(ox, 0);
      EXPECT_EQ(oy, 0);
      EXPECT_EQ(back->HasPixel(), hasPixel);
      EXPECT_EQ(back->HasAlpha(), hasAlpha);
      for (int32_t y = 0; y < size.height; ++y) {
        const uint8_t* in = source->GetPixelAddress(0, y);
        const uint8_t* out = back->GetPixelAddress(0, y);
        for (int32_t b = 0; b < size.width * 4; ++b) {
          uint8_t expected;
          if (b % 4 == 3) {
            expected = hasAlpha ? in[b] : 255;
          } else {
            expected = hasPixel ? in[b] : 0;
          }
          ASSERT_EQ(out[b], expected) << "byte " << b << " row " << y;
        }
      }
    }
  }
  encoder->Release();
}

TEST_F(QntTest, EncoderRefusesOtherDepthsAndWritesBareHeaderForNoPlanes) {
  IEncodeCG* encoder = encodecg::CreateEncoder();
  ASSERT_NE(encoder, nullptr);
  QntTwentyFourBitSurface other;
  EXPECT_EQ(encoder->Encode(&other, 0), nullptr);
  EXPECT_EQ(encoder->Encode(nullptr, 0), nullptr);

  // Neither flag set: the picture is a header only, both packed sizes 0.
  std::vector<uint8_t> rgba = {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> file;
  ASSERT_TRUE(encodecg::WriteQNT(rgba.data(), 16, 2, 1, false, false, &file));
  testsupport::LeBytes want;
  want.bytes = {'Q', 'N', 'T', 0};
  want.I32(2).I32(68).I32(0).I32(0).I32(2).I32(1).I32(24).I32(1).I32(0).I32(0);
  want.bytes.resize(68, 0);
  EXPECT_EQ(file, want.bytes);
  encoder->Release();
}

}  // namespace
