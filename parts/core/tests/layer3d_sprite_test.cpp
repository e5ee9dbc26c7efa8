// The 3D layer sprite over a fake 3D engine, and the draw plug-in manager over fake components
// that show real parts: creation and release with the manager in the loop, every creation and
// release failure with its exact report, the record (hasEngine and the engine's nested record,
// laid down by hand), and the attach, detach and remove tables.
#include "parts/core/layer3d_sprite.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/fileimage.h"
#include "parts/core/draw_plugin_manager.h"
#include "parts/core/tests/kind_test_support.h"
#include "parts/core/tests/layer3d_test_support.h"
#include "render/sprites/sprite.h"
#include "tests/support/le_bytes.h"
#include "tests/support/parts_world.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using kindtest::T;
using layer3dtest::Fake3DEngine;
using layer3dtest::FakeGUIEngine;
using layer3dtest::FakeInstance;
using layer3dtest::Journal;
using partsengine::C3DLayerSprite;
using partsengine::CDrawD3DPluginManager;
using testsupport::LeBytes;

constexpr uint32_t kLayer = partsengine::kSprite3DLayer;
constexpr uint32_t kCG = partsengine::kSpriteCG;

class Layer3DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = std::make_unique<testsupport::ScopedEnv>("PLAYHOST_DEBUG_OUTPUT",
                                                    debugDir_.HostPath("debug.txt"));
    engine_.manager = &manager_;
  }
  // The parts go first, with the engine still there but no longer reaching the GUI engine.
  void TearDown() override {
    engine_.manager = nullptr;
    gui_.components.clear();
  }

  std::string DebugText() const {
    std::ifstream in(debugDir_.HostPath("debug.txt"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The 3D layer sprite of a part's state 1.
  static C3DLayerSprite* LayerOf(layer3dtest::PartComponent& component) {
    return component.part->GetSpriteAs<C3DLayerSprite>(1);
  }

  static std::vector<uint8_t> Saved(C3DLayerSprite& layer) { return kindtest::SavedRecord(layer); }

  testsupport::PartsWorld world_;
  testsupport::TempDir debugDir_;
  std::unique_ptr<testsupport::ScopedEnv> env_;
  FakeGUIEngine gui_;
  CDrawD3DPluginManager manager_{&gui_};
  Fake3DEngine engine_;
};

TEST_F(Layer3DTest, CreateBindsAnInstanceToThePartAndDestroyReleasesIt) {
  ASSERT_TRUE(world_.StartSurfaces());
  auto& component = gui_.Add(5, kLayer);
  C3DLayerSprite* layer = LayerOf(component);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->GetPartsNumber(), 5);
  EXPECT_EQ(layer->GetEngineIndex(), -1);

  ASSERT_TRUE(layer->Create());
  EXPECT_EQ(layer->GetEngineIndex(), 0);
  pirrow::CSprite* sprite = layer->GetEngineSprite();
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->GetWidth(), 1);
  EXPECT_EQ(sprite->GetHeight(), 1);
  EXPECT_EQ(sprite->GetDrawable(), engine_.Instance(0));
  EXPECT_EQ(engine_.Instance(0)->RefCount(), 2);  // the table's and the sprite's
  EXPECT_EQ(engine_.Instance(0)->boundNumber, 5);
  EXPECT_FALSE(layer->HitTest(0, 0, partsengine::CPartsProjection(), false));
  EXPECT_EQ(layer->GetWidth(), 0);

  // A second Create releases the first instance and takes the first free entry again.
  ASSERT_TRUE(layer->Create());
  EXPECT_EQ(layer->GetEngineIndex(), 0);
  EXPECT_EQ(engine_.journal,
            (Journal{"create 0", "bind 0 5", "destroy 0", "create 0", "bind 0 5"}));
  ASSERT_TRUE(layer->Destroy());
  EXPECT_EQ(layer->GetEngineIndex(), -1);
  EXPECT_EQ(layer->GetEngineSprite(), nullptr);
  EXPECT_TRUE(layer->holder().IsShown());
  EXPECT_EQ(engine_.Instance(0), nullptr);
  EXPECT_EQ(engine_.journal.back(), "destroy 0");
  // Without an instance Destroy only empties the holder.
  EXPECT_TRUE(layer->Destroy());
  EXPECT_EQ(DebugText(), "");
}

TEST_F(Layer3DTest, EveryCreationFailureReportsAndLeavesNoInstance) {
  struct Case {
    const char* name;
    bool surfaces;
    bool registered;
    bool failCreate;
    bool refuseBind;
    const char* report;
  };
  const Case cases[] = {
      {"no canvas maker", false, true, false, false,
       "【３Ｄレイヤパーツ】スプライトの作成に失敗しました。"},
      {"no 3D engine", true, false, false, false,
       "【３Ｄレイヤパーツ】プラグインの作成に失敗しました。"},
      {"engine answers -1", true, true, true, false,
       "【３Ｄレイヤパーツ】プラグインの作成に失敗しました。"},
      {"bind refused", true, true, false, true,
       "【３Ｄレイヤパーツ】プラグインのバインドに失敗しました。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::PartsWorld world;
    if (c.surfaces) {
      ASSERT_TRUE(world.StartSurfaces());
    }
    testsupport::TempDir dir;
    testsupport::ScopedEnv env("PLAYHOST_DEBUG_OUTPUT", dir.HostPath("debug.txt"));
    Fake3DEngine engine;
    if (!c.registered) partsengine::Register3DLayerEngine(nullptr);
    engine.failCreate = c.failCreate;
    engine.refuseBind = c.refuseBind;
    kindtest::Owned<C3DLayerSprite> layer;
    EXPECT_FALSE(layer->Create());
    EXPECT_EQ(layer->GetEngineIndex(), -1);
    std::ifstream in(dir.HostPath("debug.txt"), std::ios::binary);
    // The debug output carries UTF-8.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.report);
    // The record still says there is no engine.
    EXPECT_EQ(Saved(*layer), (std::vector<uint8_t>{0}));
  }
}

TEST_F(Layer3DTest, DestroyFailuresReportAndKeepTheInstance) {
  ASSERT_TRUE(world_.StartSurfaces());
  kindtest::Owned<C3DLayerSprite> layer;
  ASSERT_TRUE(layer->Create());
  engine_.failRelease = true;
  EXPECT_FALSE(layer->Destroy());
  EXPECT_EQ(layer->GetEngineIndex(), 0);
  EXPECT_NE(layer->GetEngineSprite(), nullptr);
  engine_.failRelease = false;
  // The entry is emptied behind the sprite's back: it can no longer be unbound.
  engine_.table[0].reset();
  EXPECT_FALSE(layer->Destroy());
  EXPECT_EQ(layer->GetEngineIndex(), 0);
  EXPECT_EQ(DebugText(),
            "【３Ｄレイヤパーツ】プラグインの解放に失敗しました\n"
            "【３Ｄレイヤパーツ】プラグインのアンバインドに失敗しました\n");
  // The sprite's destruction tries once more.
  engine_.table.clear();
}

TEST_F(Layer3DTest, RecordsCarryTheEnginesOwnRecord) {
  ASSERT_TRUE(world_.StartSurfaces());
  kindtest::Owned<C3DLayerSprite> layer;
  EXPECT_EQ(Saved(*layer), (std::vector<uint8_t>{0}));

  // 1: an instance is made and reads its record.
  const std::vector<uint8_t> withEngine = LeBytes().U8(1).U32(0xA1B2C3D4).U8(7).bytes;
  layer->ClearChanged();
  fileimage::CFileImageAnalyser in(withEngine);
  ASSERT_TRUE(layer->Load(0, in));
  EXPECT_TRUE(in.IsEnd());
  EXPECT_TRUE(layer->IsChanged());
  ASSERT_EQ(layer->GetEngineIndex(), 0);
  EXPECT_EQ(engine_.Instance(0)->value, 0xA1B2C3D4u);
  EXPECT_EQ(engine_.Instance(0)->flag, 7);
  EXPECT_EQ(Saved(*layer), withEngine);

  // 0 and 2 release the instance.
  for (uint8_t first : {uint8_t(0), uint8_t(2)}) {
    SCOPED_TRACE(int(first));
    fileimage::CFileImageAnalyser again(withEngine);
    ASSERT_TRUE(layer->Load(0, again));
    const std::vector<uint8_t> none{first};
    fileimage::CFileImageAnalyser noneIn(none);
    ASSERT_TRUE(layer->Load(0, noneIn));
    EXPECT_EQ(layer->GetEngineIndex(), -1);
    EXPECT_EQ(layer->GetEngineSprite(), nullptr);
    EXPECT_EQ(engine_.Instance(0), nullptr);
    EXPECT_EQ(Saved(*layer), (std::vector<uint8_t>{0}));
  }

  // Every cut fails: nothing, or a nested record the engine cannot finish.
  for (size_t cut = 0; cut < withEngine.size(); ++cut) {
    kindtest::Owned<C3DLayerSprite> fresh;
    fileimage::CFileImageAnalyser shortIn(withEngine.data(), cut);
    EXPECT_FALSE(fresh->Load(0, shortIn)) << "cut at " << cut;
  }
  // Without the 3D engine a record with an engine cannot be loaded.
  partsengine::Register3DLayerEngine(nullptr);
  kindtest::Owned<C3DLayerSprite> orphan;
  fileimage::CFileImageAnalyser orphanIn(withEngine);
  EXPECT_FALSE(orphan->Load(0, orphanIn));
  partsengine::Register3DLayerEngine(&engine_);
}

// ---- the manager

// A plug-in that only counts its references.
class CountedPlugin final : public IDrawD3DPlugin {
 public:
  int32_t AddRef() override { return ++refs; }
  int32_t Release() override { return --refs; }
  bool Update() override { return true; }
  bool Draw() override { return true; }
  int32_t refs = 1;
};

class PluginManagerTest : public ::testing::Test {
 protected:
  // Parts: 1 a CG part, 2 a 3D layer without sprite-engine sprite, 3 and 4 3D layers with one,
  // 6 a component without view.
  void SetUp() override {
    gui_.Add(1, kCG);
    gui_.Add(2, kLayer);
    for (int32_t n : {3, 4})
      gui_.Add(n, kLayer).part->GetSpriteAs<C3DLayerSprite>(1)->holder().EnsureSprite();
    gui_.Add(6, kLayer).hasView = false;
  }
  pirrow::CSprite* SpriteOf(int32_t number) {
    auto* c = static_cast<layer3dtest::PartComponent*>(gui_.FindMainComponent(number));
    return c->part->GetSpriteAs<C3DLayerSprite>(1)->GetEngineSprite();
  }

  // The plug-ins outlive the parts that hold them.
  CountedPlugin a_, b_;
  FakeGUIEngine gui_;
  CDrawD3DPluginManager manager_{&gui_};
};

TEST_F(PluginManagerTest, AttachAndDetachAnswerByWhatThePartIs) {
  struct Case {
    const char* name;
    int32_t number;
    bool result;
    bool attaches;
  };
  const Case cases[] = {
      {"not a 3D layer", 1, true, false},
      {"3D layer without sprite", 2, false, false},
      {"3D layer", 3, true, true},
      {"unknown number", 9, false, false},
      {"component without view", 6, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(manager_.AttachPlugin(c.number, &a_), c.result);
    EXPECT_EQ(a_.refs, c.attaches ? 2 : 1);
    if (c.attaches) {
      EXPECT_EQ(SpriteOf(c.number)->GetDrawable(), &a_);
      // Another plug-in takes the place: the old one loses its reference.
      EXPECT_TRUE(manager_.AttachPlugin(c.number, &b_));
      EXPECT_EQ(a_.refs, 1);
      EXPECT_EQ(b_.refs, 2);
      EXPECT_EQ(SpriteOf(c.number)->GetDrawable(), &b_);
    }
    EXPECT_EQ(manager_.DetachPlugin(c.number), c.result);
    if (c.attaches) {
      EXPECT_EQ(SpriteOf(c.number)->GetDrawable(), nullptr);
      EXPECT_EQ(b_.refs, 1);
      // Detaching an empty layer is fine.
      EXPECT_TRUE(manager_.DetachPlugin(c.number));
    }
  }
  // The CG part got nothing.
  auto* cg = static_cast<layer3dtest::PartComponent*>(gui_.FindMainComponent(1));
  EXPECT_EQ(cg->part->GetSprite(1)->GetType(), kCG);
  // Without GUI engine every operation answers false.
  manager_.SetEngine(nullptr);
  EXPECT_FALSE(manager_.AttachPlugin(3, &a_));
  EXPECT_FALSE(manager_.DetachPlugin(3));
  EXPECT_FALSE(manager_.RemovePlugin(&a_));
  EXPECT_EQ(a_.refs, 1);
}

TEST_F(PluginManagerTest, RemoveDropsThePluginFromEveryLayerPart) {
  ASSERT_TRUE(manager_.AttachPlugin(3, &b_));
  ASSERT_TRUE(manager_.AttachPlugin(4, &a_));
  // The plug-in sits on the later layer part only; the earlier one holds another plug-in.
  EXPECT_TRUE(manager_.RemovePlugin(&a_));
  EXPECT_EQ(SpriteOf(4)->GetDrawable(), nullptr);
  EXPECT_EQ(a_.refs, 1);
  EXPECT_EQ(SpriteOf(3)->GetDrawable(), &b_);
  EXPECT_EQ(b_.refs, 2);
  // Found layer parts make the answer true even when nothing matched.
  EXPECT_TRUE(manager_.RemovePlugin(&a_));
  // The same plug-in on two parts leaves both.
  ASSERT_TRUE(manager_.AttachPlugin(4, &b_));
  EXPECT_EQ(b_.refs, 3);
  EXPECT_TRUE(manager_.RemovePlugin(&b_));
  EXPECT_EQ(b_.refs, 1);
  EXPECT_EQ(SpriteOf(3)->GetDrawable(), nullptr);

  // Without any 3D layer part that has a sprite the answer is false.
  FakeGUIEngine bare;
  bare.Add(1, kCG);
  bare.Add(2, kLayer);
  CDrawD3DPluginManager other(&bare);
  EXPECT_FALSE(other.RemovePlugin(&a_));
}

TEST_F(PluginManagerTest, ReleaseNeverDestroysTheManager) {
  EXPECT_EQ(manager_.AddRef(), 2);
  EXPECT_EQ(manager_.Release(), 1);
  EXPECT_EQ(manager_.Release(), 0);
  EXPECT_EQ(manager_.Release(), 0);
  EXPECT_TRUE(manager_.AttachPlugin(3, &a_));
  EXPECT_EQ(SpriteOf(3)->GetDrawable(), &a_);
  EXPECT_TRUE(manager_.DetachPlugin(3));
}

TEST_F(Layer3DTest, ReleasingAnEngineBoundElsewhereClearsEveryPart) {
  // The engine bound to part 7 is attached to part 8 as well (through a second bind); releasing
  // it must leave neither part drawing it.
  ASSERT_TRUE(world_.StartSurfaces());
  auto& seven = gui_.Add(7, kLayer);
  auto& eight = gui_.Add(8, kLayer);
  C3DLayerSprite* layer7 = LayerOf(seven);
  C3DLayerSprite* layer8 = LayerOf(eight);
  ASSERT_TRUE(layer8->Create());  // instance 0 on part 8
  ASSERT_TRUE(layer7->Create());  // instance 1 on part 7
  FakeInstance* instance = engine_.Instance(1);
  ASSERT_TRUE(manager_.AttachPlugin(8, instance));  // part 8 now draws instance 1 as well
  EXPECT_EQ(instance->RefCount(), 3);
  ASSERT_TRUE(layer7->Destroy());
  EXPECT_EQ(layer8->GetEngineSprite()->GetDrawable(), nullptr);
  EXPECT_EQ(engine_.Instance(1), nullptr);
  EXPECT_EQ(engine_.journal.back(), "destroy 1");
}

}  // namespace
