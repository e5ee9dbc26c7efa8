// A test double of PixelBlender (build/bin/recording/PixelBlender.so): it answers the effect and
// parameter IDs as the component does and records every call. An Effect call is recorded with
// its arguments and handed to the test's inspector while its surfaces are alive; it answers the
// result the test scripts, and draws the last frame when told to.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "components/pixelblender/pixelblender_interfaces.h"

namespace recordingblender {

struct EffectCall {
  int32_t type;
  pixelblender::IScreenSurface* d;
  int32_t dx, dy;
  pixelblender::ISurface* s1;
  int32_t s1x, s1y;
  pixelblender::ISurface* s2;
  int32_t s2x, s2y, w, h;
  uint32_t duration;
};

struct BlenderState {
  // "pump", "skip", "timer" (with "null" when given none), "mode 1", "radius 9", "ampX 4",
  // "ampY 3", "turns 2", "effect 27".
  std::vector<std::string> log;
  std::vector<EffectCall> effects;
  pixelblender::IFramePump* pump = nullptr;
  pixelblender::ISkipTest* skip = nullptr;
  pixelblender::IEffectTimer* timer = nullptr;
  std::function<void(const EffectCall&)> inspect;
  int32_t result = 0;
  // When set, an effect answering result 0 ends as the component's does where its last frame is
  // a copy of S2 (every type but 2, 4 and 32): S2's rectangle copied into D. Otherwise the double
  // draws nothing.
  bool finalFrame = false;
  int32_t live = 0;
};

using StateFunction = BlenderState* (*)();
inline constexpr const char* kStateExport = "RecordingBlenderState";

}  // namespace recordingblender
