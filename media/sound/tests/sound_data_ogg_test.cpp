// Ogg Vorbis sound data against files encoded here with libvorbisenc and a plain vorbisfile
// decode of the same bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ref.h"
#include "media/sound/sound_buffer.h"
#include "media/sound/sound_data.h"
#include "media/sound/sound_data_ogg.h"
#include "media/sound/tests/ogg_encoder.h"
#include "media/sound/vorbis_setup.h"
#include "media/sound/wave_format.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vorbis_writer.h"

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
    common::Ref<ISoundData> data = common::AdoptRef(
        vosk::CreateSoundDataFromMemory(c.file.data(), uint32_t(c.file.size()), &f));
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
    EXPECT_EQ(ReadAllOgg(data.get(), 3000), plain) << c.what;
    if (!c.read_starts_at_zero) continue;
    // Back to the start: the same first bytes again.
    ASSERT_TRUE(data->Seek(0));
    std::vector<uint8_t> again(1000);
    uint32_t got = 0;
    ASSERT_TRUE(data->Read(again.data(), 1000, &got));
    EXPECT_EQ(got, 1000u);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), plain.begin())) << c.what;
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
  common::Ref<ISoundData> data =
      common::AdoptRef(decodeogg::CreateSoundDataOgg(decodeogg::IID_SoundDataOgg));
  ASSERT_NE(data, nullptr);
  EXPECT_FALSE(data->IsOpen());
}

TEST(SoundDataOgg, BrokenFilesAreRefusedOrEndEarly) {
  const auto file = oggtest::EncodeTone(2, 44100, 8000, 440);
  const std::vector<uint8_t> plain = oggtest::DecodePlain(file);
  // Cut anywhere, or with bytes flipped in the middle: refused, or it reads without a crash.
  for (size_t cut = 12; cut < file.size(); cut += 97) {
    vosk::CWaveFormat f;
    common::Ref<ISoundData> data =
        common::AdoptRef(vosk::CreateSoundDataFromMemory(file.data(), uint32_t(cut), &f));
    if (data == nullptr) continue;
    EXPECT_LE(ReadAllOgg(data.get(), 4096).size(), plain.size());
  }
  for (size_t at = 30; at < file.size(); at += 211) {
    std::vector<uint8_t> bent = file;
    bent[at] ^= 0x5A;
    vosk::CWaveFormat f;
    common::Ref<ISoundData> data =
        common::AdoptRef(vosk::CreateSoundDataFromMemory(bent.data(), uint32_t(bent.size()), &f));
    if (data == nullptr) continue;
    ReadAllOgg(data.get(), 4096);
  }
}

class StillClock : public ITimer {
 public:
  uint32_t GetTime() override { return 0; }
};

// Setups that libvorbis accepts but cannot decode (a residue 0 stage book with no dimension
// divides by zero; a codebook whose lengths make no whole code is never built, and a seek then
// decodes with it) are refused at the open, on the static and the streaming path; the same small
// files with sound setups decode and seek.
TEST(SoundDataOgg, SetupsTheDecoderCannotSurviveAreRefusedAtTheOpen) {
  const struct {
    const char* what;
    testsupport::VorbisDesc desc;
    bool opens;
  } cases[] = {
      {"residue 1, stage book of 2", {}, true},
      {"residue 0, stage book of 2", {.residueType = 0}, true},
      {"residue 2, stage book of 2", {.residueType = 2}, true},
      {"stage book with a lattice", {.stageBookLookup = 1}, true},
      {"floor 0", {.floorType = 0}, true},
      {"residue 0, stage book of 0", {.residueType = 0, .stageBookDimension = 0}, false},
      {"residue 1, stage book of 0", {.stageBookDimension = 0}, false},
      {"residue 2, stage book of 0", {.residueType = 2, .stageBookDimension = 0}, false},
      {"stage book without values", {.stageBookLookup = 0}, false},
      {"class book of 0", {.classBookDimension = 0}, false},
      {"lattice of 0", {.stageBookDimension = 0, .stageBookLookup = 1}, false},
      {"class book code whole", {.classBookLengths = {1, 2, 2}}, true},
      {"class book code short of whole", {.classBookLengths = {1, 2}}, false},
      {"class book code of two halves of a half", {.classBookLengths = {2, 2}}, false},
      {"class book code overfull", {.classBookLengths = {1, 1, 1}}, false},
      {"second link cut after its first header", {.cutSecondLink = true}, false},
      {"setup page starting the stream again", {.startFlagAgain = true}, false},
      {"setup page starting the stream again, stage book of 0",
       {.residueType = 0, .stageBookDimension = 0, .startFlagAgain = true},
       false},
  };
  StillClock clock;
  common::Ref<vosk::ISoundBufferFactory> factory =
      common::AdoptRef(vosk::CreateDirectSoundOn(nullptr, &clock, nullptr));
  for (const auto& c : cases) {
    const std::vector<uint8_t> file = testsupport::VorbisFile(c.desc);
    const auto size = uint32_t(file.size());
    const std::vector<uint8_t> setup = testsupport::VorbisSetupPacket(c.desc);
    // The faults of the cut second link and the repeated start are in the pages, not in the
    // setup packet.
    const bool setupSound = c.desc.stageBookDimension != 0;
    EXPECT_EQ(decodeogg::IsVorbisSetupPacketDecodable(setup.data(), setup.size()),
              c.opens || c.desc.cutSecondLink || (c.desc.startFlagAgain && setupSound))
        << c.what;
    decodeogg::CSoundDataOgg data;
    const bool opened = data.OpenMemory(file.data(), size);
    EXPECT_EQ(opened, c.opens) << c.what;
    // 7 blocks of 128 samples after the first, 16-bit mono.
    if (opened) {
      EXPECT_EQ(ReadAllOgg(&data, 1000).size(), 7u * 128 * 2) << c.what;
      // A seek makes the decoder ready again: the books it had must still be there.
      EXPECT_TRUE(data.Seek(300)) << c.what;
      EXPECT_EQ(ReadAllOgg(&data, 1000).size(), 7u * 128 * 2 - 300) << c.what;
    }
    // Bytes before the first page are skipped by the check as by vorbisfile.
    std::vector<uint8_t> behindJunk = {'j', 'u', 'n', 'k', 0};
    behindJunk.insert(behindJunk.end(), file.begin(), file.end());
    decodeogg::CSoundDataOgg skipped;
    EXPECT_EQ(skipped.OpenMemory(behindJunk.data(), uint32_t(behindJunk.size())), c.opens)
        << c.what << ", behind junk";
    for (const bool streaming : {false, true}) {
      common::Ref<vosk::ISoundBuffer> buffer = common::AdoptRef(factory->CreateBuffer(streaming));
      EXPECT_EQ(buffer->Create(file.data(), size), c.opens)
          << c.what << ", streaming " << streaming;
    }
  }
}

}  // namespace
