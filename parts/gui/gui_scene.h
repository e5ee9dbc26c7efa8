// The scene-level motion of a GUI scene: a motion clock advanced by a step per frame (times a
// multiplier while fast forward is on), two shake lists that move the whole sprite scene through
// the sprite engine's draw offset, and timed sounds started when the clock reaches their time.
// A save stack lets a caller run a nested motion and come back to the one before exactly.
//
// The scene owns this block next to its controller stack; the steps that reach every component
// (begin, end, push and pop of their own motions) are the scene's, this block holds only the
// scene's own state.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "parts/core/motion_sound.h"
#include "parts/gui/activity_data_map.h"
#include "parts/gui/component_list.h"
#include "parts/gui/gui_controller.h"
#include "parts/gui/gui_message.h"
#include "parts/gui/motion_data.h"

namespace partsengine {

class CActivityEngine;
class CGUIComponent;
class CLLPartsFactory;

class CGUISceneMotion {
 public:
  static constexpr int32_t kDefaultFastForwardMultiplier = 3;

  CGUISceneMotion();
  virtual ~CGUISceneMotion();
  CGUISceneMotion(const CGUISceneMotion&) = delete;
  CGUISceneMotion& operator=(const CGUISceneMotion&) = delete;

  // The scene half of starting a motion: when not playing, playing is set, step and fast forward
  // cleared, the clock set to 0 and the length to PrepareMotion's answer. False when a motion was
  // already playing (nothing changed), so the caller knows whether to begin its components.
  bool Begin();
  // The scene half of ending a motion: when playing, playing, step and fast forward are cleared,
  // EndMotion runs and clock and length become 0. False when nothing was playing.
  bool End();

  // Moves the clock by the step (times the multiplier with fast forward), moves the sprite scene
  // by the shake at the new clock and starts the timed sounds that are due.
  void AdvanceMotion(int32_t step, bool fastForward);
  // Sorts the shake and sound records by begin time, rebuilds the motion sounds and answers the
  // largest end time of the three lists (0 when all are empty).
  int32_t PrepareMotion();
  // Drops the current shake and sound records and every motion sound; the sprite scene offset
  // goes back to (0, 0). Saved levels stay.
  void EndMotion();
  // Push saves (playing, clock, length, records) as one level and starts from an idle, empty
  // state; pop restores the last level. Popping with nothing saved changes nothing.
  void PushMotionState(bool push);

  // A shake from amplitude (x, y) at `begin` dying down linearly to 0 at `end`.
  void AddMotion(int32_t x, int32_t y, int32_t begin, int32_t end);
  // A sound by name in the sound engine's set 2, started when the clock reaches `time`.
  void AddMotionSound(const std::string& name, int32_t time);

  bool playing = false;
  std::vector<uint32_t> savedPlaying;
  int32_t step = 0;
  bool fastForward = false;
  int32_t fastForwardMultiplier = kDefaultFastForwardMultiplier;
  int32_t clock = 0;
  int32_t length = 0;
  std::vector<int32_t> savedClocks;
  std::vector<int32_t> savedLengths;
  CMotionDataList<int32_t> offsetX;
  CMotionDataList<int32_t> offsetY;
  std::vector<float> poolX;
  std::vector<float> poolY;
  CMotionDataList<std::string> sounds;
  CMotionSoundList motionSounds;
};

// One GUI world: the controller stack with the numbered components below it, the queue of
// messages the script reads, the scene-level motion and the table of the activities loaded into
// the scene. Components are made on demand by number (numbers below 1 never exist) and owned by
// the stack's component list.
class CGUIScene {
 public:
  // `activityEngine` (may be null) finds the activity files of the scene's activity table.
  explicit CGUIScene(CLLPartsFactory* factory, CActivityEngine* activityEngine = nullptr);
  virtual ~CGUIScene();
  CGUIScene(const CGUIScene&) = delete;
  CGUIScene& operator=(const CGUIScene&) = delete;

  CGUISceneMotion& motion() { return motion_; }
  CGUIComponentList& components() { return controllers_.list(); }
  CGUIControllerStack& controllers() { return controllers_; }
  CGUIMessageList& messages() { return messages_; }
  CActivityDataMap& activities() { return activities_; }
  // What the activity table's operations need of this scene: its component list and lock check.
  const ActivityParts* activityParts() const { return &activityParts_; }

  // One frame: the controllers' update (with the motion step while a motion plays, then the
  // motion advance), then the messages of the update join the queue.
  void Update(int32_t elapsed, bool skipScaled, bool projectionFlag);

  // True when the component exists or could be made now.
  bool EnsureComponent(int32_t number);
  // The component, made when missing; null for a number below 1.
  CGUIComponent* GetComponent(int32_t number);
  // The component when it exists; never makes one.
  CGUIComponent* FindComponent(int32_t number);
  // As GetComponent, but null for a part a controller owns.
  CGUIComponent* GetUnlockedComponent(int32_t number);
  // Moves the part from its parent to the end of its controller owner's children. Nothing for a
  // locked part (the lock line goes to the log), a part that owns a controller, one without a
  // parent or without a controller owner.
  void DetachToControllerOwner(int32_t number);
  // The script's per-part integer: the setter makes the component, the getter answers -1 for a
  // number without component.
  void SetPartsValue(int32_t number, int32_t value);
  int32_t GetPartsValue(int32_t number);
  // Calls the visitor for every component of the scene.
  void DrawWithPlugin(const std::function<void(CGUIComponent*)>& visitor);

  // Starts the scene motion and, when it started, every component's motion.
  void BeginMotion();
  // Ends the scene motion and, when one was playing, every component's motion.
  void EndMotion();
  // While playing: whether the clock is before the length or a component motion still runs.
  bool IsMotionRunning();
  // While playing: drops the scene's shakes and sounds and moves every component motion to its
  // end values; playing, clock and length stay.
  void FinishMotion();
  // Saves or restores the scene motion and every component's motion as one level.
  void PushMotionState(bool push);
  // Removes every component and controller, deletes every message and empties the motion's
  // save levels (the engine's finalisation).
  void Clear();

  // The scene's save record (written and read in gui_save.cpp). Save writes every component,
  // SaveVisible only the selectable ones that are not 3D layers (a flag 0 entry for the others).
  // Load empties the scene first and fills it from the record of that save version; a failure
  // leaves it partly loaded, so callers that must keep a running scene load into a new one.
  bool Save(fileimage::CFileImageMaker& maker);
  bool SaveVisible(fileimage::CFileImageMaker& maker);
  bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser);
  // One component's record: the component of the number is made when missing (false below 1).
  // The load takes the parent and the children the record names.
  bool SaveParts(int32_t number, fileimage::CFileImageMaker& maker);
  bool LoadParts(int32_t number, int32_t version, fileimage::CFileImageAnalyser& analyser);

 private:
  CGUISceneMotion motion_;
  CGUIMessageList messages_;
  CGUIControllerStack controllers_;
  ActivityParts activityParts_;
  CActivityDataMap activities_;
};

// Sets the sprite engine's whole-scene draw offset; nothing without a sprite engine.
void SetSceneDrawOffset(int32_t x, int32_t y);

// Writes a small picture of the current screen to the path as a QNT file: `width` pixels wide
// (at least 1), the height in the screen's proportion (at least 1). False, with an error notice,
// without pixel operations; false without a view size, for a size above the largest surface the
// parts engine makes, without the sprite engine's encoder, and when encoding or writing fails.
bool SaveSceneThumbnail(const std::string& path, int32_t width);

}  // namespace partsengine
