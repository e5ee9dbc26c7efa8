// Feeds arbitrary bytes to an engine's image load, into a running engine with the real scene view
// on Mesa's software rasteriser headless (draw mode 1, one instance of a model from a loose 3D
// folder, drawn before and after the load): a malformed image must leave the engine as it was; a
// whole image whose instance data fails to load must end the same way in a second engine set up
// alike; one that loads must save back to an image that loads again to the same bytes; and
// whatever the load did, the next frame builds and draws without a fault (it may fail, which
// disables that engine). Seeds: the images of a new engine, of a drawn one and of a suspended one.
#include <epoxy/gl.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bench/headless_renderer.h"
#include "engine3d/core/error_log.h"
#include "engine3d/core/model/poly_data.h"
#include "engine3d/core/orvel_engine.h"
#include "engine3d/core/resources/resource_manager.h"
#include "engine3d/core/scene/scene_instance.h"
#include "engine3d/motion_render/motion_render_services.h"
#include "engine3d/motion_render/scene_view.h"
#include "foundation/component_supplier.h"
#include "foundation/fileimage.h"
#include "foundation/host_interfaces.h"
#include "fuzz/fuzz_support.h"
#include "image/canvas_maker.h"
#include "image/graph.h"
#include "image/image_reader.h"
#include "platform/host_path.h"
#include "tests/support/pol_writer.h"

namespace {

constexpr int32_t kScreen = 64;

class Clock final : public IMainSystem, public ITimer {
 public:
  void* QueryInterface(const InterfaceID* id) override {
    return IsEqualInterfaceID(*id, IID_ITimer) ? static_cast<ITimer*>(this) : nullptr;
  }
  uint32_t GetTime() override { return now; }
  uint32_t now = 1000;
};

class Supplier final : public common::RefCounted<IComponentSupplier> {
 public:
  IMainSystem* GetMainSystem() override { return &clock; }
  void* QueryComponent(const InterfaceID*) override { return nullptr; }
  Clock clock;
};

class DebugOn final : public IDebugMode {
 public:
  bool IsDebugMode() override { return true; }
};

// The headless renderer, the picture services and a loose 3D folder holding the model "plate",
// made once for the process.
struct World {
  benchrender::HeadlessRenderer renderer{"engine image fuzz", kScreen, kScreen};
  DebugOn debug;
  graph::CGraph pictureGraph;
  common::Ref<ICanvasMaker> maker;
  common::Ref<IImageReader> reader;
  Supplier* supplier = new Supplier();
  teskengine::CResourceManager* manager = nullptr;

  World() {
    if (!renderer.ok || !canvasmaker::CreateCanvasMaker() || !imagereader::CreateImageReader())
      std::abort();
    teskengine::RegisterResourceLoaders({teskengine::GetPolyDataLoader(), nullptr, nullptr});
    teskengine::StartMotionRender();
    teskengine::InstallSceneView();
    maker = common::AdoptRef(canvasmaker::GetCanvasMaker());
    reader = common::AdoptRef(imagereader::GetImageReader());
    const std::string folder = fuzzsupport::ScratchFolder();
    testsupport::PolDesc plate;
    plate.materials = {{"plain"}};
    plate.objects = {testsupport::FlatPlate("plate(both)(nolighting)", 0.0f, 0.0f, 0.0f, 0.5f,
                                            0.5f, 0xFF3366CCu, teskengine::CPolyData::kPOLScale)};
    const std::vector<uint8_t> pol = testsupport::WritePol(plate);
    const std::string modelFolder = folder + "/3D/plate";
    std::error_code made;
    std::filesystem::create_directories(modelFolder, made);
    if (made || !fuzzsupport::WriteScratchFile(modelFolder + "/plate.pol", pol.data(), pol.size()) ||
        !fuzzsupport::WriteScratchFile(modelFolder + "/plate.opr", "", 0)) {
      std::abort();
    }
    manager = new teskengine::CResourceManager(maker.get(), &pictureGraph, reader.get(), &debug);
    const std::string engineFolder = platform::HostToEnginePath(folder);
    if (!manager->Open(engineFolder, engineFolder + "\\3D\\")) std::abort();
  }
};

World* g_world = nullptr;

std::vector<uint8_t> Image(const teskengine::COrvelEngine& engine) {
  fileimage::CFileImageMaker writer;
  engine.Save(writer);
  return writer.GetBytes();
}

void Start(teskengine::COrvelEngine& engine) {
  engine.Init(g_world->supplier, g_world->renderer.engine, g_world->manager);
  teskengine::COrvelModel& m = engine.model;
  m.viewportWidth = m.viewportHeight = kScreen;
  m.projection.SetParam(kScreen, kScreen, 1.0f, 20.0f, 90.0f);
  m.camera.z = -2.0f;
}

// One frame: the model step, the view build and the draw into the cleared back buffer.
void Frame(teskengine::COrvelEngine& engine) {
  g_world->supplier->clock.now += 16;
  IGraphEngine* graph = g_world->renderer.engine;
  if (engine.BuildModel() && engine.BuildView() && graph->BeginBackBuffer() &&
      graph->Clear(0xFF000000u, 1.0f)) {
    engine.Draw();
  }
}

// The engine every input is loaded into: drawn, one instance of the plate, a frame drawn.
void StartDrawn(teskengine::COrvelEngine& engine) {
  Start(engine);
  engine.SetDrawMode(1);
  teskengine::COrvelModel& m = engine.model;
  teskengine::CSceneInstance* plate = m.instances.Get(m.instances.CreateInstance(&m.detection));
  plate->type = teskengine::CSceneInstance::kStaticMerged;
  plate->Load("plate");
  Frame(engine);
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

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  g_world = new World();
  teskengine::ResetErrorLogMainThread();
  teskengine::COrvelEngine fresh(nullptr), drawn(nullptr), suspended(nullptr);
  Start(fresh);
  StartDrawn(drawn);
  // The set-up is live only if the drawn engine shows the plate's colour at the centre.
  Frame(drawn);
  uint8_t centre[4] = {0, 0, 0, 0};
  glReadPixels(kScreen / 2, kScreen / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
  if (centre[0] != 0x33 || centre[1] != 0x66 || centre[2] != 0xCC) std::abort();
  drawn.model.backCG.SetName(0, "sky");
  Start(suspended);
  suspended.SetDrawMode(2);
  suspended.Suspend();
  fuzzsupport::WriteSeeds({Image(fresh), Image(drawn), Image(suspended)});
  teskengine::TakeQueuedErrors();
  return 0;
}

namespace {

// One input into a drawn engine, checked as the head of this file says.
void Input(const uint8_t* data, size_t size) {
  teskengine::COrvelEngine engine(nullptr);
  StartDrawn(engine);
  const std::vector<uint8_t> before = Image(engine);
  fileimage::CFileImageAnalyser reader(data, size);
  if (!engine.Load(reader)) {
    if (!IsWholeImage(data, size)) {
      // A malformed image changes nothing.
      if (Image(engine) != before) __builtin_trap();
    } else {
      // A whole image whose instance data failed to load stays applied as far as the load went;
      // the same load into the same engine ends the same way.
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
  Frame(engine);
  Frame(engine);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input(data, size);
  // The renderer frees what the engines let go of when it prepares the next frame, as a game's
  // frame does.
  g_world->renderer.engine->PreparePlugins();
  teskengine::TakeQueuedErrors();
  return 0;
}
