// The flat engine: finding flats in the archive or the debug folder, loading them, and sharing each
// loaded flat while it is held.
#include "parts/flat/flat_engine.h"

#include "data/kpa_factory.h"
#include "foundation/common.h"
#include "foundation/engine_text.h"
#include "foundation/filesystem.h"
#include "foundation/host_interfaces.h"
#include "foundation/interface_registry.h"
#include "foundation/startup_ini.h"
#include "foundation/strings.h"
#include "parts/core/parts_utilities.h"
#include "parts/flat/flat_data.h"
#include "parts/flat/flat_sprite.h"

namespace partsengine {

namespace {

bool LoadFlatEntry(IKPAFactory* factory, const std::string& name, std::vector<uint8_t>& out) {
  if (factory == nullptr) return false;
  IKPAFile* archive = factory->Get(kpafactory::kSetFlatAnimation);
  if (archive == nullptr) return false;
  auto entry = common::AdoptRef(archive->LoadEntry(name.c_str()));
  if (entry == nullptr) return false;
  const uint8_t* data = entry->GetData();
  out.assign(data, data + (data != nullptr ? entry->GetSize() : 0));
  return true;
}

bool LoadFlatFile(const std::string& path, std::vector<uint8_t>& out) {
  return !path.empty() && filesystem::IsExistFile(path) && filesystem::LoadFile(path, out);
}

}  // namespace

CFlatEngine::CFlatEngine() = default;

CFlatEngine::~CFlatEngine() {
  Finalize();
}

std::string CFlatEngine::MakeKey(const std::string& name) {
  return common::ToLower(common::RemoveExtension(name));
}

bool CFlatEngine::Initialize() {
  Finalize();
  // Once flats can be found, parts can show them: kind 20 becomes the flat sprite.
  RegisterFlatSpriteKind();
  factory_ = common::AdoptRef(kpafactory::QueryKPAFactory(IID_IKPAFactory));
  if (factory_ == nullptr) return false;
  return OpenCodeNameArchive(factory_.get(), kpafactory::kSetFlatAnimation, "Flat.kpa", debugMode_);
}

void CFlatEngine::Finalize() {
  factory_.reset();
  cache_.clear();
}

std::string CFlatEngine::DebugPath(bool first, const std::string& name) {
  // Names come from scripts, saves and look names: one that would leave the folder is not looked
  // up on disk.
  if (!common::IsNameInsideFolder(name)) return {};
  // Only the flat's own name is lowered: the folders above keep their case, and the platform's
  // lookup finds the file whatever the case of its name.
  return DebugDataPath(first, "Flat\\" + name);
}

CFlatData* CFlatEngine::LoadFrom(const std::vector<uint8_t>& bytes) const {
  auto flat = common::AdoptRef(new CFlatData);
  if (!flat->Load(bytes.data(), int64_t(bytes.size()))) return nullptr;
  return flat.Detach();
}

CFlatData* CFlatEngine::FindFlat(const std::string& key) const {
  std::vector<uint8_t> bytes;
  for (int place = 0; place < 3; ++place) {
    bytes.clear();
    bool found = false;
    if (place == 1) {
      found = LoadFlatEntry(factory_.get(), key, bytes);
    } else if (debugMode_) {
      const std::string base = DebugPath(place == 0, key);
      found = !base.empty() && LoadFlatFile(base + ".flat", bytes);
    }
    if (!found) continue;
    if (CFlatData* flat = LoadFrom(bytes)) return flat;
  }
  return nullptr;
}

bool CFlatEngine::FindSound(const std::string& key, std::vector<uint8_t>& sound) const {
  for (int place = 0; place < 3; ++place) {
    sound.clear();
    if (place == 1) {
      if (LoadFlatEntry(factory_.get(), key + ENGINE_TEXT("／効果音"), sound)) return true;
    } else if (debugMode_) {
      const std::string base = DebugPath(place == 0, key);
      if (base.empty()) continue;
      if (LoadFlatFile(base + ".wav", sound) || LoadFlatFile(base + ".ogg", sound)) return true;
    }
  }
  return false;
}

void CFlatEngine::Purge() {
  for (auto it = cache_.begin(); it != cache_.end();) {
    if (it->second->RefCount() == 1) {
      it = cache_.erase(it);
    } else {
      ++it;
    }
  }
}

CFlatData* CFlatEngine::GetFlatData(const std::string& name) {
  const std::string key = MakeKey(name);
  Purge();
  const auto cached = cache_.find(key);
  if (cached != cache_.end()) return common::Ref<CFlatData>(cached->second).Detach();
  auto flat = common::AdoptRef(FindFlat(key));
  if (flat == nullptr) return nullptr;
  std::vector<uint8_t> sound;
  if (FindSound(key, sound) && !flat->AddSound("", sound.data(), sound.size())) return nullptr;
  cache_[key] = flat;
  return flat.Detach();
}

bool CFlatEngine::ExistsFlat(const std::string& name) {
  if (debugMode_) {
    const std::string file = common::RemoveExtension(name) + ".flat";
    for (bool first : {true, false}) {
      const std::string path = DebugPath(first, file);
      // The name keeps its case here; the platform's lookup ignores case where the exact name is
      // missing.
      if (!path.empty() && filesystem::IsExistFile(path)) return true;
    }
  }
  if (factory_ == nullptr) return false;
  IKPAFile* archive = factory_->Get(kpafactory::kSetFlatAnimation);
  return archive != nullptr && archive->ExistEntry(name.c_str());
}

}  // namespace partsengine
