/*
 * Builds RIFF/WAVE files in memory and computes the test PCM that goes into them. The chunk
 * methods append to one shared buffer, chunks_, and return the writer so that calls can be
 * chained; Bytes() puts the RIFF header in front of a copy of that buffer. Chunks land in call
 * order, and nothing checks that a format chunk exists or comes first, so a test can lay out a
 * file as it likes. Numbers are written low byte first by shifting, whatever the byte order of the
 * host.
 */
#include "tests/support/wav_writer.h"

#include <cmath>

namespace testsupport {

namespace {
void PutU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
// An id takes exactly four bytes: a shorter one is filled with spaces and a longer one is cut.
void PutId(std::vector<uint8_t>& out, const std::string& id) {
  for (size_t i = 0; i < 4; ++i) out.push_back(i < id.size() ? uint8_t(id[i]) : uint8_t(' '));
}
}  // namespace

WavWriter& WavWriter::Fmt(uint16_t channels, uint32_t rate, uint16_t bits) {
  // One frame across all channels: 2 channels of 16 bits give 4 bytes, so 44100 Hz gives 176400
  // bytes per second.
  const uint16_t block = uint16_t(channels * bits / 8);
  return FmtRaw(1, channels, rate, block * rate, block, bits);
}

WavWriter& WavWriter::FmtRaw(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t avg_bytes,
                             uint16_t block_align, uint16_t bits, uint32_t body_size) {
  PutId(chunks_, "fmt ");
  PutU32(chunks_, body_size);
  PutU16(chunks_, tag);
  PutU16(chunks_, channels);
  PutU32(chunks_, rate);
  PutU32(chunks_, avg_bytes);
  PutU16(chunks_, block_align);
  PutU16(chunks_, bits);
  // The fields above already take 16 bytes, so a body size of 18 adds two zeros. A size below 16
  // changes only the size field; all 16 bytes are still written.
  for (uint32_t i = 16; i < body_size; ++i) chunks_.push_back(0);
  return *this;
}

WavWriter& WavWriter::Data(const std::vector<uint8_t>& pcm, uint32_t declared_size) {
  PutId(chunks_, "data");
  // Only the size field can differ from the data; the bytes and the padding below follow the real
  // PCM. A declared size of 0 is written as 0, since ~0 alone means "use the real size".
  PutU32(chunks_, declared_size != ~0u ? declared_size : uint32_t(pcm.size()));
  chunks_.insert(chunks_.end(), pcm.begin(), pcm.end());
  // RIFF chunks start at even offsets; the pad byte is not counted in the chunk's own size.
  if (pcm.size() % 2 != 0) chunks_.push_back(0);
  return *this;
}

WavWriter& WavWriter::Chunk(const std::string& id, const std::vector<uint8_t>& body, bool pad) {
  PutId(chunks_, id);
  PutU32(chunks_, uint32_t(body.size()));
  chunks_.insert(chunks_.end(), body.begin(), body.end());
  if (pad && body.size() % 2 != 0) chunks_.push_back(0);
  return *this;
}

WavWriter& WavWriter::Smpl(uint32_t start_frame, uint32_t end_frame) {
  std::vector<uint8_t> body;
  // Nine header fields and one loop of six fields make 60 bytes, so this chunk needs no pad byte.
  for (int i = 0; i < 7; ++i) PutU32(body, 0);  // manufacturer .. SMPTE offset
  PutU32(body, 1);                              // one loop
  PutU32(body, 0);                              // sampler data
  PutU32(body, 0);                              // cue point id
  PutU32(body, 0);                              // forward loop
  PutU32(body, start_frame);
  PutU32(body, end_frame);
  PutU32(body, 0);  // fraction
  PutU32(body, 0);  // play count: endless
  return Chunk("smpl", body);
}

std::vector<uint8_t> WavWriter::Bytes() const {
  std::vector<uint8_t> out;
  PutId(out, "RIFF");
  // The RIFF size covers the "WAVE" id (4 bytes) and the chunks, but not "RIFF" or the size field
  // itself, so the file is 8 bytes longer than this value.
  PutU32(out, uint32_t(4 + chunks_.size()));
  PutId(out, "WAVE");
  out.insert(out.end(), chunks_.begin(), chunks_.end());
  return out;
}

std::vector<uint8_t> SinePcm16(uint32_t rate, uint32_t channels, uint32_t frames, double hz,
                               double amplitude) {
  std::vector<uint8_t> out;
  out.reserve(size_t(frames) * channels * 2);
  for (uint32_t i = 0; i < frames; ++i) {
    // The product is a double before the division, so i / rate does not truncate. The amplitude
    // must stay within 32767 for the result to fit 16 bits.
    const auto v = int16_t(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)));
    for (uint32_t c = 0; c < channels; ++c) PutU16(out, uint16_t(v));
  }
  return out;
}

std::vector<uint8_t> SinePcm8(uint32_t rate, uint32_t channels, uint32_t frames, double hz,
                              double amplitude) {
  std::vector<uint8_t> out;
  out.reserve(size_t(frames) * channels);
  for (uint32_t i = 0; i < frames; ++i) {
    // 8-bit WAV samples are unsigned with silence at 128: the default amplitude of 100 spans 28 to
    // 228, and one above 127 would wrap.
    const long v = 128 + std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate));
    for (uint32_t c = 0; c < channels; ++c) out.push_back(uint8_t(v));
  }
  return out;
}

std::vector<uint8_t> SineWav16(uint32_t rate, uint32_t channels, uint32_t frames, double hz,
                               double amplitude) {
  return WavWriter()
      .Fmt(uint16_t(channels), rate, 16)
      .Data(SinePcm16(rate, channels, frames, hz, amplitude))
      .Bytes();
}

std::vector<uint8_t> RampPcm16(uint32_t channels, uint32_t frames) {
  std::vector<uint8_t> out;
  out.reserve(size_t(frames) * channels * 2);
  // Counts samples, not frames: with 2 channels, frame 3 on channel 1 is sample 7, stored as 07
  // 00.
  for (uint32_t i = 0; i < frames * channels; ++i) {
    out.push_back(uint8_t(i & 0xFF));
    out.push_back(uint8_t((i >> 8) & 0xFF));
  }
  return out;
}

std::vector<uint8_t> LevelWav16(uint32_t frames, int16_t level) {
  std::vector<uint8_t> pcm;
  pcm.reserve(size_t(frames) * 4);
  // Two samples per frame, one for each channel; a negative level is stored in two's complement,
  // so -2 becomes FE FF.
  for (uint32_t i = 0; i < frames * 2; ++i) {
    pcm.push_back(uint8_t(level & 0xFF));
    pcm.push_back(uint8_t((level >> 8) & 0xFF));
  }
  return WavWriter().Fmt(2, 44100, 16).Data(pcm).Bytes();
}

}  // namespace testsupport
