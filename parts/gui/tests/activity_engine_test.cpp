// The activity engine and the activity table over real files: the search order over the debug
// folders and the activity archive, writes (debug mode only, names kept inside the folder, links
// refused), and the table's load, save and restore.
#include "parts/gui/activity_engine.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "data/ex_id_table.h"
#include "data/kpa_factory.h"
#include "foundation/engine_text.h"
#include "foundation/fileimage.h"
#include "parts/gui/activity_data_map.h"
#include "parts/gui/component_list.h"
#include "tests/support/kpa_writer.h"
#include "tests/support/le_bytes.h"
#include "tests/support/pact_writer.h"
#include "tests/support/vm_harness.h"

namespace partsengine {
namespace {

// Parts files are matched against Japanese keywords in the engine's own text encoding, so the
// UTF-8 literals of these tests are converted before they reach a file.
std::string ActivityG(const char* utf8) {
  return common::TextFromUtf8(utf8);
}

class ActivityEngineTest : public ::testing::Test {
 protected:
  // The two factories are process-wide, so each test brings them up itself and TearDown takes them
  // down again for the next one.
  void SetUp() override {
    ASSERT_TRUE(kpafactory::CreateKPAFactory());
    ASSERT_TRUE(mainex::CreateMainEXFile());
  }
  // Runs against the order of SetUp: the table lets go of its activities while the engine it
  // points to still runs, and the EX readers go before the archive factory.
  void TearDown() override {
    table_.Clear();
    engine_.Finalize();
    mainex::DropAllEXReaders();
    kpafactory::DestroyKPAFactory();
  }
  // Entry names go into the archive exactly as given, with or without ".pact", so a test can
  // choose which spelling is stored.
  void WriteArchive(const std::vector<std::pair<std::string, std::string>>& entries) {
    testsupport::KPAArchiveDesc desc;
    for (const auto& [name, bytes] : entries) desc.entries.push_back({name, bytes});
    vm_.dir().WriteFile("codePact.kpa", testsupport::BuildKPA(desc));
  }
  // first picks the debug folder: 01_First is searched ahead of the archive, 02_Last after it.
  // relative carries its own extension and may name a subfolder.
  void WriteLoose(bool first, const std::string& relative, const std::string& bytes) {
    vm_.dir().WriteFile(
        std::string(first ? "DebugData/01_First/Activity/" : "DebugData/02_Last/Activity/") +
            relative,
        bytes);
  }
  // The flag is set on the host before Initialize, and the second check shows that the engine took
  // it over from there.
  void Start(bool debugMode) {
    vm_.host().debugMode = debugMode;
    ASSERT_TRUE(engine_.Initialize());
    EXPECT_EQ(engine_.IsDebugMode(), debugMode);
  }
  std::string Read(const std::string& name) {
    std::vector<uint8_t> bytes{'s', 't', 'a', 'l', 'e'};
    if (!engine_.ReadActivityFile(name, bytes)) return bytes.empty() ? "<none>" : "<not emptied>";
    return std::string(bytes.begin(), bytes.end());
  }

  // Declaration order matters: list_ takes the address of factory_, scene_ that of list_ and
  // table_ that of engine_. Destruction runs backwards, so each user goes before what it points
  // to.
  brelvm::testing::VMHarness vm_;
  CActivityEngine engine_;
  CLLPartsFactory factory_{nullptr, nullptr};
  CGUIComponentList list_{nullptr, &factory_};
  ActivityParts scene_{&list_, {}};
  CActivityDataMap table_{&engine_};
};

// "all" lies in all three places and "late" in the archive and 02_Last, so the text that comes
// back tells which place won.
TEST_F(ActivityEngineTest, TheSearchOrderWithDebugModeOnAndOff) {
  WriteArchive({{"all", "archive-all"}, {"late", "archive-late"}, {"packed.pact", "archive-p"}});
  WriteLoose(true, "all.pact", "first-all");
  WriteLoose(false, "all.pact", "last-all");
  WriteLoose(false, "late.pact", "last-late");
  WriteLoose(false, "lastonly.pact", "last-only");
  WriteLoose(true, "sub/deep.pact", "first-deep");
  Start(true);
  // Names work with or without ".pact" and with either slash. A name with a ".." step is not
  // found, neither by the read nor by the existence check.
  const struct {
    const char* name;
    const char* found;
    bool exists;
  } debugCases[] = {
      {"all", "first-all", true},
      {"all.pact", "first-all", true},
      {"late", "archive-late", true},
      {"lastonly", "last-only", true},
      {"sub\\deep", "first-deep", true},
      {"sub/deep.pact", "first-deep", true},
      {"missing", "<none>", false},
      {"..\\DebugData\\01_First\\Activity\\all", "<none>", false},
  };
  for (const auto& c : debugCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Read(c.name), c.found);
    EXPECT_EQ(engine_.ActivityFileExists(c.name), c.exists);
  }
  // The same engine is started again over unchanged files, so any difference in the results below
  // comes from debug mode alone.
  engine_.Finalize();

  Start(false);
  // Without debug mode only the archive answers: "all" now gives the archive's text, and the names
  // that exist only as loose files are missing. "packed.pact" is stored with its extension and is
  // found that way.
  const struct {
    const char* name;
    const char* found;
    bool exists;
  } plainCases[] = {{"all", "archive-all", true},
                    {"lastonly", "<none>", false},
                    {"sub\\deep", "<none>", false},
                    {"packed.pact", "archive-p", true}};
  for (const auto& c : plainCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Read(c.name), c.found);
    EXPECT_EQ(engine_.ActivityFileExists(c.name), c.exists);
  }
}

TEST_F(ActivityEngineTest, WritesHappenOnlyInDebugModeAndStayInTheFolder) {
  // With debug mode off the write must report failure and also leave nothing on disk, hence the
  // look at the file system.
  Start(false);
  EXPECT_FALSE(engine_.WriteActivityFile("plain", "text"));
  EXPECT_FALSE(
      std::filesystem::exists(vm_.dir().HostPath("DebugData/01_First/Activity/plain.pact")));
  engine_.Finalize();

  Start(true);
  // Nothing in this test has made "sub", so the write has to create the folder as well. The
  // backslash counts as a folder separator.
  ASSERT_TRUE(engine_.WriteActivityFile("sub\\made.pact", "one"));
  EXPECT_EQ(vm_.dir().ReadFile("DebugData/01_First/Activity/sub/made.pact"), "one");
  // The other slash and the missing extension lead to the same file, whose text is replaced and
  // not appended to.
  ASSERT_TRUE(engine_.WriteActivityFile("sub/made", "two"));
  EXPECT_EQ(vm_.dir().ReadFile("DebugData/01_First/Activity/sub/made.pact"), "two");

  // Both link targets lie outside the activity folder. The links can be made only now, because
  // create_symlink needs the Activity folder that the writes above left in place.
  vm_.dir().WriteFile("outside.pact", "keep");
  vm_.dir().MakeFolder("elsewhere");
  std::filesystem::create_symlink(vm_.dir().HostPath("outside.pact"),
                                  vm_.dir().HostPath("DebugData/01_First/Activity/link.pact"));
  std::filesystem::create_directory_symlink(
      vm_.dir().HostPath("elsewhere"), vm_.dir().HostPath("DebugData/01_First/Activity/dirlink"));
  // Covers an empty name, climbs with either slash, absolute and drive paths, a linked file, a
  // path through a linked folder, a wildcard and a name that ends in a separator.
  // "sub\..\..\outside" goes one level down and two up, which ends in 01_First.
  const char* hostile[] = {"",      "..\\outside", "../outside", "sub\\..\\..\\outside",
                           "\\abs", "/abs",        "C:\\abs",    "C:rel",
                           "link",  "dirlink\\x",  "a*b",        "sub\\"};
  for (const char* name : hostile) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(engine_.WriteActivityFile(name, "evil"));
  }
  // A false return alone would not show that nothing was written, so the places the names lead to
  // are checked: the file behind "link", the folder behind "dirlink", and 01_First, where
  // "..\outside" ends.
  EXPECT_EQ(vm_.dir().ReadFile("outside.pact"), "keep");
  EXPECT_FALSE(std::filesystem::exists(vm_.dir().HostPath("elsewhere/x.pact")));
  EXPECT_FALSE(std::filesystem::exists(vm_.dir().HostPath("DebugData/01_First/outside.pact")));
}

// "p" with one part "q" (of parts type 10), as EX text.
std::string OnePartActivity(const char* extra) {
  // The number of leading "*" and tab pairs gives the depth: one for a part, two for its section,
  // three for a value. extra is appended at the end, so text that starts with a single "*" adds a
  // sibling of "q".
  return ActivityG(
             "パーツバージョン = 11\r\nバージョン = 3\r\nアクティビティ\r\n*\t\"q\"\r\n"
             "*\t*\t種類別情報\r\n*\t*\t*\tパーツタイプ = 10\r\n") +
         ActivityG(extra);
}

TEST_F(ActivityEngineTest, TheTableLoadsSavesAndRestoresThroughFiles) {
  WriteLoose(true, "a.pact", OnePartActivity(""));
  WriteLoose(true, "b.pact", OnePartActivity(""));
  testsupport::PactImage image;
  const std::vector<uint8_t> packed = testsupport::PackPact(testsupport::BuildPactImage(image));
  WriteLoose(true, "c.pact", std::string(packed.begin(), packed.end()));
  WriteLoose(true, "short.pact", "12345");
  Start(true);

  // Neither five bytes of no known form nor a missing file may leave an entry "x" behind; the
  // count of three further down would show it.
  EXPECT_FALSE(table_.LoadFromFile("x", "short", &scene_));
  EXPECT_FALSE(table_.LoadFromFile("x", "nofile", &scene_));
  // The entry name and the file name are separate, and the file name is kept as it was passed:
  // "a.pact" stays with its extension, "saved" without.
  ASSERT_TRUE(table_.LoadFromFile("second", "b", &scene_));
  ASSERT_TRUE(table_.LoadFromFile("first", "a.pact", &scene_));
  ASSERT_TRUE(table_.LoadFromFile("packed", "c", &scene_));
  EXPECT_FALSE(table_.LoadFromFile("first", "b", &scene_)) << "the name is taken";
  EXPECT_EQ(table_.FindEntry("first")->fileName, "a.pact");

  // Saving writes exactly the dump and takes the new file name.
  std::string dump;
  // The dump is taken before the save so that the file can be compared with it byte for byte.
  ASSERT_TRUE(table_.DumpText("second", dump, &scene_));
  ASSERT_TRUE(table_.SaveToFile("second", "saved", &scene_));
  EXPECT_EQ(vm_.dir().ReadFile("DebugData/01_First/Activity/saved.pact"), dump);
  EXPECT_EQ(table_.FindEntry("second")->fileName, "saved");
  EXPECT_FALSE(table_.SaveToFile("none", "x", &scene_));

  fileimage::CFileImageMaker maker;
  // The image is made before "a.pact" changes, so a part "r" found after the load can only have
  // come from reading the file again.
  ASSERT_TRUE(table_.Save(maker));
  // Meanwhile "a" gained a part.
  WriteLoose(true, "a.pact",
             OnePartActivity("*\t\"r\"\r\n*\t*\t種類別情報\r\n*\t*\t*\tパーツタイプ = 10\r\n"));
  const std::vector<uint8_t> saved = maker.GetBytes();
  fileimage::CFileImageAnalyser reader(saved);
  ASSERT_TRUE(table_.Load(11, reader, &scene_));
  EXPECT_TRUE(reader.IsEnd());
  // The table still held its three entries when Load began. A size of 3 and not 6 shows that
  // loading replaces them.
  ASSERT_EQ(table_.Size(), 3u);
  EXPECT_EQ(table_.FindEntry("first")->fileName, "a.pact");
  EXPECT_EQ(table_.FindEntry("second")->fileName, "saved");
  EXPECT_TRUE(table_.Find("first")->ContainsChildName("r")) << "the file's new part is made";
  EXPECT_TRUE(table_.Find("second")->ContainsChildName("q"));
  EXPECT_NE(table_.Find("packed"), nullptr) << "a packed file's activity keeps its saved state";

  // A save without file names (below version 8) restores only an empty table.
  const std::vector<uint8_t> oldBytes = testsupport::LeBytes().U32(1).Text("first").bytes;
  fileimage::CFileImageAnalyser old(oldBytes);
  EXPECT_FALSE(table_.Load(7, old, &scene_));
  const std::vector<uint8_t> emptyBytes = testsupport::LeBytes().U32(0).bytes;
  fileimage::CFileImageAnalyser empty(emptyBytes);
  EXPECT_TRUE(table_.Load(2, empty, &scene_));
  EXPECT_EQ(table_.Size(), 0u);
  // A count that lies about the bytes left.
  const std::vector<uint8_t> lyingBytes = testsupport::LeBytes().U32(1000).bytes;
  fileimage::CFileImageAnalyser lying(lyingBytes);
  EXPECT_FALSE(table_.Load(11, lying, &scene_));
}

}  // namespace
}  // namespace partsengine
