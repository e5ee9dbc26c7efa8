// The picture of a window as the X server holds it, read with XGetImage: what a player sees on
// the screen, not what the engine captured of its own frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// A window's picture, rows from the top, each pixel 0xRRGGBB.
struct WindowPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;

  uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Reads the window `window` (its X id in decimal, as xdotool prints it) from the X server named
// by DISPLAY; an empty picture when the server, the window or its picture cannot be read.
WindowPicture GrabWindow(const std::string& window);

}  // namespace testsupport
