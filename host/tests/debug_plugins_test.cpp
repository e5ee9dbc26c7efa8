// The debugger plug-ins: the run without the plug-in library, and a full load through a stand-in
// plug-in library (the test shared object copied to "Xv/libXvCommon.so" in a temporary current
// folder) with the two built-in plug-ins faked.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/engine_log.h"
#include "host/debug_plugins.h"
#include "host/load_dll.h"
#include "host/log_stand_in.h"
#include "parts/api/parts_api_debug.h"
#include "tests/support/notice_capture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/sound_engine_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_writer.h"

namespace tarn {
namespace {

// Drives the debugger plug-in loader end to end against a real shared object and two counting
// fakes. The fixture moves into a temporary folder, so the loader's relative library path finds
// what the test put there, or nothing. Tests then set a built-in source, load, query or open
// slots, and unload, checking slots, reference counts and captured notices. Where the library's
// own record matters, the order is load, hold the library, read events or registered addresses
// through the held handle, then unload. The fakes belong to the fixture, so their counters can
// still be read after the loader has let go of them.
constexpr InterfaceID kFirstID = MakeInterfaceID("0A1B2C3D-0000-4000-8000-000000000001");
constexpr InterfaceID kSecondID = MakeInterfaceID("0A1B2C3D-0000-4000-8000-000000000002");
// Neither the fakes nor the library's plug-ins answer this ID, so a query for it must come back
// null even after a full load.
constexpr InterfaceID kNobodysID = MakeInterfaceID("0A1B2C3D-0000-4000-8000-0000000000FF");

// A built-in plug-in; keeps its calls.
class FakeBuiltin : public IPellixDebugPlugin {
 public:
  explicit FakeBuiltin(std::string name) : name_(std::move(name)) {}
  // Counts without ever deleting: the fakes are fixture members, so a count reaching zero must not
  // destroy them. The tests read the number to see what the loader still holds.
  int32_t AddRef() override { return ++refs; }
  int32_t Release() override { return --refs; }
  // The comma operator bumps the counter and then yields true, so a fake never fails its
  // initialisation.
  bool Initialize() override { return ++initialized, true; }
  void Open() override { ++opened; }
  void Close() override { ++closed; }
  const char* GetMenuName(int32_t) override { return name_.c_str(); }
  void* QueryInterface(const InterfaceID* id) override {
    // Silent until a test sets answersSecond. That lets one test ask for the same ID before and
    // after this fake joins in, and so see which slot wins.
    return IsEqualInterfaceID(*id, kSecondID) && answersSecond ? this : nullptr;
  }
  // Starts at 1 for the fixture's own reference. A loader that keeps the plug-in brings it to 2,
  // and unloading must bring it back to exactly 1.
  int32_t refs = 1;
  int initialized = 0, opened = 0, closed = 0;
  bool answersSecond = false;

 private:
  std::string name_;
};

// Gives each test an empty current folder, the two fakes and an optional second handle on the
// plug-in library.
class DebugPlugins : public ::testing::Test {
 protected:
  // The old folder is read in the initialiser list, before the body changes it; reading it later
  // would record the temporary folder and leave the process there.
  DebugPlugins() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir_.host());
  }
  // The body runs before the members are destroyed, so the process has left the temporary folder
  // by the time dir_ goes away.
  ~DebugPlugins() override { std::filesystem::current_path(previous_); }

  // Puts a plug-in library in place and keeps it mapped beyond the loader's unloading, so its
  // recorded events stay readable.
  void PlaceLibrary(const char* source = PLAYHOST_TEST_LISTED_DLL) {
    // copy_file does not create missing folders, so Xv has to exist first. It also throws when the
    // target is already there, which means one call per test.
    std::filesystem::create_directories(dir_.HostPath("Xv"));
    std::filesystem::copy_file(source, dir_.HostPath("Xv/libXvCommon.so"));
  }
  void HoldLibrary() {
    // RTLD_NOLOAD yields a handle only if the library is already mapped, so this must come after a
    // Load that mapped it and before Unload. The handle adds a reference, which keeps the
    // library's data alive when the loader closes its own. A failed assertion here leaves this
    // helper but not the calling test.
    held_ = dlopen(dir_.HostPath("Xv/libXvCommon.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(held_, nullptr);
  }
  void TearDown() override {
    // Balances the dlopen in HoldLibrary. Tests that never held the library leave held_ null and
    // skip it.
    if (held_ != nullptr) dlclose(held_);
  }
  std::vector<std::string> Events() const {
    std::vector<std::string> lines;
    // The export is the text itself, not a function returning it, so its address is used directly
    // as a C string. A missing export gives an empty list.
    const char* text = static_cast<const char*>(FindModuleExport(held_, "playhost_test_events"));
    std::string all = text ? text : "";
    // Cuts one line per newline, so text after the last newline is dropped. For "a\nb\n" the pairs
    // of start and end are 0,1 and 2,3, giving "a" and "b"; the search from 4 finds nothing and
    // ends the loop.
    for (size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos;
         start = end + 1) {
      lines.push_back(all.substr(start, end - start));
    }
    return lines;
  }
  void UseBuiltins(CDebugPlugin& loader) {
    // The lambda keeps a pointer to the fixture and hands out its members. Loaders are locals of
    // the test body, so they are gone before the fixture is.
    loader.SetBuiltinSource([this](const std::string& name) -> IPellixDebugPlugin* {
      if (name == "XvAnalysis") return &analysis_;
      if (name == "XvVariable") return &variable_;
      return nullptr;
    });
  }

  testsupport::TempDir dir_;
  std::filesystem::path previous_;
  void* held_ = nullptr;
  // The text is what the menu shows, not the name the source is asked for: the lookup name is
  // "XvAnalysis" without " menu".
  FakeBuiltin analysis_{"XvAnalysis menu"};
  FakeBuiltin variable_{"XvVariable menu"};
};

TEST_F(DebugPlugins, WithoutTheLibraryNoNoticeAndEverythingAnswersEmpty) {
  testsupport::ScopedEnv log("PLAYHOST_LOG", nullptr);
  CDebugPlugin loader;
  // Set up before the calls it watches, so a notice from Load, the queries or Unload would all be
  // caught.
  testsupport::NoticeCapture capture;
  EXPECT_TRUE(loader.GetMenuNames().empty());  // before any load
  EXPECT_FALSE(loader.Load());
  EXPECT_FALSE(loader.IsLibraryLoaded());
  EXPECT_TRUE(loader.GetMenuNames().empty());
  // Every slot is tried, since a failed load must leave none of them filled.
  for (int i = 0; i < CDebugPlugin::kSlotCount; ++i) {
    EXPECT_EQ(loader.GetPlugin(i), nullptr);
    EXPECT_FALSE(loader.Open(i));
  }
  // Indexes below zero and past the filled slots are refused with false rather than read.
  EXPECT_FALSE(loader.Open(-1));
  EXPECT_FALSE(loader.Open(10));
  EXPECT_EQ(loader.QueryInterface(&kFirstID), nullptr);
  EXPECT_EQ(loader.QueryInterface(&IID_ILogOutput), nullptr);
  // Unloading after a load that found nothing must be harmless and just as quiet.
  loader.Unload();
  // The plug-in library is not installed: the engine does without it and says nothing.
  EXPECT_TRUE(capture.Notices().empty());
}

TEST_F(DebugPlugins, WithoutTheLibraryTheBuiltinToolsTheSourceAnswersAreListed) {
  // One combination of built-in tools the source knows, with the menu that must result.
  struct Case {
    const char* name;
    bool analysis, variable;  // the source answers that name
    std::vector<std::string> menu;
  };
  const std::vector<Case> cases = {
      {"both", true, true, {"XvAnalysis menu", "XvVariable menu"}},
      {"the debugger only", true, false, {"XvAnalysis menu"}},
      {"the variable viewer only", false, true, {"XvVariable menu"}},
      {"none", false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDebugPlugin loader;
    // Captures the current case by reference; that works because the loader is made anew in each
    // round and ends before c does.
    loader.SetBuiltinSource([&](const std::string& name) -> IPellixDebugPlugin* {
      if (name == "XvAnalysis" && c.analysis) return &analysis_;
      if (name == "XvVariable" && c.variable) return &variable_;
      return nullptr;
    });
    testsupport::NoticeCapture capture;
    // The fakes live through all four cases, so their counters keep growing and only the
    // difference counts. The debugger's goes from 0 to 1 in the first case and from 1 to 2 in the
    // second, a difference of 1 both times.
    const int analysisInit = analysis_.initialized, variableInit = variable_.initialized;
    // The result speaks for the library, not for the tools: it is false even when both built-in
    // tools end up listed.
    EXPECT_FALSE(loader.Load());
    EXPECT_FALSE(loader.IsLibraryLoaded());
    EXPECT_EQ(loader.GetMenuNames(), c.menu);
    EXPECT_EQ(analysis_.initialized - analysisInit, c.analysis ? 1 : 0);
    EXPECT_EQ(variable_.initialized - variableInit, c.variable ? 1 : 0);
    // The menu's slots open the listed tools in order.
    if (!c.menu.empty()) {
      const int opened = variable_.opened;
      // Opens the last listed slot. With both tools that is slot 1, the variable viewer. With the
      // debugger alone it is slot 0 and the viewer's count stays put. With the viewer alone it is
      // slot 0 again, which shows that an absent debugger leaves no gap.
      EXPECT_TRUE(loader.Open(int(c.menu.size()) - 1));
      EXPECT_EQ(variable_.opened - opened, c.variable ? 1 : 0);
    }
    // One past the last entry; in the "none" case this is slot 0.
    EXPECT_FALSE(loader.Open(int(c.menu.size())));
    // The fixture's reference plus the loader's make 2; a tool the source did not answer stays at
    // 1.
    EXPECT_EQ(analysis_.refs, c.analysis ? 2 : 1);
    loader.Unload();
    // Unload clears the slots and gives the references back although no library was ever loaded.
    EXPECT_EQ(loader.GetPlugin(0), nullptr);
    EXPECT_EQ(analysis_.refs, 1);
    EXPECT_EQ(variable_.refs, 1);
    EXPECT_TRUE(capture.Notices().empty());
  }
}

TEST_F(DebugPlugins, TheBuiltinTableAnswersWhatItsCreatorsEntered) {
  // The table belongs to the process, not to a loader, so this also checks that no earlier test
  // left an entry behind.
  EXPECT_EQ(FindBuiltinDebugPlugin("XvAnalysis"), nullptr);
  SetBuiltinDebugPlugin("XvAnalysis", &analysis_);
  SetBuiltinDebugPlugin("XvVariable", &variable_);
  EXPECT_EQ(FindBuiltinDebugPlugin("XvAnalysis"), &analysis_);
  // A name the library's plug-ins use; the table knows just what was entered.
  EXPECT_EQ(FindBuiltinDebugPlugin("ZuRuzud"), nullptr);
  CDebugPlugin loader;
  loader.SetBuiltinSource(&FindBuiltinDebugPlugin);
  // The result is not checked: no library was placed, so the built-in tools in the menu are what
  // matters here.
  loader.Load();
  EXPECT_EQ(loader.GetMenuNames(),
            (std::vector<std::string>{"XvAnalysis menu", "XvVariable menu"}));
  loader.Unload();
  // Setting null removes an entry. Without this the table would keep pointers to fixture members
  // that are destroyed when the test ends.
  SetBuiltinDebugPlugin("XvAnalysis", nullptr);
  SetBuiltinDebugPlugin("XvVariable", nullptr);
  EXPECT_EQ(FindBuiltinDebugPlugin("XvVariable"), nullptr);
  // The same loader loads a second time and finds nothing, so the source is asked anew at each
  // load rather than remembered.
  loader.Load();
  EXPECT_TRUE(loader.GetMenuNames().empty());
}

TEST_F(DebugPlugins, ALibraryThatIsThereButDoesNotLoadIsReported) {
  std::filesystem::create_directories(dir_.HostPath("Xv"));
  // The file exists but the dynamic loader cannot map it. That separates a broken library, which
  // is reported, from an absent one, which is not.
  dir_.WriteFile("Xv/libXvCommon.so", "not a shared object");
  CDebugPlugin loader;
  testsupport::NoticeCapture capture;
  EXPECT_FALSE(loader.Load());
  EXPECT_FALSE(loader.IsLibraryLoaded());
  // Comparing the whole list also proves that there is one notice and no more. It names the
  // library with its .dll name although the file on disk ends in .so.
  EXPECT_EQ(capture.Notices(), std::vector<std::string>{"XvCommon.dllの読み込みに失敗しました"});
}

TEST_F(DebugPlugins, TheLogStandInAnswersTheLogIDWhenNoPluginDoes) {
  testsupport::ScopedEnv log("PLAYHOST_LOG", dir_.HostPath("engine.log"));
  CDebugPlugin loader;
  EXPECT_EQ(loader.QueryInterface(&IID_ILogOutput), GetLogStandIn());
  // Guards the line above, which would also pass if both sides were null.
  EXPECT_NE(GetLogStandIn(), nullptr);
  EXPECT_EQ(loader.QueryInterface(&kNobodysID), nullptr);
}

TEST_F(DebugPlugins, FullLoadListsFivePluginsAndForwardsQueriesInLoadOrder) {
  PlaceLibrary();
  CDebugPlugin loader;
  UseBuiltins(loader);
  testsupport::NoticeCapture capture;
  ASSERT_TRUE(loader.Load());
  // Must follow Load, which maps the library, and precede Unload, after which the events could no
  // longer be read.
  HoldLibrary();
  // The built-in plug-ins take slots 0 and 1, the library's three take 2 to 4. The slot numbers
  // used below rest on this order.
  EXPECT_EQ(
      loader.GetMenuNames(),
      (std::vector<std::string>{"XvAnalysis menu", "XvVariable menu", "menu Xv\\ZuVorAvaziv.dll",
                                "menu Xv\\ZuRuzud.dll", "menu Xv\\DiVirer.dll"}));
  EXPECT_EQ(analysis_.refs, 2);  // the loader holds one more reference
  EXPECT_EQ(analysis_.initialized, 1);
  EXPECT_EQ(variable_.initialized, 1);

  // The first plug-in in load order that answers wins.
  EXPECT_EQ(loader.QueryInterface(&kFirstID), loader.GetPlugin(2));
  EXPECT_EQ(loader.QueryInterface(&kSecondID), loader.GetPlugin(3));
  // Until now slot 3 was the first to answer this ID. Once the fake in slot 1 answers too, it
  // comes earlier in load order and takes over.
  variable_.answersSecond = true;
  EXPECT_EQ(loader.QueryInterface(&kSecondID), &variable_);
  EXPECT_EQ(loader.QueryInterface(&kNobodysID), nullptr);

  // Slot 3 is the library's ZuRuzud and shows up as the "open" line in the events; slot 1 is a
  // fake, which counts for itself.
  EXPECT_TRUE(loader.Open(3));
  EXPECT_TRUE(loader.Open(1));
  EXPECT_EQ(variable_.opened, 1);
  // Five plug-ins fill slots 0 to 4, so 5 is the first index refused.
  EXPECT_FALSE(loader.Open(5));

  loader.Unload();
  EXPECT_FALSE(loader.IsLibraryLoaded());
  EXPECT_EQ(loader.GetPlugin(2), nullptr);
  EXPECT_EQ(analysis_.closed, 1);
  EXPECT_EQ(analysis_.refs, 1);
  EXPECT_EQ(variable_.refs, 1);
  // The exact sequence: three initialisations, 91 registrations (1 Log_, 79 Parts_, 11 Sound_),
  // the one open, then close and release for each plug-in in load order, and a single unregister
  // at the end. The fakes leave no lines here. Adding, dropping or reordering a registration in
  // the engine means changing this list too.
  EXPECT_EQ(Events(), (std::vector<std::string>{
                          "initialize Xv\\ZuVorAvaziv.dll",
                          "initialize Xv\\ZuRuzud.dll",
                          "initialize Xv\\DiVirer.dll",
                          "register Log_GetSaveFolderName",
                          "register Parts_UpdatePartsNumberList",
                          "register Parts_GetNumofParts",
                          "register Parts_GetPartsNumber",
                          "register Parts_GetNumofSprite",
                          "register Parts_GetSpriteNumber",
                          "register Parts_GetSpriteSurface",
                          "register Parts_GetSpriteX",
                          "register Parts_GetSpriteY",
                          "register Parts_GetSpriteZ",
                          "register Parts_GetSpriteWidth",
                          "register Parts_GetSpriteHeight",
                          "register Parts_GetSpriteAlpha",
                          "register Parts_GetSpriteFilterType",
                          "register Parts_IsSpriteShow",
                          "register Parts_ExistsSpriteAMap",
                          "register Parts_IsExist",
                          "register Parts_GetControllerID",
                          "register Parts_GetControllerLength",
                          "register Parts_GetComponentType",
                          "register Parts_GetComponentPosX",
                          "register Parts_GetComponentPosY",
                          "register Parts_GetComponentPosZ",
                          "register Parts_GetComponentOriginPosMode",
                          "register Parts_GetPartsWidth",
                          "register Parts_GetPartsHeight",
                          "register Parts_IsComponentShow",
                          "register Parts_IsComponentMessageWindowShowLink",
                          "register Parts_GetComponentAlpha",
                          "register Parts_GetComponentAddColorR",
                          "register Parts_GetComponentAddColorG",
                          "register Parts_GetComponentAddColorB",
                          "register Parts_GetComponentMulColorR",
                          "register Parts_GetComponentMulColorG",
                          "register Parts_GetComponentMulColorB",
                          "register Parts_GetComponentDrawFilter",
                          "register Parts_GetComponentMagX",
                          "register Parts_GetComponentMagY",
                          "register Parts_GetComponentRotateX",
                          "register Parts_GetComponentRotateY",
                          "register Parts_GetComponentRotateZ",
                          "register Parts_GetComponentAlphaClipper",
                          "register Parts_GetOnCursorShowLinkPartsNumber",
                          "register Parts_GetComponentSpeedupRateByMessageSkip",
                          "register Parts_NumofChild",
                          "register Parts_GetChild",
                          "register Parts_GetPartsPassCursor",
                          "register Parts_GetPartsClickable",
                          "register Parts_GetSoundName",
                          "register Parts_IsPartsPixelDecide",
                          "register Parts_GetPartsCGName",
                          "register Parts_GetPartsCGDeform",
                          "register Parts_NumofLoopCGCGList",
                          "register Parts_GetLoopCGCGName",
                          "register Parts_GetLoopCGTimeParCG",
                          "register Parts_GetPartsDecoratedText",
                          "register Parts_GetPartsDecoratedTextFont",
                          "register Parts_GetPartsFont",
                          "register Parts_GetTextCharSpace",
                          "register Parts_GetTextLineSpace",
                          "register Parts_GetHGaugeCG",
                          "register Parts_GetHGaugeNumerator",
                          "register Parts_GetHGaugeDenominator",
                          "register Parts_GetVGaugeCG",
                          "register Parts_GetVGaugeNumerator",
                          "register Parts_GetVGaugeDenominator",
                          "register Parts_GetNumeralCGName",
                          "register Parts_GetNumeralCGNumberWidth",
                          "register Parts_GetNumeralNumber",
                          "register Parts_IsNumeralShowComma",
                          "register Parts_GetNumeralSpace",
                          "register Parts_GetNumeralCGType",
                          "register Parts_GetPartsCGDetectionCGName",
                          "register Parts_GetPartsFlatName",
                          "register Parts_IsPartsFlatEnd",
                          "register Parts_IsPartsFlatStop",
                          "register Parts_GetPartsFlatCurrentFrameNumber",
                          "register Parts_GetPartsFlatEndFrame",
                          "register Parts_GetPartsConstructionProcessCount",
                          "register Parts_GetPartsConstructionProcess",
                          "register Sound_UpdateList",
                          "register Sound_GetNumofSound",
                          "register Sound_IsLowLevel",
                          "register Sound_GetID",
                          "register Sound_GetSoundName",
                          "register Sound_GetGroup",
                          "register Sound_IsPlay",
                          "register Sound_GetVolume",
                          "register Sound_GetPlayPos",
                          "register Sound_GetLength",
                          "register Sound_GetParentGroup",
                          "open Xv\\ZuRuzud.dll",
                          "close Xv\\ZuVorAvaziv.dll",
                          "release Xv\\ZuVorAvaziv.dll",
                          "close Xv\\ZuRuzud.dll",
                          "release Xv\\ZuRuzud.dll",
                          "close Xv\\DiVirer.dll",
                          "release Xv\\DiVirer.dll",
                          "unregister",
                      }));
  EXPECT_TRUE(capture.Notices().empty());
}

TEST_F(DebugPlugins, FailuresShowTheirNoticeAndKeepWhatWasAdded) {
  // One failure forced through the environment, with the single notice and the menu expected after
  // it.
  struct Case {
    const char* variable;  // makes the test library fail for the plug-in or callback named
    const char* value;
    std::string notice;
    std::vector<std::string> menu;
  };
  const std::vector<std::string> all = {"XvAnalysis menu", "XvVariable menu",
                                        "menu Xv\\ZuVorAvaziv.dll", "menu Xv\\ZuRuzud.dll",
                                        "menu Xv\\DiVirer.dll"};
  // A failed creation stops the adding of plug-ins: slots 0 to 2 stay, slot 3 is left with an
  // empty name, and DiVirer is never reached. A plug-in whose initialisation fails is still
  // listed, and a failed registration comes after all five are in, so both of those keep the full
  // menu.
  const std::vector<Case> cases = {
      {"PLAYHOST_TEST_PLUGIN_CREATE_FAIL",
       "ZuRuzud",
       "【 ZuRuzud 】のCreatePlugin関数が失敗しました",
       {all[0], all[1], all[2], ""}},
      {"PLAYHOST_TEST_PLUGIN_INIT_FAIL", "DiVirer", "【 DiVirer 】の初期化に失敗しました", all},
      {"PLAYHOST_TEST_REGISTER_FAIL", "Log_GetSaveFolderName",
       "XvCommon.dllに対する【Log_GetSaveFolderName】関数登録に失敗しました", all},
  };
  // Placed once for all cases, because a second copy onto the same path would throw.
  PlaceLibrary();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice);
    // Has to be set before Load, and is tied to one round so that a forced failure does not carry
    // over into the next case.
    testsupport::ScopedEnv fail(c.variable, c.value);
    CDebugPlugin loader;
    UseBuiltins(loader);
    testsupport::NoticeCapture capture;
    EXPECT_FALSE(loader.Load());
    EXPECT_EQ(loader.GetMenuNames(), c.menu);
    // A false result from Load does not mean the library was let go; Unload is still needed to
    // free it.
    EXPECT_TRUE(loader.IsLibraryLoaded());
    loader.Unload();
    EXPECT_FALSE(loader.IsLibraryLoaded());
    // Read after Unload, so it also shows that tearing down a half-finished load adds no notice of
    // its own.
    EXPECT_EQ(capture.Notices(), std::vector<std::string>{c.notice});
  }
  // After three rounds of loading and unloading the count is back at its start, so none of the
  // failure paths kept a reference.
  EXPECT_EQ(analysis_.refs, 1);
}

TEST_F(DebugPlugins, AMissingBuiltinPluginStopsTheLoadAfterOneSlot) {
  // With the library present, a missing built-in plug-in is an error. Without the library the same
  // gap is passed over in silence.
  PlaceLibrary();
  CDebugPlugin loader;  // no built-in plug-ins exist
  testsupport::NoticeCapture capture;
  EXPECT_FALSE(loader.Load());
  // The slot is taken before creation is known to have failed, so the menu has one empty entry
  // whose plug-in is null.
  EXPECT_EQ(loader.GetMenuNames(), std::vector<std::string>{""});
  EXPECT_EQ(loader.GetPlugin(0), nullptr);
  loader.Unload();
  // The loader asks for XvAnalysis first and stops there, so there is no second notice for
  // XvVariable.
  EXPECT_EQ(capture.Notices(),
            std::vector<std::string>{"【 XvAnalysis 】のCreatePlugin関数が失敗しました"});
}

TEST_F(DebugPlugins, ALibraryWithoutTheExportsGetsANoticeAtLoadAndAtUnload) {
  // A real shared object that maps without trouble but lacks the two functions the loader looks
  // up.
  PlaceLibrary(PLAYHOST_TEST_HLL_DLL);
  CDebugPlugin loader;
  UseBuiltins(loader);
  testsupport::NoticeCapture capture;
  EXPECT_FALSE(loader.Load());
  EXPECT_TRUE(loader.IsLibraryLoaded());
  // The source could answer both built-in names, yet nothing is listed: with a library in place,
  // the missing CreatePlugin ends the load before the first slot.
  EXPECT_TRUE(loader.GetMenuNames().empty());
  loader.Unload();
  EXPECT_FALSE(loader.IsLibraryLoaded());  // freed anyway
  // The first notice comes from Load, the second from Unload, in that order.
  EXPECT_EQ(capture.Notices(),
            (std::vector<std::string>{"XvCommon.dll内にCreatePlugin関数が見つかりませんでした",
                                      "XvCommon.dll内にUnregisterAll関数が見つかりませんでした"}));
  EXPECT_EQ(analysis_.refs, 1);
}

TEST_F(DebugPlugins, TheSoundQueriesReachThePluginLibrary) {
  PlaceLibrary();
  testsupport::SoundEngineRun sound;
  ASSERT_TRUE(sound.started);
  const auto tone = testsupport::SineWav16(44100, 2, 4410, 440);
  // Two sounds by different routes: number 4 in group 6 loaded here, and number 2 played through
  // PlayInSet below. The queries further down must tell them apart.
  ASSERT_TRUE(sound.layer()->LoadMemory(4, tone.data(), int32_t(tone.size()), 6));
  ASSERT_TRUE(sound.layer()->PlayInSet(2, tone.data(), int32_t(tone.size()), 0));
  CDebugPlugin loader;
  UseBuiltins(loader);
  ASSERT_TRUE(loader.Load());
  // Here the held handle serves to find the library's exports, not just to keep its events
  // readable.
  HoldLibrary();
  // What the debugger gets back for each name.
  using Lookup = void* (*)(const char*);
  // This export returns the address the engine registered under a name, so the calls below go
  // through the same pointers a debugger would get.
  auto lookup =
      reinterpret_cast<Lookup>(FindModuleExport(held_, "playhost_test_registered_address"));
  ASSERT_NE(lookup, nullptr);
  // The casts restore the signatures by hand. Nothing checks them, so they must change together
  // with the engine's queries.
  auto update = reinterpret_cast<void (*)()>(lookup("Sound_UpdateList"));
  auto count = reinterpret_cast<int32_t (*)()>(lookup("Sound_GetNumofSound"));
  auto id = reinterpret_cast<int32_t (*)(int32_t)>(lookup("Sound_GetID"));
  auto group = reinterpret_cast<int32_t (*)(int32_t)>(lookup("Sound_GetGroup"));
  auto low_level = reinterpret_cast<bool (*)(int32_t)>(lookup("Sound_IsLowLevel"));
  auto volume = reinterpret_cast<float (*)(int32_t)>(lookup("Sound_GetVolume"));
  // Calling a null pointer would crash the whole run, so a missing registration has to end the
  // test here.
  ASSERT_TRUE(update && count && id && group && low_level && volume);
  // Both sounds already exist, but the list is a snapshot that stays empty until Sound_UpdateList
  // fills it.
  EXPECT_EQ(count(), 0);
  update();
  ASSERT_EQ(count(), 2);
  // Index 0 is the sound from LoadMemory, reported as low level; index 1 is the one from
  // PlayInSet, which is not.
  EXPECT_EQ(id(0), 4);
  EXPECT_EQ(group(0), 6);
  EXPECT_TRUE(low_level(0));
  EXPECT_EQ(id(1), 2);
  EXPECT_FALSE(low_level(1));
  // The valid indexes are 0 and 1, so 5 is out of range and answers -1.
  EXPECT_EQ(volume(5), -1.0f);
  loader.Unload();
}

// Every parts query the engine builds reaches the plug-in library with its address; without a GUI
// engine the queries answer their neutral values, and text queries share one result text.
TEST_F(DebugPlugins, ThePartsQueriesReachThePluginLibrary) {
  PlaceLibrary();
  CDebugPlugin loader;
  UseBuiltins(loader);
  ASSERT_TRUE(loader.Load());
  HoldLibrary();
  using Lookup = void* (*)(const char*);
  auto lookup =
      reinterpret_cast<Lookup>(FindModuleExport(held_, "playhost_test_registered_address"));
  ASSERT_NE(lookup, nullptr);
  // A sample across the kinds of query; the test after this one goes through the complete set.
  for (const char* name :
       {"Parts_GetComponentAlpha", "Parts_GetChild", "Parts_GetSoundName", "Parts_GetPartsFlatName",
        "Parts_IsPartsFlatEnd", "Parts_GetPartsFlatEndFrame", "Parts_UpdatePartsNumberList",
        "Parts_GetPartsNumber", "Parts_GetControllerLength", "Parts_GetLoopCGCGName",
        "Parts_GetHGaugeNumerator", "Parts_GetPartsCGDetectionCGName"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(lookup(name), nullptr);
  }
  auto alpha = reinterpret_cast<int32_t (*)(int32_t)>(lookup("Parts_GetComponentAlpha"));
  auto flatEnd =
      reinterpret_cast<int32_t (*)(int32_t, int32_t)>(lookup("Parts_GetPartsFlatEndFrame"));
  auto sound = reinterpret_cast<const char* (*)(int32_t, int32_t)>(lookup("Parts_GetSoundName"));
  ASSERT_TRUE(alpha && flatEnd && sound);
  // The parts number 3 stands for nothing here. The queries must cope with it and answer 0.
  EXPECT_EQ(alpha(3), 0);
  EXPECT_EQ(flatEnd(3, 1), 0);
  // A text query answers an empty string rather than null, so the caller can read the result
  // unchecked. It is compared before the next text query because they share one buffer.
  const char* text = sound(3, 1);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "");
  auto loopName =
      reinterpret_cast<const char* (*)(int32_t, int32_t, int32_t)>(lookup("Parts_GetLoopCGCGName"));
  auto update = reinterpret_cast<void (*)()>(lookup("Parts_UpdatePartsNumberList"));
  auto count = reinterpret_cast<int32_t (*)()>(lookup("Parts_GetNumofParts"));
  ASSERT_TRUE(loopName && update && count);
  update();  // no engine: nothing to list, nothing made
  EXPECT_EQ(count(), 0);
  EXPECT_STREQ(loopName(3, 0, 1), "");
  loader.Unload();
}

// The loader runs in debug mode only; once it has loaded the plug-in library, that library holds
// all 79 Parts_ queries by name, each with the address of the parts engine's query of that name.
TEST_F(DebugPlugins, EveryPartsQueryIsRegisteredWithItsAddress) {
  PlaceLibrary();
  CDebugPlugin loader;
  UseBuiltins(loader);
  ASSERT_TRUE(loader.Load());
  HoldLibrary();
  using Lookup = void* (*)(const char*);
  auto lookup =
      reinterpret_cast<Lookup>(FindModuleExport(held_, "playhost_test_registered_address"));
  ASSERT_NE(lookup, nullptr);
  std::vector<std::string> names;
  for (const std::string& event : Events()) {
    const std::string prefix = "register Parts_";
    // rfind with position 0 tests for a prefix. The sizeof counts the terminating zero, so 10 - 1
    // = 9 characters are cut and "register Parts_GetChild" becomes "Parts_GetChild".
    if (event.rfind(prefix, 0) == 0) names.push_back(event.substr(sizeof "register " - 1));
  }
  EXPECT_EQ(names.size(), 79u);
  // adjacent_find sees only neighbours, so duplicates must be sorted together first. The copy
  // leaves names in registration order.
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a name twice";
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    void* address = lookup(name.c_str());
    // Checked apart from the comparison below, which two null addresses would also satisfy.
    EXPECT_NE(address, nullptr);
    EXPECT_EQ(address, partsapi::FindPartsDebugQuery(name.c_str()));
  }
  // The per-sprite and construction step queries among them.
  for (const char* name : {"Parts_GetNumofSprite", "Parts_GetSpriteSurface", "Parts_GetSpriteX",
                           "Parts_ExistsSpriteAMap", "Parts_GetPartsConstructionProcess"}) {
    // Compares std::string with a C string, so the match is by content and not by pointer.
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  // Without a GUI engine they answer their neutral values.
  auto spriteCount =
      reinterpret_cast<int32_t (*)(int32_t, int32_t)>(lookup("Parts_GetNumofSprite"));
  auto step = reinterpret_cast<const char* (*)(int32_t, int32_t, int32_t)>(
      lookup("Parts_GetPartsConstructionProcess"));
  ASSERT_TRUE(spriteCount && step);
  // Sprite count 0 and an empty step text are the neutral answers for a parts number that does not
  // exist.
  EXPECT_EQ(spriteCount(3, 1), 0);
  EXPECT_STREQ(step(3, 0, 1), "");
  loader.Unload();
}

}  // namespace
}  // namespace tarn
