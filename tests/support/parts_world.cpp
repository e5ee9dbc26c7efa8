/*
 * Brings up real engine components one by one over a fake main system, inside a temporary folder.
 * The constructor sets the base folder and registers the host first, because components look up
 * their interfaces through it. StartCG and StartText start the surfaces themselves. Each start
 * sets a flag or pointer that the destructor reads to decide what to tear down.
 */
#include "tests/support/parts_world.h"

#include "data/kpa_factory.h"
#include "foundation/filesystem.h"
#include "foundation/interface_registry.h"
#include "foundation/surface.h"
#include "image/canvas_maker.h"
#include "image/cg_manager.h"
#include "image/graph.h"
#include "image/image_reader.h"
#include "image/text_surface_manager.h"
#include "platform/window.h"
#include "render/graph_engine_gl.h"
#include "render/sprites/sprite_engine.h"
#include "tests/support/kpa_writer.h"
#include "tests/support/picture_bytes.h"
#include "tests/support/sound_engine_run.h"

namespace testsupport {

PartsMainSystem::PartsMainSystem() {
  ini.codeName = "code.plb";
  ini.saveFolder = "SaveData";
  ini.gameName = "PartsTest";
}

void* PartsMainSystem::QueryInterface(const InterfaceID* id) {
  // The refusal list is read first, so a test can withdraw even an interface this object
  // implements.
  for (const InterfaceID& refused : missing) {
    if (IsEqualInterfaceID(*id, refused)) return nullptr;
  }
  if (IsEqualInterfaceID(*id, IID_IWindow) || IsEqualInterfaceID(*id, IID_IMainWindow) ||
      IsEqualInterfaceID(*id, IID_IMainWindow2) || IsEqualInterfaceID(*id, IID_IMainWindow3)) {
    // The caller receives an untyped pointer, so the cast must pick the IMainWindow3 base here;
    // all four window IDs share it.
    return static_cast<IMainWindow3*>(this);
  }
  if (IsEqualInterfaceID(*id, IID_ITimer)) return static_cast<ITimer*>(this);
  if (IsEqualInterfaceID(*id, IID_IDorvPath)) return static_cast<IDorvPath*>(this);
  if (IsEqualInterfaceID(*id, IID_IDebugMode)) return static_cast<IDebugMode*>(this);
  if (IsEqualInterfaceID(*id, IID_ITarnIni) || IsEqualInterfaceID(*id, IID_ITarnIni2)) {
    return static_cast<ITarnIni*>(&ini);
  }
  // Before StartSprites the renderer is null and the query falls through to null. It is the one
  // answer that is counted, so the caller has to release it.
  if (IsEqualInterfaceID(*id, IID_IGraphEngine) && renderer != nullptr) {
    renderer->AddRef();
    return renderer;
  }
  return nullptr;
}

// At (1, 2) this gives r 11, g 25, b 13 and a 133, packed as 0x0B190D85. Alpha stays within 128 to
// 255.
uint32_t PartsPicture::PatternPixel(int32_t x, int32_t y) {
  const uint32_t r = uint32_t(x * 5 + y * 3) & 0xFF;
  const uint32_t g = uint32_t(y * 7 + 11) & 0xFF;
  const uint32_t b = uint32_t(x * 11 + y) & 0xFF;
  const uint32_t a = 128 + (uint32_t(x + 2 * y) & 0x7F);
  return r << 24 | g << 16 | b << 8 | a;
}

std::vector<uint8_t> PartsPicture::Pattern(int32_t width, int32_t height) {
  return FromPixels(width, height, PatternPixel);
}

std::vector<uint8_t> PartsPicture::FromPixels(
    int32_t width, int32_t height, const std::function<uint32_t(int32_t, int32_t)>& pixel) {
  TgaDesc d;
  d.width = width;
  d.height = height;
  d.depth = 32;
  d.descriptor = 8;  // eight alpha bits, rows stored bottom up
  for (int32_t row = 0; row < height; ++row) {
    // The file's first row is the picture's bottom one: with height 3, row 0 takes y = 2.
    const int32_t y = height - 1 - row;
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t p = pixel(x, y);
      // TGA stores blue, green, red, alpha, so 0x0B190D85 is written as 0D 19 0B 85.
      d.data.insert(d.data.end(),
                    {uint8_t(p >> 8), uint8_t(p >> 16), uint8_t(p >> 24), uint8_t(p)});
    }
  }
  return TgaFile(d);
}

PartsWorld::PartsWorld() {
  host_.gameFolder = dir_.engine() + "\\";
  host_.saveRoot = dir_.engine() + "\\SaveData\\";
  previousBase_ = filesystem::GetBaseFolderPath();
  filesystem::SetBaseFolderPath(dir_.engine());
  mainsystem::CreateRegistry();
  // The registry holds a plain pointer to this member, so the destructor destroys the registry
  // before host_ goes away.
  mainsystem::RegisterEntry() = &host_;
}

PartsWorld::~PartsWorld() {
  sound_.reset();
  if (text_) textsurface::DestroyTextSurfaceGlobals();
  if (sprites_) pirrow::DestroySpriteEngine();
  if (cg_) {
    cgmanager::DestroyCGManager();
    kpafactory::DestroyKPAFactory();
    imagereader::DestroyImageReader();
  }
  if (surfaces_) {
    graph::DestroyGraph();
    canvasmaker::DestroyCanvasMaker();
  }
  // The host forgets the renderer before the world's own reference is dropped, so a later query
  // cannot return it. The window outlives that release because the renderer was built on it.
  host_.renderer = nullptr;
  if (renderer_ != nullptr) renderer_->Release();
  if (host_.window != nullptr) platform::DestroyWindow(host_.window);
  mainsystem::DestroyRegistry();
  filesystem::SetBaseFolderPath(previousBase_);
}

bool PartsWorld::StartSound(
    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& sounds) {
  // A repeated call ignores its sounds and reports the first run's result.
  if (sound_ != nullptr) return sound_->started;
  KPAArchiveDesc desc;
  for (const auto& [name, bytes] : sounds) {
    desc.entries.push_back({name, std::string(bytes.begin(), bytes.end())});
  }
  dir_.WriteFile("codeSound.kpa", BuildKPA(desc));
  sound_ = std::make_unique<SoundEngineRun>();
  return sound_->started;
}

bool PartsWorld::StartSurfaces() {
  if (surfaces_) return true;
  surfaces_ = true;
  canvasmaker::CreateCanvasMaker();
  graph::CreateGraph();
  ICanvasMaker* maker = canvasmaker::GetCanvasMaker();
  if (maker == nullptr) return false;
  maker->Release();  // the reference GetCanvasMaker added
  return graph::GetGraph() != nullptr;
}

bool PartsWorld::StartCG(
    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& pictures) {
  // A second call is refused, so the archive keeps the pictures of the first.
  if (cg_ || !StartSurfaces()) return false;
  KPAArchiveDesc desc;
  for (const auto& [name, bytes] : pictures) {
    desc.entries.push_back({name, std::string(bytes.begin(), bytes.end())});
  }
  dir_.WriteFile("codeCG.kpa", BuildKPA(desc));
  // Set before the creators run, so the destructor calls all three destroy functions even if the
  // chain below stops halfway.
  cg_ = true;
  return imagereader::CreateImageReader() && kpafactory::CreateKPAFactory() &&
         cgmanager::CreateCGManager() && cgmanager::InitCGManager();
}

bool PartsWorld::StartSprites() {
  if (sprites_) return true;
  platform::WindowCreateParams params;
  params.title = "parts test";
  params.style = 0;
  params.x = 0;
  params.y = 0;
  params.width = host_.screenWidth;
  params.height = host_.screenHeight;
  params.proc = platform::DefWindowProc;
  host_.window = platform::CreateWindowEx(params);
  if (host_.window == nullptr) return false;
  renderer_ =
      new graphengined3d11::CGraphEngine(host_.screenWidth, host_.screenHeight, host_.screenWidth,
                                         host_.screenHeight, host_.window, nullptr, nullptr, false);
  if (!renderer_->Initialize()) return false;
  // Published only once initialised, and before the sprite engine is created, so that engine can
  // obtain it from the host.
  host_.renderer = renderer_;
  sprites_ = true;
  if (!pirrow::CreateSpriteEngine() || pirrow::GetSpriteEngine() == nullptr) return false;
  // An empty sleep keeps the engine's waits from costing the test real time.
  pirrow::GetSpriteEngine()->SetSleep([](uint32_t) {});
  return pirrow::GetSpriteEngine()->Init();
}

bool PartsWorld::StartText() {
  if (text_ || !StartSurfaces()) return false;
  text_ = true;
  return textsurface::CreateTextSurfaceManager() && textsurface::InitExternalFonts();
}

// The caller owns the returned surface and must release it. Once a surface has been requested,
// BeginFrame runs even if the capture fails, so the next frame starts from an empty list.
ISurface* PartsWorld::CaptureFrame() {
  pirrow::CClassicStageEngine* engine = pirrow::GetSpriteEngine();
  ICanvasMaker* maker = canvasmaker::GetCanvasMaker();
  if (engine == nullptr || engine->GetScene() == nullptr || maker == nullptr) return nullptr;
  ISurface* frame = maker->CreateSurface(host_.screenWidth, host_.screenHeight, 32);
  maker->Release();
  if (frame != nullptr && !pirrow::CaptureScreen(frame)) {
    frame->Release();
    frame = nullptr;
  }
  engine->BeginFrame();
  return frame;
}

}  // namespace testsupport
