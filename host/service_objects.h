// The small service objects the main system embeds and hands out by interface ID: the engine
// timer, the finalizer list, the game version, the web opener, the development tool's handle, the
// main EX string lookup and the holder of the VM.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/debug_output.h"
#include "foundation/host_interfaces.h"
#include "foundation/ref.h"
#include "foundation/window_interfaces.h"
#include "platform/desktop_open.h"
#include "vm/system_calls.h"

namespace brelvm {
class IVM;
}

namespace tarn {

// Milliseconds since the last component initialisation, on the engine clock.
class LTimer : public ITimer {
 public:
  uint32_t GetTime() override;
  void Start();

 private:
  uint32_t startTime_ = 0;
};

// Finalizers the engines register; released (not deleted) at the end of every VM run.
class CSetCallback : public ISetCallback {
 public:
  void SetCallback(IInterface* finalizer) override;
  // Releases every object in the list and empties it.
  void ReleaseAll();
  size_t Count() const { return objects_.size(); }

 private:
  std::vector<common::Ref<IInterface>> objects_;
};

class CGameVersion : public IGameVersion {
 public:
  int32_t SetGameVersion(int32_t version) override {
    version_ = version;
    return version_;
  }
  int32_t GetGameVersion() override { return version_; }

 private:
  int32_t version_ = 100;
};

// Opens web addresses and local HTML files with the desktop, after the player agreed.
class LOpenWeb : public IOpenWeb {
 public:
  // Only http:// and https:// addresses, and existing local .htm / .html files, are handed on.
  void OpenWeb(const char* address) override;
  // Only paths whose extension is html or htm (any case).
  void OpenHtmlFile(const char* path) override;

  // Whether an address counts as an internet address (the question asked depends on it).
  static bool IsInternetAddress(const std::string& address);
  static bool IsHtmlPath(const std::string& path);

  // What hands a target (UTF-8 address or host path) to the desktop; replaceable for tests.
  std::function<bool(const std::string&)> opener = platform::OpenWithDesktop;
};

// The development tool's handle from the command line (0 when none).
class CIDEWnd : public IIDEWnd {
 public:
  uint64_t GetHWND() override { return hwnd; }
  uint64_t hwnd = 0;
};

// Text values of the main EX data by key; the default when there is no such string.
class CEXFile {
 public:
  virtual ~CEXFile() = default;
  std::string GetEXString(const std::string& key, const std::string& defaultValue);
};

// The main system's hold on the VM.
class CVM {
 public:
  CVM();
  virtual ~CVM();
  // Releases a held VM, creates a new one and takes a reference to it.
  bool Create(void* instance);
  // Releases the held VM and the VM's own global reference.
  void Release();
  brelvm::IVM* Get() const { return vm_.get(); }

 private:
  common::Ref<brelvm::IVM> vm_;
};

}  // namespace tarn
