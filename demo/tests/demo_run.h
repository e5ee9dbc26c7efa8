// The demo game run by its tests: PlayHost started in the demo's folder, its mix going into a
// capture file through SDL's disk driver and its log into a file; xdotool for the tests on a real
// X server.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace demotest {

// The demo running in its folder with the mix going into `capture` and its log into `log` (none
// when empty), on the given video driver.
class DemoRun {
 public:
  DemoRun(const std::string& capture, const std::string& log = "",
          const std::string& video = "offscreen")
      : log_(log), child_(PLAYHOST_BIN, {}, Env(capture, log, video), PLAYHOST_DEMO_DIR) {}

  pid_t pid() const { return child_.pid(); }
  bool Running() const { return child_.Running(); }
  std::string Log() const { return testsupport::ChildProcess::ReadText(log_); }
  // Waits until the log holds `text`; false when the demo ends first or after two minutes (a
  // guard against a hang, not a measure of speed).
  bool WaitForLog(const std::string& text) { return child_.WaitForText(log_, text); }
  // The exit status, or -1 when the demo had to be stopped (a guard against a hang).
  int Wait() { return child_.Wait(); }

 private:
  static std::vector<std::string> Env(const std::string& capture, const std::string& log,
                                      const std::string& video) {
    std::vector<std::string> env = {"SDL_VIDEODRIVER=" + video, "SDL_AUDIODRIVER=disk",
                                    "SDL_DISKAUDIOFILE=" + capture, "PLAYHOST_NOTICE=stderr"};
    if (!log.empty()) env.push_back("PLAYHOST_LOG=" + log);
    if (const char* gallium = std::getenv("GALLIUM_DRIVER")) {
      env.push_back(std::string("GALLIUM_DRIVER=") + gallium);
    }
    return env;
  }

  std::string log_;
  testsupport::ChildProcess child_;
};

// Runs xdotool with these arguments; its standard output (empty when it failed).
inline std::string DemoXdotool(const std::string& args) {
  std::string out;
  FILE* pipe = popen(("xdotool " + args + " 2>/dev/null").c_str(), "r");
  if (!pipe) return out;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
  return pclose(pipe) == 0 ? out : std::string();
}

// Whether this run has an X server for SDL and xdotool to drive it.
inline bool HaveX11AndXdotool() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  return std::getenv("DISPLAY") && driver && std::string(driver) == "x11" &&
         !DemoXdotool("version").empty();
}

inline constexpr const char* kNeedsX11 =
    "needs an X server and xdotool (run through xvfb-run with SDL_VIDEODRIVER=x11)";

// The demo's window, found by its process and given the focus; empty when it was not found.
inline std::string FocusDemoWindow(pid_t pid) {
  std::string window = DemoXdotool("search --sync --onlyvisible --pid " + std::to_string(pid));
  window = window.substr(0, window.find('\n'));
  if (!window.empty()) DemoXdotool("windowfocus --sync " + window);
  return window;
}

}  // namespace demotest
