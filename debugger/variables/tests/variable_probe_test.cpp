// The variable viewer's probe commands run as a process: tables of command lines and the output
// each must give, on group files laid down by hand and written by the tests' writer, and on heap
// descriptions written to files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/tests/probe_run.h"
#include "debugger/variables/tests/heap_texts.h"
#include "tests/support/debugv_writer.h"
#include "tests/support/le_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using debugprobe::testing::ExpectRows;
using testsupport::LeBytes;
using xvvariable::testing::kAgreeing;
using xvvariable::testing::kStructCycle;

// "系统" and "名前" in code page 936, laid down as bytes.
const std::string kSystemGbk = "\xCF\xB5\xCD\xB3";
const std::string kNameGbk = "\xC3\xFB\xC7\xB0";

LeBytes& Entry(LeBytes& b, const std::string& name, const std::string& path) {
  b.Text(name).Text(path);
  for (int i = 0; i < 16; ++i) b.U8(uint8_t(0xA0 + i));  // reserved bytes: never read
  return b;
}

// "PDG3", version 1, seven entries; gOrphan of the heap below is not among them.
std::vector<uint8_t> HandLaidGroups() {
  LeBytes b;
  b.Chars("PDG3").U32(1).I32(7);
  Entry(b, "gScore", "src\\battle\\a.jaf");
  Entry(b, "gName", "src\\main.jaf");
  Entry(b, "gPos", "src\\battle\\b.jaf");
  Entry(b, "xAB", "src\\misc\\c.jaf");
  Entry(b,
        "\x82"
        "AB",
        "src\\misc\\c.jaf");
  Entry(b,
        "\x82"
        "AAB",
        "src\\misc\\c.jaf");
  Entry(b, kNameGbk, "src\\" + kSystemGbk + "\\d.jaf");
  return b.bytes;
}

std::string Text(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

struct ProbeFiles {
  testsupport::TempDir dir;
  std::string Write(const std::string& name, const std::string& bytes) const {
    dir.WriteFile(name, bytes);
    return dir.host() + "/" + name;
  }
};

TEST(VariableProbe, Groups) {
  ProbeFiles files;
  const std::string hand = files.Write("hand.DebugV", Text(HandLaidGroups()));
  // The writer's file: a path whose second folder holds a double-byte character with the trail
  // byte '\' (0x95 0x5C), so the group is "昞x", not "\x95".
  testsupport::GroupFileDesc desc;
  desc.entries.push_back({"gA", "src\\\x95\x5Cx\\a.jaf", {}});
  desc.entries.push_back({"gB", "top.jaf", {}});
  const std::string written =
      files.Write("written.DebugV", Text(testsupport::WriteGroupFile(desc)));
  std::vector<uint8_t> cut = HandLaidGroups();
  cut.resize(cut.size() - 1);  // the last entry loses a reserved byte
  const std::string truncated = files.Write("cut.DebugV", Text(cut));
  desc.version = 2;
  const std::string version2 = files.Write("v2.DebugV", Text(testsupport::WriteGroupFile(desc)));
  desc.version = 1;
  desc.count = 1000;
  const std::string lying = files.Write("lying.DebugV", Text(testsupport::WriteGroupFile(desc)));

  ExpectRows({
      {{"groups", hand},
       "load: ok\n"
       "groups: 5\n"
       "group 0: System\n"
       "group 1: ルート\n"
       "group 2: battle\n"
       "group 3: misc\n"
       "group 4: 系统\n"
       "globals: 7\n"
       // In byte order of the engine-text names.
       "global gName: 1 ルート\n"
       "global gPos: 2 battle\n"
       "global gScore: 2 battle\n"
       "global xAB: 3 misc\n"
       "global 侫AB: 3 misc\n"
       "global 侫B: 3 misc\n"
       "global 名前: 4 系统\n"},
      {{"groups", written, "a\\b", "a\\b\\c", "\\lead\\x", "src\\系统\\d.jaf", "noseparator"},
       "load: ok\n"
       "groups: 3\n"
       "group 0: System\n"
       "group 1: ルート\n"
       "group 2: 昞x\n"
       "globals: 2\n"
       "global gA: 2 昞x\n"
       "global gB: 1 ルート\n"
       "path a\\b: ルート\n"
       "path a\\b\\c: b\n"
       "path \\lead\\x: lead\n"
       "path src\\系统\\d.jaf: 系统\n"
       "path noseparator: ルート\n"},
      {{"groups", files.dir.host() + "/missing.DebugV"}, "load: absent\n", 1},
      {{"groups", truncated}, "load: failed\n", 1},
      {{"groups", version2}, "load: failed\n", 1},
      {{"groups", lying}, "load: failed\n", 1},
      {{"groups"}, "", 2},
  });
}

// Globals 0-7 (gOrphan, 6, is missing from the group file); function stack: bottom, main,
// Foo@Run; page 4 (a Foo) on the struct-page stack; page 5 empty.
const char* const kHeap = R"(# a heap of every page kind
global gScore 10
global gName 12
global gPos 13
global xAB 10
global \x82AB 10
global \x82AAB 10
global gOrphan 10
global 名前 10
function 0 main
var 0 a 10
var 0 b 11
function 1 Foo@Run
var 1 self 13
struct 0 Foo
member 0 x 10
member 0 s 12
page 0 global : 5 1 4 1 2 3 9 7
page 1 string text="hi"
page 2 local fn=0 : 3 f1.5
page 3 local fn=1 : 4
page 4 struct struct=0 : 9 1
page 6 array type=14 : 1 20 3
page 7 delegate : 4 1 0
funcstack -1 2 3
structstack 4
)";

std::string Head(const std::string& filter) {
  return "load: ok\n"
         "filter: " +
         filter +
         "\n"
         "groups: 5\n"
         "group 0: System shown\n"
         "group 1: ルート shown\n"
         "group 2: battle shown\n"
         "group 3: misc shown\n"
         "group 4: 系统 shown\n"
         // Over all eight globals: "string", "gOrphan".
         "stored widths: type 6, name 7\n";
}

// The widths of the globals columns, the current function and everything after it do not depend
// on the filter.
const std::string kTail =
    "global widths: type 6, name 7, value 9\n"
    "function: Foo@Run\n"
    "locals: 1\n"
    "local 0: Foo self = <      4>\n"
    "local widths: type 3, name 4, value 9\n"
    "stack: 2\n"
    "stack 0: page 2 main\n"
    "stack 1: page 3 Foo::Run\n"
    "stack width: 8\n"
    // 32 + 3 + 8 + 4 + 8 + 12 + 12 bytes.
    "pages: 8, memory 79 bytes\n"
    "page 0: ｸﾞﾛｰﾊﾞﾙﾍﾟｰｼﾞ\n"
    "page 1: \"hi\"\n"
    "page 2: main()\n"
    "  var 0: int a = 3\n"
    "  var 1: float b = 1.50000\n"
    "  widths: type 5, name 1, value 7\n"
    "page 3: Foo@Run()\n"
    "  var 0: Foo self = <      4>\n"
    "  widths: type 3, name 4, value 9\n"
    "page 4: Foo\n"
    "  member 0: int x = 9\n"
    "  member 1: string s = \"hi\"\n"
    "  widths: type 6, name 1, value 4\n"
    "page 5: (empty)\n"
    "page 6: array@int\n"
    "  element 0: 1\n"
    "  element 1: 20\n"
    "  element 2: 3\n"
    "  width: 2\n"
    "page 7: delegate\n"
    "  entry 0:      4 <Foo@Run> (0)\n"
    // The global page's twelve half-width bytes.
    "page width: 12\n";

TEST(VariableProbe, Document) {
  ProbeFiles files;
  const std::string heap = files.Write("heap.txt", kHeap);
  const std::string groups = files.Write("code.DebugV", Text(HandLaidGroups()));
  const std::string bad_heap = files.Write("bad.txt", "global gA 10\npage 0 global\nbogus 1\n");
  const std::string far_page = files.Write("far.txt", "page 2097152 struct\n");
  const std::string big_block = files.Write("big.txt", "page 0 global bytes=16777217\n");
  const std::string big_table = files.Write("table.txt", "pages 2097152\n");
  const std::string broken = files.Write("broken.DebugV", "PDG3");

  ExpectRows({
      // Unfiltered: index order, gOrphan never listed.
      {{"document", heap, groups},
       Head("") +
           "globals shown: 7\n"
           "global 0: int gScore = 5\n"
           "global 1: string gName = \"hi\"\n"
           "global 2: Foo gPos = <      4>\n"
           "global 3: int xAB = 1\n"
           "global 4: int 侫B = 2\n"
           "global 5: int 侫AB = 3\n"
           "global 7: int 名前 = 7\n" +
           kTail},
      // Filtered: byte order; "AB" is tried only at character starts, so 侫B (0x82 0x41 0x42)
      // does not match and 侫AB (0x82 0x41 0x41 0x42) matches at its third byte.
      {{"document", heap, groups, "AB"},
       Head("AB") +
           "globals shown: 2\n"
           "global 3: int xAB = 1\n"
           "global 5: int 侫AB = 3\n" +
           kTail},
      // A double-byte filter from the command line meets the description's UTF-8 name.
      {{"document", heap, groups, "前"},
       Head("前") +
           "globals shown: 1\n"
           "global 7: int 名前 = 7\n" +
           kTail},
      {{"document", heap, groups, "zzz"}, Head("zzz") + "globals shown: 0\n" + kTail},
      {{"document", files.dir.host() + "/none.txt", groups}, "heap: absent\n", 1},
      {{"document", bad_heap, groups}, "heap: line 3: cannot read bogus\n", 1},
      // Descriptions that would make the probe allocate without bound are refused.
      {{"document", far_page, groups}, "heap: line 1: cannot read page\n", 1},
      {{"document", big_block, groups},
       "heap: line 1: block size out of range bytes=16777217\n",
       1},
      {{"document", big_table, groups}, "heap: line 1: cannot read pages\n", 1},
      {{"document", heap, files.dir.host() + "/none.DebugV"}, "load: absent\n", 1},
      {{"document", heap, broken}, "load: failed\n", 1},
      {{"document", heap}, "", 2},
      {{"document", heap, groups, "a", "b"}, "", 2},
  });
}

// A chain of struct pages from one global, each page's VM count 1 but the last one's 2.
std::string LongChain(int32_t pages) {
  std::string text = "global head 13\nstruct 0 Node\nmember 0 next 13\npage 0 global : 1\n";
  for (int32_t p = 1; p <= pages; ++p) {
    text += "page " + std::to_string(p) + " struct struct=0 ref=" + (p < pages ? "1" : "2") +
            " : " + std::to_string(p < pages ? p + 1 : -1) + "\n";
  }
  return text;
}

TEST(VariableProbe, PageCheck) {
  ProbeFiles files;
  const std::string agreeing = files.Write("agree.txt", kAgreeing);
  const std::string two =
      files.Write("two.txt", std::string(kAgreeing) +
                                 "page 2 struct struct=0 ref=3 : 5 -1 -1\npage 9 string ref=7 "
                                 "text=\"t\"\n");
  const std::string unknown = files.Write("unknown.txt", std::string(kAgreeing) + "global gX 30\n");
  const std::string stack =
      files.Write("stack.txt", std::string(kAgreeing) + "funcstack -1 10 11\n");
  const std::string structs =
      files.Write("structs.txt", std::string(kAgreeing) + "structstack 2 20\n");
  const std::string cycle = files.Write("cycle.txt", kStructCycle);
  const std::string chain = files.Write("chain.txt", LongChain(100000));

  ExpectRows({
      {{"pagecheck", agreeing}, "check: ok\n"},
      {{"pagecheck", two},
       "check: failed\n"
       "report: Page 2 : Ref 3 != 4\n"
       "report: Page 9 : Ref 7 != 1\n"},
      {{"pagecheck", unknown}, "check: failed\nreport: ページカウントに失敗しました\n"},
      {{"pagecheck", stack}, "check: failed\nreport: 関数スタックのカウントに失敗しました\n"},
      {{"pagecheck", structs},
       "check: failed\nreport: 構造体ページスタックのカウントに失敗しました\n"},
      // The cycle 1-2-3 ends; the self-referencing page 4 is reached from nothing.
      {{"pagecheck", cycle}, "check: failed\nreport: Page 4 : Ref 1 != 0\n"},
      {{"pagecheck", chain}, "check: failed\nreport: Page 100000 : Ref 2 != 1\n"},
      {{"pagecheck", files.dir.host() + "/none.txt"}, "heap: absent\n", 1},
      {{"pagecheck"}, "", 2},
      {{"pagecheck", agreeing, agreeing}, "", 2},
  });
}

}  // namespace
