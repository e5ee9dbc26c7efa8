// A host for ClassicStage in the test's own process: the twelve interfaces over a fake clock, a
// CG loader over pictures the test gives (counting loads, and the encoded objects' references),
// and a trace that records the texts it is shown and answers as the test says.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "legacy/classicstage/host_interfaces.h"
#include "platform/codepage.h"

namespace classicstagetest {

using namespace classicstage;

class EncodedPicture final : public IHostEncodedPicture {
 public:
  EncodedPicture(std::vector<uint8_t> bytes, int32_t reportedSize, std::vector<int32_t>* released,
                 int32_t number, int32_t* live)
      : bytes_(std::move(bytes)),
        size_(reportedSize),
        released_(released),
        number_(number),
        live_(live) {
    ++*live_;
  }
  int32_t AddRef() override { return ++count_; }
  int32_t Release() override {
    const int32_t left = --count_;
    if (left == 0) {
      released_->push_back(number_);
      --*live_;
      delete this;
    }
    return left;
  }
  void Placeholder2() override {}
  void Placeholder3() override {}
  void Placeholder4() override {}
  int32_t GetByteCount() override { return size_; }
  const void* GetBytes() override { return bytes_.data(); }

 private:
  ~EncodedPicture() = default;
  std::vector<uint8_t> bytes_;
  int32_t size_;
  std::vector<int32_t>* released_;
  int32_t number_;
  int32_t* live_;
  int32_t count_ = 1;
};

// The screen: a 24-bit surface of the test that records the areas shown.
class HostScreen final : public IHostMainSurface {
 public:
  explicit HostScreen(canvasmakerdll::ISurface* surface) : surface_(surface) {}
  ~HostScreen() { surface_->Release(); }
  HostScreen(const HostScreen&) = delete;
  HostScreen& operator=(const HostScreen&) = delete;

  // The host owns its screen: references change nothing.
  int32_t AddRef() override { return 1; }
  int32_t Release() override { return 1; }
  uint8_t* GetPixelAddress(int32_t x, int32_t y) override { return surface_->GetPixelAddress(x, y); }
  uint8_t* GetAlphaAddress(int32_t x, int32_t y) override { return surface_->GetAlphaAddress(x, y); }
  int32_t GetWidth() override { return surface_->GetWidth(); }
  int32_t GetHeight() override { return surface_->GetHeight(); }
  int32_t GetBitsPerPixel() override { return surface_->GetBitsPerPixel(); }
  int32_t GetPitch() override { return surface_->GetPitch(); }
  int32_t GetAlphaPitch() override { return surface_->GetAlphaPitch(); }
  bool HasPixelPlane() override { return surface_->HasPixelPlane(); }
  bool HasAlphaPlane() override { return surface_->HasAlphaPlane(); }
  void ShowArea(int32_t x, int32_t y, int32_t w, int32_t h) override {
    shown.push_back({x, y, w, h});
  }

  struct Area {
    int32_t x, y, w, h;
    bool operator==(const Area&) const = default;
  };
  std::vector<Area> shown;

 private:
  canvasmakerdll::ISurface* surface_;
};

class TestHost final : public IHostObject,
                       public IHostTrace,
                       public IHostTimer,
                       public IHostSystem,
                       public IHostMainWindow,
                       public IHostLoaders,
                       public IHostCGLoader,
                       public IHostScreenUpdate,
                       public IHostKeyInput,
                       public IHostMessageText {
 public:
  // The picture the loader gives for a CG number: its file, and the byte count its object
  // reports (the file's size unless given).
  void AddPicture(int32_t number, std::vector<uint8_t> file, int32_t reportedSize = -1) {
    const int32_t size = reportedSize >= 0 ? reportedSize : int32_t(file.size());
    pictures[number] = {std::move(file), size};
  }

  void* QueryInterface(const ComponentId* id) override {
    auto is = [&](const ComponentId& want) { return componentcommon::SameId(*id, want); };
    if (is(kHostTraceId)) return static_cast<IHostTrace*>(this);
    if (is(kHostTimerId)) return static_cast<IHostTimer*>(this);
    if (is(kHostSystemId)) return static_cast<IHostSystem*>(this);
    if (is(kHostMainWindowId) && withTracePause) return static_cast<IHostMainWindow*>(this);
    if (is(kHostLoadersId)) return static_cast<IHostLoaders*>(this);
    if (is(kHostMainSurfaceId) && screen != nullptr) return static_cast<IHostMainSurface*>(screen);
    if (is(kHostScreenUpdateId)) return static_cast<IHostScreenUpdate*>(this);
    if (is(kHostKeyInputId)) return static_cast<IHostKeyInput*>(this);
    if (is(kHostMessageTextId) && withMessageText) return static_cast<IHostMessageText*>(this);
    return nullptr;
  }

  // The trace: every text (as UTF-8) and style, answered with `traceAnswer`.
  int32_t ShowMessage(const char* text, uint32_t style) override {
    traceTexts.push_back(platform::ToUtf8(text, platform::CodePage::ShiftJis));
    traceStyles.push_back(style);
    return traceAnswer;
  }

  void Placeholder0() override {}
  uint32_t GetTime() override { return now; }

  void SetMessageSkip(int32_t) override {}
  bool IsMessageSkip() override { return messageSkip; }
  void Placeholder2() override {}
  void* GetWindow() override { return nullptr; }

  void PauseForTrace() override { ++pauses; }

  void* GetLoader(int32_t index) override {
    return index == kCGLoaderIndex ? static_cast<IHostCGLoader*>(this) : nullptr;
  }

  // Slot 1 of both the CG loader and the message text: unused.
  void Placeholder1() override {}
  IHostEncodedPicture* LoadCG(int32_t number) override {
    ++loads[number];
    const auto it = pictures.find(number);
    if (it == pictures.end()) return nullptr;
    return new EncodedPicture(it->second.file, it->second.size, &released, number, &livePictures);
  }

  // The pump: the clock steps by `pumpStep`, then the test's hook runs; after `pumpsLeft` pumps
  // it says stop.
  bool Pump() override {
    ++pumps;
    now += pumpStep;
    if (onPump) onPump(*this);
    if (pumpsLeft <= 0) return false;
    --pumpsLeft;
    return true;
  }

  // Key input: the keys the test holds and presses; the pointer where the test puts it.
  void ForgetPresses() override { pressedKeys.clear(); }
  void ForgetPressesToo() override {}
  bool IsHeld(int32_t code) override { return heldKeys.count(code) != 0; }
  bool WasPressed(int32_t code) override { return pressedKeys.count(code) != 0; }
  bool GetCursor(int32_t* x, int32_t* y) override {
    *x = pointerX;
    *y = pointerY;
    return pointerInside;
  }
  void SetCursor(int32_t x, int32_t y) override {
    pointerX = x;
    pointerY = y;
  }

  // Message text, when the test gives the host one.
  const char* GetText() override { return messageText.c_str(); }
  void Empty() override {
    messageText.clear();
    ++messageEmpties;
  }

  struct Picture {
    std::vector<uint8_t> file;
    int32_t size;
  };
  std::map<int32_t, Picture> pictures;
  std::map<int32_t, int32_t> loads;
  // CG numbers of the encoded objects freed, in order, and how many are alive.
  std::vector<int32_t> released;
  int32_t livePictures = 0;
  std::vector<std::string> traceTexts;
  std::vector<uint32_t> traceStyles;
  int32_t traceAnswer = 5;  // ignore
  bool withTracePause = true;
  int32_t pauses = 0;
  uint32_t now = 1000;
  HostScreen* screen = nullptr;
  int32_t pumps = 0;
  int32_t pumpsLeft = 1000;
  uint32_t pumpStep = 20;
  bool messageSkip = false;
  bool withMessageText = false;
  std::string messageText;
  int32_t messageEmpties = 0;
  std::function<void(TestHost&)> onPump;
  std::set<int32_t> heldKeys, pressedKeys;
  int32_t pointerX = 0, pointerY = 0;
  bool pointerInside = true;
};

}  // namespace classicstagetest
