// The helper programs' start-ini reader against PlayHost's own reader on the same generated start
// ini: about 1 MB of statements spread over a top file and 64 include files. Both read from the
// disk (the page cache) and parse everything, includes and all.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/helper_ini/engine_reader.h"
#include "platform/host_path.h"
#include "tests/support/temp_dir.h"
#include "tools/common/startup_ini.h"

namespace {

constexpr int kIncludes = 64;
// A part stops growing at the first whole group of statements that reaches this size, so each
// include file ends slightly above 16 KiB and the 64 of them slightly above 1 MiB.
constexpr size_t kBytesPerInclude = 16 * 1024;

// The generated game folder, made once.
struct IniFolder {
  testsupport::TempDir dir;
  std::string top;
  // Sum of the text written for the top file and the parts; both benchmarks use it as the bytes
  // read in one pass.
  size_t bytes = 0;

  IniFolder() {
    std::string text =
        "; generated start ini\nIniFileVersion = 2\nGameName = \"Bench\"\nLoadDLL = {";
    for (int i = 0; i < kIncludes; ++i)
      text += (i ? ", \"part" : " \"part") + std::to_string(i) + ".inc\"";
    // No file of this name is written, so the list ends with an entry that is missing from the
    // folder.
    text += ", \"absent.inn\" }\n";
    Write("VarelStart.ini", text);
    for (int i = 0; i < kIncludes; ++i) {
      std::string part = "// part " + std::to_string(i) + "\n";
      // The count starts again in each part, so every include file assigns the same volume
      // indices, from 0 up, once more.
      int n = 0;
      while (part.size() < kBytesPerInclude) {
        part += "VolumeValancer [ " + std::to_string(n % 512) + " ] = \"group" + std::to_string(n) +
                "\" , " + std::to_string(n % 100) + "\n";
        part += "ViewWidth = " + std::to_string(640 + n) + " ; the width\nSaveFolder = \"Save" +
                std::to_string(n) + "\"\nLoadDLL = { \"lib" + std::to_string(n) + ".dll\", Plain" +
                std::to_string(n) + " }\n";
        ++n;
      }
      Write("part" + std::to_string(i) + ".inc", part);
    }
    top = dir.engine() + "\\VarelStart.ini";
  }

  void Write(const std::string& name, const std::string& text) {
    dir.WriteFile(name, text);
    bytes += text.size();
  }
};

IniFolder& Folder() {
  // Built on the first call. main makes that call before the benchmarks run, so writing the files
  // is never timed.
  static IniFolder folder;
  return folder;
}

void BM_HelperReader(benchmark::State& state) {
  IniFolder& folder = Folder();
  for (auto _ : state) {
    // A new object for each pass keeps entries from piling up across passes; its destruction is
    // part of the measured time.
    helper_ini::startup::CIniFile ini;
    if (!ini.Load(folder.top)) state.SkipWithError("the helpers' reader failed");
    benchmark::DoNotOptimize(ini.loadDLL.size());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(folder.bytes));
}
BENCHMARK(BM_HelperReader)->Unit(benchmark::kMillisecond);

void BM_EngineReader(benchmark::State& state) {
  IniFolder& folder = Folder();
  for (auto _ : state) {
    const helperbench::IniSummary summary = helperbench::LoadWithEngineReader(folder.top);
    if (!summary.ok) state.SkipWithError("the engine's reader failed");
    benchmark::DoNotOptimize(summary.loadDllCount);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(folder.bytes));
}
BENCHMARK(BM_EngineReader)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("PLAYHOST_NOTICE", "stderr", 1);
  // Both readers must read the same record before their times mean anything.
  IniFolder& folder = Folder();
  helper_ini::startup::CIniFile helper;
  const bool helperOk = helper.Load(folder.top);
  const helperbench::IniSummary engine = helperbench::LoadWithEngineReader(folder.top);
  // The check covers success, the game name and the two entry counts, not the entries themselves.
  // Returning here, before the benchmarks start, means no times are printed for readers that
  // differ.
  if (!helperOk || !engine.ok || helper.gameName != engine.gameName ||
      helper.loadDLL.size() != engine.loadDllCount ||
      helper.volumeValancer.size() != engine.volumeCount) {
    std::fprintf(stderr, "the two readers disagree on the generated ini\n");
    return 1;
  }
  // Written to stderr to keep this line out of the benchmark's report on stdout. The added 1
  // counts the top file, giving 65.
  std::fprintf(stderr, "generated start ini: %zu bytes in %d files, %zu DLL entries\n",
               folder.bytes, kIncludes + 1, engine.loadDllCount);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
