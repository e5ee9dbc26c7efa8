// The canvas maker and pixel operations every sprite surface holder uses, and the save-root path of
// "<save>" CG names.
#include "parts/core/surface_services.h"

#include "foundation/host_interfaces.h"
#include "foundation/interface_registry.h"
#include "foundation/surface.h"
#include "image/graph.h"

namespace partsengine {

namespace {

// Both sides arrive in 64 bits and are checked before the callers narrow them to int32_t, so an
// oversized product from a script cannot wrap into a small valid side. 16384 x 1 passes; 16385 x 1
// and 0 x 5 are refused.
bool PartsSidesAllowed(int64_t width, int64_t height) {
  return width >= 1 && height >= 1 && width <= kMaxPartsSurfaceSide &&
         height <= kMaxPartsSurfaceSide;
}

}  // namespace

CCanvasMaker::CCanvasMaker(ICanvasMaker* maker) : maker_(common::AdoptRef(maker)) {}

CCanvasMaker::~CCanvasMaker() = default;

ISurface* CCanvasMaker::CreateSurface(int64_t width, int64_t height) const {
  if (maker_ == nullptr || !PartsSidesAllowed(width, height)) return nullptr;
  return maker_->CreateSurface(int32_t(width), int32_t(height), 32);
}

ISurface* CCanvasMaker::CreatePixelSurface(int64_t width, int64_t height) const {
  if (maker_ == nullptr || !PartsSidesAllowed(width, height)) return nullptr;
  return maker_->CreatePixelSurface(int32_t(width), int32_t(height), 32);
}

ISurface* CCanvasMaker::CreateAlphaSurface(int64_t width, int64_t height) const {
  if (maker_ == nullptr || !PartsSidesAllowed(width, height)) return nullptr;
  return maker_->CreateAlphaSurface(int32_t(width), int32_t(height));
}

// The two format flags choose one of the makers above, which also do the side check, so a refused
// size gives null here too. The depth is tested first because those makers build 32-bit surfaces
// only.
ISurface* CCanvasMaker::CreateLike(ISurface* like, int64_t width, int64_t height) const {
  if (like == nullptr || like->GetBitsPerPixel() != 32) return nullptr;
  const bool colour = like->HasPixel();
  const bool alpha = like->HasAlpha();
  if (colour && alpha) return CreateSurface(width, height);
  if (colour) return CreatePixelSurface(width, height);
  if (alpha) return CreateAlphaSurface(width, height);
  return nullptr;
}

CGraph::CGraph(IGraph* graph) : graph_(common::AdoptRef(graph)) {}

CGraph::~CGraph() = default;

// Colour and alpha are separate calls over the same area, so both are needed to keep them aligned.
// Without pixel operations dst stays as it was, and the caller gets no sign of it.
void CGraph::MirrorLeftRight(ISurface* dst, ISurface* src, int32_t w, int32_t h) const {
  if (graph_ == nullptr) return;
  graph_->CopyColorMirrorX(dst, 0, 0, src, 0, 0, w, h);
  graph_->CopyAlphaMirrorX(dst, 0, 0, src, 0, 0, w, h);
}

void CGraph::MirrorTopBottom(ISurface* dst, ISurface* src, int32_t w, int32_t h) const {
  if (graph_ == nullptr) return;
  graph_->CopyColorMirrorY(dst, 0, 0, src, 0, 0, w, h);
  graph_->CopyAlphaMirrorY(dst, 0, 0, src, 0, 0, w, h);
}

// The target size is read from dst, so the scale follows from how dst was made: a 50-wide dst with
// srcW 100 halves the picture.
void CGraph::ResizeNearest(ISurface* dst, ISurface* src, float srcW, float srcH) const {
  if (graph_ == nullptr || dst == nullptr) return;
  graph_->StretchCopy(dst, 0, 0, dst->GetWidth(), dst->GetHeight(), src, 0, 0, srcW, srcH);
}

void CGraph::ResizeBilinear(ISurface* dst, ISurface* src, float srcW, float srcH) const {
  if (graph_ == nullptr || dst == nullptr) return;
  graph_->StretchBilinear(dst, 0, 0, float(dst->GetWidth()), float(dst->GetHeight()), src, 0, 0,
                          srcW, srcH);
}

// A missing service and a null root both give the empty string, so a caller cannot tell them
// apart.
std::string GetSaveRootPath() {
  auto* paths = mainsystem::QueryMain<IDorvPath>(IID_IDorvPath);
  if (paths == nullptr) return std::string();
  const char* root = paths->GetSaveRoot();
  return root != nullptr ? std::string(root) : std::string();
}

}  // namespace partsengine
