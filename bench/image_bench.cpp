// Picture decoding and the CG cache against their peers on the same data:
// - QNT decode of a 1280 x 720 colour+alpha picture against zlib's uncompress of its two planes
//   (what decoding costs beyond inflating);
// - QNT encode against compress2 at level 9 on the same two planes;
// - PNG decode against libpng's simplified API (png_image_begin_read_from_memory and
//   png_image_finish_read) on the same file;
// - a CG cache hit among 500 names against a std::unordered_map lookup of the same names.
#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "image/canvas_maker.h"
#include "image/cg_manager.h"
#include "image/image_reader.h"
#include "image/qnt.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;

// A picture with the texture of a game background: smooth gradients, some edges and a little
// noise, in B, G, R, A order.
Bytes Scene() {
  Bytes bgra(size_t(kWidth) * kHeight * 4);
  // A fixed seed gives the same picture on every call, so the decoders, encoders and peers all
  // work on equal pixels. It must not be zero, because the shifts and xors below would then yield
  // zero forever.
  uint32_t noise = 2463534242u;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      uint8_t* p = &bgra[(size_t(y) * kWidth + x) * 4];
      // Checkerboard of 160 x 120 tiles, 8 across and 6 down. The tile at (0, 0) has sum 0 and is
      // an edge tile; the one at (160, 0) has sum 1 and is not.
      const bool edge = ((x / 160) + (y / 120)) % 2 == 0;
      // The cast wraps at 256: at x = 1279 the ramp gives 254, and noise of 3 makes 257, stored as
      // 1.
      p[0] = uint8_t(x * 255 / kWidth + (noise & 3));
      p[1] = uint8_t(y * 255 / kHeight + (edge ? 40 : 0));
      p[2] = uint8_t((x + y) / 8 + ((noise >> 8) & 1));
      // Edge tiles are opaque; elsewhere alpha is a sawtooth, for example 480 & 255 = 224 at x =
      // 160.
      p[3] = uint8_t(edge ? 255 : (x * 3) & 255);
    }
  }
  return bgra;
}

struct QntData {
  Bytes file;
  imagereader::QNTHeader header;
  Bytes colourPlane;  // unpacked sizes, for the peers
  Bytes alphaPlane;
};

const QntData& Qnt() {
  static const QntData data = [] {
    QntData d;
    const Bytes bgra = Scene();
    encodecg::WriteQNT(bgra.data(), kWidth * 4, kWidth, kHeight, true, true, &d.file);
    // Reading the header back gives the header size and the two packed sizes, which
    // BM_ZlibUncompressPlanes needs to find the streams inside the file.
    imagereader::CDecodeQNT::ReadHeader(d.file.data(), int32_t(d.file.size()), &d.header);
    // Three colour bytes and one alpha byte for each pixel, 2,764,800 and 921,600 bytes. zlib's
    // uncompress has to be given the room for its output, so these sizes must be known beforehand.
    d.colourPlane.resize(size_t(kWidth) * kHeight * 3);
    d.alphaPlane.resize(size_t(kWidth) * kHeight);
    return d;
  }();
  return data;
}

void BM_QNTDecode(benchmark::State& state) {
  const QntData& q = Qnt();
  ICanvasMaker* maker = new canvasmaker::CCanvasMaker;
  for (auto _ : state) {
    ISurface* s = imagereader::CDecodeQNT::Decode(maker, q.file.data(), int32_t(q.file.size()),
                                                  nullptr, nullptr);
    benchmark::DoNotOptimize(s);
    // Each decode hands over a surface, so it is released within the pass; otherwise every
    // iteration would keep another picture in memory.
    s->Release();
  }
  maker->Release();
  // Counts the 3,686,400 bytes of the finished four-channel picture. The zlib peers use the same
  // figure, so the reported rates compare directly.
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_QNTDecode)->Unit(benchmark::kMillisecond);

void BM_ZlibUncompressPlanes(benchmark::State& state) {
  const QntData& q = Qnt();
  Bytes colour(q.colourPlane.size());
  Bytes alpha(q.alphaPlane.size());
  // The packed colour stream follows the header and the packed alpha stream follows the colour
  // stream, so each start is the sum of the sizes before it.
  const uint8_t* packedColour = q.file.data() + q.header.headerSize;
  const uint8_t* packedAlpha = packedColour + q.header.colourSize;
  for (auto _ : state) {
    // uncompress takes the buffer's capacity in this variable and overwrites it with the bytes
    // produced, so it is set again in every pass.
    uLongf n = uLongf(colour.size());
    uncompress(colour.data(), &n, packedColour, uLong(q.header.colourSize));
    uLongf m = uLongf(alpha.size());
    uncompress(alpha.data(), &m, packedAlpha, uLong(q.header.alphaSize));
    benchmark::DoNotOptimize(colour.data());
    benchmark::DoNotOptimize(alpha.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_ZlibUncompressPlanes)->Unit(benchmark::kMillisecond);

void BM_QNTEncode(benchmark::State& state) {
  const Bytes bgra = Scene();
  for (auto _ : state) {
    // Starts empty in each pass, so the time includes growing the output.
    Bytes file;
    encodecg::WriteQNT(bgra.data(), kWidth * 4, kWidth, kHeight, true, true, &file);
    benchmark::DoNotOptimize(file.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_QNTEncode)->Unit(benchmark::kMillisecond);

// The same planes the encoder packs (filtered and blocked), packed by compress2 alone.
void BM_Compress2Planes(benchmark::State& state) {
  const Bytes bgra = Scene();
  const int32_t w2 = kWidth;
  const int32_t h2 = kHeight;
  Bytes residuals(size_t(w2) * h2 * 3);
  Bytes colour(residuals.size());
  Bytes alpha(size_t(w2) * h2);
  // The order matters: the colour residuals are made first and then regrouped into blocks, while
  // alpha is filtered straight from the picture. All of it happens before the loop, leaving
  // compress2 alone in the measured time.
  encodecg::FilterQNTPixels(bgra.data(), kWidth * 4, kWidth, kHeight, residuals.data());
  encodecg::SplitQNTBlocks(residuals.data(), colour.data(), w2, h2);
  encodecg::FilterQNTAlpha(bgra.data(), kWidth * 4, kWidth, kHeight, alpha.data());
  // Sized for the colour plane's worst case. Alpha is a third as large, so it fits the same
  // buffer, which the second call overwrites.
  Bytes out(compressBound(uLong(colour.size())));
  for (auto _ : state) {
    uLongf n = uLongf(out.size());
    compress2(out.data(), &n, colour.data(), uLong(colour.size()), 9);
    uLongf m = uLongf(out.size());
    compress2(out.data(), &m, alpha.data(), uLong(alpha.size()), 9);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_Compress2Planes)->Unit(benchmark::kMillisecond);

const Bytes& PngFile() {
  static const Bytes file = [] {
    Bytes bgra = Scene();
    Bytes rgba(bgra.size());
    for (size_t i = 0; i < bgra.size(); i += 4) {
      // Scene gives B, G, R, A and the format declared below is R, G, B, A, so the first and third
      // bytes change places.
      rgba[i] = bgra[i + 2];
      rgba[i + 1] = bgra[i + 1];
      rgba[i + 2] = bgra[i];
      rgba[i + 3] = bgra[i + 3];
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no output buffer this call only reports the size needed. The second call writes the
    // file and sets the size to the bytes really written, to which the vector is then cut. A row
    // stride of 0 means rows without padding.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    Bytes out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr);
    out.resize(size);
    return out;
  }();
  return file;
}

void BM_PNGDecode(benchmark::State& state) {
  const Bytes& file = PngFile();
  ICanvasMaker* maker = new canvasmaker::CCanvasMaker;
  for (auto _ : state) {
    ISurface* s = imagereader::CDecodePNG::Decode(maker, file.data(), int32_t(file.size()));
    benchmark::DoNotOptimize(s);
    s->Release();
  }
  maker->Release();
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_PNGDecode)->Unit(benchmark::kMillisecond);

void BM_LibpngSimplifiedRead(benchmark::State& state) {
  const Bytes& file = PngFile();
  Bytes pixels(size_t(kWidth) * kHeight * 4);
  for (auto _ : state) {
    // libpng needs a zeroed structure with its version set for every read, so it is made anew in
    // each pass.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, file.data(), file.size());
    // Set between the two calls because the begin call fills in the format found in the file;
    // setting it earlier would be overwritten.
    image.format = PNG_FORMAT_RGBA;
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_LibpngSimplifiedRead)->Unit(benchmark::kMillisecond);

std::vector<std::string> CacheNames() {
  std::vector<std::string> names;
  // 7919 shares no factor with 1000, so the 500 numbers are all different and out of order: 0,
  // 919, 838 and so on.
  for (int i = 0; i < 500; ++i) names.push_back("ev_" + std::to_string(i * 7919 % 1000) + "_bg");
  return names;
}

void BM_CGCacheHit(benchmark::State& state) {
  const std::vector<std::string> names = CacheNames();
  canvasmaker::CCanvasMaker maker;
  cgmanager::CCGCache* cache = new cgmanager::CCGCache(cgmanager::CCGManager::kCacheCapacity);
  for (const std::string& name : names) {
    ISurface* s = maker.CreateSurface(4, 4, 32);
    cache->Add(name, s);
    // Gives up the reference from CreateSurface, leaving the cache to hold the surface.
    s->Release();
  }
  size_t i = 0;
  for (auto _ : state) {
    ISurface* s = cache->Find(names[i]);
    benchmark::DoNotOptimize(s);
    s->Release();
    // 193 and 500 share no factor, so the walk 0, 193, 386, 79 visits every name once before it
    // repeats.
    i = (i + 193) % names.size();
  }
  cache->Release();
}
BENCHMARK(BM_CGCacheHit);

void BM_UnorderedMapLookup(benchmark::State& state) {
  const std::vector<std::string> names = CacheNames();
  canvasmaker::CCanvasMaker maker;
  std::unordered_map<std::string, ISurface*> map;
  // The map holds plain pointers and takes over the reference from CreateSurface. Names must be
  // distinct, since a repeated one would replace a pointer that still has to be released.
  for (const std::string& name : names) map[name] = maker.CreateSurface(4, 4, 32);
  size_t i = 0;
  for (auto _ : state) {
    // Every name was inserted above, so the result is used without comparing it with end().
    ISurface* s = map.find(names[i])->second;
    benchmark::DoNotOptimize(s);
    i = (i + 193) % names.size();
  }
  for (auto& [name, s] : map) s->Release();
}
BENCHMARK(BM_UnorderedMapLookup);

}  // namespace

BENCHMARK_MAIN();
