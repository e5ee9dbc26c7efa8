// Runs the sound engine inside a test's process, without a window: output to the manual device
// (it mixes only when the test renders), time from a step clock that the engine's fade and
// playback threads keep pace with.
//
//   testsupport::SoundEngineRun sound;            // creates and starts the engine
//   ASSERT_TRUE(sound.started);
//   vosk::CClassicStageSound* layer = sound.layer();
//   layer->PlayInSet(2, wav.data(), int32_t(wav.size()), 0);
//   std::vector<int16_t> capture = sound.Render(4410);   // 100 ms; the clock moves with it
//
// When the test has registered a main system of its own, that one keeps answering first and this
// run answers the engine clock and the finalizer list itself and adds what the other lacks (paths,
// the start ini, an empty main EX file); otherwise the run creates the registry, a temporary base
// folder and the archive factory, and removes them again. Sound archives ("codeSound.kpa") or loose
// debug folders written into dir() before Start are found by name. Link the `sound` library.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/kpa_factory.h"
#include "data/main_ex_file.h"
#include "foundation/filesystem.h"
#include "foundation/host_interfaces.h"
#include "foundation/interface_registry.h"
#include "foundation/ref.h"
#include "foundation/startup_ini.h"
#include "media/sound/classic_stage_sound.h"
#include "media/sound/signal_set.h"
#include "media/sound/sound_engine.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

class SoundEngineRun : public IMainSystem, public ISetCallback, public IDorvPath {
 public:
  // With `real_time` the engine's threads keep real milliseconds (the engine clock counts from
  // the process start) and nothing moves with Render: for benchmarks.
  explicit SoundEngineRun(bool start = true, bool real_time = false) : realTime_(real_time) {
    saveRoot_ = dir_.engine() + "\\";
    ini.codeName = "code.plb";
    ini.saveFolder = "SaveData";
    if (mainsystem::GetMainSystem() == nullptr) {
      ownRegistry_ = true;
      previousBase_ = filesystem::GetBaseFolderPath();
      filesystem::SetBaseFolderPath(dir_.engine());
      mainsystem::CreateRegistry();
    } else {
      inner_ = mainsystem::GetMainSystem();
    }
    mainsystem::RegisterEntry() = this;
    if (kpafactory::GetKPAFactory() == nullptr) {
      ownArchives_ = true;
      kpafactory::CreateKPAFactory();
    }
    mainEx_ = common::AdoptRef(new mainex::CMainEXFile);
    device_ = platform::AudioOutput::OpenManual();
    if (!realTime_) {
      device_->SetPacing(
          [this] { clock.Settle(); },
          [this](uint64_t frames) { clock.StepTo(uint32_t(frames * 1000 / 44100)); });
    }
    if (start) Start();
  }
  ~SoundEngineRun() override {
    ReleaseFinalizers();
    vosk::DestroySoundEngine();
    vosk::UseSystemSoundOutput();
    device_.reset();
    mainEx_.reset();
    if (ownArchives_) kpafactory::DestroyKPAFactory();
    if (ownRegistry_) {
      mainsystem::DestroyRegistry();
      filesystem::SetBaseFolderPath(previousBase_);
    } else {
      mainsystem::RegisterEntry() = inner_;
    }
  }
  SoundEngineRun(const SoundEngineRun&) = delete;
  SoundEngineRun& operator=(const SoundEngineRun&) = delete;

  // A new engine over the manual device, started; `started` tells how it went. The finalizers of
  // an engine before it are released first, as the main window does when a run ends.
  bool Start() {
    ReleaseFinalizers();
    vosk::CreateSoundEngine();
    vosk::UseSoundOutput(device_.get(), realTime_ ? nullptr : &clock);
    started = vosk::InitSoundEngine();
    return started;
  }
  // What the main window does when a script run ends.
  void ReleaseFinalizers() {
    for (IInterface* finalizer : finalizers) finalizer->Release();
    finalizers.clear();
  }

  vosk::CVoskSoundEngine* engine() const { return vosk::GetSoundEngine(); }
  vosk::CClassicStageSound* layer() const {
    return engine() != nullptr ? engine()->GetClassicStageSound() : nullptr;
  }
  // Mixes the frames (interleaved stereo); the clock moves on by their duration.
  std::vector<int16_t> Render(uint32_t frames) {
    std::vector<int16_t> out(size_t(frames) * 2);
    device_->Render(out.data(), frames);
    return out;
  }
  TempDir& dir() { return dir_; }
  platform::AudioOutput* device() const { return device_.get(); }

  // IMainSystem
  void* QueryInterface(const InterfaceID* id) override {
    for (const InterfaceID& refused : missing) {
      if (IsEqualInterfaceID(*id, refused)) return nullptr;
    }
    // The clock and the finalizer list are always this run's: the engine's threads keep pace
    // with the one, the test releases the other.
    if (IsEqualInterfaceID(*id, IID_ITimer)) {
      return realTime_ ? static_cast<ITimer*>(&realClock_) : static_cast<ITimer*>(&clock);
    }
    if (IsEqualInterfaceID(*id, IID_ISetCallback)) return static_cast<ISetCallback*>(this);
    if (inner_ != nullptr) {
      if (void* answer = inner_->QueryInterface(id)) return answer;
    }
    if (IsEqualInterfaceID(*id, IID_IDorvPath)) return static_cast<IDorvPath*>(this);
    if (IsEqualInterfaceID(*id, IID_ITarnIni) || IsEqualInterfaceID(*id, IID_ITarnIni2)) {
      return static_cast<ITarnIni*>(&ini);
    }
    if (IsEqualInterfaceID(*id, IID_IMainEXFile)) {
      return static_cast<IEXReader*>(common::Ref(mainEx_).Detach());
    }
    return nullptr;
  }
  // ISetCallback
  void SetCallback(IInterface* finalizer) override { finalizers.push_back(finalizer); }
  // IDorvPath
  const char* GetGameFolder() override { return saveRoot_.c_str(); }
  const char* GetSecondFolder() override { return saveRoot_.c_str(); }
  const char* GetSaveRoot() override { return saveRoot_.c_str(); }

  vosk::CStepClock clock;
  startup::CIniFile ini;
  std::vector<InterfaceID> missing;  // IDs answered with null
  std::vector<IInterface*> finalizers;
  bool started = false;

 private:
  class RealClock : public ITimer {
   public:
    uint32_t GetTime() override { return uint32_t(platform::MillisecondsSinceStart()); }
  };

  bool realTime_ = false;
  RealClock realClock_;
  TempDir dir_;
  std::string saveRoot_;
  std::string previousBase_;
  IMainSystem* inner_ = nullptr;
  bool ownRegistry_ = false;
  bool ownArchives_ = false;
  common::Ref<mainex::CMainEXFile> mainEx_;
  std::unique_ptr<platform::AudioOutput> device_;
};

}  // namespace testsupport
