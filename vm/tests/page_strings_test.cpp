// String pages: the double-byte character rule, character edits, substrings, and assignments
// whose source lies in the page's own buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/engine_text.h"
#include "vm/page.h"
#include "vm/tests/page_test_host.h"

namespace brelvm {
namespace {

using testing::FakePageHost;

std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(char(b));
  return out;
}

class PageStrings : public ::testing::Test {
 protected:
  CPage* Make(const std::string& text) {
    int32_t n = -1;
    EXPECT_TRUE(pages.CreateStringPage(text.c_str(), n));
    return pages.GetPage(n);
  }
  static std::string Text(const CPage* page) {
    std::string out;
    page->CopyTextTo(out);
    return out;
  }

  FakePageHost host;
  CPageManager pages{&host};
};

TEST_F(PageStrings, NewPageHoldsOnlyTheTerminator) {
  CPage* page = Make("");
  EXPECT_EQ(page->data.GetSize(), 1u);
  EXPECT_EQ(page->GetText()[0], '\0');
  EXPECT_EQ(page->GetCharCount(), 0);
  EXPECT_EQ(page->GetChar(0), 0);
}

TEST_F(PageStrings, CharactersFollowTheDoubleByteRule) {
  // "中文a" in the engine's code page: two two-byte characters and one letter.
  const std::string text = ENGINE_TEXT("中文a");
  ASSERT_EQ(text.size(), 5u);
  CPage* page = Make(text);
  EXPECT_EQ(page->GetCharCount(), 3);
  const auto byte = [&](size_t i) { return int32_t(uint8_t(text[i])); };
  EXPECT_EQ(page->GetChar(0), byte(0) + 256 * byte(1));
  EXPECT_EQ(page->GetChar(-4), byte(0) + 256 * byte(1));
  EXPECT_EQ(page->GetChar(1), byte(2) + 256 * byte(3));
  EXPECT_EQ(page->GetChar(2), 'a');
  EXPECT_EQ(page->GetChar(3), 0);

  struct Case {
    std::string text;
    int32_t chars;
  };
  const Case cases[] = {
      {Bytes({0x81, 0x40, 0x41}), 2},        // lowest lead byte
      {Bytes({0xFE, 0x40}), 1},              // highest lead byte
      {Bytes({0xA0, 0x41, 0xDF, 0x41}), 2},  // 0xA0-0xDF lead as well
      {Bytes({0x80, 0xFF, 0x41}), 3},        // neither starts a pair
      {Bytes({0x41, 0x81}), 2},              // a lead byte just before the end stands alone
  };
  for (const Case& c : cases) EXPECT_EQ(Make(c.text)->GetCharCount(), c.chars);
  EXPECT_EQ(Make(Bytes({0x41, 0x81}))->GetChar(1), 0x81);
}

TEST_F(PageStrings, SetCharResizesAtTheCharacter) {
  struct Case {
    std::string before;
    int32_t code, index;
    std::string after;
  };
  const Case cases[] = {
      // one-byte code at a two-byte character: shorter by one
      {Bytes({0x41, 0x82, 0xA0, 0x42}), 'x', 1, Bytes({0x41, 'x', 0x42})},
      // two-byte code at a one-byte character: longer by one
      {"abc", 0xA082, 1, Bytes({'a', 0x82, 0xA0, 'c'})},
      {Bytes({0x82, 0xA0}), 0x4190, 0, Bytes({0x90, 0x41})},
      {"abc", 'z', 2, "abz"},
      {"abc", 'z', 3, "abc"},      // past the end: unchanged
      {"abc", 'z', -1, "abc"},     // before the start: unchanged
      {"abc", 0x10062, 0, "bbc"},  // only the low 16 bits decide: a one-byte code
  };
  for (const Case& c : cases) {
    CPage* page = Make(c.before);
    EXPECT_TRUE(page->SetChar(c.code, c.index));
    EXPECT_EQ(Text(page), c.after) << c.code << " at " << c.index;
  }
  // Growing a page many times in a row keeps the whole text.
  CPage* page = Make("");
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(page->AssignText((Text(page) + "a").c_str()));
    ASSERT_TRUE(page->SetChar(0xA082, i));
  }
  EXPECT_EQ(page->GetCharCount(), 8);
  EXPECT_EQ(page->GetTextLength(), 16u);
}

TEST_F(PageStrings, EraseCharRemovesOneOrTwoBytes) {
  struct Case {
    std::string before;
    int32_t index;
    std::string after;
  };
  const Case cases[] = {
      {Bytes({0x41, 0x82, 0xA0, 0x42}), 1, "AB"},
      {"abc", 0, "bc"},
      {"abc", 2, "ab"},
      {"abc", 3, "abc"},
      {"abc", -1, "abc"},
  };
  for (const Case& c : cases) {
    CPage* page = Make(c.before);
    EXPECT_TRUE(page->EraseChar(c.index));
    EXPECT_EQ(Text(page), c.after) << c.index;
  }
}

TEST_F(PageStrings, SubstringTakesCharacterPositions) {
  struct Case {
    int32_t start, count;
    std::string expected;
  };
  const Case cases[] = {
      {1, 2, "bc"}, {2, 10, "cd"}, {2, -1, ""},    {2, -5, "cd"},       {4, 1, ""},
      {-1, 2, ""},  {0, 0, ""},    {0, 4, "abcd"}, {3, INT32_MAX, "d"},
  };
  CPage* page = Make("abcd");
  for (const Case& c : cases) {
    EXPECT_EQ(page->GetSubstring(c.start, c.count), c.expected) << c.start << ", " << c.count;
  }
  CPage* wide = Make(Bytes({0x82, 0xA0, 'x', 0x82, 0xA2}));
  EXPECT_EQ(wide->GetSubstring(1, 2), Bytes({'x', 0x82, 0xA2}));
}

TEST_F(PageStrings, AssignFromOwnBufferCopiesFirst) {
  CPage* page = Make("hello world");
  ASSERT_TRUE(page->AssignText(page->GetText() + 6));
  EXPECT_EQ(Text(page), "world");
  ASSERT_TRUE(page->AssignText(page->GetText()));
  EXPECT_EQ(Text(page), "world");
  EXPECT_TRUE(page->AssignString(*page));
  EXPECT_EQ(Text(page), "world");
  // Appending a page to itself grows (and may move) the buffer it reads from.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(page->AppendString(*page));
  std::string expected;
  for (int i = 0; i < 16; ++i) expected += "world";
  EXPECT_EQ(Text(page), expected);
}

TEST_F(PageStrings, AssignAppendCompareAndCopy) {
  CPage* a = Make("abc");
  CPage* b = Make("de");
  ASSERT_TRUE(a->AppendString(*b));
  EXPECT_TRUE(a->EqualsText("abcde"));
  EXPECT_FALSE(a->EqualsText("abcd"));
  ASSERT_TRUE(b->AssignString(*a));
  EXPECT_EQ(Text(b), "abcde");
  ASSERT_TRUE(a->AssignText(nullptr));
  EXPECT_TRUE(a->EqualsText(""));
  const int32_t copy = pages.CreateStringPage(1);
  ASSERT_GE(copy, 0);
  EXPECT_TRUE(pages.GetPage(copy)->EqualsText("abcde"));
  // Only string pages take part.
  int32_t array = -1;
  ASSERT_TRUE(pages.CreateArrayPage(kTypeArrayInt, -1, array));
  CPage* other = pages.GetPage(array);
  EXPECT_FALSE(a->AssignString(*other));
  EXPECT_FALSE(a->AppendString(*other));
  EXPECT_FALSE(other->AssignText("x"));
  EXPECT_EQ(pages.CreateStringPage(array), -1);
}

}  // namespace
}  // namespace brelvm
