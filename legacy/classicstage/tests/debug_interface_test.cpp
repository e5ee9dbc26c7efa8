// The debugging tool's object: its ID, independent objects, the sprite information, the sprite
// under the pointer, the highlight and the extra-sprite groups.
#include <gtest/gtest.h>

#include <vector>

#include "legacy/classicstage/debug_interface.h"
#include "legacy/classicstage/expsp.h"
#include "legacy/classicstage/tests/stage_fixture.h"

namespace classicstagetest {
namespace {

using classicstage::DebugSpriteInfo;
using classicstage::IClassicStageDebug;

class DebugInterfaceTest : public StageTest {
 protected:
  // The base set-up runs first, and the screen is attached before Init. Every test here therefore
  // starts initialised, with a 32 x 32 screen.
  void SetUp() override {
    StageTest::SetUp();
    AttachScreen(32, 32);
    Init(&host_);
  }
  IClassicStageDebug* Make() {
    return static_cast<IClassicStageDebug*>(
        CreateDebugInterface(&classicstage::kClassicStageDebugId));
  }
};

TEST_F(DebugInterfaceTest, OnlyItsIdMakesAnObjectAndObjectsAreIndependent) {
  ComponentId other = classicstage::kClassicStageDebugId;
  // A single flipped bit in the last byte is enough to make the ID a different one.
  other.data4[7] ^= 1;
  EXPECT_EQ(CreateDebugInterface(&other), nullptr);
  EXPECT_EQ(CreateDebugInterface(&classicstage::kHostTraceId), nullptr);
  EXPECT_EQ(CreateDebugInterface(nullptr), nullptr);
  IClassicStageDebug* a = Make();
  IClassicStageDebug* b = Make();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  // A new object comes with one reference that belongs to the caller, so the count goes 2, 1, 0.
  // The calls on b below come after a has let go of its last one.
  EXPECT_EQ(a->AddRef(), 2);
  EXPECT_EQ(a->Release(), 1);
  EXPECT_EQ(a->Release(), 0);
  CG_Create(1, 4, 4, 0, 0, 0, 255);
  ASSERT_EQ(CreateSprite(3, 1, 0, 0, 0), 1);
  EXPECT_TRUE(b->SpriteExists(3));
  EXPECT_FALSE(b->SpriteExists(4));
  // Asking whether an absent sprite exists is an ordinary question and raises no trace message,
  // unlike asking for its information.
  EXPECT_TRUE(host_.traceTexts.empty());
  EXPECT_EQ(b->Release(), 0);
}

TEST_F(DebugInterfaceTest, SpriteInformationIsTheRecordsFields) {
  CG_Create(1, 6, 5, 0, 0, 0, 255);
  CG_Create(2, 6, 5, 0, 0, 0, 255);
  ASSERT_EQ(CreateSprite(4, 1, 2, 0, 5), 1);
  SetPos(4, 7, 8);
  SetBlendRate(4, 1, 90);
  SpriteFreeze(4, 2);
  IClassicStageDebug* d = Make();
  ASSERT_NE(d, nullptr);
  DebugSpriteInfo info{};
  ASSERT_TRUE(d->GetSpriteInfo(4, &info));
  // Reads the struct as 14 consecutive int32 values, so the expected list depends on the order of
  // its fields as well as their contents. A field added, moved or resized in DebugSpriteInfo has
  // to be matched here.
  const std::vector<int32_t> fields(reinterpret_cast<const int32_t*>(&info),
                                    reinterpret_cast<const int32_t*>(&info) + 14);
  // 7 and 8 come from SetPos, 6 and 5 are the picture's size, and 1, 2, -1 are the three CG
  // numbers given to CreateSprite, where 0 is reported as -1.
  EXPECT_EQ(fields, std::vector<int32_t>({4, 5, 1, 7, 8, 12, 6, 5, 1, 2, -1, 90, 1, 2}));
  EXPECT_FALSE(d->GetSpriteInfo(5, &info));
  // The count of one shows that the successful query for sprite 4 was silent and only the failed
  // one for 5 was reported.
  ASSERT_EQ(host_.traceTexts.size(), 1u);
  EXPECT_NE(host_.traceTexts[0].find("スプライト番号 = 5\n"), std::string::npos);
  d->Release();
}

TEST_F(DebugInterfaceTest, TheSpriteUnderThePointerAndTheExtraSprites) {
  CG_Create(1, 8, 8, 255, 255, 255, 255);
  ASSERT_EQ(CreateSprite(2, 1, 1, 1, 1), 1);
  IClassicStageDebug* d = Make();
  ASSERT_NE(d, nullptr);
  host_.pointerX = 3;
  host_.pointerY = 3;
  EXPECT_EQ(d->SpriteUnderPointer(), 2);
  // The coordinates still lie on the sprite, so the -1 comes from the pointer being outside alone.
  host_.pointerInside = false;
  EXPECT_EQ(d->SpriteUnderPointer(), -1);
  host_.pointerInside = true;
  // The sprite covers columns 0 to 7, so 9 is past its right edge.
  host_.pointerX = 9;
  EXPECT_EQ(d->SpriteUnderPointer(), -1);
  auto& groups = classicstage::GetExpSp();
  groups.Add(2, 20);
  groups.Add(2, 21);
  EXPECT_EQ(d->ExtraSpriteCount(2), 2);
  EXPECT_EQ(d->ExtraSpriteCount(3), 0);
  // An index past the end, a negative index and a group with no entries all answer -1.
  EXPECT_EQ(std::vector<int32_t>({d->ExtraSpriteAt(2, 0), d->ExtraSpriteAt(2, 1),
                                  d->ExtraSpriteAt(2, 2), d->ExtraSpriteAt(2, -1),
                                  d->ExtraSpriteAt(3, 0)}),
            std::vector<int32_t>({20, 21, -1, -1, -1}));
  // The highlight repaints the whole screen with the sprite lit.
  d->Highlight(2);
  ASSERT_EQ(host_.screen->shown.size(), 1u);
  EXPECT_EQ(host_.screen->shown[0], (HostScreen::Area{0, 0, 32, 32}));
  const Bgr lit = PixelAt(host_.screen, 0, 0);
  // Magenta at rate 160 over white.
  EXPECT_EQ(std::vector<int32_t>({lit.b, lit.r}), std::vector<int32_t>({255, 255}));
  // Magenta has no green, so white's 255 falls to 255 * (255 - 160) / 255 = 95, give or take
  // rounding; blue and red are 255 in both colours and stay put.
  EXPECT_NEAR(lit.g, 95, 2);
  // Column 8 is the first one right of the sprite, so the light must not spill onto the
  // background.
  EXPECT_EQ(PixelAt(host_.screen, 8, 0), (Bgr{0, 0, 0}));
  d->Release();
}

TEST_F(DebugInterfaceTest, NoObjectBeforeInit) {
  // SetUp has already called Init, so the state before it has to be brought back by unloading.
  classicstage::Unload();
  EXPECT_EQ(Make(), nullptr);
}

}  // namespace
}  // namespace classicstagetest
