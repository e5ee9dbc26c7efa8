// Motion playback state (motion_state.h).
#include "engine3d/core/scene/motion_state.h"

#include <cstring>

namespace teskengine {
namespace {

// Advances a motion's frame by elapsed time, wraps or clamps it, and saves and restores the state.
// Save and Load must keep the same field order, because the bytes carry no names.
int32_t FloatBits(float f) {
  int32_t bits = 0;
  std::memcpy(&bits, &f, 4);
  return bits;
}

}  // namespace

void CMotionState::Update(int32_t elapsedMs, float speed) {
  if (mode == kStopped) return;
  frame += float(elapsedMs) * speed * 0.001f;
  if (mode == kLoop) {
    if (loopBegin == loopEnd) {
      frame = loopBegin;
    } else {
      // Each return keeps the overshoot: in a loop from 10 to 20, frame 23 becomes 13. With
      // loopEnd below loopBegin every pass raises the frame, so only kMaxWraps ends it.
      for (int32_t wraps = 0; wraps < kMaxWraps && frame >= loopEnd; ++wraps) {
        frame = (frame - loopEnd) + loopBegin;
      }
    }
  }
  if (begin > frame) {
    frame = begin;
  } else if (frame > end) {
    frame = end;
  }
  if (mode == kPlayOnce && frame >= end) mode = kStopped;
}

bool CMotionState::Save(fileimage::CFileImageMaker& writer) const {
  writer.WriteInt(mode);
  for (float f : {frame, begin, end, loopBegin, loopEnd}) writer.WriteInt(FloatBits(f));
  return true;
}

bool CMotionState::Load(fileimage::CFileImageAnalyser& reader) {
  int32_t bits = 0;
  if (!reader.ReadInt(mode) || !reader.ReadInt(bits)) return false;
  std::memcpy(&frame, &bits, 4);
  return reader.ReadFloat(begin) && reader.ReadFloat(end) && reader.ReadFloat(loopBegin) &&
         reader.ReadFloat(loopEnd);
}

}  // namespace teskengine
