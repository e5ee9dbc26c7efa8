// Flat looks of buttons and check boxes: a state whose flat exists shows it through a flat sprite,
// before a CG of the same name and before the default look; a state without its flat falls back
// to the CG, then to the default look; without a flat engine flat names are never used.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/engine_text.h"
#include "parts/core/construction_process.h"
#include "parts/core/construction_sprite.h"
#include "parts/core/ll_parts.h"
#include "parts/core/parts_list.h"
#include "parts/core/sprite.h"
#include "parts/flat/flat_engine.h"
#include "parts/flat/flat_sprite.h"
#include "parts/flat/tests/flat_play_support.h"
#include "parts/gui/component_list.h"
#include "parts/gui/gui_button.h"
#include "parts/gui/gui_button_view.h"
#include "parts/gui/gui_check_box.h"
#include "parts/gui/gui_check_box_view.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_parts_view.h"
#include "parts/gui/gui_state_looks.h"
#include "tests/support/kpa_writer.h"
#include "tests/support/parts_world.h"

namespace {

using partsengine::CFlatSprite;
using partsengine::CGUIButtonView;
using partsengine::CGUICheckBoxView;
using partsengine::CGUIComponent;
using partsengine::CLLParts;

// What one state of a part shows: the sprite type and, for a flat its name, for construction
// steps the surface they start from ("cg:" and the CG name, or "pixels" for the default look).
struct FlatShown {
  uint32_t type = 0;
  std::string what;
  bool operator==(const FlatShown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const FlatShown& s) {
  return out << "{type " << s.type << ", \"" << s.what << "\"}";
}

FlatShown FlatShownIn(CGUIComponent* part, uint32_t state) {
  CLLParts* parts = part->GetPartsView()->GetParts();
  partsengine::CSprite* sprite = parts->GetSprite(state);
  FlatShown shown{sprite->GetType(), ""};
  if (shown.type == partsengine::kSpriteFlat) {
    shown.what = static_cast<CFlatSprite*>(sprite)->GetFlatName();
  } else if (shown.type == partsengine::kSpriteConstruction) {
    const partsengine::CConstructionProcessList& steps =
        static_cast<partsengine::CConstructionSprite*>(sprite)->GetProcessList();
    if (steps.GetCount() > 0 && steps.Get(0).command == partsengine::kConstructCreateCGSurface) {
      shown.what = "cg:" + steps.Get(0).cgName;
    } else if (steps.GetCount() > 0 &&
               steps.Get(0).command == partsengine::kConstructCreatePixelSurface) {
      shown.what = "pixels";
    }
  }
  return shown;
}

FlatShown FlatOf(const std::string& name) {
  return {partsengine::kSpriteFlat, name};
}
// A button's CG look: the CG becomes the surface of construction steps.
FlatShown ButtonCG(const std::string& name) {
  return {partsengine::kSpriteConstruction, "cg:" + name};
}
const FlatShown kDefault{partsengine::kSpriteConstruction, "pixels"};

class ControlFlatLookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Flats: the button's normal and key-down and disabled looks, the check box's unchecked
    // normal and checked cursor-on looks. A CG shares the button's normal name (the flat wins)
    // and names the button's cursor-on look (no flat: the CG shows).
    normal_ = "fb" + ENGINE_TEXT("／通常");
    cursorOn_ = "fb" + ENGINE_TEXT("／オン");
    keyDown_ = "fb" + ENGINE_TEXT("／ダウン");
    disabled_ = "fb" + ENGINE_TEXT("／無効");
    boxNormal_ = "fc" + ENGINE_TEXT("／通常");
    boxCheckedOn_ = "fc" + ENGINE_TEXT("／チェック") + ENGINE_TEXT("／オン");
    ASSERT_TRUE(world_.StartCG({{normal_, testsupport::PartsPicture::Pattern(20, 10)},
                                {cursorOn_, testsupport::PartsPicture::Pattern(20, 10)}}));
    flatplaytest::FlatRecipe recipe;
    recipe.header.fps = 10;
    recipe.library = {flatplaytest::PictureEntry("pic")};
    recipe.layers = {flatplaytest::MovingLayer("pic", 0, 12)};
    const flatplaytest::FlatBytes bytes = flatplaytest::BuildFlat(recipe);
    testsupport::KPAArchiveDesc desc;
    for (const std::string& name : {normal_, keyDown_, disabled_, boxNormal_, boxCheckedOn_}) {
      desc.entries.push_back({name, std::string(bytes.begin(), bytes.end())});
    }
    world_.dir().WriteFile("codeFlat.kpa", testsupport::BuildKPA(desc));
    ASSERT_TRUE(engine_.Initialize());
    ASSERT_TRUE(partsengine::IsSpriteKindBuilt(partsengine::kSpriteFlat));
    ASSERT_TRUE(engine_.ExistsFlat(normal_));
  }
  void TearDown() override {
    list_.Clear();
    bare_.Clear();
    engine_.Finalize();
  }

  testsupport::PartsWorld world_;
  flatplaytest::SoundRecorder sounds_;
  partsengine::CFlatEngine engine_;
  partsengine::CLLPartsFactory factory_{nullptr, &engine_};
  partsengine::CGUIComponentList list_{nullptr, &factory_};
  // A list whose factory has no flat engine.
  partsengine::CLLPartsFactory bareFactory_{nullptr, nullptr};
  partsengine::CGUIComponentList bare_{nullptr, &bareFactory_};
  std::string normal_, cursorOn_, keyDown_, disabled_, boxNormal_, boxCheckedOn_;
};

TEST_F(ControlFlatLookTest, ButtonStatesPreferTheFlatThenTheCGThenTheDefaultLook) {
  const struct Case {
    const char* what;
    bool withFlatEngine;
    bool enabled;
    FlatShown states[3];
  } cases[] = {
      {"enabled: flat over the CG of the same name, the CG, the flat",
       true,
       true,
       {FlatOf(normal_), ButtonCG(cursorOn_), FlatOf(keyDown_)}},
      {"disabled: the disabled flat in all three states",
       true,
       false,
       {FlatOf(disabled_), FlatOf(disabled_), FlatOf(disabled_)}},
      {"no flat engine: the CGs, then the default look",
       false,
       true,
       {ButtonCG(normal_), ButtonCG(cursorOn_), kDefault}},
      {"no flat engine, disabled: no disabled CG, the default look",
       false,
       false,
       {kDefault, kDefault, kDefault}},
  };
  int32_t number = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    partsengine::CGUIComponentList& list = c.withFlatEngine ? list_ : bare_;
    auto* view = static_cast<CGUIButtonView*>(list.GetOrCreate(number++)->GetButtonView());
    ASSERT_NE(view, nullptr);
    view->model().enabled = c.enabled;
    view->model().SetFlatName("fb");
    view->model().SetCGName("fb");
    for (uint32_t state = 1; state <= 3; ++state) {
      EXPECT_EQ(FlatShownIn(view->face(), state), c.states[state - 1]) << "state " << state;
    }
  }
}

TEST_F(ControlFlatLookTest, AStateLeavesItsFlatWhenTheFlatNameChanges) {
  auto* view = static_cast<CGUIButtonView*>(list_.GetOrCreate(5)->GetButtonView());
  view->model().SetFlatName("fb");
  ASSERT_EQ(FlatShownIn(view->face(), 1), FlatOf(normal_));
  CFlatSprite* first =
      static_cast<CFlatSprite*>(view->face()->GetPartsView()->GetParts()->GetSprite(1));
  // A rebuild with the same flat keeps the sprite (and its playing position).
  view->model().SetText("x");
  EXPECT_EQ(view->face()->GetPartsView()->GetParts()->GetSprite(1), first);
  view->model().SetFlatName("none");
  EXPECT_EQ(FlatShownIn(view->face(), 1), kDefault);
  EXPECT_EQ(FlatShownIn(view->face(), 3), kDefault);
}

TEST_F(ControlFlatLookTest, CheckBoxStatesFollowTheCheckedFlatNames) {
  auto* view = static_cast<CGUICheckBoxView*>(list_.GetOrCreate(7)->GetCheckBoxView());
  ASSERT_NE(view, nullptr);
  view->model().SetFlatName("fc");
  EXPECT_EQ(FlatShownIn(view->box(), 1), FlatOf(boxNormal_));
  EXPECT_EQ(FlatShownIn(view->box(), 2), kDefault);
  EXPECT_EQ(FlatShownIn(view->box(), 3), kDefault);
  view->SetChecked(true);
  EXPECT_EQ(FlatShownIn(view->box(), 1), kDefault);
  EXPECT_EQ(FlatShownIn(view->box(), 2), FlatOf(boxCheckedOn_));
  EXPECT_EQ(FlatShownIn(view->box(), 3), kDefault);
}

TEST_F(ControlFlatLookTest, ShowFlatLookTouchesNothingWithoutTheFlat) {
  CGUIComponent* part = list_.GetOrCreate(9);
  CLLParts& parts = *part->GetPartsView()->GetParts();
  const struct Case {
    const char* what;
    partsengine::CFlatEngine* flats;
    std::string name;
    bool shown;
  } cases[] = {
      {"no engine", nullptr, normal_, false},
      {"unknown flat", &engine_, "nothing", false},
      {"empty name", &engine_, "", false},
      {"known flat", &engine_, keyDown_, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t before = parts.GetSprite(2)->GetType();
    EXPECT_EQ(partsengine::ShowFlatLook(c.flats, parts, c.name, 2), c.shown);
    const FlatShown expected = c.shown ? FlatOf(c.name) : FlatShown{before, ""};
    EXPECT_EQ(FlatShownIn(part, 2), expected);
  }
}

}  // namespace
