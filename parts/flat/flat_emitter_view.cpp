// The particles of an emitter layer: their birth, motion, fading and curves computed for a frame,
// and the sprites that show them.
#include "parts/flat/flat_emitter_view.h"

#include <algorithm>
#include <cmath>

#include "foundation/engine_log.h"
#include "foundation/surface.h"
#include "image/image_reader.h"
#include "parts/core/parts_helpers.h"
#include "parts/core/sprite_surface.h"
#include "parts/flat/flat_data.h"
#include "parts/flat/flat_proxy_data.h"
#include "parts/flat/flat_sprite_view.h"

namespace partsengine {

namespace {

constexpr float kEmitterPi = 3.14159265358979f;
// In metres per second squared, so drops come out in metres and need PixelsPerMetre before they
// are drawn.
constexpr float kStandardGravity = 9.80665f;

FlatPoint3 EmitterAdd(const FlatPoint3& a, const FlatPoint3& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
FlatPoint3 EmitterSub(const FlatPoint3& a, const FlatPoint3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
FlatPoint3 EmitterScale(const FlatPoint3& a, float s) {
  return {a.x * s, a.y * s, a.z * s};
}
float EmitterDot(const FlatPoint3& a, const FlatPoint3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
FlatPoint3 EmitterCross(const FlatPoint3& a, const FlatPoint3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float EmitterLength(const FlatPoint3& a) {
  return std::sqrt(EmitterDot(a, a));
}
// Unit length; a zero vector stays zero.
FlatPoint3 EmitterNormalize(const FlatPoint3& a) {
  const float length = EmitterLength(a);
  return length != 0 ? FlatPoint3{a.x / length, a.y / length, a.z / length} : a;
}
// u is not clamped. For magnification and rotation it is age times InvLife, and the oldest age
// drawn is Life - 1, so the end value is approached but not quite reached: with a life of 10 the
// last u is 0.9.
float EmitterLerp(float from, float to, float u) {
  return from + (to - from) * u;
}

}  // namespace

CFlatEmitterView::CFlatEmitterView(CFlatProxyData* proxy) : proxy_(proxy) {}

CFlatEmitterView::~CFlatEmitterView() {
  Reset();
}

// Forgets the emitter together with everything computed from it. The sprite views have to go too,
// because they get their picture only once, when ShowParticles makes them.
void CFlatEmitterView::Reset() {
  schedule_.clear();
  scheduleCount_ = scheduleSpan_ = 0;
  lastFrame_ = -1;
  views_.clear();
  particles_.clear();
  trail_.clear();
  bezier_.Clear();
  emitter_.reset();
  data_.reset();
}

// A null argument leaves the present setup in place instead of clearing it.
void CFlatEmitterView::Setup(CFlatData* data, CFlatEmitterData* emitter) {
  if (data == nullptr || emitter == nullptr) return;
  // Held before Reset, which may drop the last other reference to either.
  common::Ref<CFlatData> newData = common::RetainRef(data);
  common::Ref<CFlatEmitterData> newEmitter = common::RetainRef(emitter);
  Reset();
  data_ = std::move(newData);
  emitter_ = std::move(newEmitter);
  // A life below 1 would leave the pool no room for the generator it is about to make; a huge one
  // would keep megabytes of generators that only save seeding time.
  pool_.SetCapacity(std::clamp(emitter->Life, 1, kMaxGenerators));
}

// Spreads `count` births over `span` frames and returns the number for each frame. The uneven
// cases take differences of a running total cut to whole numbers, so rounding does not pile up and
// the sum stays at `count`.
std::vector<int32_t> CFlatEmitterView::MakeSchedule(int32_t count, int32_t span) {
  std::vector<int32_t> out;
  if (span <= 0) return out;
  out.assign(size_t(span), 0);
  // No count, no particles (the general rule below would still give the first frame one).
  if (count <= 0) return out;
  if (span == 1) {
    out[0] = count;
  } else if (count == 1) {
    out[0] = 1;
  } else if (span > count) {
    // The first and last frames both get a birth. For 3 particles in 5 frames the step is 0.5, the
    // running totals are 0, 0, 1, 1, 2, and the result is 1, 0, 1, 0, 1.
    const float step = float(count - 1) / float(span - 1);
    out[0] = 1;
    for (int32_t i = 1; i < span; ++i) {
      out[i] = SaturateToInt(float(i) * step) - SaturateToInt(float(i - 1) * step);
    }
  } else if (count > span) {
    // For 5 particles in 2 frames the step is 2.5, the totals are 2 and 5, and the frames get 2
    // and 3.
    const float step = float(count) / float(span);
    for (int32_t i = 0; i < span; ++i) {
      out[i] = SaturateToInt(float(i + 1) * step) - SaturateToInt(float(i) * step);
    }
  } else {
    std::fill(out.begin(), out.end(), 1);
  }
  return out;
}

// With a life of 30 and fades of 10 frames, age 5 gives 127, ages 10 to 20 give 255 and age 25
// gives 127 again. Where the two fades overlap, the fade-in is tested first and wins. The
// comparisons are in 64 bits so that the subtraction cannot overflow.
int32_t CFlatEmitterView::FadeAlpha(const CFlatEmitterData& e, int32_t age) {
  const float t = float(age);
  int32_t alpha = 255;
  if (int64_t(age) < int64_t(e.FadeInFrames)) {
    alpha = SaturateToInt(t * 255.0f * e.InvFadeInFrames);
  } else if (int64_t(age) > int64_t(e.Life) - int64_t(e.FadeOutFrames)) {
    alpha = SaturateToInt((float(e.Life) - t) * 255.0f * e.InvFadeOutFrames);
  }
  return std::clamp(alpha, 0, 255);
}

// Metres fallen since birth, found directly from the age and not by adding up frames. The plain
// fall after 1 second is about 4.9 metres.
float CFlatEmitterView::GravityDrop(const CFlatEmitterData& e, float frameTime, int32_t age) {
  if (!e.Gravity) return 0;
  const float t = frameTime * float(age);
  const float g = kStandardGravity;
  // The reciprocals are 0 for a mass or resistance of 0 or below: the plain fall then.
  if (e.InvMass == 0 || e.InvAirResistance == 0) return g * t * t / 2.0f;
  const float m = e.Mass;
  const float k = e.AirResistance;
  const float decay = std::exp(-(e.InvMass * k * t));
  // The fall against a resistance proportional to speed. As `decay` goes to 0 the speed levels off
  // at m * g / k.
  return (t - (1.0f - decay) * e.InvAirResistance * m) * m * g * e.InvAirResistance;
}

// Metres travelled along the direction at a given age. Displacement also calls it with the whole
// life as age, which makes u 1 and gives the full length of the flight.
float CFlatEmitterView::Distance(const CFlatEmitterData& e, float frameTime, int32_t age,
                                 float speedFactor) {
  float t = frameTime * float(age);
  const float u = float(age) * e.InvLife;
  const float s = e.Speed * speedFactor;
  const float acc = e.Acceleration * speedFactor;
  const float c = e.CurveAmount * speedFactor;
  // The factor scales the exponent as well as the amounts, so particles of one emitter can take
  // different branches below: an exponent of 1.2 with a factor of 0.8 becomes 0.96 and is treated
  // as linear.
  const float p = e.CurveExponent * speedFactor;
  // A decelerating particle stops where its speed reaches 0.
  if (acc < 0 && -s / acc < t) t = -s / acc;
  float d = acc * t * t / 2.0f + s * t;
  if (c != 0) {
    // An exponent above 1 starts slowly and one below -1 ends slowly: halfway through life, 2
    // gives a quarter of c and -2 three quarters. All three branches reach the full c at u = 1.
    if (p > 1) {
      d += c * std::pow(u, p);
    } else if (p < -1) {
      d += c * (1.0f - std::pow(1.0f - u, -p));
    } else {
      d += c * u;
    }
  }
  return d;
}

// Keeps the parent's projections, newest at the back, from which ComputeParticles picks one by
// particle age. Mode 1 keeps just the current one, so all particles follow the parent; mode 2
// keeps each as it was, so a particle stays with the parent state of its birth. Other modes decide
// property by property.
void CFlatEmitterView::UpdateTrail(const CPartsProjection& projection) {
  const CFlatEmitterData& e = *emitter_;
  if (e.TrailMode == 1) {
    trail_.clear();
    trail_.push_back(projection);
    return;
  }
  const int64_t keep = std::min<int64_t>(e.Life, kMaxTrail);
  // One entry is added per call, so dropping one is enough to hold the limit.
  if (!trail_.empty() && int64_t(trail_.size()) >= keep) trail_.pop_front();
  if (e.TrailMode == 2) {
    trail_.push_back(projection);
    return;
  }
  CPartsProjection q(projection);
  q.ResetInherited(e.InheritPosition != 0, e.InheritOrigin != 0, e.InheritAlpha != 0,
                   e.InheritRotate != 0, e.InheritMag != 0, e.InheritAddColor != 0,
                   e.InheritMulColor != 0, e.InheritDrawFilter != 0, e.InheritFlipX != 0,
                   e.InheritFlipY != 0);
  for (CPartsProjection& entry : trail_) {
    // A property whose switch is 1 is written into the older entries too, so living particles
    // follow its present value. With other values the older entries keep what they were stored
    // with.
    entry.CopySelected(q, e.InheritPosition == 1, e.InheritOrigin == 1, e.InheritAlpha == 1,
                       e.InheritRotate == 1, e.InheritMag == 1, e.InheritAddColor == 1,
                       e.InheritMulColor == 1, e.InheritDrawFilter == 1, e.InheritFlipX == 1,
                       e.InheritFlipY == 1);
  }
  trail_.push_back(q);
}

// Records the parent's projection, then computes the particles and hands them to the sprites. With
// `draw` false only the trail grows, which lets passed-over frames leave the entries that later
// ages are looked up by.
void CFlatEmitterView::Update(int32_t frame, bool advance, const CFlatLayerData* layer,
                              const CPartsProjection& projection, bool draw) {
  if (data_ == nullptr || emitter_ == nullptr || layer == nullptr) return;
  if (!projection.show) {
    HideParticles();
    return;
  }
  if (frame < layer->StartFrame) return;
  // A second call for the same frame would add another trail entry and shift which entry belongs
  // to which birth.
  if (frame == lastFrame_ && !advance) return;
  lastFrame_ = frame;
  UpdateTrail(projection);
  if (!draw) return;
  if (!ComputeParticles(frame, *layer)) return;
  // Everything is hidden first because the new list can be shorter than the pool of views.
  HideParticles();
  ShowParticles();
}

// Builds the list for one frame from scratch: it goes through the birth frames that can still have
// living particles and computes each particle from its age. Apart from the trail, nothing is
// carried over from the frame before.
bool CFlatEmitterView::ComputeParticles(int32_t frame, const CFlatLayerData& layer) {
  const CFlatEmitterData& e = *emitter_;
  const int64_t start = layer.StartFrame;
  // The number of frames in which births may happen, chosen so that the last particle ends with
  // the layer. With 100 frames and a life of 30 there are 71; starting at 0, the last birth is at
  // 70 and its last age, 29, falls on frame 99.
  const int64_t span = int64_t(layer.FrameCount) - int64_t(e.Life) + 1;
  // No particles without a life (the reciprocal of a life of 0 or below is not kept).
  if (span <= 0 || e.Life <= 0 || span > INT32_MAX) return false;
  // The schedule depends on these two numbers only, so it is kept from frame to frame until one of
  // them changes.
  if (scheduleCount_ != e.ParticleCount || scheduleSpan_ != int32_t(span) || schedule_.empty()) {
    schedule_ = MakeSchedule(e.ParticleCount, int32_t(span));
    scheduleCount_ = e.ParticleCount;
    scheduleSpan_ = int32_t(span);
  }
  const int64_t lastBirth = start + int64_t(layer.FrameCount) - int64_t(e.Life);

  // Settles what ShowParticles gives to the sprite views it makes. An emitter may name a stop
  // motion, whose own picture name and timing are then used, or a picture directly.
  if (data_->ExistsStopMotion(e.PictureName)) {
    const CFlatStopMotionData* motion = data_->GetStopMotion(e.PictureName);
    pictureName_ = motion->PictureName;
    framesPerPicture_ = motion->FramesPerPicture;
    playMode_ = motion->PlayMode;
  } else {
    pictureName_ = e.PictureName;
    framesPerPicture_ = 0;
    playMode_ = 3;
  }
  // A picture whose size nobody knows is anchored at its corner.
  int32_t w = 0, h = 0;
  // A picture pair of the proxy takes precedence over the loaded data. The unresolved name is
  // passed on because GetImageSize follows stop motions itself.
  if (proxy_ != nullptr && proxy_->ExistsCGPair(e.PictureName)) {
    proxy_->GetCGPairSize(e.PictureName, w, h);
  } else {
    data_->GetImageSize(e.PictureName, w, h);
  }
  const int32_t mode = e.OriginPosMode;
  // The modes 1 to 9 form a grid of three columns and three rows from the top left. For a 100 x 50
  // picture, mode 5 gives (50, 25) and mode 9 gives (100, 50); values outside the grid give (0,
  // 0).
  anchorX_ = (mode == 2 || mode == 5 || mode == 8)   ? w / 2
             : (mode == 3 || mode == 6 || mode == 9) ? w
                                                     : 0;
  anchorY_ = (mode >= 4 && mode <= 6) ? h / 2 : (mode >= 7 && mode <= 9) ? h : 0;

  const CFlatKeyDataGraphic* key =
      layer.Kind == CFlatLayerData::kKindGraphic ? layer.GetGraphicKey(frame) : nullptr;
  if (key == nullptr) return false;
  const FlatPoint3 k{key->PosX, key->PosY, 0};
  particles_.clear();

  const float ppm = data_->PixelsPerMetre;
  const float frameTime = data_->FrameTime;
  // Takes a 64-bit frame because the neighbours b - 1 and b + 1 may lie outside the 32-bit range;
  // such a frame counts as having no key.
  const auto keyAt = [&](int64_t f) -> const CFlatKeyDataGraphic* {
    if (f < INT32_MIN || f > INT32_MAX) return nullptr;
    return layer.Kind == CFlatLayerData::kKindGraphic ? layer.GetGraphicKey(int32_t(f)) : nullptr;
  };

  size_t count = 0;
  // Starts at the oldest birth still alive: at frame 50 with a life of 30 and a layer from 0,
  // births 21 to 50 are visited with ages 29 down to 0. Older particles come first, so the limit
  // below leaves out the youngest.
  for (int64_t b = std::max(start, int64_t(frame) - int64_t(e.Life) + 1); b <= frame; ++b) {
    if (b > lastBirth) break;
    const int32_t age = int32_t(int64_t(frame) - b);
    const CFlatKeyDataGraphic* birthKey = keyAt(b);
    if (birthKey == nullptr) continue;
    const FlatPoint3 birth{birthKey->PosX, birthKey->PosY, 0};
    FlatPoint3 motion;
    // The emitter's movement at the birth, taken from the key before or, where there is none,
    // towards the key after. With neither it stays zero. Direction uses it for modes 2 and 3.
    if (const CFlatKeyDataGraphic* before = keyAt(b - 1)) {
      motion = {birth.x - before->PosX, birth.y - before->PosY, 0};
    } else if (const CFlatKeyDataGraphic* after = keyAt(b + 1)) {
      motion = {after->PosX - birth.x, after->PosY - birth.y, 0};
    }
    motion = EmitterNormalize(motion);
    const size_t slot = size_t(b - start);
    const int32_t n = slot < schedule_.size() ? schedule_[slot] : 0;
    if (n <= 0) continue;
    // A birth frame without particles draws nothing, so its generator is not selected at all.
    // Seeds wrap like the unsigned arithmetic they are.
    pool_.Fill(uint32_t(e.RandomSeed) * uint32_t(b - start + 1));

    const int32_t alpha = FadeAlpha(e, age);
    const float drop = GravityDrop(e, frameTime, age);
    // Counts back from the newest entry: with 30 entries, age 0 takes index 29 and age 29 takes
    // index 0. An age beyond the trail takes the oldest entry, and a trail of one serves every
    // age.
    const int64_t trailIndex = std::max<int64_t>(0, int64_t(trail_.size()) - (int64_t(age) + 1));
    CPartsProjection parent(trail_[size_t(trailIndex)]);
    // The fall goes into this copy of the parent, in pixels, and not into the particle's
    // displacement, so it has no part in the orientation computed below.
    parent.AddLocalOffset(0.0f * ppm, drop * ppm);
    FlatPoint3 origin;
    // Switch 1 ties the origin to the emitter's key at the current frame, 2 to its key at the
    // birth; otherwise it is zero. Only the curved motions in Displacement use it.
    if (e.InheritPosition == 1) {
      origin = k;
    } else if (e.InheritPosition == 2) {
      origin = birth;
    }
    const float u = float(age) * e.InvLife;

    // All particles of a birth frame draw from one generator, one after the other, and the same
    // draws are repeated for every later frame. Their number and order must therefore not depend
    // on the age, or particles would jump from frame to frame.
    for (int32_t i = 0; i < n; ++i) {
      if (count >= size_t(kMaxParticles)) {
        // Written once per view object, since Reset does not clear the flag.
        if (!capLogged_) {
          capLogged_ = true;
          OutputLog_Write("flat emitter \"" + e.PictureName + "\": more than " +
                          std::to_string(kMaxParticles) + " particles alive, the rest not drawn\n");
        }
        // True, so the particles made so far are still shown.
        return true;
      }
      FlatParticle p;
      p.birthFrame = int32_t(b);
      p.age = age;
      p.alpha = alpha;
      // Magnification: six draws whatever the link switch says.
      const float r1 = pool_.Advance(), r2 = pool_.Advance(), r3 = pool_.Advance();
      const float r4 = pool_.Advance(), r5 = pool_.Advance(), r6 = pool_.Advance();
      // When linked, the end value reuses the draw of the start value, so both deviate the same
      // way. A draw of 0.5 means no deviation; the range reaches half its size to either side.
      const float endAll = e.MagLinkRandom ? r1 : r2;
      const float endX = e.MagLinkRandom ? r3 : r4;
      const float endY = e.MagLinkRandom ? r5 : r6;
      const float allStart = e.MagStart + (r1 - 0.5f) * e.MagStartRange;
      const float allEnd = e.MagEnd + (endAll - 0.5f) * e.MagEndRange;
      const float xStart = e.MagXStart + (r3 - 0.5f) * e.MagXStartRange;
      const float xEnd = e.MagXEnd + (endX - 0.5f) * e.MagXEndRange;
      const float yStart = e.MagYStart + (r5 - 0.5f) * e.MagYStartRange;
      const float yEnd = e.MagYEnd + (endY - 0.5f) * e.MagYEndRange;
      const float all = EmitterLerp(allStart, allEnd, u);
      p.magnification = {EmitterLerp(xStart, xEnd, u) * all, EmitterLerp(yStart, yEnd, u) * all, 0};

      // Has to stand between the magnification and rotation draws, because it takes numbers from
      // the same generator.
      p.offset = BirthOffset();

      const float q1 = pool_.Advance(), q2 = pool_.Advance(), q3 = pool_.Advance();
      const float q4 = pool_.Advance(), q5 = pool_.Advance(), q6 = pool_.Advance();
      const bool link = e.RotateLinkRandom;
      const float rx = EmitterLerp(e.RotateXStart + (q1 - 0.5f) * e.RotateXStartRange,
                                   e.RotateXEnd + ((link ? q1 : q2) - 0.5f) * e.RotateXEndRange, u);
      const float ry = EmitterLerp(e.RotateYStart + (q3 - 0.5f) * e.RotateYStartRange,
                                   e.RotateYEnd + ((link ? q3 : q4) - 0.5f) * e.RotateYEndRange, u);
      const float rz = EmitterLerp(e.RotateZStart + (q5 - 0.5f) * e.RotateZStartRange,
                                   e.RotateZEnd + ((link ? q5 : q6) - 0.5f) * e.RotateZEndRange, u);

      p.direction = Direction(motion, p.offset);
      // SpeedRandom is a percentage for the whole spread: 40 gives factors from 0.8 to 1.2.
      p.speedFactor = 1.0f - (pool_.Advance() - 0.5f) * e.SpeedRandom * 0.01f;
      p.displacement = Displacement(age, p.direction, p.offset, origin, p.speedFactor);
      float turn = rz;
      // The 90 degrees make the picture's upper edge lead: a direction of (0, -1) gives -90 + 90 =
      // 0, no turn, and (1, 0) gives 90. A particle without a direction keeps its own rotation.
      if (e.OrientToDirection && EmitterLength(p.direction) != 0) {
        turn = std::atan2(p.direction.y, p.direction.x) * 180.0f / kEmitterPi + 90.0f + rz;
      }
      p.rotation = {rx, ry, turn};

      PartValues values;
      // Offset and displacement are both in metres here and become pixels together.
      values.posX = (p.offset.x + p.displacement.x) * ppm;
      values.posY = (p.offset.y + p.displacement.y) * ppm;
      values.magX = p.magnification.x;
      values.magY = p.magnification.y;
      values.rotX = rx;
      values.rotY = ry;
      values.rotZ = turn;
      values.originX = anchorX_;
      values.originY = anchorY_;
      values.originPosMode = 1;
      values.drawFilter = e.DrawFilter;
      values.textureFiltering = 1;
      values.alpha = alpha;
      values.show = true;
      p.projection = CPartsProjection::MakeChild(parent, values);
      particles_.push_back(std::move(p));
      ++count;
    }
  }
  return true;
}

// The birth point relative to the emitter, in metres: shape 3 is a rectangle around it, 1 a random
// direction in space and 2 one in the plane, both scaled to a radius between ShapeSizeB and
// ShapeSizeA. Other shapes give zero but still use up the radius draw.
FlatPoint3 CFlatEmitterView::BirthOffset() {
  const CFlatEmitterData& e = *emitter_;
  if (e.Shape == 3) {
    const float r1 = pool_.Advance();
    const float r2 = pool_.Advance();
    return {(r1 - 0.5f) * e.ShapeSizeA, (r2 - 0.5f) * e.ShapeSizeB, 0};
  }
  FlatPoint3 v;
  if (e.Shape == 1) {
    const float r1 = pool_.Advance(), r2 = pool_.Advance(), r3 = pool_.Advance();
    v = {r1 - 0.5f, r2 - 0.5f, r3 - 0.5f};
  } else if (e.Shape == 2) {
    const float r1 = pool_.Advance(), r2 = pool_.Advance();
    v = {r1 - 0.5f, r2 - 0.5f, 0};
  }
  v = EmitterNormalize(v);
  const float radius = EmitterLerp(e.ShapeSizeB, e.ShapeSizeA, pool_.Advance());
  return EmitterScale(v, radius);
}

// Each component is the difference of two draws and so lies evenly around 0. Every call uses six
// numbers, which counts for the repeated tries in Direction.
FlatPoint3 CFlatEmitterView::RandomUnitVector() {
  const float r1 = pool_.Advance(), r2 = pool_.Advance(), r3 = pool_.Advance();
  const float r4 = pool_.Advance(), r5 = pool_.Advance(), r6 = pool_.Advance();
  return EmitterNormalize({r1 - r2, r3 - r4, r5 - r6});
}

// Picks a base direction by mode and then tilts it at random within the spread. Modes 0 and 5
// return at once, without a spread and without its draw.
FlatPoint3 CFlatEmitterView::Direction(const FlatPoint3& motion, const FlatPoint3& offset) {
  const CFlatEmitterData& e = *emitter_;
  FlatPoint3 dir;
  switch (e.DirectionMode) {
    case 0: {
      const float r1 = pool_.Advance(), r2 = pool_.Advance(), r3 = pool_.Advance();
      return EmitterNormalize({r1 - 0.5f, r2 - 0.5f, r3 - 0.5f});
    }
    case 1:
      dir = {e.DirectionX, e.DirectionY, e.DirectionZ};
      break;
    case 2:
      dir = motion;
      break;
    case 3:
      dir = EmitterScale(motion, -1.0f);
      break;
    case 4: {
      const FlatPoint3 axis{e.DirectionX, e.DirectionY, e.DirectionZ};
      // A vector at right angles to the axis. Turning it by a random whole number of degrees gives
      // a direction in the plane that the axis stands on.
      const FlatPoint3 p = EmitterCross(axis, EmitterAdd(axis, {10, 10, 10}));
      const float angle = float(pool_.NextWord() % 360u) * kEmitterPi / 180.0f;
      // Rodrigues' turn of p about the unit axis.
      const FlatPoint3 n = EmitterNormalize(axis);
      const float c = std::cos(angle), s = std::sin(angle);
      dir = EmitterAdd(EmitterAdd(EmitterScale(p, c), EmitterScale(EmitterCross(n, p), s)),
                       EmitterScale(n, EmitterDot(n, p) * (1.0f - c)));
      break;
    }
    case 5:
      // Returned with its length, not as a unit vector, so particles born farther out also travel
      // farther: an offset of 2 metres doubles the distance.
      return offset;
    default:
      break;
  }
  dir = EmitterNormalize(dir);
  // Spread is the full opening in degrees, and this is half of a random part of it in radians: a
  // spread of 60 and a draw of 0.5 give 15 degrees.
  const float half = pool_.Advance() * e.Spread * kEmitterPi / 180.0f / 2.0f;
  if (half > 0) {
    const float limit = std::cos(half);
    // Draws random directions until one lies inside the cone. After 1000 misses, which a very
    // narrow cone makes likely, the base direction is kept.
    for (int32_t tries = 0; tries < 1000; ++tries) {
      const FlatPoint3 candidate = RandomUnitVector();
      if (EmitterDot(candidate, dir) >= limit) {
        dir = candidate;
        break;
      }
    }
  }
  return EmitterNormalize(dir);
}

FlatPoint3 CFlatEmitterView::Curve(const FlatPoint3& p0, const FlatPoint3& p1, const FlatPoint3& p2,
                                   int32_t index) {
  return cacheBezier_ ? bezier_.Sample(p0, p1, p2, index)
                      : SampleQuadraticBezier(p0, p1, p2, index);
}

// The way from the birth point to the place at this age, in metres. Modes 1 and 2 follow a
// quadratic curve to a target; the others fly straight along the direction.
FlatPoint3 CFlatEmitterView::Displacement(int32_t age, const FlatPoint3& direction,
                                          const FlatPoint3& offset, const FlatPoint3& origin,
                                          float speedFactor) {
  const CFlatEmitterData& e = *emitter_;
  const float frameTime = data_->FrameTime;
  const float ppm = data_->PixelsPerMetre;
  if (e.MotionMode != 1 && e.MotionMode != 2) {
    return EmitterScale(direction, Distance(e, frameTime, age, speedFactor));
  }
  // Where the straight flight would end after a whole life. It serves as the curve's control
  // point, so the particle sets out in its direction and then bends towards the target.
  const FlatPoint3 end = EmitterScale(direction, Distance(e, frameTime, e.Life, speedFactor) * ppm);
  FlatPoint3 target{e.TargetX, e.TargetY, e.TargetZ};
  if (e.MotionMode == 2) {
    ISurface* picture = nullptr;
    if (proxy_ != nullptr && proxy_->ExistsCGPair(e.TargetPictureName)) {
      picture = proxy_->GetCGPairPicture(e.TargetPictureName);
    } else {
      picture = data_->GetSurface(e.TargetPictureName);
    }
    if (picture != nullptr) {
      const int32_t width = picture->GetWidth();
      const int32_t height = picture->GetHeight();
      // Looks for a random pixel whose fourth byte is not 0, so that particles gather on the
      // visible shape of the picture. If 100 tries find none, the plain target stays.
      for (int32_t tries = 0; tries < 100; ++tries) {
        const int32_t x = SaturateToInt(float(width) * pool_.Advance());
        const int32_t y = SaturateToInt(float(height) * pool_.Advance());
        // A draw of exactly 1 names the column or row just past the picture.
        if (x < 0 || y < 0 || x >= width || y >= height) continue;
        if (picture->GetPixelAddress(x, y)[3] != 0) {
          target.x = e.TargetX + float(x) * data_->MetresPerPixel;
          target.y = e.TargetY + float(y) * data_->MetresPerPixel;
          break;
        }
      }
    }
  }
  // With switch 1 the target moves along with the emitter's current key.
  if (e.InheritPosition == 1) target = EmitterAdd(target, origin);
  const FlatPoint3 p0 = EmitterAdd(origin, EmitterScale(offset, ppm));
  const FlatPoint3 p1 = EmitterAdd(p0, end);
  const float whole = float(e.Life) * frameTime;
  const float t = frameTime * float(age);
  const float acc = e.Acceleration * speedFactor;
  // Only the sign of the acceleration matters on a curve: halfway through life the particle has
  // covered 0.25 of it when speeding up, 0.75 when slowing down and 0.5 otherwise.
  float progress;
  if (acc > 0) {
    progress = (t / whole) * (t / whole);
  } else if (acc < 0) {
    progress = 1.0f - ((whole - t) / whole) * ((whole - t) / whole);
  } else {
    progress = float(age) * e.InvLife;
  }
  // The place on the curve is given in steps of 1/1024, so 0.25 becomes index 256.
  const FlatPoint3 point = Curve(p0, p1, target, SaturateToInt(progress * 1024.0f));
  // The start is taken off because ComputeParticles adds the birth offset itself, and the result
  // goes back to metres because it multiplies by PixelsPerMetre again.
  return EmitterScale(EmitterSub(point, p0), data_->MetresPerPixel);
}

// Matches particle and view by index and makes new views only when the pool is too small, so views
// are reused by different particles. Each is updated with the particle's age as its frame, which
// makes a stop motion run from the birth.
void CFlatEmitterView::ShowParticles() {
  for (size_t c = 0; c < particles_.size(); ++c) {
    if (c == views_.size()) {
      auto* view = new CFlatSpriteView(proxy_);
      view->Setup(data_.get(), pictureName_, framesPerPicture_, playMode_);
      views_.push_back(common::AdoptRef(view));
    }
    views_[c]->SetVisible(true);
    views_[c]->Update(particles_[c].age, particles_[c].projection);
  }
}

// The views are kept for reuse by the next ShowParticles.
void CFlatEmitterView::HideParticles() {
  for (const auto& view : views_) view->SetVisible(false);
}

// Ends at the first sprite that reports a hit; a view without a picture for its shown frame is
// passed over.
bool CFlatEmitterView::HitTest(int32_t x, int32_t y, bool flag) const {
  for (const auto& view : views_) {
    const CSpriteSurface* picture = view->GetPictureForFrame(view->GetShownFrame());
    if (picture != nullptr && picture->HitTest(x, y, flag)) return true;
  }
  return false;
}

// Passes on the sprites of all views in the pool, the hidden ones included.
void CFlatEmitterView::CollectSprites(std::vector<pirrow::CSprite*>& list) const {
  for (const auto& view : views_) view->CollectSprites(list);
}

}  // namespace partsengine
