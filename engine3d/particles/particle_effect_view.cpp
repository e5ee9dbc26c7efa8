// The particle effect view (particle_effect_view.h) and the core's particle services.
#include "engine3d/particles/particle_effect_view.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine3d/core/error_log.h"
#include "engine3d/core/math3d.h"
#include "engine3d/core/resources/resource_manager.h"
#include "engine3d/core/scene/instance_view.h"
#include "engine3d/core/scene/poly_object.h"
#include "engine3d/core/scene/scene_instance.h"
#include "engine3d/core/sqt.h"
#include "engine3d/motion_render/billboard.h"
#include "engine3d/particles/particle_debug_lines.h"
#include "engine3d/particles/particle_keys.h"
#include "foundation/common.h"
#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "render/graph_engine.h"
#include "media/sound/classic_stage_sound.h"
#include "media/sound/sound_engine.h"

namespace teskengine {
namespace {

// Builds, animates and draws the particles of one effect for one scene instance. Build copies the
// effect's emitters and creates the particle views, then Create makes their device objects and
// sets built_; until then Update and Prepare return true without doing anything. Update evaluates
// the emitter values, places and updates the particles run by run, then sorts the results, handles
// the sound and rebuilds the debug lines, so that Draw only submits what the last Update
// collected. Prepare works separately on the same emitterValues_ and moves the scene camera. The
// overloads taking a CSceneInstance read it into a ParticleInstance and forward to these steps.
constexpr float kNoFrame = std::numeric_limits<float>::max();
// The numbered-sound set the effects play in, and its settings.
constexpr int32_t kEffectSoundSet = 4;
constexpr uint32_t kEffectSoundIntervalMs = 200;

class CEngineSoundOutput final : public IParticleSoundOutput {
 public:
  void PlayEffectSound(const void* data, int32_t size, uint32_t offsetMs) override {
    vosk::CVoskSoundEngine* engine = vosk::GetSoundEngine();
    vosk::CClassicStageSound* stage = engine != nullptr ? engine->GetClassicStageSound() : nullptr;
    if (stage == nullptr) return;
    {
      // The lock covers finding the set and changing its settings, and is released before
      // PlayInSet; the set pointer is not used outside this scope.
      thread::CCriticalLock lock(stage->sets().lock());
      if (vosk::CMultiChannelSet* set = stage->sets().GetOrCreateSet(kEffectSoundSet)) {
        set->set_min_interval_ms(kEffectSoundIntervalMs);
        set->set_overlap(true);
      }
    }
    stage->PlayInSet(kEffectSoundSet, data, size, offsetMs);
  }
};

}  // namespace

IParticleSoundOutput* GetEngineParticleSoundOutput() {
  static CEngineSoundOutput output;
  return &output;
}

uint32_t ParticleSoundOffsetMs(float frame) {
  const float ms = frame * 1000.0f * 0.033333335f;
  // The negated comparison also catches a frame that is not a number, because comparing it gives
  // false. Frame 1 gives 33 ms and frame 30 gives 1000 ms.
  if (!(ms > 0.0f)) return 0;
  // 4294967040 is the largest float below 2^32. Converting a float of 2^32 or more to uint32_t is
  // undefined, so the clamp has to come before the cast.
  if (ms >= 4294967040.0f) return std::numeric_limits<uint32_t>::max();
  return uint32_t(ms);
}

CParticleEffectView::CParticleEffectView(CGameTextureManager* textures,
                                         CResourceManager* resources)
    : lastSoundFrame_(kNoFrame),
      textureManager_(textures),
      resourceManager_(resources),
      soundOutput_(GetEngineParticleSoundOutput()) {}

CParticleEffectView::~CParticleEffectView() { Reset(); }

float CParticleEffectView::GetDepth() { return -std::numeric_limits<float>::max(); }

// Returns the view to its unbuilt state; both Build and the destructor start here. The collected
// polygon pointers and the billboard queue are emptied before the particles they came from are
// destroyed.
void CParticleEffectView::Reset() {
  sound_.reset();
  lastSoundFrame_ = kNoFrame;
  debugLines_.reset();
  effectName_.clear();
  polygonDrawables_.clear();
  drawer_.ClearQueue();
  particles_.reset();
  particleCount_ = 0;
  drawer_.ReleaseVertexBuffer();
  built_ = false;
}

// Resets first, so a failed build leaves no effect name and built_ stays false. Success does not
// make the view usable yet either, as only Create sets built_.
bool CParticleEffectView::Build(IParticleEffect* source, CSurfaceTextureManager* textures) {
  Reset();
  auto* effect = dynamic_cast<CParticleEffect*>(source);
  if (effect == nullptr) return false;

  EffectSnapshot snapshot;
  common::Ref<IMemory> sound;
  int64_t total = 0;
  {
    // Name, edit counter, emitters and sound are read under one lock, so they belong to the same
    // state of the effect. The sound gets its own reference here, which keeps it alive after the
    // lock is released.
    thread::CCriticalLock lock(effect->EditLock());
    snapshot.name = effect->GetName();
    snapshot.editCounter = effect->editCounter;
    snapshot.emitters.reserve(effect->emitters.size());
    for (const CEmitter& emitter : effect->emitters) {
      // A negative count adds nothing, just as the particle loop below runs zero times for it. The
      // 64-bit sum cannot wrap before the limit is tested: counts of 40000 and 30000 reach 70000,
      // which passes 65536, and the second emitter is not even copied.
      total += std::max(0, emitter.particleCount);
      if (total > kMaxParticles) break;
      snapshot.emitters.push_back(std::make_shared<const CEmitter>(emitter));
    }
    sound = common::RetainRef(effect->GetSound());
  }
  // Tested again outside the lock, so that the edit lock is not held while the error is reported.
  if (total > kMaxParticles) {
    return ReportError(FormatToString(
        ENGINE_TEXT("パーティクルエフェクト【 %s 】\nのパーティクル数が上限 %d を超えています"),
        snapshot.name, int32_t(kMaxParticles)));
  }

  // One array for all of them, in emitter order, so that a frame walks the particles in memory
  // order.
  if (total > 0) particles_.reset(new CParticleObjectView[size_t(total)]);
  for (size_t i = 0; i < snapshot.emitters.size(); ++i) {
    const CEmitter& emitter = *snapshot.emitters[i];
    math::CRand521 generator;
    // The generator runs on through the emitter's particles, so the start values of particle j
    // depend on the draws made for those before it. Changing the loop order or the number of draws
    // per particle changes how the later ones look, but other emitters are unaffected.
    generator.Seed(uint32_t(emitter.randomSeed));
    for (int32_t j = 0; j < emitter.particleCount; ++j) {
      // particleCount_ is both the next free slot and the length that the other walks use. It
      // grows only after Init succeeds, so those walks never reach a half-initialised particle.
      CParticleObjectView& particle = particles_[particleCount_];
      if (!particle.Init(snapshot, int32_t(i), j, emitter.particleCount, generator, textures,
                         textureManager_, resourceManager_)) {
        // This particle has not been counted, so later walks will not visit it and it is released
        // here.
        particle.Release();
        return false;
      }
      ++particleCount_;
    }
  }
  // Records whether placement can be trusted not to fail, which decides in Update between one
  // combined walk and placing everything first. A build without emitters counts as valid.
  linksValid_ = std::all_of(snapshot.emitters.begin(), snapshot.emitters.end(), [](const auto& e) {
    return e->emitterLinkType >= 0 && e->emitterLinkType <= 3;
  });
  lastSoundFrame_ = kNoFrame;
  sound_ = std::move(sound);
  effectName_ = snapshot.name;
  effectGeneration_ = snapshot.editCounter;
  return true;
}

// Makes device objects according to the emitter's kind: textures for billboards (0), the polygon
// object's buffers for kind 1 when there is one, and nothing for the others. The first failure
// returns before built_ is set. With no particles the walk is empty and the view still counts as
// built.
bool CParticleEffectView::Create(IGraphEngine* graph) {
  for (CParticleObjectView* particle = particles_.get(), *last = particle + particleCount_;
       particle != last; ++particle) {
    const int32_t kind = particle->emitter().kind;
    if (kind == 0 && !particle->billboard().CreateTextures(graph)) return false;
    if (kind == 1 && particle->polygonObject() != nullptr &&
        !particle->polygonObject()->CreateDeviceObjects(graph)) {
      return false;
    }
  }
  built_ = true;
  return true;
}

// The counter is the one copied during Build, so an effect whose counter has changed since then no
// longer matches, even under the same name.
bool CParticleEffectView::IsBuiltFrom(const std::string& name, int32_t editCounter) {
  return name == effectName_ && editCounter == effectGeneration_;
}

void CParticleEffectView::Clear() {
  for (CParticleObjectView* particle = particles_.get(), *last = particle + particleCount_;
       particle != last; ++particle) {
    CPolyObject* polygon = particle->polygonObject();
    if (particle->emitter().kind != 1 || polygon == nullptr) continue;
    // The buffers' GPU side only: Create makes them again from the built meshes.
    if (polygon->vertexBuffer() != nullptr) polygon->vertexBuffer()->Free();
    if (polygon->indexBuffer() != nullptr) polygon->indexBuffer()->Free();
  }
}

// Reads the effect as it is now rather than the built copy, and sizes the values to match. The
// effect may therefore have fewer emitters than were built, which is why lookups elsewhere check
// the index and fall back to kNone.
void CParticleEffectView::EvaluateEmitters(const CParticleEffect& effect, float frame,
                                           const math::Vector3& camera) {
  emitterValues_.resize(effect.emitters.size());
  for (size_t i = 0; i < effect.emitters.size(); ++i) {
    emitterValues_[i].Evaluate(effect.emitters[i], frame, camera);
  }
}

bool CParticleEffectView::UpdatePositions(const ParticleInstance& instance, float frame) {
  static const EmitterFrameValues kNone;
  // No emitter has this index, so the first particle always fetches its run frame.
  size_t runEmitter = std::numeric_limits<size_t>::max();
  float runFrame = 0.0f;
  for (CParticleObjectView* particle = particles_.get(), *last = particle + particleCount_;
       particle != last; ++particle) {
    const size_t i = size_t(particle->emitterIndex());
    const EmitterFrameValues& values = i < emitterValues_.size() ? emitterValues_[i] : kNone;
    // The particles of an emitter lie side by side and share the frame their emitter runs on.
    if (i != runEmitter) {
      runEmitter = i;
      runFrame = particle->ReferencedFrame(instance, frame);
    }
    if (!particle->UpdatePositionAt(instance, values.position, values.rotation, runFrame)) {
      return false;
    }
  }
  return true;
}

bool CParticleEffectView::Update(const ParticleInstance& instance, const ParticleFrame& scene,
                                 IGraphEngine* graph) {
  if (!built_) return true;
  // Emptied before the first failure can return, so a failed Update does not leave last frame's
  // billboards and polygons for Draw.
  drawer_.ClearQueue();
  polygonDrawables_.clear();
  if (instance.effect == nullptr) return false;
  const CParticleEffect& effect = *instance.effect;
  const float frame = instance.frame;
  EvaluateEmitters(effect, frame, scene.cameraPosition);
  // With every link type known a particle's placement cannot fail, and each particle is placed
  // and then updated in one walk over the particles; otherwise all are placed first, so that a
  // failed placement leaves every particle's look as it was.
  if (!linksValid_ && !UpdatePositions(instance, frame)) return false;

  ParticleFrame withNormal = scene;
  // The cross product of camera up and camera right. Up (0,1,0) and right (1,0,0) give (0,0,-1);
  // swapping the operands would flip the sign.
  math::Vector3 normal{scene.cameraUp.y * scene.cameraRight.z - scene.cameraUp.z * scene.cameraRight.y,
                       scene.cameraUp.z * scene.cameraRight.x - scene.cameraUp.x * scene.cameraRight.z,
                       scene.cameraUp.x * scene.cameraRight.y - scene.cameraUp.y * scene.cameraRight.x};
  math::NormalizeVector3(&normal);
  withNormal.normal = normal;
  static const EmitterFrameValues kNone;
  bool failed = false;
  // Run by run: the particles of an emitter lie side by side and share the frame their
  // emitter runs on and its values.
  CParticleObjectView* const end = particles_.get() + particleCount_;
  // Emitter indices 0, 0, 0, 2 form a run of three and a run of one; an emitter without particles
  // has no run. This relies on Build having stored the particles in emitter order.
  for (CParticleObjectView* first = particles_.get(); first != end;) {
    const int32_t index = first->emitterIndex();
    CParticleObjectView* last = first + 1;
    while (last != end && last->emitterIndex() == index) ++last;
    const size_t i = size_t(index);
    const float runFrame = first->ReferencedFrame(instance, frame);
    const EmitterFrameValues& values = i < emitterValues_.size() ? emitterValues_[i] : kNone;
    // After a failed update the rest are still placed, as the placement of all comes first.
    const bool update = !failed && i < effect.emitters.size();
    // Visibility and the soft fog setting come from the current effect, not from the copy the
    // particles were built with. The pointer is null when the run is only placed, and both flags
    // then read as false.
    const CEmitter* live = update ? &effect.emitters[i] : nullptr;
    if (!CParticleObjectView::UpdateRun(first, last, linksValid_, update,
                                        live != nullptr && live->visible, instance, values,
                                        live != nullptr && live->softFogEdge, withNormal,
                                        drawer_, polygonDrawables_, runFrame)) {
      // With an unknown link type the particles were all placed before this loop, so there is
      // nothing left to do. Otherwise the walk goes on in order to place the remaining runs.
      if (!linksValid_) return false;
      failed = true;
    }
    first = last;
  }
  if (failed) return false;
  // Sorting has to wait until every run has queued its billboards, and the buffer is filled only
  // after the sort.
  drawer_.SortQueue();
  if (!drawer_.PrepareVertexBuffer(graph) || !drawer_.FillVertexBuffer()) return false;
  // Greater depth comes first: depths 5, 12 and 8 are drawn as 12, 8, 5. Objects of equal depth
  // have no guaranteed order.
  std::sort(polygonDrawables_.begin(), polygonDrawables_.end(),
            [](CPolyObject* a, CPolyObject* b) { return a->GetDepth() > b->GetDepth(); });
  UpdateSound(instance.motionMode, frame);
  return UpdateDebugLines(instance, graph, frame);
}

// After Build the last frame is the largest float, so a first frame of 0 does not count as
// advancing and starts the sound at 0 ms. Frames 1 and 2 advance and stay silent; jumping back to
// frame 0 starts it again. Motion mode 0 leaves the remembered frame untouched.
void CParticleEffectView::UpdateSound(int32_t motionMode, float frame) {
  if (sound_ == nullptr || motionMode == 0) return;
  const bool advanced = frame > lastSoundFrame_;
  // Stored before the output and size are checked, so a frame counts as seen even when nothing
  // could be played.
  lastSoundFrame_ = frame;
  if (advanced) return;
  const uint32_t size = sound_->GetSize();
  if (soundOutput_ == nullptr || size == 0 ||
      size > uint32_t(std::numeric_limits<int32_t>::max())) {
    return;
  }
  soundOutput_->PlayEffectSound(sound_->GetData(), int32_t(size), ParticleSoundOffsetMs(frame));
}

bool CParticleEffectView::UpdateDebugLines(const ParticleInstance& instance, IGraphEngine* graph,
                                           float frame) {
  if (instance.effect == nullptr) {
    debugLines_.reset();
    return true;
  }
  const CParticleEffect& effect = *instance.effect;
  lines_.clear();
  for (const CEmitter& emitter : effect.emitters) {
    AddEmitterPathLines(emitter, &effect, lines_, frame);
  }
  for (CParticleObjectView* particle = particles_.get(), *last = particle + particleCount_;
       particle != last; ++particle) {
    const size_t i = size_t(particle->emitterIndex());
    // The particle's index comes from the build and the emitter list from the current effect, so
    // the index must be checked before it is used.
    if (i >= effect.emitters.size()) return false;
    if (effect.emitters[i].showOutline && particle->alive() && particle->emitter().kind == 0) {
      particle->billboard().DrawOutline(lines_);
    }
  }
  if (lines_.empty()) {
    // Dropping the view makes Draw skip the lines altogether; the next frame that has lines
    // creates it again.
    debugLines_.reset();
    return true;
  }
  if (debugLines_ == nullptr) debugLines_ = common::AdoptRef(new CLineListView);
  static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  return debugLines_->DrawLines(lines_, kWhite, false, false, graph);
}

// With key ranges 0-30, 10-30 and 40-60, frame 50 returns the third at once. At frame 35 the third
// has not started and the others both ended at 30, so the later start, 10, wins. A range ending
// exactly on the frame counts as ended, and an emitter without position keys counts as 0-0.
CParticleObjectView* CParticleEffectView::SelectCameraParticle(float frame) {
  CParticleObjectView* candidate = nullptr;
  float bestEnd = -std::numeric_limits<float>::max();
  float bestStart = -std::numeric_limits<float>::max();
  for (CParticleObjectView* particle = particles_.get(), *last = particle + particleCount_;
       particle != last; ++particle) {
    const CEmitter& e = particle->emitter();
    if (e.kind != 2) continue;
    const float s = e.positionKeys.empty() ? 0.0f : float(e.positionKeys.front().frame);
    const float end = e.positionKeys.empty() ? 0.0f : float(e.positionKeys.back().frame);
    if (s > frame) continue;
    if (end > frame) return particle;
    if (end > bestEnd || (end == bestEnd && s > bestStart)) {
      candidate = particle;
      bestEnd = end;
      bestStart = s;
    }
  }
  return candidate;
}

// Leaves the camera alone and still succeeds when the effect has no camera particle or none has
// started yet. A missing effect is a failure.
bool CParticleEffectView::Prepare(const ParticleInstance& instance, CSQT& camera) {
  if (!built_) return true;
  if (instance.effect == nullptr) return false;
  const bool anyCamera =
      std::any_of(particles_.get(), particles_.get() + particleCount_,
                  [](const CParticleObjectView& p) { return p.emitter().kind == 2; });
  if (!anyCamera) return true;
  const float frame = instance.frame;
  // Only position and rotation are refreshed, as placement and the camera take nothing else from
  // these values. The other fields keep what they held until the next Update evaluates them.
  emitterValues_.resize(instance.effect->emitters.size());
  for (size_t i = 0; i < instance.effect->emitters.size(); ++i) {
    const CEmitter& e = instance.effect->emitters[i];
    emitterValues_[i].position = e.GetPosition(frame);
    emitterValues_[i].rotation = EvaluateRotationKeysLinear(e.rotationKeys, frame);
  }
  if (!UpdatePositions(instance, frame)) return false;
  CParticleObjectView* chosen = SelectCameraParticle(frame);
  if (chosen == nullptr) return true;
  const size_t i = size_t(chosen->emitterIndex());
  static const EmitterFrameValues kNone;
  const EmitterFrameValues& values = i < emitterValues_.size() ? emitterValues_[i] : kNone;
  return chosen->UpdateCamera(instance, values.position, values.rotation, camera, frame);
}

bool CParticleEffectView::Draw(int32_t pass, CRenderer* renderer, IGraphEngine* graph) {
  if (pass == 2) return true;
  if (pass == 6) return debugLines_ == nullptr || debugLines_->Draw(6, renderer, graph);
  // Billboards go out in pass 4 alone, ahead of the polygons, which are offered every pass except
  // 2 and 6. The first failing draw ends the pass.
  if (pass == 4 && !drawer_.Draw(renderer, graph)) return false;
  for (CPolyObject* polygon : polygonDrawables_) {
    if (!polygon->Draw(pass, renderer, graph)) return false;
  }
  return debugLines_ == nullptr || debugLines_->Draw(pass, renderer, graph);
}

// ---- the scene instance's side

ParticleInstance ReadParticleInstance(CSceneInstance& instance) {
  ParticleInstance out;
  // A pending effect is reported as null, which makes the built view's Update and Prepare return
  // false for that frame.
  out.effect = instance.IsParticlePending()
                   ? nullptr
                   : dynamic_cast<CParticleEffect*>(instance.GetParticleEffect());
  out.motionMode = instance.motionState.mode;
  out.frame = instance.motionState.frame;
  const S3D at = instance.GetPos();
  out.position = {at.x, at.y, at.z};
  out.angles[0] = instance.rotation.x;
  out.angles[1] = instance.rotation.y;
  out.angles[2] = instance.rotation.z;
  out.scale = {instance.scale.x, instance.scale.y, instance.scale.z};
  out.world = instance.GetWorldMatrix();
  out.rotation = instance.GetRotationMatrix();
  for (int i = 0; i < 4; ++i) {
    out.mulColour[i] = instance.multiplyColour[i];
    out.addColour[i] = instance.addColour[i];
  }
  for (int i = 0; i < 3; ++i) out.drawSwitch[i] = instance.drawSwitch[i];
  out.thirdSwitch = instance.SwitchOn(2);
  CSceneInstance* self = &instance;
  // Captures the instance by raw pointer, so the returned values must not be used after the
  // instance is gone. When the function returns false, the caller's frame is left unchanged.
  out.referencedFrame = [self](int32_t number, float& frame) {
    const CSceneInstance* linked = self->GetLinkedInstance(number);
    // A linked instance that is still loading has no frame to give.
    if (linked == nullptr || linked->IsLoading()) return false;
    frame = linked->motionState.frame;
    return true;
  };
  return out;
}

bool CParticleEffectView::Update(CSceneInstance* instance, const CViewFrame& frame,
                                 IGraphEngine* graph) {
  if (!built_) return true;
  if (instance == nullptr) return false;
  const ParticleInstance values = ReadParticleInstance(*instance);
  ParticleFrame scene;
  scene.cameraPosition = frame.cameraPosition;
  scene.cameraUp = frame.cameraUp;
  scene.cameraRight = frame.cameraRight;
  // View and projection are pointers into the caller's frame and hold only for the duration of
  // this call. The normal is not set here, since the other Update derives it from up and right.
  scene.view = &frame.view;
  scene.projection = &frame.projection;
  scene.elapsedMs = frame.elapsedMs;
  return Update(values, scene, graph);
}

bool CParticleEffectView::Prepare(CSceneInstance* instance, CSQT& camera) {
  if (!built_) return true;
  if (instance == nullptr) return false;
  return Prepare(ReadParticleInstance(*instance), camera);
}

namespace {

class CParticleViewServices final : public IParticleServices {
 public:
  IParticleEffectView* CreateParticleEffectView(CResourceManager* manager) override {
    // Each call allocates a new view and hands it to the caller. Without a resource manager the
    // view gets a null texture manager too.
    return new CParticleEffectView(manager != nullptr ? manager->GetGameTextureManager() : nullptr,
                                   manager);
  }
};

}  // namespace

IParticleServices* GetParticleViewServices() {
  static CParticleViewServices services;
  return &services;
}

}  // namespace teskengine
