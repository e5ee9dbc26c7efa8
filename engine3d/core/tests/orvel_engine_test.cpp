// The engine object: its clamped frame step, draw mode and views, suspend and resume, the one
// notice of a failed draw, and the engine image.
#include "engine3d/core/orvel_engine.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine3d/core/error_log.h"
#include "foundation/component_supplier.h"
#include "foundation/fileimage.h"
#include "tests/support/fake_main_system.h"
#include "tests/support/notice_capture.h"

namespace {

using teskengine::COrvelEngine;
using testsupport::NoticeCapture;

// What every fake view does and answers, shared with the test after the engine owns the view.
struct ViewScript {
  // Answers given by Init, Build and Draw. A test flips one to make just that step of the engine
  // fail.
  bool initResult = true, buildResult = true, drawResult = true;
  bool loading = false, ready = true;
  // These counts add up over all views made on the same script, so made minus destroyed is the
  // number still alive.
  int made = 0, destroyed = 0, builds = 0, draws = 0, loadedMarks = 0;
  // Holds the value last passed to SetUseWorker.
  bool lastUseWorker = true;
  // Copied from lastUseWorker at the moment of Build, so a test can tell the switch in force
  // during the build from one set after it.
  bool useWorkerAtLastBuild = true;
};

// The view keeps no state of its own: it counts calls and reads its answers from the script, so a
// test can steer and inspect it after the engine has taken it over.
class FakeView final : public teskengine::IOrvelSceneView {
 public:
  explicit FakeView(ViewScript& s) : s_(s) { ++s_.made; }
  ~FakeView() override { ++s_.destroyed; }
  void SetManagers(teskengine::CResourceManager*, teskengine::CGameTextureManager*) override {}
  void SetUseWorker(bool use) override { s_.lastUseWorker = use; }
  bool Init(teskengine::COrvelModel* model, IGraphEngine*) override {
    // A null model fails whatever the script says, so a successful SetDrawMode also shows that the
    // engine handed its model over.
    return model != nullptr && s_.initResult;
  }
  bool Build(uint32_t) override {
    ++s_.builds;
    s_.useWorkerAtLastBuild = s_.lastUseWorker;
    return s_.buildResult;
  }
  bool Draw() override {
    ++s_.draws;
    return s_.drawResult;
  }
  bool IsReady() override { return s_.ready; }
  bool IsLoading() override { return s_.loading; }
  void SetLoaded() override { ++s_.loadedMarks; }

 private:
  // Held by reference, so a change the test makes to the script takes effect at the view's next
  // call.
  ViewScript& s_;
};

// Reference counted: the tests create it with new and give up their own reference with Release,
// never with delete.
class Supplier final : public common::RefCounted<IComponentSupplier> {
 public:
  explicit Supplier(IMainSystem* system) : system_(system) {}
  IMainSystem* GetMainSystem() override { return system_; }
  void* QueryComponent(const InterfaceID*) override { return nullptr; }

 private:
  IMainSystem* system_;
};

class OrvelEngine : public testing::Test {
 protected:
  void SetUp() override {
    supplier_ = new Supplier(&system_);
    engine_ = std::make_unique<COrvelEngine>(nullptr);
    // The maker has to be in place before the first SetDrawMode. Every view it returns shares
    // script_, so a remade view shows up as made going from 1 to 2.
    engine_->SetSceneViewMaker([this](thread::CWorkerThreadManager*) {
      return new FakeView(script_);
    });
    ASSERT_TRUE(engine_->Init(supplier_, nullptr, nullptr));
  }
  void TearDown() override {
    // The engine goes first: destroying it destroys its view, whose destructor still writes to
    // script_, and the supplier is released only after that.
    engine_.reset();
    supplier_->Release();
    // The error log's settings outlive the engine, so they are put back here. Notices still queued
    // are then shown into a capture that is thrown away, which keeps them out of the next test.
    teskengine::SetShowErrorsAtOnce(true);
    teskengine::ResetErrorLogMainThread();
    NoticeCapture drop;
    teskengine::ShowQueuedErrors();
  }
  std::vector<uint8_t> Save() {
    fileimage::CFileImageMaker writer;
    EXPECT_TRUE(engine_->Save(writer));
    return writer.GetBytes();
  }
  // Notices are compared as decoded text, in the order they were captured, so an expected list
  // with one string also proves that there was no second notice.
  static std::vector<std::string> Decoded(NoticeCapture& capture) {
    std::vector<std::string> texts;
    for (const std::string& n : capture.Notices()) texts.push_back(testsupport::DecodeNoticeText(n));
    return texts;
  }

  brelvm::testing::FakeMainSystem system_;
  Supplier* supplier_ = nullptr;
  ViewScript script_;
  std::unique_ptr<COrvelEngine> engine_;
};

// Each case gets one step further than the last: no supplier, a supplier without a main system,
// then a system that has no timer to offer.
TEST_F(OrvelEngine, InitNeedsTheSupplierItsSystemAndTheClock) {
  COrvelEngine engine(nullptr);
  EXPECT_FALSE(engine.Init(nullptr, nullptr, nullptr));
  Supplier* empty = new Supplier(nullptr);
  EXPECT_FALSE(engine.Init(empty, nullptr, nullptr));
  empty->Release();
  brelvm::testing::FakeMainSystem noClock;
  noClock.missing = {IID_ITimer};
  Supplier* withoutClock = new Supplier(&noClock);
  EXPECT_FALSE(engine.Init(withoutClock, nullptr, nullptr));
  withoutClock->Release();
  EXPECT_EQ(engine.model.viewportWidth, 800);  // the model was initialised before the clock
}

// The step is the time since the last build, held between 1 and 100 ms. From 5040 to 10040 is
// 5000, which becomes 100; two builds in the same millisecond give 0, which becomes 1.
TEST_F(OrvelEngine, FrameStepIsClampedAgainstTheClock) {
  const struct {
    uint32_t now, step;
    const char* what;
  } frames[] = {
      {5000, 1, "first build"},      {5000, 1, "same millisecond"},
      {5040, 40, "ordinary frame"},  {10040, 100, "long pause"},
      {10141, 100, "just over 100"}, {10241, 100, "exactly 100"},
      {10242, 1, "one millisecond"},
  };
  // Each row is measured from the row before it, so the order matters: 10141 is 101 ms after 10040
  // and is cut to 100, while 10241 is exactly 100 ms later.
  for (const auto& f : frames) {
    system_.time = f.now;
    ASSERT_TRUE(engine_->BuildModel()) << f.what;
    EXPECT_EQ(engine_->GetLastStep(), f.step) << f.what;
  }
  // The clock wraps: the unsigned difference still counts.
  system_.time = 0xfffffff0u;
  // This build only sets the starting time for the wrap. From 0xfffffff0 to 0x10 is 0x20 in
  // unsigned 32-bit arithmetic, so the next step is 32.
  engine_->BuildModel();
  system_.time = 0x10u;
  engine_->BuildModel();
  EXPECT_EQ(engine_->GetLastStep(), 32u);
  // After a resume the next step is 1 ms again.
  ASSERT_TRUE(engine_->Suspend());
  ASSERT_TRUE(engine_->Resume());
  system_.time = 0x50u;
  // 0x50 is 64 ms after the last build at 0x10, which would pass the clamp unchanged. A step of 1
  // therefore shows that the earlier time was dropped.
  engine_->BuildModel();
  EXPECT_EQ(engine_->GetLastStep(), 1u);
}

TEST_F(OrvelEngine, DrawModeMakesAndDropsTheView) {
  ASSERT_TRUE(engine_->SetDrawMode(1));
  EXPECT_NE(engine_->GetView(), nullptr);
  EXPECT_TRUE(engine_->SetDrawMode(2));  // the same view
  // Going from one non-zero mode to another keeps the view, so a second one is not made; only mode
  // 0 destroys it.
  EXPECT_EQ(script_.made, 1);
  EXPECT_TRUE(engine_->SetDrawMode(0));
  EXPECT_EQ(engine_->GetView(), nullptr);
  EXPECT_EQ(script_.destroyed, 1);
  EXPECT_EQ(engine_->GetDrawMode(), 0);
}

TEST_F(OrvelEngine, AViewThatCannotBeMadeKeepsTheOldMode) {
  script_.initResult = false;
  EXPECT_FALSE(engine_->SetDrawMode(2));
  EXPECT_EQ(engine_->GetDrawMode(), 0);
  EXPECT_EQ(engine_->GetView(), nullptr);
  // Equal counts mean that a view whose Init failed was destroyed again and not leaked.
  EXPECT_EQ(script_.destroyed, script_.made);
  COrvelEngine withoutViews(nullptr);
  // Without a maker there is no view to be had, so a non-zero mode is refused and the mode stays
  // 0. Init still succeeds, because it makes no view.
  withoutViews.SetSceneViewMaker(nullptr);
  ASSERT_TRUE(withoutViews.Init(supplier_, nullptr, nullptr));
  EXPECT_FALSE(withoutViews.SetDrawMode(1));
  EXPECT_EQ(withoutViews.GetDrawMode(), 0);
}

TEST_F(OrvelEngine, SuspendDropsTheViewAndResumeMakesItAgain) {
  ASSERT_TRUE(engine_->SetDrawMode(1));
  ASSERT_TRUE(engine_->Suspend());
  EXPECT_TRUE(engine_->Suspend());  // already suspended
  EXPECT_EQ(engine_->GetView(), nullptr);
  // While suspended there is no view, and building or drawing counts as success with nothing to
  // do, so a frame loop gets no false failure.
  EXPECT_TRUE(engine_->BuildView());
  EXPECT_TRUE(engine_->Draw());
  EXPECT_TRUE(engine_->SetDrawMode(3));  // only stored
  EXPECT_EQ(engine_->GetView(), nullptr);
  ASSERT_TRUE(engine_->Resume());
  EXPECT_NE(engine_->GetView(), nullptr);
  // One view came from SetDrawMode(1) and one from Resume. Setting mode 3 in between made none.
  EXPECT_EQ(script_.made, 2);

  ASSERT_TRUE(engine_->Suspend());
  // Mode 0 stored during the suspension means that Resume has no view to make, so the count stays
  // at 2.
  EXPECT_TRUE(engine_->SetDrawMode(0));
  ASSERT_TRUE(engine_->Resume());
  EXPECT_EQ(engine_->GetView(), nullptr);
  EXPECT_EQ(script_.made, 2);
}

TEST_F(OrvelEngine, SuspendAndResumeRefuseWhileLoading) {
  ASSERT_TRUE(engine_->SetDrawMode(1));
  script_.loading = true;
  {
    // The inner scope ends this capture before the resume part starts its own, so each list holds
    // the notice of one call.
    NoticeCapture capture;
    EXPECT_FALSE(engine_->Suspend());
    EXPECT_EQ(Decoded(capture),
              std::vector<std::string>{"スレッドローディング中はサスペンドできません"});
  }
  EXPECT_FALSE(engine_->IsSuspended());
  script_.loading = false;
  ASSERT_TRUE(engine_->Suspend());
  // The failure is set only after the suspend has gone through. Resume then fails because the new
  // view's Init does, and the engine stays suspended without a view.
  script_.initResult = false;
  NoticeCapture capture;
  EXPECT_FALSE(engine_->Resume());
  EXPECT_TRUE(engine_->IsSuspended());
  EXPECT_EQ(engine_->GetView(), nullptr);
  EXPECT_EQ(Decoded(capture),
            std::vector<std::string>{"レジュームでのDirect3Dオブジェクト作成に失敗しました"});
}

TEST_F(OrvelEngine, AFailedDrawGivesOneNoticeAndNoLaterDraw) {
  ASSERT_TRUE(engine_->SetDrawMode(1));
  script_.drawResult = false;
  NoticeCapture capture;
  EXPECT_FALSE(engine_->Draw());
  script_.drawResult = true;  // what was wrong is put right: the engine stays dark
  // These calls return true without reaching the view: draws stays at 1 although the view would
  // now succeed. One failure switches drawing off, which also keeps the notice from repeating
  // every frame.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(engine_->Draw());
  EXPECT_EQ(script_.draws, 1);
  EXPECT_FALSE(engine_->IsDrawEnabled());
  EXPECT_EQ(Decoded(capture), std::vector<std::string>{"ビューの描画に失敗しました\n"});
}

// Unlike a failed draw, a failed build is not remembered: the next BuildView reaches the view
// again and Draw still works.
TEST_F(OrvelEngine, AFailedBuildReportsAndOnlyFailsThatFrame) {
  ASSERT_TRUE(engine_->SetDrawMode(1));
  script_.buildResult = false;
  NoticeCapture capture;
  EXPECT_FALSE(engine_->BuildView());
  script_.buildResult = true;
  EXPECT_TRUE(engine_->BuildView());
  EXPECT_TRUE(engine_->Draw());
  EXPECT_EQ(Decoded(capture), std::vector<std::string>{"ビューのビルドに失敗しました\n"});
}

TEST_F(OrvelEngine, ImageRoundTripsAndRestoresTheView) {
  engine_->model.camera.yaw = 45.0f;
  ASSERT_TRUE(engine_->SetDrawMode(1));
  const std::vector<uint8_t> first = Save();
  ASSERT_EQ(first.back(), 0);  // not suspended
  ASSERT_EQ(first[first.size() - 2], 1);  // view use-worker on

  COrvelEngine loaded(nullptr);
  ViewScript other;
  // The loading engine's views report to a script of their own, so the builds and marks counted
  // below come from the load alone.
  loaded.SetSceneViewMaker([&other](thread::CWorkerThreadManager*) { return new FakeView(other); });
  ASSERT_TRUE(loaded.Init(supplier_, nullptr, nullptr));
  fileimage::CFileImageAnalyser reader(first);
  ASSERT_TRUE(loaded.Load(reader));
  EXPECT_TRUE(reader.IsEnd());
  EXPECT_NE(loaded.GetView(), nullptr);
  // Load itself builds the restored view, once, and then marks it loaded once.
  EXPECT_EQ(other.builds, 1);
  EXPECT_EQ(other.loadedMarks, 1);
  EXPECT_FALSE(other.useWorkerAtLastBuild);  // the view made by the load builds at once
  // Afterwards the view still builds at once, until the script sets the switch.
  EXPECT_FALSE(other.lastUseWorker);
  // The engine's switch comes back from the image as on while the view's own is still off, so the
  // two differ on purpose after a load.
  EXPECT_TRUE(loaded.GetViewUseWorker());
  fileimage::CFileImageMaker again;
  ASSERT_TRUE(loaded.Save(again));
  // Saving again must give the same bytes, so neither the load nor the build inside it changed
  // anything the image holds.
  EXPECT_EQ(again.GetBytes(), first);
}

// A load builds the view it keeps or makes at once and leaves it so, whatever switch the image
// restores to the engine; the show switch set afterwards reaches the view.
TEST_F(OrvelEngine, ALoadLeavesTheViewBuildingAtOnceUntilTheSwitchIsSet) {
  ASSERT_TRUE(engine_->SetDrawMode(1));
  std::vector<uint8_t> image = Save();
  for (const bool saved : {true, false, true}) {
    // The byte before the last is the saved use-worker switch. Changing it in place tries both
    // values without another Save.
    image[image.size() - 2] = saved ? 1 : 0;
    // Starts from the opposite of the saved value. With false saved the view begins at true, so
    // the load must turn it off; with true saved, passing the restored switch on to the view would
    // show up as true.
    script_.lastUseWorker = !saved;
    fileimage::CFileImageAnalyser reader(image);
    ASSERT_TRUE(engine_->Load(reader)) << saved;
    ASSERT_NE(engine_->GetView(), nullptr);
    EXPECT_FALSE(script_.useWorkerAtLastBuild) << saved;
    EXPECT_FALSE(script_.lastUseWorker) << saved;
    EXPECT_EQ(engine_->GetViewUseWorker(), saved);
  }
  // The last round left the view's switch off while the engine's was on, so the true seen below
  // can only come from these two calls.
  engine_->SetShow(false);
  engine_->SetShow(true);
  EXPECT_TRUE(script_.lastUseWorker);
}

TEST_F(OrvelEngine, ASuspendedImageLoadsSuspended) {
  ASSERT_TRUE(engine_->SetDrawMode(1));
  ASSERT_TRUE(engine_->Suspend());
  const std::vector<uint8_t> image = Save();
  // The engine is running with a view again before it reads the image, so the suspended state
  // found afterwards comes from Load, which also has to drop that view.
  ASSERT_TRUE(engine_->Resume());
  fileimage::CFileImageAnalyser reader(image);
  ASSERT_TRUE(engine_->Load(reader));
  EXPECT_TRUE(engine_->IsSuspended());
  EXPECT_EQ(engine_->GetView(), nullptr);
  ASSERT_TRUE(engine_->Resume());
  EXPECT_NE(engine_->GetView(), nullptr);
}

TEST_F(OrvelEngine, BadImagesChangeNothing) {
  engine_->model.camera.x = 3.0f;
  const std::vector<uint8_t> good = Save();
  // The image holds 3 and the engine now holds 9, so a refused load that had already copied the
  // camera would be noticed.
  engine_->model.camera.x = 9.0f;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"another version", good},
      {"without the suspended byte", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"only the version", std::vector<uint8_t>(good.begin(), good.begin() + 4)},
  };
  // The image opens with a four-byte version, and changing its first byte is enough to have the
  // rest refused.
  cases[0].bytes[0] = 1;
  for (const Case& c : cases) {
    fileimage::CFileImageAnalyser reader(c.bytes);
    EXPECT_FALSE(engine_->Load(reader)) << c.what;
    EXPECT_EQ(engine_->model.camera.x, 9.0f) << c.what;
    EXPECT_TRUE(engine_->GetViewUseWorker()) << c.what;
  }
  // A view that cannot be made fails the load.
  engine_->model.drawMode = 0;
  std::vector<uint8_t> drawn = good;
  ASSERT_TRUE(engine_->SetDrawMode(1));
  // The image with draw mode 1 has to be saved while views can still be made. The view is then
  // dropped and Init set to fail, so the load has to make a view and cannot.
  drawn = Save();
  ASSERT_TRUE(engine_->SetDrawMode(0));
  script_.initResult = false;
  fileimage::CFileImageAnalyser reader(drawn);
  EXPECT_FALSE(engine_->Load(reader));
  EXPECT_EQ(engine_->GetView(), nullptr);
}

}  // namespace
