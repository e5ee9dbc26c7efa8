// RIFF/WAVE sound data, the format record's conversions and the sound data factory, checked
// against bytes laid down from the RIFF table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/sound/sound_data.h"
#include "media/sound/sound_data_wav.h"
#include "media/sound/wave_format.h"
#include "tests/support/le_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_writer.h"

namespace {

using testsupport::LeBytes;
using testsupport::WavWriter;

// The canonical 44-byte header followed by `n` bytes of PCM (values 0, 1, 2, ...).
std::vector<uint8_t> CanonicalWav(uint32_t n) {
  LeBytes b;
  b.Tag("RIFF").U32(36 + n).Tag("WAVE");
  b.Tag("fmt ").U32(16).U16(1).U16(2).U32(44100).U32(176400).U16(4).U16(16);
  b.Tag("data").U32(n);
  for (uint32_t i = 0; i < n; ++i) b.bytes.push_back(uint8_t(i));
  return b.bytes;
}

std::string WavBytesAsString(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Opens the same bytes from memory and from a file: both must agree.
struct WavOpenBoth {
  vosk::CSoundDataWav memory;
  vosk::CSoundDataWav file;
  testsupport::TempDir dir;
  bool memory_ok = false;
  bool file_ok = false;
  explicit WavOpenBoth(const std::vector<uint8_t>& bytes) {
    memory_ok = memory.OpenMemory(bytes.data(), uint32_t(bytes.size()));
    dir.WriteFile("s.wav", WavBytesAsString(bytes));
    file_ok = file.OpenFile((dir.engine() + "\\s.wav").c_str(), 0, 0xFFFFFFFFu);
  }
};

TEST(WaveFormat, MillisecondsAndBytes) {
  struct Case {
    uint32_t rate, avg, block, channels, bits;
    uint32_t ms_in, bytes_out;
    uint32_t bytes_in;
    uint64_t ms_out;
  } cases[] = {
      {44100, 176400, 4, 2, 16, 1000, 176400, 176400, 1000},
      // Rate 0 and block 0: 44100 Hz and channels x bits / 8.
      {0, 0, 0, 2, 16, 1000, 176400, 176400, 1000},
      // No average: frames rounded up, then truncated milliseconds.
      {44100, 0, 4, 2, 16, 10, 1764, 5, 0},
      // Hours of audio do not overflow.
      {44100, 176400, 4, 2, 16, 3600000, 635040000, 635040000, 3600000},
      // Nothing known: blocks of 4 bytes.
      {0, 0, 0, 0, 0, 1000, 176400, 176400, 1000},
  };
  for (const Case& c : cases) {
    vosk::CWaveFormat f;
    f.SetSamplesPerSec(c.rate);
    f.SetAvgBytesPerSec(c.avg);
    f.SetBlockAlign(c.block);
    f.SetChannels(c.channels);
    f.SetBitsPerSample(c.bits);
    EXPECT_EQ(f.MsToBytes(c.ms_in), c.bytes_out) << c.rate << "/" << c.block;
    EXPECT_EQ(f.BytesToMs(c.bytes_in), c.ms_out) << c.rate << "/" << c.avg;
  }
  vosk::CWaveFormat g;
  g.SetSamplesPerSec(44100);
  g.SetBlockAlign(4);
  EXPECT_EQ(g.BytesToMs(176400), 1000u);  // (176400 + 3) / 4 frames
}

TEST(SoundDataWav, CanonicalHeaderOpensFromMemoryAndFile) {
  WavOpenBoth both(CanonicalWav(1300));
  ASSERT_TRUE(both.memory_ok);
  ASSERT_TRUE(both.file_ok);
  for (vosk::CSoundDataWav* s : {&both.memory, &both.file}) {
    EXPECT_EQ(s->GetDataSize(), 1300u);
    EXPECT_EQ(s->GetPosition(), 0);
    vosk::CWaveFormat f;
    ASSERT_TRUE(s->GetFormat(&f));
    EXPECT_EQ(f.GetFormatTag(), 1u);
    EXPECT_EQ(f.GetChannels(), 2u);
    EXPECT_EQ(f.GetSamplesPerSec(), 44100u);
    EXPECT_EQ(f.GetAvgBytesPerSec(), 176400u);
    EXPECT_EQ(f.GetBlockAlign(), 4u);
    EXPECT_EQ(f.GetBitsPerSample(), 16u);
    // 1000 bytes, then 300 of the 300 left, then nothing.
    std::vector<uint8_t> buf(1000);
    uint32_t got = 0;
    ASSERT_TRUE(s->Read(buf.data(), 1000, &got));
    EXPECT_EQ(got, 1000u);
    EXPECT_EQ(buf[999], uint8_t(999));
    ASSERT_TRUE(s->Read(buf.data(), 1000, &got));
    EXPECT_EQ(got, 300u);
    EXPECT_EQ(buf[0], uint8_t(1000));
    EXPECT_FALSE(s->Read(buf.data(), 1000, &got));
    EXPECT_EQ(got, 0u);
    // Seeking to the size fails, one before it works.
    EXPECT_FALSE(s->Seek(1300));
    ASSERT_TRUE(s->Seek(1299));
    ASSERT_TRUE(s->Read(buf.data(), 10, &got));
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(buf[0], uint8_t(1299));
    EXPECT_TRUE(s->Close());
    EXPECT_FALSE(s->IsOpen());
    EXPECT_EQ(s->GetPosition(), -1);
    EXPECT_EQ(s->GetDataSize(), 0u);
  }
}

TEST(SoundDataWav, RefusedHeaders) {
  const std::vector<uint8_t> pcm(8, 0x11);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"fmt of 18 bytes", WavWriter().FmtRaw(1, 2, 44100, 176400, 4, 16, 18).Data(pcm).Bytes()},
      {"extensible fmt", WavWriter().FmtRaw(0xFFFE, 2, 44100, 176400, 4, 16, 40).Data(pcm).Bytes()},
      {"no data chunk", WavWriter().Fmt(2, 44100, 16).Chunk("LIST", {1, 2, 3, 4}).Bytes()},
      {"not WAVE", LeBytes().Tag("RIFF").U32(100).Tag("AVI ").Tag("data").U32(0).bytes},
      {"not RIFF", LeBytes().Tag("RIFX").U32(100).Tag("WAVE").Tag("data").U32(0).bytes},
      // Ends inside the size field of "data": the id fits, its four size bytes do not.
      {"cut in the data size", LeBytes().Tag("RIFF").U32(20).Tag("WAVE").Tag("data").U16(8).bytes},
      // A chunk whose declared body runs past the end of the file.
      {"oversized chunk",
       LeBytes().Tag("RIFF").U32(40).Tag("WAVE").Tag("junk").U32(0xFFFFFFF0u).U32(0).bytes},
      {"fmt cut short", LeBytes().Tag("RIFF").U32(40).Tag("WAVE").Tag("fmt ").U32(16).U16(1).bytes},
  };
  for (const Case& c : cases) {
    WavOpenBoth both(c.bytes);
    EXPECT_FALSE(both.memory_ok) << c.what;
    EXPECT_FALSE(both.file_ok) << c.what;
  }
}

TEST(SoundDataWav, OddChunksWithAndWithoutPadByte) {
  const std::vector<uint8_t> pcm = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::vector<uint8_t> odd = {'a', 'b', 'c', 'd', 'e', 'f', 'g'};
  for (bool pad : {false, true}) {
    const auto bytes = WavWriter().Chunk("note", odd, pad).Fmt(2, 22050, 16).Data(pcm).Bytes();
    WavOpenBoth both(bytes);
    ASSERT_TRUE(both.memory_ok) << pad;
    ASSERT_TRUE(both.file_ok) << pad;
    for (vosk::CSoundDataWav* s : {&both.memory, &both.file}) {
      vosk::CWaveFormat f;
      s->GetFormat(&f);
      EXPECT_EQ(f.GetSamplesPerSec(), 22050u) << pad;
      uint8_t got[8] = {};
      uint32_t n = 0;
      ASSERT_TRUE(s->Read(got, 8, &n));
      EXPECT_EQ(std::vector<uint8_t>(got, got + n), pcm) << pad;
    }
  }
}

TEST(SoundDataWav, DataSizeBeyondTheBytesFailsTheLastRead) {
  std::vector<uint8_t> bytes = CanonicalWav(100);
  bytes[40] = 200;  // the "data" size now claims 200 bytes
  vosk::CSoundDataWav s;
  ASSERT_TRUE(s.OpenMemory(bytes.data(), uint32_t(bytes.size())));
  EXPECT_EQ(s.GetDataSize(), 200u);
  std::vector<uint8_t> buf(200);
  uint32_t got = 0;
  ASSERT_TRUE(s.Read(buf.data(), 60, &got));
  EXPECT_EQ(got, 60u);
  // 140 would pass the end of the copy: nothing is copied, not even the 40 bytes there.
  EXPECT_FALSE(s.Read(buf.data(), 140, &got));
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(s.GetPosition(), 60);
}

TEST(SoundDataFactory, RecognisesByTheFirstBytes) {
  vosk::CWaveFormat f;
  const std::vector<uint8_t> ogg_head = {'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0};
  EXPECT_EQ(vosk::CreateSoundDataFromMemory(ogg_head.data(), 11, &f), nullptr);
  const auto riff_avi = LeBytes().Tag("RIFF").U32(4).Tag("AVI ").bytes;
  EXPECT_EQ(vosk::CreateSoundDataFromMemory(riff_avi.data(), 12, &f), nullptr);
  EXPECT_EQ(vosk::DetectSoundFileType(riff_avi.data()), -1);
  EXPECT_EQ(vosk::DetectSoundFileType(ogg_head.data()), 1);
  const auto wav = CanonicalWav(16);
  EXPECT_EQ(vosk::CreateSoundDataFromMemory(wav.data(), uint32_t(wav.size()), nullptr), nullptr);
  ISoundData* data = vosk::CreateSoundDataFromMemory(wav.data(), uint32_t(wav.size()), &f);
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->IsOpen());
  EXPECT_EQ(data->GetDataSize(), 16u);
  EXPECT_EQ(f.GetAvgBytesPerSec(), 176400u);
  EXPECT_EQ(data->Release(), 0);
}

TEST(SoundDataWav, EveryTruncationIsRefusedOrReadSafely) {
  const auto whole = WavWriter()
                         .Chunk("LIST", {1, 2, 3})
                         .Fmt(1, 22050, 8)
                         .Smpl(10, 20)
                         .Data(testsupport::SinePcm8(22050, 1, 40, 1000))
                         .Bytes();
  for (size_t n = 1; n < whole.size(); ++n) {
    vosk::CSoundDataWav s;
    if (!s.OpenMemory(whole.data(), uint32_t(n))) continue;
    // Opened: the data chunk's header was there; reads stop where the bytes end.
    std::vector<uint8_t> buf(64);
    uint32_t got = 0;
    while (s.Read(buf.data(), 7, &got) && got != 0) {
    }
    EXPECT_LE(uint64_t(s.GetPosition()), n);
  }
}

}  // namespace
