// Feeds arbitrary bytes to the GUI model's record loader and to a motion list of each kind, at the
// save versions whose rules differ (2, 3, 4, 10, 11). The first byte picks the version and the
// reader. A model record that loads at the current version must save to bytes that load again and
// save the same.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/fileimage.h"
#include "parts/gui/gui_model.h"
#include "parts/gui/motion_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const int32_t kVersions[] = {2, 3, 4, 10, 11};
  const int32_t version = kVersions[(data[0] & 0x7) % 5];
  const int kind = (data[0] >> 3) & 0x3;
  fileimage::CFileImageAnalyser reader(data + 1, size - 1);
  switch (kind) {
    case 0: {
      partsengine::CGUIModel model;
      if (model.Load(version, reader) && version == 11) {
        fileimage::CFileImageMaker first;
        model.Save(first);
        partsengine::CGUIModel again;
        fileimage::CFileImageAnalyser reread(first.GetBytes());
        if (!again.Load(11, reread)) __builtin_trap();
        fileimage::CFileImageMaker second;
        again.Save(second);
        if (first.GetBytes() != second.GetBytes()) __builtin_trap();
      }
      // Whatever was read, the motions run without faults.
      model.BeginMotion();
      model.UpdateMotion(17, true);
      std::string name;
      model.GetMotionCGName(name);
      break;
    }
    case 1: {
      partsengine::CMotionDataList<int32_t> list;
      list.Load(version, reader);
      list.Sort();
      list.GetInt(50);
      list.GetFrame(50);
      partsengine::GetShakeOffset(50, list, partsengine::GetShakePoolX());
      break;
    }
    case 2: {
      partsengine::CMotionDataList<float> list;
      list.Load(version, reader);
      list.GetFloat(50);
      break;
    }
    default: {
      partsengine::CMotionDataList<std::string> list;
      list.Load(version, reader);
      list.GetText(50);
      break;
    }
  }
  return 0;
}
