// IEXReader and IEXTreeReader queries over the hand-laid image of every kind: the answers, the
// neutral answers for missing names, wrong kinds and indexes out of range, and null outputs.
#include <gtest/gtest.h>

#include "data/ex_file_reader.h"
#include "data/tests/ex_test_images.h"
#include "foundation/ex_reader.h"

namespace exfile {
namespace {

using extest::T;

// Loads the image again for every test, so that no test depends on what another did to the reader.
class EXReaderQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto image = extest::Image(extest::kAllKindsCount, extest::AllKindsBody());
    // A failure here skips the test body and prints the reader's log, without which the reason for
    // the bad image would stay unknown.
    ASSERT_TRUE(reader_->LoadBinaryMemory(image.data(), image.size()))
        << reader_->GetAnalyser().GetLog().GetLog();
  }
  // GoogleTest runs this even after a failed SetUp, so the reader is released on that path too.
  void TearDown() override { reader_->Release(); }

  // Gives the interface type, so the queries go through IEXReader as they do for its users.
  IEXReader* r() { return reader_; }
  // A string query's answer, starting from a text the query must replace or keep.
  template <class F>
  std::string Text(F query, const char* start = "untouched") {
    // The start text is one that no query answers with, so a test can tell an output that was
    // replaced from one that was left alone.
    common::CStringWrapper out(start);
    query(&out);
    return out.str();
  }

  // Created along with the fixture object and owned by it until TearDown calls Release; nothing
  // else frees it.
  CEXReader* reader_ = new CEXReader;
};

// Kinds run from 1 to 6, and 0 means there is no value. UI.Button exists as a node but holds no
// value, so it answers just like a missing name.
TEST_F(EXReaderQueries, KindsAndCounts) {
  struct Case {
    std::string name;
    int32_t kind, rows, elements;
  } cases[] = {
      {T("整数"), 1, 0, 0}, {T("率"), 2, 0, 0},     {T("名前"), 3, 0, 0}, {T("表"), 4, 3, 3},
      {T("配列"), 5, 0, 4}, {"UI", 6, 0, 0},        {"missing", 0, 0, 0}, {"UI.count", 1, 0, 0},
      {"UI.list", 5, 0, 2}, {"UI.Button", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(r()->GetType(c.name.c_str()), c.kind);
    EXPECT_EQ(r()->GetTableRowCount(c.name.c_str()), c.rows);
    // Arrays and tables have an element count, while a tree gives 0 because its children are
    // counted by the tree queries.
    EXPECT_EQ(r()->GetElementCount(c.name.c_str()), c.elements);
    // Exists is the same as having a kind other than 0, so the two answers can never contradict
    // each other.
    EXPECT_EQ(r()->Exists(c.name.c_str()), c.kind != 0);
  }
  EXPECT_EQ(r()->GetType(nullptr), 0);
  EXPECT_FALSE(r()->Exists(nullptr));
}

TEST_F(EXReaderQueries, ValuesWhateverTheKind) {
  EXPECT_EQ(r()->GetInt(T("整数").c_str()), -7);
  EXPECT_EQ(r()->GetFloat(T("率").c_str()), 1.5f);
  EXPECT_EQ(Text([&](IString* o) { r()->GetString(T("名前").c_str(), o); }), T("テキスト"));
  // Wrong kinds give the neutral field, missing names too.
  EXPECT_EQ(r()->GetInt(T("名前").c_str()), 0);
  // Numbers are not converted between kinds: the definition holds -7, and asking for a float gives
  // 0 and not -7.0.
  EXPECT_EQ(r()->GetFloat(T("整数").c_str()), 0.0f);
  EXPECT_EQ(Text([&](IString* o) { r()->GetString(T("整数").c_str(), o); }), "");
  // Even a missing name replaces the output here. The tree reader differs and leaves it as it was.
  EXPECT_EQ(Text([&](IString* o) { r()->GetString("missing", o); }), "");
  EXPECT_EQ(r()->GetInt("UI.Button.x"), 10);
  EXPECT_EQ(Text([&](IString* o) { r()->GetString("UI.Button.label", o); }), "OK");
  r()->GetString(T("名前").c_str(), nullptr);  // a null output is ignored
}

TEST_F(EXReaderQueries, ArrayElements) {
  const std::string a = T("配列");
  // Each case fills only the field of its own kind and expects neutral answers from the other
  // queries. Index 4 equals the element count, so it is the first one past the end, and -1 lies
  // before the start.
  struct Case {
    int32_t index, kind, i;
    float f;
    std::string s;
  } cases[] = {{0, 1, 11, 0, ""}, {1, 2, 0, 2.5f, ""}, {2, 3, 0, 0, "x"},
               {3, 5, 0, 0, ""},  {4, 0, 0, 0, ""},    {-1, 0, 0, 0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(r()->GetArrayElementType(a.c_str(), c.index), c.kind);
    EXPECT_EQ(r()->ArrayElementExists(a.c_str(), c.index), c.kind != 0);
    EXPECT_EQ(r()->GetArrayInt(a.c_str(), c.index), c.i);
    EXPECT_EQ(r()->GetArrayFloat(a.c_str(), c.index), c.f);
    EXPECT_EQ(Text([&](IString* o) { r()->GetArrayString(a.c_str(), c.index, o); }), c.s);
  }
  // Not an array: nothing, whatever the index.
  EXPECT_EQ(r()->GetArrayElementType(T("整数").c_str(), 0), 0);
  // A table reports elements through GetElementCount, yet array queries do not reach into it.
  EXPECT_FALSE(r()->ArrayElementExists(T("表").c_str(), 0));
  EXPECT_EQ(Text([&](IString* o) { r()->GetArrayString(T("名前").c_str(), 0, o); }), "");
  // A dotted path leads to an array inside a tree as well as a plain name leads to one at the top.
  EXPECT_EQ(Text([&](IString* o) { r()->GetArrayString("UI.list", 1, o); }), "s");
}

// The row comes before the column in these queries, both counted from 0. Swapping them would often
// go unnoticed, as the table has three of each.
TEST_F(EXReaderQueries, TableCellsByPosition) {
  const std::string t = T("表");
  EXPECT_EQ(r()->GetTableInt(t.c_str(), 1, 0), 20);
  EXPECT_EQ(r()->GetTableFloat(t.c_str(), 0, 2), 1.0f);
  EXPECT_EQ(Text([&](IString* o) { r()->GetTableString(t.c_str(), 2, 1, o); }), T("三十"));
  EXPECT_EQ(r()->GetTableCellType(t.c_str(), 2, 2), 2);
  EXPECT_TRUE(r()->TableCellExists(t.c_str(), 2, 2));
  // Cells outside the table.
  for (auto [row, column] : {std::pair{3, 0}, {-1, 0}, {0, 3}, {0, -1}}) {
    // Makes one number out of the pair so the four cases can be told apart: (3, 0) gives 30, (-1,
    // 0) gives -10, (0, 3) gives 3 and (0, -1) gives -1.
    SCOPED_TRACE(row * 10 + column);
    EXPECT_FALSE(r()->TableCellExists(t.c_str(), row, column));
    EXPECT_EQ(r()->GetTableCellType(t.c_str(), row, column), 0);
    EXPECT_EQ(r()->GetTableInt(t.c_str(), row, column), 0);
    EXPECT_EQ(Text([&](IString* o) { r()->GetTableString(t.c_str(), row, column, o); }), "");
  }
  // Not a table.
  EXPECT_EQ(r()->GetTableInt(T("配列").c_str(), 0, 0), 0);
  EXPECT_FALSE(r()->TableCellExists(T("配列").c_str(), 0, 0));
  // Reading by position needs no key column.
  EXPECT_EQ(r()->GetTableInt(T("無鍵").c_str(), 1, 0), 6);
}

// Every query by key finds the row first and then the column by name, so a failure of either step
// gives the same neutral answer.
TEST_F(EXReaderQueries, TableCellsByKeyAndColumnName) {
  const std::string t = T("表");
  const std::string s = T("文字表");
  EXPECT_EQ(r()->FindTableRowByIntKey(t.c_str(), 30), 2);
  // Not found is -1 and not 0, since 0 is a valid row.
  EXPECT_EQ(r()->FindTableRowByIntKey(t.c_str(), 99), -1);
  EXPECT_EQ(r()->GetTableIntByIntKey(t.c_str(), 20, "id"), 20);
  EXPECT_EQ(r()->GetTableFloatByIntKey(t.c_str(), 30, "rate"), 3.0f);
  EXPECT_EQ(Text([&](IString* o) { r()->GetTableStringByIntKey(t.c_str(), 20, "name", o); }),
            "twenty");
  EXPECT_EQ(r()->GetTableCellTypeByIntKey(t.c_str(), 10, "name"), 3);
  EXPECT_TRUE(r()->TableCellExistsByIntKey(t.c_str(), 10, "rate"));
  // The row given here is a position and not a key: row 2 is the one whose id is 30.
  EXPECT_EQ(r()->GetTableIntByRow(t.c_str(), 2, "id"), 30);
  EXPECT_EQ(r()->GetTableFloatByRow(t.c_str(), 1, "rate"), 2.0f);
  EXPECT_EQ(Text([&](IString* o) { r()->GetTableStringByRow(t.c_str(), 0, "name", o); }), "ten");
  EXPECT_EQ(r()->GetTableCellTypeByRow(t.c_str(), 0, "rate"), 2);
  EXPECT_TRUE(r()->TableCellExistsByRow(t.c_str(), 0, "id"));

  EXPECT_EQ(r()->FindTableRowByStringKey(s.c_str(), T("い").c_str()), 1);
  EXPECT_EQ(r()->FindTableRowByStringKey(s.c_str(), "A"), -1);  // keys compare exactly
  EXPECT_EQ(r()->GetTableIntByStringKey(s.c_str(), "a", "value"), 1);
  EXPECT_EQ(r()->GetTableFloatByStringKey(s.c_str(), "a", "value"), 0.0f);  // an int cell
  EXPECT_EQ(Text([&](IString* o) { r()->GetTableStringByStringKey(s.c_str(), "a", "key", o); }),
            "a");
  EXPECT_EQ(r()->GetTableCellTypeByStringKey(s.c_str(), T("い").c_str(), "key"), 3);
  EXPECT_TRUE(r()->TableCellExistsByStringKey(s.c_str(), "a", "value"));

  // A key that is present with a column that is not; a missing key; a key of the other kind;
  // a definition that is no table; a table without key column.
  EXPECT_EQ(r()->GetTableIntByIntKey(t.c_str(), 20, "nope"), 0);
  EXPECT_FALSE(r()->TableCellExistsByIntKey(t.c_str(), 20, "nope"));
  EXPECT_EQ(r()->GetTableCellTypeByIntKey(t.c_str(), 99, "id"), 0);
  EXPECT_EQ(Text([&](IString* o) { r()->GetTableStringByIntKey(t.c_str(), 99, "name", o); }), "");
  // The key's type has to fit the key column. An int is not compared with string keys, nor a
  // string with int keys in the next check.
  EXPECT_EQ(r()->FindTableRowByIntKey(s.c_str(), 1), -1);
  EXPECT_EQ(r()->FindTableRowByStringKey(t.c_str(), "a"), -1);
  // The number asked for is the definition's own value, which shows that an int is not treated as
  // a table of one cell.
  EXPECT_EQ(r()->FindTableRowByIntKey(T("整数").c_str(), -7), -1);
  EXPECT_EQ(r()->GetTableIntByIntKey(T("整数").c_str(), -7, "id"), 0);
  EXPECT_EQ(r()->FindTableRowByIntKey(T("無鍵").c_str(), 5), -1);
  EXPECT_EQ(r()->FindTableRowByStringKey(s.c_str(), nullptr), -1);
  EXPECT_EQ(r()->GetTableIntByRow(t.c_str(), 0, nullptr), 0);
}

TEST_F(EXReaderQueries, TreeNamesAndCounts) {
  // A group is a child without a value and an entry is a child with one. Together they make up the
  // five children: 2 groups and 3 entries.
  EXPECT_EQ(r()->GetTreeGroupCount("UI"), 2);  // both children named Button
  EXPECT_EQ(r()->GetTreeEntryCount("UI"), 3);
  EXPECT_EQ(r()->GetTreeGroupCount("UI.Button"), 0);
  EXPECT_EQ(r()->GetTreeEntryCount("UI.Button"), 2);
  EXPECT_EQ(r()->GetTreeEntryCount("UI.sub"), 0);  // a node, not the value's own tree
  EXPECT_EQ(r()->GetTreeGroupCount(T("整数").c_str()), 0);
  EXPECT_EQ(r()->GetTreeGroupCount(nullptr), 0);

  common::CStringWrapper out("untouched");
  EXPECT_TRUE(r()->GetTreeGroupName("UI", 1, &out));
  EXPECT_EQ(out.str(), "Button");
  EXPECT_TRUE(r()->GetTreeEntryName("UI", 1, &out));
  EXPECT_EQ(out.str(), "sub");
  // Puts the start text back, so the check after the next three failures shows that none of them
  // wrote to the output.
  out.Set("untouched");
  EXPECT_FALSE(r()->GetTreeGroupName("UI", 2, &out));  // index equal to the count
  EXPECT_FALSE(r()->GetTreeEntryName("UI", -1, &out));
  EXPECT_FALSE(r()->GetTreeEntryName("missing", 0, &out));
  EXPECT_EQ(out.str(), "untouched");
  EXPECT_FALSE(r()->GetTreeEntryName("UI", 0, nullptr));

  extest::FakeStringArray groups, entries, none;
  EXPECT_TRUE(r()->GetTreeGroupNames("UI", &groups));
  // Names are listed in stored order, and a repeated name appears as often as it occurs.
  EXPECT_EQ(groups.items, (std::vector<std::string>{"Button", "Button"}));
  EXPECT_TRUE(r()->GetTreeEntryNames("UI", &entries));
  EXPECT_EQ(entries.items, (std::vector<std::string>{"count", "sub", "list"}));
  EXPECT_TRUE(r()->GetTreeGroupNames("UI.Button", &none));  // zero names still succeed
  // The output array is allocated even for zero names, so success with an empty array differs from
  // failure.
  EXPECT_EQ(none.allocs, 1);
  EXPECT_TRUE(none.items.empty());
  EXPECT_FALSE(r()->GetTreeGroupNames("missing", &none));
  EXPECT_FALSE(r()->GetTreeGroupNames("UI", nullptr));
  extest::FakeStringArray refusing;
  // Makes the fake refuse the item at index 1.
  refusing.failAt = 1;
  EXPECT_FALSE(r()->GetTreeEntryNames("UI", &refusing));
  // The array was already sized for three names and the first one written when the refusal came.
  // The call fails without undoing this, so a caller must not use the contents after false.
  EXPECT_EQ(refusing.items, (std::vector<std::string>{"count", "", ""}));
}

TEST_F(EXReaderQueries, TreeReaders) {
  // The test never releases the tree readers it gets; only the reader itself is released, in
  // TearDown.
  IEXTreeReader* root = r()->GetTreeReader("UI");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(r()->GetTreeReader("UI."), nullptr);  // a dotted name resolves to the root's value
  // The node exists but holds no value, and a dotted name gives a tree reader only where the value
  // is a tree.
  EXPECT_EQ(r()->GetTreeReader("UI.Button"), nullptr);
  EXPECT_EQ(r()->GetTreeReader(T("整数").c_str()), nullptr);
  EXPECT_EQ(r()->GetTreeReader(nullptr), nullptr);
  // A node whose value is a tree hands out that value's own tree.
  IEXTreeReader* sub = r()->GetTreeReader("UI.sub");
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->GetInt("leaf"), 42);
  // FindChild gives the node, whereas GetTreeReader above gave the tree held as its value. The
  // leaf belongs to the latter.
  EXPECT_EQ(root->FindChild("sub")->GetInt("leaf"), 0);  // the node itself has no child leaf

  EXPECT_EQ(root->GetType("count"), 1);
  // Paths are relative to this node, so the name of the definition is left out.
  EXPECT_EQ(root->GetInt("Button.x"), 10);
  EXPECT_EQ(root->GetFloat("count"), 0.0f);
  EXPECT_TRUE(root->Exists("list"));
  EXPECT_FALSE(root->Exists("Button"));  // a group holds no value
  EXPECT_FALSE(root->Exists(nullptr));
  EXPECT_EQ(root->GetArrayElementType("list", 1), 3);
  EXPECT_EQ(root->GetArrayElementType("count", 0), 0);
  EXPECT_TRUE(root->ArrayElementExists("list", 1));
  // The list has two elements, so index 2 is the first one outside.
  EXPECT_FALSE(root->ArrayElementExists("list", 2));
  EXPECT_EQ(root->GetArrayInt("list", 0), 7);
  EXPECT_EQ(root->GetArrayInt("list", 5), 0);
  EXPECT_EQ(root->GetArrayFloat("list", 0), 0.0f);

  // Missing paths leave the output as it was; present ones set it, "" for a wrong kind.
  EXPECT_EQ(Text([&](IString* o) { root->GetString("missing", o); }), "untouched");
  EXPECT_EQ(Text([&](IString* o) { root->GetString("count", o); }), "");
  EXPECT_EQ(Text([&](IString* o) { root->GetString("Button.label", o); }), "OK");
  EXPECT_EQ(Text([&](IString* o) { root->GetArrayString("missing", 0, o); }), "untouched");
  EXPECT_EQ(Text([&](IString* o) { root->GetArrayString("count", 0, o); }), "");
  // The path exists and only the index is wrong, so the output is replaced. It is kept only when
  // the path itself is missing.
  EXPECT_EQ(Text([&](IString* o) { root->GetArrayString("list", 9, o); }), "");
  EXPECT_EQ(Text([&](IString* o) { root->GetArrayString("list", 1, o); }), "s");

  EXPECT_EQ(root->GetGroupCount(), 2);
  EXPECT_EQ(root->GetEntryCount(), 3);
  common::CStringWrapper out;
  EXPECT_TRUE(root->GetEntryName(2, &out));
  EXPECT_EQ(out.str(), "list");
  EXPECT_FALSE(root->GetGroupName(2, &out));
  EXPECT_FALSE(root->GetGroupName(0, nullptr));
  // Groups are found by name, so both indexes reach the first Button.
  IEXTreeReader* first = root->GetGroup(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetInt("x"), 10);
  // Returns the same object and not just an equal one. The second Button is counted and named, but
  // its contents cannot be reached by index.
  EXPECT_EQ(root->GetGroup(1), first);
  EXPECT_EQ(root->GetGroup(2), nullptr);
  // FindChild also finds nodes that hold a value, whereas GetGroup covers only those without one.
  EXPECT_NE(root->FindChild("count"), nullptr);
  EXPECT_EQ(root->FindChild("nope"), nullptr);
  EXPECT_EQ(root->FindChild(nullptr), nullptr);
}

}  // namespace
}  // namespace exfile
