// RIFF/WAVE files laid down chunk by chunk for the sound tests: chunks in any order, odd sizes
// with or without their pad byte, "smpl" loop points, declared sizes that lie, truncations; and
// the PCM of test tones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

class WavWriter {
 public:
  // "fmt " of 16 bytes for plain PCM (block align and bytes per second derived).
  WavWriter& Fmt(uint16_t channels, uint32_t rate, uint16_t bits);
  // "fmt " with every field given; a body size above 16 adds zero bytes (WAVEFORMATEX, ...).
  WavWriter& FmtRaw(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t avg_bytes,
                    uint16_t block_align, uint16_t bits, uint32_t body_size = 16);
  // "data" with the PCM; `declared_size` replaces the size field when not ~0.
  WavWriter& Data(const std::vector<uint8_t>& pcm, uint32_t declared_size = ~0u);
  // Any chunk; an odd body gets its RIFF pad byte when `pad`.
  WavWriter& Chunk(const std::string& id, const std::vector<uint8_t>& body, bool pad = true);
  // "smpl" with one forward loop from `start_frame` to `end_frame`.
  WavWriter& Smpl(uint32_t start_frame, uint32_t end_frame);

  // "RIFF", the size of what follows, "WAVE", then the chunks in the order given.
  std::vector<uint8_t> Bytes() const;

 private:
  std::vector<uint8_t> chunks_;
};

// Interleaved 16-bit PCM of a sine tone (same on every channel).
std::vector<uint8_t> SinePcm16(uint32_t rate, uint32_t channels, uint32_t frames, double hz,
                               double amplitude = 16000.0);
// Unsigned 8-bit PCM of a sine tone.
std::vector<uint8_t> SinePcm8(uint32_t rate, uint32_t channels, uint32_t frames, double hz,
                              double amplitude = 100.0);
// A whole 16-bit PCM WAV file of a sine tone.
std::vector<uint8_t> SineWav16(uint32_t rate, uint32_t channels, uint32_t frames, double hz,
                               double amplitude = 16000.0);

// Interleaved 16-bit PCM of a counting ramp: sample c of frame f is (f * channels + c) as 16 bits,
// so every sample names its frame and channel (for frames * channels up to 65536).
std::vector<uint8_t> RampPcm16(uint32_t channels, uint32_t frames);

// A whole 16-bit stereo WAV file at 44100 Hz holding one level on both channels: a capture then
// shows how many copies of it sound at once.
std::vector<uint8_t> LevelWav16(uint32_t frames, int16_t level);

}  // namespace testsupport
