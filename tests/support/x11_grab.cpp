// Window pictures read from the X server.
#include "tests/support/x11_grab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace testsupport {

namespace {

// The 8-bit value of the channel that `mask` selects in `pixel`.
uint32_t Channel(unsigned long pixel, unsigned long mask) {
  // Without this, the loop below would never find a set bit to stop at.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  // The largest value the channel can hold, used to scale it to 0..255. For mask 0xF800 the shift
  // is 11 and the top is 31, so a stored 16 becomes 16 * 255 / 31 = 131.
  const unsigned long top = mask >> shift;
  return uint32_t(((pixel & mask) >> shift) * 255 / top);
}

}  // namespace

WindowPicture GrabWindow(const std::string& window) {
  WindowPicture picture;
  char* end = nullptr;
  const unsigned long id = std::strtoul(window.c_str(), &end, 10);
  // The whole string must be a number: a newline left over from xdotool's output makes the picture
  // empty.
  if (window.empty() || *end != '\0' || id == 0) return picture;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return picture;
  XWindowAttributes attributes{};
  // XGetImage on a window that is not viewable raises an X error, which by default ends the
  // process, so the state is checked first.
  if (XGetWindowAttributes(display, Window(id), &attributes) &&
      attributes.map_state == IsViewable && attributes.width > 0 && attributes.height > 0) {
    XImage* image = XGetImage(display, Window(id), 0, 0, unsigned(attributes.width),
                              unsigned(attributes.height), AllPlanes, ZPixmap);
    if (image != nullptr) {
      picture.width = attributes.width;
      picture.height = attributes.height;
      picture.pixels.reserve(size_t(picture.width) * size_t(picture.height));
      for (int32_t y = 0; y < picture.height; ++y) {
        for (int32_t x = 0; x < picture.width; ++x) {
          const unsigned long pixel = XGetPixel(image, x, y);
          picture.pixels.push_back(Channel(pixel, image->red_mask) << 16 |
                                   Channel(pixel, image->green_mask) << 8 |
                                   Channel(pixel, image->blue_mask));
        }
      }
      // The pixels have been copied into the picture by now, so it outlives both the image and the
      // connection.
      XDestroyImage(image);
    }
  }
  XCloseDisplay(display);
  return picture;
}

}  // namespace testsupport
