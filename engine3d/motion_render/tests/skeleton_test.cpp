// The skeleton and its ".bone" file: loads from a parents array with the file from a loose
// folder, bytes laid down by hand, round trips, bad files and the whole-or-nothing save.
#include "engine3d/motion_render/skeleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine3d/core/error_log.h"
#include "engine3d/core/resources/resource_manager.h"
#include "foundation/host_interfaces.h"
#include "tests/support/bon_writer.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

namespace {

using teskengine::CSkeleton;
using teskengine::CSQT;
using teskengine::FileBytes;
using testsupport::BonBoneDesc;
using testsupport::BonDesc;
using testsupport::BonShapeDesc;
using testsupport::BuildBON;

// Loose files are read in debug mode only.
class DebugOn final : public IDebugMode {
 public:
  bool IsDebugMode() override { return true; }
};

// The view takes the vector's pointer and size, so the vector has to live through the read. In
// Bytes(chain()) the temporary lasts to the end of the full expression, which covers the ReadBON
// call.
FileBytes Bytes(const std::vector<uint8_t>& b) {
  return {b.data(), b.size()};
}

// A three-bone chain with bone 1 dynamic and one shape on bone 2.
BonDesc ChainBon() {
  BonDesc d;
  d.bones.resize(3);
  d.bones[1].dynamic = 7;  // any nonzero value
  d.bones[1].angleMinimum[0] = -30;
  d.bones[1].angleMaximum[2] = 45;
  d.bones[1].damping = 0.25f;
  d.bones[1].mass = 2.0f;
  d.bones[1].hitFactor = 0.5f;
  BonShapeDesc s;
  s.pointA[1] = 1.5f;
  s.pointB[0] = -2.0f;
  s.radius = 0.75f;
  s.bone = 2;
  // Unsorted and with a duplicate on purpose of the load checks: the stored indices come back as
  // 2, 5.
  s.indices = {5, 2, 5};
  d.shapes.push_back(s);
  // A second shape gives the truncation tests a last record to cut and the save test one to edit.
  BonShapeDesc other;
  other.kind = 3;
  other.radius = 1.0f;
  d.shapes.push_back(other);
  return d;
}

// Parent index of each bone, -1 for a root. Its length has to match the bone count in ChainBon,
// since ReadBON refuses a file made for another count.
const std::vector<int32_t> kChain = {-1, 0, 1};

class Skeleton : public testing::Test {
 protected:
  void SetUp() override { teskengine::SetErrorLogMainThread(); }
  void TearDown() override {
    // The manager goes first, so its destructor still runs with the error log's main thread set.
    manager_.reset();
    teskengine::ResetErrorLogMainThread();
  }
  std::string LooseFolder() const { return dir_.engine() + "\\DebugData\\3D\\"; }
  void Loose(const std::string& relative, const std::vector<uint8_t>& bytes) {
    // Writes below the folder that LooseFolder names; the two paths must stay in step or the
    // manager finds nothing.
    dir_.WriteFile("DebugData/3D/" + relative, std::string(bytes.begin(), bytes.end()));
  }
  // Each call replaces the manager of the call before, so an earlier returned pointer is dead
  // afterwards. It also means that a second load goes through a newly opened manager.
  teskengine::CResourceManager* Manager() {
    manager_ = std::make_unique<teskengine::CResourceManager>(&debug_);
    EXPECT_TRUE(manager_->Open(dir_.engine(), LooseFolder()));
    return manager_.get();
  }

  testsupport::TempDir dir_;
  DebugOn debug_;
  // Declared last and so destroyed first: it was given a pointer to debug_ and opened on the
  // folder of dir_.
  std::unique_ptr<teskengine::CResourceManager> manager_;
};

TEST_F(Skeleton, LoadsTheBoneFileOfTheModel) {
  Loose("chara/hero.bone", BuildBON(ChainBon()));
  CSkeleton skeleton;
  // LoadBones adds ".bone" to the model name, which leads it to the loose file written above.
  ASSERT_TRUE(skeleton.LoadBones(kChain, "chara\\hero", Manager()));
  EXPECT_EQ(skeleton.GetName(), "chara\\hero.bone");
  EXPECT_EQ(skeleton.GetBoneCount(), 3);
  EXPECT_TRUE(skeleton.HasDynamicBones());
  const teskengine::CBone& b = *skeleton.GetBones().GetBone(1);
  // The file holds 7 here; the load folds any nonzero value to true.
  EXPECT_TRUE(b.dynamic);
  EXPECT_FALSE(skeleton.GetBones().GetBone(0)->dynamic);
  EXPECT_EQ(b.angleMinimum.x, -30.0f);
  // ChainBon changes only x of the minimum, so y shows that the neighbouring limit was read from
  // its own place.
  EXPECT_EQ(b.angleMinimum.y, -180.0f);
  EXPECT_EQ(b.angleMaximum.z, 45.0f);
  EXPECT_EQ(b.damping, 0.25f);
  EXPECT_EQ(b.mass, 2.0f);
  EXPECT_EQ(b.hitFactor, 0.5f);
  ASSERT_EQ(skeleton.GetShapes().GetCount(), 2);
  const teskengine::CBoneCollisionShape& s = skeleton.GetShapes().GetShapes()[0];
  EXPECT_EQ(s.shape.kind, 0);
  EXPECT_EQ(s.shape.pointA.y, 1.5f);
  EXPECT_EQ(s.shape.pointB.x, -2.0f);
  EXPECT_EQ(s.shape.radius, 0.75f);
  EXPECT_EQ(s.bone, 2);
  // 5, 2, 5 in the file: sorted, and the second 5 dropped.
  EXPECT_EQ(s.indices, (std::vector<int32_t>{2, 5}));
  EXPECT_EQ(skeleton.GetShapes().GetShapes()[1].shape.kind, 3);
  // Loading bones gives no pose; that takes SetSQTList.
  EXPECT_FALSE(skeleton.IsPoseSet());
}

TEST_F(Skeleton, MissingFileGivesDefaultsAndNoBonesLooksForNone) {
  CSkeleton skeleton;
  // A missing bone file is no failure: the load succeeds and each bone keeps the values checked
  // below.
  ASSERT_TRUE(skeleton.LoadBones(kChain, "chara\\nobody", Manager()));
  EXPECT_FALSE(skeleton.HasDynamicBones());
  for (int32_t i = 0; i < 3; ++i) {
    const teskengine::CBone& b = *skeleton.GetBones().GetBone(i);
    EXPECT_FALSE(b.dynamic);
    EXPECT_EQ(b.angleMinimum.z, -180.0f);
    EXPECT_EQ(b.angleMaximum.x, 180.0f);
    EXPECT_EQ(b.damping, 0.5f);
    EXPECT_EQ(b.mass, 1.0f);
    EXPECT_EQ(b.hitFactor, 0.2f);
  }
  // No bones: an empty skeleton, and no file is wanted (not even a manager).
  CSkeleton empty;
  EXPECT_TRUE(empty.LoadBones({}, "chara\\hero", nullptr));
  EXPECT_EQ(empty.GetBoneCount(), 0);
  EXPECT_TRUE(empty.GetName().empty());
  EXPECT_FALSE(empty.HasDynamicBones());
}

TEST_F(Skeleton, BadParentsFailTheLoad) {
  // With n bones a parent may be -1 to n - 1. In the first case 3 is one past the last of three
  // bones; in the last, bone 0 hangs from 2 and 2 from 0, so neither reaches the root, bone 1.
  const struct {
    const char* name;
    std::vector<int32_t> parents;
  } cases[] = {
      {"parent past the last bone", {-1, 3, 0}},
      {"parent below -1", {-2, 0}},
      {"self parent", {-1, 1, 1}},
      {"cycle", {2, -1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CSkeleton skeleton;
    EXPECT_FALSE(skeleton.LoadBones(c.parents, "chara\\hero", nullptr));
  }
}

TEST(BonFile, BadFilesFailCleanly) {
  auto chain = [] { return BuildBON(ChainBon()); };
  auto prefix = [](std::vector<uint8_t> b, size_t n) {
    b.resize(n);
    return b;
  };
  auto with = [](std::vector<uint8_t> b, size_t at, int32_t v) {
    // Writes the value little-endian. The cast to unsigned comes before the shift, so -5 goes in
    // as FB FF FF FF.
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
    return b;
  };
  // 12 header bytes and three bone records of 40 bytes put the shape count at 132. The first shape
  // starts at 136 and has 36 bytes before its index count, at 172.
  const size_t shapeCountAt = 12 + 3 * 40;
  const size_t indexCountAt = shapeCountAt + 4 + 36;
  std::vector<uint8_t> badMagic = chain();
  badMagic[2] = 'X';
  BonDesc fourBones = ChainBon();
  fourBones.bones.resize(4);
  BonDesc versionOne = ChainBon();
  versionOne.version = 1;
  // Each row breaks one thing. 12 + 60 bytes end halfway through the second bone record.
  // 0x40000000 int32_t values would take 2^32 bytes, a size that wraps to 0 in 32 bits, so that
  // row also catches a length check done in too narrow a type.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"wrong magic", badMagic},
      {"version 1", BuildBON(versionOne)},
      {"bone count of another model", BuildBON(fourBones)},
      {"magic only", {'B', 'O', 'N', 0}},
      {"bone record cut short", prefix(chain(), 12 + 60)},
      {"no shape count", prefix(chain(), shapeCountAt)},
      {"negative shape count", with(chain(), shapeCountAt, -1)},
      {"shape count past the bytes", with(chain(), shapeCountAt, 0x7fffffff)},
      {"negative index count", with(chain(), indexCountAt, -5)},
      {"index count past the bytes", with(chain(), indexCountAt, 0x40000000)},
      {"last shape cut short", prefix(chain(), chain().size() - 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CSkeleton skeleton;
    // The bones must exist before the read, because ReadBON compares the file's bone count with
    // theirs.
    skeleton.GetBones().Create(kChain);
    EXPECT_FALSE(skeleton.ReadBON(Bytes(c.bytes)));
  }
  // The whole file reads; an empty one is no file.
  CSkeleton skeleton;
  skeleton.GetBones().Create(kChain);
  EXPECT_TRUE(skeleton.ReadBON(Bytes(chain())));
  EXPECT_TRUE(skeleton.ReadBON(FileBytes{}));
}

TEST(BonFile, ShortShapeKeepsTheShapesBeforeIt) {
  std::vector<uint8_t> bytes = BuildBON(ChainBon());
  // The missing byte belongs to the second shape, so the bone records and the first shape are
  // whole. A failed ReadBON does not roll these back, and a caller sees them after the false.
  bytes.resize(bytes.size() - 1);
  CSkeleton skeleton;
  skeleton.GetBones().Create(kChain);
  EXPECT_FALSE(skeleton.ReadBON(Bytes(bytes)));
  EXPECT_EQ(skeleton.GetShapes().GetCount(), 1);
  EXPECT_TRUE(skeleton.GetBones().GetBone(1)->dynamic);
}

TEST_F(Skeleton, SaveLoadSaveIsByteIdenticalAndAFailedSaveKeepsTheOldFile) {
  Loose("hero.bone", BuildBON(ChainBon()));
  CSkeleton first;
  ASSERT_TRUE(first.LoadBones(kChain, "hero", Manager()));
  // Written as loaded, except that the indices are the stored set (5, 2, 5 became 2, 5) and
  // dynamic is written as 1.
  BonDesc expected = ChainBon();
  expected.bones[1].dynamic = 1;
  expected.shapes[0].indices = {2, 5};
  EXPECT_EQ(first.WriteBON(), BuildBON(expected));

  first.GetShapes().Get(1)->shape.radius = 9.0f;
  ASSERT_TRUE(first.Save(LooseFolder()));
  CSkeleton second;
  // Reads the file that Save has just written, through a new manager.
  ASSERT_TRUE(second.LoadBones(kChain, "hero", Manager()));
  EXPECT_EQ(second.GetShapes().GetShapes()[1].shape.radius, 9.0f);
  EXPECT_EQ(second.WriteBON(), first.WriteBON());

  const std::string before = dir_.ReadFile("DebugData/3D/hero.bone");
  // Makes the skeleton differ from the file on disk, so that any byte of the next save reaching it
  // would show.
  second.GetShapes().Get(0)->shape.radius = 4.0f;
  // The bone records alone end at byte 132, so a limit of 16 bytes stops the write partway.
  EXPECT_FALSE(testsupport::WithFileSizeLimit(16, [&] { return second.Save(LooseFolder()); }));
  EXPECT_EQ(dir_.ReadFile("DebugData/3D/hero.bone"), before);

  // A name that leaves the folder is not written.
  CSkeleton outside;
  // Only the name matters here, and it is set whether or not the load succeeds.
  outside.LoadBones(kChain, "..\\..\\escape", Manager());  // whether it reads is the manager's
  EXPECT_EQ(outside.GetName(), "..\\..\\escape.bone");
  EXPECT_FALSE(outside.Save(LooseFolder()));
}

TEST(SkeletonPose, SetSQTListAndMatrices) {
  CSkeleton skeleton;
  skeleton.GetBones().Create(kChain);
  std::vector<CSQT> pose(3);
  pose[0].translation = {0, 1, 0};
  pose[1].translation = {2, 0, 0};
  pose[2].translation = {0, 0, 3};
  // One too few and one too many for three bones; both must be refused without touching a bone.
  for (size_t size : {2u, 4u}) {
    std::vector<CSQT> wrong(size);
    EXPECT_FALSE(skeleton.SetSQTList(wrong));
  }
  EXPECT_FALSE(skeleton.IsPoseSet());
  EXPECT_EQ(skeleton.GetBones().GetBone(0)->local.translation.y, 0.0f);
  ASSERT_TRUE(skeleton.SetSQTList(pose));
  EXPECT_TRUE(skeleton.IsPoseSet());
  // Seven entries to begin with, so that the size check shows GetMatrixList setting the length
  // itself.
  std::vector<math::Matrix> matrices(7);
  skeleton.GetMatrixList(matrices);
  ASSERT_EQ(matrices.size(), 3u);
  // Matrices are accumulated along the chain: (0,1,0) + (2,0,0) + (0,0,3) gives (2,1,3) for bone
  // 2, held in elements 12 to 14.
  EXPECT_EQ(matrices[2].m[12], 2.0f);
  EXPECT_EQ(matrices[2].m[13], 1.0f);
  EXPECT_EQ(matrices[2].m[14], 3.0f);
  const math::Vector3 p = skeleton.GetBonePosition(1);
  EXPECT_EQ(p.x, 2.0f);
  EXPECT_EQ(p.y, 1.0f);
  // An index past the last bone gives the zero vector.
  const math::Vector3 none = skeleton.GetBonePosition(3);
  EXPECT_EQ(none.x, 0.0f);
  skeleton.StoreBonePositions();
  EXPECT_EQ(skeleton.GetBones().GetBone(2)->position.z, 3.0f);
  skeleton.Clear();
  EXPECT_EQ(skeleton.GetBoneCount(), 0);
  EXPECT_FALSE(skeleton.IsPoseSet());
}

TEST(BoneShapes, IndicesAndRemoval) {
  teskengine::CBoneCollisionShape shape;
  // The indices form a sorted set: the second 5 is dropped, and -1 is kept like any other value.
  for (int32_t v : {5, 2, 5, -1, 3}) shape.AddIndex(v);
  EXPECT_EQ(shape.indices, (std::vector<int32_t>{-1, 2, 3, 5}));
  teskengine::CBoneCollisionShapeList list;
  for (int32_t bone : {0, 1, 2}) {
    shape.bone = bone;
    list.Add(shape);
  }
  EXPECT_FALSE(list.Remove(-1));
  EXPECT_FALSE(list.Remove(3));
  // Removing the middle shape moves the next one down, so position 1 then holds the shape of bone
  // 2.
  EXPECT_TRUE(list.Remove(1));
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetShapes()[1].bone, 2);
}

// The dynamic flag set on one bone turns the simulation on; clearing the last one turns it off.
TEST_F(Skeleton, SettingABoneDynamicFollowsTheSkeletonsSwitch) {
  CSkeleton skeleton;
  ASSERT_TRUE(skeleton.LoadBones(kChain, "chara\\nobody", Manager()));
  ASSERT_FALSE(skeleton.HasDynamicBones());
  EXPECT_TRUE(skeleton.SetBoneDynamic(2, true));
  EXPECT_TRUE(skeleton.GetBones().GetBone(2)->dynamic);
  EXPECT_TRUE(skeleton.HasDynamicBones());
  EXPECT_TRUE(skeleton.SetBoneDynamic(1, true));
  // Clearing one flag must look at the other bones before the switch may go off.
  EXPECT_TRUE(skeleton.SetBoneDynamic(2, false));
  EXPECT_TRUE(skeleton.HasDynamicBones()) << "bone 1 is still dynamic";
  EXPECT_TRUE(skeleton.SetBoneDynamic(1, false));
  EXPECT_FALSE(skeleton.HasDynamicBones());
  // An index outside 0 to 2 is refused and leaves the switch as it was.
  EXPECT_FALSE(skeleton.SetBoneDynamic(3, true));
  EXPECT_FALSE(skeleton.SetBoneDynamic(-1, true));
  EXPECT_FALSE(skeleton.HasDynamicBones());
}

}  // namespace
