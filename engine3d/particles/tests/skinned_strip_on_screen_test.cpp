// A skinned model on the game screen (headless GL, read back): a script places the two-bone strip
// as a skinned instance of a 3D layer part and plays its bend motion once up to a chosen frame;
// the frame read back then shows the strip's tip turned about the joint by that frame's angle,
// and not where the tip of any other pose would be. Before any motion it shows its rest pose.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine3d/core/app.h"
#include "engine3d/core/scene/motion_state.h"
#include "engine3d/core/scene/scene_instance.h"
#include "engine3d/motion_render/tests/motion_model.h"
#include "foundation/ref.h"
#include "foundation/surface.h"
#include "tests/support/engine_screen.h"
#include "tests/support/mot_writer.h"
#include "tests/support/pol_writer.h"
#include "tests/support/tesk_harness.h"

namespace skinnedstripscreen {

using teskengine::CMotionState;
using enginescreen::Pixel;
using enginescreen::Screen;
using testsupport::PartsArg;
using testsupport::TeskCall;
using testsupport::TeskHarness;

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegreesPerFrame = 9.0;
constexpr uint32_t kStripRGBA = 0xFFFFFFFFu;
constexpr uint32_t kBackgroundRGBA = 0x000000FFu;
// Where the script places the strip's origin: ahead of the default camera's near plane (10).
constexpr double kAtX = -1.0, kAtY = -0.5, kAtZ = 15.0;

std::string Bytes(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The strip unlit, so that it shows in its white vertex colour.
std::string StripPol() {
  testsupport::PolDesc d = motiontest::StripDesc();
  d.objects[0].name = "strip(both)(nolighting)";
  return Bytes(testsupport::WritePol(d));
}

// Eleven key frames: the root still, the joint turned about Z by 9 degrees a frame.
std::string BendMot() {
  testsupport::MotDesc d;
  d.frameCount = 11;
  testsupport::MotTrackDesc root{"Root", 0, -1, {}};
  testsupport::MotTrackDesc joint{"joint", 1, 0, {}};
  for (uint32_t f = 0; f < d.frameCount; ++f) {
    root.keys.push_back({});
    testsupport::MotKeyDesc k;
    const double half = kDegreesPerFrame * double(f) * kPi / 360.0;
    k.translation[0] = motiontest::Inches(1.0f);
    k.rotation[2] = float(std::sin(half));
    k.rotation[3] = float(std::cos(half));
    joint.keys.push_back(k);
  }
  d.tracks = {root, joint};
  return Bytes(testsupport::BuildMOT(d));
}

// The pixel of a point of the strip's own space.
struct Point {
  int32_t x, y;
};
Point OnScreen(double x, double y) {
  const Screen s{float(kAtZ)};
  return {s.X(kAtX + x), s.Y(kAtY + y)};
}

// The tip segment follows the joint bone alone: the point 0.9 along its middle line, turned
// about the joint (1, 0) by `degrees`.
Point TipAt(double degrees) {
  const double theta = degrees * kPi / 180.0;
  return OnScreen(1.0 + 0.9 * std::cos(theta), 0.9 * std::sin(theta));
}

// One game frame: the controllers' update queues the parts' sprites, then the frame is drawn.
common::Ref<ISurface> GameFrame(TeskHarness& h) {
  h.world().host().time += 16;
  testsupport::PartsScript step;
  step.Call(12, {16, 0, 0});
  EXPECT_TRUE(h.parts().Run(step));
  ISurface* picture = h.Frame();
  h.app().GetWorker().WaitAll();
  return common::Ref<ISurface>::Adopt(picture);
}

TEST(SkinnedStripOnScreen, ThePlayedFrameShowsTheTipBentByItsAngle) {
  TeskHarness h;
  enginescreen::WriteArchive(h, 1.0f, 1.0f,
                             {{"hero\\hero.pol", StripPol()}, {"hero\\bend.mot", BendMot()}});
  ASSERT_TRUE(h.Start());
  testsupport::PartsScript s;
  testsupport::DeclareTeskEngine(s);
  enginescreen::PlaceModel(s, teskengine::CSceneInstance::kSkinnedMerged, "hero", float(kAtX),
                           float(kAtY), float(kAtZ))
      .StoreFrom("TeskEngine", "moving", 54,
                 {PartsArg::Value("engine"), PartsArg::Value("n"), PartsArg::Text("bend")});
  ASSERT_TRUE(h.parts().Run(s));
  for (const char* answer : {"made", "drawn", "typed", "loaded", "placed", "moving"}) {
    ASSERT_EQ(h.parts().vm().Int(answer), 1) << answer;
  }
  const int32_t engine = h.parts().vm().Int("engine");
  const int32_t n = h.parts().vm().Int("n");
  ASSERT_EQ(engine, 0);
  h.app().GetEngine(engine)->model.textureFilter = 0;

  auto call = [&](int32_t function, std::vector<float> floats, int32_t mode = -1) {
    TeskCall c;
    c.Int(engine).Int(n);
    if (mode >= 0) c.Int(mode);
    for (float f : floats) c.Float(f);
    EXPECT_TRUE(c.Run(function)) << function;
    return c;
  };

  // The chosen frames and their tips; each pose's tip lies 0.9 x sin 45° = 0.64 off the middle
  // line of every other pose (the strip is 0.2 wide on either side).
  const int32_t chosen[] = {5, 0, 10};
  for (const int32_t last : chosen) {
    SCOPED_TRACE(last);
    // Played once from frame 0, the motion stops at the end of its range.
    EXPECT_EQ(call(58, {}, CMotionState::kPlayOnce).result, 1u);
    EXPECT_EQ(call(60, {0.0f, float(last)}).result, 1u);
    EXPECT_EQ(call(59, {0.0f}).result, 1u);
    common::Ref<ISurface> picture;
    for (int i = 0; i < 200; ++i) {
      picture = GameFrame(h);
      ASSERT_NE(picture, nullptr);
      if (call(56, {}).ResultInt() == CMotionState::kStopped &&
          !h.app().GetEngine(engine)->IsLoading()) {
        break;
      }
    }
    ASSERT_EQ(call(56, {}).ResultInt(), CMotionState::kStopped);
    ASSERT_EQ(call(57, {}).ResultFloat(), float(last));
    // The frame after the stop shows the stopped pose.
    picture = GameFrame(h);
    ASSERT_NE(picture, nullptr);
    const Point root = OnScreen(0.5, 0.0);
    EXPECT_EQ(Pixel(picture.get(), root.x, root.y), kStripRGBA) << "the root segment";
    const Point tip = TipAt(kDegreesPerFrame * last);
    EXPECT_EQ(Pixel(picture.get(), tip.x, tip.y), kStripRGBA)
        << "the tip at " << kDegreesPerFrame * last << " degrees, pixel " << tip.x << ","
        << tip.y;
    for (const int32_t other : chosen) {
      if (other == last) continue;
      const Point elsewhere = TipAt(kDegreesPerFrame * other);
      EXPECT_EQ(Pixel(picture.get(), elsewhere.x, elsewhere.y), kBackgroundRGBA)
          << "the tip of frame " << other << ", pixel " << elsewhere.x << "," << elsewhere.y;
    }
  }
}

// Before any motion the strip shows its rest pose, straight to its tip, even with its root bone
// off the model's origin: the root at x = 0.5, the joint half a unit further, at x = 1 as before.
TEST(SkinnedStripOnScreen, WithoutAMotionTheStripShowsItsRestPose) {
  testsupport::PolDesc d = motiontest::StripDesc();
  d.objects[0].name = "strip(both)(nolighting)";
  d.bones[0].t[0] = motiontest::Inches(0.5f);
  d.bones[1].t[0] = motiontest::Inches(0.5f);
  TeskHarness h;
  enginescreen::WriteArchive(h, 1.0f, 1.0f, {{"hero\\hero.pol", Bytes(testsupport::WritePol(d))}});
  ASSERT_TRUE(h.Start());
  testsupport::PartsScript s;
  testsupport::DeclareTeskEngine(s);
  enginescreen::PlaceModel(s, teskengine::CSceneInstance::kSkinnedMerged, "hero", float(kAtX),
                           float(kAtY), float(kAtZ));
  ASSERT_TRUE(h.parts().Run(s));
  for (const char* answer : {"made", "drawn", "typed", "loaded", "placed"}) {
    ASSERT_EQ(h.parts().vm().Int(answer), 1) << answer;
  }
  const int32_t engine = h.parts().vm().Int("engine");
  ASSERT_EQ(engine, 0);
  h.app().GetEngine(engine)->model.textureFilter = 0;
  common::Ref<ISurface> picture;
  for (int i = 0; i < 200 && h.app().GetEngine(engine)->IsLoading(); ++i) picture = GameFrame(h);
  ASSERT_FALSE(h.app().GetEngine(engine)->IsLoading());
  // Two frames more: the motion object is made and built, then drawn.
  GameFrame(h);
  picture = GameFrame(h);
  ASSERT_NE(picture, nullptr);
  struct Case {
    double x;
    uint32_t rgba;
  };
  const Case cases[] = {
      {0.5, kStripRGBA}, {1.5, kStripRGBA}, {1.9, kStripRGBA}, {2.3, kBackgroundRGBA}};
  for (const Case& c : cases) {
    const Point at = OnScreen(c.x, 0.0);
    EXPECT_EQ(Pixel(picture.get(), at.x, at.y), c.rgba)
        << "x = " << c.x << ", pixel " << at.x << "," << at.y;
  }
}

}  // namespace skinnedstripscreen
