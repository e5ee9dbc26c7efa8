// What the 3D layer sprite needs of the 3D engine, which starts after the parts core and
// registers itself here: making and releasing engine instances (each an IDrawD3DPlugin), binding
// an instance to a part, the instance's own saved record, and the draw plug-in manager the engine
// keeps. Without a registered engine no instance can be made.
#pragma once

#include <cstdint>

class IDrawD3DPlugin;
class IDrawD3DPluginManager;

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace partsengine {

class I3DLayerEngine {
 public:
  // The index of a new instance in the engine's table; -1 on failure.
  virtual int32_t CreateEngine() = 0;
  // False for an index outside the table; true for an empty entry. Otherwise, when the engine
  // holds a plug-in manager, the instance is detached from its part and removed from every part,
  // then released.
  virtual bool ReleaseEngine(int32_t index) = 0;
  // The instance as a draw plug-in (borrowed); null for an index outside the table or an empty
  // entry.
  virtual IDrawD3DPlugin* GetPlugin(int32_t index) = 0;
  // The parts number the instance is bound to; 0 when there is no instance or it was never bound.
  virtual int32_t GetBoundPartsNumber(int32_t index) = 0;
  // Binds the instance to the part (detached from its old part and attached to the new one when
  // the engine holds a plug-in manager); false when the index has no instance.
  virtual bool SetLayerEngine(int32_t index, int32_t partsNumber) = 0;
  // The instance's own record; false when the index has no instance.
  virtual bool SaveEngine(int32_t index, fileimage::CFileImageMaker& writer) = 0;
  virtual bool LoadEngine(int32_t index, fileimage::CFileImageAnalyser& reader) = 0;
  // The manager the engine was given; null when it has none.
  virtual IDrawD3DPluginManager* GetPluginManager() = 0;

 protected:
  ~I3DLayerEngine() = default;
};

// The 3D engine registers itself when it starts and unregisters (null) when it ends.
void Register3DLayerEngine(I3DLayerEngine* engine);
I3DLayerEngine* Get3DLayerEngine();

}  // namespace partsengine
