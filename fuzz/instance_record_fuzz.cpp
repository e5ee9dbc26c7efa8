// Feeds arbitrary bytes to a scene instance's record reader. The reloads that a record starts go
// to a resource manager over a file layer that holds nothing and writes down what is asked of it.
// A record that reads whole is written again, read again into a second instance and written a
// third time: the two writes must agree (the loads fail alike both times). Seeds: the records of
// a fresh instance, of a billboard with corners and switches, and of a light-parameter instance.
#include <cstdint>
#include <string>
#include <vector>

#include "engine3d/core/error_log.h"
#include "engine3d/core/resources/resource_manager.h"
#include "engine3d/core/scene/scene_instance.h"
#include "foundation/fileimage.h"
#include "foundation/host_interfaces.h"
#include "fuzz/fuzz_support.h"

namespace {

class DebugOn final : public IDebugMode {
 public:
  bool IsDebugMode() override { return true; }
};

// No file exists; every question is counted.
class EmptyFiles final : public teskengine::I3DFileLayer {
 public:
  bool IsFile(const std::string&) override {
    ++asked;
    return false;
  }
  bool ReadFile(const std::string&, std::vector<uint8_t>&) override {
    ++asked;
    return false;
  }
  long asked = 0;
};

DebugOn g_debug;
EmptyFiles g_files;
teskengine::CResourceManager* g_manager = nullptr;

std::vector<uint8_t> Record(const teskengine::CSceneInstance& instance) {
  fileimage::CFileImageMaker writer;
  if (!instance.Save(writer)) return {};
  return writer.GetBytes();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  g_manager = new teskengine::CResourceManager(&g_debug, &g_files);
  g_manager->Open("/nonexistent-fuzz-base", "/nonexistent-fuzz-base/3D");
  teskengine::CSceneInstance plain(nullptr, nullptr);
  teskengine::CSceneInstance board(nullptr, nullptr);
  board.type = teskengine::CSceneInstance::kBillboard;
  board.corners.resize(6, {1, 2, 3});
  board.switches = {0, 1};
  board.linkedInstances = {3, -1};
  teskengine::CSceneInstance light(nullptr, nullptr);
  light.type = teskengine::CSceneInstance::kLightParam;
  light.CreateLightParamList();
  fuzzsupport::WriteSeeds({Record(plain), Record(board), Record(light)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  teskengine::CSceneInstance first(nullptr, nullptr);
  first.SetResourceManager(g_manager);
  fileimage::CFileImageAnalyser reader(data, size);
  teskengine::CInstanceRecord record;
  if (teskengine::CSceneInstance::ReadRecord(reader, record)) {
    first.ApplyRecord(record);
    const std::vector<uint8_t> once = Record(first);
    teskengine::CSceneInstance second(nullptr, nullptr);
    second.SetResourceManager(g_manager);
    fileimage::CFileImageAnalyser again(once);
    if (!second.Restore(again) && !again.IsEnd()) __builtin_trap();
    if (Record(second) != once) __builtin_trap();
  }
  teskengine::TakeQueuedErrors();
  return 0;
}
