// The zlib codecs against raw zlib deflate/inflate on the same buffers, to show what the
// wrapper (block allocation, shrink, reference counting, stream set-up) costs.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "foundation/codec.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Mixed, text-like data: words, numbers and a little noise, so that deflate has real work.
Bytes MixedText(size_t size) {
  static const char* const words[] = {"scene ",   "voice ", "sprite ", "the ",    "window ",
                                      "message ", "save ",  "flag ",   "choice ", "\n"};
  Bytes out;
  out.reserve(size);
  // The fixed seed gives the same bytes on every run, so all four benchmarks work on equal input
  // of a given size. It must not be zero, because the shifts and xors below would then yield zero
  // for ever.
  uint32_t state = 2463534242u;
  while (out.size() < size) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // About one pass in eight adds two bytes of noise without checking the room left, so the
    // buffer can end one byte over the size; the resize below cuts that off.
    if ((state & 7) == 0) {
      out.push_back(uint8_t('0' + state % 10));
      // The remainder is 0 to 125, so this byte runs from 0x81 to 0xFE.
      out.push_back(uint8_t(0x81 + (state >> 8) % 0x7E));  // a double-byte lead byte
      continue;
    }
    for (const char* c = words[(state >> 4) % 10]; *c != '\0' && out.size() < size; ++c) {
      out.push_back(uint8_t(*c));
    }
  }
  out.resize(size);
  return out;
}

// Packs the input in a single deflate call, which works because the output has room for twice the
// input plus 1024 bytes: 132,096 bytes for 64 KiB. Window bits of 15 give a stream with the zlib
// header that inflateInit expects.
Bytes RawDeflate(const Bytes& input, int level) {
  z_stream s{};
  deflateInit2(&s, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
  Bytes out(2 * input.size() + 1024);
  s.next_in = const_cast<Bytef*>(input.data());
  s.avail_in = uInt(input.size());
  s.next_out = out.data();
  s.avail_out = uInt(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

void BM_WrapperCompress(benchmark::State& state) {
  const Bytes input = MixedText(size_t(state.range(0)));
  // Level -1 is zlib's Z_DEFAULT_COMPRESSION, the same level the raw benchmark passes.
  sprock::CZlibCompressor compressor(-1);
  for (auto _ : state) {
    IMemory* block = compressor.Compress(input.data(), uint32_t(input.size()));
    benchmark::DoNotOptimize(block->GetData());
    // Releasing inside the loop counts the block's return in the time and keeps blocks from piling
    // up.
    block->Release();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

void BM_RawDeflate(benchmark::State& state) {
  const Bytes input = MixedText(size_t(state.range(0)));
  for (auto _ : state) {
    // The peer also pays for a new output vector on each pass, zero-filled at twice the input size
    // and more.
    Bytes out = RawDeflate(input, Z_DEFAULT_COMPRESSION);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

void BM_WrapperDecompress(benchmark::State& state) {
  const Bytes input = MixedText(size_t(state.range(0)));
  // Packed once before timing, by the same function that the raw benchmark uses, so both
  // decompressors read identical streams.
  const Bytes stream = RawDeflate(input, Z_DEFAULT_COMPRESSION);
  Bytes out(input.size());
  sprock::CZlibDecompressor decompressor;
  for (auto _ : state) {
    const bool ok = decompressor.Decompress(out.data(), uint32_t(out.size()), stream.data(),
                                            uint32_t(stream.size()));
    if (!ok) state.SkipWithError("decompress failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

void BM_RawInflate(benchmark::State& state) {
  const Bytes input = MixedText(size_t(state.range(0)));
  const Bytes stream = RawDeflate(input, Z_DEFAULT_COMPRESSION);
  Bytes out(input.size());
  for (auto _ : state) {
    z_stream s{};
    inflateInit(&s);
    s.next_in = const_cast<Bytef*>(stream.data());
    s.avail_in = uInt(stream.size());
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    // The output buffer has exactly the original size, so one call with Z_FINISH must reach the
    // end of the stream; any other result marks the run as failed.
    if (inflate(&s, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate failed");
    inflateEnd(&s);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

constexpr int64_t k64KiB = 64 << 10;
constexpr int64_t k4MiB = 4 << 20;

BENCHMARK(BM_WrapperCompress)->Arg(k64KiB)->Arg(k4MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawDeflate)->Arg(k64KiB)->Arg(k4MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WrapperDecompress)->Arg(k64KiB)->Arg(k4MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawInflate)->Arg(k64KiB)->Arg(k4MiB)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
