// The walkable-floor map against plain peers in the same run, on a rolling terrain of 10,080
// triangles (70 x 72 unit squares):
// - building the map (grid, links);
// - 1,000 height queries through the grid against a loop over every triangle for the same points
//   (the grid's gain: the grid should take at most a tenth of the loop's time);
// - 1,000 path searches with the map's linear open list against the same search with a binary
//   heap written here, both with the smoothing pass (the cost of the linear list; goal at most 3
//   times).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <queue>
#include <random>
#include <vector>

#include "engine3d/core/camera.h"
#include "engine3d/motion_render/detect_polygon.h"

namespace {

constexpr int kWidth = 70, kDepth = 72;

teskengine::CDetectPolygonList& Terrain() {
  static teskengine::CDetectPolygonList list = [] {
    teskengine::CDetectPolygonList out;
    auto p = [](float x, float z) {
      return math::Vector3{x, std::sin(x * 0.3f) + 0.5f * std::cos(z * 0.2f), z};
    };
    for (int z = 0; z < kDepth; ++z)
      for (int x = 0; x < kWidth; ++x) {
        const float x0 = float(x), z0 = float(z), x1 = x0 + 1, z1 = z0 + 1;
        out.AddTriangle(p(x0, z0), p(x0, z1), p(x1, z1));
        out.AddTriangle(p(x0, z0), p(x1, z1), p(x1, z0));
      }
    return out;
  }();
  return list;
}

teskengine::CDetectPolygonMap& Map() {
  static teskengine::CDetectPolygonMap map = [] {
    teskengine::CDetectPolygonMap m;
    m.Create(std::vector<const teskengine::CDetectPolygonList*>{&Terrain()});
    return m;
  }();
  return map;
}

std::vector<std::pair<float, float>> Points(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> x(0.0f, float(kWidth)), z(0.0f, float(kDepth));
  std::vector<std::pair<float, float>> out;
  for (int i = 0; i < n; ++i) out.push_back({x(rng), z(rng)});
  return out;
}

// Start and goal up to 6 units apart in each axis.
std::vector<std::pair<math::Vector3, math::Vector3>> Trips() {
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> x(6.0f, float(kWidth) - 6.0f), z(6.0f, float(kDepth) - 6.0f),
      d(-6.0f, 6.0f);
  std::vector<std::pair<math::Vector3, math::Vector3>> out;
  for (int i = 0; i < 1000; ++i) {
    const math::Vector3 a{x(rng), 0.0f, z(rng)};
    out.push_back({a, {a.x + d(rng), 0.0f, a.z + d(rng)}});
  }
  return out;
}

void MapBuild(benchmark::State& state) {
  for (auto _ : state) {
    teskengine::CDetectPolygonMap map;
    map.Create(std::vector<const teskengine::CDetectPolygonList*>{&Terrain()});
    benchmark::DoNotOptimize(map.polygons.data());
  }
  state.counters["triangles"] = double(Terrain().polygons.size());
}
BENCHMARK(MapBuild)->Unit(benchmark::kMillisecond);

void HeightsGrid(benchmark::State& state) {
  auto& map = Map();
  const auto points = Points(1000, 5);
  for (auto _ : state) {
    float sum = 0.0f;
    for (const auto& [x, z] : points) sum += map.GetHeight(x, z);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(HeightsGrid)->Unit(benchmark::kMicrosecond);

void HeightsBruteForce(benchmark::State& state) {
  const auto& polygons = Map().polygons;
  const auto points = Points(1000, 5);
  for (auto _ : state) {
    float sum = 0.0f;
    for (const auto& [x, z] : points) {
      float best = -3.4028235e38f;
      for (const auto& p : polygons) {
        if (!p.Contains(x, z)) continue;
        best = std::max(best, (-p.plane[0] * x - p.plane[2] * z - p.plane[3]) / p.plane[1]);
      }
      sum += best == -3.4028235e38f ? 0.0f : best;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(HeightsBruteForce)->Unit(benchmark::kMicrosecond);

teskengine::CViewPyramid Everything() {
  teskengine::CViewPyramid pyramid{teskengine::CCamera(), teskengine::CProjection()};
  pyramid.planes.clear();
  return pyramid;
}

void PathsLinearLists(benchmark::State& state) {
  auto& map = Map();
  const auto trips = Trips();
  const auto all = Everything();
  size_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const auto& [a, b] : trips) found += map.FindPath(a, b, all) ? 1 : 0;
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = double(found);
}
BENCHMARK(PathsLinearLists)->Unit(benchmark::kMillisecond);

float Distance2(const math::Vector3& a, const math::Vector3& b) {
  const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return x * x + y * y + z * z;
}

// The same search (costs, estimates, visible flags, earliest insertion first among equal sums)
// over a binary heap keyed by (sum, insertion number), with stale entries skipped.
bool HeapSearch(teskengine::CDetectPolygonMap& map, const math::Vector3& start,
                const math::Vector3& goal, const teskengine::CViewPyramid& pyramid,
                std::vector<math::Vector3>& route, bool smooth) {
  route.clear();
  const int32_t s = map.FindPolygonAt(start.x, start.z), g = map.FindPolygonAt(goal.x, goal.z);
  if (s < 0 || g < 0) return false;
  auto& polys = map.polygons;
  for (auto& p : polys) p.UpdateVisibility(pyramid);
  enum : uint8_t { kNone, kOpen, kClosed };
  std::vector<uint8_t> state(polys.size(), kNone);
  struct Entry {
    float sum;
    uint64_t order;
    int32_t index;
    bool operator<(const Entry& o) const { return sum != o.sum ? sum > o.sum : order > o.order; }
  };
  std::priority_queue<Entry> open;
  std::vector<uint64_t> order(polys.size(), 0);
  uint64_t next = 0;
  const math::Vector3 goalCentre = polys[size_t(g)].centre;
  polys[size_t(s)].cost = 0.0f;
  polys[size_t(s)].parent = -1;
  polys[size_t(s)].estimate = Distance2(goalCentre, polys[size_t(s)].centre);
  state[size_t(s)] = kOpen;
  order[size_t(s)] = next;
  open.push({polys[size_t(s)].estimate, next++, s});
  while (!open.empty()) {
    const Entry e = open.top();
    open.pop();
    auto& p = polys[size_t(e.index)];
    if (state[size_t(e.index)] != kOpen || e.order != order[size_t(e.index)] || !p.visible) continue;
    if (e.index == g) break;
    for (int k = 0; k < 3; ++k) {
      const int32_t n = p.neighbours[k];
      if (n < 0) continue;
      auto& q = polys[size_t(n)];
      const float cost = p.cost + Distance2(q.centre, p.centre);
      if (state[size_t(n)] != kNone && cost >= q.cost) continue;
      q.cost = cost;
      q.parent = e.index;
      q.estimate = Distance2(goalCentre, q.centre);
      if (state[size_t(n)] != kOpen) order[size_t(n)] = next++;
      state[size_t(n)] = kOpen;
      open.push({q.cost + q.estimate, order[size_t(n)], n});
    }
    state[size_t(e.index)] = kClosed;
  }
  if (state[size_t(g)] != kOpen) return false;
  route.push_back(goal);
  for (int32_t at = g; at >= 0; at = polys[size_t(at)].parent) route.push_back(polys[size_t(at)].centre);
  route.push_back(start);
  std::reverse(route.begin(), route.end());
  if (smooth) {  // the same smoothing pass as the map's search
    map.route = route;
    map.SmoothRoute();
  }
  return true;
}

void PathsBinaryHeap(benchmark::State& state) {
  auto& map = Map();
  const auto trips = Trips();
  const auto all = Everything();
  std::vector<math::Vector3> route;
  size_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const auto& [a, b] : trips) found += HeapSearch(map, a, b, all, route, state.range(0) != 0) ? 1 : 0;
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = double(found);
}
// Argument 1: with the smoothing pass, as the map's search; 0: the search alone (the difference
// is the smoothing's share of the map's time).
BENCHMARK(PathsBinaryHeap)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
