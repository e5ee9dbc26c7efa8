// The CG manager: finds a picture by name and hands it out as a surface. It looks in its cache
// of decoded pictures, then in the first loose-file folder (debug mode only), then in the CG
// archive (archive set 2, "<code name stem>CG.kpa"), then in the last loose-file folder, and
// keeps what it decodes in the cache until the cache's byte limit pushes it out.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/interface.h"
#include "foundation/surface.h"
#include "image/image_reader.h"

class IKPAFactory;

namespace cgmanager {

// Decoded pictures by name, most recently used first, limited by the bytes of their surfaces.
// Names are compared byte for byte, as the caller passed them.
class CCGCache : public common::RefCounted<IInterface> {
 public:
  explicit CCGCache(uint32_t capacity) : capacity_(capacity) {}
  CCGCache(const CCGCache&) = delete;
  CCGCache& operator=(const CCGCache&) = delete;
  ~CCGCache() override;

  // The picture with a reference added for the caller, moved to the front; null when missing.
  ISurface* Find(const std::string& name);
  // Lists the picture in front (with its own reference) and evicts from the back while the
  // total exceeds the capacity, never the new one. False when the name is listed already.
  bool Add(const std::string& name, ISurface* surface);

  // Height x (|pitch| + |alpha pitch|).
  static uint64_t CostOf(ISurface* surface);
  uint64_t GetTotalCost() const { return total_; }
  // The listed names, most recently used first.
  std::vector<std::string> GetNames() const;

 private:
  using Entry = std::pair<std::string, common::Ref<ISurface>>;
  std::list<Entry> list_;
  // Beside the list, so that a lookup does not walk it; order and eviction are the list's.
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
  uint64_t total_ = 0;
  uint32_t capacity_;
};

// One loose-file folder of the debug data: every file of the folder tree by its key, the file
// name in lower case without folder and extension. Files in folders named "sp" are alpha masks.
class CDebugCGLoader {
 public:
  // Empties the map, keeps the flag and, when it is set, scans the folder. Always true.
  bool Init(bool enabled, const std::string& folder);
  void Clear();
  bool Exists(const std::string& name) const;
  // The picture of the name's file, combined with its mask "<folder>\SP\<key>.bmp" when there
  // is one; null when the file is unknown, cannot be decoded or its mask does not fit.
  ISurface* Load(const std::string& name, IImageReader* reader, ICanvasMaker* maker,
                 uint32_t* decodes = nullptr) const;

  // Key to the file's real path (the disk may be case-sensitive: only the key is lowered).
  const std::map<std::string, std::string>& GetFiles() const { return files_; }

 private:
  // How many folder levels below the loose-file folder are scanned.
  static constexpr int32_t kMaxScanDepth = 32;
  void ScanFolder(const std::string& folder, int32_t depth);
  void AddFile(const std::string& lowerPath, const std::string& realPath);

  bool enabled_ = false;
  std::map<std::string, std::string> files_;
};

class CCGManager : public common::RefCounted<IInterface> {
 public:
  static constexpr uint32_t kCacheCapacity = 16u * 1024 * 1024;
  // DCF pictures whose bases are DCF pictures again: how deep the chain may go.
  static constexpr size_t kMaxDCFDepth = 32;

  // What the manager has done since Init, for tests and the parts engine's checks.
  struct Counters {
    uint32_t decodes = 0;    // pictures decoded for GetCG (loose files, archive, DCF)
    uint32_t cacheHits = 0;  // GetCG answered from the cache
  };

  CCGManager() = default;
  CCGManager(const CCGManager&) = delete;
  CCGManager& operator=(const CCGManager&) = delete;
  ~CCGManager() override;

  bool Init();
  // The picture with one reference for the caller, or null.
  ISurface* GetCG(const char* name);
  bool ExistCG(const char* name);
  // The picture file at a full path, decoded and not cached.
  ICGSurface* LoadCGFromFile(const char* path);

  // True while a DCF picture of that name is being built.
  bool IsBeingBuilt(const std::string& name) const;

  bool IsDebugMode() const { return debugMode_; }
  uint32_t GetCapacity() const { return capacity_; }
  CCGCache* GetCache() { return cache_.get(); }
  const CDebugCGLoader& GetFirstLoader() const { return first_; }
  const CDebugCGLoader& GetLastLoader() const { return last_; }
  const Counters& GetCounters() const { return counters_; }
  void ResetCounters() { counters_ = Counters(); }

 private:
  void Drop();
  ISurface* LoadFromArchive(const char* name);
  ICGSurface* DecodeDCF(const char* name, const uint8_t* data, int32_t size);

  uint32_t capacity_ = kCacheCapacity;
  bool debugMode_ = false;
  common::Ref<IKPAFactory> kpaFactory_;
  common::Ref<IImageReader> imageReader_;
  common::Ref<ICanvasMaker> canvasMaker_;
  common::Ref<CCGCache> cache_;
  CDebugCGLoader first_;
  CDebugCGLoader last_;
  std::vector<std::string> building_;
  Counters counters_;
};

// Replaces the global manager with a new, uninitialised one. True even when none could be made.
bool CreateCGManager();
// The global manager without a reference for the caller; null when there is none.
CCGManager* GetCGManager();
// Releases the global manager at teardown and leaves the pointer null.
void DestroyCGManager();
// The subsystem initialisation step: Init of the global manager (false without one).
bool InitCGManager();

// The global manager's answers; false, null or 0 without one.
bool ExistCG(const char* name);
ICGSurface* LoadCGFromFile(const char* path);
// Width, height, bits per pixel and the two flags (1 or 0) of the picture, which ends in the
// cache; false with nothing written when there is no such picture.
bool GetCGInfo(const char* name, int32_t* width, int32_t* height, int32_t* bitsPerPixel,
               int32_t* hasPixel, int32_t* hasAlpha);
int32_t GetCGWidth(const char* name);
int32_t GetCGHeight(const char* name);

}  // namespace cgmanager
