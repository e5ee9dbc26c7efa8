// The creation and teardown orders of the engine components. In debug mode every step writes
// "<action> <name>" and a line end to the engine log before it runs, so the order can be followed
// in the log.
#include "host/components.h"

#include <string>

#include "adv/adv_engine.h"
#include "adv/brusk_adv_engine.h"
#include "data/common_system_data.h"
#include "data/ex_id_table.h"
#include "data/kpa_factory.h"
#include "data/pass_register.h"
#include "debugger/app/app.h"
#include "engine3d/core/app.h"
#include "engine3d/core/model/poly_data.h"
#include "engine3d/motion_render/motion_render_services.h"
#include "engine3d/motion_render/scene_view.h"
#include "engine3d/particles/particle_effect.h"
#include "engine3d/particles/tesk_engine_library.h"
#include "host/debug_plugins.h"
#include "debugger/logviewer/lobrin_log_viewer.h"
#include "debugger/variables/viewer_app.h"
#include "foundation/engine_log.h"
#include "foundation/host_interfaces.h"
#include "host/clipboard_library.h"
#include "host/glimber_model_library.h"
#include "host/http_downloader_library.h"
#include "host/input_string_library.h"
#include "host/main_system.h"
#include "host/math_library.h"
#include "host/msg_skip.h"
#include "host/system_service_library.h"
#include "host/text_file_library.h"
#include "host/vs_file_library.h"
#include "image/canvas_maker.h"
#include "image/cg_manager.h"
#include "image/graph.h"
#include "image/image_reader.h"
#include "image/text_surface_manager.h"
#include "media/input/input_engine.h"
#include "media/sound/sound_engine.h"
#include "parts/core/projection.h"
#include "parts/gui/gui_engine.h"
#include "render/sprites/sprite_engine.h"

namespace tarn {

namespace {

bool IsDebugMode(IMainSystem* main) {
  if (main == nullptr) return false;
  auto* mode = static_cast<IDebugMode*>(main->QueryInterface(&IID_IDebugMode));
  return mode != nullptr && mode->IsDebugMode();
}

void LogStep(bool debug, const char* action, const char* name) {
  if (debug) OutputLog_Write(std::string(action) + " " + name + "\n");
}

// A step that cannot fail. The creators answer true whatever happens (their users check the
// globals), so the result of the function, if it has one, is not the step's.
template <auto kFunction>
bool Always(const ComponentContext&) {
  kFunction();
  return true;
}

void ReleaseVariableViewer() {
  SetBuiltinDebugPlugin("XvVariable", nullptr);
  xvvariable::ReleaseApp();
}

std::vector<CreationStep> MakeCreationOrder() {
  // Every row without a function is a component of a subsystem that is not built yet (image
  // decoding, text surfaces, sprites, parts, 3D, the ADV message log, the debugger windows
  // and the small script libraries); its creator goes into the row when that subsystem lands.
  return {
      {"create", "main EX file", Always<mainex::CreateMainEXFile>},
      {"create", "canvas maker",
       [](const ComponentContext&) { return canvasmaker::CreateCanvasMaker(); }},
      {"create", "graph", Always<graph::CreateGraph>},
      {"create", "KPA archive factory", Always<kpafactory::CreateKPAFactory>},
      {"create", "image reader", Always<imagereader::CreateImageReader>},
      {"create", "text surface manager", Always<textsurface::CreateTextSurfaceManager>},
      {"create", "math random generators", Always<CreateMathRandomGenerators>},
      {"create", "SystemService library", Always<systemservice::CreateSystemService>},
      // The log output found before this point was found through the previous components.
      {"release", "engine log output", Always<ReleaseLogOutput>},
      {"create", "read-message skip store", Always<msgskip::CreateMsgSkip>},
      {"create", "model engine", Always<glimber::CreateGlimberModelEngine>},
      {"create", "InputString library", Always<inputstring::CreateInputString>},
      {"create", "pass register manager", Always<passregister::CreateManager>},
      {"create", "VSFile library", Always<vsfile::CreateVSFile>},
      {"create", "input engine", Always<quade::CreateInputEngine>},
      {"create", "CG manager", Always<cgmanager::CreateCGManager>},
      {"create", "sprite engine", Always<pirrow::CreateSpriteEngine>},
      {"create", "sound engine", Always<vosk::CreateSoundEngine>},
      // The later 3D libraries put their services in the core's seams first; the application
      // object is given the supplier.
      {"create", "3D engine",
       [](const ComponentContext& context) {
         // The core's polygon data loader, then the later libraries' loaders and services.
         teskengine::ResourceLoaderSet loaders = teskengine::GetResourceLoaders();
         loaders.poly = teskengine::GetPolyDataLoader();
         teskengine::RegisterResourceLoaders(loaders);
         teskengine::StartMotionRender();
         // Every engine made from here on draws through the real scene view.
         teskengine::InstallSceneView();
         teskengine::StartParticles();
         teskapi::StartTeskEngineLibrary();
         return TeskEngine_Init(context.supplier);
       }},
      {"create", "parts engine",
       [](const ComponentContext&) {
         // Part projections are built for the game screen, the base controller's parts among
         // them as the engine is made: the size must be known first.
         partsengine::SetProjectionScreenSize(kViewWidth, kViewHeight);
         return partsengine::CreatePartsEngine();
       }},
      // A failed allocation stops the start-up: the script could not keep its log.
      {"create", "ADV message-log engine",
       [](const ComponentContext&) { return brusk::CreateBruskADVEngine(); }},
      {"create", "common system data", Always<commonsystemdata::CreateCommonSystemData>},
      {"create", "log viewer",
       [](const ComponentContext& context) { return lobrin::CreateLogViewer(context.instance); }},
      {"create", "HTTPDownloader library", Always<httpdownloader::CreateHTTPDownloader>},
      {"create", "Clipboard library", Always<clipboard::CreateClipboard>},
      {"destroy", "TextFile reader/writer", Always<textfile::DestroyTextFileWriter>},
      // Reports a failed allocation: the order stops there instead of running without the engine.
      {"create", "ADV engine",
       [](const ComponentContext&) { return advengine::CreateADVEngine(); }},
      // The plug-in menu lists the debugger by its name.
      {"create", "debugger window",
       [](const ComponentContext& context) {
         if (!xvanalysis::CreateApp(context.instance)) return false;
         tarn::SetBuiltinDebugPlugin("XvAnalysis", xvanalysis::GetApp());
         return true;
       }},
      // The viewer enters the plug-in table behind the built-in plug-ins' source.
      {"create", "variable viewer window",
       [](const ComponentContext& context) {
         xvvariable::CreateApp(context.instance);
         SetBuiltinDebugPlugin("XvVariable", xvvariable::GetApp());
         return true;
       }},
  };
}

std::vector<TeardownStep> MakeTeardownOrder() {
  // Rows without a function: as in the creation order, components of subsystems not built yet.
  return {
      {"release", "variable viewer window", ReleaseVariableViewer},
      {"release", "debugger window",
       [] {
         tarn::SetBuiltinDebugPlugin("XvAnalysis", nullptr);
         xvanalysis::ReleaseApp();
       }},
      {"release", "ADV engine", advengine::ReleaseADVEngine},
      {"destroy", "TextFile reader/writer", textfile::DestroyTextFileWriter},
      {"destroy", "Clipboard library", clipboard::DestroyClipboard},
      {"destroy", "HTTPDownloader library", httpdownloader::DestroyHTTPDownloader},
      {"destroy", "log viewer", lobrin::DestroyLogViewer},
      {"destroy", "common system data", commonsystemdata::DestroyCommonSystemData},
      {"destroy", "ADV message-log engine", brusk::DestroyBruskADVEngine},
      {"destroy", "parts engine", partsengine::DestroyPartsEngine},
      {"destroy", "3D engine",
       [] {
         TeskEngine_Release();
         teskapi::EndTeskEngineLibrary();
         teskengine::EndParticles();
         teskengine::SetDefaultSceneViewMaker(nullptr);
         teskengine::EndMotionRender();
         teskengine::ResourceLoaderSet loaders = teskengine::GetResourceLoaders();
         if (loaders.poly == teskengine::GetPolyDataLoader()) {
           loaders.poly = nullptr;
           teskengine::RegisterResourceLoaders(loaders);
         }
       }},
      {"destroy", "sound engine", vosk::DestroySoundEngine},
      {"clear", "sound information table", vosk::ClearSoundInformation},
      {"destroy", "sprite engine", pirrow::DestroySpriteEngine},
      {"release", "CG manager", cgmanager::DestroyCGManager},
      {"destroy", "input engine", quade::DestroyInputEngine},
      {"destroy", "VSFile library", vsfile::DestroyVSFile},
      {"destroy", "pass register manager", passregister::DestroyManager},
      {"destroy", "InputString library", inputstring::DestroyInputString},
      {"destroy", "model engine", glimber::DestroyGlimberModelEngine},
      {"destroy", "read-message skip store", msgskip::DestroyMsgSkip},
      {"release", "engine log output", ReleaseLogOutput},
      {"destroy", "SystemService library", systemservice::DestroySystemService},
      {"destroy", "math random generators", DestroyMathRandomGenerators},
      {"destroy", "text surface manager", textsurface::DestroyTextSurfaceGlobals},
      {"release", "image reader", imagereader::DestroyImageReader},
      {"destroy", "KPA archive factory", kpafactory::DestroyKPAFactory},
      {"destroy", "graph", graph::DestroyGraph},
      {"release", "canvas maker", canvasmaker::DestroyCanvasMaker},
      {"release", "EX readers", mainex::ReleaseAllEXReaders},
      {"destroy", "interface registry", mainsystem::DestroyRegistry},
  };
}

}  // namespace

const std::vector<CreationStep>& CreationOrder() {
  static const std::vector<CreationStep> order = MakeCreationOrder();
  return order;
}

const std::vector<TeardownStep>& TeardownOrder() {
  static const std::vector<TeardownStep> order = MakeTeardownOrder();
  return order;
}

bool CreateComponents(void* instance, IMainSystem* mainSystem, IComponentSupplier* supplier) {
  return CreateComponents(ComponentContext{instance, mainSystem, supplier}, CreationOrder(),
                          TeardownOrder());
}

bool CreateComponents(const ComponentContext& context, const std::vector<CreationStep>& creation,
                      const std::vector<TeardownStep>& teardown) {
  DestroyComponents(teardown);
  mainsystem::CreateRegistry();
  // Without a registry the store below goes nowhere and the main system cannot be found.
  mainsystem::RegisterEntry() = context.mainSystem;
  if (mainsystem::GetMainSystem() != context.mainSystem || context.mainSystem == nullptr) {
    return false;
  }
  const bool debug = IsDebugMode(context.mainSystem);
  LogStep(debug, "create", "interface registry");
  for (const CreationStep& step : creation) {
    if (!step.run) continue;
    LogStep(debug, step.action, step.name);
    if (!step.run(context)) return false;
  }
  return true;
}

void DestroyComponents() {
  DestroyComponents(TeardownOrder());
}

void DestroyComponents(const std::vector<TeardownStep>& teardown) {
  const bool debug = IsDebugMode(mainsystem::GetMainSystem());
  for (const TeardownStep& step : teardown) {
    if (!step.run) continue;
    LogStep(debug, step.action, step.name);
    step.run();
  }
  // The log lines after the log output's own step may have found it again: drop it for good.
  ReleaseLogOutput();
}

}  // namespace tarn
