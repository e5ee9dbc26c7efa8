// The main system: start-up, the run with its resets, shutdown, and the interface table.
#include "host/main_system.h"

#include <unistd.h>

#include <filesystem>

#include "data/common_system_data.h"
#include "debugger/logviewer/log_viewer_screen.h"
#include "data/ex_id_table.h"
#include "foundation/format_constants.h"
#include "data/kpa_factory.h"
#include "data/main_ex_file.h"
#include "foundation/common.h"
#include "foundation/engine_log.h"
#include "foundation/engine_text.h"
#include "foundation/filesystem.h"
#include "foundation/format.h"
#include "foundation/math_kit.h"
#include "foundation/strings.h"
#include "foundation/thread.h"
#include "foundation/usernotice.h"
#include "host/clipboard_library.h"
#include "host/component_supplier.h"
#include "host/glimber_model_library.h"
#include "host/http_downloader_library.h"
#include "host/input_string_library.h"
#include "host/math_library.h"
#include "host/msg_skip.h"
#include "host/output_log_library.h"
#include "host/script_libraries.h"
#include "host/system_service_library.h"
#include "host/text_file_library.h"
#include "host/vs_file_library.h"
#include "image/cg_manager.h"
#include "image/text_surface_manager.h"
#include "media/input/joystick.h"
#include "media/sound/sound_engine.h"
#include "media/sound/volume_manager.h"
#include "parts/gui/gui_engine.h"
#include "platform/host_path.h"
#include "platform/notice.h"
#include "platform/window.h"
#include "render/sprites/sprite_engine.h"
#include "vm/pellix_vm.h"
#include "vm/vm_interfaces.h"

namespace tarn {

namespace {

constexpr const char kStartIniName[] = "VarelStart.ini";

bool Equal(const InterfaceID* a, const InterfaceID& b) {
  return IsEqualInterfaceID(*a, b);
}

// The code name without its extension (the text after the last '.', when that dot lies after the
// last separator).
std::string WithoutExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  const size_t separator = name.find_last_of("\\/");
  if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return name;
  return name.substr(0, dot);
}

}  // namespace

CMainSystem::CMainSystem() : mainWindow_(this) {
  debugPlugins_.SetBuiltinSource(&FindBuiltinDebugPlugin);
  // The log viewer's window on the screen.
  lobrin::SetLogViewerWindowMaker(&lobrin::ScreenWindowMaker());
}

CMainSystem::~CMainSystem() {
  lobrin::SetLogViewerWindowMaker(nullptr);
  supplier_.reset();
  debugPlugins_.Unload();
  setCallback_.ReleaseAll();
  vm_.Release();
  componentManager_.DestroyComponents();
  loadDll_.FreeAll();
}

std::string CMainSystem::SaveDataFolder() const {
  return std::string(const_cast<CDorvPath&>(paths_).GetSaveRoot()) + ini_.saveFolder + "\\";
}

// ---- start-up -------------------------------------------------------------------------------

bool CMainSystem::Init(void* instance, const std::string& commandLine) {
  instance_ = instance;

  CCommandLine options;
  ParseCommandLine(commandLine, options);
  ideWnd_.hwnd = options.ideWindow;
  dllOverrideFolder_ = options.dllOverrideFolder;

  const std::string base = common::AddSeparator(filesystem::GetBaseFolderPath());
  if (!ini_.Load(base + kStartIniName)) return false;
  // The start ini's format constants are the engine's, and go to the listed DLLs that take them.
  formatconst::Set(ini_.formatConstants);

  // A debug-information file beside the script puts the engine into debug mode. One that is
  // there but cannot be read stops the start, and the player is told why.
  const std::string debugPath = base + WithoutExtension(ini_.codeName) + ".DebugA";
  if (!debugFile_.Load(debugPath)) {
    usernotice::ShowError(FormatToString(
        ENGINE_TEXT("デバッグ情報ファイル【 %s 】\nの読み込みに失敗しました"), debugPath));
    return false;
  }

  paths_.Init(ini_.gameName);
  usernotice::SetCaption(ini_.gameName);

  const std::string bootName = ini_.bootName.empty() ? std::string("TarnMutex") : ini_.bootName;
  if (!dualBoot_.Check(bootName)) {
    usernotice::ShowError(
        FormatToString(ENGINE_TEXT("『%s』は、\n既に起動しています"), ini_.gameName));
    return false;
  }

  InitTimerResolution();
  timerPeriodSet_ = true;

  // Kept by the joystick service; every attached pad is read whatever it says.
  mainWindow_.Joystick()->SetUseJoypad(ini_.useJoypad);

  if (!mainWindow_.Create(instance, kViewWidth, kViewHeight, ini_.gameName, SaveDataFolder())) {
    return false;
  }
  if (!InitComponents(true)) return false;
  initialised_ = true;
  return true;
}

bool CMainSystem::CreateComponents() {
  UnloadComponents();
  supplier_ = common::AdoptRef(new CComponentSupplier());
  if (!componentManager_.CreateComponents(instance_, this, supplier_.get()) ||
      !loadDll_.LoadAll(ini_.loadDll, dllOverrideFolder_,
                        std::string(paths_.GetGameFolder()) + ini_.dllFolder, supplier_.get())) {
    usernotice::ShowError(ENGINE_TEXT("コンポーネントの初期化に失敗しました"));
    return false;
  }
  return true;
}

bool CMainSystem::InitComponents(bool firstTime) {
  if (!CreateComponents()) return false;
  mainWindow_.AttachMouseCursor();
  if (firstTime && mainWindow_.Setting().fullScreenAtStart) mainWindow_.EnterFullScreen();
  timer_.Start();
  RegisterScriptLibraries();

  if (!vm_.Create(instance_)) return false;
  if (!vm_.Get()) {
    Shutdown();
    return false;
  }
  if (!vm_.Get()->Init(this, this)) {
    Shutdown();
    return false;
  }

  if (firstTime && !IsDebugMode() && !kpafactory::AreAllArchivesRebuilt()) {
    usernotice::ShowInfo(
        ENGINE_TEXT("KPAファイルがリビルドされていません\n"
                    "このKPAファイルはマスターデータに含めないでください"));
  }
  if (firstTime && IsDebugMode()) {
    platform::SetWindowText(mainWindow_.GetHWND(),
                            ini_.gameName + " [ " + GetVersionString() + " ]");
  }
  if (IsDebugMode()) {
    debugPlugins_.Load();
    if (firstTime) mainWindow_.BuildDebugPluginMenu(debugPlugins_.GetMenuNames());
  }
  return true;
}

std::vector<CMainSystem::SubsystemStep>& CMainSystem::SubsystemSteps() {
  // In the engine's order; a step whose subsystem is not part of this build has no function.
  static std::vector<SubsystemStep> steps = {
      {"main EX file", [](CMainSystem& main) { return mainex::LoadMainEXFile(&main); },
       ENGINE_TEXT("外部定義ファイルの解析に失敗しました。\n詳細はIDEに出力します。\n"
                   "IDEから起動してください。")},
      {"sound engine", [](CMainSystem&) { return vosk::InitSoundEngine(); },
       ENGINE_TEXT("サウンドエンジンの初期化に失敗しました。")},
      {"CG manager", [](CMainSystem&) { return cgmanager::InitCGManager(); },
       ENGINE_TEXT("ＣＧマネージャの初期化に失敗しました。")},
      {"external fonts", [](CMainSystem&) { return textsurface::InitExternalFonts(); },
       ENGINE_TEXT("テキストサーフェイスの初期化に失敗しました。")},
      {"sprite engine",
       [](CMainSystem&) {
         pirrow::CClassicStageEngine* sprites = pirrow::GetSpriteEngine();
         return sprites != nullptr && sprites->Init();
       },
       ENGINE_TEXT("スプライトエンジンの初期化に失敗しました。")},
      {"read-message flags", [](CMainSystem& main) { return main.InitReadMessageFlags(); },
       ENGINE_TEXT("既読スキップの初期化に失敗しました。")},
      {"random seeds",
       [](CMainSystem&) {
         math::SeedRand521ByTime();
         math::SeedMTByTime();
         return true;
       },
       std::string()},
      {"parts engine",
       [](CMainSystem&) {
         partsengine::CGUIEngine* parts = partsengine::CGUIEngine::Get();
         return parts != nullptr && parts->Initialize();
       },
       ENGINE_TEXT("PartsEngineの初期化に失敗しました。")},
  };
  return steps;
}

bool CMainSystem::InitSubsystems() {
  for (const SubsystemStep& step : SubsystemSteps()) {
    if (!step.run) continue;
    if (!step.run(*this)) {
      if (!step.failureNotice.empty()) usernotice::ShowError(step.failureNotice);
      return false;
    }
  }
  return true;
}

// ---- the run --------------------------------------------------------------------------------

int CMainSystem::Run() {
  while (vm_.Get()) {
    vm_.Get()->Run();
    // Headless, nobody sees the error box: the exit status tells that the script stopped on an
    // error (its end, Exit and a closed window give the window's own code).
    const auto* vm = dynamic_cast<const brelvm::CPellixVM*>(vm_.Get());
    const bool stoppedOnError =
        vm != nullptr && vm->StoppedOnError() && platform::NoticesGoToSink();
    setCallback_.ReleaseAll();
    debugPlugins_.Unload();
    vm_.Release();
    if (!resetRequested_) {
      const int exitCode = stoppedOnError ? kExitScriptStoppedOnError : int(mainWindow_.ExitCode());
      Shutdown();
      return exitCode;
    }
    mainWindow_.OnReset();
    resetRequested_ = false;
    UnloadComponents();
    // A start that fails after a reset is a failed run: the launcher must see it.
    if (!InitComponents(false)) return 1;
  }
  Shutdown();
  return 0;
}

void CMainSystem::UnloadComponents() {
  // The window's cursor object belongs to the input engine: a start-up that failed comes here
  // with the window still answering its timer, which must not reach a destroyed cursor.
  mainWindow_.DetachMouseCursor();
  // Finalizers run while their components still exist; a start-up that fails after some were
  // handed over comes here without the run's own release.
  setCallback_.ReleaseAll();
  loadDll_.FreeAll();
  supplier_.reset();
  componentManager_.DestroyComponents();
}

void CMainSystem::Shutdown() {
  mainWindow_.Presenter().SetRebuilding(true);
  mainWindow_.Presenter().Factory().Drop();
  // Keep the window answering until the player closes it (or a reset is asked for). A headless
  // run has nobody to close it: what is queued (a shutdown the script asked for) is handled,
  // then the run ends.
  if (mainWindow_.GetHWND() && platform::IsWindow(mainWindow_.GetHWND())) {
    if (platform::NoticesGoToSink()) {
      // Each round drains the queue up to the next key or button message; a handful of rounds
      // takes the window through its shutdown message, its destruction and the quit.
      for (int round = 0; round < 16 && mainWindow_.PeekMessages(); ++round) {
      }
    } else {
      while (mainWindow_.PeekMessages()) platform::WaitMessage(50);
    }
  }
  UnloadComponents();
  ReleaseLogOutput();
  if (timerPeriodSet_) {
    EndTimerResolution();
    timerPeriodSet_ = false;
  }
}

// ---- the owner's side of the window ---------------------------------------------------------

void CMainSystem::SaveSubsystemData() {
  commonsystemdata::SaveCommonSystemData();
  msgskip::SaveMsgSkip();
}

// The read-message flags: one per message of the script, kept in the save folder under the
// game's save-file prefix. No VM, or no message interface: a failure without a notice of its own.
bool CMainSystem::InitReadMessageFlags() {
  brelvm::IVM* vm = vm_.Get();
  auto* messages = vm ? static_cast<IVMGameMsg*>(vm->GetInterface(&IID_IVMGameMsg)) : nullptr;
  if (!messages) return false;
  const std::string prefix =
      exFile_.GetEXString(ENGINE_TEXT("Ｅ＿セーブファイル名＿接頭語"), std::string());
  return msgskip::InitMsgSkip(messages->GetNumof(),
                              msgskip::MsgSkipFilePath(SaveDataFolder(), prefix));
}

std::vector<std::string> CMainSystem::GetDebugPluginMenuNames() {
  return debugPlugins_.GetMenuNames();
}

void CMainSystem::OpenDebugPlugin(int index) {
  debugPlugins_.Open(index);
}

std::string CMainSystem::GetVersionString() {
  std::vector<uint8_t> bytes;
  const std::string path = std::string(paths_.GetGameFolder()) + "Version.txt";
  const uint32_t size = filesystem::IsExistFile(path) ? filesystem::GetFileSize(path) : 0;
  if (size >= 1 && size <= 255 && filesystem::LoadFile(path, bytes)) {
    std::string text(bytes.begin(), bytes.end());
    text = text.substr(0, text.find('\0'));
    if (!text.empty()) return text;
  }
  const int32_t v = gameVersion_.GetGameVersion();
  return FormatToString("%d.%02d", v / 100, v % 100);
}

// ---- the interface table --------------------------------------------------------------------

void* CMainSystem::QueryInterface(const InterfaceID* id) {
  if (!id) return nullptr;
  if (Equal(id, IID_IWindow) || Equal(id, IID_IMainWindow) || Equal(id, IID_IMainWindow2) ||
      Equal(id, IID_IMainWindow3)) {
    return mainWindow_.MainWindowFace();
  }
  if (Equal(id, IID_IWinMsg)) return mainWindow_.WinMsgFace();
  if (Equal(id, IID_IInputDevice)) return mainWindow_.InputDeviceFace();
  if (Equal(id, IID_IMouseWheel)) return mainWindow_.MouseWheelFace();
  if (Equal(id, IID_ITimer)) return static_cast<ITimer*>(&timer_);
  if (Equal(id, IID_ITarnIni) || Equal(id, IID_ITarnIni2)) return static_cast<ITarnIni2*>(&ini_);
  if (Equal(id, IID_ISetCallback)) return static_cast<ISetCallback*>(&setCallback_);
  if (Equal(id, IID_IVolumeValancer)) {
    vosk::CVoskSoundEngine* sound = vosk::GetSoundEngine();
    return sound != nullptr ? static_cast<IVolumeValancer*>(&sound->volume_manager()) : nullptr;
  }
  if (Equal(id, IID_IGameVersion)) return static_cast<IGameVersion*>(&gameVersion_);
  if (Equal(id, IID_IShutdown)) return static_cast<IShutdown*>(&mainWindow_);
  if (Equal(id, IID_IReset) || Equal(id, IID_IReset2)) return mainWindow_.ResetFace();
  if (Equal(id, IID_IOpenWeb)) return static_cast<IOpenWeb*>(&openWeb_);
  if (Equal(id, IID_IDorvPath)) return static_cast<IDorvPath*>(&paths_);
  if (Equal(id, brelvm::IID_IVM)) return vm_.Get();
  if (Equal(id, IID_IIDEWnd)) return static_cast<IIDEWnd*>(&ideWnd_);
  if (Equal(id, IID_IFullScreen)) return mainWindow_.FullScreenFace();
  if (Equal(id, IID_IDXOption)) return mainWindow_.DXOptionFace();
  if (Equal(id, IID_IDebugMode)) return static_cast<IDebugMode*>(&debugFile_);
  if (Equal(id, IID_IJoystick)) {
    return common::RetainRef(mainWindow_.Joystick()).Detach();
  }
  if (Equal(id, IID_IMouseCursorPos)) return mainWindow_.MouseCursorPosFace();
  if (Equal(id, IID_IWindowSetting)) return mainWindow_.WindowSettingFace();
  if (Equal(id, IID_IMouseCursorConfig)) return mainWindow_.MouseCursorConfigFace();
  if (Equal(id, IID_IHideMouseCursorByGame)) return mainWindow_.HideMouseCursorFace();
  if (Equal(id, IID_IDisableScreensaver)) return mainWindow_.DisableScreensaverFace();
  if (Equal(id, IID_IInputString)) return static_cast<IInputString*>(&mainWindow_.InputString());
  if (Equal(id, IID_IMainEXFile)) {
    return static_cast<IEXReader*>(common::RetainRef(mainex::GetMainEXFile()).Detach());
  }
  if (Equal(id, IID_IWindowActiveState)) return mainWindow_.ActiveStateFace();
  if (Equal(id, IID_IGraphEngine)) return mainWindow_.CreateGraphEngine();
  if (Equal(id, IID_IDebugFile)) return static_cast<IDebugFile*>(&debugFile_);
  return debugPlugins_.QueryInterface(id);
}

// ---- the program entry ----------------------------------------------------------------------

void ChooseBaseFolder(const std::string& programFolder) {
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  const auto isStartIni = [](const std::filesystem::path& folder) {
    std::error_code e;
    return std::filesystem::is_regular_file(folder / kStartIniName, e);
  };
  std::filesystem::path base = current;
  if (!isStartIni(current) && !programFolder.empty() && isStartIni(programFolder)) {
    std::filesystem::current_path(programFolder, error);
    if (!error) base = programFolder;
  }
  filesystem::SetBaseFolderPath(platform::HostToEnginePath(base.string()));
}

int RunPlayHost(const std::string& commandLine) {
  auto mainSystem = std::make_unique<CMainSystem>();
  if (!mainSystem->Init(nullptr, commandLine)) {
    mainSystem->Shutdown();
    return 1;
  }
  return mainSystem->Run();
}

}  // namespace tarn
