// The stores behind the menus and the waits' sprite lists: the item table, the XMenu with the
// texts taken from the host, the extra-sprite groups, the Z-key list, the numeral sets and
// ChartPos.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

#include "legacy/classicstage/replace_strings.h"
#include "legacy/classicstage/sprite_lists.h"
#include "legacy/classicstage/tests/interaction_fixture.h"
#include "legacy/classicstage/xmenu.h"
#include "platform/codepage.h"

namespace classicstagetest {
namespace {

// The code page 932 bytes the library keeps its texts in.
std::string Sjis(const char* utf8) {
  return platform::FromUtf8(utf8, platform::CodePage::ShiftJis);
}

TEST_F(InteractionTest, MenuItemsAreNumberedTextsReplacedByNumber) {
  TestString a("one"), b("two"), c("TWO");
  MenuAdd(&a, 1);
  MenuAdd(&b, 2);
  MenuAdd(&c, 2);
  EXPECT_EQ(classicstage::GetMenuItemTable(),
            (classicstage::MenuItemTable{{1, "one"}, {2, "TWO"}}));
  MenuClear();
  EXPECT_TRUE(classicstage::GetMenuItemTable().empty());
}

TEST_F(InteractionTest, XMenuItemsAndTitleTakeTheHostsText) {
  TestString title("stale");
  XMenuTitleGet(&title);
  EXPECT_EQ(title.text, "");  // before any XMenuClear or title
  XMenuClear();
  XMenuTitleGet(&title);
  EXPECT_EQ(title.text, Sjis("XMenuタイトル未登録"));

  classicstage::GetReplaceStrings().Register("HERO", "Taro");
  host_.messageText = "HERO's room";
  XMenuRegister(3, 70000);
  EXPECT_EQ(host_.messageText, "");
  host_.messageText = "hall";
  XMenuRegister(4, -5);
  host_.messageText = "Menu of HERO";
  XMenuTitleRegister();

  struct Case {
    int32_t index;
    int16_t num;
    std::string text;
  };
  const std::vector<Case> cases = {
      {3, -1, "Taro's room"}, {4, -5, "hall"}, {9, 0, Sjis("XMenu未登録")}};
  for (const Case& c : cases) {
    int16_t num = 99;
    TestString text("stale");
    XMenuGetNum(c.index, &num);
    XMenuGetText(c.index, &text);
    EXPECT_EQ(num, c.num) << c.index;
    EXPECT_EQ(text.text, c.text) << c.index;
  }
  // 65535 still fits; it reads back as -1 in 16 bits all the same.
  XMenuRegister(5, 65535);
  int16_t num = 0;
  XMenuGetNum(5, &num);
  EXPECT_EQ(num, -1);
  XMenuRegister(6, 65536);
  XMenuGetNum(6, &num);
  EXPECT_EQ(num, -1);
  XMenuTitleGet(&title);
  EXPECT_EQ(title.text, "Menu of Taro");
  XMenuClear();
  XMenuGetNum(3, &num);
  EXPECT_EQ(num, 0);
}

TEST_F(InteractionTest, ExtraSpriteGroupsAndTheZKeyList) {
  auto& groups = classicstage::GetExpSp();
  EXPECT_EQ(ExpSp_Add(5, 20), 1);
  ExpSp_Add(6, 21);
  ExpSp_Add(5, 22);
  ExpSp_Add(5, 20);
  EXPECT_EQ(groups.Count(5), 3);
  EXPECT_EQ(std::vector<int32_t>({groups.At(5, 0), groups.At(5, 1), groups.At(5, 2),
                                  groups.At(5, 3), groups.At(5, -1), groups.At(7, 0)}),
            std::vector<int32_t>({20, 22, 20, -1, -1, -1}));
  EXPECT_EQ(ExpSp_Del(5), 1);
  EXPECT_EQ(groups.Count(5), 0);
  EXPECT_EQ(groups.Count(6), 1);
  EXPECT_EQ(ExpSp_Clear(), 1);
  EXPECT_EQ(groups.Count(6), 0);

  auto& hide = classicstage::GetZKeyHide();
  AddZKeyHideSprite(9);
  AddZKeyHideSprite(3);
  hide.Entries()[9] = true;  // as a hide pass saves it
  AddZKeyHideSprite(9);      // already there: saved state false again
  EXPECT_EQ(hide.Entries(), (std::map<int32_t, bool>{{3, false}, {9, false}}));
  ClearZKeyHideSprite();
  EXPECT_TRUE(hide.Entries().empty());
}

TEST_F(InteractionTest, NumeralSetsStoreWhatTheScriptReadsBack) {
  int16_t out = 77, x = 77, y = 77;
  // Absent sets leave the variables alone.
  Numeral_GetCG(1, 0, &out);
  Numeral_GetPos(1, &x, &y);
  Numeral_GetSpan(1, &out);
  EXPECT_EQ(std::vector<int16_t>({out, x, y}), std::vector<int16_t>({77, 77, 77}));
  // A digit outside 0 to 9 makes the set but changes nothing.
  Numeral_SetCG(1, 10, 99);
  Numeral_GetCG(1, 10, &out);
  EXPECT_EQ(out, 0);
  Numeral_GetCG(1, 3, &out);
  EXPECT_EQ(out, 0);
  Numeral_SetCG(1, 3, 120);
  Numeral_SetCG(1, -1, 5);
  Numeral_GetCG(1, 3, &out);
  EXPECT_EQ(out, 120);
  Numeral_SetPos(2, 640, -8);
  Numeral_GetPos(2, &x, &y);
  EXPECT_EQ(std::vector<int16_t>({x, y}), std::vector<int16_t>({640, -8}));
  Numeral_SetSpan(2, 70000);
  Numeral_GetSpan(2, &out);
  EXPECT_EQ(out, int16_t(70000));
  const auto& set = classicstage::GetNumeralTable().at(1);
  EXPECT_EQ(std::vector<int32_t>({set.x, set.y, set.span}), std::vector<int32_t>(3, 0));
}

TEST_F(InteractionTest, ChartPosInterpolatesInThirtyTwoBits) {
  struct Case {
    int32_t a, b, ta, tb, t, result;
  };
  const std::vector<Case> cases = {
      {0, 100, 0, 10, 5, 50},   {0, 100, 0, 10, 20, 200},  {7, 100, 3, 3, 9, 7},
      {0, 100, 0, 10, 3, 30},   {0, -100, 0, 10, 3, -30},  {0, 10, 0, 3, 1, 3},
      {0, -10, 0, 3, 1, -3},    {100, 0, 10, 0, 5, 50},    {0, 100, 0, 10, -5, -50},
      // The product wraps in 32 bits, as the script has always seen it.
      {0, 65536, 0, 1, 32768, INT_MIN},
      // -2^31 / -1: wraps instead of trapping.
      {0, INT_MIN, 0, -1, 1, INT_MIN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classicstage::ChartPosition(c.a, c.b, c.ta, c.tb, c.t), c.result)
        << c.a << " " << c.b << " " << c.ta << " " << c.tb << " " << c.t;
  }
  int16_t out = 0;
  ChartPos(&out, 0, 100, 0, 10, 5);
  EXPECT_EQ(out, 50);
  ChartPos(&out, 0, 70000, 0, 1, 1);
  EXPECT_EQ(out, int16_t(70000));
}

}  // namespace
}  // namespace classicstagetest
