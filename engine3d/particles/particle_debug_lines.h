// The debug lines of a particle effect while it is edited: per emitter, when its path display is
// on, a marker at every position key, the path between the keys, axis arrows at the key of the
// current frame, a marker at the emitter's current position and the outline of its spawn shape.
// All points are effect-space key coordinates; no instance transform is applied.
#pragma once

#include <vector>

#include "engine3d/core/engine3d_seams.h"
#include "foundation/math_kit.h"

namespace teskengine {

class CEmitter;
class CParticleEffect;

// A colour as r, g, b, a floats.
struct LineColour {
  float r, g, b, a;
};

void AddLine(std::vector<CLine>& lines, const math::Vector3& from, const math::Vector3& to,
             const LineColour& colour);
// A cube of half size 0.05 turned by q at the point: 12 lines.
void AddOrientedBoxLines(std::vector<CLine>& lines, const math::Vector3& point,
                         const LineColour& colour, const math::Quaternion& q);
// The box and a frustum from a square of half size 0.05 at depth 0.05 to one of half size 0.075
// at depth 0.075: 20 lines.
void AddCameraMarkerLines(std::vector<CLine>& lines, const math::Vector3& point,
                          const LineColour& colour, const math::Quaternion& q);
// A circle of the radius about the turned Y axis (in the turned XZ plane): 20 lines.
void AddCircleLines(std::vector<CLine>& lines, const math::Vector3& centre,
                    const LineColour& colour, const math::Quaternion& q, float radius);
// The cone of an arrow head sitting at the point, its tip `size` along the turned Y axis:
// 20 lines.
void AddConeLines(std::vector<CLine>& lines, const math::Vector3& point, const LineColour& colour,
                  const math::Quaternion& q, float size);
// A shaft of 0.75 along the turned Y axis and a cone head of size 0.25: 21 lines.
void AddArrowLines(std::vector<CLine>& lines, const math::Vector3& origin,
                   const LineColour& colour, const math::Quaternion& q);

// The emitter's rotation at the frame by its move type; for the target posture the rotation
// that turns +Z from the emitter towards its target (identity when `effect` is null); conjugated
// for camera emitters.
math::Quaternion GetEmitterOrientation(const CEmitter& emitter, const CParticleEffect* effect,
                                       float frame);
// Nothing unless the emitter's path display is on.
bool AddEmitterPathLines(const CEmitter& emitter, const CParticleEffect* effect,
                         std::vector<CLine>& lines, float frame);

}  // namespace teskengine
