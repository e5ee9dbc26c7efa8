// zlib codecs: streams checked against the system zlib, failures of truncated, short and foreign
// payloads, and creation by interface ID.

#include "foundation/codec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Text-like data that compresses well but not trivially.
Bytes SampleText(size_t size) {
  static const char* const words[] = {"scene ",   "voice ", "sprite ", "the ",  "window ",
                                      "message ", "0x7F ",  "\n",      "save ", "flag "};
  Bytes out;
  uint32_t state = 12345;
  while (out.size() < size) {
    state = state * 1103515245u + 12345u;
    const char* w = words[(state >> 16) % 10];
    for (const char* c = w; *c != '\0' && out.size() < size; ++c) out.push_back(uint8_t(*c));
  }
  return out;
}

Bytes Compress(int32_t level, const Bytes& input) {
  sprock::CZlibCompressor compressor(level);
  auto block =
      common::Ref<IMemory>::Adopt(compressor.Compress(input.data(), uint32_t(input.size())));
  if (!block) return {};
  return Bytes(block->GetData(), block->GetData() + block->GetSize());
}

Bytes ZlibCompress(const Bytes& input) {
  uLongf size = compressBound(uLong(input.size()));
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, input.data(), uLong(input.size()), 6), Z_OK);
  out.resize(size);
  return out;
}

}  // namespace

TEST(CZlibCompressor, OutputIsAPlainZlibStreamTheSystemZlibInflates) {
  const Bytes input = SampleText(50000);
  for (int32_t level : {-1, 0, 1, 9}) {
    const Bytes stream = Compress(level, input);
    ASSERT_GE(stream.size(), 6u) << "level " << level;
    // zlib header: deflate method, 32 KiB window, header check.
    EXPECT_EQ(stream[0], 0x78) << "level " << level;
    EXPECT_EQ(((stream[0] << 8) | stream[1]) % 31, 0) << "level " << level;
    Bytes restored(input.size());
    uLongf restored_size = uLongf(restored.size());
    ASSERT_EQ(uncompress(restored.data(), &restored_size, stream.data(), uLong(stream.size())),
              Z_OK)
        << "level " << level;
    EXPECT_EQ(restored_size, input.size());
    EXPECT_EQ(restored, input) << "level " << level;
  }
}

// Saved games hold these streams, so they stay byte for byte what zlib's own one-call
// compression gives at the same level, for text, noise that does not compress (stored blocks) and
// runs, at sizes around the deflate window and the kept output buffer's growth.
TEST(CZlibCompressor, StreamIsByteForByteWhatCompress2Writes) {
  const auto noise = [](size_t size) {
    Bytes out(size);
    uint32_t state = 2463534242u;
    for (uint8_t& b : out) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      b = uint8_t(state);
    }
    return out;
  };
  const struct {
    const char* what;
    Bytes input;
  } inputs[] = {
      {"empty", {}},
      {"one byte", {7}},
      {"text 40000", SampleText(40000)},
      {"noise 70000", noise(70000)},
      {"zeros 300000", Bytes(300000, 0)},
      {"text 500000", SampleText(500000)},
      {"noise 100", noise(100)},
  };
  for (const auto& in : inputs) {
    for (int32_t level : {-1, 0, 1, 9}) {
      uLongf size = compressBound(uLong(in.input.size()));
      Bytes want(size);
      ASSERT_EQ(compress2(want.data(), &size, in.input.data(), uLong(in.input.size()), level),
                Z_OK);
      want.resize(size);
      EXPECT_EQ(Compress(level, in.input), want) << in.what << " level " << level;
    }
  }
}

TEST(CZlibCompressor, LevelsDifferObservably) {
  const Bytes input = SampleText(100);
  const Bytes stored = Compress(0, input);
  // Stored: header (2) + one stored block (1 + 4 length bytes) + data + Adler-32 (4).
  EXPECT_EQ(stored.size(), 100u + 11u);
  EXPECT_GT(stored.size(), input.size());
  // The stored block carries the bytes verbatim.
  EXPECT_EQ(Bytes(stored.begin() + 7, stored.begin() + 107), input);

  const Bytes big = SampleText(64 * 1024);
  const Bytes best = Compress(9, big);
  const Bytes stored_big = Compress(0, big);
  EXPECT_GT(stored_big.size(), big.size());
  EXPECT_LT(best.size() * 3, big.size()) << "level 9 barely compressed text";
  // The header's level field: 0 = fastest class, 3 = best.
  EXPECT_EQ(best[1] >> 6, 3);
  EXPECT_EQ(Compress(1, big)[1] >> 6, 0);
}

TEST(CZlibCompressor, RoundTripsThroughDecompressor) {
  sprock::CZlibDecompressor decompressor;
  for (size_t size : {size_t(1), size_t(100), size_t(70000)}) {
    const Bytes input = SampleText(size);
    for (int32_t level : {-1, 0, 1, 9}) {
      const Bytes stream = Compress(level, input);
      Bytes out(size, 0xCD);
      EXPECT_TRUE(decompressor.Decompress(out.data(), uint32_t(out.size()), stream.data(),
                                          uint32_t(stream.size())))
          << "size " << size << " level " << level;
      EXPECT_EQ(out, input);
    }
  }
}

TEST(CZlibCompressor, EmptyInputGivesAValidEmptyStream) {
  const Bytes stream = Compress(-1, {});
  ASSERT_FALSE(stream.empty());
  EXPECT_LE(stream.size(), 16u);
  uint8_t scratch = 0;
  uLongf size = 1;
  EXPECT_EQ(uncompress(&scratch, &size, stream.data(), uLong(stream.size())), Z_OK);
  EXPECT_EQ(size, 0u);

  sprock::CZlibDecompressor decompressor;
  EXPECT_TRUE(decompressor.Decompress(nullptr, 0, stream.data(), uint32_t(stream.size())));
}

TEST(CZlibCompressor, RefusesInputWhoseWorstCaseBlockWouldOverflow) {
  // Fails on the size alone; the source is never read.
  const uint8_t byte = 0;
  sprock::CZlibCompressor compressor(-1);
  EXPECT_EQ(compressor.Compress(&byte, sprock::CZlibCompressor::kMaxInputSize + 1), nullptr);
  EXPECT_EQ(compressor.Compress(&byte, 0xFFFFFFFFu), nullptr);
  EXPECT_EQ(compressor.Compress(&byte, 0x80000000u), nullptr);  // 2 * size would wrap to 0
  EXPECT_EQ(compressor.Compress(nullptr, 10), nullptr);
}

TEST(CZlibDecompressor, RefusesStreamsThatDoNotFillTheDestinationExactly) {
  const Bytes input = SampleText(1000);
  const Bytes stream = ZlibCompress(input);  // written by the system zlib
  sprock::CZlibDecompressor decompressor;

  Bytes exact(1000);
  EXPECT_TRUE(decompressor.Decompress(exact.data(), 1000, stream.data(), uint32_t(stream.size())));
  EXPECT_EQ(exact, input);

  struct Case {
    const char* what;
    uint32_t destination_size;
    size_t source_size;
  };
  const Case cases[] = {
      {"destination one byte short", 999, stream.size()},
      {"stream ends before the destination is full", 1001, stream.size()},
      {"stream truncated in the deflate data", 1000, stream.size() / 2},
      {"stream truncated in the Adler-32 trailer", 1000, stream.size() - 2},
      {"header only", 1000, 2},
      {"no source bytes", 1000, 0},
  };
  for (const Case& c : cases) {
    Bytes out(c.destination_size + 1);
    EXPECT_FALSE(decompressor.Decompress(out.data(), c.destination_size, stream.data(),
                                         uint32_t(c.source_size)))
        << c.what;
  }
}

TEST(CZlibDecompressor, RefusesDataThatIsNotAZlibStream) {
  sprock::CZlibDecompressor decompressor;
  Bytes out(64);
  const Bytes text = SampleText(64);
  EXPECT_FALSE(decompressor.Decompress(out.data(), 64, text.data(), uint32_t(text.size())));

  // A valid stream with one flipped byte in its body fails the Adler-32 check (or the inflate).
  const Bytes input = SampleText(64);
  Bytes stream = ZlibCompress(input);
  stream[stream.size() - 1] ^= 0x01;
  EXPECT_FALSE(decompressor.Decompress(out.data(), 64, stream.data(), uint32_t(stream.size())));

  // A raw deflate stream without the zlib header is not accepted either.
  const uint8_t raw_stored[] = {0x01, 0x01, 0x00, 0xFE, 0xFF, 'A'};
  EXPECT_FALSE(decompressor.Decompress(out.data(), 1, raw_stored, sizeof raw_stored));
}

TEST(CZlibDecompressor, ProducedSizeOverloadAcceptsShorterPayloads) {
  const Bytes input = SampleText(300);
  const Bytes stream = ZlibCompress(input);
  sprock::CZlibDecompressor decompressor;
  Bytes out(1000, 0xEE);
  uint32_t produced = 12345;
  ASSERT_TRUE(
      decompressor.Decompress(out.data(), 1000, stream.data(), uint32_t(stream.size()), &produced));
  EXPECT_EQ(produced, 300u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 300), input);
  EXPECT_EQ(out[300], 0xEE);  // nothing written past the payload

  produced = 12345;
  EXPECT_FALSE(
      decompressor.Decompress(out.data(), 299, stream.data(), uint32_t(stream.size()), &produced));
  EXPECT_EQ(produced, 0u);
  EXPECT_FALSE(decompressor.Decompress(out.data(), 1000, stream.data(), uint32_t(stream.size() - 4),
                                       &produced));
  EXPECT_EQ(produced, 0u);
}

TEST(CreateCodec, CreatesTheCodecOfEachInterfaceID) {
  struct Case {
    InterfaceID id;
    bool decompressor;
    int32_t level;
  };
  const Case cases[] = {
      {MakeInterfaceID("EDC55CD4-613C-43B9-A515-EC5472F5690C"), true, 0},
      {MakeInterfaceID("F5AAE46B-53A2-40DF-B6DE-BAD5E407EA57"), false, -1},
      {MakeInterfaceID("4365362D-691A-4819-BEEF-09AF1FF7EEC6"), false, 0},
      {MakeInterfaceID("E581A213-2231-48E6-890D-7C536605BE7C"), false, 1},
      {MakeInterfaceID("06B99829-AC15-40B4-BB0A-A5A49846A261"), false, 9},
  };
  for (const Case& c : cases) {
    auto codec = common::Ref<IInterface>::Adopt(sprock::CreateCodec(c.id));
    ASSERT_TRUE(codec);
    if (c.decompressor) {
      EXPECT_NE(dynamic_cast<sprock::CZlibDecompressor*>(codec.get()), nullptr);
    } else {
      auto* compressor = dynamic_cast<sprock::CZlibCompressor*>(codec.get());
      ASSERT_NE(compressor, nullptr);
      EXPECT_EQ(compressor->level(), c.level);
    }
  }

  InterfaceID unknown = IID_IDecompressor;
  unknown.data4[7] ^= 1;
  EXPECT_EQ(sprock::CreateCodec(unknown), nullptr);
  EXPECT_EQ(sprock::CreateCodec(MakeInterfaceID("B995A758-BFB0-4F7A-9F17-D23A0FB48A08")), nullptr);

  auto direct = common::Ref<IDecompressor>::Adopt(sprock::CreateDecompressor());
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct->AddRef(), 2);
  EXPECT_EQ(direct->Release(), 1);
}

// The checksum is kept by the decompressor: lengths around its 16-byte steps and 2048-byte
// blocks, all-0xFF data (the largest sums), and output past one 128 KiB inflate piece must
// agree with the trailer the system zlib writes; the same streams with a trailer off by one, or
// a header that is not deflate with a window of at most 32 KiB, fail.
TEST(CZlibDecompressor, ChecksumMatchesTheTrailerForEveryLengthAndByteValue) {
  sprock::CZlibDecompressor decompressor;
  struct Case {
    size_t size;
    bool ones;
  };
  const Case cases[] = {{0, false},   {1, true},      {15, true},      {16, true},
                        {17, false},  {2047, true},   {2048, true},    {2049, true},
                        {5553, true}, {70001, false}, {300000, false}, {300000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    SCOPED_TRACE(c.ones);
    Bytes input = c.ones ? Bytes(c.size, 0xFF) : SampleText(c.size);
    // Every byte value, so that the lane sums see large bytes beside small ones.
    if (!c.ones) {
      for (size_t i = 0; i < input.size(); i += 7) input[i] = uint8_t(i * 13);
    }
    Bytes stream = ZlibCompress(input);
    Bytes out(c.size + 1);
    ASSERT_TRUE(decompressor.Decompress(out.data(), uint32_t(c.size), stream.data(),
                                        uint32_t(stream.size())));
    EXPECT_TRUE(std::equal(input.begin(), input.end(), out.begin()));
    stream[stream.size() - 1] = uint8_t(stream[stream.size() - 1] + 1);
    EXPECT_FALSE(decompressor.Decompress(out.data(), uint32_t(c.size), stream.data(),
                                         uint32_t(stream.size())));
  }

  const Bytes input = SampleText(100);
  const Bytes stream = ZlibCompress(input);
  Bytes out(100);
  struct Header {
    const char* what;
    uint8_t cmf, flg;
  };
  // Each header keeps its check bits right, so only the named field fails it.
  const Header headers[] = {
      {"check bits wrong", 0x78, 0x9D},
      {"method 7", 0x77, 0x09},
      {"64 KiB window", 0x88, 0x1C},
      {"preset dictionary", 0x78, 0x20},
  };
  for (const Header& h : headers) {
    Bytes bad = stream;
    bad[0] = h.cmf;
    bad[1] = h.flg;
    if (std::string(h.what) != "check bits wrong") {
      ASSERT_EQ((h.cmf * 256 + h.flg) % 31, 0) << h.what;
    }
    EXPECT_FALSE(decompressor.Decompress(out.data(), 100, bad.data(), uint32_t(bad.size())))
        << h.what;
  }
  // A 4 KiB window is valid zlib and inflates the same.
  Bytes small_window = stream;
  small_window[0] = 0x48;
  small_window[1] = 0x0D;
  // This short stream never reaches back further than 4 KiB.
  EXPECT_TRUE(
      decompressor.Decompress(out.data(), 100, small_window.data(), uint32_t(small_window.size())));
  EXPECT_EQ(out, input);
}
