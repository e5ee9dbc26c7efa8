// The combo box view through its component: the box, text and drop-button geometry the model
// gives (small and negative sizes included), the focus tint, events of the parts reaching the
// owner (clicks on the box and the button through the input controller as well), the hold, the
// record through the component and a failed load that stays attached.
#include "parts/gui/gui_combo_box_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/ex_loader.h"
#include "foundation/engine_text.h"
#include "foundation/ex_reader.h"
#include "foundation/fileimage.h"
#include "media/input/input_engine.h"
#include "parts/core/construction_process.h"
#include "parts/core/construction_sprite.h"
#include "parts/core/ll_parts.h"
#include "parts/core/projection.h"
#include "parts/core/text_sprite.h"
#include "parts/gui/component_list.h"
#include "parts/gui/gui_button.h"
#include "parts/gui/gui_button_view.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_controller.h"
#include "parts/gui/gui_message.h"
#include "parts/gui/gui_parts_view.h"
#include "parts/gui/gui_plain_cg.h"
#include "parts/gui/tests/model_record_bytes.h"
#include "tests/support/ex_writer.h"
#include "tests/support/parts_world.h"

namespace {

using partsengine::CConstructionProcess;
using partsengine::CConstructionSprite;
using partsengine::CGUIComboBoxView;
using partsengine::CGUIComponent;
using partsengine::CGUIComponentList;
using partsengine::CGUIPlainCG;
using partsengine::CLLPartsFactory;
using partsengine::CTextSprite;

// Every event of the kinds the tests send that reaches an observer of the owning component.
class ComboRecorder final : public partsengine::CEventObserverBase {
 public:
  void OnClick(IEventSender* sender, int32_t x, int32_t y, int32_t key) override {
    clicks.push_back({x, y, key});
    senders.push_back(sender);
  }
  void OnMouseEnter(IEventSender*, int32_t, int32_t) override { ++enters; }
  void OnItemSelect(IEventSender*, int32_t) override { ++itemSelects; }
  void OnScrollChange(IEventSender*, int32_t, int32_t) override { ++scrolls; }
  std::vector<std::vector<int32_t>> clicks;
  std::vector<IEventSender*> senders;
  int32_t enters = 0;
  int32_t itemSelects = 0;
  int32_t scrolls = 0;
};

CConstructionSprite* ComboBoxSprite(CGUIComboBoxView* view) {
  return view->box()->GetPartsView()->GetParts()->GetSpriteAs<CConstructionSprite>(1);
}

CTextSprite* ComboTextSprite(CGUIComboBoxView* view) {
  return view->text()->GetPartsView()->GetParts()->GetSpriteAs<CTextSprite>(1);
}

class ComboBoxViewTest : public ::testing::Test {
 protected:
  CGUIComboBoxView* ComboOf(int32_t number) {
    auto* view = dynamic_cast<CGUIComboBoxView*>(list_.GetOrCreate(number)->GetComboBoxView());
    EXPECT_NE(view, nullptr);
    return view;
  }

  CLLPartsFactory factory_{nullptr, nullptr};
  CGUIComponentList list_{nullptr, &factory_};
};

TEST_F(ComboBoxViewTest, KindSixIsMadeThroughTheComponentWithTheDefaultLooks) {
  CGUIComponent* c = list_.GetOrCreate(5);
  ASSERT_TRUE(c->SetPartsType(partsengine::kViewComboBox, 1));
  auto* view = dynamic_cast<CGUIComboBoxView*>(c->view());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(c->GetComboBoxView(), view) << "the typed getter keeps the view";
  EXPECT_EQ(view->GetViewKind(), partsengine::kViewComboBox);
  for (int32_t s = 0; s <= 3; ++s) EXPECT_EQ(view->GetComponentType(s), 6);
  EXPECT_EQ(view->GetWidth(1), 200);
  EXPECT_EQ(view->GetHeight(3), 16);
  EXPECT_EQ(view->rebuildCount(), 1) << "attaching the model builds the parts";
  EXPECT_EQ(view->model().updateTarget, view);

  // The button: 16 x H, the three down-arrow looks in grey 200, the disabled look untouched.
  ASSERT_NE(view->buttonView(), nullptr);
  EXPECT_EQ(view->button()->view(), view->buttonView());
  partsengine::CGUIButtonModel& button = view->buttonView()->model();
  EXPECT_EQ(button.width, 16);
  EXPECT_EQ(button.height, 16);
  const CGUIPlainCG::Builder builders[3] = {&CGUIPlainCG::DownArrowNormal,
                                            &CGUIPlainCG::DownArrowCursorOn,
                                            &CGUIPlainCG::DownArrowKeyDown};
  for (int32_t look = 0; look < 3; ++look) {
    auto* plain = dynamic_cast<CGUIPlainCG*>(button.defaultLooks[look]);
    ASSERT_NE(plain, nullptr) << look;
    EXPECT_TRUE(plain->GetBuilder() == builders[look]) << look;
  }
  EXPECT_EQ(button.defaultLooks[partsengine::kButtonDisabled], nullptr);
  // The face was built from the arrow looks: a down arrow adds steps beyond a bare frame.
  auto* face = view->buttonView()->face()->GetPartsView()->GetParts();
  for (uint32_t s = 1; s <= 3; ++s) {
    auto* sprite = face->GetSpriteAs<CConstructionSprite>(s);
    ASSERT_NE(sprite, nullptr);
    EXPECT_GT(sprite->GetProcessList().GetCount(), 2u) << "state " << s;
  }
}

TEST_F(ComboBoxViewTest, BoxTextAndButtonFollowTheModelAndTheFrameLayout) {
  struct Case {
    const char* what;
    int32_t width, height, marginX, marginY;
    int32_t originMode;
    int32_t boxWidth, boxHeight;  // 0: no surface step at all
    int32_t fontSize;
    int32_t areaWidth, areaHeight;  // the text's visible rectangle
    float boxX, boxY, textX, textY, buttonX;
  };
  const Case cases[] = {
      {"defaults", 200, 16, 8, 2, 1, 184, 16, 12, 184, 12, 0, 0, 8, 2, 184},
      {"taller, centred origin", 120, 40, 4, 5, 5, 104, 40, 30, 104, 30, -60, -20, -56, -15, 44},
      {"bottom-right origin", 100, 20, 0, 0, 9, 84, 20, 20, 84, 20, -100, -20, -100, -20, -16},
      // Too narrow for a box: no surface, the text rectangle stays as it was, the button still
      // ends the combo box on the right.
      {"narrower than the button", 10, 16, 8, 2, 1, 0, 0, 12, 84, 20, 0, 0, 8, 2, -6},
      {"exactly the button", 16, 16, 8, 2, 1, 0, 0, 12, 0, 12, 0, 0, 8, 2, 0},
      // Margins larger than half the height: the font cannot shrink below 0 and the text
      // rectangle is left alone.
      {"margins above the height", 60, 10, 2, 8, 1, 44, 10, 0, 0, 12, 0, 0, 2, 8, 44},
      {"no height", 60, 0, 2, 0, 1, 0, 0, 0, 44, 0, 0, 0, 2, 0, 44},
  };
  CGUIComponent* c = list_.GetOrCreate(5);
  CGUIComboBoxView* view = ComboOf(5);
  partsengine::CPartsProjection projection;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Held, so that the rebuild sees size and margins together.
    view->SuspendUpdate();
    view->model().SetSize(k.width, k.height);
    view->model().SetMargin(k.marginX, k.marginY);
    view->ResumeUpdate();
    c->model().originMode = k.originMode;
    view->Update(0, false, projection);

    CConstructionSprite* box = ComboBoxSprite(view);
    ASSERT_NE(box, nullptr);
    const auto& steps = box->GetProcessList();
    if (k.boxWidth == 0) {
      EXPECT_EQ(steps.GetCount(), 0u);
    } else {
      ASSERT_EQ(steps.GetCount(), 2u);
      const CConstructionProcess create = box->GetProcess(0);
      const CConstructionProcess fill = box->GetProcess(1);
      EXPECT_EQ(create.command, partsengine::kConstructCreatePixelSurface);
      EXPECT_EQ(create.destRect.width, k.boxWidth);
      EXPECT_EQ(create.destRect.height, k.boxHeight);
      EXPECT_EQ(fill.command, partsengine::kConstructBlendFill);
      EXPECT_EQ(fill.destRect.width, k.boxWidth);
      EXPECT_EQ(fill.destRect.height, k.boxHeight);
      EXPECT_EQ(fill.color1, (common::Color{255, 255, 255, 255}));
    }

    CTextSprite* text = ComboTextSprite(view);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetFontSize(), k.fontSize);
    EXPECT_EQ(text->GetSurfaceArea().width, k.areaWidth);
    EXPECT_EQ(text->GetSurfaceArea().height, k.areaHeight);
    EXPECT_EQ(view->buttonView()->model().height, k.height);

    EXPECT_EQ(view->box()->GetPositionX(), k.boxX);
    EXPECT_EQ(view->box()->GetPositionY(), k.boxY);
    EXPECT_EQ(view->text()->GetPositionX(), k.textX);
    EXPECT_EQ(view->text()->GetPositionY(), k.textY);
    EXPECT_EQ(view->button()->GetPositionX(), k.buttonX);
    EXPECT_EQ(view->button()->GetPositionY(), k.boxY);
    EXPECT_TRUE(view->box()->IsClickable());
    EXPECT_EQ(view->text()->model().passCursor, 1);
  }
}

TEST_F(ComboBoxViewTest, OwnerValuesAreCopiedAndTheBoxIsTintedWhileFocused) {
  CGUIComponent* c = list_.GetOrCreate(5);
  CGUIComboBoxView* view = ComboOf(5);
  c->model().skipRate = 7;
  c->model().mipmap = 1;
  c->model().SetStateString(2, "on.wav");
  c->model().SetStateString(3, "down.wav");
  view->model().SetText("choice");
  partsengine::CPartsProjection projection;
  struct Case {
    bool focus;
    int32_t tint[3];
  };
  const Case cases[] = {{true, {200, 200, 255}}, {false, {255, 255, 255}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.focus);
    view->SetFocus(k.focus);
    EXPECT_EQ(view->HasFocus(), k.focus);
    view->Update(0, false, projection);
    const int32_t* mul = view->box()->model().mulColor;
    EXPECT_EQ(std::vector<int32_t>(mul, mul + 3), std::vector<int32_t>(k.tint, k.tint + 3));
  }
  for (CGUIComponent* part : {view->box(), view->text(), view->button()}) {
    EXPECT_EQ(part->model().skipRate, 7);
    EXPECT_EQ(part->model().mipmap, 1);
  }
  for (CGUIComponent* part : {view->box(), view->button()}) {
    EXPECT_EQ(part->GetStateString(2), "on.wav");
    EXPECT_EQ(part->GetStateString(3), "down.wav");
  }
  EXPECT_EQ(ComboTextSprite(view)->GetText(), "choice");
  // Nothing is laid out while hidden.
  c->model().originMode = 5;
  projection.show = false;
  view->Update(0, false, projection);
  EXPECT_EQ(view->box()->GetPositionX(), 0.0f);
}

TEST_F(ComboBoxViewTest, EventsOfEveryPartReachTheOwnerExceptTheMutedOnes) {
  CGUIComponent* c = list_.GetOrCreate(5);
  CGUIComboBoxView* view = ComboOf(5);
  ComboRecorder rec;
  c->AddObserver(&rec);
  CGUIComponent* face = view->buttonView()->face();
  view->box()->subject.NotifyClick(3, 4, 1, view->box());
  face->subject.NotifyClick(190, 8, 1, face);
  // The cursor over the text: the set reports the enter for the whole combo box at the frame.
  EXPECT_EQ(view->GetState(), 1);
  view->text()->subject.NotifyMouseOver(9, 3, 5, view->text());
  EXPECT_TRUE(view->IsCursorOn());
  EXPECT_EQ(view->GetState(), 2);
  view->Update(0, false, partsengine::CPartsProjection());
  // Item selection and scroll changes are not the combo box's to report.
  view->box()->subject.NotifyItemSelect(2, view->box());
  face->subject.NotifyScrollChange(1, 5, face);
  EXPECT_EQ(rec.clicks, (std::vector<std::vector<int32_t>>{{3, 4, 1}, {190, 8, 1}}));
  EXPECT_EQ(rec.enters, 1);
  EXPECT_EQ(rec.itemSelects, 0);
  EXPECT_EQ(rec.scrolls, 0);
  c->RemoveObserver(&rec);
}

TEST_F(ComboBoxViewTest, ChangesRebuildOnceEachAndOnceAtTheResumeWhileHeld) {
  CGUIComboBoxView* view = ComboOf(5);
  const int32_t start = view->rebuildCount();
  view->model().SetText("a");
  view->model().SetText("a");
  view->model().SetSize(200, 16);
  EXPECT_EQ(view->rebuildCount(), start + 1) << "only a change rebuilds";
  view->SuspendUpdate();
  view->model().SetText("b");
  view->model().SetSize(150, 20);
  view->model().SetCharSpace(3);
  EXPECT_EQ(view->rebuildCount(), start + 1);
  EXPECT_EQ(ComboTextSprite(view)->GetText(), "a") << "nothing rebuilt while held";
  view->ResumeUpdate();
  EXPECT_EQ(view->rebuildCount(), start + 2);
  EXPECT_EQ(ComboTextSprite(view)->GetText(), "b");
  EXPECT_EQ(view->buttonView()->model().height, 20);
  view->SuspendUpdate();
  view->ResumeUpdate();
  EXPECT_EQ(view->rebuildCount(), start + 2) << "a resume without a change rebuilds nothing";
}

// The combo box record of the field table: 150 x 20, margins 5 and 1, CG "", text "pick",
// font type 0 size 14 colour (r 10, g 20, b 30), weights 0, edge colour 0, spacing 2.
std::vector<uint8_t> HandComboViewRecord() {
  guitest::RecordBytes b;
  b.I32(150).I32(20).I32(5).I32(1).Text("").Text("pick");
  b.I32(0).I32(14).I32(30).I32(20).I32(10).F32(0).F32(0).I32(0).I32(0).I32(0).I32(2);
  return b.bytes;
}

TEST_F(ComboBoxViewTest, RecordRoundTripsThroughTheComponentAndAFailedLoadStaysAttached) {
  const std::vector<uint8_t> hand = HandComboViewRecord();
  CGUIComboBoxView* source = ComboOf(5);
  fileimage::CFileImageAnalyser handReader(hand.data(), hand.size());
  ASSERT_TRUE(source->Load(handReader));
  EXPECT_EQ(ComboTextSprite(source)->GetText(), "pick") << "a load rebuilds";
  fileimage::CFileImageMaker own;
  ASSERT_TRUE(source->Save(own));
  EXPECT_EQ(own.GetBytes(), hand);

  fileimage::CFileImageMaker maker;
  ASSERT_TRUE(list_.GetOrCreate(5)->Save(maker));
  const std::vector<uint8_t> bytes = maker.GetBytes();
  CGUIComponent* other = list_.GetOrCreate(6);
  fileimage::CFileImageAnalyser reader(bytes.data(), bytes.size());
  ASSERT_TRUE(other->Load(11, reader, false));
  auto* copy = dynamic_cast<CGUIComboBoxView*>(other->view());
  ASSERT_NE(copy, nullptr);
  fileimage::CFileImageMaker again;
  ASSERT_TRUE(copy->Save(again));
  EXPECT_EQ(again.GetBytes(), hand);
  EXPECT_EQ(copy->model().updateTarget, copy);
  EXPECT_EQ(copy->buttonView()->model().height, 20);
  std::string dumpA, dumpB;
  ASSERT_TRUE(source->DumpText("", dumpA, {}));
  ASSERT_TRUE(copy->DumpText("", dumpB, {}));
  EXPECT_EQ(dumpA, dumpB);

  // Cut inside the text: the size was read and stays; the view still follows the model.
  CGUIComboBoxView* view = ComboOf(7);
  const int32_t before = view->rebuildCount();
  fileimage::CFileImageAnalyser cut(hand.data(), 19);
  EXPECT_FALSE(view->Load(cut));
  EXPECT_EQ(view->model().width, 150);
  EXPECT_EQ(view->model().updateTarget, view);
  EXPECT_EQ(view->rebuildCount(), before + 1) << "rebuilt from what was read";
  EXPECT_EQ(view->buttonView()->model().height, 20);
  view->model().SetText("later");
  EXPECT_EQ(view->rebuildCount(), before + 2) << "later changes still reach the parts";
}

// The same keys read by the view itself and, under "種類別情報" with kind 6, by a component that
// turns its view into a combo box.
TEST_F(ComboBoxViewTest, TreeLoadRebuildsAndAMissingCGNameGivesTheWhiteBox) {
  using testsupport::Entry;
  using testsupport::ExValue;
  auto t = [](const char* utf8) { return common::TextFromUtf8(utf8); };
  auto keys = [&] {
    return std::vector<testsupport::ExNode>{
        Entry(t("サイズ"), ExValue::Array({ExValue::Int(96), ExValue::Int(24)})),
        Entry(t("テキスト"), ExValue::String("tree"))};
  };
  testsupport::ExNode combo;
  for (const testsupport::ExNode& key : keys()) combo.Add(key);
  std::vector<testsupport::ExNode> detail = keys();
  detail.insert(detail.begin(), Entry(t("パーツタイプ"), ExValue::Int(6)));
  testsupport::ExNode part;
  part.Add(testsupport::Group(t("種類別情報"), detail));
  const std::vector<uint8_t> image =
      testsupport::MakeExImage({{"Combo", ExValue::Tree(combo)}, {"Part", ExValue::Tree(part)}});
  const auto ex = common::AdoptRef(exfile::CreateEXReaderFromBinary(image.data(), image.size()));
  ASSERT_NE(ex, nullptr);
  for (bool throughComponent : {false, true}) {
    SCOPED_TRACE(throughComponent ? "component" : "view");
    const int32_t number = throughComponent ? 6 : 5;
    CGUIComboBoxView* view = ComboOf(number);
    view->model().SetCGName("old");
    if (throughComponent) {
      CGUIComponent* c = list_.GetOrCreate(number);
      ASSERT_TRUE(
          c->LoadFromTree(1, ex->GetTreeReader("Part"), [](const std::string&) { return 0; }));
      view = dynamic_cast<CGUIComboBoxView*>(c->view());
      ASSERT_NE(view, nullptr);
    } else {
      EXPECT_TRUE(view->LoadFromTree(ex->GetTreeReader("Combo")));
    }
    EXPECT_EQ(view->model().cgName, "");
    EXPECT_EQ(view->model().updateTarget, view);
    CConstructionSprite* box = ComboBoxSprite(view);
    ASSERT_EQ(box->GetProcessList().GetCount(), 2u);
    EXPECT_EQ(box->GetProcess(0).destRect.width, 80);
    EXPECT_EQ(box->GetProcess(1).color1, (common::Color{255, 255, 255, 255}));
    EXPECT_EQ(ComboTextSprite(view)->GetText(), "tree");
    EXPECT_EQ(view->buttonView()->model().height, 24);
  }
}

// A CG that exists replaces the white box and gives the box its own size; a name that is not
// found goes back to the white box.
TEST(ComboBoxViewCG, AnExistingCGIsTheBoxAndAMissingOneTheWhiteFill) {
  testsupport::PartsWorld world;
  ASSERT_TRUE(world.StartCG({{"combo", testsupport::PartsPicture::Pattern(50, 10)}}));
  CLLPartsFactory factory(nullptr, nullptr);
  CGUIComponentList list(nullptr, &factory);
  auto* view = dynamic_cast<CGUIComboBoxView*>(list.GetOrCreate(5)->GetComboBoxView());
  ASSERT_NE(view, nullptr);
  struct Case {
    const char* cg;
    int32_t command;  // of the first step
    size_t steps;
    int32_t width, height;  // of the built box
  };
  const Case cases[] = {
      {"combo", partsengine::kConstructCreateCGSurface, 1, 50, 10},
      {"missing", partsengine::kConstructCreatePixelSurface, 2, 184, 16},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.cg);
    view->model().SetCGName(k.cg);
    CConstructionSprite* box = ComboBoxSprite(view);
    ASSERT_EQ(box->GetProcessList().GetCount(), k.steps);
    EXPECT_EQ(box->GetProcess(0).command, k.command);
    EXPECT_EQ(box->GetWidth(), k.width);
    EXPECT_EQ(box->GetHeight(), k.height);
  }
}

// Clicks through the input controller: the parts are built on the CPU canvas, so that the box
// and the button face answer hit tests where the frame layout put them.
class ComboBoxInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world_.StartSurfaces());
    partsengine::GetProjectionScreenSize(savedWidth_, savedHeight_);
    partsengine::SetProjectionScreenSize(640, 480);
    ASSERT_TRUE(quade::CreateInputEngine());
    hook_ = std::make_unique<quade::CInputTestHook>();
    hook_->SetActive(true);
    hook_->MoveCursor(600, 400);
    stack_ = std::make_unique<partsengine::CGUIControllerStack>(&messages_, &factory_);
    stack_->PushController(-1, -1, 0);
    stack_->StartInput();
  }
  void TearDown() override {
    stack_.reset();
    hook_.reset();
    quade::DestroyInputEngine();
    partsengine::SetProjectionScreenSize(savedWidth_, savedHeight_);
  }
  void Frame(int32_t x, int32_t y, bool left) {
    hook_->MoveCursor(x, y);
    hook_->SetKey(1, left);
    stack_->Update(16, false, true);
    messages_.FlushIncoming();
    messages_.Clear();
  }
  void ClickAt(int32_t x, int32_t y) {
    Frame(x, y, false);
    Frame(x, y, true);
    Frame(x, y, false);
  }

  testsupport::PartsWorld world_;
  int32_t savedWidth_ = 0, savedHeight_ = 0;
  std::unique_ptr<quade::CInputTestHook> hook_;
  partsengine::CGUIMessageList messages_;
  CLLPartsFactory factory_{nullptr, nullptr};
  std::unique_ptr<partsengine::CGUIControllerStack> stack_;
};

TEST_F(ComboBoxInputTest, ClicksOnTheBoxAndTheButtonReachTheOwner) {
  CGUIComponent* c = stack_->list().GetOrCreate(10);
  auto* view = dynamic_cast<CGUIComboBoxView*>(c->GetComboBoxView());
  ASSERT_NE(view, nullptr);
  c->model().posX = 100;
  c->model().posY = 50;
  c->model().originMode = 1;
  ComboRecorder rec;
  c->AddObserver(&rec);
  Frame(600, 400, false);
  Frame(600, 400, false);
  struct Case {
    const char* what;
    int32_t x, y;
    size_t clicks;  // heard by the owner so far
  };
  // The combo box covers x 100..299 and y 50..65; the button is its last 16 pixels.
  const Case cases[] = {
      {"on the box, over the text", 120, 55, 1},
      {"on the drop button", 290, 58, 2},
      {"beside the combo box", 310, 58, 2},
      {"below it", 120, 70, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ClickAt(k.x, k.y);
    EXPECT_EQ(rec.clicks.size(), k.clicks);
    Frame(600, 400, false);
  }
  c->RemoveObserver(&rec);
}

}  // namespace
