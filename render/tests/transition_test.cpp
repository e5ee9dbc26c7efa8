// Screen transitions on the real renderer, read back: every flat effect at the start, middle and
// end of its run against pictures computed here from what the effect is meant to show, the
// cross-fade's clamping, the blinds' first column, the perspective effects (their end pictures,
// the card seen by casting rays at it, the explosion's shards and their repeatable pattern), the
// type table's refusals and the life cycle of the transition object.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <string>

#include "foundation/math_kit.h"
#include "render/tests/render_fixture.h"
#include "render/transitions/scene_effects.h"
#include "render/transitions/transition_effects.h"
#include "render/transitions/view_transition.h"

namespace rendertest {
namespace {

constexpr int32_t kTransW = 96, kTransH = 64;

struct Rgb {
  double r, g, b;
};

// The two pictures are affine in the texel position, so that a linear filter's result is the
// same affine function at the sampled point and can be computed exactly here.
Rgb OldAt(double x, double y) {
  return {20 + 2 * x, 30 + 3 * y, 200 - x};
}
Rgb NewAt(double x, double y) {
  return {230 - 2 * x, 200 - 2 * y, 40 + y};
}
using Picture = Rgb (*)(double, double);

uint32_t Pack(Rgb c) {
  auto byte = [](double v) { return uint32_t(std::lround(std::clamp(v, 0.0, 255.0))); };
  return byte(c.r) << 24 | byte(c.g) << 16 | byte(c.b) << 8 | 0xFF;
}

SurfacePtr MakeAffinePicture(Picture picture) {
  SurfacePtr s = MakeSurface(kTransW, kTransH);
  for (int32_t y = 0; y < kTransH; ++y)
    for (int32_t x = 0; x < kTransW; ++x) s->Set(x, y, Pack(picture(x, y)));
  return s;
}

// Bilinear between texel centres, clamped at the edges.
Rgb Linear(Picture picture, double u, double v) {
  return picture(std::clamp(u * kTransW - 0.5, 0.0, double(kTransW - 1)),
                 std::clamp(v * kTransH - 0.5, 0.0, double(kTransH - 1)));
}
// Source over destination with a 0-255 alpha.
Rgb Over(Rgb src, Rgb dst, double alpha) {
  const double a = alpha / 255;
  return {src.r * a + dst.r * (1 - a), src.g * a + dst.g * (1 - a), src.b * a + dst.b * (1 - a)};
}
Rgb Scale(Rgb c, double alpha) {
  return Over(c, {0, 0, 0}, alpha);
}

int64_t Trunc(double v) {
  return int64_t(std::trunc(v));
}
double Clamp255(double v) {
  return std::clamp(v, 0.0, 255.0);
}

// The expected pixel (x, y) of a type at progress p; nothing where the pixel centre lies within a
// pixel of a slanted edge, whose coverage is the rasteriser's to decide.
using Expectation = std::function<std::optional<Rgb>(int32_t x, int32_t y)>;

Expectation CrossFade(double p) {
  const double a = Clamp255(double(Trunc(p * 255)));
  return [a](int32_t x, int32_t y) { return Over(NewAt(x, y), OldAt(x, y), a); };
}

// Whether the blinds of an extent show the new picture at position k along it.
bool BlindCovers(int32_t extent, double p, int32_t k) {
  const int64_t front = ((Trunc((extent + 224) * p) + 15) / 16) * 16 - 224;
  if (k < front) return true;
  for (int32_t slat = 0; slat < 15; ++slat) {
    const int64_t start = front + 16 * slat;
    if (start >= 0 && start < extent && k >= start && k < start + (15 - slat)) return true;
  }
  return false;
}

Expectation Blinds(bool alongX, bool alongY, double p) {
  return [=](int32_t x, int32_t y) {
    const bool covered =
        (alongX && BlindCovers(kTransW, p, x)) || (alongY && BlindCovers(kTransH, p, y));
    return covered ? NewAt(x, y) : OldAt(x, y);
  };
}

// Soft wipe: `fromEnd` runs from the right or bottom edge.
Expectation SoftWipe(bool horizontal, bool fromEnd, double p) {
  const int64_t extent = horizontal ? kTransW : kTransH;
  const int64_t t = Trunc((extent + 254) * p);
  int64_t off = t - 254, band = 254;
  if (off < 0) band = t, off = 0;
  const double leading = band < 254 ? double(band) : 255.0;
  double trailing = 0;
  if (off + band > extent) band = extent - off, trailing = 255.0 - double(band);
  return [=](int32_t x, int32_t y) {
    const double along = (horizontal ? x : y) + 0.5;
    const double d = fromEnd ? double(extent) - along : along;
    double alpha = 0;
    if (d < double(off)) {
      alpha = 255;
    } else if (d < double(off + band)) {
      alpha = leading + (trailing - leading) * (d - double(off)) / double(band);
    }
    return Over(NewAt(x, y), OldAt(x, y), alpha);
  };
}

Expectation Wavy(bool scroll, double amplitude, double p) {
  const int64_t a = std::clamp<int64_t>(Trunc(p * 255), 0, 255);
  const int64_t shift = scroll ? Trunc(kTransH * p) : 0;
  const double envelope = p < 0.5 ? 2 * p : 2 * (1 - p);
  auto offset = [=](int64_t y, bool isNew) {
    const double degrees =
        isNew ? double(360 * y / kTransH) + 1440 * p + 90 : double(720 * y / kTransH) + 1440 * p;
    return Trunc(std::sin(degrees * std::numbers::pi / 180) * (kTransW * amplitude) * envelope);
  };
  return [=](int32_t x, int32_t y) {
    const int64_t row = (shift + y) % kTransH;
    auto column = [&](bool isNew) {
      return ((x - offset(y, isNew)) % kTransW + kTransW) % kTransW;
    };
    const Rgb back = Scale(OldAt(double(column(false)), double(row)), double(255 - a));
    return Over(NewAt(double(column(true)), double(row)), back, double(a));
  };
}

Expectation ZoomIn(double p) {
  const double a = Clamp255(double(Trunc(p * 255)));
  const double w2 = std::max(kTransW - kTransW * p * p, 1.0);
  const double h2 = std::max(kTransH - kTransH * p * p, 1.0);
  const double dx = (kTransW - w2) / 2, dy = (kTransH - h2) / 2;
  return [=](int32_t x, int32_t y) {
    const double u = (x + 0.5 + dx) / (kTransW + 2 * dx), v = (y + 0.5 + dy) / (kTransH + 2 * dy);
    return Over(Linear(OldAt, u, v), NewAt(x, y), 255 - a);
  };
}

double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
  const double t = len2 == 0 ? 0 : std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// The star as closed outlines (the pentagram drawn in one stroke, or the two triangles of the
// hexagram); a point is inside when an outline winds around it.
Expectation Star(bool growing, bool sixPointed, double p) {
  const double q = growing ? p : 1 - p;
  const double hw = kTransW / 2, hh = kTransH / 2;
  const double step = sixPointed ? 60 : 72, rad = std::numbers::pi / 180;
  const double R = std::max(std::tan(step * rad) * hw, hh / std::cos(step * rad));
  const double radius = R * q * q, turn = 360 * q + 270;
  std::vector<std::vector<std::pair<double, double>>> outlines;
  auto point = [&](int i) {
    return std::pair{hw + radius * std::cos((i * step + turn) * rad),
                     hh + radius * std::sin((i * step + turn) * rad)};
  };
  if (sixPointed) {
    outlines = {{point(0), point(2), point(4)}, {point(1), point(3), point(5)}};
  } else {
    outlines = {{point(0), point(2), point(4), point(1), point(3)}};
  }
  const Picture star = growing ? NewAt : OldAt, back = growing ? OldAt : NewAt;
  return [=](int32_t x, int32_t y) -> std::optional<Rgb> {
    const double px = x + 0.5, py = y + 0.5;
    bool inside = false;
    for (const auto& outline : outlines) {
      int winding = 0;
      for (size_t i = 0; i < outline.size(); ++i) {
        const auto [ax, ay] = outline[i];
        const auto [bx, by] = outline[(i + 1) % outline.size()];
        if (SegmentDistance(px, py, ax, ay, bx, by) < 1.0) return std::nullopt;
        const double cross = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
        if (ay <= py && by > py && cross > 0) ++winding;
        if (ay > py && by <= py && cross < 0) --winding;
      }
      inside = inside || winding != 0;
    }
    return inside ? star(x, y) : back(x, y);
  };
}

Expectation Turning(bool oldOnTop, bool reverse, double p) {
  const double angle = (reverse ? -360 * p : 360 * p) * std::numbers::pi / 180;
  const double s = oldOnTop ? 1 - p : p;
  const double hw = kTransW / 2, hh = kTransH / 2;
  const Picture full = oldOnTop ? NewAt : OldAt, turning = oldOnTop ? OldAt : NewAt;
  return [=](int32_t x, int32_t y) -> std::optional<Rgb> {
    if (s == 0) return full(x, y);
    // Back from the screen into the quad: undo the turn, then the scale.
    const double dx = x + 0.5 - hw, dy = y + 0.5 - hh;
    const double lx = (dx * std::cos(angle) + dy * std::sin(angle)) / s;
    const double ly = (-dx * std::sin(angle) + dy * std::cos(angle)) / s;
    const double edge = std::min(hw - std::abs(lx), hh - std::abs(ly)) * std::abs(s);
    if (std::abs(edge) < 1.0) return std::nullopt;
    if (edge < 0) return full(x, y);
    return Linear(turning, (lx + hw) / (2 * hw), (ly + hh) / (2 * hh));
  };
}

Expectation Stretch(bool fromRight, double p) {
  const double q = fromRight ? 1 - p : p;
  const double split = double(Trunc(kTransW * q));
  const Picture left = fromRight ? OldAt : NewAt, right = fromRight ? NewAt : OldAt;
  return [=](int32_t x, int32_t y) {
    const double cx = x + 0.5, v = (y + 0.5) / kTransH;
    if (cx < split) return Linear(left, cx / split, v);
    return Linear(right, (cx - split) / (kTransW - split), v);
  };
}

class TransitionTest : public RenderTest {
 protected:
  void SetUp() override {
    Start(kTransW, kTransH, kTransW, kTransH);
    oldPicture_ = MakeAffinePicture(OldAt);
    newPicture_ = MakeAffinePicture(NewAt);
  }
  void TearDown() override {
    transition_.reset();
    RenderTest::TearDown();
  }

  // One frame: both images drawn from the pictures, the progress set, the mixture drawn on the
  // back buffer and read back.
  SurfacePtr DrawTransition(float progress, ISurface* oldPicture = nullptr,
                            ISurface* newPicture = nullptr) {
    ITexture* oldTexture =
        engine_->GetSurfaceTexture(oldPicture ? oldPicture : oldPicture_.get(), false);
    ITexture* newTexture =
        engine_->GetSurfaceTexture(newPicture ? newPicture : newPicture_.get(), false);
    const auto full = MakeQuad(0, 0, kTransW, kTransH, 1, 1);
    viewtrans::CDXTransition& t = *transition_;
    t.SetProgress(progress);
    SurfacePtr frame = FrameDrawnBy(
        engine_,
        [&] {
          return t.BeginOldImage(engine_) && DrawQuad(engine_, oldTexture, full) &&
                 t.EndOldImage() && t.BeginNewImage(engine_) &&
                 DrawQuad(engine_, newTexture, full) && t.EndNewImage() && t.Draw(engine_);
        },
        kTransW, kTransH);
    oldTexture->Release();
    newTexture->Release();
    return frame;
  }

  bool Begin(int32_t type) {
    transition_ = common::AdoptRef(new viewtrans::CDXTransition());
    return transition_->Create(engine_, kTransW, kTransH, 0) && transition_->Begin(type);
  }

  common::Ref<viewtrans::CDXTransition> transition_;
  SurfacePtr oldPicture_, newPicture_;
};

// Compares every pixel that has an expectation, within 1 per channel; reports the first misses.
void ExpectPicture(TestSurface* frame, const Expectation& expect) {
  int misses = 0;
  for (int32_t y = 0; y < kTransH; ++y) {
    for (int32_t x = 0; x < kTransW; ++x) {
      const std::optional<Rgb> want = expect(x, y);
      if (!want) continue;
      const uint32_t got = frame->Get(x, y), w = Pack(*want);
      bool near = true;
      for (int shift = 8; shift <= 24; shift += 8) {
        near = near && std::abs(int((got >> shift) & 255) - int((w >> shift) & 255)) <= 1;
      }
      if (!near && ++misses <= 3) {
        ADD_FAILURE() << "pixel " << x << "," << y << " got " << std::hex << got << " want " << w;
      }
    }
  }
  EXPECT_EQ(misses, 0);
}

struct EffectCase {
  int32_t type;
  const char* name;
  std::function<Expectation(double)> expect;
};

TEST_F(TransitionTest, EveryFlatEffectShowsItsPictureAtStartMiddleAndEndAndAQuarter) {
  const EffectCase cases[] = {
      {1, "cross-fade", CrossFade},
      {7, "blinds top to bottom", [](double p) { return Blinds(false, true, p); }},
      {8, "blinds left to right", [](double p) { return Blinds(true, false, p); }},
      {9, "blinds both ways", [](double p) { return Blinds(true, true, p); }},
      {12, "soft wipe from the top", [](double p) { return SoftWipe(false, false, p); }},
      {13, "soft wipe from the bottom", [](double p) { return SoftWipe(false, true, p); }},
      {14, "growing five-pointed star", [](double p) { return Star(true, false, p); }},
      {15, "shrinking five-pointed star", [](double p) { return Star(false, false, p); }},
      {16, "growing six-pointed star", [](double p) { return Star(true, true, p); }},
      {17, "shrinking six-pointed star", [](double p) { return Star(false, true, p); }},
      {20, "old turns away, reversed", [](double p) { return Turning(true, true, p); }},
      {23, "new turns in", [](double p) { return Turning(false, false, p); }},
      {39, "wavy, scrolling", [](double p) { return Wavy(true, 0.5, p); }},
      {58, "wavy, still", [](double p) { return Wavy(false, 0.25, p); }},
      {43, "stretch from the left", [](double p) { return Stretch(false, p); }},
      {44, "stretch from the right", [](double p) { return Stretch(true, p); }},
      {45, "soft wipe from the left", [](double p) { return SoftWipe(true, false, p); }},
      {46, "soft wipe from the right", [](double p) { return SoftWipe(true, true, p); }},
      {48, "zoom-in cross-fade", ZoomIn},
  };
  for (const EffectCase& c : cases) {
    ASSERT_TRUE(Begin(c.type)) << c.name;
    for (const float p : {0.0f, 0.25f, 0.5f, 1.0f}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(p));
      SurfacePtr frame = DrawTransition(p);
      ExpectPicture(frame.get(), c.expect(p));
    }
  }
}

TEST_F(TransitionTest, CrossFadeTruncatesAndClampsItsAlpha) {
  SurfacePtr black = MakeSurface(kTransW, kTransH), white = MakeSurface(kTransW, kTransH);
  black->Fill(0x000000FF);
  white->Fill(0xFFFFFFFF);
  ASSERT_TRUE(Begin(1));
  const struct {
    float progress;
    uint32_t grey;
  } cases[] = {{0.5f, 127}, {-0.2f, 0},   {1.3f, 255}, {0.0f, 0},
               {1.0f, 255}, {1e30f, 255}, {-1e30f, 0}, {std::nanf(""), 0}};
  for (const auto& c : cases) {
    SurfacePtr frame = DrawTransition(c.progress, black.get(), white.get());
    const uint32_t want = c.grey << 24 | c.grey << 16 | c.grey << 8;
    EXPECT_EQ(frame->Get(kTransW / 2, kTransH / 2) & 0xFFFFFF00u, want) << c.progress;
    EXPECT_EQ(frame->Get(0, kTransH - 1) & 0xFFFFFF00u, want) << c.progress;
  }
  EXPECT_TRUE(std::isnan(transition_->progress()));  // the last one, kept as given
  transition_->SetProgress(1.5f);                    // stored as given
  EXPECT_FLOAT_EQ(transition_->progress(), 1.5f);
}

TEST_F(TransitionTest, BlindsAtTheStartShowOnlyTheFirstColumnNew) {
  SurfacePtr black = MakeSurface(kTransW, kTransH), white = MakeSurface(kTransW, kTransH);
  black->Fill(0x000000FF);
  white->Fill(0xFFFFFFFF);
  ASSERT_TRUE(Begin(8));
  SurfacePtr frame = DrawTransition(0.0f, black.get(), white.get());
  for (int32_t y = 0; y < kTransH; ++y) {
    for (int32_t x = 0; x < kTransW; ++x) {
      ASSERT_EQ(frame->Get(x, y) >> 8, x == 0 ? 0xFFFFFFu : 0u) << x << "," << y;
    }
  }
}

// The card flip seen from the eye: a ray through each pixel centre meets the turned card (the
// screen-filling rectangle at depth 55, turned by `degrees` about its centre) or nothing, in which
// case the pixel keeps the clear colour. Pixels whose ray lands within a few texels of the card's
// edge are left to the rasteriser.
Expectation Card(bool aroundX, double degrees, Picture picture) {
  math::Matrix turn;
  if (aroundX) {
    math::MatrixRotationX(&turn, float(degrees));
  } else {
    math::MatrixRotationY(&turn, float(degrees));
  }
  const double depth = 55, fy = std::tan(std::numbers::pi / 8);
  const double hx = depth, hy = depth * fy;  // half the card: the screen at that depth
  // The card's axes after the turn (rows of the matrix for row vectors).
  const double e1[3] = {turn.m[0], turn.m[1], turn.m[2]};
  const double e2[3] = {turn.m[4], turn.m[5], turn.m[6]};
  return [=](int32_t x, int32_t y) -> std::optional<Rgb> {
    const double nx = (x + 0.5) / (kTransW / 2.0) - 1, ny = 1 - (y + 0.5) / (kTransH / 2.0);
    const double ray[3] = {nx, ny * fy, 1};
    // k ray = s e1 + t e2 + (0, 0, depth), solved by Cramer's rule.
    auto det = [](const double* a, const double* b, const double* c) {
      return a[0] * (b[1] * c[2] - b[2] * c[1]) - b[0] * (a[1] * c[2] - a[2] * c[1]) +
             c[0] * (a[1] * b[2] - a[2] * b[1]);
    };
    const double minus1[3] = {-e1[0], -e1[1], -e1[2]}, minus2[3] = {-e2[0], -e2[1], -e2[2]};
    const double rhs[3] = {0, 0, depth};
    const double d = det(ray, minus1, minus2);
    if (std::abs(d) < 1e-9) return Rgb{0, 0, 0};
    const double s = det(ray, rhs, minus2) / d, t = det(ray, minus1, rhs) / d;
    const double u = (s + hx) / (2 * hx), v = (hy - t) / (2 * hy);
    const double margin = 4.0 / kTransH;
    if (std::abs(u) < margin || std::abs(1 - u) < margin || std::abs(v) < margin ||
        std::abs(1 - v) < margin) {
      return std::nullopt;
    }
    if (u < 0 || u > 1 || v < 0 || v > 1) return Rgb{0, 0, 0};
    return Linear(picture, u, v);
  };
}

struct CardCase {
  int32_t type;
  bool aroundX, reverse;
};
constexpr CardCase kCards[] = {
    {25, false, false}, {26, false, true}, {28, true, true}, {29, true, false}};

TEST_F(TransitionTest, PerspectiveEffectsStartWithTheOldPictureAndEndWithTheNew) {
  const Expectation old = [](int32_t x, int32_t y) { return OldAt(x, y); };
  const Expectation fresh = [](int32_t x, int32_t y) { return NewAt(x, y); };
  const Expectation clear = [](int32_t, int32_t) { return Rgb{0, 0, 0}; };
  const struct {
    int32_t type;
    float progress;
    const Expectation& expect;
  } cases[] = {
      // The 128 shards at rest tile the screen; at the end they are all behind the viewer.
      {34, 0.0f, old},
      {34, 1.0f, fresh},
      {34, std::nanf(""), old},
      {34, 1e30f, fresh},
      {34, -3.0f, fresh},
      // Each card flip shows one face at either end and nothing but the clear colour halfway,
      // where the card stands edge-on.
      {25, 0.0f, old},
      {25, 0.5f, clear},
      {25, 1.0f, fresh},
      {26, 0.0f, old},
      {26, 0.5f, clear},
      {26, 1.0f, fresh},
      {28, 0.0f, old},
      {28, 0.5f, clear},
      {28, 1.0f, fresh},
      {29, 0.0f, old},
      {29, 0.5f, clear},
      {29, 1.0f, fresh},
      {29, std::nanf(""), old},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " at " + std::to_string(c.progress));
    ASSERT_TRUE(Begin(c.type));
    SurfacePtr frame = DrawTransition(c.progress);
    ExpectPicture(frame.get(), c.expect);
  }
}

TEST_F(TransitionTest, CardFlipTurnsThePictureInPerspective) {
  for (const CardCase& card : kCards) {
    ASSERT_TRUE(Begin(card.type));
    for (const double p : {0.25, 0.4, 0.75, 0.9}) {
      SCOPED_TRACE("type " + std::to_string(card.type) + " at " + std::to_string(p));
      // Face-on to edge-on over the first half, in from the other side over the second; the
      // reversed flips turn the other way.
      const double q = card.reverse ? 1 - p : p;
      const double degrees = q < 0.5 ? 180 * q : -180 * (1 - q);
      SurfacePtr frame = DrawTransition(float(p));
      ExpectPicture(frame.get(), Card(card.aroundX, degrees, p < 0.5 ? OldAt : NewAt));
    }
  }
}

TEST_F(TransitionTest, ExplosionShardsTileTheScreenPlaneAndRepeatAfterReseeding) {
  viewtrans::SeedShardRandom(1);
  ASSERT_TRUE(Begin(34));
  auto* explosion = dynamic_cast<viewtrans::CDXTransitionPolyExplosion*>(transition_->effect());
  ASSERT_NE(explosion, nullptr);
  // The screen plane lies just short of the far plane, the screen's corners on it.
  EXPECT_NEAR(explosion->screenDepth(), 500.25, 0.01);
  EXPECT_NEAR(explosion->halfWidth(), 500.25, 0.01);
  EXPECT_NEAR(explosion->halfHeight(), 207.21, 0.01);
  const std::vector<viewtrans::CDXTransitionPolyExplosion::Shard> first = explosion->shards();
  ASSERT_EQ(first.size(), 128u);
  const double hw = explosion->halfWidth(), hh = explosion->halfHeight();
  double area = 0;
  for (const auto& shard : first) {
    const auto& v = shard.vertices;
    // Each shard is a patch of the screen plane with the matching part of the picture.
    for (const auto& corner : v) {
      const double x = shard.centreX + corner.localX, y = shard.centreY + corner.localY;
      EXPECT_LE(std::abs(x), hw + 1e-3);
      EXPECT_LE(std::abs(y), hh + 1e-3);
      EXPECT_NEAR(corner.u, (x + hw) / (2 * hw), 1e-4);
      EXPECT_NEAR(corner.v, (hh - y) / (2 * hh), 1e-4);
    }
    area += std::abs((v[1].localX - v[0].localX) * (v[2].localY - v[0].localY) -
                     (v[2].localX - v[0].localX) * (v[1].localY - v[0].localY)) /
            2;
    EXPECT_TRUE(shard.turnY % 4 == 0 && shard.turnY >= -716 && shard.turnY <= 720);
    EXPECT_TRUE(shard.turnX % 4 == 0 && shard.turnX >= -716 && shard.turnX <= 720);
    EXPECT_TRUE(shard.depthSpeed >= -2999 && shard.depthSpeed <= -1000);
  }
  EXPECT_NEAR(area, 4 * hw * hh, 4 * hw * hh * 1e-5);  // no gap, no overlap
  // The shards do not share one speed.
  EXPECT_TRUE(std::any_of(first.begin(), first.end(), [&](const auto& shard) {
    return shard.depthSpeed != first[0].depthSpeed;
  }));
  SurfacePtr once = DrawTransition(0.3f);

  // Seeded the same, the next explosion breaks the picture the same way and shows the same frame.
  viewtrans::SeedShardRandom(1);
  ASSERT_TRUE(Begin(34));
  explosion = dynamic_cast<viewtrans::CDXTransitionPolyExplosion*>(transition_->effect());
  ASSERT_NE(explosion, nullptr);
  ASSERT_EQ(explosion->shards().size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) {
    const auto &a = first[i], &b = explosion->shards()[i];
    EXPECT_TRUE(a.centreX == b.centreX && a.centreY == b.centreY && a.turnX == b.turnX &&
                a.turnY == b.turnY && a.depthSpeed == b.depthSpeed)
        << i;
  }
  SurfacePtr again = DrawTransition(0.3f);
  int differing = 0;
  for (int32_t y = 0; y < kTransH; ++y)
    for (int32_t x = 0; x < kTransW; ++x) differing += once->Get(x, y) != again->Get(x, y);
  EXPECT_EQ(differing, 0);

  // The sequence goes on: the explosion after it breaks differently.
  ASSERT_TRUE(Begin(34));
  explosion = dynamic_cast<viewtrans::CDXTransitionPolyExplosion*>(transition_->effect());
  ASSERT_NE(explosion, nullptr);
  int moved = 0;
  for (size_t i = 0; i < first.size(); ++i) {
    moved += explosion->shards()[i].depthSpeed != first[i].depthSpeed;
  }
  EXPECT_GT(moved, 0);
}

TEST_F(TransitionTest, ExplosionBackgroundComesBackAfterADeviceReset) {
  ASSERT_TRUE(Begin(34));
  ExpectPicture(DrawTransition(1.0f).get(), [](int32_t x, int32_t y) { return NewAt(x, y); });
  // The background quad is written once; a reset empties it.
  ASSERT_TRUE(engine_->ReleaseDeviceObjects());
  ASSERT_TRUE(engine_->RestoreDeviceObjects());
  ExpectPicture(DrawTransition(1.0f).get(), [](int32_t x, int32_t y) { return NewAt(x, y); });
}

TEST_F(TransitionTest, TypeTableRefusesNumbersWithoutAnEffect) {
  // 53 and the numbers outside 1 to 60 have none.
  for (int32_t type : {53, 0, 61, -1}) {
    EXPECT_FALSE(Begin(type)) << type;
    EXPECT_FALSE(transition_->IsRunning()) << type;
    EXPECT_EQ(transition_->effect(), nullptr) << type;
  }
  // Every other number from 1 to 60 starts an effect that ends cleanly.
  for (int32_t type = 1; type <= 60; ++type) {
    if (type == 53) continue;
    ASSERT_TRUE(Begin(type)) << type;
    EXPECT_TRUE(transition_->IsRunning());
    EXPECT_TRUE(transition_->End()) << type;
  }
}

TEST_F(TransitionTest, AnyProgressFromTheScriptDrawsSafely) {
  // Far outside 0 to 1 and not a number: every effect still draws.
  const float progresses[] = {1e30f, -1e30f, std::nanf(""), 3.5f, -2.0f};
  for (int32_t type :
       {1, 7, 8, 9, 12, 13, 14, 17, 20, 23, 39, 43, 44, 45, 46, 48, 57, 25, 26, 28, 29, 34}) {
    ASSERT_TRUE(Begin(type)) << type;
    for (const float p : progresses) {
      transition_->SetProgress(p);
      FunctionPlugin plugin([&] { return transition_->Draw(engine_); });
      ASSERT_TRUE(engine_->AddPlugin(&plugin));
      ASSERT_TRUE(engine_->BeginBackBuffer());
      EXPECT_TRUE(engine_->DrawPlugins()) << type << " at " << p;
      engine_->UnbindResources();
      engine_->RemovePlugin(&plugin);
    }
  }
}

TEST_F(TransitionTest, LifeCycleOfTheTransitionObject) {
  transition_ = common::AdoptRef(new viewtrans::CDXTransition());
  viewtrans::CDXTransition& t = *transition_;
  // Nothing can start before a renderer was given.
  EXPECT_FALSE(t.Begin(1));
  EXPECT_FALSE(t.IsRunning());
  EXPECT_FALSE(t.End());
  EXPECT_FALSE(t.BeginNewImage(engine_));
  EXPECT_FALSE(t.EndOldImage());
  EXPECT_FALSE(t.Draw(engine_));

  ASSERT_TRUE(t.Create(engine_, kTransW, kTransH, 2));
  IRenderTexture* newImage = t.newImage();
  IRenderTexture* oldImage = t.oldImage();
  ASSERT_NE(newImage, nullptr);
  EXPECT_EQ(newImage->GetWidth(), kTransW);
  EXPECT_EQ(oldImage->GetHeight(), kTransH);
  ASSERT_TRUE(t.Begin(8));
  viewtrans::CDXTransitionType* first = t.effect();
  EXPECT_FALSE(t.Begin(1));  // already running: the first effect stays
  EXPECT_EQ(t.effect(), first);

  // The same size and option keep the images and the running effect.
  ASSERT_TRUE(t.Create(engine_, kTransW, kTransH, 2));
  EXPECT_EQ(t.newImage(), newImage);
  EXPECT_EQ(t.oldImage(), oldImage);
  EXPECT_TRUE(t.IsRunning());

  // Another option rebuilds and ends the transition.
  ASSERT_TRUE(t.Create(engine_, kTransW, kTransH, 0));
  EXPECT_FALSE(t.IsRunning());
  EXPECT_EQ(t.effect(), nullptr);

  ASSERT_TRUE(t.Begin(1));
  EXPECT_TRUE(t.End());
  EXPECT_FALSE(t.End());
}

}  // namespace
}  // namespace rendertest
