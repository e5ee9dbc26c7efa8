// The one list of the built-in script libraries of the host, the data and the image subsystems.
#include "host/script_libraries.h"

#include "adv/adv_engine.h"
#include "adv/brusk_adv_engine.h"
#include "data/common_system_data_library.h"
#include "data/kpa_library.h"
#include "data/main_ex_library.h"
#include "data/pass_register_library.h"
#include "debugger/logviewer/lobrin_log_viewer.h"
#include "engine3d/particles/tesk_engine_library.h"
#include "host/clipboard_library.h"
#include "host/file_dialog_library.h"
#include "host/file_operation_library.h"
#include "host/glimber_model_library.h"
#include "host/http_downloader_library.h"
#include "host/input_string_library.h"
#include "host/install_info_library.h"
#include "host/math_library.h"
#include "host/msg_skip.h"
#include "host/output_log_library.h"
#include "host/system_service_library.h"
#include "host/text_file_library.h"
#include "host/vs_file_library.h"
#include "image/cg_manager_library.h"
#include "image/text_surface_library.h"
#include "media/input/input_engine.h"
#include "media/sound/sound_engine_library.h"
#include "parts/api/parts_api.h"
#include "render/sprites/sprite_engine.h"

namespace tarn {

// Makes the built-in libraries available to scripts by calling each one's register function in
// turn. The calls run straight through: their results are not looked at, so a registration that
// fails neither stops the later ones nor is reported from here. A new built-in library needs its
// header included above and its call added to this list.
void RegisterScriptLibraries() {
  // Needs no log output yet, because the dispatch function looks for one on every call.
  RegisterOutputLogLibrary();
  mainex::RegisterMainEXFileLibrary();
  kpafactory::RegisterKPAFactoryLibrary();
  commonsystemdata::RegisterCommonSystemDataLibrary();
  passregister::RegisterPassRegisterLibrary();
  RegisterFileOperationLibrary();
  // Installs only the dispatch function and table. The store of read flags comes from
  // CreateMsgSkip and is fetched on each call, so it need not exist at this point.
  RegisterMsgSkipLibrary();
  RegisterTextFileLibrary();
  RegisterVSFileLibrary();
  RegisterSystemServiceLibrary();
  // The random generators are not made here; they have their own component step,
  // CreateMathRandomGenerators.
  RegisterMathLibrary();
  RegisterHTTPDownloaderLibrary();
  RegisterGlimberModelEngineLibrary();
  RegisterClipboardLibrary();
  RegisterInstallInfoLibrary();
  RegisterInputStringLibrary();
  RegisterFileDialogLibrary();
  cgmanager::RegisterCGManagerLibrary();
  quade::RegisterQuadeInputEngineLibrary();
  vosk::RegisterVoskSoundEngineLibrary();
  textsurface::RegisterTextSurfaceManagerLibrary();
  pirrow::RegisterPirrowSpriteEngineLibrary();
  partsapi::RegisterPartsEngineLibrary();
  teskapi::RegisterTeskEngineLibrary();
  brusk::RegisterBruskADVEngineLibrary();
  advengine::RegisterADVEngineLibrary();
  lobrin::RegisterLobrinLogViewerLibrary();
}

}  // namespace tarn
