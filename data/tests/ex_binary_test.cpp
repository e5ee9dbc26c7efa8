// The binary EX reader against images laid down by hand from the format's tables: every kind,
// the scramble, and the exact log of every broken image.
#include <gtest/gtest.h>

#include "data/ex_binary.h"
#include "data/ex_file_reader.h"
#include "data/ex_store.h"
#include "data/tests/ex_test_images.h"
#include "tests/support/ex_writer.h"

namespace exfile {
namespace {

using extest::Concat;
using extest::Entry;
using extest::ExBytes;
using extest::Image;
using extest::T;

// Pairs the result of one read with the log it left. Both are copies, so a test can look at them
// after the analyser is gone.
struct Outcome {
  bool ok;
  std::string log;
};

// Each call makes its own log and analyser, so messages from one image never mix with those of
// another. The store belongs to the caller and outlives the call, which is how tests look at the
// definitions left behind by a read that failed.
Outcome Analyse(CDefineDataFactory& store, const std::vector<uint8_t>& image) {
  CDebugOutputWrapper log;
  CEXBinaryAnalyser analyser(store, log);
  const bool ok = analyser.Analyse(image);
  // The log wrapper is a local, so its text has to be copied into the returned std::string before
  // the function ends.
  return {ok, log.GetLog()};
}

// The expected texts are spelled out in these three helpers because the broken-image table
// compares whole logs. A changed line feed or a changed order of messages in the reader fails
// those cases.
std::string HeaderMessage() {
  return T("外部定義ファイル\nヘッダの読み込みに失敗しました。\n");
}
std::string DataMessage() {
  return T("外部定義ファイル\nデータの読み込みに失敗しました。\n");
}
// The name in brackets is that of the definition, or of the tree node, whose value could not be
// read.
std::string ValueMessage(const std::string& name) {
  return T("外部定義ファイル\nデータの読み込みに失敗しました。【") + name + T("】\n");
}

// A rotation moves bits without changing how many are set, so the stored byte has the same bit
// count as the plain one. That is what lets the reader work out the rotation from the stored byte
// alone.
TEST(EXBinaryScramble, RotatesByBitCountAndUndoesItself) {
  // The documented table: bit count 1 rotates by 3, bit count 2 by 5, bit count 7 by 4.
  struct Case {
    // The rotation goes left when storing. 0x80 has one bit set, so it turns by 3 and wraps round
    // to 0x04; 0xFE has seven, turns by 4 and becomes 0xEF. 0x00 and 0xFF look the same after any
    // rotation.
    uint8_t plain, stored;
  } cases[] = {{0x01, 0x08}, {0x03, 0x60}, {0x80, 0x04}, {0xFE, 0xEF}, {0x00, 0x00}, {0xFF, 0xFF}};
  for (const Case& c : cases) {
    // Unscramble works in place, so it gets a copy and the table entry stays as it was for the
    // failure message.
    uint8_t b = c.stored;
    CEXBinaryAnalyser::Unscramble(&b, 1);
    EXPECT_EQ(b, c.plain) << int(c.stored);
  }
  std::vector<uint8_t> all(256);
  // All 256 byte values go in, so every bit count from 0 to 8 is covered.
  for (int i = 0; i < 256; ++i) all[size_t(i)] = uint8_t(i);
  std::vector<uint8_t> stored = extest::ScrambleByHand(all);
  CEXBinaryAnalyser::Unscramble(stored.data(), stored.size());
  EXPECT_EQ(stored, all);
  // The fixture writer applies the same scramble.
  std::vector<uint8_t> written = all;
  // Checked against the hand-made scramble and not against Unscramble; otherwise a writer and a
  // reader sharing the same mistake would still agree with each other.
  testsupport::ScrambleExBytes(written);
  EXPECT_EQ(written, extest::ScrambleByHand(all));
}

// Walks one image that holds all six kinds. The assertions before each dereference matter: without
// them a failed read would end in a null pointer instead of a test failure.
TEST(EXBinary, ReadsEveryKindLaidDownByHand) {
  CDefineDataFactory store;
  const Outcome out = Analyse(store, Image(extest::kAllKindsCount, extest::AllKindsBody()));
  ASSERT_TRUE(out.ok) << out.log;
  EXPECT_EQ(out.log, "");
  EXPECT_EQ(store.GetCount(), 8u);

  const CDefineData* i = store.FindDefinition(T("整数"));
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->GetKind(), kEXInt);
  EXPECT_EQ(i->GetInt(), -7);
  EXPECT_EQ(i->GetName(), T("整数"));
  EXPECT_EQ(store.FindDefinition(T("率"))->GetFloat(), 1.5f);
  EXPECT_EQ(store.FindDefinition(T("名前"))->GetString(), T("テキスト"));

  // The four elements have different kinds, so an element carries its own kind and the array as a
  // whole has none. Element 3 is itself an array, whose only element is 99.
  const CDefineData* array = store.FindDefinition(T("配列"));
  ASSERT_EQ(array->GetKind(), kEXArray);
  ASSERT_EQ(array->GetArray().GetCount(), 4);
  EXPECT_EQ(array->GetArray().GetElement(1)->GetFloat(), 2.5f);
  const CDefineData* nested = array->GetArray().GetElement(3);
  ASSERT_EQ(nested->GetKind(), kEXArray);
  EXPECT_EQ(nested->GetArray().GetElement(0)->GetInt(), 99);

  // A column's key flag and its default are independent: column 0 is the key and has no default,
  // while columns 1 and 2 have defaults and are no keys.
  const CDefineData* table = store.FindDefinition(T("表"));
  ASSERT_EQ(table->GetKind(), kEXTable);
  const CFormatDataList& columns = table->GetTable().GetColumns();
  ASSERT_EQ(columns.GetCount(), 3);
  EXPECT_TRUE(columns.GetColumn(0)->IsKey());
  EXPECT_FALSE(columns.GetColumn(0)->HasDefault());
  EXPECT_EQ(columns.GetColumn(1)->GetKind(), kEXString);
  EXPECT_TRUE(columns.GetColumn(1)->HasDefault());
  EXPECT_EQ(columns.GetColumn(1)->GetDefaultString(), "none");
  EXPECT_EQ(columns.GetColumn(2)->GetDefaultFloat(), 0.25f);
  EXPECT_FALSE(columns.GetColumn(2)->IsKey());
  EXPECT_EQ(table->GetTable().GetRowCount(), 3);
  // The lookup returns a row position counted from 0, so key 20, held by the second row, gives 1.
  EXPECT_EQ(table->GetTable().FindRowByIntKey(20), 1);

  const CDefineDataTree* root = store.FindTreeNode("UI");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetName(), "UI");  // the root takes the definition's name, not the stored one
  EXPECT_EQ(root->GetValue(), nullptr);
  // Five children are two groups that share the name Button and the three valued nodes count, sub
  // and list. Equal names among siblings are kept, not merged.
  ASSERT_EQ(root->GetChildCount(), 5);
  // The part before the first dot names the definition, and the rest is followed node by node from
  // its root.
  const CDefineData* x = store.FindDefinition("UI.Button.x");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->GetInt(), 10);
  EXPECT_EQ(x->GetName(), "x");  // a node's value takes the node's name
  // This node's value is a tree of its own, separate from the node's children. Like any other node
  // value it is renamed, and the new name reaches the root of that inner tree as well.
  const CDefineData* sub = store.FindDefinition("UI.sub");
  ASSERT_EQ(sub->GetKind(), kEXTree);
  EXPECT_EQ(sub->FindTree()->GetName(), "sub");
}

// Pins down what the reader tolerates, so that a stricter check added later shows up here as a
// change in which images load.
TEST(EXBinary, HeadTagIsNotCheckedAndTrailingBytesAreIgnored) {
  std::vector<uint8_t> image = Image(1, Entry(1, "a", ExBytes().I32(5).bytes()));
  // Overwrites the first four bytes in place. The length of the image and all its stored sizes
  // stay correct, so the tag is the only thing wrong.
  std::copy_n("XXXX", 4, image.begin());
  // The extra byte lies after the packed body, beyond the size that the data chunk states.
  image.push_back(0xAB);
  CDefineDataFactory store;
  ASSERT_TRUE(Analyse(store, image).ok);
  EXPECT_EQ(store.FindDefinition("a")->GetInt(), 5);
}

TEST(EXBinary, TextsAreCutAtTheirFirstNul) {
  // The explicit length 5 keeps the NUL and the two characters behind it; built from the literal
  // alone, the string would already end at "ab" and the test would show nothing.
  std::string name("ab\0cd", 5);
  std::string value("v\0w", 3);
  CDefineDataFactory store;
  ASSERT_TRUE(Analyse(store, Image(1, Entry(3, name, ExBytes().Text(value).bytes()))).ok);
  ASSERT_NE(store.FindDefinition("ab"), nullptr);
  EXPECT_EQ(store.FindDefinition("ab")->GetString(), "v");
}

// Values are read by the same rules wherever they stand, so a container can sit inside another one
// of a different kind. The bytes are built from the innermost value outwards.
TEST(EXBinary, ElementsCellsAndNodeValuesMayNestAnyKind) {
  // A table cell holding an array, an array holding a tree, a tree value holding a table.
  const auto innerTable =
      ExBytes().I32(1).U32(1).Text("c").U32(0).U32(0).I32(1).I32(1).U32(1).I32(77).bytes();
  // The root gets one child, "t", of kind 4 with the inner table as its value and no children
  // below it.
  extest::NodeBytes root;
  root.children = {{"t", {4, innerTable, {}}}};
  // A tree value is a name followed by the encoded root node.
  const auto treeValue = ExBytes().Text("r").Append(extest::EncodeNode("r", root)).bytes();
  // An array is its element count, then for each element a header of two words, the first being
  // the kind (6, a tree), and then the element's value.
  const auto array = ExBytes().I32(1).U32(6).U32(0).Append(treeValue).bytes();
  // A table starts with its column count and the columns, each with kind, name, default flag and
  // key flag. Then come the row count, the number of cells per row, and the cells, each led by its
  // kind. Here that is one int column whose only cell is nevertheless an array: a cell's kind is
  // not tied to its column's.
  const auto table =
      ExBytes().I32(1).U32(1).Text("c").U32(0).U32(0).I32(1).I32(1).U32(5).Append(array).bytes();
  CDefineDataFactory store;
  const Outcome out = Analyse(store, Image(1, Entry(4, "outer", table)));
  ASSERT_TRUE(out.ok) << out.log;
  // Unwraps the layers in the order they were nested: cell, array element, tree, node "t", and
  // finally the inner table's cell with 77.
  const CDefineData* cell = store.FindDefinition("outer")->GetTable().GetCell(0, 0);
  ASSERT_EQ(cell->GetKind(), kEXArray);
  CDefineData* treeDef = cell->GetArray().GetElement(0);
  ASSERT_EQ(treeDef->GetKind(), kEXTree);
  const CDefineData* t = treeDef->FindTree()->FindValueByPath("t");
  ASSERT_EQ(t->GetKind(), kEXTable);
  EXPECT_EQ(t->GetTable().GetCellInt(0, 0), 77);
}

// A count of 0 is valid as long as the data chunk is there. The broken case "count 0 without data
// chunk" is the counterpart.
TEST(EXBinary, CountZeroWithDataChunkIsEmptySuccess) {
  CDefineDataFactory store;
  const Outcome out = Analyse(store, Image(0, {}));
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(out.log, "");
  EXPECT_EQ(store.GetCount(), 0u);
}

// Contains compares the whole name, while FindDefinition takes the dot as a path separator and so
// looks for a definition "a" with a node "b".
TEST(EXBinary, DottedTopLevelNameIsStoredButNotFoundByName) {
  CDefineDataFactory store;
  ASSERT_TRUE(Analyse(store, Image(1, Entry(1, "a.b", ExBytes().I32(1).bytes()))).ok);
  EXPECT_EQ(store.GetCount(), 1u);
  EXPECT_TRUE(store.Contains("a.b"));
  EXPECT_EQ(store.FindDefinition("a.b"), nullptr);
}

// Images that fail, with the exact log each leaves and how many definitions stay in the store.
struct BrokenCase {
  // Goes into the trace message, so a failing case can be told from the others in the loop.
  const char* what;
  std::vector<uint8_t> image;
  std::string log;
  // Counts definitions, not readable values: a definition enters the store before its value is
  // read, so one whose value fails is still counted.
  size_t kept;
};

// The size is written as given and not taken from the body, so a case can make the two disagree.
std::vector<uint8_t> HeadOnly(uint32_t headSize, const std::string& headBody) {
  return ExBytes().Raw("HEAD").U32(headSize).Raw(headBody).bytes();
}

// Both sizes are stated independently of the body, for the same reason. The head is always a good
// one of 12 bytes (magic, version 1, count 1), which leaves the data chunk as the only possible
// cause of failure.
std::vector<uint8_t> WithData(uint32_t packed, uint32_t unpacked, const std::vector<uint8_t>& b) {
  return ExBytes()
      .Raw("HEAD")
      .U32(12)
      .Raw("EXTF")
      .U32(1)
      .I32(1)
      .Raw("DATA")
      .U32(packed)
      .U32(unpacked)
      .Append(b)
      .bytes();
}

// The cases follow the reading order of an image: head, data chunk, entry headers, then the values
// by kind. A case meant for a late step has everything before it intact, since an earlier fault
// would stop the reader first.
std::vector<BrokenCase> BrokenCases() {
  const auto intA = Entry(1, "a", ExBytes().I32(1).bytes());
  const auto goodHead = ExBytes().Raw("EXTF").U32(1).I32(0).bytes();
  // The iterator form copies the zero bytes of the version and the count too; a conversion through
  // a C string would stop at the first of them.
  const std::string head12(goodHead.begin(), goodHead.end());
  std::vector<BrokenCase> cases;
  cases.push_back({"empty image", {}, "", 0});
  // Seven bytes, one fewer than the tag and size need together.
  cases.push_back(
      {"head shorter than 8", ExBytes().Raw("HEAD").Raw("123").bytes(), HeaderMessage(), 0});
  // States 13 bytes where only 12 follow.
  cases.push_back({"head body past the end", HeadOnly(13, head12), HeaderMessage(), 0});
  // Only the magic differs: substr(4) keeps the good version and count.
  cases.push_back({"wrong magic", HeadOnly(12, "EXTG" + head12.substr(4)), "", 0});
  // The length 12 is given because the literal contains zeros: four letters, the version 2 in four
  // bytes and a count of 0.
  cases.push_back({"version 2", HeadOnly(12, std::string("EXTF\x02\0\0\0\0\0\0\0", 12)), "", 0});
  // Eight bytes hold the magic and the version, so the stated size is honest and the body simply
  // ends before the count.
  cases.push_back(
      {"head body without count", HeadOnly(8, std::string("EXTF\x01\0\0\0", 8)), "", 0});
  // The head is complete and announces nothing to read, yet the data chunk is still required.
  cases.push_back({"count 0 without data chunk", HeadOnly(12, head12), DataMessage(), 0});
  {
    auto image = HeadOnly(12, head12);
    // The chunk's tag and packed size are present, but the image ends where the unpacked size
    // would begin.
    const auto tail = ExBytes().Raw("DATA").U32(5).bytes();
    image.insert(image.end(), tail.begin(), tail.end());
    cases.push_back({"unpacked size missing", image, "", 0});
  }
  cases.push_back({"packed body past the end", WithData(100, 4, {1, 2, 3}), DataMessage(), 0});
  // The bytes are scrambled first so that the reader unscrambles them to 1, 2, 3, 4. A zlib stream
  // made with deflate has 8 in the low four bits of its first byte, so inflating fails at the
  // header.
  cases.push_back({"packed body not a zlib stream",
                   WithData(4, 4, extest::ScrambleByHand({1, 2, 3, 4})), DataMessage(), 0});
  {
    // A valid stream that inflates to fewer bytes than stated.
    const auto packed = extest::ScrambleByHand(extest::StoredZlib(intA));
    // The entry takes 17 bytes: kind 4, size 4, name 4 + 1, value 4. The chunk states 18, so the
    // stream ends properly but one byte early.
    cases.push_back({"inflates short of its stated size",
                     WithData(uint32_t(packed.size()), uint32_t(intA.size() + 1), packed),
                     DataMessage(), 0});
    // Deflate expands by a factor of roughly a thousand at most, so a stream of a few dozen bytes
    // can never fill almost 4 GiB. The reader has to report this like any other bad body.
    cases.push_back({"stated size beyond any inflate",
                     WithData(uint32_t(packed.size()), 0xFFFFFFF0u, packed), DataMessage(), 0});
  }
  // The count says two entries and the body holds one. The first is read completely and stays in
  // the store.
  cases.push_back({"second entry header missing", Image(2, intA), DataMessage(), 1});
  // The size covers the name and the value, so it can never be 0 in a good entry, whatever bytes
  // follow.
  cases.push_back(
      {"entry size 0", Image(1, ExBytes().U32(1).U32(0).Text("a").I32(1).bytes()), "", 0});
  // Nine bytes follow the header, five for the name and four for the value, where 100 are stated.
  cases.push_back({"entry size past the end",
                   Image(1, ExBytes().U32(1).U32(100).Text("a").I32(1).bytes()), DataMessage(), 0});
  // The entry has room for the name's length word only, and that word asks for nine characters. No
  // name means no definition is made, hence 0 kept.
  cases.push_back({"name past the end", Image(1, ExBytes().U32(1).U32(4).U32(9).bytes()), "", 0});
  // The kinds differ on purpose: the name alone decides whether two definitions clash.
  cases.push_back({"same name twice",
                   Image(2, Concat({intA, Entry(3, "a", ExBytes().Text("s").bytes())})),
                   T("定義名が重複しています\n"), 1});
  // The name was read before the kind was found to be unknown, so the message can give it and the
  // definition stays.
  cases.push_back(
      {"unknown kind", Image(1, Entry(9, "k", ExBytes().I32(1).bytes())), ValueMessage("k"), 1});
  // Size 5 is used up by the name, 4 for its length and 1 for the letter, and nothing is left for
  // the float.
  cases.push_back({"value cut short", Image(1, ExBytes().U32(2).U32(5).Text("f").bytes()),
                   ValueMessage("f"), 1});
  // Both columns are called "c". The table has no rows, so the clash is found from the columns
  // alone.
  cases.push_back({"duplicate column",
                   Image(1, Entry(4, "t",
                                  ExBytes()
                                      .I32(2)
                                      .U32(1)
                                      .Text("c")
                                      .U32(0)
                                      .U32(0)
                                      .U32(1)
                                      .Text("c")
                                      .U32(0)
                                      .U32(0)
                                      .I32(0)
                                      .I32(0)
                                      .bytes())),
                   ValueMessage("t"), 1});
  // The column names differ here, so the second key flag is the only fault. A table has at most
  // one key column.
  cases.push_back({"second key column",
                   Image(1, Entry(4, "t",
                                  ExBytes()
                                      .I32(2)
                                      .U32(1)
                                      .Text("a")
                                      .U32(0)
                                      .U32(1)
                                      .U32(1)
                                      .Text("b")
                                      .U32(0)
                                      .U32(1)
                                      .I32(0)
                                      .I32(0)
                                      .bytes())),
                   ValueMessage("t"), 1});
  // Kind 6 with the default flag set. A default makes a column of this kind unreadable, even in a
  // table without rows.
  cases.push_back(
      {"default of a tree column",
       Image(1,
             Entry(4, "t",
                   ExBytes().I32(1).U32(6).Text("c").U32(1).U32(0).I32(0).I32(0).I32(0).bytes())),
       ValueMessage("t"), 1});
  // Row numbers in the message count from 1, unlike the positions that FindRowByIntKey returns,
  // and every row with the key is listed, the first one included: 5 stands in rows 1 and 3. The
  // table's own message comes before the one for the entry.
  cases.push_back(
      {"duplicate int keys 5, 7, 5",
       Image(1, Entry(4, "t",
                      ExBytes()
                          .I32(1)
                          .U32(1)
                          .Text("id")
                          .U32(0)
                          .U32(1)
                          .I32(3)
                          .I32(1)
                          .U32(1)
                          .I32(5)
                          .U32(1)
                          .I32(7)
                          .U32(1)
                          .I32(5)
                          .bytes())),
       T("テーブルのキー値が重複しています【値：5】【行：1 ,3 ,】\n") + ValueMessage("t"), 1});
  // The rows hold b, a, b, a. Each duplicated key gets one message, sorted by key and not by first
  // appearance, so "a" with rows 2 and 4 precedes "b" with rows 1 and 3.
  cases.push_back({"duplicate string keys in key order",
                   Image(1, Entry(4, "t",
                                  ExBytes()
                                      .I32(1)
                                      .U32(3)
                                      .Text("k")
                                      .U32(0)
                                      .U32(1)
                                      .I32(4)
                                      .I32(1)
                                      .U32(3)
                                      .Text("b")
                                      .U32(3)
                                      .Text("a")
                                      .U32(3)
                                      .Text("b")
                                      .U32(3)
                                      .Text("a")
                                      .bytes())),
                   T("テーブルのキー値が重複しています【値：a】【行：2 ,4 ,】\n") +
                       T("テーブルのキー値が重複しています【値：b】【行：1 ,3 ,】\n") +
                       ValueMessage("t"),
                   1});
  // A single row rules out a duplicate, so it is the kind of the key that is refused: keys are
  // ints or strings.
  cases.push_back({"float key column",
                   Image(1, Entry(4, "t",
                                  ExBytes()
                                      .I32(1)
                                      .U32(2)
                                      .Text("k")
                                      .U32(0)
                                      .U32(1)
                                      .I32(1)
                                      .I32(1)
                                      .U32(2)
                                      .F32(1.0f)
                                      .bytes())),
                   ValueMessage("t"), 1});
  // Rows may state fewer cells than there are columns. Here the one cell belongs to "v", and the
  // key column "k" behind it gets none.
  cases.push_back({"row without a key cell",
                   Image(1, Entry(4, "t",
                                  ExBytes()
                                      .I32(2)
                                      .U32(1)
                                      .Text("v")
                                      .U32(0)
                                      .U32(0)
                                      .U32(1)
                                      .Text("k")
                                      .U32(0)
                                      .U32(1)
                                      .I32(1)
                                      .I32(1)
                                      .U32(1)
                                      .I32(1)
                                      .bytes())),
                   ValueMessage("t"), 1});
  // The element's kind is there, but the second word of its header is not.
  cases.push_back({"array element header cut short",
                   Image(1, Entry(5, "r", ExBytes().I32(1).U32(1).bytes())), ValueMessage("r"), 1});
  {
    // The node's value fails: the node's message, then the entry's.
    extest::NodeBytes root;
    root.children = {{"n", {9, ExBytes().I32(1).bytes(), {}}}};
    cases.push_back(
        {"tree node value of unknown kind",
         Image(1, Entry(6, "T", ExBytes().Text("T").Append(extest::EncodeNode("T", root)).bytes())),
         ValueMessage("n") + ValueMessage("T"), 1});
  }
  // The size word is 0 although an int follows. Unlike the unknown kind above, this leaves only
  // the entry's message and none for the node.
  cases.push_back(
      {"tree node value size 0",
       Image(1, Entry(6, "T",
                      ExBytes().Text("T").U32(1).U32(1).U32(0).Text("T").I32(1).I32(0).bytes())),
       ValueMessage("T"), 1});
  // Rows without cells take up no bytes, so the length of the body sets no limit on their number.
  // The reader needs another reason to refuse two billion of them, or it would try to build them
  // all.
  cases.push_back({"table rows without cells beyond any body",
                   Image(1, Entry(4, "t", ExBytes().I32(0).I32(0x7FFFFFFF).I32(0).bytes())),
                   ValueMessage("t"), 1});
  {
    // Arrays nested deeper than the reader follows.
    ExBytes nested;
    // Every level is an array with one element that is again an array, 12 bytes per level and 200
    // levels.
    for (int i = 0; i < 200; ++i) nested.I32(1).U32(5).U32(0);
    // An empty array closes the innermost level, so the bytes are complete and the depth alone
    // causes the failure.
    nested.I32(0);
    cases.push_back(
        {"nesting too deep", Image(1, Entry(5, "deep", nested.bytes())), ValueMessage("deep"), 1});
  }
  return cases;
}

TEST(EXBinary, BrokenImagesFailWithTheirExactLog) {
  for (const BrokenCase& c : BrokenCases()) {
    SCOPED_TRACE(c.what);
    // A new store for each case; definitions kept from an earlier image would spoil the count and
    // could clash by name.
    CDefineDataFactory store;
    const Outcome out = Analyse(store, c.image);
    EXPECT_FALSE(out.ok);
    // Both sides are converted to UTF-8, so that a mismatch prints as legible Japanese.
    EXPECT_EQ(common::TextToUtf8(out.log), common::TextToUtf8(c.log));
    EXPECT_EQ(store.GetCount(), c.kept);
  }
}

// The broken-image table checks only that one definition remains. This shows which one: the int,
// with its value untouched by the later string.
TEST(EXBinary, DuplicateNameKeepsTheFirstDefinition) {
  const auto image = Image(2, Concat({Entry(1, "a", ExBytes().I32(1).bytes()),
                                      Entry(3, "a", ExBytes().Text("s").bytes())}));
  CDefineDataFactory store;
  ASSERT_FALSE(Analyse(store, image).ok);
  EXPECT_EQ(store.FindDefinition("a")->GetKind(), kEXInt);
  EXPECT_EQ(store.FindDefinition("a")->GetInt(), 1);
}

// Nothing is rolled back when a later entry fails, so callers must go by the returned result and
// not by whether the store holds anything.
TEST(EXBinary, FailurePartWayKeepsEarlierDefinitions) {
  const auto image = Image(3, Concat({Entry(1, "a", ExBytes().I32(1).bytes()),
                                      Entry(2, "b", ExBytes().F32(2.0f).bytes()),
                                      Entry(9, "c", ExBytes().I32(3).bytes())}));
  CDefineDataFactory store;
  ASSERT_FALSE(Analyse(store, image).ok);
  EXPECT_EQ(store.GetCount(), 3u);  // "c" was made before its value failed
  EXPECT_EQ(store.FindDefinition("b")->GetFloat(), 2.0f);
}

// Ties the writer used by other tests to the reader, so that fixtures made with it stand for real
// images.
TEST(EXBinary, WriterImagesReadBackAsWritten) {
  using testsupport::ExColumn;
  using testsupport::ExValue;
  // The fields are kind, name, key flag and default; a null default means the column has none.
  ExColumn key{1, "id", true, nullptr};
  ExColumn label{3, "label", false, std::make_shared<ExValue>(ExValue::String("-"))};
  const auto image = testsupport::MakeExImage({
      {"n", ExValue::Int(4)},
      {"t", ExValue::Table({key, label}, {{ExValue::Int(3), ExValue::String("c")},
                                          {ExValue::Int(1), ExValue::String("a")}})},
      {"tree",
       ExValue::Tree(testsupport::Group(
           "", {testsupport::Group("g", {testsupport::Entry("v", ExValue::Float(0.5f))})}))},
  });
  CDefineDataFactory store;
  const Outcome out = Analyse(store, image);
  ASSERT_TRUE(out.ok) << out.log;
  EXPECT_EQ(store.FindDefinition("n")->GetInt(), 4);
  // The rows were written with keys 3 and 1, and key 1 is found at position 1, so the rows keep
  // their written order and are not sorted by key.
  EXPECT_EQ(store.FindDefinition("t")->GetTable().FindRowByIntKey(1), 1);
  EXPECT_EQ(store.FindDefinition("tree.g.v")->GetFloat(), 0.5f);
}

}  // namespace
}  // namespace exfile
