// The motion sound list: building it from a scene's motions and starting each sound once when the
// motion clock passes its time.
#include "parts/core/motion_sound.h"

#include "parts/core/part_sound.h"

namespace partsengine {

CMotionSound::CMotionSound(const std::string& name, int32_t time_ms)
    : name_(name),
      time_(time_ms),
      sound_(common::AdoptRef(CSound::CreateFromFileInSet(name, kMemorySoundSet))) {}

CMotionSound::~CMotionSound() = default;

CMotionSoundList::~CMotionSoundList() = default;

bool CMotionSoundList::Build(const std::vector<CMotionSoundEntry>& entries) {
  Clear();
  sounds_.reserve(entries.size());
  for (const CMotionSoundEntry& entry : entries) {
    sounds_.push_back(std::make_unique<CMotionSound>(entry.name, entry.time_ms));
  }
  return true;
}

bool CMotionSoundList::BuildFrom(const std::vector<CMotionSoundEntry>& entries, int32_t start_ms) {
  Clear();
  for (const CMotionSoundEntry& entry : entries) {
    if (entry.time_ms < start_ms) continue;  // already passed before the scene was saved
    sounds_.push_back(std::make_unique<CMotionSound>(entry.name, entry.time_ms));
  }
  return true;
}

bool CMotionSoundList::Update(int32_t time_ms) {
  for (const auto& motion : sounds_) {
    if (motion->played() || motion->time_ms() > time_ms) continue;
    // A refused start (replay interval, engine not ready) stays waiting for the next step.
    if (motion->sound() == nullptr || motion->sound()->Play()) motion->set_played(true);
  }
  return true;
}

void CMotionSoundList::Clear() {
  sounds_.clear();
}

}  // namespace partsengine
