// The GUI state save: scene images through the engine's six operations, images of older versions
// laid down by hand from the record tables, and hostile images that must leave the running scene
// as it was.
#include "parts/gui/gui_save.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/fileimage.h"
#include "parts/core/sprite.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_scene.h"
#include "parts/gui/tests/model_record_bytes.h"
#include "tests/support/le_bytes.h"
#include "tests/support/script_int_array.h"
#include "vm/vm_interfaces.h"

namespace {

using partsengine::CGUIComponent;
using partsengine::CGUIEngine;
using partsengine::CGUIMessage;
using partsengine::CGUIMessageVariable;
using partsengine::CGUIScene;

using SaveArray = testsupport::ScriptIntArray;

using LaidBytes = testsupport::LeBytes;

// Turns a plain byte image into the compressed script array that the engine's load calls take.
SaveArray Packed(const std::vector<uint8_t>& image) {
  SaveArray array;
  EXPECT_TRUE(CGUIEngine::CompressToArray(image, &array));
  return array;
}

// Images are compared in unpacked form, so the tests check the record's bytes and do not depend on
// how the compressor laid them out.
std::vector<uint8_t> Unpacked(SaveArray& array) {
  std::vector<uint8_t> image;
  EXPECT_TRUE(CGUIEngine::DecompressFromArray(image, &array));
  return image;
}

// The sender value is ten times the sender number, so mixing up the two fields would show. The
// returned pointer stays good while the queue owns the message: a growing queue moves the owning
// pointers, not the messages.
CGUIMessage* AddMessage(partsengine::MessageQueue& queue, int32_t sender, int32_t type) {
  auto message = std::make_unique<CGUIMessage>();
  message->senderNumber = sender;
  message->senderValue = sender * 10;
  message->type = type;
  CGUIMessage* raw = message.get();
  queue.push_back(std::move(message));
  return raw;
}

// A v-version scene image laid down field by field: clock 40, length 90, one timed sound "se"
// from 7 to 12 at 100, a saved playing flag 1 (version 7 on), a saved clock 30 and length 60,
// input depth 2 (version 10 on), click sound "click" (5 below version 3), a component list with
// one refused entry, the base controller over 7 and 8 (current), one stacked controller over 9
// and 10, a queued message with one variable of each kind and (version 6 on) an incoming one.
std::vector<uint8_t> HandImage(uint32_t version) {
  // The offsets in the hostile image test are counted by hand from this layout. A field added,
  // removed or resized here has to be followed there.
  LaidBytes b;
  b.U32(version).U8(0).I32(40).I32(90);
  b.U32(0).U32(0).U32(0).U32(0);  // the two shake lists: no records, no saved states
  // One record with the name and an empty second text. Texts end in a zero byte, so these two take
  // 3 bytes and 1 byte.
  b.U32(1).Text("se").Text("");
  // Versions below 3 store the two times as numbers, later ones as five-digit text. Both must load
  // as "00007" and "00012".
  if (version < 3)
    b.I32(7).I32(12);
  else
    b.Text("00007").Text("00012");
  b.I32(100).I32(100).U32(0);
  if (version >= 7) b.U32(1).U32(1);
  // Two lists of one value each, a count and then the value: the saved clock 30 and the saved
  // length 60.
  b.U32(1).I32(30).U32(1).I32(60);
  // Controller stack.
  if (version >= 10) b.I32(2);
  if (version < 3)
    b.I32(5);
  else
    b.Text("click");
  b.U32(0).U32(1).U32(0);  // no alpha clippers; one entry, refused
  b.I32(8);                // current controller
  // A controller takes 18 bytes: background, owner, two flag bytes and two numbers. The current
  // number 8 written just before is this base controller's owner.
  b.I32(7).I32(8).U8(0).U8(1).I32(3).I32(4);
  // The count 1, then one controller of the same 18-byte shape with background 9 and owner 10.
  b.I32(1).I32(9).I32(10).U8(0).U8(0).I32(0).I32(0);
  // Messages.
  b.U32(1).U32(9).U32(90).I32(5).I32(4);
  // Each variable starts with its kind, which decides how much follows: four bytes for 1 and 2, a
  // single byte for 3, text for 4.
  b.U32(1).I32(-3).U32(2).F32(0.5f).U32(3).U8(1).U32(4).Text("hi");
  // The incoming message carries one variable of kind 7 with no value after it. The load is
  // expected to keep that kind as it stands.
  if (version >= 6) b.U32(1).U32(9).U32(90).I32(6).I32(1).U32(7);
  b.U32(0);  // activity table
  return b.bytes;
}

// The engine is a global, so each test creates its own and destroys it afterwards; scenes do not
// carry over between tests.
class GUISaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(partsengine::CreatePartsEngine());
    engine_ = CGUIEngine::Get();
    ASSERT_NE(engine_, nullptr);
  }
  void TearDown() override { partsengine::DestroyPartsEngine(); }

  // The whole main scene as bytes. Comparing two of these stands in for comparing every saved
  // field.
  std::vector<uint8_t> MainImage() {
    SaveArray array;
    EXPECT_TRUE(engine_->SaveScene(&array));
    return Unpacked(array);
  }

  CGUIEngine* engine_ = nullptr;
};

// One component of every built view kind and a few sprite types, a nested tree, two stacked
// controllers, messages in both vectors, a saved motion level, timed sounds and an activity.
void FillScene(CGUIScene& scene) {
  int32_t number = 1;
  // Kinds that are not built are skipped without using up a number, so the components are numbered
  // from 1 without gaps. They have to stay below 40, where the hand-numbered parts begin.
  for (int32_t kind = 0; kind < partsengine::kViewKindCount; ++kind) {
    if (!partsengine::IsViewKindBuilt(kind)) continue;
    CGUIComponent* c = scene.GetComponent(number++);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->SetPartsType(kind, 1)) << kind;
  }
  for (uint32_t type : {11u, 12u, 13u}) {
    if (!partsengine::IsSpriteKindBuilt(type)) continue;
    ASSERT_TRUE(scene.GetComponent(number++)->SetPartsType(int32_t(type), 1));
  }
  CGUIComponent* parent = scene.GetComponent(40);
  // The live tree and the model's child list are filled separately, and both are needed here.
  // After the load, 41 is expected to name 40 as its parent.
  for (int32_t child : {41, 42}) {
    ASSERT_TRUE(parent->tree().AddChild(child));
    parent->model().children.push_back(child);
  }
  scene.SetPartsValue(41, 4100);
  // Two pushes, the second with its own background 50 and owner 51. StartInput raises the input
  // depth, which the load is expected to bring back as 1.
  scene.controllers().PushController(-1, -1, -1);
  scene.controllers().PushController(50, 51, -1);
  scene.controllers().StartInput();
  scene.controllers().backgroundClickSound() = "click";

  // What is added before the push goes into a saved motion level; the two sounds and the shake
  // after it form the current one. The image thus has both a saved and a live state to carry.
  scene.motion().AddMotionSound("early", 10);
  scene.motion().AddMotion(3, 4, 0, 200);
  scene.PushMotionState(true);
  scene.motion().AddMotionSound("mid", 100);
  scene.motion().AddMotionSound("late", 300);
  scene.motion().AddMotion(5, 0, 20, 100);

  // The queued message holds one variable of each kind with a value, and the incoming one holds
  // none. Each vector has one message with a different sender, so a swap would be seen.
  CGUIMessage* queued = AddMessage(scene.messages().queue(), 41, 3);
  queued->variables = {CGUIMessageVariable::Int(-7), CGUIMessageVariable::Bool(true)};
  CGUIMessageVariable text;
  text.kind = CGUIMessageVariable::kString;
  text.stringValue = "ok";
  CGUIMessageVariable real;
  real.kind = CGUIMessageVariable::kFloat;
  real.floatValue = 2.5f;
  queued->variables.push_back(text);
  queued->variables.push_back(real);
  AddMessage(scene.messages().incoming(), 42, 9);

  ASSERT_TRUE(scene.activities().Create("menu"));
  ASSERT_TRUE(scene.activities().Find("menu")->AddChild("back", 41));
}

TEST_F(GUISaveTest, SaveLoadSaveGivesTheSameImage) {
  FillScene(engine_->GetMainScene());
  // A failed ASSERT inside FillScene only leaves that function, so the caller has to stop by
  // itself.
  if (HasFatalFailure()) return;
  engine_->GetMainScene().BeginMotion();
  // The clock is set directly, without advancing, to lie between the sounds at 100 and 300. After
  // the load only the one at 300 is left to wait.
  engine_->GetMainScene().motion().clock = 150;
  SaveArray array;
  ASSERT_TRUE(engine_->SaveScene(&array));
  const std::vector<uint8_t> first = Unpacked(array);
  // The image opens with its version, low byte first, so the first byte is 11.
  EXPECT_EQ(first[0], 11);

  // Kept for comparing addresses only. The load puts another scene in place, so this pointer must
  // not be followed afterwards.
  const CGUIScene* before = &engine_->GetMainScene();
  ASSERT_TRUE(engine_->LoadScene(&array));
  CGUIScene& loaded = engine_->GetMainScene();
  EXPECT_NE(&loaded, before) << "the load put a new scene in place";
  // The strongest check here: a field that is written but not read back, or read into the wrong
  // place, would change the second image.
  EXPECT_EQ(MainImage(), first);

  // A few fields read back where they belong.
  EXPECT_EQ(loaded.GetPartsValue(41), 4100);
  EXPECT_EQ(loaded.FindComponent(41)->model().parentNumber, 40);
  EXPECT_EQ(loaded.controllers().size(), 3u)
      << "the default controller of the first part and two pushed";
  EXPECT_EQ(loaded.controllers().current()->GetID(), 51);
  EXPECT_EQ(loaded.controllers().inputDepth(), 1);
  EXPECT_EQ(loaded.controllers().backgroundClickSound(), "click");
  ASSERT_NE(loaded.messages().Front(), nullptr);
  EXPECT_EQ(loaded.messages().Front()->variables.size(), 4u);
  EXPECT_EQ(loaded.messages().incoming().size(), 1u);
  EXPECT_TRUE(loaded.motion().playing);
  EXPECT_EQ(loaded.motion().savedClocks.size(), 1u);
  // Only the sound at or after the loaded clock waits to be played.
  EXPECT_EQ(loaded.motion().motionSounds.sounds().size(), 1u);
  ASSERT_NE(loaded.activities().Find("menu"), nullptr);
  EXPECT_TRUE(loaded.activities().Find("menu")->ContainsChildNumber(41));
  loaded.Update(16, false, false);

  // The sub scene reads the same image.
  ASSERT_TRUE(engine_->LoadSceneB(&array));
  EXPECT_EQ(engine_->GetSubScene().GetPartsValue(41), 4100);
}

// The versions lie on both sides of each format change: 2 is below 3, 5 and 6 enclose the incoming
// messages, 6 and 9 the playing flags, 9 and 10 the input depth.
TEST_F(GUISaveTest, HandLaidImagesOfEveryVersionLoadWithTheirDefaults) {
  for (uint32_t version : {2u, 5u, 6u, 9u, 10u, 11u}) {
    SCOPED_TRACE(version);
    SaveArray array = Packed(HandImage(version));
    ASSERT_TRUE(engine_->LoadScene(&array));
    CGUIScene& scene = engine_->GetMainScene();
    EXPECT_EQ(scene.motion().clock, 40);
    EXPECT_EQ(scene.motion().length, 90);
    ASSERT_EQ(scene.motion().sounds.records.size(), 1u);
    EXPECT_EQ(scene.motion().sounds.records[0].from, "00007");
    EXPECT_EQ(scene.motion().sounds.records[0].to, "00012");
    EXPECT_EQ(scene.motion().sounds.records[0].entry.text, "se");
    // Below version 7 the flags are absent while the saved clock and length are still there, so
    // these lists may differ in size after loading an old image.
    EXPECT_EQ(scene.motion().savedPlaying,
              version >= 7 ? std::vector<uint32_t>{1} : std::vector<uint32_t>{});
    EXPECT_EQ(scene.motion().savedClocks, std::vector<int32_t>{30});
    EXPECT_EQ(scene.motion().savedLengths, std::vector<int32_t>{60});

    partsengine::CGUIControllerStack& stack = scene.controllers();
    // A value the old version lacks gets its default: input depth 0 below version 10. The old
    // numeric click sound 5 is turned into the text "00005".
    EXPECT_EQ(stack.inputDepth(), version >= 10 ? 2 : 0);
    EXPECT_EQ(stack.backgroundClickSound(), version >= 3 ? "click" : "00005");
    ASSERT_NE(stack.base(), nullptr);
    EXPECT_EQ(stack.base()->background()->GetPartsNumber(), 7);
    EXPECT_EQ(stack.base()->GetID(), 8);
    EXPECT_TRUE(stack.base()->owner()->IsOwnedByController());
    // Only the stacked controller counts towards size(); the base controller is held apart and
    // reached through base().
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_EQ(stack.at(0)->GetID(), 10);
    EXPECT_EQ(stack.current(), stack.base()) << "the current ID names the base controller";

    const CGUIMessage* front = scene.messages().Front();
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->senderNumber, 9);
    EXPECT_EQ(front->senderValue, 90);
    EXPECT_EQ(front->type, 5);
    ASSERT_EQ(front->variables.size(), 4u);
    EXPECT_EQ(front->variables[0].intValue, -3);
    EXPECT_EQ(front->variables[1].floatValue, 0.5f);
    EXPECT_TRUE(front->variables[2].boolValue);
    EXPECT_EQ(front->variables[3].stringValue, "hi");
    ASSERT_EQ(scene.messages().incoming().size(), version >= 6 ? 1u : 0u);
    if (version >= 6) {
      EXPECT_EQ(scene.messages().incoming()[0]->variables[0].kind, 7);
    }
    EXPECT_EQ(scene.activities().Size(), 0u);
    scene.Update(16, false, false);
  }
}

TEST_F(GUISaveTest, SceneSavedBeforeItsFirstFrameLoads) {
  // No frame has run: no controller is stacked and the record's count is 0.
  ASSERT_EQ(engine_->GetMainScene().controllers().size(), 0u);
  SaveArray array;
  ASSERT_TRUE(engine_->SaveScene(&array));
  const std::vector<uint8_t> image = Unpacked(array);
  ASSERT_TRUE(engine_->LoadScene(&array));
  EXPECT_EQ(engine_->GetMainScene().controllers().size(), 0u);
  EXPECT_EQ(MainImage(), image);
  engine_->GetMainScene().Update(16, false, false);
}

// Part 5 passes the filter; part 6 fails it by not being selectable, and part 7 by its sprite
// type, where that type is built.
TEST_F(GUISaveTest, VisibleFilterWritesAFlagZeroEntryForEachRefusedPart) {
  CGUIScene& scene = engine_->GetMainScene();
  scene.GetComponent(5)->model().partsValue = 50;
  scene.GetComponent(6)->model().selectable = 0;
  const bool layerBuilt = partsengine::IsSpriteKindBuilt(21);
  if (layerBuilt) {
    ASSERT_TRUE(scene.GetComponent(7)->SetPartsType(21, 1));
  }

  SaveArray all, visible, part6, part7;
  ASSERT_TRUE(engine_->SaveScene(&all));
  ASSERT_TRUE(engine_->SaveSceneB(&visible));
  // A full entry is a flag, a number and the record, while a single part's image is a 4-byte
  // version and the same record. Taking 4 off for the version and adding 4 for the number gives
  // exactly what a refused part loses.
  ASSERT_TRUE(engine_->SaveParts(6, &part6));
  // Each refused part keeps its 4-byte flag: the image loses the number and the record only.
  size_t dropped = Unpacked(part6).size() - 4 + 4;
  if (layerBuilt) {
    ASSERT_TRUE(engine_->SaveParts(7, &part7));
    dropped += Unpacked(part7).size() - 4 + 4;
  }
  EXPECT_EQ(Unpacked(all).size() - Unpacked(visible).size(), dropped);

  ASSERT_TRUE(engine_->LoadSceneB(&visible));
  CGUIScene& sub = engine_->GetSubScene();
  // Part 5 proves the filtered image still lines up: the loader must step over the bare flags and
  // go on with the next entry.
  EXPECT_EQ(sub.GetPartsValue(5), 50);
  EXPECT_EQ(sub.FindComponent(6), nullptr);
  EXPECT_EQ(sub.FindComponent(7), nullptr);
  EXPECT_NE(scene.FindComponent(6), nullptr) << "the main scene is untouched";
}

// A refused load has to be all or nothing. Every bad image is followed by two checks: the same
// scene object is still in place, and it still saves to the same bytes.
TEST_F(GUISaveTest, HostileImagesFailAndLeaveTheRunningSceneAsItWas) {
  FillScene(engine_->GetMainScene());
  if (HasFatalFailure()) return;
  const std::vector<uint8_t> before = MainImage();
  const CGUIScene* running = &engine_->GetMainScene();

  const std::vector<uint8_t> good = HandImage(11);
  // Offsets into the v11 hand image.
  const size_t stackAt = 4 + 1 + 8 + 16 + 4 + 3 + 1 + 6 + 6 + 8 + 4 + 8 + 8 + 8;
  // The stack part starts at 85. The input depth takes 4 bytes, "click" with its end 6 and the
  // clipper count 4, so the list count lies at 99.
  const size_t listCountAt = stackAt + 4 + 6 + 4;
  // Past the list count and the refused entry's flag, 8 bytes, and the current controller number,
  // 4 bytes: 111.
  const size_t baseAt = listCountAt + 8 + 4;
  // One 18-byte controller further on, at 129. The stacked controller's background is then at
  // countAt + 4 and its owner at countAt + 8.
  const size_t countAt = baseAt + 18;
  const size_t messagesAt = countAt + 4 + 18;
  // Overwrites four bytes, low byte first, in a copy. The length stays the same, so each such case
  // differs from the good image in one field only.
  auto patched = [&good](size_t at, uint32_t value) {
    std::vector<uint8_t> bytes = good;
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
    return bytes;
  };
  // A component entry with view kind 11 in place of the refused entry.
  std::vector<uint8_t> kind11(good.begin(), good.begin() + long(listCountAt));
  LaidBytes entry;
  // Count 1, flag 1, number 20, then a component record and the view kind 11. This takes the place
  // of the 8 bytes holding the old count and flag, which is why the tail is copied from
  // listCountAt + 8.
  entry.U32(1).U32(1).U32(20).Raw(guitest::HandRecord(11, false)).I32(11);
  kind11.insert(kind11.end(), entry.bytes.begin(), entry.bytes.end());
  kind11.insert(kind11.end(), good.begin() + long(listCountAt + 8), good.end());

  struct Case {
    std::string what;
    SaveArray array;
  };
  std::vector<Case> cases;
  auto image = [&cases](std::string what, const std::vector<uint8_t>& bytes) {
    cases.push_back({std::move(what), Packed(bytes)});
  };
  // Ties the hand-counted offsets to the real length, 227 bytes. If the layout drifted, a patch
  // could hit another field and the load would be refused for the wrong reason.
  ASSERT_EQ(good.size(), messagesAt + 4 + 16 + 4 + 4 + 4 + 4 + 4 + 1 + 4 + 3 + 4 + 16 + 4 + 4)
      << "the offsets follow the hand image";
  image("version 12", patched(0, 12));
  image("message count lies", patched(messagesAt, 1000));
  image("list count lies", patched(listCountAt, 1000));
  // Only one controller follows, so a count of 2 makes the reader take message bytes for a second
  // one.
  image("stack count lies", patched(countAt, 2));
  image("negative stack count", patched(countAt, uint32_t(-1)));
  image("base background 0", patched(baseAt, 0));
  image("stacked owner 0", patched(countAt + 8, 0));
  // The stacked owner becomes 8, which the base controller already owns. The next case gives the
  // stacked controller the number 10 as both background and owner.
  image("stacked over the base owner", patched(countAt + 8, 8));
  image("one number for both", patched(countAt + 4, 10));
  image("negative input depth", patched(stackAt, uint32_t(-2)));
  image("view kind 11", kind11);
  // Every length from empty to one byte short must be refused, so no field may be treated as
  // optional at the end of the data.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    image("cut at " + std::to_string(cut), {good.begin(), good.begin() + long(cut)});
  }
  SaveArray valid = Packed(good);
  // The first array element holds the unpacked size. One too small or one too large must fail even
  // though the compressed data is unchanged.
  for (int32_t delta : {-1, 1}) {
    SaveArray lying = valid;
    lying.values[0] += delta;
    cases.push_back({"size word " + std::to_string(delta), lying});
  }
  // The right size with no compressed data behind it.
  cases.push_back({"one element", SaveArray({int32_t(good.size())})});

  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(engine_->LoadScene(&c.array));
    ASSERT_EQ(&engine_->GetMainScene(), running);
    ASSERT_EQ(MainImage(), before);
  }
  // Frames still run on the scene that stayed.
  engine_->GetMainScene().Update(16, false, false);
  EXPECT_EQ(engine_->GetMainScene().GetPartsValue(41), 4100);
  // The untouched image loads: every refusal above came from its change.
  EXPECT_TRUE(engine_->LoadScene(&valid));
}

TEST_F(GUISaveTest, PartsRecordSavesAndLoadsOneComponent) {
  CGUIScene& scene = engine_->GetMainScene();
  SaveArray untouched({1, 2, 3});
  // Number 0 is refused, and the caller's array must keep its old contents instead of being
  // cleared first.
  EXPECT_FALSE(engine_->SaveParts(0, &untouched));
  EXPECT_EQ(untouched.values, (std::vector<int32_t>{1, 2, 3}));

  // A missing component is made and saved as new.
  SaveArray fresh;
  ASSERT_TRUE(engine_->SaveParts(33, &fresh));
  EXPECT_NE(scene.FindComponent(33), nullptr);

  // The parent 31 and the child 35 are set as numbers in the model alone, with no tree link made.
  // This shows later that the load copies relations without checking them against the scene.
  CGUIComponent* source = scene.GetComponent(30);
  source->model().partsValue = 300;
  source->model().parentNumber = 31;
  source->model().children = {35};
  SaveArray record;
  ASSERT_TRUE(engine_->SaveParts(30, &record));
  const std::vector<uint8_t> image = Unpacked(record);
  // Guards the first byte below and the later copy, which starts four bytes in to leave out the
  // version.
  ASSERT_GE(image.size(), 4u);
  EXPECT_EQ(image[0], 11);

  // The record's relations are taken as they are.
  ASSERT_TRUE(engine_->LoadParts(34, &record));
  CGUIComponent* target = scene.FindComponent(34);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->model().partsValue, 300);
  EXPECT_EQ(target->model().parentNumber, 31);
  EXPECT_EQ(target->model().children, std::vector<int32_t>{35});
  SaveArray again;
  ASSERT_TRUE(engine_->SaveParts(34, &again));
  // Part 34 saves to the same bytes as part 30, so the record does not contain the component's own
  // number.
  EXPECT_EQ(Unpacked(again), image);

  EXPECT_FALSE(engine_->LoadParts(0, &record));
  LaidBytes badKind;
  // The version is current and the record well formed; the view kind 11 at its end is what has to
  // be refused.
  badKind.U32(11).Raw(guitest::HandRecord(11, false)).I32(11);
  SaveArray bad = Packed(badKind.bytes);
  EXPECT_FALSE(engine_->LoadParts(34, &bad));
  LaidBytes newer;
  // The good record again, with only the version changed to 12, so the refusal can come from
  // nothing else.
  newer.U32(12).Raw(std::vector<uint8_t>(image.begin() + 4, image.end()));
  SaveArray future = Packed(newer.bytes);
  EXPECT_FALSE(engine_->LoadParts(34, &future));
}

}  // namespace
