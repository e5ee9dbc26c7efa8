// The one place where the 3D engine turns a resource name into data. A file comes from the loose
// 3D folder of the debug data (only in debug mode) or from the archive "Data\3DData.red"; the
// manager builds each kind's file names from the name it is given, loads polygon data, motion
// data, light parameters and particle effects, and keeps the shared kinds in name-keyed caches.
//
// Names are relative to the loose folder and the archive root, '\' separated ('/' is taken as
// '\'). Loose files are read only when the name, with ".." folded, stays inside the loose
// folder. Cache keys are exact (case matters); the archive ignores ASCII case.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine3d/core/engine3d_seams.h"
#include "engine3d/core/resources/cached_resource.h"
#include "engine3d/core/resources/zrc_loader.h"
#include "foundation/ref.h"
#include "foundation/thread.h"

class ICanvasMaker;
class IDebugMode;
class IGraph;
class IImageReader;
class IMemory;
class ISurface;

namespace teskengine {

class CGameTextureManager;
class CLightParamList;
class CResourceSurface;

// The disk as the manager sees it (tests put a recording one in its place). Engine paths.
class I3DFileLayer {
 public:
  virtual bool IsFile(const std::string& path) = 0;  // a file, not a folder
  virtual bool ReadFile(const std::string& path, std::vector<uint8_t>& out) = 0;

 protected:
  ~I3DFileLayer() = default;
};

// The real disk (foundation/filesystem.h).
I3DFileLayer* GetDiskFileLayer();

// The image of one file: an archive block or the bytes of a loose file, never both.
class CResourceData {
 public:
  virtual ~CResourceData() = default;

  const uint8_t* GetData() const;
  uint32_t GetSize() const;
  FileBytes Bytes() const { return {GetData(), GetSize()}; }

  common::Ref<IMemory> memory;
  std::vector<uint8_t> bytes;
};

// A name with its ".." components folded away, '/' taken as '\'; false when it would leave the
// folder it is relative to, is absolute or names a drive or stream.
bool FoldResourceName(const std::string& name, std::string& folded);

class CResourceManager {
 public:
  explicit CResourceManager(IDebugMode* debugMode, I3DFileLayer* files = GetDiskFileLayer());
  // With the picture services: takes a reference of the canvas maker and of the image reader
  // (released with the manager); the graph is borrowed. Any may be null (no pictures then).
  CResourceManager(ICanvasMaker* canvasMaker, IGraph* graph, IImageReader* imageReader,
                   IDebugMode* debugMode, I3DFileLayer* files = GetDiskFileLayer());
  virtual ~CResourceManager();
  CResourceManager(const CResourceManager&) = delete;
  CResourceManager& operator=(const CResourceManager&) = delete;

  // looseFolder: the debug-data-first folder with "3D" and a separator appended. False only when
  // the archive exists and cannot be read.
  bool Open(const std::string& baseFolder, const std::string& looseFolder);
  void Clear();
  // Drops the cached resources nothing but their cache holds; once per frame, after the models
  // of every engine were built.
  void ReleaseIdle();

  bool ExistsLooseFile(const std::string& name);
  bool Exists(const std::string& name);
  // Loose file first, else the archive. A name found nowhere gives true with empty data.
  bool ReadFile(const std::string& name, CResourceData& data);
  bool ReadLooseFile(const std::string& name, std::vector<uint8_t>& out);
  IMemory* ReadLooseFileToMemory(const std::string& name);
  // True with memory null when the archive lacks the name; false (reported) when its read fails.
  bool ReadArchiveFile(const std::string& name, common::Ref<IMemory>& memory);

  // One reference for the caller each, or null.
  CCachedResource* LoadPolyData(const std::string& model, bool merge);
  CCachedResource* LoadMotionData(const std::string& model, const std::string& motion);
  bool ExistsMotion(const std::string& model, const std::string& motion);
  CLightParamList* LoadLightParam(const std::string& fileName);
  IParticleEffect* LoadParticleEffect(const std::string& effect);
  // Owned by the manager: no reference for the caller.
  IMemory* LoadEffectSound(const std::string& fileName);

  static std::string GetPolyFileName(const std::string& model);
  static std::string GetPropertyFileName(const std::string& model);
  static std::string GetMotionFileName(const std::string& model, const std::string& motion);
  static std::string GetMotionPropertyFileName(const std::string& model, const std::string& motion);
  static std::string GetMotionKey(const std::string& model, const std::string& motion);
  static std::string GetEffectFileName(const std::string& effect);
  static std::string GetEffectSoundFileName(const std::string& effect);

  // Pictures (resource_manager_pictures.cpp). Each load gives the surface with one reference for
  // the caller (the surface cache holds another), or null.
  ISurface* LoadSurface(const std::string& name);
  ISurface* LoadSurfaceWithAlphaMap(const std::string& colour, const std::string& alpha);
  ISurface* LoadNormalSurface(const std::string& name);
  ISurface* LoadNormalSurfaceWithAlphaMap(const std::string& colour, const std::string& alpha);
  ISurface* LoadCGSurface(int32_t number);
  // A new empty 32-bit colour surface (no alpha flag), or null without a canvas maker.
  ISurface* CreateSurface(int32_t width, int32_t height);
  // The archive entry's link name when the name is a link of the archive, else the name.
  std::string ResolveLink(const std::string& name);
  static std::string GetCGName(int32_t number);

  // The surface helpers of the loads: new surfaces (one reference) or null; bools.
  ISurface* MergeAlphaMap(ISurface* colour, ISurface* alpha);
  ISurface* MergeInvertedAlphaMap(ISurface* colour, ISurface* alpha);
  ISurface* MakeNormalSurface(ISurface* source);
  bool CopyColor(ISurface* target, ISurface* source);
  bool CopyAlpha(ISurface* target, ISurface* source);
  bool CopyInvertedAlpha(ISurface* target, ISurface* source);
  static bool FillAlpha(ISurface* target, int32_t value);

  ICanvasMaker* GetCanvasMaker() const { return canvasMaker_.get(); }
  IGraph* GetGraph() const { return graph_; }
  CResourceCacheManager<CResourceSurface>& GetSurfaceCache() { return surfaceCache_; }
  // Owned from here on (the one made by the first engine); destroyed with the manager.
  void SetGameTextureManager(CGameTextureManager* manager);
  CGameTextureManager* GetGameTextureManager() const { return gameTextures_; }

  bool IsDebugMode() const { return debugMode_; }
  const std::string& GetLooseFolder() const { return looseFolder_; }
  CZRCLoader& GetArchive() { return archive_; }
  CResourceCacheManager<CCachedResource>& GetPolyCache() { return polyCache_; }
  CResourceCacheManager<CCachedResource>& GetMotionCache() { return motionCache_; }

 private:
  // The loose file's engine path, or empty when the name may not be read from the loose folder.
  std::string LoosePath(const std::string& name) const;
  // Step R of the picture loads: the loose file, else the archive entry, decoded; null when found
  // nowhere, empty or not decodable.
  common::Ref<ISurface> DecodePicture(const std::string& name);
  // Wraps a made surface under key in the surface cache; null (nothing cached) when it fails.
  ISurface* CacheSurface(const std::string& key, const common::Ref<ISurface>& made);
  ISurface* LoadWithAlphaMap(const std::string& colour, const std::string& alpha, bool normal);

  common::Ref<ICanvasMaker> canvasMaker_;
  IGraph* graph_ = nullptr;
  common::Ref<IImageReader> imageReader_;
  CGameTextureManager* gameTextures_ = nullptr;

  IDebugMode* debugModeSource_;
  I3DFileLayer* files_;
  bool debugMode_ = false;
  std::string looseFolder_;
  CZRCLoader archive_;
  thread::CCriticalSection polyLock_;
  thread::CCriticalSection motionLock_;
  thread::CCriticalSection surfaceLock_;
  thread::CCriticalSection effectSoundLock_;
  CResourceCacheManager<CCachedResource> polyCache_;
  CResourceCacheManager<CCachedResource> motionCache_;
  // Of resource surfaces (resource_surface.h, which the sources that use it include).
  CResourceCacheManager<CResourceSurface> surfaceCache_;
  std::map<std::string, common::Ref<IMemory>> effectSounds_;
};

}  // namespace teskengine
