// The CG encoder: writes a 32-bit surface as a QNT picture file into a memory block.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/common.h"
#include "foundation/ref.h"
#include "foundation/surface.h"
#include "foundation/thread.h"

inline constexpr InterfaceID IID_IEncodeCG =
    MakeInterfaceID("0BB1D361-659C-4025-A696-8E9AEBEADE3A");

class IEncodeCG : public IInterface {
 public:
  // A new block (count 1, owned by the caller) holding a complete QNT file of the surface, or
  // null. The second argument is not read.
  virtual IMemory* Encode(ISurface* surface, uint32_t unused) = 0;
};

namespace encodecg {

// The encoder's own copy of the surface being encoded, in B, G, R, A byte order.
class CBMPInfo {
 public:
  // False when the surface is not 32 bits per pixel or cannot be copied.
  bool Set(ISurface* surface);

  std::vector<uint8_t> bytes;
  uint8_t* pixel = nullptr;  // the colour bytes when the surface has them, else null
  uint8_t* alpha = nullptr;  // byte 3 of the first pixel when the surface has alpha, else null
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;
  int32_t pitch = 0;
  int32_t alphaPitch = 0;
  bool hasPixel = false;
  bool hasAlpha = false;
  int32_t bytesPerPixel = 0;
};

class CApp : public common::RefCounted<IEncodeCG> {
 public:
  CApp() = default;
  CApp(const CApp&) = delete;
  CApp& operator=(const CApp&) = delete;
  ~CApp() override = default;

  IMemory* Encode(ISurface* surface, uint32_t unused) override;
};

// A new encoder with count 1, owned by the caller; null when it cannot be made.
IEncodeCG* CreateEncoder();

}  // namespace encodecg
