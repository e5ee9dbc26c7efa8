// The demo game with SDL's disk audio driver: the capture holds the music from its first notes
// (C in the melody and the bass) and, two seconds after the music began, the 880 Hz effect.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/audio_measure.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

using testsupport::StereoChannel;
using testsupport::ToneShare;

constexpr double kRate = 44100.0;

// Runs the demo in its folder with the mix going into `capture`; the exit status, or -1 when it
// had to be stopped (a guard against a hang, not a measure of speed).
int RunDemo(const std::string& capture) {
  std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=disk",
                                  "SDL_DISKAUDIOFILE=" + capture, "PLAYHOST_NOTICE=stderr"};
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    for (const char* keep : {"PATH=", "HOME=", "ASAN_OPTIONS=", "UBSAN_OPTIONS=", "LSAN_OPTIONS=",
                             "XDG_RUNTIME_DIR=", "LD_LIBRARY_PATH="}) {
      if (entry.rfind(keep, 0) == 0) env.push_back(entry);
    }
  }
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = PLAYHOST_BIN;
  char* argv[] = {program.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, PLAYHOST_DEMO_DIR);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, PLAYHOST_BIN, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > until) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<int16_t> ReadCapture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  std::vector<int16_t> mix(bytes.size() / 2);
  for (size_t i = 0; i < mix.size(); ++i) {
    mix[i] = int16_t(uint16_t(uint8_t(bytes[2 * i])) | uint16_t(uint8_t(bytes[2 * i + 1])) << 8);
  }
  return mix;
}

TEST(DemoCapture, MusicFromTheStartAndTheEffectTwoSecondsLater) {
  testsupport::TempDir dir;
  const std::string path = dir.HostPath("mix.raw");
  ASSERT_EQ(RunDemo(path), 0);
  const std::vector<int16_t> mix = ReadCapture(path);
  const auto left = StereoChannel(mix, 0);
  const auto right = StereoChannel(mix, 1);
  const size_t onset = testsupport::FirstAudibleFrame(left);
  ASSERT_LT(onset + size_t(3 * kRate), left.size()) << "the capture ends too soon";
  // The phrase opens with C: C4 in the melody (a little to the right), C2 in the bass (left).
  const auto first_right = StereoChannel(mix, 1, onset, onset + 4410);
  const auto first_left = StereoChannel(mix, 0, onset, onset + 4410);
  EXPECT_GT(ToneShare(first_right, 261.63, kRate), 0.1);
  EXPECT_GT(ToneShare(first_left, 65.41, kRate), 0.2);
  // The effect: the first 50 ms window where 880 Hz dominates (the music alone never does).
  size_t burst = right.size();
  for (size_t at = onset; at + 2205 <= right.size(); at += 441) {
    if (ToneShare(StereoChannel(mix, 1, at, at + 2205), 880.0, kRate) > 0.2) {
      burst = at;
      break;
    }
  }
  ASSERT_LT(burst, right.size()) << "no 880 Hz burst";
  // Two seconds after the music, within the pacing of a busy machine.
  const double after = double(burst - onset) / kRate;
  EXPECT_GT(after, 1.7);
  EXPECT_LT(after, 2.8);
}

}  // namespace
