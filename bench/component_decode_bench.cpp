// ImageReader's decoders (loaded from build/bin as a host loads them) beside their peers on the
// same files:
// - JPEG: a 1920 x 1080 photo-like picture beside libjpeg-turbo's own API decoding it straight to
//   blue-green-red (JCS_EXT_BGR) into one buffer;
// - QNT: a 1920 x 1080 colour+alpha picture beside zlib's uncompress of its two planes and beside
//   the engine's own QNT decode of the same file;
// - PMS: a 1920 x 1080 16-bit picture with alpha from the tests' encoder, in pixels a second,
//   beside memcpy of the decoded size;
// - XI2: PicPlugin's binary loader reading a table of 10,000 rows (8 integers and 2 texts a row,
//   100 named values) from a file, beside reading the same file alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

#include "components/imagereader/imagereader_interfaces.h"
#include "components/picplugin/picplugin_interfaces.h"
#include "image/canvas_maker.h"
#include "image/qnt.h"
#include "tests/support/component_surfaces.h"
#include "tests/support/pic_table_writer.h"
#include "tests/support/pms_writer.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr int64_t kPixels = int64_t(kWidth) * kHeight;

// Advances the caller's state in place and returns it. The state must start non-zero, since zero
// maps to itself.
uint32_t Next(uint32_t& noise) {
  noise ^= noise << 13;
  noise ^= noise >> 17;
  noise ^= noise << 5;
  return noise;
}

// Smooth gradients, edges and a little noise, in B, G, R, A order.
Bytes Scene() {
  Bytes bgra(size_t(kPixels) * 4);
  uint32_t noise = 2463534242u;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      const uint32_t n = Next(noise);
      uint8_t* p = &bgra[(size_t(y) * kWidth + x) * 4];
      // Tiles of 160 x 120 alternate like a chessboard, 12 across and 9 down. At x = 160, y = 0
      // the sum is 1, so that tile is not an edge tile.
      const bool edge = ((x / 160) + (y / 120)) % 2 == 0;
      p[0] = uint8_t(x * 255 / kWidth + (n & 7));
      // The cast keeps the low eight bits, so bright values wrap: on the bottom line of an edge
      // tile, 254 + 40 + 3 = 297 is stored as 41.
      p[1] = uint8_t(y * 255 / kHeight + (edge ? 40 : 0) + ((n >> 8) & 3));
      p[2] = uint8_t((x + y) / 12 + ((n >> 16) & 7));
      // Edge tiles are opaque. In the others alpha climbs by 3 a pixel and wraps, from 255 at x =
      // 85 to 2 at x = 86.
      p[3] = uint8_t(edge ? 255 : (x * 3) & 255);
    }
  }
  return bgra;
}

// One scene in three encodings. The QNT header is kept beside its file so that the plane benchmark
// can find the packed data without parsing it again.
struct Files {
  Bytes jpeg, qnt, pms;
  imagereader::QNTHeader qntHeader;
};

const Files& TheFiles() {
  // Built on the first call and kept until exit. The benchmarks fetch the files before their timed
  // loops, so the encoding is never measured.
  static const Files files = [] {
    Files f;
    const Bytes bgra = Scene();
    // JPEG at quality 90 from the scene's colour.
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error handler has to be in place before jpeg_create_compress, which may already report
    // through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // With a null pointer and a size of zero, libjpeg allocates the output itself and leaves the
    // caller to free it.
    jpeg_mem_dest(&info, &out, &outSize);
    info.image_width = kWidth;
    info.image_height = kHeight;
    info.input_components = 4;
    // Four bytes a pixel with the last one ignored, so the scene goes in without conversion and
    // its alpha is dropped.
    info.in_color_space = JCS_EXT_BGRX;
    // The defaults depend on in_color_space, so that is set first; the quality follows because the
    // defaults would overwrite it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
      JSAMPROW row = const_cast<uint8_t*>(bgra.data()) + size_t(info.next_scanline) * kWidth * 4;
      jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The pointer and size are final only after jpeg_finish_compress, so the copy waits until
    // here.
    f.jpeg.assign(out, out + outSize);
    std::free(out);
    encodecg::WriteQNT(bgra.data(), kWidth * 4, kWidth, kHeight, true, true, &f.qnt);
    imagereader::CDecodeQNT::ReadHeader(f.qnt.data(), int32_t(f.qnt.size()), &f.qntHeader);
    std::vector<uint16_t> pixels(static_cast<size_t>(kPixels));
    Bytes alpha(static_cast<size_t>(kPixels));
    for (size_t i = 0; i < pixels.size(); ++i) {
      const uint8_t* p = &bgra[i * 4];
      // Packs red, green and blue into 5, 6 and 5 bits. Blue 255, green 128 and red 8 give 1 << 11
      // | 32 << 5 | 31 = 3103.
      pixels[i] = uint16_t((p[2] >> 3) << 11 | (p[1] >> 2) << 5 | p[0] >> 3);
      alpha[i] = p[3];
    }
    f.pms = testsupport::PmsFile({16, 0, 0, kWidth, kHeight},
                                 testsupport::EncodePms16(pixels, kWidth, kHeight),
                                 testsupport::EncodePms8(alpha, kWidth, kHeight));
    return f;
  }();
  return files;
}

// Members are built in the order they are declared, so the reader is loaded before the decoder is
// fetched from it.
struct Components {
  testsupport::LoadedComponent canvas{"CanvasMaker"}, reader{"ImageReader"};
  imagereaderdll::IImageReader* decoder =
      reader.Get<imagereaderdll::IImageReader>(imagereaderdll::kImageReaderId);
};

Components& Loaded() {
  static Components components;
  return components;
}

// Times a whole decode, from file bytes to a surface and its release. The components load on the
// first call, ahead of the loop. Items are pixels, 2,073,600 a pass, which makes the rates of the
// picture benchmarks comparable.
void DecodeWithComponent(benchmark::State& state, const Bytes& file) {
  imagereaderdll::IImageReader* decoder = Loaded().decoder;
  for (auto _ : state) {
    imagereaderdll::ICGSurface* s = decoder->Decode(file.data(), int32_t(file.size()));
    if (s == nullptr) {
      state.SkipWithError("decode failed");
      // Leaves before the null surface is used below.
      break;
    }
    benchmark::DoNotOptimize(s->GetPixelAddress(0, 0));
    s->Release();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
}

void BM_JpegImageReader(benchmark::State& state) {
  DecodeWithComponent(state, TheFiles().jpeg);
}
BENCHMARK(BM_JpegImageReader)->Unit(benchmark::kMillisecond);

void BM_JpegLibjpegTurboBgr(benchmark::State& state) {
  const Bytes& file = TheFiles().jpeg;
  Bytes pixels(size_t(kPixels) * 3);
  for (auto _ : state) {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), file.size());
    jpeg_read_header(&info, TRUE);
    // jpeg_read_header picks a default output format, so the choice is made after it and before
    // jpeg_start_decompress, which fixes it.
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    JSAMPROW rows[16];
    while (info.output_scanline < info.output_height) {
      const JDIMENSION first = info.output_scanline;
      const JDIMENSION count = std::min<JDIMENSION>(16, info.output_height - first);
      for (JDIMENSION i = 0; i < count; ++i) rows[i] = pixels.data() + size_t(first + i) * kWidth * 3;
      jpeg_read_scanlines(&info, rows, count);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
}
BENCHMARK(BM_JpegLibjpegTurboBgr)->Unit(benchmark::kMillisecond);

void BM_QntImageReader(benchmark::State& state) {
  DecodeWithComponent(state, TheFiles().qnt);
}
BENCHMARK(BM_QntImageReader)->Unit(benchmark::kMillisecond);

void BM_QntEngine(benchmark::State& state) {
  const Bytes& file = TheFiles().qnt;
  // One maker serves all passes, so its creation stays out of the time.
  ICanvasMaker* maker = new canvasmaker::CCanvasMaker;
  for (auto _ : state) {
    ISurface* s =
        imagereader::CDecodeQNT::Decode(maker, file.data(), int32_t(file.size()), nullptr, nullptr);
    benchmark::DoNotOptimize(s);
    s->Release();
  }
  maker->Release();
  state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
}
BENCHMARK(BM_QntEngine)->Unit(benchmark::kMillisecond);

void BM_QntZlibUncompressPlanes(benchmark::State& state) {
  const Files& f = TheFiles();
  Bytes colour(static_cast<size_t>(kPixels) * 3), alpha(static_cast<size_t>(kPixels));
  // The packed colour follows the header and the packed alpha follows the colour, each a zlib
  // stream of its own. Only the unpacking is timed here; nothing turns the planes into a surface.
  const uint8_t* packedColour = f.qnt.data() + f.qntHeader.headerSize;
  const uint8_t* packedAlpha = packedColour + f.qntHeader.colourSize;
  for (auto _ : state) {
    // uncompress reads the buffer's capacity from this variable and writes the unpacked length
    // back, so it is set afresh on every pass.
    uLongf n = uLongf(colour.size());
    uncompress(colour.data(), &n, packedColour, uLong(f.qntHeader.colourSize));
    uLongf m = uLongf(alpha.size());
    uncompress(alpha.data(), &m, packedAlpha, uLong(f.qntHeader.alphaSize));
    benchmark::DoNotOptimize(colour.data());
    benchmark::DoNotOptimize(alpha.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
}
BENCHMARK(BM_QntZlibUncompressPlanes)->Unit(benchmark::kMillisecond);

void BM_PmsImageReader(benchmark::State& state) {
  DecodeWithComponent(state, TheFiles().pms);
}
BENCHMARK(BM_PmsImageReader)->Unit(benchmark::kMillisecond);

// The decoded size of the PMS picture (3 bytes a pixel and its alpha) copied once.
void BM_PmsMemcpyDecodedSize(benchmark::State& state) {
  // Both buffers are filled on construction, so their memory has been touched before the timing
  // starts.
  Bytes from(static_cast<size_t>(kPixels) * 4, 1), to(static_cast<size_t>(kPixels) * 4);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), to.size());
    benchmark::DoNotOptimize(to.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
}
BENCHMARK(BM_PmsMemcpyDecodedSize)->Unit(benchmark::kMillisecond);
// The XI2 file in a scratch folder, written once.
const std::string& Xi2Path() {
  // Declared before the path because the path's initialiser writes into it. Being static, the
  // folder outlives every pass that reads the file.
  static testsupport::TempDir dir;
  static const std::string path = [] {
    testsupport::Xi2Table t;
    t.rowCount = 10000;
    t.intsPerRow = 8;
    t.stringsPerRow = 2;
    // 80,000 integers, the largest 79,999 * 7919 = 633,512,081, which still fits in 32 bits.
    for (int32_t i = 0; i < t.rowCount * t.intsPerRow; ++i) t.ints.push_back(i * 7919);
    for (int32_t i = 0; i < t.rowCount * t.stringsPerRow; ++i) {
      t.texts.push_back("wave" + std::to_string(i));
    }
    for (int32_t i = 0; i < 100; ++i) t.named.push_back({"name" + std::to_string(i), i});
    const Bytes file = testsupport::Xi2File(t);
    dir.WriteFile("table.xi2", std::string(file.begin(), file.end()));
    return dir.HostPath("table.xi2");
  }();
  return path;
}

void BM_Xi2PicPlugin(benchmark::State& state) {
  // Loaded once, so the loop measures the creation, loading and release of a table but not the
  // loading of the component.
  static testsupport::LoadedComponent plugin("PicPlugin");
  // A host path is taken as it is by the loader's path rules.
  const std::string& path = Xi2Path();
  for (auto _ : state) {
    auto* table = plugin.Get<picplugin::IPicTable>(picplugin::kXi2TableId);
    if (table == nullptr || !table->Load(path.c_str())) {
      state.SkipWithError("load failed");
      break;
    }
    // Row 9999 and column 7 are the last of each, so the read needs the table to its end.
    benchmark::DoNotOptimize(table->GetInt(9999, 7));
    table->Release();
  }
  // Items are rows here, as in the benchmark that only reads the file.
  state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
}
BENCHMARK(BM_Xi2PicPlugin)->Unit(benchmark::kMillisecond);

// The lower bound for the loader: open, find the size by seeking to the end, read everything into
// a new buffer and close, all within the timed pass.
void BM_Xi2ReadFileAlone(benchmark::State& state) {
  const std::string& path = Xi2Path();
  for (auto _ : state) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::fseek(file, 0, SEEK_END);
    Bytes bytes(size_t(std::ftell(file)));
    std::fseek(file, 0, SEEK_SET);
    benchmark::DoNotOptimize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
}
BENCHMARK(BM_Xi2ReadFileAlone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
