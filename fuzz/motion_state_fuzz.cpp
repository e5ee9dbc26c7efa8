// Feeds arbitrary save bytes to the motion state: load, advance in its mode, save again.
#include <cstdint>
#include <vector>

#include "engine3d/motion_render/motion_state.h"
#include "foundation/fileimage.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  std::vector<std::vector<uint8_t>> seeds;
  for (int32_t mode : {0, 1, 2}) {
    teskengine::CMotionState s;
    s.mode = mode;
    // Frame 19 sits just below loopEnd 20, inside the 10 to 20 loop, and end 30 lies beyond it.
    // The three seeds differ only in mode.
    s.frame = 19, s.end = 30, s.loopBegin = 10, s.loopEnd = 20;
    fileimage::CFileImageMaker writer;
    s.Save(writer);
    seeds.push_back(writer.GetBytes());
  }
  fuzzsupport::WriteSeeds(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fileimage::CFileImageAnalyser reader(data, size);
  teskengine::CMotionState s;
  if (!s.Load(reader)) return 0;
  // The steps add up on one state: the zero step meets the loaded values first, and the huge one
  // runs last.
  for (int32_t elapsed : {0, 16, 1000000}) s.Update(elapsed, 30.0f);
  fileimage::CFileImageMaker writer;
  // The saved bytes are compared with nothing; this only checks that a state moved by Update can
  // still be written.
  s.Save(writer);
  return 0;
}
