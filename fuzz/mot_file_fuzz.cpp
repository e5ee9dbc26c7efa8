// Feeds arbitrary files to the motion reader, then samples and blends what it read (frames
// before, between, past and far beyond the keys). Seeds: motions from the tests' MOT writer.
#include <cstdint>
#include <vector>

#include "engine3d/motion_render/motion_data.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/mot_writer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  testsupport::MotDesc chain;
  chain.frameCount = 3;
  testsupport::MotKeyDesc key;
  key.translation[0] = 4;
  chain.tracks = {{"root", 1, -1, {key, key, key}}, {"arm", 2, 1, {key, key, key}},
                  {"loop", 3, 3, {key, key, key}}};
  testsupport::MotDesc empty;
  empty.tracks = {{"none", 1, -1, {}}};
  fuzzsupport::WriteSeeds({testsupport::BuildMOT(chain), testsupport::BuildMOT(empty)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto* motion = new teskengine::CMotionData("fuzz", nullptr);
  if (motion->LoadMOT({data, size})) {
    std::vector<teskengine::CSQT> list;
    std::vector<math::Matrix> matrices;
    for (float frame : {-1.0f, 0.0f, 0.5f, 1.0f, 2.75f, 1e30f}) {
      motion->GetSQTList(list, frame);
      motion->GetBlendedMatrixList(*motion, 0.5f, matrices, frame, frame + 1.0f);
    }
    motion->GetBoneIndex("root");
  }
  motion->Release();
  return 0;
}
