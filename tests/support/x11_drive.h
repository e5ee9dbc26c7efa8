// Driving a program's window on a real X server through xdotool, for the tests that need real X
// key and mouse events; they skip where there is no X server or no xdotool.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace testsupport {

// Runs xdotool with these arguments; its standard output (empty when it failed).
inline std::string Xdotool(const std::string& args) {
  std::string out;
  FILE* pipe = popen(("xdotool " + args + " 2>/dev/null").c_str(), "r");
  if (!pipe) return out;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
  return pclose(pipe) == 0 ? out : std::string();
}

// Whether this run has an X server for SDL and xdotool to drive it; the X11 tests skip without.
inline bool HaveX11AndXdotool() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  return std::getenv("DISPLAY") && driver && std::string(driver) == "x11" &&
         !Xdotool("version").empty();
}

inline constexpr const char* kNeedsX11 =
    "needs an X server and xdotool (run through xvfb-run with SDL_VIDEODRIVER=x11)";

// The first visible window that xdotool's search `criteria` (e.g. "--pid 123" or
// "--name \"Title\"") finds, given the focus; empty when it was not found. --sync waits for the
// window to be mapped, then for the focus to arrive.
inline std::string FocusWindow(const std::string& criteria) {
  std::string window = Xdotool("search --sync --onlyvisible " + criteria);
  window = window.substr(0, window.find('\n'));
  if (!window.empty()) Xdotool("windowfocus --sync " + window);
  return window;
}

}  // namespace testsupport
