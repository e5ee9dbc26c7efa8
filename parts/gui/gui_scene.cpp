// A GUI scene: finding and making its components, the scene-level motion clock with its shakes and
// motion sounds, and drawing with the plug-ins.
#include "parts/gui/gui_scene.h"

#include <algorithm>

#include "foundation/common.h"
#include "foundation/engine_text.h"
#include "foundation/interface_registry.h"
#include "foundation/surface.h"
#include "foundation/usernotice.h"
#include "foundation/window_interfaces.h"
#include "image/encode_cg.h"
#include "image/graph.h"
#include "parts/core/sprite_surface.h"
#include "parts/core/surface_services.h"
#include "parts/gui/gui_component.h"
#include "render/sprites/sprite_engine.h"

namespace partsengine {

namespace {

// Adds two clock values without overflowing: scripts choose both the step and the multiplier.
int32_t SaturatingClock(int64_t value) {
  // The caller's 64-bit sum cannot overflow: two 32-bit factors give at most 2^62, and the clock
  // adds little to that. A clock of 2147483000 moved by 1000 stops at 2147483647 instead of
  // wrapping to a negative time.
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

void SetSceneDrawOffset(int32_t x, int32_t y) {
  pirrow::CClassicStageEngine* engine = pirrow::GetSpriteEngine();
  if (engine == nullptr) return;
  engine->SetViewOffset(x, y);
}

CGUISceneMotion::CGUISceneMotion() : poolX(GetShakePoolX()), poolY(GetShakePoolY()) {}

CGUISceneMotion::~CGUISceneMotion() {
  motionSounds.Clear();
}

bool CGUISceneMotion::Begin() {
  // A second start is refused before anything changes, since it would rewind the clock of the
  // running motion.
  if (playing) return false;
  playing = true;
  // Step and fast forward are cleared at each start, so the caller sets them after Begin; with a
  // step of 0 the clock stands still.
  step = 0;
  fastForward = false;
  clock = 0;
  // The length and the timed sounds are fixed here from the records present now, so shakes and
  // sounds have to be added before Begin.
  length = PrepareMotion();
  return true;
}

bool CGUISceneMotion::End() {
  if (!playing) return false;
  playing = false;
  step = 0;
  fastForward = false;
  EndMotion();
  clock = 0;
  length = 0;
  return true;
}

void CGUISceneMotion::AdvanceMotion(int32_t stepMs, bool fast) {
  const int64_t advance =
      fast ? static_cast<int64_t>(fastForwardMultiplier) * stepMs : static_cast<int64_t>(stepMs);
  // With the multiplier at 3, a step of 16 takes the clock from 100 to 148 in fast forward and to
  // 116 otherwise. The clock is not stopped at the length; IsMotionRunning makes that comparison.
  clock = SaturatingClock(static_cast<int64_t>(clock) + advance);
  const int32_t x = GetShakeOffset(clock, offsetX, poolX);
  const int32_t y = GetShakeOffset(clock, offsetY, poolY);
  SetSceneDrawOffset(x, y);
  motionSounds.Update(clock);
}

int32_t CGUISceneMotion::PrepareMotion() {
  offsetX.Sort();
  offsetY.Sort();
  sounds.Sort();
  const int32_t endX = offsetX.GetEndTime(0);
  const int32_t endY = offsetY.GetEndTime(0);
  const int32_t endSounds = sounds.GetEndTime(0);
  std::vector<CMotionSoundEntry> entries;
  entries.reserve(sounds.records.size());
  for (const auto& record : sounds.records) {
    entries.push_back(CMotionSoundEntry{record.from, record.entry.beginTime});
  }
  motionSounds.Build(entries);
  // Shakes ending at 500 and 300 and a sound at 800 give a length of 800.
  return std::max({endX, endY, endSounds});
}

// Reached from End and also from FinishMotion, where the motion goes on playing. Clock and length
// are therefore left alone here, and End clears them itself.
void CGUISceneMotion::EndMotion() {
  offsetX.Clear();
  offsetY.Clear();
  SetSceneDrawOffset(0, 0);
  motionSounds.Clear();
  sounds.Clear();
}

void CGUISceneMotion::PushMotionState(bool push) {
  if (push) {
    savedPlaying.push_back(playing ? 1u : 0u);
    // The nested motion needs this: Begin refuses to start while playing is set.
    playing = false;
    savedClocks.push_back(clock);
    savedLengths.push_back(length);
    clock = 0;
    length = 0;
    offsetX.Push();
    offsetY.Push();
    sounds.Push();
    return;
  }
  if (!savedPlaying.empty()) {
    playing = savedPlaying.back() == 1;
    savedPlaying.pop_back();
  }
  if (!savedClocks.empty()) {
    clock = savedClocks.back();
    savedClocks.pop_back();
  }
  if (!savedLengths.empty()) {
    length = savedLengths.back();
    savedLengths.pop_back();
  }
  offsetX.Pop();
  offsetY.Pop();
  sounds.Pop();
}

void CGUISceneMotion::AddMotion(int32_t x, int32_t y, int32_t begin, int32_t end) {
  const CMotionEntry entry(begin, end, std::string());
  offsetX.Add(x, 0, entry);
  offsetY.Add(y, 0, entry);
}

void CGUISceneMotion::AddMotionSound(const std::string& name, int32_t time) {
  // Begin and end are both the start time, so a sound counts towards the motion's length only up
  // to the moment it starts, not for as long as it is heard.
  sounds.Add(name, name, CMotionEntry(std::string(), time, time, std::string()));
}

// The message list is declared before the controller stack, so it is already built when its
// address is handed over and is destroyed after the stack. The activity table's list pointer and
// lock check refer to this very object, which is why the scene must not be copied.
CGUIScene::CGUIScene(CLLPartsFactory* factory, CActivityEngine* activityEngine)
    : controllers_(&messages_, factory), activities_(activityEngine) {
  activityParts_.list = &controllers_.list();
  activityParts_.isLocked = [this](int32_t number) { return controllers_.IsPartsLocked(number); };
}

CGUIScene::~CGUIScene() {
  Clear();
}

void CGUIScene::Update(int32_t elapsed, bool skipScaled, bool projectionFlag) {
  if (motion_.playing) {
    controllers_.UpdateWithMotion(elapsed, skipScaled, motion_.step, motion_.fastForward,
                                  projectionFlag);
    motion_.AdvanceMotion(motion_.step, motion_.fastForward);
  } else {
    controllers_.Update(elapsed, skipScaled, projectionFlag);
  }
  messages_.FlushIncoming();
}

bool CGUIScene::EnsureComponent(int32_t number) {
  // Asking makes a missing component; FindComponent tests without that effect.
  return GetComponent(number) != nullptr;
}

CGUIComponent* CGUIScene::GetComponent(int32_t number) {
  if (number < 1) return nullptr;
  return components().GetOrCreate(number);
}

CGUIComponent* CGUIScene::FindComponent(int32_t number) {
  if (number < 1) return nullptr;
  return components().Get(number);
}

CGUIComponent* CGUIScene::GetUnlockedComponent(int32_t number) {
  // The lock is tested before GetComponent, so a refused number does not leave a newly made
  // component behind.
  if (controllers_.IsPartsLocked(number)) return nullptr;
  return GetComponent(number);
}

void CGUIScene::DetachToControllerOwner(int32_t number) {
  if (CGUIComponent* component = GetUnlockedComponent(number)) {
    component->tree().DetachToControllerOwner();
  }
}

void CGUIScene::SetPartsValue(int32_t number, int32_t value) {
  if (CGUIComponent* component = GetComponent(number)) component->model().partsValue = value;
}

int32_t CGUIScene::GetPartsValue(int32_t number) {
  const CGUIComponent* component = FindComponent(number);
  // A stored -1 reads the same as a missing component.
  return component != nullptr ? component->model().partsValue : -1;
}

void CGUIScene::DrawWithPlugin(const std::function<void(CGUIComponent*)>& visitor) {
  // The walk uses its own copy, so it keeps a valid function even if a visited component's code
  // replaces or destroys the caller's.
  const std::function<void(CGUIComponent*)> copy = visitor;
  components().ForEachComponent(copy);
}

void CGUIScene::BeginMotion() {
  if (!motion_.Begin()) return;
  components().ForEachComponent([](CGUIComponent* c) { c->BeginMotion(); });
}

void CGUIScene::EndMotion() {
  if (!motion_.End()) return;
  components().ForEachComponent([](CGUIComponent* c) { c->EndMotion(); });
}

bool CGUIScene::IsMotionRunning() {
  if (!motion_.playing) return false;
  // At clock 500 of length 500 the scene's own part is over, and only the components can keep the
  // answer true. Nothing ends the motion by itself; that takes a call of EndMotion.
  return motion_.clock < motion_.length || components().HasRunningMotion();
}

void CGUIScene::FinishMotion() {
  if (!motion_.playing) return;
  // Only the records go. With clock and length unchanged, IsMotionRunning may still answer true
  // afterwards.
  motion_.EndMotion();
  components().ForEachComponent([](CGUIComponent* c) { c->UpdateMotion(); });
}

void CGUIScene::PushMotionState(bool push) {
  motion_.PushMotionState(push);
  components().PushMotions(push);
}

void CGUIScene::Clear() {
  controllers_.Clear();
  // Cleared after the controllers, so that messages queued while they are removed go too.
  messages_.Clear();
  motion_.savedPlaying.clear();
  motion_.savedClocks.clear();
  motion_.savedLengths.clear();
  motion_.playing = false;
}

bool SaveSceneThumbnail(const std::string& path, int32_t width) {
  const int64_t thumbWidth = std::max<int64_t>(width, 1);
  IGraph* graph = graph::GetGraph();
  if (graph == nullptr) {
    usernotice::ShowError(ENGINE_TEXT("グラフィックライブラリの初期化に失敗しました"));
    return false;
  }
  int64_t screenWidth = 0, screenHeight = 0;
  if (auto* window = mainsystem::QueryMain<IMainWindow2>(IID_IWindow)) {
    screenWidth = window->GetViewWidth();
    screenHeight = window->GetViewHeight();
  }
  // Without a view there is nothing to scale from (and nothing to divide by).
  if (screenWidth < 1 || screenHeight < 1) return false;
  if (thumbWidth > kMaxPartsSurfaceSide) return false;
  // A 1280 by 720 view at width 160 gives a height of 90. A 4000 by 10 view at width 100 would
  // give 0, which is raised to 1 so that the surface has a size.
  const int64_t thumbHeight = std::max<int64_t>(screenHeight * thumbWidth / screenWidth, 1);
  if (thumbHeight > kMaxPartsSurfaceSide) return false;

  CSpriteSurface screen;
  screen.CaptureScreen();
  ISurface* source = screen.GetSurface();
  CSpriteSurface thumb;
  if (source == nullptr ||
      !thumb.CreateFilledSurface(int32_t(thumbWidth), int32_t(thumbHeight), 0, 0, 0, 0)) {
    return false;
  }
  ISurface* target = thumb.GetSurface();
  if (target == nullptr) return false;
  graph->StretchCopy(target, 0, 0, int32_t(thumbWidth), int32_t(thumbHeight), source, 0.0f, 0.0f,
                     float(screenWidth), float(screenHeight));

  pirrow::CClassicStageEngine* engine = pirrow::GetSpriteEngine();
  IEncodeCG* encoder = engine != nullptr ? engine->GetEncoder() : nullptr;
  if (encoder == nullptr) return false;
  const auto block = common::AdoptRef(encoder->Encode(target, 0));
  if (block == nullptr) return false;
  return pirrow::WriteMemoryToFile(path, block.get());
}

}  // namespace partsengine
