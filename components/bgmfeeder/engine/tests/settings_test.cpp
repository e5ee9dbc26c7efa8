// "BgmFeeder.ini" texts: each key, the token rules (no comments, quotes, two-byte characters, the
// 0xFF end, the skip limit), values refused keeping what was there; and the volume rule.
#include "components/bgmfeeder/engine/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "components/bgmfeeder/engine/volume_rule.h"
#include "tests/support/notice_capture.h"
#include "tests/support/temp_dir.h"

namespace {

using bgmfeeder::BgmSettings;

// Outcome of one parse: the settings as they stand afterwards and the rejected tokens in the order
// they were reported.
struct Read {
  BgmSettings settings;
  std::vector<std::string> invalid;
};

// Copies `start` into the result before parsing, because the parser writes over existing settings:
// a key that is absent or refused keeps its `start` value. The cast to unsigned bytes lets a row's
// 0xFF arrive as 255 even where char is signed.
Read ReadText(const std::string& text, BgmSettings start = {}) {
  Read r;
  r.settings = start;
  bgmfeeder::ReadSettingsText(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                              &r.settings, [&](const std::string& t) { r.invalid.push_back(t); });
  return r;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A syntax break such as `==` ends the reading but keeps what was already taken: in the row with
// the extra word, 65536 stays and the later 9 is not reached. Stray symbols and unknown words are
// skipped instead. A number too large is dropped alone: 99999999999 is refused, yet the 3 after it
// counts.
TEST(BgmSettingsText, KeysTokensAndRefusedValues) {
  // Only the empty row uses these; the other rows write the defaults out as 262144, 32768, 16 and
  // 4, so changing a default means changing them too.
  const BgmSettings d;
  // `invalid` defaults to an empty list, so a row without one also demands that no token was
  // reported.
  struct Case {
    const char* name;
    std::string text;
    int32_t buffer, block, notify, warning;
    std::vector<std::string> invalid = {};
  } cases[] = {
      {"empty", "", d.streamBufferSize, d.ringBufferBlockSize, d.notifyMax, d.streamWarningMax},
      {"two keys", "STREAM_BUFFER_SIZE = 65536\r\nNOTIFY_MAX = 8\n", 65536, 32768, 8, 4},
      {"every key, no blanks", "RING_BUFFER_BLOCK_SIZE=4096\tSTREAM_WARNING_MAX=2"
                               "STREAM_BUFFER_SIZE=8192 NOTIFY_MAX=4", 8192, 4096, 4, 2},
      {"a word for the = ends the reading",
       "STREAM_BUFFER_SIZE = 65536 NOTIFY_MAX word = 8 STREAM_WARNING_MAX = 9", 65536, 32768, 16, 4},
      {"== ends the reading", "NOTIFY_MAX == 8 STREAM_WARNING_MAX = 2", 262144, 32768, 16, 4},
      {"a sign ends the reading", "NOTIFY_MAX = -8 STREAM_WARNING_MAX = 2", 262144, 32768, 16, 4},
      {"no number at the end", "NOTIFY_MAX =", 262144, 32768, 16, 4},
      {"no comment syntax: ; and // are symbols", "; NOTIFY_MAX = 8 // STREAM_WARNING_MAX = 2",
       262144, 32768, 8, 2},
      {"# is an invalid token, skipped", "# NOTIFY_MAX = 8", 262144, 32768, 8, 4, {"#"}},
      {"other words and their values are skipped", "FOO = 5 BAR.BAZ\\x NOTIFY_MAX = 4", 262144,
       32768, 4, 4},
      {"keys match case", "notify_max = 8", 262144, 32768, 16, 4},
      {"a longer word is not the key", "NOTIFY_MAX2 = 8 NOTIFY_MAX.x = 6", 262144, 32768, 16, 4},
      {"0xFF ends the input", "NOTIFY_MAX = 8\xFF STREAM_WARNING_MAX = 2", 262144, 32768, 8, 4},
      {"a quoted text is one token", "'NOTIFY_MAX = 8' \"x\" STREAM_WARNING_MAX = 2", 262144,
       32768, 16, 2},
      {"an unclosed quote runs to the end", "\"abc NOTIFY_MAX = 8", 262144, 32768, 16, 4, {"\""}},
      {"a two-byte character swallows the byte after it", "\x81=NOTIFY_MAX = 8", 262144, 32768,
       16, 4},
      {"a word may begin with a two-byte character", "\x82\xA0NOTIFY_MAX = 8", 262144, 32768, 16,
       4},
      {"!= and a lone !", "! != NOTIFY_MAX = 6", 262144, 32768, 6, 4, {"!"}},
      {"1000 skipped tokens still read on", Repeat("; ", 1000) + "NOTIFY_MAX = 8", 262144, 32768,
       8, 4},
      {"the 1001st skipped token ends the reading", Repeat("; ", 1001) + "NOTIFY_MAX = 8", 262144,
       32768, 16, 4},
      // Values that would divide by zero, overrun the ring or not fit are refused.
      {"zeros", "STREAM_BUFFER_SIZE = 0 RING_BUFFER_BLOCK_SIZE = 0 NOTIFY_MAX = 0 "
                "STREAM_WARNING_MAX = 0", 262144, 32768, 16, 4},
      {"odd notification counts", "NOTIFY_MAX = 7 NOTIFY_MAX = 1", 262144, 32768, 16, 4},
      {"the smallest notification count", "NOTIFY_MAX = 2", 262144, 32768, 2, 4},
      {"a refused value keeps the one before it", "NOTIFY_MAX = 8 NOTIFY_MAX = 9", 262144, 32768,
       8, 4},
      {"beyond 32 bits", "STREAM_BUFFER_SIZE = 99999999999 STREAM_WARNING_MAX = 3", 262144, 32768,
       16, 3},
      {"a block above the buffer", "RING_BUFFER_BLOCK_SIZE = 300000", 262144, 32768, 16, 4},
      {"the buffer grown after the block", "RING_BUFFER_BLOCK_SIZE = 300000 "
                                           "STREAM_BUFFER_SIZE = 400000", 400000, 300000, 16, 4},
      {"a ring beyond 32 bits", "STREAM_BUFFER_SIZE = 2000000000 "
                                "RING_BUFFER_BLOCK_SIZE = 200000000", 262144, 32768, 16, 4},
      {"invalid bytes each reported", "@ $ NOTIFY_MAX = 4 ?", 262144, 32768, 4, 4,
       {"@", "$", "?"}},
  };
  // The block rows show that sizes are judged together after the whole text: 300000 fails against
  // a buffer of 262144 but stands once a later key raises it to 400000. In the ring row 200000000
  // x 16 is 3200000000, above the signed 32-bit limit of 2147483647, and both sizes fall back.
  for (const Case& c : cases) {
    const Read r = ReadText(c.text);
    EXPECT_EQ(r.settings.streamBufferSize, c.buffer) << c.name;
    EXPECT_EQ(r.settings.ringBufferBlockSize, c.block) << c.name;
    EXPECT_EQ(r.settings.notifyMax, c.notify) << c.name;
    EXPECT_EQ(r.settings.streamWarningMax, c.warning) << c.name;
    // Compares order and repeats as well as content, so `@ $ ?` must arrive as three separate
    // reports.
    EXPECT_EQ(r.invalid, c.invalid) << c.name;
  }
}

TEST(BgmSettingsText, AReadStartsFromTheSettingsInForce) {
  BgmSettings start;
  start.notifyMax = 8;
  start.streamBufferSize = 65536;
  // 3 is odd, so 8 stays. 70000 would fit the default buffer of 262144 but not the 65536 in force,
  // which shows that the limit comes from the starting settings.
  const Read r = ReadText("NOTIFY_MAX = 3 RING_BUFFER_BLOCK_SIZE = 70000", start);
  EXPECT_EQ(r.settings.notifyMax, 8);
  EXPECT_EQ(r.settings.ringBufferBlockSize, 32768);
  EXPECT_EQ(r.settings.streamBufferSize, 65536);
}

TEST(BgmSettingsFile, InvalidTokensAreShownAndAMissingFileChangesNothing) {
  testsupport::TempDir dir;
  dir.WriteFile("BgmFeeder.ini", "@ NOTIFY_MAX = 4\n");
  BgmSettings s;
  // Stands before both reads, so the single notice expected below also proves that the missing
  // file reports nothing.
  testsupport::NoticeCapture capture;
  bgmfeeder::ReadSettingsFile(dir.HostPath("BgmFeeder.ini"), &s);
  EXPECT_EQ(s.notifyMax, 4);
  bgmfeeder::ReadSettingsFile(dir.HostPath("missing.ini"), &s);
  // Still 4 and not the default 16: a missing file does not reset the settings.
  EXPECT_EQ(s.notifyMax, 4);
  const auto& notices = capture.Notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], "@,1,は無効なトークン");
}

// The rows fit 40 x log10 of the volume product in decibels, cut toward zero to whole decibels,
// then times 100 and held within -10000 and 0. For 0.9 that is -1.83, cut to -1, giving -100;
// rounding would give -200. For 0.5 x 0.5 it is -24.08, giving -2400. A negative volume counts by
// its size, and zero or NaN gives the lower limit.
TEST(BgmVolumeRule, AttenuationOfStreamAndMasterVolume) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double volume, master;
    int32_t hundredths;
  } cases[] = {
      {1.0, 1.0, 0},        {0.5, 1.0, -1200},   {1.0, 0.5, -1200},  {0.5, 0.5, -2400},
      {0.0, 1.0, -10000},   {1.0, 0.0, -10000},  {0.1, 1.0, -4000},  {0.9, 1.0, -100},
      {0.001, 1.0, -10000},  // -12000 before the limit
      {1.5, 1.0, 0},        {-0.5, 1.0, -1200},  {nan, 1.0, -10000}, {1.0, nan, -10000},
      {inf, 1.0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bgmfeeder::AttenuationOf(c.volume, c.master), c.hundredths)
        << c.volume << " x " << c.master;
  }
}

}  // namespace
