// The picture side of the 3D resource manager: pictures decoded through the image reader, merged
// with alpha maps or made into normal-map surfaces, and cached by key as resource surfaces.
//
// Cache keys: the picture's archive link target (or its name) for a plain picture; colour + "/" +
// alpha for a merge; ":A" appended for the normal forms. A load runs whole under the surface lock
// (recursive: a texture load may run inside a polygon load on the same thread), so a picture is
// decoded once however many threads ask for it, and a failed load caches nothing.
//
// Departures from the plain rules, on purpose:
// - the failure messages go through the once-per-failure report, so a picture that fails every
//   frame is reported once;
// - a surface with an alpha flag whose pixels are not 4 bytes wide gives no alpha (its fourth
//   byte is not there to read); without the graph the whole-picture copy and fill fail.
#include <algorithm>
#include <cstdint>

#include "engine3d/core/error_log.h"
#include "engine3d/core/resources/resource_manager.h"
#include "engine3d/core/resources/resource_surface.h"
#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "image/graph.h"
#include "image/image_reader.h"

namespace teskengine {
namespace {

bool SameSize(ISurface* a, ISurface* b) {
  return a->GetWidth() == b->GetWidth() && a->GetHeight() == b->GetHeight();
}

// A 32-bit target with colour, of the source's size: what every copy below needs.
bool CanCopyInto(ISurface* target, ISurface* source) {
  return target != nullptr && source != nullptr && target->GetBitsPerPixel() == 32 &&
         target->HasPixel() && SameSize(target, source);
}

// Calls write(target pixel, source pixel) for every pixel; source pixels `step` bytes apart.
template <class Write>
void EachPixel(ISurface* target, ISurface* source, int32_t step, Write write) {
  const int32_t width = target->GetWidth();
  for (int32_t y = 0; y < target->GetHeight(); ++y) {
    uint8_t* out = target->GetPixelAddress(0, y);
    const uint8_t* in = source->GetPixelAddress(0, y);
    for (int32_t x = 0; x < width; ++x, out += 4, in += step) write(out, in);
  }
}

// The alpha of each target pixel from one source byte (at `offset` of `step`-byte pixels),
// inverted when asked.
void AlphaFromByte(ISurface* target, ISurface* source, int32_t step, int32_t offset,
                   bool inverted) {
  EachPixel(target, source, step, [&](uint8_t* out, const uint8_t* in) {
    out[3] = inverted ? uint8_t(255 - in[offset]) : in[offset];
  });
}

int32_t BytesPerPixel(ISurface* surface) {
  switch (surface->GetBitsPerPixel()) {
    case 32:
      return 4;
    case 24:
      return 3;
    case 8:
      return 1;
    default:
      return 0;
  }
}

}  // namespace

std::string CResourceManager::GetCGName(int32_t number) {
  return FormatToString("CG\\CG%05d.png", number);
}

std::string CResourceManager::ResolveLink(const std::string& name) {
  return archive_.IsLink(name) ? archive_.GetLinkName(name) : name;
}

common::Ref<ISurface> CResourceManager::DecodePicture(const std::string& name) {
  if (imageReader_ == nullptr) return nullptr;
  if (ExistsLooseFile(name)) {
    std::vector<uint8_t> bytes;
    if (!ReadLooseFile(name, bytes) || bytes.empty() || bytes.size() > size_t(INT32_MAX)) {
      return nullptr;
    }
    return common::Ref<ISurface>::Adopt(imageReader_->Decode(bytes.data(), int32_t(bytes.size())));
  }
  common::Ref<IMemory> memory;
  if (!ReadArchiveFile(name, memory) || memory == nullptr || memory->GetSize() == 0 ||
      memory->GetSize() > uint32_t(INT32_MAX)) {
    return nullptr;
  }
  return common::Ref<ISurface>::Adopt(
      imageReader_->Decode(memory->GetData(), int32_t(memory->GetSize())));
}

ISurface* CResourceManager::CacheSurface(const std::string& key,
                                         const common::Ref<ISurface>& made) {
  if (made == nullptr) return nullptr;
  auto* surface = new CResourceSurface(made.get(), key, &surfaceCache_);
  if (!surfaceCache_.Insert(key, surface)) {
    surface->Release();
    return nullptr;
  }
  return surface;
}

ISurface* CResourceManager::LoadSurface(const std::string& name) {
  const std::string key = ResolveLink(name);
  thread::CCriticalLock lock(surfaceLock_);
  if (CResourceSurface* hit = surfaceCache_.Find(key)) return hit;
  return CacheSurface(key, DecodePicture(name));
}

ISurface* CResourceManager::LoadSurfaceWithAlphaMap(const std::string& colour,
                                                    const std::string& alpha) {
  return LoadWithAlphaMap(colour, alpha, false);
}

ISurface* CResourceManager::LoadNormalSurfaceWithAlphaMap(const std::string& colour,
                                                          const std::string& alpha) {
  return LoadWithAlphaMap(colour, alpha, true);
}

ISurface* CResourceManager::LoadWithAlphaMap(const std::string& colour, const std::string& alpha,
                                             bool normal) {
  const std::string key = ResolveLink(colour) + "/" + ResolveLink(alpha) + (normal ? ":A" : "");
  thread::CCriticalLock lock(surfaceLock_);
  if (CResourceSurface* hit = surfaceCache_.Find(key)) return hit;
  common::Ref<ISurface> colourPicture, alphaPicture;
  const bool loose = ExistsLooseFile(colour);
  if (loose) {
    colourPicture = DecodePicture(colour);
    // A loose picture takes its alpha map from the loose folder only.
    if (!ExistsLooseFile(alpha)) {
      ReportErrorOnce(FormatToString(
          ENGINE_TEXT("アルファマップファイル【 %s 】が存在しませんでした").c_str(), alpha));
      return nullptr;
    }
    alphaPicture = DecodePicture(alpha);
    if (colourPicture == nullptr || alphaPicture == nullptr) return nullptr;
  } else {
    // Both from the archive: the normal form names a picture it cannot have.
    colourPicture = DecodePicture(colour);
    alphaPicture = DecodePicture(alpha);
    const auto named = [&](const common::Ref<ISurface>& picture, const std::string& name) {
      if (picture == nullptr && normal) {
        ReportErrorOnce(
            FormatToString(ENGINE_TEXT("【 %s 】\nＣＧの展開に失敗しました").c_str(), name));
      }
    };
    named(colourPicture, colour);
    named(alphaPicture, alpha);
    if (colourPicture == nullptr || alphaPicture == nullptr) return nullptr;
  }
  common::Ref<ISurface> merged = common::Ref<ISurface>::Adopt(
      normal ? MergeInvertedAlphaMap(colourPicture.get(), alphaPicture.get())
             : MergeAlphaMap(colourPicture.get(), alphaPicture.get()));
  if (merged == nullptr && normal && !loose) {
    ReportErrorOnce(FormatToString(
        ENGINE_TEXT("【 %s 】\n【 %s 】\nサーフェス統合に失敗しました").c_str(), colour, alpha));
  }
  return CacheSurface(key, merged);
}

ISurface* CResourceManager::LoadNormalSurface(const std::string& name) {
  const std::string key = ResolveLink(name) + ":A";
  thread::CCriticalLock lock(surfaceLock_);
  if (CResourceSurface* hit = surfaceCache_.Find(key)) return hit;
  const common::Ref<ISurface> picture = DecodePicture(name);
  if (picture == nullptr) return nullptr;
  return CacheSurface(key, common::Ref<ISurface>::Adopt(MakeNormalSurface(picture.get())));
}

ISurface* CResourceManager::LoadCGSurface(int32_t number) {
  return LoadSurface(GetCGName(number));
}

ISurface* CResourceManager::CreateSurface(int32_t width, int32_t height) {
  return canvasMaker_ != nullptr ? canvasMaker_->CreatePixelSurface(width, height, 32) : nullptr;
}

ISurface* CResourceManager::MergeAlphaMap(ISurface* colour, ISurface* alpha) {
  if (colour == nullptr || alpha == nullptr || !colour->HasPixel()) return nullptr;
  if (!SameSize(colour, alpha)) {
    ReportErrorOnce(FormatToString(
        ENGINE_TEXT("統合されるテクスチャのサイズが一致しません。%d x %d != %d x %d").c_str(),
        colour->GetWidth(), colour->GetHeight(), alpha->GetWidth(), alpha->GetHeight()));
    return nullptr;
  }
  if (canvasMaker_ == nullptr) return nullptr;
  auto merged = common::Ref<ISurface>::Adopt(
      canvasMaker_->CreateSurface(colour->GetWidth(), colour->GetHeight(), 32));
  if (merged == nullptr || !CopyColor(merged.get(), colour) || !CopyAlpha(merged.get(), alpha)) {
    return nullptr;
  }
  return merged.Detach();
}

ISurface* CResourceManager::MergeInvertedAlphaMap(ISurface* colour, ISurface* alpha) {
  if (colour == nullptr || alpha == nullptr || !colour->HasPixel() || !SameSize(colour, alpha) ||
      canvasMaker_ == nullptr) {
    return nullptr;
  }
  auto merged = common::Ref<ISurface>::Adopt(
      canvasMaker_->CreateSurface(colour->GetWidth(), colour->GetHeight(), 32));
  if (merged == nullptr || !CopyColor(merged.get(), colour) ||
      !CopyInvertedAlpha(merged.get(), alpha)) {
    return nullptr;
  }
  return merged.Detach();
}

ISurface* CResourceManager::MakeNormalSurface(ISurface* source) {
  if (source == nullptr || !source->HasPixel() || canvasMaker_ == nullptr) return nullptr;
  auto normal = common::Ref<ISurface>::Adopt(
      canvasMaker_->CreatePixelSurface(source->GetWidth(), source->GetHeight(), 32));
  if (normal == nullptr || !CopyColor(normal.get(), source)) return nullptr;
  const bool alpha =
      source->HasAlpha() ? CopyInvertedAlpha(normal.get(), source) : FillAlpha(normal.get(), 0);
  if (!alpha) return nullptr;
  return normal.Detach();
}

bool CResourceManager::CopyColor(ISurface* target, ISurface* source) {
  if (!CanCopyInto(target, source)) return false;
  if (!source->HasPixel()) {
    if (graph_ == nullptr) return false;
    graph_->Fill(target, 0, 0, target->GetWidth(), target->GetHeight(), 255, 255, 255, 255);
    return true;
  }
  switch (source->GetBitsPerPixel()) {
    case 32:
      if (graph_ == nullptr) return false;
      graph_->Copy(target, 0, 0, source, 0, 0, target->GetWidth(), target->GetHeight());
      break;
    case 24:
      EachPixel(target, source, 3,
                [](uint8_t* out, const uint8_t* in) { std::copy(in, in + 3, out); });
      break;
    case 8:
      EachPixel(target, source, 1,
                [](uint8_t* out, const uint8_t* in) { out[0] = out[1] = out[2] = in[0]; });
      break;
    default:
      break;
  }
  return true;
}

bool CResourceManager::CopyAlpha(ISurface* target, ISurface* source) {
  if (!CanCopyInto(target, source)) return false;
  const int32_t step = BytesPerPixel(source);
  if (source->HasAlpha()) {
    if (step == 4) AlphaFromByte(target, source, 4, 3, false);
  } else if (source->HasPixel()) {
    if (step != 0) AlphaFromByte(target, source, step, 0, false);
  } else {
    FillAlpha(target, 255);
  }
  return true;
}

// The rule order differs from CopyAlpha on purpose: a 32-bit source with colour gives its first
// colour byte even when it has alpha too.
bool CResourceManager::CopyInvertedAlpha(ISurface* target, ISurface* source) {
  if (!CanCopyInto(target, source)) return false;
  const int32_t step = BytesPerPixel(source);
  if (source->HasPixel() && step == 4) {
    AlphaFromByte(target, source, 4, 0, true);
  } else if (source->HasAlpha()) {
    if (step == 4) AlphaFromByte(target, source, 4, 3, true);
  } else if (source->HasPixel()) {
    if (step != 0) AlphaFromByte(target, source, step, 0, true);
  } else {
    FillAlpha(target, 0);
  }
  return true;
}

bool CResourceManager::FillAlpha(ISurface* target, int32_t value) {
  if (target == nullptr || target->GetBitsPerPixel() != 32) return false;
  const auto byte = uint8_t(std::clamp(value, 0, 255));
  for (int32_t y = 0; y < target->GetHeight(); ++y) {
    uint8_t* out = target->GetPixelAddress(0, y);
    for (int32_t x = 0; x < target->GetWidth(); ++x) out[4 * x + 3] = byte;
  }
  return true;
}

}  // namespace teskengine
