/*
 * Reads a window's pixels back from the X server by going from the HWND to its SDL window and on
 * to the X11 handles, then repacks the fetched image as RGBA bytes.
 */
#include "platform/screen_capture.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/detail/window_internal.h"

namespace platform {

bool CaptureWindowFromScreen(HWND hwnd, std::vector<uint8_t>& rgba, int32_t* width,
                             int32_t* height) {
  WindowRecord* record = detail::FindWindow(hwnd);
  if (record == nullptr || record->sdl == nullptr) return false;
  SDL_SysWMinfo info;
  // SDL checks this version inside SDL_GetWindowWMInfo, so it must be filled in before the call.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(record->sdl, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  Display* display = info.info.x11.display;
  const Window window = info.info.x11.window;
  // Waits until the server has handled the requests already queued on this connection, so the
  // image includes them.
  XSync(display, False);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return false;
  XImage* image =
      XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                AllPlanes, ZPixmap);
  // Last failure exit: the outputs are written only below, so false leaves them untouched.
  if (image == nullptr) return false;
  *width = attributes.width;
  *height = attributes.height;
  rgba.assign(size_t(attributes.width) * size_t(attributes.height) * 4, 0);
  for (int32_t y = 0; y < attributes.height; ++y) {
    for (int32_t x = 0; x < attributes.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      uint8_t* out = &rgba[(size_t(y) * size_t(attributes.width) + size_t(x)) * 4];
      // The mask's trailing zeros give the shift: with red_mask 0xff0000 it is 16, and pixel
      // 0x123456 yields 0x12.
      out[0] = uint8_t((pixel & image->red_mask) >> __builtin_ctzl(image->red_mask));
      out[1] = uint8_t((pixel & image->green_mask) >> __builtin_ctzl(image->green_mask));
      out[2] = uint8_t((pixel & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
      out[3] = 255;
    }
  }
  XDestroyImage(image);
  return true;
}

}  // namespace platform
