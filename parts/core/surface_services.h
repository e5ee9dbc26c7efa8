// The two service holders every sprite surface holder keeps (the global canvas maker, which
// makes surfaces, and the global pixel operations, which draw into them) and the save-root path
// of the CG names that begin with "<save>".
#pragma once

#include <cstdint>
#include <string>

#include "foundation/ref.h"

class ICanvasMaker;
class IGraph;
class ISurface;

namespace partsengine {

// Surfaces the parts engine makes are refused above this side, before the canvas maker is asked
// (scripts and saves give the sizes; the sprite engine draws nothing above 2048 anyway).
inline constexpr int64_t kMaxPartsSurfaceSide = 16384;

class CCanvasMaker {
 public:
  // Keeps the pointer and the reference the caller gives (null: no canvas maker).
  explicit CCanvasMaker(ICanvasMaker* maker);
  CCanvasMaker(const CCanvasMaker&) = delete;
  CCanvasMaker& operator=(const CCanvasMaker&) = delete;
  virtual ~CCanvasMaker();

  ICanvasMaker* Get() const { return maker_.get(); }

  // The three formats, each a new reference or null. Sides below 1 or above
  // kMaxPartsSurfaceSide are refused here; the canvas maker refuses what it cannot make.
  ISurface* CreateSurface(int64_t width, int64_t height) const;
  ISurface* CreatePixelSurface(int64_t width, int64_t height) const;
  ISurface* CreateAlphaSurface(int64_t width, int64_t height) const;
  // A surface of the given size in the format of `like` (colour and alpha, colour only or alpha
  // only); null when `like` has neither flag or is not 32 bits per pixel.
  ISurface* CreateLike(ISurface* like, int64_t width, int64_t height) const;

 private:
  common::Ref<ICanvasMaker> maker_;
};

class CGraph {
 public:
  // Keeps the pointer and the reference the caller gives (null: no pixel operations).
  explicit CGraph(IGraph* graph);
  CGraph(const CGraph&) = delete;
  CGraph& operator=(const CGraph&) = delete;
  virtual ~CGraph();

  IGraph* Get() const { return graph_.get(); }

  // The w x h area from src (0, 0) to dst (0, 0): colour data, then alpha data.
  void MirrorLeftRight(ISurface* dst, ISurface* src, int32_t w, int32_t h) const;
  void MirrorTopBottom(ISurface* dst, ISurface* src, int32_t w, int32_t h) const;
  // The srcW x srcH area of src at (0, 0) scaled onto the whole of dst.
  void ResizeNearest(ISurface* dst, ISurface* src, float srcW, float srcH) const;
  void ResizeBilinear(ISurface* dst, ISurface* src, float srcW, float srcH) const;

 private:
  common::Ref<IGraph> graph_;
};

// The path service's save root; empty without main system or path service.
std::string GetSaveRootPath();

}  // namespace partsengine
