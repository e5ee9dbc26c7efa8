// What the demo's sound archive holds: names, groups, rates and lengths, shared by the tool that
// makes it and the test that reads it back.
#pragma once

#include <cstdint>

namespace demosounds {

inline constexpr const char kMusicName[] = "demo_music";
inline constexpr int32_t kMusicGroup = 1;
inline constexpr uint32_t kMusicRate = 44100;
inline constexpr uint32_t kMusicFrames = 4 * kMusicRate;  // four seconds, eight beats

inline constexpr const char kEffectName[] = "demo_effect";
inline constexpr int32_t kEffectGroup = 2;
inline constexpr uint32_t kEffectRate = 44100;
inline constexpr uint32_t kEffectFrames = kEffectRate / 5;  // 0.2 seconds
inline constexpr double kEffectHz = 880.0;

}  // namespace demosounds
