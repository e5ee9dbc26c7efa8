// The flat engine: the search order over the debug folders and the flat archive, keys, the
// cache and its purge, the flat's own sound, and names that would leave the "Flat" folder.
#include <gtest/gtest.h>

#include "data/kpa_factory.h"
#include "image/canvas_maker.h"
#include "image/image_reader.h"
#include "parts/flat/flat_data.h"
#include "parts/flat/flat_engine.h"
#include "tests/support/flat_writer.h"
#include "tests/support/kpa_writer.h"
#include "tests/support/vm_harness.h"

namespace partsengine {
namespace {

// A flat whose FPS tells where it came from.
std::string FlatFrom(uint32_t fps) {
  testsupport::FlatHeader h;
  h.fps = fps;
  // The header chunk alone makes a flat that loads, so neither a time line nor a library is needed
  // here; the tests read the fps back through FpsOf to learn which file or archive entry was used.
  const testsupport::FlatBytes bytes = testsupport::FlatHeaderChunk32(h);
  return std::string(bytes.begin(), bytes.end());
}

// "／効果音" in code page 936.
const std::string kSoundSuffix = "\xa3\xaf\x84\xbf\xb9\xfb\xd2\xf4";

// Each test lays out its files first and then calls Start, because the mode and the archive belong
// to one run of the engine. A test that needs another mode or another archive calls Finalize and
// starts the same engine again.
class FlatEngineTest : public ::testing::Test {
 protected:
  // A failed ASSERT here skips the test body, while TearDown still runs.
  void SetUp() override {
    ASSERT_TRUE(canvasmaker::CreateCanvasMaker());
    ASSERT_TRUE(imagereader::CreateImageReader());
    ASSERT_TRUE(kpafactory::CreateKPAFactory());
  }
  void TearDown() override {
    // The engine goes first, while the factories it was started on still exist; they then go in
    // the reverse order of their creation.
    engine_.Finalize();
    kpafactory::DestroyKPAFactory();
    imagereader::DestroyImageReader();
    canvasmaker::DestroyCanvasMaker();
  }
  void WriteArchive(const std::vector<std::pair<std::string, std::string>>& entries) {
    testsupport::KPAArchiveDesc desc;
    for (const auto& [name, bytes] : entries) desc.entries.push_back({name, bytes});
    vm_.dir().WriteFile("codeFlat.kpa", testsupport::BuildKPA(desc));
  }
  // The first folder is searched before the archive and the last folder after it, so the flag
  // decides whether a loose file hides an archive entry of the same name or only stands in when
  // the archive has none.
  void WriteLoose(bool first, const std::string& relative, const std::string& bytes) {
    vm_.dir().WriteFile(
        std::string(first ? "DebugData/01_First/Flat/" : "DebugData/02_Last/Flat/") + relative,
        bytes);
  }
  void Start(bool debugMode) {
    // The mode is set on the host before Initialize, and the check below confirms that the engine
    // took it over for this run.
    vm_.host().debugMode = debugMode;
    ASSERT_TRUE(engine_.Initialize());
    EXPECT_EQ(engine_.IsDebugMode(), debugMode);
  }
  // The FPS of the flat found under the name, 0 when none is found.
  uint32_t FpsOf(const std::string& name) {
    // GetFlatData hands the caller a reference of its own, which AdoptRef takes over without
    // adding another.
    auto flat = common::AdoptRef(engine_.GetFlatData(name));
    if (flat == nullptr) return 0;
    const uint32_t fps = flat->FPS;
    // The number is copied out before the reference goes. Afterwards at most the cache holds the
    // flat, so a series of FpsOf calls never keeps an earlier flat alive.
    flat.reset();
    return fps;
  }

  // Declared before the engine, so it is destroyed after it: the host and the directory outlive
  // their user.
  brelvm::testing::VMHarness vm_;
  CFlatEngine engine_;
};

TEST_F(FlatEngineTest, PlacesAreSearchedInOrderAndLooseFilesOnlyInDebugMode) {
  // Each name covers one step of the search. "both" lies in the first folder and the archive,
  // "late" in the archive and the last folder, and "broken" in all three places, where only the
  // last copy can be loaded.
  WriteArchive({{"both", FlatFrom(20)}, {"late", FlatFrom(21)}, {"broken", "junk"}});
  WriteLoose(true, "both.flat", FlatFrom(10));
  WriteLoose(true, "firstonly.flat", FlatFrom(11));
  WriteLoose(true, "broken.flat", "FLAT");  // fails to load: the search goes on
  WriteLoose(false, "late.flat", FlatFrom(30));
  WriteLoose(false, "lastonly.flat", FlatFrom(31));
  WriteLoose(false, "broken.flat", FlatFrom(32));
  WriteLoose(true, "Mixed.flat", FlatFrom(12));
  Start(true);
  // "broken" gives 32 because the bytes in the first folder and then "junk" in the archive both
  // fail to load. "MIXED.Flat" gives 12 because letter case and the extension do not count in a
  // name.
  const struct {
    const char* name;
    uint32_t fps;
  } debugCases[] = {{"both", 10},   {"firstonly", 11},  {"late", 21}, {"lastonly", 31},
                    {"broken", 32}, {"MIXED.Flat", 12}, {"none", 0}};
  for (const auto& c : debugCases) EXPECT_EQ(FpsOf(c.name), c.fps) << c.name;
  // The same files are now read in the other mode. "both" must change from 10 to 20, which also
  // shows that no flat cached by the first run is served in the second.
  engine_.Finalize();

  Start(false);
  // Only the archive is left, so names that exist just as loose files give 0, and so does
  // "broken", whose archive entry is junk.
  const struct {
    const char* name;
    uint32_t fps;
  } plainCases[] = {{"both", 20}, {"firstonly", 0}, {"late", 21}, {"lastonly", 0}, {"broken", 0}};
  for (const auto& c : plainCases) EXPECT_EQ(FpsOf(c.name), c.fps) << c.name;
}

TEST_F(FlatEngineTest, KeysFoldAndUnheldFlatsArePurgedAtTheNextLookup) {
  WriteArchive({{"anim", FlatFrom(5)}, {"other", FlatFrom(6)}});
  Start(false);
  // A key is lower case and has no ".flat" ending, but its backslashes stay, so folders remain
  // part of it.
  EXPECT_EQ(CFlatEngine::MakeKey("Dir\\Anim.FLAT"), "dir\\anim");
  auto a = common::AdoptRef(engine_.GetFlatData("Anim.FLAT"));
  ASSERT_NE(a, nullptr);
  auto b = common::AdoptRef(engine_.GetFlatData("anim"));
  // Both spellings have the key "anim", so the second lookup returns the cached object and does
  // not load another.
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->RefCount(), 3);  // the cache and two users
  b.reset();
  a.reset();
  EXPECT_EQ(engine_.GetCachedCount(), 1u);  // not before the next lookup
  // This lookup first drops "anim", which only the cache still holds, and then adds "other";
  // without the purge the count below would be 2.
  const auto c = common::AdoptRef(engine_.GetFlatData("other"));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(engine_.GetCachedCount(), 1u);  // "anim" is gone, "other" is in
}

TEST_F(FlatEngineTest, TheFlatsOwnSoundIsStoredUnderTheEmptyName) {
  // In the archive a flat's sound is an entry named after the flat plus the suffix; among loose
  // files it is a .wav or .ogg beside the .flat.
  WriteArchive(
      {{"anim", FlatFrom(5)}, {"anim" + kSoundSuffix, "RIFFwave"}, {"quiet", FlatFrom(6)}});
  WriteLoose(true, "loose.flat", FlatFrom(7));
  WriteLoose(true, "loose.ogg", "OggS");
  WriteLoose(true, "both.flat", FlatFrom(8));
  // With both kinds present the .wav wins: the bytes differ, and the table expects "RIFF".
  WriteLoose(true, "both.wav", "RIFF");
  WriteLoose(true, "both.ogg", "OggS");
  WriteLoose(true, "empty.flat", FlatFrom(9));
  WriteLoose(true, "empty.wav", "");
  Start(true);
  const struct {
    const char* name;
    const char* sound;  // null: no sound
  } cases[] = {{"anim", "RIFFwave"}, {"quiet", nullptr}, {"loose", "OggS"}, {"both", "RIFF"}};
  for (const auto& c : cases) {
    const auto flat = common::AdoptRef(engine_.GetFlatData(c.name));
    ASSERT_NE(flat, nullptr) << c.name;
    // The sound is not adopted, so it is read only while `flat` is held.
    IMemory* sound = flat->GetSound("");
    if (c.sound == nullptr) {
      EXPECT_EQ(sound, nullptr) << c.name;
    } else {
      ASSERT_NE(sound, nullptr) << c.name;
      // The string is built from pointer and size, since the stored bytes need not end in a zero.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(sound->GetData()), sound->GetSize()),
                c.sound);
    }
  }
  // An empty sound file refuses the flat.
  EXPECT_EQ(engine_.GetFlatData("empty"), nullptr);
}

TEST_F(FlatEngineTest, ExistsFlatAndAMissingArchive) {
  // No archive file: the start succeeds and only the debug folders give flats.
  WriteLoose(false, "Late.flat", FlatFrom(3));
  // Outside debug mode the loose file does not count, so with no archive either, the name is
  // unknown although the file is on disk.
  Start(false);
  EXPECT_EQ(engine_.GetFlatData("late"), nullptr);
  EXPECT_FALSE(engine_.ExistsFlat("late"));
  engine_.Finalize();
  EXPECT_FALSE(engine_.ExistsFlat("late"));  // no archive factory

  // The archive is written between two runs, so the second start finds it.
  WriteArchive({{"anim", FlatFrom(5)}});
  Start(true);
  EXPECT_TRUE(engine_.ExistsFlat("anim"));
  // The file is "Late.flat"; a name matches it with or without the extension and in any letter
  // case.
  EXPECT_TRUE(engine_.ExistsFlat("Late.flat"));
  EXPECT_TRUE(engine_.ExistsFlat("late"));
  EXPECT_FALSE(engine_.ExistsFlat("nothing"));
  EXPECT_EQ(FpsOf("LATE"), 3u);
}

TEST_F(FlatEngineTest, NamesThatLeaveTheFlatFolderAreNotLookedUpOnDisk) {
  // These files lie one level above "Flat", exactly where "../escape" would lead, so a null result
  // means the name was refused and not merely that nothing was there.
  vm_.dir().WriteFile("DebugData/01_First/escape.flat", FlatFrom(4));
  vm_.dir().WriteFile("DebugData/01_First/escape.wav", "RIFF");
  WriteLoose(true, "inside/x.flat", FlatFrom(5));
  Start(true);
  // The names climb with either slash, climb after first entering a subfolder ("inside" down, then
  // two up), start at the root, or carry a drive letter.
  for (const char* name :
       {"..\\escape", "../escape", "inside\\..\\..\\escape", "\\escape", "c:escape"}) {
    EXPECT_EQ(engine_.GetFlatData(name), nullptr) << name;
    EXPECT_FALSE(engine_.ExistsFlat(name)) << name;
  }
  // A subfolder inside "Flat" is still reached, so the check does not simply refuse every name
  // with a separator.
  EXPECT_EQ(FpsOf("inside\\x"), 5u);
}

}  // namespace
}  // namespace partsengine
