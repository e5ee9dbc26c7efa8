// ImageReader loaded as a host loads it: format detection and its messages, the CanvasMaker
// binding, PMS pictures from the test encoder and from bytes laid down by hand, QNT pictures of
// each version with and without alpha, JFIF pictures made by libjpeg-turbo and compared with its
// own blue-green-red output, and the hostile files each decoder must refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <cstdlib>
#include <dlfcn.h>

#include <jpeglib.h>
#include <zlib.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "components/imagereader/imagereader_interfaces.h"
#include "tests/support/component_surfaces.h"
#include "tests/support/notice_capture.h"
#include "tests/support/pms_writer.h"
#include "tests/support/qnt_writer.h"

namespace {

using imagereaderdll::ICGSurface;
using imagereaderdll::IImageReader;
using Bytes = std::vector<uint8_t>;

// Makes unique_ptr give back the one reference Decode hands out by calling Release instead of
// delete. unique_ptr skips its deleter for null, so a refused decode is held as an empty
// PicturePtr.
struct PictureReleaser {
  void operator()(ICGSurface* s) const {
    if (s != nullptr) s->Release();
  }
};
using PicturePtr = std::unique_ptr<ICGSurface, PictureReleaser>;

// The refusal text as UTF-8, compared in full with a captured notice once DecodeNoticeText has
// converted it.
std::string Unsupported() { return "未対応のＣＧフォーマットを展開しようとしました"; }

// Loads both components afresh for each test, since gtest builds a new fixture object every time,
// so no binding or message state carries over from one test to the next.
class ImageReaderTest : public ::testing::Test {
 protected:
  // A failed ASSERT here makes gtest skip the test body but still run TearDown, which is why
  // TearDown checks reader_ for null.
  void SetUp() override {
    ASSERT_TRUE(canvas_.loaded());
    ASSERT_TRUE(component_.loaded());
    reader_ = component_.Get<IImageReader>(imagereaderdll::kImageReaderId);
    ASSERT_NE(reader_, nullptr);
  }
  // The binding is let go before CanvasMaker is unloaded, as a host that keeps the reader while
  // it unloads the factory must.
  void TearDown() override {
    if (reader_ != nullptr) reader_->Release();
  }
  // Takes over the reference the reader returns, so tests that use it never call Release on the
  // picture themselves.
  PicturePtr Decode(const Bytes& file) {
    return PicturePtr(reader_->Decode(file.data(), int32_t(file.size())));
  }
  // Declared first, so the reader is unloaded before the factory it bound.
  testsupport::LoadedComponent canvas_{"CanvasMaker"};
  testsupport::LoadedComponent component_{"ImageReader"};
  // A plain pointer, because the tests treat the reader as a static object: it can be released
  // inside a test and again in TearDown.
  IImageReader* reader_ = nullptr;
};

// Copies exactly width * 3 bytes from the row's first pixel, so any padding between rows stays out
// of the comparison.
Bytes PixelRow(ICGSurface* s, int32_t y) {
  const uint8_t* row = s->GetPixelAddress(0, y);
  return Bytes(row, row + size_t(s->GetWidth()) * 3);
}
// As PixelRow, but the alpha plane has one byte per pixel.
Bytes AlphaRow(ICGSurface* s, int32_t y) {
  const uint8_t* row = s->GetAlphaAddress(0, y);
  return Bytes(row, row + s->GetWidth());
}

// Separates two kinds of refusal: data that detection does not recognise gives exactly one notice,
// while data that is recognised but fails in its decoder gives none.
TEST_F(ImageReaderTest, DetectionRefusesBmpShortAndUnknownDataWithTheMessage) {
  const Bytes jfif10 = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'};
  // Has "JFIF" at the same offset as jfif10 and is long enough at 13 bytes, so the 0xE1 marker in
  // place of 0xE0 is what must get it refused.
  Bytes exif = {0xFF, 0xD8, 0xFF, 0xE1, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1};
  // One byte more than jfif10 moves the data from refused by detection to tried by the decoder,
  // which pins the shortest accepted length at 11.
  Bytes jfif11 = jfif10;
  jfif11.push_back(0);
  struct Case {
    const char* name;
    Bytes data;
    bool message;
  };
  const Case cases[] = {
      {"two bytes", {'P', 'M'}, true},
      {"BMP", {'B', 'M', 0x36, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 40, 0}, true},
      {"text", {'G', 'I', 'F', '8', '9', 'a'}, true},
      {"Exif instead of JFIF", exif, true},
      {"JFIF of 10 bytes", jfif10, true},
      {"JFIF of 11 bytes is tried and fails in the decoder", jfif11, false},
      {"PMS header cut short", {'P', 'M', 1, 0, 0, 0, 16, 0}, false},
      {"QNT header cut short", {'Q', 'N', 'T', 0, 0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case, so the count checked below belongs to that case alone.
    testsupport::NoticeCapture notices;
    EXPECT_EQ(Decode(c.data), nullptr);
    const std::vector<std::string>& texts = notices.Notices();
    if (c.message) {
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_EQ(testsupport::DecodeNoticeText(texts[0]), Unsupported());
    } else {
      EXPECT_TRUE(texts.empty());
    }
  }
  // A null pointer with a positive size and a valid pointer with a negative size must each be
  // refused with a notice. The second begins with the PMS signature, so only its size can be the
  // reason.
  testsupport::NoticeCapture notices;
  EXPECT_EQ(reader_->Decode(nullptr, 100), nullptr);
  EXPECT_EQ(reader_->Decode("PMx", -1), nullptr);
  ASSERT_EQ(notices.Notices().size(), 2u);
  EXPECT_EQ(testsupport::DecodeNoticeText(notices.Notices()[1]), Unsupported());
}

// Contrasts the two lifetimes: the reader is one shared object that works again after its release,
// while a picture is counted and goes with its last reference.
TEST_F(ImageReaderTest, StaticReaderAndPictureLifetimes) {
  EXPECT_EQ(reader_->AddRef(), 1);
  EXPECT_EQ(component_.Get<IImageReader>(imagereaderdll::kImageReaderId), reader_);
  // The fields are depth, origin x, origin y, width and height: an 8-bit picture of 2 x 1 pixels
  // at (3, 4). An 8-bit picture fills only the alpha plane, so its pixels are read back through
  // GetAlphaAddress.
  const Bytes file = testsupport::PmsFile({8, 3, 4, 2, 1}, testsupport::EncodePms8({9, 9}, 2, 1));
  // Held as a plain pointer because the test itself spends the last reference; a PicturePtr would
  // release it once more.
  ICGSurface* picture = reader_->Decode(file.data(), int32_t(file.size()));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->Unused11(77), 0);
  EXPECT_EQ(picture->AddRef(), 2);
  EXPECT_EQ(picture->Release(), 1);
  EXPECT_EQ(picture->GetAlphaAddress(1, 0)[0], 9);  // still alive
  EXPECT_EQ(picture->Release(), 0);
  // Release of the reader forgets the binding; the next Decode binds again.
  EXPECT_EQ(reader_->Release(), 0);
  // The temporary picture is released at the end of this statement, and TearDown then lets the
  // renewed binding go.
  EXPECT_NE(Decode(file), nullptr);
}

// Uses no fixture, because ImageReaderTest loads CanvasMaker before every test and the point here
// is a reader that starts without it.
TEST(ImageReaderBinding, WithoutCanvasMakerDecodeIsNullAndSilentThenBindsOnceItIsLoaded) {
  testsupport::LoadedComponent component("ImageReader");
  ASSERT_TRUE(component.loaded());
  auto* reader = component.Get<IImageReader>(imagereaderdll::kImageReaderId);
  // The pixel stream is laid down by hand: the single literal byte 5 is the whole 1 x 1 picture.
  const Bytes file = testsupport::PmsFile({8, 0, 0, 1, 1}, {5});
  {
    testsupport::NoticeCapture notices;
    EXPECT_EQ(reader->Decode(file.data(), int32_t(file.size())), nullptr);
    // With a factory present, this data would bring the unsupported-format notice. Silence here
    // shows that the missing binding ends Decode before the format is judged.
    const Bytes bmp = {'B', 'M', 0, 0};
    EXPECT_EQ(reader->Decode(bmp.data(), 4), nullptr);
    EXPECT_TRUE(notices.Notices().empty());
  }
  // Declared after component and so destroyed before it, the reverse of the fixture's order. That
  // is why the picture and the binding are both given up explicitly at the end of the test.
  testsupport::LoadedComponent canvas("CanvasMaker");
  ASSERT_TRUE(canvas.loaded());
  PicturePtr picture(reader->Decode(file.data(), int32_t(file.size())));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->GetAlphaAddress(0, 0)[0], 5);
  picture.reset();
  reader->Release();  // unbound before the factory goes
}

// A component that converted non-ASCII text (its message) on the main thread and on a thread
// that has ended unloads all the same: its code-page cache is its own and goes with it.
TEST(ImageReaderBinding, AReaderThatShowedMessagesOnTwoThreadsIsUnloadedWhenClosed) {
  // Needed only after the block below, when both components have been closed and the test asks
  // whether the library is still resident.
  const std::string path = std::string(PLAYHOST_COMPONENT_DIR) + "/ImageReader.so";
  {
    testsupport::LoadedComponent canvas("CanvasMaker");
    testsupport::LoadedComponent component("ImageReader");
    ASSERT_TRUE(component.loaded());
    auto* reader = component.Get<IImageReader>(imagereaderdll::kImageReaderId);
    testsupport::NoticeCapture notices;
    const Bytes bmp = {'B', 'M', 0, 0};
    // Joined before the main thread decodes, so the thread has ended, along with its thread-local
    // state, well before the component is closed. The join also keeps the two Decode calls from
    // overlapping.
    std::thread other([&] { EXPECT_EQ(reader->Decode(bmp.data(), 4), nullptr); });
    other.join();
    EXPECT_EQ(reader->Decode(bmp.data(), 4), nullptr);
    ASSERT_EQ(notices.Notices().size(), 2u);
    EXPECT_EQ(testsupport::DecodeNoticeText(notices.Notices()[1]), Unsupported());
    reader->Release();
  }
  // RTLD_NOLOAD never loads anything: it yields a handle only if the library is already in the
  // process, so null proves that it was unloaded.
  void* still = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  EXPECT_EQ(still, nullptr) << "ImageReader stayed loaded";
  // A handle obtained with RTLD_NOLOAD still counts as a reference, so it is closed even when the
  // test has failed.
  if (still != nullptr) dlclose(still);
}

// A 16-bit picture: values in 5-6-5 and the blue, green, red bytes they widen to.
Bytes Widen(uint16_t v) {
  // Splits the word into 5 bits of blue, 6 of green and 5 of red, lowest bits first. Each is then
  // widened by repeating its top bits at the bottom, so 0 stays 0 and the maximum becomes 255. For
  // example, 0x1234 holds blue 20, green 17 and red 2, which widen to 165, 69 and 16.
  const uint8_t b = v & 0x1F, g = (v >> 5) & 0x3F, r = v >> 11;
  return {uint8_t(b << 3 | b >> 2), uint8_t(g << 2 | g >> 4), uint8_t(r << 3 | r >> 2)};
}

// Pictures whose rows make the encoder use every command of both streams.
std::vector<uint16_t> EveryCommandPixels(int32_t width, int32_t height, std::mt19937& random) {
  // Filled row by row from the top, so the cases that copy from one or two rows above read values
  // already set.
  std::vector<uint16_t> v(size_t(width) * height);
  std::uniform_int_distribution<int> word(0, 0xFFFF);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint16_t& p = v[size_t(y) * width + x];
      // Cuts each row into bands of five pixels and shifts the patterns by one band per row. For
      // example, x = 12 in row 3 gives 3 + 2 = 5, the copy from two rows above.
      switch ((y + x / 5) % 7) {
        case 0: p = uint16_t(word(random)); break;                         // literals, 0xF8
        case 1: p = y > 0 ? v[size_t(y - 1) * width + x] : 0x1234; break;  // from above
        case 2: p = 0xF8F8; break;                                         // runs
        // These two values, like 0xF8F8 in the case before, contain bytes from 0xF8 to 0xFF, the
        // range of the command bytes, so such data also has to survive encoding.
        case 3: p = (x & 1) ? 0x00FF : 0xFFF9; break;                      // pairs
        // The mask 0xE61C pins the top three bits of blue, the top two of green and the top three
        // of red to those of 0x8410. Only 2 + 4 + 2 bits vary from pixel to pixel, which is one
        // byte's worth.
        case 4: p = uint16_t(0x8410 | (word(random) & ~0xE61C)); break;    // packed
        case 5: p = y > 1 ? v[size_t(y - 2) * width + x] : 7; break;       // two rows above
        default:
          // The last column has no pixel above and to the right, so it takes the constant, as does
          // all of row 0.
          p = y > 0 && x + 1 < width ? v[size_t(y - 1) * width + x + 1] : 0x0841;  // diagonal
      }
    }
  }
  return v;
}

// Sends known pixels through the test encoder and the component, then compares every row with the
// source values rather than with anything the decoder reports.
TEST_F(ImageReaderTest, PmsPicturesOfEachDepthDecodeToTheirPixelsAndOrigins) {
  // The fixed seed repeats the same pictures on every run with the same standard library, so a
  // failing row can be reproduced.
  std::mt19937 random(71);
  struct Case {
    int32_t width, height;
    bool sixteen, alpha;
  };
  const Case cases[] = {{1, 1, true, false}, {7, 5, true, true},   {33, 9, true, false},
                        {300, 4, true, true}, {5, 3, false, false}, {290, 7, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << (c.sixteen ? " 16" : " 8")
                                      << (c.alpha ? " alpha" : ""));
    std::vector<uint16_t> pixels = EveryCommandPixels(c.width, c.height, random);
    std::vector<uint8_t> values(pixels.size());
    // Each byte depends only on its 16-bit pixel, so runs and copies from above remain runs and
    // copies in the 8-bit stream. 0x00FF becomes 0xFF, which puts a plain value in the command
    // range.
    for (size_t i = 0; i < values.size(); ++i) values[i] = uint8_t(pixels[i] ^ (pixels[i] >> 8));
    Bytes file;
    // The negative x origin shows that the field is read back as signed.
    testsupport::PmsFields fields{uint8_t(c.sixteen ? 16 : 8), -12, 345, c.width, c.height};
    if (c.sixteen) {
      file = testsupport::PmsFile(fields, testsupport::EncodePms16(pixels, c.width, c.height),
                                  c.alpha ? testsupport::EncodePms8(values, c.width, c.height, true)
                                          : Bytes{});
    } else {
      file = testsupport::PmsFile(fields, testsupport::EncodePms8(values, c.width, c.height, true));
    }
    PicturePtr s = Decode(file);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetOriginX(), -12);
    EXPECT_EQ(s->GetOriginY(), 345);
    EXPECT_EQ(s->GetWidth(), c.width);
    EXPECT_EQ(s->GetHeight(), c.height);
    // An 8-bit picture reports 0 bits per pixel and has no pixel plane; its values are found in
    // the alpha plane, as the checks below expect.
    EXPECT_EQ(s->GetBitsPerPixel(), c.sixteen ? 24 : 0);
    EXPECT_EQ(s->HasPixelPlane(), c.sixteen);
    EXPECT_EQ(s->HasAlphaPlane(), !c.sixteen || c.alpha);
    for (int32_t y = 0; y < c.height; ++y) {
      if (c.sixteen) {
        Bytes want;
        for (int32_t x = 0; x < c.width; ++x) {
          const Bytes p = Widen(pixels[size_t(y) * c.width + x]);
          want.insert(want.end(), p.begin(), p.end());
        }
        // ASSERT rather than EXPECT, so the test stops at the first wrong row instead of reporting
        // every later one.
        ASSERT_EQ(PixelRow(s.get(), y), want) << "row " << y;
      }
      if (s->HasAlphaPlane()) {
        ASSERT_EQ(AlphaRow(s.get(), y),
                  Bytes(values.begin() + long(y) * c.width, values.begin() + long(y + 1) * c.width))
            << "row " << y;
      }
    }
  }
}

TEST_F(ImageReaderTest, EncoderUsesEveryCommand) {
  std::mt19937 random(5);
  // Forty columns make eight bands, so every row contains all seven patterns, and nine rows leave
  // room for copies from one and two rows above.
  const std::vector<uint16_t> pixels = EveryCommandPixels(40, 9, random);
  const Bytes s16 = testsupport::EncodePms16(pixels, 40, 9);
  std::vector<uint8_t> values(pixels.size());
  for (size_t i = 0; i < values.size(); ++i) values[i] = uint8_t(pixels[i] ^ (pixels[i] >> 8));
  const Bytes s8 = testsupport::EncodePms8(values, 40, 9, true);
  // A command byte is found by decoding along the stream; here it is enough that each byte of
  // 0xF8 to 0xFF appears where a command may stand, checked by the decode tests above.
  for (uint8_t command = 0xF8; command != 0; ++command) {
    // The counter is a single byte: stepping past 0xFF wraps it to 0, which ends the loop after
    // the eight commands.
    EXPECT_NE(std::find(s16.begin(), s16.end(), command), s16.end()) << int(command);
    EXPECT_NE(std::find(s8.begin(), s8.end(), command), s8.end()) << int(command);
  }
}

TEST_F(ImageReaderTest, HostilePmsFilesAreRefusedSilently) {
  // A valid stream for 2 x 2 pixels, reused below so that a bad header field is what decides the
  // refusal. With a height of 3 the same stream runs out before the last row.
  const Bytes good16 = testsupport::EncodePms16({0x1111, 0x2222, 0x3333, 0x4444}, 2, 2);
  struct Case {
    const char* name;
    Bytes file;
  };
  // 16384 x 16385 is 268,451,840 pixels, just over 2^28 = 268,435,456, while the width alone is
  // still within its limit. The fields after the height place the pixel stream and then the alpha
  // stream, so 5000 and 9999 point beyond these small files.
  const Case cases[] = {
      {"depth 24", testsupport::PmsFile({24, 0, 0, 2, 2}, good16)},
      {"width 0", testsupport::PmsFile({16, 0, 0, 0, 2}, good16)},
      {"width over 16384", testsupport::PmsFile({16, 0, 0, 16385, 1}, good16)},
      {"2^28 + pixels", testsupport::PmsFile({16, 0, 0, 16384, 16385}, good16)},
      {"negative height", testsupport::PmsFile({16, 0, 0, 2, -2}, good16)},
      {"pixel stream past the end", testsupport::PmsFile({16, 0, 0, 2, 2, 5000}, good16)},
      {"alpha stream past the end", testsupport::PmsFile({16, 0, 0, 2, 2, -1, 9999}, good16)},
      {"stream cut", testsupport::PmsFile({16, 0, 0, 2, 3}, good16)},
      {"copy from above in row 0", testsupport::PmsFile({16, 0, 0, 2, 1}, {0xFF, 0x00})},
      {"run past the row", testsupport::PmsFile({8, 0, 0, 3, 2}, {0xFD, 0x00, 7, 0xFD, 0, 7})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::NoticeCapture notices;
    EXPECT_EQ(Decode(c.file), nullptr);
    EXPECT_TRUE(notices.Notices().empty());
  }
  // A good file cut inside each header field and inside each stream.
  const Bytes alpha = testsupport::EncodePms8({1, 2, 3, 4}, 2, 2);
  const Bytes whole = testsupport::PmsFile({16, 0, 0, 2, 2}, good16, alpha);
  // The uncut file must decode first; otherwise the refusals below could have some other cause
  // than the cut.
  ASSERT_NE(Decode(whole), nullptr);
  // The header takes 40 bytes, so a cut at 40 leaves no stream at all. A cut at 40 + good16.size()
  // keeps the pixels whole but drops all of the alpha, and the last cut loses only the final alpha
  // byte.
  for (size_t cut : {size_t(6), size_t(7), size_t(18), size_t(26), size_t(30), size_t(34),
                     size_t(38), size_t(39), size_t(40), size_t(41), 40 + good16.size() - 1,
                     40 + good16.size(), whole.size() - 1}) {
    SCOPED_TRACE(::testing::Message() << "cut at " << cut);
    testsupport::NoticeCapture notices;
    EXPECT_EQ(Decode(Bytes(whole.begin(), whole.begin() + long(cut))), nullptr);
    EXPECT_TRUE(notices.Notices().empty());
  }
}

// A QNT picture of random samples over the padded W2 x H2 area.
testsupport::QntSamples RandomQnt(int32_t w, int32_t h, bool alpha, std::mt19937& random) {
  testsupport::QntSamples p;
  p.width = w;
  p.height = h;
  // Rounds both sides up to even numbers: 5 x 3 becomes 6 x 4, or 24 samples and 72 colour bytes,
  // while 16 stays 16.
  const size_t samples = size_t((w + 1) & ~1) * size_t((h + 1) & ~1);
  // Draws int values and narrows them afterwards, because the standard does not define this
  // distribution for 8-bit types.
  std::uniform_int_distribution<int> byte(0, 255);
  p.bgr.resize(samples * 3);
  for (uint8_t& b : p.bgr) b = uint8_t(byte(random));
  if (alpha) {
    p.alpha.resize(samples);
    for (uint8_t& b : p.alpha) b = uint8_t(byte(random));
  }
  return p;
}

TEST_F(ImageReaderTest, QntPicturesOfEachVersionDecodeToTheirSamples) {
  std::mt19937 random(3);
  struct Case {
    int32_t version, width, height;
    bool alpha;
  };
  // The odd sizes make the padding column or row matter, down to 1 x 1, which is stored as 2 x 2.
  const Case cases[] = {{0, 5, 3, false}, {1, 5, 3, true},  {2, 1, 1, true},
                        {2, 16, 7, false}, {0, 33, 2, true}, {2, 64, 65, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "version " << c.version << " " << c.width << "x"
                                      << c.height << (c.alpha ? " alpha" : ""));
    const testsupport::QntSamples picture = RandomQnt(c.width, c.height, c.alpha, random);
    testsupport::QntFields fields;
    fields.version = c.version;
    fields.headerSize = c.version == 1 ? 52 : 68;
    fields.originX = 17;
    fields.originY = -4;
    testsupport::NoticeCapture notices;
    PicturePtr s = Decode(testsupport::QntFileOf(fields, picture));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(notices.Notices().empty());
    EXPECT_EQ(s->GetOriginX(), 17);
    EXPECT_EQ(s->GetOriginY(), -4);
    EXPECT_EQ(s->GetBitsPerPixel(), 24);
    EXPECT_EQ(s->HasAlphaPlane(), c.alpha);
    // The source rows are width2 samples apart, not c.width. For 5 x 3, row 2 starts at byte 2 * 6
    // * 3 = 36; its 15 visible bytes are compared and the 3 padding bytes skipped.
    const size_t width2 = size_t((c.width + 1) & ~1);
    for (int32_t y = 0; y < c.height; ++y) {
      const auto from = picture.bgr.begin() + long(y * width2 * 3);
      ASSERT_EQ(PixelRow(s.get(), y), Bytes(from, from + c.width * 3)) << "row " << y;
      if (c.alpha) {
        const auto a = picture.alpha.begin() + long(y * width2);
        ASSERT_EQ(AlphaRow(s.get(), y), Bytes(a, a + c.width)) << "row " << y;
      }
    }
  }
}

// Builds the colour plane without the test's QNT encoder, so a mistake shared by encoder and
// decoder cannot hide here.
TEST_F(ImageReaderTest, QntByHandFiveByThree) {
  // Version 0, 5 x 3: the colour plane inflates to 6 x 4 x 3 bytes. Every residual is 0 but the
  // first of each channel, so every pixel equals pixel (0, 0) = blue 10, green 20, red 30.
  Bytes colour(6 * 4 * 3, 0);
  colour[0] = 10;       // blue, block (0, 0), sample (0, 0)
  // The channels are stored one after another with 6 * 4 = 24 samples each, so green begins at 24
  // and red at 48.
  colour[24] = 20;      // green
  colour[48] = 30;      // red
  // compressBound gives the worst-case size; compress then overwrites packedSize with the real
  // one, and the resize drops the unused tail that would otherwise be written as part of the
  // stream.
  uLongf packedSize = compressBound(colour.size());
  Bytes packed(packedSize);
  ASSERT_EQ(compress(packed.data(), &packedSize, colour.data(), colour.size()), Z_OK);
  packed.resize(packedSize);
  testsupport::QntFields fields;
  fields.version = 0;
  fields.width = 5;
  fields.height = 3;
  PicturePtr s = Decode(testsupport::QntFile(fields, packed, {}));
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->HasAlphaPlane());
  Bytes row;
  // Five pixels, not six: the padding column must not appear in the picture, nor the fourth row in
  // the loop below.
  for (int i = 0; i < 5; ++i) row.insert(row.end(), {10, 20, 30});
  for (int32_t y = 0; y < 3; ++y) EXPECT_EQ(PixelRow(s.get(), y), row);
}

TEST_F(ImageReaderTest, QntVersionAndStreamFaultsGiveTheirMessages) {
  std::mt19937 random(9);
  const testsupport::QntSamples picture = RandomQnt(4, 4, true, random);
  const Bytes good = testsupport::QntFileOf({}, picture);
  Bytes damaged = good;
  // The low four bits of a zlib stream's first byte are 8, for deflate. Inverting the byte turns
  // them into 7, a method inflate rejects at once.
  damaged[68] ^= 0xFF;  // the colour stream's zlib header
  // The file with one header field (at `offset`) replaced.
  auto with = [&](size_t offset, int32_t value) {
    Bytes file = good;
    // Writes the value in little-endian order; the unsigned cast gives negative values a defined
    // bit pattern to shift. 16385 is 0x4001 and becomes 01 40 00 00, and -5 becomes FB FF FF FF.
    for (int i = 0; i < 4; ++i) file[offset + i] = uint8_t(uint32_t(value) >> (8 * i));
    return file;
  };
  // The expected message depends on where the fault is found: an unknown version is named in a
  // notice, a stream that fails to inflate gives the expansion error, and other header faults are
  // silent.
  struct Case {
    const char* name;
    Bytes file;
    std::string message;  // empty: none
  };
  const Case cases[] = {
      // Version 2 fields: version 4, header size 8, origin 12 and 16, width 20, height 24,
      // depth 28, colour size 36, alpha size 40.
      {"version 3", with(4, 3), "このQNTファイルのバージョン【 3 】には対応していません"},
      {"version -1", with(4, -1), "このQNTファイルのバージョン【 -1 】には対応していません"},
      {"depth 32", with(28, 32), ""},
      {"width 0", with(20, 0), ""},
      {"height over 16384", with(24, 16385), ""},
      {"2^28 + pixels", with(20, 16385), ""},
      {"colour size past the end", with(36, 1 << 30), ""},
      {"negative colour size", with(36, -5), ""},
      {"negative header size", with(8, -68), ""},
      {"header size past the end", with(8, 1 << 20), ""},
      {"alpha size past the end", with(40, 100000), ""},
      {"header of 47 bytes", Bytes(good.begin(), good.begin() + 47), ""},
      {"damaged colour stream", damaged, "展開エラー\n"},
      {"colour stream cut", with(36, 6), "展開エラー\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::NoticeCapture notices;
    EXPECT_EQ(Decode(c.file), nullptr);
    const auto& texts = notices.Notices();
    if (c.message.empty()) {
      EXPECT_TRUE(texts.empty());
    } else {
      ASSERT_EQ(texts.size(), 1u);
      const std::string text = testsupport::DecodeNoticeText(texts[0]);
      // Only the start of the notice is compared, so whatever follows the expected text is left
      // open.
      EXPECT_EQ(text.substr(0, c.message.size()), c.message);
    }
  }  // Cut inside each header field or stream: the sizes then lie about the file, which is refused
  // before anything is inflated, without a message.
  for (size_t cut = 3; cut < good.size(); cut += cut < 48 ? 4 : 9) {
    // Starting from 3, the steps of 4 land at 7, 11 and so on up to 47, each one byte short of the
    // end of a four-byte header field. From 51 on, steps of 9 go through the rest of the file.
    SCOPED_TRACE(::testing::Message() << "cut at " << cut);
    testsupport::NoticeCapture notices;
    EXPECT_EQ(Decode(Bytes(good.begin(), good.begin() + long(cut))), nullptr);
    EXPECT_TRUE(notices.Notices().empty());
  }
}

// A JFIF file made by libjpeg-turbo: `components` 1 (grey), 3 (YCbCr) or 4 (CMYK, with a JFIF
// marker forced in front so that it passes the detection).
Bytes MakeJpeg(int32_t width, int32_t height, int components, bool progressive,
               std::mt19937& random) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  // The standard handler prints the error and exits the process, so a libjpeg failure while making
  // a test file ends the whole run instead of returning a bad file.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  // With a null buffer the library allocates one and enlarges it as needed. The pointer and size
  // are final only after jpeg_finish_compress, and the caller must free the buffer.
  jpeg_mem_dest(&info, &out, &outSize);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
  // Needs in_color_space to be set already, since it derives the file's colour space from it. It
  // also resets write_JFIF_header, so the override for CMYK has to come after it.
  jpeg_set_defaults(&info);
  if (components == 4) info.write_JFIF_header = TRUE;
  jpeg_set_quality(&info, 85, TRUE);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(size_t(width) * components);
  std::uniform_int_distribution<int> noise(0, 40);
  for (int32_t y = 0; y < height; ++y) {
    // A slope plus noise, kept modulo 256, so the blocks are neither flat nor pure noise. At index
    // 80 in row 10 with no noise, 240 + 50 = 290 is stored as 34.
    for (int32_t x = 0; x < width * components; ++x) row[x] = uint8_t((x * 3 + y * 5) + noise(random));
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // Copied before the free below, because destroying the compressor does not release this buffer.
  Bytes file(out, out + outSize);
  free(out);
  return file;
}

// libjpeg-turbo's own blue-green-red decode of a file, rows packed.
Bytes ReferenceBgr(const Bytes& file, int32_t* width, int32_t* height) {
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), file.size());
  jpeg_read_header(&info, TRUE);
  // Must stand between the two calls around it: jpeg_read_header sets a default output colour
  // space, and jpeg_start_decompress fixes the choice. The output size is read only after that.
  info.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&info);
  *width = int32_t(info.output_width);
  *height = int32_t(info.output_height);
  Bytes pixels(size_t(*width) * *height * 3);
  // Each jpeg_read_scanlines call advances output_scanline, which serves as both loop counter and
  // row index. All rows have to be read, or jpeg_finish_decompress reports an error.
  while (info.output_scanline < info.output_height) {
    JSAMPROW r = pixels.data() + size_t(info.output_scanline) * *width * 3;
    jpeg_read_scanlines(&info, &r, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return pixels;
}

// Compares without any tolerance, so a different inverse transform, chroma upsampling or channel
// order in the component would show up as a failing row.
TEST_F(ImageReaderTest, JfifDecodesByteIdenticalToLibjpegTurbosOwnBgr) {
  std::mt19937 random(1);
  struct Case {
    int32_t width, height;
    int components;
    bool progressive;
  };
  // 37 x 19 and 21 x 30 are not multiples of the 8-pixel block, so the partly used blocks at the
  // right and bottom edges are covered. The grey file must still come out as three bytes per
  // pixel.
  const Case cases[] = {{1, 1, 3, false}, {37, 19, 3, false}, {64, 48, 3, true}, {21, 30, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " components "
                                      << c.components << (c.progressive ? " progressive" : ""));
    const Bytes file = MakeJpeg(c.width, c.height, c.components, c.progressive, random);
    int32_t w = 0, h = 0;
    const Bytes want = ReferenceBgr(file, &w, &h);
    PicturePtr s = Decode(file);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetWidth(), c.width);
    EXPECT_EQ(s->GetHeight(), c.height);
    EXPECT_EQ(s->GetOriginX(), 0);
    EXPECT_EQ(s->GetOriginY(), 0);
    EXPECT_FALSE(s->HasAlphaPlane());
    for (int32_t y = 0; y < h; ++y) {
      ASSERT_EQ(PixelRow(s.get(), y),
                Bytes(want.begin() + long(y) * w * 3, want.begin() + long(y + 1) * w * 3))
          << "row " << y;
    }
  }
}

TEST_F(ImageReaderTest, JpegFailuresAreRefusedSilently) {
  std::mt19937 random(2);
  // Baseline rather than progressive, because the searches below look for the marker 0xC0 and a
  // progressive file has 0xC2 instead.
  const Bytes good = MakeJpeg(40, 40, 3, false, random);
  Bytes noFrame = good;  // the frame header's marker (SOF0) turned into a reserved one
  // Starts at 2 to step over the start-of-image marker and stops at the first match.
  for (size_t i = 2; i + 1 < noFrame.size(); ++i) {
    if (noFrame[i] == 0xFF && noFrame[i + 1] == 0xC0) {
      noFrame[i + 1] = 0xC8;
      break;
    }
  }
  Bytes huge = good;  // the frame header claims 20000 rows
  for (size_t i = 2; i + 8 < huge.size(); ++i) {
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
      // After the two marker bytes come a two-byte length and one byte of precision, so the height
      // is at offsets 5 and 6, high byte first: 20000 is 0x4E20, stored as 4E 20.
      huge[i + 5] = 20000 >> 8;
      huge[i + 6] = 20000 & 0xFF;
      break;
    }
  }
  struct Case {
    const char* name;
    Bytes file;
  };
  const Case cases[] = {
      {"cut inside the header", Bytes(good.begin(), good.begin() + 100)},
      {"cut inside the picture data", Bytes(good.begin(), good.end() - good.size() / 3)},
      {"no frame header", noFrame},
      {"CMYK", MakeJpeg(16, 16, 4, false, random)},
      {"20000 rows", huge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::NoticeCapture notices;
    // The file cut in its picture data matters most here: libjpeg by default only warns about
    // missing data and fills in the rest, yet the reader must refuse the picture rather than
    // return it half grey.
    EXPECT_EQ(Decode(c.file), nullptr);
    EXPECT_TRUE(notices.Notices().empty());
  }
  // The unaltered file decodes with the same reader, so the refusals above come from the damage,
  // and they leave the reader usable.
  EXPECT_NE(Decode(good), nullptr);
}

}  // namespace
