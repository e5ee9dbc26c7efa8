// The 36 transition types, each one frame rule over the effect area. Integer formulas are on
// unsigned values with truncating division, in 64 bits wherever an elapsed time meets a size.
#include "components/pixelblender/effect_run.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "components/common/component_random.h"

namespace pixelblender {

// Plays one transition over D, from S1 towards S2 or a plain colour. Begin sets up what the type
// needs, such as a work surface, star mask or shards, and may cut the duration to 0; Draw then
// paints the frame for an elapsed time e of d, and Final the end picture. Some types repaint D
// from e alone; the blinds, gradients, ghosts and mask wipe add to the last frame, with the
// counters marking how far S2 is already solid. Those need D kept and time running forward. Draw
// divides by d, which must not be 0.
bool UsesFirst(int32_t type) {
  switch (type) {
    case 3:
    case 5:
    case 7:
    case 8:
    case 9:
    case 10:
    case 30:
    case 33:
      return false;
    default:
      return true;
  }
}

bool UsesSecond(int32_t type) {
  return type != 2 && type != 4 && type != 32;
}

namespace {

// A duration of 1 has a half of 0. A type that starts to divide by d / 2 in Draw must be added
// here.
constexpr int32_t kHalfDurationTypes[] = {6, 11, 19, 31, 32, 33, 35};

View Offset(const View& v, int32_t j, int32_t i) {
  return View{v.surface, v.x + j, v.y + i};
}

}  // namespace

CEffectRun::Start CEffectRun::Begin(uint32_t& duration) {
  const int32_t w = a_.w, h = a_.h;
  // Types that divide by half the duration (or, for the blurs, need 2 ms) end at once without it.
  if (std::find(std::begin(kHalfDurationTypes), std::end(kHalfDurationTypes), type_) !=
          std::end(kHalfDurationTypes) &&
      duration / 2 == 0) {
    duration = 0;
  }
  switch (type_) {
    case 11:
    case 19:
      work_.reset(CWorkSurface::Create(w, h, 24, true));
      if (!work_) return Start::kWorkFailed;
      break;
    case 13:
      // Type 13 works upward and its counter is the topmost row already solid, so with nothing
      // done it starts at h.
      rowCounter_ = h;
      break;
    case 14:
    case 15:
    case 16:
    case 17:
      try {
        mask_.SetUp(w, h);
      } catch (const std::bad_alloc&) {
        return Start::kNothingToDraw;
      }
      break;
    case 18:
      engine_.BeginMaskWipe();
      break;
    case 24: {
      const uint64_t tw = (uint64_t(w) + 15) / 16 * 16, th = (uint64_t(h) + 15) / 16 * 16;
      table_ = AllocateWork<uint8_t>(size_t(tw * th));
      if (!table_) return Start::kWorkFailed;
      tableWidth_ = int32_t(tw);
      componentcommon::SeedRandFromTimer(timer_->GetTime());
      for (uint64_t i = 0; i < tw * th; ++i) table_[i] = uint8_t(componentcommon::Rand() % 256);
      break;
    }
    case 27:
      componentcommon::SeedRandFromTimer(timer_->GetTime());
      break;
    case 31:
      columnShift_ = AllocateWork<int32_t>(size_t(w));
      rowShift_ = AllocateWork<int32_t>(size_t(h));
      if (!columnShift_ || !rowShift_) return Start::kWorkFailed;
      break;
    case 34: {
      renderer_.SetUp(w, h, a_.s1);
      float x, y;
      renderer_.PicturePlane(x, y, planeDepth_);
      const ShardVertex tl{-x, y, 0, 0, 0}, tr{x, y, 0, 1, 0}, bl{-x, -y, 0, 0, 1},
          br{x, -y, 0, 1, 1};
      SubdivideShards(tl, tr, bl, 3, shards_);
      SubdivideShards(tr, br, bl, 3, shards_);
      componentcommon::SeedRandFromTimer(timer_->GetTime());
      break;
    }
    case 35: {
      work_.reset(CWorkSurface::Create(w, h, 24, false));
      if (!work_) return Start::kWorkFailed;
      componentcommon::SeedRandFromTimer(timer_->GetTime());
      for (int32_t i = 0; i < h; ++i) {
        uint8_t* row = work_->GetPixelAddress(0, i);
        for (int32_t j = 0; j < w; ++j) {
          const uint8_t v = uint8_t(componentcommon::Rand() % 256);
          row[3 * j] = row[3 * j + 1] = row[3 * j + 2] = v;
        }
      }
      break;
    }
    default:
      break;
  }
  return Start::kReady;
}

// The end is painted separately because the last drawn frame can stop short of it: types 10 and 30
// fade in S2 at rates of 95 or less while e is below d, and RotateOver draws nothing once its
// scale is under 0.01.
void CEffectRun::Final() {
  switch (type_) {
    case 2:
      engine_.Brightness(a_.d, a_.s1, a_.w, a_.h, 0);
      break;
    case 4:
      engine_.FillBlock(a_.d, a_.w, a_.h, 255, 255, 255);
      break;
    case 32:
      engine_.FillBlock(a_.d, a_.w, a_.h, 0, 0, 0);
      break;
    default:
      engine_.CopyBlock(a_.d, a_.s2, a_.w, a_.h);
      break;
  }
}

void CEffectRun::Draw(uint32_t e, uint32_t d) {
  const int32_t w = a_.w, h = a_.h;
  // With e = 500 and d = 2000, t is 63, s is 0.25 and turn is 90. The products need 64 bits, as e
  // · 360 outgrows 32 bits at about 11.9 million.
  const uint32_t t = uint32_t(uint64_t(e) * 255 / d);
  const float s = float(e) / float(d);
  const int32_t turn = int32_t(uint64_t(e) * 360 / d);
  switch (type_) {
    case 1:
      engine_.CrossFade(a_.d, a_.s1, a_.s2, w, h, int32_t(t), true);
      break;
    case 2:
      engine_.Brightness(a_.d, a_.s1, w, h, 255 - int32_t(t));
      break;
    case 3:
      engine_.Brightness(a_.d, a_.s2, w, h, int32_t(t));
      break;
    case 4:
      engine_.ColourMix(a_.d, a_.s1, w, h, 255, 255, 255, 255 - int32_t(t));
      break;
    case 5:
      engine_.ColourMix(a_.d, a_.s2, w, h, 255, 255, 255, int32_t(t));
      break;
    case 6: {
      const uint64_t half = d / 2;
      // The block grows until the middle and shrinks again, and | 1 keeps it odd and at least 1.
      // With d = 1000 it is 48 | 1 = 49 at e = 250 and 96 | 1 = 97 at e = 500.
      const uint64_t block =
          ((e < half ? uint64_t(e) * 96 : uint64_t(d) * 96 - uint64_t(e) * 96) / half) | 1;
      engine_.Mosaic(a_.d, a_.s1, a_.s2, w, h, int32_t(std::min<uint64_t>(block, INT32_MAX)),
                     int32_t(t));
      break;
    }
    case 7:
      Blinds(e, d, true, false);
      break;
    case 8:
      Blinds(e, d, false, true);
      break;
    case 9:
      Blinds(e, d, true, true);
      break;
    case 10:
    case 30:
      Zoom(e, d);
      break;
    case 11:
      Blur(e, d, true);
      break;
    case 19:
      Blur(e, d, false);
      break;
    case 12:
    case 13:
      Gradient(e, d);
      break;
    case 14:
    case 15:
    case 16:
    case 17:
      Star(e, d);
      break;
    case 18:
      engine_.MaskWipe(a_.d, a_.s1, a_.s2, w, h, int32_t(t));
      break;
    case 20:
      engine_.RotateOver(a_.d, a_.s1, a_.s2, w, h, turn, 1 - s);
      break;
    case 21:
      engine_.RotateOver(a_.d, a_.s2, a_.s1, w, h, turn, s);
      break;
    case 22:
      engine_.RotateOver(a_.d, a_.s1, a_.s2, w, h, 360 - turn, 1 - s);
      break;
    case 23:
      engine_.RotateOver(a_.d, a_.s2, a_.s1, w, h, 360 - turn, s);
      break;
    case 24:
      Dissolve(t);
      break;
    case 25:
      FlipColumns(engine_, a_.d, w, h, a_.s1, a_.s2, int32_t(uint64_t(e) * 180 / d));
      break;
    case 26:
      FlipColumns(engine_, a_.d, w, h, a_.s2, a_.s1, 180 - int32_t(uint64_t(e) * 180 / d));
      break;
    case 27:
      Quake(e, d);
      break;
    case 28:
      FlipRows(engine_, a_.d, w, h, a_.s1, a_.s2, int32_t(uint64_t(e) * 180 / d));
      break;
    case 29:
      FlipRows(engine_, a_.d, w, h, a_.s2, a_.s1, 180 - int32_t(uint64_t(e) * 180 / d));
      break;
    case 31:
      Wave(e, d, t);
      break;
    case 32:
    case 33:
      Tube(e, d);
      break;
    case 34:
      Shatter(e, d);
      break;
    case 35: {
      engine_.CrossFade(a_.d, a_.s1, a_.s2, w, h, int32_t(t), true);
      const int32_t px = componentcommon::Rand() % w;
      const int32_t py = componentcommon::Rand() % h;
      const uint64_t half = d / 2;
      const uint64_t top = e < half ? uint64_t(e) * 255 : uint64_t(d) * 255 - uint64_t(e) * 255;
      // For an odd d the middle overshoots, as d = 3 and e = 1 give 510 / 1; the cap keeps the
      // rate inside the tables.
      const int32_t rate = int32_t(std::min<uint64_t>(top / half, 255));
      engine_.TileBlend(a_.d, w, h, View{work_.get(), 0, 0}, w, h, px, py, rate);
      break;
    }
    case 36:
      Peel(e, d);
      break;
    default:
      break;
  }
}

void CEffectRun::CopyRows(int32_t from, int32_t to) {
  if (to > from) engine_.CopyBlock(Offset(a_.d, 0, from), Offset(a_.s2, 0, from), a_.w, to - from);
}

void CEffectRun::CopyColumns(int32_t from, int32_t to) {
  if (to > from) engine_.CopyBlock(Offset(a_.d, from, 0), Offset(a_.s2, from, 0), to - from, a_.h);
}

void CEffectRun::Blinds(uint32_t e, uint32_t d, bool rows, bool columns) {
  auto run = [&](int32_t size, int32_t& counter, auto copy) {
    const int64_t p = int64_t((uint64_t(e) * uint64_t(size + 224) / d + 15) / 16 * 16) - 224;
    const int32_t solid = int32_t(std::clamp<int64_t>(p, 0, size));
    if (solid > counter) copy(counter, solid), counter = solid;
    for (int32_t k = 0; k < 15; ++k) {
      const int64_t start = p + 16 * k;
      if (start < 0 || start >= size) continue;
      copy(int32_t(start), int32_t(std::min<int64_t>(start + 15 - k, size)));
    }
  };
  if (rows) run(a_.h, rowCounter_, [&](int32_t f, int32_t t) { CopyRows(f, t); });
  if (columns) run(a_.w, columnCounter_, [&](int32_t f, int32_t t) { CopyColumns(f, t); });
}

void CEffectRun::Zoom(uint32_t e, uint32_t d) {
  // Up to a the zoom goes from 1 to 6 and the angle from 0 to 180; up to b the zoom returns to 1
  // and the angle goes on to 360. Half way to a, f is 0.5 and the zoom 0.25 · 5 + 1 = 2.25. A
  // branch is entered only when its divisor is above 0.
  const uint32_t a = uint32_t(uint64_t(d) * 35 / 100), b = uint32_t(uint64_t(d) * 70 / 100);
  if (e >= b) {
    const int32_t rate = int32_t(uint64_t(e - b) * 96 / (d - b));
    // D is its own first picture here, so each frame moves what is left of the ghosts a further
    // part towards S2.
    engine_.CrossFade(a_.d, a_.d, a_.s2, a_.w, a_.h, rate, false);
    return;
  }
  float zoom;
  int32_t angle;
  if (e < a) {
    const float f = float(e) / float(a);
    zoom = f * f * 5 + 1;
    angle = int32_t(uint64_t(e) * 180 / a);
  } else {
    const float f = float(b - e) / float(b - a);
    zoom = f * f * 5 + 1;
    angle = 180 + int32_t(uint64_t(e - a) * 180 / (b - a));
  }
  if (type_ == 10) {
    engine_.ZoomGhost(a_.d, a_.s2, a_.w, a_.h, zoom);
  } else {
    engine_.RotoGhost(a_.d, a_.s2, a_.w, a_.h, angle, zoom);
  }
}

void CEffectRun::Blur(uint32_t e, uint32_t d, bool rows) {
  const int32_t w = a_.w, h = a_.h;
  const View work{work_.get(), 0, 0};
  const int32_t length = rows ? w : h;
  int32_t n = 0;
  while ((int64_t(1) << n) < length) ++n;
  const uint64_t half = d / 2;
  // The level climbs to n at half time and falls back. The window holds 2r = 2^(level + 1) pixels,
  // so the shift by level + 1 below takes their average: length 640 gives n = 10, and level 5
  // averages 64 pixels with a shift of 6.
  const int32_t level =
      int32_t((e < half ? uint64_t(e) * uint64_t(n) : uint64_t(n) * (d - e)) / half);
  engine_.CrossFade(work, a_.s1, a_.s2, w, h, int32_t(uint64_t(e) * 255 / d), true);
  const int64_t r = int64_t(1) << level;
  const int32_t lines = rows ? h : w;
  for (int32_t line = 0; line < lines; ++line) {
    auto in = [&](int64_t k) -> const uint8_t* {
      const int32_t p = int32_t(std::clamp<int64_t>(k, 0, length - 1));
      return rows ? work.Pixel(p, line) : work.Pixel(line, p);
    };
    // The sum slides along the line, gaining one pixel and losing one, so the cost of a pixel does
    // not grow with r. Positions past an end repeat the end pixel.
    int64_t sum[3] = {};
    for (int64_t k = -r; k < r; ++k) {
      const uint8_t* p = in(k);
      for (int c = 0; c < 3; ++c) sum[c] += p[c];
    }
    for (int32_t k = 0; k < length; ++k) {
      uint8_t* out = rows ? a_.d.Pixel(k, line) : a_.d.Pixel(line, k);
      for (int c = 0; c < 3; ++c) out[c] = uint8_t(std::min<int64_t>(sum[c] >> (level + 1), 255));
      const uint8_t* leaving = in(k - r);
      const uint8_t* entering = in(k + r);
      for (int c = 0; c < 3; ++c) sum[c] += entering[c] - leaving[c];
    }
  }
}

void CEffectRun::Gradient(uint32_t e, uint32_t d) {
  const int32_t w = a_.w, h = a_.h;
  if (type_ == 12) {
    // A band of 254 rows moves down, with S2 solid above it and D untouched below. At h = 480 and
    // half time p = 367 and s = 113: 113 solid rows, then S1 weights 1 to 254 on rows 113 to 366.
    // While s is negative the band is cut at the top: p = 100 gives s = −154 and weights 155 to
    // 254 on rows 0 to 99.
    const int64_t p = int64_t(uint64_t(h + 254) * e / d);
    const int64_t s = p - 254;
    const int32_t top = int32_t(std::clamp<int64_t>(s, 0, h));
    if (top > rowCounter_) CopyRows(rowCounter_, top), rowCounter_ = top;
    const int32_t k0 = int32_t(s < 0 ? 1 - s : 1);
    const int32_t height = int32_t(std::min<int64_t>(p, h)) - top;
    if (height > 0) {
      engine_.RowGradient(Offset(a_.d, 0, top), Offset(a_.s1, 0, top), Offset(a_.s2, 0, top), w,
                          height, k0, true);
    }
    return;
  }
  // The same band moves up: rows from p on are S2, and the S1 weight falls to 1 on row p − 1. With
  // p = 100, row 0 has weight 100.
  const int64_t p = int64_t(uint64_t(h + 254) * (d - e) / d);
  const int32_t top = int32_t(std::clamp<int64_t>(p - 254, 0, h));
  const int32_t k0 = int32_t(std::min<int64_t>(p, 254));
  const int32_t bottom = int32_t(std::min<int64_t>(p, h));
  if (bottom < rowCounter_) CopyRows(bottom, rowCounter_), rowCounter_ = bottom;
  if (bottom > top) {
    engine_.RowGradient(Offset(a_.d, 0, top), Offset(a_.s1, 0, top), Offset(a_.s2, 0, top), w,
                        bottom - top, k0, false);
  }
}

void CEffectRun::Star(uint32_t e, uint32_t d) {
  const int32_t w = a_.w, h = a_.h;
  const bool pentagram = type_ == 14 || type_ == 15;
  const bool opening = type_ == 14 || type_ == 16;
  const View& background = opening ? a_.s1 : a_.s2;
  const View& star = opening ? a_.s2 : a_.s1;
  engine_.CopyBlock(a_.d, background, w, h);
  const int32_t angleA = pentagram ? 72 : 60;
  const float* cosT = engine_.cosTable();
  const float* sinT = engine_.sinTable();
  const float limit =
      std::max(float(h / 2) / cosT[angleA], sinT[angleA] / cosT[angleA] * float(w / 2));
  const float q = opening ? float(e) / float(d) : 1 - float(e) / float(d);
  // Squaring q makes an opening star start slowly. The radius at q = 1 is limit: for the
  // six-pointed star on 800 × 600, the larger of 300 / 0.5 = 600 and 1.732 · 400 = 693.
  const float f = q * q * limit;
  const int32_t turn = int32_t(uint64_t(e) * 360 / d);
  Point p[6];
  for (int32_t k = 0; k < (pentagram ? 5 : 6); ++k) {
    // 270 degrees points straight up, since y grows downward.
    const int32_t i = (turn + 270 + angleA * k) % 360;
    p[k] = Point{float(w / 2) + f * cosT[i], float(h / 2) + f * sinT[i]};
  }
  mask_.Clear();
  if (pentagram) {
    mask_.AddTriangle(p[0], p[2], SegmentIntersection(p[2], p[4], p[3], p[0]));
    mask_.AddTriangle(p[1], p[3], SegmentIntersection(p[1], p[4], p[3], p[0]));
    mask_.AddTriangle(p[2], p[4], SegmentIntersection(p[0], p[2], p[1], p[4]));
  } else {
    mask_.AddTriangle(p[0], p[2], p[4]);
    mask_.AddTriangle(p[1], p[3], p[5]);
  }
  for (int32_t y = 0; y < h; ++y) {
    for (const CSpanMask::Span& span : mask_.RowSpans(y)) {
      std::memmove(a_.d.Pixel(span.x, y), star.Pixel(span.x, y), size_t(span.length) * 3);
    }
  }
}

void CEffectRun::Dissolve(uint32_t t) {
  for (int32_t y = 0; y < a_.h; ++y) {
    const uint8_t* row = &table_[size_t(y / 16) * size_t(tableWidth_)];
    uint8_t* out = a_.d.Row(y);
    const uint8_t* first = a_.s1.Row(y);
    const uint8_t* second = a_.s2.Row(y);
    for (int32_t x = 0; x < a_.w; ++x) {
      // Each 16 × 16 tile has a fixed value, so it turns to S2 once and stays: value 100 turns at
      // t = 101. A tile of value 255 waits for Final, as t ends at 255.
      std::memmove(out + 3 * x, (row[x / 16] < t ? second : first) + 3 * x, 3);
    }
  }
}

void CEffectRun::Quake(uint32_t e, uint32_t d) {
  const int32_t w = a_.w, h = a_.h;
  const float fade = 1 - float(e) / float(d);
  auto toInt = [](float v) { return int64_t(std::clamp(v, -2147483648.0f, 2147483520.0f)); };
  int64_t ox = 0, oy = 0;
  if (quake_.mode == 0) {
    auto shake = [&](int32_t amplitude) -> int64_t {
      if (amplitude == 0) return 0;
      const int64_t r = componentcommon::Rand() % int64_t(amplitude);
      return toInt(float(r - amplitude / 2) * fade);
    };
    ox = shake(quake_.amplitudeX);
    oy = shake(quake_.amplitudeY);
  } else if (quake_.mode == 1) {
    const __int128 angle = -(__int128(e) * quake_.turns * 360 / d);
    const int32_t i = WrapDegrees(int64_t(angle % 360));
    ox = toInt(float(quake_.radius) * engine_.cosTable()[i] * fade);
    oy = toInt(float(quake_.radius) * engine_.sinTable()[i] * fade);
  }
  engine_.CopyBlock(a_.d, a_.s1, w, h);
  // Only the part of the shifted S2 that lies on D is copied: w = 640 and ox = −20 fill columns 0
  // to 619 from source column 20 on. The strip left free shows S1.
  const int64_t x0 = std::max<int64_t>(0, ox), x1 = std::min<int64_t>(w, w + ox);
  const int64_t y0 = std::max<int64_t>(0, oy), y1 = std::min<int64_t>(h, h + oy);
  if (x1 <= x0 || y1 <= y0) return;
  engine_.CopyBlock(Offset(a_.d, int32_t(x0), int32_t(y0)),
                    Offset(a_.s2, int32_t(x0 - ox), int32_t(y0 - oy)), int32_t(x1 - x0),
                    int32_t(y1 - y0));
}

void CEffectRun::Wave(uint32_t e, uint32_t d, uint32_t t) {
  const int32_t w = a_.w, h = a_.h;
  const uint32_t half = d / 2;
  const uint32_t along = e < half ? e : d - e;
  const float x = 16.0f * float(along) / float(half);
  const int64_t v = int64_t(uint64_t(w / 16) * along / half);
  auto shift = [&](int32_t k, int32_t middle) {
    // Both shifts divide by w, so the waves are equally long in both directions. There are x + 1
    // of them across the width, and their height rises to w / 16 at half time: with w = 640, half
    // way to the middle gives 9 waves of 20 pixels.
    const double degrees = double(x + 1) * (360.0 * k - double(middle) * 360.0) / double(w);
    return int32_t(double(v) * std::sin(degrees * M_PI / 180.0));
  };
  for (int32_t j = 0; j < w; ++j) columnShift_[j] = shift(j, w / 2);
  for (int32_t i = 0; i < h; ++i) rowShift_[i] = shift(i, h / 2);
  const uint8_t* m1 = engine_.Mul(255 - int32_t(t));
  const uint8_t* m2 = engine_.Mul(int32_t(t));
  for (int32_t i = 0; i < h; ++i) {
    uint8_t* out = a_.d.Row(i);
    for (int32_t j = 0; j < w; ++j) {
      const int64_t sx = int64_t(j) + rowShift_[i], sy = int64_t(i) + columnShift_[j];
      if (sx < 0 || sx >= w || sy < 0 || sy >= h) continue;
      const uint8_t* p = a_.s1.Pixel(int32_t(sx), int32_t(sy));
      const uint8_t* q = a_.s2.Pixel(int32_t(sx), int32_t(sy));
      for (int c = 0; c < 3; ++c) out[3 * j + c] = uint8_t(m1[p[c]] + m2[q[c]]);
    }
  }
}

void CEffectRun::Tube(uint32_t e, uint32_t d) {
  const int32_t w = a_.w, h = a_.h;
  const uint32_t half = d / 2;
  engine_.FillBlock(a_.d, w, h, 0, 0, 0);
  const float fw = float(w), fh = float(h);
  // S1 is squeezed towards a single row in the first half, and that row towards a single pixel in
  // the second. Type 33 takes the same steps in reverse with S2.
  if (type_ == 32) {
    if (e < half) {
      const int32_t g = int32_t(uint64_t(h - 1) * e / half);
      engine_.StretchBlock(a_.d, 0, g / 2, w, h - g, a_.s1, w, h, 0, 0, fw, fh);
    } else {
      const int32_t g =
          int32_t(std::min<uint64_t>(uint64_t(e - half) * uint64_t(w - 1) / half, uint64_t(w - 1)));
      engine_.StretchBlock(a_.d, g / 2, (h - 1) / 2, w - g, 1, a_.s1, w, h, 0, 0, fw, fh);
    }
    return;
  }
  if (e < half) {
    const int32_t m = int32_t(uint64_t(e) * uint64_t(w) / half);
    engine_.StretchBlock(a_.d, (w - m) / 2, (h - 1) / 2, m, 1, a_.s2, w, h, 0, 0, fw, fh);
  } else {
    const int32_t l =
        int32_t(std::min<uint64_t>(uint64_t(e - half) * uint64_t(h) / half, uint64_t(h)));
    engine_.StretchBlock(a_.d, 0, (h - l) / 2, w, l, a_.s2, w, h, 0, 0, fw, fh);
  }
}

void CEffectRun::Shatter(uint32_t e, uint32_t d) {
  // The squared time makes the shards leave slowly and speed up: at half time they have made a
  // quarter of their move and turn.
  const float s = float(e) / float(d), s2 = s * s;
  engine_.CopyBlock(a_.d, a_.s2, a_.w, a_.h);
  renderer_.ClearDepth();
  for (const Shard& shard : shards_) {
    renderer_.Render(a_.d, shard, shard.cx, shard.cy, planeDepth_ + float(shard.depthSpeed) * s2,
                     s2 * float(shard.turnY), s2 * float(shard.turnX));
  }
}

void CEffectRun::Peel(uint32_t e, uint32_t d) {
  const int32_t w = a_.w, h = a_.h;
  engine_.CopyBlock(a_.d, a_.s1, w, h);
  // The fold is a triangle in the lower right corner, n rows high and length wide. For 100 × 100
  // at a quarter of the time both are 50: row 50 is covered from column 50 on by the page's back,
  // S1's row 99 read right to left, and row 75 has the back on columns 50 to 74 and S2 on 75 to
  // 99.
  const int64_t n = int64_t(uint64_t(e) * uint64_t(h) * 2 / d);
  const int64_t top = h - n;
  const int64_t length = int64_t(uint64_t(e) * uint64_t(w) * 2 / d);
  int64_t i = 0;
  // The limit n keeps the division by n from meeting 0, and the limit h keeps the back's row index
  // inside S1.
  for (; i < n && i < h && top + i < h; ++i) {
    const int64_t row = top + i;
    if (row < 0) continue;
    const int64_t revealed = i * length / n;
    const int64_t folded = length - revealed;
    uint8_t* out = a_.d.Row(int32_t(row));
    const uint8_t* back = a_.s1.Row(int32_t(h - 1 - i));
    for (int64_t j = 0; j < folded && j < w; ++j) {
      const int64_t x = w - length + j;
      if (x >= 0 && x < w) std::memmove(out + 3 * x, back + 3 * (w - 1 - j), 3);
    }
    const int64_t r = std::min<int64_t>(revealed, w);
    if (r > 0) {
      std::memmove(out + 3 * (w - r), a_.s2.Pixel(int32_t(w - r), int32_t(row)), size_t(r) * 3);
    }
  }
  // Past half time the rows from 2h − n down lie wholly behind the fold and are all S2; at e = d
  // that is the whole picture.
  if (i == h && top + i < h) CopyRows(int32_t(top + i), h);
}

}  // namespace pixelblender
