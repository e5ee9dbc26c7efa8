// Measurements of captured audio for the sound tests: RMS level, the power of one frequency
// (Goertzel), and the normalised correlation of two stretches.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testsupport {

// The mix SDL's disk driver wrote: interleaved 16-bit little-endian samples.
inline std::vector<int16_t> ReadDiskCapture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  std::vector<int16_t> mix(bytes.size() / 2);
  for (size_t i = 0; i < mix.size(); ++i) {
    mix[i] = int16_t(uint16_t(uint8_t(bytes[2 * i])) | uint16_t(uint8_t(bytes[2 * i + 1])) << 8);
  }
  return mix;
}

// One channel (0 left, 1 right) of interleaved stereo, frames [begin, end).
inline std::vector<double> StereoChannel(const std::vector<int16_t>& stereo, int channel,
                                         size_t begin = 0, size_t end = ~size_t(0)) {
  std::vector<double> out;
  const size_t frames = stereo.size() / 2;
  if (end > frames) end = frames;
  for (size_t i = begin; i < end; ++i) out.push_back(stereo[2 * i + size_t(channel)]);
  return out;
}

inline double Rms(const std::vector<double>& x) {
  double sum = 0;
  for (double v : x) sum += v * v;
  return x.empty() ? 0.0 : std::sqrt(sum / double(x.size()));
}

inline double Decibels(double ratio) {
  return 20.0 * std::log10(ratio);
}

// Relative power of `hz` in the signal (Goertzel), normalised by the signal's own energy: near
// 0.5 for a pure tone at that frequency, near 0 for other frequencies.
inline double ToneShare(const std::vector<double>& x, double hz, double rate) {
  const double w = 2.0 * M_PI * hz / rate;
  const double coeff = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0, energy = 0;
  for (double v : x) {
    const double s = v + coeff * s1 - s2;
    s2 = s1;
    s1 = s;
    energy += v * v;
  }
  const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  return energy == 0 ? 0.0 : power / (energy * double(x.size()));
}

// Pearson correlation of a[ai, ai+n) and b[bi, bi+n).
inline double Correlation(const std::vector<double>& a, size_t ai, const std::vector<double>& b,
                          size_t bi, size_t n) {
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  for (size_t i = 0; i < n; ++i) {
    const double x = a[ai + i], y = b[bi + i];
    sa += x;
    sb += y;
    saa += x * x;
    sbb += y * y;
    sab += x * y;
  }
  const double cov = sab - sa * sb / double(n);
  const double va = saa - sa * sa / double(n), vb = sbb - sb * sb / double(n);
  return va <= 0 || vb <= 0 ? 0.0 : cov / std::sqrt(va * vb);
}

// The first frame whose magnitude passes `threshold` (the size when none does).
inline size_t FirstAudibleFrame(const std::vector<double>& x, double threshold = 64.0) {
  size_t i = 0;
  while (i < x.size() && std::fabs(x[i]) <= threshold) ++i;
  return i;
}

// Frames from the first to the last sample whose magnitude passes `threshold` (0 when none).
inline size_t AudibleFrames(const std::vector<double>& x, double threshold = 64.0) {
  size_t first = x.size(), last = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    if (std::fabs(x[i]) > threshold) {
      if (first == x.size()) first = i;
      last = i;
    }
  }
  return first == x.size() ? 0 : last - first + 1;
}

}  // namespace testsupport
