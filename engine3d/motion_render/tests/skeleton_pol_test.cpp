// A skeleton loaded from polygon data: the POL bones' parents, the ".bone" file named after the
// model, and the refusals the bone list makes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine3d/core/error_log.h"
#include "engine3d/core/model/poly_data.h"
#include "engine3d/core/resources/resource_manager.h"
#include "engine3d/motion_render/skeleton.h"
#include "foundation/host_interfaces.h"
#include "tests/support/bon_writer.h"
#include "tests/support/pol_writer.h"
#include "tests/support/temp_dir.h"

namespace {

class SkeletonDebugOn final : public IDebugMode {
 public:
  bool IsDebugMode() override { return true; }
};

struct PolyReleaser {
  void operator()(teskengine::CPolyData* d) const { d->Release(); }
};

std::unique_ptr<teskengine::CPolyData, PolyReleaser> Model(
    const std::vector<testsupport::PolBoneDesc>& bones) {
  testsupport::PolDesc d;
  d.bones = bones;
  const std::vector<uint8_t> bytes = testsupport::WritePol(d);
  std::unique_ptr<teskengine::CPolyData, PolyReleaser> data(
      new teskengine::CPolyData("chara\\hero", nullptr, nullptr));
  EXPECT_TRUE(data->Load(bytes.data(), bytes.size(), nullptr, 0, "chara\\hero\\hero.pol", nullptr,
                         nullptr, false));
  return data;
}

TEST(SkeletonFromPolygonData, TakesTheBonesAndTheirBoneFile) {
  testsupport::TempDir dir;
  testsupport::BonDesc bon;
  bon.bones.resize(3);
  bon.bones[2].dynamic = 1;
  bon.bones[2].mass = 3.0f;
  const std::vector<uint8_t> file = testsupport::BuildBON(bon);
  dir.WriteFile("DebugData/3D/chara/hero.bone", std::string(file.begin(), file.end()));
  SkeletonDebugOn debug;
  teskengine::CResourceManager manager(&debug);
  ASSERT_TRUE(manager.Open(dir.engine(), dir.engine() + "\\DebugData\\3D\\"));

  // Parents by id: Leg (id 7) hangs from Spine (id 5), which hangs from Hips.
  auto data = Model({{"Hips", 1}, {"Leg", 7, 5}, {"Spine", 5, 1}});
  teskengine::CSkeleton skeleton;
  ASSERT_TRUE(skeleton.Load(data.get(), &manager));
  EXPECT_EQ(skeleton.GetName(), "chara\\hero.bone");
  ASSERT_EQ(skeleton.GetBoneCount(), 3);
  EXPECT_EQ(skeleton.GetBones().GetBone(1)->parent, 2);
  EXPECT_EQ(skeleton.GetBones().GetBone(2)->parent, 0);
  EXPECT_TRUE(skeleton.HasDynamicBones());
  EXPECT_EQ(skeleton.GetBones().GetBone(2)->mass, 3.0f);

  // The same through the core's skeleton face, as the engine loads it: the polygon data is a
  // cached resource that answers the bone list.
  teskengine::CSkeleton viaCore;
  teskengine::ISkeleton& face = viaCore;
  ASSERT_TRUE(face.Load(data.get(), &manager));
  ASSERT_EQ(viaCore.GetBoneCount(), 3);
  EXPECT_EQ(viaCore.GetBones().GetBone(1)->parent, 2);
  EXPECT_EQ(viaCore.GetName(), "chara\\hero.bone");

  // No data fails; a model without bones is an empty skeleton; bones whose parents make a cycle
  // are refused.
  EXPECT_FALSE(skeleton.Load(static_cast<const teskengine::CPolyData*>(nullptr), &manager));
  auto none = Model({});
  EXPECT_TRUE(skeleton.Load(none.get(), &manager));
  EXPECT_EQ(skeleton.GetBoneCount(), 0);
  auto cycle = Model({{"a", 1, 2}, {"b", 2, 1}});
  EXPECT_FALSE(skeleton.Load(cycle.get(), &manager));
  teskengine::TakeQueuedErrors();
}

}  // namespace
