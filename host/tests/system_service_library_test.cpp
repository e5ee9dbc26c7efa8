// The SystemService library: binding to the host's interfaces (and what every function answers
// when that fails), the volume groups, the forwarding to the window and its settings, the manual,
// the clock and machine information, and a script reaching it through CALLHLL.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/common.h"
#include "foundation/engine_text.h"
#include "foundation/host_interfaces.h"
#include "foundation/interface_registry.h"
#include "foundation/ref.h"
#include "foundation/startup_ini.h"
#include "foundation/system_helpers.h"
#include "foundation/window_interfaces.h"
#include "host/settings_files.h"
#include "host/surface_updater.h"
#include "host/system_service_library.h"
#include "host/tests/fake_graph_engine.h"
#include "host/tests/picture_plugin.h"
#include "image/canvas_maker.h"
#include "image/graph.h"
#include "media/sound/volume_valancer.h"
#include "platform/window.h"
#include "render/graph_engine.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vm_harness.h"
#include "vm/hll.h"
#include "vm/system_calls.h"
#include "vm/tests/saved_builtin_registration.h"

namespace tarn {
namespace {

using brelvm::kTypeArrayInt;
using brelvm::kTypeBool;
using brelvm::kTypeFloat;
using brelvm::kTypeInt;
using brelvm::kTypeRefFloat;
using brelvm::kTypeRefInt;
using brelvm::kTypeRefString;
using brelvm::kTypeString;
using brelvm::kTypeVoid;

// Tests the SystemService library by calling its dispatch function directly and by running small
// scripts that reach it through CALLHLL. FakeHost plays the main system and answers the library's
// interface requests from plain members, which a test sets beforehand and checks afterwards. The
// library binds to these interfaces at the first call that needs them, so the registry entry, the
// graph source and the library object must be in place by then. The capture tests put a renderer
// behind the same route and compare the pixels that arrive in script arrays. kSentinel marks a
// result slot that no function wrote.
constexpr uint64_t kSentinel = 0x5A5A5A5A5A5A5A5Aull;

// A plain text object as the VM hands one to a library.
using Text = common::CStringWrapper;

// Keeps the groups in arrays of 64, of which the first groupCount are in use. The index is used as
// it comes, so the caller has to check it before calling.
class FakeVolumes : public IVolumeValancer {
 public:
  void SetGroupCount(uint32_t count) override { groupCount = count; }
  void SetGroupName(uint32_t group, const char* name) override { names[group] = name; }
  // Values are held to 0 to 100, so 140 is stored as 100 and -5 as 0.
  void SetVolume(uint32_t group, int32_t volume) override {
    volumes[group] = std::clamp(volume, 0, 100);
  }
  void SetMute(uint32_t group, uint8_t flag) override { mutes[group] = flag != 0; }
  uint32_t GetGroupCount() override { return groupCount; }
  // Null says that the group has no name; group 1 starts that way.
  const char* GetGroupName(uint32_t group) override {
    return names[group].empty() ? nullptr : names[group].c_str();
  }
  int32_t GetVolume(uint32_t group) override { return volumes[group]; }
  // Differs from group to group and from the stored volumes, so a mix-up shows: group 2 has the
  // default 82 but the volume 25.
  int32_t GetDefaultVolume(uint32_t group) override { return 80 + int32_t(group); }
  bool GetMute(uint32_t group) override { return mutes[group]; }
  void AddCallback(IChangeVolumeCallback*) override {}

  uint32_t groupCount = 3;
  std::array<std::string, 64> names{"BGM", "", "Voice"};
  std::array<int32_t, 64> volumes{100, 50, 25};
  std::array<bool, 64> mutes{false, true, false};
};

// The main system's faces the library binds, each answering from plain members.
class FakeHost : public IMainSystem,
                 public IGameVersion,
                 public IFullScreen,
                 public IDXOption,
                 public IDorvPath,
                 public IWindowSetting,
                 public IMouseCursorConfig,
                 public IDisableScreensaver,
                 public IMainWindow3,
                 public IOpenWeb,
                 public IReset2 {
 public:
  // FakeHost has many bases, each at its own address, so the pointer is cast to the requested one
  // before it becomes void*. `queries` also counts requests that end in null, which lets a test
  // see whether the library asked again.
  void* QueryInterface(const InterfaceID* id) override {
    ++queries;
    auto is = [id](const InterfaceID& other) { return IsEqualInterfaceID(*id, other); };
    if (is(IID_IGameVersion)) return static_cast<IGameVersion*>(this);
    if (is(IID_IFullScreen)) return static_cast<IFullScreen*>(this);
    if (is(IID_IDXOption)) return static_cast<IDXOption*>(this);
    if (is(IID_ITarnIni)) return static_cast<ITarnIni*>(&ini);
    if (is(IID_IDorvPath)) return static_cast<IDorvPath*>(this);
    if (is(IID_IWindowSetting)) return static_cast<IWindowSetting*>(this);
    if (is(IID_IMouseCursorConfig)) {
      return withCursor ? static_cast<IMouseCursorConfig*>(this) : nullptr;
    }
    if (is(IID_IDisableScreensaver)) return static_cast<IDisableScreensaver*>(this);
    if (is(IID_IMainWindow3)) return static_cast<IMainWindow3*>(this);
    if (is(IID_IOpenWeb)) return static_cast<IOpenWeb*>(this);
    if (is(IID_IReset2)) return static_cast<IReset2*>(this);
    if (is(IID_IVolumeValancer)) return withVolumes ? &volumes : nullptr;
    if (is(IID_IGraphEngine) && renderer != nullptr) {
      // The caller has to release it again; the capture tests check this through the renderer's
      // count.
      renderer->AddRef();  // the main system hands out a reference
      return renderer;
    }
    return nullptr;
  }
  // IGameVersion
  int32_t SetGameVersion(int32_t v) override { return version = v; }
  int32_t GetGameVersion() override { return version; }
  // IFullScreen
  bool IsFullScreen() override { return fullScreen; }
  bool EnterFullScreen() override { return fullScreen = true; }
  // The window leaves full screen even when leaveResult is false, so a test can tell the returned
  // answer from the new state.
  bool LeaveFullScreen() override {
    fullScreen = false;
    return leaveResult;
  }
  // IDXOption
  bool SetOption(uint32_t index, uint32_t value) override {
    if (index > 1) return false;
    options[index] = value;
    return true;
  }
  bool GetOption(uint32_t index, uint32_t* value) override {
    // With optionsReadable off, reads fail while writes still work, and a failed read leaves
    // *value alone.
    if (index > 1 || !optionsReadable) return false;
    *value = options[index];
    return true;
  }
  // IDorvPath
  const char* GetGameFolder() override { return gameFolder.c_str(); }
  const char* GetSecondFolder() override { return gameFolder.c_str(); }
  const char* GetSaveRoot() override { return gameFolder.c_str(); }
  // IWindowSetting
  bool SetValue(uint32_t id, uint32_t value) override {
    // The ids 0 to 6 match the seven entries of `settings`. The id is unsigned, so a negative
    // number arrives as a very large one and is refused too.
    if (id > 6) return false;
    settings[id] = value;
    return true;
  }
  bool GetValue(uint32_t id, uint32_t* value) override {
    if (id > 6) return false;
    *value = settings[id];
    return true;
  }
  // IMouseCursorConfig
  bool SetConfig(uint32_t option, uint32_t value) override {
    if (option > 2) return false;
    cursor[option] = value;
    return true;
  }
  bool GetConfig(uint32_t option, uint32_t* value) override {
    if (option > 2) return false;
    *value = cursor[option];
    return true;
  }
  // IDisableScreensaver
  void SetDisableScreensaver(bool disable) override { screensaverOff = disable; }
  bool IsScreensaverDisabled() override { return screensaverOff; }
  // IMainWindow3
  platform::HWND GetHWND() override { return nullptr; }
  // Counts the call and gives true in one expression; Present does the same.
  bool ResetPlacement() override { return ++placementResets > 0; }
  bool IsForeground() override { return true; }
  bool Present() override { return ++presents > 0; }
  // The base view and the current view have different sizes, so functions 16 to 19 cannot be
  // swapped unnoticed.
  int32_t GetBaseViewWidth() override { return 1024; }
  int32_t GetBaseViewHeight() override { return 768; }
  int32_t GetViewWidth() override { return 800; }
  int32_t GetViewHeight() override { return 600; }
  void SetFreeViewSize(bool free) override { freeView = free; }
  bool GetFreeViewSize() override { return freeView; }
  // IOpenWeb
  void OpenWeb(const char*) override {}
  // Notes the path and opens nothing, so the manual test can see exactly what the library asked
  // for.
  void OpenHtmlFile(const char* path) override { opened.push_back(path); }
  // IReset2
  void Reset() override { resetRequested = true; }
  bool IsResetRequested() override { return resetRequested; }

  startup::CIniFile ini;
  FakeVolumes volumes;
  IGraphEngine* renderer = nullptr;
  bool withVolumes = true;
  bool withCursor = true;
  int queries = 0;
  int32_t version = 123;
  bool fullScreen = false;
  bool leaveResult = true;
  uint32_t options[2] = {3, 1};
  bool optionsReadable = true;
  std::string gameFolder = "Z:\\nowhere\\";
  uint32_t settings[7] = {0, 1, 0, 1, 0, 0, 1};
  uint32_t cursor[3] = {1, 0, 1};
  bool screensaverOff = false;
  int placementResets = 0;
  int presents = 0;
  bool freeView = false;
  std::vector<std::string> opened;
  bool resetRequested = false;
};

// Only its address is used: the binding needs a graph component that is not null.
int g_graphToken = 0;
void* FakeGraph() {
  return &g_graphToken;
}
// Makes the binding fail for want of the graph component, even with the main system in place.
void* NoGraph() {
  return nullptr;
}

class SystemServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.ini.gameName = ENGINE_TEXT("星の記憶");
    mainsystem::CreateRegistry();
    mainsystem::RegisterEntry() = &host;
    // Nothing is bound yet when SetUp ends. A test can therefore still change `host` or the graph
    // source and have the first binding see it.
    systemservice::SetGraphComponentSource(FakeGraph);
    ASSERT_TRUE(systemservice::CreateSystemService());
  }
  void TearDown() override {
    // The library object goes first, because it keeps pointers to the interfaces of `host`. The
    // null source then selects the default one again for later tests.
    systemservice::DestroySystemService();
    systemservice::SetGraphComponentSource(nullptr);
    mainsystem::DestroyRegistry();
  }

  // Calls one function with up to six argument slots; the result slot starts as the sentinel.
  static uint64_t Call(int32_t function, std::vector<uint64_t> args = {}, bool* known = nullptr) {
    // Slots the test leaves out are 0, which a function reads as a missing text or ref.
    args.resize(26, 0);
    uint64_t result = kSentinel;
    const bool ok = SystemService_Dispatch(function, args.data(), &result);
    if (known) *known = ok;
    // Without `known` a refused number fails the test here; with it, the test judges the answer
    // itself.
    EXPECT_TRUE(known != nullptr || ok) << function;
    return result;
  }
  static uint64_t P(const void* p) { return hll::FromPointer(p); }
  static uint64_t I(int32_t v) { return hll::FromInt(v); }

  FakeHost host;
};

TEST_F(SystemServiceTest, UnknownNumbersAreRefusedWithoutTouchingTheResult) {
  // Number 9 is a gap inside the table and 54 is the first one past its end.
  for (int32_t function : {9, 54, -1, -54, 1000}) {
    SCOPED_TRACE(function);
    bool known = true;
    EXPECT_EQ(Call(function, {}, &known), kSentinel);
    EXPECT_FALSE(known);
  }
  // The two empty slots leave the result as it was, too.
  EXPECT_EQ(Call(39), kSentinel);
  EXPECT_EQ(Call(40), kSentinel);
}

TEST_F(SystemServiceTest, BindingAsksInOrderUntilTheFirstMissingInterfaceAndAgainNextTime) {
  host.withCursor = false;
  systemservice::CApp* app = systemservice::GetSystemService();
  // Function 24 tries to bind and answers whether that worked, which makes it the probe for the
  // binding in these tests.
  EXPECT_EQ(Call(24), 0u);
  EXPECT_FALSE(app->bound);
  EXPECT_NE(app->windowSetting, nullptr);  // found before the cursor configuration
  EXPECT_EQ(app->screensaver, nullptr);    // never asked for: after it
  host.withCursor = true;
  // Filled by hand between the failed and the successful attempt, so that the emptying can be
  // seen.
  app->eventQueue = {4, 5};
  EXPECT_EQ(Call(24), 1u);
  EXPECT_TRUE(app->bound);
  EXPECT_TRUE(app->eventQueue.empty());  // emptied when the binding completes
  // Taken after the binding: function 8 needs a bound interface, yet must not raise the count.
  const int asked = host.queries;
  EXPECT_EQ(Call(8), 123u);
  EXPECT_EQ(host.queries, asked);  // bound once, then kept
}

TEST_F(SystemServiceTest, WithoutTheGraphComponentOrMainSystemEveryBoundFunctionIsNeutral) {
  // The first round has a main system but no graph component, the second has neither; both must
  // give the same answers.
  for (bool withMain : {true, false}) {
    SCOPED_TRACE(withMain);
    systemservice::SetGraphComponentSource(NoGraph);
    if (!withMain) mainsystem::RegisterEntry() = nullptr;
    ASSERT_TRUE(systemservice::CreateSystemService());
    Text name("kept"), folder("kept");
    int32_t setting = 77;
    struct Case {
      int32_t function;
      std::vector<uint64_t> args;
      uint64_t result;
    };
    // Neutral does not always mean 0: functions 25, 31 to 34 and 38 answer 1 with nothing bound.
    // Functions 10, 22, 35 and 49 have no result, so the sentinel stays.
    const std::vector<Case> cases = {
        {8, {}, 0},
        {11, {}, 0},
        {12, {}, 0},
        {13, {}, 0},
        {14, {}, 0},
        {15, {}, 0},
        {16, {}, 0},
        {17, {}, 0},
        {18, {}, 0},
        {19, {}, 0},
        {22, {I(1)}, kSentinel},
        {23, {}, 0},
        {24, {}, 0},
        {25, {}, 1},
        {27, {I(2)}, 0},
        {28, {}, 0},
        {29, {I(1)}, 0},
        {30, {}, 0},
        {31, {I(3), I(1)}, 1},
        {32, {I(3), P(&setting)}, 1},
        {33, {I(0), I(0)}, 1},
        {34, {I(0), P(&setting)}, 1},
        {38, {}, 1},
        {42, {}, 0},
        {43, {}, 0},
        {44, {P(&setting)}, 0},
        {49, {}, kSentinel},
        {10, {P(&name)}, kSentinel},
        {35, {P(&folder)}, kSentinel},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.function);
      EXPECT_EQ(Call(c.function, c.args), c.result);
    }
    // Functions 32 and 34 answer 1 here without writing their ref, so a caller cannot take that 1
    // as proof of a value.
    EXPECT_EQ(setting, 77);
    // Texts are treated differently from ints: functions 10 and 35 empty the caller's text when
    // nothing is bound.
    EXPECT_STREQ(name.GetText(), "");
    EXPECT_STREQ(folder.GetText(), "");
    EXPECT_FALSE(host.freeView);
    EXPECT_FALSE(host.screensaverOff);
    EXPECT_EQ(host.settings[3], 1u);
    mainsystem::RegisterEntry() = &host;
  }
  // Without the library object the binding fails in the same way.
  systemservice::DestroySystemService();
  // Tried without a library object, function 24 still returns normally with 0, and 31 keeps its
  // neutral 1.
  EXPECT_EQ(Call(24), 0u);
  EXPECT_EQ(Call(31, {I(3), I(0)}), 1u);
}

TEST_F(SystemServiceTest, BoundFunctionsForwardToTheWindowAndItsSettings) {
  EXPECT_EQ(Call(8), 123u);
  Text name("old");
  Call(10, {P(&name)});
  EXPECT_EQ(std::string(name.GetText()), ENGINE_TEXT("星の記憶"));
  EXPECT_EQ(Call(11), 0u);
  EXPECT_EQ(Call(13), 1u);
  EXPECT_EQ(Call(11), 1u);
  host.leaveResult = false;
  EXPECT_EQ(Call(12), 0u);  // the window's own answer
  EXPECT_FALSE(host.fullScreen);
  EXPECT_EQ(Call(14), 1u);
  EXPECT_EQ(host.placementResets, 1);
  EXPECT_EQ(Call(15), 1u);
  EXPECT_EQ(host.presents, 1);
  EXPECT_EQ(Call(16), 1024u);
  EXPECT_EQ(Call(17), 768u);
  EXPECT_EQ(Call(18), 800u);
  EXPECT_EQ(Call(19), 600u);
  EXPECT_EQ(Call(22, {I(1)}), kSentinel);
  EXPECT_TRUE(host.freeView);
  EXPECT_EQ(Call(23), 1u);

  // Renderer options 0 and 1.
  EXPECT_EQ(Call(27, {I(2)}), 1u);
  // Functions 27 and 28 write and read option 0, functions 29 and 30 option 1. The values 2 and 0
  // differ from the starting 3 and 1, so both writes show.
  EXPECT_EQ(Call(29, {I(0)}), 1u);
  EXPECT_EQ(host.options[0], 2u);
  EXPECT_EQ(Call(28), 2u);
  EXPECT_EQ(Call(30), 0u);
  // Option 0 still holds 2, but a read that fails gives 0.
  host.optionsReadable = false;
  EXPECT_EQ(Call(28), 0u);

  // Window setting and cursor configuration: the interface's answer, the value through the ref.
  int32_t value = 77;
  // Once bound, the answer is the interface's own: id 4 is accepted, id 9 lies past the last one,
  // 6. Cursor options end at 2, so 3 is refused below.
  EXPECT_EQ(Call(31, {I(4), I(1)}), 1u);
  EXPECT_EQ(Call(32, {I(4), P(&value)}), 1u);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(Call(31, {I(9), I(1)}), 0u);
  // Set back to 77, so that a ref left alone by the refused read can be told from one that was
  // written.
  value = 77;
  EXPECT_EQ(Call(32, {I(9), P(&value)}), 0u);
  EXPECT_EQ(value, 77);
  EXPECT_EQ(Call(33, {I(1), I(1)}), 1u);
  EXPECT_EQ(Call(34, {I(1), P(&value)}), 1u);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(Call(33, {I(3), I(1)}), 0u);
  EXPECT_EQ(Call(34, {I(3), P(&value)}), 0u);

  Text folder;
  Call(35, {P(&folder)});
  EXPECT_STREQ(folder.GetText(), "Z:\\nowhere\\");
  // Bound, the answer follows the host's reset flag; with nothing bound the same function gives 1.
  EXPECT_EQ(Call(38), 0u);
  host.resetRequested = true;
  EXPECT_EQ(Call(38), 1u);
  EXPECT_EQ(Call(49), kSentinel);
  EXPECT_TRUE(host.screensaverOff);
}

TEST_F(SystemServiceTest, TheEventQueueIsEmptyAndPoppingLeavesTheIntAlone) {
  int32_t event = 77;
  EXPECT_EQ(Call(43), 0u);
  EXPECT_EQ(Call(44, {P(&event)}), 0u);
  EXPECT_EQ(event, 77);
  // Entries come out first in, first out.
  systemservice::GetSystemService()->eventQueue = {5, 6};
  // Function 43 only looks: it gives 1 and not the number of entries, and removes nothing.
  // Function 44 writes the oldest entry to the ref, takes it off the queue and answers 1.
  EXPECT_EQ(Call(43), 1u);
  EXPECT_EQ(Call(44, {P(&event)}), 1u);
  EXPECT_EQ(event, 5);
  EXPECT_EQ(Call(44, {P(&event)}), 1u);
  EXPECT_EQ(event, 6);
  EXPECT_EQ(Call(43), 0u);
}

TEST_F(SystemServiceTest, VolumeGroupsAreReachedOnlyForIndicesBelowTheGroupCount) {
  EXPECT_EQ(Call(0), 3u);
  Text name("kept");
  int32_t value = 77;
  // One index below zero, one equal to the group count and one equal to the size of the fake's
  // arrays. The refusal has to come before the volume object is reached, because the fake does not
  // check its index.
  for (int32_t index : {-1, 3, 64}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(Call(1, {I(index), P(&name)}), 0u);
    EXPECT_EQ(Call(2, {I(index), P(&value)}), 0u);
    EXPECT_EQ(Call(3, {I(index), P(&value)}), 0u);
    EXPECT_EQ(Call(4, {I(index), P(&value)}), 0u);
    EXPECT_EQ(Call(5, {I(index), P(&name)}), 0u);
    EXPECT_EQ(Call(6, {I(index), I(10)}), 0u);
    EXPECT_EQ(Call(7, {I(index), I(1)}), 0u);
  }
  EXPECT_STREQ(name.GetText(), "kept");
  EXPECT_EQ(value, 77);
  // A group without a name answers 0 as well.
  EXPECT_EQ(Call(1, {I(1), P(&name)}), 0u);
  EXPECT_STREQ(name.GetText(), "kept");
  EXPECT_EQ(Call(1, {I(2), P(&name)}), 1u);
  EXPECT_STREQ(name.GetText(), "Voice");

  EXPECT_EQ(Call(2, {I(1), P(&value)}), 1u);
  EXPECT_EQ(value, 50);
  EXPECT_EQ(Call(3, {I(2), P(&value)}), 1u);
  // The default of group 2, 80 + 2, and not its current volume, 25.
  EXPECT_EQ(value, 82);
  EXPECT_EQ(Call(4, {I(1), P(&value)}), 1u);
  EXPECT_EQ(value, 1);
  Text newName("SE");
  EXPECT_EQ(Call(5, {I(1), P(&newName)}), 1u);
  EXPECT_EQ(host.volumes.names[1], "SE");
  EXPECT_EQ(Call(6, {I(0), I(140)}), 1u);
  EXPECT_EQ(host.volumes.volumes[0], 100);
  EXPECT_EQ(Call(6, {I(0), I(-5)}), 1u);
  EXPECT_EQ(host.volumes.volumes[0], 0);
  EXPECT_EQ(Call(7, {I(0), I(1)}), 1u);
  EXPECT_TRUE(host.volumes.mutes[0]);

  // Without the sound engine there are no groups.
  host.withVolumes = false;
  // The calls above already reached the volumes, so this 0 shows that the volume interface is
  // asked for on each call and not kept like the bound ones.
  EXPECT_EQ(Call(0), 0u);
  EXPECT_EQ(Call(2, {I(0), P(&value)}), 0u);
}

TEST_F(SystemServiceTest, StringToFloatConvertsALeadingNumberOnly) {
  struct Case {
    const char* text;
    uint64_t result;
    float value;
  };
  // Leading spaces and an exponent belong to the number, and reading stops at the first character
  // that does not fit: "12abc" gives 12 and "1e2" gives 100. Without a number at the start the
  // answer is 0 and the ref keeps its 7.
  const Case cases[] = {
      {"2.5", 1, 2.5f},   {" -0.125", 1, -0.125f}, {"12abc", 1, 12.0f},
      {"1e2", 1, 100.0f}, {"abc1", 0, 7.0f},       {"", 0, 7.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Text text(c.text);
    float value = 7.0f;
    EXPECT_EQ(Call(26, {P(&text), P(&value)}), c.result);
    EXPECT_EQ(value, c.value);
  }
}

TEST_F(SystemServiceTest, TheManualIsARegularFileInsideTheGameFolder) {
  testsupport::TempDir game, outside;
  host.gameFolder = game.engine() + "\\";
  EXPECT_EQ(Call(42), 0u);
  game.MakeFolder("Manual/index.html");  // a folder of that name is not the manual
  EXPECT_EQ(Call(42), 0u);
  // Function 41 applies the same test as 42 before it opens anything, so nothing is recorded for a
  // folder.
  Call(41);
  EXPECT_TRUE(host.opened.empty());
  // Frees the name, so that the link can take the same place.
  std::filesystem::remove(game.HostPath("Manual/index.html"));

  // A link leading out of the game folder is not followed.
  outside.WriteFile("index.html", "<html></html>");
  std::filesystem::create_symlink(outside.HostPath("index.html"),
                                  game.HostPath("Manual/index.html"));
  EXPECT_EQ(Call(42), 0u);
  std::filesystem::remove(game.HostPath("Manual/index.html"));

  game.WriteFile("Manual/index.html", "<html></html>");
  EXPECT_EQ(Call(42), 1u);
  EXPECT_EQ(Call(41), kSentinel);
  ASSERT_EQ(host.opened.size(), 1u);
  // The host gets an engine path with backslashes. The game folder already ends in a separator,
  // and none is doubled when the rest is added.
  EXPECT_EQ(host.opened[0], game.engine() + "\\Manual\\index.html");
}

TEST_F(SystemServiceTest, DateTimeAndMachineInformationFillTheirRefs) {
  // No part of a valid date is -1, so a ref that was not filled fails the range checks below.
  int32_t year = -1, month = -1, day = -1, weekday = -1;
  const std::time_t before = std::time(nullptr);
  Call(36, {P(&year), P(&month), P(&day), P(&weekday)});
  std::tm now{};
  localtime_r(&before, &now);
  // Around midnight the day may have changed between the two readings.
  if (day == now.tm_mday) {
    // std::tm counts years from 1900 and months from 0, while the library gives the calendar year
    // and months 1 to 12. The weekday keeps the std::tm numbering, in which Sunday is 0.
    EXPECT_EQ(year, now.tm_year + 1900);
    EXPECT_EQ(month, now.tm_mon + 1);
    EXPECT_EQ(weekday, now.tm_wday);
  }
  EXPECT_GE(month, 1);
  EXPECT_LE(month, 12);
  EXPECT_GE(weekday, 0);
  EXPECT_LE(weekday, 6);
  int32_t hour = -1, minute = -1, second = -1;
  Call(37, {P(&hour), P(&minute), P(&second)});
  EXPECT_GE(hour, 0);
  EXPECT_LE(hour, 23);
  EXPECT_GE(minute, 0);
  EXPECT_LE(minute, 59);
  EXPECT_GE(second, 0);
  // 60 is allowed because std::tm leaves room for a leap second.
  EXPECT_LE(second, 60);

  Text vendor("kept"), brand("kept");
  int32_t signature = 77, features = 77;
  // Only the third of the four refs is missing, yet the other three stay as they were: the
  // function checks them all before it writes.
  Call(45, {P(&vendor), P(&signature), 0, P(&brand)});  // a missing argument: nothing
  EXPECT_STREQ(vendor.GetText(), "kept");
  EXPECT_EQ(signature, 77);
  Call(45, {P(&vendor), P(&signature), P(&features), P(&brand)});
  const win32only::CPUName cpu = win32only::GetCPUName();
  EXPECT_EQ(vendor.GetText(), cpu.vendor);
  // Compared without a sign, because a script int carries the same 32 bits and is negative when
  // the top bit is set.
  EXPECT_EQ(uint32_t(signature), cpu.signature);
  EXPECT_EQ(uint32_t(features), cpu.features);
  EXPECT_EQ(brand.GetText(), cpu.brand);

  int32_t total = -1, used = -1;
  // The same rule with two refs: `total` is usable but stays at -1, because `used` is missing.
  Call(46, {P(&total), 0});
  EXPECT_EQ(total, -1);
  Call(46, {P(&total), P(&used)});
  EXPECT_GT(total, 0);
  EXPECT_GT(used, 0);
  EXPECT_LE(used, total);

  Text os, desktop("kept");
  Call(47, {P(&os)});
  std::string expected;
  win32only::GetOSName(expected);
  EXPECT_EQ(os.GetText(), expected);
  Call(48, {P(&desktop)});
  win32only::GetDesktopModeText(expected);
  EXPECT_EQ(desktop.GetText(), expected);

  const uint64_t working = Call(50);
  EXPECT_GT(working, 0u);
  EXPECT_LE(int64_t(working), int64_t(total));
}

TEST_F(SystemServiceTest, CaptureAndRendererQuestionsGiveTheAnswersWithoutThoseParts) {
  EXPECT_EQ(Call(20, {0}), 0u);
  // Includes 1 and 2, which work once there is a renderer, so the missing renderer alone is enough
  // for the 0.
  for (int32_t divisor : {0, 1, 2, 3}) EXPECT_EQ(Call(21, {0, I(divisor)}), 0u);
  EXPECT_EQ(Call(51), 0u);
  EXPECT_EQ(Call(52, {I(1)}), kSentinel);
  EXPECT_EQ(Call(53), 0u);
}

// The default source is the component supplier's "graph" row: binding waits for the
// process-wide graph component and takes that one.
TEST_F(SystemServiceTest, BindingTakesTheProcessWideGraphFromTheSupplier) {
  systemservice::SetGraphComponentSource(nullptr);
  // Removes any graph the process still has, so that the first attempt to bind must fail and the
  // second depends on CreateGraph alone.
  graph::DestroyGraph();
  EXPECT_EQ(Call(24), 0u);
  ASSERT_TRUE(graph::CreateGraph());
  EXPECT_EQ(Call(24), 1u);
  systemservice::CApp* app = systemservice::GetSystemService();
  EXPECT_EQ(app->graph, static_cast<void*>(graph::GetGraph()));
  // Bound now, but without a renderer to copy the screen the captures give 0.
  EXPECT_EQ(Call(20, {0}), 0u);
  EXPECT_EQ(Call(21, {0, I(2)}), 0u);
  // The graph belongs to the whole process, so it is taken away again and cannot satisfy a binding
  // in a later test.
  graph::DestroyGraph();
}

TEST(SystemServiceLibrary, IsRegisteredAsTheBuiltinLibrary) {
  // Made before the library registers, so the guard sees the state that the registration changes.
  const brelvm::testing::SavedBuiltinRegistration saved("SystemService");
  EXPECT_TRUE(RegisterSystemServiceLibrary());
  EXPECT_EQ(hllbinder::CHLLBinder("SystemService").GetBuiltinDispatch(), &SystemService_Dispatch);
}

// The harness's main system with the host faces added.
class ScriptHost : public IMainSystem {
 public:
  ScriptHost(IMainSystem* inner, FakeHost* faces) : inner_(inner), faces_(faces) {}
  void* QueryInterface(const InterfaceID* id) override {
    // The fake faces answer first, and whatever they do not offer comes from the harness's own
    // main system. An interface known to both is therefore the fake one. Both pointers are
    // borrowed and must outlive this object.
    if (void* answer = faces_->QueryInterface(id)) return answer;
    return inner_->QueryInterface(id);
  }

 private:
  IMainSystem* inner_;
  FakeHost* faces_;
};

// Declares the library's functions 0 to 21 (the function numbers are the declaration positions)
// and gives the declaration back for more.
auto DeclareThroughCapture(scriptasm::Program& p) {
  auto lib = p.Library("SystemService");
  // The order fixes the numbers, so a function added or left out in the middle shifts all the
  // later ones. "Unused9" only holds place 9, which gives GetGameName its number 10.
  lib.Function("GetNumofVolumeGroup", kTypeInt)
      .Function("GetVolumeGroupName", kTypeInt, {{"i", kTypeInt}, {"s", kTypeRefString}})
      .Function("GetVolumeGroupVolume", kTypeInt, {{"i", kTypeInt}, {"v", kTypeRefInt}})
      .Function("GetVolumeGroupDefaultVolume", kTypeInt, {{"i", kTypeInt}, {"v", kTypeRefInt}})
      .Function("GetVolumeGroupMute", kTypeInt, {{"i", kTypeInt}, {"v", kTypeRefInt}})
      .Function("SetVolumeGroupName", kTypeInt, {{"i", kTypeInt}, {"s", kTypeString}})
      .Function("SetVolumeGroupVolume", kTypeInt, {{"i", kTypeInt}, {"v", kTypeInt}})
      .Function("SetVolumeGroupMute", kTypeInt, {{"i", kTypeInt}, {"b", kTypeBool}})
      .Function("GetGameVersion", kTypeInt)
      .Function("Unused9", kTypeVoid)  // a number the library does not have
      .Function("GetGameName", kTypeVoid, {{"name", kTypeRefString}});
  // These take no arguments and give an int; they fill the numbers 11 to 19, which puts the two
  // capture functions at 20 and 21.
  for (const char* name : {"IsFullScreen", "ChangeNormalScreen", "ChangeFullScreen",
                           "InitWindowPosition", "PresentScreen", "GetBaseViewWidth",
                           "GetBaseViewHeight", "GetViewWidth", "GetViewHeight"}) {
    lib.Function(name, kTypeInt);
  }
  lib.Function("CaptureScreen", kTypeInt, {{"pixels", kTypeArrayInt}})
      .Function("CaptureScreenScaled", kTypeInt, {{"pixels", kTypeArrayInt}, {"d", kTypeInt}});
  return lib;
}

// Functions 0 to 32: DeclareThroughCapture's, then 22 to 32 in table order.
auto DeclareThroughWindowSetting(scriptasm::Program& p) {
  auto lib = DeclareThroughCapture(p);
  // Continues at 22, because the part before ends at 21. The script test below needs StringToFloat
  // at 26 and GetWindowSetting at 32, so the functions in between are declared even though it does
  // not call them.
  lib.Function("SetFreeViewSize", kTypeVoid, {{"on", kTypeBool}})
      .Function("GetFreeViewSize", kTypeInt)
      .Function("IsAvailable", kTypeInt)
      .Function("Bind", kTypeInt)
      .Function("StringToFloat", kTypeInt, {{"text", kTypeString}, {"value", kTypeRefFloat}})
      .Function("SetDXOption0", kTypeInt, {{"v", kTypeInt}})
      .Function("GetDXOption0", kTypeInt)
      .Function("SetDXOption1", kTypeInt, {{"v", kTypeInt}})
      .Function("GetDXOption1", kTypeInt)
      .Function("SetWindowSetting", kTypeInt, {{"id", kTypeInt}, {"value", kTypeInt}})
      .Function("GetWindowSetting", kTypeInt, {{"id", kTypeInt}, {"value", kTypeRefInt}});
  return lib;
}

TEST(SystemServiceScript, AScriptReadsTheHostThroughTheDeclaredFunctions) {
  const brelvm::testing::SavedBuiltinRegistration saved("SystemService");
  ASSERT_TRUE(RegisterSystemServiceLibrary());
  systemservice::SetGraphComponentSource(FakeGraph);
  ASSERT_TRUE(systemservice::CreateSystemService());
  {
    brelvm::testing::VMHarness vm;
    FakeHost faces;
    faces.ini.gameName = "Demo";
    ScriptHost main(&vm.host(), &faces);
    mainsystem::RegisterEntry() = &main;

    scriptasm::Program p;
    DeclareThroughWindowSetting(p);
    // The starting values differ from what the host will answer, so a global that the script
    // failed to write shows up.
    p.Global("version", kTypeInt).Init(77);
    p.Global("width", kTypeInt).Init(77);
    p.Global("converted", kTypeInt).Init(77);
    p.Global("setting", kTypeInt).Init(77);
    p.Global("answer", kTypeInt).Init(77);
    p.Global("number", kTypeFloat).Init(7.5f);
    p.Global("name", kTypeString).Init("kept");
    auto& f = p.Function("main", kTypeInt);
    // The destination goes on the stack before the call. CALLHLL adds the result, ASSIGN stores
    // it, and POP drops the value that ASSIGN leaves behind.
    f.PushGlobal("version").Emit("CALLHLL", "SystemService", "GetGameVersion");
    f.Emit("ASSIGN").Emit("POP");
    // This function has no result: the script pushes only the ref to `name`, and no ASSIGN or POP
    // follows.
    f.PushGlobal("name").Emit("REF").Emit("CALLHLL", "SystemService", "GetGameName");
    f.PushGlobal("width").Emit("CALLHLL", "SystemService", "GetViewWidth");
    f.Emit("ASSIGN").Emit("POP");
    // `converted` is the destination of the result, then come the two arguments: the text and the
    // ref to `number`. "3.25 m" gives 1 and writes 3.25, since reading stops at the space.
    f.PushGlobal("converted").Emit("S_PUSH", "3.25 m").PushGlobal("number");
    f.Emit("CALLHLL", "SystemService", "StringToFloat");
    f.Emit("ASSIGN").Emit("POP");
    // Two values come back: the interface's answer goes to `answer`, the setting itself through
    // the ref to `setting`. Entry 3 of the fake's settings is 1, so both end as 1.
    f.PushGlobal("answer").Emit("PUSH", 3).PushGlobal("setting");
    f.Emit("CALLHLL", "SystemService", "GetWindowSetting");
    f.Emit("ASSIGN").Emit("POP");
    f.Emit("PUSH", 0).Emit("RETURN");
    ASSERT_TRUE(vm.Run(p));
    EXPECT_EQ(vm.Int("version"), 123);
    EXPECT_EQ(vm.String("name"), "Demo");
    EXPECT_EQ(vm.Int("width"), 800);
    EXPECT_EQ(vm.Int("converted"), 1);
    EXPECT_EQ(vm.Float("number"), 3.25f);
    EXPECT_EQ(vm.Int("answer"), 1);
    EXPECT_EQ(vm.Int("setting"), 1);
    // This message reports that main has finished, so it is expected even from a good run.
    // Comparing the whole list shows that nothing else was reported.
    EXPECT_EQ(vm.Errors(), std::vector<std::string>{"main関数の処理が終わりました"});
  }
  systemservice::DestroySystemService();
  systemservice::SetGraphComponentSource(nullptr);
}

// ---- screen capture -------------------------------------------------------------------------
// A script captures the view into its arrays, whole and reduced, through a renderer that draws a
// known picture.

// The bytes of the view's picture at a pixel: R and G follow x and y, B carries their high bits
// and a small pattern, so a shift, a flip, a wrong row step or a wrong sample shows.
std::array<uint8_t, 4> ViewPixel(int32_t x, int32_t y) {
  // Bits 0 and 1 of B hold x >> 8, bits 2 and 3 hold y >> 8, and the upper four the pattern; two
  // bits are enough because x stays below 800 and y below 600. Pixel (300, 200) gives R 44, G 200
  // and B 1 + 12 * 16 = 193.
  return {uint8_t(x), uint8_t(y), uint8_t((x >> 8) | (y >> 8) << 2 | ((x + 2 * y) % 16) << 4), 255};
}

// One element as the script reads it: the pixel's bytes R, G, B, A as a little-endian int.
int32_t ViewElement(int32_t x, int32_t y) {
  const std::array<uint8_t, 4> p = ViewPixel(x, y);
  // Put together without a sign, because 255 shifted by 24 does not fit an int. Alpha fills the
  // top byte, so each expected element is negative; pixel (300, 200) is 0xFFC1C82C.
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                 uint32_t(p[3]) << 24);
}

struct CaptureCase {
  std::string array;
  int32_t divisor;  // 0 calls CaptureScreen, anything else CaptureScreenScaled with divisor - 1
};

// Entry k of `results` and of `arrays` belongs to case k. The values are copies, so they remain
// usable after the harness is gone.
struct CaptureRun {
  std::vector<int32_t> results;
  std::vector<std::vector<int32_t>> arrays;
  std::vector<std::string> errors;
};

constexpr int32_t kWhole = 0;
// Moves the divisor up by one to keep 0 free for the whole capture: Scaled(2) is 3 and Scaled(0)
// is 1, and RunCaptures takes the one off again. A divisor of -1 cannot be expressed, since it
// would become kWhole.
int32_t Scaled(int32_t divisor) {
  return divisor + 1;
}

// Runs one script that first gives every array the two elements 7 and 8, then captures into
// each as its case says; the host answers the renderer given (or none).
CaptureRun RunCaptures(IGraphEngine* renderer, const std::vector<CaptureCase>& cases) {
  brelvm::testing::VMHarness vm;
  FakeHost faces;
  faces.renderer = renderer;
  ScriptHost main(&vm.host(), &faces);
  mainsystem::RegisterEntry() = &main;

  scriptasm::Program p;
  DeclareThroughCapture(p);
  auto& f = p.Function("main", kTypeInt);
  for (size_t k = 0; k < cases.size(); ++k) {
    const std::string& array = cases[k].array;
    p.Global(array, kTypeArrayInt, 1);
    // Starts at 77, so a 0 among the results was really written by the capture call.
    p.Global("r" + std::to_string(k), kTypeInt).Init(77);
    // Allocates two elements in one dimension. With 7 and 8 stored in them below, an array that a
    // refused capture left alone can be recognised by both its length and its contents.
    f.PushGlobal(array).Emit("PUSH", 2).Emit("PUSH", 1).Emit("A_ALLOC");
    for (int32_t i = 0; i < 2; ++i) {
      f.PushGlobal(array).Emit("REF").Emit("PUSH", i).Emit("PUSH", 7 + i).Emit("ASSIGN");
      f.Emit("POP");
    }
  }
  for (size_t k = 0; k < cases.size(); ++k) {
    // The result's destination lies below the arguments, as in the script test above.
    f.PushGlobal("r" + std::to_string(k));
    // The array itself, with the reference the call gives back afterwards.
    f.PushGlobal(cases[k].array).Emit("REF").Emit("DUP").Emit("SP_INC");
    if (cases[k].divisor == kWhole) {
      f.Emit("CALLHLL", "SystemService", "CaptureScreen");
    } else {
      // Undoes the shift made by Scaled, so the script passes the real divisor, which may be 0 or
      // negative.
      f.Emit("PUSH", cases[k].divisor - 1).Emit("CALLHLL", "SystemService", "CaptureScreenScaled");
    }
    f.Emit("ASSIGN").Emit("POP");
  }
  f.Emit("PUSH", 0).Emit("RETURN");

  CaptureRun run;
  // EXPECT and not ASSERT, because the fatal form returns without a value and cannot be used in a
  // function that returns one.
  EXPECT_TRUE(vm.Run(p));
  for (size_t k = 0; k < cases.size(); ++k) {
    run.results.push_back(vm.Int("r" + std::to_string(k)));
    run.arrays.push_back(vm.IntArray(cases[k].array));
  }
  run.errors = vm.Errors();
  mainsystem::RegisterEntry() = &vm.host();  // `main` goes before the harness
  return run;
}

class SystemServiceCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(RegisterSystemServiceLibrary());
    canvasmaker::CreateCanvasMaker();
    // The binding waits for the process-wide graph, so it is made before the library object and
    // before the script that makes the first call.
    ASSERT_TRUE(graph::CreateGraph());
    systemservice::SetGraphComponentSource(nullptr);  // the supplier's "graph" row
    ASSERT_TRUE(systemservice::CreateSystemService());
  }
  void TearDown() override {
    systemservice::DestroySystemService();
    presenter_.reset();  // detaches the plug-in and lets the renderer go before its window
    plugin_.reset();
    picture_.reset();
    // Null when the test did not call StartRenderer or the window could not be made.
    if (window_ != nullptr) platform::DestroyWindow(window_);
    graph::DestroyGraph();
    canvasmaker::DestroyCanvasMaker();
  }

  // The real renderer on a hidden window, drawing the picture over the 800 x 600 view.
  IGraphEngine* StartRenderer() {
    // From here on, each step that can fail returns null at once; what was made until then stays
    // in the members, and TearDown clears it away.
    picture_ = common::AdoptRef(new testsupport::Picture(800, 600));
    for (int32_t y = 0; y < 600; ++y) {
      for (int32_t x = 0; x < 800; ++x) {
        const std::array<uint8_t, 4> pixel = ViewPixel(x, y);
        // Each pixel's address comes from the picture, so this loop does not depend on the length
        // of its rows in memory.
        std::memcpy(picture_->GetPixelAddress(x, y), pixel.data(), 4);
      }
    }
    platform::WindowCreateParams params;
    params.title = "capture test";
    params.style = 0;
    params.width = 800;
    params.height = 600;
    params.proc = platform::DefWindowProc;
    window_ = platform::CreateWindowEx(params);
    if (window_ == nullptr) return nullptr;
    presenter_ = std::make_unique<CSurfaceUpdater>();
    presenter_->SetViewSize(800, 600);
    presenter_->SetClientSize(800, 600);
    IGraphEngine* engine = presenter_->Factory().GetGraphEngine(window_, nullptr, 800, 600, 800,
                                                                600, false, presenter_->DXOption());
    if (engine == nullptr) return nullptr;
    // From here on `engine` is a borrowed pointer, valid as long as presenter_. Without this
    // Release one reference would remain, and resetting the presenter would not end the renderer.
    engine->Release();  // the presenter's factory keeps its own reference
    if (!engine->Initialize()) return nullptr;
    // Added only once the renderer is initialized. Without the plug-in the view would not show the
    // known picture that the test compares with.
    plugin_ = common::AdoptRef(new testsupport::PicturePlugin(engine, picture_.get()));
    if (!engine->AddPlugin(plugin_.get())) return nullptr;
    return engine;
  }

  // Declared first, so it is made before SetUp registers the library and destroyed after the other
  // members.
  brelvm::testing::SavedBuiltinRegistration saved_{"SystemService"};
  common::Ref<testsupport::Picture> picture_;
  common::Ref<testsupport::PicturePlugin> plugin_;
  platform::HWND window_ = nullptr;
  std::unique_ptr<CSurfaceUpdater> presenter_;
};

TEST_F(SystemServiceCapture, TheScriptReadsTheViewWholeAndReduced) {
  IGraphEngine* engine = StartRenderer();
  ASSERT_NE(engine, nullptr);
  // The order matters: the table below pairs the first three cases with their sizes, and the last
  // loop expects the rest to be refused. 1024 is a power of two, but 800 / 1024 and 600 / 1024 are
  // both 0, so no pixel is left.
  const CaptureRun run = RunCaptures(engine, {{"whole", kWhole},
                                              {"half", Scaled(2)},
                                              {"quarter", Scaled(4)},
                                              {"third", Scaled(3)},
                                              {"zero", Scaled(0)},
                                              {"negative", Scaled(-2)},
                                              {"tooSmall", Scaled(1024)}});
  EXPECT_EQ(run.errors, std::vector<std::string>{"main関数の処理が終わりました"});
  ASSERT_EQ(run.results.size(), 7u);
  // The reduced pictures take every divisor-th pixel of every divisor-th row.
  const struct {
    int32_t divisor, width, height;
  } taken[] = {{1, 800, 600}, {2, 400, 300}, {4, 200, 150}};
  for (size_t k = 0; k < std::size(taken); ++k) {
    const auto& t = taken[k];
    SCOPED_TRACE(t.divisor);
    EXPECT_EQ(run.results[k], 1);
    const std::vector<int32_t>& got = run.arrays[k];
    ASSERT_EQ(got.size(), size_t(t.width) * size_t(t.height));
    int wrong = 0;
    for (int32_t y = 0; y < t.height; ++y) {
      for (int32_t x = 0; x < t.width; ++x) {
        // The array holds the picture row by row without gaps. With divisor 2 the rows are 400
        // long, so reduced pixel (3, 2) is element 803 and must equal view pixel (6, 4).
        const int32_t want = ViewElement(x * t.divisor, y * t.divisor);
        const int32_t element = got[size_t(y) * size_t(t.width) + size_t(x)];
        // Counts each wrong element but describes only the first five; otherwise a shifted picture
        // could fill the log with hundreds of thousands of lines.
        if (element != want && ++wrong <= 5) {
          ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << element << " not " << want;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
  // Divisors that are not powers of two, or leave no pixel, give 0 and leave the array alone.
  for (size_t k = 3; k < run.results.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(run.results[k], 0);
    EXPECT_EQ(run.arrays[k], (std::vector<int32_t>{7, 8}));
  }
}

TEST_F(SystemServiceCapture, AFailedScreenCopyGivesZeroAndTheRendererIsReleased) {
  hosttest::CallLog log;
  auto engine = common::AdoptRef(new hosttest::FakeGraphEngine(log));
  // The fake fails the calls named here but still notes them in log.calls.
  log.failing = {"CaptureToSurface"};
  CaptureRun run = RunCaptures(engine.get(), {{"whole", kWhole}, {"half", Scaled(2)}});
  EXPECT_EQ(run.results, (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(run.arrays, (std::vector<std::vector<int32_t>>{{7, 8}, {7, 8}}));
  // One entry for each of the two captures, so a failed copy is not tried again.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"CaptureToSurface", "CaptureToSurface"}));
  // The one reference is the test's own. Each query through FakeHost added another, so the library
  // gives it back on the failing path too.
  EXPECT_EQ(engine->RefCount(), 1);

  // A copy that works: the surface handed over is the view's size, the reference goes back.
  log.failing.clear();
  log.calls.clear();
  std::vector<std::pair<int32_t, int32_t>> sizes;
  // Runs while the library has the screen copied and notes the size of the surface it handed over.
  engine->capture = [&sizes](ISurface* surface) {
    sizes.emplace_back(surface->GetWidth(), surface->GetHeight());
  };
  run = RunCaptures(engine.get(), {{"half", Scaled(2)}});
  EXPECT_EQ(run.results, std::vector<int32_t>{1});
  EXPECT_EQ(run.arrays[0].size(), 400u * 300u);
  // The surface has the full 800 x 600 although the script gets 400 * 300 = 120000 elements: the
  // library copies the whole view first and reduces it afterwards.
  EXPECT_EQ(sizes, (std::vector<std::pair<int32_t, int32_t>>{{800, 600}}));
  EXPECT_EQ(engine->RefCount(), 1);
}

// Functions 33 to 53 after DeclareThroughWindowSetting's 0 to 32, so that a script reaches the last
// ones.
auto DeclareThroughTextureSwitch(scriptasm::Program& p) {
  auto lib = DeclareThroughWindowSetting(p);
  // Continues at 33 and ends with GetTextureSwitch at 53, the highest number the library knows.
  // "Nop39" and "Nop40" hold the two empty slots, which the library accepts but which do nothing,
  // so that OpenManual gets 41.
  lib.Function("SetMouseCursorConfig", kTypeInt, {{"id", kTypeInt}, {"value", kTypeInt}})
      .Function("GetMouseCursorConfig", kTypeInt, {{"id", kTypeInt}, {"value", kTypeRefInt}})
      .Function("GetGameFolder", kTypeVoid, {{"folder", kTypeRefString}})
      .Function("GetLocalDate", kTypeVoid,
                {{"y", kTypeRefInt}, {"m", kTypeRefInt}, {"d", kTypeRefInt}, {"w", kTypeRefInt}})
      .Function("GetLocalTime", kTypeVoid,
                {{"h", kTypeRefInt}, {"m", kTypeRefInt}, {"s", kTypeRefInt}})
      .Function("IsResetOnce", kTypeInt)
      .Function("Nop39", kTypeVoid)
      .Function("Nop40", kTypeVoid)
      .Function("OpenManual", kTypeVoid)
      .Function("ExistsManual", kTypeInt)
      .Function("IsEventQueued", kTypeInt)
      .Function("PopEvent", kTypeInt, {{"event", kTypeRefInt}})
      .Function("GetCPUInfo", kTypeVoid,
                {{"vendor", kTypeRefString},
                 {"signature", kTypeRefInt},
                 {"features", kTypeRefInt},
                 {"brand", kTypeRefString}})
      .Function("GetPhysicalMemory", kTypeVoid, {{"total", kTypeRefInt}, {"used", kTypeRefInt}})
      .Function("GetOSName", kTypeVoid, {{"name", kTypeRefString}})
      .Function("GetDesktopMode", kTypeVoid, {{"mode", kTypeRefString}})
      .Function("DisableScreensaver", kTypeVoid)
      .Function("GetProcessMemory", kTypeInt)
      .Function("GetGraphicsResourceSize", kTypeInt)
      .Function("SetTextureSwitch", kTypeVoid, {{"on", kTypeBool}})
      .Function("GetTextureSwitch", kTypeInt);
  return lib;
}

// The resource total and the texture switch reach the running renderer: the switch colours the
// mip levels until it is turned off, and the renderer's reference goes back after each call.
TEST_F(SystemServiceCapture, TheScriptReadsTheResourceTotalAndFlipsTheTextureSwitch) {
  IGraphEngine* engine = StartRenderer();
  ASSERT_NE(engine, nullptr);
  // Gives the resource total something to count and the texture switch something to make again.
  common::Ref<ITexture> texture = common::AdoptRef(engine->CreateTexture());
  auto small = common::AdoptRef(new testsupport::Picture(4, 4));
  ASSERT_TRUE(texture->Create(small.get(), true));
  small.reset();  // the texture keeps its own reference
  // Read before the script runs. The script in turn asks for its size before it touches the
  // switch, so both numbers describe the same state.
  const uint32_t total = engine->GetVideoMemoryUsage();
  ASSERT_GT(total, 0u);

  brelvm::testing::VMHarness vm;
  FakeHost faces;
  faces.renderer = engine;
  ScriptHost main(&vm.host(), &faces);
  mainsystem::RegisterEntry() = &main;
  scriptasm::Program p;
  DeclareThroughTextureSwitch(p);
  for (const char* name : {"size", "on", "off"}) p.Global(name, kTypeInt).Init(77);
  auto& f = p.Function("main", kTypeInt);
  f.PushGlobal("size").Emit("CALLHLL", "SystemService", "GetGraphicsResourceSize");
  f.Emit("ASSIGN").Emit("POP");
  // Turns the switch on, reads it, turns it off and reads it again. The renderer thus ends with
  // the switch off, which is checked on the renderer itself after the run.
  f.Emit("PUSH", 1).Emit("CALLHLL", "SystemService", "SetTextureSwitch");
  f.PushGlobal("on").Emit("CALLHLL", "SystemService", "GetTextureSwitch");
  f.Emit("ASSIGN").Emit("POP");
  f.Emit("PUSH", 0).Emit("CALLHLL", "SystemService", "SetTextureSwitch");
  f.PushGlobal("off").Emit("CALLHLL", "SystemService", "GetTextureSwitch");
  f.Emit("ASSIGN").Emit("POP");
  f.Emit("PUSH", 0).Emit("RETURN");
  EXPECT_TRUE(vm.Run(p));
  EXPECT_EQ(vm.Errors(), std::vector<std::string>{"main関数の処理が終わりました"});
  // `main` is destroyed before the harness, so the entry must stop pointing to it first.
  mainsystem::RegisterEntry() = &vm.host();
  EXPECT_EQ(vm.Int("size"), int32_t(total));
  EXPECT_EQ(vm.Int("on"), 1);
  EXPECT_EQ(vm.Int("off"), 0);
  EXPECT_FALSE(engine->GetMipmapColoring());
  EXPECT_TRUE(texture->IsCreated());  // made again after each flip
  // Let go before the count is read, so that the texture cannot affect it.
  texture.reset();
  // Release returns the references that remain, so this pair reads the count without changing it.
  // More than 1 would mean that a script call had kept the renderer.
  engine->AddRef();
  EXPECT_EQ(engine->Release(), 1);  // only the presenter's factory holds it
}
}  // namespace
}  // namespace tarn
