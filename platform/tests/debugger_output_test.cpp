// The debugger output channel and the variable that routes it.

#include "platform/debugger_output.h"

#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

using testsupport::ScopedEnv;

// Points the variable at each kind of target in turn (no value, "-", then a file path) and reads
// back what arrived there. Each ScopedEnv sits in a block of its own, so one setting is gone
// before the next is made.
TEST(DebuggerOutput, WrittenOnlyWhereTheVariableSays) {
  {
    ScopedEnv target("PLAYHOST_DEBUG_OUTPUT", nullptr);
    testing::internal::CaptureStderr();
    WriteDebuggerOutput("nobody listens\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
  {
    ScopedEnv target("PLAYHOST_DEBUG_OUTPUT", "-");
    testing::internal::CaptureStderr();
    WriteDebuggerOutput("to stderr\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr\n");
  }
  testsupport::TempDir tmp;
  tmp.WriteFile("debug.txt", "before\n");
  {
    ScopedEnv target("PLAYHOST_DEBUG_OUTPUT", tmp.HostPath("debug.txt").c_str());
    WriteDebuggerOutput("one ");
    WriteDebuggerOutput("二\n");
  }
  // The text already in the file stays in front and both writes follow it, so a file target is
  // appended to, with nothing put between the pieces.
  EXPECT_EQ(tmp.ReadFile("debug.txt"), "before\none 二\n");
  {
    // A new target takes effect at once.
    ScopedEnv target("PLAYHOST_DEBUG_OUTPUT", tmp.HostPath("other.txt").c_str());
    WriteDebuggerOutput("other");
  }
  EXPECT_EQ(tmp.ReadFile("other.txt"), "other");
  EXPECT_EQ(tmp.ReadFile("debug.txt"), "before\none 二\n");
}

}  // namespace
}  // namespace platform
