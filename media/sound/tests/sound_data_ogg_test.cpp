// Ogg Vorbis sound data against files encoded here with libvorbisenc and a plain vorbisfile
// decode of the same bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/sound/sound_data.h"
#include "media/sound/sound_data_ogg.h"
#include "media/sound/tests/ogg_encoder.h"
#include "media/sound/wave_format.h"
#include "tests/support/temp_dir.h"

namespace {

std::vector<uint8_t> ReadAllOgg(ISoundData* data, uint32_t step) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> buf(step);
  uint32_t got = 0;
  while (data->Read(buf.data(), step, &got) && got != 0) {
    out.insert(out.end(), buf.begin(), buf.begin() + got);
  }
  return out;
}

TEST(SoundDataOgg, DecodesLikeAPlainReadLoop) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    uint32_t channels, rate;
    // vorbisfile opens a chained file positioned after its first link, so a plain read loop
    // does not begin where Seek(0) goes.
    bool read_starts_at_zero;
  };
  std::vector<uint8_t> chained = oggtest::EncodeTone(2, 44100, 30000, 440, 1);
  const std::vector<uint8_t> second = oggtest::EncodeTone(2, 44100, 20000, 660, 2);
  chained.insert(chained.end(), second.begin(), second.end());
  const Case cases[] = {
      {"mono", oggtest::EncodeTone(1, 22050, 33333, 500), 1, 22050, true},
      {"stereo", oggtest::EncodeTone(2, 44100, 44100, 440), 2, 44100, true},
      {"chained", chained, 2, 44100, false},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.file.empty()) << c.what;
    const std::vector<uint8_t> plain = oggtest::DecodePlain(c.file);
    vosk::CWaveFormat f;
    ISoundData* data = vosk::CreateSoundDataFromMemory(c.file.data(), uint32_t(c.file.size()), &f);
    ASSERT_NE(data, nullptr) << c.what;
    EXPECT_EQ(data->GetDataSize(), oggtest::AnnouncedBytes(c.file)) << c.what;
    if (c.read_starts_at_zero) {
      EXPECT_EQ(data->GetDataSize(), plain.size()) << c.what;
    }
    EXPECT_EQ(f.GetFormatTag(), 1u);
    EXPECT_EQ(f.GetChannels(), c.channels) << c.what;
    EXPECT_EQ(f.GetSamplesPerSec(), c.rate) << c.what;
    EXPECT_EQ(f.GetBlockAlign(), 2 * c.channels) << c.what;
    EXPECT_EQ(f.GetAvgBytesPerSec(), 2 * c.channels * c.rate) << c.what;
    EXPECT_EQ(f.GetBitsPerSample(), 16u);
    // Reads of 3000 bytes do not match the decoder's steps; the PCM is still contiguous.
    EXPECT_EQ(ReadAllOgg(data, 3000), plain) << c.what;
    if (!c.read_starts_at_zero) {
      data->Release();
      continue;
    }
    // Back to the start: the same first bytes again.
    ASSERT_TRUE(data->Seek(0));
    std::vector<uint8_t> again(1000);
    uint32_t got = 0;
    ASSERT_TRUE(data->Read(again.data(), 1000, &got));
    EXPECT_EQ(got, 1000u);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), plain.begin())) << c.what;
    data->Release();
  }
}

TEST(SoundDataOgg, ReadsTheEndThenFails) {
  const auto file = oggtest::EncodeTone(2, 44100, 10000, 440);
  decodeogg::CSoundDataOgg data;
  ASSERT_TRUE(data.OpenMemory(file.data(), uint32_t(file.size())));
  const uint32_t size = data.GetDataSize();
  EXPECT_EQ(size, 40000u);
  std::vector<uint8_t> buf(1000);
  uint32_t got = 0;
  ASSERT_TRUE(data.Seek(size - 100));
  ASSERT_TRUE(data.Read(buf.data(), 1000, &got));
  EXPECT_EQ(got, 100u);
  EXPECT_FALSE(data.Read(buf.data(), 1000, &got));
  EXPECT_EQ(got, 0u);
  // Close keeps the position and the size, and seeking then fails.
  EXPECT_TRUE(data.Close());
  EXPECT_FALSE(data.IsOpen());
  EXPECT_EQ(uint32_t(data.GetPosition()), size);
  EXPECT_EQ(data.GetDataSize(), size);
  EXPECT_FALSE(data.Seek(0));
}

TEST(SoundDataOgg, OpenFileRegions) {
  const auto file = oggtest::EncodeTone(1, 22050, 5000, 440);
  testsupport::TempDir dir;
  // The Ogg file after 100 bytes of something else.
  std::string bytes(100, 'x');
  bytes.append(file.begin(), file.end());
  dir.WriteFile("s.ogg", bytes);
  dir.WriteFile("empty.ogg", "");
  const std::string path = dir.engine() + "\\s.ogg";
  decodeogg::CSoundDataOgg data;
  EXPECT_FALSE(data.OpenFile((dir.engine() + "\\empty.ogg").c_str(), 0, 0xFFFFFFFFu));
  EXPECT_FALSE(data.OpenFile(path.c_str(), uint32_t(bytes.size()), 0xFFFFFFFFu));
  ASSERT_TRUE(data.OpenFile(path.c_str(), 100, uint32_t(file.size())));
  EXPECT_EQ(data.GetDataSize(), 10000u);
  // Length 0xFFFFFFFF with an offset: up to the end of the file.
  ASSERT_TRUE(data.OpenFile(path.c_str(), 100, 0xFFFFFFFFu));
  EXPECT_EQ(data.GetDataSize(), 10000u);
  EXPECT_FALSE(data.OpenFile(path.c_str(), 100, uint32_t(file.size()) + 1));
}

TEST(SoundDataOgg, OtherInterfaceIdGivesNothing) {
  EXPECT_EQ(decodeogg::CreateSoundDataOgg(MakeInterfaceID("6BC3FF54-B427-4DFE-803F-51FE20E6EE5C")),
            nullptr);
  ISoundData* data = decodeogg::CreateSoundDataOgg(decodeogg::IID_SoundDataOgg);
  ASSERT_NE(data, nullptr);
  EXPECT_FALSE(data->IsOpen());
  data->Release();
}

TEST(SoundDataOgg, BrokenFilesAreRefusedOrEndEarly) {
  const auto file = oggtest::EncodeTone(2, 44100, 8000, 440);
  const std::vector<uint8_t> plain = oggtest::DecodePlain(file);
  // Cut anywhere, or with bytes flipped in the middle: refused, or it reads without a crash.
  for (size_t cut = 12; cut < file.size(); cut += 97) {
    vosk::CWaveFormat f;
    ISoundData* data = vosk::CreateSoundDataFromMemory(file.data(), uint32_t(cut), &f);
    if (data == nullptr) continue;
    EXPECT_LE(ReadAllOgg(data, 4096).size(), plain.size());
    data->Release();
  }
  for (size_t at = 30; at < file.size(); at += 211) {
    std::vector<uint8_t> bent = file;
    bent[at] ^= 0x5A;
    vosk::CWaveFormat f;
    ISoundData* data = vosk::CreateSoundDataFromMemory(bent.data(), uint32_t(bent.size()), &f);
    if (data == nullptr) continue;
    ReadAllOgg(data, 4096);
    data->Release();
  }
}

}  // namespace
