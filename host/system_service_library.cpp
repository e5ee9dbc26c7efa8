// The SystemService script library and its process-wide object.
#include "host/system_service_library.h"

#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "foundation/common.h"
#include "foundation/host_interfaces.h"
#include "foundation/interface_registry.h"
#include "foundation/startup_ini.h"
#include "foundation/system_helpers.h"
#include "foundation/window_interfaces.h"
#include "host/component_supplier.h"
#include "host/settings_files.h"
#include "host/surface_updater.h"
#include "image/canvas_maker.h"
#include "image/graph.h"
#include "media/sound/volume_valancer.h"
#include "platform/host_path.h"
#include "render/graph_engine.h"
#include "vm/hll.h"
#include "vm/system_calls.h"
#include "vm/vm_interfaces.h"

namespace systemservice_functions {

namespace t = hll::type;

// The functions of SystemService, one row each: number, name, result type, parameter types.
#define SYSTEMSERVICE_FUNCTIONS(F)                                                  \
  F(0, GetNumofVolumeGroup, t::kInt)                                                \
  F(1, GetVolumeGroupName, t::kInt, t::kInt, t::kRefString)                         \
  F(2, GetVolumeGroupVolume, t::kInt, t::kInt, t::kRefInt)                          \
  F(3, GetVolumeGroupDefaultVolume, t::kInt, t::kInt, t::kRefInt)                   \
  F(4, GetVolumeGroupMute, t::kInt, t::kInt, t::kRefInt)                            \
  F(5, SetVolumeGroupName, t::kInt, t::kInt, t::kString)                            \
  F(6, SetVolumeGroupVolume, t::kInt, t::kInt, t::kInt)                             \
  F(7, SetVolumeGroupMute, t::kInt, t::kInt, t::kBool)                              \
  F(8, GetGameVersion, t::kInt)                                                     \
  F(10, GetGameName, t::kVoid, t::kRefString)                                       \
  F(11, IsFullScreen, t::kInt)                                                      \
  F(12, ChangeNormalScreen, t::kInt)                                                \
  F(13, ChangeFullScreen, t::kInt)                                                  \
  F(14, InitWindowPosition, t::kInt)                                                \
  F(15, PresentScreen, t::kInt)                                                     \
  F(16, GetBaseViewWidth, t::kInt)                                                  \
  F(17, GetBaseViewHeight, t::kInt)                                                 \
  F(18, GetViewWidth, t::kInt)                                                      \
  F(19, GetViewHeight, t::kInt)                                                     \
  F(20, CaptureScreen, t::kInt, t::kArrayInt)                                       \
  F(21, CaptureScreenScaled, t::kInt, t::kArrayInt, t::kInt)                        \
  F(22, SetFreeViewSize, t::kVoid, t::kBool)                                        \
  F(23, GetFreeViewSize, t::kInt)                                                   \
  F(24, IsAvailable, t::kInt)                                                       \
  F(25, Bind, t::kInt)                                                              \
  F(26, StringToFloat, t::kInt, t::kString, t::kRefFloat)                           \
  F(27, SetDXOption0, t::kInt, t::kInt)                                             \
  F(28, GetDXOption0, t::kInt)                                                      \
  F(29, SetDXOption1, t::kInt, t::kInt)                                             \
  F(30, GetDXOption1, t::kInt)                                                      \
  F(31, SetWindowSetting, t::kInt, t::kInt, t::kInt)                                \
  F(32, GetWindowSetting, t::kInt, t::kInt, t::kRefInt)                             \
  F(33, SetMouseCursorConfig, t::kInt, t::kInt, t::kInt)                            \
  F(34, GetMouseCursorConfig, t::kInt, t::kInt, t::kRefInt)                         \
  F(35, GetGameFolder, t::kVoid, t::kRefString)                                     \
  F(36, GetLocalDate, t::kVoid, t::kRefInt, t::kRefInt, t::kRefInt, t::kRefInt)     \
  F(37, GetLocalTime, t::kVoid, t::kRefInt, t::kRefInt, t::kRefInt)                 \
  F(38, IsResetOnce, t::kInt)                                                       \
  F(39, Nop39, t::kVoid)                                                            \
  F(40, Nop40, t::kVoid)                                                            \
  F(41, OpenManual, t::kVoid)                                                       \
  F(42, ExistsManual, t::kInt)                                                      \
  F(43, IsEventQueued, t::kInt)                                                     \
  F(44, PopEvent, t::kInt, t::kRefInt)                                              \
  F(45, GetCPUInfo, t::kVoid, t::kRefString, t::kRefInt, t::kRefInt, t::kRefString) \
  F(46, GetPhysicalMemory, t::kVoid, t::kRefInt, t::kRefInt)                        \
  F(47, GetOSName, t::kVoid, t::kRefString)                                         \
  F(48, GetDesktopMode, t::kVoid, t::kRefString)                                    \
  F(49, DisableScreensaver, t::kVoid)                                               \
  F(50, GetProcessMemory, t::kInt)                                                  \
  F(51, GetGraphicsResourceSize, t::kInt)                                           \
  F(52, SetTextureSwitch, t::kVoid, t::kBool)                                       \
  F(53, GetTextureSwitch, t::kInt)

// The list above gives one set of rows to both the enum and the table, so a number, its name and
// its parameter types stay together. The enum's names serve as the case labels of the dispatcher.
// Number 9 has no row. A new function needs a row here and a case in SystemService_Dispatch.
enum Number : int32_t { SYSTEMSERVICE_FUNCTIONS(HLL_FUNCTION_NUMBER) };
constexpr hll::FunctionRow kRows[] = {SYSTEMSERVICE_FUNCTIONS(HLL_FUNCTION_ROW)};
constexpr auto kTable = hll::NumberedTable<hll::TableSize(kRows)>(kRows);

#undef SYSTEMSERVICE_FUNCTIONS

}  // namespace systemservice_functions

namespace systemservice {
namespace {

// Made by CreateSystemService and dropped by DestroySystemService. Pointers handed out by
// GetSystemService do not own it and end with the next call of either.
std::unique_ptr<CApp> g_app;

// Walks the supplier's rows and the ids of each row in order; the first row that lists IID_IGraph
// decides. If that row has no answer function the result is null, and later rows are not tried.
void* GraphFromSupplier() {
  int count = 0;
  const tarn::SupplierAnswer* rows = tarn::SupplierAnswers(count);
  for (int i = 0; i < count; ++i) {
    for (int k = 0; k < rows[i].id_count; ++k) {
      if (IsEqualInterfaceID(rows[i].ids[k], IID_IGraph)) {
        return rows[i].answer ? rows[i].answer() : nullptr;
      }
    }
  }
  return nullptr;
}

// Asked by CApp::BindInterfaces for the graph component, which does not come from the main system
// as the other interfaces do.
GraphComponentSource g_graphSource = GraphFromSupplier;

// The cast is unchecked, so the id must be the one that belongs to T. The slot is overwritten even
// on failure, with null.
template <class T>
bool Fetch(IMainSystem* main, const InterfaceID& id, T*& slot) {
  slot = static_cast<T*>(main->QueryInterface(&id));
  return slot != nullptr;
}

}  // namespace

CApp::~CApp() {
  sendQueue.Clear();
  receiveQueue.Clear();
}

// Binding is lazy: the script functions that need the interfaces call it through Bound(), and once
// it has succeeded the flag makes it a cheap test. Until then each call starts again from the
// first interface, so a component that turns up later is still found.
bool CApp::BindInterfaces() {
  if (bound) return true;
  IMainSystem* main = mainsystem::GetMainSystem();
  if (main == nullptr) return false;
  if (!Fetch(main, IID_IGameVersion, gameVersion)) return false;
  graph = g_graphSource ? g_graphSource() : nullptr;
  if (graph == nullptr) return false;
  // The chain stops at the first interface that is missing. Slots filled before that keep their
  // values, but bound stays false, so Bound() does not hand the object out.
  if (!Fetch(main, IID_IFullScreen, fullScreen) || !Fetch(main, IID_IDXOption, dxOption) ||
      !Fetch(main, IID_ITarnIni, ini) || !Fetch(main, IID_IDorvPath, paths) ||
      !Fetch(main, tarn::IID_IWindowSetting, windowSetting) ||
      !Fetch(main, IID_IMouseCursorConfig, cursorConfig) ||
      !Fetch(main, IID_IDisableScreensaver, screensaver) ||
      !Fetch(main, IID_IMainWindow3, mainWindow) || !Fetch(main, IID_IOpenWeb, openWeb) ||
      !Fetch(main, IID_IReset2, reset)) {
    return false;
  }
  // Runs once, at the successful binding: events queued before that moment are dropped, and
  // scripts see only those that arrive afterwards.
  eventQueue.clear();
  bound = true;
  return true;
}

bool CreateSystemService() {
  // The old object is destroyed before the new one is built; the assignment alone would have both
  // alive for a moment. The new object starts unbound.
  g_app.reset();
  g_app = std::make_unique<CApp>();
  return true;
}

void DestroySystemService() {
  g_app.reset();
}

CApp* GetSystemService() {
  return g_app.get();
}

void SetGraphComponentSource(GraphComponentSource source) {
  // Null puts the default source back. An object that is already bound keeps the graph it has; the
  // new source counts from the next binding.
  g_graphSource = source ? source : GraphFromSupplier;
}

}  // namespace systemservice

namespace {

using systemservice::CApp;

// Binds the library object; null when there is none or binding fails.
CApp* Bound() {
  CApp* app = systemservice::GetSystemService();
  // The order matters: the object is tested before BindInterfaces is called on it.
  return app != nullptr && app->BindInterfaces() ? app : nullptr;
}

// Asks the main system directly instead of going through Bound(), so the volume functions work
// even when some other interface of the library cannot be bound.
IVolumeValancer* Volumes() {
  return mainsystem::QueryMain<IVolumeValancer>(IID_IVolumeValancer);
}

// The volume manager when `index` names one of its groups.
IVolumeValancer* VolumeGroup(int32_t index) {
  IVolumeValancer* volumes = Volumes();
  // The negative test comes before the cast, since -1 as unsigned would be a huge number. With 3
  // groups, indexes 0 to 2 pass and 3 gives null.
  if (volumes == nullptr || index < 0 || uint32_t(index) >= volumes->GetGroupCount()) {
    return nullptr;
  }
  return volumes;
}

// Takes a script argument and an interface's answer as they come: a null target is skipped, and a
// null text empties the target.
void SetText(IString* target, const char* text) {
  if (target != nullptr) target->Set(text != nullptr ? text : "");
}

void SetRef(int32_t* target, int32_t value) {
  if (target != nullptr) *target = value;
}

// The manual's page under the game folder: a regular file that stays inside that folder.
std::string ManualPath(CApp& app) {
  // Only builds the text; the checks are in ManualExists. A null folder counts as empty because
  // std::string cannot be made from null. No separator is added, so the folder has to end with its
  // own.
  const char* folder = app.paths->GetGameFolder();
  return std::string(folder ? folder : "") + "Manual\\index.html";
}

bool ManualExists(CApp& app) {
  const char* folder = app.paths->GetGameFolder();
  // With an empty folder the page would become the relative path Manual\index.html, which belongs
  // to no game folder.
  if (folder == nullptr || *folder == '\0') return false;
  // Both paths are turned into host paths first, because a backslash is an ordinary character in a
  // Linux file name and the file system calls below would not split on it.
  const std::string root = platform::ResolveHostPath(folder);
  const std::string page = platform::ResolveHostPath(ManualPath(app));
  if (root.empty() || page.empty()) return false;
  std::error_code error;
  // Unlike status, symlink_status does not follow a link at the page itself, so an index.html that
  // is a link is not a regular file and is refused.
  const auto status = std::filesystem::symlink_status(page, error);
  if (error || !std::filesystem::is_regular_file(status)) return false;
  // A link in a folder above the page could still lead out of the game folder.
  const auto real = std::filesystem::canonical(page, error);
  if (error) return false;
  // The root is resolved as well, so that both sides are compared in the same form. If /games/a is
  // a link to /data/a, the page resolves to /data/a/Manual/index.html and would not lie under the
  // unresolved root.
  const auto realRoot = std::filesystem::canonical(root, error);
  if (error) return false;
  return platform::IsInsideFolder(realRoot.string(), real.string());
}

// Bytes of physical memory: total and available (MemAvailable, else free memory).
bool PhysicalMemory(uint64_t& total, uint64_t& available) {
  std::ifstream meminfo("/proc/meminfo");
  bool haveTotal = false, haveAvailable = false;
  std::string key;
  uint64_t kib = 0;
  std::string unit;
  // Reads lines of the form "MemTotal: 2048 kB" as three words. The first read that does not fit
  // this pattern ends the loop; the two wanted lines stand near the top of the file.
  while (meminfo >> key >> kib >> unit) {
    // The file counts in units of 1024 bytes, so 2048 becomes 2097152.
    if (key == "MemTotal:") total = kib * 1024, haveTotal = true;
    if (key == "MemAvailable:") available = kib * 1024, haveAvailable = true;
  }
  // One value alone is not enough: older kernels have no MemAvailable line. In that case both
  // values are taken from sysinfo, so total and available come from the same source.
  if (haveTotal && haveAvailable) return true;
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return false;
  // sysinfo counts in blocks of mem_unit bytes. The cast widens the count before the
  // multiplication, which could overflow where unsigned long has 32 bits.
  total = uint64_t(info.totalram) * info.mem_unit;
  available = uint64_t(info.freeram) * info.mem_unit;
  return true;
}

// The resident set of this process in bytes, 0 when it cannot be read.
uint64_t ProcessWorkingSet() {
  std::ifstream statm("/proc/self/statm");
  uint64_t size = 0, resident = 0;
  // The first two fields of statm are the total and the resident size, both in pages; the total is
  // read only to get past it.
  if (!(statm >> size >> resident)) return 0;
  const long page = sysconf(_SC_PAGESIZE);
  // For example, 25600 resident pages of 4096 bytes are 104857600 bytes, which GetProcessMemory
  // reports as 100.
  return page > 0 ? resident * uint64_t(page) : 0;
}

// The picture on the screen, reduced by the divisor, into the array: one element per pixel,
// the pixel's four bytes (R, G, B, A) read as a little-endian int, rows from the top.
bool CaptureScreen(IVMArray* pixels, int32_t divisor) {
  CApp* app = Bound();
  // Only powers of two pass: 4 & 3 is 0, while 6 & 5 is 4 and is refused. The test for less than 1
  // comes first because 0 would pass the bit test and then be divided by.
  if (app == nullptr || divisor < 1 || (divisor & (divisor - 1)) != 0) return false;
  IMainSystem* main = mainsystem::GetMainSystem();
  if (main == nullptr || pixels == nullptr) return false;
  const int32_t width = app->mainWindow->GetViewWidth();
  const int32_t height = app->mainWindow->GetViewHeight();
  if (width <= 0 || height <= 0) return false;

  common::Ref<ISurface> view;
  common::Ref<ISurface> reduced;
  {
    // The block limits the maker's life: its reference is released as soon as the surfaces exist.
    auto maker = common::AdoptRef(canvasmaker::GetCanvasMaker());
    if (maker == nullptr) return false;
    // The view surface has the full view size even for a reduced capture, because CaptureView
    // fills a view-sized target and the reduction follows as a separate step. The copy loop at the
    // end relies on the 32 bits, four bytes per pixel.
    view = common::AdoptRef(maker->CreateSurface(width, height, 32));
    if (divisor != 1) {
      // The division drops the remainder: a view of 1280 x 720 with divisor 4 gives 320 x 180, and
      // a width of 1366 gives 341.
      reduced = common::AdoptRef(maker->CreateSurface(width / divisor, height / divisor, 32));
    }
  }
  if (view == nullptr || (divisor != 1 && reduced == nullptr)) return false;
  {
    // The one way the host reads the screen back, as the screenshots do.
    auto engine =
        common::AdoptRef(static_cast<IGraphEngine*>(main->QueryInterface(&IID_IGraphEngine)));
    // The reference that came with the query is adopted, so it is released at the end of this
    // block on success and on failure alike.
    if (engine == nullptr || !tarn::CaptureView(engine.get(), view.get())) return false;
  }
  ISurface* picture = view.get();
  if (divisor != 1) {
    // Scales the whole view onto the whole reduced surface. Source positions are floats, so the
    // full width and height are passed even where the division above left a remainder.
    static_cast<IGraph*>(app->graph)
        ->StretchCopy(reduced.get(), 0, 0, reduced->GetWidth(), reduced->GetHeight(), view.get(),
                      0.0f, 0.0f, float(width), float(height));
    picture = reduced.get();
  }

  const int32_t w = picture->GetWidth();
  const int32_t h = picture->GetHeight();
  // Multiplied in 64 bits so that the check sees the true count; 65536 x 65536 would wrap to 0 in
  // 32 bits. The limit is there because the array's size is passed as an int32_t.
  const int64_t count = int64_t(w) * int64_t(h);
  if (count > INT32_MAX) return false;
  const int32_t size = int32_t(count);
  // The script's array is first touched here, so a capture that failed earlier leaves its contents
  // as they were.
  if (!pixels->Alloc(&size, 1)) return false;
  int32_t* out = pixels->GetIntPtr(0);
  // The loop below writes through a bare pointer without further checks, so the array must hold
  // exactly the number of elements asked for.
  if (out == nullptr || pixels->GetNumof() != uint32_t(size)) return false;
  for (int32_t y = 0; y < h; ++y) {
    // The address is fetched anew for each row, so the surface may have padding between its rows;
    // the array has none.
    const uint8_t* row = picture->GetPixelAddress(0, y);
    // The bytes are put together by shifts, which gives the same value on any host. R 0x10, G
    // 0x20, B 0x30, A 0xFF become 0xFF302010, a negative number for the script. The unsigned casts
    // keep the shift by 24 from running into the sign bit.
    for (int32_t x = 0; x < w; ++x, row += 4) {
      *out++ = int32_t(uint32_t(row[0]) | uint32_t(row[1]) << 8 | uint32_t(row[2]) << 16 |
                       uint32_t(row[3]) << 24);
    }
  }
  return true;
}

bool LocalNow(std::tm& out) {
  // localtime_r fills the caller's struct, where localtime would use a buffer shared by the whole
  // process.
  const std::time_t now = std::time(nullptr);
  return localtime_r(&now, &out) != nullptr;
}

}  // namespace

// Runs one script call: args holds the parameters in the order of the function's row, and result
// takes the answer. The return value is false only for a number without a row; a function that
// fails still returns true and reports through result. Functions declared kVoid leave result
// alone.
bool SystemService_Dispatch(int32_t function, uint64_t* args, uint64_t* result) {
  using namespace systemservice_functions;
  if (!hll::IsFunction(kTable, function)) return false;
  switch (Number(function)) {
    case kGetNumofVolumeGroup: {
      IVolumeValancer* volumes = Volumes();
      hll::SetInt(result, volumes ? int32_t(volumes->GetGroupCount()) : 0);
      break;
    }
    case kGetVolumeGroupName: {
      IVolumeValancer* volumes = VolumeGroup(hll::Int(args, 0));
      const char* name = volumes ? volumes->GetGroupName(uint32_t(hll::Int(args, 0))) : nullptr;
      IString* target = hll::String(args, 1);
      // The script's string changes only on success; with a bad index or no name it keeps its text
      // and the answer is 0.
      if (name != nullptr && target != nullptr) target->Set(name);
      hll::SetInt(result, name != nullptr && target != nullptr ? 1 : 0);
      break;
    }
    case kGetVolumeGroupVolume:
    case kGetVolumeGroupDefaultVolume:
    case kGetVolumeGroupMute: {
      const int32_t index = hll::Int(args, 0);
      IVolumeValancer* volumes = VolumeGroup(index);
      int32_t* target = hll::IntRef(args, 1);
      // Index and target are checked once for all three getters, so the lines below can use both
      // freely.
      if (volumes == nullptr || target == nullptr) {
        hll::SetInt(result, 0);
        break;
      }
      if (function == kGetVolumeGroupVolume) *target = volumes->GetVolume(uint32_t(index));
      if (function == kGetVolumeGroupDefaultVolume)
        *target = volumes->GetDefaultVolume(uint32_t(index));
      if (function == kGetVolumeGroupMute) *target = volumes->GetMute(uint32_t(index)) ? 1 : 0;
      hll::SetInt(result, 1);
      break;
    }
    case kSetVolumeGroupName:
    case kSetVolumeGroupVolume:
    case kSetVolumeGroupMute: {
      const int32_t index = hll::Int(args, 0);
      IVolumeValancer* volumes = VolumeGroup(index);
      if (volumes == nullptr) {
        hll::SetInt(result, 0);
        break;
      }
      if (function == kSetVolumeGroupName) {
        IString* name = hll::String(args, 1);
        const char* text = name ? name->GetText() : nullptr;
        // A missing text sets an empty name and still counts as success.
        volumes->SetGroupName(uint32_t(index), text ? text : "");
      }
      if (function == kSetVolumeGroupVolume) volumes->SetVolume(uint32_t(index), hll::Int(args, 1));
      if (function == kSetVolumeGroupMute)
        volumes->SetMute(uint32_t(index), hll::Bool(args, 1) ? 1 : 0);
      hll::SetInt(result, 1);
      break;
    }
    case kGetGameVersion: {
      CApp* app = Bound();
      hll::SetInt(result, app ? app->gameVersion->GetGameVersion() : 0);
      break;
    }
    case kGetGameName: {
      CApp* app = Bound();
      // Without a binding the target is emptied, not left with its old text.
      SetText(hll::String(args, 0), app ? app->ini->GetGameName() : "");
      break;
    }
    case kIsFullScreen: {
      CApp* app = Bound();
      hll::SetInt(result, app && app->fullScreen->IsFullScreen() ? 1 : 0);
      break;
    }
    case kChangeNormalScreen: {
      CApp* app = Bound();
      hll::SetInt(result, app && app->fullScreen->LeaveFullScreen() ? 1 : 0);
      break;
    }
    case kChangeFullScreen: {
      CApp* app = Bound();
      hll::SetInt(result, app && app->fullScreen->EnterFullScreen() ? 1 : 0);
      break;
    }
    case kInitWindowPosition: {
      CApp* app = Bound();
      if (app) app->mainWindow->ResetPlacement();
      hll::SetInt(result, app ? 1 : 0);
      break;
    }
    case kPresentScreen: {
      CApp* app = Bound();
      hll::SetInt(result, app && app->mainWindow->Present() ? 1 : 0);
      break;
    }
    case kGetBaseViewWidth:
    case kGetBaseViewHeight:
    case kGetViewWidth:
    case kGetViewHeight: {
      CApp* app = Bound();
      int32_t value = 0;
      if (app) {
        IMainWindow3* window = app->mainWindow;
        value = function == kGetBaseViewWidth    ? window->GetBaseViewWidth()
                : function == kGetBaseViewHeight ? window->GetBaseViewHeight()
                : function == kGetViewWidth      ? window->GetViewWidth()
                                                 : window->GetViewHeight();
      }
      // Without a binding the size is 0.
      hll::SetInt(result, value);
      break;
    }
    case kCaptureScreen:
      // Divisor 1 takes the same path as the scaled capture but makes no second surface.
      hll::SetInt(result, CaptureScreen(hll::Array(args, 0), 1) ? 1 : 0);
      break;
    case kCaptureScreenScaled:
      hll::SetInt(result, CaptureScreen(hll::Array(args, 0), hll::Int(args, 1)) ? 1 : 0);
      break;
    case kSetFreeViewSize: {
      CApp* app = Bound();
      if (app) app->mainWindow->SetFreeViewSize(hll::Bool(args, 0));
      break;
    }
    case kGetFreeViewSize: {
      CApp* app = Bound();
      hll::SetInt(result, app && app->mainWindow->GetFreeViewSize() ? 1 : 0);
      break;
    }
    case kIsAvailable:
      hll::SetInt(result, Bound() ? 1 : 0);
      break;
    case kBind:
      // Binds ahead of time. The answer is 1 whether or not the binding worked; IsAvailable is the
      // function that tells.
      Bound();
      hll::SetInt(result, 1);
      break;
    case kStringToFloat: {
      IString* text = hll::String(args, 0);
      float* target = hll::FloatRef(args, 1);
      const char* chars = text ? text->GetText() : nullptr;
      float value = 0.0f;
      // NOLINTNEXTLINE(cert-err34-c): a text that is no number is an answer of 0, not an error.
      const bool converted = chars != nullptr && std::sscanf(chars, "%f", &value) == 1;
      // Only the start of the text has to be a number: "1.5abc" stores 1.5 and answers 1. With
      // "abc" or an empty text nothing is read, the target keeps its value and the answer is 0.
      if (converted && target != nullptr) *target = value;
      hll::SetInt(result, converted ? 1 : 0);
      break;
    }
    case kSetDXOption0:
    case kSetDXOption1: {
      CApp* app = Bound();
      const uint32_t option = function == kSetDXOption0 ? 0 : 1;
      hll::SetInt(result,
                  app && app->dxOption->SetOption(option, uint32_t(hll::Int(args, 0))) ? 1 : 0);
      break;
    }
    case kGetDXOption0:
    case kGetDXOption1: {
      CApp* app = Bound();
      uint32_t value = 0;
      // A failed GetOption may have left something in value, so it is set back to 0.
      if (!app || !app->dxOption->GetOption(function == kGetDXOption0 ? 0 : 1, &value)) value = 0;
      hll::SetInt(result, int32_t(value));
      break;
    }
    case kSetWindowSetting: {
      CApp* app = Bound();
      // Without a binding the answer is 1; otherwise it tells whether the settings object took the
      // value. SetMouseCursorConfig and the two matching getters answer in the same way.
      hll::SetInt(result, app ? (app->windowSetting->SetValue(uint32_t(hll::Int(args, 0)),
                                                              uint32_t(hll::Int(args, 1)))
                                     ? 1
                                     : 0)
                              : 1);
      break;
    }
    case kGetWindowSetting:
    case kGetMouseCursorConfig: {
      CApp* app = Bound();
      if (!app) {
        hll::SetInt(result, 1);
        break;
      }
      uint32_t value = 0;
      const uint32_t id = uint32_t(hll::Int(args, 0));
      const bool ok = function == kGetWindowSetting ? app->windowSetting->GetValue(id, &value)
                                                    : app->cursorConfig->GetConfig(id, &value);
      // The script's variable is written only when the id was read; otherwise it keeps its old
      // value.
      if (ok) SetRef(hll::IntRef(args, 1), int32_t(value));
      hll::SetInt(result, ok ? 1 : 0);
      break;
    }
    case kSetMouseCursorConfig: {
      CApp* app = Bound();
      hll::SetInt(result, app ? (app->cursorConfig->SetConfig(uint32_t(hll::Int(args, 0)),
                                                              uint32_t(hll::Int(args, 1)))
                                     ? 1
                                     : 0)
                              : 1);
      break;
    }
    case kGetGameFolder: {
      CApp* app = Bound();
      SetText(hll::String(args, 0), app ? app->paths->GetGameFolder() : "");
      break;
    }
    case kGetLocalDate: {
      std::tm now{};
      if (LocalNow(now)) {
        // tm_year counts from 1900 and tm_mon from 0, so 100 and 11 become year 2000 and month 12.
        // The weekday further down is passed as it is, with 0 for Sunday. If the local time cannot
        // be had, none of the four variables changes.
        SetRef(hll::IntRef(args, 0), now.tm_year + 1900);
        SetRef(hll::IntRef(args, 1), now.tm_mon + 1);
        SetRef(hll::IntRef(args, 2), now.tm_mday);
        SetRef(hll::IntRef(args, 3), now.tm_wday);
      }
      break;
    }
    case kGetLocalTime: {
      std::tm now{};
      if (LocalNow(now)) {
        SetRef(hll::IntRef(args, 0), now.tm_hour);
        SetRef(hll::IntRef(args, 1), now.tm_min);
        SetRef(hll::IntRef(args, 2), now.tm_sec);
      }
      break;
    }
    case kIsResetOnce: {
      CApp* app = Bound();
      // Without a binding the answer is 1, the same as for a requested reset.
      hll::SetInt(result, app ? (app->reset->IsResetRequested() ? 1 : 0) : 1);
      break;
    }
    // These numbers are accepted and do nothing, so scripts that call them still run.
    case kNop39:
    case kNop40:
      break;
    case kOpenManual: {
      CApp* app = Bound();
      // The page is checked at each call, just before it is opened. OpenHtmlFile gets the path
      // with its backslash, not the host path that ManualExists worked out for its checks.
      if (app && ManualExists(*app)) app->openWeb->OpenHtmlFile(ManualPath(*app).c_str());
      break;
    }
    case kExistsManual: {
      CApp* app = Bound();
      hll::SetInt(result, app && ManualExists(*app) ? 1 : 0);
      break;
    }
    case kIsEventQueued: {
      CApp* app = Bound();
      hll::SetInt(result, app && !app->eventQueue.empty() ? 1 : 0);
      break;
    }
    case kPopEvent: {
      CApp* app = Bound();
      int32_t* target = hll::IntRef(args, 0);
      // The target is part of the condition so that a call without one does not lose an event.
      // Events leave in the order they were queued, one per call.
      if (app && !app->eventQueue.empty() && target != nullptr) {
        *target = app->eventQueue.front();
        app->eventQueue.pop_front();
        hll::SetInt(result, 1);
      } else {
        hll::SetInt(result, 0);
      }
      break;
    }
    case kGetCPUInfo: {
      IString* vendor = hll::String(args, 0);
      int32_t* signature = hll::IntRef(args, 1);
      int32_t* features = hll::IntRef(args, 2);
      IString* brand = hll::String(args, 3);
      // All four targets are needed; if one is missing, none is written.
      if (!vendor || !signature || !features || !brand) break;
      const win32only::CPUName cpu = win32only::GetCPUName();
      vendor->Set(cpu.vendor.c_str());
      *signature = int32_t(cpu.signature);
      *features = int32_t(cpu.features);
      brand->Set(cpu.brand.c_str());
      break;
    }
    case kGetPhysicalMemory: {
      int32_t* total = hll::IntRef(args, 0);
      int32_t* used = hll::IntRef(args, 1);
      uint64_t bytes = 0, available = 0;
      // Both answers are in MiB, hence the shift by 20, and the second is the memory in use, not
      // the free part. With 16 GiB in total and 10 GiB available the script gets 16384 and 6144.
      if (!total || !used || !PhysicalMemory(bytes, available)) break;
      *total = int32_t(bytes >> 20);
      *used = int32_t((bytes - available) >> 20);
      break;
    }
    case kGetOSName:
    case kGetDesktopMode: {
      IString* target = hll::String(args, 0);
      if (target == nullptr) break;
      std::string text;
      if (function == kGetOSName) {
        win32only::GetOSName(text);
      } else {
        win32only::GetDesktopModeText(text);
      }
      target->Set(text.c_str());
      break;
    }
    case kDisableScreensaver: {
      CApp* app = Bound();
      // This goes one way: the library has no function that lets the screensaver run again.
      if (app) app->screensaver->SetDisableScreensaver(true);
      break;
    }
    case kGetProcessMemory:
      hll::SetInt(result, int32_t(ProcessWorkingSet() >> 20));
      break;
    case kGetGraphicsResourceSize:
    case kSetTextureSwitch:
    case kGetTextureSwitch: {
      // The renderer's resource total and its texture switch (mip-level colouring); 0 and
      // nothing done without a renderer.
      IMainSystem* main = mainsystem::GetMainSystem();
      // Goes to the main system without Bound(), so these three work even when the library's own
      // interfaces are not bound. The query's reference is adopted and released at the end of the
      // case.
      auto engine = common::Ref<IGraphEngine>::Adopt(
          main ? static_cast<IGraphEngine*>(main->QueryInterface(&IID_IGraphEngine)) : nullptr);
      // The setter is declared kVoid, so it leaves before the answer is written.
      if (function == kSetTextureSwitch) {
        if (engine != nullptr) engine->SetMipmapColoring(hll::Bool(args, 0));
        break;
      }
      int32_t answer = 0;
      if (engine != nullptr) {
        answer = function == kGetGraphicsResourceSize ? int32_t(engine->GetVideoMemoryUsage())
                                                      : int32_t(engine->GetMipmapColoring());
      }
      hll::SetInt(result, answer);
      break;
    }
  }
  return true;
}

namespace tarn {

bool RegisterSystemServiceLibrary() {
  // The binder gets the same table that the dispatcher checks numbers against, so the declared
  // types and the accepted numbers cannot drift apart.
  return hllbinder::RegisterBuiltinDispatch("SystemService", SystemService_Dispatch,
                                            systemservice_functions::kTable);
}

}  // namespace tarn
