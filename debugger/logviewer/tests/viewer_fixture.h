// What the log viewer's tests put around the library: a main system that answers the callback
// list and the main window on top of the VM harness's fake, and a window maker that stands for the
// tool-window framework and records what the library asks of its windows.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "debugger/logviewer/lobrin_log_viewer.h"
#include "foundation/host_interfaces.h"
#include "foundation/interface_registry.h"
#include "foundation/window_interfaces.h"
#include "tests/support/vm_harness.h"

namespace lobrin::testing {

// The harness's main system plus ISetCallback and the main window; either can be refused.
class ViewerMainSystem : public IMainSystem, public ISetCallback, public IWindow {
 public:
  explicit ViewerMainSystem(IMainSystem* base) : base_(base) {}

  void* QueryInterface(const InterfaceID* id) override {
    if (IsEqualInterfaceID(*id, IID_ISetCallback)) {
      return answerCallbacks ? static_cast<ISetCallback*>(this) : nullptr;
    }
    if (IsEqualInterfaceID(*id, IID_IWindow)) {
      return answerWindow ? static_cast<IWindow*>(this) : nullptr;
    }
    return base_->QueryInterface(id);
  }
  void SetCallback(IInterface* finalizer) override { callbacks.push_back(finalizer); }
  platform::HWND GetHWND() override { return platform::HWND{}; }

  // What the host does when a run ends.
  void ReleaseCallbacks() {
    for (IInterface* callback : callbacks) callback->Release();
    callbacks.clear();
  }

  std::vector<IInterface*> callbacks;
  bool answerCallbacks = true;
  bool answerWindow = true;

 private:
  IMainSystem* base_;
};

// Registers a ViewerMainSystem over the harness's fake for its lifetime.
class ViewerHost {
 public:
  explicit ViewerHost(brelvm::testing::VMHarness& vm) : main(&vm.host()) {
    mainsystem::RegisterEntry() = &main;
  }
  ViewerMainSystem main;
};

struct WindowEvents {
  int made = 0;
  int refreshes = 0;
  int destroyed = 0;
  std::vector<common::CRect> places;  // the place each window was made at
  std::vector<std::string> titles;    // the owner's title when each window was made
};

class RecordingScreenWindow : public ILogViewerScreenWindow {
 public:
  RecordingScreenWindow(WindowEvents& events, common::CRect place, bool destroyResult)
      : events_(events), place_(place), destroyResult_(destroyResult) {}
  common::CRect GetNormalPlace() override { return place_; }
  void Refresh() override { ++events_.refreshes; }
  bool Destroy() override {
    if (destroyResult_) ++events_.destroyed;
    return destroyResult_;
  }

 private:
  WindowEvents& events_;
  common::CRect place_;
  bool destroyResult_;
};

// Installed for its lifetime. Windows keep the place they were made at unless `moveTo` is set.
class RecordingWindowMaker : public ILogViewerWindowMaker {
 public:
  RecordingWindowMaker() { SetLogViewerWindowMaker(this); }
  ~RecordingWindowMaker() override { SetLogViewerWindowMaker(nullptr); }

  common::CRect GetScreenArea() override { return screen; }
  std::unique_ptr<ILogViewerScreenWindow> Make(CLogViewerWindow& owner, void*,
                                               const common::CRect& place) override {
    if (!makeWindows) return nullptr;
    ++events.made;
    events.places.push_back(place);
    events.titles.push_back(owner.GetTitle());
    const common::CRect at = moved ? moveTo : place;
    return std::make_unique<RecordingScreenWindow>(events, at, destroyResult);
  }

  WindowEvents events;
  common::CRect screen{0, 0, 1920, 1080};
  bool makeWindows = true;
  bool destroyResult = true;
  bool moved = false;
  common::CRect moveTo;
};

inline bool SamePlace(const common::CRect& a, const common::CRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

}  // namespace lobrin::testing
