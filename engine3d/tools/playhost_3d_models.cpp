// The model verbs of playhost-3d: a POL model built into polygon data.
#include "engine3d/tools/playhost_3d_models.h"

#include <cstdio>
#include <memory>

#include "engine3d/core/error_log.h"
#include "engine3d/core/model/pol_data.h"
#include "engine3d/core/model/poly_data.h"
#include "engine3d/core/resources/game_texture.h"
#include "engine3d/core/resources/resource_manager.h"
#include "engine3d/core/resources/surface_texture.h"
#include "engine3d/core/scene/mesh_list.h"
#include "engine3d/core/scene/poly_object.h"
#include "engine3d/core/scene/render_material.h"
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

// Reads a POL (and the ".opr" beside it), builds it as the engine does with merging and hands
// the model to `use` (null when refused); the error-log texts follow. The exit status of `use`,
// or 1 when the file cannot be read or the model is refused.
template <class Use>
int WithModel(const std::string& file, Use use) {
  std::vector<uint8_t> pol, opr;
  if (!ReadHostFile(file, pol)) {
    std::fprintf(stderr, "playhost-3d: cannot read %s\n", file.c_str());
    return 1;
  }
  const std::string base = file.size() > 4 && file.compare(file.size() - 4, 4, ".pol") == 0
                               ? file.substr(0, file.size() - 4)
                               : file;
  ReadHostFile(base + ".opr", opr);
  canvasmaker::CreateCanvasMaker();
  imagereader::CreateImageReader();
  int status = 1;
  {
    auto maker = common::AdoptRef(canvasmaker::GetCanvasMaker());
    auto reader = common::AdoptRef(imagereader::GetImageReader());
    graph::CGraph graph;
    ModelDebugMode debug;
    const std::string path = platform::HostToEnginePath(file);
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
      status = use(counts, *data);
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

// The face packs of a model and their upload: per mesh part its range, matrix index list,
// index width and indices, then its vertices, 88 bytes each in hex.
int PrintPacks(const teskengine::CPolyData& data, bool skinned) {
  teskengine::CSurfaceTextureManager surfaces;
  teskengine::CMaterialList materials;
  teskengine::CMeshList meshes;
  if (!materials.Build(data, &surfaces) || !meshes.Build(data, materials, skinned, false)) {
    std::printf("refused\n");
    return 1;
  }
  bool uv2 = false, uv3 = false;
  for (const teskengine::CMesh* mesh : meshes.meshes()) {
    uv2 = uv2 || mesh->lightMapped;
    uv3 = uv3 || mesh->twoLayer;
  }
  const teskengine::CWriteVertexList& list = meshes.vertexList();
  const int32_t n = list.GetCount();
  std::vector<uint8_t> bytes(size_t(n) * teskengine::kWriteVertexSize);
  if (!list.Write(bytes.data(), data, uv2, materials.HasNormalMap(), uv3 && !skinned, skinned)) {
    std::printf("refused\n");
    return 1;
  }
  const bool wide = n > teskengine::kMax16BitVertices;
  std::printf("layout %s\nvertices %d\nindexwidth %d\n", skinned ? "skinned" : "static", n,
              wide ? 32 : 16);
  for (size_t m = 0; m < meshes.meshes().size(); ++m) {
    const teskengine::CMesh& mesh = *meshes.meshes()[m];
    const teskengine::CFacePack& pack = mesh.facePack;
    std::printf("part %zu \"%s\" start %d faces %d first %d count %d\n", m,
                common::TextToUtf8(mesh.name).c_str(), pack.startIndex(), pack.GetFaceCount(),
                pack.firstVertex(), pack.vertexCount());
    std::printf("matrixindex");
    for (const int32_t bone : pack.matrixIndexList().indexes) std::printf(" %d", bone);
    std::printf("\nindices");
    for (const teskengine::CFace& face : pack.faces()) {
      for (const int32_t index : face.indices) std::printf(" %d", index);
    }
    std::printf("\n");
    for (int32_t v = pack.firstVertex(); v < pack.firstVertex() + pack.vertexCount(); ++v) {
      std::printf("vertex %d ", v);
      const uint8_t* at = bytes.data() + size_t(v) * teskengine::kWriteVertexSize;
      for (int32_t b = 0; b < teskengine::kWriteVertexSize; ++b) std::printf("%02x", at[b]);
      std::printf("\n");
    }
  }
  return 0;
}

}  // namespace

int PolVerb(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: playhost-3d pol FILE\n");
    return 1;
  }
  return WithModel(args[0], [](const teskengine::CPOLData& counts,
                               const teskengine::CPolyData& data) {
    PrintModel(counts, data);
    return 0;
  });
}

int PackVerb(const std::vector<std::string>& args) {
  const bool skinned = args.size() == 2 && args[1] == "--skinned";
  if (args.size() != 1 && !skinned) {
    std::fprintf(stderr, "usage: playhost-3d pack FILE [--skinned]\n");
    return 1;
  }
  return WithModel(args[0], [skinned](const teskengine::CPOLData&,
                                      const teskengine::CPolyData& data) {
    return PrintPacks(data, skinned);
  });
}

}  // namespace playhost3d
