// The Clipboard, InstallInfo, InputString and FileDialog libraries: their function numbers,
// the neutral answers without their services, and what each does with them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/common.h"
#include "foundation/engine_text.h"
#include "foundation/interface_registry.h"
#include "foundation/startup_ini.h"
#include "foundation/system_helpers.h"
#include "foundation/window_interfaces.h"
#include "host/clipboard_library.h"
#include "host/file_dialog_library.h"
#include "host/input_string.h"
#include "host/input_string_library.h"
#include "host/install_info_library.h"
#include "platform/clipboard.h"
#include "platform/file_chooser.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "vm/hll.h"
#include "vm/tests/saved_builtin_registration.h"
#include "vm/vm_interfaces.h"

namespace tarn {
namespace {

// Calls four builtin libraries through their dispatch functions, which take a function number,
// 64-bit argument slots and a result slot. The fixture makes FakeMain the registry entry, so a
// library finds its services by asking FakeMain for interfaces, and the `with...` flags take one
// service away at a time. Call puts kSentinel into the result slot first, so finding it afterwards
// means the function gave no result. The registry has to exist before its entry is set, and the
// clipboard and input objects before the calls that rely on them.
constexpr uint64_t kSentinel = 0x5A5A5A5A5A5A5A5Aull;

// A plain text object as the VM hands one to a library.
using Text = common::CStringWrapper;

// A one-dimensional array of strings; `holes` are indices whose element is missing.
class StringArray : public IVMArray {
 public:
  // A hole still counts as an element: {"*.dat"} with holes {0} reports one element, yet
  // GetString(0) is null. Nothing is added to items_ after construction, so the pointers that
  // GetString gives into the vector stay valid as long as the array.
  explicit StringArray(std::vector<std::string> items, std::vector<int32_t> holes = {})
      : holes_(std::move(holes)) {
    for (auto& item : items) items_.emplace_back(std::move(item));
  }
  int32_t GetElementType() override { return 12; }
  const char* GetStructName() override { return nullptr; }
  uint32_t GetNumof() override { return uint32_t(items_.size()); }
  int32_t GetRank() override { return 1; }
  int32_t* GetIntPtr(int32_t) override { return nullptr; }
  float* GetFloatPtr(int32_t) override { return nullptr; }
  // Null means a hole or an index outside the array; only GetNumof tells the two apart. The text
  // still belongs to the array.
  IString* GetString(int32_t index) override {
    for (int32_t hole : holes_) {
      if (hole == index) return nullptr;
    }
    return index >= 0 && size_t(index) < items_.size() ? &items_[size_t(index)] : nullptr;
  }
  IVMStruct* GetStruct(int32_t) override { return nullptr; }
  IVMArray* GetSubArray(int32_t) override { return nullptr; }
  // The array is read-only: setters and allocation calls refuse, and the contents stay as
  // constructed.
  bool SetInt(int32_t, int32_t) override { return false; }
  bool SetFloat(int32_t, float) override { return false; }
  bool SetString(int32_t, const char*) override { return false; }
  bool Alloc(const int32_t*, int32_t) override { return false; }
  bool Realloc(const int32_t*, int32_t) override { return false; }
  bool Free() override { return false; }

 private:
  std::vector<Text> items_;
  std::vector<int32_t> holes_;
};

class FakeWindow : public IMainWindow {
 public:
  platform::HWND GetHWND() override { return nullptr; }
  bool ResetPlacement() override { return true; }
  bool IsForeground() override { return true; }
  bool Present() override { return true; }
};

// The flags are read on each query, so a test can withdraw a service halfway. The service objects
// stay alive as members, and a library that kept its pointer can still use it.
class FakeMain : public IMainSystem {
 public:
  void* QueryInterface(const InterfaceID* id) override {
    // Cast to the interface before the pointer becomes void*, because the caller turns it straight
    // back into that interface and a base class may sit at another address than the object.
    if (IsEqualInterfaceID(*id, IID_ITarnIni) && withIni) return static_cast<ITarnIni*>(&ini);
    if (IsEqualInterfaceID(*id, IID_IInputString) && withInput)
      return static_cast<IInputString*>(&input);
    if (IsEqualInterfaceID(*id, IID_IMainWindow) && withWindow) {
      return static_cast<IMainWindow*>(&window);
    }
    return nullptr;
  }
  startup::CIniFile ini;
  CInputString input;
  FakeWindow window;
  bool withIni = true;
  bool withInput = true;
  bool withWindow = true;
};

class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mainsystem::CreateRegistry();
    // RegisterEntry gives the slot itself, so the assignment changes what later lookups find.
    // TearDown destroys the registry before the member `main` goes.
    mainsystem::RegisterEntry() = &main;
  }
  void TearDown() override { mainsystem::DestroyRegistry(); }

  using Dispatch = bool (*)(int32_t, uint64_t*, uint64_t*);
  // Slots the test leaves out are 0, which a pointer argument reads as null. The number must be
  // one the library knows; refused numbers are tested without this helper.
  static uint64_t Call(Dispatch fn, int32_t function, std::vector<uint64_t> args = {}) {
    args.resize(26, 0);
    uint64_t result = kSentinel;
    EXPECT_TRUE(fn(function, args.data(), &result)) << function;
    return result;
  }
  static uint64_t P(const void* p) { return hll::FromPointer(p); }

  FakeMain main;
};

TEST_F(LibraryTest, UnknownNumbersAreRefusedByEveryLibrary) {
  struct Library {
    Dispatch fn;
    int32_t firstUnknown;
  };
  for (const Library& library :
       {Library{Clipboard_Dispatch, 2}, Library{InstallInfo_Dispatch, 2},
        Library{InputString_Dispatch, 10}, Library{FileDialog_Dispatch, 2}}) {
    // Tries the first number past the table, a negative one and a distant one: for InputString
    // these are 10, -1 and 1000.
    for (int32_t function : {library.firstUnknown, -1, 1000}) {
      uint64_t args[26] = {};
      uint64_t result = kSentinel;
      EXPECT_FALSE(library.fn(function, args, &result)) << function;
      EXPECT_EQ(result, kSentinel);
    }
  }
}

TEST_F(LibraryTest, RegistersEachLibraryUnderItsName) {
  struct Row {
    const char* name;
    bool (*registerFn)();
    Dispatch fn;
  };
  for (const Row& row : {Row{"Clipboard", RegisterClipboardLibrary, Clipboard_Dispatch},
                         Row{"InstallInfo", RegisterInstallInfoLibrary, InstallInfo_Dispatch},
                         Row{"InputString", RegisterInputStringLibrary, InputString_Dispatch},
                         Row{"FileDialog", RegisterFileDialogLibrary, FileDialog_Dispatch}}) {
    SCOPED_TRACE(row.name);
    // Made before the registration and alive until the end of the loop body, so it covers both the
    // registration and the lookup.
    const brelvm::testing::SavedBuiltinRegistration saved(row.name);
    EXPECT_TRUE(row.registerFn());
    EXPECT_EQ(hllbinder::CHLLBinder(row.name).GetBuiltinDispatch(), row.fn);
  }
}

// --- Clipboard ---

TEST_F(LibraryTest, ClipboardMovesEngineTextBothWays) {
  ASSERT_TRUE(clipboard::CreateClipboard());
  Text out(ENGINE_TEXT("選択肢 一"));
  // Function 0 has no result, hence the sentinel. The text goes in as engine text and arrives on
  // the platform clipboard as the plain literal, so the library converts it on the way; function 1
  // converts back.
  EXPECT_EQ(Call(Clipboard_Dispatch, 0, {P(&out)}), kSentinel);
  EXPECT_EQ(platform::GetClipboardText().value_or(""), "選択肢 一");
  ASSERT_TRUE(platform::SetClipboardText("貼り付け text"));
  Text in("old");
  Call(Clipboard_Dispatch, 1, {P(&in)});
  EXPECT_EQ(std::string(in.GetText()), ENGINE_TEXT("貼り付け text"));
  // A missing argument does nothing, and an empty clipboard gives an empty text.
  Call(Clipboard_Dispatch, 0, {0});
  Call(Clipboard_Dispatch, 1, {0});
  ASSERT_TRUE(platform::SetClipboardText(""));
  Call(Clipboard_Dispatch, 1, {P(&in)});
  EXPECT_STREQ(in.GetText(), "");
  // Without the clipboard object nothing moves.
  clipboard::DestroyClipboard();
  Text kept("kept");
  // The clipboard holds a different text here, so a function 1 that still copied would turn `kept`
  // into "other".
  ASSERT_TRUE(platform::SetClipboardText("other"));
  Call(Clipboard_Dispatch, 1, {P(&kept)});
  EXPECT_STREQ(kept.GetText(), "kept");
}

// --- InstallInfo ---

TEST_F(LibraryTest, InstallKeyIsOneKeyBelowTheInstallationFolder) {
  testsupport::TempDir config;
  // The registry file is looked up below XDG_CONFIG_HOME, so this must point to the temporary
  // folder before the first lookup.
  testsupport::ScopedEnv xdg("XDG_CONFIG_HOME", config.host());
  config.WriteFile("playhost/registry.txt",
                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TolvaneGames\\Hoshi]\n"
                   "\"Path\"=\"C:\\\\Games\"\n"
                   "[HKEY_CURRENT_USER\\SOFTWARE\\TolvaneGames\\UserOnly]\n"
                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\n");
  struct Case {
    std::string name;
    uint64_t result;
  };
  // The key "Other" lies beside the installation folder, so resolving `..\Other` would reach an
  // existing key; the 0 shows that names cannot climb out. A slash, a closing bracket and a line
  // break, which mean something in paths or in the registry file's section lines, also give 0.
  const std::vector<Case> cases = {
      {"Hoshi", 1},     {"hoshi", 1},     // keys ignore ASCII case
      {"Missing", 0},   {"UserOnly", 0},  // only the machine-wide keys count
      {"", 0},                            // the installation folder itself is not a game's key
      {"..\\Other", 0}, {"Hoshi\\..\\..\\Other", 0},
      {"/Hoshi", 0},    {"Hoshi]", 0},
      {"Hoshi\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Text name(c.name);
    EXPECT_EQ(Call(InstallInfo_Dispatch, 0, {P(&name)}), c.result);
  }
  EXPECT_EQ(Call(InstallInfo_Dispatch, 0, {0}), 0u);
}

// The kind is 2 when the last part begins with upper-case "DL" and 1 otherwise. A trailing
// backslash leaves an empty last part, hence 1, and 0 means that the start settings could not be
// reached.
TEST_F(LibraryTest, RegNameKindLooksAtThePartAfterTheLastSeparator) {
  struct Case {
    std::string regName;
    uint64_t kind;
  };
  // In the last row a search byte by byte would split inside the two-byte character, take "DL" for
  // the last part and give 2. Split by whole characters, the last part begins with "Game" and the
  // kind is 1.
  const std::vector<Case> cases = {
      {"Software\\Tolvane\\DLGame", 2},
      {"DLGame", 2},
      {"Software\\DLTolvane\\Game", 1},  // only an earlier part begins with "DL"
      {"Software\\Tolvane\\dlGame", 1},
      {"Software\\Tolvane\\", 1},
      {"", 1},
      // A two-byte character whose second byte is '\' is not a separator.
      {"Software\\Game" + ENGINE_TEXT("乗") + "DL", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.regName);
    main.ini.regName = c.regName;
    EXPECT_EQ(Call(InstallInfo_Dispatch, 1), c.kind);
  }
  // The calls above already found the settings, so the 0 shows that they are looked up again on
  // each call and not kept.
  main.withIni = false;
  EXPECT_EQ(Call(InstallInfo_Dispatch, 1), 0u);
  mainsystem::RegisterEntry() = nullptr;
  EXPECT_EQ(Call(InstallInfo_Dispatch, 1), 0u);
}

// --- InputString ---

class InputStringTest : public LibraryTest {
 protected:
  // The registry stands before the input object is made, and TearDown goes the other way round.
  void SetUp() override {
    LibraryTest::SetUp();
    ASSERT_TRUE(inputstring::CreateInputString());
  }
  void TearDown() override {
    inputstring::DestroyInputString();
    LibraryTest::TearDown();
  }
  // Function 6 gives a pointer to a text object. The slot starts at 0, so a call that wrote
  // nothing ends as "<null>", and the text is copied out before a later call can overwrite it.
  static std::string ResultText() {
    uint64_t args[26] = {};
    uint64_t result = 0;
    EXPECT_TRUE(InputString_Dispatch(6, args, &result));
    IString* text = reinterpret_cast<IString*>(uintptr_t(result));
    return text ? text->GetText() : "<null>";
  }
};

TEST_F(InputStringTest, ForwardsToTheWindowsInputText) {
  CInputString& input = main.input;
  Text font("Sans");
  Call(InputString_Dispatch, 0, {hll::FromInt(24), P(&font), hll::FromInt(700)});
  EXPECT_EQ(input.fontSize, 24);
  EXPECT_EQ(input.fontName, "Sans");
  EXPECT_EQ(input.fontWeight, 700);
  // The negative value checks that the sign survives the trip through a 64-bit slot.
  Call(InputString_Dispatch, 1, {hll::FromInt(40), hll::FromInt(-8)});
  EXPECT_EQ(input.posX, 40);
  EXPECT_EQ(input.posY, -8);

  // Left-over text shows that function 2 clears what was typed before as well as starting to
  // accept input.
  input.text = "stale";
  Call(InputString_Dispatch, 2);
  EXPECT_TRUE(input.accepting);
  EXPECT_EQ(input.text, "");
  input.text = ENGINE_TEXT("こんにちは");
  EXPECT_EQ(ResultText(), ENGINE_TEXT("こんにちは"));
  Call(InputString_Dispatch, 7);
  EXPECT_EQ(input.text, "");
  EXPECT_TRUE(input.accepting);  // clearing the text keeps accepting
  Call(InputString_Dispatch, 3);
  EXPECT_FALSE(input.accepting);

  EXPECT_EQ(Call(InputString_Dispatch, 8), 0u);
  input.composing = true;
  EXPECT_EQ(Call(InputString_Dispatch, 8), 1u);
  Call(InputString_Dispatch, 4);
  Call(InputString_Dispatch, 5);  // cancelling ends the composition
  EXPECT_EQ(Call(InputString_Dispatch, 8), 0u);
  EXPECT_EQ(Call(InputString_Dispatch, 9), 0u);  // the desktop hands out no candidates
}

TEST_F(InputStringTest, ResultTextIsOneWrapperOverwrittenByEachCall) {
  uint64_t args[26] = {};
  uint64_t first = 0, second = 0;
  main.input.text = "one";
  ASSERT_TRUE(InputString_Dispatch(6, args, &first));
  IString* wrapper = reinterpret_cast<IString*>(uintptr_t(first));
  ASSERT_NE(wrapper, nullptr);
  EXPECT_STREQ(wrapper->GetText(), "one");
  main.input.text = "two";
  ASSERT_TRUE(InputString_Dispatch(6, args, &second));
  // Both calls give the same pointer, so `wrapper` changes from "one" to "two" without being
  // fetched again. A caller that needs the earlier text has to copy it first.
  EXPECT_EQ(first, second);
  EXPECT_STREQ(wrapper->GetText(), "two");
}

TEST_F(InputStringTest, WithoutTheInputTextEveryFunctionIsNeutral) {
  // Withdrawn before the first call, because the library keeps the interface once it has found it.
  main.withInput = false;
  main.input.text = "typed";
  Text font("Sans");
  Call(InputString_Dispatch, 0, {hll::FromInt(24), P(&font), hll::FromInt(700)});
  Call(InputString_Dispatch, 2);
  // Empty and not "<null>": a text object comes back even when there is no input to read.
  EXPECT_EQ(ResultText(), "");
  EXPECT_EQ(Call(InputString_Dispatch, 8), 0u);
  EXPECT_EQ(Call(InputString_Dispatch, 9), 0u);
  EXPECT_EQ(Call(InputString_Dispatch, 3), kSentinel);
  EXPECT_EQ(main.input.fontSize, 0);
  EXPECT_EQ(main.input.text, "typed");
  EXPECT_FALSE(main.input.accepting);
  // Once found, the input text is kept.
  main.withInput = true;
  EXPECT_EQ(ResultText(), "typed");
  // A failed lookup is repeated on the next call, a successful one is not. The input text
  // therefore has to outlive the library's object, which TearDown destroys first.
  main.withInput = false;
  EXPECT_EQ(ResultText(), "typed");
}

// --- FileDialog ---

TEST_F(LibraryTest, DialogRequestTakesTheArgumentsAndPairsTheFilters) {
  Text name(ENGINE_TEXT("セーブ.dat")), title(ENGINE_TEXT("保存")), folder("Z:\\tmp\\saves\\");
  StringArray descriptions({ENGINE_TEXT("データ"), "All"});
  StringArray patterns({"*.dat;*.sav", "*.*"});
  // The slots are name, title, folder, filter descriptions and filter patterns. The request holds
  // host text and host paths, so `Z:\tmp\saves\` becomes `/tmp/saves`.
  const uint64_t args[5] = {P(&name), P(&title), P(&folder), P(&descriptions), P(&patterns)};
  platform::SaveFileRequest request;
  ASSERT_TRUE(filedialog::BuildRequest(args, true, request));
  EXPECT_TRUE(request.forOpening);
  EXPECT_TRUE(request.cancelWithoutChooser);
  EXPECT_EQ(request.initialFolder, "/tmp/saves");  // without its trailing separator
  EXPECT_EQ(request.proposedName, "セーブ.dat");
  EXPECT_EQ(request.title, "保存");
  ASSERT_EQ(request.filters.size(), 2u);
  EXPECT_EQ(request.filters[0].name, "データ");
  // One pattern text splits at the semicolon into several patterns of the same filter.
  EXPECT_EQ(request.filters[0].patterns, (std::vector<std::string>{"*.dat", "*.sav"}));
  EXPECT_EQ(request.filters[1].patterns, (std::vector<std::string>{"*.*"}));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  // Index 1 follows the `--file-selection` argument.
  EXPECT_EQ(platform::BuildZenityArguments(request)[1].rfind("--title=", 0), 0u);

  // The save dialog asks before overwriting; empty arguments leave the chooser's own.
  Text empty;
  StringArray none({});
  const uint64_t bare[5] = {P(&empty), P(&empty), P(&empty), P(&none), P(&none)};
  // The request is the one filled above, so these checks also show that old texts and filters do
  // not remain in it.
  ASSERT_TRUE(filedialog::BuildRequest(bare, false, request));
  EXPECT_EQ(request.initialFolder, "");
  EXPECT_EQ(request.proposedName, "");
  EXPECT_EQ(request.title, "");
  EXPECT_TRUE(request.filters.empty());
  EXPECT_EQ(platform::BuildZenityArguments(request),
            (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite"}));
}

TEST_F(LibraryTest, DialogRefusesFiltersThatDoNotPairUp) {
  Text name("kept"), title, folder;
  StringArray one({"Data"});
  StringArray two({"*.dat", "*.sav"});
  // One element, like `one`, so the counts agree and only the missing element can cause the
  // refusal.
  StringArray withHole({"*.dat"}, {0});
  platform::SaveFileRequest request;
  const uint64_t unequal[5] = {P(&name), P(&title), P(&folder), P(&one), P(&two)};
  EXPECT_FALSE(filedialog::BuildRequest(unequal, true, request));
  const uint64_t missing[5] = {P(&name), P(&title), P(&folder), P(&one), 0};
  EXPECT_FALSE(filedialog::BuildRequest(missing, true, request));
  const uint64_t hole[5] = {P(&name), P(&title), P(&folder), P(&one), P(&withHole)};
  EXPECT_FALSE(filedialog::BuildRequest(hole, true, request));
  // A request that cannot be built ends both dialog functions with 0, the same answer as a cancel.
  for (int32_t function : {0, 1}) {
    std::vector<uint64_t> args(unequal, unequal + 5);
    EXPECT_EQ(Call(FileDialog_Dispatch, function, args), 0u);
    EXPECT_STREQ(name.GetText(), "kept");
  }
}

TEST_F(LibraryTest, DialogFilterTextKeepsToItsSize) {
  // Each pair takes its two texts and terminators; one byte closes the list.
  const std::string description(500, 'd');
  // A long pair takes 500 + 1 + 3 + 1 = 505 bytes, the short one 1 + 1 + 3 + 1 = 6.
  StringArray descriptions({description, description, "x"});
  StringArray patterns({"*.a", "*.b", "*.c"});
  Text name, title, folder;
  const uint64_t args[5] = {P(&name), P(&title), P(&folder), P(&descriptions), P(&patterns)};
  platform::SaveFileRequest request;
  ASSERT_TRUE(filedialog::BuildRequest(args, false, request));
  // 1 + 505 + 505 = 1011, then "x" and "*.c" fit too (1017); a third long pair would not.
  ASSERT_EQ(request.filters.size(), 3u);
  StringArray more({description, description, description});
  StringArray morePatterns({"*.a", "*.b", "*.c"});
  const uint64_t args2[5] = {P(&name), P(&title), P(&folder), P(&more), P(&morePatterns)};
  // Three long pairs would need 1 + 3 * 505 = 1516 bytes. The request still succeeds with one pair
  // fewer; it is not refused.
  ASSERT_TRUE(filedialog::BuildRequest(args2, false, request));
  EXPECT_EQ(request.filters.size(), 2u);
}

TEST_F(LibraryTest, HeadlessDialogsAnswerACancelAndKeepTheName) {
  testsupport::ScopedEnv sink("PLAYHOST_NOTICE", "stderr");
  Text name("Z:\\tmp\\save.dat"), title, folder;
  StringArray none({});
  const std::vector<uint64_t> args = {P(&name), P(&title), P(&folder), P(&none), P(&none)};
  for (int32_t function : {0, 1}) {
    // The result is 0 and the name keeps its engine form, with drive letter and backslashes.
    EXPECT_EQ(Call(FileDialog_Dispatch, function, args), 0u);
    EXPECT_STREQ(name.GetText(), "Z:\\tmp\\save.dat");
  }
  // Without the game window there is no dialog either.
  main.withWindow = false;
  EXPECT_EQ(Call(FileDialog_Dispatch, 1, args), 0u);
}

}  // namespace
}  // namespace tarn
