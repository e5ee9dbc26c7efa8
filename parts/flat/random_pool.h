// Reproducible random numbers for particle emitters, and even-paced points on a quadratic curve.
//
// CRandomPool keeps one seeded generator per seed. Filling a seed it already holds rewinds that
// generator instead of seeding it again, so the particles born at one frame draw the same numbers
// at every frame they are drawn in. At most Capacity generators are kept; the oldest goes first.
//
// SampleQuadraticBezier walks a quadratic Bezier curve by arc length (1,024 samples, lengths in x
// and y only), so particles flying along it move at an even pace. CQuadraticBezierCache gives the
// same points bit for bit while keeping the samples of the curves it saw last.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "foundation/math_kit.h"

namespace partsengine {

class CRandomPool {
 public:
  static constexpr int32_t kDefaultCapacity = 10;

  CRandomPool() = default;
  CRandomPool(const CRandomPool&) = delete;
  CRandomPool& operator=(const CRandomPool&) = delete;

  // Selects the generator of the seed, rewound to where its seeding left it; a new seed first
  // drops the oldest generators until there is room, then seeds a new one.
  void Fill(uint32_t seed);
  // The next word of the current generator as a value in [0, 1] (word / 4294967295, rounded to
  // float); 0 without a current generator.
  float Advance();
  // The next 32-bit word of the current generator; 0 without one.
  uint32_t NextWord();

  int32_t GetCapacity() const { return capacity_; }
  // Values below 1 keep one generator.
  void SetCapacity(int32_t capacity) { capacity_ = capacity < 1 ? 1 : capacity; }
  size_t GetGeneratorCount() const { return generators_.size(); }
  bool HasGenerator(uint32_t seed) const { return generators_.count(seed) != 0; }

 private:
  int32_t capacity_ = kDefaultCapacity;
  math::CRand521* current_ = nullptr;
  std::map<uint32_t, std::unique_ptr<math::CRand521>> generators_;
  std::list<uint32_t> order_;  // seeds, oldest first
};

struct FlatPoint3 {
  float x = 0, y = 0, z = 0;
  bool operator==(const FlatPoint3&) const = default;
};

inline constexpr int32_t kBezierSamples = 1024;

// The point at index / 1024 of the curve's length (the last sample, not p2, at 1024); (0, 0, 0)
// above 1024. A negative index is taken as 0.
FlatPoint3 SampleQuadraticBezier(const FlatPoint3& p0, const FlatPoint3& p1, const FlatPoint3& p2,
                                 int32_t index);

// SampleQuadraticBezier with the samples and summed lengths of recent curves kept: a curve met
// again is answered by a binary search instead of 1,024 samples. The results are bit-identical.
class CQuadraticBezierCache {
 public:
  explicit CQuadraticBezierCache(size_t capacity = 1024) : capacity_(capacity) {}
  FlatPoint3 Sample(const FlatPoint3& p0, const FlatPoint3& p1, const FlatPoint3& p2,
                    int32_t index);
  size_t GetCurveCount() const { return curves_.size(); }
  void Clear();

 private:
  // The bit patterns of the three points (NaN compares like any other value).
  using Key = std::array<uint32_t, 9>;
  struct Curve {
    std::vector<FlatPoint3> samples;
    std::vector<float> lengths;  // of segment k
    std::vector<float> sums;     // summed length after segment k
    float total = 0;
  };

  size_t capacity_;
  std::map<Key, Curve> curves_;
  std::list<Key> order_;  // oldest first
};

}  // namespace partsengine
