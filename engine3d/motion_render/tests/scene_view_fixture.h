// The world of the scene-view tests: a hidden GL window, a resource manager with the picture
// services over a temporary game folder (generated models and pictures as loose files), the
// polygon and motion loaders, the motion-render services, a worker, and one engine that draws
// through the real scene view. The camera stands 2 in front of the origin looking along +Z with a
// 90-degree view, so at z = 0 one unit is size / 4 pixels.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine3d/core/error_log.h"
#include "engine3d/core/model/poly_data.h"
#include "engine3d/core/orvel_engine.h"
#include "engine3d/core/resources/resource_manager.h"
#include "engine3d/core/scene/scene_instance.h"
#include "engine3d/motion_render/motion_render_services.h"
#include "engine3d/motion_render/scene_view.h"
#include "foundation/component_supplier.h"
#include "image/canvas_maker.h"
#include "image/graph.h"
#include "image/image_reader.h"
#include "render/tests/render_fixture.h"
#include "tests/support/fake_main_system.h"
#include "tests/support/pol_writer.h"
#include "tests/support/temp_dir.h"

namespace sceneviewtest {

class DebugOn final : public IDebugMode {
 public:
  bool IsDebugMode() override { return true; }
};

class Supplier final : public common::RefCounted<IComponentSupplier> {
 public:
  explicit Supplier(IMainSystem* system) : system_(system) {}
  IMainSystem* GetMainSystem() override { return system_; }
  void* QueryComponent(const InterfaceID*) override { return nullptr; }

 private:
  IMainSystem* system_;
};

// A square of side 2 x `half` centred on (cx, cy) at depth z, both-sided and unlit, in one vertex
// colour (0xAARRGGBB).
inline testsupport::PolObjectDesc Square(float cx, float cy, float z, float half, uint32_t colour,
                                         const std::string& name = "square") {
  return testsupport::FlatPlate(name + "(both)(nolighting)", cx, cy, z, half, half, colour,
                                teskengine::CPolyData::kPOLScale);
}

inline testsupport::PolDesc SquareModel(uint32_t colour, float half = 0.5f) {
  testsupport::PolDesc d;
  d.materials = {{"plain"}};
  d.objects = {Square(0.0f, 0.0f, 0.0f, half, colour)};
  return d;
}

class SceneViewWorld : public rendertest::RenderTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(canvasmaker::CreateCanvasMaker());
    ASSERT_TRUE(imagereader::CreateImageReader());
    maker_ = common::AdoptRef(canvasmaker::GetCanvasMaker());
    reader_ = common::AdoptRef(imagereader::GetImageReader());
    teskengine::RegisterResourceLoaders({teskengine::GetPolyDataLoader(), nullptr, nullptr});
    teskengine::StartMotionRender();
    teskengine::ForgetReportedOnce();
    previousMaker_ = teskengine::GetDefaultSceneViewMaker();
    teskengine::InstallSceneView();
    supplier_ = new Supplier(&system_);
    ASSERT_TRUE(worker_.Start());
  }
  void TearDown() override {
    engine_3d_.reset();
    worker_.WaitAll();
    worker_.Clear();
    manager_.reset();
    if (supplier_ != nullptr) supplier_->Release();
    teskengine::SetDefaultSceneViewMaker(previousMaker_);
    teskengine::EndMotionRender();
    teskengine::RegisterResourceLoaders({});
    teskengine::SetShowErrorsAtOnce(true);
    teskengine::TakeQueuedErrors();
    teskengine::ForgetReportedOnce();
    teskengine::ResetErrorLogMainThread();
    reader_.reset();
    maker_.reset();
    imagereader::DestroyImageReader();
    canvasmaker::DestroyCanvasMaker();
    rendertest::RenderTest::TearDown();
  }

  // A loose file under the 3D folder ('\' stands for a folder).
  void Loose(std::string name, const std::vector<uint8_t>& bytes) {
    for (char& c : name) c = c == '\\' ? '/' : c;
    dir_.WriteFile("3D/" + name, std::string(bytes.begin(), bytes.end()));
  }
  void WriteModel(const std::string& name, const testsupport::PolDesc& desc) {
    Loose(name + "\\" + name + ".pol", testsupport::WritePol(desc));
    Loose(name + "\\" + name + ".opr", {});
  }

  // The window, the manager and an engine drawn in `mode` over a size x size viewport.
  bool StartEngine(int32_t size, int32_t mode = 2) {
    size_ = size;
    Start(size, size, size, size);
    if (engine_ == nullptr) return false;
    manager_ = std::make_unique<teskengine::CResourceManager>(maker_.get(), &graph_, reader_.get(),
                                                              &debug_);
    if (!manager_->Open(dir_.engine(), dir_.engine() + "\\3D\\")) return false;
    engine_3d_ = std::make_unique<teskengine::COrvelEngine>(&worker_);
    if (!engine_3d_->Init(supplier_, engine_, manager_.get())) return false;
    teskengine::COrvelModel& m = engine_3d_->model;
    m.viewportWidth = m.viewportHeight = size;
    m.projection.SetParam(size, size, 1.0f, 20.0f, 90.0f);
    m.camera.z = -2.0f;
    m.textureFilter = 0;
    return engine_3d_->SetDrawMode(mode);
  }
  teskengine::COrvelView* View() {
    return dynamic_cast<teskengine::COrvelView*>(engine_3d_->GetView());
  }
  // A static instance of `model` at (x, y, z).
  teskengine::CSceneInstance* Place(const std::string& model, float x = 0.0f, float y = 0.0f,
                                    float z = 0.0f) {
    teskengine::COrvelModel& m = engine_3d_->model;
    teskengine::CSceneInstance* instance =
        m.instances.Get(m.instances.CreateInstance(&m.detection));
    if (instance == nullptr) return nullptr;
    instance->type = teskengine::CSceneInstance::kStaticMerged;
    instance->SetPos(x, y, z);
    if (!instance->Load(model)) return nullptr;
    return instance;
  }
  // Model and view builds until nothing has loaded for three rounds, the worker emptied after
  // each: a load queued by one build has finished before the next, which makes its GPU objects.
  bool Settle() {
    int32_t quiet = 0;
    for (int i = 0; i < 100 && quiet < 3; ++i) {
      system_.time += 16;
      if (!engine_3d_->BuildModel() || !engine_3d_->BuildView()) return false;
      worker_.WaitAll();
      quiet = engine_3d_->IsLoading() ? 0 : quiet + 1;
    }
    return quiet >= 3;
  }
  // One frame through the engine (model, view, draw) over a cleared back buffer, read back.
  rendertest::SurfacePtr Frame(uint32_t clear = 0xFF000000u, bool* drawn = nullptr) {
    system_.time += 16;
    engine_3d_->BuildModel();
    engine_3d_->BuildView();
    bool answer = false;
    rendertest::SurfacePtr picture = rendertest::FrameDrawnBy(
        engine_,
        [&] {
          if (!engine_->Clear(clear, 1.0f)) return false;
          answer = engine_3d_->Draw();
          return true;
        },
        size_, size_);
    if (drawn != nullptr) *drawn = answer;
    return picture;
  }

  testsupport::TempDir dir_;
  DebugOn debug_;
  graph::CGraph graph_;
  common::Ref<ICanvasMaker> maker_;
  common::Ref<IImageReader> reader_;
  std::unique_ptr<teskengine::CResourceManager> manager_;
  brelvm::testing::FakeMainSystem system_;
  Supplier* supplier_ = nullptr;
  thread::CWorkerThreadManager worker_;
  std::unique_ptr<teskengine::COrvelEngine> engine_3d_;
  teskengine::SceneViewMaker previousMaker_;
  int32_t size_ = 0;
};

}  // namespace sceneviewtest
