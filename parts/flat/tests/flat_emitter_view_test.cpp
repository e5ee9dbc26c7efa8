// The emitter view: schedule, fade, distance and gravity tables, the order of draws, the trail
// modes, reproducible frames (played, sought, replayed), the particle cap and hostile values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "foundation/math_kit.h"
#include "image/canvas_maker.h"
#include "image/image_reader.h"
#include "parts/core/projection.h"
#include "parts/flat/flat_data.h"
#include "parts/flat/flat_emitter_view.h"
#include "parts/flat/flat_records.h"
#include "tests/support/flat_writer.h"
#include "tests/support/png_writer.h"

namespace partsengine {
namespace {

// A data object, a graphic layer with a key at every frame and an emitter, made in memory.
struct EmitterFixture {
  explicit EmitterFixture(int32_t frameCount, int32_t startFrame = 0) {
    data = common::AdoptRef(new CFlatData);
    data->FPS = 2;
    data->FrameTime = 0.5f;
    data->PixelsPerMetre = 100.0f;
    data->MetresPerPixel = 0.01f;
    layer = common::AdoptRef(new CFlatLayerData);
    layer->Kind = CFlatLayerData::kKindGraphic;
    layer->StartFrame = startFrame;
    layer->FrameCount = frameCount;
    for (int32_t i = 0; i < frameCount; ++i) {
      auto* key = new CFlatKeyDataGraphic;
      key->PosX = float(10 * i);
      key->PosY = 5;
      layer->GraphicKeys.push_back(common::AdoptRef(key));
    }
    emitter = common::AdoptRef(new CFlatEmitterData);
    emitter->Life = 4;
    emitter->InvLife = 0.25f;
    emitter->ParticleCount = 8;
    emitter->RandomSeed = 77;
    emitter->MagStart = emitter->MagEnd = 1;
    emitter->MagXStart = emitter->MagXEnd = emitter->MagYStart = emitter->MagYEnd = 1;
    emitter->Speed = 2;
    emitter->TrailMode = 1;
  }
  // Released in the reverse order: the view, the emitter, the layer, the data.
  CFlatEmitterView& View() {
    if (view == nullptr) {
      view = common::AdoptRef(new CFlatEmitterView(nullptr));
      view->Setup(data.get(), emitter.get());
    }
    return *view;
  }
  void Play(int32_t frame, const CPartsProjection& projection) {
    View().Update(frame, true, layer.get(), projection, true);
  }

  common::Ref<CFlatData> data;
  common::Ref<CFlatLayerData> layer;
  common::Ref<CFlatEmitterData> emitter;
  common::Ref<CFlatEmitterView> view;
};

uint32_t EmitterBits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// Every value of every particle, as bits, so that two frames compare exactly.
std::vector<uint32_t> Fingerprint(const std::vector<FlatParticle>& particles) {
  std::vector<uint32_t> out;
  for (const FlatParticle& p : particles) {
    out.push_back(uint32_t(p.birthFrame));
    out.push_back(uint32_t(p.age));
    out.push_back(uint32_t(p.alpha));
    for (const FlatPoint3* v :
         {&p.magnification, &p.rotation, &p.offset, &p.direction, &p.displacement}) {
      out.push_back(EmitterBits(v->x));
      out.push_back(EmitterBits(v->y));
      out.push_back(EmitterBits(v->z));
    }
    out.push_back(EmitterBits(p.speedFactor));
    for (float m : p.projection.worldMatrix.m) out.push_back(EmitterBits(m));
  }
  return out;
}

TEST(FlatEmitterViewTest, ScheduleSpreadsTheCountOverTheSpan) {
  const struct {
    int32_t count, span;
    std::vector<int32_t> expected;
  } cases[] = {
      {10, 4, {2, 3, 2, 3}},
      {3, 5, {1, 0, 1, 0, 1}},
      {7, 1, {7}},
      {1, 4, {1, 0, 0, 0}},
      {4, 4, {1, 1, 1, 1}},
      {2, 3, {1, 0, 1}},
      {0, 3, {0, 0, 0}},   // no count, no particles
      {-2, 3, {0, 0, 0}},  // likewise
      {5, 0, {}},
      {5, -4, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CFlatEmitterView::MakeSchedule(c.count, c.span), c.expected)
        << c.count << " over " << c.span;
  }
}

TEST(FlatEmitterViewTest, FadeTable) {
  const struct {
    int32_t life, fadeIn, fadeOut, age, alpha;
  } cases[] = {
      {20, 4, 5, 0, 0},          {20, 4, 5, 1, 63},   {20, 4, 5, 2, 127},  {20, 4, 5, 3, 191},
      {20, 4, 5, 4, 255},        {20, 4, 5, 15, 255}, {20, 4, 5, 16, 204}, {20, 4, 5, 17, 153},
      {20, 4, 5, 19, 51},        {20, 0, 0, 0, 255},  {20, 0, 0, 19, 255},  // fades of 0: none
      {20, -3, -3, 0, 255},                                                 // negative fades: none
      {-5, 0, 0, 0, 0},  // past the (negative) life: faded out
      {10, 0, 2147483647, 3, 0},
  };
  for (const auto& c : cases) {
    CFlatEmitterData e;
    e.Life = c.life;
    e.FadeInFrames = c.fadeIn;
    e.FadeOutFrames = c.fadeOut;
    e.InvFadeInFrames = c.fadeIn > 0 ? 1.0f / float(c.fadeIn) : 0.0f;
    e.InvFadeOutFrames = c.fadeOut > 0 ? 1.0f / float(c.fadeOut) : 0.0f;
    EXPECT_EQ(CFlatEmitterView::FadeAlpha(e, c.age), c.alpha)
        << c.life << " " << c.fadeIn << " " << c.fadeOut << " age " << c.age;
  }
}

TEST(FlatEmitterViewTest, DistanceTable) {
  const struct {
    float speed, acceleration, curveAmount, curveExponent, factor;
    int32_t life, age;
    float expected;
  } cases[] = {
      // Speed 4 and deceleration 2 stop after 2 seconds at 4 metres (frames of half a second).
      {4, -2, 0, 0, 1, 20, 2, 3.0f},
      {4, -2, 0, 0, 1, 20, 4, 4.0f},
      {4, -2, 0, 0, 1, 20, 6, 4.0f},
      {4, -2, 0, 0, 1, 20, 19, 4.0f},
      {4, 2, 0, 0, 1, 20, 2, 5.0f},  // 2 * 1 / 2 + 4
      {3, 0, 0, 0, 1, 20, 4, 6.0f},
      {3, 0, 0, 0, 0.5f, 20, 4, 3.0f},  // the speed factor scales the speed
      // Curve terms with u = age / life = 0.5.
      {0, 0, 2, 2, 1, 10, 5, 0.5f},      // 2 * 0.5^2
      {0, 0, 2, -2, 1, 10, 5, 1.5f},     // 2 * (1 - 0.5^2)
      {0, 0, 2, 0.5f, 1, 10, 5, 1.0f},   // 2 * 0.5
      {0, 0, 2, 4, 0.5f, 10, 5, 0.25f},  // amount 1, exponent 2
  };
  for (const auto& c : cases) {
    CFlatEmitterData e;
    e.Speed = c.speed;
    e.Acceleration = c.acceleration;
    e.CurveAmount = c.curveAmount;
    e.CurveExponent = c.curveExponent;
    e.Life = c.life;
    e.InvLife = 1.0f / float(c.life);
    EXPECT_FLOAT_EQ(CFlatEmitterView::Distance(e, 0.5f, c.age, c.factor), c.expected)
        << c.speed << " " << c.acceleration << " " << c.curveExponent << " age " << c.age;
  }
}

TEST(FlatEmitterViewTest, GravityTable) {
  const struct {
    bool gravity;
    float mass, resistance;
    int32_t age;
  } cases[] = {
      {false, 0, 0, 3},   {true, 0, 0, 0},    {true, 0, 0, 2},     {true, 0, 0, 7},
      {true, 2, 0, 4},    {true, 0, 3, 4},    {true, -1, 0.5f, 4},  // plain fall
      {true, 2, 0.5f, 2}, {true, 2, 0.5f, 8}, {true, 0.1f, 4, 6},
  };
  for (const auto& c : cases) {
    CFlatEmitterData e;
    e.Gravity = c.gravity;
    e.Mass = c.mass;
    e.AirResistance = c.resistance;
    e.InvMass = c.mass > 0 ? 1.0f / c.mass : 0.0f;
    e.InvAirResistance = c.resistance > 0 ? 1.0f / c.resistance : 0.0f;
    const double t = 0.5 * c.age, g = 9.80665, m = c.mass, k = c.resistance;
    double expected = 0;
    if (c.gravity) {
      expected = (m > 0 && k > 0) ? (m * g / k) * (t - (m / k) * (1 - std::exp(-k * t / m)))
                                  : g * t * t / 2;
    }
    const float drop = CFlatEmitterView::GravityDrop(e, 0.5f, c.age);
    EXPECT_NEAR(drop, expected, 1e-4 + std::abs(expected) * 1e-5)
        << c.mass << " " << c.resistance << " age " << c.age;
  }
}

// The particle's values come from the generator seeded with RandomSeed x (birth - start + 1), in
// the order magnification (6), birth offset, rotation (6), direction, speed factor.
TEST(FlatEmitterViewTest, DrawsFollowTheirOrder) {
  EmitterFixture f(6, 3);
  CFlatEmitterData& e = *f.emitter;
  e.ParticleCount = 3;  // one per frame of the span 3
  e.MagStartRange = 1;
  e.Shape = 3;
  e.ShapeSizeA = 2;
  e.ShapeSizeB = 4;
  e.RotateXStartRange = 10;
  e.RotateZStart = 7;
  e.DirectionMode = 0;
  e.SpeedRandom = 100;
  const CPartsProjection screen(640, 480);
  f.Play(4, screen);  // frame 4: the particle born at 3 (age 1) and the one born at 4 (age 0)
  const std::vector<FlatParticle>& particles = f.View().GetParticles();
  ASSERT_EQ(particles.size(), 2u);
  for (const FlatParticle& p : particles) {
    math::CRand521 r;
    r.Seed(uint32_t(77 * (p.birthFrame - 3 + 1)));
    std::vector<float> d;
    for (int i = 0; i < 18; ++i) d.push_back(float(double(r.Next()) / 4294967295.0));
    const float u = float(p.age) * 0.25f;
    const float all = (1 + (d[0] - 0.5f)) + (1 - (1 + (d[0] - 0.5f))) * u;  // end range 0
    EXPECT_EQ(p.magnification.x, all) << p.birthFrame;
    EXPECT_EQ(p.magnification.y, all);
    EXPECT_EQ(p.offset.x, (d[6] - 0.5f) * 2);
    EXPECT_EQ(p.offset.y, (d[7] - 0.5f) * 4);
    EXPECT_EQ(p.offset.z, 0.0f);
    const float rx = (d[8] - 0.5f) * 10;
    EXPECT_EQ(p.rotation.x, rx + (0 - rx) * u);
    EXPECT_EQ(p.rotation.z, 7 + (0 - 7) * u);
    const float x = d[14] - 0.5f, y = d[15] - 0.5f, z = d[16] - 0.5f;
    const float length = std::sqrt(x * x + y * y + z * z);
    EXPECT_EQ(p.direction.x, x / length);
    EXPECT_EQ(p.direction.z, z / length);
    EXPECT_EQ(p.speedFactor, 1.0f - (d[17] - 0.5f) * 100.0f * 0.01f);
    EXPECT_EQ(p.displacement.x,
              p.direction.x * CFlatEmitterView::Distance(e, 0.5f, p.age, p.speedFactor));
  }
  EXPECT_EQ(particles[0].birthFrame, 3);
  EXPECT_EQ(particles[1].birthFrame, 4);
}

// A direction with no spread stays exact; with a spread every direction is within half of it.
TEST(FlatEmitterViewTest, SpreadKeepsOrBoundsTheDirection) {
  for (const float spread : {0.0f, 30.0f}) {
    EmitterFixture f(3);
    CFlatEmitterData& e = *f.emitter;
    e.Life = 3;
    e.ParticleCount = 40;
    e.DirectionMode = 1;
    e.DirectionX = 3;
    e.DirectionY = 4;
    e.Spread = spread;
    f.Play(0, CPartsProjection(640, 480));
    const std::vector<FlatParticle>& particles = f.View().GetParticles();
    ASSERT_EQ(particles.size(), 40u);
    bool turned = false;
    for (const FlatParticle& p : particles) {
      if (spread == 0) {
        EXPECT_EQ(p.direction, (FlatPoint3{0.6f, 0.8f, 0}));
      } else {
        const float dot = p.direction.x * 0.6f + p.direction.y * 0.8f;
        EXPECT_GE(dot, std::cos(15.0f * 3.14159265f / 180.0f) - 1e-6f);
        turned |= !(p.direction == FlatPoint3{0.6f, 0.8f, 0});
      }
    }
    if (spread != 0) {
      EXPECT_TRUE(turned);
    }
  }
}

float Length3(const FlatPoint3& v) {
  return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Birth shapes and direction modes, checked on every particle of one frame. The emitter moves
// +x (keys 10 pixels apart), so its motion is (1, 0, 0).
TEST(FlatEmitterViewTest, BirthShapesAndDirectionModes) {
  enum Check { kOnAxisX, kAgainstX, kOutward, kPerpendicular, kUnit, kZero };
  const struct {
    int32_t shape;
    int32_t directionMode;
    Check check;
  } cases[] = {
      {0, 2, kOnAxisX}, {1, 2, kOnAxisX}, {2, 3, kAgainstX},      {3, 0, kUnit},  {1, 5, kOutward},
      {2, 5, kOutward}, {3, 5, kOutward}, {2, 4, kPerpendicular}, {1, 99, kZero},
  };
  for (const auto& c : cases) {
    EmitterFixture f(6);
    CFlatEmitterData& e = *f.emitter;
    e.Shape = c.shape;
    e.ShapeSizeA = 2;     // outer radius, or the rectangle's width
    e.ShapeSizeB = 0.5f;  // inner radius, or the rectangle's height
    e.DirectionMode = c.directionMode;
    e.DirectionX = 0;
    e.DirectionY = 0;
    e.DirectionZ = 1;  // the axis of mode 4
    e.Life = 3;
    e.ParticleCount = 30;
    f.Play(2, CPartsProjection(640, 480));
    const std::vector<FlatParticle>& particles = f.View().GetParticles();
    ASSERT_FALSE(particles.empty()) << c.shape << " " << c.directionMode;
    for (const FlatParticle& p : particles) {
      const FlatPoint3& o = p.offset;
      const float radius = Length3(o);
      switch (c.shape) {
        case 0:
          EXPECT_EQ(o, (FlatPoint3{0, 0, 0}));
          break;
        case 1:
        case 2:
          EXPECT_GE(radius, 0.5f - 1e-5f) << c.shape;
          EXPECT_LE(radius, 2.0f + 1e-5f) << c.shape;
          if (c.shape == 2) {
            EXPECT_EQ(o.z, 0.0f);
          }
          break;
        case 3:
          EXPECT_LE(std::abs(o.x), 1.0f);
          EXPECT_LE(std::abs(o.y), 0.25f);
          EXPECT_EQ(o.z, 0.0f);
          break;
      }
      const FlatPoint3& d = p.direction;
      switch (c.check) {
        case kOnAxisX:
          EXPECT_EQ(d, (FlatPoint3{1, 0, 0})) << c.shape;
          break;
        case kAgainstX:
          EXPECT_EQ(d, (FlatPoint3{-1, 0, 0}));
          break;
        case kOutward:  // the birth offset itself, not normalised
          EXPECT_EQ(d, o) << c.shape;
          break;
        case kPerpendicular:  // turned about the z axis: stays in the x-y plane
          EXPECT_NEAR(d.z, 0.0f, 1e-6f);
          EXPECT_NEAR(Length3(d), 1.0f, 1e-5f);
          break;
        case kUnit:
          EXPECT_NEAR(Length3(d), 1.0f, 1e-5f);
          break;
        case kZero:
          EXPECT_EQ(d, (FlatPoint3{0, 0, 0}));
          EXPECT_EQ(p.displacement, (FlatPoint3{0, 0, 0}));
          break;
      }
    }
  }
}

// Turning toward the direction adds its angle and a quarter turn to the z rotation.
TEST(FlatEmitterViewTest, OrientToDirectionTurnsTheParticle) {
  EmitterFixture f(3);
  CFlatEmitterData& e = *f.emitter;
  e.Life = 3;
  e.ParticleCount = 3;
  e.DirectionMode = 1;
  e.DirectionX = 3;
  e.DirectionY = 4;
  e.RotateZStart = e.RotateZEnd = 10;
  e.OrientToDirection = true;
  f.Play(0, CPartsProjection(640, 480));
  ASSERT_EQ(f.View().GetParticles().size(), 3u);
  const float expected = std::atan2(0.8f, 0.6f) * 180.0f / 3.14159265358979f + 90.0f + 10.0f;
  for (const FlatParticle& p : f.View().GetParticles()) EXPECT_FLOAT_EQ(p.rotation.z, expected);
}

// Curve motion toward a target picture: the target point is the opaque pixel (x = 2 of a 4 x 1
// picture), in metres from TargetX; the particle sits on the curve from its birth point through
// the end of its straight flight to that target.
TEST(FlatEmitterViewTest, CurveMotionSeeksTheTargetPixel) {
  ASSERT_TRUE(canvasmaker::CreateCanvasMaker());
  ASSERT_TRUE(imagereader::CreateImageReader());
  testsupport::PngDesc png;
  png.width = 4;
  png.height = 1;
  png.colourType = 6;
  png.rows = {9, 9, 9, 0, 9, 9, 9, 0, 9, 9, 9, 255, 9, 9, 9, 0};
  testsupport::FlatHeader h;
  h.version = 12;
  const std::vector<uint8_t> file = testsupport::FlatJoin(
      {testsupport::FlatHeaderChunk64(h),
       testsupport::FlatLibraryChunk(
           {{"goal", 2, testsupport::FlatPictureData(testsupport::PngFile(png), 1, 12)}}, true)});
  auto loaded = common::AdoptRef(new CFlatData);
  ASSERT_TRUE(loaded->Load(file.data(), int64_t(file.size())));
  ASSERT_NE(loaded->GetSurface("goal"), nullptr);

  for (const int32_t mode : {1, 2}) {
    EmitterFixture f(8);
    loaded->FrameTime = 0.5f;
    loaded->PixelsPerMetre = 100.0f;
    loaded->MetresPerPixel = 0.01f;
    f.data = loaded;
    CFlatEmitterData& e = *f.emitter;
    e.Life = 4;
    e.ParticleCount = 5;
    e.DirectionMode = 1;
    e.DirectionY = -1;
    e.Speed = 1;
    e.MotionMode = mode;
    e.TargetX = 1;
    e.TargetY = 2;
    e.TargetPictureName = "goal";
    e.InheritPosition = 1;
    f.Play(5, CPartsProjection(640, 480));
    const std::vector<FlatParticle>& particles = f.View().GetParticles();
    ASSERT_FALSE(particles.empty());
    for (const FlatParticle& p : particles) {
      const FlatPoint3 origin{50, 5, 0};  // the key at frame 5
      const FlatPoint3 p0 = origin;       // the point shape: no birth offset
      const float end = CFlatEmitterView::Distance(e, 0.5f, 4, p.speedFactor) * 100.0f;
      const FlatPoint3 p1{p0.x, p0.y - end, 0};
      const float tx = mode == 2 ? 1 + 2 * 0.01f : 1.0f;
      const FlatPoint3 target{tx + origin.x, 2 + origin.y, 0};
      const FlatPoint3 point = SampleQuadraticBezier(p0, p1, target, int32_t(p.age * 0.25f * 1024));
      EXPECT_EQ(p.displacement.x, (point.x - p0.x) * 0.01f) << mode << " age " << p.age;
      EXPECT_EQ(p.displacement.y, (point.y - p0.y) * 0.01f) << mode << " age " << p.age;
    }
  }
  loaded.reset();
  imagereader::DestroyImageReader();
  canvasmaker::DestroyCanvasMaker();
}

// A frame shows the same particles whether it is played to, sought, or played again after a
// rewind: the pool rewinds each birth frame's generator.
TEST(FlatEmitterViewTest, AFrameLooksTheSameHoweverItIsReached) {
  for (const int32_t motion : {0, 1}) {
    EmitterFixture f(30);
    CFlatEmitterData& e = *f.emitter;
    e.Life = 8;
    e.InvLife = 0.125f;
    e.ParticleCount = 50;
    e.Shape = 1;
    e.ShapeSizeA = 1;
    e.Spread = 40;
    e.DirectionMode = 2;
    e.SpeedRandom = 30;
    e.MagStartRange = 0.5f;
    e.RotateZStartRange = 90;
    e.MotionMode = motion;
    e.TargetX = 3;
    e.Gravity = true;
    e.FadeInFrames = 2;
    e.InvFadeInFrames = 0.5f;
    const CPartsProjection screen(640, 480);
    std::vector<uint32_t> played;
    for (int32_t frame = 0; frame <= 20; ++frame) {
      f.Play(frame, screen);
      if (frame == 10) played = Fingerprint(f.View().GetParticles());
    }
    ASSERT_FALSE(played.empty());
    f.Play(10, screen);  // sought back
    EXPECT_EQ(Fingerprint(f.View().GetParticles()), played) << motion;
    for (int32_t frame = 0; frame <= 10; ++frame) f.Play(frame, screen);  // played again
    EXPECT_EQ(Fingerprint(f.View().GetParticles()), played) << motion;

    // A new view that goes straight to the frame, with cached curve samples.
    const auto fresh = common::AdoptRef(new CFlatEmitterView(nullptr));
    fresh->SetBezierCacheEnabled(true);
    fresh->Setup(f.data.get(), f.emitter.get());
    fresh->Update(10, true, f.layer.get(), screen, true);
    EXPECT_EQ(Fingerprint(fresh->GetParticles()), played) << motion;
    fresh->Update(11, true, f.layer.get(), screen, true);
    fresh->Update(10, true, f.layer.get(), screen, true);
    EXPECT_EQ(Fingerprint(fresh->GetParticles()), played) << motion;
  }
}

// Trail mode 1: every particle hangs from the emitter's current projection; mode 2: from the one
// of its birth frame.
TEST(FlatEmitterViewTest, TrailModesPickTheParentProjection) {
  for (const int32_t mode : {1, 2, 11}) {
    EmitterFixture f(10);
    // 11: trail mode 1 with gravity, which moves the parent down by the drop.
    f.emitter->TrailMode = mode == 11 ? 1 : mode;
    f.emitter->Gravity = mode == 11;
    f.emitter->ParticleCount = 7;
    f.emitter->Life = 4;
    std::vector<CPartsProjection> shown;
    for (int32_t frame = 0; frame <= 5; ++frame) {
      CPartsProjection p(640, 480);
      p.AddLocalOffset(float(100 * frame), 0);
      shown.push_back(p);
      f.Play(frame, p);
    }
    EXPECT_EQ(f.View().GetTrailSize(), mode == 2 ? 4u : 1u);
    const std::vector<FlatParticle>& particles = f.View().GetParticles();
    ASSERT_FALSE(particles.empty());
    for (const FlatParticle& p : particles) {
      CPartsProjection parent(shown[size_t(mode == 2 ? p.birthFrame : 5)]);
      parent.AddLocalOffset(0,
                            CFlatEmitterView::GravityDrop(*f.emitter.get(), 0.5f, p.age) * 100.0f);
      PartValues v;
      v.posX = (p.offset.x + p.displacement.x) * 100.0f;
      v.posY = (p.offset.y + p.displacement.y) * 100.0f;
      v.magX = p.magnification.x;
      v.magY = p.magnification.y;
      v.rotX = p.rotation.x;
      v.rotY = p.rotation.y;
      v.rotZ = p.rotation.z;
      v.alpha = p.alpha;
      const CPartsProjection expected = CPartsProjection::MakeChild(parent, v);
      for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(EmitterBits(p.projection.worldMatrix.m[i]),
                  EmitterBits(expected.worldMatrix.m[i]))
            << "mode " << mode << " born " << p.birthFrame << " element " << i;
      }
    }
  }
}

TEST(FlatEmitterViewTest, SpanAndVisibilityEdges) {
  const CPartsProjection screen(640, 480);
  {
    // A life equal to the frame count: a span of 1, everything born at the first frame.
    EmitterFixture f(5, 2);
    f.emitter->Life = 5;
    f.emitter->ParticleCount = 9;
    f.Play(2, screen);
    ASSERT_EQ(f.View().GetParticles().size(), 9u);
    for (const FlatParticle& p : f.View().GetParticles()) EXPECT_EQ(p.birthFrame, 2);
    EXPECT_EQ(f.View().GetSchedule(), std::vector<int32_t>{9});
    f.Play(5, screen);
    EXPECT_EQ(f.View().GetParticles().size(), 9u);
    EXPECT_EQ(f.View().GetParticleViewCount(), 9u);
    // Before the layer's start nothing happens.
    f.View().Update(1, true, f.layer.get(), screen, true);
    EXPECT_EQ(f.View().GetLastFrame(), 5);
    // A projection that is not shown hides the particles and keeps LastFrame.
    CPartsProjection hidden(640, 480);
    hidden.show = false;
    f.View().Update(6, true, f.layer.get(), hidden, true);
    EXPECT_EQ(f.View().GetLastFrame(), 5);
    // Without draw only the trail moves.
    f.View().Update(6, true, f.layer.get(), screen, false);
    EXPECT_EQ(f.View().GetLastFrame(), 6);
    EXPECT_EQ(f.View().GetParticles().size(), 9u);
  }
  {
    // A life longer than the layer shows nothing.
    EmitterFixture f(5);
    f.emitter->Life = 6;
    f.Play(3, screen);
    EXPECT_TRUE(f.View().GetParticles().empty());
    EXPECT_EQ(f.View().GetParticleViewCount(), 0u);
  }
}

// The pool keeps a generator per birth frame of the life, within bounds.
TEST(FlatEmitterViewTest, PoolCapacityFollowsTheLife) {
  const struct {
    int32_t life, capacity;
  } cases[] = {{4, 4}, {60, 60}, {1, 1},
               {0, 1}, {-5, 1},  {1000000, CFlatEmitterView::kMaxGenerators}};
  for (const auto& c : cases) {
    EmitterFixture f(3);
    f.emitter->Life = c.life;
    EXPECT_EQ(f.View().GetRandomPool().GetCapacity(), c.capacity) << c.life;
  }
  // Frames of a life of 3 keep the generators of the last three birth frames.
  EmitterFixture f(10);
  f.emitter->Life = 3;
  f.emitter->ParticleCount = 8;
  for (int32_t frame = 0; frame < 8; ++frame) f.Play(frame, CPartsProjection(640, 480));
  EXPECT_EQ(f.View().GetRandomPool().GetGeneratorCount(), 3u);
  for (const int32_t birth : {5, 6, 7}) {
    EXPECT_TRUE(f.View().GetRandomPool().HasGenerator(uint32_t(77 * (birth + 1)))) << birth;
  }
}

// More particles than the cap: the first kMaxParticles are laid out, the rest skipped.
TEST(FlatEmitterViewTest, ParticlesAreCapped) {
  EmitterFixture f(1);
  f.emitter->Life = 1;
  f.emitter->InvLife = 1;
  f.emitter->ParticleCount = CFlatEmitterView::kMaxParticles + 1000;
  f.Play(0, CPartsProjection(640, 480));
  EXPECT_EQ(f.View().GetParticles().size(), size_t(CFlatEmitterView::kMaxParticles));
  EXPECT_EQ(f.View().GetParticleViewCount(), size_t(CFlatEmitterView::kMaxParticles));
}

// Hostile values play without a crash or a hang.
TEST(FlatEmitterViewTest, HostileValuesPlay) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (int variant = 0; variant < 6; ++variant) {
    EmitterFixture f(12);
    CFlatEmitterData& e = *f.emitter;
    switch (variant) {
      case 0:  // a life below 1: no particles, the pool keeps one generator
        e.Life = -5;
        e.InvLife = 0;
        break;
      case 1:  // no header: no frame time, no pixels per metre
        f.data->FrameTime = f.data->PixelsPerMetre = f.data->MetresPerPixel = 0;
        e.MotionMode = 1;
        e.Gravity = true;
        break;
      case 2:  // NaN positions and directions
        for (const auto& key : f.layer->GraphicKeys) key->PosX = nan;
        e.DirectionMode = 2;
        e.Spread = 90;
        e.MotionMode = 1;
        e.OrientToDirection = true;
        break;
      case 3:  // huge and infinite values
        e.Speed = inf;
        e.Acceleration = -inf;
        e.ShapeSizeA = 3e38f;
        e.Shape = 1;
        e.MagStart = 3e38f;
        e.RandomSeed = INT32_MIN;
        break;
      case 4:  // fades of 0 and a curve toward a target picture nobody has
        e.FadeInFrames = e.FadeOutFrames = 0;
        e.MotionMode = 2;
        e.TargetPictureName = "none";
        e.DirectionMode = 4;
        e.DirectionX = 1;
        break;
      case 5:  // direction modes beyond the known ones and a huge spread
        e.DirectionMode = 99;
        e.Spread = 1e30f;
        e.TrailMode = 7;
        e.InheritAlpha = 1;
        e.InheritMag = 2;
        break;
    }
    const CPartsProjection screen(640, 480);
    for (int32_t frame = 0; frame < 12; ++frame) f.Play(frame, screen);
    f.Play(3, screen);
    for (const FlatParticle& p : f.View().GetParticles()) {
      EXPECT_GE(p.alpha, 0) << variant;
      EXPECT_LE(p.alpha, 255) << variant;
    }
    if (variant == 0) {
      EXPECT_TRUE(f.View().GetParticles().empty());
      EXPECT_EQ(f.View().GetRandomPool().GetCapacity(), 1);
    }
  }
}

}  // namespace
}  // namespace partsengine
