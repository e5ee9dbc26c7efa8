// A plain-memory picture with the layout of a Windows DIB section (rows top-down, each row
// padded to 4 bytes), usable wherever a surface is expected. Screenshots, the text surfaces and
// the debugger windows draw into it. It does no reference counting: its owner destroys it.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/surface.h"

namespace win32only {

class CDIBSurface : public ISurface {
 public:
  CDIBSurface() = default;
  CDIBSurface(const CDIBSurface&) = delete;
  CDIBSurface& operator=(const CDIBSurface&) = delete;
  // Destroys the section.
  ~CDIBSurface() override;

  // Destroys an earlier section, then allocates zeroed bits of width x height at bitsPerPixel
  // (8, 16, 24 or 32). Rows are `rowAlignment` bytes apart at the least (a power of two; 4 as
  // in a DIB). False for an empty size, another depth or memory that cannot be had.
  bool Create(int32_t width, int32_t height, int32_t bitsPerPixel, void* owner,
              int32_t rowAlignment = 4);
  void Destroy();

  int32_t AddRef() override { return 1; }
  int32_t Release() override {
    Destroy();
    return 0;
  }
  uint8_t* GetPixelAddress(int32_t x, int32_t y) override;
  uint8_t* GetAlphaAddress(int32_t x, int32_t y) override { return nullptr; }
  int32_t GetWidth() override { return width; }
  int32_t GetHeight() override { return height; }
  int32_t GetBitsPerPixel() override { return bitsPerPixel; }
  int32_t GetPitch() override { return pitch; }
  int32_t GetAlphaPitch() override { return 0; }
  bool HasPixel() override { return !bitmap.empty(); }
  bool HasAlpha() override { return false; }

  bool created = false;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;
  int32_t bytesPerPixel = 0;
  int32_t pitch = 0;
  std::vector<uint8_t> bitmap;  // the section's memory; empty when there is none
  uint8_t* bits = nullptr;
  void* owner = nullptr;  // the window the section was made for
};

}  // namespace win32only
