// Feeds arbitrary ".bone" files to a three-bone skeleton, writes back what was read and runs one
// simulation step over it. Seeds: files from the tests' BON writer.
#include <cstdint>
#include <vector>

#include "engine3d/motion_render/skeleton.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/bon_writer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  testsupport::BonDesc desc;
  desc.bones.resize(3);
  desc.bones[1].dynamic = 1;
  desc.bones[2].dynamic = 1;
  testsupport::BonShapeDesc a, b;
  a.bone = 1;
  a.radius = 0.5f;
  a.indices = {3, 1};
  b.bone = 2;
  b.radius = 0.5f;
  desc.shapes = {a, b};
  fuzzsupport::WriteSeeds({testsupport::BuildBON(desc)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  teskengine::CSkeleton skeleton;
  skeleton.GetBones().Create(std::vector<int32_t>{-1, 0, 1});
  if (skeleton.ReadBON({data, size})) {
    skeleton.WriteBON();
    std::vector<teskengine::CSQT> pose(3);
    std::vector<math::Matrix> matrices;
    skeleton.GetMatrixList(matrices);
    skeleton.Update(pose, 0.016f);
    skeleton.GetMatrixList(matrices);
  }
  return 0;
}
