// The EX store: dotted paths and quotes, name and tree-node resolution, tree merging, columns,
// key indexes and the in-memory masking.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "data/ex_define_data.h"
#include "data/ex_log.h"
#include "data/ex_mask.h"
#include "data/ex_store.h"
#include "data/ex_tree.h"
#include "data/tests/ex_test_images.h"

namespace exfile {
namespace {

using extest::T;
using Parts = std::vector<std::string>;

TEST(EXPath, SplitsOnDotsOutsideQuotesAndDoubleByteCharacters) {
  struct Case {
    std::string path;
    Parts parts;
  } cases[] = {
      {"UI.\"a.b\".x", {"UI", "a.b", "x"}},
      {"UI.", {"UI"}},
      {"UI..x", {"UI", "", "x"}},
      {"", {}},
      {".", {""}},
      {"a\"x\\\"y.z\"b.c", {"ax\\\"y.zb", "c"}},  // an escaped quote does not end the run
      {"\x81.x", {"\x81.x"}},                     // the dot is the second byte of a character
      {"a.\x81", {"a", "\x81"}},                  // a lead byte at the very end stands alone
      {T("ボタン.位置"), {T("ボタン"), T("位置")}},
      {"\"open", {"open"}},  // a quote that never closes runs to the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(SplitDefinitionPath(c.path), c.parts);
  }
}

TEST(EXPath, StripQuotesKeepsEscapes) {
  EXPECT_EQ(StripQuotes("\"a\"b"), "ab");
  EXPECT_EQ(StripQuotes("a\\\"b"), "a\\\"b");
  EXPECT_EQ(StripQuotes("a\\"), "a\\");
  EXPECT_EQ(StripQuotes(""), "");
}

// A store with a top-level int, a definition whose name holds a dot, and a tree:
//   T: (value 5) { g { x = 1 }, "" { y = 2 }, e = 3, g { z = 4 } }
class EXStoreLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    store_.GetOrCreate("n")->SetKind(kEXInt);
    store_.GetOrCreate("n")->SetInt(9);
    store_.GetOrCreate("n.m")->SetKind(kEXInt);
    CDefineData* tree = store_.GetOrCreate("T");
    tree->SetKind(kEXTree);
    CDefineDataTree* root = tree->GetTree();
    root->GetOrCreateValue()->SetKind(kEXInt);
    root->GetOrCreateValue()->SetInt(5);
    SetInt(root->AddChild("g")->AddChild("x"), 1);
    SetInt(root->AddChild("")->AddChild("y"), 2);
    SetInt(root->AddChild("e"), 3);
    SetInt(root->AddChild("g")->AddChild("z"), 4);
  }
  static void SetInt(CDefineDataTree* node, int32_t v) {
    node->GetOrCreateValue()->SetKind(kEXInt);
    node->GetOrCreateValue()->SetInt(v);
  }
  int32_t IntAt(const std::string& name) {
    const CDefineData* d = store_.FindDefinition(name);
    return d ? d->GetInt() : -1;
  }

  CDefineDataFactory store_;
};

TEST_F(EXStoreLookup, ResolvesNamesAndPaths) {
  EXPECT_EQ(IntAt("n"), 9);
  EXPECT_EQ(IntAt("\"n\""), 9);  // quotes are stripped from a plain name
  EXPECT_EQ(store_.FindDefinition("T")->GetKind(), kEXTree);
  EXPECT_EQ(IntAt("T."), 5);  // the root's value, not the definition
  EXPECT_EQ(IntAt("T.g.x"), 1);
  EXPECT_EQ(IntAt("T.g.z"), -1);  // the second g is never found by name
  EXPECT_EQ(IntAt("T..y"), 2);    // two dots name the child with the empty name
  EXPECT_EQ(IntAt("T.\"e\""), 3);
  EXPECT_EQ(IntAt("T.g"), -1);  // a group has no value
  EXPECT_EQ(IntAt("n.m"), -1);  // dotted names are tree paths even when stored whole
  EXPECT_EQ(IntAt("missing.x"), -1);

  EXPECT_EQ(store_.FindTreeNode("T"), store_.FindDefinition("T")->FindTree());
  EXPECT_EQ(store_.FindTreeNode("T."), store_.FindTreeNode("T"));
  EXPECT_EQ(store_.FindTreeNode("n"), nullptr);  // not a tree
  EXPECT_EQ(store_.FindTreeNode(""), nullptr);
  ASSERT_NE(store_.FindTreeNode("T.g"), nullptr);
  EXPECT_EQ(store_.FindTreeNode("T.g")->GetChildCount(), 1);
}

TEST_F(EXStoreLookup, NameThatSplitsIntoItselfResolvesToNothing) {
  // An escaped quote outside a run keeps the dot inside the part, so the part is the whole name
  // again; the lookup must end.
  EXPECT_EQ(store_.FindDefinition("\\\"a.b\\\""), nullptr);
  EXPECT_EQ(store_.FindTreeNode("\\\"a.b\\\".c"), nullptr);
}

TEST_F(EXStoreLookup, TreeNodeNamesAndPaths) {
  CDefineDataTree* root = store_.FindTreeNode("T");
  EXPECT_EQ(root->CollectGroupNames(), (Parts{"g", "", "g"}));
  EXPECT_EQ(root->CollectEntryNames(), (Parts{"e"}));
  EXPECT_EQ(root->FindNodeByPath({}), nullptr);
  EXPECT_EQ(root->FindNodeByPath({"g", "x"})->GetValue()->GetInt(), 1);
  EXPECT_EQ(root->FindNodeByPath({"g", "nope"}), nullptr);
  EXPECT_TRUE(root->HasChild("\"e\""));
  EXPECT_EQ(root->FindChild(std::string("g"))->GetParent(), root);
}

TEST_F(EXStoreLookup, ClearEmptiesTheStore) {
  store_.Clear();
  EXPECT_EQ(store_.GetCount(), 0u);
  EXPECT_EQ(store_.FindDefinition("n"), nullptr);
}

CDefineDataTree* Child(CDefineDataTree* node, const std::string& name, int32_t value) {
  CDefineDataTree* child = node->AddChild(name);
  child->GetOrCreateValue()->SetInt(value);
  return child;
}

TEST(EXTreeMerge, NewChildrenAreAddedWithTheirSubtrees) {
  CDefineDataTree target("T");
  Child(target.AddChild("g"), "a", 1);
  CDefineDataTree source("T");
  CDefineDataTree* n = Child(&source, "n", 5);  // an entry with children of its own
  Child(n, "b", 2);
  Child(source.AddChild("h"), "c", 3);
  Child(&source, "e", 4);

  std::string messages;
  ASSERT_TRUE(target.Merge(source, messages)) << messages;
  EXPECT_EQ(messages, "");
  EXPECT_EQ(target.GetValue(), nullptr);
  EXPECT_EQ(target.CollectGroupNames(), (Parts{"g", "h"}));
  EXPECT_EQ(target.CollectEntryNames(), (Parts{"n", "e"}));
  EXPECT_EQ(target.FindValueByPath("g.a")->GetInt(), 1);
  EXPECT_EQ(target.FindValueByPath("n")->GetInt(), 5);
  EXPECT_EQ(target.FindValueByPath("n.b")->GetInt(), 2);
  EXPECT_EQ(target.FindValueByPath("h.c")->GetInt(), 3);
  EXPECT_EQ(target.FindValueByPath("e")->GetInt(), 4);
  EXPECT_EQ(source.FindValueByPath("n"), nullptr);  // values moved, not copied
}

TEST(EXTreeMerge, TheSourceValueMovesOver) {
  CDefineDataTree target("T");
  target.GetOrCreateValue()->SetInt(1);
  CDefineDataTree source("T");
  source.GetOrCreateValue()->SetInt(7);
  Child(&source, "e", 4);
  std::string messages;
  ASSERT_TRUE(target.Merge(source, messages));
  EXPECT_EQ(target.GetValue()->GetInt(), 7);
  EXPECT_EQ(source.GetValue(), nullptr);
  EXPECT_EQ(target.FindValueByPath("e")->GetInt(), 4);
}

TEST(EXTreeMerge, GroupsOfAValuelessTargetMergeTheirChildren) {
  CDefineDataTree target("T");
  Child(target.AddChild("g"), "a", 1);
  CDefineDataTree source("T");
  Child(source.AddChild("g"), "b", 2);
  Child(source.AddChild("h"), "c", 3);
  std::string messages;
  ASSERT_TRUE(target.Merge(source, messages));
  EXPECT_EQ(target.CollectGroupNames(), (Parts{"g", "h"}));
  EXPECT_EQ(target.FindValueByPath("g.a")->GetInt(), 1);
  EXPECT_EQ(target.FindValueByPath("g.b")->GetInt(), 2);
  EXPECT_EQ(target.FindValueByPath("h.c")->GetInt(), 3);
}

TEST(EXTreeMerge, RefusesClashesWithTheirMessages) {
  {
    CDefineDataTree target("A"), source("B");
    std::string messages;
    EXPECT_FALSE(target.Merge(source, messages));
    EXPECT_EQ(messages, T("ノード名が一致していません\n"));
  }
  {
    // An entry whose name exists already; the child merged before it stays merged.
    CDefineDataTree target("T");
    Child(&target, "e", 1);
    CDefineDataTree source("T");
    Child(&source, "first", 5);
    Child(&source, "e", 2);
    std::string messages;
    EXPECT_FALSE(target.Merge(source, messages));
    EXPECT_EQ(messages, T("ツリー内に同名の定義名【e】が存在します\n"));
    EXPECT_EQ(target.FindValueByPath("first")->GetInt(), 5);
    EXPECT_EQ(target.FindValueByPath("e")->GetInt(), 1);
  }
  {
    // A group into an existing child of a target that holds a value.
    CDefineDataTree target("T");
    target.GetOrCreateValue()->SetInt(1);
    target.AddChild(T("組"));
    CDefineDataTree source("T");
    source.AddChild(T("組"));
    std::string messages = "before\n";
    EXPECT_FALSE(target.Merge(source, messages));
    EXPECT_EQ(messages, "before\n" + T("ツリー内に同名の定義名【組】が存在します\n"));
  }
}

TEST(EXTable, ColumnsAndKeyIndex) {
  CDefineDataTable table;
  CDebugOutputWrapper log;
  EXPECT_TRUE(table.BuildKeyIndex(log));  // no columns
  CFormatData* a = table.GetColumns().GetOrAddColumn("a");
  EXPECT_EQ(table.GetColumns().GetOrAddColumn("a"), a);
  EXPECT_EQ(a->GetKind(), 0);
  EXPECT_FALSE(a->HasDefault());
  EXPECT_EQ(a->GetDefaultInt(), 0);
  EXPECT_EQ(a->GetDefaultString(), "");
  EXPECT_EQ(table.GetColumns().FindColumn("A"), -1);  // names compare case-sensitively
  EXPECT_FALSE(table.GetColumns().HasKeyColumn());
  EXPECT_TRUE(table.BuildKeyIndex(log));  // no key column

  a->SetKind(kEXString);
  a->SetKey(true);
  for (const char* key : {"x", "y"}) {
    CDefineData* cell = table.AddRow()->AddElement();
    cell->SetKind(kEXString);
    cell->SetString(key);
  }
  EXPECT_TRUE(table.BuildKeyIndex(log));
  EXPECT_EQ(table.FindRowByStringKey("y"), 1);
  EXPECT_EQ(table.FindRowByIntKey(0), -1);
  EXPECT_EQ(table.GetCellString(0, 0), "x");
  EXPECT_EQ(table.GetCellType(5, 0), 0);
  EXPECT_EQ(log.GetLog(), "");
  table.Clear();
  EXPECT_EQ(table.GetRowCount(), 0);
  EXPECT_EQ(table.GetColumns().GetCount(), 0);
}

TEST(EXMask, EveryMaskUndoesItselfAndHidesThePlainForm) {
  const std::string plain = T("定義名") + std::string("abc\0d", 5);
  const std::string masked = MaskString(plain);
  EXPECT_EQ(masked.size(), plain.size());
  EXPECT_EQ(masked.find("abc"), std::string::npos);
  EXPECT_EQ(UnmaskString(masked), plain);
  for (int32_t v : {0, 1, -1, INT32_MIN, INT32_MAX}) {
    EXPECT_NE(MaskInt(v), v);
    EXPECT_EQ(MaskInt(MaskInt(v)), v);
  }
  for (float f : {0.0f, -0.0f, 1.5f, INFINITY}) {
    EXPECT_EQ(std::signbit(UnmaskFloatValue(MaskFloatValue(f))), std::signbit(f));
    EXPECT_EQ(UnmaskFloatValue(MaskFloatValue(f)), f);
  }
  const float nan = std::nanf("0x123");
  uint32_t in, out;
  std::memcpy(&in, &nan, 4);
  const float back = UnmaskFloatValue(MaskFloatValue(nan));
  std::memcpy(&out, &back, 4);
  EXPECT_EQ(in, out);
  // A fresh definition answers plain zeros.
  CDefineData fresh("n");
  EXPECT_EQ(fresh.GetInt(), 0);
  EXPECT_EQ(fresh.GetFloat(), 0.0f);
  EXPECT_EQ(fresh.GetString(), "");
  EXPECT_EQ(fresh.GetName(), "n");
  EXPECT_EQ(fresh.GetKind(), kEXNone);
  EXPECT_EQ(fresh.FindTree(), nullptr);
  EXPECT_EQ(fresh.GetTree()->GetName(), "n");
}

TEST(EXLog, CollectsMessagesWithLineFeeds) {
  CDebugOutputWrapper log;
  log.AppendError("one");
  const std::string token = "token";
  log.AppendErrorAt("two", &token);
  log.AppendErrorAt("three", nullptr);
  EXPECT_EQ(log.GetLog(), "one\ntwo" + T("　") + "token\nthree\n");
  EXPECT_EQ(log.TakeLog(), "one\ntwo" + T("　") + "token\nthree\n");
  EXPECT_EQ(log.GetLog(), "");
}

}  // namespace
}  // namespace exfile
