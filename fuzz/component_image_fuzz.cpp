// libFuzzer target for ImageReader's decoding: the format detection, then the PMS, QNT or JPEG
// decoder into CanvasMaker surfaces. The factory here refuses pictures of more than 2^22 pixels,
// so that a run does not spend its memory on planes; the decoders' own checks are what is fuzzed.
// The seeds (a picture of each kind) are written by the tests' PMS and QNT writers and by
// libjpeg-turbo.
#include <cstdint>
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "components/canvasmaker/surface.h"
#include "components/imagereader/picture_decode.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/pms_writer.h"
#include "tests/support/qnt_writer.h"

namespace {

using canvasmakerdll::CSurface;
using canvasmakerdll::ISurface;

constexpr int64_t kMostPixels = int64_t(1) << 22;

class CappedMaker final : public canvasmakerdll::ICanvasMaker {
 public:
  int32_t AddRef() override { return 1; }
  int32_t Release() override { return 0; }
  ISurface* CreateSurface(int32_t w, int32_t h, int32_t bits) override {
    return Fits(w, h) ? CSurface::Create(w, h, bits, true, true, false) : nullptr;
  }
  ISurface* CreateSurfaceWithoutAlpha(int32_t w, int32_t h, int32_t bits) override {
    return Fits(w, h) ? CSurface::Create(w, h, bits, true, false, false) : nullptr;
  }
  ISurface* CreateAlphaSurface(int32_t w, int32_t h) override {
    return Fits(w, h) ? CSurface::Create(w, h, 0, false, true, false) : nullptr;
  }

 private:
  static bool Fits(int32_t w, int32_t h) { return int64_t(w) * h <= kMostPixels; }
};

CappedMaker g_maker;

std::vector<uint8_t> SeedJpeg() {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  jpeg_mem_dest(&info, &out, &outSize);
  info.image_width = 9;
  info.image_height = 7;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(27);
  while (info.next_scanline < info.image_height) {
    for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(i * 9 + info.next_scanline * 30);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> file(out, out + outSize);
  std::free(out);
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  const std::vector<uint16_t> pixels = {0x1F, 0x1F, 0x1F, 0xF800, 0x07E0, 0xF800, 0x07E0, 0x8410,
                                        0x1F, 0x1F, 0x1F, 0xF800, 0x0841, 0x8411, 0x8412, 0x8413};
  const std::vector<uint8_t> values = {1, 1, 1, 1, 2, 3, 2, 3, 0xF9, 1, 1, 1, 7, 8, 9, 10};
  testsupport::QntSamples qnt;
  qnt.width = 3;
  qnt.height = 3;
  for (int i = 0; i < 16; ++i) qnt.alpha.push_back(uint8_t(i * 15));
  for (int i = 0; i < 48; ++i) qnt.bgr.push_back(uint8_t(i * 5));
  fuzzsupport::WriteSeeds({
      testsupport::PmsFile({16, 3, 4, 4, 4}, testsupport::EncodePms16(pixels, 4, 4),
                           testsupport::EncodePms8(values, 4, 4, true)),
      testsupport::PmsFile({8, 0, 0, 4, 4}, testsupport::EncodePms8(values, 4, 4)),
      testsupport::QntFileOf({}, qnt),
      SeedJpeg(),
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (size_t(1) << 24)) return 0;
  imagereaderdll::DecodedPicture picture{&g_maker};
  imagereaderdll::DecodePicture(data, int32_t(size), &picture);
  if (picture.surface != nullptr) picture.surface->Release();
  return 0;
}
