// The GUI engine: the one object through which the program reaches the GUI layer of the parts
// engine. One instance lives in a global pointer from the component start-up (CreatePartsEngine)
// to the teardown; it owns the flat engine, the part sound manager, the parts factory, the main
// scene, a second (sub) scene and the draw plug-in manager the 3D engine attaches through.
// Initialize hands the host a finalizer that clears the scenes once at shutdown.
//
// The array container is the form in which every GUI save reaches a script integer array:
// element 0 holds the uncompressed size in bytes, the elements from 1 on the zlib stream of the
// image, zero-padded to whole elements.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/common.h"
#include "parts/core/draw_plugin_manager.h"
#include "parts/core/gui_seam.h"
#include "parts/core/part_sound.h"
#include "parts/core/parts_list.h"
#include "parts/flat/flat_engine.h"
#include "parts/gui/activity_engine.h"
#include "parts/gui/gui_scene.h"

class IVMArray;

namespace partsengine {

class CGUIEngine;

// Handed to the host at initialisation: AddRef answers 1 without counting, Release runs the
// engine's Finalize the first time and nothing afterwards.
class CGUIEngineFinalizer final : public IInterface {
 public:
  explicit CGUIEngineFinalizer(CGUIEngine* engine) : engine_(engine) {}
  int32_t AddRef() override { return 1; }
  int32_t Release() override;

 private:
  CGUIEngine* engine_;
};

class CGUIEngine final : public IPartsGUIEngine {
 public:
  CGUIEngine();
  virtual ~CGUIEngine();
  CGUIEngine(const CGUIEngine&) = delete;
  CGUIEngine& operator=(const CGUIEngine&) = delete;

  // The engine of the last CreatePartsEngine; null before and after the teardown.
  static CGUIEngine* Get();

  // Fades out the part sounds, initialises the flat engine and the activity engine (an error
  // notice and false when one fails) and hands the finalizer to the host's ISetCallback (false,
  // silently, without it).
  bool Initialize();
  // Clears the main scene's components and motion levels, replaces the sub scene by an empty one
  // and releases the device objects of the sprite engine's sprites.
  void Finalize();

  CGUIScene& GetMainScene() { return *mainScene_; }
  CGUIScene& GetSubScene() { return *subScene_; }
  void RecreateSubScene();

  // The main scene's typed lookups (CGUIControllerStack::GetViewOfKind): the component of that
  // number, made when new, with its view turned into the kind; null for a number below 1.
  template <int32_t Kind>
  typename GUIViewClass<Kind>::type* GetTypedView(int32_t number) {
    return mainScene_->controllers().GetTypedView<Kind>(number);
  }
  CGUIButtonView* GetButtonView(int32_t number);
  CGUICheckBoxView* GetCheckBoxView(int32_t number);
  CGUILayoutBoxView* GetLayoutBoxView(int32_t number);
  CGUIRadioButtonBoxView* GetRadioButtonBoxView(int32_t number);
  CGUIPartsView* GetPartsView(int32_t number);

  // ---- the sub scene's parts: each finds an existing component and never makes one ----
  CGUIComponent* GetSubSceneComponent(int32_t number);
  // When the part's normal state shows a text sprite: the colour of that state's text sprite
  // font becomes (r, g, b) clamped to 0..255 with alpha 255, the text laid out again on a change.
  void SetSubSceneTextColor(int32_t number, int32_t r, int32_t g, int32_t b, int32_t state);
  // The multiplicative colour, each component clamped to 0..255.
  void SetSubSceneMulColor(int32_t number, int32_t r, int32_t g, int32_t b);
  // The alpha clamped to 0..255.
  void SetSubSceneAlpha(int32_t number, int32_t alpha);
  void SetSubSceneShow(int32_t number, bool show);
  CFlatEngine& GetFlatEngine() { return flatEngine_; }
  CActivityEngine& GetActivityEngine() { return activityEngine_; }
  CLLPartsFactory& GetPartsFactory() { return partsFactory_; }
  IDrawD3DPluginManager& GetPluginManager() { return pluginManager_; }
  IInterface& GetFinalizer() { return finalizer_; }

  // Removes every main-scene component numbered below 1 000 000 000 and copies their parts
  // values into the array.
  bool RemoveAllParts(IVMArray* array);
  // Pops the main scene's controller with that owner number and copies the parts values of the
  // owner's descendants into the array.
  bool PopControllerByID(IVMArray* array, int32_t id);
  // Start and end of the main scene's motion; each does nothing from the other state.
  void BeginMotionAll();
  void EndMotionAll();
  // The kind, integer, float and bool of the variable at the index of the main scene's front
  // message; 0, 0.0 or false without a message or for an index outside it.
  int32_t GetMessageValue1(int32_t index);
  int32_t GetMessageValue2(int32_t index);
  float GetMessageValue3(int32_t index);
  bool GetMessageFlag(int32_t index);
  // The motion step and fast forward of both scenes.
  void SetMotionStep(int32_t step, bool fastForward);
  // Saves or restores the motion level of the sub scene, then of the main scene; the sprite
  // scene's draw offset is (0, 0) afterwards either way.
  void PushMotionState(bool push);
  // The largest image DecompressFromArray accepts. Save data chooses element 0, so the output
  // size is checked before anything is allocated.
  static constexpr int64_t kMaxUncompressedSize = int64_t{64} * 1024 * 1024;
  // An empty vector leaves the array as it is and succeeds; otherwise the array is resized to the
  // vector's length (false when it refuses) and the integers copied in order.
  static bool CopyIntsToArray(const std::vector<int32_t>& values, IVMArray* array);
  // An empty image leaves the array as it is and succeeds. False when the compressor or the array
  // refuses.
  static bool CompressToArray(const std::vector<uint8_t>& bytes, IVMArray* array);
  // False, with `bytes` unchanged, for an array of fewer than 2 elements, a size of 0 or less or
  // above the caps, or a stream that does not inflate to exactly that many bytes.
  static bool DecompressFromArray(std::vector<uint8_t>& bytes, IVMArray* array);
  // The same into a block of the image's own size that is not cleared first (the stream fills
  // it whole or the call fails); `bytes` and `size` are unchanged on failure.
  static bool DecompressFromArray(std::unique_ptr<uint8_t[]>& bytes, size_t& size, IVMArray* array);

  // ---- GUI state save and load (gui_save.cpp) ----
  // The save image: the u32 version 11, then the main scene's record (SaveScene every component,
  // SaveSceneB only the visible ones) or the record of one component of the main scene
  // (SaveParts; the component is made when missing); packed into the array with CompressToArray.
  // False, with the array unchanged, when the record or the packing fails.
  // The loads unpack the array and read an image of version 11 or older. LoadScene and LoadSceneB
  // read into a new scene that replaces the main or the sub scene only when the whole record was
  // read: a refused image leaves the running scene as it was. LoadParts reads into the component
  // of the number in the main scene (made when missing), taking the parent and children of the
  // record; a failure there leaves the component partly loaded.
  bool SaveScene(IVMArray* array);
  bool SaveSceneB(IVMArray* array);
  bool LoadScene(IVMArray* array);
  bool LoadSceneB(IVMArray* array);
  bool SaveParts(int32_t number, IVMArray* array);
  bool LoadParts(int32_t number, IVMArray* array);

  // The draw plug-in manager's view of the engine: the main scene's components, and in the walk
  // the sub scene's too, so that no part keeps a plug-in the 3D engine drops.
  IPartsComponent* FindMainComponent(int32_t number) override;
  void ForEachMainComponent(IPartsComponentVisitor& visitor) override;

 private:
  CGUIEngineFinalizer finalizer_;
  CFlatEngine flatEngine_;
  CActivityEngine activityEngine_;
  CSoundManager soundManager_;
  CLLPartsFactory partsFactory_;
  // Held by pointer so that a scene load can build the new scene aside and put it in place only
  // when the whole image was read.
  std::unique_ptr<CGUIScene> mainScene_;
  std::unique_ptr<CGUIScene> subScene_;
  CDrawD3DPluginManager pluginManager_;
};

// The component start-up's step: any old engine is destroyed, a new one made. False when the new
// one could not be made (the engine is then null and every PartsEngine call is refused).
bool CreatePartsEngine();
// The teardown's step: destroys the engine; nothing when there is none.
void DestroyPartsEngine();

}  // namespace partsengine
