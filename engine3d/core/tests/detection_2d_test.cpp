// The 2D detection set: lists added by the loading job and by moves, removal with the rebuild
// queued behind it, queries without a map, and queries from a second thread during moves.
#include "engine3d/core/scene/detection_2d.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine3d/core/camera.h"
#include "engine3d/core/scene/scene_instance.h"
#include "engine3d/core/tests/scene_fixture.h"
#include "foundation/engine_text.h"

namespace {

using teskengine::C2DDetection;
using teskengine::CSceneInstance;

// A list remembers where its instance stood; a list below y = 0 cannot be made.
class PlacedList final : public teskengine::IDetectPolygonList {
 public:
  bool Create(teskengine::CCachedResource* data, const math::Vector3& at) override {
    position = at;
    return data != nullptr && at.y >= 0.0f;
  }
  math::Vector3 position{};
};

// A map whose floor height is the highest list's y, and which counts its builds.
class HeightMap final : public teskengine::IDetectPolygonMap {
 public:
  explicit HeightMap(std::atomic<int>* builds) : builds_(builds) {}
  bool Create(const std::vector<const teskengine::IDetectPolygonList*>& lists) override {
    ++*builds_;
    for (const auto* list : lists) {
      height_ = std::max(height_, static_cast<const PlacedList*>(list)->position.y);
    }
    return true;
  }
  void ClipMoveByWalls(const math::Vector3&, const math::Vector3& to, math::Vector3& out,
                       float) override {
    out = to;
  }
  void PushOutFromWalls(math::Vector3&, float) override {}
  float GetHeight(float, float) override { return height_; }
  bool FindPath(const math::Vector3&, const math::Vector3&, const teskengine::CCamera&,
                const teskengine::CProjection&) override {
    return true;
  }
  bool IntersectSegment(const math::Vector3&, const math::Vector3&, const math::Matrix&,
                        math::Vector3&) override {
    return true;
  }
  bool GetDebugLines(std::vector<teskengine::CLine>& out) override {
    out.push_back({});
    return true;
  }
  std::vector<math::Vector3> GetRoute() override { return {{1, 2, 3}}; }
  std::vector<math::Vector3> GetSmoothedRoute() override { return {{4, 5, 6}, {7, 8, 9}}; }

 private:
  std::atomic<int>* builds_;
  float height_ = -100.0f;
};

class FloorServices final : public scenetest::ForwardingServices {
 public:
  teskengine::IDetectPolygonList* CreateDetectPolygonList() override { return new PlacedList; }
  teskengine::IDetectPolygonMap* CreateDetectPolygonMap() override { return new HeightMap(&builds); }
  std::atomic<int> builds{0};
};

// A job that holds the worker until the test lets it go.
class Gate final : public common::RefCounted<IWorkerThread> {
 public:
  explicit Gate(thread::CEvent* open) : open_(open) {}
  void Run() override { open_->Wait(thread::kInfinite); }

 private:
  thread::CEvent* open_;
};

class Detection2D : public scenetest::SceneWorld {
 protected:
  teskengine::IMotionRenderServices* ServicesForTest() override { return &services_; }
  FloorServices services_;
  C2DDetection detection_;
};

TEST_F(Detection2D, AnEmptySetAnswersItsNeutralValues) {
  math::Vector3 out{};
  detection_.Move({1, 2, 3}, {4, 5, 6}, out, 0.5f);
  EXPECT_EQ(out.x, 1.0f);
  EXPECT_EQ(out.z, 3.0f);
  teskengine::CCamera camera;
  teskengine::CProjection projection;
  EXPECT_FALSE(detection_.FindPath({0, 0, 0}, {1, 0, 1}, camera, projection));
  math::Vector3 hit{};
  EXPECT_FALSE(detection_.IntersectRay({0, 1, 0}, {0, -1, 0}, math::Matrix{}, hit));
  std::vector<teskengine::CLine> lines;
  EXPECT_TRUE(detection_.GetDebugLines(lines));
  EXPECT_TRUE(lines.empty());
  std::vector<math::Vector3> points{{1, 1, 1}};
  detection_.GetPointList(points);
  EXPECT_TRUE(points.empty());
  EXPECT_EQ(detection_.GetHeight(0, 0), 0.0f);
  // An instance without polygon data adds nothing.
  EXPECT_TRUE(detection_.Add(Make(9)));
  EXPECT_EQ(detection_.GetListCount(), 0u);
}

TEST_F(Detection2D, ThreadedLoadAddsMovesReplaceAndRemovalRebuildsOnTheWorker) {
  CSceneInstance* floor = Make(CSceneInstance::kStaticMerged, &detection_);
  floor->SetPos(0, 2, 0);
  ASSERT_TRUE(floor->Load("floor"));
  worker_.WaitAll();
  ASSERT_NE(floor->GetPolyData(), nullptr);
  EXPECT_EQ(detection_.GetListCount(), 1u);
  EXPECT_EQ(detection_.GetHeight(0, 0), 2.0f);
  EXPECT_EQ(services_.builds.load(), 1);
  math::Vector3 out{};
  detection_.Move({0, 0, 0}, {1, 0, 1}, out, 0.1f);
  EXPECT_EQ(out.y, 2.0f);
  std::vector<math::Vector3> route;
  detection_.GetLineList(route);
  EXPECT_EQ(route.size(), 2u);

  // A move replaces the list and rebuilds at once; the same position changes nothing.
  floor->SetPos(0, 3, 0);
  EXPECT_EQ(detection_.GetListCount(), 1u);
  EXPECT_EQ(detection_.GetHeight(0, 0), 3.0f);
  EXPECT_EQ(services_.builds.load(), 2);
  floor->SetPos(0, 3, 0);
  EXPECT_EQ(services_.builds.load(), 2);
  // A list that cannot be made is reported; the old map stays.
  floor->SetPos(0, -1, 0);
  EXPECT_NE(Errors().find(ENGINE_TEXT("位置変更にともなう衝突判定データの更新に失敗しました")),
            std::string::npos);
  EXPECT_EQ(detection_.GetHeight(0, 0), 3.0f);

  // Removal: the list goes at once, the map keeps answering until the queued rebuild has run.
  thread::CEvent open;
  ASSERT_TRUE(open.Create());
  worker_.AddJob(new Gate(&open));
  floor->Unload();
  EXPECT_EQ(detection_.GetListCount(), 0u);
  EXPECT_TRUE(detection_.HasMap());
  EXPECT_EQ(detection_.GetHeight(0, 0), 3.0f);
  open.Set();
  worker_.WaitAll();
  EXPECT_FALSE(detection_.HasMap());
  EXPECT_EQ(detection_.GetHeight(0, 0), 0.0f);
}

TEST_F(Detection2D, ThreadedQueriesFromASecondThreadDuringMoves) {
  CSceneInstance* floor = Make(CSceneInstance::kStaticMerged, &detection_);
  floor->SetUseWorker(false);
  ASSERT_TRUE(floor->Load("floor"));
  std::atomic<bool> done{false};
  std::atomic<int> sane{0}, asked{0};
  std::thread reader([&] {
    while (!done.load()) {
      const float h = detection_.GetHeight(0, 0);
      math::Vector3 out{};
      detection_.Move({0, 0, 0}, {0, 0, 1}, out, 0.1f);
      std::vector<math::Vector3> route;
      detection_.GetPointList(route);
      ++asked;
      if (h >= 0.0f && h < 100.0f && out.y >= 0.0f && out.y < 100.0f) ++sane;
    }
  });
  for (int i = 1; i <= 200; ++i) floor->SetPos(0, float(i % 50), 0);
  done = true;
  reader.join();
  EXPECT_EQ(sane.load(), asked.load());
  EXPECT_EQ(detection_.GetListCount(), 1u);
  detection_.Clear();
  EXPECT_FALSE(detection_.HasMap());
  EXPECT_EQ(detection_.GetListCount(), 0u);
}

}  // namespace
