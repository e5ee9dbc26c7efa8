// playhost-debug-probe run as a process: one table of command lines and expected output per
// command, on a debug-information file written by the tests' writer and on condition texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/tests/probe_run.h"
#include "tests/support/debug_file_writer.h"
#include "tests/support/temp_dir.h"

namespace {

using debugprobe::testing::ExpectRows;
using debugprobe::testing::Row;

TEST(DebugProbe, TypeText) {
  ExpectRows({
      {{"typetext", "10", "0"}, "int\n"},
      {{"typetext", "14", "3"}, "array@int@3\n"},
      {{"typetext", "22", "3"}, "ref array@int\n"},
      {{"typetext", "17", "2", "Pos"}, "array@Pos@2\n"},
      {{"typetext", "66", "2", "Pos"}, "array@Pos\n"},
      {{"typetext", "13", "0", "メイン"}, "メイン\n"},
      {{"typetext", "0x33", "0"}, "ref bool\n"},
      {{"typetext", "69", "0"}, "???\n"},
      {{"typetext", "10"}, "", 2},
      {{"typetext", "ten", "0"}, "", 2},
  });
}

// A text that can't be evaluated, the empty one included, is a normal result printed as "invalid";
// only leaving the argument out gives status 2.
TEST(DebugProbe, Condition) {
  ExpectRows({
      {{"condition", "1 + 2.5"}, "3.500000\n"},
      {{"condition", "\"ab\" + \"cd\""}, "abcd\n"},
      {{"condition", "\"「%d」\" % 12"}, "「12」\n"},
      {{"condition", "'A' == 65 && 0x1F == 31"}, "true\n"},
      {{"condition", "1 / 0"}, "invalid\n"},
      {{"condition", "a b"}, "invalid\n"},
      {{"condition", "name"}, "invalid\n"},
      {{"condition", ""}, "invalid\n"},
      {{"condition"}, "", 2},
  });
}

// The line goes in zero-based and is printed one higher, so 9 shows as 10. With 0 as the third
// argument the condition is ignored, even the malformed "x y". Otherwise an empty text counts as
// no condition, but two spaces count as a malformed one. A lone name is accepted here, though the
// condition command calls it invalid.
TEST(DebugProbe, BreakPoint) {
  ExpectRows({
      {{"breakpoint", "main.jaf", "9", "0"}, "○ main.jaf(10)\n"},
      {{"breakpoint", "main.jaf", "0", "1", "x > 1"}, "◎ main.jaf(1)\n"},
      {{"breakpoint", "main.jaf", "0", "1", ""}, "○ main.jaf(1)\n"},
      {{"breakpoint", "main.jaf", "0", "1", "  "}, "△ main.jaf(1)\n"},
      {{"breakpoint", "main.jaf", "0", "2", "x y"}, "△ main.jaf(1)\n"},
      {{"breakpoint", "main.jaf", "0", "0", "x y"}, "○ main.jaf(1)\n"},
      {{"breakpoint", "メイン.jaf", "4", "1", "x"}, "◎ メイン.jaf(5)\n"},
      {{"breakpoint", "main.jaf", "line", "0"}, "", 2},
  });
}

TEST(DebugProbe, DebugFile) {
  constexpr uint32_t kNo = 0xFFFFFFFFu;
  testsupport::DebugFileDesc d;
  d.address_maps = {{0x100, kNo, 0x120, 0x140}, {}};
  // The first text has 12 characters and its block ends with a NUL, hence the 13 bytes expected
  // below; an empty text has no block and counts as 0.
  d.sources = {{"a.jaf", "line0\nline1\n"}, {"b.jaf", ""}};
  testsupport::DebugFunctionDesc f;
  f.name = "main";
  f.return_type = {10, 0, ""};
  f.arguments.push_back({});
  f.arguments[0].type = {14, 2, ""};
  f.arguments[0].name = "grid";
  f.file = "a.jaf";
  f.line = 3;
  d.functions = {f};
  testsupport::DebugStructDesc s;
  s.name = "Pos";
  s.file = "a.jaf";
  s.line = 1;
  d.structs = {s};
  testsupport::DebugConstDesc c;
  c.name = "LIMIT";
  c.type = {10, 0, ""};
  c.int_value = 12;
  testsupport::DebugConstDesc t;
  t.name = "TITLE";
  t.type = {12, 0, ""};
  t.string_value = "hi";
  d.constants = {c, t};
  testsupport::DebugVarSourceDesc v;
  v.name = "count";
  // All seven numbers differ, so a swapped or skipped field would show in the printed list.
  v.numbers[0] = 1;
  v.numbers[1] = 2;
  v.numbers[2] = 3;
  v.numbers[3] = 4;
  v.numbers[4] = 5;
  v.type = {10, 0, ""};
  v.number6 = 6;
  v.number7 = 7;
  d.var_source_lists = {{v}, {}};

  testsupport::TempDir dir;
  const std::vector<uint8_t> bytes = testsupport::WriteDebugFile(d);
  dir.WriteFile("code.DebugA", std::string(bytes.begin(), bytes.end()));
  // Present but cut off after four bytes, this must report "failed" with status 1, unlike a
  // missing file, which is "absent" and no error.
  dir.WriteFile("broken.DebugA", "PDBG");
  const std::string path = dir.host() + "/code.DebugA";
  const std::string contents =
      "load: ok\n"
      "sources: 2\n"
      "source 0: a.jaf (13 bytes)\n"
      "source 1: b.jaf (0 bytes)\n"
      "functions: 1\n"
      "function 0: int main(array@int@2 grid) at a.jaf:3\n"
      "structs: 1\n"
      "struct 0: Pos at a.jaf:1, 0 functions\n"
      "constants: 2\n"
      "constant 0: int LIMIT = 12\n"
      "constant 1: string TITLE = \"hi\"\n"
      "variable source lists: 2\n"
      "variable source list 0: 1\n"
      "variable source 0 0: int count [1 2 3 4 5 6 7]\n"
      "variable source list 1: 0\n";
  // Queries are answered after the full dump. A plain number is an address, so 16 is echoed as
  // 0x10; a pair with a colon is file and line. The malformed "0:x" expects no output at all, so
  // arguments must be checked before anything is printed.
  ExpectRows({
      {{"debugfile", path}, contents},
      {{"debugfile", path, "0x100", "0x11F", "0x120", "0x140", "16"},
       contents + "address 0x100: 0:0\n"
                  "address 0x11F: 0:0\n"
                  "address 0x120: 0:2\n"
                  "address 0x140: -1:-1\n"
                  "address 0x10: -1:-1\n"},
      {{"debugfile", path, "0:1", "0:3", "0:4", "1:0", "2:0"},
       contents + "line 0:1: 0x100\n"
                  "line 0:3: 0x140\n"
                  "line 0:4: none\n"
                  "line 1:0: none\n"
                  "line 2:0: none\n"},
      {{"debugfile", dir.host() + "/missing.DebugA"}, "load: absent\n"},
      {{"debugfile", dir.host() + "/broken.DebugA"}, "load: failed\n", 1},
      {{"debugfile", path, "0:x"}, "", 2},
      {{"debugfile"}, "", 2},
      {{"nothing"}, "", 2},
      {{}, "", 2},
  });
}

}  // namespace
