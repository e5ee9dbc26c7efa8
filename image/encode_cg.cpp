// The CG encoder.
#include "image/encode_cg.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

#include "foundation/ref.h"
#include "image/qnt.h"

namespace encodecg {

// The dimensions are stored before they are checked, so after a false return the fields may hold
// values with no pixels behind them.
bool CBMPInfo::Set(ISurface* surface) {
  if (surface == nullptr || surface->GetBitsPerPixel() != 32) return false;
  width = surface->GetWidth();
  height = surface->GetHeight();
  pitch = surface->GetPitch();
  // A row must hold its pixels at four bytes each: a width of 100 needs a pitch of at least 400.
  if (width < 1 || height < 1 || pitch < width * 4) return false;
  try {
    bytes.assign(size_t(pitch) * size_t(height), 0);
  } catch (const std::exception&) {
    return false;
  }
  // One copy takes all rows with their padding, which relies on the rows lying one after another
  // from pixel (0, 0).
  std::memcpy(bytes.data(), surface->GetPixelAddress(0, 0), bytes.size());
  // R, G, B, A to B, G, R, A.
  for (size_t i = 0; i + 3 < bytes.size(); i += 4) std::swap(bytes[i], bytes[i + 2]);
  bitsPerPixel = 32;
  bytesPerPixel = 4;
  alphaPitch = surface->GetAlphaPitch();
  hasPixel = surface->HasPixel();
  hasAlpha = surface->HasAlpha();
  // Both pointers point into bytes, so they hold only until that vector is resized or reassigned.
  pixel = hasPixel ? bytes.data() : nullptr;
  alpha = hasAlpha ? bytes.data() + 3 : nullptr;
  return true;
}

IMemory* CApp::Encode(ISurface* surface, uint32_t /*unused*/) {
  CBMPInfo info;
  if (!info.Set(surface)) return nullptr;
  // The smaller size keeps the encoded area inside the copy.
  const int32_t width = std::min(surface->GetWidth(), info.width);
  const int32_t height = std::min(surface->GetHeight(), info.height);
  if (width < 1 || height < 1) return nullptr;
  std::vector<uint8_t> file;
  if (!WriteQNT(info.bytes.data(), info.pitch, width, height, info.hasPixel, info.hasAlpha,
                &file)) {
    return nullptr;
  }
  auto memory = common::AdoptRef(new (std::nothrow) common::CIMemory);
  if (memory == nullptr) return nullptr;
  if (!memory->Alloc(int32_t(file.size()))) return nullptr;
  std::memcpy(memory->GetData(), file.data(), file.size());
  // Detach hands the block's count to the caller; on the failed Alloc above, the reference
  // releases it instead.
  return memory.Detach();
}

IEncodeCG* CreateEncoder() {
  return new (std::nothrow) CApp;
}

}  // namespace encodecg
