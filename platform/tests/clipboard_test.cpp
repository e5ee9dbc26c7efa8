// Clipboard text through SDL, headless.

#include "platform/clipboard.h"

#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"

namespace platform {
namespace {

TEST(Clipboard, TextRoundTripsAndEmptyMeansNoText) {
  // SDL keeps the text in the process when the video driver has no clipboard of its own.
  testsupport::ScopedEnv driver("SDL_VIDEODRIVER", "offscreen");
  ASSERT_TRUE(SetClipboardText("クリップ 中文 line\nnext"));
  EXPECT_EQ(GetClipboardText(), "クリップ 中文 line\nnext");
  ASSERT_TRUE(SetClipboardText(""));
  EXPECT_FALSE(GetClipboardText().has_value());
}

}  // namespace
}  // namespace platform
