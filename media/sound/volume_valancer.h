// The sound engine's volume settings as the rest of the engine sees them: 64 sound groups, each
// with a volume in percent (0 to 100), a default volume, a mute flag and a name, and a group
// count. The main system answers IVolumeValancer with the sound engine's volume manager; the
// system script library reads and changes the settings through it. Neither interface is
// reference-counted.
#pragma once

#include <cstdint>

#include "foundation/interface.h"

// Told of every volume and mute change, in the order the listeners were added.
class IChangeVolumeCallback {
 public:
  virtual void OnVolumeChanged(int32_t group, int32_t volume) = 0;
  virtual void OnMuteChanged(int32_t group, uint8_t mute) = 0;
  virtual ~IChangeVolumeCallback() = default;
};

// Group arguments are unsigned, so a negative group behaves like one above 63.
class IVolumeValancer {
 public:
  virtual void SetGroupCount(uint32_t count) = 0;
  virtual void SetGroupName(uint32_t group, const char* name) = 0;
  virtual void SetVolume(uint32_t group, int32_t volume) = 0;
  virtual void SetMute(uint32_t group, uint8_t mute) = 0;
  virtual uint32_t GetGroupCount() = 0;
  virtual const char* GetGroupName(uint32_t group) = 0;
  virtual int32_t GetVolume(uint32_t group) = 0;
  virtual int32_t GetDefaultVolume(uint32_t group) = 0;
  virtual bool GetMute(uint32_t group) = 0;
  // Not owned; no duplicate check; listeners are never removed one by one.
  virtual void AddCallback(IChangeVolumeCallback* callback) = 0;
  virtual ~IVolumeValancer() = default;
};

constexpr InterfaceID IID_IVolumeValancer = MakeInterfaceID("9A16DB70-DB00-4986-A826-F46BFE13CD79");
