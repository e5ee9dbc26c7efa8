// The BruskADVEngine library the way a game uses it: assembled scripts that declare the scene,
// message and element structs call functions 0 to 19 through CALLHLL, and the results, strings,
// arrays and struct members are read back from the globals. Also the dispatch's refusals, the
// engine's life through the component rows, and the script's own save path through a group save.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "adv/brusk_adv_engine.h"
#include "adv/tests/message_log_bytes.h"
#include "tests/support/vm_harness.h"
#include "vm/hll.h"
#include "vm/tests/saved_builtin_registration.h"

namespace brusk {
namespace {

using brelvm::CPage;
using brelvm::kTypeArrayInt;
using brelvm::kTypeArrayStruct;
using brelvm::kTypeBool;
using brelvm::kTypeInt;
using brelvm::kTypeRefArrayInt;
using brelvm::kTypeRefString;
using brelvm::kTypeRefStruct;
using brelvm::kTypeString;
using brelvm::kTypeStruct;
using brelvm::kTypeVoid;
using brelvm::testing::VMHarness;
using scriptasm::FunctionBuilder;
using scriptasm::MemberSlot;
using scriptasm::Program;
using Ints = std::vector<int32_t>;

constexpr const char* kLibrary = "BruskADVEngine";
// The notice that ends a normal run. Tests compare the whole error list with it, so one further
// message from the script or the library makes them fail.
const std::vector<std::string> kEnd = {"main関数の処理が終わりました"};

// The whole table in order, as a game script declares it.
void Declare(Program& p) {
  // The position in this list is the function number that the dispatch tests pass: AddLogText is
  // 1, GetLogEntryCount 7, SaveLog 12, GetScene 16 and LoadScenes 19. Moving an entry would break
  // that match.
  auto lib = p.Library(kLibrary);
  lib.Function("ResetLog", kTypeVoid)
      .Function("AddLogText", kTypeVoid, {{"text", kTypeString}, {"id", kTypeInt}})
      .Function("AddLogLine", kTypeVoid)
      .Function("AddLogEntry", kTypeVoid)
      .Function("AddLogAttachment", kTypeVoid, {{"text", kTypeString}})
      .Function("SetLogEnabled", kTypeVoid, {{"on", kTypeBool}})
      .Function("IsLogEnabled", kTypeBool)
      .Function("GetLogEntryCount", kTypeInt)
      .Function("GetLogLineCount", kTypeInt, {{"entry", kTypeInt}})
      .Function("GetLogLine", kTypeVoid,
                {{"entry", kTypeInt}, {"line", kTypeInt}, {"text", kTypeRefString}})
      .Function("GetLogAttachmentCount", kTypeInt, {{"entry", kTypeInt}})
      .Function("GetLogAttachment", kTypeVoid,
                {{"entry", kTypeInt}, {"index", kTypeInt}, {"text", kTypeRefString}})
      .Function("SaveLog", kTypeBool, {{"image", kTypeRefArrayInt}})
      .Function("LoadLog", kTypeBool, {{"image", kTypeArrayInt}})
      .Function("AddScene", kTypeBool, {{"scene", kTypeStruct}})
      .Function("GetSceneCount", kTypeInt)
      .Function("GetScene", kTypeBool, {{"index", kTypeInt}, {"scene", kTypeRefStruct}})
      .Function("ClearScenes", kTypeVoid)
      .Function("SaveScenes", kTypeBool, {{"image", kTypeRefArrayInt}})
      .Function("LoadScenes", kTypeBool, {{"image", kTypeArrayInt}});
}

// Element { 3 ints, text, 16 ints }, Message { Element[] elements; int extra },
// Scene { number, name, Message[] messages, v0..v4, int[] first, int[] second }.
void DeclareStructs(Program& p) {
  // Element has 20 slots: h0 to h2 in 0 to 2, text in 3 and t0 to t15 in 4 to 19. The scene test
  // reads its pages by these numbers.
  auto& element = p.Struct("Element");
  for (int i = 0; i < 3; ++i) element.Member("h" + std::to_string(i), kTypeInt);
  element.Member("text", kTypeString);
  for (int i = 0; i < 16; ++i) element.Member("t" + std::to_string(i), kTypeInt);
  p.Struct("Message").Member("elements", kTypeArrayStruct, "Element", 1).Member("extra", kTypeInt);
  // Scene has ten slots: number 0, name 1, messages 2, v0 to v4 in 3 to 7, first 8 and second 9. A
  // member added in the middle shifts the slots that the scene test reads.
  auto& scene = p.Struct("Scene");
  scene.Member("number", kTypeInt).Member("name", kTypeString);
  scene.Member("messages", kTypeArrayStruct, "Message", 1);
  for (int i = 0; i < 5; ++i) scene.Member("v" + std::to_string(i), kTypeInt);
  scene.Member("first", kTypeArrayInt, 1).Member("second", kTypeArrayInt, 1);
}

// The arguments must already be on the stack in declared order. A function that returns a value
// leaves it there for the caller to store, while a void one needs no POP afterwards.
void Call(FunctionBuilder& f, const char* function) {
  f.Emit("CALLHLL", kLibrary, function);
}

// global = function(arguments pushed by `push`)
template <class Push>
void Into(FunctionBuilder& f, const char* global, const char* function, Push push) {
  // The target goes on the stack before the arguments, so that after the call its address lies
  // right under the result, where ASSIGN expects it. ASSIGN leaves the value behind, and POP
  // removes it.
  f.PushGlobal(global);
  push();
  Call(f, function);
  f.Emit("ASSIGN").Emit("POP");
}

void IntoGlobal(FunctionBuilder& f, const char* global, const char* function) {
  Into(f, global, function, [] {});
}

// Pushes the page and slot of `member` of the struct held by global `holder`.
void Member(FunctionBuilder& f, const char* holder, const char* type, const std::string& member) {
  // REF reads the struct's page number out of the global, and the member's slot completes the
  // pair. What follows decides its use: ASSIGN writes to it, another REF reads it.
  f.PushGlobal(holder).Emit("REF").Emit("PUSH", MemberSlot(type, member));
}

void SetMemberInt(FunctionBuilder& f, const char* holder, const char* type,
                  const std::string& member, int32_t value) {
  Member(f, holder, type, member);
  f.Emit("PUSH", value).Emit("ASSIGN").Emit("POP");
}

void SetMemberText(FunctionBuilder& f, const char* holder, const char* type,
                   const std::string& member, const std::string& text) {
  Member(f, holder, type, member);
  // A string member is changed through the string it holds, so REF fetches that string first and
  // S_ASSIGN then gives it the new text. The int version assigns to the slot directly.
  f.Emit("REF").Emit("S_PUSH", text).Emit("S_ASSIGN").Emit("S_POP");
}

// Registers the library and creates the engine before the script runs, and destroys the engine
// afterwards. The engine lives outside the VMHarness, so a test can look into it after the run.
class BruskADVEngineScript : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(RegisterBruskADVEngineLibrary());
    ASSERT_TRUE(CreateBruskADVEngine());
  }
  void TearDown() override { DestroyBruskADVEngine(); }

  // The slot words of the struct or array page that `word` names.
  static std::vector<uint32_t> Slots(VMHarness& vm, uint32_t word) {
    // The word in a struct or array slot is a page number. An array that was never allocated has
    // no page and comes back as an empty list, which the scene test relies on for the second list.
    const CPage* page = vm.vm().Pages().GetPage(int32_t(word));
    if (page == nullptr) return {};
    return std::vector<uint32_t>(page->Slots(), page->Slots() + page->GetSlotCount());
  }

  // As a member it is constructed before SetUp registers the library and destroyed after TearDown,
  // so it spans the whole registration.
  brelvm::testing::SavedBuiltinRegistration saved_{kLibrary};
};

// The script fills the log, switches recording off, reads the log, saves it, resets it and loads
// it back. The results cover the state before, between and after, and the saved image is compared
// value by value.
TEST_F(BruskADVEngineScript, TheLogFunctionsFeedReadSaveAndLoad) {
  Program p;
  Declare(p);
  // Starting at -99 tells a call that stored 0 from one that stored nothing.
  for (const char* g : {"count0", "on0", "on1", "count1", "lines0", "att0", "attMissing", "saved",
                        "count2", "on2", "loaded", "count3", "on3", "linesMissing"}) {
    p.Global(g, kTypeInt).Init(-99);
  }
  // The same idea for strings: lineMissing must end up empty, which shows that GetLogLine writes
  // an empty text for an entry that is not there.
  for (const char* g : {"line01", "lineMissing", "att00", "line10"}) {
    p.Global(g, kTypeString).Init("untouched");
  }
  p.Global("image", kTypeArrayInt, 1);
  auto& f = p.Function("main", kTypeInt);
  IntoGlobal(f, "count0", "GetLogEntryCount");
  IntoGlobal(f, "on0", "IsLogEnabled");
  auto text = [&](const char* t, int32_t id) {
    f.Emit("S_PUSH", t).Emit("PUSH", id);
    Call(f, "AddLogText");
  };
  // A and B have the same id and no break between them, so they join into the line "AB".
  // AddLogLine starts the second line for C, and the attachment goes to the same entry.
  text("A", 1);
  text("B", 1);
  Call(f, "AddLogLine");
  text("C", 1);
  f.Emit("S_PUSH", "voice");
  Call(f, "AddLogAttachment");
  // The new id 2 opens a second entry without a call to AddLogEntry.
  text("D", 2);
  // Opens a third entry that stays empty. GetLogEntryCount still gives 2, although the saved image
  // holds three.
  Call(f, "AddLogEntry");
  // Recording off: nothing of this lands.
  f.Emit("PUSH", 0);
  // With recording off, the text, line, entry and attachment calls that follow must change
  // nothing, not even the last id, which stays 2 in the image and does not become 3.
  Call(f, "SetLogEnabled");
  text("x", 3);
  Call(f, "AddLogLine");
  Call(f, "AddLogEntry");
  f.Emit("S_PUSH", "y");
  Call(f, "AddLogAttachment");
  IntoGlobal(f, "on1", "IsLogEnabled");
  IntoGlobal(f, "count1", "GetLogEntryCount");
  Into(f, "lines0", "GetLogLineCount", [&] { f.Emit("PUSH", 0); });
  Into(f, "linesMissing", "GetLogLineCount", [&] { f.Emit("PUSH", 7); });
  Into(f, "att0", "GetLogAttachmentCount", [&] { f.Emit("PUSH", 0); });
  Into(f, "attMissing", "GetLogAttachmentCount", [&] { f.Emit("PUSH", -1); });
  f.Emit("PUSH", 0).Emit("PUSH", 1).PushGlobal("line01").Emit("REF");
  Call(f, "GetLogLine");
  f.Emit("PUSH", 5).Emit("PUSH", 0).PushGlobal("lineMissing").Emit("REF");
  Call(f, "GetLogLine");
  f.Emit("PUSH", 0).Emit("PUSH", 0).PushGlobal("att00").Emit("REF");
  Call(f, "GetLogAttachment");
  // The array is passed by reference because SaveLog fills it. This has to come before ResetLog,
  // as the image is then the last copy of the log.
  Into(f, "saved", "SaveLog", [&] { f.PushGlobal("image").Emit("REF"); });
  Call(f, "ResetLog");
  IntoGlobal(f, "count2", "GetLogEntryCount");
  IntoGlobal(f, "on2", "IsLogEnabled");
  // LoadLog takes its array by value, so A_TEMP is needed after REF. The saving calls pass the
  // reference itself.
  Into(f, "loaded", "LoadLog", [&] { f.PushGlobal("image").Emit("REF").Emit("A_TEMP"); });
  IntoGlobal(f, "count3", "GetLogEntryCount");
  IntoGlobal(f, "on3", "IsLogEnabled");
  f.Emit("PUSH", 1).Emit("PUSH", 0).PushGlobal("line10").Emit("REF");
  Call(f, "GetLogLine");
  f.Emit("PUSH", 0).Emit("RETURN");

  VMHarness vm;
  ASSERT_TRUE(vm.Run(p));
  EXPECT_EQ(vm.Errors(), kEnd);
  EXPECT_EQ(vm.Int("count0"), 0);
  EXPECT_EQ(vm.Int("on0"), 1);
  EXPECT_EQ(vm.Int("on1"), 0);
  EXPECT_EQ(vm.Int("count1"), 2);
  // The lines "AB" and "C" of entry 0.
  EXPECT_EQ(vm.Int("lines0"), 2);
  // Entries 7 and, for the attachments, -1 do not exist. Both count as 0 and raise no error.
  EXPECT_EQ(vm.Int("linesMissing"), 0);
  EXPECT_EQ(vm.Int("att0"), 1);
  EXPECT_EQ(vm.Int("attMissing"), 0);
  EXPECT_EQ(vm.String("line01"), "C");
  EXPECT_EQ(vm.String("lineMissing"), "");
  EXPECT_EQ(vm.String("att00"), "voice");
  EXPECT_EQ(vm.Int("saved"), 1);
  EXPECT_EQ(vm.Int("count2"), 0);
  // ResetLog also turns recording on again, although the script had switched it off.
  EXPECT_EQ(vm.Int("on2"), 1);
  EXPECT_EQ(vm.Int("loaded"), 1);
  EXPECT_EQ(vm.Int("count3"), 2);
  EXPECT_EQ(vm.Int("on3"), 0);  // the saved log had recording off
  EXPECT_EQ(vm.String("line10"), "D");
  // The array holds the image as its table lays it down: the entries, the empty third one the
  // AddLogEntry opened, recording off, last id 2.
  const Ints expected = testing::TdlBytes()
                            .Text("TDL")
                            .I32(1)
                            .I32(3)
                            .U32(2)
                            .Text("AB")
                            .Text("C")
                            .U32(1)
                            .Text("voice")
                            .U32(1)
                            .Text("D")
                            .U32(0)
                            .U32(1)
                            .Text("")
                            .U32(0)
                            .U8(0)
                            .I32(2)
                            .Ints();
  EXPECT_EQ(vm.IntArray("image"), expected);
}

// Sends a scene with nested arrays from script structs into the engine, and back both through
// GetScene and through a saved image. Parts of the scene are left unset on purpose, so the empty
// cases take the same path.
TEST_F(BruskADVEngineScript, ScenesGoInFromStructsAndComeBackOut) {
  // Bytes above 0x7F, because the image keeps text as one signed int per byte: 0xD6 is 214, stored
  // as 214 - 256 = -42.
  const std::string wide = "\xD6\xD0\xCE\xC4";
  Program p;
  Declare(p);
  DeclareStructs(p);
  p.Global("scene", kTypeStruct, "Scene");
  p.Global("out", kTypeStruct, "Scene");
  p.Global("kept", kTypeStruct, "Scene");
  p.Global("image", kTypeArrayInt, 1);
  for (const char* g :
       {"added", "count1", "got", "missed", "saved", "count2", "loaded", "count3", "got2"}) {
    p.Global(g, kTypeInt).Init(-99);
  }
  auto& f = p.Function("main", kTypeInt);
  // scene: number 5, the wide name, one message of two elements, v = 50..54, first = {7, 8},
  // second never allocated.
  SetMemberInt(f, "scene", "Scene", "number", 5);
  SetMemberText(f, "scene", "Scene", "name", wide);
  Member(f, "scene", "Scene", "messages");
  // The first number pushed is the length, here one message. The array must exist before message0
  // can step into its element 0.
  f.Emit("PUSH", 1).Emit("PUSH", 1).Emit("A_ALLOC");
  // The message's element array: scene.messages[0].elements
  auto message0 = [&] {
    // Writes out the whole path from the global each time it is used, since the instructions after
    // it use up the address on the stack.
    Member(f, "scene", "Scene", "messages");
    f.Emit("REF").Emit("PUSH", 0).Emit("REF");
  };
  message0();
  f.Emit("PUSH", MemberSlot("Message", "elements")).Emit("PUSH", 2).Emit("PUSH", 1);
  f.Emit("A_ALLOC");
  auto element = [&](int32_t index, const std::string& member) {
    // Goes from the message to its element array, then to the element, and ends at the member's
    // address. An int can be assigned there directly, while the text needs one more REF.
    message0();
    f.Emit("PUSH", MemberSlot("Message", "elements")).Emit("REF").Emit("PUSH", index);
    f.Emit("REF").Emit("PUSH", MemberSlot("Element", member));
  };
  element(0, "h0");
  f.Emit("PUSH", 100).Emit("ASSIGN").Emit("POP");
  // t15 is the last slot of an element, so a copy that stops one member short would lose this -1.
  element(0, "t15");
  f.Emit("PUSH", -1).Emit("ASSIGN").Emit("POP");
  // Element 1 gets only a text and element 0 only numbers, so the empty text and the zero ints are
  // checked as well.
  element(1, "text");
  f.Emit("REF").Emit("S_PUSH", "e1").Emit("S_ASSIGN").Emit("S_POP");
  for (int i = 0; i < 5; ++i) SetMemberInt(f, "scene", "Scene", "v" + std::to_string(i), 50 + i);
  Member(f, "scene", "Scene", "first");
  f.Emit("PUSH", 2).Emit("PUSH", 1).Emit("A_ALLOC");
  for (int i = 0; i < 2; ++i) {
    Member(f, "scene", "Scene", "first");
    f.Emit("REF").Emit("PUSH", i).Emit("PUSH", 7 + i).Emit("ASSIGN").Emit("POP");
  }
  // kept: number 42 and a list, for the GetScene that must not touch it.
  SetMemberInt(f, "kept", "Scene", "number", 42);
  Member(f, "kept", "Scene", "second");
  // The list of three gives the later check something to lose, should the failing GetScene clear
  // the struct it is handed.
  f.Emit("PUSH", 3).Emit("PUSH", 1).Emit("A_ALLOC");

  // AddScene takes the struct by value, hence SR_REF with the struct's name. GetScene below writes
  // into its struct and so gets a plain reference.
  Into(f, "added", "AddScene", [&] { f.PushGlobal("scene").Emit("SR_REF", "Scene"); });
  IntoGlobal(f, "count1", "GetSceneCount");
  Into(f, "got", "GetScene", [&] { f.Emit("PUSH", 0).PushGlobal("out").Emit("REF"); });
  // One scene is stored, so index 1 is the first one out of range: the result is 0 and kept must
  // stay as it was.
  Into(f, "missed", "GetScene", [&] { f.Emit("PUSH", 1).PushGlobal("kept").Emit("REF"); });
  Into(f, "saved", "SaveScenes", [&] { f.PushGlobal("image").Emit("REF"); });
  Call(f, "ClearScenes");
  IntoGlobal(f, "count2", "GetSceneCount");
  Into(f, "loaded", "LoadScenes", [&] { f.PushGlobal("image").Emit("REF").Emit("A_TEMP"); });
  IntoGlobal(f, "count3", "GetSceneCount");
  f.Emit("PUSH", 0).Emit("RETURN");

  VMHarness vm;
  ASSERT_TRUE(vm.Run(p));
  EXPECT_EQ(vm.Errors(), kEnd);
  EXPECT_EQ(vm.Int("added"), 1);
  EXPECT_EQ(vm.Int("count1"), 1);
  EXPECT_EQ(vm.Int("got"), 1);
  EXPECT_EQ(vm.Int("missed"), 0);
  EXPECT_EQ(vm.Int("saved"), 1);
  EXPECT_EQ(vm.Int("count2"), 0);
  EXPECT_EQ(vm.Int("loaded"), 1);
  EXPECT_EQ(vm.Int("count3"), 1);

  // out: every member as the scene had it.
  const std::vector<uint32_t> out = Slots(vm, vm.Word("out"));
  // The sizes are asserted before the slots are read, so a wrong layout stops the test instead of
  // reading past the end of a list.
  ASSERT_EQ(out.size(), 10u);
  EXPECT_EQ(int32_t(out[0]), 5);
  EXPECT_EQ(vm.PageText(int32_t(out[1])), wide);
  const std::vector<uint32_t> messages = Slots(vm, out[2]);
  ASSERT_EQ(messages.size(), 1u);
  const std::vector<uint32_t> message = Slots(vm, messages[0]);
  // Two slots, the element array and extra.
  ASSERT_EQ(message.size(), 2u);
  const std::vector<uint32_t> elements = Slots(vm, message[0]);
  ASSERT_EQ(elements.size(), 2u);
  const std::vector<uint32_t> e0 = Slots(vm, elements[0]);
  const std::vector<uint32_t> e1 = Slots(vm, elements[1]);
  ASSERT_EQ(e0.size(), 20u);
  ASSERT_EQ(e1.size(), 20u);
  EXPECT_EQ(int32_t(e0[0]), 100);
  // Slot 19 is t15: three ints, the text, then fifteen more ints stand before it.
  EXPECT_EQ(int32_t(e0[19]), -1);
  EXPECT_EQ(vm.PageText(int32_t(e0[3])), "");
  EXPECT_EQ(vm.PageText(int32_t(e1[3])), "e1");
  // v0 to v4 start at slot 3, behind number, name and messages.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(int32_t(out[size_t(3 + i)]), 50 + i);
  const std::vector<uint32_t> first = Slots(vm, out[8]);
  EXPECT_EQ(first, (std::vector<uint32_t>{7, 8}));
  EXPECT_TRUE(Slots(vm, out[9]).empty());

  // kept: untouched by the GetScene out of range.
  const std::vector<uint32_t> kept = Slots(vm, vm.Word("kept"));
  ASSERT_EQ(kept.size(), 10u);
  EXPECT_EQ(int32_t(kept[0]), 42);
  EXPECT_EQ(Slots(vm, kept[9]).size(), 3u);

  // The image, int for int.
  Ints expected = {84, 68, 83, 0, 3, 1, 5, -42, -48, -50, -60, 0, 1, 2};
  // Appends values to the expected image, so that it can be written in the order the scene is
  // stored.
  auto put = [&expected](std::initializer_list<int32_t> values) {
    expected.insert(expected.end(), values);
  };
  put({100, 0, 0, 0});  // h0..h2, empty text
  // t0 to t14 are zero and t15 is the -1 set by the script. In the next element all sixteen are
  // zero.
  for (int i = 0; i < 15; ++i) put({0});
  put({-1});
  put({0, 0, 0, 'e', '1', 0});
  for (int i = 0; i < 16; ++i) put({0});
  // After the elements come v0 to v4 at once, so the message's extra has no place in the image.
  // Each list follows with its length in front: 2, 7, 8 for the first and a lone 0 for the second.
  put({50, 51, 52, 53, 54, 2, 7, 8, 0});
  EXPECT_EQ(vm.IntArray("image"), expected);
  // What was loaded back is the scene that went in.
  ASSERT_NE(GetBruskADVEngine(), nullptr);
  // The history was cleared before LoadScenes, so the scene found in the engine can only come from
  // the image.
  ASSERT_EQ(GetBruskADVEngine()->scenes.Count(), 1);
  const CADVScene& loaded = GetBruskADVEngine()->scenes.Scenes()[0];
  EXPECT_EQ(loaded.name, wide);
  EXPECT_EQ(loaded.firstList, (Ints{7, 8}));
  EXPECT_TRUE(loaded.secondList.empty());
}

// The engine's state survives in two steps: the script saves log and scenes into its own arrays,
// and the group save writes those arrays to a file. Loading has to go the other way round, the
// group first and then the two images.
TEST_F(BruskADVEngineScript, TheScriptsOwnSaveKeepsLogAndHistoryThroughAGroupSave) {
  Program p;
  Declare(p);
  DeclareStructs(p);
  p.ObjectGroup("adv");
  // Both image arrays are put into the group. The result globals stay out of it, so loading the
  // group does not touch them.
  p.Global("logImage", kTypeArrayInt, 1).Group(0);
  p.Global("sceneImage", kTypeArrayInt, 1).Group(0);
  p.Global("scene", kTypeStruct, "Scene");
  for (const char* g : {"s1", "s2", "gs", "gl", "count", "l1", "l2", "entries", "scenes"}) {
    p.Global(g, kTypeInt).Init(-99);
  }
  p.Global("line", kTypeString);
  auto& f = p.Function("main", kTypeInt);
  f.Emit("S_PUSH", "kept line").Emit("PUSH", 4);
  Call(f, "AddLogText");
  SetMemberInt(f, "scene", "Scene", "number", 11);
  Into(f, "s1", "AddScene", [&] { f.PushGlobal("scene").Emit("SR_REF", "Scene"); });
  Into(f, "s1", "SaveLog", [&] { f.PushGlobal("logImage").Emit("REF"); });
  Into(f, "s2", "SaveScenes", [&] { f.PushGlobal("sceneImage").Emit("REF"); });
  // Save and load take the same arguments: key, file name, group name and the count global, which
  // goes in as an address without REF so that the call can write to it.
  auto group = [&](const char* result, const char* call) {
    f.PushGlobal(result).Emit("S_PUSH", "key").Emit("S_PUSH", "adv.sav").Emit("S_PUSH", "adv");
    f.PushGlobal("count").Emit("CALLSYS", call).Emit("ASSIGN").Emit("POP");
  };
  group("gs", "system.GroupSave");
  // Everything gone: the engine's log and history and the script's arrays.
  Call(f, "ResetLog");
  Call(f, "ClearScenes");
  // Freeing the arrays makes sure that what LoadLog and LoadScenes read afterwards was brought
  // back by the group load and is not still in memory.
  f.PushGlobal("logImage").Emit("A_FREE");
  f.PushGlobal("sceneImage").Emit("A_FREE");
  group("gl", "system.GroupLoad");
  Into(f, "l1", "LoadLog", [&] { f.PushGlobal("logImage").Emit("REF").Emit("A_TEMP"); });
  Into(f, "l2", "LoadScenes", [&] { f.PushGlobal("sceneImage").Emit("REF").Emit("A_TEMP"); });
  IntoGlobal(f, "entries", "GetLogEntryCount");
  IntoGlobal(f, "scenes", "GetSceneCount");
  f.Emit("PUSH", 0).Emit("PUSH", 0).PushGlobal("line").Emit("REF");
  Call(f, "GetLogLine");
  f.Emit("PUSH", 0).Emit("RETURN");

  VMHarness vm;
  // Made before the run, as the script itself creates no folder.
  vm.dir().MakeFolder("SaveData");
  ASSERT_TRUE(vm.Run(p));
  EXPECT_EQ(vm.Errors(), kEnd);
  EXPECT_EQ(vm.Int("s1"), 1);
  EXPECT_EQ(vm.Int("s2"), 1);
  EXPECT_EQ(vm.Int("gs"), 1);
  EXPECT_EQ(vm.Int("gl"), 1);
  EXPECT_EQ(vm.Int("l1"), 1);
  EXPECT_EQ(vm.Int("l2"), 1);
  EXPECT_EQ(vm.Int("entries"), 1);
  EXPECT_EQ(vm.Int("scenes"), 1);
  EXPECT_EQ(vm.String("line"), "kept line");
  ASSERT_NE(GetBruskADVEngine(), nullptr);
  EXPECT_EQ(GetBruskADVEngine()->scenes.Scenes()[0].number, 11);
  // The id given with the text comes back too, so the log image carries the last id along with the
  // lines.
  EXPECT_EQ(GetBruskADVEngine()->log.LastMessageId(), 4);
}

// Calls the dispatch directly, without a script. Its return value says whether the number was
// served at all, which is separate from the result the function stores.
TEST(BruskADVEngineDispatch, RefusesNumbersOutsideTheTableAndCallsWithoutAnEngine) {
  ASSERT_TRUE(CreateBruskADVEngine());
  // Three words are enough for the longest signature in the table, GetLogLine and GetLogAttachment
  // with three parameters. Zero serves as index 0, false or a null argument.
  uint64_t args[3] = {};
  for (int32_t number : {-1, 20, 21, 1000}) {
    SCOPED_TRACE(number);
    // The marker must survive, because a refused number may not write a result.
    uint64_t result = 0xAAAA;
    EXPECT_FALSE(BruskADVEngine_Dispatch(number, args, &result));
    EXPECT_EQ(result, 0xAAAAu);
  }
  uint64_t result = 0;
  EXPECT_TRUE(BruskADVEngine_Dispatch(7, args, &result));
  // Missing string, array and struct arguments give the neutral result and add nothing.
  EXPECT_TRUE(BruskADVEngine_Dispatch(1, args, &result));  // AddLogText(null, 0)
  EXPECT_TRUE(BruskADVEngine_Dispatch(4, args, &result));  // AddLogAttachment(null)
  // The open entry is already there with one empty line, though GetLogEntryCount does not count
  // it. Neither null call added to it, and the id 0 passed with the null text was not taken over.
  EXPECT_EQ(GetBruskADVEngine()->log.Entry(0)->lines, (std::vector<std::string>{""}));
  EXPECT_TRUE(GetBruskADVEngine()->log.Entry(0)->attachments.empty());
  EXPECT_EQ(GetBruskADVEngine()->log.LastMessageId(), CADVLogList::kNoId);
  // SaveLog, LoadLog, AddScene, SaveScenes and LoadScenes: the dispatch accepts the call and the
  // function answers 0, unlike the numbers above, which are refused outright.
  for (int32_t number : {12, 13, 14, 18, 19}) {
    SCOPED_TRACE(number);
    result = 0xAAAA;
    EXPECT_TRUE(BruskADVEngine_Dispatch(number, args, &result));
    EXPECT_EQ(result, 0u);
  }
  result = 0xAAAA;
  EXPECT_TRUE(BruskADVEngine_Dispatch(16, args, &result));  // GetScene(0, null)
  EXPECT_EQ(result, 0u);
  // GetLogLine returns nothing and has no string to write to, so being accepted is all there is to
  // check.
  EXPECT_TRUE(BruskADVEngine_Dispatch(9, args, &result));  // GetLogLine(0, 0, null)

  DestroyBruskADVEngine();
  // Once the engine is gone, all 20 numbers are refused, the void ones too, and the marker stays
  // in place.
  for (int32_t number = 0; number < 20; ++number) {
    SCOPED_TRACE(number);
    result = 0xAAAA;
    EXPECT_FALSE(BruskADVEngine_Dispatch(number, args, &result));
    EXPECT_EQ(result, 0xAAAAu);
  }
}

TEST(BruskADVEngineDispatch, ANewEngineStartsEmptyAgain) {
  ASSERT_TRUE(CreateBruskADVEngine());
  GetBruskADVEngine()->log.AddText("old", 1);
  // Text and the recording switch are both changed, so a second creation that kept the old log
  // would show up in the checks below.
  GetBruskADVEngine()->log.SetRecording(false);
  ASSERT_TRUE(CreateBruskADVEngine());  // a reset
  EXPECT_EQ(GetBruskADVEngine()->log.EntryCount(), 0);
  EXPECT_TRUE(GetBruskADVEngine()->log.IsRecording());
  EXPECT_EQ(GetBruskADVEngine()->log.LastMessageId(), CADVLogList::kNoId);
  EXPECT_EQ(GetBruskADVEngine()->scenes.Count(), 0);
  DestroyBruskADVEngine();
  EXPECT_EQ(GetBruskADVEngine(), nullptr);
}

TEST(BruskADVEngineDispatch, TheTableIsRegisteredUnderTheBuiltinName) {
  brelvm::testing::SavedBuiltinRegistration saved(kLibrary);
  ASSERT_TRUE(RegisterBruskADVEngineLibrary());
  hllbinder::CHLLBinder binder(kLibrary);
  EXPECT_EQ(binder.GetBuiltinDispatch(), &BruskADVEngine_Dispatch);
  const hll::FunctionRows rows = binder.GetBuiltinFunctions();
  // Asserted first because the checks below read rows by number, up to 19.
  ASSERT_EQ(rows.size(), 20u);
  EXPECT_STREQ(rows[0].name, "ResetLog");
  EXPECT_STREQ(rows[19].name, "LoadScenes");
  // Row 16 is GetScene, whose second parameter must be a reference for the scene to reach the
  // script. The same holds for the array of SaveLog in row 12.
  EXPECT_EQ(rows[16].signature.parameters[1], uint8_t(kTypeRefStruct));
  EXPECT_EQ(rows[12].signature.parameters[0], uint8_t(kTypeRefArrayInt));
}

}  // namespace
}  // namespace brusk
