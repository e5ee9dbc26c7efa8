// Game textures, their manager and texture lists (game_texture.h).
//
// Departures from the plain rules, on purpose:
// - the area average sums in 64 bits: 255 times a target pixel's area in the weighting units is
//   255 * source width * source height, past 32 bits for pictures above 4096 x 4096; results of
//   small pictures are the same;
// - the power-of-two warnings and the list's load failures go through the once-per-failure
//   report, so a texture that a view asks for every frame is warned about once.
#include "engine3d/core/resources/game_texture.h"

#include <algorithm>
#include <bit>

#include "engine3d/core/error_log.h"
#include "engine3d/core/resources/crc.h"
#include "engine3d/core/resources/resource_manager.h"
#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "foundation/strings.h"

namespace teskengine {
namespace {

// For each target index along one axis: the first source index it covers and the overlap lengths
// of the source indices it covers, in units where a source index spans `target` units and a
// target index `source` units.
struct AxisSpans {
  // Both axes are scaled to a common length of source * target units, so all overlaps are exact
  // integers. For source 3 and target 2, target 0 covers units 0 to 3 and target 1 covers 3 to 6:
  // first is {0, 1}, weights are {2, 1, 1, 2} and begin is {0, 2, 4}. The weights of one target
  // index add up to `source`, here 3, which is what the final division in Downscale relies on.
  AxisSpans(int64_t source, int64_t target) {
    begin.reserve(size_t(target) + 1);
    for (int64_t t = 0; t < target; ++t) {
      const int64_t lo = t * source, hi = (t + 1) * source;
      first.push_back(int32_t(lo / target));
      begin.push_back(uint32_t(weights.size()));
      for (int64_t i = lo / target; i * target < hi; ++i) {
        weights.push_back(uint32_t(std::min(hi, (i + 1) * target) - std::max(lo, i * target)));
      }
    }
    // The closing entry gives the last target index its end, so begin[t + 1] is valid for every t.
    begin.push_back(uint32_t(weights.size()));
  }
  std::vector<int32_t> first;
  std::vector<uint32_t> begin;  // target t's weights are [begin[t], begin[t + 1])
  std::vector<uint32_t> weights;
};

// Whole blocks of kx x ky source pixels per target pixel: the weights are all equal, so the mean
// is the block's plain sum divided by its pixel count (shifted when that is a power of two).
void DownscaleBlocks(ISurface* source, ISurface* target, int32_t kx, int32_t ky) {
  const int32_t tw = target->GetWidth(), th = target->GetHeight();
  const uint32_t count = uint32_t(kx) * uint32_t(ky);
  const bool shift = std::has_single_bit(count);
  // This is the base-2 logarithm of count only when a single bit is set; for other counts it goes
  // unused, because the loop below divides instead.
  const int bits = std::countr_zero(count);
  std::vector<uint32_t> sums(size_t(tw) * 4);
  for (int32_t ty = 0; ty < th; ++ty) {
    std::fill(sums.begin(), sums.end(), 0u);
    for (int32_t j = 0; j < ky; ++j) {
      // The address is fetched anew for each source row, so nothing is assumed about how rows
      // follow each other in memory. Within a row `in` simply runs on, since tw * kx is exactly
      // the source width.
      const uint8_t* in = source->GetPixelAddress(0, ty * ky + j);
      for (int32_t tx = 0; tx < tw; ++tx) {
        uint32_t* sum = &sums[size_t(tx) * 4];
        for (int32_t i = 0; i < kx; ++i, in += 4) {
          sum[0] += in[0];
          sum[1] += in[1];
          sum[2] += in[2];
          sum[3] += in[3];
        }
      }
    }
    uint8_t* out = target->GetPixelAddress(0, ty);
    for (size_t k = 0; k < sums.size(); ++k) {
      out[k] = uint8_t(shift ? sums[k] >> bits : sums[k] / count);
    }
  }
}

}  // namespace

bool CGameTexture::IsPowerOfTwoSize(int32_t width, int32_t height) {
  // The sign tests must come before the casts: the lowest int32_t would turn into 0x80000000,
  // which has a single bit set.
  return width > 0 && height > 0 && std::has_single_bit(uint32_t(width)) &&
         std::has_single_bit(uint32_t(height));
}

bool CGameTexture::Downscale(ISurface* source, ISurface* target) {
  if (source == nullptr || target == nullptr || source->GetBitsPerPixel() != 32 ||
      target->GetBitsPerPixel() != 32) {
    return false;
  }
  const int32_t sw = source->GetWidth(), sh = source->GetHeight();
  const int32_t tw = target->GetWidth(), th = target->GetHeight();
  if (sw < 1 || sh < 1 || tw < 1 || th < 1) return false;
  // Whole blocks of at most 2^16 pixels: 255 times that many still fits the 32-bit sums.
  if (sw % tw == 0 && sh % th == 0 && int64_t(sw / tw) * (sh / th) <= 65536) {
    DownscaleBlocks(source, target, sw / tw, sh / th);
    return true;
  }
  // The weight of a source pixel is its column weight times its row weight, so the work splits
  // into a pass along x and a sum along y. For a 3 x 1 source with bytes 10, 20, 30 and a 2 x 1
  // target, the sums are 2 * 10 + 1 * 20 = 40 and 1 * 20 + 2 * 30 = 80; divided by the area 3 they
  // give 13 and 26.
  const AxisSpans columns(sw, tw), rows(sh, th);
  // A source row weighted along x: at most 255 * sw per byte, inside 32 bits. The target row's
  // sums reach 255 * sw * sh: 64 bits.
  std::vector<uint32_t> rowSums(size_t(tw) * 4);
  std::vector<uint64_t> sums(size_t(tw) * 4);
  const uint64_t area = uint64_t(sw) * uint64_t(sh);
  for (int32_t ty = 0; ty < th; ++ty) {
    // Only these sums need clearing for each target row; rowSums is overwritten in full for every
    // source row.
    std::fill(sums.begin(), sums.end(), 0u);
    for (uint32_t r = rows.begin[size_t(ty)]; r < rows.begin[size_t(ty) + 1]; ++r) {
      // The weights of one target row belong to consecutive source rows, so the distance from
      // begin is also the distance from first. A source row that straddles two target rows is read
      // and weighted once for each of them.
      const int32_t y = rows.first[size_t(ty)] + int32_t(r - rows.begin[size_t(ty)]);
      const uint8_t* in = source->GetPixelAddress(0, y);
      for (int32_t tx = 0; tx < tw; ++tx) {
        uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        const uint8_t* p = in + size_t(columns.first[size_t(tx)]) * 4;
        for (uint32_t c = columns.begin[size_t(tx)]; c < columns.begin[size_t(tx) + 1];
             ++c, p += 4) {
          const uint32_t w = columns.weights[c];
          s0 += w * p[0];
          s1 += w * p[1];
          s2 += w * p[2];
          s3 += w * p[3];
        }
        uint32_t* row = &rowSums[size_t(tx) * 4];
        row[0] = s0, row[1] = s1, row[2] = s2, row[3] = s3;
      }
      const uint64_t wy = rows.weights[r];
      for (size_t k = 0; k < sums.size(); ++k) sums[k] += wy * rowSums[k];
    }
    uint8_t* out = target->GetPixelAddress(0, ty);
    // The weights of a target pixel total sw * sh, so dividing by area yields the mean, at most
    // 255, and the cast loses nothing but the fraction.
    for (size_t k = 0; k < sums.size(); ++k) out[k] = uint8_t(sums[k] / area);
  }
  return true;
}

bool CGameTexture::BuildReducedSurface() {
  // The old copy goes first, so after a failure there is none, and GetDrawSurface gives null while
  // level + offset is above 0.
  reduced_.reset();
  // Each step halves both sides. At level 2 a 256 x 64 picture becomes 64 x 16 with offset 0, but
  // 128 x 32 with the offset -1 of CG textures.
  const int32_t shift = reductionLevel_ + levelOffset_;
  if (shift <= 0 || source_ == nullptr) return true;
  // Shifting a 32-bit value by 32 or more is undefined. A shift of 31 already brings every
  // positive int32_t size to 0, which the max below raises to 1.
  const int32_t bits = std::min(shift, 31);
  const int32_t width = std::max(source_->GetWidth() >> bits, 1);
  const int32_t height = std::max(source_->GetHeight() >> bits, 1);
  ICanvasMaker* maker = manager_ != nullptr ? manager_->GetCanvasMaker() : nullptr;
  if (maker == nullptr) return false;
  const bool both = source_->HasPixel() && source_->HasAlpha();
  auto made = common::Ref<ISurface>::Adopt(both ? maker->CreateSurface(width, height, 32)
                                                : maker->CreatePixelSurface(width, height, 32));
  if (made == nullptr) return false;
  if (source_->HasPixel() && !Downscale(source_.get(), made.get())) return false;
  // The copy is stored only once it is filled, so a failed Downscale never leaves a half-made
  // surface to draw from.
  reduced_ = std::move(made);
  return true;
}

bool CGameTexture::Finish(ISurface* loaded, const std::string& name, const char* warning) {
  // Takes over the reference that came with `loaded` without adding one, so callers must pass a
  // reference they own and not release it afterwards.
  source_ = common::Ref<ISurface>::Adopt(loaded);
  if (source_ == nullptr || !BuildReducedSurface()) return false;
  // `warning` serves as both switch and format: null means no size check, otherwise its %s
  // receives the name. The warning does not make the load fail.
  if (warning != nullptr && !IsPowerOfTwoSize(source_->GetWidth(), source_->GetHeight())) {
    ReportErrorOnce(FormatToString(warning, name));
  }
  name_ = name;
  nameCRC_ = name.empty() ? 0 : CCRC::Compute(name);
  return true;
}

bool CGameTexture::SetSurface(ISurface* surface, const std::string& name) {
  reduced_.reset();
  source_.reset();
  if (surface == nullptr) return false;
  // Finish adopts a reference, while the caller of SetSurface keeps its own, so one is added here
  // to balance it.
  surface->AddRef();
  return Finish(surface, name, nullptr);
}

bool CGameTexture::Load(const std::string& name, bool check) {
  reduced_.reset();
  source_.reset();
  if (manager_ == nullptr) return false;
  // Finish formats the warning before it returns and does not keep the pointer, so the text need
  // not outlive this call.
  return Finish(
      manager_->LoadSurface(name), name,
      check ? ENGINE_TEXT("テクスチャ [%s]\nは２の累乗サイズではありません").c_str() : nullptr);
}

bool CGameTexture::LoadWithAlphaMap(const std::string& colour, const std::string& alpha,
                                    bool check) {
  reduced_.reset();
  source_.reset();
  if (manager_ == nullptr) return false;
  // The texture takes the colour picture's name and CRC; the alpha map's name appears only in the
  // manager's key.
  return Finish(
      manager_->LoadSurfaceWithAlphaMap(colour, alpha), colour,
      check ? ENGINE_TEXT("テクスチャ [%s]\nは２の累乗サイズではありません").c_str() : nullptr);
}

bool CGameTexture::LoadNormal(const std::string& name) {
  reduced_.reset();
  source_.reset();
  if (manager_ == nullptr) return false;
  return Finish(manager_->LoadNormalSurface(name), name,
                ENGINE_TEXT("法線テクスチャ [%s]\nは２の累乗サイズではありません").c_str());
}

bool CGameTexture::LoadNormalWithAlphaMap(const std::string& colour, const std::string& alpha) {
  reduced_.reset();
  source_.reset();
  if (manager_ == nullptr) return false;
  return Finish(manager_->LoadNormalSurfaceWithAlphaMap(colour, alpha), colour,
                ENGINE_TEXT("法線テクスチャ [%s]\nは２の累乗サイズではありません").c_str());
}

bool CGameTexture::LoadCG(int32_t number) {
  reduced_.reset();
  source_.reset();
  if (manager_ == nullptr) return false;
  // A CG-number texture keeps no name (and so CRC 0).
  source_ = common::Ref<ISurface>::Adopt(manager_->LoadCGSurface(number));
  return source_ != nullptr && BuildReducedSurface();
}

std::string CGameTextureManager::GetKey(const std::string& colour, const std::string& alpha) {
  return alpha.empty() ? colour : colour + "+" + alpha;
}

std::string CGameTextureManager::GetCGKey(int32_t number) {
  return FormatToString("CGTexture/%d", number);
}

CGameTexture* CGameTextureManager::Keep(const std::string& key, common::Ref<CGameTexture> texture) {
  // The map's copy holds one reference and Detach hands the other to the caller. Since emplace
  // leaves an existing entry alone, callers look the key up first and hold lock_ from that lookup
  // until here.
  textures_.emplace(key, texture);
  return texture.Detach();
}

CGameTexture* CGameTextureManager::LoadByName(const std::string& colour, const std::string& alpha,
                                              bool check, Kind kind) {
  const std::string key = GetKey(colour, alpha);
  // The lock stays held through the load itself, so two threads asking for one key cannot both
  // load it; the second finds the first one's texture.
  thread::CCriticalLock lock(lock_);
  if (const auto it = textures_.find(key); it != textures_.end()) {
    // The caller gets a reference of its own beside the map's. `check` has no effect on this path,
    // as the size is examined only when a texture is first loaded.
    it->second->AddRef();
    return it->second.get();
  }
  // If the load fails, this sole reference is dropped on return, nothing enters the map, and a
  // later request tries again.
  auto texture = common::AdoptRef(new CGameTexture(resources_, reductionLevel_, 0));
  bool loaded = false;
  if (kind == Kind::kColour) {
    loaded = alpha.empty() ? texture->Load(colour, check)
                           : texture->LoadWithAlphaMap(colour, alpha, check);
  } else {
    loaded = alpha.empty() ? texture->LoadNormal(colour)
                           : texture->LoadNormalWithAlphaMap(colour, alpha);
  }
  return loaded ? Keep(key, std::move(texture)) : nullptr;
}

CGameTexture* CGameTextureManager::Load(const std::string& colour, const std::string& alpha,
                                        bool check) {
  return LoadByName(colour, alpha, check, Kind::kColour);
}

CGameTexture* CGameTextureManager::LoadNormal(const std::string& colour, const std::string& alpha) {
  // The false for `check` reaches no loader: the normal loads take no such flag and always pass a
  // warning to Finish.
  return LoadByName(colour, alpha, false, Kind::kNormal);
}

CGameTexture* CGameTextureManager::LoadCG(int32_t number) {
  const std::string key = GetCGKey(number);
  thread::CCriticalLock lock(lock_);
  if (const auto it = textures_.find(key); it != textures_.end()) {
    it->second->AddRef();
    return it->second.get();
  }
  // The offset -1 keeps CG pictures one halving behind the others: full size at level 1, half size
  // at level 2.
  auto texture = common::AdoptRef(new CGameTexture(resources_, reductionLevel_, -1));
  return texture->LoadCG(number) ? Keep(key, std::move(texture)) : nullptr;
}

void CGameTextureManager::Clear() {
  thread::CCriticalLock lock(lock_);
  // Textures still referenced elsewhere live on, but the map no longer finds them, so the next
  // request for the same name makes a new texture.
  textures_.clear();
}

void CGameTextureManager::ReleaseIdle() {
  thread::CCriticalLock lock(lock_);
  // A count of 1 is the map's own reference. While the lock is held, nobody can gain another one
  // through the manager's loads.
  std::erase_if(textures_, [](const auto& entry) { return entry.second->RefCount() == 1; });
}

bool CGameTextureManager::SetReductionLevel(int32_t level) {
  if (level == reductionLevel_) return true;
  thread::CCriticalLock lock(lock_);
  for (auto& [key, texture] : textures_) {
    if (texture->GetReductionLevel() == level) continue;
    // The level must be set before the rebuild, which reads it to find the new size.
    texture->SetReductionLevel(level);
    if (texture->GetSourceSurface() != nullptr && !texture->BuildReducedSurface()) return false;
  }
  // Set only after the whole loop, so new textures keep getting the old level if a rebuild fails.
  reductionLevel_ = level;
  return true;
}

size_t CGameTextureManager::GetCount() {
  thread::CCriticalLock lock(lock_);
  return textures_.size();
}

std::string CGameTextureList::GetFrameName(const std::string& name, int32_t n) {
  // An empty alpha name stays empty for every frame, so the frame's key has no "+" part and the
  // load takes the path without an alpha map.
  if (name.empty()) return {};
  return common::RemoveExtension(name) + "[" + std::to_string(n) + "]." +
         common::GetExtension(name);
}

bool CGameTextureList::Load(const std::string& colour, const std::string& alpha,
                            CGameTextureManager* manager) {
  textures_.clear();
  // A material without a picture is a success with an empty list, even when there is no manager.
  if (colour.empty()) return true;
  if (manager == nullptr) return false;
  // The manager's Load already counted a reference for this caller, so it is adopted, not added
  // to.
  auto first = common::AdoptRef(manager->Load(colour, alpha, true));
  if (first == nullptr) {
    if (alpha.empty()) {
      ReportErrorOnce(FormatToString(
          ENGINE_TEXT("テクスチャ【 %s 】\nの読み込みに失敗しました").c_str(), colour));
    } else {
      ReportErrorOnce(FormatToString(
          ENGINE_TEXT("テクスチャ【 %s 】\n【 %s 】\nの読み込みに失敗しました").c_str(), colour,
          alpha));
    }
    return false;
  }
  textures_.push_back(std::move(first));
  CResourceManager* resources = manager->GetResourceManager();
  // Without a resource manager there is nothing to ask for further frames, and the list keeps
  // frame 0 alone.
  for (int32_t n = 1; resources != nullptr; ++n) {
    const std::string colourFrame = GetFrameName(colour, n);
    const std::string alphaFrame = GetFrameName(alpha, n);
    // Asking first lets the sequence end without a failed load. Numbers must run without a gap:
    // with [1] and [3] present but no [2], only frames 0 and 1 are kept, so an index in the list
    // equals its frame number.
    if (!resources->Exists(colourFrame)) break;
    // With an alpha map the shorter sequence decides: colour frames [1] and [2] with only alpha
    // frame [1] give two textures.
    if (!alpha.empty() && !resources->Exists(alphaFrame)) break;
    auto frame = common::AdoptRef(manager->Load(colourFrame, alphaFrame, true));
    // A later frame that exists but does not load ends the list there; the earlier frames stay and
    // the result is still true.
    if (frame == nullptr) break;
    textures_.push_back(std::move(frame));
  }
  return true;
}

}  // namespace teskengine
