// The scene history: scenes read from and written into script structs (the layout checks, both
// forms of a one-dimensional array, a write that stops part-way), the cap of 499, TDS images
// laid down by hand int by int, loads that must fail and leave the history as it was, and round
// trips through our own image.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "adv/message_log.h"
#include "adv/scene_history.h"
#include "adv/tests/scene_history_fakes.h"
#include "tests/support/script_int_array.h"

namespace brusk {
namespace {

using testing::FakeArray;
using testing::FakeStruct;
using testing::MakeElementStruct;
using testing::MakeMessageStruct;
using testing::MakeSceneStruct;
using testsupport::ScriptIntArray;
using Ints = std::vector<int32_t>;

// Text ints of a byte string: each byte as signed, then 0.
Ints TextInts(const std::string& text) {
  Ints ints;
  // The cast through int8_t fixes the sign on platforms where plain char is unsigned: byte 0xD6
  // becomes 214 - 256 = -42 everywhere, while 'A' stays 65.
  for (char c : text) ints.push_back(int32_t(int8_t(c)));
  ints.push_back(0);
  return ints;
}

// Ints laid down by hand, appended in order.
struct IntImage {
  Ints ints;
  // Returning a reference to the object lets calls chain on a temporary. The temporary dies at the
  // end of the full expression, so its ints have to be copied out in that same expression.
  IntImage& Put(std::initializer_list<int32_t> values) {
    ints.insert(ints.end(), values);
    return *this;
  }
  IntImage& Text(const std::string& text) {
    const Ints t = TextInts(text);
    ints.insert(ints.end(), t.begin(), t.end());
    return *this;
  }
  // An element whose values are base, base+1, ... (3 before the text, 16 after).
  IntImage& Element(int32_t base, const std::string& text) {
    // With base 100 the ints are 100, 101, 102, then the text with its 0, then 103 to 118. The
    // values run on across the text, so a value read from the wrong place shows up as a wrong
    // number.
    for (int32_t i = 0; i < 3; ++i) ints.push_back(base + i);
    Text(text);
    for (int32_t i = 0; i < 16; ++i) ints.push_back(base + 3 + i);
    return *this;
  }
};

// Numbers head and tail exactly as IntImage::Element does for the same arguments, so a scene built
// from this element can be compared with an image laid down by hand.
CADVMessageElement Element(int32_t base, const std::string& text) {
  CADVMessageElement e;
  for (int32_t i = 0; i < 3; ++i) e.head[size_t(i)] = base + i;
  e.text = text;
  for (int32_t i = 0; i < 16; ++i) e.tail[size_t(i)] = base + 3 + i;
  return e;
}

// Fills a fake scene struct the way a script does, member by member.
void FillScene(FakeStruct& s, int32_t number, const std::string& name,
               const std::vector<std::vector<CADVMessageElement>>& messages, const Ints& first = {},
               const Ints& second = {}) {
  // Writes the fake's fields directly rather than through SetInt and SetString, so setsLeft is
  // neither consulted nor used up by the filling.
  s.members[0].value = number;
  s.members[1].text.text = name;
  FakeArray& list = *s.members[2].array;
  const int32_t count = int32_t(messages.size());
  // An empty list is left unallocated: the array then reports rank -1, which is the empty form the
  // scene code has to take. ASSERT_TRUE needs a void function and returns from this helper, not
  // from the test that called it.
  if (count > 0) {
    ASSERT_TRUE(list.Alloc(&count, 1));
  }
  for (size_t m = 0; m < messages.size(); ++m) {
    // The downcasts hold because the factories behind these arrays create FakeStruct objects.
    // GetStruct gives null outside the allocated range, so the Alloc above must come first.
    FakeArray& elements = *static_cast<FakeStruct*>(list.GetStruct(int32_t(m)))->members[0].array;
    const int32_t n = int32_t(messages[m].size());
    if (n > 0) {
      ASSERT_TRUE(elements.Alloc(&n, 1));
    }
    for (size_t e = 0; e < messages[m].size(); ++e) {
      auto* es = static_cast<FakeStruct*>(elements.GetStruct(int32_t(e)));
      const CADVMessageElement& el = messages[m][e];
      for (int i = 0; i < 3; ++i) es->members[size_t(i)].value = el.head[size_t(i)];
      es->members[3].text.text = el.text;
      // Member 3 is the string, so the 16 tail values go to members 4 to 19.
      for (int i = 0; i < 16; ++i) es->members[size_t(4 + i)].value = el.tail[size_t(i)];
    }
  }
  // Members 3 to 7 get values derived from the scene number: number 5 gives 50, 51, 52, 53, 54.
  for (int i = 0; i < 5; ++i) s.members[size_t(3 + i)].value = number * 10 + i;
  // Assigning the ints directly bypasses Alloc, so allocCalls counts none of this and an empty
  // list stays in its rank -1 form.
  s.members[8].array->ints = first;
  s.members[9].array->ints = second;
}

Ints Image(const CADVSceneKeeper& keeper) {
  // Save failures are reported with EXPECT because ASSERT cannot be used in a function that
  // returns a value. The caller then compares whatever the array holds.
  ScriptIntArray array;
  EXPECT_TRUE(keeper.Save(&array));
  return array.values;
}

// A keeper holding the scene of FillScene(…, 5, "five", one message of two elements, {1}, {}).
void AddFive(CADVSceneKeeper& keeper) {
  auto s = MakeSceneStruct();
  FillScene(*s, 5, "five", {{Element(100, "e0"), Element(200, "")}}, {1}, {});
  ASSERT_TRUE(keeper.Add(s.get()));
}

TEST(ADVSceneHistory, AnEmptyHistorySavesAsSixInts) {
  CADVSceneKeeper keeper;
  // The first four ints are the characters T, D, S and their terminating 0, then come version 3
  // and a scene count of 0.
  EXPECT_EQ(Image(keeper), (Ints{84, 68, 83, 0, 3, 0}));
}

TEST(ADVSceneHistory, ASceneReadFromAStructSavesIntForInt) {
  CADVSceneKeeper keeper;
  AddFive(keeper);
  // Fixes the order of a scene in the image: number, name, message count, then for each message
  // its element count and elements, then the five values, then both lists with their length in
  // front. So {1, 1} is a first list of length 1 holding 1, and {0} is an empty second list.
  const Ints expected = IntImage()
                            .Put({84, 68, 83, 0, 3, 1})
                            .Put({5})
                            .Text("five")
                            .Put({1, 2})  // one message of two elements
                            .Element(100, "e0")
                            .Element(200, "")
                            .Put({50, 51, 52, 53, 54})
                            .Put({1, 1})
                            .Put({0})
                            .ints;
  EXPECT_EQ(Image(keeper), expected);
}

TEST(ADVSceneHistory, LoadsAnImageLaidDownByHand) {
  // All four bytes are above 0x7F, so they stand in the image as the negative ints -42, -48, -50,
  // -60 and must come back as the same bytes.
  const std::string wide = "\xD6\xD0\xCE\xC4";
  ScriptIntArray array(IntImage()
                           .Put({84, 68, 83, 0, 3, 2})
                           .Put({7})
                           .Text(wide)
                           .Put({2, 0, 1})  // an empty message, then one of one element
                           .Element(-5, "x")
                           .Put({1, 2, 3, 4, 5})
                           .Put({3, 9, 8, 7})
                           .Put({1, -1})
                           .Put({8, 0, 0, 0, 0, 0, 0, 0, 0, 0})  // empty name, nothing else
                           .ints);
  CADVSceneKeeper keeper;
  ASSERT_TRUE(keeper.Load(&array));
  ASSERT_EQ(keeper.Count(), 2);
  const CADVScene& first = keeper.Scenes()[0];
  EXPECT_EQ(first.number, 7);
  EXPECT_EQ(first.name, wide);
  ASSERT_EQ(first.messages.size(), 2u);
  EXPECT_TRUE(first.messages[0].elements.empty());
  ASSERT_EQ(first.messages[1].elements.size(), 1u);
  EXPECT_EQ(first.messages[1].elements[0], Element(-5, "x"));
  EXPECT_EQ(first.values, (std::array<int32_t, 5>{1, 2, 3, 4, 5}));
  EXPECT_EQ(first.firstList, (Ints{9, 8, 7}));
  EXPECT_EQ(first.secondList, (Ints{-1}));
  // The second scene is the smallest one possible, ten ints: the number, the name's 0, a message
  // count of 0, five values and two list lengths of 0.
  const CADVScene& second = keeper.Scenes()[1];
  EXPECT_EQ(second.number, 8);
  EXPECT_EQ(second.name, "");
  EXPECT_TRUE(second.messages.empty());
  EXPECT_EQ(Image(keeper), array.values);
}

TEST(ADVSceneHistory, TextIntsKeepTheirLowByteAndAZeroByteEndsTheText) {
  // 0x141 is 'A' in its low byte; 0x100 has a zero low byte: the text ends there, the ints run
  // on to the int 0.
  ScriptIntArray array(IntImage()
                           .Put({84, 68, 83, 0, 3, 1, 1})
                           .Put({0x141, -190, 0x100, 'z', 0})
                           .Put({0, 0, 0, 0, 0, 0, 0, 0})
                           .ints);
  CADVSceneKeeper keeper;
  ASSERT_TRUE(keeper.Load(&array));
  // -190 has the low byte 256 - 190 = 66, which is 0x42. The 'z' after the zero byte is dropped
  // from the name but still consumed; if reading went on right after 0x100, 'z' (122) would be
  // taken for the message count.
  EXPECT_EQ(keeper.Scenes()[0].name, "A\x42");
}

TEST(ADVSceneHistory, TheCapKeeps499) {
  CADVSceneKeeper keeper;
  // Numbers 0 to 499 go in. The last Add makes 500 scenes, so the oldest, number 0, is dropped and
  // 1 to 499 remain.
  for (int32_t i = 0; i < 500; ++i) {
    auto s = MakeSceneStruct();
    FillScene(*s, i, "s", {});
    ASSERT_TRUE(keeper.Add(s.get()));
  }
  EXPECT_EQ(keeper.Count(), 499);
  EXPECT_EQ(keeper.Scenes().front().number, 1);
  EXPECT_EQ(keeper.Scenes().back().number, 499);
}

TEST(ADVSceneHistory, ALoadedHistoryKeepsMoreThanTheCapUntilTheNextAdd) {
  IntImage image;
  image.Put({84, 68, 83, 0, 3, 600});
  // Ten ints per scene: the number, the 0 of an empty name, then eight zeros for the message
  // count, five values and two list lengths.
  for (int32_t i = 0; i < 600; ++i) image.Put({i}).Text("").Put({0, 0, 0, 0, 0, 0, 0, 0});
  ScriptIntArray array(image.ints);
  CADVSceneKeeper keeper;
  ASSERT_TRUE(keeper.Load(&array));
  EXPECT_EQ(keeper.Count(), 600);
  AddFive(keeper);
  EXPECT_EQ(keeper.Count(), 499);
  // Add trims all the way down to the cap, not by a single scene: 600 + 1 - 499 = 102 scenes go,
  // numbers 0 to 101, and 102 becomes the oldest.
  EXPECT_EQ(keeper.Scenes().front().number, 102);
}

TEST(ADVSceneHistory, GetSceneWritesEveryMemberAndFreesWhatIsEmpty) {
  CADVSceneKeeper keeper;
  AddFive(keeper);
  auto empty = MakeSceneStruct();
  FillScene(*empty, 6, "six", {});
  ASSERT_TRUE(keeper.Add(empty.get()));

  // Into a struct whose arrays hold something: scene 0 replaces it all.
  auto out = MakeSceneStruct();
  // The old contents are longer than scene 0 in messages and in both lists, so leftovers that were
  // not cleared would make the comparison below fail.
  FillScene(*out, 99, "old", {{Element(1, "a")}, {}, {}}, {4, 4, 4, 4}, {5, 5});
  ASSERT_TRUE(keeper.GetScene(0, out.get()));
  CADVScene back;
  ASSERT_TRUE(back.ReadStruct(out.get()));
  EXPECT_EQ(back, keeper.Scenes()[0]);
  EXPECT_EQ(out->members[9].array->Count(), 0u);
  EXPECT_EQ(out->members[9].array->freeCalls, 1);

  // Scene 1 has no messages and empty lists: the three arrays are freed.
  ASSERT_TRUE(keeper.GetScene(1, out.get()));
  // Member 9 is already empty from the write of scene 0 and reports rank -1, so this second write
  // also shows that an emptied array is accepted as a target.
  for (int member : {2, 8, 9}) {
    SCOPED_TRACE(member);
    EXPECT_EQ(out->members[size_t(member)].array->Count(), 0u);
  }
  EXPECT_EQ(out->members[1].text.text, "six");

  // Outside the held scenes: false and the struct untouched.
  for (int32_t index : {-1, 2, 1000}) {
    SCOPED_TRACE(index);
    auto untouched = MakeSceneStruct();
    FillScene(*untouched, 42, "kept", {{Element(7, "k")}}, {3});
    EXPECT_FALSE(keeper.GetScene(index, untouched.get()));
    CADVScene read;
    ASSERT_TRUE(read.ReadStruct(untouched.get()));
    EXPECT_EQ(read.number, 42);
    EXPECT_EQ(read.name, "kept");
    EXPECT_EQ(read.messages.size(), 1u);
    EXPECT_EQ(read.firstList, Ints{3});
  }
}

TEST(ADVSceneHistory, BothFormsOfAOneDimensionalArrayAreTaken) {
  struct Case {
    const char* name;
    std::function<void(FakeStruct&)> spoil;
    bool accepted;
    bool nested = false;  // the spoiled array is inside a message
  };
  // Reaches into message 0, so it may be called only after FillScene has allocated at least one
  // message.
  auto elementsOf = [](FakeStruct& s) -> FakeArray& {
    return *static_cast<FakeStruct*>(s.members[2].array->GetStruct(0))->members[0].array;
  };
  // Type and rank are judged as a pair. The element type goes with rank 1, and the array's own
  // type code is taken with rank -1 but refused with rank 1.
  const std::vector<Case> cases = {
      {"element type and rank 1 (filled)", [](FakeStruct&) {}, true},
      {"own type code and rank -1 (empty)",
       [](FakeStruct& s) {
         s.members[9].array->ints.clear();
         s.members[9].array->ownTypeWhenEmpty = true;
       },
       true},
      {"empty struct list by its own type code",
       [&](FakeStruct& s) {
         elementsOf(s).Free();
         elementsOf(s).ownTypeWhenEmpty = true;
       },
       true, true},
      {"int list of rank 2", [](FakeStruct& s) { s.members[8].array->reportedRank = 2; }, false},
      {"int list reporting its own type with rank 1",
       [](FakeStruct& s) { s.members[8].array->reportedType = brelvm::kTypeArrayInt; }, false},
      {"int list of floats", [](FakeStruct& s) { s.members[8].array->reportedType = 11; }, false},
      {"message list of rank 2", [](FakeStruct& s) { s.members[2].array->reportedRank = 2; },
       false},
      {"element list of ints",
       [&](FakeStruct& s) { elementsOf(s).reportedType = brelvm::kTypeInt; }, false, true},
      {"no list object", [](FakeStruct& s) { s.members[9].array.reset(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = MakeSceneStruct();
    FillScene(*s, 1, "n", {{Element(0, "t")}}, {1, 2}, {3});
    // Spoiling has to follow FillScene: filling allocates the messages that some cases reach into,
    // and it dereferences the list that the last case removes.
    c.spoil(*s);
    CADVSceneKeeper keeper;
    EXPECT_EQ(keeper.Add(s.get()), c.accepted);
    EXPECT_EQ(keeper.Count(), c.accepted ? 1 : 0);
    // Writing re-allocates the message list, whose new elements come unspoiled: only the
    // scene's own arrays show the check on a write.
    if (c.nested) continue;
    auto out = MakeSceneStruct();
    FillScene(*out, 0, "", {{Element(0, "")}}, {9}, {9});
    c.spoil(*out);
    CADVScene scene;
    // The scene has no messages and an empty second list, yet bad arrays at members 2 and 9 must
    // still fail the write: the check covers arrays that would merely be emptied.
    scene.firstList = {1};
    EXPECT_EQ(scene.WriteStruct(out.get()), c.accepted);
  }
}

TEST(ADVSceneHistory, StructsOfAnotherLayoutAreRefusedBeforeAnythingChanges) {
  struct Case {
    const char* name;
    std::function<void(FakeStruct&)> spoil;
  };
  auto message = [](FakeStruct& s) {
    return static_cast<FakeStruct*>(s.members[2].array->GetStruct(0));
  };
  auto element = [&](FakeStruct& s) {
    return static_cast<FakeStruct*>(message(s)->members[0].array->GetStruct(0));
  };
  std::vector<Case> cases;
  for (int member = 0; member < 10; ++member) {
    // The fake's GetArray ignores the member type, so for members 2, 8 and 9 the array is still
    // handed out and the changed type code is the one sign of a wrong layout.
    cases.push_back({"scene member type changed",
                     [member](FakeStruct& s) { s.members[size_t(member)].type = 11; }});
  }
  cases.push_back({"nine members", [](FakeStruct& s) { s.members.pop_back(); }});
  // The type codes are all right here; what fails is that GetString returns null for a member that
  // says it is a string.
  cases.push_back({"no name object", [](FakeStruct& s) { s.nullString = true; }});
  cases.push_back({"message member 0 an int array",
                   [&](FakeStruct& s) { message(s)->members[0].type = brelvm::kTypeArrayInt; }});
  cases.push_back({"message without members", [&](FakeStruct& s) { message(s)->members.clear(); }});
  // Picks the first int before the text, the text itself and the last int after it, so both ends
  // of the element layout are covered.
  for (int member : {0, 3, 19}) {
    cases.push_back({"element member type changed", [&, member](FakeStruct& s) {
                       element(s)->members[size_t(member)].type = 11;
                     }});
  }
  cases.push_back(
      {"nineteen element members", [&](FakeStruct& s) { element(s)->members.pop_back(); }});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CADVSceneKeeper keeper;
    AddFive(keeper);
    // The whole image is compared, not just the count, so a refused Add that dropped or altered
    // the held scene would be noticed.
    const Ints before = Image(keeper);
    auto s = MakeSceneStruct();
    FillScene(*s, 1, "n", {{Element(0, "t")}}, {1, 2}, {3});
    c.spoil(*s);
    EXPECT_FALSE(keeper.Add(s.get()));
    EXPECT_EQ(Image(keeper), before);
  }
  CADVSceneKeeper keeper;
  EXPECT_FALSE(keeper.Add(nullptr));
  AddFive(keeper);
  EXPECT_FALSE(keeper.GetScene(0, nullptr));
  // A scene struct of another layout gets nothing written.
  auto wrong = MakeSceneStruct();
  // The mismatch sits in the last member while the number is the first one written. That -7
  // survives shows the layout is checked through to the end before any write.
  wrong->members[9].type = brelvm::kTypeArrayStruct;
  wrong->members[0].value = -7;
  EXPECT_FALSE(keeper.GetScene(0, wrong.get()));
  EXPECT_EQ(wrong->members[0].value, -7);
  EXPECT_EQ(wrong->members[2].array->allocCalls, 0);
}

TEST(ADVSceneHistory, AWriteThatFailsPartWayKeepsWhatItSet) {
  CADVSceneKeeper keeper;
  AddFive(keeper);
  auto out = MakeSceneStruct();
  out->setsLeft = 1;  // the number goes in, the name does not
  // Once the layout check has passed there is no rollback: a setter or Alloc that refuses ends the
  // write, and earlier members keep their new values.
  EXPECT_FALSE(keeper.GetScene(0, out.get()));
  EXPECT_EQ(out->members[0].value, 5);
  EXPECT_EQ(out->members[1].text.text, "");
  auto refusing = MakeSceneStruct();
  // This works because the scene's first list is {1} and so needs an Alloc; an empty list would be
  // freed instead and would never meet the refusal.
  refusing->members[8].array->refuseAlloc = true;
  EXPECT_FALSE(keeper.GetScene(0, refusing.get()));
  EXPECT_EQ(refusing->members[7].value, 54);  // the values before the list were set
}

TEST(ADVSceneHistory, ADoubleByteNameRoundTripsThroughTheImage) {
  const std::string wide = "\x81\x40\xFE\xFE";
  CADVSceneKeeper keeper;
  auto s = MakeSceneStruct();
  FillScene(*s, 3, wide, {{Element(1, wide), Element(2, "b")}, {}}, {1, 2, 3}, {-4});
  ASSERT_TRUE(keeper.Add(s.get()));
  const Ints image = Image(keeper);
  // Six header ints and the scene number come first, so the name starts at index 7 and its 0 is at
  // index 11. 0x81 becomes -127, 0x40 stays 64 and 0xFE becomes -2.
  EXPECT_EQ(Ints(image.begin() + 7, image.begin() + 12), (Ints{-127, 64, -2, -2, 0}));
  ScriptIntArray array(image);
  CADVSceneKeeper loaded;
  ASSERT_TRUE(loaded.Load(&array));
  ASSERT_EQ(loaded.Count(), 1);
  EXPECT_EQ(loaded.Scenes()[0], keeper.Scenes()[0]);
  EXPECT_EQ(loaded.Scenes()[0].name, wide);
  EXPECT_EQ(Image(loaded), image);
}

TEST(ADVSceneHistory, FailedLoadsLeaveTheHistoryExactlyAsItWas) {
  const Ints good = IntImage()
                        .Put({84, 68, 83, 0, 3, 1})
                        .Put({5})
                        .Text("ab")
                        .Put({1, 1})
                        .Element(0, "t")
                        .Put({1, 2, 3, 4, 5})
                        .Put({2, 6, 7})
                        .Put({1, 8})
                        .ints;
  std::vector<std::pair<std::string, Ints>> cases;
  // The good image has 43 ints, so this gives 42 truncated ones. Even the last, which lacks just
  // the second list's single entry, must be refused. The cut to nothing is the "no elements" case
  // below.
  for (size_t cut = 1; cut < good.size(); ++cut) {
    cases.push_back({"cut after " + std::to_string(cut),
                     Ints(good.begin(), good.begin() + std::ptrdiff_t(cut))});
  }
  auto add = [&](const char* name, Ints ints) { cases.push_back({name, std::move(ints)}); };
  add("no elements", {});
  add("other start", {84, 68, 76, 0, 3, 0});
  add("version 2", {84, 68, 83, 0, 2, 0});
  add("version 4", {84, 68, 83, 0, 4, 0});
  add("negative scene count", {84, 68, 83, 0, 3, -1});
  // The ten ints after the header are one complete empty scene and the count says two, so the
  // first scene reads well before the second is found missing. It must not reach the history.
  add("scene count past the end", {84, 68, 83, 0, 3, 2, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  add("scene count far past the end", {84, 68, 83, 0, 3, 0x7FFFFFFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  add("name without terminator",
      {84, 68, 83, 0, 3, 1, 5, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'});
  add("negative message count", {84, 68, 83, 0, 3, 1, 5, 0, -1, 0, 0, 0, 0, 0, 0, 0});
  // The seven zeros after the 9 could be at most seven empty messages, so nine cannot fit.
  add("message count lies", {84, 68, 83, 0, 3, 1, 5, 0, 9, 0, 0, 0, 0, 0, 0, 0});
  // An element takes at least 20 ints, three before the text, the text's 0 and 16 after, so the
  // eight that follow cannot hold even one of the three.
  add("element count lies", {84, 68, 83, 0, 3, 1, 5, 0, 1, 3, 0, 0, 0, 0, 0, 0, 0, 0});
  add("negative list length", {84, 68, 83, 0, 3, 1, 5, 0, 0, 0, 0, 0, 0, 0, -2, 0});
  // The first list is empty; the second claims three entries and has one.
  add("list length lies", {84, 68, 83, 0, 3, 1, 5, 0, 0, 0, 0, 0, 0, 0, 0, 3, 1});
  for (const auto& [name, ints] : cases) {
    SCOPED_TRACE(name);
    CADVSceneKeeper keeper;
    AddFive(keeper);
    const Ints before = Image(keeper);
    ScriptIntArray array(ints);
    EXPECT_FALSE(keeper.Load(&array));
    // Load must build its result apart from the held scenes and replace them only after the whole
    // image has been read, or a late failure would show here.
    EXPECT_EQ(Image(keeper), before);
  }
  CADVSceneKeeper keeper;
  EXPECT_FALSE(keeper.Load(nullptr));
}

TEST(ADVImages, GoOnlyIntoAndOutOfOneDimensionalIntArrays) {
  struct Case {
    const char* name;
    int32_t type;
    int32_t rank;
  };
  const Case cases[] = {
      {"float array", 11, 1},
      {"bool array", 47, 1},
      {"int array of rank 2", brelvm::kTypeArrayInt, 2},
      {"struct array", brelvm::kTypeStruct, 1},
  };
  CADVSceneKeeper keeper;
  AddFive(keeper);
  CADVLogList log;
  log.AddText("a", 1);
  ScriptIntArray goodLog;
  // A valid log image is made first, so that the refused loads below can be put down to the
  // array's type or rank and not to its contents.
  ASSERT_TRUE(log.Save(&goodLog));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeArray array;
    // The fake still stores plain ints and hands them out whatever type or rank it reports, so
    // nothing but the check of those two can cause the refusal.
    array.ints = {1, 2, 3};
    array.reportedType = c.type;
    array.reportedRank = c.rank;
    EXPECT_FALSE(keeper.Save(&array));
    EXPECT_FALSE(log.Save(&array));
    EXPECT_EQ(array.allocCalls, 0);
    EXPECT_EQ(array.ints, (Ints{1, 2, 3}));
    // The same refusal on loads, even for an image that would read.
    array.ints = Image(keeper);
    EXPECT_FALSE(CADVSceneKeeper().Load(&array));
    array.ints = goodLog.values;
    EXPECT_FALSE(CADVLogList().Load(&array));
  }
  // Both one-dimensional forms take an image.
  for (bool ownType : {false, true}) {
    SCOPED_TRACE(ownType);
    FakeArray empty;
    // The array starts empty, with rank -1, and reports the element type in one round and its own
    // type code in the other. Save must accept both and then allocate it.
    empty.ownTypeWhenEmpty = ownType;
    EXPECT_TRUE(keeper.Save(&empty));
    EXPECT_EQ(empty.ints, Image(keeper));
  }
}

TEST(ADVSceneHistory, SaveIntoAnArrayThatRefusesToGrowFails) {
  CADVSceneKeeper keeper;
  AddFive(keeper);
  ScriptIntArray full({1, 2, 3}, /*refuseAlloc=*/true);
  EXPECT_FALSE(keeper.Save(&full));
  EXPECT_FALSE(keeper.Save(nullptr));
  EXPECT_EQ(keeper.Count(), 1);
}

}  // namespace
}  // namespace brusk
