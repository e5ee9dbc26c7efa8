// common::CEXReader and common::CEXTreeReader over a loaded reader and over none.
#include <gtest/gtest.h>

#include "data/ex_file_reader.h"
#include "data/tests/ex_test_images.h"
#include "foundation/ex_reader_wrapper.h"

namespace {

using extest::T;

// Loads a test image into a new reader and hands the caller the one reference to it. The first
// test passes that reference on to a wrapper; the second keeps it and releases it on its last
// line.
exfile::CEXReader* LoadAllKinds() {
  auto* reader = new exfile::CEXReader;
  const auto image = extest::Image(extest::kAllKindsCount, extest::AllKindsBody());
  // A fatal ASSERT cannot stand in a function that returns a value, so a failed load is recorded
  // and the caller goes on with the reader.
  EXPECT_TRUE(reader->LoadBinaryMemory(image.data(), image.size()));
  return reader;
}

TEST(EXReaderWrapper, AnswersTextsAndReleasesItsReference) {
  exfile::CEXReader* reader = LoadAllKinds();
  reader->AddRef();  // keep one to watch the wrapper's release
  {
    // The wrapper takes over the caller's reference without adding one: the count is 2 after
    // AddRef, 1 when the wrapper dies and 0 after the last Release. A wrapper that added its own
    // would leave 1.
    common::CEXReader wrapper(reader);
    EXPECT_EQ(wrapper.GetString(T("名前")), T("テキスト"));
    EXPECT_EQ(wrapper.GetString("missing"), "");
    EXPECT_EQ(wrapper.GetArrayString(T("配列"), 2), "x");
    EXPECT_EQ(wrapper.GetArrayString(T("配列"), 9), "");
    EXPECT_EQ(wrapper.GetTreeChildName("UI", 0), "Button");
    EXPECT_EQ(wrapper.GetTreeChildName("UI", 2), "");
    EXPECT_EQ(wrapper.GetTreeChildName("UI", -1), "");
  }
  EXPECT_EQ(reader->Release(), 0);

  common::CEXReader none;
  EXPECT_EQ(none.GetString("a"), "");
  EXPECT_EQ(none.GetTreeChildName("UI", 0), "");
}

TEST(EXReaderWrapper, TreeWrapperReadsOneNode) {
  exfile::CEXReader* reader = LoadAllKinds();
  common::CEXTreeReader tree(reader->GetTreeReader("UI"));
  EXPECT_EQ(tree.GetInt("count"), 3);
  // A dotted path steps down into a child, so this reads a value of Button without a wrapper for
  // it.
  EXPECT_EQ(tree.GetString("Button.label"), "OK");
  EXPECT_EQ(tree.GetString("missing"), "");
  EXPECT_TRUE(tree.ArrayElementExists("list", 0));
  EXPECT_EQ(tree.GetArrayInt("list", 0), 7);
  EXPECT_EQ(tree.GetArrayString("list", 1), "s");
  EXPECT_EQ(tree.GetChildTreeCount(), 2);
  EXPECT_EQ(tree.GetChildNameOfTypeZero(0), "Button");
  EXPECT_EQ(tree.GetChildNameOfOtherType(2), "list");
  EXPECT_EQ(tree.GetChildNameOfOtherType(3), "");
  common::CEXTreeReader button(tree.GetSubTree("Button"));
  EXPECT_EQ(button.GetInt("x"), 10);
  EXPECT_EQ(tree.GetSubTree("nope"), nullptr);

  common::CEXTreeReader none;
  EXPECT_EQ(none.GetInt("count"), 0);
  EXPECT_EQ(none.GetFloat("count"), 0.0f);
  EXPECT_EQ(none.GetString("x"), "");
  EXPECT_FALSE(none.ArrayElementExists("list", 0));
  EXPECT_EQ(none.GetChildNameOfTypeZero(0), "");
  EXPECT_EQ(none.GetSubTree("Button"), nullptr);
  reader->Release();
}

}  // namespace
