// KPA archives: opening an archive of 100,000 entries, name lookups in it, and reading entries
// through the archive set against reading loose files holding the same bytes.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/kpa_archive.h"
#include "foundation/common.h"
#include "foundation/filesystem.h"
#include "tests/support/kpa_writer.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kLargeEntryCount = 100000;

std::string EntryName(int i) {
  // The full number keeps names unique while the prefix repeats over 97 values: 100 gives
  // Face\CHR3_100.QNT.
  return "Face\\CHR" + std::to_string(i % 97) + "_" + std::to_string(i) + ".QNT";
}

// One folder for the whole run, with the large archive and the read-test files in it.
class Fixture {
 public:
  Fixture() {
    // Archives are later opened by bare names such as "large", so the base folder is set before
    // any benchmark asks for one.
    filesystem::SetBaseFolderPath(dir_.engine());
    testsupport::KPAArchiveDesc large;
    // One byte of content for each entry, so the archive is nearly all directory.
    for (int i = 0; i < kLargeEntryCount; ++i) large.entries.push_back({EntryName(i), "d"});
    dir_.WriteFile("large.kpa", testsupport::BuildKPA(large));
    // The size in bytes becomes part of the file names, as in read4096.kpa, and the benchmarks
    // rebuild those names from their argument. A size added there must be added here too.
    for (int size : {4 << 10, 256 << 10}) {
      testsupport::KPAArchiveDesc desc;
      for (int i = 0; i < 16; ++i) {
        std::string bytes(size_t(size), char('a' + i));
        desc.entries.push_back({"e" + std::to_string(i) + ".bin", bytes});
        dir_.WriteFile("loose" + std::to_string(size) + "_" + std::to_string(i) + ".bin", bytes);
      }
      dir_.WriteFile("read" + std::to_string(size) + ".kpa", testsupport::BuildKPA(desc));
    }
  }
  std::string Engine(const std::string& name) const { return dir_.engine() + "\\" + name; }

 private:
  testsupport::TempDir dir_;
};

Fixture& Shared() {
  // The first caller pays for building the archives, so each benchmark calls this before its timed
  // loop.
  static Fixture fixture;
  return fixture;
}

void BM_OpenLargeArchive(benchmark::State& state) {
  Shared();
  for (auto _ : state) {
    // A new set for each pass, so the archive is opened from nothing and closed again within the
    // measured time.
    kpafactory::CKPAFile set;
    if (!set.AddArchive("large")) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(set.GetEntryCount());
  }
  state.SetItemsProcessed(state.iterations() * kLargeEntryCount);
}
BENCHMARK(BM_OpenLargeArchive)->Unit(benchmark::kMillisecond);

// 10^6 lookups per iteration: mixed case and extensions, one in eight missing.
void BM_MillionLookups(benchmark::State& state) {
  Shared();
  kpafactory::CKPAFile set;
  if (!set.AddArchive("large")) state.SkipWithError("open failed");
  std::vector<std::string> names;
  for (int i = 0; i < 4096; ++i) {
    // Multiplying with 32-bit wraparound scatters the picks over the archive instead of walking it
    // in order: 1 gives 2654435761 % 100000 = 35761.
    const int n = int((uint32_t(i) * 2654435761u) % kLargeEntryCount);
    names.push_back(i % 8 == 0 ? "face\\missing" + std::to_string(i) : EntryName(n));
  }
  for (auto _ : state) {
    int hits = 0;
    // The mask works as a remainder only because there are 4096 names, a power of two. Every
    // eighth name is missing, so a pass should count 875,000 hits.
    for (int i = 0; i < 1000000; ++i)
      hits += set.ExistEntry(names[size_t(i) & 4095].c_str()) ? 1 : 0;
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_MillionLookups)->Unit(benchmark::kMillisecond);

void BM_LoadEntry(benchmark::State& state) {
  const int size = int(state.range(0));
  Shared();
  kpafactory::CKPAFile set;
  if (!set.AddArchive("read" + std::to_string(size))) state.SkipWithError("open failed");
  int i = 0;
  for (auto _ : state) {
    // Cycles through e0 to e15. The entries were stored with the extension .bin and are asked for
    // without it.
    IMemory* block = set.LoadEntry(("e" + std::to_string(i++ & 15)).c_str());
    if (block == nullptr) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(block->GetData());
    block->Release();
  }
  state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_LoadEntry)->Arg(4 << 10)->Arg(256 << 10);

// The same bytes from loose files through the foundation's whole-file read.
void BM_LoadLooseFile(benchmark::State& state) {
  const int size = int(state.range(0));
  Fixture& fixture = Shared();
  std::vector<std::string> paths;
  for (int i = 0; i < 16; ++i) {
    // Paths are built before the loop, so the timed part holds only the file reads.
    paths.push_back(
        fixture.Engine("loose" + std::to_string(size) + "_" + std::to_string(i) + ".bin"));
  }
  int i = 0;
  for (auto _ : state) {
    IMemory* block = filesystem::LoadFileToMemory(paths[size_t(i++ & 15)]);
    if (block == nullptr) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(block->GetData());
    // Each block is freed before the next read, so only one is held at a time.
    block->Release();
  }
  state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_LoadLooseFile)->Arg(4 << 10)->Arg(256 << 10);

}  // namespace

BENCHMARK_MAIN();
