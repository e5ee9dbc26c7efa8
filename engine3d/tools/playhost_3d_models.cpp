// The model verbs of playhost-3d: a POL model built into polygon data.
#include "engine3d/tools/playhost_3d_models.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine3d/core/camera.h"
#include "engine3d/core/error_log.h"
#include "engine3d/core/model/pol_data.h"
#include "engine3d/core/model/poly_data.h"
#include "engine3d/core/resources/game_texture.h"
#include "engine3d/core/resources/resource_manager.h"
#include "engine3d/core/resources/surface_texture.h"
#include "engine3d/core/scene/mesh_list.h"
#include "engine3d/core/scene/poly_object.h"
#include "engine3d/core/scene/render_material.h"
#include "engine3d/motion_render/detect_polygon.h"
#include "engine3d/motion_render/height_detection.h"
#include "engine3d/motion_render/motion_render_services.h"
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

// Prints as plain text what the engine makes of a POL model: its structure, its packed vertices,
// or the answers of its walkable floor. Each verb checks its arguments and gives WithModel a
// callable; WithModel reads the files, sets up the managers, loads the model, runs the callable
// and tears everything down. The model is therefore valid only inside the callable, whose return
// value travels back as the exit status. The floor verb also needs the motion services running
// around that whole call.
class ModelDebugMode final : public IDebugMode {
 public:
  bool IsDebugMode() override { return true; }
};

// Keeps a text on one output line by writing each newline as a backslash and an n, so the three
// bytes of a, newline, b become four. Backslashes already in the text pass unchanged, so the
// result can't be turned back without doubt.
std::string Escaped(const std::string& engineText) {
  std::string out;
  for (char c : common::TextToUtf8(engineText)) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

// An empty file succeeds with an empty vector. When the file can't be opened `out` is left as it
// was; after a read error it holds the bytes read so far.
bool ReadHostFile(const std::string& hostPath, std::vector<uint8_t>& out) {
  FILE* file = std::fopen(hostPath.c_str(), "rb");
  if (file == nullptr) return false;
  out.clear();
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) out.insert(out.end(), buffer, buffer + n);
  // fread returns 0 both at the end and on an error, and only ferror tells them apart; it has to
  // be asked before the stream is closed.
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

// Lets a unique_ptr give the model up through its own Release instead of delete.
struct PolyRelease {
  void operator()(teskengine::CPolyData* data) const { data->Release(); }
};

// The object and material counts come from the parsed POL, all the rest from the built model.
void PrintModel(const teskengine::CPOLData& pol, const teskengine::CPolyData& data) {
  std::printf("objects %zu\nmaterials %zu\n", pol.objects.size(), pol.materials.size());
  std::printf("vertices %zu\nnormals %zu\nfaces %d\nbones %zu\nroot %d\n", data.positions.size(),
              data.normalKeys.keys.size(), data.GetFaceCount(), data.bones.size(),
              data.GetRootBoneIndex());
  for (size_t i = 0; i < data.meshes.size(); ++i) {
    const teskengine::CPolyMesh& m = *data.meshes[i];
    std::printf("mesh %zu \"%s\" material %d %d faces %zu", i, common::TextToUtf8(m.name).c_str(),
                m.materialIndex, m.subMaterialIndex, m.faces.size());
    // Only flags that are set get printed. Lighting is inverted, so a lit mesh without other flags
    // shows no word here.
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
  // The length test keeps the subtraction from wrapping on short names. The match is
  // case-sensitive: "a.pol" gives "a" and so "a.opr", while "a.POL" stays whole and gives
  // "a.POL.opr".
  const std::string base = file.size() > 4 && file.compare(file.size() - 4, 4, ".pol") == 0
                               ? file.substr(0, file.size() - 4)
                               : file;
  // The result is ignored because this file is optional: when it doesn't exist, `opr` stays empty
  // and Load gets size 0.
  ReadHostFile(base + ".opr", opr);
  canvasmaker::CreateCanvasMaker();
  imagereader::CreateImageReader();
  // Failure is the default; only a model that loads lets `use` replace it.
  int status = 1;
  {
    // The inner block ends the life of these references, the graph and the resource manager before
    // the Destroy calls below it.
    auto maker = common::AdoptRef(canvasmaker::GetCanvasMaker());
    auto reader = common::AdoptRef(imagereader::GetImageReader());
    graph::CGraph graph;
    ModelDebugMode debug;
    const std::string path = platform::HostToEnginePath(file);
    const std::string name = common::GetFileName(path);
    // Gets pointers to the four locals above, which are declared first so that they are destroyed
    // after it.
    teskengine::CResourceManager resources(maker.get(), &graph, reader.get(), &debug);
    // The model's folder stands for the loose 3D folder; no archive.
    resources.Open(common::GetFolder(path) + "\\<none>", common::GetFolder(path));
    auto* textures = new teskengine::CGameTextureManager;
    textures->SetResourceManager(&resources);
    resources.SetGameTextureManager(textures);
    // A separate parse of the same bytes, made only to give `use` its counts. Its result isn't
    // checked, as the Load below decides whether the model is refused.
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
    // Drained after `use`, so messages raised while it ran are printed too, and also after a
    // refusal.
    for (const std::string& message : teskengine::TakeQueuedErrors()) {
      std::printf("error %s\n", Escaped(message).c_str());
    }
    // Releases the model while the managers and the graph it was built with still exist.
    data.reset();
  }
  imagereader::DestroyImageReader();
  canvasmaker::DestroyCanvasMaker();
  return status;
}

// The face packs of a model and their upload: per mesh part its range, matrix index list,
// index width and indices, then its vertices, 88 bytes each in hex.
int PrintPacks(const teskengine::CPolyData& data, bool skinned) {
  // The mesh list is built from the material list, so the order of these three matters; they are
  // destroyed in reverse, meshes first.
  teskengine::CSurfaceTextureManager surfaces;
  teskengine::CMaterialList materials;
  teskengine::CMeshList meshes;
  if (!materials.Build(data, &surfaces) || !meshes.Build(data, materials, skinned, false)) {
    std::printf("refused\n");
    return 1;
  }
  // One mesh with the property is enough to switch the coordinate set on for the whole list,
  // because all parts are written to one buffer by a single Write.
  bool uv2 = false, uv3 = false;
  for (const teskengine::CMesh* mesh : meshes.meshes()) {
    uv2 = uv2 || mesh->lightMapped;
    uv3 = uv3 || mesh->twoLayer;
  }
  const teskengine::CWriteVertexList& list = meshes.vertexList();
  const int32_t n = list.GetCount();
  // The count is widened before multiplying. At 88 bytes a vertex, 3 vertices take 264 bytes.
  std::vector<uint8_t> bytes(size_t(n) * teskengine::kWriteVertexSize);
  if (!list.Write(bytes.data(), data, uv2, materials.HasNormalMap(), uv3 && !skinned, skinned)) {
    std::printf("refused\n");
    return 1;
  }
  // Exactly kMax16BitVertices vertices still count as 16-bit; one more makes the indices wide.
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
    // A part owns a range of the shared buffer, so the printed number counts through the whole
    // list, not from the part's start. Vertex 2 begins at byte 176.
    for (int32_t v = pack.firstVertex(); v < pack.firstVertex() + pack.vertexCount(); ++v) {
      std::printf("vertex %d ", v);
      const uint8_t* at = bytes.data() + size_t(v) * teskengine::kWriteVertexSize;
      for (int32_t b = 0; b < teskengine::kWriteVertexSize; ++b) std::printf("%02x", at[b]);
      std::printf("\n");
    }
  }
  return 0;
}

void PrintPoint(const char* label, const math::Vector3& p) {
  std::printf(" %s %.4f %.4f %.4f", label, p.x, p.y, p.z);
}

void PrintPoints(const char* label, const std::vector<math::Vector3>& points) {
  std::printf(" %s %zu", label, points.size());
  for (const math::Vector3& p : points) std::printf(" (%.4f %.4f %.4f)", p.x, p.y, p.z);
}

// The depth along the segment: z' = (p - from) . (to - from), so the nearest hit to `from` wins.
math::Matrix DepthAlong(const math::Vector3& from, const math::Vector3& to) {
  const math::Vector3 d{to.x - from.x, to.y - from.y, to.z - from.z};
  math::Matrix m{};
  // Elements 2, 6, 10 and 14 yield z' for a row vector, and m[15] keeps w at 1, so no division
  // changes the depth. From (0,10,0) to (0,0,0), d.y is -10 and m[14] is 100: y = 10 gives 0, y =
  // 4 gives 60 and y = 0 gives 100.
  m.m[2] = d.x;
  m.m[6] = d.y;
  m.m[10] = d.z;
  m.m[14] = -(from.x * d.x + from.y * d.y + from.z * d.z);
  m.m[15] = 1.0f;
  return m;
}

// Two spaces meet here. The floor map is created at `at` and takes world coordinates, while the
// height grid works in the model's own space, so `at` is subtracted on the way in and added back
// to its results.
int PrintFloor(teskengine::CPolyData& data, const math::Vector3& at,
               const std::vector<std::string>& queries) {
  teskengine::CDetectPolygonList list;
  if (!list.Create(&data, at)) {
    std::printf("floor refused\n");
    return 1;
  }
  teskengine::CDetectPolygonMap map;
  map.Create(std::vector<const teskengine::CDetectPolygonList*>{&list});
  // Null when the model has no height grid of this type. The queries that use it test for that and
  // answer "none".
  auto* heights = dynamic_cast<teskengine::CHeightDetection*>(data.heightDetection.get());
  for (const auto& mesh : data.meshes) {
    std::printf("mesh \"%s\" faces %zu%s%s\n", common::TextToUtf8(mesh->name).c_str(),
                mesh->faces.size(), mesh->collision ? " collision" : "",
                mesh->heightDetection ? " heights" : "");
  }
  std::printf("triangles %zu\n", map.polygons.size());
  std::printf("bounds %.4f %.4f %.4f %.4f\n", map.grid.minX, map.grid.maxX, map.grid.minZ,
              map.grid.maxZ);
  std::printf("heightgrid %zu\n", heights != nullptr ? heights->triangles.size() : size_t(0));
  std::vector<teskengine::CLine> lines;
  map.GetDebugLines(lines);
  size_t walls = 0, links = 0;
  // A line's kind is read from the colour of its first end; lines of other colours count only in
  // the total.
  for (const teskengine::CLine& line : lines) {
    if (line.a.color == teskengine::CDetectPolygonMap::kWallColour) ++walls;
    if (line.a.color == teskengine::CDetectPolygonMap::kLinkColour) ++links;
  }
  std::printf("lines %zu wall %zu %08X link %zu %08X\n", lines.size(), walls,
              teskengine::CDetectPolygonMap::kWallColour, links,
              teskengine::CDetectPolygonMap::kLinkColour);
  teskengine::CViewPyramid all{teskengine::CCamera(), teskengine::CProjection()};
  // With no planes left the pyramid excludes nothing, so the path search isn't limited to what a
  // camera would see.
  all.planes.clear();
  size_t i = 0;
  // Takes the next word and accepts it only if all of it is a number: "2.5x" and an empty word
  // fail. A rejected word is still consumed, but at the end of the list `i` stays put.
  auto number = [&](float& out) {
    if (i >= queries.size()) return false;
    char* end = nullptr;
    out = std::strtof(queries[i].c_str(), &end);
    return end != queries[i++].c_str() && *end == 0;
  };
  auto numbers = [&](float* out, int n) {
    for (int k = 0; k < n; ++k) {
      if (!number(out[k])) return false;
    }
    return true;
  };
  // The loop and both lambdas share `i`. For "height 1 2 push 3 4 0.5" the first turn moves it
  // from 0 to 3, the second to 7.
  while (i < queries.size()) {
    const std::string q = queries[i++];
    // Sized for pick, the longest query; one with more numbers needs a larger array.
    float v[6];
    // The name is tested first, so a branch that doesn't match consumes no words. A bad number
    // fails its own branch, matches no later name and ends in the error branch.
    if (q == "height" && numbers(v, 2)) {
      std::printf("height %.4f %.4f = %.4f triangle %d\n", v[0], v[1], map.GetHeight(v[0], v[1]),
                  map.FindPolygonAt(v[0], v[1]));
    } else if (q == "ground" && numbers(v, 2)) {
      float y = 0.0f;
      // With `at` (10, 2, 0), a query at x = 13 looks up 3 in the model, and a height of 1.5 there
      // prints as 3.5.
      const bool found = heights != nullptr && heights->GetHeight(y, v[0] - at.x, v[1] - at.z);
      if (found) {
        std::printf("ground %.4f %.4f = %.4f\n", v[0], v[1], y + at.y);
      } else {
        std::printf("ground %.4f %.4f none\n", v[0], v[1]);
      }
    } else if (q == "move" && numbers(v, 5)) {
      // The target borrows the start's height; the real one is looked up last, because clipping
      // and pushing out can still change x and z.
      const math::Vector3 from{v[0], map.GetHeight(v[0], v[1]), v[1]}, to{v[2], from.y, v[3]};
      math::Vector3 out = to;
      map.ClipMoveByWalls(from, to, out, v[4]);
      map.PushOutFromWalls(out, v[4]);
      out.y = map.GetHeight(out.x, out.z);
      std::printf("move");
      PrintPoint("from", from);
      PrintPoint("to", out);
      std::printf("\n");
    } else if (q == "push" && numbers(v, 3)) {
      math::Vector3 p{v[0], 0.0f, v[1]};
      map.PushOutFromWalls(p, v[2]);
      std::printf("push %.4f %.4f = %.4f %.4f\n", v[0], v[1], p.x, p.z);
    } else if (q == "pick" && numbers(v, 6)) {
      const math::Vector3 from{v[0], v[1], v[2]}, to{v[3], v[4], v[5]};
      math::Vector3 hit{0.0f, 0.0f, 0.0f};
      std::printf("pick");
      if (map.IntersectSegment(from, to, DepthAlong(from, to), hit)) {
        PrintPoint("floor", hit);
      } else {
        std::printf(" floor none");
      }
      // Both ends shift by the same amount, so the direction and the depth order stay those of the
      // world segment. The hit is moved back before printing.
      const math::Vector3 mf{from.x - at.x, from.y - at.y, from.z - at.z};
      const math::Vector3 mt{to.x - at.x, to.y - at.y, to.z - at.z};
      if (heights != nullptr && heights->IntersectRay(mf, mt, DepthAlong(mf, mt), hit)) {
        PrintPoint("model", {hit.x + at.x, hit.y + at.y, hit.z + at.z});
      } else {
        std::printf(" model none");
      }
      std::printf("\n");
    } else if (q == "path" && numbers(v, 4)) {
      const math::Vector3 from{v[0], map.GetHeight(v[0], v[1]), v[1]};
      const math::Vector3 to{v[2], map.GetHeight(v[2], v[3]), v[3]};
      const bool found = map.FindPath(from, to, all);
      std::printf("path %s", found ? "found" : "none");
      PrintPoints("route", map.route);
      PrintPoints("smoothed", map.smoothedRoute);
      std::printf("\n");
    } else {
      // Reached by an unknown name or by a missing or malformed number. Answers to earlier queries
      // have been printed by then.
      std::fprintf(stderr, "playhost-3d: bad floor query at \"%s\"\n", q.c_str());
      return 1;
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
  // A second argument is accepted only when it is exactly this flag; anything else gets the usage
  // text.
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

namespace playhost3d {

int FloorVerb(const std::vector<std::string>& args) {
  float at[3];
  bool ok = args.size() >= 4;
  // With fewer than four arguments `ok` is already false, so the loop never indexes past the end,
  // and `at` is used only after all three numbers parsed.
  for (int k = 0; ok && k < 3; ++k) {
    char* end = nullptr;
    at[k] = std::strtof(args[size_t(k) + 1].c_str(), &end);
    ok = end != args[size_t(k) + 1].c_str() && *end == 0;
  }
  if (!ok) {
    std::fprintf(stderr, "usage: playhost-3d floor FILE X Y Z QUERY...\n");
    return 1;
  }
  // Exactly four arguments give an empty list, and then only the floor's summary is printed.
  const std::vector<std::string> queries(args.begin() + 4, args.end());
  // The model's height grid is made by the registered services.
  teskengine::StartMotionRender();
  const int status = WithModel(args[0], [&](const teskengine::CPOLData&,
                                             const teskengine::CPolyData& data) {
    // The cast is sound because WithModel creates the model as a non-const object; PrintFloor
    // needs it mutable to build the polygon list.
    return PrintFloor(const_cast<teskengine::CPolyData&>(data), {at[0], at[1], at[2]}, queries);
  });
  // Runs after WithModel has released the model, and so after the last use of its height grid.
  teskengine::EndMotionRender();
  return status;
}

}  // namespace playhost3d
