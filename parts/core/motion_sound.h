// Motion sounds: the sounds a GUI scene's motion starts at given times on its motion clock. The
// scene rebuilds the list when its motion starts (or from the restored time when a saved scene
// comes back) and calls Update with its clock on every motion step; each sound starts once, when
// the clock reaches its time, by name in the sound engine's set 2. A start the engine refuses is
// tried again on every later Update.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ref.h"

namespace partsengine {

class ISound;

// One timed sound of a scene's motion data.
struct CMotionSoundEntry {
  std::string name;
  int32_t time_ms = 0;
};

class CMotionSound {
 public:
  CMotionSound(const std::string& name, int32_t time_ms);
  virtual ~CMotionSound();
  CMotionSound(const CMotionSound&) = delete;
  CMotionSound& operator=(const CMotionSound&) = delete;

  const std::string& name() const { return name_; }
  int32_t time_ms() const { return time_; }
  // Null when the sound object could not be made.
  ISound* sound() const { return sound_.get(); }
  bool played() const { return played_; }
  void set_played(bool played) { played_ = played; }

 private:
  std::string name_;
  int32_t time_;
  common::Ref<ISound> sound_;
  bool played_ = false;
};

class CMotionSoundList {
 public:
  CMotionSoundList() = default;
  virtual ~CMotionSoundList();
  CMotionSoundList(const CMotionSoundList&) = delete;
  CMotionSoundList& operator=(const CMotionSoundList&) = delete;

  // Replaces the list with one waiting sound per entry, in entry order. Always true.
  bool Build(const std::vector<CMotionSoundEntry>& entries);
  // The same, leaving out the entries whose time is before `start_ms`. Always true.
  bool BuildFrom(const std::vector<CMotionSoundEntry>& entries, int32_t start_ms);
  // Starts, in list order, every waiting sound whose time is at most `time_ms`; a sound is marked
  // played only when its start succeeds (or it has no sound object). Always true.
  bool Update(int32_t time_ms);
  void Clear();

  const std::vector<std::unique_ptr<CMotionSound>>& sounds() const { return sounds_; }

 private:
  std::vector<std::unique_ptr<CMotionSound>> sounds_;
};

}  // namespace partsengine
