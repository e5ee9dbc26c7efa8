// The group table: the ".DebugV" reader against bytes laid down by hand and against the writer,
// the path-to-group rule, the built-in groups, and files that are cut or lie.
#include "debugger/variables/group_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/engine_text.h"
#include "tests/support/debugv_writer.h"
#include "tests/support/le_bytes.h"
#include "tests/support/temp_dir.h"

namespace xvvariable {
namespace {

using testsupport::LeBytes;

const std::string& Root() {
  return ENGINE_TEXT("ルート");
}

// Header of a group file with the given count.
LeBytes Header(int32_t count, uint32_t version = 1) {
  LeBytes b;
  b.Chars("PDG3").U32(version).I32(count);
  return b;
}

LeBytes& Entry(LeBytes& b, const std::string& name, const std::string& path) {
  b.Text(name).Text(path);
  for (int i = 0; i < 16; ++i) b.U8(uint8_t(0xA0 + i));  // reserved bytes: never read
  return b;
}

bool LoadBytes(CGroupTable& table, const std::vector<uint8_t>& bytes) {
  return table.LoadImage(bytes.data(), bytes.size());
}

TEST(GroupTable, HandLaidFileGivesGroupsInOrderOfFirstAppearance) {
  LeBytes b = Header(5);
  Entry(b, "gScore", "src\\battle\\enemy.plx");
  Entry(b, "gName", "src\\main.plx");
  Entry(b, "gFlag", "main.plx");
  Entry(b, "gHp", "src\\battle\\player.plx");
  Entry(b, "gSys", "src\\System\\sys.plx");
  CGroupTable table;
  ASSERT_TRUE(LoadBytes(table, b.bytes));
  ASSERT_EQ(table.GetNumofGroup(), 3);
  EXPECT_EQ(table.GetName(0), "System");
  EXPECT_EQ(table.GetName(1), Root());
  EXPECT_EQ(table.GetName(2), "battle");
  EXPECT_EQ(table.FindGroup("gScore"), 2);
  EXPECT_EQ(table.FindGroup("gHp"), 2);
  EXPECT_EQ(table.FindGroup("gName"), 1);
  EXPECT_EQ(table.FindGroup("gFlag"), 1);
  EXPECT_EQ(table.FindGroup("gSys"), 0);  // a folder named System joins group 0
  EXPECT_EQ(table.FindGroup("gMissing"), -1);
  EXPECT_EQ(table.GetGroupOfName().size(), 5u);
}

TEST(GroupTable, EdgeCases) {
  // Version 2 fails.
  {
    CGroupTable table;
    EXPECT_FALSE(LoadBytes(table, Header(0, 2).bytes));
  }
  // Count 0 (and a negative count) leave exactly the two built-in groups.
  for (int32_t count : {0, -3}) {
    CGroupTable table;
    ASSERT_TRUE(LoadBytes(table, Header(count).bytes)) << count;
    EXPECT_EQ(table.GetNumofGroup(), 2);
    EXPECT_EQ(table.GetName(0), "System");
    EXPECT_EQ(table.GetName(1), Root());
    EXPECT_TRUE(table.GetGroupOfName().empty());
  }
  // Two entries of the same name: the second one's group counts.
  {
    LeBytes b = Header(2);
    Entry(b, "g", "a\\first\\x.plx");
    Entry(b, "g", "a\\second\\x.plx");
    CGroupTable table;
    ASSERT_TRUE(LoadBytes(table, b.bytes));
    EXPECT_EQ(table.GetName(table.FindGroup("g")), "second");
    EXPECT_EQ(table.GetNumofGroup(), 4);
  }
  // GetName of -1 and of the group count give the root group's name.
  {
    CGroupTable table;
    ASSERT_TRUE(LoadBytes(table, Header(0).bytes));
    EXPECT_EQ(table.GetName(-1), Root());
    EXPECT_EQ(table.GetName(table.GetNumofGroup()), Root());
  }
}

TEST(GroupTable, PathGroupRule) {
  // 0x95 0x5C is one double-byte character whose second byte is '\'.
  const std::string dbcs_segment = std::string("\x95\x5C") + "ab";
  struct Case {
    std::string path;
    std::string group;
  } cases[] = {
      {"src\\battle\\enemy.plx", "battle"},
      {"src\\main.plx", Root()},
      {"main.plx", Root()},
      {"", Root()},
      {"src\\\\x.plx", ""},  // an empty second segment is a group of its own
      {"a\\b\\c\\d.plx", "b"},
      {"src\\" + dbcs_segment + "\\x.plx", dbcs_segment},
      // A double-byte character in the first segment hides its '\' second byte.
      {std::string("\x95\x5C") + "\\grp\\x.plx", "grp"},
      {std::string("\x95\x5C") + "\\x.plx", Root()},
      // A lead byte at the very end takes no byte past the text.
      {std::string("src\\abc\x95"), Root()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CGroupTable::GetPathGroup(c.path), c.group) << c.path;
  }
}

TEST(GroupTable, DoubleByteSegmentThroughTheFile) {
  const std::string segment = std::string("\x95\x5C") + "x";
  testsupport::GroupFileDesc desc;
  desc.entries.push_back({"g", "src\\" + segment + "\\f.plx", {}});
  CGroupTable table;
  ASSERT_TRUE(LoadBytes(table, testsupport::WriteGroupFile(desc)));
  EXPECT_EQ(table.GetName(table.FindGroup("g")), segment);
}

TEST(GroupTable, WriterAndHandLaidBytesAgree) {
  testsupport::GroupFileDesc desc;
  desc.entries.push_back({"gScore", "src\\battle\\enemy.plx", {}});
  desc.entries.push_back({"gName", "src\\main.plx", {}});
  LeBytes b = Header(2);
  Entry(b, "gScore", "src\\battle\\enemy.plx");
  Entry(b, "gName", "src\\main.plx");
  std::vector<uint8_t> written = testsupport::WriteGroupFile(desc);
  ASSERT_EQ(written.size(), b.bytes.size());
  CGroupTable from_writer, by_hand;
  ASSERT_TRUE(LoadBytes(from_writer, written));
  ASSERT_TRUE(LoadBytes(by_hand, b.bytes));
  EXPECT_EQ(from_writer.GetGroupOfName(), by_hand.GetGroupOfName());
  EXPECT_EQ(from_writer.GetNumofGroup(), by_hand.GetNumofGroup());
}

TEST(GroupTable, BadFilesFailAndLeaveTheTableAsItWas) {
  LeBytes good = Header(1);
  Entry(good, "gScore", "src\\battle\\enemy.plx");
  LeBytes no_path_nul = Header(1);
  no_path_nul.Text("g").Chars("src\\a\\b");
  LeBytes no_name_nul = Header(1);
  no_name_nul.Chars("gScore");
  LeBytes lying_count = Header(1000);
  Entry(lying_count, "g", "a\\b\\c");
  LeBytes second_entry_cut = Header(2);
  Entry(second_entry_cut, "g", "a\\b\\c").Text("h").Text("a\\c\\d").U32(0);
  std::vector<uint8_t> eleven = Header(0).bytes;
  eleven.pop_back();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"11 bytes", eleven},
      {"other magic", LeBytes().Chars("PDG2").U32(1).I32(0).bytes},
      {"version 0", Header(0, 0).bytes},
      {"version 2", Header(0, 2).bytes},
      {"path without NUL", no_path_nul.bytes},
      {"name without NUL", no_name_nul.bytes},
      {"count larger than the entries", lying_count.bytes},
      {"second entry cut in its reserved bytes", second_entry_cut.bytes},
      {"reserved bytes cut", std::vector<uint8_t>(good.bytes.begin(), good.bytes.end() - 1)},
  };
  for (const Case& c : cases) {
    CGroupTable table;
    ASSERT_TRUE(LoadBytes(table, good.bytes));
    EXPECT_FALSE(LoadBytes(table, c.bytes)) << c.what;
    EXPECT_EQ(table.FindGroup("gScore"), 2) << c.what;
    EXPECT_EQ(table.GetNumofGroup(), 3) << c.what;
  }
  // Every cut of a good file short of its end fails: nothing is read past the end.
  for (size_t n = 0; n < good.bytes.size(); ++n) {
    std::vector<uint8_t> cut(good.bytes.begin(), good.bytes.begin() + long(n));
    CGroupTable table;
    EXPECT_FALSE(table.LoadImage(cut.data(), cut.size())) << n;
  }
}

TEST(GroupTable, LoadReadsTheFileThroughTheFileLayer) {
  testsupport::TempDir dir;
  CGroupTable table;
  EXPECT_FALSE(table.Load(dir.engine() + "\\code.DebugV"));
  testsupport::GroupFileDesc desc;
  desc.entries.push_back({"gScore", "src\\battle\\enemy.plx", {}});
  const std::vector<uint8_t> bytes = testsupport::WriteGroupFile(desc);
  dir.WriteFile("code.DebugV", std::string(bytes.begin(), bytes.end()));
  ASSERT_TRUE(table.Load(dir.engine() + "\\code.DebugV"));
  EXPECT_EQ(table.GetName(table.FindGroup("gScore")), "battle");
}

}  // namespace
}  // namespace xvvariable
