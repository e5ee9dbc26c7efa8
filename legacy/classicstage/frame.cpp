// The library frame: Init, the host's interfaces, the module objects and the unload teardown,
// component bindings, the stopwatch and the error messages.
#include "legacy/classicstage/frame.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <utility>
#include <vector>

#include "components/common/component_frame.h"
#include "legacy/classicstage/cg_store.h"
#include "legacy/classicstage/expsp.h"
#include "legacy/classicstage/glyph_cache.h"
#include "legacy/classicstage/interaction_init.h"
#include "legacy/classicstage/key_input.h"
#include "legacy/classicstage/message_text.h"
#include "legacy/classicstage/pixel_ops.h"
#include "legacy/classicstage/screen_effects.h"
#include "legacy/classicstage/sound_init.h"
#include "legacy/classicstage/sprite_manager.h"
#include "legacy/classicstage/sprite_waits.h"
#include "platform/codepage.h"
#include "platform/notice.h"
#include "platform/shared_library.h"

namespace classicstage {
namespace {

HostInterfaces g_host;
IHostObject* g_hostObject = nullptr;

// Windows' exit code -1, as the process's status.
[[noreturn]] void EndProcess() {
  _exit(-1);
}

constexpr uint32_t kAbortRetryIgnoreHand = 0x12;
constexpr int32_t kIdAbort = 3;

struct ModuleObjectEntry {
  void* object;
  void (*destroy)(void*);
  void** slot;
};

// Made on first use and freed by the unload at exit, after the module objects it lists (a
// static vector could be destroyed before the unload that still needs it).
std::vector<ModuleObjectEntry>*& ModuleObjectList() {
  static std::vector<ModuleObjectEntry>* objects = nullptr;
  return objects;
}

std::vector<ModuleObjectEntry>& ModuleObjects() {
  std::vector<ModuleObjectEntry>*& objects = ModuleObjectList();
  if (objects == nullptr) objects = new std::vector<ModuleObjectEntry>();
  return *objects;
}

template <class T>
T* Ask(IHostObject* host, const ComponentId& id) {
  return static_cast<T*>(host->QueryInterface(&id));
}

void QueryHostInterfaces(IHostObject* host) {
  g_host = {};
  g_host.trace = Ask<IHostTrace>(host, kHostTraceId);
  g_host.mainSurface = Ask<IHostMainSurface>(host, kHostMainSurfaceId);
  g_host.keyInput = Ask<IHostKeyInput>(host, kHostKeyInputId);
  g_host.timer = Ask<IHostTimer>(host, kHostTimerId);
  g_host.messageText = Ask<IHostMessageText>(host, kHostMessageTextId);
  g_host.fileAccess = Ask<IHostFileAccess>(host, kHostFileAccessId);
  g_host.system = Ask<IHostSystem>(host, kHostSystemId);
  g_host.screenUpdate = Ask<IHostScreenUpdate>(host, kHostScreenUpdateId);
  g_host.soundChannels = Ask<IHostSoundChannels>(host, kHostSoundChannelsId);
  g_host.mainWindow = Ask<IHostMainWindow>(host, kHostMainWindowId);
  g_host.loaders = Ask<IHostLoaders>(host, kHostLoadersId);
  g_host.waveLoader = Ask<IHostWaveLoader>(host, kHostWaveLoaderId);
  if (g_host.loaders != nullptr) {
    for (int32_t i = 0; i < kLoaderCount; ++i) g_host.loaderParts[i] = g_host.loaders->GetLoader(i);
  }
}

void PauseForTrace() {
  if (g_host.mainWindow != nullptr) g_host.mainWindow->PauseForTrace();
}

// The one static object of the library with a destructor that matters: made when the library
// is loaded, before any module object, so that its destructor runs after every other one.
struct UnloadAtExit {
  ~UnloadAtExit() {
    Unload();
    delete ModuleObjectList();
    ModuleObjectList() = nullptr;
  }
} g_unload;

}  // namespace

namespace detail {
void RegisterModuleObject(void* object, void (*destroy)(void*), void** slot) {
  ModuleObjects().push_back({object, destroy, slot});
}
}  // namespace detail

void Unload() {
  // The hooks Init handed out lead back into the module objects: none of them may make one again
  // once the teardown has begun.
  SetDrawStep(nullptr);
  SetMessageSpriteQuery(nullptr);
  SetSpriteSoundFunctions(nullptr, nullptr);
  // What the module objects hold is released in this order first.
  if (!ModuleObjects().empty()) {
    GetExpSp().Clear();
    GetWallPaper().Teardown();
    GetSpriteManager().Teardown();
    GetUserSurface().Teardown();
    GetSpriteSurfaceTable().Teardown();
    GetCGCache().Teardown();
    GetGlyphPainter().Teardown();
    ReleaseEffectPictures();
    ReleaseCanvasMaker();
  }
  ReleaseGraph();
  auto& objects = ModuleObjects();
  while (!objects.empty()) {
    const ModuleObjectEntry entry = objects.back();
    objects.pop_back();
    entry.destroy(entry.object);
    *entry.slot = nullptr;
  }
  g_host = {};
  g_hostObject = nullptr;
  // The script's origin is 0 when the library is loaded again.
  Origin() = {};
  detail::g_initialized = false;
}

const HostInterfaces& Host() {
  return g_host;
}

IHostObject* HostObject() {
  return g_hostObject;
}

IHostCGLoader* HostCGLoader() {
  return static_cast<IHostCGLoader*>(g_host.loaderParts[kCGLoaderIndex]);
}

bool GetPointer(int32_t* x, int32_t* y) {
  return g_host.keyInput != nullptr && g_host.keyInput->GetCursor(x, y);
}

namespace detail {
bool g_initialized = false;
}  // namespace detail

void Initialize(IHostObject* host) {
  if (host == nullptr) return;
  QueryHostInterfaces(host);
  if (!GetGraph()) ShowErrorDialog(Text932("【ClassicStage】\nGraph.dllのロードに失敗しました"));
  g_hostObject = host;
  RegisterKeyGroups();
  // The wallpaper takes the screen's size.
  if (g_host.mainSurface != nullptr) {
    GetWallPaper().InitWallPaper(g_host.mainSurface->GetWidth(), g_host.mainSurface->GetHeight());
  }
  // The module objects that exist, in the order of their making.
  GetSqrtTable();
  GetUserSurface();
  GetExpSp();
  GetWallPaper();
  GetSpriteManager();
  GetSpriteSurfaceTable();
  GetCGCache();
  GetCanvasMaker();
  MakeInteractionObjects();
  // The waits' draw step is what Draw does: moves and animations go on while a script waits.
  SetDrawStep([] {
    CSpriteManager& manager = GetSpriteManager();
    manager.AnimateAndMove();
    manager.UpdateScreen();
  });
  MakeSoundObjects();
  MakeEffectObjects();
  LoadWaveTables();
  detail::g_initialized = true;
}

// ---- Component bindings ----------------------------------------------------------------------

CComponentBinding::~CComponentBinding() {
  // Teardown released the interface; a binding left over only lets its module go.
  if (module_ != nullptr) platform::CloseModule(module_);
}

void* CComponentBinding::BindModule(const char* windowsFileName, const char* exportName,
                                    const ComponentId& id) {
  Release();
  std::string name = windowsFileName;
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  void* module = platform::HoldLoadedModule(name);
  if (module == nullptr) return nullptr;
  using Export = void* (*)(const ComponentId*);
  auto* create = reinterpret_cast<Export>(platform::FindExport(module, exportName));
  void* answer = create != nullptr ? create(&id) : nullptr;
  if (answer == nullptr) {
    platform::CloseModule(module);
    return nullptr;
  }
  module_ = module;
  interface_ = answer;
  return answer;
}

void CComponentBinding::Release() {
  if (interface_ != nullptr) {
    release_(interface_);
    interface_ = nullptr;
    release_ = nullptr;
  }
  if (module_ != nullptr) {
    platform::CloseModule(module_);
    module_ = nullptr;
  }
}

// ---- Messages ---------------------------------------------------------------------------------

std::string Text932(const char* utf8) {
  return platform::FromUtf8(utf8, platform::CodePage::ShiftJis);
}

void ShowErrorDialog(const std::string& message) {
  std::string text = message + "\n\n";
  text += Text932("☆★　トレース中の場合一時停止されます　★☆");
  text += "\n\n";
  text += Text932("[中止]:Systemを強制的に終了させる\n[無視]:実行を続ける\n[再試行]:内部デバッグ用\n");
  int32_t pressed = 0;
  if (g_host.trace != nullptr) {
    pressed = g_host.trace->ShowMessage(text.c_str(), kAbortRetryIgnoreHand);
  } else {
    // No trace to show it: the user's notice, with the same three answers.
    platform::NoticeRequest request;
    request.caption_utf8 = "ClassicStage";
    request.text_utf8 = platform::ToUtf8(text, platform::CodePage::ShiftJis);
    request.buttons = {platform::NoticeButton::Stop, platform::NoticeButton::Retry,
                       platform::NoticeButton::Continue};
    request.default_button = platform::NoticeButton::Continue;
    if (platform::ShowNotice(request) == platform::NoticeButton::Stop) pressed = kIdAbort;
  }
  if (pressed == kIdAbort) EndProcess();
  PauseForTrace();
}

void ShowFormattedError(const char* format, ...) {
  char text[4096] = {};
  va_list args;
  va_start(args, format);
  // vsnprintf cuts a longer message at the buffer's end.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  platform::NoticeRequest request;
  request.caption_utf8 = "ｴﾗｰ - ClassicStage";
  request.text_utf8 = platform::ToUtf8(text, platform::CodePage::ShiftJis);
  // Continue, the default, lets a run nobody watches go on; Retry pauses the trace debugger and
  // is offered only when the host has one.
  request.buttons = {platform::NoticeButton::Continue};
  if (g_host.mainWindow != nullptr) request.buttons.push_back(platform::NoticeButton::Retry);
  request.buttons.push_back(platform::NoticeButton::Stop);
  request.default_button = platform::NoticeButton::Continue;
  switch (platform::ShowNotice(request)) {
    case platform::NoticeButton::Stop:
      EndProcess();
    case platform::NoticeButton::Retry:
      PauseForTrace();
      break;
    default:
      break;
  }
}

// ---- Stopwatch --------------------------------------------------------------------------------

uint32_t CStopwatch::Now() {
  return g_host.timer != nullptr ? g_host.timer->GetTime() : 0;
}

CStopwatch::CStopwatch() : start_(Now()) {}

void CStopwatch::Restart() {
  start_ = Now();
}

uint32_t CStopwatch::Elapsed() {
  return Now() - start_;
}

void CStopwatch::SetElapsed(uint32_t value) {
  start_ = Now() - value;
}

}  // namespace classicstage

CLASSICSTAGE_EXPORT bool ClassicStageSetFormatConstants(const void* constants, size_t size) {
  return classicstage::SetLibraryFormatConstants(constants, size);
}
