// The image reader: format detection case by case, and BMP, TGA and PNG pictures laid down from
// the formats' tables (PNGs written by libpng) decoding to exact pixels; short, lying and
// oversized files are refused.
#include "image/image_reader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/canvas_maker.h"
#include "image/tests/prefilled_canvas_maker.h"
#include "image/tests/surface_ptr.h"
#include "tests/support/le_bytes.h"
#include "tests/support/picture_bytes.h"
#include "tests/support/png_writer.h"
#include "tests/support/qnt_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Pixels = std::vector<std::vector<uint8_t>>;  // R, G, B, A per pixel, row by row
using testsupport::BmpDesc;
using testsupport::PngDesc;
using testsupport::TgaDesc;

using CGPtr = common::Ref<ICGSurface>;

Pixels PixelsOf(ISurface* s) {
  Pixels out;
  for (int32_t y = 0; y < s->GetHeight(); ++y) {
    for (int32_t x = 0; x < s->GetWidth(); ++x) {
      const uint8_t* p = s->GetPixelAddress(x, y);
      out.push_back({p[0], p[1], p[2], p[3]});
    }
  }
  return out;
}

Bytes Text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// A reader on a fresh global canvas maker, as at start-up.
class ImageReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(canvasmaker::CreateCanvasMaker());
    ASSERT_TRUE(imagereader::CreateImageReader());
    reader_ = common::AdoptRef(imagereader::GetImageReader());
    ASSERT_NE(reader_, nullptr);
  }
  void TearDown() override {
    reader_.reset();
    imagereader::DestroyImageReader();
    canvasmaker::DestroyCanvasMaker();
  }
  CGPtr Decode(const Bytes& file) {
    return CGPtr::Adopt(reader_->Decode(file.data(), int32_t(file.size())));
  }
  int32_t Format(const Bytes& file) {
    return reader_->GetFormat(file.data(), int32_t(file.size()));
  }

  common::Ref<IImageReader> reader_;
};

TEST_F(ImageReaderTest, DetectsEachFormatByItsMarks) {
  Bytes jfif = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1};
  Bytes exif = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x10, 'E', 'x', 'i', 'f', 0, 0};
  Bytes shortJfif(jfif.begin(), jfif.begin() + 10);  // must be above 10 bytes
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes pngPlusOne = png;
  pngPlusOne.push_back(0);
  TgaDesc tga;
  tga.width = tga.height = 1;
  tga.data = {1, 2, 3};
  Bytes tgaFile = testsupport::TgaFile(tga);
  Bytes targa = Text("xxxxTRUEVISION-TARGA");
  targa.push_back(0);
  targa.push_back(0);
  Bytes footerNotLast = tgaFile;
  footerNotLast.push_back(0);
  tga.footer = false;
  const struct {
    const char* what;
    Bytes data;
    int32_t format;
  } cases[] = {
      {"two bytes QN", Text("QN"), -1},
      {"QNT", Text("QNT"), 2},
      {"PM", Text("PMx"), 0},
      {"BM, whatever follows", Text("BMQNT"), 1},
      {"VJP", Text("VJP"), 4},
      {"JFIF JPEG", jfif, 3},
      {"JFIF JPEG of 10 bytes", shortJfif, -1},
      {"Exif JPEG", exif, -1},
      {"PNG signature alone", png, -1},
      {"PNG", pngPlusOne, 5},
      {"TGA with footer", tgaFile, 6},
      {"TRUEVISION-TARGA text", targa, 6},
      {"TGA without footer", testsupport::TgaFile(tga), -1},
      {"footer not at the end", footerNotLast, -1},
      {"nothing known", Text("hello"), -1},
  };
  for (const auto& c : cases) EXPECT_EQ(Format(c.data), c.format) << c.what;
  EXPECT_EQ(reader_->GetFormat(nullptr, 10), -1);
  const Bytes qnt = Text("QNT");
  EXPECT_EQ(reader_->GetFormat(qnt.data(), 2), -1);
  // Recognised but not decoded here, or not decodable at all.
  for (const Bytes& data : {Text("QNT"), jfif, Text("VJP1"), Text("PM12"), Text("hello")}) {
    EXPECT_EQ(Decode(data), nullptr);
  }
  EXPECT_EQ(reader_->Decode(nullptr, 4), nullptr);
}

TEST_F(ImageReaderTest, DecodedQNTKeepsItsOriginAndCountsItself) {
  testsupport::QntSamples picture;
  picture.width = 1;
  picture.height = 1;
  picture.bgr = {10, 20, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  testsupport::QntFields fields;
  fields.originX = -5;
  fields.originY = 9;
  CGPtr cg = Decode(testsupport::QntFileOf(fields, picture));
  ASSERT_NE(cg, nullptr);
  EXPECT_EQ(cg->GetOriginX(), -5);
  EXPECT_EQ(cg->GetOriginY(), 9);
  EXPECT_EQ(cg->GetExtraInfo(7), 0u);
  EXPECT_EQ(PixelsOf(cg.get()), (Pixels{{30, 20, 10, 255}}));
  EXPECT_EQ(cg->GetPitch(), 16);
  EXPECT_EQ(cg->GetAlphaPitch(), 0);
  EXPECT_EQ(cg->GetAlphaAddress(0, 0), nullptr);
  EXPECT_TRUE(cg->HasPixel());
  EXPECT_FALSE(cg->HasAlpha());
  EXPECT_EQ(cg->AddRef(), 2);
  EXPECT_EQ(cg->Release(), 1);
}

TEST_F(ImageReaderTest, BMPOfEachDepthDecodesBottomUpRows) {
  // 3 x 2 pixels; source rows are padded to 4 bytes and stored bottom row first.
  BmpDesc b24;
  b24.width = 3;
  b24.height = 2;
  b24.depth = 24;
  b24.pixels = {
      1,  2,  3,  4,  5,  6,  7,  8,  9,  0xEE, 0xEE, 0xEE,  // bottom row, 3 padding bytes
      11, 12, 13, 14, 15, 16, 17, 18, 19, 0xEE, 0xEE, 0xEE};
  BmpDesc b32 = b24;
  b32.depth = 32;
  b32.pixels = {1, 2, 3, 99, 4, 5, 6, 98, 7, 8, 9, 97, 11, 12, 13, 0, 14, 15, 16, 0, 17, 18, 19, 0};
  BmpDesc b8 = b24;
  b8.depth = 8;
  b8.coloursUsed = 2;
  b8.tableEntries = 2;
  b8.pixels = {200, 0, 7, 0xEE, 1, 2, 255, 0xEE};
  BmpDesc b8FullTable = b8;
  b8FullTable.coloursUsed = 0;
  b8FullTable.tableEntries = 256;
  const Pixels colour = {{13, 12, 11, 255}, {16, 15, 14, 255}, {19, 18, 17, 255},
                         {3, 2, 1, 255},    {6, 5, 4, 255},    {9, 8, 7, 255}};
  const Pixels mask = {{255, 255, 255, 1},   {255, 255, 255, 2}, {255, 255, 255, 255},
                       {255, 255, 255, 200}, {255, 255, 255, 0}, {255, 255, 255, 7}};
  const struct {
    const char* what;
    BmpDesc desc;
    Pixels pixels;
    bool hasPixel, hasAlpha;
  } cases[] = {
      {"24-bit", b24, colour, true, false},
      // The fourth byte never becomes alpha.
      {"32-bit", b32, colour, true, true},
      {"8-bit, two colours", b8, mask, false, true},
      {"8-bit, colours used 0", b8FullTable, mask, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CGPtr cg = Decode(testsupport::BmpFile(c.desc));
    ASSERT_NE(cg, nullptr);
    EXPECT_EQ(PixelsOf(cg.get()), c.pixels);
    EXPECT_EQ(cg->HasPixel(), c.hasPixel);
    EXPECT_EQ(cg->HasAlpha(), c.hasAlpha);
    EXPECT_EQ(cg->GetOriginX(), 0);
    EXPECT_EQ(cg->GetOriginY(), 0);
  }
  // A larger information header moves the data offset, but the pixels are read from byte 54.
  BmpDesc larger = b24;
  larger.width = 1;
  larger.height = 1;
  larger.extraInfoBytes = 4;
  larger.pixels = {0, 0, 0, 0};
  CGPtr fromFiftyFour = Decode(testsupport::BmpFile(larger));
  ASSERT_NE(fromFiftyFour, nullptr);
  EXPECT_EQ(PixelsOf(fromFiftyFour.get()), (Pixels{{0xA5, 0xA5, 0xA5, 255}}));
}

TEST_F(ImageReaderTest, BMPThatIsShortOrLiesIsRefused) {
  BmpDesc good;
  good.width = 3;
  good.height = 2;
  good.pixels.assign(24, 0);
  ASSERT_NE(Decode(testsupport::BmpFile(good)), nullptr);
  Bytes shortRow = testsupport::BmpFile(good);
  shortRow.resize(shortRow.size() - 4);  // the last row loses a pixel byte past its padding
  Bytes noPadding = testsupport::BmpFile(good);
  noPadding.resize(noPadding.size() - 3);  // only the last row's padding is missing: whole
  EXPECT_NE(Decode(noPadding), nullptr);
  auto with = [&](auto change) {
    BmpDesc d = good;
    change(d);
    return testsupport::BmpFile(d);
  };
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"last row short", shortRow},
      {"top-down (height -2)", with([](BmpDesc& d) { d.height = -2; })},
      {"width 0", with([](BmpDesc& d) { d.width = 0; })},
      {"16 bits", with([](BmpDesc& d) { d.depth = 16; })},
      {"more rows than data", with([](BmpDesc& d) { d.height = 3; })},
      {"colour table past the data", with([](BmpDesc& d) {
         d.depth = 8;
         d.coloursUsed = 0x40000000;
       })},
      {"width over 16384", with([](BmpDesc& d) { d.width = 16385; })},
      {"over 2^28 pixels", with([](BmpDesc& d) {
         d.width = 16384;
         d.height = 16385;
       })},
      {"53 bytes", Bytes(noPadding.begin(), noPadding.begin() + 53)},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.file), nullptr) << c.what;
}

TEST_F(ImageReaderTest, TGAOfBothTypesDecodesBottomUpWithAlpha) {
  // 3 x 2 at 32 bits: bottom row first, whatever the descriptor's origin bit says.
  TgaDesc raw;
  raw.type = 2;
  raw.width = 3;
  raw.height = 2;
  raw.depth = 32;
  raw.descriptor = 0x28;  // top-left origin and 8 alpha bits: not read
  raw.idLength = 5;       // not read either: data is taken from byte 18
  for (uint8_t i = 1; i <= 24; ++i) raw.data.push_back(i);
  // Bytes 18..22 are the ID field's 0x77s; the reader takes them for pixel data.
  CGPtr rawCG = Decode(testsupport::TgaFile(raw));
  ASSERT_NE(rawCG, nullptr);
  EXPECT_TRUE(rawCG->HasAlpha());
  const Pixels rawPixels = PixelsOf(rawCG.get());
  // Last surface row = first stored row: 0x77 x 4, then 0x77, 1, 2, 3 ...
  EXPECT_EQ(rawPixels[3], (std::vector<uint8_t>{0x77, 0x77, 0x77, 0x77}));
  EXPECT_EQ(rawPixels[4], (std::vector<uint8_t>{2, 1, 0x77, 3}));

  // Type 10 at 24 bits, 4 x 2: a run and a raw packet in the bottom row, one run in the top.
  TgaDesc rle;
  rle.type = 10;
  rle.width = 4;
  rle.height = 2;
  rle.data = {0x81, 10, 20, 30,           // run of 2
              0x01, 1,  2,  3,  4, 5, 6,  // 2 raw pixels
              0x83, 7,  8,  9};           // run of 4: the top row
  CGPtr rleCG = Decode(testsupport::TgaFile(rle));
  ASSERT_NE(rleCG, nullptr);
  EXPECT_FALSE(rleCG->HasAlpha());
  EXPECT_EQ(PixelsOf(rleCG.get()), (Pixels{{9, 8, 7, 255},
                                           {9, 8, 7, 255},
                                           {9, 8, 7, 255},
                                           {9, 8, 7, 255},
                                           {30, 20, 10, 255},
                                           {30, 20, 10, 255},
                                           {3, 2, 1, 255},
                                           {6, 5, 4, 255}}));
}

TEST_F(ImageReaderTest, TGAThatIsShortOrRunsPastARowIsRefused) {
  // Without the footer, so that the data ends where the pixels end (the decoder is called
  // directly; the reader would not recognise these files).
  TgaDesc rle;
  rle.type = 10;
  rle.width = 4;
  rle.height = 2;
  rle.footer = false;
  auto with = [&](auto change) {
    TgaDesc d = rle;
    change(d);
    return testsupport::TgaFile(d);
  };
  auto decode = [](const Bytes& file) {
    return imagetest::SurfacePtr::Adopt(imagereader::CDecodeTGA::Decode(
        imagereader::LCanvasMaker::Get(), file.data(), int32_t(file.size())));
  };
  ASSERT_NE(decode(with([](TgaDesc& d) { d.data = {0x83, 1, 2, 3, 0x83, 1, 2, 3}; })), nullptr);
  TgaDesc raw;
  raw.width = 2;
  raw.height = 2;
  raw.footer = false;
  raw.data.assign(12, 1);
  ASSERT_NE(decode(testsupport::TgaFile(raw)), nullptr);
  raw.data.resize(11);
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      // Run of 6 from the bottom row into the top one.
      {"run across rows", with([](TgaDesc& d) { d.data = {0x85, 1, 2, 3, 0x81, 1, 2, 3}; })},
      {"raw packet across rows", with([](TgaDesc& d) {
         d.data = {0x04, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 0x82, 1, 1, 1};
       })},
      {"packets end early", with([](TgaDesc& d) { d.data = {0x83, 1, 2, 3, 0x81, 1, 2, 3}; })},
      {"run pixel cut off", with([](TgaDesc& d) { d.data = {0x83, 1, 2, 3, 0x83, 1, 2}; })},
      {"raw data short", testsupport::TgaFile(raw)},
      {"type 1", with([](TgaDesc& d) { d.type = 1; })},
      {"type 3", with([](TgaDesc& d) { d.type = 3; })},
      {"16 bits", with([](TgaDesc& d) { d.depth = 16; })},
      {"height 0", with([](TgaDesc& d) { d.height = 0; })},
      {"sides of 65535", with([](TgaDesc& d) {
         d.width = 65535;
         d.height = 65535;
         d.data = {0xFF, 1, 2, 3};
       })},
      {"17 bytes", Bytes(17, 0)},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.file), nullptr) << c.what;
}

// Sample rows of a w x h picture with `channels` samples of `depth` bits per pixel.
Bytes PngSamples(int32_t w, int32_t h, int channels, int depth) {
  Bytes out;
  const int bytes = depth / 8;
  for (int32_t i = 0; i < w * h * channels * bytes; ++i) out.push_back(uint8_t(i * 37 + 11));
  return out;
}

TEST_F(ImageReaderTest, PNGOfEachAcceptedKindDecodesExactly) {
  const int32_t w = 5;
  const int32_t h = 3;
  struct Case {
    const char* what;
    int colourType, depth;
    bool interlaced;
    int channels;
    bool hasPixel, hasAlpha;
  };
  const Case cases[] = {
      {"grey 8", 0, 8, false, 1, false, true},
      {"grey 16", 0, 16, false, 1, false, true},
      {"palette 8", 3, 8, false, 1, false, true},
      {"RGB 8", 2, 8, false, 3, true, false},
      {"RGB 16", 2, 16, false, 3, true, false},
      {"RGBA 8", 6, 8, false, 4, true, true},
      {"RGBA 8 interlaced", 6, 8, true, 4, true, true},
      {"grey 16 interlaced", 0, 16, true, 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PngDesc d;
    d.width = w;
    d.height = h;
    d.colourType = c.colourType;
    d.depth = c.depth;
    d.interlaced = c.interlaced;
    d.rows = PngSamples(w, h, c.channels, c.depth);
    const Bytes file = testsupport::PngFile(d);
    ASSERT_FALSE(file.empty());
    CGPtr cg = Decode(file);
    ASSERT_NE(cg, nullptr);
    EXPECT_EQ(cg->HasPixel(), c.hasPixel);
    EXPECT_EQ(cg->HasAlpha(), c.hasAlpha);
    EXPECT_EQ(cg->GetOriginX(), 0);
    // Expected from the samples: the high byte of each sample; masks are white.
    Pixels expected;
    const int bytes = c.depth / 8;
    for (int32_t i = 0; i < w * h; ++i) {
      auto sample = [&](int channel) { return d.rows[size_t((i * c.channels + channel) * bytes)]; };
      if (c.channels == 1) {
        expected.push_back({255, 255, 255, sample(0)});
      } else {
        expected.push_back(
            {sample(0), sample(1), sample(2), c.channels == 4 ? sample(3) : uint8_t(255)});
      }
    }
    EXPECT_EQ(PixelsOf(cg.get()), expected);
  }
}

// The decoder asks for a surface it fills itself: every pixel byte of every accepted kind, rows
// read straight into the surface or through the mask's buffer, interlaced or not, is its own.
TEST(PNGSurfaceFill, EveryPixelByteIsWrittenWhateverTheSurfaceHeld) {
  const struct {
    const char* what;
    int colourType, depth, channels;
  } kinds[] = {{"grey 8", 0, 8, 1}, {"grey 16", 0, 16, 1}, {"palette 8", 3, 8, 1},
               {"RGB 8", 2, 8, 3},  {"RGB 16", 2, 16, 3},  {"RGBA 8", 6, 8, 4}};
  const struct { int32_t width, height; } sizes[] = {{1, 1}, {5, 3}, {4, 4}, {9, 7}, {17, 2}};
  for (const auto& kind : kinds) {
    for (const auto& size : sizes) {
      for (bool interlaced : {false, true}) {
        SCOPED_TRACE(::testing::Message() << kind.what << " " << size.width << "x" << size.height
                                          << (interlaced ? " interlaced" : ""));
        PngDesc d;
        d.width = size.width;
        d.height = size.height;
        d.colourType = kind.colourType;
        d.depth = kind.depth;
        d.interlaced = interlaced;
        d.rows = PngSamples(size.width, size.height, kind.channels, kind.depth);
        const Bytes file = testsupport::PngFile(d);
        ASSERT_FALSE(file.empty());
        imagetest::PrefilledCanvasMaker clear(0x00), dirty(0xCD);
        auto decode = [&file](ICanvasMaker* maker) {
          return common::Ref<ISurface>::Adopt(
              imagereader::CDecodePNG::Decode(maker, file.data(), int32_t(file.size())));
        };
        auto fromClear = decode(&clear);
        auto fromDirty = decode(&dirty);
        ASSERT_NE(fromClear, nullptr);
        ASSERT_NE(fromDirty, nullptr);
        EXPECT_EQ(dirty.made, 1);
        EXPECT_EQ(imagetest::SurfaceBytes(fromDirty.get()),
                  imagetest::SurfaceBytes(fromClear.get()));
      }
    }
  }
}

TEST_F(ImageReaderTest, PNGOfOtherKindsOrDamagedIsRefused) {
  auto file = [](int colourType, int depth, int channels, int32_t w = 4, int32_t h = 2) {
    PngDesc d;
    d.width = w;
    d.height = h;
    d.colourType = colourType;
    d.depth = depth;
    d.paletteSize = depth < 8 ? (1 << depth) : 256;
    d.rows.assign(size_t(w * h * channels * 2), 1);
    return testsupport::PngFile(d);
  };
  const Bytes good = file(2, 8, 3);
  ASSERT_NE(Decode(good), nullptr);
  Bytes truncated(good.begin(), good.end() - 20);
  Bytes badCrc = good;
  badCrc[good.size() / 2] ^= 0x40;
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"grey with alpha", file(4, 8, 2)},
      {"RGBA 16", file(6, 16, 4)},
      {"grey 4", file(0, 4, 1)},
      {"palette 4", file(3, 4, 1)},
      {"truncated", truncated},
      {"damaged byte", badCrc},
      {"signature alone", Bytes(good.begin(), good.begin() + 9)},
      {"width over 16384", file(0, 8, 1, 16385, 1)},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.file.empty()) << c.what;
    EXPECT_EQ(Decode(c.file), nullptr) << c.what;
  }
}

// A PNG laid down chunk by chunk: IHDR (big-endian sides, depth, colour type, no interlace), one
// IDAT holding a level-9 zlib stream of `rows` (filter bytes included), IEND.
Bytes HandLaidPng(uint32_t width, uint32_t height, uint8_t colourType, const Bytes& rows) {
  Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  const auto chunk = [&](const char* type, const Bytes& body) {
    const uint32_t n = uint32_t(body.size());
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(uint8_t(n >> shift));
    const size_t typeAt = file.size();
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), body.begin(), body.end());
    const uint32_t crc = uint32_t(crc32(0, file.data() + typeAt, uInt(4 + body.size())));
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(uint8_t(crc >> shift));
  };
  Bytes ihdr;
  for (uint32_t v : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) ihdr.push_back(uint8_t(v >> shift));
  }
  ihdr.insert(ihdr.end(), {8, colourType, 0, 0, 0});
  chunk("IHDR", ihdr);
  Bytes packed(compressBound(uLong(rows.size())));
  uLongf packedSize = uLongf(packed.size());
  EXPECT_EQ(compress2(packed.data(), &packedSize, rows.data(), uLong(rows.size()), 9), Z_OK);
  packed.resize(packedSize);
  chunk("IDAT", packed);
  chunk("IEND", {});
  return file;
}

// A canvas maker that counts the surfaces it is asked for.
class CountingCanvasMaker : public canvasmaker::CCanvasMaker {
 public:
  ISurface* CreateSurface(int32_t w, int32_t h, int32_t bits) override {
    ++asked;
    return CCanvasMaker::CreateSurface(w, h, bits);
  }
  ISurface* CreatePixelSurface(int32_t w, int32_t h, int32_t bits) override {
    ++asked;
    return CCanvasMaker::CreatePixelSurface(w, h, bits);
  }
  ISurface* CreateAlphaSurface(int32_t w, int32_t h) override {
    ++asked;
    return CCanvasMaker::CreateAlphaSurface(w, h);
  }
  ISurface* CreateSurfaceToFill(SurfaceContent content, int32_t w, int32_t h) override {
    ++asked;
    return CCanvasMaker::CreateSurfaceToFill(content, w, h);
  }
  int asked = 0;
};

// Deflate gives at most 1032 bytes per byte, so a picture whose file is too short for its rows is
// refused before its surface is made; a picture of zeros packed by zlib, near that ratio, decodes.
TEST(PNGSurfaceBound, PictureWhoseDataCannotHoldItsRowsIsRefusedBeforeItsSurface) {
  const struct {
    const char* what;
    uint32_t width, height;
    uint8_t colourType;
    size_t rowsGiven;  // rows of zeros in the stream
    bool decodes;
  } cases[] = {
      {"16384 x 16384 RGBA in 2 KB", 16384, 16384, 6, 32, false},
      {"16384 x 16384 grey in 1 KB", 16384, 16384, 0, 64, false},
      {"4096 x 4096 RGB, a tenth of its rows", 4096, 4096, 2, 400, false},
      {"1024 x 1024 grey of zeros, all its rows", 1024, 1024, 0, 1024, true},
      {"3 x 2 RGBA, all its rows", 3, 2, 6, 2, true},
  };
  for (const auto& c : cases) {
    const size_t channels = c.colourType == 6 ? 4 : c.colourType == 2 ? 3 : 1;
    const Bytes rows(c.rowsGiven * (1 + c.width * channels), 0);
    const Bytes file = HandLaidPng(c.width, c.height, c.colourType, rows);
    CountingCanvasMaker maker;
    ISurface* made = imagereader::CDecodePNG::Decode(&maker, file.data(), int32_t(file.size()));
    EXPECT_EQ(made != nullptr, c.decodes) << c.what << ", " << file.size() << " bytes";
    EXPECT_EQ(maker.asked, c.decodes ? 1 : 0) << c.what;
    if (made != nullptr) made->Release();
  }
}

TEST(ImageReaderComponent, ReaderHoldsTheCanvasMakerAndDecodesNothingWithoutOne) {
  canvasmaker::DestroyCanvasMaker();
  ASSERT_TRUE(imagereader::CreateImageReader());
  EXPECT_EQ(imagereader::LCanvasMaker::Get(), nullptr);
  IImageReader* reader = imagereader::GetImageReader();
  ASSERT_NE(reader, nullptr);
  TgaDesc tga;
  tga.width = tga.height = 1;
  tga.data = {1, 2, 3};
  const Bytes file = testsupport::TgaFile(tga);
  EXPECT_EQ(reader->Decode(file.data(), int32_t(file.size())), nullptr);
  EXPECT_EQ(reader->Release(), 1);

  // A new reader takes its own reference to the canvas maker of the moment.
  ASSERT_TRUE(canvasmaker::CreateCanvasMaker());
  ASSERT_TRUE(imagereader::CreateImageReader());
  ICanvasMaker* maker = canvasmaker::GetCanvasMaker();
  EXPECT_EQ(imagereader::LCanvasMaker::Get(), maker);
  reader = imagereader::GetImageReader();
  ICGSurface* cg = reader->Decode(file.data(), int32_t(file.size()));
  ASSERT_NE(cg, nullptr);
  EXPECT_EQ(PixelsOf(cg), (Pixels{{3, 2, 1, 255}}));
  // The picture outlives the reader and the maker.
  reader->Release();
  imagereader::DestroyImageReader();
  EXPECT_EQ(imagereader::GetImageReader(), nullptr);
  EXPECT_EQ(imagereader::LCanvasMaker::Get(), nullptr);
  canvasmaker::DestroyCanvasMaker();
  EXPECT_EQ(maker->Release(), 0);
  EXPECT_EQ(cg->GetPixelAddress(0, 0)[0], 3);
  EXPECT_EQ(cg->Release(), 0);
}

}  // namespace
