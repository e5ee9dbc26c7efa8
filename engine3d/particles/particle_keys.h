// What a particle effect view evaluates itself: the emitter's size and rotation lists at a frame,
// and the random numbers and vectors a particle's start values are drawn from. Every value drawn
// advances the emitter's one generator, and the rejection loops below decide how many values a
// call takes, so the order of the calls fixes every particle of a seeded emitter.
#pragma once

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

// A direction from the cube of side 1 about the origin, normalised (unless it came out 0).
math::Vector3 RandomDirection(math::CRand521& generator);
// A point in the ball of radius r; (r, 0, 0) when no try falls inside.
math::Vector3 RandomPointInSphere(float r, math::CRand521& generator);
// A point in the horizontal disc of radius r; (r, 0, 0) when no try falls inside.
math::Vector3 RandomPointInDisc(float r, math::CRand521& generator);
// A direction within `degrees` of the axis (axis . v >= cos); the axis itself for an angle of 0
// or less (nothing drawn) and when no try is accepted.
math::Vector3 RandomDirectionInCone(const math::Vector3& axis, float degrees,
                                    math::CRand521& generator);
// axis x RandomDirection, normalised (unless it came out 0).
math::Vector3 RandomPerpendicularDirection(const math::Vector3& axis, math::CRand521& generator);

}  // namespace teskengine
