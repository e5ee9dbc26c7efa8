// The picture verbs of playhost-3d: the atlas packer and a game texture's reduction.
#include "engine3d/tools/playhost_3d_pictures.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine3d/core/error_log.h"
#include "engine3d/core/resources/combine_surface.h"
#include "engine3d/core/resources/game_texture.h"
#include "engine3d/core/resources/resource_manager.h"
#include "foundation/engine_text.h"
#include "foundation/host_interfaces.h"
#include "foundation/strings.h"
#include "image/canvas_maker.h"
#include "image/graph.h"
#include "image/image_reader.h"
#include "platform/host_path.h"

namespace playhost3d {
namespace {

// Prints what the image and atlas code makes of its inputs as plain text lines, so that results
// can be compared. The atlas verb feeds blank surfaces of given sizes to one combine list,
// reporting each placement as it happens and the UV transforms and atlas extents once the list is
// finished. The texture verb builds a resource manager over the picture's own folder, loads the
// picture through a texture manager at a reduction level and prints the sizes, name checksum and
// key. Malformed arguments in either end in the shared usage text and status 1.
class DebugModeOn final : public IDebugMode {
 public:
  bool IsDebugMode() override { return true; }
};

// "WxH" or "WxHa"; sides 1 to 16384.
bool ParseSize(const std::string& text, int32_t& w, int32_t& h, bool& alpha) {
  // Each strtol leaves end at the first character it did not take, which the next test inspects.
  // For "64x32a" it stops at 'x', then at 'a', and alpha is set because nothing follows. "64x32b"
  // and "64x32ab" are refused, as is a side without digits. The outputs w and h are written only
  // on success, but alpha may already have changed on a refusal.
  char* end = nullptr;
  const long width = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != 'x') return false;
  const char* rest = end + 1;
  const long height = std::strtol(rest, &end, 10);
  if (end == rest) return false;
  alpha = *end == 'a';
  if (*end != '\0' && !(alpha && end[1] == '\0')) return false;
  // The range is checked while the values are still long, before they are narrowed to int32_t.
  if (width < 1 || height < 1 || width > 16384 || height > 16384) return false;
  w = int32_t(width), h = int32_t(height);
  return true;
}

// Returns the failing exit status, so a verb can print the usage and leave in one statement.
int Usage() {
  std::fprintf(stderr, "usage: playhost-3d atlas WxH[a]... | texture FILE LEVEL\n");
  return 1;
}

}  // namespace

int AtlasVerb(const std::vector<std::string>& args) {
  if (args.empty()) return Usage();
  canvasmaker::CCanvasMaker maker;
  teskengine::CCombineSurfaceList list(1024, 1024);
  std::vector<common::Ref<ISurface>> surfaces;
  for (const std::string& arg : args) {
    int32_t w = 0, h = 0;
    bool alpha = false;
    // Sizes are parsed as the loop reaches them, so a bad third argument gives the usage text
    // after the lines of the first two have been printed.
    if (!ParseSize(arg, w, h, alpha)) return Usage();
    auto surface = common::AdoptRef(alpha ? maker.CreateSurface(w, h, 32)
                                          : maker.CreatePixelSurface(w, h, 32));
    if (surface == nullptr) return 1;
    // Placement is reported straight after Add, looked up by the surface's pointer: first the
    // atlas index, then the rectangle within that atlas.
    if (list.Add(surface.get())) {
      const int32_t index = list.FindIndex(surface.get());
      const common::CRect& r = list.Get(size_t(index))->Find(surface.get())->rect;
      std::printf("place %s atlas %d rect %d %d %d %d\n", arg.c_str(), index, r.x, r.y, r.width,
                  r.height);
    } else {
      std::printf("refused %s\n", arg.c_str());
    }
    // Refused surfaces are kept too, so surfaces[i] always belongs to args[i] in the loop below.
    // Keeping the references also leaves the pointers valid for the lookups made after Finish.
    surfaces.push_back(std::move(surface));
  }
  list.Finish();
  for (size_t i = 0; i < surfaces.size(); ++i) {
    float us = 0, uo = 0, vs = 0, vo = 0;
    if (list.GetUVTransform(surfaces[i].get(), us, uo, vs, vo)) {
      std::printf("uv %s atlas %d scale %.9g %.9g offset %.9g %.9g\n", args[i].c_str(),
                  list.FindIndex(surfaces[i].get()), us, vs, uo, vo);
    } else {
      std::printf("uv %s none\n", args[i].c_str());
    }
  }
  for (size_t i = 0; i < list.GetCount(); ++i) {
    std::printf("atlas %zu size %d %d surfaces %zu\n", i, list.Get(i)->GetWidth(),
                list.Get(i)->GetHeight(), list.Get(i)->GetSurfaces().size());
  }
  return 0;
}

int TextureVerb(const std::vector<std::string>& args) {
  if (args.size() != 2) return Usage();
  char* end = nullptr;
  const long level = std::strtol(args[1].c_str(), &end, 10);
  // The first test catches an argument without digits, the second trailing text such as "3x";
  // levels 0 to 15 pass.
  if (end == args[1].c_str() || *end != '\0' || level < 0 || level > 15) return Usage();
  canvasmaker::CreateCanvasMaker();
  imagereader::CreateImageReader();
  int status = 1;
  {
    // This scope makes the texture, the resource manager and the maker and reader references go
    // away before the global reader and maker are destroyed below.
    auto maker = common::AdoptRef(canvasmaker::GetCanvasMaker());
    auto reader = common::AdoptRef(imagereader::GetImageReader());
    graph::CGraph graph;
    DebugModeOn debug;
    const std::string path = platform::HostToEnginePath(args[0]);
    const std::string name = common::GetFileName(path);
    teskengine::CResourceManager resources(maker.get(), &graph, reader.get(), &debug);
    // The picture's folder stands for the loose 3D folder; no archive.
    resources.Open(common::GetFolder(path) + "\\<none>", common::GetFolder(path));
    auto* textures = new teskengine::CGameTextureManager;
    textures->SetResourceManager(&resources);
    resources.SetGameTextureManager(textures);
    // The level is set before Load so that it applies to the picture loaded next.
    textures->SetReductionLevel(int32_t(level));
    auto texture = common::AdoptRef(textures->Load(name, "", true));
    if (texture != nullptr) {
      ISurface* source = texture->GetSourceSurface();
      ISurface* reduced = texture->GetDrawSurface();
      std::printf("size %d %d\n", source->GetWidth(), source->GetHeight());
      std::printf("reduced %d %d\n", reduced->GetWidth(), reduced->GetHeight());
      std::printf("crc 0x%08X\n", texture->GetNameCRC());
      std::printf("key %s\n",
                  common::TextToUtf8(teskengine::CGameTextureManager::GetKey(name, "")).c_str());
      status = 0;
    } else {
      std::fprintf(stderr, "playhost-3d: cannot load %s\n", args[0].c_str());
    }
    // The queue is emptied whether or not the load succeeded, so a failed load still prints its
    // warnings.
    for (const std::string& message : teskengine::TakeQueuedErrors()) {
      std::string escaped;
      for (char c : common::TextToUtf8(message)) {
        // A line feed becomes the two characters \n, which keeps each message on one output line.
        // Working byte by byte is sound here because UTF-8 never uses that byte inside a longer
        // character.
        escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
      }
      std::printf("warning %s\n", escaped.c_str());
    }
  }
  imagereader::DestroyImageReader();
  canvasmaker::DestroyCanvasMaker();
  return status;
}

}  // namespace playhost3d
