// The demo game run by its tests: PlayHost started in the demo's folder, its mix going into a
// capture file through SDL's disk driver and its log into a file; xdotool for the tests on a real
// X server.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/x11_drive.h"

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

using testsupport::HaveX11AndXdotool;
using testsupport::kNeedsX11;

// The demo's window, found by its process and given the focus; empty when it was not found.
inline std::string FocusDemoWindow(pid_t pid) {
  return testsupport::FocusWindow("--pid " + std::to_string(pid));
}

}  // namespace demotest
