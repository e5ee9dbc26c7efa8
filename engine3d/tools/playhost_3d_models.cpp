// The model verbs of playhost-3d: a POL model built into polygon data.
#include "engine3d/tools/playhost_3d_models.h"

#include <cstdio>
#include <memory>

#include "engine3d/core/error_log.h"
#include "engine3d/core/model/pol_data.h"
#include "engine3d/core/model/poly_data.h"
#include "engine3d/core/resources/game_texture.h"
#include "engine3d/core/resources/resource_manager.h"
#include "foundation/engine_text.h"
#include "foundation/filesystem.h"
#include "foundation/host_interfaces.h"
#include "foundation/strings.h"
#include "image/canvas_maker.h"
#include "image/graph.h"
#include "image/image_reader.h"
#include "platform/host_path.h"

namespace playhost3d {
namespace {

class ModelDebugMode final : public IDebugMode {
 public:
  bool IsDebugMode() override { return true; }
};

std::string Escaped(const std::string& engineText) {
  std::string out;
  for (char c : common::TextToUtf8(engineText)) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

bool ReadHostFile(const std::string& hostPath, std::vector<uint8_t>& out) {
  FILE* file = std::fopen(hostPath.c_str(), "rb");
  if (file == nullptr) return false;
  out.clear();
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) out.insert(out.end(), buffer, buffer + n);
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

struct PolyRelease {
  void operator()(teskengine::CPolyData* data) const { data->Release(); }
};

void PrintModel(const teskengine::CPOLData& pol, const teskengine::CPolyData& data) {
  std::printf("objects %zu\nmaterials %zu\n", pol.objects.size(), pol.materials.size());
  std::printf("vertices %zu\nnormals %zu\nfaces %d\nbones %zu\nroot %d\n", data.positions.size(),
              data.normalKeys.keys.size(), data.GetFaceCount(), data.bones.size(),
              data.GetRootBoneIndex());
  for (size_t i = 0; i < data.meshes.size(); ++i) {
    const teskengine::CPolyMesh& m = *data.meshes[i];
    std::printf("mesh %zu \"%s\" material %d %d faces %zu", i, common::TextToUtf8(m.name).c_str(),
                m.materialIndex, m.subMaterialIndex, m.faces.size());
    const std::pair<const char*, bool> flags[] = {
        {"collision", m.collision}, {"water", m.water},   {"nolighting", !m.lighting},
        {"nomakeshadow", m.noMakeShadow}, {"alpha", m.alpha}, {"env", m.env},
        {"sprite", m.isSprite}, {"uv2", m.hasUV2}, {"uv3", m.hasUV3}};
    for (const auto& [name, set] : flags) {
      if (set) std::printf(" %s", name);
    }
    std::printf(" bones");
    for (int32_t b : m.usedBones) std::printf(" %d", b);
    std::printf("\n");
  }
  std::printf("info %s\n", Escaped(data.GetInfoText()).c_str());
}

}  // namespace

int PolVerb(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: playhost-3d pol FILE\n");
    return 1;
  }
  std::vector<uint8_t> pol, opr;
  if (!ReadHostFile(args[0], pol)) {
    std::fprintf(stderr, "playhost-3d: cannot read %s\n", args[0].c_str());
    return 1;
  }
  const std::string base = args[0].size() > 4 && args[0].compare(args[0].size() - 4, 4, ".pol") == 0
                               ? args[0].substr(0, args[0].size() - 4)
                               : args[0];
  ReadHostFile(base + ".opr", opr);
  canvasmaker::CreateCanvasMaker();
  imagereader::CreateImageReader();
  int status = 1;
  {
    auto maker = common::AdoptRef(canvasmaker::GetCanvasMaker());
    auto reader = common::AdoptRef(imagereader::GetImageReader());
    graph::CGraph graph;
    ModelDebugMode debug;
    const std::string path = platform::HostToEnginePath(args[0]);
    const std::string name = common::GetFileName(path);
    teskengine::CResourceManager resources(maker.get(), &graph, reader.get(), &debug);
    // The model's folder stands for the loose 3D folder; no archive.
    resources.Open(common::GetFolder(path) + "\\<none>", common::GetFolder(path));
    auto* textures = new teskengine::CGameTextureManager;
    textures->SetResourceManager(&resources);
    resources.SetGameTextureManager(textures);
    teskengine::CPOLData counts;
    counts.Load(pol.data(), pol.size());
    teskengine::TakeQueuedErrors();  // the build reports them again
    std::unique_ptr<teskengine::CPolyData, PolyRelease> data(
        new teskengine::CPolyData(name, textures, nullptr));
    if (data->Load(pol.data(), pol.size(), reinterpret_cast<const char*>(opr.data()), opr.size(),
                   name, maker.get(), &graph, true)) {
      PrintModel(counts, *data);
      status = 0;
    } else {
      std::printf("refused\n");
    }
    for (const std::string& message : teskengine::TakeQueuedErrors()) {
      std::printf("error %s\n", Escaped(message).c_str());
    }
    data.reset();
  }
  imagereader::DestroyImageReader();
  canvasmaker::DestroyCanvasMaker();
  return status;
}

}  // namespace playhost3d
