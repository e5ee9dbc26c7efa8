// Activity records and intents: children, closed names, end keys, intents and their records, the
// state record, the text dump, loading both file forms, and reconciling a restored record with
// its file.
#include "parts/gui/activity_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "data/ex_id_table.h"
#include "data/ex_loader.h"
#include "foundation/common.h"
#include "foundation/engine_text.h"
#include "foundation/ex_reader.h"
#include "foundation/fileimage.h"
#include "parts/gui/activity_data_map.h"
#include "parts/gui/component_list.h"
#include "parts/gui/gui_check_box_view.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_radio_box_view.h"
#include "parts/gui/intent_data.h"
#include "tests/support/le_bytes.h"
#include "tests/support/notice_capture.h"
#include "tests/support/pact_writer.h"

namespace {

using partsengine::ActivityParts;
using partsengine::CActivityData;
using partsengine::CGUIComponent;
using partsengine::CGUIComponentList;
using partsengine::CIntentData;
using partsengine::CLLPartsFactory;

// Drives activity records through the text form, the packed form and the binary state record, and
// compares the results with bytes laid down by hand, with a second dump or with the parts in the
// scene. Literals are written in UTF-8 and converted here before a loader sees them. The fixture
// joins one component list and a set of locked numbers into a scene; tests that need an untouched
// scene build their own list. Extension data is registered with the process-wide EX readers, so
// the fixture creates the main file before each test and drops the readers afterwards.
std::string GbkOf(const char* utf8) {
  return common::TextFromUtf8(utf8);
}
// The loaders take the text as plain bytes; no terminating NUL is added.
std::vector<uint8_t> ActivityBytes(const std::string& text) {
  return {text.begin(), text.end()};
}

constexpr int32_t kFirstActivityPart = CGUIComponentList::kFirstFreeNumber;

// An activity file in the EX text form: "top" with a closed flag, an intent and two listed
// children ("kid" with a node, "bare" without), a node "stray" that no list names, and "solo"
// whose intent has method 0 and one target.
std::string ActivityText() {
  // The end keys stand out of order and one target holds an escaped quote, so a load has to sort
  // the first and unescape the second. The reconcile tests also depend on "bare" having no node
  // and "stray" having one, so changing either changes what they prove.
  return GbkOf(
      "パーツバージョン = 11\r\n"
      "バージョン = 3\r\n"
      "終了キー = [27, 5, ]\r\n"
      "アクティビティ\r\n"
      "*\t\"top\"\r\n"
      "*\t*\t種類別情報\r\n"
      "*\t*\t*\tパーツタイプ = 10\r\n"
      "*\t*\t閉じている = 1\r\n"
      "*\t*\t遷移先 = [\"next\", \"x\\\"y\", ]\r\n"
      "*\t*\t遷移方法 = 2\r\n"
      "*\t*\t子パーツリスト = [\"kid\", \"bare\", ]\r\n"
      "*\t*\t子パーツ\r\n"
      "*\t*\t*\t\"kid\"\r\n"
      "*\t*\t*\t*\t種類別情報\r\n"
      "*\t*\t*\t*\t*\tパーツタイプ = 10\r\n"
      "*\t*\t*\t*\t遷移方法 = 0\r\n"
      "*\t*\t*\t\"stray\"\r\n"
      "*\t*\t*\t*\t種類別情報\r\n"
      "*\t*\t*\t*\t*\tパーツタイプ = 10\r\n"
      "*\t\"solo\"\r\n"
      "*\t*\t種類別情報\r\n"
      "*\t*\t*\tパーツタイプ = 10\r\n"
      "*\t*\t遷移先 = [\"only\", ]\r\n"
      "拡張 = \"value = 7\\n\"\r\n");
}

class ActivityDataTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test goes on without the main
  // EX file.
  void SetUp() override { ASSERT_TRUE(mainex::CreateMainEXFile()); }
  void TearDown() override { mainex::DropAllEXReaders(); }

  // Shows which parts the scene really holds, apart from what a record claims as its children.
  std::vector<int32_t> PartNumbers() const {
    std::vector<int32_t> numbers;
    list_.CollectPartsNumbers(numbers);
    return numbers;
  }
  // Loads the unpacked image into the record after the component version it starts with (an
  // image without one fails the test); the load's answer.
  bool LoadPacked(const testsupport::PactImage& image, CActivityData& record) {
    const std::vector<uint8_t> unpacked = testsupport::BuildPactImage(image);
    fileimage::CFileImageAnalyser reader(unpacked);
    int32_t componentVersion = 0;
    if (!reader.ReadInt(componentVersion)) {
      // The fatal ASSERT macros return without a value and cannot be used in a function that
      // returns bool, so the failure is added by hand.
      ADD_FAILURE() << "the image holds no component version";
      return false;
    }
    return record.LoadFromPackedImage(componentVersion, reader, &scene_);
  }
  // Comparing these bytes checks the children, removed names, intents and end keys of a record in
  // one step.
  std::vector<uint8_t> StateOf(const CActivityData& record) {
    fileimage::CFileImageMaker maker;
    record.SaveState(maker);
    return maker.GetBytes();
  }

  // Members are initialised in the order they are declared. The list takes the factory's address
  // and the scene takes the list's, so this order has to stay.
  CLLPartsFactory factory_{nullptr, nullptr};
  CGUIComponentList list_{nullptr, &factory_};
  std::set<int32_t> locked_;
  // The predicate reads the set at call time, so a test can lock a part after the scene has been
  // built.
  ActivityParts scene_{&list_, [this](int32_t n) { return locked_.count(n) != 0; }};
};

// ---- intents ----

TEST_F(ActivityDataTest, IntentsReadFromTreesDumpAndKeepTheirRecords) {
  const std::string text = GbkOf(
      "a\r\n*\t遷移先 = [\"p\", \"q\", ]\r\n*\t遷移方法 = 3\r\n"
      "b\r\n*\t遷移先 = \"single\"\r\n*\t遷移方法 = 1\r\n"
      "c\r\n*\tx = 1\r\n");
  auto reader = common::AdoptRef(exfile::CreateEXReaderFromText(text.data(), text.size()));
  ASSERT_NE(reader, nullptr);
  // In "b" the targets are a single string where an array is expected: they are ignored, yet the
  // method beside them is still read. "c" has neither entry, and "missing" names nothing in the
  // text.
  const struct {
    const char* tree;
    std::vector<std::string> targets;
    int32_t method;
  } cases[] = {{"a", {"p", "q"}, 3}, {"b", {}, 1}, {"c", {}, 0}, {"missing", {}, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tree);
    CIntentData intent;
    // Old values are put in first, so the cases that expect no targets and method 0 prove a reset
    // and not just the defaults.
    intent.targets = {"old"};
    intent.method = 9;
    EXPECT_TRUE(intent.LoadFromTree(reader->GetTreeReader(c.tree)));
    EXPECT_EQ(intent.targets, c.targets);
    EXPECT_EQ(intent.method, c.method);
  }
  reader.reset();

  CIntentData intent;
  // One target holds a quote, a backslash and a line feed, so each replacement of the escaper is
  // used. The backslash must come out doubled once, not again by the escapes added for the other
  // two.
  intent.targets = {"to", "say \"hi\"\\\n"};
  intent.method = -4;
  std::string dump;
  ASSERT_TRUE(intent.DumpText("I", dump));
  EXPECT_EQ(dump, GbkOf("I遷移先 = [\"to\", \"say \\\"hi\\\"\\\\\\n\", ]\r\nI遷移方法 = -4\r\n"));
  dump.clear();
  // Without targets only the method line is written, even when the method is 0.
  CIntentData().DumpText("", dump);
  EXPECT_EQ(dump, GbkOf("遷移方法 = 0\r\n"));

  // The record, laid down by hand, over an intent that already has targets.
  testsupport::LeBytes hand;
  // The negative method checks that the sign survives, although the record is written through an
  // unsigned call.
  hand.U32(2).Text("one").Text("two").I32(-4);
  CIntentData loaded;
  loaded.targets = {"stale"};
  fileimage::CFileImageAnalyser reader1(hand.bytes);
  ASSERT_TRUE(loaded.Load(reader1));
  EXPECT_EQ(loaded.targets, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(loaded.method, -4);
  fileimage::CFileImageMaker maker;
  loaded.Save(maker);
  // Writing the loaded intent again must give the same bytes, which ties Save and Load to one
  // layout.
  EXPECT_EQ(maker.GetBytes(), hand.bytes);

  // Cut after the targets: the method stays; a count that lies about the bytes left fails.
  const std::vector<std::vector<uint8_t>> shorts = {
      std::vector<uint8_t>(hand.bytes.begin(), hand.bytes.end() - 4),
      testsupport::LeBytes().U32(0x7FFFFFFF).Text("x").I32(1).bytes};
  // The first record has both targets but lacks the last four bytes, so it fails at the method.
  // The second claims 2147483647 targets with six bytes left and must fail before reading one.
  for (const auto& bytes : shorts) {
    CIntentData cut;
    cut.method = 8;
    fileimage::CFileImageAnalyser r(bytes);
    EXPECT_FALSE(cut.Load(r));
    EXPECT_EQ(cut.method, 8);
  }
}

// ---- record operations ----

TEST_F(ActivityDataTest, ChildrenClosedNamesIntentsAndEndKeys) {
  // Both the name and the number of a child have to be unique in a record; either clash refuses
  // the new child and leaves the old ones.
  CActivityData record;
  EXPECT_TRUE(record.AddChild("a", 3));
  EXPECT_TRUE(record.AddChild("b", 4));
  EXPECT_FALSE(record.AddChild("a", 5)) << "duplicate name";
  EXPECT_FALSE(record.AddChild("c", 3)) << "duplicate number";
  // Failed lookups answer with 0 for a number and an empty string for a name, so neither can be
  // told from a child stored under such a value.
  EXPECT_EQ(record.GetChildNumber("c"), 0);
  EXPECT_EQ(record.GetChildName(9), "");
  std::string name;
  int32_t number = 0;
  // The index follows the order of the names, and an index outside the children, negative ones
  // included, gives false.
  EXPECT_TRUE(record.GetChildAt(1, name, number));
  EXPECT_EQ(name, "b");
  EXPECT_EQ(number, 4);
  EXPECT_FALSE(record.GetChildAt(2, name, number));
  EXPECT_FALSE(record.GetChildAt(-1, name, number));

  EXPECT_TRUE(record.RemoveChild("zz"));
  EXPECT_TRUE(record.removedNames().empty()) << "a name that is no child is not remembered";
  EXPECT_TRUE(record.RemoveChild("a"));
  // Clearing remembers the names as removing does: "a" was removed singly and "b" goes here, and
  // both are found in the set.
  record.ClearChildren();
  EXPECT_EQ(record.removedNames(), (std::set<std::string>{"a", "b"}));
  EXPECT_TRUE(record.AddChild("a", 7));
  EXPECT_EQ(record.removedNames().count("a"), 1u) << "adding again keeps the removed name";

  // A closed name does not have to belong to a child of the record.
  record.SetClosed("nobody");
  EXPECT_TRUE(record.IsClosed("nobody"));
  record.ClearAllClosed();
  EXPECT_FALSE(record.IsClosed("nobody"));

  // Adding a target to an unknown name creates its intent with method 0. SetIntent then replaces
  // the list, so "t1" is gone and only "t2" remains.
  record.AddIntentTarget("p", "t1");
  EXPECT_EQ(record.GetIntentMethod("p"), 0);
  record.SetIntent("p", "t2", 5);
  EXPECT_EQ(record.GetIntentTargets("p"), std::vector<std::string>{"t2"});
  EXPECT_EQ(record.GetIntentMethod("p"), 5);
  EXPECT_TRUE(record.GetIntentTargets("q").empty());

  // The keys come back in ascending order, whatever order they were added in. An index out of
  // range gives 0.
  record.AddEndKey(5);
  record.AddEndKey(2);
  EXPECT_EQ(record.GetEndKeyAt(0), 2);
  EXPECT_EQ(record.GetEndKeyAt(1), 5);
  EXPECT_EQ(record.GetEndKeyAt(-1), 0);
  EXPECT_EQ(record.GetEndKeyAt(2), 0);
}

TEST_F(ActivityDataTest, TheExtensionRegistrationMovesWithTheRecordAndIsReleasedOnce) {
  // Declared outside the block so that the reader can still be looked up by number after the
  // record that owned it is destroyed.
  int32_t id = -1;
  {
    CActivityData source;
    source.SetExtension(GbkOf("v = 3\n"));
    id = source.GetExtensionReaderNumber();
    ASSERT_GE(id, 0);
    ASSERT_NE(mainex::FindEXReader(id), nullptr);
    EXPECT_EQ(mainex::FindEXReader(id)->GetInt("v"), 3);
    // The move takes the registration along: the number stays the same and no second reader is
    // made.
    CActivityData stored(std::move(source));
    EXPECT_EQ(stored.GetExtensionReaderNumber(), id);
    {
      CActivityData gone = std::move(source);  // the moved-from record holds nothing to release
    }
    EXPECT_NE(mainex::FindEXReader(id), nullptr);
    // Text that cannot be parsed is still kept as the extension's text, but it gets no reader,
    // which the number -1 shows.
    stored.SetExtension("{{{ not EX");
    EXPECT_EQ(stored.GetExtension(), "{{{ not EX");
    EXPECT_EQ(stored.GetExtensionReaderNumber(), -1);
    EXPECT_EQ(mainex::FindEXReader(id), nullptr) << "replacing releases the old one";
    stored.SetExtension("w = 1\n");
    id = stored.GetExtensionReaderNumber();
    ASSERT_GE(id, 0);
  }
  // The record's destructor has released the reader that was registered last.
  EXPECT_EQ(mainex::FindEXReader(id), nullptr);
}

// ---- state record ----

TEST_F(ActivityDataTest, StateRecordsRoundTripAndOlderVersionsHaveNoRemovedNames) {
  CActivityData record;
  // Added as b, a, but expected as a, b in the bytes, because the children are kept by name.
  record.AddChild("b", 20);
  record.AddChild("a", 10);
  record.AddChild("gone", 30);
  // The child is gone from the children block and its name stands in the removed names, so one
  // call shows in two places of the state.
  record.RemoveChild("gone");
  record.SetIntent("a", "t", 4);
  record.AddEndKey(9);
  record.SetClosed("a");  // not part of the state
  // The layout by hand: version, children with their numbers, removed names, intents with targets
  // and method, end keys. Each block begins with its own count.
  testsupport::LeBytes hand;
  hand.U32(3).U32(2).Text("a").I32(10).Text("b").I32(20);
  hand.U32(1).Text("gone");
  hand.U32(1).Text("a").U32(1).Text("t").I32(4);
  hand.U32(1).I32(9);
  EXPECT_EQ(StateOf(record), hand.bytes);
  CActivityData back;
  fileimage::CFileImageAnalyser reader(hand.bytes);
  ASSERT_TRUE(back.LoadState(reader));
  // Saving the restored record again shows that no block was lost or reordered on the way in.
  EXPECT_EQ(StateOf(back), hand.bytes);
  EXPECT_FALSE(back.IsClosed("a"));

  // Versions 1 and 2 go straight from the children to the intents. A loader that expected removed
  // names here would take the intent count for theirs and read the rest out of step, which IsEnd
  // and the end keys would show.
  for (uint32_t version : {1u, 2u}) {
    SCOPED_TRACE(version);
    testsupport::LeBytes old;
    old.U32(version).U32(1).Text("x").I32(5).U32(0).U32(2).I32(8).I32(1);
    CActivityData loaded;
    fileimage::CFileImageAnalyser r(old.bytes);
    ASSERT_TRUE(loaded.LoadState(r));
    EXPECT_TRUE(r.IsEnd());
    // The record keeps the version it was loaded with and does not raise it to 3.
    EXPECT_EQ(loaded.version(), int32_t(version));
    EXPECT_EQ(loaded.GetChildNumber("x"), 5);
    EXPECT_EQ(loaded.endKeys(), (std::set<int32_t>{1, 8}));
  }

  // Each record breaks at a different point. For the repeated number the first child was already
  // taken in when the second was refused, so one child remains: a failed load does not empty the
  // record.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    size_t childrenKept;
  } bad[] = {
      {"repeated number",
       testsupport::LeBytes().U32(3).U32(2).Text("a").I32(1).Text("b").I32(1).bytes, 1},
      {"child count lies", testsupport::LeBytes().U32(3).U32(0x10000000).Text("a").I32(1).bytes, 0},
      {"cut in the end keys",
       testsupport::LeBytes().U32(3).U32(0).U32(0).U32(0).U32(2).I32(1).bytes, 0},
      {"name without its NUL", testsupport::LeBytes().U32(3).U32(1).Chars("abcdefgh").bytes, 0},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.what);
    CActivityData loaded;
    fileimage::CFileImageAnalyser r(c.bytes);
    EXPECT_FALSE(loaded.LoadState(r));
    EXPECT_EQ(loaded.children().size(), c.childrenKept);
  }
}

// ---- the EX form and the dump ----

TEST_F(ActivityDataTest, AnEXFileCreatesItsPartsTreeIntentsAndExtension) {
  CActivityData record;
  ASSERT_TRUE(record.LoadFromEX(ActivityBytes(ActivityText()), &scene_));
  EXPECT_EQ(record.version(), 3);
  // Pass 1 runs depth first through the listed children; "stray" is not listed.
  const std::map<std::string, int32_t> children = {{"top", kFirstActivityPart},
                                                   {"kid", kFirstActivityPart + 1},
                                                   {"bare", kFirstActivityPart + 2},
                                                   {"solo", kFirstActivityPart + 3}};
  EXPECT_EQ(record.children(), children);
  EXPECT_EQ(PartNumbers(), (std::vector<int32_t>{kFirstActivityPart, kFirstActivityPart + 1,
                                                 kFirstActivityPart + 2, kFirstActivityPart + 3}));
  // The link has to stand on both sides, in the parent's list of children and in the child's
  // parent number, and the children keep the order of the file's list.
  EXPECT_EQ(list_.Get(kFirstActivityPart)->model().children,
            (std::vector<int32_t>{kFirstActivityPart + 1, kFirstActivityPart + 2}));
  EXPECT_EQ(list_.Get(kFirstActivityPart + 1)->model().parentNumber, kFirstActivityPart);
  EXPECT_EQ(list_.Get(kFirstActivityPart + 2)->model().parentNumber, kFirstActivityPart);
  EXPECT_EQ(record.closedNames(), std::set<std::string>{"top"});
  EXPECT_EQ(record.GetIntentTargets("top"), (std::vector<std::string>{"next", "x\"y"}));
  EXPECT_EQ(record.GetIntentMethod("top"), 2);
  EXPECT_FALSE(record.HasIntent("kid")) << "method 0 without targets is no intent";
  EXPECT_TRUE(record.HasIntent("solo")) << "method 0 with a target is one";
  EXPECT_EQ(record.endKeys(), (std::set<int32_t>{5, 27}));
  EXPECT_EQ(record.GetExtension(), "value = 7\n");
  // The extension text is parsed and registered during the load, so its values can be read by
  // number at once.
  IEXReader* extension = mainex::FindEXReader(record.GetExtensionReaderNumber());
  ASSERT_NE(extension, nullptr);
  EXPECT_EQ(extension->GetInt("value"), 7);

  // A file without the activity tree loads without parts.
  CActivityData empty;
  // An empty extension and a missing tree are both accepted, and the version is still taken from
  // the file.
  EXPECT_TRUE(empty.LoadFromEX(ActivityBytes(GbkOf("バージョン = 2\r\n拡張 = \"\"\r\n")), &scene_));
  EXPECT_TRUE(empty.children().empty());
  EXPECT_EQ(empty.version(), 2);
}

TEST_F(ActivityDataTest, TheDumpIsTheFileFormAndLooksPartsUpWithoutMakingThem) {
  CActivityData record;
  ASSERT_TRUE(record.LoadFromEX(ActivityBytes(ActivityText()), &scene_));
  // The new text holds a backslash, a quote and a line feed, the three characters the dump has to
  // escape.
  record.SetExtension("a\\b\"c\nd");
  std::string dump;
  ASSERT_TRUE(record.DumpText(dump, &scene_));
  // The head fixes the order of the opening entries. The keys come out ascending although the file
  // had 27 first, and "solo" precedes "top" because the top-level parts are written by name.
  const std::string head = GbkOf(
      "パーツバージョン = 11\r\n\r\nバージョン = 3\r\n\r\n"
      "終了キー = [5, 27, ]\r\n\r\nアクティビティ\r\n\r\n*\t\"solo\"\r\n");
  EXPECT_EQ(dump.substr(0, head.size()), head);
  // The extension closes the dump, and the exact comparison would catch anything written after it.
  const std::string tail = GbkOf("\r\n拡張 = \"a\\\\b\\\"c\\nd\"\r\n\r\n");
  ASSERT_GE(dump.size(), tail.size());
  EXPECT_EQ(dump.substr(dump.size() - tail.size()), tail);
  // These lines lie between head and tail. The child list keeps "kid" before "bare", the order of
  // the parent's children and not that of the names, and a part that is not closed still gets its
  // line with 0.
  for (const char* line :
       {"\r\n*\t\"top\"\r\n", "*\t*\t閉じている = 1\r\n", "*\t*\t遷移方法 = 2\r\n",
        "*\t*\t子パーツリスト = [\"kid\", \"bare\", "
        "]\r\n*\t*\t子パーツ\r\n\r\n*\t*\t*\t\"kid\"\r\n",
        "*\t*\t*\t*\t閉じている = 0\r\n"}) {
    EXPECT_NE(dump.find(GbkOf(line)), std::string::npos) << line;
  }

  // Dump, load, dump gives the same text.
  CGUIComponentList other{nullptr, &factory_};
  // Loading into a separate list keeps the parts of the first scene out of it, so the equal text
  // can only come from the dump itself.
  ActivityParts otherScene{&other, {}};
  CActivityData reloaded;
  ASSERT_TRUE(reloaded.LoadFromEX(ActivityBytes(dump), &otherScene));
  std::string again;
  ASSERT_TRUE(reloaded.DumpText(again, &otherScene));
  EXPECT_EQ(again, dump);

  // A child without a part ends the dump with false and makes no part.
  CActivityData ghost;
  // The number 77 is put in the record without a part in the scene behind it.
  ghost.AddChild("ghost", 77);
  std::string partial;
  EXPECT_FALSE(ghost.DumpText(partial, &scene_));
  EXPECT_FALSE(list_.Exists(77));
  // Without end keys there is no end-key line.
  CActivityData none;
  std::string plain;
  ASSERT_TRUE(none.DumpText(plain, &scene_));
  EXPECT_EQ(plain.find(GbkOf("終了キー")), std::string::npos);

  // A record without parts dumps a text that loads back as the same record.
  for (const std::set<int32_t>& keys : {std::set<int32_t>{}, std::set<int32_t>{42}}) {
    // Run once without end keys and once with one, since the end-key line is left out of the dump
    // in the first case and the loader must cope with both.
    CActivityData bare;
    for (int32_t key : keys) bare.AddEndKey(key);
    std::string text;
    ASSERT_TRUE(bare.DumpText(text, &scene_));
    CActivityData back;
    ASSERT_TRUE(back.LoadFromEX(ActivityBytes(text), &otherScene)) << keys.size() << " keys";
    EXPECT_EQ(back.endKeys(), keys);
    EXPECT_TRUE(back.children().empty());
    std::string textAgain;
    ASSERT_TRUE(back.DumpText(textAgain, &otherScene));
    EXPECT_EQ(textAgain, text);
  }
}

TEST_F(ActivityDataTest, AFailedLoadTakesItsPartsOutOfTheScene) {
  partsengine::CActivityDataMap table;
  // Two top-level parts list a child of the same name. The second use clashes with the first after
  // parts have already been made, so the load fails part-way and has something to take back.
  const std::string twice = GbkOf(
      "アクティビティ\r\n"
      "*\t\"a\"\r\n*\t*\t子パーツリスト = [\"same\", ]\r\n"
      "*\t\"b\"\r\n*\t*\t子パーツリスト = [\"same\", ]\r\n");
  EXPECT_FALSE(table.LoadFromData("act", ActivityBytes(twice), &scene_));
  EXPECT_FALSE(table.Contains("act"));
  // The table clears up after its own failed load; the caller has nothing to discard here.
  EXPECT_TRUE(PartNumbers().empty());
  ASSERT_TRUE(table.LoadFromData("act", ActivityBytes(ActivityText()), &scene_));
  EXPECT_FALSE(table.LoadFromData("act", ActivityBytes(ActivityText()), &scene_))
      << "the name is taken";
  // The refused second load neither adds parts nor takes away those of the first.
  EXPECT_EQ(PartNumbers().size(), 4u);

  // Delete: one value per child (the model's first field), locked parts stay in the scene.
  const CActivityData* act = table.Find("act");
  ASSERT_NE(act, nullptr);
  const int32_t solo = act->GetChildNumber("solo");
  // One value that differs from the -1 of the others shows which place in the result belongs to
  // "kid".
  list_.Get(act->GetChildNumber("kid"))->model().partsValue = 42;
  locked_.insert(solo);
  std::vector<int32_t> values;
  ASSERT_TRUE(table.Delete("act", &scene_, values));
  EXPECT_EQ(values, (std::vector<int32_t>{-1, 42, -1, -1}));  // bare, kid, solo, top
  EXPECT_EQ(PartNumbers(), std::vector<int32_t>{solo});
  // The record is gone even though a locked part stayed behind, so a second delete finds nothing.
  EXPECT_FALSE(table.Delete("act", &scene_, values));
}

// ---- the packed form ----

std::vector<uint8_t> ActivityComponentRecord(CGUIComponentList& list, int32_t number, float x) {
  // Saves one component to get the bytes a packed entry carries. The position tells the records of
  // different parts apart once they are loaded.
  CGUIComponent* c = list.GetOrCreate(number);
  c->model().posX = x;
  fileimage::CFileImageMaker maker;
  // EXPECT, because a fatal ASSERT cannot be used in a function that returns a value.
  EXPECT_TRUE(c->Save(maker));
  // Removing the part lets the next call use the same number and start from a fresh component.
  list.RemovePartsList({number});
  return maker.GetBytes();
}

TEST_F(ActivityDataTest, PackedImagesLoadPartsLinksClosedNamesIntentsAndEndKeys) {
  // The records are made in a list of their own, so the parts loaded later are still numbered from
  // the first free number.
  CGUIComponentList scratch{nullptr, &factory_};
  for (uint32_t version : {1u, 3u}) {
    SCOPED_TRACE(version);
    testsupport::PactImage image;
    image.version = version;
    testsupport::PactPart box;
    box.name = "box";
    // "lbl" is named before its entry comes and "nobody" has no entry, so a child name can be
    // turned into a number only when the parts are known, and an unknown one has to be dropped.
    box.children = {"lbl", "nobody"};
    box.links[0] = {1, "lbl"};     // alpha clipper
    box.links[1] = {2, "lbl"};     // flag 2: no name follows
    box.links[3] = {1, "nobody"};  // not a part of the activity: nothing is set
    box.record = ActivityComponentRecord(scratch, 1, 5);
    testsupport::PactPart lbl;
    lbl.name = "lbl";
    lbl.links[2] = {1, "box"};  // scroll X
    lbl.record = ActivityComponentRecord(scratch, 1, 6);
    image.parts = {box, lbl};
    image.closed = {"lbl"};
    image.intents = {{"box", {"t1", "t2"}, 4}};
    // Nothing below looks for these entries in the record. The end keys and the reader's IsEnd
    // show that the loader still came out at the right place.
    image.obsolete = {{"old", {{{"k", "v"}, {"k2", "v2"}}, {}}}};
    image.endKeys = {9, 3};
    // From here the steps follow the order a caller needs: find the form, unpack, read the
    // component version in front of the image, then hand the same reader to the record.
    const std::vector<uint8_t> file = testsupport::PackPact(testsupport::BuildPactImage(image));
    ASSERT_EQ(partsengine::GetActivityFileForm(file), partsengine::ActivityFileForm::kPacked);
    std::vector<uint8_t> unpacked;
    ASSERT_TRUE(partsengine::UnpackActivityFile(file, unpacked));

    CGUIComponentList list{nullptr, &factory_};
    ActivityParts scene{&list, {}};
    fileimage::CFileImageAnalyser reader(unpacked);
    int32_t componentVersion = 0;
    ASSERT_TRUE(reader.ReadInt(componentVersion));
    CActivityData record;
    ASSERT_TRUE(record.LoadFromPackedImage(componentVersion, reader, &scene));
    EXPECT_TRUE(reader.IsEnd());
    EXPECT_EQ(record.version(), int32_t(version));
    const int32_t boxNumber = record.GetChildNumber("box");
    const int32_t lblNumber = record.GetChildNumber("lbl");
    EXPECT_EQ(boxNumber, kFirstActivityPart);
    EXPECT_EQ(lblNumber, kFirstActivityPart + 1);
    CGUIComponent* boxPart = list.Get(boxNumber);
    CGUIComponent* lblPart = list.Get(lblNumber);
    ASSERT_NE(boxPart, nullptr);
    ASSERT_NE(lblPart, nullptr);
    // Both records were saved under number 1; the positions show that each went to its own new
    // part.
    EXPECT_EQ(boxPart->model().posX, 5);
    EXPECT_EQ(lblPart->model().posX, 6);
    EXPECT_EQ(boxPart->model().children, std::vector<int32_t>{lblNumber});
    EXPECT_EQ(lblPart->model().parentNumber, boxNumber);
    // The link was given as a name in the file and is kept as the number that part received in
    // this scene.
    EXPECT_EQ(lblPart->model().scrollXLink, boxNumber);
    EXPECT_EQ(boxPart->model().scrollYLink, 0);
    EXPECT_EQ(record.closedNames(), std::set<std::string>{"lbl"});
    EXPECT_EQ(record.GetIntentTargets("box"), (std::vector<std::string>{"t1", "t2"}));
    EXPECT_EQ(record.GetIntentMethod("box"), 4);
    EXPECT_EQ(record.endKeys(), (std::set<int32_t>{3, 9}));
  }
}

TEST_F(ActivityDataTest, AHandLaidPackedImageAndHostileImages) {
  CGUIComponentList scratch{nullptr, &factory_};
  const std::vector<uint8_t> record = ActivityComponentRecord(scratch, 1, 2);
  // Version 3, one part "p" without children or links, no closed names, no intents, one key.
  auto image = [&](uint32_t partCount, bool cut) {
    // The part count is a parameter while one entry is written, so the image can claim more parts
    // than it holds. The zero after the name is the child count and the six zero bytes are the
    // links, none of them set.
    testsupport::LeBytes b;
    b.U32(3).U32(partCount).Text("p").U32(0);
    for (int i = 0; i < 6; ++i) b.U8(0);
    b.Raw(record);
    // The closing blocks: no closed names, no intents and the single end key 44. Cutting them
    // leaves an image that ends right after the component record.
    if (!cut) b.U32(0).U32(0).U32(1).I32(44);
    return b.bytes;
  };
  {
    ActivityParts scene{&list_, {}};
    CActivityData loaded;
    const std::vector<uint8_t> bytes = image(1, false);
    fileimage::CFileImageAnalyser reader(bytes);
    // The component version is passed in directly, because this image starts with the activity's
    // own version.
    ASSERT_TRUE(loaded.LoadFromPackedImage(11, reader, &scene));
    EXPECT_EQ(loaded.GetChildNumber("p"), kFirstActivityPart);
    EXPECT_EQ(loaded.endKeys(), std::set<int32_t>{44});
  }
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } bad[] = {
      {"part count lies", image(0x01000000, false)},
      {"two parts, one entry", image(2, false)},
      {"cut after the record", image(1, true)},
      {"closed count lies",
       [&] {
         auto b = image(1, true);
         testsupport::LeBytes tail;
         // The count of closed names is the last thing in the data, so it promises names with no
         // bytes behind it.
         tail.U32(0x40000000);
         b.insert(b.end(), tail.bytes.begin(), tail.bytes.end());
         return b;
       }()},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.what);
    // A new list for each case, because a refused load can leave the parts it made in the scene
    // until they are discarded.
    CGUIComponentList list{nullptr, &factory_};
    ActivityParts scene{&list, {}};
    CActivityData loaded;
    fileimage::CFileImageAnalyser reader(c.bytes);
    EXPECT_FALSE(loaded.LoadFromPackedImage(11, reader, &scene));
  }
}

// A radio button box of a packed file takes its members from the check-box names of its entry,
// in their order, skipping names that are not parts of the activity; the members its own record
// lists are parts numbers of the scene that saved it and are dropped.
TEST_F(ActivityDataTest, APackedRadioBoxTakesItsMembersFromTheCheckBoxNames) {
  CGUIComponentList scratch{nullptr, &factory_};
  // Builds a component of the wanted kind under number 1, gives it the members and returns its
  // saved bytes. Clearing the list afterwards frees the number for the next call.
  const auto recordOf = [&](int32_t kind, const std::vector<int32_t>& members) {
    CGUIComponent* c = scratch.GetOrCreate(1);
    EXPECT_TRUE(c->SetPartsType(kind, 1));
    for (int32_t member : members) {
      scratch.GetOrCreate(member)->GetCheckBoxView();
      dynamic_cast<partsengine::CGUIRadioButtonBoxView*>(c->view())->AddMember(member);
    }
    fileimage::CFileImageMaker maker;
    EXPECT_TRUE(c->Save(maker));
    scratch.Clear();
    return maker.GetBytes();
  };
  testsupport::PactImage image;
  testsupport::PactPart group;
  group.name = "group";
  // The record lists 2 and 3, numbers that mean something in the scratch list only.
  group.record = recordOf(partsengine::kViewRadioButtonBox, {2, 3});
  group.hasCheckBoxes = true;
  // The names stand in the opposite order to the parts a and b below, so the expected b, a can
  // only come from this list.
  group.checkBoxes = {"b", "nobody", "a"};
  testsupport::PactPart a;
  a.name = "a";
  a.record = recordOf(partsengine::kViewCheckBox, {});
  // The copy shares its record with a; only the name differs, and each entry still becomes a part
  // of its own.
  testsupport::PactPart b = a;
  b.name = "b";
  image.parts = {group, a, b};
  CActivityData record;
  ASSERT_TRUE(LoadPacked(image, record));
  const int32_t aNumber = record.GetChildNumber("a");
  const int32_t bNumber = record.GetChildNumber("b");
  auto* box = dynamic_cast<partsengine::CGUIRadioButtonBoxView*>(
      list_.Get(record.GetChildNumber("group"))->view());
  // The component record has to bring back the view's kind, or the cast gives null.
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->model().GetMembers(), (std::vector<int32_t>{bNumber, aNumber}));
  // The members are linked to the box: checking one unchecks the other.
  auto* aBox = dynamic_cast<partsengine::CGUICheckBoxView*>(list_.Get(aNumber)->view());
  auto* bBox = dynamic_cast<partsengine::CGUICheckBoxView*>(list_.Get(bNumber)->view());
  ASSERT_NE(aBox, nullptr);
  ASSERT_NE(bBox, nullptr);
  aBox->SetChecked(true);
  bBox->SetChecked(true);
  EXPECT_FALSE(aBox->IsChecked());
}

// A packed file refused part-way leaves none of the parts it made in the scene once the caller
// has discarded the record, the part made for the refused entry included.
TEST_F(ActivityDataTest, ARefusedPackedFileLeavesNoneOfItsParts) {
  CGUIComponentList scratch{nullptr, &factory_};
  const std::vector<uint8_t> record = ActivityComponentRecord(scratch, 1, 2);
  testsupport::PactPart p;
  p.name = "p";
  p.record = record;
  testsupport::PactPart q = p;
  q.name = "q";
  testsupport::PactPart cut = q;
  cut.record.resize(record.size() / 2);
  // In both cases two sound entries come first, so parts already exist when the third is refused.
  const struct {
    const char* what;
    std::vector<testsupport::PactPart> parts;
  } cases[] = {
      {"a duplicate name", {p, q, p}},
      {"a component record that does not load", {p, q, cut}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::PactImage image;
    image.parts = c.parts;
    CActivityData loaded;
    EXPECT_FALSE(LoadPacked(image, loaded));
    // The record itself does not clean up when its load fails. It still knows the parts it made,
    // and the caller has to ask for their removal before giving the record up.
    loaded.DiscardLoadedParts(&scene_);
    // The fixture's list is shared by both cases, so a part left behind by the first would show in
    // the second as well.
    EXPECT_EQ(PartNumbers(), std::vector<int32_t>{});
  }
}

TEST_F(ActivityDataTest, FileFormsAndUnpackingEdges) {
  // The image of an activity without parts is enough here, since only the wrapping is tested.
  const std::vector<uint8_t> image = testsupport::BuildPactImage({});
  const std::vector<uint8_t> good = testsupport::PackPact(image);
  // Form and content are judged apart. A file whose stated size is one too small, one too large,
  // zero or far too big is still recognised as packed, and only the unpacking refuses it. The size
  // has to match the inflated data exactly, and EX text is never unpacked.
  const struct {
    const char* what;
    std::vector<uint8_t> file;
    partsengine::ActivityFileForm form;
    bool unpacks;
  } cases[] = {
      {"5 bytes", {1, 0, 0, 0, 0x78}, partsengine::ActivityFileForm::kRefused, false},
      {"EX text", ActivityBytes("a = 1\r\n"), partsengine::ActivityFileForm::kEX, false},
      {"stream that does not inflate",
       {9, 0, 0, 0, 0x78, 0x9C, 1, 2, 3},
       partsengine::ActivityFileForm::kPacked,
       false},
      {"exact", good, partsengine::ActivityFileForm::kPacked, true},
      {"size too small", testsupport::PackPact(image, int64_t(image.size()) - 1),
       partsengine::ActivityFileForm::kPacked, false},
      {"size too large", testsupport::PackPact(image, int64_t(image.size()) + 1),
       partsengine::ActivityFileForm::kPacked, false},
      {"size 0", testsupport::PackPact(image, 0), partsengine::ActivityFileForm::kPacked, false},
      {"size beyond the cap", testsupport::PackPact(image, 0xFFFFFFFF),
       partsengine::ActivityFileForm::kPacked, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(partsengine::GetActivityFileForm(c.file), c.form);
    std::vector<uint8_t> out;
    EXPECT_EQ(partsengine::UnpackActivityFile(c.file, out), c.unpacks);
    if (c.unpacks) {
      // The bytes are compared only after a success; what a failed call leaves in the output is
      // not part of the test.
      EXPECT_EQ(out, image);
    }
  }
}

// ---- reconcile ----

TEST_F(ActivityDataTest, ReconcileKeepsSavedPartsAddsNewOnesAndDropsVanishedOnes) {
  // The second run differs in one thing: the part that vanishes from the file is locked.
  for (bool bareLocked : {false, true}) {
    SCOPED_TRACE(bareLocked);
    CGUIComponentList list{nullptr, &factory_};
    std::set<int32_t> locked;
    // The set is captured by reference, so the lock added further down takes effect in this scene.
    ActivityParts scene{&list, [&](int32_t n) { return locked.count(n) != 0; }};
    CActivityData running;
    ASSERT_TRUE(running.LoadFromEX(ActivityBytes(ActivityText()), &scene));
    // Takes the name out of the record but leaves the part in the scene. The removed name goes
    // into the state, which is what keeps the reconcile from adding "solo" again although the file
    // still has it.
    running.RemoveChild("solo");  // the script took it out of the activity
    // The file gives no such position, so finding 99 afterwards proves that the part was not built
    // anew.
    list.Get(running.GetChildNumber("kid"))->model().posX = 99;  // saved state
    const int32_t bare = running.GetChildNumber("bare");
    if (bareLocked) locked.insert(bare);
    // The state holds names and numbers but nothing of the components themselves. The list stays
    // alive and plays the restored scene in which those numbers must be found.
    const std::vector<uint8_t> state = StateOf(running);

    CActivityData restored;
    fileimage::CFileImageAnalyser reader(state);
    ASSERT_TRUE(restored.LoadState(reader));
    ASSERT_TRUE(restored.ReconcileWithEX(ActivityBytes(ActivityText()), &scene));
    // "bare" has no node in the file: it vanished; "stray" is new; "solo" stays out.
    EXPECT_EQ(restored.children().size(), 3u);
    EXPECT_TRUE(restored.ContainsChildName("top"));
    EXPECT_TRUE(restored.ContainsChildName("kid"));
    EXPECT_FALSE(restored.ContainsChildName("bare"));
    EXPECT_FALSE(restored.ContainsChildName("solo"));
    // A fresh load leaves "stray" out because no child list names it; the reconcile takes it in
    // because it has a node.
    const int32_t stray = restored.GetChildNumber("stray");
    ASSERT_NE(stray, 0);
    // top, kid, "solo" (out of the activity, still in the scene) and the new "stray"; a locked
    // "bare" stays in the scene under its number.
    std::vector<int32_t> numbers;
    list.CollectPartsNumbers(numbers);
    EXPECT_EQ(numbers.size(), bareLocked ? 5u : 4u);
    if (bareLocked) {
      EXPECT_TRUE(list.Exists(bare));
      // The locked part still occupies its number, so the new part must be given another.
      EXPECT_NE(stray, bare);
    }
    // The new part hangs under the part whose node holds it in the file.
    EXPECT_EQ(list.Get(stray)->model().parentNumber, restored.GetChildNumber("top"));
    EXPECT_EQ(list.Get(restored.GetChildNumber("kid"))->model().posX, 99) << "kept its state";
    EXPECT_EQ(restored.endKeys(), (std::set<int32_t>{5, 27}));
    IEXReader* extension = mainex::FindEXReader(restored.GetExtensionReaderNumber());
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(extension->GetInt("value"), 7) << "the same extension data as a fresh load";
  }
}

// A file without the activity tree (what the writer makes of an activity without parts) defines
// no parts: the reconcile succeeds, the saved parts go as vanished ones (a locked one stays in the
// scene), and the intents and removed names of the state record stay.
TEST_F(ActivityDataTest, ReconcileWithAFileWithoutTheTreeKeepsTheRecordWithoutParts) {
  CActivityData running;
  ASSERT_TRUE(running.LoadFromEX(ActivityBytes(ActivityText()), &scene_));
  const int32_t solo = running.GetChildNumber("solo");
  running.RemoveChild("solo");
  const int32_t kid = running.GetChildNumber("kid");
  // Locked before the reconcile, so "kid" leaves the record with the other children but stays in
  // the scene.
  locked_.insert(kid);
  const std::vector<uint8_t> state = StateOf(running);
  ASSERT_EQ(PartNumbers().size(), 4u);  // top, kid, bare and solo

  CActivityData restored;
  fileimage::CFileImageAnalyser reader(state);
  ASSERT_TRUE(restored.LoadState(reader));
  // A single end key that is not among the running activity's 5 and 27, so its source can be told.
  const std::string file = GbkOf("パーツバージョン = 11\r\nバージョン = 3\r\n終了キー = [8, ]\r\n");
  ASSERT_TRUE(restored.ReconcileWithEX(ActivityBytes(file), &scene_));
  EXPECT_EQ(restored.GetChildCount(), 0);
  // "solo" left the activity before the save and stays in the scene; "kid" is locked.
  const std::vector<int32_t> left = PartNumbers();
  // Compared as sets, since the order in which the list reports its numbers does not matter here.
  EXPECT_EQ(std::set<int32_t>(left.begin(), left.end()), (std::set<int32_t>{kid, solo}));
  EXPECT_EQ(restored.removedNames(), (std::set<std::string>{"solo"}));
  // The intent outlives its part: "top" is no longer a child, yet its targets and method are still
  // found under the name.
  ASSERT_TRUE(restored.HasIntent("top"));
  EXPECT_EQ(restored.GetIntentTargets("top"), (std::vector<std::string>{"next", "x\"y"}));
  EXPECT_EQ(restored.GetIntentMethod("top"), 2);
  // The end keys come from the file and replace the saved ones, unlike the intents, which come
  // from the state.
  EXPECT_EQ(restored.endKeys(), (std::set<int32_t>{8}));

  // Text that is no EX data at all still fails.
  CActivityData broken;
  EXPECT_FALSE(broken.ReconcileWithEX(ActivityBytes("{{{ not EX"), &scene_));
}

}  // namespace
