// The component model's motion update against a plain loop doing the same linear interpolations
// over flat arrays, in the same run; the cost of a curve record's first rate (its table read) and
// of later ones; the memory a model takes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "data/ex_id_table.h"
#include "data/ex_loader.h"
#include "parts/gui/gui_model.h"
#include "tests/support/ex_writer.h"

namespace {

constexpr int kModels = 10000;
constexpr int kRecords = 4;
constexpr int32_t kSpan = 250;  // each record's length; four cover 0..1000 ms

std::vector<std::unique_ptr<partsengine::CGUIModel>> MakeModels() {
  std::vector<std::unique_ptr<partsengine::CGUIModel>> models;
  models.reserve(kModels);
  for (int m = 0; m < kModels; ++m) {
    auto model = std::make_unique<partsengine::CGUIModel>();
    for (int r = 0; r < kRecords; ++r) {
      const int32_t begin = r * kSpan, end = begin + kSpan;
      const float f = static_cast<float>(m + r);
      model->AddPositionMotion(f, f + 1, f + 100, f + 50, begin, end, "");
      model->AddAlphaMotion(r * 10, 255 - r * 10, begin, end, "");
      model->AddMulColorMotion(0, 10, 20, 255, 200, 100, begin, end, "");
    }
    model->BeginMotion();
    models.push_back(std::move(model));
  }
  return models;
}

void BM_ModelUpdateMotion(benchmark::State& state) {
  auto models = MakeModels();
  for (auto _ : state) {
    for (auto& model : models) {
      if (model->motionTime >= 4 * kSpan) model->motionTime = 0;
      model->UpdateMotion(7, false);
    }
    benchmark::DoNotOptimize(models.front()->posX);
  }
  state.SetItemsProcessed(state.iterations() * kModels);
}
BENCHMARK(BM_ModelUpdateMotion)->Unit(benchmark::kMicrosecond);

// The peer: the same records as flat arrays (begin, end, from, to per value) and the same walk.
struct FlatModel {
  int32_t time = 0;
  int32_t begin[kRecords], end[kRecords];
  float fromX[kRecords], toX[kRecords], fromY[kRecords], toY[kRecords];
  int32_t fromA[kRecords], toA[kRecords];
  int32_t fromC[3][kRecords], toC[3][kRecords];
  float x = 0, y = 0;
  int32_t alpha = 0, color[3] = {0, 0, 0};
};

void BM_FlatArraysUpdate(benchmark::State& state) {
  std::vector<FlatModel> models(kModels);
  for (int m = 0; m < kModels; ++m) {
    FlatModel& f = models[m];
    for (int r = 0; r < kRecords; ++r) {
      f.begin[r] = r * kSpan;
      f.end[r] = f.begin[r] + kSpan;
      f.fromX[r] = float(m + r);
      f.toX[r] = float(m + r) + 100;
      f.fromY[r] = float(m + r) + 1;
      f.toY[r] = float(m + r) + 50;
      f.fromA[r] = r * 10;
      f.toA[r] = 255 - r * 10;
      const int32_t from[3] = {0, 10, 20}, to[3] = {255, 200, 100};
      for (int c = 0; c < 3; ++c) {
        f.fromC[c][r] = from[c];
        f.toC[c][r] = to[c];
      }
    }
  }
  for (auto _ : state) {
    for (FlatModel& f : models) {
      if (f.time >= 4 * kSpan) f.time = 0;
      f.time += 7;
      int r = 0;
      while (r < kRecords - 1 && f.time >= f.end[r]) ++r;
      const float rate =
          f.time >= f.end[r] ? 1.0f : float(f.time - f.begin[r]) / float(f.end[r] - f.begin[r]);
      f.x = f.fromX[r] + (f.toX[r] - f.fromX[r]) * rate;
      f.y = f.fromY[r] + (f.toY[r] - f.fromY[r]) * rate;
      f.alpha = int32_t(float(f.fromA[r]) + float(f.toA[r] - f.fromA[r]) * rate);
      for (int c = 0; c < 3; ++c) {
        f.color[c] = int32_t(float(f.fromC[c][r]) + float(f.toC[c][r] - f.fromC[c][r]) * rate);
      }
    }
    benchmark::DoNotOptimize(models.front().x);
  }
  state.SetItemsProcessed(state.iterations() * kModels);
}
BENCHMARK(BM_FlatArraysUpdate)->Unit(benchmark::kMicrosecond);

void RegisterCurve() {
  using testsupport::ExColumn;
  using testsupport::ExValue;
  mainex::CreateMainEXFile();
  const std::vector<ExColumn> columns = {{2, "x", false, nullptr}, {2, "y", false, nullptr}};
  std::vector<std::vector<ExValue>> rows;
  for (int i = 0; i < 7; ++i) {
    rows.push_back({ExValue::Float(i / 6.0f), ExValue::Float((i * i) / 36.0f)});
  }
  const std::vector<uint8_t> image =
      testsupport::MakeExImage({{"Ease", ExValue::Table(columns, rows)}});
  IEXReader* reader = exfile::CreateEXReaderFromBinary(image.data(), image.size());
  mainex::RegisterEXReader(0, reader);
  if (reader) reader->Release();
}

void BM_CurveFirstRate(benchmark::State& state) {
  RegisterCurve();
  partsengine::CMotionEntry entry(0, 1000, "Ease");
  for (auto _ : state) {
    entry.Assign("", 0, 1000, "Ease");  // clears the loaded flag: the table is read again
    benchmark::DoNotOptimize(entry.GetRate(600));
  }
  mainex::DropAllEXReaders();
}
BENCHMARK(BM_CurveFirstRate);

void BM_CurveLaterRate(benchmark::State& state) {
  RegisterCurve();
  partsengine::CMotionEntry entry(0, 1000, "Ease");
  entry.GetRate(0);
  int32_t t = 0;
  for (auto _ : state) {
    t = (t + 7) % 1000;
    benchmark::DoNotOptimize(entry.GetRate(t));
  }
  mainex::DropAllEXReaders();
}
BENCHMARK(BM_CurveLaterRate);

// Memory: the model object itself, one record of each kind, and a model with four records in each
// of the six lists the update benchmark fills (two float lists, four int lists).
void BM_ModelMemory(benchmark::State& state) {
  for (auto _ : state) {
    partsengine::CGUIModel model;
    benchmark::DoNotOptimize(model.alpha);
  }
  const double floatRecord = double(sizeof(partsengine::CMotionData<float>));
  const double intRecord = double(sizeof(partsengine::CMotionData<int32_t>));
  state.counters["model_bytes"] = double(sizeof(partsengine::CGUIModel));
  state.counters["int_record_bytes"] = intRecord;
  state.counters["model_with_24_records"] =
      double(sizeof(partsengine::CGUIModel)) + 4 * (2 * floatRecord + 4 * intRecord);
}
BENCHMARK(BM_ModelMemory);

}  // namespace

BENCHMARK_MAIN();
