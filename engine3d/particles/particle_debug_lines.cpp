// The debug lines of an edited particle effect (particle_debug_lines.h).
#include "engine3d/particles/particle_debug_lines.h"

#include <cmath>

#include "engine3d/core/math3d.h"
#include "engine3d/particles/particle_effect.h"
#include "engine3d/particles/particle_keys.h"
#include "engine3d/particles/particle_vectors.h"

namespace teskengine {
using particlemath::PosOf;
namespace {

// Turns one emitter's path, posture and spawn shape into coloured line segments appended to a list
// the caller owns. AddEmitterPathLines drives the work: it takes positions from the emitter, asks
// GetEmitterOrientation for the turn at a frame, and calls the shape builders. Each shape is laid
// out around a local origin, turned by a quaternion and moved to its point, and its segments reach
// the vector through AddLine. Nothing is cleared here, so the output adds to what the list already
// holds.
constexpr LineColour kLineWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr LineColour kLineSelected{0.0f, 1.0f, 1.0f, 1.0f};
constexpr LineColour kLineSegmentStart{0.0f, 0.8f, 0.8f, 1.0f};
constexpr LineColour kLineCurrent{1.0f, 1.0f, 0.0f, 1.0f};
constexpr LineColour kLineDisc{0.3f, 0.75f, 0.85f, 1.0f};
constexpr LineColour kLineAxis[3] = {
    {1.0f, 0.25f, 0.25f, 1.0f}, {0.0f, 0.8f, 0.0f, 1.0f}, {0.4f, 0.4f, 1.0f, 1.0f}};
// Shared by circles and cones: one step is 360 / 20 = 18 degrees, and the line counts of both
// shapes follow from it.
constexpr int kCircleSegments = 20;
constexpr float kTwoPi = 6.2831855f;

// Turns first and moves second; the other order would swing the shape around the effect's origin
// instead of around its own point.
math::Vector3 PlaceLocal(const math::Vector3& local, const math::Matrix& turn,
                    const math::Vector3& point) {
  math::Vector3 p;
  math::TransformVector3(&local, &p, &turn);
  return {p.x + point.x, p.y + point.y, p.z + point.z};
}

math::Matrix QuaternionTurn(const math::Quaternion& q) {
  math::Matrix m;
  math::MatrixFromQuaternion(&q, &m);
  return m;
}

// q after a quarter turn that brings the Y axis onto X (axis 0), keeps it (1) or brings it onto
// Z (2).
math::Quaternion TowardsAxis(const math::Quaternion& q, int axis) {
  if (axis == 1) return q;
  math::Matrix quarter;
  if (axis == 0) {
    math::MatrixRotationZ(&quarter, -90.0f);
  } else {
    math::MatrixRotationX(&quarter, 90.0f);
  }
  const math::Matrix m = QuaternionTurn(q);
  // The quarter turn is the left factor, so with row vectors it applies before q and the result
  // follows the emitter's own turned axis, not a fixed one. The product is left in `quarter`.
  math::MatrixMultiply(&quarter, &m);
  math::Quaternion out;
  math::QuaternionFromMatrix(&quarter, &out);
  return out;
}

void AddMarker(const CEmitter& emitter, std::vector<CLine>& lines, const math::Vector3& point,
               const LineColour& colour, const math::Quaternion& q) {
  if (emitter.kind == 2) {
    AddCameraMarkerLines(lines, point, colour, q);
  } else {
    AddOrientedBoxLines(lines, point, colour, q);
  }
}

}  // namespace

void AddLine(std::vector<CLine>& lines, const math::Vector3& from, const math::Vector3& to,
             const LineColour& colour) {
  const uint32_t argb = ColorToARGB(colour.r, colour.g, colour.b, colour.a);
  CLine line;
  line.a = {from.x, from.y, from.z, argb};
  line.b = {to.x, to.y, to.z, argb};
  lines.push_back(line);
}

void AddOrientedBoxLines(std::vector<CLine>& lines, const math::Vector3& point,
                         const LineColour& colour, const math::Quaternion& q) {
  constexpr float s = 0.05f;
  const math::Matrix turn = QuaternionTurn(q);
  math::Vector3 c[8];
  for (int i = 0; i < 8; ++i) {
    // Bits 0, 1 and 2 of the index choose the signs of x, y and z: corner 5 is (0.05, -0.05, 0.05)
    // before the turn.
    c[i] = PlaceLocal({i & 1 ? s : -s, i & 2 ? s : -s, i & 4 ? s : -s}, turn, point);
  }
  for (int i = 0; i < 8; ++i) {
    for (int bit = 1; bit < 8; bit <<= 1) {
      // Two corners share an edge when their indices differ in one bit. Starting only from the end
      // whose bit is clear draws each edge once: 8 x 3 / 2 = 12.
      if ((i & bit) == 0) AddLine(lines, c[i], c[i | bit], colour);
    }
  }
}

void AddCameraMarkerLines(std::vector<CLine>& lines, const math::Vector3& point,
                          const LineColour& colour, const math::Quaternion& q) {
  AddOrientedBoxLines(lines, point, colour, q);
  const math::Matrix turn = QuaternionTurn(q);
  constexpr float nearHalf = 0.05f, nearDepth = 0.05f, farHalf = 0.075f, farDepth = 0.075f;
  // Listed around the square, so corners i and (i + 1) % 4 are neighbours.
  static constexpr float kCorners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  math::Vector3 nearC[4], farC[4];
  for (int i = 0; i < 4; ++i) {
    // The near square coincides with the box's +Z face, whose edges are already drawn; only the
    // connecting edges and the far square are added below.
    nearC[i] = PlaceLocal({kCorners[i][0] * nearHalf, kCorners[i][1] * nearHalf, nearDepth}, turn, point);
    farC[i] = PlaceLocal({kCorners[i][0] * farHalf, kCorners[i][1] * farHalf, farDepth}, turn, point);
  }
  for (int i = 0; i < 4; ++i) {
    AddLine(lines, nearC[i], farC[i], colour);
    AddLine(lines, farC[i], farC[(i + 1) % 4], colour);
  }
}

void AddCircleLines(std::vector<CLine>& lines, const math::Vector3& centre,
                    const LineColour& colour, const math::Quaternion& q, float radius) {
  const math::Matrix turn = QuaternionTurn(q);
  math::Vector3 previous = PlaceLocal({radius, 0.0f, 0.0f}, turn, centre);
  // Runs to kCircleSegments inclusive: the last step is the full turn, which closes the ring at
  // the starting point.
  for (int i = 1; i <= kCircleSegments; ++i) {
    const float a = kTwoPi * float(i) / float(kCircleSegments);
    const math::Vector3 next =
        PlaceLocal({radius * std::cos(a), 0.0f, radius * std::sin(a)}, turn, centre);
    AddLine(lines, previous, next, colour);
    previous = next;
  }
}

void AddConeLines(std::vector<CLine>& lines, const math::Vector3& point, const LineColour& colour,
                  const math::Quaternion& q, float size) {
  const math::Matrix turn = QuaternionTurn(q);
  const math::Vector3 tip = PlaceLocal({0.0f, size, 0.0f}, turn, point);
  const float r = size * 0.25f;
  for (int i = 0; i < kCircleSegments; ++i) {
    const float a = kTwoPi * float(i) / float(kCircleSegments);
    AddLine(lines, PlaceLocal({r * std::cos(a), 0.0f, r * std::sin(a)}, turn, point), tip, colour);
  }
}

void AddArrowLines(std::vector<CLine>& lines, const math::Vector3& origin,
                   const LineColour& colour, const math::Quaternion& q) {
  const math::Matrix turn = QuaternionTurn(q);
  // The head starts where the shaft ends, so the tip lies 0.75 + 0.25 = 1 unit from the origin.
  const math::Vector3 end = PlaceLocal({0.0f, 0.75f, 0.0f}, turn, origin);
  AddLine(lines, origin, end, colour);
  AddConeLines(lines, end, colour, q, 0.25f);
}

math::Quaternion GetEmitterOrientation(const CEmitter& emitter, const CParticleEffect* effect,
                                       float frame) {
  math::Quaternion q = EvaluateRotationKeys(emitter.rotationKeys, emitter.moveType, frame);
  // -1 stands both for a null effect and for a name not found; the test below separates them. An
  // unknown target leaves the key rotation in place.
  const int32_t target = effect != nullptr ? effect->FindEmitter(emitter.targetName) : -1;
  if (emitter.postureType == 4 && (effect == nullptr || target != -1)) {
    q = {0.0f, 0.0f, 0.0f, 1.0f};
    if (effect != nullptr) {
      const CEmitter& aim = effect->emitters[size_t(target)];
      const CEmitterPos from = emitter.GetPosition(frame), to = aim.GetPosition(frame);
      math::Vector3 dir{to.x - from.x, to.y - from.y, to.z - from.z};
      math::NormalizeVector3(&dir);
      math::Vector3 side{dir.z, 0.0f, -dir.x};  // (0, 1, 0) x dir
      math::NormalizeVector3(&side);
      // dir x side, of unit length because both are unit and perpendicular. A target straight
      // along +Z gives side (1, 0, 0) and up (0, 1, 0), which is the identity.
      const math::Vector3 up{dir.y * side.z - dir.z * side.y, dir.z * side.x - dir.x * side.z,
                             dir.x * side.y - dir.y * side.x};
      math::Matrix m;
      math::MatrixIdentity(&m);
      // With row vectors the rows are the images of the X, Y and Z axes, so +Z lands on dir.
      m.m[0] = side.x, m.m[1] = side.y, m.m[2] = side.z;
      m.m[4] = up.x, m.m[5] = up.y, m.m[6] = up.z;
      m.m[8] = dir.x, m.m[9] = dir.y, m.m[10] = dir.z;
      math::QuaternionFromMatrix(&m, &q);
    }
  }
  // Comes last so that it inverts key rotations and target rotations alike.
  if (emitter.kind == 2) q = {-q.x, -q.y, -q.z, q.w};
  return q;
}

bool AddEmitterPathLines(const CEmitter& emitter, const CParticleEffect* effect,
                         std::vector<CLine>& lines, float frame) {
  if (!emitter.showPath) return true;
  const KeyTrack<CEmitterPos>& keys = emitter.positionKeys;
  // The fraction is dropped, so the arrows of a key at frame 12 show from 12.0 until just before
  // 13.
  const float whole = std::trunc(frame);
  for (size_t k = 0; k < keys.size(); ++k) {
    const CKeyFrame<CEmitterPos>& key = keys[k];
    LineColour colour = kLineWhite;
    if (key.link == 0) {
      colour = kLineSelected;
    } else if (emitter.moveType == 1 && k % 3 == 0) {
      // A four-key Bezier segment shares its last key with the next one, so while every key
      // blends, segments start at keys 0, 3, 6 and so on.
      colour = kLineSegmentStart;
    }
    const math::Quaternion q = GetEmitterOrientation(emitter, effect, float(key.frame));
    const math::Vector3 at = PosOf(key.value);
    AddMarker(emitter, lines, at, colour, q);
    // Straight joins even for a Bezier path: they show the control polygon, not the curve.
    if (k > 0) AddLine(lines, PosOf(keys[k - 1].value), at, kLineWhite);
    if (float(key.frame) == whole) {
      for (int axis = 0; axis < 3; ++axis) {
        // Links 1, 2 and 3 highlight the X, Y and Z arrows.
        const LineColour& c = key.link == axis + 1 ? kLineSelected : kLineAxis[axis];
        AddArrowLines(lines, at, c, TowardsAxis(q, axis));
      }
    }
  }
  const math::Vector3 p = PosOf(emitter.GetPosition(frame));
  const math::Quaternion q = GetEmitterOrientation(emitter, effect, frame);
  // The size test comes first because front and back need a key. Outside the key range only this
  // marker is left out; the spawn shape is still drawn.
  if (keys.size() >= 2 && float(keys.front().frame) <= frame && frame <= float(keys.back().frame)) {
    AddMarker(emitter, lines, p, kLineCurrent, q);
  }
  if (emitter.spawnPosType == 1) {
    for (int axis = 0; axis < 3; ++axis) {
      AddCircleLines(lines, p, kLineAxis[axis], TowardsAxis(q, axis), emitter.spawnDistance);
    }
  } else if (emitter.spawnPosType == 2) {
    AddCircleLines(lines, p, kLineDisc, q, emitter.spawnDistance);
  }
  return true;
}

}  // namespace teskengine
