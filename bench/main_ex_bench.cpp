// The cost of reading through the main EX file: one reader asked directly, the main EX object in
// its debug-mode layout (two empty text readers around the binary one, so every query first asks
// the front reader), and the MainEXFile dispatch the script goes through.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "data/ex_id_table.h"
#include "data/ex_loader.h"
#include "data/main_ex_file.h"
#include "data/main_ex_library.h"
#include "foundation/common.h"
#include "tests/support/ex_writer.h"
#include "vm/hll.h"

namespace {

using testsupport::ExColumn;
using testsupport::ExValue;

IEXReader* GameData() {
  std::vector<std::pair<std::string, ExValue>> definitions;
  for (int i = 0; i < 500; ++i) {
    definitions.push_back({"Value" + std::to_string(i), ExValue::Int(i)});
  }
  std::vector<std::vector<ExValue>> rows;
  for (int i = 0; i < 200; ++i) rows.push_back({ExValue::Int(i * 3), ExValue::Float(i * 0.5f)});
  definitions.push_back(
      {"Table", ExValue::Table({{1, "id", true, nullptr}, {2, "x", false, nullptr}}, rows)});
  const std::vector<uint8_t> image = testsupport::MakeExImage(definitions);
  return exfile::CreateEXReaderFromBinary(image.data(), image.size());
}

IEXReader* EmptyReader() {
  return exfile::CreateEXReaderFromBinaryFile("Z:\\no\\such\\folder\\none.ex");
}

// The table with the main EX object laid out as in debug mode and registered as ID 0.
void SetUpTable() {
  mainex::CreateMainEXFile();
  mainex::CMainEXFile* mainEX = mainex::GetMainEXFile();
  for (IEXReader* reader : {EmptyReader(), GameData(), EmptyReader()}) {
    mainEX->AddReaderFirst(reader);
    reader->Release();
  }
  mainex::RegisterEXReader(0, mainEX);
}

void BM_ReaderGetInt(benchmark::State& state) {
  IEXReader* reader = GameData();
  int i = 0;
  const std::string names[] = {"Value17", "Value250", "Value499", "Missing"};
  for (auto _ : state) benchmark::DoNotOptimize(reader->GetInt(names[i++ & 3].c_str()));
  reader->Release();
}
BENCHMARK(BM_ReaderGetInt);

void BM_MainEXGetInt(benchmark::State& state) {
  SetUpTable();
  mainex::CMainEXFile* mainEX = mainex::GetMainEXFile();
  int i = 0;
  const std::string names[] = {"Value17", "Value250", "Value499", "Missing"};
  for (auto _ : state) benchmark::DoNotOptimize(mainEX->GetInt(names[i++ & 3].c_str()));
  mainex::DropAllEXReaders();
}
BENCHMARK(BM_MainEXGetInt);

// A plain text object as the VM hands one to a library.
using Text = common::CStringWrapper;

// MainEXFile.GetTableFloatByIntKey(name, key, column, ref float, 0): existence check, then read.
void BM_DispatchTableFloatByIntKey(benchmark::State& state) {
  SetUpTable();
  Text name("Table");
  Text column("x");
  float out = 0.0f;
  uint64_t args[26] = {hll::FromPointer(&name), 0, hll::FromPointer(&column),
                       hll::FromPointer(&out), hll::FromInt(0)};
  uint64_t result = 0;
  int key = 0;
  for (auto _ : state) {
    args[1] = hll::FromInt((key++ % 200) * 3);
    MainEXFile_Dispatch(28, args, &result);
    benchmark::DoNotOptimize(out);
  }
  mainex::DropAllEXReaders();
}
BENCHMARK(BM_DispatchTableFloatByIntKey);

}  // namespace

BENCHMARK_MAIN();
