// Feeds arbitrary bytes to an engine's image load, into a running engine that is drawn (draw mode
// 1, a view that accepts every build) and holds one instance: a malformed image must leave the
// engine as it was; a whole image whose instance data fails to load must end the same way in a
// second engine set up alike; and one that loads must save back to an image that loads again to
// the same bytes. Seeds: the images of a new engine, of a drawn one and of a suspended one.
#include <cstdint>
#include <vector>

#include "engine3d/core/error_log.h"
#include "engine3d/core/orvel_engine.h"
#include "foundation/component_supplier.h"
#include "foundation/fileimage.h"
#include "foundation/host_interfaces.h"
#include "fuzz/fuzz_support.h"

namespace {

class Clock final : public IMainSystem, public ITimer {
 public:
  void* QueryInterface(const InterfaceID* id) override {
    return IsEqualInterfaceID(*id, IID_ITimer) ? static_cast<ITimer*>(this) : nullptr;
  }
  uint32_t GetTime() override { return 1000; }
};

class Supplier final : public common::RefCounted<IComponentSupplier> {
 public:
  IMainSystem* GetMainSystem() override { return &clock_; }
  void* QueryComponent(const InterfaceID*) override { return nullptr; }

 private:
  Clock clock_;
};

class AcceptingView final : public teskengine::IOrvelSceneView {
 public:
  void SetManagers(teskengine::CResourceManager*, teskengine::CGameTextureManager*) override {}
  void SetUseWorker(bool) override {}
  bool Init(teskengine::COrvelModel* model, IGraphEngine*) override { return model != nullptr; }
  bool Build(uint32_t) override { return true; }
  bool Draw() override { return true; }
  bool IsReady() override { return true; }
  bool IsLoading() override { return false; }
  void SetLoaded() override {}
};

Supplier* g_supplier = nullptr;

std::vector<uint8_t> Image(const teskengine::COrvelEngine& engine) {
  fileimage::CFileImageMaker writer;
  engine.Save(writer);
  return writer.GetBytes();
}

void Start(teskengine::COrvelEngine& engine) {
  engine.SetSceneViewMaker([](thread::CWorkerThreadManager*) { return new AcceptingView(); });
  engine.Init(g_supplier, nullptr, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  g_supplier = new Supplier();
  teskengine::COrvelEngine fresh(nullptr), drawn(nullptr), suspended(nullptr);
  Start(fresh);
  Start(drawn);
  drawn.SetDrawMode(1);
  drawn.model.instances.CreateInstance(nullptr);
  drawn.model.backCG.SetName(0, "sky");
  Start(suspended);
  suspended.SetDrawMode(2);
  suspended.Suspend();
  fuzzsupport::WriteSeeds({Image(fresh), Image(drawn), Image(suspended)});
  return 0;
}

namespace {

// The engine every input is loaded into: drawn, one instance, the camera moved.
void StartDrawn(teskengine::COrvelEngine& engine) {
  Start(engine);
  engine.SetDrawMode(1);
  engine.model.instances.CreateInstance(nullptr);
  engine.model.camera.x = 5.0f;
}

// Whether the bytes hold a whole engine image, as the engine's load checks before it changes
// anything.
bool IsWholeImage(const uint8_t* data, size_t size) {
  fileimage::CFileImageAnalyser probe(data, size);
  uint32_t version = 0;
  bool useWorker = false, suspended = false;
  return probe.ReadUInt(version) && version == 0 && teskengine::COrvelModel::SkipImage(probe) &&
         probe.ReadBool(useWorker) && probe.ReadBool(suspended);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  teskengine::COrvelEngine engine(nullptr);
  StartDrawn(engine);
  const std::vector<uint8_t> before = Image(engine);
  fileimage::CFileImageAnalyser reader(data, size);
  if (!engine.Load(reader)) {
    if (!IsWholeImage(data, size)) {
      // A malformed image changes nothing.
      if (Image(engine) != before) __builtin_trap();
    } else {
      // A whole image whose instance data failed to load (there is no archive here) stays
      // applied as far as the load went; the same load into the same engine ends the same way.
      teskengine::COrvelEngine twin(nullptr);
      StartDrawn(twin);
      fileimage::CFileImageAnalyser again(data, size);
      if (twin.Load(again) || Image(twin) != Image(engine)) __builtin_trap();
    }
  } else {
    const std::vector<uint8_t> saved = Image(engine);
    teskengine::COrvelEngine again(nullptr);
    Start(again);
    fileimage::CFileImageAnalyser second(saved);
    if (!again.Load(second) || Image(again) != saved) __builtin_trap();
  }
  teskengine::TakeQueuedErrors();
  return 0;
}
