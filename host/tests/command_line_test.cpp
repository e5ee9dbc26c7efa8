// The command line: cutting into pairs (markers, quotes, double-byte text, malformed lines) and
// applying the D, H and P options.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "foundation/engine_text.h"
#include "foundation/usernotice.h"
#include "host/command_line.h"
#include "tests/support/notice_capture.h"

namespace tarn {
namespace {

using Pairs = std::vector<CCmdLineCutter::Pair>;

TEST(CommandLineCut, WellFormedLines) {
  struct Case {
    std::string line;
    Pairs pairs;
  };
  const std::string lead = "\x81";  // a lead byte: the next byte belongs to it
  const std::vector<Case> cases = {
      {"", {}},
      {"   ", {}},
      {"-H=1A2B", {{"H", "1A2B"}}},
      {"/H=1A2B", {{"H", "1A2B"}}},
      {"  -P=12   /H=ff  ", {{"P", "12"}, {"H", "ff"}}},
      {"-D=\"C:\\Program Files\\Game\" rest", {{"D", "C:\\Program Files\\Game"}, {"", "rest"}}},
      {"-D=C:\\Program Files\\Game", {{"D", "C:\\Program"}, {"", "Files\\Game"}}},
      {"plain \"quoted words\" x", {{"", "plain"}, {"", "quoted words"}, {"", "x"}}},
      {"-D=", {{"D", ""}}},
      {"-D=\"\"", {{"D", ""}}},
      {"-x=1", {{"x", "1"}}},
      // A trail byte equal to a space or a quote ends nothing.
      {"-D=" + lead + " x y", {{"D", lead + " x"}, {"", "y"}}},
      {"\"" + lead + "\"\" z", {{"", lead + "\""}, {"", "z"}}},
      {lead + "\"", {{"", lead + "\""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CCmdLineCutter cutter;
    ASSERT_TRUE(cutter.Cut(c.line));
    EXPECT_EQ(cutter.Pairs(), c.pairs);
  }
}

TEST(CommandLineCut, MalformedLinesFail) {
  for (const std::string line : {"-H", "-H1A2B", "-", "/", "-H=1 -D", "-HH=1", "\"open",
                                 "x \"open quote", "-D=\"open", "-D=\"\x81\""}) {
    SCOPED_TRACE(line);
    CCmdLineCutter cutter;
    EXPECT_FALSE(cutter.Cut(line));
  }
}

// The record with a process wait that leaves a notice, so its place among the notices shows.
CCommandLine Record() {
  CCommandLine record;
  record.waitForProcess = [](uint32_t process) {
    usernotice::ShowInfo("wait " + std::to_string(process));
  };
  return record;
}

const std::string kBadH = "実行引数【 H 】のパラメータが不明です";

TEST(CommandLineApply, Options) {
  struct Case {
    const char* line;
    uint64_t ideWindow;
    std::string folder;
    std::vector<std::string> notices;
  };
  const std::vector<Case> cases = {
      {"-H=1A2B", 0x1A2B, "old", {}},
      {"/H=1a2b", 0x1A2B, "old", {}},
      {"-h=1A2B", 7, "old", {}},  // option names are case-sensitive
      {"-H=zz", 7, "old", {kBadH}},
      {"-H=1 -H=2", 2, "old", {}},
      {"-H=FFFFFFFF", 0xFFFFFFFF, "old", {}},
      {"-D=\"C:\\a b\"", 7, "C:\\a b", {}},
      {"-D=C:\\a b", 7, "C:\\a", {}},
      {"-D=x -D=y", 7, "y", {}},
      {"-P=123 -H=zz", 7, "old", {"wait 123", kBadH}},
      {"-P=5 -P=6", 7, "old", {"wait 5", "wait 6"}},
      {"-P=abc", 7, "old", {}},
      // A malformed line applies nothing, not even the options before the fault.
      {"-H=12 -D=x -X", 7, "old", {}},
      {"-H=12 \"open", 7, "old", {}},
      {"-P=9 -Q", 7, "old", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CCommandLine record = Record();
    record.ideWindow = 7;
    record.dllOverrideFolder = "old";
    testsupport::NoticeCapture capture;
    ParseCommandLine(c.line, record);
    EXPECT_EQ(record.ideWindow, c.ideWindow);
    EXPECT_EQ(record.dllOverrideFolder, c.folder);
    EXPECT_EQ(capture.Notices(), c.notices);
  }
}

TEST(CommandLineApply, OptionPWaitsForTheProcessToEnd) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    usleep(100 * 1000);
    _exit(0);
  }
  CCommandLine record;  // the engine's own process wait
  ParseCommandLine("-P=" + std::to_string(child), record);
  // The child has ended by the time parsing returns: reaping it does not block.
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, WNOHANG), child);
}

}  // namespace
}  // namespace tarn
