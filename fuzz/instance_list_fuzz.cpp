// Feeds arbitrary bytes to an instance list's block reader, into a list that already holds two
// instances: a block that does not read whole must leave the list as it was (a block that reads
// whole may still fail a reload, which is reported). The reloads go
// to a resource manager over a file layer that holds nothing. Seeds: the blocks of an empty
// list, of (instance, empty, instance) and of one light-parameter instance.
#include <cstdint>
#include <string>
#include <vector>

#include "engine3d/core/error_log.h"
#include "engine3d/core/resources/resource_manager.h"
#include "engine3d/core/scene/instance_list.h"
#include "engine3d/core/scene/scene_instance.h"
#include "foundation/fileimage.h"
#include "foundation/host_interfaces.h"
#include "fuzz/fuzz_support.h"

namespace {

class DebugOn final : public IDebugMode {
 public:
  bool IsDebugMode() override { return true; }
};

class EmptyFiles final : public teskengine::I3DFileLayer {
 public:
  bool IsFile(const std::string&) override { return false; }
  bool ReadFile(const std::string&, std::vector<uint8_t>&) override { return false; }
};

DebugOn g_debug;
EmptyFiles g_files;
teskengine::CResourceManager* g_manager = nullptr;

std::vector<uint8_t> Block(const teskengine::CInstanceList& list) {
  fileimage::CFileImageMaker writer;
  list.Save(writer);
  return writer.GetBytes();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  g_manager = new teskengine::CResourceManager(&g_debug, &g_files);
  g_manager->Open("/nonexistent-fuzz-base", "/nonexistent-fuzz-base/3D");
  teskengine::CInstanceList empty(nullptr);
  teskengine::CInstanceList three(nullptr);
  for (int i = 0; i < 3; ++i) three.CreateInstance(nullptr);
  three.Get(0)->SetPos(1, 2, 3);
  three.DeleteInstance(1);
  teskengine::CInstanceList light(nullptr);
  teskengine::CSceneInstance* item = light.Get(light.CreateInstance(nullptr));
  item->type = teskengine::CSceneInstance::kLightParam;
  item->CreateLightParamList();
  fuzzsupport::WriteSeeds({Block(empty), Block(three), Block(light)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  teskengine::CInstanceList list(nullptr);
  list.SetResourceManager(g_manager);
  list.CreateInstance(nullptr);
  list.CreateInstance(nullptr);
  teskengine::CSceneInstance* first = list.Get(0);
  first->SetPos(7, 8, 9);
  const std::vector<uint8_t> before = Block(list);
  fileimage::CFileImageAnalyser reader(data, size);
  teskengine::TakeQueuedErrors();
  if (!list.Restore(reader, nullptr) && Block(list) != before) {
    // The list changed, so the block read whole and a reload failed: every such failure is
    // reported, except a billboard whose first picture is missing.
    bool billboard = false;
    for (int32_t i = 0; i < list.GetCount(); ++i) {
      if (list.Get(i) != nullptr && list.Get(i)->type == teskengine::CSceneInstance::kBillboard) {
        billboard = true;
      }
    }
    if (teskengine::TakeQueuedErrors().empty() && !billboard) __builtin_trap();
  }
  teskengine::TakeQueuedErrors();
  return 0;
}
