// PicPlugin loaded as a host loads it: a new loader per CreateInterface call with its reference
// count, XXI files stored through the byte map and XI2 files laid down by the tests' writer and by
// hand, the messages of unreadable and refused files (code page 932, with file name and line),
// hostile XI2 files cut at each field, and a table stored with a replaced map that loads once the
// map is handed to the component.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "components/picplugin/picplugin_interfaces.h"
#include "foundation/format_constants.h"
#include "platform/shared_library.h"
#include "tests/support/component_surfaces.h"
#include "tests/support/notice_capture.h"
#include "tests/support/pic_table_writer.h"
#include "tests/support/temp_dir.h"

namespace {

using picplugin::IPicTable;
using Bytes = std::vector<uint8_t>;

// Checks the XXI and XI2 loaders purely through the interface the component hands out. The fixture
// loads the component and owns a temporary directory. Each test writes bytes there, asks for a
// loader by id and passes it the engine form of the file name, then compares the getters' results
// or the captured notices. Loaders are held in a pointer whose deleter gives back the reference
// received at creation, so a test calls Release itself just to balance its own AddRef. The format
// constants exist on both the test's and the component's side, and a test that replaces them has
// to put both back.
struct TableReleaser {
  void operator()(IPicTable* t) const {
    if (t != nullptr) t->Release();
  }
};
using TablePtr = std::unique_ptr<IPicTable, TableReleaser>;

class PicPluginTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so the tests can use component_
  // without checking it again.
  void SetUp() override { ASSERT_TRUE(component_.loaded()); }
  TablePtr New(const componentcommon::ComponentId& id) const {
    return TablePtr(component_.Get<IPicTable>(id));
  }
  // Returns the engine form of the name, ready for a loader, though the file itself is written
  // under its bare name.
  std::string Write(const std::string& file, const Bytes& bytes) const {
    dir_.WriteFile(file, std::string(bytes.begin(), bytes.end()));
    return Name(file);
  }
  std::string Name(const std::string& file) const { return dir_.engine() + "\\" + file; }
  // Loads through a new loader of `id`; the notices shown, decoded.
  TablePtr Load(const componentcommon::ComponentId& id, const std::string& name, bool expect,
                std::vector<std::string>* notices = nullptr) const {
    // The capture begins after creation and ends with this call, so the notices belong to this one
    // load. They are appended to the caller's vector, not put in place of what it holds.
    TablePtr t = New(id);
    EXPECT_NE(t, nullptr);
    testsupport::NoticeCapture capture;
    EXPECT_EQ(t->Load(name.c_str()), expect) << name;
    if (notices != nullptr) {
      for (const std::string& n : capture.Notices()) {
        notices->push_back(testsupport::DecodeNoticeText(n));
      }
    }
    return t;
  }
  // Finds the setter in the loaded module by its export name, so the call reaches the component's
  // own constants and not the test's. A missing export also gives false, which means a refusal
  // proves something only next to a call that succeeds.
  bool HandOver(const formatconst::FormatConstants& constants, size_t size) const {
    auto set = reinterpret_cast<picplugin::SetFormatConstantsFunction>(
        platform::FindExport(component_.module(), picplugin::kSetFormatConstantsExport));
    return set != nullptr && set(&constants, size);
  }

  // Members are destroyed in reverse order, so component_ goes before the directory. Loaders held
  // by a test body are released earlier still, while the fixture is alive.
  testsupport::TempDir dir_;
  testsupport::LoadedComponent component_{"PicPlugin"};
};

TEST_F(PicPluginTest, EachCallMakesANewCountedLoaderAndOtherIdsGiveNothing) {
  TablePtr a = New(picplugin::kXxiTableId), b = New(picplugin::kXxiTableId);
  TablePtr c = New(picplugin::kXi2TableId);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(a.get(), b.get());
  // A new loader starts with a count of 1, so AddRef gives 2 and Release gives 1; the last
  // reference is left to the TablePtr.
  EXPECT_EQ(a->AddRef(), 2);
  EXPECT_EQ(a->Release(), 1);
  EXPECT_EQ(component_.Create(componentcommon::MakeId("49DFC85D-8828-4A86-958C-4A6B37DF1FE9")),
            nullptr);
  EXPECT_EQ(component_.CreateFrom(nullptr), nullptr);
  // Before any load the version is -1 and not 0, while the other getters already answer with 0 or
  // null.
  for (IPicTable* t : {a.get(), c.get()}) {
    EXPECT_EQ(t->GetVersion(), -1);
    EXPECT_EQ(t->GetRowCount(), 0);
    EXPECT_EQ(t->GetInt(0, 0), 0);
    EXPECT_EQ(t->GetString(0, 0), nullptr);
    EXPECT_EQ(t->GetNamedValue("x"), 0);
    EXPECT_EQ(t->Unused10(12345), 0);
  }
}

TEST_F(PicPluginTest, XxiFileThroughTheByteMap) {
  const std::string text =
      "// wave table\nVersion = -5\nNumofLink = 3\nNumofDWORD = 2\nNumofString = 1\n"
      "DefaultDWORD[1] = 9\nDWORD { 1, 5, 6 [2-2], 7 }\ndata DWORD { \"a\" = 1 \"a\" = 2 \"b\"=3 }\n";
  const std::string name = Write("t.xxi", testsupport::XxiFile(text));
  std::vector<std::string> notices;
  TablePtr t = Load(picplugin::kXxiTableId, name, true, &notices);
  EXPECT_TRUE(notices.empty());
  EXPECT_EQ(t->GetVersion(), -5);
  EXPECT_EQ(t->GetRowCount(), 3);
  EXPECT_EQ(t->GetIntsPerRow(), 2);
  EXPECT_EQ(t->GetStringsPerRow(), 1);
  struct Cell {
    int32_t row, column, value;
  };
  // Row 1 takes 5 and 6 from the list. The range [2-2] covers row 2 alone and gives just 7, so its
  // column 1 falls back to the default 9. Row 0 is never listed and reads 0 and 9. The last three
  // cells lie outside the 3 by 2 table and read 0.
  for (const Cell& c : {Cell{0, 0, 0}, Cell{0, 1, 9}, Cell{1, 0, 5}, Cell{1, 1, 6}, Cell{2, 0, 7},
                        Cell{2, 1, 9}, Cell{1, 2, 0}, Cell{3, 0, 0}, Cell{-1, 0, 0}}) {
    EXPECT_EQ(t->GetInt(c.row, c.column), c.value) << c.row << "," << c.column;
  }
  ASSERT_NE(t->GetString(2, 0), nullptr);
  // A text column that exists but was never filled reads as an empty string; a column past
  // NumofString reads as null.
  EXPECT_STREQ(t->GetString(2, 0), "");
  EXPECT_EQ(t->GetString(2, 1), nullptr);
  // The name "a" is given twice and the later value wins.
  EXPECT_EQ(t->GetNamedValue("a"), 2);
  EXPECT_EQ(t->GetNamedValue("b"), 3);
  EXPECT_EQ(t->GetNamedValue("c"), 0);
  // The same text unmapped is not a table.
  EXPECT_FALSE(New(picplugin::kXxiTableId)->Load(Write("plain.xxi", Bytes(text.begin(), text.end())).c_str()));
}

TEST_F(PicPluginTest, MessagesOfUnreadableAndRefusedFiles) {
  Write("empty.xxi", {});
  Write("keyword.xxi", testsupport::XxiFile("Version = 1\n\nBogus = 2\n"));
  // With NumofLink = 3 the rows are 0 to 2, so the end of 0-3 is one too far.
  Write("range.xxi", testsupport::XxiFile("NumofLink = 3\nDWORD { [0-3], 7 }"));
  Write("bad.xi2", {'X', 'I', '3', 0, 1, 0, 0, 0});
  struct Case {
    const char* name;
    bool binary;
    std::string file;
    std::string message;  // with {} for the engine form of the file name
  };
  const Case cases[] = {
      {"missing XXI", false, "none.xxi", "XXIファイル【 {} 】\n読み込みに失敗しました"},
      {"empty XXI", false, "empty.xxi", "XXIファイル【 {} 】\n読み込みに失敗しました"},
      {"unknown keyword", false, "keyword.xxi", "{} (3)\n【 Bogus 】解析不能なキーワードです"},
      {"range", false, "range.xxi", "XXI解析エラー(2)\n[0 - 3]の範囲がNumofLinkを超えました"},
      {"missing XI2", true, "none.xi2", "{}\nファイルの読み込みに失敗しました"},
      {"not XI2", true, "bad.xi2", "{}\nヘッダエラー"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> notices;
    Load(c.binary ? picplugin::kXi2TableId : picplugin::kXxiTableId, Name(c.file), false,
         &notices);
    std::string want = c.message;
    // The range message carries no file name, so a text without the placeholder is compared as it
    // stands.
    if (const size_t at = want.find("{}"); at != std::string::npos) {
      want.replace(at, 2, Name(c.file));
    }
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], want);
  }
}

testsupport::Xi2Table TwoRows() {
  testsupport::Xi2Table t;
  t.version = 7;
  t.rowCount = 2;
  t.intsPerRow = 3;
  t.stringsPerRow = 2;
  t.ints = {1, 2, 3, -4, 5, 2147483647};
  t.texts = {"a", "", "bc", "def"};
  t.named = {{"x", 10}, {"y", -1}, {"x", 11}};
  return t;
}

TEST_F(PicPluginTest, Xi2FileAndLaterLoadsThatKeepTheOldTable) {
  TablePtr t = New(picplugin::kXi2TableId);
  ASSERT_TRUE(t->Load(Write("a.xi2", testsupport::Xi2File(TwoRows())).c_str()));
  EXPECT_EQ(t->GetVersion(), 7);
  EXPECT_EQ(t->GetRowCount(), 2);
  // Row 1, column 2 is entry 1 * 3 + 2 = 5 of the integers, the last one.
  EXPECT_EQ(t->GetInt(1, 2), 2147483647);
  EXPECT_EQ(t->GetInt(1, 0), -4);
  EXPECT_EQ(t->GetInt(1, 3), 0);
  EXPECT_STREQ(t->GetString(1, 1), "def");
  EXPECT_STREQ(t->GetString(0, 1), "");
  EXPECT_EQ(t->GetString(2, 0), nullptr);
  EXPECT_EQ(t->GetNamedValue("x"), 11);
  EXPECT_EQ(t->GetNamedValue("y"), -1);
  // Kept as the format has it: a file without rows leaves the old rows, and named values add up.
  testsupport::Xi2Table second;
  second.version = 8;
  second.intsPerRow = 3;
  second.stringsPerRow = 2;
  second.named = {{"z", 5}};
  ASSERT_TRUE(t->Load(Write("b.xi2", testsupport::Xi2File(second)).c_str()));
  EXPECT_EQ(t->GetVersion(), 8);
  EXPECT_EQ(t->GetInt(0, 1), 2);
  EXPECT_EQ(t->GetNamedValue("x"), 11);
  EXPECT_EQ(t->GetNamedValue("z"), 5);
}

TEST_F(PicPluginTest, HostileXi2FilesAreRefusedWithTheHeaderMessage) {
  const Bytes good = testsupport::Xi2File(TwoRows());
  // Cut at each field: header (24), the integers (24 + 24), the texts (+ 10 bytes), named values.
  std::vector<std::pair<std::string, Bytes>> cases;
  for (size_t cut : {size_t(3), size_t(10), size_t(23), size_t(24), size_t(30), size_t(47),
                     size_t(48), size_t(50), size_t(57), size_t(58), size_t(60), good.size() - 1}) {
    cases.push_back({"cut at " + std::to_string(cut), Bytes(good.begin(), good.begin() + long(cut))});
  }
  // Changes header counts of a good table but leaves its data alone, so the counts no longer match
  // the bytes that follow.
  auto with = [&](auto change) {
    testsupport::Xi2Table t = TwoRows();
    change(t);
    return testsupport::Xi2File(t);
  };
  cases.push_back({"rows lie", with([](auto& t) { t.rowCount = 1 << 30; })});
  cases.push_back({"negative ints", with([](auto& t) { t.intsPerRow = -3; })});
  // 65536 * 65536 is 2^32, which becomes 0 in 32 bits; a size check done in that width would see
  // no integers at all.
  cases.push_back({"product wraps", with([](auto& t) {
                     t.rowCount = 65536;
                     t.intsPerRow = 65536;
                   })});
  // Three named values are stored, so a count of 4 runs past the end of the file.
  cases.push_back({"named count lies", with([](auto& t) { t.namedCount = 4; })});
  // One loader serves all the cases, so rows kept from any refused file would show in the row
  // count.
  TablePtr t = New(picplugin::kXi2TableId);
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    const std::string name = Write("h.xi2", bytes);
    testsupport::NoticeCapture capture;
    EXPECT_FALSE(t->Load(name.c_str()));
    const auto& shown = capture.Notices();
    if (bytes.size() > 0) {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(testsupport::DecodeNoticeText(shown[0]), name + "\nヘッダエラー");
    }
    EXPECT_EQ(t->GetRowCount(), 0);  // nothing of a refused file is kept
  }
}

TEST_F(PicPluginTest, ATableStoredWithAReplacedMapLoadsOnceTheMapIsHandedOver) {
  const formatconst::FormatConstants saved = formatconst::Get();
  formatconst::FormatConstants other = saved;
  // Reversing the values keeps the map one-to-one, so it can still be undone.
  for (size_t b = 0; b < 256; ++b) other.xxiByteMap[b] = uint8_t(255 - b);
  formatconst::Set(other);
  const std::string name = Write("other.xxi", testsupport::XxiFile("Version = 42\n"));
  // Only the test's constants have changed so far; the component still reads with its earlier map
  // and refuses the file.
  EXPECT_FALSE(Load(picplugin::kXxiTableId, name, false)->GetVersion() == 42);
  formatconst::FormatConstants broken = other;
  // Entries 0 and 1 are now both 255 and no entry gives 254, so the map can't be inverted and must
  // be refused.
  broken.xxiByteMap[1] = broken.xxiByteMap[0];
  EXPECT_FALSE(HandOver(broken, sizeof broken));
  EXPECT_FALSE(HandOver(other, sizeof other - 1));
  ASSERT_TRUE(HandOver(formatconst::Get(), sizeof(formatconst::FormatConstants)));
  EXPECT_EQ(Load(picplugin::kXxiTableId, name, true)->GetVersion(), 42);
  // Both sides are restored, and the last load shows that the writer and the component agree
  // again.
  formatconst::Set(saved);
  ASSERT_TRUE(HandOver(saved, sizeof saved));
  EXPECT_EQ(Load(picplugin::kXxiTableId, Write("back.xxi", testsupport::XxiFile("Version = 3")), true)
                ->GetVersion(),
            3);
}

}  // namespace
