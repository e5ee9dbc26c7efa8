// libFuzzer target for format detection and the picture decoders. The first byte picks the
// path: the image reader (detection, then the decoder it picks), one decoder directly (BMP, TGA,
// PNG, QNT), or a QNT file made from the input's raw planes (packed here, so that the fuzzer
// reaches the filter and block code past zlib; the result is checked against the reader's
// steps done one by one). Every decoded picture is read whole.
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/codec.h"
#include "fuzz/fuzz_support.h"
#include "image/canvas_maker.h"
#include "image/encode_cg.h"
#include "image/image_reader.h"
#include "image/qnt.h"

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Reads every byte of every row, so a surface smaller than it says shows up under ASan.
void Touch(ISurface* s) {
  const int32_t w = s->GetWidth();
  const int32_t h = s->GetHeight();
  if (w < 1 || h < 1 || s->GetPitch() < w * 4 || s->GetBitsPerPixel() != 32) std::abort();
  volatile uint32_t sum = 0;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = s->GetPixelAddress(0, y);
    for (int32_t i = 0; i < w * 4; ++i) sum = sum + row[i];
  }
}

// [width u8][height u8][flags u8][colour bytes...][alpha bytes...] -> a version 2 QNT file.
struct QntPlanes {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> colour;  // residuals, block-ordered channels
  std::vector<uint8_t> alpha;   // residuals, row by row
};

// What the file must decode to, by the reader's steps one after the other (join the blocks, undo
// the filter), for comparison with the decoder's own fused loops.
void CheckQnt(const QntPlanes& q, ISurface* s) {
  const int32_t w2 = (q.width + 1) & ~1;
  const int32_t h2 = (q.height + 1) & ~1;
  std::vector<uint8_t> pixels(size_t(w2) * h2 * 3);
  if (!q.colour.empty()) {
    imagereader::JoinQNTBlocks(q.colour.data(), pixels.data(), w2, h2);
    imagereader::UnfilterQNTPixels(pixels.data(), w2, h2);
  }
  std::vector<uint8_t> alpha = q.alpha;
  if (!alpha.empty()) imagereader::UnfilterQNTAlpha(alpha.data(), w2, h2);
  for (int32_t y = 0; y < q.height; ++y) {
    for (int32_t x = 0; x < q.width; ++x) {
      const uint8_t* p = s->GetPixelAddress(x, y);
      const uint8_t* c = &pixels[(size_t(y) * w2 + x) * 3];
      const bool colourOk = q.colour.empty() ? (q.alpha.empty() || (p[0] | p[1] | p[2]) == 0)
                                             : p[0] == c[2] && p[1] == c[1] && p[2] == c[0];
      const uint8_t a = alpha.empty() ? (q.colour.empty() ? 0 : 255) : alpha[size_t(y) * w2 + x];
      if (!colourOk || p[3] != a) std::abort();
    }
  }
}

std::vector<uint8_t> QntFromPlanes(const uint8_t* data, size_t size, QntPlanes* planes) {
  std::vector<uint8_t> file;
  if (size < 3) return file;
  const int32_t w = data[0] % 40 + 1;
  const int32_t h = data[1] % 40 + 1;
  const size_t samples = size_t((w + 1) & ~1) * size_t((h + 1) & ~1);
  std::vector<uint8_t> colour;
  std::vector<uint8_t> alpha;
  size_t pos = 3;
  planes->width = w;
  planes->height = h;
  if ((data[2] & 1) != 0) {
    colour.assign(samples * 3, 0);
    for (size_t i = 0; i < colour.size() && pos < size; ++i) colour[i] = data[pos++];
  }
  if ((data[2] & 2) != 0) {
    alpha.assign(samples, 0);
    for (size_t i = 0; i < alpha.size() && pos < size; ++i) alpha[i] = data[pos++];
  }
  sprock::CZlibCompressor compressor(1);
  std::vector<uint8_t> packedColour;
  std::vector<uint8_t> packedAlpha;
  for (auto [plane, packed] :
       {std::pair{&colour, &packedColour}, std::pair{&alpha, &packedAlpha}}) {
    if (plane->empty()) continue;
    IMemory* m = compressor.Compress(plane->data(), uint32_t(plane->size()));
    if (m == nullptr) return file;
    packed->assign(m->GetData(), m->GetData() + m->GetSize());
    m->Release();
  }
  file = {'Q', 'N', 'T', 0};
  for (int32_t v : {2, 68, int32_t(data[0]) - 128, int32_t(data[1]) - 128, w, h, 24, 1,
                    int32_t(packedColour.size()), int32_t(packedAlpha.size())}) {
    Put32(file, uint32_t(v));
  }
  file.resize(68, 0);
  file.insert(file.end(), packedColour.begin(), packedColour.end());
  file.insert(file.end(), packedAlpha.begin(), packedAlpha.end());
  planes->colour = colour;
  planes->alpha = alpha;
  return file;
}

std::vector<uint8_t> SeedPng() {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 3;
  image.height = 2;
  image.format = PNG_FORMAT_RGBA;
  const uint8_t pixels[24] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                              13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr)) return {};
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels, 0, nullptr)) return {};
  out.resize(size);
  return out;
}

std::vector<std::vector<uint8_t>> Seeds() {
  std::vector<std::vector<uint8_t>> seeds;
  // BMP, 2 x 2 at 24 bits.
  std::vector<uint8_t> bmp = {0, 'B', 'M'};
  bmp.resize(1 + 54, 0);
  bmp[1 + 18] = 2;
  bmp[1 + 22] = 2;
  bmp[1 + 28] = 24;
  bmp.resize(bmp.size() + 16, 0x40);
  seeds.push_back(bmp);
  // TGA type 10, 4 x 2 at 32 bits, with the footer.
  std::vector<uint8_t> tga = {0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 2, 0, 32, 0};
  for (uint8_t b :
       {0x83, 1, 2, 3, 4, 0x03, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}) {
    tga.push_back(b);
  }
  const char footer[] = "\0\0\0\0\0\0\0\0TRUEVISION-XFILE.";
  tga.insert(tga.end(), footer, footer + sizeof footer);
  seeds.push_back(tga);
  // PNG through the reader and directly.
  std::vector<uint8_t> png = SeedPng();
  png.insert(png.begin(), 0);
  seeds.push_back(png);
  png[0] = 3;
  seeds.push_back(png);
  // QNT from the encoder, and from raw planes.
  uint8_t bgra[4 * 4 * 3];
  for (size_t i = 0; i < sizeof bgra; ++i) bgra[i] = uint8_t(i * 29);
  std::vector<uint8_t> qnt;
  if (encodecg::WriteQNT(bgra, 16, 4, 3, true, true, &qnt)) {
    qnt.insert(qnt.begin(), 4);
    seeds.push_back(qnt);
  }
  seeds.push_back({5, 3, 5, 3, 9, 8, 7, 6, 5, 4, 3, 2, 1});
  return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  canvasmaker::CreateCanvasMaker();
  imagereader::CreateImageReader();
  fuzzsupport::WriteSeeds(Seeds());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 24)) return 0;
  IImageReader* reader = imagereader::GetImageReader();
  ICanvasMaker* maker = imagereader::LCanvasMaker::Get();
  const uint8_t* body = data + 1;
  const int32_t n = int32_t(size - 1);
  ISurface* surface = nullptr;
  switch (data[0] % 6) {
    case 1:
      surface = imagereader::CDecodeBMP::Decode(maker, body, n);
      break;
    case 2:
      surface = imagereader::CDecodeTGA::Decode(maker, body, n);
      break;
    case 3:
      surface = imagereader::CDecodePNG::Decode(maker, body, n);
      break;
    case 4:
      surface = imagereader::CDecodeQNT::Decode(maker, body, n, nullptr, nullptr);
      break;
    case 5: {
      QntPlanes planes;
      const std::vector<uint8_t> file = QntFromPlanes(body, size_t(n), &planes);
      if (!file.empty()) surface = reader->Decode(file.data(), int32_t(file.size()));
      if (file.size() > 68 && surface == nullptr) std::abort();  // a file we made must decode
      if (surface != nullptr) CheckQnt(planes, surface);
      break;
    }
    default: {
      const int32_t format = reader->GetFormat(body, n);
      if (format < -1 || format > 6) std::abort();
      surface = reader->Decode(body, n);
      break;
    }
  }
  if (surface != nullptr) {
    Touch(surface);
    surface->Release();
  }
  reader->Release();
  return 0;
}
