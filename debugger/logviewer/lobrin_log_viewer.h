// The LobrinLogViewer script library: a text log that a game script keeps in a window of its
// own. One viewer per process, made by the component start-up and made anew at every reset.
#pragma once

#include <cstdint>
#include <string>

#include "debugger/logviewer/log_list.h"
#include "debugger/logviewer/log_viewer_window.h"
#include "foundation/interface.h"

namespace lobrin {

// The finalizer the viewer registers with the host at every Open: the host releases it when a
// run of the script ends. Release runs the owner's Finalize once and forgets the owner.
template <class T>
class CFinalizer : public IInterface {
 public:
  explicit CFinalizer(T* owner) : owner_(owner) {}
  int32_t AddRef() override { return 1; }
  int32_t Release() override {
    if (owner_ != nullptr) {
      T* owner = owner_;
      owner_ = nullptr;
      owner->Finalize();
    }
    return 0;
  }
  bool HasOwner() const { return owner_ != nullptr; }

 private:
  T* owner_;
};

class CLobrinSetting {
 public:
  virtual ~CLobrinSetting() = default;
  bool autoScroll = true;
};

class CLobrinLogViewer {
 public:
  explicit CLobrinLogViewer(void* instance);
  virtual ~CLobrinLogViewer();
  CLobrinLogViewer(const CLobrinLogViewer&) = delete;
  CLobrinLogViewer& operator=(const CLobrinLogViewer&) = delete;

  // Functions 0 to 6 of the library.
  bool Open();
  bool Close();
  bool IsOpen() const { return window_.IsOpen(); }
  void SetTitle(const std::string& title) { title_ = title; }
  bool AddText(const std::string& text);
  bool Clear();
  // Keeps the folder when it lies inside the game's save root, else none (no position file).
  void SetSaveFolder(const std::string& folder);

  // The end of a run: the open window goes (and writes its position).
  void Finalize();

  CLogList& GetLog() { return log_; }
  CLobrinSetting& GetSettings() { return settings_; }
  const std::string& GetTitle() const { return title_; }
  const std::string& GetSaveFolder() const { return saveFolder_; }
  CLogViewerWindow& GetWindow() { return window_; }
  CFinalizer<CLobrinLogViewer>& GetFinalizer() { return finalizer_; }

 private:
  CFinalizer<CLobrinLogViewer> finalizer_;
  CLobrinSetting settings_;
  CLogList log_;
  std::string title_;
  CLogViewerWindow window_;
  std::string saveFolder_;
  void* instance_;
};

// The save folder a script's text names: an absolute folder (engine form) inside the main
// system's save root as it stands, a relative one that stays inside joined to that root; empty
// for an empty text, without a main system or save root, and for any other folder.
std::string ResolveSaveFolder(const std::string& folder);

// Replaces the viewer by a new one that keeps `instance`; true.
bool CreateLogViewer(void* instance);
void DestroyLogViewer();
// The viewer, or null outside start-up and teardown.
CLobrinLogViewer* GetLogViewer();

// Installs LobrinLogViewer_Dispatch and its function table as the built-in "LobrinLogViewer".
bool RegisterLobrinLogViewerLibrary();

}  // namespace lobrin

// Functions 0 to 6; false for any other number (nothing written) and without a viewer. A missing
// string argument gives the neutral result: nothing changes, AddText still answers true.
bool LobrinLogViewer_Dispatch(int32_t function, uint64_t* args, uint64_t* result);
