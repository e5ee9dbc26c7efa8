// Time and byte conversions of the PCM format record. Products are 64-bit so that hours of
// 44.1 kHz audio do not overflow.
#include "media/sound/wave_format.h"

namespace vosk {

namespace {
uint64_t RateOr44100(uint32_t rate) {
  return rate != 0 ? rate : 44100u;
}
}  // namespace

uint32_t CWaveFormat::GetBlockSize() const {
  if (blockAlign_ != 0) return blockAlign_;
  const uint32_t derived = channels_ * bitsPerSample_ / 8;
  return derived != 0 ? derived : 4u;
}

uint32_t CWaveFormat::MsToBytes(uint32_t ms) const {
  const uint32_t frames = uint32_t(uint64_t(ms) * RateOr44100(samplesPerSec_) / 1000);
  return frames * GetBlockSize();
}

uint64_t CWaveFormat::BytesToMs(uint32_t bytes) const {
  if (avgBytesPerSec_ != 0) return uint64_t(bytes) * 1000 / avgBytesPerSec_;
  const uint32_t block = GetBlockSize();
  const uint32_t frames = (bytes - 1 + block) / block;
  return uint64_t(frames) * 1000 / RateOr44100(samplesPerSec_);
}

}  // namespace vosk
