// The listed DLLs: where each entry is looked for, the supplier handed to the DLLs that ask for
// it, the duplicate and missing-DLL notices, and the order of unloading. The test shared object
// is copied under the names each case needs.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/format_constants.h"
#include "host/component_supplier.h"
#include "host/load_dll.h"
#include "tests/support/notice_capture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace tarn {
namespace {

// Runs CLoadDLL::LoadAll over entry lists and checks what came of them. Each test places copies of
// a prebuilt shared object in a temporary folder, loads them by entry name, then reads the results
// from three sides: the slots of Modules(), the symbols exported by the loaded copies, and the
// captured notices. Global and FileOf look inside a loaded module, so they have to be called while
// the loader still holds it. The folder and the supplier belong to the fixture and therefore
// outlive the loader, which is local to each test body.
class LoadDLL : public ::testing::Test {
 protected:
  // Copies the test shared object (or another) to a file of the temporary folder.
  void Place(const std::string& relative, const char* source = PLAYHOST_TEST_LISTED_DLL) {
    // copy_file throws when the target exists, so a test can place each name once.
    const std::filesystem::path target = dir_.HostPath(relative);
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(source, target);
  }
  std::string Engine(const std::string& relative) const { return dir_.engine() + "\\" + relative; }

  // The file a loaded module came from.
  static std::string FileOf(void* module) {
    Dl_info info{};
    // dladdr needs an address inside the module, and the setter's export provides one. A module
    // without that export gives an empty name.
    void* symbol = FindModuleExport(module, "SetComponentSupplier");
    if (symbol == nullptr || dladdr(symbol, &info) == 0) return "";
    return std::filesystem::path(info.dli_fname).filename().string();
  }
  template <class T>
  static T Global(void* module, const char* name) {
    // The cast is unchecked: T must be the type of the exported variable, and the name must be
    // exported.
    return *static_cast<T*>(FindModuleExport(module, name));
  }

  testsupport::TempDir dir_;
  CComponentSupplier supplier_;
};

TEST_F(LoadDLL, EachLoadedDLLIsHandedTheSupplierWithoutAReference) {
  Place("DLL/libListed.so");
  CLoadDLL loader;
  testsupport::NoticeCapture notices;
  ASSERT_TRUE(loader.LoadAll({"Listed.dll"}, "", Engine("DLL"), &supplier_));
  EXPECT_TRUE(notices.Notices().empty());
  ASSERT_EQ(loader.Modules().size(), 1u);
  void* module = loader.Modules()[0];
  ASSERT_NE(module, nullptr);
  // The DLL stores the pointer it was handed, so this compares identity with the fixture's
  // supplier, not just that some supplier arrived.
  EXPECT_EQ(Global<IComponentSupplier*>(module, "playhost_test_supplier"), &supplier_);
  EXPECT_EQ(Global<int32_t>(module, "playhost_test_supplier_calls"), 1);
  // The supplier still holds only the reference it started with.
  EXPECT_EQ(supplier_.AddRef(), 2);
  // Takes back the reference the check itself added. AddRef answered 2, one at the start plus its
  // own; a reference kept by the loader or the DLL would have made it 3.
  supplier_.Release();
}

TEST_F(LoadDLL, ADLLNamedForItsSetterTakesTheEngineFormatConstants) {
  const formatconst::FormatConstants saved = formatconst::Get();
  formatconst::FormatConstants changed = saved;
  changed.zrcNameMask = 0x11;
  // Swapping two entries changes the map without bringing in a value it did not hold before.
  std::swap(changed.xxiByteMap[0], changed.xxiByteMap[1]);
  formatconst::Set(changed);
  // The same object under its setter's name and under another: only the first is handed them.
  Place("DLL/libListed.so");
  Place("DLL/libOther.so");
  CLoadDLL loader;
  ASSERT_TRUE(loader.LoadAll({"Listed.dll", "Other.dll"}, "", Engine("DLL"), &supplier_));
  // The old constants go back before the values are compared. The DLL must still show the changed
  // ones below, which proves it took a copy during LoadAll and does not look at the host's current
  // constants.
  formatconst::Set(saved);
  void* listed = loader.Modules()[0];
  EXPECT_EQ(Global<int32_t>(listed, "playhost_test_constants_calls"), 1);
  // The copy below reads as many bytes as the host's structure has, so the size the DLL was told
  // must agree with it.
  EXPECT_EQ(Global<size_t>(listed, "playhost_test_constants_size"),
            sizeof(formatconst::FormatConstants));
  formatconst::FormatConstants seen;
  std::memcpy(&seen, FindModuleExport(listed, "playhost_test_constants"), sizeof seen);
  EXPECT_EQ(seen.zrcNameMask, 0x11);
  EXPECT_EQ(seen.xxiByteMap, changed.xxiByteMap);
  EXPECT_EQ(Global<int32_t>(loader.Modules()[1], "playhost_test_constants_calls"), 0);
}

TEST_F(LoadDLL, EntryNamesMapToSharedObjectFiles) {
  struct Case {
    const char* entry;
    const char* file;  // relative to the temporary folder
  };
  // Each case places one file, so the table shows which forms are found, not which would win if
  // several were there. Alpha.dll loses its extension and gains "lib" and ".so", Gamma.dll is
  // found without the prefix, and a folder in the entry is kept below the DLL folder. The names
  // differ between cases, so files left from earlier ones do not interfere.
  const std::vector<Case> cases = {
      {"Alpha.dll", "DLL/libAlpha.so"},
      {"Beta", "DLL/libBeta.so"},
      {"Gamma.dll", "DLL/Gamma.so"},
      {"DELTA.DLL", "DLL/libdelta.so"},  // file names are matched ignoring case
      {"sub\\Epsilon.dll", "DLL/sub/libEpsilon.so"},
      {"Zeta.so", "DLL/Zeta.so"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    Place(c.file);
    CLoadDLL loader;
    ASSERT_TRUE(loader.LoadAll({c.entry}, "", Engine("DLL"), &supplier_));
    ASSERT_NE(loader.Modules()[0], nullptr);
    EXPECT_EQ(FileOf(loader.Modules()[0]), std::filesystem::path(c.file).filename().string());
  }
}

TEST_F(LoadDLL, AFullPathEntryLoadsFromItsOwnFolder) {
  // The DLL folder is not even created here, so the module can come from nowhere but the folder
  // named in the entry.
  Place("elsewhere/libFar.so");
  CLoadDLL loader;
  ASSERT_TRUE(loader.LoadAll({Engine("elsewhere\\Far.dll")}, "", Engine("DLL"), &supplier_));
  EXPECT_EQ(FileOf(loader.Modules()[0]), "libFar.so");
}

TEST_F(LoadDLL, TheOverrideFolderIsTriedBeforeTheDLLFolder) {
  Place("DLL/libSame.so");
  Place("Override/libSame.so");
  // Without a copy in the override folder, this entry shows the search going on to the DLL folder.
  Place("DLL/libOnlyHere.so");
  CLoadDLL loader;
  ASSERT_TRUE(
      loader.LoadAll({"Same.dll", "OnlyHere.dll"}, Engine("Override"), Engine("DLL"), &supplier_));
  // FileOf returns the bare file name, which is the same in both folders, so the full path is
  // looked at instead.
  Dl_info info{};
  ASSERT_NE(dladdr(FindModuleExport(loader.Modules()[0], "SetComponentSupplier"), &info), 0);
  EXPECT_NE(std::string(info.dli_fname).find("/Override/"), std::string::npos) << info.dli_fname;
  ASSERT_NE(dladdr(FindModuleExport(loader.Modules()[1], "SetComponentSupplier"), &info), 0);
  EXPECT_NE(std::string(info.dli_fname).find("/DLL/"), std::string::npos) << info.dli_fname;
}

TEST_F(LoadDLL, DuplicateNamesGetANoticePerPairAndAreLoadedAnyway) {
  struct Case {
    std::vector<std::string> entries;
    std::vector<std::string> notices;
  };
  const std::string text = "DLL【 %s 】は重複してロードされています";
  // Builds the expected text by putting the entry in place of the two characters "%s". The entry
  // is quoted as written in the list, extension included: for Dup.dll and Dup the notice names
  // Dup.dll, the earlier of the pair.
  auto notice = [&](const std::string& entry) {
    std::string out = text;
    out.replace(out.find("%s"), 2, entry);
    return out;
  };
  Place("DLL/libDup.so");
  Place("DLL/sub/libDup.so");
  // Differs from libDup.so in letter case alone, so the temporary folder must be on a
  // case-sensitive file system; elsewhere the copy would fail on an existing target.
  Place("DLL/libdup.so");
  // Names are compared without folder and extension. Three equal entries form three pairs, first
  // with second, first with third and second with third, hence three notices.
  const std::vector<Case> cases = {
      {{"Dup.dll", "sub\\Dup.dll"}, {notice("Dup.dll")}},  // folders differ
      {{"Dup.dll", "Dup"}, {notice("Dup.dll")}},           // extensions differ
      {{"Dup", "dup"}, {}},                                // letter case counts
      {{"Dup", "Dup", "Dup"}, {notice("Dup"), notice("Dup"), notice("Dup")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries.size());
    CLoadDLL loader;
    testsupport::NoticeCapture capture;
    // A duplicate is reported but is no failure: LoadAll still answers true and every entry gets
    // its own filled slot.
    EXPECT_TRUE(loader.LoadAll(c.entries, "", Engine("DLL"), &supplier_));
    EXPECT_EQ(capture.Notices(), c.notices);
    ASSERT_EQ(loader.Modules().size(), c.entries.size());
    for (void* module : loader.Modules()) EXPECT_NE(module, nullptr);
  }
}

TEST_F(LoadDLL, AMissingDLLStopsTheLoadAtThatEntry) {
  Place("DLL/libFirst.so");
  // Placed so that its empty slot below can only mean the loader stopped early, not that the file
  // could not be found.
  Place("DLL/libThird.so");
  CLoadDLL loader;
  testsupport::NoticeCapture capture;
  EXPECT_FALSE(
      loader.LoadAll({"First.dll", "Missing.dll", "Third.dll"}, "", Engine("DLL"), &supplier_));
  EXPECT_EQ(capture.Notices(),
            std::vector<std::string>{"DLL【 Missing.dll 】の読み込みに失敗しました"});
  // The list of modules has a slot for each entry even after a failure, so a null slot has to be
  // expected by whoever walks it.
  ASSERT_EQ(loader.Modules().size(), 3u);
  EXPECT_NE(loader.Modules()[0], nullptr);  // stays loaded until the next unloading
  EXPECT_EQ(loader.Modules()[1], nullptr);
  EXPECT_EQ(loader.Modules()[2], nullptr);  // never tried
}

TEST_F(LoadDLL, ADLLWithoutTheSupplierEntryIsLoadedAndKept) {
  Place("DLL/libNoEntry.so", PLAYHOST_TEST_HLL_DLL);
  CLoadDLL loader;
  ASSERT_TRUE(loader.LoadAll({"NoEntry.dll"}, "", Engine("DLL"), &supplier_));
  ASSERT_NE(loader.Modules()[0], nullptr);
  EXPECT_EQ(FindModuleExport(loader.Modules()[0], "SetComponentSupplier"), nullptr);
  // Finding another export shows that the lookup works on this module and that the null above
  // really means the setter is absent.
  EXPECT_NE(FindModuleExport(loader.Modules()[0], "HllZero"), nullptr);
}

TEST_F(LoadDLL, AnEmptyListLoadsNothing) {
  CLoadDLL loader;
  // The DLL folder does not exist in this test, and an empty list still counts as success.
  EXPECT_TRUE(loader.LoadAll({}, "", Engine("DLL"), &supplier_));
  EXPECT_TRUE(loader.Modules().empty());
}

TEST_F(LoadDLL, FreeAllUnloadsInReverseOrder) {
  // Names the file in which each copy of the shared object leaves its path when unloaded. It is
  // set before loading and, being declared ahead of the loader, outlives it.
  testsupport::ScopedEnv log("PLAYHOST_TEST_UNLOAD_LOG", dir_.HostPath("unload.log"));
  for (const char* name : {"One", "Two", "Three"}) Place(std::string("DLL/lib") + name + ".so");
  CLoadDLL loader;
  ASSERT_TRUE(loader.LoadAll({"One.dll", "Two.dll", "Three.dll"}, "", Engine("DLL"), &supplier_));
  // Nothing is logged by loading, so the lines compared below all come from FreeAll.
  EXPECT_EQ(dir_.ReadFile("unload.log"), "");
  loader.FreeAll();
  EXPECT_TRUE(loader.Modules().empty());
  const std::string folder = dir_.HostPath("DLL/");
  EXPECT_EQ(dir_.ReadFile("unload.log"),
            folder + "libThree.so\n" + folder + "libTwo.so\n" + folder + "libOne.so\n");
}

}  // namespace
}  // namespace tarn
