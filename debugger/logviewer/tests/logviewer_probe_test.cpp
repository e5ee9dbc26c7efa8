// The probe's logviewer command run as a process: call files laid down here, the output read back
// whole, and the files it writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/tests/probe_run.h"
#include "tests/support/le_bytes.h"
#include "tests/support/temp_dir.h"

namespace lobrin {
namespace {

using debugprobe::testing::Outcome;

// The probe's logviewer command with these arguments.
Outcome RunLogViewerProbe(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"logviewer"};
  argv.insert(argv.end(), args.begin(), args.end());
  return debugprobe::testing::RunProbe(argv);
}

// Builds a 24-byte little-endian image: the three-letter tag, a zero byte, a zero 32-bit field at
// offset 4, then the four place values from offset 8.
std::string PositionFile(int32_t left, int32_t top, int32_t width, int32_t height) {
  const auto bytes = testsupport::LeBytes()
                         .Chars("LBL")
                         .U8(0)
                         .U32(0)
                         .I32(left)
                         .I32(top)
                         .I32(width)
                         .I32(height)
                         .bytes;
  // The iterator pair keeps the zero bytes; building from a bare char pointer would stop at the
  // first one.
  return std::string(bytes.begin(), bytes.end());
}

struct ProbeCase {
  const char* name;
  std::string calls;
  // When true, the save folder is passed to the probe as its second argument.
  bool folder;
  std::string positionFile;  // laid into the folder first; "" for none
  // The whole expected output, matched exactly. When a line can't be parsed, the output of the
  // calls before it stays, but the place and the lines are not printed.
  std::string out;
  int status;
};

TEST(LogViewerProbe, RunsTheCallsAndPrintsTheLog) {
  // A doubled backslash here leaves an escape for the probe to decode, while a plain \n ends a
  // call. In the double-byte case 0x0A follows the lead byte 0x81, so it doesn't split the line,
  // and the width counts bytes: 4 for the two characters, 2 for the pair, 1 for z and 1 for \r
  // make 8. The refused position file has offset 4 changed from 0 to 1, which brings back the
  // default place.
  const std::vector<ProbeCase> cases = {
      {"joins and line feeds",
       "4 abc\n4 abc\n4 x\\ny\n",
       false,
       "",
       "4 AddText: true\n4 AddText: true\n4 AddText: true\nplace: 0 0 640 480 (default)\n"
       "lines: 2\n0: abcabcx\n1: y\nwidest: 7\n",
       0},
      {"a lone line feed, clear, comments and empty lines",
       "# a comment\n\n4 \\n\n5\n4 x\n",
       false,
       "",
       "4 AddText: true\n5 Clear: true\n4 AddText: true\nplace: 0 0 640 480 (default)\n"
       "lines: 1\n0: x\nwidest: 1\n",
       0},
      {"no window: open fails, close answers true, numbers outside refused",
       "2\n0\n2\n1\n7\n-1\n3 title\n6 sub\n",
       false,
       "",
       "2 IsOpen: false\n0 Open: false\n2 IsOpen: false\n1 Close: true\n7: refused\n"
       "-1: refused\n3 SetTitle: done\n6 SetSaveFolder: done\nplace: 0 0 640 480 (default)\n"
       "lines: 1\n0: \nwidest: 0\n",
       0},
      {"double-byte text and a second byte 0x0A",
       "4 日本\n4 \\x81\\nz\\r\n",
       false,
       "",
       "4 AddText: true\n4 AddText: true\nplace: 0 0 640 480 (default)\n"
       "lines: 1\n0: 日本\\x81\\nz\\r\nwidest: 8\n",
       0},
      {"the stored place in the folder", "4 a\n", true, PositionFile(10, 20, 300, 200),
       "4 AddText: true\nplace: 10 20 300 200 (stored)\nlines: 1\n0: a\nwidest: 1\n", 0},
      {"a refused position file", "", true,
       PositionFile(10, 20, 300, 200).replace(4, 1, "\x01"),
       "place: 0 0 640 480 (default)\nlines: 1\n0: \nwidest: 0\n", 0},
      {"a folder outside the root is refused", "6 ..\\\\elsewhere\n", true,
       PositionFile(10, 20, 300, 200),
       "6 SetSaveFolder: done\nplace: 0 0 640 480 (default)\nlines: 1\n0: \nwidest: 0\n", 0},
      {"a line that is no call", "4 a\nhello\n", false, "", "4 AddText: true\n", 2},
      {"a bad escape", "4 \\q\n", false, "", "", 2},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so a position file laid down for one can't reach the next.
    testsupport::TempDir dir;
    dir.WriteFile("calls.txt", c.calls);
    dir.MakeFolder("save");
    if (!c.positionFile.empty()) dir.WriteFile("save/LogViewerWindowPos.sav", c.positionFile);
    std::vector<std::string> args = {dir.HostPath("calls.txt")};
    if (c.folder) args.push_back(dir.HostPath("save"));
    const Outcome outcome = RunLogViewerProbe(args);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.out, c.out);
  }
}

// The text "a\n" makes two lines, "a" and an empty one, and each is saved with \r\n after it,
// hence "a\r\n\r\n". The save into a folder that doesn't exist prints a failure, yet the run goes
// on and still ends with status 0.
TEST(LogViewerProbe, SaveWritesTheTextFile) {
  testsupport::TempDir dir;
  const std::string path = dir.HostPath("log.txt");
  dir.WriteFile("calls.txt", "4 a\\n\nsave " + path + "\nsave " + dir.HostPath("no/such/x.txt") +
                                 "\n");
  const Outcome outcome = RunLogViewerProbe({dir.HostPath("calls.txt")});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out,
            "4 AddText: true\nsave: ok\nsave: failed\nplace: 0 0 640 480 (default)\n"
            "lines: 2\n0: a\n1: \nwidest: 1\n");
  EXPECT_EQ(dir.ReadFile("log.txt"), "a\r\n\r\n");
}

// Status 2 stands for a wrong number of arguments, 1 for a call file that can't be read. Three
// names of absent files still give 2, so the count decides first.
TEST(LogViewerProbe, RefusesABadCommandLine) {
  testsupport::TempDir dir;
  EXPECT_EQ(RunLogViewerProbe({}).status, 2);
  EXPECT_EQ(RunLogViewerProbe({"a", "b", "c"}).status, 2);
  EXPECT_EQ(RunLogViewerProbe({dir.HostPath("missing.txt")}).status, 1);
}

}  // namespace
}  // namespace lobrin
