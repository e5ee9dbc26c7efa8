// The debug file's lookups (address to line and back, names, indices) and its load life cycle,
// with files made by the test writer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "debugger/debug_file.h"
#include "debugger/tests/debug_file_fixture.h"
#include "tests/support/debug_file_writer.h"
#include "tests/support/notice_capture.h"
#include "tests/support/refused_file_calls.h"

namespace {

using debugfiletest::DebugFolder;
using debugfiletest::SourceText;
using testsupport::DebugFileDesc;
using testsupport::DebugFunctionDesc;

constexpr uint32_t kNo = 0xFFFFFFFFu;

DebugFunctionDesc Function(const std::string& name, int32_t line) {
  DebugFunctionDesc f;
  f.name = name;
  f.return_type.code = 10;
  f.file = "a.jaf";
  f.line = line;
  return f;
}

// Three source files: the first has a line without code, the second no lines at all, the third's
// addresses continue where the first's stop (and repeat one of them).
DebugFileDesc ThreeFiles() {
  DebugFileDesc d;
  d.address_maps = {
      {0x100, kNo, 0x120, 0x140},
      {},
      {kNo, 0x200, 0x200, 0x210, kNo, kNo, 0x300},
  };
  d.sources = {{"a.jaf", "line0\nline1\n"}, {"b.jaf", ""}, {"c.jaf", "x"}};
  return d;
}

class DebugFileLookup : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.Load(file_, testsupport::WriteDebugFile(desc_))); }

  DebugFileDesc desc_ = ThreeFiles();
  DebugFolder folder_;
  debugfile::CDebugFile file_;
};

TEST_F(DebugFileLookup, SourcePositionOfAddress) {
  struct Case {
    uint32_t address;
    int32_t file, line;
  };
  const Case cases[] = {
      {0x0FF, -1, -1},  // below every file
      {0x100, 0, 0},   {0x110, 0, 0},   {0x11F, 0, 0}, {0x120, 0, 2},
      {0x13F, 0, 2},   {0x140, -1, -1},  // the last line with code of a file never matches
      {0x1FF, -1, -1}, {0x200, 2, 2},  // line 1 brackets nothing (0x200 <= a < 0x200); line 2 does
      {0x20F, 2, 2},   {0x210, 2, 3},   {0x2FF, 2, 3}, {0x300, -1, -1},
      {kNo, -1, -1},   {0, -1, -1},
  };
  for (const Case& c : cases) {
    int32_t file = 7, line = 7;
    file_.GetSourcePosition(&file, &line, c.address);
    EXPECT_EQ(file, c.file) << std::hex << c.address;
    EXPECT_EQ(line, c.line) << std::hex << c.address;
  }
}

TEST_F(DebugFileLookup, CodeAddressOfLine) {
  struct Case {
    int32_t file, line;
    bool found;
    uint32_t address;
  };
  const Case cases[] = {
      {0, 0, true, 0x100}, {0, 1, true, 0x100},  // no code: the nearest line above
      {0, 2, true, 0x120}, {0, 3, true, 0x140}, {0, 4, false, 0}, {0, -1, false, 0},
      {1, 0, false, 0},  // a file without lines
      {2, 0, false, 0},  // nothing at or above the line
      {2, 5, true, 0x210}, {2, 6, true, 0x300}, {3, 0, false, 0}, {-1, 0, false, 0},
  };
  for (const Case& c : cases) {
    uint32_t address = 0xABCDu;
    EXPECT_EQ(file_.GetCodeAddress(c.file, c.line, &address), c.found) << c.file << ":" << c.line;
    EXPECT_EQ(address, c.found ? c.address : 0xABCDu) << c.file << ":" << c.line;
  }
}

TEST_F(DebugFileLookup, AddressMapBounds) {
  ASSERT_EQ(file_.GetNumofAddressMap(), 3);
  // Every value the file stored counts, the no-code marker included.
  EXPECT_EQ(file_.GetAddressMap(0)->GetLowest(), 0x100u);
  EXPECT_EQ(file_.GetAddressMap(0)->GetHighest(), kNo);
  EXPECT_EQ(file_.GetAddressMap(1)->GetLowest(), kNo);
  EXPECT_EQ(file_.GetAddressMap(1)->GetHighest(), 0u);
  EXPECT_EQ(file_.GetAddressMap(1)->GetLineCount(), 0);
  EXPECT_EQ(file_.GetAddressMap(3), nullptr);
}

TEST_F(DebugFileLookup, SourceFiles) {
  ASSERT_EQ(file_.GetNumofSourceFile(), 3);
  EXPECT_STREQ(file_.GetSourceFileName(0), "a.jaf");
  EXPECT_EQ(SourceText(file_, 0), "line0\nline1\n");
  EXPECT_STREQ(file_.GetSourceFileName(1), "b.jaf");
  EXPECT_EQ(file_.GetSourceFileText(1), nullptr);
  EXPECT_EQ(SourceText(file_, 2), "x");
  EXPECT_EQ(file_.GetSourceFileName(3), nullptr);
  EXPECT_EQ(file_.GetSourceFileName(-1), nullptr);
  EXPECT_EQ(file_.GetSourceFileText(3), nullptr);
}

// Files whose map count and source count differ: each index is answered by its own table.
// The two lists carry counts of their own; a position or an address is only given for a file
// index both hold.
TEST(DebugFileTables, MapAndSourceCountsNeedNotAgree) {
  DebugFileDesc d;
  d.address_maps = {{0x10, 0x20}, {0x30, 0x40}};
  d.sources = {{"only.jaf", "t"}};
  DebugFolder folder;
  debugfile::CDebugFile file;
  ASSERT_TRUE(folder.Load(file, testsupport::WriteDebugFile(d)));
  int32_t index = 0, line = 0;
  file.GetSourcePosition(&index, &line, 0x30);  // only in the map without a source
  EXPECT_EQ(index, -1);
  EXPECT_EQ(line, -1);
  file.GetSourcePosition(&index, &line, 0x10);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(line, 0);
  uint32_t address = 0;
  EXPECT_FALSE(file.GetCodeAddress(1, 0, &address));
  EXPECT_TRUE(file.GetCodeAddress(0, 1, &address));
  EXPECT_EQ(address, 0x20u);
  EXPECT_EQ(file.GetSourceFileName(1), nullptr);

  // More sources than maps: the source without a map keeps its name, and has no addresses.
  DebugFileDesc more;
  more.address_maps = {{0x10}};
  more.sources = {{"code.jaf", "a"}, {"decl.jaf", "b"}};
  debugfile::CDebugFile second;
  ASSERT_TRUE(folder.Load(second, testsupport::WriteDebugFile(more)));
  EXPECT_STREQ(second.GetSourceFileName(1), "decl.jaf");
  EXPECT_FALSE(second.GetCodeAddress(1, 0, &address));
}

TEST(DebugFileTables, NamesIndicesAndDuplicates) {
  DebugFileDesc d;
  d.functions = {Function("main", 1), Function("Helper", 2), Function("main", 3)};
  testsupport::DebugStructDesc s1{"Pt", "pt.jaf", 1, {Function("Pt@Pt", 2)}};
  testsupport::DebugStructDesc s2{"Pt", "pt2.jaf", 5, {}};
  d.structs = {s1, s2};
  testsupport::DebugConstDesc c1;
  c1.name = "ZERO";
  c1.type.code = 10;
  testsupport::DebugConstDesc c2 = c1;
  c2.name = "ZERO";
  c2.int_value = 1;
  testsupport::DebugConstDesc c3 = c1;
  c3.name = "zero";
  c3.type.code = 12;
  c3.string_value = "text";
  d.constants = {c1, c2, c3};
  DebugFolder folder;
  debugfile::CDebugFile file;
  ASSERT_TRUE(folder.Load(file, testsupport::WriteDebugFile(d)));

  // Functions: index order is file order; the name lookup keeps the later of two.
  ASSERT_EQ(file.GetNumofFunction(), 3);
  EXPECT_EQ(file.GetFunction(0)->GetDefinitionLine(), 1);
  EXPECT_EQ(file.GetFunction(2)->GetDefinitionLine(), 3);
  EXPECT_EQ(file.FindFunction("main"), file.GetFunction(2));
  EXPECT_EQ(file.FindFunction("Helper"), file.GetFunction(1));

  for (const char* name : {"Main", "MAIN", "helper", "mai", "main ", "", "Pt@Pt"}) {
    EXPECT_EQ(file.FindFunction(name), nullptr) << name;
  }
  EXPECT_EQ(file.FindFunction(nullptr), nullptr);

  ASSERT_EQ(file.GetNumofStruct(), 2);
  EXPECT_EQ(file.FindStruct("Pt"), file.GetStruct(1));
  EXPECT_STREQ(file.GetStruct(0)->GetDefinitionFile(), "pt.jaf");
  EXPECT_EQ(file.GetStruct(0)->GetNumofFunction(), 1);
  EXPECT_EQ(file.GetStruct(0)->GetFunction(1), nullptr);
  EXPECT_EQ(file.GetStruct(0)->GetFunction(-1), nullptr);
  EXPECT_EQ(file.FindStruct("pt"), nullptr);

  ASSERT_EQ(file.GetNumofConstVariable(), 3);
  EXPECT_EQ(file.FindConstVariable("ZERO"), file.GetConstVariable(1));
  EXPECT_TRUE(file.FindConstVariable("ZERO")->GetBoolValue());
  EXPECT_FALSE(file.GetConstVariable(0)->GetBoolValue());
  EXPECT_STREQ(file.FindConstVariable("zero")->GetStringValue(), "text");
  EXPECT_EQ(file.FindConstVariable("Zero"), nullptr);
}

TEST(DebugFileTables, OutOfRangeIndicesGiveNeutralValues) {
  DebugFileDesc d;
  DebugFunctionDesc f = Function("f", 1);
  testsupport::DebugArgumentDesc a;
  a.name = "x";
  a.type = {11, 0, ""};
  a.has_default = 1;
  a.default_int = 5;
  a.default_float = 2.5f;
  a.default_text = "d";
  f.arguments = {a};
  d.functions = {f};
  d.var_source_lists = {{testsupport::DebugVarSourceDesc{}}};
  DebugFolder folder;
  debugfile::CDebugFile file;
  ASSERT_TRUE(folder.Load(file, testsupport::WriteDebugFile(d)));

  for (int32_t i : {-1, 1, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(file.GetFunction(i), nullptr) << i;
    EXPECT_EQ(file.GetStruct(i), nullptr) << i;
    EXPECT_EQ(file.GetConstVariable(i), nullptr) << i;
    EXPECT_EQ(file.GetNumofVarSource(i), 0) << i;
    EXPECT_EQ(file.GetVarSource(i, 0), nullptr) << i;
    EXPECT_EQ(file.GetVarSource(0, i), nullptr) << i;

    IDebugFileFunction* fn = file.GetFunction(0);
    EXPECT_EQ(fn->GetArgumentName(i), nullptr) << i;
    EXPECT_EQ(fn->GetArgumentTypeCode(i), 0) << i;
    EXPECT_FALSE(fn->HasDefaultValue(i)) << i;
    EXPECT_EQ(fn->GetDefaultInt(i), 0) << i;
    EXPECT_FALSE(fn->GetDefaultBool(i)) << i;
    EXPECT_EQ(fn->GetDefaultFloat(i), 0.0f) << i;
    EXPECT_EQ(fn->GetDefaultText(i), nullptr) << i;
    EXPECT_EQ(fn->GetArgumentRank(i), 0) << i;
    EXPECT_EQ(fn->GetArgumentTypeName(i), nullptr) << i;
  }
  // Index 0 is in range and answers the stored values.
  EXPECT_EQ(file.GetFunction(0)->GetDefaultInt(0), 5);
  EXPECT_EQ(file.GetFunction(0)->GetDefaultFloat(0), 2.5f);
  EXPECT_NE(file.GetVarSource(0, 0), nullptr);
  EXPECT_EQ(file.GetVarSource(0, 0)->GetNumber7(), -1);
}

// ---------------------------------------------------------------------------------------------
// Load life cycle

TEST(DebugFileLoad, NothingThereOrAFolderLeavesDebugModeOff) {
  DebugFolder folder;
  testsupport::NoticeCapture notices;
  debugfile::CDebugFile file;
  EXPECT_TRUE(file.Load(folder.Path()));
  EXPECT_FALSE(file.IsDebugMode());
  EXPECT_TRUE(file.Load(folder.dir().engine() + "\\missing\\code.DebugA"));
  EXPECT_FALSE(file.IsDebugMode());

  folder.dir().MakeFolder("code.DebugA");
  EXPECT_TRUE(file.Load(folder.Path()));
  EXPECT_FALSE(file.IsDebugMode());
  EXPECT_EQ(file.GetNumofFunction(), 0);
  EXPECT_TRUE(notices.Notices().empty());
}

TEST(DebugFileLoad, EmptyFileFails) {
  DebugFolder folder;
  debugfile::CDebugFile file;
  EXPECT_FALSE(folder.Load(file, {}));
  EXPECT_FALSE(file.IsDebugMode());
}

TEST(DebugFileLoad, UnreadableFileFails) {
  // The file is there but may not be read: the kernel refuses every open of a file, to the
  // superuser too, as permission bits would not.
  DebugFolder folder;
  folder.Write(testsupport::WriteDebugFile(ThreeFiles()));
  // Readable, the file loads and switches debug mode on; the load also readies what a load needs
  // once per process (the code-page converter's tables), which the child could not open.
  {
    debugfile::CDebugFile readable;
    ASSERT_TRUE(readable.Load(folder.Path()));
    EXPECT_TRUE(readable.IsDebugMode());
  }
  const std::optional<bool> loaded =
      testsupport::RunWithRefusedFileCalls(testsupport::FileRefusal::kUnreadableFiles, [&] {
        debugfile::CDebugFile file;
        return file.Load(folder.Path()) || file.IsDebugMode();
      });
  ASSERT_TRUE(loaded.has_value()) << "the child could not refuse the calls";
  EXPECT_FALSE(*loaded);
}

TEST(DebugFileLoad, NameIsFoundIgnoringCaseOnDisk) {
  DebugFolder folder;
  folder.dir().WriteFile("CODE.debuga", "");
  debugfile::CDebugFile file;
  // The engine finds the differently spelled file, and it is empty.
  EXPECT_FALSE(file.Load(folder.Path()));
}

TEST(DebugFileLoad, EachLoadClearsTheFlagFirst) {
  DebugFileDesc d = ThreeFiles();
  d.functions = {Function("main", 1)};
  const std::vector<uint8_t> good = testsupport::WriteDebugFile(d);
  DebugFolder folder;
  debugfile::CDebugFile file;

  ASSERT_TRUE(folder.Load(file, good));
  EXPECT_TRUE(file.IsDebugMode());
  // Nothing at the path: the flag goes, the contents stay.
  EXPECT_TRUE(file.Load(folder.dir().engine() + "\\other.DebugA"));
  EXPECT_FALSE(file.IsDebugMode());
  EXPECT_EQ(file.GetNumofFunction(), 1);

  ASSERT_TRUE(folder.Load(file, good));
  std::vector<uint8_t> broken = good;
  broken[0] = 'X';
  EXPECT_FALSE(folder.Load(file, broken));
  EXPECT_FALSE(file.IsDebugMode());
  // A file that was read but failed leaves nothing half-read behind.
  EXPECT_EQ(file.GetNumofFunction(), 0);
  EXPECT_EQ(file.GetNumofSourceFile(), 0);
  EXPECT_EQ(file.FindFunction("main"), nullptr);

  // A second good load replaces the first one's contents rather than adding to them.
  ASSERT_TRUE(folder.Load(file, good));
  ASSERT_TRUE(folder.Load(file, good));
  EXPECT_TRUE(file.IsDebugMode());
  EXPECT_EQ(file.GetNumofFunction(), 1);
  EXPECT_EQ(file.GetNumofSourceFile(), 3);
  EXPECT_EQ(file.GetNumofAddressMap(), 3);
}

// The host hands the two faces out by interface ID: both are the same object.
TEST(DebugFileLoad, BothFacesAnswerFromOneObject) {
  DebugFileDesc d;
  d.functions = {Function("a", 1), Function("b", 2)};
  DebugFolder folder;
  debugfile::CDebugFile file;
  ASSERT_TRUE(folder.Load(file, testsupport::WriteDebugFile(d)));
  IDebugFile* debug_file = &file;
  IDebugMode* debug_mode = &file;
  EXPECT_TRUE(debug_mode->IsDebugMode());
  EXPECT_EQ(debug_file->GetNumofFunction(), 2);
}

}  // namespace
