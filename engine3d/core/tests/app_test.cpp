// The application object: engine creation step by step, the slot table, draw mode with the
// renderer's device and the plug-in manager, the per-frame model build, the renderer detaching
// its plug-ins, teardown, and the application object as the parts engine's 3D layer engine.
#include "engine3d/core/app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine3d/core/error_log.h"
#include "foundation/component_supplier.h"
#include "foundation/fileimage.h"
#include "image/canvas_maker.h"
#include "image/graph.h"
#include "image/image_reader.h"
#include "parts/core/draw_plugin_manager.h"
#include "tests/support/fake_main_system.h"
#include "tests/support/notice_capture.h"
#include "tests/support/recording_graph_engine.h"

namespace {

using teskengine::CApp;
using testsupport::NoticeCapture;

// Runs the application object against fakes that record calls instead of drawing: a scripted scene
// view, a renderer that lists its plug-ins, a plug-in manager with a journal, and a model engine
// that keeps its registrations. The fixture passes them in through a supplier and the main system
// before TeskEngine_Init, and releases the application object before they go. Tests first call
// CreateEngine, whose result numbers the slot that the other calls work on. They then change one
// thing and compare the fakes' counters and journals with what should have happened.
struct ViewScript {
  bool initResult = true;
  int made = 0, destroyed = 0, builds = 0, draws = 0;
};

// Counts into a ViewScript kept outside the view, so the totals can still be read once the view
// has been deleted.
class FakeView final : public teskengine::IOrvelSceneView {
 public:
  explicit FakeView(ViewScript& s) : s_(s) { ++s_.made; }
  ~FakeView() override { ++s_.destroyed; }
  void SetManagers(teskengine::CResourceManager*, teskengine::CGameTextureManager*) override {}
  void SetUseWorker(bool) override {}
  // False makes the set-up fail, and SetDrawMode must then refuse the new mode and give the view
  // up.
  bool Init(teskengine::COrvelModel*, IGraphEngine*) override { return s_.initResult; }
  bool Build(uint32_t) override {
    ++s_.builds;
    return true;
  }
  bool Draw() override {
    ++s_.draws;
    return true;
  }
  bool IsReady() override { return true; }
  bool IsLoading() override { return false; }
  void SetLoaded() override {}

 private:
  ViewScript& s_;
};

// A renderer whose device can be missing and which lists its plug-ins.
class DeviceGraphEngine final : public rendertest::RecordingGraphEngine {
 public:
  // The answer stands for the device: with device false, a switch to draw mode 1 is refused.
  bool Initialize() override { return device; }
  // A plug-in already listed is not added again but still gets true, so the list's size counts
  // different plug-ins and not calls.
  bool AddPlugin(IDXPlugin* plugin) override {
    if (std::find(plugins.begin(), plugins.end(), plugin) == plugins.end()) {
      plugins.push_back(plugin);
    }
    return true;
  }
  bool RemovePlugin(IDXPlugin* plugin) override {
    // Removing a plug-in that is not listed changes nothing and still answers true.
    plugins.erase(std::remove(plugins.begin(), plugins.end(), plugin), plugins.end());
    return true;
  }
  bool device = true;
  std::vector<IDXPlugin*> plugins;
};

// Writes "attach N", "detach N" and "remove" in call order.
class RecordingManager final : public IDrawD3DPluginManager {
 public:
  int32_t AddRef() override { return ++count; }
  // Nothing is deleted at zero, because the fixture holds the manager by value. The answer stops
  // at 0, but count itself can go below it and so reveal one release too many.
  int32_t Release() override { return --count > 0 ? count : 0; }
  bool AttachPlugin(int32_t number, IDrawD3DPlugin*) override {
    journal.push_back("attach " + std::to_string(number));
    return true;
  }
  bool DetachPlugin(int32_t number) override {
    journal.push_back("detach " + std::to_string(number));
    return true;
  }
  bool RemovePlugin(IDrawD3DPlugin* plugin) override {
    removed.push_back(plugin);
    journal.push_back("remove");
    return true;
  }
  // Starts at 1 for the fixture's own hold, so a balanced user brings it back to 1.
  int32_t count = 1;
  std::vector<std::string> journal;
  std::vector<IDrawD3DPlugin*> removed;
};

// Keeps repeated calls as repeated entries, so comparing with a one-element list also proves that
// there was just one registration.
class RecordingModels final : public IGlimberModelEngine {
 public:
  bool Register(IGlimberModel* model) override {
    registered.push_back(model);
    return true;
  }
  bool Unregister(IGlimberModel* model) override {
    unregistered.push_back(model);
    return true;
  }
  std::vector<IGlimberModel*> registered, unregistered;
};

// Answers what engine creation asks for; each answer can be withheld.
class Supplier final : public common::RefCounted<IComponentSupplier> {
 public:
  IMainSystem* GetMainSystem() override { return system; }
  void* QueryComponent(const InterfaceID* id) override {
    if (IsEqualInterfaceID(*id, IID_IImageReader)) {
      return withReader ? imagereader::GetImageReader() : nullptr;
    }
    if (IsEqualInterfaceID(*id, IID_IGraph)) return withGraph ? graph : nullptr;
    if (IsEqualInterfaceID(*id, IID_IGlimberModelEngine)) return withModels ? models : nullptr;
    if (IsEqualInterfaceID(*id, IID_IDrawD3DPluginManager)) {
      if (!withManager) return nullptr;
      // The caller receives a reference of its own and has to give it back; the graph and the
      // model engine above are handed out without one.
      manager->AddRef();
      return manager;
    }
    return nullptr;
  }
  // Borrowed pointers: the fixture owns the objects and fills these in before TeskEngine_Init.
  IMainSystem* system = nullptr;
  IGraph* graph = nullptr;
  IGlimberModelEngine* models = nullptr;
  IDrawD3DPluginManager* manager = nullptr;
  // Separate flags, so a test can withhold one answer through a pointer to member while the others
  // stay available.
  bool withReader = true, withGraph = true, withModels = true, withManager = true;
};

class App : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(canvasmaker::CreateCanvasMaker());
    ASSERT_TRUE(imagereader::CreateImageReader());
    // The view maker is a global setting. The lambda set below captures this fixture, so the old
    // maker has to come back before the fixture is gone.
    savedMaker_ = teskengine::GetDefaultSceneViewMaker();
    teskengine::SetDefaultSceneViewMaker(
        [this](thread::CWorkerThreadManager*) { return new FakeView(views_); });
    // Answers for the renderer only and gives null for any other interface, or for the renderer
    // too while withRenderer_ is false.
    system_.answer = [this](const InterfaceID& id) -> void* {
      if (!IsEqualInterfaceID(id, IID_IGraphEngine) || !withRenderer_) return nullptr;
      ++rendererHandedOut_;
      // Each hand-out carries a reference for the receiver, which the detach test later counts.
      renderer_.AddRef();
      // The result travels as void*, so it has to be the address of the IGraphEngine part, which
      // need not be the address of the whole object.
      return static_cast<IGraphEngine*>(&renderer_);
    };
    supplier_ = new Supplier;
    supplier_->system = &system_;
    supplier_->graph = &graph_;
    supplier_->models = &models_;
    supplier_->manager = &manager_;
    ASSERT_TRUE(TeskEngine_Init(supplier_));
    app_ = teskengine::GetApp();
    ASSERT_NE(app_, nullptr);
  }
  void TearDown() override {
    // Goes first, while the supplier, the image reader and the canvas maker still exist. In the
    // test that tears down by itself this is a second call, so it also has to work with no
    // application object left.
    TeskEngine_Release();
    supplier_->Release();
    teskengine::SetDefaultSceneViewMaker(savedMaker_);
    imagereader::DestroyImageReader();
    canvasmaker::DestroyCanvasMaker();
    teskengine::ResetErrorLogMainThread();
    // Catches what ShowQueuedErrors brings out, so messages left over from one test do not turn up
    // in the next.
    NoticeCapture drop;
    teskengine::ShowQueuedErrors();
  }

  brelvm::testing::FakeMainSystem system_;
  DeviceGraphEngine renderer_;
  bool withRenderer_ = true;
  int rendererHandedOut_ = 0;
  graph::CGraph graph_;
  RecordingModels models_;
  RecordingManager manager_;
  Supplier* supplier_ = nullptr;
  ViewScript views_;
  teskengine::SceneViewMaker savedMaker_;
  CApp* app_ = nullptr;
};

// Each step takes away one piece, tries, and puts it back, so a later step can get further than an
// earlier one. What a failed attempt has already obtained must be kept, not fetched twice.
TEST_F(App, EngineCreationFailsAtEachMissingPieceAndKeepsWhatItGot) {
  struct Step {
    const char* what;
    // The renderer comes from the main system and not from the supplier, so it has no Supplier
    // flag and is marked by null.
    bool Supplier::*answer;  // null: the renderer is withheld
  };
  const Step steps[] = {
      {"renderer", nullptr},
      {"image reader", &Supplier::withReader},
      {"graph", &Supplier::withGraph},
      {"model engine", &Supplier::withModels},
      {"plug-in manager", &Supplier::withManager},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.answer == nullptr)
      withRenderer_ = false;
    else
      supplier_->*step.answer = false;
    EXPECT_EQ(app_->CreateEngine(), -1);
    // A failed creation may not leave a half-made slot behind; otherwise the first engine that
    // succeeds would not get number 0.
    EXPECT_EQ(app_->GetSlotCount(), 0);
    if (step.answer == nullptr)
      withRenderer_ = true;
    else
      supplier_->*step.answer = true;
  }
  // The renderer and the model registration obtained on the way are not asked for again.
  EXPECT_EQ(app_->CreateEngine(), 0);
  EXPECT_EQ(app_->CreateEngine(), 1);
  // Five failed and two successful creations together asked for the renderer once.
  EXPECT_EQ(rendererHandedOut_, 1);
  EXPECT_EQ(models_.registered, std::vector<IGlimberModel*>{app_});
  EXPECT_NE(app_->GetResourceManager(), nullptr);
  EXPECT_EQ(manager_.count, 1) << "the manager's reference is handed back";
  EXPECT_EQ(app_->GetPluginManager(), &manager_);

  // Without a supplier nothing can be made.
  app_->SetSupplier(nullptr);
  // Two engines exist and the manager is already known, yet a further creation is still refused.
  EXPECT_EQ(app_->CreateEngine(), -1);
}

// An engine number is the index of its slot. Releasing empties the slot without moving the later
// ones, so numbers that callers hold stay valid.
TEST_F(App, SlotsAreReusedAndNeverShrink) {
  ASSERT_EQ(app_->CreateEngine(), 0);
  ASSERT_EQ(app_->CreateEngine(), 1);
  ASSERT_EQ(app_->CreateEngine(), 2);
  EXPECT_TRUE(app_->ReleaseEngine(1));
  EXPECT_EQ(app_->GetSlotCount(), 3);
  EXPECT_EQ(app_->GetEngine(1), nullptr);
  // The empty slot 1 is filled before a new slot 3 would be appended.
  EXPECT_EQ(app_->CreateEngine(), 1);
  EXPECT_EQ(app_->GetSlotCount(), 3);
  // With three slots the valid numbers are 0 to 2, so -1 and 3 are the nearest ones outside.
  for (int32_t bad : {-1, 3}) EXPECT_FALSE(app_->ReleaseEngine(bad)) << bad;
  EXPECT_TRUE(app_->ReleaseEngine(2));
  EXPECT_FALSE(app_->ReleaseEngine(2)) << "released twice";

  // Instances: the number equal to the count is outside the list.
  teskengine::COrvelEngine* engine = app_->GetEngine(0);
  ASSERT_NE(engine, nullptr);
  const int32_t n = engine->model.instances.CreateInstance(&engine->model.detection);
  EXPECT_NE(app_->GetInstance(0, n), nullptr);
  EXPECT_EQ(app_->GetInstance(0, n + 1), nullptr);
  EXPECT_EQ(app_->GetInstance(0, -1), nullptr);
  // Slot 2 still exists but was emptied above, so it has no instance to give.
  EXPECT_EQ(app_->GetInstance(2, 0), nullptr);
}

TEST_F(App, ReleasingAnEngineTakesItFromItsPartAndFromEveryPart) {
  ASSERT_EQ(app_->CreateEngine(), 0);
  teskengine::CPlugin* slot = app_->GetSlot(0);
  // Pretends the slot is bound to part 7, so that the detach call can be recognised by its number.
  slot->partsNumber = 7;
  EXPECT_TRUE(app_->ReleaseEngine(0));
  // Two calls in this order: detaching by number covers the part the slot knows of, and removing
  // by pointer covers any other part.
  EXPECT_EQ(manager_.journal, (std::vector<std::string>{"detach 7", "remove"}));
  EXPECT_EQ(manager_.removed, std::vector<IDrawD3DPlugin*>{slot});
}

// Binding concerns all engines together, while the view belongs to the one engine whose mode
// changes.
TEST_F(App, DrawModeBindsAndUnbindsEveryEngine) {
  ASSERT_EQ(app_->CreateEngine(), 0);
  ASSERT_EQ(app_->CreateEngine(), 1);
  app_->GetSlot(0)->partsNumber = 7;
  app_->GetSlot(1)->partsNumber = 8;

  EXPECT_TRUE(app_->SetDrawMode(1, 1));
  // Only engine 1 was switched, yet the plug-in of engine 0 is attached as well.
  EXPECT_EQ(manager_.journal, (std::vector<std::string>{"attach 7", "attach 8"}));
  // The renderer gets the application object itself as its plug-in, not the slots.
  EXPECT_EQ(renderer_.plugins, std::vector<IDXPlugin*>{app_});
  EXPECT_NE(app_->GetEngine(1)->GetView(), nullptr);
  EXPECT_EQ(app_->GetEngine(0)->GetView(), nullptr);
  // A mode change above 0 while already above 0 binds nothing again.
  manager_.journal.clear();
  EXPECT_TRUE(app_->SetDrawMode(1, 2));
  EXPECT_TRUE(manager_.journal.empty());
  EXPECT_EQ(renderer_.plugins.size(), 1u) << "registered once";

  // The plug-in of a drawn engine builds its view on update and draws it.
  EXPECT_TRUE(app_->GetSlot(1)->Update());
  EXPECT_TRUE(app_->GetSlot(1)->Draw());
  EXPECT_EQ(views_.builds, 1);
  EXPECT_EQ(views_.draws, 1);
  // One not drawn builds nothing.
  EXPECT_TRUE(app_->GetSlot(0)->Update());
  EXPECT_EQ(views_.builds, 1);

  // Switching any engine to 0 unbinds them all.
  EXPECT_TRUE(app_->SetDrawMode(0, 0));
  // Engine 0 was at mode 0 all along; asking for 0 again still detaches both parts, engine 1's
  // included.
  EXPECT_EQ(manager_.journal, (std::vector<std::string>{"detach 7", "detach 8"}));
  EXPECT_TRUE(app_->SetDrawMode(1, 0));
  EXPECT_EQ(app_->GetEngine(1)->GetView(), nullptr);
  EXPECT_FALSE(app_->SetDrawMode(5, 1)) << "no such engine";
}

TEST_F(App, ADrawModeThatCannotBeReachedKeepsTheOldMode) {
  ASSERT_EQ(app_->CreateEngine(), 0);
  app_->GetSlot(0)->partsNumber = 7;
  {
    // No device: reported, refused, nothing bound.
    renderer_.device = false;
    // Set up before the call so that it catches the notice SetDrawMode raises, and limited to this
    // block.
    NoticeCapture notices;
    EXPECT_FALSE(app_->SetDrawMode(0, 1));
    // An assertion that stops the test, because the next line reads the first notice.
    ASSERT_EQ(notices.Notices().size(), 1u);
    // The raw notice is decoded before the search; the text looked for says that switching the
    // draw mode failed.
    EXPECT_NE(testsupport::DecodeNoticeText(notices.Notices()[0])
                  .find("描画モードの切り替えに失敗しました"),
              std::string::npos);
    EXPECT_EQ(app_->GetEngine(0)->GetDrawMode(), 0);
    EXPECT_EQ(app_->GetEngine(0)->GetView(), nullptr);
    EXPECT_TRUE(manager_.journal.empty());
    // With the device back, the next refusal can only come from the view's set-up.
    renderer_.device = true;
  }
  // A view whose set-up fails is not kept; the engine stays in its old mode and nothing is bound.
  views_.initResult = false;
  EXPECT_FALSE(app_->SetDrawMode(0, 1));
  EXPECT_EQ(app_->GetEngine(0)->GetDrawMode(), 0);
  EXPECT_EQ(app_->GetEngine(0)->GetView(), nullptr);
  // One view after two attempts: the attempt without a device did not get as far as making one.
  EXPECT_EQ(views_.made, 1);
  EXPECT_EQ(views_.destroyed, 1);
  EXPECT_TRUE(manager_.journal.empty());
}

// The frame call is made through the registered model pointer, as the model engine would make it.
// The gap left by engine 1 checks that empty slots are passed over.
TEST_F(App, TheModelEngineBuildsEveryEngineEachFrame) {
  ASSERT_EQ(app_->CreateEngine(), 0);
  ASSERT_EQ(app_->CreateEngine(), 1);
  ASSERT_EQ(app_->CreateEngine(), 2);
  ASSERT_TRUE(app_->ReleaseEngine(1));
  ASSERT_EQ(models_.registered.size(), 1u);
  // The first call only sets the starting time; the second comes at 5040, so the step is 5040 -
  // 5000 = 40.
  system_.time = 5000;
  EXPECT_TRUE(models_.registered[0]->RestoreDevice());
  system_.time = 5040;
  EXPECT_TRUE(models_.registered[0]->RestoreDevice());
  EXPECT_EQ(app_->GetEngine(0)->GetLastStep(), 40u);
  EXPECT_EQ(app_->GetEngine(2)->GetLastStep(), 40u);
}

// The multiplier is written into the engines that exist and is not remembered for later ones:
// neither the 3 set before engine 0 nor the 4 set before engine 2 reaches them, and both start at
// 1.
TEST_F(App, TimeMultiplierReachesEveryExistingEngineOnly) {
  app_->SetTimeMultiplier(3);  // no engine: nothing to do
  ASSERT_EQ(app_->CreateEngine(), 0);
  EXPECT_EQ(app_->GetEngine(0)->GetTimeMultiplier(), 1);
  ASSERT_EQ(app_->CreateEngine(), 1);
  app_->SetTimeMultiplier(4);
  EXPECT_EQ(app_->GetEngine(0)->GetTimeMultiplier(), 4);
  EXPECT_EQ(app_->GetEngine(1)->GetTimeMultiplier(), 4);
  ASSERT_EQ(app_->CreateEngine(), 2);
  EXPECT_EQ(app_->GetEngine(2)->GetTimeMultiplier(), 1);
}

TEST_F(App, TheRendererDetachingDropsEveryRendererReference) {
  ASSERT_EQ(app_->CreateEngine(), 0);
  ASSERT_TRUE(app_->SetDrawMode(0, 1));
  ASSERT_NE(app_->GetEngine(0)->GetView(), nullptr);
  // AddRef answers the new count, so taking one off gives the count before this probe; the Release
  // after it undoes the probe.
  const int32_t held = renderer_.AddRef() - 1;
  renderer_.Release();
  EXPECT_TRUE(app_->Detach());
  EXPECT_EQ(app_->GetEngine(0)->GetView(), nullptr);
  EXPECT_FALSE(app_->GetEngine(0)->HasRenderer());
  EXPECT_EQ(app_->GetRenderer(), nullptr);
  EXPECT_TRUE(renderer_.plugins.empty());
  // The application object's and the engine's references are gone.
  EXPECT_EQ(renderer_.AddRef() - 1, held - 2);
  renderer_.Release();
  // The next creation takes the renderer again for itself and the new engine only.
  ASSERT_EQ(app_->CreateEngine(), 1);
  // The application object gave its reference up in Detach, so this creation had to ask the main
  // system a second time.
  EXPECT_EQ(rendererHandedOut_, 2);
  EXPECT_TRUE(app_->GetEngine(1)->HasRenderer());
  // Creating an engine does not give the renderer back to older ones.
  EXPECT_FALSE(app_->GetEngine(0)->HasRenderer());
}

// The count is only a number here: the object lives until TeskEngine_Release, whatever AddRef and
// Release answer.
TEST_F(App, ReleaseNeverDestroysAndTeardownLeavesEverything) {
  // The count starts at 1, so the first AddRef answers 2.
  EXPECT_EQ(app_->AddRef(), 2);
  EXPECT_EQ(app_->Release(), 1);
  EXPECT_EQ(app_->Release(), 0);
  EXPECT_EQ(app_->Release(), 0) << "below zero answers 0";
  ASSERT_EQ(app_->CreateEngine(), 0);  // still alive
  ASSERT_TRUE(app_->SetDrawMode(0, 1));
  EXPECT_EQ(partsengine::Get3DLayerEngine(), app_);
  TeskEngine_Release();
  EXPECT_EQ(teskengine::GetApp(), nullptr);
  EXPECT_EQ(partsengine::Get3DLayerEngine(), nullptr);
  EXPECT_EQ(models_.unregistered, std::vector<IGlimberModel*>{app_});
  EXPECT_TRUE(renderer_.plugins.empty());
  // Equal counts show that the view made for draw mode 1 went with the teardown.
  EXPECT_EQ(views_.destroyed, views_.made);
}

TEST_F(App, AsTheLayerEngine) {
  partsengine::I3DLayerEngine* seam = partsengine::Get3DLayerEngine();
  ASSERT_EQ(seam, app_);
  ASSERT_EQ(seam->CreateEngine(), 0);
  EXPECT_EQ(seam->GetPlugin(0), app_->GetSlot(0));
  EXPECT_EQ(seam->GetPlugin(1), nullptr);
  // 0 stands for no part, as a slot starts out before anything binds it.
  EXPECT_EQ(seam->GetBoundPartsNumber(0), 0) << "never bound";
  app_->GetSlot(0)->partsNumber = 12;
  EXPECT_EQ(seam->GetBoundPartsNumber(0), 12);
  EXPECT_EQ(seam->GetPluginManager(), &manager_);

  // The engine image through the seam: what one engine saves another loads.
  app_->GetEngine(0)->model.viewportWidth = 640;
  fileimage::CFileImageMaker writer;
  ASSERT_TRUE(seam->SaveEngine(0, writer));
  ASSERT_EQ(seam->CreateEngine(), 1);
  // Reads the very bytes engine 0 wrote, so the width found in engine 1 has passed through the
  // image.
  fileimage::CFileImageAnalyser reader(writer.GetBytes());
  ASSERT_TRUE(seam->LoadEngine(1, reader));
  EXPECT_EQ(app_->GetEngine(1)->model.viewportWidth, 640);
  fileimage::CFileImageMaker nowhere;
  // Engines 0 and 1 exist, so 2 is the first number without one.
  EXPECT_FALSE(seam->SaveEngine(2, nowhere));
  fileimage::CFileImageAnalyser again(writer.GetBytes());
  EXPECT_FALSE(seam->LoadEngine(-1, again));

  // Binding goes through the binder the script library installs; none: refused.
  CApp::SetLayerBinder(nullptr);
  EXPECT_FALSE(seam->SetLayerEngine(0, 5));
  // Static, so the lambda below can write to it without a capture.
  static int32_t boundTo = 0;
  CApp::SetLayerBinder([](int32_t engine, int32_t number) {
    // Packs both arguments into one number: engine 1 and part 5 give 105, whereas swapped
    // arguments would give 501.
    boundTo = engine * 100 + number;
    return true;
  });
  EXPECT_TRUE(seam->SetLayerEngine(1, 5));
  EXPECT_EQ(boundTo, 105);
  // The binder belongs to the class and not to the object, so it would stay installed for later
  // tests.
  CApp::SetLayerBinder(nullptr);
}

}  // namespace
