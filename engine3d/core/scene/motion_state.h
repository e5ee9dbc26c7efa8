// The playback position of a motion: mode, current frame, play range and loop range, advanced
// every frame and kept in the instance's save data as 24 bytes.
#pragma once

#include <cstdint>

#include "foundation/fileimage.h"

namespace teskengine {

class CMotionState {
 public:
  static constexpr int32_t kStopped = 0;
  static constexpr int32_t kPlayOnce = 1;
  static constexpr int32_t kLoop = 2;
  // Bound on the loop's returns in one update.
  static constexpr int32_t kMaxWraps = 65536;
  static constexpr size_t kSavedSize = 24;

  virtual ~CMotionState() = default;

  // Advances by elapsed x speed / 1000 frames (speed in frames per second), wraps a loop at its
  // upper end, keeps the frame inside the play range and stops a single play at its end.
  void Update(int32_t elapsedMs, float speed);
  // Mode, frame, begin, end, loop begin, loop end: six 32-bit little-endian values, the floats as
  // their bit patterns.
  bool Save(fileimage::CFileImageMaker& writer) const;
  // False as soon as fewer than 4 bytes remain; the fields read before keep their new values.
  bool Load(fileimage::CFileImageAnalyser& reader);

  int32_t mode = kStopped;
  float frame = 0.0f;
  float begin = 0.0f;
  float end = 0.0f;
  float loopBegin = 0.0f;
  float loopEnd = 0.0f;
};

}  // namespace teskengine
