// Feeds arbitrary bytes to the activity file loaders as a fresh scene would get them: the packed
// form is unpacked and its image loaded, anything else is read as EX data. A record that loads
// must dump without faults, and its state record must load again and save the same bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "data/ex_id_table.h"
#include "foundation/fileimage.h"
#include "parts/gui/activity_data.h"
#include "parts/gui/activity_data_map.h"
#include "parts/gui/component_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = mainex::CreateMainEXFile();
  if (!ready) return 0;
  const std::vector<uint8_t> bytes(data, data + size);
  partsengine::CLLPartsFactory factory{nullptr, nullptr};
  partsengine::CGUIComponentList list{nullptr, &factory};
  partsengine::ActivityParts scene{&list, {}};
  partsengine::CActivityData record;
  bool loaded = false;
  switch (partsengine::GetActivityFileForm(bytes)) {
    case partsengine::ActivityFileForm::kPacked: {
      std::vector<uint8_t> image;
      if (!partsengine::UnpackActivityFile(bytes, image)) return 0;
      fileimage::CFileImageAnalyser reader(image);
      int32_t componentVersion = 0;
      loaded = reader.ReadInt(componentVersion) &&
               record.LoadFromPackedImage(componentVersion, reader, &scene);
      break;
    }
    case partsengine::ActivityFileForm::kEX:
      loaded = record.LoadFromEX(bytes, &scene);
      break;
    case partsengine::ActivityFileForm::kRefused:
      return 0;
  }
  if (!loaded) {
    record.DiscardLoadedParts(&scene);
    return 0;
  }
  std::string dump;
  record.DumpText(dump, &scene);
  fileimage::CFileImageMaker first;
  record.SaveState(first);
  partsengine::CActivityData again;
  fileimage::CFileImageAnalyser reread(first.GetBytes());
  if (!again.LoadState(reread)) __builtin_trap();
  fileimage::CFileImageMaker second;
  again.SaveState(second);
  if (first.GetBytes() != second.GetBytes()) __builtin_trap();
  return 0;
}
