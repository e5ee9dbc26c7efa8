// Part sounds: what a part plays when the cursor comes over it or it is clicked (sound files by
// name, in the sound engine's set 3) and what flat animations play from memory (set 2). The sound
// manager empties both sets when the GUI engine starts and ends.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/interface.h"

namespace partsengine {

// The multi-channel sets of the sound engine that part sounds play in.
inline constexpr int32_t kMemorySoundSet = 2;
inline constexpr int32_t kNamedSoundSet = 3;
// A part sound retriggered sooner than this after its last start is not started again.
inline constexpr uint32_t kPartSoundReplayIntervalMs = 50;
// How long FadeOutPartsSounds takes to bring the part sounds to silence.
inline constexpr int32_t kPartSoundFadeOutMs = 50;

class ISound : public IInterface {
 public:
  virtual bool Play() = 0;
  virtual ~ISound() = default;
};

class CSound final : public common::RefCounted<ISound> {
 public:
  // A sound file played by name in set 3; null when no memory.
  static ISound* CreateFromFile(const std::string& name);
  // A sound file played by name in the given set (motion sounds use set 2); null when no memory.
  static ISound* CreateFromFileInSet(const std::string& name, int32_t set_number);
  // A whole sound file in memory (not owned: its owner keeps it alive while the object may
  // play), played in set 2; null when no memory.
  static ISound* Create(const uint8_t* image, int32_t size);

  // False when the sound engine cannot play the sound (or does not run).
  bool Play() override;

  int32_t set_number() const { return setNumber_; }
  const std::string& name() const { return name_; }

 private:
  CSound(int32_t set_number, std::string name, const uint8_t* image, int32_t size);

  int32_t setNumber_;
  std::string name_;
  const uint8_t* image_;
  int32_t imageSize_;
};

// One per GUI engine: its construction and destruction stop everything still playing in sets 2
// and 3 (other sets are left alone).
class CSoundManager {
 public:
  CSoundManager();
  virtual ~CSoundManager();
  CSoundManager(const CSoundManager&) = delete;
  CSoundManager& operator=(const CSoundManager&) = delete;
};

// Sets 2 and 3 get a 50 ms replay interval and may overlap; nothing without a sound engine.
void InitPartsSoundSets();

// Fades every member of sets 2 and 3 to silence over 50 ms and stops it then.
void FadeOutPartsSounds();

}  // namespace partsengine
