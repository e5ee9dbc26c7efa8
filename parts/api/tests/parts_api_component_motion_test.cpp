// The motion functions driven by a script: keys for position, alpha, both colours, scale,
// rotation and shake read back frame by frame while the scene motion runs; CG-frame, gauge and
// numeral keys reach the sprite of the part's state; the CG-name check of function 169.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "parts/core/gauge_sprite.h"
#include "parts/core/ll_parts.h"
#include "parts/core/numeral_sprite.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_parts_view.h"
#include "parts/gui/gui_scene.h"
#include "tests/support/parts_harness.h"

// Named: the test files share unity batches.
namespace partsapi_component_motion_test {

using partsengine::CGUIComponent;
using testsupport::PartsArg;
using testsupport::PartsHarness;
using testsupport::PartsScript;

constexpr int32_t kStep = 50;
constexpr int32_t kFrames = 8;
constexpr int32_t kEnd = 400;  // the keys of the read-back table run from 0 to here

// A property with a key from `from` to `to` over 0..kEnd, read back by `getter` each frame.
struct KeyedProperty {
  const char* what;
  int32_t getter;
  float from, to;
  bool truncated;  // an integer value: the interpolation is truncated
};

float Expected(const KeyedProperty& p, int32_t t) {
  const float rate = float(std::min(t, kEnd)) / float(kEnd);
  const float v = p.from + (p.to - p.from) * rate;
  return p.truncated ? std::trunc(v) : v;
}

TEST(PartsEngineComponentMotion, KeyedPropertiesFollowTheSceneMotionFrameByFrame) {
  const KeyedProperty properties[] = {
      {"x", 86, 0, 100, false},         {"y", 87, 0, 40, false},
      {"alpha", 111, 255, 55, true},    {"add r", 113, 0, 100, true},
      {"add g", 114, 0, 200, true},     {"add b", 115, 0, 41, true},
      {"mul r", 117, 255, 155, true},   {"mul g", 118, 255, 55, true},
      {"mul b", 119, 255, 254, true},   {"mag x", 124, 1, 3, false},
      {"mag y", 125, 1, 2, false},      {"rotate x", 129, 0, 40, false},
      {"rotate y", 130, 0, -40, false}, {"rotate z", 131, 0, 80, false},
  };
  constexpr int32_t kPart = 10;
  constexpr int32_t kShaken = 11;
  constexpr int32_t kAmplitude = 1000;
  PartsHarness h;
  ASSERT_TRUE(h.StartEngine());
  PartsScript s;
  const PartsArg linear = PartsArg::Text("");
  s.Call(165, {kPart, 0.0f, 0.0f, 100.0f, 40.0f, 0, kEnd, linear});
  s.Call(166, {kPart, 255, 55, 0, kEnd, linear});
  s.Call(167, {kPart, 0, 0, 0, 100, 200, 41, 0, kEnd, linear});
  s.Call(168, {kPart, 255, 255, 255, 155, 55, 254, 0, kEnd, linear});
  s.Call(174, {kPart, 1.0f, 3.0f, 0, kEnd, linear});
  s.Call(175, {kPart, 1.0f, 2.0f, 0, kEnd, linear});
  s.Call(176, {kPart, 0.0f, 40.0f, 0, kEnd, linear});
  s.Call(177, {kPart, 0.0f, -40.0f, 0, kEnd, linear});
  s.Call(178, {kPart, 0.0f, 80.0f, 0, kEnd, linear});
  s.Call(84, {kShaken, 5.0f, 7.0f}).Call(179, {kShaken, kAmplitude, 0, 0, kEnd});
  s.Call(17).Call(21, {kStep, 0});  // begin the scene motion, kStep milliseconds a frame
  for (int32_t frame = 1; frame <= kFrames; ++frame) {
    s.Call(12, {16, 0, 1});
    const std::string f = std::to_string(frame);
    for (size_t i = 0; i < std::size(properties); ++i) {
      s.Store("f" + f + "_" + std::to_string(i), properties[i].getter, {kPart});
    }
    s.Store("shakeX" + f, 86, {kShaken}).Store("shakeY" + f, 87, {kShaken});
  }
  ASSERT_TRUE(h.Run(s));

  for (int32_t frame = 1; frame <= kFrames; ++frame) {
    const int32_t t = frame * kStep;
    const std::string f = std::to_string(frame);
    SCOPED_TRACE("time " + std::to_string(t));
    for (size_t i = 0; i < std::size(properties); ++i) {
      const KeyedProperty& p = properties[i];
      const std::string name = "f" + f + "_" + std::to_string(i);
      if (p.truncated) {
        EXPECT_EQ(h.vm().Int(name), int32_t(Expected(p, t))) << p.what;
      } else {
        EXPECT_FLOAT_EQ(h.vm().Float(name), Expected(p, t)) << p.what;
      }
    }
  }
  // The shake moves x around the stored 5 within half the dying amplitude, y not at all, and
  // ends at 0.
  int32_t moved = 0;
  for (int32_t frame = 1; frame <= kFrames; ++frame) {
    const std::string f = std::to_string(frame);
    const float offset = h.vm().Float("shakeX" + f) - 5.0f;
    const float bound = 0.5f * kAmplitude * (1.0f - float(frame * kStep) / float(kEnd));
    EXPECT_LE(std::fabs(offset), bound + 0.5f) << "frame " << frame;
    EXPECT_EQ(offset, std::trunc(offset)) << "offsets are whole pixels";
    if (offset != 0.0f) ++moved;
    EXPECT_EQ(h.vm().Float("shakeY" + f), 7.0f);
  }
  EXPECT_GT(moved, 0);
  EXPECT_EQ(h.vm().Float("shakeX" + std::to_string(kFrames)), 5.0f);
  CGUIComponent* shaken = h.engine().GetMainScene().FindComponent(kShaken);
  ASSERT_NE(shaken, nullptr);
  EXPECT_EQ(shaken->model().posX, 5.0f) << "the stored position stays";
}

TEST(PartsEngineComponentMotion, SpriteKeysReachTheStateSpriteAndCGNamesAreChecked) {
  PartsHarness h;
  ASSERT_TRUE(h.world().StartCG({{"f1", testsupport::PartsPicture::Pattern(4, 4)},
                                 {"f2", testsupport::PartsPicture::Pattern(4, 4)}}));
  ASSERT_TRUE(h.StartEngine());
  const PartsArg linear = PartsArg::Text("");
  const PartsArg frames = PartsArg::Text("f%d");
  PartsScript s;
  // Keys over 0..800 read at 400: the middle.
  s.Store("allThere", 169, {20, frames, 1, 2, 0, 800, linear});
  s.Store("thirdMissing", 169, {21, frames, 1, 3, 0, 800, linear});
  s.Store("noCount", 169, {26, PartsArg::Text("none%d"), 1, 0, 0, 800, linear});
  s.Store("oneName", 169, {27, PartsArg::Text("f1"), 1, 5, 0, 800, linear});
  s.Store("oneMissingName", 169, {28, PartsArg::Text("none"), 1, 5, 0, 800, linear});
  // The end key takes over once the run before it has ended.
  s.Call(169, {25, frames, 1, 2, 0, 200, linear}).Store("cleared", 170, {25, 300});
  s.Call(171, {22, 0.0f, 10.0f, 10.0f, 10.0f, 0, 800, linear});
  s.Call(172, {23, 2.0f, 4.0f, 6.0f, 8.0f, 0, 800, linear});
  s.Call(173, {24, 0, 800, 0, 800, linear});
  s.Call(17).Call(21, {100, 0});
  for (int frame = 0; frame < 4; ++frame) s.Call(12, {16, 0, 1});
  ASSERT_TRUE(h.Run(s));
  EXPECT_EQ(h.vm().Int("allThere"), 1);
  EXPECT_EQ(h.vm().Int("thirdMissing"), 0);
  EXPECT_EQ(h.vm().Int("noCount"), 1);
  EXPECT_EQ(h.vm().Int("oneName"), 1);
  EXPECT_EQ(h.vm().Int("oneMissingName"), 0);
  EXPECT_EQ(h.vm().Int("cleared"), 1);

  partsengine::CGUIScene& scene = h.engine().GetMainScene();
  auto view = [&](int32_t number) { return scene.FindComponent(number)->GetPartsView(); };
  // Frames 1 and 2 of the run 1..2 (1..3) halfway: frame 2; the key stays after a failed check.
  EXPECT_EQ(view(20)->GetCGName(1), "f2");
  EXPECT_EQ(view(21)->GetCGName(1), "f2");
  EXPECT_EQ(view(25)->GetCGName(1), "") << "the end key at 300 clears the name";
  auto* hGauge = view(22)->GetParts()->GetSpriteAs<partsengine::CHGaugeSprite>(1);
  ASSERT_NE(hGauge, nullptr);
  EXPECT_FLOAT_EQ(hGauge->GetNumerator(), 5.0f);
  EXPECT_FLOAT_EQ(hGauge->GetDenominator(), 10.0f);
  auto* vGauge = view(23)->GetParts()->GetSpriteAs<partsengine::CVGaugeSprite>(1);
  ASSERT_NE(vGauge, nullptr);
  EXPECT_FLOAT_EQ(vGauge->GetNumerator(), 4.0f);
  EXPECT_FLOAT_EQ(vGauge->GetDenominator(), 6.0f);
  auto* numeral = view(24)->GetParts()->GetSpriteAs<partsengine::CNumeralSprite>(1);
  ASSERT_NE(numeral, nullptr);
  EXPECT_EQ(numeral->GetNumber(), 400);
}

}  // namespace partsapi_component_motion_test
