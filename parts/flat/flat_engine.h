// Finds flat animations by name, loads them and shares each loaded flat among its users while
// anybody holds it. Flats come from the flat archive (archive set 3, "<code name>Flat.kpa" in the
// base folder) or, in debug mode, from the folder "Flat" of the first debug folder (searched
// before the archive) and of the last one (after it). The flat's own sound (a ".wav" or ".ogg"
// file beside it, or the archive entry "<key>／効果音") is added to it under the empty name.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/ref.h"

class IKPAFactory;

namespace partsengine {

class CFlatData;

class CFlatEngine {
 public:
  CFlatEngine();
  CFlatEngine(const CFlatEngine&) = delete;
  CFlatEngine& operator=(const CFlatEngine&) = delete;
  virtual ~CFlatEngine();

  // Takes the archive factory, reads debug mode and opens the flat archive when its file exists.
  // False without an archive factory, main system or start ini.
  bool Initialize();
  void Finalize();
  // The flat with one reference for the caller, loaded on a cache miss; null when none is found.
  CFlatData* GetFlatData(const std::string& name);
  // The name is used as given (the archive applies its own name rules).
  bool ExistsFlat(const std::string& name);

  // The cache key: the name without its extension, ASCII letters lowered.
  static std::string MakeKey(const std::string& name);
  bool IsDebugMode() const { return debugMode_; }
  size_t GetCachedCount() const { return cache_.size(); }

 private:
  // The loose-file path without extension in a debug folder's "Flat" folder; empty when the name
  // would leave that folder.
  static std::string DebugPath(bool first, const std::string& name);
  CFlatData* LoadFrom(const std::vector<uint8_t>& bytes) const;
  CFlatData* FindFlat(const std::string& key) const;
  bool FindSound(const std::string& key, std::vector<uint8_t>& sound) const;
  void Purge();

  common::Ref<IKPAFactory> factory_;
  bool debugMode_ = false;
  std::map<std::string, common::Ref<CFlatData>> cache_;
};

}  // namespace partsengine
