// The CG manager, its picture cache and the loose-file loaders.
#include "image/cg_manager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "data/kpa_factory.h"
#include "foundation/codec.h"
#include "foundation/common.h"
#include "foundation/debug_output.h"
#include "foundation/engine_text.h"
#include "foundation/filesystem.h"
#include "foundation/format.h"
#include "foundation/host_interfaces.h"
#include "foundation/interface_registry.h"
#include "foundation/startup_ini.h"
#include "foundation/strings.h"
#include "foundation/usernotice.h"
#include "image/canvas_maker.h"
#include "image/dcf.h"

namespace cgmanager {

namespace {

// Turns picture names into reference-counted surfaces, from loose files or the CG archive, with a
// cache in front of both. An archive entry tagged as DCF is built on a base picture, which its
// decoder fetches through GetCG again, so lookups can nest; a stack of the names being built and a
// depth limit end such chains. CreateCGManager and then InitCGManager must have run before a
// picture can be fetched. The free functions at the end forward to the global manager held here.
common::Ref<CCGManager> g_cgManager;

// The lookup key of a name: lower case, without its extension. A name with a folder part keeps
// it and so never matches a key.
std::string CgKeyOf(const std::string& name) {
  return common::ToLower(common::RemoveExtension(name));
}

// Full paths of a folder's entries with their lower-case forms, in ascending order of those.
std::vector<std::pair<std::string, std::string>> CgSortedEntries(
    const std::string& folder, const std::vector<std::string>& names) {
  // Sorting makes the scan independent of the order in which the disk lists its entries, which
  // matters because AddFile keeps the first file of a key. Paths that differ in case alone are
  // ordered by their real spelling.
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& name : names) {
    const std::string path = folder + "\\" + name;
    out.emplace_back(common::ToLower(path), path);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The mask of a picture: "<key>.bmp" in the folder "SP" beside it, both names in any case (the
// disk may be case-sensitive); empty when there is none.
std::string CgMaskPathOf(const std::string& folder, const std::string& key) {
  // The key must be lower case already, since only the disk's names are lowered before the
  // comparison. On a case-sensitive disk both "SP" and "sp" may exist; the search goes on to the
  // next one when the first has no match.
  std::vector<std::string> names;
  filesystem::GetFolderList(folder, names);
  for (const std::string& sub : names) {
    if (common::ToLower(sub) != "sp") continue;
    const std::string maskFolder = folder + "\\" + sub;
    std::vector<std::string> files;
    filesystem::GetFileList(maskFolder, files);
    for (const std::string& file : files) {
      if (common::ToLower(file) == key + ".bmp") return maskFolder + "\\" + file;
    }
  }
  return {};
}

ICGSurface* CgDecodeFile(IImageReader* reader, const std::string& path) {
  std::vector<uint8_t> bytes;
  // The reader takes a signed 32-bit size, so larger files are refused before the cast below could
  // change their length.
  if (!filesystem::LoadFile(path, bytes) || bytes.empty() || bytes.size() > size_t(INT32_MAX)) {
    return nullptr;
  }
  return reader->Decode(bytes.data(), int32_t(bytes.size()));
}

}  // namespace

// ---- CCGCache -------------------------------------------------------------------------------

CCGCache::~CCGCache() = default;

// Widened to 64 bits before the product so that large sides cannot overflow, with absolute values
// because a pitch may be negative. A 480-row surface with pitch 2560 and no alpha pitch costs
// 1,228,800; 13 of them fit in 16 MiB and a 14th pushes out the oldest.
uint64_t CCGCache::CostOf(ISurface* surface) {
  return uint64_t(std::max(surface->GetHeight(), 0)) *
         (uint64_t(std::abs(int64_t(surface->GetPitch()))) +
          uint64_t(std::abs(int64_t(surface->GetAlphaPitch()))));
}

ISurface* CCGCache::Find(const std::string& name) {
  const auto it = index_.find(name);
  if (it == index_.end()) return nullptr;
  // Splicing relinks the node without moving it, so the iterator stored in index_ stays valid.
  if (it->second != list_.begin()) list_.splice(list_.begin(), list_, it->second);
  return common::Ref<ISurface>(it->second->second).Detach();
}

bool CCGCache::Add(const std::string& name, ISurface* surface) {
  if (surface == nullptr || index_.count(name) != 0) return false;
  list_.emplace_front(name, common::RetainRef(surface));
  index_[name] = list_.begin();
  total_ += CostOf(surface);
  // The size test spares the picture just added: one larger than the whole capacity stays listed
  // alone, with total_ above the limit, until the next Add.
  while (total_ > capacity_ && list_.size() >= 2) {
    Entry& last = list_.back();
    // The cost and the index entry go first, because both are reached through the list entry that
    // pop_back destroys.
    total_ -= CostOf(last.second.get());
    index_.erase(last.first);
    list_.pop_back();
  }
  return true;
}

std::vector<std::string> CCGCache::GetNames() const {
  std::vector<std::string> names;
  for (const Entry& entry : list_) names.push_back(entry.first);
  return names;
}

// ---- CDebugCGLoader -------------------------------------------------------------------------

bool CDebugCGLoader::Init(bool enabled, const std::string& folder) {
  Clear();
  enabled_ = enabled;
  if (enabled_) ScanFolder(folder, 0);
  return true;
}

void CDebugCGLoader::Clear() {
  files_.clear();
}

// Files are taken before subfolders, so a file beats one of the same key deeper in its own branch.
// Subfolders are walked depth first: "a\b\x.bmp" is met before "c\x.bmp" and wins.
void CDebugCGLoader::ScanFolder(const std::string& folder, int32_t depth) {
  // Folder links are followed, so a link back up the tree would be scanned without end.
  if (depth > kMaxScanDepth) return;
  std::vector<std::string> names;
  filesystem::GetFileList(folder, names);
  for (const auto& [lower, real] : CgSortedEntries(folder, names)) AddFile(lower, real);
  names.clear();
  filesystem::GetFolderList(folder, names);
  for (const auto& [lower, real] : CgSortedEntries(folder, names)) {
    const std::string leaf = common::GetFileName(real);
    // Following these two entries would scan the folder again or climb out of the tree.
    if (leaf == "." || leaf == "..") continue;
    ScanFolder(real, depth + 1);
  }
}

void CDebugCGLoader::AddFile(const std::string& lowerPath, const std::string& realPath) {
  // A file in a folder named sp is the alpha mask of a picture, not a picture.
  if (common::GetFileName(common::GetFolderWithoutSeparator(lowerPath)) == "sp") return;
  const std::string key = common::RemoveExtension(common::GetFileName(lowerPath));
  // The extension is not part of the key, so "sky.bmp" and "sky.png" collide; the first one stays
  // and the later one is merely reported.
  if (files_.count(key) != 0) {
    DebugOutput(
        FormatToString(ENGINE_TEXT("デバッグＣＧフォルダ内で重複が発生しています【%s】\n"), key));
    return;
  }
  files_.emplace(key, realPath);
}

// Asks the map alone. A file that is listed but cannot be decoded still counts as existing, while
// Load returns null for it.
bool CDebugCGLoader::Exists(const std::string& name) const {
  return enabled_ && files_.count(CgKeyOf(name)) != 0;
}

ISurface* CDebugCGLoader::Load(const std::string& name, IImageReader* reader, ICanvasMaker* maker,
                               uint32_t* decodes) const {
  if (!enabled_ || reader == nullptr) return nullptr;
  const std::string key = CgKeyOf(name);
  const auto it = files_.find(key);
  if (it == files_.end()) return nullptr;
  common::Ref<ICGSurface> picture = common::AdoptRef(CgDecodeFile(reader, it->second));
  if (picture == nullptr) return nullptr;
  // Counted before the mask is looked at: the mask's own decode adds nothing, and a mask that does
  // not fit leaves the count raised.
  if (decodes != nullptr) ++*decodes;
  // Built from the key, which has no folder part, so the mask lies beside the picture.
  const std::string maskPath = CgMaskPathOf(common::GetFolderWithoutSeparator(it->second), key);
  if (maskPath.empty()) return picture.Detach();

  common::Ref<ICGSurface> mask = common::AdoptRef(CgDecodeFile(reader, maskPath));
  // A mask that is present but unusable fails the whole load instead of giving an unmasked
  // picture; GetCG then goes on to its next source.
  if (mask == nullptr || maker == nullptr || picture->GetBitsPerPixel() != 32 ||
      mask->GetBitsPerPixel() != 32 || !picture->HasPixel() || !mask->HasAlpha() ||
      picture->GetWidth() != mask->GetWidth() || picture->GetHeight() != mask->GetHeight()) {
    return nullptr;
  }
  const int32_t width = picture->GetWidth();
  const int32_t height = picture->GetHeight();
  ISurface* full = maker->CreateSurface(width, height, 32);
  if (full == nullptr) return nullptr;
  // Each row's address is asked for anew because the three surfaces may have different pitches.
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* colour = picture->GetPixelAddress(0, y);
    const uint8_t* alpha = mask->GetPixelAddress(0, y);
    uint8_t* out = full->GetPixelAddress(0, y);
    for (int32_t x = 0; x < width; ++x, colour += 4, alpha += 4, out += 4) {
      out[0] = colour[0];
      out[1] = colour[1];
      out[2] = colour[2];
      // Alpha is the fourth byte of a 32-bit pixel, so it is read through the mask's pixel
      // address. The picture's own alpha is discarded.
      out[3] = alpha[3];
    }
  }
  return full;
}

// ---- CCGManager -----------------------------------------------------------------------------

CCGManager::~CCGManager() {
  Drop();
  first_.Clear();
  last_.Clear();
}

// Without cache_ the manager refuses to fetch pictures. The loaders keep their file maps, which
// Init fills anew and the destructor clears.
void CCGManager::Drop() {
  cache_.reset();
  imageReader_.reset();
  canvasMaker_.reset();
  kpaFactory_.reset();
}

// May be called again, as it starts by dropping the earlier state. The cache is made after every
// step that can fail, so a non-null cache_ also tells that Init got through.
bool CCGManager::Init() {
  Drop();
  IMainSystem* main = mainsystem::GetMainSystem();
  if (main == nullptr) return false;
  imageReader_ = common::AdoptRef(imagereader::GetImageReader());
  if (imageReader_ == nullptr) return false;
  canvasMaker_ = common::AdoptRef(canvasmaker::GetCanvasMaker());
  if (canvasMaker_ == nullptr) return false;
  auto* ini = static_cast<ITarnIni*>(main->QueryInterface(&IID_ITarnIni2));
  if (ini == nullptr) return false;
  kpaFactory_ = common::AdoptRef(kpafactory::QueryKPAFactory(IID_IKPAFactory));
  if (kpaFactory_ == nullptr) return false;
  auto* mode = static_cast<IDebugMode*>(main->QueryInterface(&IID_IDebugMode));
  debugMode_ = mode != nullptr && mode->IsDebugMode();

  const char* codeName = ini->GetCodeName();
  const std::string archive = common::RemoveExtension(codeName != nullptr ? codeName : "") + "CG";
  // A missing archive is accepted silently, and one that fails to open is reported without
  // stopping Init, so loose files can still serve.
  if (kpaFactory_->ExistArchive(archive.c_str()) &&
      !kpaFactory_->Open(kpafactory::kSetCG, archive.c_str())) {
    usernotice::ShowError(
        FormatToString(ENGINE_TEXT("CGKPAファイル【 %s 】の読み込みに失敗しました"),
                       kpafactory::ArchivePathOf(archive)));
  }
  cache_ = common::AdoptRef(new (std::nothrow) CCGCache(capacity_));
  if (cache_ == nullptr) return false;

  filesystem::CFilePath first;
  first.SetDebugDataFirstFolder();
  first.AddSeparator();
  first.Append("CG");
  // Run outside debug mode too, where it empties the map and leaves the disk alone.
  first_.Init(debugMode_, first.GetPath());
  filesystem::CFilePath last;
  last.SetDebugDataLastFolder();
  last.AddSeparator();
  last.Append("CG");
  last_.Init(debugMode_, last.GetPath());
  counters_ = Counters();
  return true;
}

// The cache key is the name exactly as passed, so "Sky" and "sky" take two entries even when one
// loose file answers both.
ISurface* CCGManager::GetCG(const char* name) {
  if (cache_ == nullptr || imageReader_ == nullptr || name == nullptr) return nullptr;
  const std::string key = name;
  if (ISurface* cached = cache_->Find(key)) {
    ++counters_.cacheHits;
    return cached;
  }
  // A picture found by name goes to the cache as well; one the cache refuses is dropped.
  const auto listed = [&](ISurface* found) -> ISurface* {
    // Takes over the loader's reference, which becomes the caller's once the cache has added its
    // own. A null from a source passes through, and the next source is tried.
    common::Ref<ISurface> held = common::AdoptRef(found);
    return held && cache_->Add(key, held.get()) ? held.Detach() : nullptr;
  };
  if (ISurface* loose =
          listed(first_.Load(key, imageReader_.get(), canvasMaker_.get(), &counters_.decodes))) {
    return loose;
  }
  if (ISurface* packed = listed(LoadFromArchive(name))) return packed;
  return listed(last_.Load(key, imageReader_.get(), canvasMaker_.get(), &counters_.decodes));
}

ISurface* CCGManager::LoadFromArchive(const char* name) {
  if (kpaFactory_ == nullptr) return nullptr;
  IKPAFile* set = kpaFactory_->Get(kpafactory::kSetCG);
  if (set == nullptr || !set->ExistEntry(name)) return nullptr;
  common::Ref<IMemory> entry = common::AdoptRef(set->LoadEntry(name));
  // Four bytes are needed for the tag comparison below. The entry owns the data, so it is held
  // until decoding is done.
  if (entry == nullptr || entry->GetSize() < 4 || entry->GetSize() > uint32_t(INT32_MAX)) {
    return nullptr;
  }
  const uint8_t* data = entry->GetData();
  const int32_t size = int32_t(entry->GetSize());
  ICGSurface* picture = std::memcmp(data, "dcf ", 4) == 0 ? DecodeDCF(name, data, size)
                                                          : imageReader_->Decode(data, size);
  // Bases count for themselves: a DCF picture whose plain base is not cached yet adds 2.
  if (picture != nullptr) ++counters_.decodes;
  return picture;
}

ICGSurface* CCGManager::DecodeDCF(const char* name, const uint8_t* data, int32_t size) {
  if (building_.size() >= kMaxDCFDepth) return nullptr;
  common::Ref<IDecompressor> decompressor = common::AdoptRef(sprock::CreateDecompressor());
  if (decompressor == nullptr) return nullptr;
  // The name must be on the stack while Decode runs, since the decoder checks its base against it.
  // If A is based on B and B on A, the stack holds A and B when B asks for A, so B fails and then
  // A.
  building_.push_back(name);
  CDCFDecoder decoder(decompressor.get());
  ICGSurface* picture = decoder.Decode(this, data, size, imageReader_.get());
  building_.pop_back();
  return picture;
}

bool CCGManager::IsBeingBuilt(const std::string& name) const {
  return std::find(building_.begin(), building_.end(), name) != building_.end();
}

// Decodes nothing and does not ask the cache, so true does not promise that GetCG succeeds.
bool CCGManager::ExistCG(const char* name) {
  if (name == nullptr) return false;
  if (first_.Exists(name)) return true;
  if (kpaFactory_ != nullptr && kpaFactory_->Get(kpafactory::kSetCG)->ExistEntry(name)) return true;
  return last_.Exists(name);
}

// Goes straight to the image reader, with no mask search, no DCF step and no change to the
// counters.
ICGSurface* CCGManager::LoadCGFromFile(const char* path) {
  if (cache_ == nullptr || imageReader_ == nullptr || path == nullptr) return nullptr;
  return CgDecodeFile(imageReader_.get(), path);
}

// ---- the global manager ---------------------------------------------------------------------

bool CreateCGManager() {
  // The old manager goes before the new one is allocated. If that allocation fails, InitCGManager
  // is where it shows, by returning false.
  DestroyCGManager();
  g_cgManager = common::AdoptRef(new (std::nothrow) CCGManager);
  return true;
}

CCGManager* GetCGManager() {
  return g_cgManager.get();
}

// Surfaces already handed out live on through their callers' references.
void DestroyCGManager() {
  g_cgManager.reset();
}

bool InitCGManager() {
  return g_cgManager != nullptr && g_cgManager->Init();
}

bool ExistCG(const char* name) {
  return g_cgManager != nullptr && g_cgManager->ExistCG(name);
}

ICGSurface* LoadCGFromFile(const char* path) {
  return g_cgManager != nullptr ? g_cgManager->LoadCGFromFile(path) : nullptr;
}

// Fetches the whole picture, so a first query costs a decode and may evict others from the cache.
// Null output pointers are skipped.
bool GetCGInfo(const char* name, int32_t* width, int32_t* height, int32_t* bitsPerPixel,
               int32_t* hasPixel, int32_t* hasAlpha) {
  if (g_cgManager == nullptr) return false;
  common::Ref<ISurface> picture = common::AdoptRef(g_cgManager->GetCG(name));
  if (picture == nullptr) return false;
  if (width != nullptr) *width = picture->GetWidth();
  if (height != nullptr) *height = picture->GetHeight();
  if (bitsPerPixel != nullptr) *bitsPerPixel = picture->GetBitsPerPixel();
  if (hasPixel != nullptr) *hasPixel = picture->HasPixel() ? 1 : 0;
  if (hasAlpha != nullptr) *hasAlpha = picture->HasAlpha() ? 1 : 0;
  return true;
}

// Asking for the height of the same picture next is answered from the cache.
int32_t GetCGWidth(const char* name) {
  int32_t width = 0;
  return GetCGInfo(name, &width, nullptr, nullptr, nullptr, nullptr) ? width : 0;
}

int32_t GetCGHeight(const char* name) {
  int32_t height = 0;
  return GetCGInfo(name, nullptr, &height, nullptr, nullptr, nullptr) ? height : 0;
}

}  // namespace cgmanager
