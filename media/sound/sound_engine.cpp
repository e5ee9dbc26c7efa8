// The sound engine singleton, its start-up and shutdown, and the debugger's sound information.
#include "media/sound/sound_engine.h"

#include "data/main_ex_file.h"
#include "foundation/ex_reader.h"
#include "foundation/host_interfaces.h"
#include "foundation/interface_registry.h"
#include "foundation/ref.h"
#include "foundation/startup_ini.h"
#include "media/sound/classic_stage_sound.h"
#include "media/sound/group_tree.h"
#include "media/sound/movie_sound_layer.h"
#include "media/sound/sound_buffer.h"
#include "media/sound/volume_changer.h"
#include "media/sound/volume_manager.h"

namespace vosk {

namespace {

// The engine that the free functions below reach, or null. CreateSoundEngine sets it and
// DestroySoundEngine deletes it; creation alone starts nothing, so InitSoundEngine has to follow
// before GetClassicStageSound gives a layer.
CVoskSoundEngine* g_engine = nullptr;
std::vector<SoundChannelInfo> g_sound_information;

// Read during Start, when the factory and the layer are made. A choice set after that leaves a
// running engine's output as it is, so UseSoundOutput has to come before InitSoundEngine.
struct OutputChoice {
  bool own = false;  // false: the system's device
  platform::AudioOutput* device = nullptr;
  CStepClock* step_clock = nullptr;
};
OutputChoice g_output;

}  // namespace

// Clears the target before the call, so a second Release, or one made from inside Finalize, finds
// null and does nothing.
int32_t CFinalizer::Release() {
  IFinalizable* target = target_;
  target_ = nullptr;
  if (target != nullptr) target->Finalize();
  return 0;
}

CVoskSoundEngine::CVoskSoundEngine()
    : volumes_(std::make_unique<CSoundVolumeManager>()),
      groups_(std::make_unique<CGroupTree>()),
      finalizer_(this) {}

CVoskSoundEngine::~CVoskSoundEngine() {
  Terminate();
  groups_->Bind(nullptr);
  volumes_->ClearCallbacks();
}

// The order of the guards matters: a finalised engine refuses for good, a running one answers true
// without doing the work again, and a call made during start-up is turned away.
bool CVoskSoundEngine::Start() {
  if (finalised_) return false;
  if (initialised_) return true;
  if (initialising_) return false;
  // Cleared again only on success. After a failed attempt this engine refuses further starts, and
  // CreateSoundEngine has to make a new one.
  initialising_ = true;
  if (mainsystem::GetMainSystem() == nullptr) {
    Terminate();
    return false;
  }
  // Without the clock the attempt stays unfinished: every later start-up fails as well.
  ITimer* clock = mainsystem::QueryMain<ITimer>(IID_ITimer);
  if (clock == nullptr) return false;
  // Has to come before the layer is made: CreateSoundLayer hands the bound group tree to the
  // volume changer and reads the loaded volumes.
  if (!BindHostInterfaces()) {
    Terminate();
    return false;
  }
  factory_ = common::AdoptRef(g_output.own
                                  ? CreateDirectSoundOn(g_output.device, clock, g_output.step_clock)
                                  : CreateDirectSound());
  if (factory_ == nullptr || !CreateSoundLayer(clock)) {
    Terminate();
    return false;
  }
  ISetCallback* callbacks = mainsystem::QueryMain<ISetCallback>(IID_ISetCallback);
  if (callbacks == nullptr) {
    Terminate();
    return false;
  }
  // Registered after the last step that can fail, so an attempt that fails does not hand out the
  // finalizer.
  callbacks->SetCallback(&finalizer_);
  movieSound_ = std::make_unique<CMovieSoundLayer>(layer_.get());
  vidra::SetMovieSoundLayer(movieSound_.get());
  initialised_ = true;
  initialising_ = false;
  return true;
}

// Binds the tree first, because the group count given to the volume manager is read from it. The
// defaults are set before Load; the other way round they would replace the loaded values.
bool CVoskSoundEngine::BindHostInterfaces() {
  {
    const auto mainEx = common::AdoptRef(mainsystem::QueryMain<IEXReader>(IID_IMainEXFile));
    if (mainEx == nullptr) return false;
    groups_->Bind(mainEx.get());  // the tree keeps its own reference
  }
  volumes_->Bind(mainsystem::QueryMain<IDorvPath>(IID_IDorvPath),
                 mainsystem::QueryMain<ITarnIni>(IID_ITarnIni), groups_.get());
  volumes_->ResetToDefaults();
  volumes_->Load();
  volumes_->SetGroupCount(uint32_t(groups_->GetGroupCount()));
  volumes_->NameGroupsFromIni();
  return true;
}

// The layer gets a plain pointer to the changer, so the changer is made first and Terminate drops
// it after the layer. On false the half-built members stay for Start's Terminate.
bool CVoskSoundEngine::CreateSoundLayer(ITimer* clock) {
  changer_ = std::make_unique<CVolumeChanger>(playInBackground_, windowActive_, groups_.get());
  layer_ = std::make_unique<CClassicStageSound>(changer_.get());
  if (!layer_->Init(factory_.get(), clock, g_output.own ? g_output.step_clock : nullptr)) {
    return false;
  }
  // The volumes were loaded before the changer existed and it is not yet a callback, so the
  // current volume and mute of each group are passed to it by hand.
  for (uint32_t group = 0; group < volumes_->GetGroupCount(); ++group) {
    changer_->OnVolumeChanged(int32_t(group), volumes_->GetVolume(group));
    changer_->OnMuteChanged(int32_t(group), volumes_->GetMute(group) ? 1 : 0);
  }
  volumes_->AddCallback(changer_.get());
  return true;
}

// Also runs after a failed start, on an engine that never started, and again from the destructor,
// so its steps must accept members that are already null. Users go before what they use: movie
// view, layer, changer, factory.
void CVoskSoundEngine::Terminate() {
  // Unregisters the movie view only if it is still the registered one, so a view set by someone
  // else stays.
  if (movieSound_ != nullptr && vidra::GetMovieSoundLayer() == movieSound_.get()) {
    vidra::SetMovieSoundLayer(nullptr);
  }
  movieSound_.reset();
  layer_.reset();
  changer_.reset();
  factory_.reset();
  groups_->Bind(nullptr);
  volumes_->ClearCallbacks();
  volumes_->Save();
  initialised_ = false;
}

void CVoskSoundEngine::Finalize() {
  Terminate();
  finalised_ = true;
}

// Without a changer the flags simply stay in the engine; CreateSoundLayer passes them to the
// changer's constructor later.
void CVoskSoundEngine::ReapplyVolumes() {
  if (changer_ == nullptr) return;
  changer_->set_play_in_background(playInBackground_);
  changer_->set_window_active(windowActive_);
  changer_->ApplyToAll();
}

void CVoskSoundEngine::SetPlayInBackground(bool play) {
  thread::CCriticalLock lock(lock_);
  if (play == playInBackground_) return;
  playInBackground_ = play;
  ReapplyVolumes();
}

void CVoskSoundEngine::SetWindowActive(bool active) {
  thread::CCriticalLock lock(lock_);
  if (active == windowActive_) return;
  windowActive_ = active;
  ReapplyVolumes();
}

float CVoskSoundEngine::GetGroupVolume(int32_t group) {
  if (changer_ == nullptr) return 1.0f;
  if (!playInBackground_ && !windowActive_) return 0.0f;
  return changer_->group_volume().GetEffectiveVolume(group);
}

int32_t CVoskSoundEngine::GetParentGroup(int32_t group) {
  if (GetClassicStageSound() == nullptr) return -1;
  return groups_->GetParentGroup(group);
}

// The old engine goes first, so its Terminate has saved the volumes and unregistered its movie
// view before the new one exists. The output choice is kept.
bool CreateSoundEngine() {
  DestroySoundEngine();
  ClearSoundInformation();
  g_engine = new CVoskSoundEngine;
  return true;
}

bool InitSoundEngine() {
  return g_engine != nullptr && g_engine->Start();
}

CVoskSoundEngine* GetSoundEngine() {
  return g_engine;
}

void DestroySoundEngine() {
  delete g_engine;
  g_engine = nullptr;
}

void UseSoundOutput(platform::AudioOutput* device, CStepClock* step_clock) {
  g_output = OutputChoice{true, device, step_clock};
}

void UseSystemSoundOutput() {
  g_output = OutputChoice{};
}

std::vector<SoundChannelInfo>& SoundInformation() {
  return g_sound_information;
}

// Clears first, so the list ends up empty when no layer is running.
void UpdateSoundInformation() {
  g_sound_information.clear();
  CClassicStageSound* layer = g_engine != nullptr ? g_engine->GetClassicStageSound() : nullptr;
  if (layer != nullptr) g_sound_information = layer->CollectSoundInfo();
}

void ClearSoundInformation() {
  g_sound_information.clear();
}

}  // namespace vosk
