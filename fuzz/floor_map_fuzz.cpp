// Random bounded triangle soups and query sequences through the walkable-floor map and the height
// grid: build, heights, the owner's move (clip, push-out, height), push-out, segment picks and
// paths. Every answer must be finite for finite queries and stay within the floor's bounds (moved
// points by at most their radius); non-numbers must answer "not found".
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "engine3d/core/camera.h"
#include "engine3d/motion_render/detect_polygon.h"
#include "engine3d/motion_render/height_detection.h"
#include "fuzz/fuzz_support.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool More() const { return at < size; }
  // Gives 0 after the end, so a triangle or query cut short is completed with zero coordinates.
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  // Coordinates on a grid of 1/8 within [-16, 16); a few bytes stand for non-numbers.
  float Coord() {
    // The two special bytes are taken out of the signed range, so the lowest finite coordinate is
    // -15.75, from byte 0x82. Byte 60 gives 7.5.
    const uint8_t b = Byte();
    if (b == 0x80) return std::numeric_limits<float>::quiet_NaN();
    if (b == 0x81) return std::numeric_limits<float>::infinity();
    return float(int8_t(b)) / 8.0f;
  }
};

bool Finite(const math::Vector3& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  // A square of two triangles (the file lists the corners as the map keeps them), then a height,
  // a move, a push-out, a pick and a path.
  std::vector<uint8_t> seed = {2, 0, 0, 0, 0, 0, 32, 32, 0, 32, 0, 0, 0, 32, 0, 32, 32, 0, 0};
  const uint8_t queries[] = {0, 8, 8, 1, 8, 8, 60, 8, 4, 2, 2, 8, 4, 3, 8, 40, 8, 16, -40 & 0xFF,
                             16, 4, 4, 28, 28, 4};
  seed.insert(seed.end(), queries, queries + sizeof queries);
  fuzzsupport::WriteSeeds({seed});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  // Gives 1 to 48 triangles; byte 48 wraps round to 1. The loop below also ends early when the
  // input runs out.
  const int count = 1 + in.Byte() % 48;
  teskengine::CDetectPolygonList list;
  teskengine::CHeightDetection heights;
  for (int i = 0; i < count && in.More(); ++i) {
    math::Vector3 p[3];
    for (auto& v : p) v = {in.Coord(), in.Coord(), in.Coord()};
    // Both structures get the same triangles, non-numbers included, so that one set of bounds can
    // judge the answers of both.
    list.AddTriangle(p[0], p[1], p[2]);
    heights.AddTriangle(p[0], p[1], p[2]);
  }
  heights.Build();
  teskengine::CDetectPolygonMap map;
  Check(map.Create(std::vector<const teskengine::CDetectPolygonList*>{&list}));
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  // The bounds come from the polygons the map kept, not from the raw input. Without any polygon
  // the box stays a single point at the origin.
  if (!map.polygons.empty()) {
    lo[0] = lo[1] = lo[2] = teskengine::kLargestFloat;
    hi[0] = hi[1] = hi[2] = -teskengine::kLargestFloat;
    for (const auto& p : map.polygons) {
      for (const math::Vector3& v : p.vertices) {
        const float c[3] = {v.x, v.y, v.z};
        for (int k = 0; k < 3; ++k) {
          lo[k] = std::fmin(lo[k], c[k]);
          hi[k] = std::fmax(hi[k], c[k]);
        }
      }
    }
  }
  const float eps = 1e-3f;
  // Tests x and z only; height is checked separately. A NaN coordinate makes the comparisons
  // false, so it fails the test.
  auto inBox = [&](const math::Vector3& p, float margin) {
    return p.x >= lo[0] - margin - eps && p.x <= hi[0] + margin + eps &&
           p.z >= lo[2] - margin - eps && p.z <= hi[2] + margin + eps;
  };
  // Counts NaN as equal to NaN. With plain equality, a NaN target that was left untouched would
  // look as if it had been moved.
  auto same = [](const math::Vector3& a, const math::Vector3& b) {
    return (a.x == b.x || (std::isnan(a.x) && std::isnan(b.x))) &&
           (a.y == b.y || (std::isnan(a.y) && std::isnan(b.y))) &&
           (a.z == b.z || (std::isnan(a.z) && std::isnan(b.z)));
  };
  teskengine::CViewPyramid all{teskengine::CCamera(), teskengine::CProjection()};
  // Leaves no plane for anything to fall outside of, so the view sets no limit on the path
  // queries.
  all.planes.clear();
  for (int q = 0; q < 64 && in.More(); ++q) {
    const uint8_t op = in.Byte() % 5;
    if (op == 0) {
      const float x = in.Coord(), z = in.Coord();
      const float y = map.GetHeight(x, z);
      const int32_t at = map.FindPolygonAt(x, z);
      // A non-number or an infinity must give the "not found" answers, height 0 and polygon -1.
      if (!std::isfinite(x) || !std::isfinite(z)) Check(y == 0.0f && at == -1);
      // The height is held to the bounds only when a polygon was found, since the 0 given for "no
      // floor" may lie outside them.
      if (at >= 0) Check(std::isfinite(y) && y >= lo[1] - eps && y <= hi[1] + eps);
      float h = 0.0f;
      if (heights.GetHeight(h, x, z)) Check(std::isfinite(h) && h >= lo[1] - eps && h <= hi[1] + eps);
    } else if (op == 1 || op == 2) {
      const math::Vector3 from{in.Coord(), 0.0f, in.Coord()};
      const math::Vector3 to{in.Coord(), 0.0f, in.Coord()};
      const float r = float(in.Byte() % 32) / 16.0f;
      math::Vector3 out = to;
      // Operation 1 clips the move and then pushes out; operation 2 only pushes out, starting from
      // the raw target. The radius runs from 0 to 31/16.
      if (op == 1) map.ClipMoveByWalls(from, to, out, r);
      const math::Vector3 clipped = out;
      map.PushOutFromWalls(out, r);
      // Only a point that one of the two steps changed must be finite and near the floor. An
      // untouched target may lie anywhere, even far outside the box.
      if (!same(out, clipped) || !same(clipped, to)) Check(Finite(out) && inBox(out, r));
      out.y = map.GetHeight(out.x, out.z);
      Check(std::isfinite(out.y) || !Finite(to));
    } else if (op == 3) {
      const math::Vector3 a{in.Coord(), in.Coord(), in.Coord()}, b{in.Coord(), in.Coord(), in.Coord()};
      math::Matrix m{};
      m.m[6] = -1.0f;
      m.m[15] = 1.0f;
      math::Vector3 hit{0, 0, 0};
      if (map.IntersectSegment(a, b, m, hit)) Check(Finite(hit) && inBox(hit, 0.0f));
      if (heights.IntersectRay(a, b, m, hit)) Check(Finite(hit) && inBox(hit, 0.0f));
      // A NaN in x or z at either end must give no hit in both structures. NaN heights and
      // infinities are not part of this rule, though any hit they give still has to pass the
      // checks above.
      if (std::isnan(a.x) || std::isnan(a.z) || std::isnan(b.x) || std::isnan(b.z)) {
        Check(!map.IntersectSegment(a, b, m, hit) && !heights.IntersectRay(a, b, m, hit));
      }
    } else {
      const math::Vector3 from{in.Coord(), 0.0f, in.Coord()}, to{in.Coord(), 0.0f, in.Coord()};
      if (map.FindPath(from, to, all)) {
        Check(map.route.size() >= 3 && map.smoothedRoute.size() >= 2);
        // The route may hold one entry per polygon besides its first and last. Those two ends are
        // left out of the box test, which covers only the points between them.
        Check(map.route.size() <= map.polygons.size() + 2);
        for (size_t i = 1; i + 1 < map.route.size(); ++i) Check(inBox(map.route[i], 0.0f));
      } else {
        // The map is reused for all queries of an input, so a failed search must also clear the
        // route left by an earlier success.
        Check(map.route.empty() && map.smoothedRoute.empty());
      }
    }
  }
  return 0;
}
