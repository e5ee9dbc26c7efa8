// The render verb of playhost-3d: one engine drawn headless through its scene view
// (playhost_3d_render.h).
#include "engine3d/tools/playhost_3d_render.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine3d/core/error_log.h"
#include "engine3d/core/model/poly_data.h"
#include "engine3d/core/orvel_engine.h"
#include "engine3d/core/resources/resource_manager.h"
#include "engine3d/core/scene/scene_instance.h"
#include "engine3d/motion_render/motion.h"
#include "engine3d/motion_render/motion_render_services.h"
#include "engine3d/motion_render/scene_view.h"
#include "foundation/component_supplier.h"
#include "foundation/fileimage.h"
#include "foundation/filesystem.h"
#include "foundation/host_interfaces.h"
#include "foundation/interface_registry.h"
#include "foundation/engine_text.h"
#include "foundation/interface.h"
#include "image/canvas_maker.h"
#include "image/graph.h"
#include "image/image_reader.h"
#include "platform/host_path.h"
#include "platform/window.h"
#include "render/detail/memory_surface.h"
#include "render/graph_engine_gl.h"

namespace playhost3d {

namespace {

// Draws one frame of a model or a saved engine image without a visible window and writes it as a
// PNG. RenderVerb checks the arguments, fills a World with the graphics device, resource manager,
// worker and engine, then steps the engine on an artificial clock until loading has settled. A
// local plugin then lets the engine draw into the back buffer, which is copied to a surface and
// encoded. World's destructor undoes the setup from whatever point was reached, so its order
// matters as much as the order of creation.
class DebugOn final : public IDebugMode {
 public:
  bool IsDebugMode() override { return true; }
};

// The engine's clock: 16 ms a frame, advanced by the caller.
class FrameClock final : public IMainSystem, public ITimer {
 public:
  // The cast matters: with two base classes the ITimer part may lie at a different address from
  // the IMainSystem part, and a void pointer would lose that adjustment.
  void* QueryInterface(const InterfaceID* id) override {
    return IsEqualInterfaceID(*id, IID_ITimer) ? static_cast<ITimer*>(this) : nullptr;
  }
  uint32_t GetTime() override { return now; }
  // Time moves only when Step adds 16, so runs do not depend on the machine's speed. The first
  // step sees 1016.
  uint32_t now = 1000;
};

// Reference counted, so it is created with new and given up with Release. It only borrows the main
// system, which must outlive it; World's clock does.
class Supplier final : public common::RefCounted<IComponentSupplier> {
 public:
  explicit Supplier(IMainSystem* system) : system_(system) {}
  IMainSystem* GetMainSystem() override { return system_; }
  void* QueryComponent(const InterfaceID*) override { return nullptr; }

 private:
  IMainSystem* system_;
};

bool ParseSize(const std::string& text, int32_t& width, int32_t& height) {
  // The trailing %c detects leftovers: "640x480" converts two fields and passes, "640x480p"
  // converts three and is refused, and "640x" converts only one.
  char tail = 0;
  return std::sscanf(text.c_str(), "%dx%d%c", &width, &height, &tail) == 2 && width >= 1 &&
         height >= 1 && width <= 4096 && height <= 4096;
}

bool ParseCamera(const std::string& text, float out[3]) {
  // As in ParseSize, a fourth converted field means trailing text, so exactly three numbers are
  // accepted.
  char tail = 0;
  return std::sscanf(text.c_str(), "%f,%f,%f%c", &out[0], &out[1], &out[2], &tail) == 3;
}

bool WritePng(const std::string& path, ISurface* surface) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  bool ok = info != nullptr;
  // libpng reports an error by jumping back to this setjmp, which then returns non-zero. The
  // drawing block is skipped and control reaches the cleanup with ok false.
  if (ok && setjmp(png_jmpbuf(png)) != 0) ok = false;
  if (ok) {
    const int32_t width = surface->GetWidth(), height = surface->GetHeight();
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Holds one packed RGB row, reused for each line: a width of 640 needs 1920 bytes.
    std::vector<uint8_t> row(size_t(width) * 3);
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* p = surface->GetPixelAddress(0, y);
      for (int32_t x = 0; x < width; ++x) {
        // Surface pixels take four bytes and the fourth is dropped. For x = 2, bytes 8 to 10 of
        // the source go to bytes 6 to 8 of the row.
        for (int c = 0; c < 3; ++c) row[size_t(x) * 3 + size_t(c)] = p[size_t(x) * 4 + size_t(c)];
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr);
  // fclose comes first in the condition so that the file is closed even after a PNG error, and a
  // failure to flush the last bytes counts as a failed write.
  return std::fclose(file) == 0 && ok;
}

void PrintErrors() {
  for (const std::string& message : teskengine::TakeQueuedErrors()) {
    std::fprintf(stderr, "error %s\n", common::TextToUtf8(message).c_str());
  }
}

std::string Parent(const std::string& path) {
  // "a/b/c.pol" gives "a/b", and a bare "c.pol" gives ".", the current folder.
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

struct Options {
  std::string source, out, folder;
  int32_t width = 0, height = 0;
  float camera[3] = {0.0f, 0.0f, -2.0f};
};

bool ParseArgs(const std::vector<std::string>& args, Options& o) {
  if (args.size() < 3) return false;
  o.source = args[0];
  if (!ParseSize(args[1], o.width, o.height)) return false;
  o.out = args[2];
  // Options come in name and value pairs after the three positional arguments. A name without a
  // value is refused, and a repeated option keeps its last value.
  for (size_t i = 3; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return false;
    if (args[i] == "--camera") {
      if (!ParseCamera(args[i + 1], o.camera)) return false;
    } else if (args[i] == "--folder") {
      o.folder = args[i + 1];
    } else {
      return false;
    }
  }
  return true;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  // The length test must come first, since the subtraction is unsigned and would wrap for a string
  // shorter than the tail.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Everything one draw needs, torn down in the right order.
struct World {
  // Users go before what they use: the engine was given the worker, manager, supplier and graph,
  // and the graph was given the window. The worker is drained while the manager still exists. The
  // maker and reader references are reset by hand because members are otherwise destroyed only
  // after this body, by which time their factories would be gone. The null checks cover a
  // RenderVerb that returned halfway through the setup.
  ~World() {
    engine.reset();
    worker.WaitAll();
    worker.Clear();
    manager.reset();
    if (supplier != nullptr) supplier->Release();
    if (graph != nullptr) graph->Release();
    if (window != nullptr) platform::DestroyWindow(window);
    reader.reset();
    maker.reset();
    imagereader::DestroyImageReader();
    canvasmaker::DestroyCanvasMaker();
    teskengine::EndMotionRender();
    teskengine::RegisterResourceLoaders({});
  }
  platform::HWND window = nullptr;
  graphengined3d11::CGraphEngine* graph = nullptr;
  common::Ref<ICanvasMaker> maker;
  common::Ref<IImageReader> reader;
  graph::CGraph pictureGraph;
  DebugOn debug;
  FrameClock clock;
  Supplier* supplier = nullptr;
  thread::CWorkerThreadManager worker;
  std::unique_ptr<teskengine::CResourceManager> manager;
  std::unique_ptr<teskengine::COrvelEngine> engine;
};

bool Step(World& w) {
  // The clock moves before the build, so each step is built at a new time. The view is skipped
  // when the model fails to build.
  w.clock.now += 16;
  return w.engine->BuildModel() && w.engine->BuildView();
}

}  // namespace

int RenderVerb(const std::vector<std::string>& args) {
  Options o;
  if (!ParseArgs(args, o)) {
    std::fprintf(stderr,
                 "usage: playhost-3d render MODEL.pol|IMAGE WIDTHxHEIGHT OUT.png "
                 "[--camera X,Y,Z] [--folder DIR]\n");
    return 1;
  }
  const bool model = EndsWith(o.source, ".pol");
  std::vector<uint8_t> image;
  std::string name, folder = o.folder;
  if (model) {
    // FOLDER/NAME/NAME.pol
    const std::string dir = Parent(o.source);
    // For "models/box/box.pol" the folder dir is "models/box", the name "box" and the resource
    // folder "models".
    name = dir.substr(dir.find_last_of('/') + 1);
    if (dir.find('/') == std::string::npos) name = dir;
    // The second comparison admits a path with no folder in front, such as "box/box.pol", which
    // lacks the leading slash the first one looks for. Its resource folder becomes ".".
    if (!EndsWith(o.source, "/" + name + "/" + name + ".pol") && o.source != name + "/" + name + ".pol") {
      std::fprintf(stderr, "playhost-3d: a model lies as FOLDER/NAME/NAME.pol\n");
      return 1;
    }
    if (folder.empty()) folder = Parent(dir);
  } else {
    // The image is read before any device exists, so an unreadable file fails without setting
    // anything up.
    if (!filesystem::LoadFile(platform::HostToEnginePath(o.source), image)) {
      std::fprintf(stderr, "playhost-3d: cannot read %s\n", o.source.c_str());
      return 1;
    }
    if (folder.empty()) folder = Parent(o.source);
  }

  // The final 0 leaves a driver already chosen in the environment alone. This has to precede the
  // window's creation to have an effect.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  // From here on, any return runs World's destructor; the argument failures above leave before
  // there is anything to tear down.
  World w;
  teskengine::RegisterResourceLoaders(
      {teskengine::GetPolyDataLoader(), nullptr, nullptr});
  teskengine::StartMotionRender();
  teskengine::InstallSceneView();
  if (!canvasmaker::CreateCanvasMaker() || !imagereader::CreateImageReader()) return 1;
  w.maker = common::AdoptRef(canvasmaker::GetCanvasMaker());
  w.reader = common::AdoptRef(imagereader::GetImageReader());
  platform::WindowCreateParams params;
  params.title = "playhost-3d render";
  params.style = 0;
  params.x = params.y = 0;
  params.width = o.width;
  params.height = o.height;
  params.proc = platform::DefWindowProc;
  w.window = platform::CreateWindowEx(params);
  if (w.window == nullptr) return 1;
  w.graph = new graphengined3d11::CGraphEngine(o.width, o.height, o.width, o.height, w.window,
                                               nullptr, nullptr, false);
  if (!w.graph->Initialize()) {
    std::fprintf(stderr, "playhost-3d: no GL device\n");
    return 1;
  }
  w.supplier = new Supplier(&w.clock);
  if (!w.worker.Start()) return 1;
  w.manager = std::make_unique<teskengine::CResourceManager>(w.maker.get(), &w.pictureGraph,
                                                             w.reader.get(), &w.debug);
  const std::string engineFolder = platform::HostToEnginePath(folder);
  if (!w.manager->Open(engineFolder, engineFolder + "\\")) return 1;
  w.engine = std::make_unique<teskengine::COrvelEngine>(&w.worker);
  if (!w.engine->Init(w.supplier, w.graph, w.manager.get())) return 1;
  // Messages wait in the queue, printed at the end.
  teskengine::ResetErrorLogMainThread();
  teskengine::COrvelModel& m = w.engine->model;

  if (model) {
    m.viewportWidth = o.width;
    m.viewportHeight = o.height;
    m.projection.SetParam(o.width, o.height, 0.5f, 100.0f, 90.0f);
    m.camera.x = o.camera[0];
    m.camera.y = o.camera[1];
    m.camera.z = o.camera[2];
    if (!w.engine->SetDrawMode(2)) {
      PrintErrors();
      return 1;
    }
    teskengine::CSceneInstance* instance = m.instances.Get(m.instances.CreateInstance(&m.detection));
    instance->type = teskengine::CSceneInstance::kStaticMerged;
    instance->Load(common::TextFromUtf8(name));
  } else {
    fileimage::CFileImageAnalyser reader(image);
    if (!w.engine->Load(reader)) {
      std::fprintf(stderr, "playhost-3d: the engine image is refused\n");
      PrintErrors();
      return 1;
    }
    // Set after Load, so that the requested size replaces the one the image brought with it.
    m.viewportWidth = o.width;
    m.viewportHeight = o.height;
  }

  // Until nothing has loaded for three rounds, the worker emptied after each.
  int quiet = 0;
  // One quiet round is not enough, because finishing one resource may start another. If loading
  // shows idle, busy, idle, idle, idle, quiet runs 1, 0, 1, 2, 3 and the loop ends after five
  // rounds. The limit of 1000 rounds stops a load that never settles from hanging the tool.
  for (int i = 0; i < 1000 && quiet < 3; ++i) {
    Step(w);
    w.worker.WaitAll();
    quiet = w.engine->IsLoading() ? 0 : quiet + 1;
  }
  // One more build after the last wait on the worker; its view is the one drawn below.
  Step(w);

  // Bridges the graph's plugin calls to the engine. It lives on the stack, so it must be removed
  // from the graph before this function leaves. Draw returns true even when the engine drew
  // nothing, and the real outcome is kept in drawn.
  struct DrawPlugin final : public common::RefCounted<IDXPlugin> {
    explicit DrawPlugin(teskengine::COrvelEngine* e) : engine(e) {}
    bool Prepare() override { return true; }
    bool Draw() override {
      drawn = engine->GetView() != nullptr && engine->IsDrawEnabled() &&
              engine->Draw();  // over the cleared target
      return true;
    }
    bool Detach() override { return true; }
    bool IsDrawing() override { return false; }
    teskengine::COrvelEngine* engine;
    bool drawn = false;
  } plugin(w.engine.get());
  // framed gathers the success of the whole sequence, and once it is false the later drawing steps
  // are skipped through short-circuiting.
  bool framed = w.graph->AddPlugin(&plugin) && w.graph->PreparePlugins();
  w.graph->ResetRenderState();
  framed = framed && w.graph->BeginBackBuffer() && w.graph->Clear(0xFF000000u, 1.0f) &&
           w.graph->DrawPlugins();
  w.graph->UnbindResources();
  // Present stands on the left of && so that it runs even after an earlier failure, as do the
  // unbinding and the plugin's removal around it.
  framed = w.graph->Present() && framed;
  w.graph->RemovePlugin(&plugin);
  auto picture = common::AdoptRef(new graphengined3d11::CSurface());
  // drawn is tested here because DrawPlugins can succeed without the engine having drawn, which
  // would otherwise yield a plain black picture.
  framed = framed && plugin.drawn && picture->CreatePixel(o.width, o.height) &&
           w.graph->CopyBackBufferToSurface(picture.get());
  // Printed before the result is judged, so the engine's messages appear for good and failed
  // frames alike.
  PrintErrors();
  if (!framed) {
    std::fprintf(stderr, "playhost-3d: the frame was not drawn\n");
    return 1;
  }
  if (!WritePng(o.out, picture.get())) {
    std::fprintf(stderr, "playhost-3d: cannot write %s\n", o.out.c_str());
    return 1;
  }
  return 0;
}

}  // namespace playhost3d
