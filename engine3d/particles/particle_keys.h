// What a particle effect view evaluates itself: the emitter's size and rotation lists at a frame,
// and the random numbers and vectors a particle's start values are drawn from. Every value drawn
// advances the emitter's one generator, and the rejection loops below decide how many values a
// call takes, so the order of the calls fixes every particle of a seeded emitter.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine3d/particles/particle_effect.h"
#include "foundation/math_kit.h"

namespace teskengine {

// Halvings of the curve parameter when a Bezier segment is searched for a frame.
constexpr int kBezierHalvings = 8;
// Tries of a rejection draw before it gives its fallback.
constexpr int kDrawTries = 100;

// The index of the last key whose frame is not above f, walking forward from `from` (from itself
// when the next key is already past f).
template <class Value>
size_t WalkKeys(const KeyTrack<Value>& keys, size_t from, float f) {
  size_t i = from;
  while (i + 1 < keys.size() && float(keys[i + 1].frame) <= f) ++i;
  return i;
}

// The generator's next word x as x / 4294967295 (in double, then float): 0 and 1 included. The
// product with the reciprocal rounds to the same float as the quotient for every 32-bit word
// (checked over all 2^32 of them) and costs far less.
inline float UniformOf(uint32_t word) {
  constexpr double kReciprocal = 1.0 / 4294967295.0;
  return float(double(word) * kReciprocal);
}
inline float NextUniform(math::CRand521& generator) { return UniformOf(generator.Next()); }

// A size list at frame f; 1 for an empty list.
float EvaluateScalarKeys(const KeyTrack<CEmitterSize>& keys, float f);

// A rotation list at frame f by the move type (0 straight, 1 Bezier; identity for any other).
math::Quaternion EvaluateRotationKeys(const KeyTrack<CEmitterRotate>& keys, int32_t moveType,
                                      float f);
math::Quaternion EvaluateRotationKeysLinear(const KeyTrack<CEmitterRotate>& keys, float f);
math::Quaternion EvaluateRotationKeysBezier(const KeyTrack<CEmitterRotate>& keys, float f);
// The curve of `count` (2 to 4) keys from `first` at frame f.
math::Quaternion EvaluateRotationBezierSegment(const KeyTrack<CEmitterRotate>& keys, size_t first,
                                               int32_t count, float f);
// The curve point at parameter t: the Bernstein blend of the keys' angles and frames.
void RotationBezierPoint(const KeyTrack<CEmitterRotate>& keys, size_t first, int32_t count,
                         float t, CEmitterRotate& angles, float& frame);

// The generator's next `count` words into `words`, in order: straight from the state while it
// holds that many more, one Next at a time across a refill.
template <int count>
inline void NextWords(math::CRand521& generator, uint32_t (&words)[count]) {
  const int32_t last = generator.index;
  if (last >= -1 && last + count < math::CRand521::kWords) {
    for (int k = 0; k < count; ++k) words[k] = generator.state[last + 1 + k];
    generator.index = last + count;
  } else {
    for (int k = 0; k < count; ++k) words[k] = generator.Next();
  }
}

// A direction from the cube of side 1 about the origin, normalised (unless it came out 0).
// Normalised as math::NormalizeVector3 does, step for step, but on the three values in registers.
inline math::Vector3 RandomDirection(math::CRand521& generator) {
  uint32_t w[3];
  NextWords(generator, w);
  const float x = UniformOf(w[0]) - 0.5f;
  const float y = UniformOf(w[1]) - 0.5f;
  const float z = UniformOf(w[2]) - 0.5f;
  const float length = std::sqrt(x * x + y * y + z * z);
  if (length == 0.0f) return {x, y, z};
  const float r = 1.0f / length;
  return {x * r, y * r, z * r};
}

// A point in the ball of radius r; (r, 0, 0) when no try falls inside.
//
// About half the tries miss, so a branch on each try's outcome is mispredicted about as often
// as not, and every misprediction waits for the whole chain from the words to the comparison.
// While the state holds six more words, two tries are worked out side by side and the first
// that falls inside is taken without a branch; only as many words as the tries up to it are
// consumed, so the words used and the point are those of trying one at a time.
inline math::Vector3 RandomPointInSphere(float r, math::CRand521& generator) {
  const auto coordinate = [](uint32_t word) { return UniformOf(word) * 2.0f - 1.0f; };
  const auto pick = [](bool first, float a, float b) {
    const uint32_t mask = first ? 0xFFFFFFFFu : 0u;
    return std::bit_cast<float>((std::bit_cast<uint32_t>(a) & mask) |
                                (std::bit_cast<uint32_t>(b) & ~mask));
  };
  int attempt = 0;
  while (attempt < kDrawTries) {
    const int32_t last = generator.index;
    if (attempt + 2 <= kDrawTries && last >= -1 && last + 6 < math::CRand521::kWords) {
      const uint32_t* w = generator.state + (last + 1);
      const float x1 = coordinate(w[0]), y1 = coordinate(w[1]), z1 = coordinate(w[2]);
      const float x2 = coordinate(w[3]), y2 = coordinate(w[4]), z2 = coordinate(w[5]);
      const float d1 = x1 * x1 + y1 * y1 + z1 * z1;
      const float d2 = x2 * x2 + y2 * y2 + z2 * z2;
      // One branch for "either falls inside" (the words give finite values only).
      if (std::min(d1, d2) <= 1.0f) {
        const bool in1 = d1 <= 1.0f;
        generator.index = last + (in1 ? 3 : 6);
        return {pick(in1, x1, x2) * r, pick(in1, y1, y2) * r, pick(in1, z1, z2) * r};
      }
      generator.index = last + 6;
      attempt += 2;
      continue;
    }
    uint32_t w[3];
    NextWords(generator, w);
    const float x = coordinate(w[0]), y = coordinate(w[1]), z = coordinate(w[2]);
    if (x * x + y * y + z * z <= 1.0f) return {x * r, y * r, z * r};
    ++attempt;
  }
  return {r, 0.0f, 0.0f};
}

// A point in the horizontal disc of radius r; (r, 0, 0) when no try falls inside.
inline math::Vector3 RandomPointInDisc(float r, math::CRand521& generator) {
  for (int attempt = 0; attempt < kDrawTries; ++attempt) {
    uint32_t w[2];
    NextWords(generator, w);
    const float x = UniformOf(w[0]) * 2.0f - 1.0f;
    const float z = UniformOf(w[1]) * 2.0f - 1.0f;
    if (x * x + z * z <= 1.0f) return {x * r, 0.0f, z * r};
  }
  return {r, 0.0f, 0.0f};
}
// A direction within `degrees` of the axis (axis . v >= cos); the axis itself for an angle of 0
// or less (nothing drawn) and when no try is accepted.
math::Vector3 RandomDirectionInCone(const math::Vector3& axis, float degrees,
                                    math::CRand521& generator);
// axis x RandomDirection, normalised (unless it came out 0).
math::Vector3 RandomPerpendicularDirection(const math::Vector3& axis, math::CRand521& generator);

}  // namespace teskengine
