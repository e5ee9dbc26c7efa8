// The interfaces ClassicStage asks of its host object, as the host implements them. The slot
// order of each class is the contract (the host and the library call each other by position);
// slots the library never calls are kept as placeholders so that the ones after them stay in
// place. No class has a destructor slot.
#pragma once

#include <cstdint>

#include "components/canvasmaker/canvasmaker_interfaces.h"
#include "components/common/component_id.h"

namespace classicstage {

using componentcommon::ComponentId;
using componentcommon::MakeId;

// The object handed to Init: operation 0 gives the interface of an ID, or null.
class IHostObject {
 public:
  virtual void* QueryInterface(const ComponentId* id) = 0;

 protected:
  ~IHostObject() = default;
};

class IHostTrace {
 public:
  // Shows text (code page 932) with a message-box style; answers the pressed button's id.
  virtual int32_t ShowMessage(const char* text, uint32_t style) = 0;

 protected:
  ~IHostTrace() = default;
};

// The screen: a surface (slots 0 to 10) that can show an area of itself.
class IHostMainSurface : public canvasmakerdll::ISurface {
 public:
  virtual void ShowArea(int32_t x, int32_t y, int32_t w, int32_t h) = 0;

 protected:
  ~IHostMainSurface() = default;
};

class IHostKeyInput {
 public:
  // Slots 0 then 1 forget the presses seen so far.
  virtual void ForgetPresses() = 0;
  virtual void ForgetPressesToo() = 0;
  virtual bool IsHeld(int32_t virtualKey) = 0;
  virtual bool WasPressed(int32_t virtualKey) = 0;
  // The pointer; true when it is inside the screen.
  virtual bool GetCursor(int32_t* x, int32_t* y) = 0;
  virtual void SetCursor(int32_t x, int32_t y) = 0;

 protected:
  ~IHostKeyInput() = default;
};

class IHostTimer {
 public:
  virtual void Placeholder0() = 0;
  // Milliseconds, never decreasing.
  virtual uint32_t GetTime() = 0;

 protected:
  ~IHostTimer() = default;
};

class IHostMessageText {
 public:
  // The message text not yet taken (code page 932).
  virtual const char* GetText() = 0;
  virtual void Placeholder1() = 0;
  virtual void Empty() = 0;

 protected:
  ~IHostMessageText() = default;
};

class IHostFileAccess {
 public:
  virtual const char* GetDataFolderPrefix() = 0;

 protected:
  ~IHostFileAccess() = default;
};

class IHostSystem {
 public:
  virtual void SetMessageSkip(int32_t flag) = 0;
  virtual bool IsMessageSkip() = 0;
  virtual void Placeholder2() = 0;
  virtual void* GetWindow() = 0;

 protected:
  ~IHostSystem() = default;
};

class IHostScreenUpdate {
 public:
  // Pumps the host's messages; false: every wait is left.
  virtual bool Pump() = 0;

 protected:
  ~IHostScreenUpdate() = default;
};

// The library's listener for group volumes.
class IHostVolumeListener {
 public:
  virtual void VolumeChanged(int32_t group, int32_t value) = 0;
  virtual void MuteChanged(int32_t group, bool muted) = 0;
  virtual void Ignored(int32_t a, int32_t b) = 0;

 protected:
  ~IHostVolumeListener() = default;
};

class IHostSoundChannels {
 public:
  virtual void Placeholder0() = 0;
  virtual void Placeholder1() = 0;
  virtual void Placeholder2() = 0;
  virtual void Placeholder3() = 0;
  virtual void Placeholder4() = 0;
  virtual int32_t GetGroupCount() = 0;
  virtual void Placeholder6() = 0;
  // 0 to 100.
  virtual int32_t GetGroupVolume(int32_t group) = 0;
  virtual bool IsGroupMuted(int32_t group) = 0;
  virtual void Placeholder9() = 0;
  virtual void RegisterListener(IHostVolumeListener* listener) = 0;

 protected:
  ~IHostSoundChannels() = default;
};

class IHostMainWindow {
 public:
  virtual void Placeholder0() = 0;
  // Pauses for the trace debugger.
  virtual void PauseForTrace() = 0;

 protected:
  ~IHostMainWindow() = default;
};

// A picture the host's CG loader gives: its encoded bytes, counted by reference.
class IHostEncodedPicture {
 public:
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;
  virtual void Placeholder2() = 0;
  virtual void Placeholder3() = 0;
  virtual void Placeholder4() = 0;
  virtual int32_t GetByteCount() = 0;
  virtual const void* GetBytes() = 0;

 protected:
  ~IHostEncodedPicture() = default;
};

// Sub-interface 1 of the loader container.
class IHostCGLoader {
 public:
  virtual void Placeholder0() = 0;
  virtual void Placeholder1() = 0;
  // A new reference for the caller, or null when there is no such picture.
  virtual IHostEncodedPicture* LoadCG(int32_t cgNumber) = 0;

 protected:
  ~IHostCGLoader() = default;
};

class IHostLoaders {
 public:
  // Sub-interfaces 0 to 5 (1 is the CG loader).
  virtual void* GetLoader(int32_t index) = 0;

 protected:
  ~IHostLoaders() = default;
};

class IHostSoundChannel {
 public:
  virtual void Placeholder0() = 0;
  virtual void Placeholder1() = 0;
  virtual bool Load(int32_t number) = 0;
  virtual void Unload() = 0;
  virtual bool Play() = 0;
  virtual void Stop() = 0;
  virtual bool IsPlaying() = 0;
  virtual void* QueryInterface(const ComponentId* id) = 0;

 protected:
  ~IHostSoundChannel() = default;
};

class IHostWaveLoader {
 public:
  // Channels 0 to 1023.
  virtual IHostSoundChannel* GetChannel(int32_t channel) = 0;

 protected:
  ~IHostWaveLoader() = default;
};

inline constexpr ComponentId kHostTraceId = MakeId("537BB020-F382-11D4-AD65-00C0F6B0E9BE");
inline constexpr ComponentId kHostMainSurfaceId = MakeId("48F79282-8286-11D4-BEB2-00C0F6B0E9BE");
inline constexpr ComponentId kHostKeyInputId = MakeId("48F79283-8286-11D4-BEB2-00C0F6B0E9BE");
inline constexpr ComponentId kHostTimerId = MakeId("0B7D0C49-C228-4A42-BFB0-9622993845CA");
inline constexpr ComponentId kHostMessageTextId = MakeId("48F79285-8286-11D4-BEB2-00C0F6B0E9BE");
inline constexpr ComponentId kHostFileAccessId = MakeId("DEACBD57-549D-4CF4-A5CB-CA1AC204DBCD");
inline constexpr ComponentId kHostSystemId = MakeId("BFFB4BA0-8287-11D4-BEB2-00C0F6B0E9BE");
inline constexpr ComponentId kHostScreenUpdateId = MakeId("8F440B73-18AD-44B6-BE72-F89C63C3BEF7");
inline constexpr ComponentId kHostSoundChannelsId = MakeId("178C4615-61A5-4CBE-BC52-05ED1A73C4EA");
inline constexpr ComponentId kHostMainWindowId = MakeId("1EBF8981-66E5-11D4-BEB2-00C0F6B0E9BE");
inline constexpr ComponentId kHostLoadersId = MakeId("88219F60-8BEA-11D4-BF99-00D0B721C70A");
inline constexpr ComponentId kHostWaveLoaderId = MakeId("46570FE3-1B7B-47EE-AF2A-31161B9F181F");

// The sub-interfaces of a sound channel.
inline constexpr ComponentId kChannelSetupId = MakeId("BBEF5E21-8278-11D4-BEB2-00C0F6B0E9BE");
inline constexpr ComponentId kChannelVolumeId = MakeId("BBEF5E22-8278-11D4-BEB2-00C0F6B0E9BE");
inline constexpr ComponentId kChannelPositionId = MakeId("BBEF5E24-8278-11D4-BEB2-00C0F6B0E9BE");
inline constexpr ComponentId kChannelStereoId = MakeId("318C5ED7-8BBA-4230-969C-F7C5088CA56D");

// How many sub-interfaces the loader container holds, and the CG loader's index among them.
inline constexpr int32_t kLoaderCount = 6;
inline constexpr int32_t kCGLoaderIndex = 1;

}  // namespace classicstage
