// The 3D core's hot paths against plain peers in the same run:
// - a large packed entry read from the 3D archive and inflated, against a plain read of the same
//   bytes and zlib's uncompress (MB/s of unpacked data);
// - tokenizing a large PRP text, against splitting the same bytes on white space into strings;
// - sorting 10,000 drawables, against std::stable_sort of their bare keys.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine3d/core/draw_instance.h"
#include "engine3d/core/resources/token_file.h"
#include "engine3d/core/resources/zrc_loader.h"
#include "foundation/filesystem.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zrc_writer.h"

namespace {

// Unpacked size of the entry, 16,777,216 bytes. Both archive benchmarks report their rate against
// it, so their MB/s figures compare directly.
constexpr size_t kEntryBytes = 16u << 20;

// Text-like bytes that pack about 4:1.
std::string Payload() {
  // The fixed seed gives the same bytes on every run, so the packed size stays the same too.
  std::mt19937 random(7);
  std::string bytes;
  bytes.reserve(kEntryBytes);
  const char* words[] = {"vertex ", "normal ", "0.25 ", "-1.5 ", "mesh ", "bone\n", "uv ", "7 "};
  while (bytes.size() < kEntryBytes) bytes += words[random() % 8];
  // The last word can overshoot by up to six bytes ("vertex " has seven), and the load check
  // compares against the exact size.
  bytes.resize(kEntryBytes);
  return bytes;
}

class ArchiveFixture {
 public:
  ArchiveFixture() {
    testsupport::ZRCArchiveDesc desc;
    testsupport::ZRCEntryDesc entry{"big.bin", Payload()};
    entry.packed = true;
    desc.entries.push_back(entry);
    const std::vector<uint8_t> file = testsupport::BuildZRC(desc);
    // The archive is written once to a temporary directory, which lives as long as the fixture
    // because both benchmarks read the file from there.
    dir_.WriteFile("3DData.red", std::string(file.begin(), file.end()));
    // Where the stream starts: the table (12 + 12 + masked name and link) and the block header.
    streamOffset = 12 + 12 + testsupport::MaskZRCName("big.bin").size() + 1 +
                   testsupport::MaskZRCName("").size() + 1 + 16;
    // Takes everything up to the end of the file, which works because the archive holds a single
    // entry.
    streamSize = file.size() - streamOffset;
  }
  std::string Path() const { return dir_.engine() + "\\3DData.red"; }

  size_t streamOffset = 0;
  size_t streamSize = 0;

 private:
  testsupport::TempDir dir_;
};

// Built on the first call and then shared. Both callers make that call before their timed loop, so
// generating and packing the payload is not measured.
ArchiveFixture& Archive() {
  static ArchiveFixture fixture;
  return fixture;
}

void BM_ZrcLoadPackedEntry(benchmark::State& state) {
  teskengine::CZRCLoader loader;
  if (!loader.Open(Archive().Path())) state.SkipWithError("open failed");
  for (auto _ : state) {
    IMemory* memory = loader.Load("big.bin");
    if (memory == nullptr || memory->GetSize() != kEntryBytes) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(memory->GetData());
    // Gives back the reference from Load on each pass, so the 16 MB results do not pile up over
    // the run.
    memory->Release();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kEntryBytes));
}
BENCHMARK(BM_ZrcLoadPackedEntry)->Unit(benchmark::kMillisecond);

void BM_PlainReadAndUncompress(benchmark::State& state) {
  ArchiveFixture& fixture = Archive();
  for (auto _ : state) {
    filesystem::CFile file;
    // This buffer and the output buffer are made anew on each pass, so their allocation and zero
    // fill count in the peer's time.
    std::vector<uint8_t> stream(fixture.streamSize);
    if (!file.Open(fixture.Path()) || !file.Seek(uint32_t(fixture.streamOffset)) ||
        !file.Read(stream.data(), uint32_t(stream.size()))) {
      state.SkipWithError("read failed");
    }
    std::vector<uint8_t> out(kEntryBytes);
    // uncompress reads the capacity from this variable and overwrites it with the length written,
    // so it is set again on each pass.
    uLongf size = uLongf(out.size());
    if (uncompress(out.data(), &size, stream.data(), uLong(stream.size())) != Z_OK) {
      state.SkipWithError("uncompress failed");
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kEntryBytes));
}
BENCHMARK(BM_PlainReadAndUncompress)->Unit(benchmark::kMillisecond);

const std::string& PrpText() {
  static const std::string text = [] {
    std::string t;
    // Stops at the first record that reaches 4 MB. The records mix quoted names, a bracketed list
    // with a negative number, and bare words.
    for (int i = 0; t.size() < (4u << 20); ++i) {
      t += "Mesh = \"body" + std::to_string(i) + "\"\nSpecularColor = ( 1.0 , 0.5 , -2 , " +
           std::to_string(i % 100) + " )\nDrawShadow = true\n";
    }
    return t;
  }();
  return text;
}

void BM_TokenizePrp(benchmark::State& state) {
  const std::string& text = PrpText();
  for (auto _ : state) {
    // A new tokenizer on each pass starts again at the beginning of the text.
    teskengine::CTokenFile tokens(text.data(), text.size());
    std::string token;
    int32_t kind = 0;
    size_t count = 0;
    while (tokens.GetToken(token, kind)) ++count;
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_TokenizePrp)->Unit(benchmark::kMillisecond);

void BM_SplitOnWhiteSpace(benchmark::State& state) {
  const std::string& text = PrpText();
  for (auto _ : state) {
    std::string token;
    size_t count = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    // Bytes up to 0x20 separate pieces; the unsigned casts keep bytes from 0x80 up from comparing
    // as negative and passing for white space. The line Mesh = "body0" gives three pieces, the
    // last with its quotes still on.
    while (p < end) {
      while (p < end && static_cast<unsigned char>(*p) <= 0x20) ++p;
      const char* start = p;
      while (p<end&& static_cast<unsigned char>(*p)> 0x20) ++p;
      if (p > start) {
        token.assign(start, size_t(p - start));
        ++count;
      }
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_SplitOnWhiteSpace)->Unit(benchmark::kMillisecond);

constexpr int kDrawables = 10000;

// Hands out fixed keys through the virtual interface and draws nothing, so the benchmark measures
// ordering alone.
class Drawable final : public teskengine::CDrawInstance {
 public:
  Drawable(bool alpha, float depth, uint32_t key0, uint32_t key1)
      : alpha_(alpha), depth_(depth), key0_(key0), key1_(key1) {}
  bool Draw(int32_t, teskengine::CRenderer*, IGraphEngine*) override { return true; }
  bool IsAlpha() override { return alpha_; }
  float GetDepth() override { return depth_; }
  uint32_t Query(int32_t which) override { return which == 0 ? key0_ : key1_; }

 private:
  bool alpha_;
  float depth_;
  uint32_t key0_, key1_;
};

struct BareKey {
  bool alpha;
  float depth;
  uint32_t key0, key1;
};

// The fixed seed gives both sort benchmarks the same sequence.
std::vector<BareKey> Keys() {
  std::mt19937 random(11);
  std::vector<BareKey> keys;
  for (int i = 0; i < kDrawables; ++i) {
    // About a quarter are alpha. Depths run 0 to 999, key0 1 to 50 and key1 0 to 199, so ties
    // occur. Braces evaluate left to right, which fixes the field each random number lands in.
    keys.push_back({random() % 4 == 0, float(random() % 1000), 1 + random() % 50, random() % 200});
  }
  return keys;
}

void BM_DrawInstanceSort(benchmark::State& state) {
  std::vector<Drawable*> drawables;
  for (const BareKey& k : Keys())
    drawables.push_back(new Drawable(k.alpha, k.depth, k.key0, k.key1));
  for (auto _ : state) {
    // Refilled in the original order on each pass, since sorting an already sorted list would
    // measure something else. The filling is timed, as is the peer's copy of its keys.
    teskengine::CDrawInstanceList list;
    for (Drawable* d : drawables) list.Add(d);
    list.Sort();
    benchmark::DoNotOptimize(list.instances().data());
  }
  // Runs after the last list is gone, as the lists were filled with these pointers.
  for (Drawable* d : drawables) d->Release();
  state.SetItemsProcessed(int64_t(state.iterations()) * kDrawables);
}
BENCHMARK(BM_DrawInstanceSort)->Unit(benchmark::kMicrosecond);

void BM_StableSortBareKeys(benchmark::State& state) {
  const std::vector<BareKey> keys = Keys();
  for (auto _ : state) {
    std::vector<BareKey> sorted = keys;
    // Opaque items come first, ordered by key0 and then key1; alpha items follow from far to near.
    // So opaque keys (3, 9) precede (4, 1), and alpha depth 900 precedes 20. Equal items compare
    // false both ways, and the stable sort keeps their input order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const BareKey& a, const BareKey& b) {
      if (a.alpha != b.alpha) return !a.alpha;
      if (a.alpha) return a.depth > b.depth;
      if (a.key0 != b.key0) return a.key0 < b.key0;
      return a.key1 < b.key1;
    });
    benchmark::DoNotOptimize(sorted.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kDrawables);
}
BENCHMARK(BM_StableSortBareKeys)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
