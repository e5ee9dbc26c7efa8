// Feeds arbitrary sound files to the sound data: the factory (RIFF/WAVE or Ogg Vorbis by the
// first bytes) with every byte read back, the WAV walk over an open file, and the static buffer's
// whole-sound decode without a device.
//
// The first byte picks the path: 0 the factory from memory, 1 the WAV data from a file, 2 the
// Ogg data directly with seeks, 3 a static buffer's Create. Unless its bit 2 is set, every Ogg
// page found is given its right checksum first: a changed page would otherwise be dropped by
// libogg, and the Vorbis headers and packets behind it would never be reached.
#include <ogg/ogg.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/host_interfaces.h"
#include "fuzz/fuzz_support.h"
#include "media/sound/direct_sound.h"
#include "media/sound/sound_data.h"
#include "media/sound/sound_data_ogg.h"
#include "media/sound/sound_data_wav.h"
#include "media/sound/wave_format.h"
#include "platform/host_path.h"
#include "tests/support/vorbis_writer.h"

namespace {

class FuzzClock : public ITimer {
 public:
  uint32_t GetTime() override { return 0; }
};

void DrainSoundData(ISoundData* data) {
  std::vector<uint8_t> buffer(4096);
  uint32_t got = 0;
  const uint32_t size = data->GetDataSize();
  uint64_t total = 0;
  for (int i = 0; i < 4096 && data->Read(buffer.data(), 4000, &got) && got != 0; ++i) {
    if (got > 4000) std::abort();
    total += got;
  }
  if (total > size) std::abort();  // never more than announced
  data->Seek(size / 2);
  data->Read(buffer.data(), 333, &got);
  data->Seek(0);
  data->Read(buffer.data(), 4096, &got);
}

// Walks the pages from the first "OggS" on and writes each one's checksum; a page cut short by
// the end of the data is left as it is.
void MendOggChecksums(std::vector<uint8_t>& file) {
  size_t at = 0;
  while (at + 27 <= file.size()) {
    if (std::memcmp(file.data() + at, "OggS", 4) != 0) {
      ++at;
      continue;
    }
    const size_t headerBytes = 27 + size_t(file[at + 26]);
    if (at + headerBytes > file.size()) return;
    size_t bodyBytes = 0;
    for (size_t i = 27; i < headerBytes; ++i) bodyBytes += file[at + i];
    if (at + headerBytes + bodyBytes > file.size()) return;
    ogg_page page;
    page.header = file.data() + at;
    page.header_len = long(headerBytes);
    page.body = file.data() + at + headerBytes;
    page.body_len = long(bodyBytes);
    ogg_page_checksum_set(&page);
    at += headerBytes + bodyBytes;
  }
}

std::vector<std::vector<uint8_t>> SoundSeeds() {
  std::vector<uint8_t> wav = fuzzsupport::Bytes("RIFF");
  const uint8_t rest[] = {36 + 8, 0,    0, 0, 'W', 'A', 'V', 'E', 'f',  'm',  't', ' ',
                          16,     0,    0, 0, 1,   0,   2,   0,   0x44, 0xAC, 0,   0,
                          0x10,   0xB1, 2, 0, 4,   0,   16,  0,   'd',  'a',  't', 'a',
                          8,      0,    0, 0, 1,   2,   3,   4,   5,    6,    7,   8};
  wav.insert(wav.end(), rest, rest + sizeof rest);
  std::vector<std::vector<uint8_t>> seeds;
  for (uint8_t path = 0; path < 4; ++path) {
    std::vector<uint8_t> seed = {path};
    seed.insert(seed.end(), wav.begin(), wav.end());
    seeds.push_back(seed);
  }
  // Small Vorbis files laid down field by field: a sound one, and one whose residue 0 stage book
  // has no dimension (libvorbis divides by zero decoding it), on the paths that read Ogg.
  testsupport::VorbisDesc zeroDivisor;
  zeroDivisor.residueType = 0;
  zeroDivisor.stageBookDimension = 0;
  for (const testsupport::VorbisDesc& desc : {testsupport::VorbisDesc{}, zeroDivisor}) {
    const std::vector<uint8_t> ogg = testsupport::VorbisFile(desc);
    for (uint8_t path : {0, 2, 3}) {
      std::vector<uint8_t> seed = {path};
      seed.insert(seed.end(), ogg.begin(), ogg.end());
      seeds.push_back(seed);
    }
  }
  return seeds;
}

}  // namespace

// libvorbisfile loses the serial-number list of a later link whose headers it refuses (8 bytes
// per damaged chained file, inside ov_open_callbacks); that upstream leak is not ours to mend. The
// open check refuses the plain cases (a link whose Vorbis headers stop short) before vorbisfile
// sees them; any other leak, ours included, still fails the run.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libvorbisfile.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  setenv("PLAYHOST_AUDIO", "none", 1);
  fuzzsupport::WriteSeeds(SoundSeeds());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const uint8_t path = data[0] % 4;
  std::vector<uint8_t> bytes(data + 1, data + size);
  if ((data[0] & 4) == 0) MendOggChecksums(bytes);
  const uint8_t* file = bytes.data();
  const auto n = uint32_t(size - 1);
  switch (path) {
    case 0: {
      vosk::CWaveFormat format;
      if (ISoundData* sound = vosk::CreateSoundDataFromMemory(file, n, &format)) {
        DrainSoundData(sound);
        sound->Release();
      }
      break;
    }
    case 1: {
      const std::string host = fuzzsupport::ScratchFolder() + "/s.wav";
      if (!fuzzsupport::WriteScratchFile(host, file, n)) std::abort();
      vosk::CSoundDataWav wav;
      if (wav.OpenFile(platform::HostToEnginePath(host).c_str(), 0, 0xFFFFFFFFu)) {
        DrainSoundData(&wav);
      }
      break;
    }
    case 2: {
      decodeogg::CSoundDataOgg ogg;
      if (ogg.OpenMemory(file, n)) DrainSoundData(&ogg);
      break;
    }
    case 3: {
      FuzzClock clock;
      vosk::ISoundBufferFactory* factory = vosk::CreateDirectSound(&clock);
      vosk::ISoundBuffer* buffer = factory->CreateBuffer(false);
      buffer->Create(file, n);
      buffer->Release();
      factory->Release();
      break;
    }
  }
  return 0;
}
