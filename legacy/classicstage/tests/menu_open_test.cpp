// MenuOpen under scripted pointer and key timelines: the item lines over the frame, the bar under
// the pointer, a click choosing, cancel, the initial pointer place, a click outside forgotten,
// the pump saying leave, and a missing frame.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "legacy/classicstage/sprite_manager.h"
#include "legacy/classicstage/tests/glyph_fixture.h"
#include "legacy/classicstage/xmenu.h"

namespace classicstagetest {
namespace {

using classicstage::GetSpriteManager;
using Kind = InteractionHost::Kind;

class MenuOpenTest : public GlyphTest {
 protected:
  void SetUp() override {
    auto* maker = canvas_.Get<canvasmakerdll::ICanvasMaker>(canvasmakerdll::kCanvasMakerId);
    ASSERT_NE(maker, nullptr);
    canvasmakerdll::ISurface* s = maker->CreateSurfaceWithoutAlpha(320, 240, 24);
    ASSERT_NE(s, nullptr);
    host_.base.screen = new HostScreen(s);
    GlyphTest::SetUp();
    // The frame: a hidden 100 x 80 picture at (10, 10), sprite 50.
    CG_Create(1, 100, 80, 0, 0, 128, 255);
    ASSERT_EQ(CreateSprite(50, 1, 0, 0, 0), 1);
    SetPos(50, 10, 10);
    SetShow(50, 1, 0);
  }
  void TearDown() override {
    GlyphTest::TearDown();
    delete host_.base.screen;
    host_.base.screen = nullptr;
  }
  void AddItem(int32_t number, const std::string& text) {
    TestString s(text);
    MenuAdd(&s, number);
  }
  std::vector<int32_t> SpriteNumbers() {
    std::vector<int32_t> numbers;
    for (const auto& entry : GetSpriteManager().Sprites()) numbers.push_back(entry.first);
    return numbers;
  }
  // Frame 50, size 16, margin 4, gap 2: the lines start at (14, 14), 18 apart, 92 wide.
  int16_t Open(int32_t initial = 0, int32_t frame = 50) {
    int16_t out = 7;
    MenuOpen(&out, frame, 16, 4, 2, initial, 0);
    return out;
  }
  const std::vector<std::string>& Traces() { return host_.base.traceTexts; }
};

TEST_F(MenuOpenTest, AClickOnTheSecondLineChoosesItAndTheMenuGoes) {
  AddItem(1, "A");
  AddItem(2, "B");
  AddItem(3, "C");
  struct Seen {
    std::vector<int32_t> sprites;
    bool frameShown;
    bool barShown;
    std::pair<int32_t, int32_t> bar;
  };
  std::vector<Seen> seen;
  auto record = [&](InteractionHost&) {
    const classicstage::CSprite* bar = GetSpriteManager().Sprites().at(51);
    seen.push_back({SpriteNumbers(),
                    GetSpriteManager().Sprites().at(50)->shown,
                    bar->shown,
                    {bar->x, bar->y}});
  };
  host_.pointerX = 300;
  host_.pointerY = 200;
  const uint32_t start = host_.now;
  host_.CallAt(start + 3, record);
  host_.PointerAt(start + 5, 15, 33);  // on the glyph of line 2
  host_.CallAt(start + 8, record);
  host_.At(start + 10, Kind::KeyDown, 1);
  EXPECT_EQ(Open(), 2);
  ASSERT_EQ(seen.size(), 2u);
  // The bar (51) and the three lines (52 to 54) over the frame, which shows.
  EXPECT_EQ(seen[0].sprites, (std::vector<int32_t>{50, 51, 52, 53, 54}));
  EXPECT_TRUE(seen[0].frameShown);
  EXPECT_FALSE(seen[0].barShown);
  EXPECT_TRUE(seen[1].barShown);
  EXPECT_EQ(seen[1].bar, (std::pair<int32_t, int32_t>{14, 32}));
  // The lines hold their items' white text at their tops.
  EXPECT_EQ(PaintedTexts(), (std::vector<std::string>{"A", "B", "C"}));
  // Gone again, and the frame hidden as it was.
  EXPECT_EQ(SpriteNumbers(), (std::vector<int32_t>{50}));
  EXPECT_FALSE(GetSpriteManager().Sprites().at(50)->shown);
  EXPECT_TRUE(host_.cursorMoves.empty());
  EXPECT_TRUE(Traces().empty());
}

TEST_F(MenuOpenTest, CancelInitialPlaceAndItemsThatAreMissing) {
  // Items 0 and 5: two lines, items 1 and 2, empty and now in the table.
  AddItem(0, "zero");
  AddItem(5, "five");
  host_.At(host_.now + 5, Kind::KeyDown, 27);
  EXPECT_EQ(Open(3), 0);
  std::vector<int32_t> keys;
  for (const auto& entry : classicstage::GetMenuItemTable()) keys.push_back(entry.first);
  EXPECT_EQ(keys, (std::vector<int32_t>{0, 1, 2, 5}));
  EXPECT_TRUE(PaintedTexts().empty());
  EXPECT_EQ(SpriteNumbers(), (std::vector<int32_t>{50}));
  // Initial 3 with two items: the middle of the second line.
  EXPECT_EQ(host_.cursorMoves, (std::vector<std::pair<int32_t, int32_t>>{{14 + 46, 14 + 18 + 8}}));
}

TEST_F(MenuOpenTest, AClickAwayFromTheItemsIsForgotten) {
  AddItem(1, "A");
  host_.pointerX = 300;
  host_.pointerY = 200;
  const uint32_t start = host_.now;
  host_.At(start + 5, Kind::KeyDown, 1);
  host_.At(start + 6, Kind::KeyUp, 1);
  host_.PointerAt(start + 10, 15, 15);  // onto item 1, no new press
  host_.At(start + 20, Kind::KeyDown, 2);
  EXPECT_EQ(Open(), 0);
  EXPECT_GE(host_.now, start + 20);
}

TEST_F(MenuOpenTest, ThePumpSayingLeaveWritesNothingAndLeavesTheMenu) {
  AddItem(1, "A");
  host_.leaveAtPump = 3;
  EXPECT_EQ(Open(), 7);
  EXPECT_EQ(SpriteNumbers(), (std::vector<int32_t>{50, 51, 52}));
}

TEST_F(MenuOpenTest, AMissingFrameIsReportedAndTheMenuSitsAtTheCorner) {
  AddItem(1, "A");
  std::pair<int32_t, int32_t> line;
  int32_t lineWidth = 0;
  host_.CallAt(host_.now + 3, [&](InteractionHost&) {
    const classicstage::CSprite* s = GetSpriteManager().Sprites().at(61);
    line = {s->x, s->y};
    lineWidth = s->GetCurrentWidth();
  });
  host_.At(host_.now + 5, Kind::KeyDown, 27);
  EXPECT_EQ(Open(0, 60), 0);
  // The bar took the missing frame's number, the line the next.
  EXPECT_EQ(line, (std::pair<int32_t, int32_t>{0, 0}));
  EXPECT_EQ(lineWidth, 20);
  EXPECT_EQ(Traces().size(), 1u);
  EXPECT_EQ(SpriteNumbers(), (std::vector<int32_t>{50}));
}

}  // namespace
}  // namespace classicstagetest
