// The interfaces of CanvasMaker as its users call them: a surface factory and its surfaces, each
// an 8-, 16- or 24-bit pixel plane and a separate 8-bit alpha plane. The slot order of each class
// is the contract (a user calls the operations by position); no class has a destructor slot.
//
// These are not the engine's ISurface and ICanvasMaker (foundation/surface.h), which have other
// slots: the two never meet in one file.
#pragma once

#include <cstdint>

#include "components/common/component_id.h"

namespace canvasmakerdll {

class ISurface {
 public:
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;
  // Row y + x * bytes per pixel; x and y unchecked, as the contract says.
  virtual uint8_t* GetPixelAddress(int32_t x, int32_t y) = 0;
  virtual uint8_t* GetAlphaAddress(int32_t x, int32_t y) = 0;
  virtual int32_t GetWidth() = 0;
  virtual int32_t GetHeight() = 0;
  virtual int32_t GetBitsPerPixel() = 0;
  virtual int32_t GetPitch() = 0;
  virtual int32_t GetAlphaPitch() = 0;
  virtual bool HasPixelPlane() = 0;
  virtual bool HasAlphaPlane() = 0;

 protected:
  ~ISurface() = default;
};

class ICanvasMaker {
 public:
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;
  virtual ISurface* CreateSurface(int32_t width, int32_t height, int32_t bitsPerPixel) = 0;
  virtual ISurface* CreateSurfaceWithoutAlpha(int32_t width, int32_t height,
                                              int32_t bitsPerPixel) = 0;
  virtual ISurface* CreateAlphaSurface(int32_t width, int32_t height) = 0;

 protected:
  ~ICanvasMaker() = default;
};

// Factory A: its surfaces do not count references (one owner releases each once).
inline constexpr componentcommon::ComponentId kCanvasMakerId =
    componentcommon::MakeId("D6433348-4DB3-11D4-BEB2-00C0F6B0E9BE");
// Factory B: its surfaces count references; two IDs give it.
inline constexpr componentcommon::ComponentId kCountingCanvasMakerId =
    componentcommon::MakeId("65C9F15F-260C-474E-8712-F6990745B61F");
inline constexpr componentcommon::ComponentId kCountingCanvasMakerId2 =
    componentcommon::MakeId("F27189F4-9CA4-40A3-BE22-A332E2F192F8");

}  // namespace canvasmakerdll
