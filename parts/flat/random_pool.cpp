// The random pool of particle emitters and the even-paced sampling of a quadratic curve.
#include "parts/flat/random_pool.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace partsengine {

// Draws repeatable random words from generators kept by seed, and finds points spaced evenly along
// a quadratic curve. Fill must select a generator before words are drawn, and each draw moves that
// generator on until its seed is filled again. The curve half takes samples, sums the segment
// lengths and looks for the segment where the running sum reaches the target. The cache does the
// same with stored sums, so both must add in the same order to agree.
void CRandomPool::Fill(uint32_t seed) {
  // Cleared first because the eviction below may destroy the generator it points to.
  current_ = nullptr;
  const auto found = generators_.find(seed);
  if (found != generators_.end()) {
    current_ = found->second.get();
    current_->Rewind();
    return;
  }
  // With a capacity of 10 this leaves at most 9, making room for the new one. The order is that of
  // seeding; a rewind does not make a seed younger.
  while (!order_.empty() && int64_t(order_.size()) > int64_t(capacity_) - 1) {
    generators_.erase(order_.front());
    order_.pop_front();
  }
  auto generator = std::make_unique<math::CRand521>();
  generator->Seed(seed);
  current_ = generator.get();
  generators_.emplace(seed, std::move(generator));
  order_.push_back(seed);
}

uint32_t CRandomPool::NextWord() {
  return current_ != nullptr ? current_->Next() : 0u;
}

float CRandomPool::Advance() {
  if (current_ == nullptr) return 0.0f;
  return float(double(current_->Next()) * (1.0 / 4294967295.0));
}

namespace {

// The 1,024 samples at t = i / 1024 and the lengths of the 1,023 segments between them (x and y).
void SampleCurve(const FlatPoint3& p0, const FlatPoint3& p1, const FlatPoint3& p2,
                 std::vector<FlatPoint3>& samples, std::vector<float>& lengths) {
  samples.assign(kBezierSamples, FlatPoint3{});
  for (int32_t i = 0; i < kBezierSamples; ++i) {
    const float t = float(i) / float(kBezierSamples);
    const float a = 1.0f - t;
    const float c0 = a * a;
    const float c1 = 2.0f * t * a;
    const float c2 = t * t;
    samples[i].x = c0 * p0.x + c1 * p1.x + c2 * p2.x;
    samples[i].y = c0 * p0.y + c1 * p1.y + c2 * p2.y;
    samples[i].z = c0 * p0.z + c1 * p1.z + c2 * p2.z;
  }
  lengths.resize(kBezierSamples - 1);
  for (int32_t k = 0; k + 1 < kBezierSamples; ++k) {
    const float dx = samples[k + 1].x - samples[k].x;
    const float dy = samples[k + 1].y - samples[k].y;
    lengths[k] = std::sqrt(dx * dx + dy * dy);
  }
}

FlatPoint3 PointOnSegment(const FlatPoint3& from, const FlatPoint3& to, float along, float length) {
  // Callers come here only when the running sum passed the target within this segment, so length
  // is above 0.
  const float f = along / length;
  return {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f, from.z + (to.z - from.z) * f};
}

float SummedLength(const std::vector<float>& lengths) {
  float total = 0;
  for (float l : lengths) total += l;
  return total;
}

float TargetLength(float total, int32_t index) {
  return float(index) * (total / float(kBezierSamples));
}

}  // namespace

FlatPoint3 SampleQuadraticBezier(const FlatPoint3& p0, const FlatPoint3& p1, const FlatPoint3& p2,
                                 int32_t index) {
  if (index > kBezierSamples) return {};
  if (index < 0) index = 0;
  std::vector<FlatPoint3> samples;
  std::vector<float> lengths;
  SampleCurve(p0, p1, p2, samples, lengths);
  const float target = TargetLength(SummedLength(lengths), index);
  float sum = 0;
  for (int32_t k = 0; k + 1 < kBezierSamples; ++k) {
    const float before = sum;
    sum += lengths[k];
    // A curve of zero length stops here at once: sum and target are both 0, and sample 1 is
    // returned.
    if (sum == target) return samples[k + 1];
    if (sum > target)
      return PointOnSegment(samples[k], samples[k + 1], target - before, lengths[k]);
  }
  // Reached when a NaN length makes both comparisons fail.
  return {};
}

FlatPoint3 CQuadraticBezierCache::Sample(const FlatPoint3& p0, const FlatPoint3& p1,
                                         const FlatPoint3& p2, int32_t index) {
  if (index > kBezierSamples) return {};
  if (index < 0) index = 0;
  Key key;
  const float values[9] = {p0.x, p0.y, p0.z, p1.x, p1.y, p1.z, p2.x, p2.y, p2.z};
  // Bits, not values, make the key, so 0.0 and -0.0 count as two curves.
  std::memcpy(key.data(), values, sizeof values);
  auto it = curves_.find(key);
  if (it == curves_.end()) {
    // With no room to keep a curve, the loop below would go on popping an empty list.
    if (capacity_ == 0) return SampleQuadraticBezier(p0, p1, p2, index);
    while (curves_.size() >= capacity_) {
      curves_.erase(order_.front());
      order_.pop_front();
    }
    Curve curve;
    SampleCurve(p0, p1, p2, curve.samples, curve.lengths);
    curve.sums.resize(curve.lengths.size());
    float sum = 0;
    // Adds in the order of SummedLength, so the last sum equals its total to the bit.
    for (size_t k = 0; k < curve.lengths.size(); ++k) curve.sums[k] = sum += curve.lengths[k];
    curve.total = sum;
    order_.push_back(key);
    it = curves_.emplace(key, std::move(curve)).first;
  }
  const Curve& curve = it->second;
  // A NaN length breaks the order the search needs; the plain walk gives its answer.
  if (std::isnan(curve.total)) return SampleQuadraticBezier(p0, p1, p2, index);
  const float target = TargetLength(curve.total, index);
  // The sums never fall, so the first one that reaches the target is the walk's stop.
  const auto stop = std::lower_bound(curve.sums.begin(), curve.sums.end(), target);
  if (stop == curve.sums.end()) return {};
  const size_t k = size_t(stop - curve.sums.begin());
  if (*stop == target) return curve.samples[k + 1];
  // A NaN target, such as index 0 on an infinite length, lands here and gives the walk's answer.
  if (!(*stop > target)) return {};
  const float before = k == 0 ? 0.0f : curve.sums[k - 1];
  return PointOnSegment(curve.samples[k], curve.samples[k + 1], target - before, curve.lengths[k]);
}

void CQuadraticBezierCache::Clear() {
  // Both go together, as eviction takes its next key from the order list.
  curves_.clear();
  order_.clear();
}

}  // namespace partsengine
