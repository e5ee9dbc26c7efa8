// The demo game with SDL's disk audio driver: the capture holds the music from its first notes
// (C in the melody and the bass) and the 880 Hz effect at the moment the demo logs playing it,
// two seconds of its own clock after the start (later on a machine too slow for its frames). On a
// real X server (the CTest entry demo_input_x11) real key and mouse events sent with xdotool make
// the demo react: the log shows each reaction, Space plays the effect softly (at a level neither
// the ticking effect nor a click ever has), Escape ends it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "demo/tests/demo_run.h"
#include "tests/support/audio_measure.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::StereoChannel;
using testsupport::ToneShare;

constexpr double kRate = 44100.0;

using demotest::DemoRun;
using testsupport::Xdotool;

// The machine's milliseconds from the start to the first ticking effect, as the demo logs them;
// -1 when the log has no such line.
int64_t FirstEffectAfterMs(const std::string& log) {
  static const std::string kLine = "The ticking effect sounds ";
  const size_t at = log.find(kLine);
  if (at == std::string::npos) return -1;
  return std::strtoll(log.c_str() + at + kLine.size(), nullptr, 10);
}

TEST(DemoCapture, MusicFromTheStartAndTheEffectWhenTheDemoPlaysIt) {
  testsupport::TempDir dir;
  const std::string path = dir.HostPath("mix.raw");
  DemoRun run(path, dir.HostPath("demo.log"));
  ASSERT_EQ(run.Wait(), 0) << run.Log();
  // The demo's clock never runs ahead of the machine's: its two seconds are at least two real ones.
  const int64_t playedMs = FirstEffectAfterMs(run.Log());
  ASSERT_GE(playedMs, 2000) << run.Log();
  const std::vector<int16_t> mix = testsupport::ReadDiskCapture(path);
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
  // Two seconds after the music at the earliest, and no later than the demo played it, within the
  // pacing of a busy machine.
  const double after = double(burst - onset) / kRate;
  EXPECT_GT(after, 1.7);
  EXPECT_LT(after, double(playedMs) / 1000.0 + 0.8);
}

// The amplitude of the 880 Hz effect over 50 ms windows every 10 ms, from `from` on. The effect is
// centred while the melody (whose A4 carries an 880 Hz overtone) sits at 0.8 left to 1.0 right,
// so 1.25 x left - right keeps a quarter of the effect and none of the melody.
std::vector<double> EffectLevels(const std::vector<int16_t>& mix, size_t from) {
  std::vector<double> levels;
  for (size_t at = from; at + 2205 <= mix.size() / 2; at += 441) {
    std::vector<double> window;
    for (size_t i = at; i < at + 2205; ++i) {
      window.push_back(1.25 * double(mix[2 * i]) - double(mix[2 * i + 1]));
    }
    levels.push_back(8.0 * std::sqrt(ToneShare(window, 880.0, kRate)) * testsupport::Rms(window));
  }
  return levels;
}

// The longest run of consecutive levels within [low, high].
size_t LongestRunWithin(const std::vector<double>& levels, double low, double high) {
  size_t longest = 0, run = 0;
  for (double level : levels) {
    run = level >= low && level <= high ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

TEST(DemoInputX11, ArrowSpaceClickAndEscapeReachTheDemo) {
  if (!demotest::HaveX11AndXdotool()) GTEST_SKIP() << demotest::kNeedsX11;
  testsupport::TempDir dir;
  const std::string capture = dir.HostPath("mix.raw");
  DemoRun run(capture, dir.HostPath("demo.log"), "x11");
  ASSERT_TRUE(run.WaitForLog("The demo game listens to the keys."));
  const std::string window = demotest::FocusDemoWindow(run.pid());
  ASSERT_FALSE(window.empty());
  Xdotool("mousemove --window " + window + " 200 150");
  Xdotool("key Right");
  EXPECT_TRUE(run.WaitForLog("The player moves to (330, 240)."));
  Xdotool("key Up");
  EXPECT_TRUE(run.WaitForLog("The player moves to (330, 230)."));
  Xdotool("key space");
  EXPECT_TRUE(run.WaitForLog("Space: the effect sounds softly."));
  // The click comes once the soft effect is over, so the two never mix in the capture.
  EXPECT_TRUE(run.WaitForLog("The soft effect has ended."));
  Xdotool("click 1");
  EXPECT_TRUE(run.WaitForLog("Click: the effect sounds."));
  // Escape comes once the click's effect is in the capture: it is the full-strength measure.
  EXPECT_TRUE(run.WaitForLog("The click's effect has ended."));
  Xdotool("key Escape");
  EXPECT_EQ(run.Wait(), 0);
  const std::string log = run.Log();
  const size_t space = log.find("Space: the effect sounds softly.");
  const size_t escape = log.find("Escape: the demo ends.");
  ASSERT_NE(escape, std::string::npos) << log;
  EXPECT_LT(space, escape);
  EXPECT_NE(log.find("frame rate", escape), std::string::npos) << log;
  // The capture holds the effect at full strength (the click, maybe the ticking one too) and,
  // for as long as the effect lasts, at about half of it: only Space plays it so. The edges of a
  // full burst pass through that band for a few windows only, the music's own 880 Hz stays below.
  const std::vector<int16_t> mix = testsupport::ReadDiskCapture(capture);
  const size_t onset = testsupport::FirstAudibleFrame(StereoChannel(mix, 0));
  const std::vector<double> levels = EffectLevels(mix, onset);
  ASSERT_FALSE(levels.empty()) << "the capture is empty";
  const double full = *std::max_element(levels.begin(), levels.end());
  EXPECT_GT(full, 4000.0) << "no full-strength effect (the click's) in the capture";
  EXPECT_GE(LongestRunWithin(levels, 0.35 * full, 0.65 * full), 10u)
      << "no soft effect (Space's) in the capture";
}

}  // namespace
