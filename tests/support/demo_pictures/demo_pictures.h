// The demo game's pictures as arithmetic: the build tool draws them from these functions, and the
// demo's tests compute from the same functions what the screen must show.
#pragma once

#include <cmath>
#include <cstdint>

namespace demopictures {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 0;
};

inline uint8_t Channel(double v) {
  return uint8_t(v < 0 ? 0 : v > 255 ? 255 : std::lround(v));
}

inline Rgba MakeRgba(double r, double g, double b, double a) {
  return {Channel(r), Channel(g), Channel(b), Channel(a)};
}

// "bg", the title picture: 1024 x 768, sky from deep blue to a warm horizon, a sun with a soft
// glow, two rows of hills. Opaque.
inline constexpr int32_t kBackgroundWidth = 1024;
inline constexpr int32_t kBackgroundHeight = 768;

inline Rgba BackgroundPixel(int32_t x, int32_t y) {
  const double t = double(y) / kBackgroundHeight;
  double r = 40 + 200 * t;
  double g = 70 + 120 * t;
  double b = 160 + 40 * (1 - t);
  const double sun = std::hypot(x - 760.0, y - 260.0);
  if (sun < 70) {
    r = 255, g = 236, b = 170;
  } else if (sun < 220) {
    const double k = (220 - sun) / 150 * 0.5;
    r += (255 - r) * k, g += (230 - g) * k, b += (170 - b) * k;
  }
  const double far = 520 + 40 * std::sin(x / 90.0) + 20 * std::sin(x / 37.0);
  const double near = 600 + 55 * std::sin(x / 140.0 + 1.3) + 12 * std::sin(x / 23.0);
  if (y > near) {
    r = 40 + (y - near) * 0.1, g = 110 - (y - near) * 0.2, b = 50;
  } else if (y > far) {
    r = 80, g = 120, b = 120;
  }
  return MakeRgba(r, g, b, 255);
}

// "sprites": 512 x 128, four 128 x 128 frames (a disc, a ring, a diamond and a star), each with an
// antialiased edge that carries alpha.
inline constexpr int32_t kSpriteFrameSide = 128;

inline Rgba SpritePixel(int32_t x, int32_t y) {
  const int32_t frame = x / kSpriteFrameSide;
  const double dx = (x % kSpriteFrameSide) - 63.5;
  const double dy = y - 63.5;
  const double d = std::hypot(dx, dy);
  double inside;  // signed distance to the edge, positive inside
  if (frame == 0) {
    inside = 56 - d;
  } else if (frame == 1) {
    inside = 12 - std::fabs(d - 44);
  } else if (frame == 2) {
    inside = (58 - (std::fabs(dx) + std::fabs(dy))) / std::sqrt(2.0);
  } else {
    const double angle = std::atan2(dy, dx);
    inside = 36 + 20 * std::cos(5 * angle) - d;
  }
  const double alpha = 255 * std::fmin(1.0, std::fmax(0.0, inside + 0.5));
  const double shade = 0.6 + 0.4 * (1 - y / 128.0);
  const double hue[4][3] = {{250, 90, 80}, {90, 200, 250}, {120, 230, 110}, {250, 220, 80}};
  return MakeRgba(hue[frame][0] * shade, hue[frame][1] * shade, hue[frame][2] * shade, alpha);
}

// "digit0" to "digit9": 24 x 32 seven-segment digits in warm white, transparent around the
// segments (4 pixels thick, 2 pixels in from the edges).
inline constexpr int32_t kDigitWidth = 24;
inline constexpr int32_t kDigitHeight = 32;

inline Rgba DigitPixel(int32_t digit, int32_t x, int32_t y) {
  // Segments a (top), b (top right), c (bottom right), d (bottom), e (bottom left), f (top left),
  // g (middle), one bit each.
  static constexpr uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66,
                                            0x6D, 0x7D, 0x07, 0x7F, 0x6F};
  const uint8_t on = kSegments[digit < 0 || digit > 9 ? 8 : digit];
  const bool left = x >= 2 && x < 6, right = x >= 18 && x < 22, across = x >= 2 && x < 22;
  const bool top = y >= 2 && y < 6, middle = y >= 14 && y < 18, bottom = y >= 26 && y < 30;
  const bool upper = y >= 2 && y < 18, lower = y >= 14 && y < 30;
  const bool lit = ((on & 0x01) && top && across) || ((on & 0x02) && right && upper) ||
                   ((on & 0x04) && right && lower) || ((on & 0x08) && bottom && across) ||
                   ((on & 0x10) && left && lower) || ((on & 0x20) && left && upper) ||
                   ((on & 0x40) && middle && across);
  return lit ? MakeRgba(255, 240, 200, 255) : MakeRgba(0, 0, 0, 0);
}

// "gauge": 320 x 20, green on the left to red on the right with a dark one-pixel frame. Opaque.
inline constexpr int32_t kGaugeWidth = 320;
inline constexpr int32_t kGaugeHeight = 20;

inline Rgba GaugePixel(int32_t x, int32_t y) {
  if (x == 0 || y == 0 || x == kGaugeWidth - 1 || y == kGaugeHeight - 1) {
    return MakeRgba(20, 20, 30, 255);
  }
  const double t = double(x) / (kGaugeWidth - 1);
  return MakeRgba(60 + 190 * t, 220 - 150 * t, 70, 255);
}

// "panel": 512 x 256, a dark blue pane (alpha 200) with a light three-pixel frame, behind the
// second screen's text.
inline constexpr int32_t kPanelWidth = 512;
inline constexpr int32_t kPanelHeight = 256;

inline Rgba PanelPixel(int32_t x, int32_t y) {
  if (x < 3 || y < 3 || x >= kPanelWidth - 3 || y >= kPanelHeight - 3) {
    return MakeRgba(230, 230, 250, 255);
  }
  return MakeRgba(20, 30, 60, 200);
}

}  // namespace demopictures
