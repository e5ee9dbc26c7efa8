// The activity record functions driven by scripts: the table's refusals and neutral answers, the
// child list in name order, ending an activity (part values, a deleted part's -1, the parts
// removed, an empty list leaving the array alone), tags, values, end keys, the extension, and
// the text form carried from one record to another.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/engine_text.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_scene.h"
#include "tests/support/kpa_writer.h"
#include "tests/support/pact_writer.h"
#include "tests/support/parts_harness.h"

// Named: the test files share unity batches.
namespace partsapi_activity_test {

using testsupport::PartsArg;
using testsupport::PartsHarness;
using testsupport::PartsScript;

// The function numbers are written out here rather than taken from the library's own table, so
// they do not follow a renumbering. kRemoveParts and kSetValue act on parts, not on activities,
// and serve to prepare the parts the tests use.
enum ActivityFunction : int32_t {
  kRemoveParts = 0,
  kSetValue = 77,
  kExist = 30,
  kCreate = 31,
  kEnd = 32,
  kText = 33,
  kFromText = 34,
  kLoad = 35,
  kSave = 36,
  kExistFile = 37,
  kAddChild = 38,
  kReleaseChild = 39,
  kReleaseChildren = 40,
  kChildCount = 41,
  kChildAt = 42,
  kExistChild = 43,
  kExistChildParts = 44,
  kChildParts = 45,
  kChildName = 46,
  kExtensionID = 47,
  kSetExtension = 48,
  kGetExtension = 49,
  kAddTag = 50,
  kRemoveTag = 51,
  kClearTags = 52,
  kExistTag = 53,
  kSetValueOf = 54,
  kAddValueString = 55,
  kExistValue = 56,
  kValueStringCount = 57,
  kValueString = 58,
  kValueInt = 59,
  kAddEndKey = 60,
  kRemoveEndKey = 61,
  kExistEndKey = 62,
  kEndKeyCount = 63,
  kEndKeyAt = 64,
};

// Passes a literal string argument. Arguments the script must write back use PartsArg::Value or
// PartsArg::Cell with the name of a global instead.
PartsArg T(const char* text) {
  return PartsArg::Text(text);
}

// One script, every answer stored in a global, then a table of expected globals.
TEST(PartsEngineActivity, RecordQueriesEditsAndRefusals) {
  PartsHarness h;
  ASSERT_TRUE(h.StartEngine());
  PartsScript s;
  // Each out-string starts as "untouched", so a refused call that still writes its out-argument
  // shows up in the checks at the end. The integer cell starts at -5 for the same reason.
  s.StringGlobal("name", "untouched").StringGlobal("childName", "untouched");
  s.StringGlobal("valueText", "untouched").StringGlobal("valueOutside", "untouched");
  s.StringGlobal("extension", "untouched").StringGlobal("missingName", "untouched");
  s.IntGlobal("number", -5);
  // The second create with the same name is refused and the first record stays. Looking for "Menu"
  // shows that names are case-sensitive.
  s.Store("create", kCreate, {T("menu")})
      .Store("createAgain", kCreate, {T("menu")})
      .Store("exists", kExist, {T("menu")})
      .Store("existsOther", kExist, {T("Menu")});
  // Children: inserted out of name order; a known number under a new name is refused.
  s.Store("addB", kAddChild, {T("menu"), T("b"), 11})
      .Store("addA", kAddChild, {T("menu"), T("a"), 12})
      .Store("addC", kAddChild, {T("menu"), T("c"), 13})
      .Store("addDupNumber", kAddChild, {T("menu"), T("d"), 11})
      .Store("addDupName", kAddChild, {T("menu"), T("a"), 14})
      .Store("addMissing", kAddChild, {T("none"), T("x"), 15});
  // Releasing an unknown child of an existing record answers 1, while a missing record answers 0.
  // The count of 3 then shows that nothing was removed and that the three refused adds left
  // nothing behind.
  s.Store("releaseStranger", kReleaseChild, {T("menu"), T("zz")})
      .Store("releaseMissing", kReleaseChild, {T("none"), T("a")})
      .Store("count", kChildCount, {T("menu")});
  // Index 0 is "a" with part 12, although "b" was added first. The number is read again through
  // kChildParts because the next call overwrites the "number" cell.
  s.Store("at0", kChildAt, {0, T("menu"), PartsArg::Value("name"), PartsArg::Cell("number")})
      .Store("at0Number", kChildParts, {T("menu"), T("a")});
  // Index 2 is the last child, "c" with part 13. This is the last call expected to write "number",
  // so the cell must still hold 13 at the end.
  s.Store("at2", kChildAt, {2, T("menu"), PartsArg::Value("childName"), PartsArg::Cell("number")});
  // With three children, 3 is the first index past the end. Both this call and the one with -1
  // must answer 0 and leave "name" at "a" and "number" at 13.
  s.Store("at3", kChildAt, {3, T("menu"), PartsArg::Value("name"), PartsArg::Cell("number")})
      .Store("atNegative", kChildAt,
             {-1, T("menu"), PartsArg::Value("name"), PartsArg::Cell("number")})
      .Store("existChild", kExistChild, {T("menu"), T("c")})
      .Store("existChildParts", kExistChildParts, {T("menu"), 12})
      .Store("existChildPartsNo", kExistChildParts, {T("menu"), 99})
      .Store("childPartsAbsent", kChildParts, {T("menu"), T("q")});
  // Part 12 is a child of "menu", but the record "none" does not exist, so the out-string must
  // stay as it was.
  s.Call(kChildName, {PartsArg::Value("missingName"), T("none"), 12});
  // Tags.
  s.Call(kAddTag, {T("menu"), T("t1")})
      .Call(kAddTag, {T("menu"), T("t2")})
      .Call(kRemoveTag, {T("menu"), T("t1")})
      .Store("tag1", kExistTag, {T("menu"), T("t1")})
      .Store("tag2", kExistTag, {T("menu"), T("t2")})
      .Call(kClearTags, {T("menu")})
      .Store("tag2Cleared", kExistTag, {T("menu"), T("t2")});
  // Values: one string and a number, then a second string; a value with strings only.
  s.Call(kSetValueOf, {T("menu"), T("go"), T("first"), 7})
      .Call(kAddValueString, {T("menu"), T("go"), T("second")})
      .Call(kAddValueString, {T("menu"), T("only"), T("x")})
      .Store("valueExists", kExistValue, {T("menu"), T("go")})
      .Store("valueAbsent", kExistValue, {T("menu"), T("nope")})
      .Store("valueCount", kValueStringCount, {T("menu"), T("go")})
      .Store("valueInt", kValueInt, {T("menu"), T("go")})
      .Store("onlyInt", kValueInt, {T("menu"), T("only")})
      .Call(kValueString, {PartsArg::Value("valueText"), 1, T("menu"), T("go")})
      .Call(kValueString, {PartsArg::Value("valueOutside"), 2, T("menu"), T("go")});
  // Setting a value again replaces its strings instead of adding to them: "go" held "first" and
  // "second" and now has one string. The count of 2, the number 7 and the string at index 1 were
  // all stored before this step, so its place in the script matters.
  s.Call(kSetValueOf, {T("menu"), T("go"), T("reset"), 1})
      .Store("valueCountReset", kValueStringCount, {T("menu"), T("go")});
  // End keys kept in ascending order.
  s.Call(kAddEndKey, {T("menu"), 27})
      .Call(kAddEndKey, {T("menu"), 5})
      .Call(kAddEndKey, {T("menu"), 13})
      .Call(kAddEndKey, {T("menu"), 5})
      .Call(kRemoveEndKey, {T("menu"), 13})
      .Store("keyCount", kEndKeyCount, {T("menu")})
      .Store("key0", kEndKeyAt, {T("menu"), 0})
      .Store("key1", kEndKeyAt, {T("menu"), 1})
      .Store("key2", kEndKeyAt, {T("menu"), 2})
      .Store("key13", kExistEndKey, {T("menu"), 13})
      .Store("key27", kExistEndKey, {T("menu"), 27});
  // Extension: a text that is not EX text is kept without a reader.
  s.Store("idNone", kExtensionID, {T("menu")})
      .Call(kSetExtension, {T("menu"), T("value = 7\n")})
      .Store("idGood", kExtensionID, {T("menu")})
      .Call(kSetExtension, {T("menu"), T("{{{ not EX")})
      .Store("idBad", kExtensionID, {T("menu")})
      .Call(kGetExtension, {T("menu"), PartsArg::Value("extension")})
      .Store("idMissing", kExtensionID, {T("none")});
  // Releasing every child empties the list.
  s.Store("releaseAll", kReleaseChildren, {T("menu")})
      .Store("countAfter", kChildCount, {T("menu")});
  // The calls above only build the script, which runs here as a whole. Without a successful run
  // the globals hold no answers, so the test stops at a failure.
  ASSERT_TRUE(h.Run(s));

  // The answers are those at the moment of each call, not the final state. For the end keys,
  // adding 27, 5, 13 and 5 again and then removing 13 leaves 5 and 27, so the count is 2 and index
  // 2 gives the neutral 0. "onlyInt" is 0 because that value was given strings but no number.
  const struct {
    const char* global;
    int32_t expected;
  } ints[] = {
      {"create", 1},
      {"createAgain", 0},
      {"exists", 1},
      {"existsOther", 0},
      {"addB", 1},
      {"addA", 1},
      {"addC", 1},
      {"addDupNumber", 0},
      {"addDupName", 0},
      {"addMissing", 0},
      {"releaseStranger", 1},
      {"releaseMissing", 0},
      {"count", 3},
      {"at0", 1},
      {"at0Number", 12},
      {"at2", 1},
      {"number", 13},
      {"at3", 0},
      {"atNegative", 0},
      {"existChild", 1},
      {"existChildParts", 1},
      {"existChildPartsNo", 0},
      {"childPartsAbsent", 0},
      {"tag1", 0},
      {"tag2", 1},
      {"tag2Cleared", 0},
      {"valueExists", 1},
      {"valueAbsent", 0},
      {"valueCount", 2},
      {"valueInt", 7},
      {"onlyInt", 0},
      {"valueCountReset", 1},
      {"keyCount", 2},
      {"key0", 5},
      {"key1", 27},
      {"key2", 0},
      {"key13", 0},
      {"key27", 1},
      {"idNone", -1},
      {"idBad", -1},
      {"idMissing", -1},
      {"releaseAll", 1},
      {"countAfter", 0},
  };
  // The global's name is streamed into the failure message, since all rows share this one line.
  for (const auto& row : ints) EXPECT_EQ(h.vm().Int(row.global), row.expected) << row.global;
  // Still the name from index 0, so neither out-of-range query wrote to it.
  EXPECT_EQ(h.vm().String("name"), "a");
  EXPECT_EQ(h.vm().String("childName"), "c");
  EXPECT_EQ(h.vm().String("valueText"), "second");
  // The value had two strings when it was asked for index 2, so the call was out of range and
  // wrote nothing.
  EXPECT_EQ(h.vm().String("valueOutside"), "untouched");
  // The unreadable extension text comes back unchanged, even though its ID was -1.
  EXPECT_EQ(h.vm().String("extension"), "{{{ not EX");
  EXPECT_EQ(h.vm().String("missingName"), "untouched");
}

// Ending a record hands back one value per child, removes the children's parts and deletes the
// record itself. The children are added as y, x, z so that the order of adding differs from the
// order of names.
TEST(PartsEngineActivity, EndingRemovesTheChildPartsAndHandsBackTheirValues) {
  PartsHarness h;
  ASSERT_TRUE(h.StartEngine());
  PartsScript s;
  // Both arrays start with values no part has, so the checks can tell an array that was written
  // from one left alone.
  s.IntArrayGlobal("values", {111, 222, 333}).IntArrayGlobal("emptyValues", {4, 5});
  // Each value is ten times its part number, which makes it plain in the result which part an
  // element came from.
  s.Call(kSetValue, {21, 210}).Call(kSetValue, {22, 220}).Call(kSetValue, {23, 230});
  s.Call(kCreate, {T("dialog")})
      .Call(kAddChild, {T("dialog"), T("y"), 21})
      .Call(kAddChild, {T("dialog"), T("x"), 22})
      .Call(kAddChild, {T("dialog"), T("z"), 23})
      .Call(kRemoveParts, {22});  // deleted meanwhile: -1
  // The second end finds no record. It gets the same array, so the later check of "values" also
  // shows that the refused call did not overwrite the first answer.
  s.Store("ended", kEnd, {T("dialog"), PartsArg::Value("values")})
      .Store("existsAfter", kExist, {T("dialog")})
      .Store("endAgain", kEnd, {T("dialog"), PartsArg::Value("values")});
  // A record without children still ends successfully, but its array is not emptied: 4 and 5 must
  // remain.
  s.Call(kCreate, {T("bare")})
      .Store("endedBare", kEnd, {T("bare"), PartsArg::Value("emptyValues")});
  ASSERT_TRUE(h.Run(s));
  EXPECT_EQ(h.vm().Int("ended"), 1);
  EXPECT_EQ(h.vm().Int("existsAfter"), 0);
  EXPECT_EQ(h.vm().Int("endAgain"), 0);
  // Name order: x (deleted), y, z.
  EXPECT_EQ(h.vm().IntArray("values"), (std::vector<int32_t>{-1, 210, 230}));
  // The scene is asked directly, without going through the script functions. The script had
  // already removed part 22 itself, while 21 and 23 can only have gone through ending the
  // activity.
  partsengine::CGUIScene& scene = h.engine().GetMainScene();
  for (int32_t gone : {21, 22, 23}) EXPECT_EQ(scene.FindComponent(gone), nullptr) << gone;
  EXPECT_EQ(h.vm().Int("endedBare"), 1);
  EXPECT_EQ(h.vm().IntArray("emptyValues"), (std::vector<int32_t>{4, 5}));
}

// The text of 33 carries the children, closed flags and values to a new record made by 34; a
// text that is not EX text makes no record.
TEST(PartsEngineActivity, TextFormCarriesTheRecordToANewOne) {
  // The source record gets children, a tag, a value and an end key, so that each of these can be
  // looked up again in the copy.
  PartsHarness h;
  ASSERT_TRUE(h.StartEngine());
  PartsScript s;
  s.StringGlobal("text", "untouched").StringGlobal("missingText", "untouched");
  s.StringGlobal("text2", "untouched");
  s.Call(kSetValue, {31, 1}).Call(kSetValue, {32, 2});
  s.Call(kCreate, {T("src")})
      .Call(kAddChild, {T("src"), T("ok"), 31})
      .Call(kAddChild, {T("src"), T("cancel"), 32})
      .Call(kAddTag, {T("src"), T("ok")})
      .Call(kSetValueOf, {T("src"), T("ok"), T("next"), 2})
      .Call(kAddEndKey, {T("src"), 27});
  // StringCopy passes on what the earlier dump wrote to the global, so the dump has to come first
  // in the script. "src" still exists when text is loaded under its name, so that call is refused
  // although the text is good. The unreadable text must leave no half-made "bad" record behind.
  s.Store("dumped", kText, {PartsArg::Value("text"), T("src")})
      .Store("dumpMissing", kText, {PartsArg::Value("missingText"), T("none")})
      .Store("copied", kFromText, {T("copy"), PartsArg::StringCopy("text")})
      .Store("dumpedAgain", kText, {PartsArg::Value("text2"), T("src")})
      .Store("copiedOverExisting", kFromText, {T("src"), PartsArg::StringCopy("text2")})
      .Store("badText", kFromText, {T("bad"), T("{{{ not EX")})
      .Store("badExists", kExist, {T("bad")})
      .Store("copyCount", kChildCount, {T("copy")})
      .Store("copyHasOk", kExistChild, {T("copy"), T("ok")})
      .Store("copyTag", kExistTag, {T("copy"), T("ok")})
      .Store("copyValueInt", kValueInt, {T("copy"), T("ok")})
      .Store("copyKey", kExistEndKey, {T("copy"), 27});
  ASSERT_TRUE(h.Run(s));
  EXPECT_EQ(h.vm().Int("dumped"), 1);
  EXPECT_EQ(h.vm().Int("dumpMissing"), 0);
  EXPECT_EQ(h.vm().String("missingText"), "untouched");
  // Only the fact that something was written is checked here. The content is judged by what the
  // copy answers below.
  EXPECT_NE(h.vm().String("text"), "untouched");
  EXPECT_EQ(h.vm().Int("copied"), 1);
  EXPECT_EQ(h.vm().Int("copiedOverExisting"), 0);
  EXPECT_EQ(h.vm().Int("badText"), 0);
  EXPECT_EQ(h.vm().Int("badExists"), 0);
  EXPECT_EQ(h.vm().Int("copyCount"), 2);
  EXPECT_EQ(h.vm().Int("copyHasOk"), 1);
  EXPECT_EQ(h.vm().Int("copyTag"), 1);
  EXPECT_EQ(h.vm().Int("copyValueInt"), 2);
  EXPECT_EQ(h.vm().Int("copyKey"), 1);
}

// Activity files: an EX-form and a packed file from the archive, and a loose file written by 36,
// found by 37 and loaded back by 35, with debug mode on and off.
TEST(PartsEngineActivity, FilesLoadFromTheArchiveAndSaveOnlyInDebugMode) {
  // Each pass builds its own harness and script, so no record or answer from one mode reaches the
  // other.
  for (const bool debugMode : {false, true}) {
    SCOPED_TRACE(debugMode ? "debug mode" : "release mode");
    PartsHarness h;
    testsupport::PactImage image;
    // The keys are given out of order on purpose: after loading, index 0 must be 3, not 9.
    image.endKeys = {9, 3};
    image.closed = {"gone"};
    const std::vector<uint8_t> packed = testsupport::PackPact(testsupport::BuildPactImage(image));
    testsupport::KPAArchiveDesc archive;
    // The entry is readable EX text with a version and an extension, the extension being EX text
    // inside a quoted string. It is written as UTF-8 in the source and converted to the engine's
    // text encoding first.
    archive.entries.push_back(
        {"plain.pact", common::TextFromUtf8("バージョン = 2\r\n拡張 = \"v = 1\"\r\n")});
    // The packed file is binary, but archive entries hold strings, so the bytes are copied by
    // range. That keeps zero bytes, which a conversion from a C string would cut at.
    archive.entries.push_back({"packed.pact", std::string(packed.begin(), packed.end())});
    // The archive and the debug flag are both set before StartEngine, so the engine starts with
    // them in place.
    h.world().dir().WriteFile("codePact.kpa", testsupport::BuildKPA(archive));
    h.world().host().debugMode = debugMode;
    ASSERT_TRUE(h.StartEngine());
    PartsScript s;
    // File names work with or without the .pact ending, as "plain" and "packed.pact" show.
    // "plainAgain" names a file that exists but a record that is already taken, so it fails
    // because of the record. A missing file makes no record.
    s.Store("plain", kLoad, {T("p"), T("plain")})
        .Store("plainAgain", kLoad, {T("p"), T("packed")})
        .Store("plainExtension", kExtensionID, {T("p")})
        .Store("packed", kLoad, {T("k"), T("packed.pact")})
        .Store("packedKeys", kEndKeyCount, {T("k")})
        .Store("packedKey0", kEndKeyAt, {T("k"), 0})
        .Store("missing", kLoad, {T("m"), T("absent")})
        .Store("missingExists", kExist, {T("m")})
        .Store("existPlain", kExistFile, {T("plain")})
        .Store("existAbsent", kExistFile, {T("absent")});
    // This record has one end key and no children, which is enough to recognise it after the trip
    // through the file.
    s.Call(kCreate, {T("w")}).Call(kAddEndKey, {T("w"), 42});
    // Only the first save can succeed, and only in debug mode. The name with ../ and the missing
    // record are refused in both modes.
    s.Store("saved", kSave, {T("w"), T("written")})
        .Store("savedOutside", kSave, {T("w"), T("../outside")})
        .Store("savedMissing", kSave, {T("none"), T("other")})
        .Store("existWritten", kExistFile, {T("written")});
    // The written file loads back through 35 as the same record: one end key, no children.
    s.Store("reloaded", kLoad, {T("w2"), T("written")})
        .Store("reloadedKeys", kEndKeyCount, {T("w2")})
        .Store("reloadedKey0", kEndKeyAt, {T("w2"), 0})
        .Store("reloadedChildren", kChildCount, {T("w2")});
    ASSERT_TRUE(h.Run(s));
    // Doubles as the expected answer of every row that depends on the mode. That includes the
    // reloaded key count: one key in debug mode, and 0 otherwise because nothing was saved and no
    // record could be loaded.
    const int32_t debug = debugMode ? 1 : 0;
    const struct {
      const char* global;
      int32_t expected;
    } rows[] = {
        {"plain", 1},
        {"plainAgain", 0},
        {"packed", 1},
        {"packedKeys", 2},
        {"packedKey0", 3},
        {"missing", 0},
        {"missingExists", 0},
        {"existPlain", 1},
        {"existAbsent", 0},
        {"saved", debug},
        {"savedOutside", 0},
        {"savedMissing", 0},
        {"existWritten", debug},
        {"reloaded", debug},
        {"reloadedKeys", debug},
        {"reloadedKey0", debugMode ? 42 : 0},
        {"reloadedChildren", 0},
    };
    for (const auto& row : rows) EXPECT_EQ(h.vm().Int(row.global), row.expected) << row.global;
    // The answer 0 alone would not prove that nothing was written, so the disk is checked for the
    // file as well, in both modes.
    EXPECT_FALSE(
        std::filesystem::exists(h.world().dir().HostPath("DebugData/01_First/outside.pact")));
  }
}

}  // namespace partsapi_activity_test
