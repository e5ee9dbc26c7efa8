// The 3D resource manager (resource_manager.h).
#include "engine3d/core/resources/resource_manager.h"

#include "engine3d/core/error_log.h"
#include "engine3d/core/resources/game_texture.h"
#include "engine3d/core/resources/resource_surface.h"
#include "engine3d/core/scene/light_param_file.h"
#include "foundation/engine_text.h"
#include "foundation/fileimage.h"
#include "foundation/filesystem.h"
#include "foundation/format.h"
#include "foundation/host_interfaces.h"
#include "foundation/strings.h"
#include "image/image_reader.h"
#include "platform/host_path.h"

namespace teskengine {
namespace {

// Turns resource names into loaded objects, reading from a loose debug folder first and an archive
// second. A load builds file names from a model, motion or effect name, fetches their bytes
// through ReadFile or its loose and archive halves, and hands them to a registered loader. Polygon
// and motion results go into name-keyed caches and effect sounds into a map, each under its own
// lock, while light parameters and particle effects are built anew on each call. Open has to run
// before names can resolve, since it sets the debug flag, the loose folder and the archive.
class CDiskFileLayer final : public I3DFileLayer {
 public:
  bool IsFile(const std::string& path) override { return filesystem::IsExistFile(path); }
  bool ReadFile(const std::string& path, std::vector<uint8_t>& out) override {
    return filesystem::LoadFile(path, out);
  }
};

}  // namespace

// One stateless instance serves as the default for the managers, which borrow it and never delete
// it.
I3DFileLayer* GetDiskFileLayer() {
  static CDiskFileLayer disk;
  return &disk;
}

// An archive block takes precedence over loose bytes, and GetSize makes the same choice, so
// pointer and size describe one source. With neither present the result is null and size 0.
const uint8_t* CResourceData::GetData() const {
  if (memory != nullptr) return memory->GetData();
  return bytes.empty() ? nullptr : bytes.data();
}

uint32_t CResourceData::GetSize() const {
  return memory != nullptr ? memory->GetSize() : uint32_t(bytes.size());
}

// Works on text alone, without touching the disk: "a/./b/../c" becomes "a\c", while "a/../../b"
// fails at the second ".." because no component is left to remove. Empty and "." components
// vanish. An early failure leaves folded unchanged, so use it only after true.
bool FoldResourceName(const std::string& name, std::string& folded) {
  std::string normal = name;
  for (size_t i = 0; i < normal.size(); ++i) {
    // In double-byte text such as Shift-JIS a trail byte can have the value of a separator, so the
    // byte after a lead byte is skipped.
    if (common::IsLeadByte(static_cast<unsigned char>(normal[i]))) {
      ++i;
    } else if (normal[i] == '/') {
      normal[i] = '\\';
    }
  }
  // Components split at separators (a trail byte is never one).
  std::vector<std::string> parts;
  std::string part;
  auto flush = [&]() -> bool {
    if (part == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    part.clear();
    return true;
  };
  // Without this test the empty first component would be dropped and "\a" would pass as the
  // relative name "a".
  if (!normal.empty() && normal[0] == '\\') return false;
  for (size_t i = 0; i < normal.size(); ++i) {
    const char c = normal[i];
    if (common::IsLeadByte(static_cast<unsigned char>(c)) && i + 1 < normal.size()) {
      part += c;
      part += normal[++i];
    } else if (c == '\\') {
      if (!flush()) return false;
    } else {
      part += c;
    }
  }
  // The last component has no separator after it, so it is flushed here; a final ".." can still
  // fail.
  if (!flush()) return false;
  folded.clear();
  for (size_t i = 0; i < parts.size(); ++i) folded += (i ? "\\" : "") + parts[i];
  return common::IsNameInsideFolder(folded);
}

// A null files falls back to the disk, so later code uses files_ without a null check.
CResourceManager::CResourceManager(IDebugMode* debugMode, I3DFileLayer* files)
    : debugModeSource_(debugMode), files_(files != nullptr ? files : GetDiskFileLayer()) {}

CResourceManager::CResourceManager(ICanvasMaker* canvasMaker, IGraph* graph,
                                   IImageReader* imageReader, IDebugMode* debugMode,
                                   I3DFileLayer* files)
    : CResourceManager(debugMode, files) {
  canvasMaker_ = common::RetainRef(canvasMaker);
  graph_ = graph;
  imageReader_ = common::RetainRef(imageReader);
}

CResourceManager::~CResourceManager() {
  // The game textures hold surfaces of the cache: they go first.
  delete gameTextures_;
  gameTextures_ = nullptr;
  Clear();
  archive_.Clear();
}

void CResourceManager::SetGameTextureManager(CGameTextureManager* manager) {
  // Setting the current manager again must do nothing; otherwise it would be deleted and then kept
  // as a dangling pointer.
  if (manager == gameTextures_) return;
  delete gameTextures_;
  gameTextures_ = manager;
}

// Can be called again: the caches are emptied first so that nothing from the previous folders is
// served. The debug flag is sampled here once, and a later change in its source has no effect
// until the next Open.
bool CResourceManager::Open(const std::string& baseFolder, const std::string& looseFolder) {
  Clear();
  archive_.Clear();
  debugMode_ = debugModeSource_ != nullptr && debugModeSource_->IsDebugMode();
  looseFolder_ = common::AddSeparator(looseFolder);
  const std::string archive = common::AddSeparator(baseFolder) + "Data\\3DData.red";
  // No archive (or a folder of that name): the engine runs on loose files alone.
  if (!files_->IsFile(archive)) return true;
  return archive_.Open(archive);
}

// The first three locks are taken one after another, never together. Clearing effectSounds_ drops
// the manager's references, so a pointer from LoadEffectSound outlives this call only if someone
// else holds a reference.
void CResourceManager::Clear() {
  {
    thread::CCriticalLock lock(surfaceLock_);
    surfaceCache_.Clear();
  }
  {
    thread::CCriticalLock lock(motionLock_);
    motionCache_.Clear();
  }
  {
    thread::CCriticalLock lock(polyLock_);
    polyCache_.Clear();
  }
  thread::CCriticalLock lock(effectSoundLock_);
  effectSounds_.clear();
}

void CResourceManager::ReleaseIdle() {
  polyCache_.ReleaseIdle();
  motionCache_.ReleaseIdle();
  surfaceCache_.ReleaseIdle();
}

// An empty result means "no loose file" to the callers, which then turn to the archive.
// Containment is tested twice: on the folded text, then on the host forms of the folder and the
// full path.
std::string CResourceManager::LoosePath(const std::string& name) const {
  if (!debugMode_ || looseFolder_.empty()) return {};
  std::string folded;
  if (!FoldResourceName(name, folded) || folded.empty()) return {};
  const std::string path = looseFolder_ + folded;
  if (!platform::IsInsideFolder(platform::EngineToHostPath(looseFolder_),
                                platform::EngineToHostPath(path))) {
    return {};
  }
  return path;
}

bool CResourceManager::ExistsLooseFile(const std::string& name) {
  const std::string path = LoosePath(name);
  return !path.empty() && files_->IsFile(path);
}

bool CResourceManager::Exists(const std::string& name) {
  return ExistsLooseFile(name) || archive_.Contains(name);
}

bool CResourceManager::ReadLooseFile(const std::string& name, std::vector<uint8_t>& out) {
  const std::string path = LoosePath(name);
  return !path.empty() && files_->ReadFile(path, out);
}

IMemory* CResourceManager::ReadLooseFileToMemory(const std::string& name) {
  std::vector<uint8_t> bytes;
  // Alloc takes a signed 32-bit size, so a larger file is refused before the cast could overflow.
  if (!ReadLooseFile(name, bytes) || bytes.size() > size_t(INT32_MAX)) return nullptr;
  auto memory = common::AdoptRef<IMemory>(new common::CIMemory);
  if (!memory->Alloc(int32_t(bytes.size()))) return nullptr;
  if (!bytes.empty()) std::copy(bytes.begin(), bytes.end(), memory->GetData());
  return memory.Detach();
}

bool CResourceManager::ReadArchiveFile(const std::string& name, common::Ref<IMemory>& memory) {
  // Cleared first, so that a caller's earlier block is not mistaken for this name's data.
  memory.reset();
  if (!archive_.Contains(name)) return true;
  memory = common::AdoptRef(archive_.Load(name));
  if (memory == nullptr) {
    return ReportError(
        FormatToString(ENGINE_TEXT("ZRCデータ【 %s 】の取得に失敗しました").c_str(), name));
  }
  return true;
}

// The choice rests on existence: a loose file that exists but cannot be read fails the call and
// does not fall back to the archive. The side not used is emptied, so a reused CResourceData holds
// no stale source.
bool CResourceManager::ReadFile(const std::string& name, CResourceData& data) {
  if (ExistsLooseFile(name)) {
    data.memory.reset();
    return ReadLooseFile(name, data.bytes);
  }
  common::Ref<IMemory> memory;
  if (!ReadArchiveFile(name, memory)) return false;
  data.memory = std::move(memory);
  data.bytes.clear();
  return true;
}

// Each kind's lock is held for its whole load, so that a second request for a name being loaded
// waits and then finds it cached.
CCachedResource* CResourceManager::LoadPolyData(const std::string& model, bool merge) {
  thread::CCriticalLock lock(polyLock_);
  if (CCachedResource* hit = polyCache_.Find(model)) return hit;
  CResourceData pol, opr;
  if (!ReadFile(GetPolyFileName(model), pol) || pol.GetSize() == 0) return nullptr;
  // The property file is optional: a missing one reaches the loader as empty bytes, and only a
  // failed read stops the load. The polygon file must exist and not be empty.
  if (!ReadFile(GetPropertyFileName(model), opr)) return nullptr;
  IResourceLoaders* loader = GetResourceLoaders().poly;
  if (loader == nullptr) return nullptr;
  CCachedResource* data = loader->LoadPolyDataFor(this, model, &polyCache_, pol.Bytes(),
                                                  opr.Bytes(), GetPolyFileName(model), merge);
  if (data == nullptr) return nullptr;
  // When the cache refuses the entry, the reference meant for the caller is released here, so the
  // object does not leak.
  if (!polyCache_.Insert(model, data)) {
    data->Release();
    return nullptr;
  }
  return data;
}

// Follows the steps of LoadPolyData under its own lock and cache: the motion file is required, its
// property file may be absent.
CCachedResource* CResourceManager::LoadMotionData(const std::string& model,
                                                  const std::string& motion) {
  thread::CCriticalLock lock(motionLock_);
  const std::string key = GetMotionKey(model, motion);
  if (CCachedResource* hit = motionCache_.Find(key)) return hit;
  CResourceData mot, mpr;
  if (!ReadFile(GetMotionFileName(model, motion), mot) || mot.GetSize() == 0) return nullptr;
  if (!ReadFile(GetMotionPropertyFileName(model, motion), mpr)) return nullptr;
  IResourceLoaders* loader = GetResourceLoaders().motion;
  if (loader == nullptr) return nullptr;
  CCachedResource* data = loader->LoadMotionData(key, &motionCache_, mot.Bytes(), mpr.Bytes());
  if (data == nullptr) return nullptr;
  if (!motionCache_.Insert(key, data)) {
    data->Release();
    return nullptr;
  }
  return data;
}

bool CResourceManager::ExistsMotion(const std::string& model, const std::string& motion) {
  return Exists(GetMotionFileName(model, motion));
}

// The list is not cached; each call parses the file again and gives the caller a separate list.
// The Ref frees a partly filled list when parsing fails.
CLightParamList* CResourceManager::LoadLightParam(const std::string& fileName) {
  CResourceData data;
  if (!ReadFile(fileName, data) || data.GetSize() == 0) return nullptr;
  auto list = common::AdoptRef(new CLightParamList);
  fileimage::CFileImageAnalyser reader(data.GetData(), data.GetSize());
  if (!RestoreLightParam(*list, reader)) return nullptr;
  return list.Detach();
}

IParticleEffect* CResourceManager::LoadParticleEffect(const std::string& effect) {
  const std::string file = GetEffectFileName(effect);
  common::Ref<IMemory> bytes;
  if (ExistsLooseFile(file)) {
    bytes = common::AdoptRef(ReadLooseFileToMemory(file));
  } else if (!ReadArchiveFile(file, bytes)) {
    return nullptr;
  }
  // Also catches a name missing from the archive, for which ReadArchiveFile returns true with no
  // block.
  if (bytes == nullptr) return nullptr;
  IResourceLoaders* loader = GetResourceLoaders().particles;
  if (loader == nullptr) return nullptr;
  IParticleEffect* loaded = loader->LoadParticleEffect(effect, looseFolder_ + file,
                                                       {bytes->GetData(), bytes->GetSize()}, this);
  if (loaded == nullptr) return nullptr;
  // The loader received only a pointer and a size, so the effect must not rely on these bytes from
  // here on.
  bytes.reset();
  // The sound lies beside the effect file: effect "fx\fire" loads "fx\fire\fire.3de" and then
  // "fx\fire\fire.wav". A missing sound passes null and the effect is still returned.
  loaded->SetSound(LoadEffectSound(common::RemoveExtension(file) + ".wav"));
  return loaded;
}

IMemory* CResourceManager::LoadEffectSound(const std::string& fileName) {
  thread::CCriticalLock lock(effectSoundLock_);
  const auto it = effectSounds_.find(fileName);
  if (it != effectSounds_.end()) return it->second.get();
  common::Ref<IMemory> sound;
  if (ExistsLooseFile(fileName)) {
    sound = common::AdoptRef(ReadLooseFileToMemory(fileName));
  } else if (!ReadArchiveFile(fileName, sound)) {
    return nullptr;
  }
  if (sound == nullptr) return nullptr;  // looked for again next time
  // Taken before the move below, which empties sound; the map then holds the reference that keeps
  // the pointer valid.
  IMemory* kept = sound.get();
  effectSounds_.emplace(fileName, std::move(sound));
  return kept;
}

// The last component of the model name is repeated as the file name: "chara\hero" gives
// "chara\hero\hero.pol".
std::string CResourceManager::GetPolyFileName(const std::string& model) {
  return common::AddSeparator(model) + common::GetFileName(model) + ".pol";
}

std::string CResourceManager::GetPropertyFileName(const std::string& model) {
  return common::AddSeparator(model) + common::GetFileName(model) + ".opr";
}

// Motions lie in the model's folder under their own names: "chara\hero" with "walk" gives
// "chara\hero\walk.mot".
std::string CResourceManager::GetMotionFileName(const std::string& model,
                                                const std::string& motion) {
  return common::AddSeparator(model) + motion + ".mot";
}

std::string CResourceManager::GetMotionPropertyFileName(const std::string& model,
                                                        const std::string& motion) {
  return common::AddSeparator(model) + motion + ".mpr";
}

// Only a cache key, never a path, so the '/' is not folded: "chara\hero" with "walk" gives
// "chara\hero/walk".
std::string CResourceManager::GetMotionKey(const std::string& model, const std::string& motion) {
  return model + "/" + motion;
}

std::string CResourceManager::GetEffectFileName(const std::string& effect) {
  return common::AddSeparator(effect) + common::GetFileName(effect) + ".3de";
}

// Gives the same name that LoadParticleEffect builds for the sound, so the two must change
// together.
std::string CResourceManager::GetEffectSoundFileName(const std::string& effect) {
  return common::RemoveExtension(GetEffectFileName(effect)) + ".wav";
}

}  // namespace teskengine
