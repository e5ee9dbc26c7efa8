// The draw plug-in manager: how another engine (the 3D engine) attaches its drawing to a part. A
// 3D layer part is a component whose state-1 sprite is a 3D layer sprite; the plug-in lives in that
// sprite's sprite-engine sprite as a counted reference, and the sprite engine calls it in the
// sprite's place in the drawing order. The GUI engine embeds one manager and hands it out through
// the component supplier; the manager is never destroyed through its reference count.
#pragma once

#include <cstdint>

#include "foundation/interface.h"

class IDrawD3DPlugin;

// The interface ID under which the component supplier hands out the GUI engine's draw plug-in
// manager (with a reference added for the caller).
constexpr InterfaceID IID_IDrawD3DPluginManager =
    MakeInterfaceID("E8E1172B-49C5-4DF7-8527-D0F140E344EE");

class IDrawD3DPluginManager {
 public:
  virtual int32_t AddRef() = 0;
  // The count after the release, 0 when it is 0 or less; never destroys the manager.
  virtual int32_t Release() = 0;
  // Gives the plug-in to the 3D layer of the part (the old one loses its reference). False
  // without GUI engine, for a number without component, and for a 3D layer without sprite-engine
  // sprite; true, changing nothing, for a part that is not a 3D layer.
  virtual bool AttachPlugin(int32_t partsNumber, IDrawD3DPlugin* plugin) = 0;
  // Drops the plug-in of the part's 3D layer; the same answers as AttachPlugin.
  virtual bool DetachPlugin(int32_t partsNumber) = 0;
  // Drops every reference that a 3D layer part of the main scene holds to the plug-in. False
  // without GUI engine; otherwise true when any 3D layer part with a sprite-engine sprite was
  // found.
  virtual bool RemovePlugin(IDrawD3DPlugin* plugin) = 0;
  virtual ~IDrawD3DPluginManager() = default;
};

namespace partsengine {

class IPartsGUIEngine;

class CDrawD3DPluginManager final : public IDrawD3DPluginManager {
 public:
  // The engine is not owned; null means there is no GUI engine.
  explicit CDrawD3DPluginManager(IPartsGUIEngine* engine) : engine_(engine) {}
  CDrawD3DPluginManager(const CDrawD3DPluginManager&) = delete;
  CDrawD3DPluginManager& operator=(const CDrawD3DPluginManager&) = delete;

  // The GUI engine owns the manager: the count is kept for the plug-ins' callers, but the last
  // Release never destroys it (a count below 1 answers 0).
  int32_t AddRef() override { return ++refCount_; }
  int32_t Release() override;
  bool AttachPlugin(int32_t partsNumber, IDrawD3DPlugin* plugin) override;
  bool DetachPlugin(int32_t partsNumber) override;
  bool RemovePlugin(IDrawD3DPlugin* plugin) override;

  // The GUI engine going away sets null: every operation then answers false.
  void SetEngine(IPartsGUIEngine* engine) { engine_ = engine; }

 private:
  int32_t refCount_ = 1;
  IPartsGUIEngine* engine_;
};

}  // namespace partsengine
