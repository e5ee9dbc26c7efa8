// The world the parts engine's tests run in, starting only what a test asks for:
// - always: a fake main system (virtual clock, a 1024 x 768 game screen, start ini with code name
//   "code.plb", paths with a temporary game folder and save root, debug mode off) registered as
//   the main system, with the temporary folder as the base folder;
// - StartSurfaces: the real canvas maker and pixel operations;
// - StartCG: those, the image reader, the archive factory and the CG manager over "codeCG.kpa"
//   holding the given pictures;
// - StartSprites: a hidden window with the GL renderer (llvmpipe when headless) and an
//   initialised sprite engine on it;
// - StartText: the text-surface service (the dash bars of text);
// - StartSound: the sound engine over the manual audio device, its clock a step clock that moves
//   only with sound(). Render; the named sounds are found in "codeSound.kpa".
// Everything started is torn down in the engine's order when the world ends.
//
//   testsupport::PartsWorld world;
//   ASSERT_TRUE(world.StartCG({{"pic", testsupport::PartsPicture::Pattern(100, 50)}}));
//   partsengine::CSpriteSurface holder;
//   ASSERT_TRUE(holder.LoadCG("pic"));
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/host_interfaces.h"
#include "foundation/interface.h"
#include "foundation/interface_registry.h"
#include "foundation/startup_ini.h"
#include "foundation/window_interfaces.h"
#include "platform/win_types.h"
#include "tests/support/temp_dir.h"

class IGraphEngine;
class ISurface;

namespace graphengined3d11 {
class CGraphEngine;
}

namespace testsupport {

class SoundEngineRun;

inline constexpr int32_t kPartsScreenWidth = 1024;
inline constexpr int32_t kPartsScreenHeight = 768;

// Every interface the parts engine asks of the main system.
class PartsMainSystem final : public IMainSystem,
                              public IMainWindow3,
                              public ITimer,
                              public IDorvPath,
                              public IDebugMode {
 public:
  PartsMainSystem();

  void* QueryInterface(const InterfaceID* id) override;
  // IMainWindow3
  platform::HWND GetHWND() override { return window; }
  bool ResetPlacement() override { return true; }
  bool IsForeground() override { return true; }
  bool Present() override { return true; }
  int32_t GetBaseViewWidth() override { return screenWidth; }
  int32_t GetBaseViewHeight() override { return screenHeight; }
  int32_t GetViewWidth() override { return screenWidth; }
  int32_t GetViewHeight() override { return screenHeight; }
  void SetFreeViewSize(bool) override {}
  bool GetFreeViewSize() override { return false; }
  // ITimer: the virtual clock, moved only by the test.
  uint32_t GetTime() override { return time; }
  // IDorvPath
  const char* GetGameFolder() override { return gameFolder.c_str(); }
  const char* GetSecondFolder() override { return gameFolder.c_str(); }
  const char* GetSaveRoot() override { return saveRoot.c_str(); }
  // IDebugMode
  bool IsDebugMode() override { return debugMode; }

  startup::CIniFile ini;
  std::vector<InterfaceID> missing;  // IDs answered with null
  std::string gameFolder;
  std::string saveRoot;
  int32_t screenWidth = kPartsScreenWidth;
  int32_t screenHeight = kPartsScreenHeight;
  uint32_t time = 0;
  bool debugMode = false;
  platform::HWND window = nullptr;
  IGraphEngine* renderer = nullptr;  // answered with a reference added
};

// 32-bit pictures for the CG archive, laid down as uncompressed TGA files.
struct PartsPicture {
  // The R, G, B, A bytes of Pattern at (x, y): every pixel differs from its neighbours and
  // alpha is never 0.
  static uint32_t PatternPixel(int32_t x, int32_t y);
  static std::vector<uint8_t> Pattern(int32_t width, int32_t height);
  // A picture of the given RGBA values (0xRRGGBBAA), row by row from the top.
  static std::vector<uint8_t> FromPixels(int32_t width, int32_t height,
                                         const std::function<uint32_t(int32_t, int32_t)>& pixel);
};

class PartsWorld {
 public:
  PartsWorld();
  ~PartsWorld();
  PartsWorld(const PartsWorld&) = delete;
  PartsWorld& operator=(const PartsWorld&) = delete;

  bool StartSurfaces();
  // Pictures by name in the CG archive.
  bool StartCG(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& pictures);
  bool StartSprites();
  bool StartText();
  // Sound files by name in the sound archive; started after StartCG when a test wants both.
  bool StartSound(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& sounds);

  PartsMainSystem& host() { return host_; }
  TempDir& dir() { return dir_; }
  // The renderer of StartSprites (null before).
  graphengined3d11::CGraphEngine* renderer() { return renderer_; }
  // The sound engine's run of StartSound (null before).
  SoundEngineRun* sound() { return sound_.get(); }

  // Builds the sprite engine's current list and captures the screen into a new full-size
  // surface (null on failure); the list is emptied afterwards.
  ISurface* CaptureFrame();

 private:
  TempDir dir_;
  PartsMainSystem host_;
  std::string previousBase_;
  bool surfaces_ = false;
  bool cg_ = false;
  bool sprites_ = false;
  bool text_ = false;
  graphengined3d11::CGraphEngine* renderer_ = nullptr;
  std::unique_ptr<SoundEngineRun> sound_;
};

}  // namespace testsupport
