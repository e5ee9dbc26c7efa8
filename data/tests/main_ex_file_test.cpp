// The main EX file: which file the load reads and where the debug folders go, the forwarding of
// queries to the first reader that knows a name, reloading, and the host's string lookup.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "data/ex_id_table.h"
#include "data/ex_loader.h"
#include "data/main_ex_file.h"
#include "foundation/common.h"
#include "foundation/engine_text.h"
#include "foundation/filesystem.h"
#include "tests/support/ex_writer.h"
#include "tests/support/notice_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vm_harness.h"

namespace mainex {
namespace {

using testsupport::ExColumn;
using testsupport::ExValue;
using Definitions = std::vector<std::pair<std::string, ExValue>>;

// A plain text object as the VM hands one to a library.
using Text = common::CStringWrapper;

std::string Bytes(const Definitions& definitions) {
  const std::vector<uint8_t> image = testsupport::MakeExImage(definitions);
  return std::string(image.begin(), image.end());
}

IEXReader* FromMemory(const Definitions& definitions) {
  const std::vector<uint8_t> image = testsupport::MakeExImage(definitions);
  return exfile::CreateEXReaderFromBinary(image.data(), image.size());
}

std::string Utf8(const std::string& text) {
  return common::TextToUtf8(text);
}

const char* kLoadFailure = "外部定義の解析に失敗しました。\\n===== ログ =====\\n";

// A game folder that is the base folder, a fresh EX ID table and the fake main system.
class MainEXLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    previousBase_ = filesystem::GetBaseFolderPath();
    filesystem::SetBaseFolderPath(dir_.engine());
    ASSERT_TRUE(CreateMainEXFile());
  }
  void TearDown() override {
    DropAllEXReaders();
    filesystem::SetBaseFolderPath(previousBase_);
  }
  void WriteEX(const std::string& relative, const Definitions& definitions) {
    dir_.WriteFile(relative, Bytes(definitions));
  }

  testsupport::TempDir dir_;
  brelvm::testing::FakeMainSystem host_;
  std::string previousBase_;
};

TEST_F(MainEXLoad, ReadsTheBinaryFileNamedAfterTheCodeNameAndRegistersItAsIDZero) {
  struct Case {
    const char* codeName;
    const char* file;
  };
  for (const Case& c : {Case{"code.plb", "code.ex"}, Case{"game.plb", "game.ex"},
                        Case{"game", "game.ex"}, Case{"sub\\start.plb", "sub/start.ex"}}) {
    SCOPED_TRACE(c.codeName);
    testsupport::TempDir game;
    filesystem::SetBaseFolderPath(game.engine() + "\\");  // a trailing separator is dropped
    game.WriteFile("code.ex", Bytes({{"Value", ExValue::Int(1)}}));
    game.WriteFile("code.plb.ex", Bytes({{"Value", ExValue::Int(2)}}));
    const bool ownFile = std::string(c.file) != "code.ex";
    if (ownFile) game.WriteFile(c.file, Bytes({{"Value", ExValue::Int(3)}}));
    ASSERT_TRUE(CreateMainEXFile());
    host_.ini.codeName = c.codeName;
    testsupport::NoticeCapture notices;
    ASSERT_TRUE(LoadMainEXFile(&host_));
    EXPECT_TRUE(notices.Notices().empty());
    EXPECT_EQ(FindEXReader(0), GetMainEXFile());
    EXPECT_EQ(GetMainEXFile()->GetReaderCount(), 1);
    EXPECT_EQ(GetMainEXFile()->GetInt("Value"), ownFile ? 3 : 1);
  }
}

TEST_F(MainEXLoad, AMissingFileGivesAnEmptyMainEXFileWithoutANotice) {
  testsupport::NoticeCapture notices;
  ASSERT_TRUE(LoadMainEXFile(&host_));
  EXPECT_TRUE(notices.Notices().empty());
  EXPECT_EQ(FindEXReader(0), GetMainEXFile());
  EXPECT_FALSE(GetMainEXFile()->Exists("Value"));
  // The file appears later: a reload reads it.
  WriteEX("code.ex", {{"Value", ExValue::Int(9)}});
  EXPECT_TRUE(GetMainEXFile()->Reload());
  EXPECT_EQ(GetMainEXFile()->GetInt("Value"), 9);
}

TEST_F(MainEXLoad, FailuresLeaveIDZeroUnregistered) {
  // No main system, no start ini.
  EXPECT_FALSE(LoadMainEXFile(nullptr));
  host_.missing = {IID_ITarnIni2};
  EXPECT_FALSE(LoadMainEXFile(&host_));
  EXPECT_EQ(FindEXReader(0), nullptr);
  host_.missing.clear();

  // A damaged file: the creator shows the collected log, nothing is held or registered.
  testsupport::ExBytes damaged;
  damaged.Raw("HEAD").U32(12).Raw("EXTF").U32(1).I32(1).Raw("DATA");  // no packed size
  dir_.WriteFile("code.ex", std::string(damaged.bytes().begin(), damaged.bytes().end()));
  testsupport::NoticeCapture notices;
  EXPECT_FALSE(LoadMainEXFile(&host_));
  ASSERT_EQ(notices.Notices().size(), 1u);
  EXPECT_EQ(notices.Notices()[0].rfind(kLoadFailure, 0), 0u) << notices.Notices()[0];
  EXPECT_EQ(FindEXReader(0), nullptr);
  EXPECT_EQ(GetMainEXFile()->GetReaderCount(), 0);

  // No main EX object (the component was never created).
  DropAllEXReaders();
  WriteEX("code.ex", {{"Value", ExValue::Int(1)}});
  EXPECT_FALSE(LoadMainEXFile(&host_));
}

TEST_F(MainEXLoad, DebugModeAsksTheFirstDebugFolderBeforeAndTheLastAfterTheBinaryFile) {
  WriteEX("code.ex", {{"Value", ExValue::Int(5)}});
  host_.debugMode = true;
  ASSERT_TRUE(LoadMainEXFile(&host_));  // missing debug folders give empty readers
  CMainEXFile* mainEX = GetMainEXFile();
  ASSERT_EQ(mainEX->GetReaderCount(), 3);
  EXPECT_FALSE(mainEX->GetReader(0)->Exists("Value"));
  EXPECT_TRUE(mainEX->GetReader(1)->Exists("Value"));
  EXPECT_FALSE(mainEX->GetReader(2)->Exists("Value"));
  EXPECT_EQ(mainEX->GetInt("Value"), 5);
}

TEST_F(MainEXLoad, TheDebugFoldersAreReadOnlyInDebugMode) {
  WriteEX("code.ex", {{"Value", ExValue::Int(5)}});
  // An EX text file that can never be read: only a load that reads the folder fails on it.
  const std::string broken = "@@@ this is no definition @@@\n";
  struct Case {
    const char* folder;
    int32_t readersKept;  // readers made before the failing folder
  };
  for (const Case& c :
       {Case{"DebugData/01_First/EX/sub/bad.txtex", 1}, Case{"DebugData/02_Last/EX/bad.txt", 2}}) {
    SCOPED_TRACE(c.folder);
    testsupport::TempDir game;
    filesystem::SetBaseFolderPath(game.engine());
    game.WriteFile("code.ex", Bytes({{"Value", ExValue::Int(5)}}));
    game.WriteFile(c.folder, broken);
    ASSERT_TRUE(CreateMainEXFile());

    host_.debugMode = false;
    {
      testsupport::NoticeCapture notices;
      EXPECT_TRUE(LoadMainEXFile(&host_));
      EXPECT_TRUE(notices.Notices().empty());
      EXPECT_EQ(GetMainEXFile()->GetReaderCount(), 1);
    }

    ASSERT_TRUE(CreateMainEXFile());
    host_.debugMode = true;
    testsupport::NoticeCapture notices;
    EXPECT_FALSE(LoadMainEXFile(&host_));
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0].rfind(kLoadFailure, 0), 0u) << notices.Notices()[0];
    EXPECT_EQ(FindEXReader(0), nullptr);
    // The readers made so far stay and still answer.
    EXPECT_EQ(GetMainEXFile()->GetReaderCount(), c.readersKept);
    EXPECT_EQ(GetMainEXFile()->GetInt("Value"), 5);
  }
}

// ---- forwarding ---------------------------------------------------------------------------------

// Two data sets: "front" is asked first. Both define Shared and Tree; each has names of its own.
class MainEXForwarding : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::ExNode frontTree = testsupport::Group("Tree");
    frontTree.Add(testsupport::Entry("only", ExValue::Int(1)));
    testsupport::ExNode backTree = testsupport::Group("Tree");
    backTree.Add(testsupport::Group("left"));
    backTree.Add(testsupport::Group("right"));
    const std::vector<ExColumn> columns = {
        {1, "id", true, nullptr}, {3, "name", false, nullptr}, {2, "score", false, nullptr}};
    IEXReader* back = FromMemory({
        {"Shared", ExValue::Int(2)},
        {"Back", ExValue::String("back")},
        {"Tree", ExValue::Tree(backTree)},
        {"Table", ExValue::Table(columns, {{ExValue::Int(99), ExValue::String("other"),
                                            ExValue::Float(0.5f)}})},
    });
    IEXReader* front = FromMemory({
        {"Shared", ExValue::Int(1)},
        {"Rate", ExValue::Float(2.5f)},
        {"Title", ExValue::String("front")},
        {"Tree", ExValue::Tree(frontTree)},
        {"Array", ExValue::Array({ExValue::Int(5), ExValue::String("x"), ExValue::Float(2.25f)})},
        {"Table",
         ExValue::Table(columns, {{ExValue::Int(10), ExValue::String("a"), ExValue::Float(1.5f)},
                                  {ExValue::Int(20), ExValue::String("b"), ExValue::Float(3.5f)}})},
    });
    ASSERT_NE(back, nullptr);
    ASSERT_NE(front, nullptr);
    mainEX_->AddReaderFirst(back);
    mainEX_->AddReaderFirst(front);
    back->Release();
    front->Release();
  }
  void TearDown() override { mainEX_->Release(); }

  CMainEXFile* mainEX_ = new CMainEXFile();
};

TEST_F(MainEXForwarding, TheFirstReaderWithTheNameAnswers) {
  CMainEXFile& ex = *mainEX_;
  EXPECT_EQ(ex.GetReaderCount(), 2);
  EXPECT_EQ(ex.GetInt("Shared"), 1);
  EXPECT_EQ(ex.GetType("Back"), exfile::kEXString);
  EXPECT_EQ(ex.GetFloat("Rate"), 2.5f);
  Text text("old");
  ex.GetString("Back", &text);
  EXPECT_EQ(text.str(), "back");
  ex.GetString("Title", &text);
  EXPECT_EQ(text.str(), "front");
  // The front table hides the back one, also for keys only the back one has.
  EXPECT_EQ(ex.GetTableRowCount("Table"), 2);
  EXPECT_EQ(ex.GetElementCount("Table"), 3);
  EXPECT_EQ(ex.FindTableRowByIntKey("Table", 20), 1);
  EXPECT_EQ(ex.FindTableRowByIntKey("Table", 99), -1);
  EXPECT_EQ(ex.GetTableIntByIntKey("Table", 20, "id"), 20);
  EXPECT_EQ(ex.GetTableFloatByRow("Table", 0, "score"), 1.5f);
  EXPECT_EQ(ex.GetTableCellType("Table", 1, 1), exfile::kEXString);
  EXPECT_EQ(ex.GetTableCellTypeByIntKey("Table", 10, "score"), exfile::kEXFloat);
  ex.GetTableStringByIntKey("Table", 20, "name", &text);
  EXPECT_EQ(text.str(), "b");
  ex.GetTableString("Table", 0, 1, &text);
  EXPECT_EQ(text.str(), "a");
  EXPECT_EQ(ex.GetTableInt("Table", 1, 0), 20);
  EXPECT_EQ(ex.GetTableFloat("Table", 1, 2), 3.5f);
  EXPECT_EQ(ex.GetElementCount("Array"), 3);
  EXPECT_EQ(ex.GetArrayElementType("Array", 1), exfile::kEXString);
  EXPECT_EQ(ex.GetArrayInt("Array", 0), 5);
  EXPECT_EQ(ex.GetArrayFloat("Array", 2), 2.25f);
  ex.GetArrayString("Array", 1, &text);
  EXPECT_EQ(text.str(), "x");
  EXPECT_TRUE(ex.Exists("Back"));
  EXPECT_TRUE(ex.ArrayElementExists("Array", 2));
  EXPECT_FALSE(ex.ArrayElementExists("Array", 3));
  EXPECT_TRUE(ex.TableCellExistsByIntKey("Table", 10, "name"));
  EXPECT_FALSE(ex.TableCellExistsByIntKey("Table", 10, "none"));
  // Existence asks every reader: the key only the back table has is found there.
  EXPECT_TRUE(ex.TableCellExistsByIntKey("Table", 99, "name"));
  EXPECT_TRUE(ex.TableCellExists("Table", 1, 2));
  EXPECT_TRUE(ex.TableCellExistsByRow("Table", 1, "score"));
  EXPECT_FALSE(ex.TableCellExistsByRow("Table", 2, "score"));
}

TEST_F(MainEXForwarding, ANameNoReaderKnowsGivesTheNeutralResult) {
  CMainEXFile& ex = *mainEX_;
  EXPECT_FALSE(ex.Exists("Missing"));
  EXPECT_EQ(ex.GetInt("Missing"), 0);
  EXPECT_EQ(ex.GetFloat("Missing"), 0.0f);
  EXPECT_EQ(ex.GetType("Missing"), 0);
  EXPECT_EQ(ex.GetTableRowCount("Missing"), 0);
  EXPECT_EQ(ex.FindTableRowByIntKey("Missing", 10), -1);
  EXPECT_EQ(ex.FindTableRowByStringKey("Missing", "a"), -1);
  EXPECT_EQ(ex.GetTableIntByRow("Missing", 0, "id"), 0);
  Text text("kept");
  ex.GetString("Missing", &text);  // nothing is written, unlike a reader's own "" answer
  ex.GetArrayString("Missing", 0, &text);
  ex.GetTableStringByRow("Missing", 0, "name", &text);
  EXPECT_EQ(text.str(), "kept");
  ex.GetString("Title", nullptr);  // a null output does nothing
  EXPECT_EQ(ex.GetTreeReader("Missing"), nullptr);
  EXPECT_EQ(ex.GetTreeGroupCount(nullptr), 0);
  EXPECT_FALSE(ex.GetTreeGroupName(nullptr, 0, &text));

  auto* empty = new CMainEXFile();  // no reader at all
  EXPECT_EQ(empty->FindTableRowByIntKey("Table", 10), -1);
  EXPECT_FALSE(empty->Exists("Shared"));
  EXPECT_TRUE(empty->Reload());
  empty->Release();
}

TEST_F(MainEXForwarding, TreeQueriesTakeTheFirstAnswerThatIsNotNeutral) {
  CMainEXFile& ex = *mainEX_;
  // The front tree has one entry and no group; the back tree two groups.
  EXPECT_EQ(ex.GetTreeEntryCount("Tree"), 1);
  EXPECT_EQ(ex.GetTreeGroupCount("Tree"), 2);
  Text text("kept");
  EXPECT_TRUE(ex.GetTreeGroupName("Tree", 1, &text));
  EXPECT_EQ(text.str(), "right");
  EXPECT_TRUE(ex.GetTreeEntryName("Tree", 0, &text));
  EXPECT_EQ(text.str(), "only");
  EXPECT_FALSE(ex.GetTreeGroupName("Tree", 2, &text));
  EXPECT_EQ(text.str(), "only");
  IEXTreeReader* tree = ex.GetTreeReader("Tree");
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->GetEntryCount(), 1);  // the front reader's tree
  EXPECT_EQ(ex.GetInt("Tree.only"), 1);
}

TEST_F(MainEXForwarding, ADuplicateNameResolvesInTheFrontReaderForEveryKind) {
  // GetType is answered by the reader that has the name first, even when a later reader holds
  // another kind under it.
  CMainEXFile& ex = *mainEX_;
  EXPECT_EQ(ex.GetType("Shared"), exfile::kEXInt);
  IEXReader* newest = FromMemory({{"Shared", ExValue::String("text")}});
  ex.AddReaderFirst(newest);
  newest->Release();
  EXPECT_EQ(ex.GetReaderCount(), 3);
  EXPECT_EQ(ex.GetType("Shared"), exfile::kEXString);
  EXPECT_EQ(ex.GetInt("Shared"), 0);
}

// ---- reload -------------------------------------------------------------------------------------

TEST_F(MainEXLoad, ReloadReadsEveryReaderAgainAndReportsEachFailure) {
  WriteEX("code.ex", {{"Value", ExValue::Int(1)}});
  WriteEX("extra.ex", {{"Extra", ExValue::Int(2)}});
  ASSERT_TRUE(LoadMainEXFile(&host_));
  CMainEXFile* mainEX = GetMainEXFile();
  IEXReader* extra = exfile::CreateEXReaderFromBinaryFile((dir_.engine() + "\\extra.ex").c_str());
  ASSERT_NE(extra, nullptr);
  mainEX->AddReaderFirst(extra);
  extra->Release();

  WriteEX("code.ex", {{"Value", ExValue::Int(10)}});
  WriteEX("extra.ex", {{"Extra", ExValue::Int(20)}});
  testsupport::NoticeCapture quiet;
  EXPECT_TRUE(mainEX->Reload());
  EXPECT_TRUE(quiet.Notices().empty());
  EXPECT_EQ(mainEX->GetInt("Value"), 10);
  EXPECT_EQ(mainEX->GetInt("Extra"), 20);

  // The front reader's file is damaged: one notice, and the reader behind it is still reloaded.
  dir_.WriteFile("extra.ex", "HEAD");
  WriteEX("code.ex", {{"Value", ExValue::Int(100)}});
  testsupport::NoticeCapture notices;
  EXPECT_TRUE(mainEX->Reload());
  EXPECT_EQ(notices.Notices(), std::vector<std::string>{"外部定義ファイルの解析に失敗しました。"});
  EXPECT_EQ(mainEX->GetInt("Value"), 100);
  EXPECT_FALSE(mainEX->Exists("Extra"));
}

// ---- the host's string lookup -------------------------------------------------------------------

TEST_F(MainEXLoad, GetEXStringAnswersOnlyStringDefinitionsOfTheRegisteredMainEXFile) {
  const std::string prefixKey = ENGINE_TEXT("Ｅ＿セーブファイル名＿接頭語");
  const std::string prefix = ENGINE_TEXT("セーブ");
  WriteEX("code.ex", {{prefixKey, ExValue::String(prefix)},
                      {"Number", ExValue::Int(3)},
                      {"Empty", ExValue::String("")}});
  EXPECT_EQ(GetEXString(prefixKey, "default"), "default");  // not loaded yet
  ASSERT_TRUE(LoadMainEXFile(&host_));
  EXPECT_EQ(Utf8(GetEXString(prefixKey, "default")), "セーブ");
  EXPECT_EQ(GetEXString("Number", "default"), "default");
  EXPECT_EQ(GetEXString("Missing", "default"), "default");
  EXPECT_EQ(GetEXString("Empty", "default"), "");
  DropAllEXReaders();
  EXPECT_EQ(GetEXString(prefixKey, "default"), "default");
}

}  // namespace
}  // namespace mainex
