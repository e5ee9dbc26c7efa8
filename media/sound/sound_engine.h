// The sound engine: the one process-wide object behind every sound the game plays. It owns the
// volume manager, the group tree, the output factory, the volume changer and the numbered-sound
// layer, and the two flags (play in background, window active) that decide whether sound is
// audible while the game window is not active. The layer exists exactly while the engine runs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/interface.h"
#include "foundation/ref.h"
#include "foundation/thread.h"
#include "media/sound/sound_channel.h"

class IMainSystem;
class ITimer;

namespace platform {
class AudioOutput;
}

namespace vosk {

class CClassicStageSound;
class CGroupTree;
class CMovieSoundLayer;
class CSoundVolumeManager;
class CStepClock;
class CVolumeChanger;
class ISoundBufferFactory;

class IFinalizable {
 public:
  virtual void Finalize() = 0;
  virtual ~IFinalizable() = default;
};

// Handed to the main window's finalizer list: its Release finalizes the engine once. It is a
// member of the engine and never deletes itself.
class CFinalizer : public IInterface {
 public:
  explicit CFinalizer(IFinalizable* target) : target_(target) {}
  int32_t AddRef() override { return 1; }
  int32_t Release() override;

 private:
  IFinalizable* target_;
};

class CVoskSoundEngine : public IFinalizable {
 public:
  CVoskSoundEngine();
  ~CVoskSoundEngine() override;
  CVoskSoundEngine(const CVoskSoundEngine&) = delete;
  CVoskSoundEngine& operator=(const CVoskSoundEngine&) = delete;

  // The start-up of InitSoundEngine.
  bool Start();
  void Finalize() override;

  // Null unless the engine runs.
  CClassicStageSound* GetClassicStageSound() { return initialised_ ? layer_.get() : nullptr; }
  void SetPlayInBackground(bool play);
  void SetWindowActive(bool active);
  bool IsPlayInBackground() const { return playInBackground_; }
  bool IsWindowActive() const { return windowActive_; }

  // A group's factor as the script sees it: 1 without a volume changer, 0 while the window is
  // inactive and background play is off, else the group's effective volume.
  float GetGroupVolume(int32_t group);
  // The group tree's parent of the group; -1 unless the engine runs.
  int32_t GetParentGroup(int32_t group);

  CSoundVolumeManager& volume_manager() { return *volumes_; }
  CGroupTree& group_tree() { return *groups_; }
  CVolumeChanger* volume_changer() { return changer_.get(); }
  IInterface* finalizer() { return &finalizer_; }
  bool IsInitialised() const { return initialised_; }
  bool IsFinalised() const { return finalised_; }

 private:
  bool BindHostInterfaces();
  bool CreateSoundLayer(ITimer* clock);
  void ReapplyVolumes();
  void Terminate();

  bool initialised_ = false;
  bool finalised_ = false;
  bool initialising_ = false;
  bool playInBackground_ = true;
  bool windowActive_ = true;
  std::unique_ptr<CSoundVolumeManager> volumes_;
  std::unique_ptr<CGroupTree> groups_;
  common::Ref<ISoundBufferFactory> factory_;
  std::unique_ptr<CVolumeChanger> changer_;
  std::unique_ptr<CClassicStageSound> layer_;
  // The movie player's view of the layer, registered with it while the engine runs.
  std::unique_ptr<CMovieSoundLayer> movieSound_;
  CFinalizer finalizer_;
  thread::CCriticalSection lock_;
};

// Deletes an engine that exists, empties the debugger's sound information and makes a new engine.
// Always true.
bool CreateSoundEngine();
// Starts the engine (once per run); false without an engine or when start-up fails.
bool InitSoundEngine();
CVoskSoundEngine* GetSoundEngine();
// Deletes the engine (component teardown).
void DestroySoundEngine();

// Where the engine's output goes instead of the system's device: a device owned by the caller
// (null: none) and the step clock its threads keep pace with. For tests and tools that run the
// engine without a window; cleared with UseSystemSoundOutput.
void UseSoundOutput(platform::AudioOutput* device, CStepClock* step_clock);
void UseSystemSoundOutput();

// The debugger's sound information: one record per channel, taken by UpdateSoundInformation.
std::vector<SoundChannelInfo>& SoundInformation();
void UpdateSoundInformation();
void ClearSoundInformation();

}  // namespace vosk
