// The WAV reader over its stream file: headers laid down by hand and by the WAV writer, refused
// headers, regions inside larger files, and the looping read over a counting ramp (every sample
// names its frame), read through a stream buffer smaller than the reads.
#include "components/bgmfeeder/engine/wave_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/notice_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string AsString(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

// A stereo 16-bit 44100 Hz WAV with a ramp of `frames` frames.
Bytes RampWav(uint32_t frames) {
  return testsupport::WavWriter().Fmt(2, 44100, 16).Data(testsupport::RampPcm16(2, frames)).Bytes();
}

// The frame a stereo ramp sample pair names; checks the right sample agrees.
int64_t FrameAt(const uint8_t* p) {
  const uint32_t left = uint32_t(p[0] | p[1] << 8);
  const uint32_t right = uint32_t(p[2] | p[3] << 8);
  if (right != ((left + 1) & 0xFFFF) || left % 2 != 0) return -1;
  return left / 2;
}

class WaveReaderTest : public ::testing::Test {
 protected:
  std::string Put(const std::string& name, const Bytes& bytes) {
    dir_.WriteFile(name, AsString(bytes));
    return dir_.HostPath(name);
  }
  testsupport::TempDir dir_;
};

TEST_F(WaveReaderTest, HandLaidHeaderGivesFormatDataStartAndFrames) {
  // RIFF, WAVE, "fmt " of 16 bytes: PCM, 2 channels, 22050 Hz, 88200 bytes/s, align 4, 16 bits;
  // "data" of 12 bytes (three frames).
  const Bytes file = {'R', 'I', 'F', 'F', 48, 0, 0, 0, 'W', 'A', 'V', 'E',
                      'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0, 0x22, 0x56, 0, 0,
                      0x88, 0x58, 1, 0, 4, 0, 16, 0, 'd', 'a', 't', 'a', 12, 0, 0, 0,
                      1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0};
  bgmfeeder::CWaveReader r;
  ASSERT_TRUE(r.Open(Put("a.wav", file), 0, 0, 4096));
  EXPECT_EQ(r.format().tag(), 1);
  EXPECT_EQ(r.format().channels(), 2);
  EXPECT_EQ(r.format().samplesPerSecond(), 22050u);
  EXPECT_EQ(r.format().bitsPerSample(), 16);
  // The 4 bytes after the format body are the "data" id.
  EXPECT_EQ(r.format().bytes[16], 'd');
  EXPECT_EQ(r.dataStart(), 44);
  EXPECT_EQ(r.totalFrames(), 3u);
  uint8_t out[12] = {};
  ASSERT_TRUE(r.ReadLooping(out, 12));
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[10], 6);
  EXPECT_EQ(r.position(), 12);
  EXPECT_FALSE(r.ReadLooping(out, 1));  // played once
}

TEST_F(WaveReaderTest, HeadersAreRefusedUnlessEverythingTheEngineUsesIsThere) {
  const Bytes pcm = testsupport::RampPcm16(2, 8);
  // Pads a header with a "JUNK" chunk so that "data" begins at byte `at`.
  auto dataAt = [&](uint32_t at) {
    const uint32_t junk = at - 12 - 24 - 8;
    return testsupport::WavWriter().Fmt(2, 44100, 16).Chunk("JUNK", Bytes(junk, 0), false)
        .Data(pcm).Bytes();
  };
  Bytes notRiff = RampWav(8);
  notRiff[0] = 'X';
  Bytes notWave = RampWav(8);
  notWave[11] = 'X';
  Bytes lyingChunk = testsupport::WavWriter().Chunk("LIST", Bytes(4, 0)).Fmt(2, 44100, 16)
                         .Data(pcm).Bytes();
  lyingChunk[16] = 0xF0;  // LIST's size now runs past the header bytes
  lyingChunk[19] = 0xFF;
  Bytes tiny = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V'};
  struct Case {
    const char* name;
    Bytes bytes;
    bool opens;
  } cases[] = {
      {"plain", RampWav(8), true},
      {"fmt after a LIST", testsupport::WavWriter().Chunk("LIST", Bytes(10, 7)).Fmt(2, 44100, 16)
                               .Data(pcm).Bytes(), true},
      {"data at byte 118", dataAt(118), true},
      {"data at byte 119", dataAt(119), false},
      {"not RIFF", notRiff, false},
      {"not WAVE", notWave, false},
      {"shorter than a RIFF header", tiny, false},
      {"empty", {}, false},
      {"no data chunk", testsupport::WavWriter().Fmt(2, 44100, 16).Bytes(), false},
      {"fmt after data", testsupport::WavWriter().Data(pcm).Fmt(2, 44100, 16).Bytes(), false},
      {"no fmt", testsupport::WavWriter().Data(pcm).Bytes(), false},
      {"fmt of 14 bytes", testsupport::WavWriter().FmtRaw(1, 2, 44100, 176400, 4, 16, 14)
                              .Data(pcm).Bytes(), false},
      {"4 bits", testsupport::WavWriter().FmtRaw(1, 2, 44100, 44100, 1, 4).Data(pcm).Bytes(),
       false},
      {"no channels", testsupport::WavWriter().FmtRaw(1, 0, 44100, 0, 0, 16).Data(pcm).Bytes(),
       false},
      {"a chunk running past the header", lyingChunk, false},
  };
  for (const Case& c : cases) {
    bgmfeeder::CWaveReader r;
    EXPECT_EQ(r.Open(Put("h.wav", c.bytes), 0, 0, 4096), c.opens) << c.name;
    EXPECT_EQ(r.IsOpen(), c.opens) << c.name;
  }
}

TEST_F(WaveReaderTest, ARegionInsideALargerFileIsReadAndBounded) {
  const Bytes wav = RampWav(100);
  Bytes file(300, 0xAA);
  file.insert(file.end(), wav.begin(), wav.end());
  file.insert(file.end(), 50, 0xBB);
  const std::string path = Put("pack.bin", file);
  bgmfeeder::CWaveReader r;
  ASSERT_TRUE(r.Open(path, 300, int32_t(wav.size()), 64));
  std::vector<uint8_t> out(400);
  ASSERT_TRUE(r.ReadLooping(out.data(), 400));
  for (int f = 0; f < 100; ++f) ASSERT_EQ(FrameAt(&out[4 * f]), f) << f;
  EXPECT_FALSE(r.ReadLooping(out.data(), 4));  // the region ends with the ramp

  struct Region {
    int32_t offset, length;
  } refused[] = {{300, int32_t(wav.size()) + 51}, {int32_t(file.size()), 0}, {-1, 10},
                 {0, -5},  {int32_t(file.size()) + 1, 0}};
  for (const Region& g : refused) {
    EXPECT_FALSE(r.Open(path, g.offset, g.length, 64)) << g.offset << "+" << g.length;
  }
  EXPECT_FALSE(r.Open(path, 300, 0, 0));  // no stream buffer
  EXPECT_FALSE(r.Open(dir_.HostPath("missing.wav"), 0, 0, 64));
  EXPECT_FALSE(r.Open(dir_.host(), 0, 0, 64));  // a folder
}

TEST_F(WaveReaderTest, LoopingReadTurnsAtTheEndAsOftenAsTheCountSays) {
  // 600 frames read 64 at a time through a 300-byte buffer (refills inside the reads).
  struct Case {
    const char* name;
    int32_t loopCount;
    uint32_t loopStart, loopEnd;  // loopEnd 0: the end of the data
    size_t reads;                 // reads made (endless loops), or 0 to read to the end
    std::vector<int64_t> frames;  // the frames the music plays
  };
  auto range = [](int64_t from, int64_t to) {
    std::vector<int64_t> v;
    for (int64_t f = from; f < to; ++f) v.push_back(f);
    return v;
  };
  auto cat = [](std::vector<std::vector<int64_t>> parts) {
    std::vector<int64_t> v;
    for (auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
  };
  const Case cases[] = {
      {"once", 1, 0, 0, 0, range(0, 576)},  // the last 24 frames end a failed read
      {"twice from frame 100", 2, 100, 0, 0, cat({range(0, 600), range(100, 600)})},
      {"loop end 500, twice", 2, 0, 500, 0, cat({range(0, 500), range(0, 500)})},
      {"loop start 100 end 500, twice", 2, 100, 500, 0, cat({range(0, 500), range(100, 500)})},
      {"endless from frame 200", 0, 200, 0, 30,
       cat({range(0, 600), range(200, 600), range(200, 600), range(200, 600),
            range(200, 600)})},
  };
  for (const Case& c : cases) {
    bgmfeeder::CWaveReader r;
    ASSERT_TRUE(r.Open(Put("ramp.wav", RampWav(600)), 0, 0, 300)) << c.name;
    r.SetLoopCount(c.loopCount);
    r.SetLoopStart(c.loopStart);
    if (c.loopEnd != 0) r.SetLoopEnd(c.loopEnd);
    std::vector<int64_t> got;
    uint8_t block[256];
    for (size_t n = 0; c.reads == 0 || n < c.reads; ++n) {
      if (!r.ReadLooping(block, 256)) break;
      for (int f = 0; f < 64; ++f) got.push_back(FrameAt(block + 4 * f));
      ASSERT_LT(n, 1000u) << c.name;
    }
    // Finite music ends inside a read, whose bytes are not counted.
    std::vector<int64_t> want = c.frames;
    want.resize(c.reads != 0 ? c.reads * 64 : want.size() / 64 * 64);
    EXPECT_EQ(got, want) << c.name;
  }
}

TEST_F(WaveReaderTest, PositionCountsFromTheLoopStartAfterATurn) {
  bgmfeeder::CWaveReader r;
  ASSERT_TRUE(r.Open(Put("ramp.wav", RampWav(100)), 0, 0, 300));
  r.SetLoopCount(0);
  r.SetLoopStart(10);
  uint8_t block[4 * 60];
  ASSERT_TRUE(r.ReadLooping(block, sizeof block));
  EXPECT_EQ(r.position(), 60 * 4);
  ASSERT_TRUE(r.ReadLooping(block, sizeof block));  // 40 frames to the end, 20 from frame 10
  EXPECT_EQ(FrameAt(block + 4 * 39), 99);
  EXPECT_EQ(FrameAt(block + 4 * 40), 10);
  EXPECT_EQ(r.position(), (10 + 20) * 4);
}

TEST_F(WaveReaderTest, SeekMovesTheNextReadToTheFrame) {
  bgmfeeder::CWaveReader r;
  ASSERT_TRUE(r.Open(Put("ramp.wav", RampWav(3000)), 0, 0, 1000));
  ASSERT_TRUE(r.SeekFrame(2000));
  EXPECT_EQ(r.position(), 2000 * 4);
  uint8_t block[8];
  ASSERT_TRUE(r.ReadLooping(block, 8));
  EXPECT_EQ(FrameAt(block), 2000);
  EXPECT_EQ(FrameAt(block + 4), 2001);
  ASSERT_TRUE(r.SeekFrame(3000));  // the end: nothing more to read
  EXPECT_FALSE(r.ReadLooping(block, 4));
}

TEST_F(WaveReaderTest, ALoopThatCannotBeReadShowsTheReadError) {
  // The loop starts past the loop end: after the turn nothing can be read.
  bgmfeeder::CWaveReader r;
  ASSERT_TRUE(r.Open(Put("ramp.wav", RampWav(100)), 0, 0, 300));
  r.SetLoopCount(0);
  r.SetLoopStart(80);
  r.SetLoopEnd(50);
  std::vector<uint8_t> out(4 * 64);
  testsupport::NoticeCapture capture;
  // What the stream buffer already holds is read first; then the turn fails.
  int reads = 0;
  while (reads < 10 && r.ReadLooping(out.data(), int32_t(out.size()))) ++reads;
  EXPECT_LT(reads, 10);
  const auto& notices = capture.Notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0],
            "ファイルのリードエラー、ファイルの読み取り負荷が増大している可能性あり。");
}

}  // namespace
