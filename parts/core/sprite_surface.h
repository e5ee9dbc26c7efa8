// The sprite surface holder: the drawable unit under every sprite kind. It owns at most one
// sprite-engine sprite, loads CGs into its surface (whole, a rectangle of one, deformed, from a
// file), makes blank and filled surfaces, draws into its surface with a fixed set of primitives,
// captures the screen, and once per frame writes a projection into its sprite: corners, texture
// coordinates, colours, alpha, visibility.
//
// A CG from the CG manager is shared with the CG cache: the first primitive after a load draws
// into a private copy (copy on write), so cached pictures never change.
//
// Rectangles, points and sizes come from scripts and saves: every sum is taken in 64 bits and
// every primitive is clipped to its surface first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/ref.h"
#include "parts/core/surface_services.h"

class ISurface;

namespace common {
class CRect;
}

namespace pirrow {
class CSprite;
}

namespace partsengine {

class CPartsProjection;

class CSpriteSurface {
 public:
  CSpriteSurface();
  virtual ~CSpriteSurface();
  CSpriteSurface(const CSpriteSurface&) = delete;
  CSpriteSurface& operator=(const CSpriteSurface&) = delete;

  // --- life cycle and the sprite
  void RecreateSprite();
  // Makes the sprite when there is none; the sprite takes its own reference on the surface.
  void SetSurface(ISurface* surface);
  // The surface to draw into, made private first; null without sprite or surface.
  ISurface* GetSurface();
  // The sprite's surface as it is (no copy); null without sprite or surface. For reading only.
  ISurface* PeekSurface() const;
  // The sprite, borrowed; null for an empty holder.
  pirrow::CSprite* GetSprite() const { return sprite_.get(); }
  // The sprite, made when there is none (a blank sprite without surface).
  pirrow::CSprite* EnsureSprite();
  // Empties the holder: the sprite is released and shown set.
  void Release();
  void QueuePrepare();
  void Draw(const CPartsProjection& projection);
  bool HitTest(int32_t x, int32_t y, bool alphaTest) const;

  bool IsShown() const { return shown_; }
  void SetShown(bool shown) { shown_ = shown; }

  // --- loading and making surfaces
  bool LoadCG(const std::string& name);
  bool LoadCGFile(const std::string& path);
  bool LoadCGDeformed(const std::string& name, uint32_t mode);
  bool LoadCGFileDeformed(const std::string& path, uint32_t mode);
  bool LoadCGPart(const std::string& name, const common::CRect& rect);
  bool CreateFilledSurface(int32_t w, int32_t h, int32_t r, int32_t g, int32_t b, int32_t a);
  bool CreatePixelSurface(int32_t w, int32_t h);
  bool CaptureScreen();
  bool CreateDashHeadPiece(int32_t w, int32_t h);
  bool CreateDashMiddlePiece(int32_t w, int32_t h);
  bool CreateDashTailPiece(int32_t w, int32_t h);

  // --- deformations of the current surface (a new surface replaces it)
  bool MirrorLeftRight();
  bool MirrorTopBottom();
  bool ResizeNearest(int32_t w, int32_t h);
  bool ResizeBilinear(int32_t w, int32_t h);

  // --- drawing primitives (false without sprite or when the clipped area is empty)
  bool Fill(int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g, int32_t b);
  bool FillAlphaOnly(int32_t x, int32_t y, int32_t w, int32_t h, int32_t a);
  bool BlendFill(int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g, int32_t b,
                 int32_t a);
  bool FillWithAlpha(int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g, int32_t b,
                     int32_t a);
  bool Grayscale(int32_t x, int32_t y, int32_t w, int32_t h);
  bool AddColor(int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g, int32_t b);
  bool MultiplyColor(int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g, int32_t b);
  // The source is read from its own top-left corner whatever sx and sy are.
  bool DrawBlend(int32_t dx, int32_t dy, const CSpriteSurface* source, int32_t sx, int32_t sy,
                 int32_t w, int32_t h);
  bool DrawAlphaBlend(int32_t dx, int32_t dy, const CSpriteSurface* source, int32_t sx, int32_t sy,
                      int32_t w, int32_t h);
  bool DrawCopy(int32_t dx, int32_t dy, const CSpriteSurface* source, int32_t sx, int32_t sy,
                int32_t w, int32_t h);
  bool DrawCopyColor(int32_t dx, int32_t dy, const CSpriteSurface* source, int32_t sx, int32_t sy,
                     int32_t w, int32_t h);
  bool DrawAlphaPaint(int32_t dx, int32_t dy, const CSpriteSurface* source, int32_t sx, int32_t sy,
                      int32_t w, int32_t h);
  bool DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t r, int32_t g, int32_t b);
  bool DrawAlphaLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t a);

  // The canvas maker is taken at the first surface this holder makes: most holders never make
  // one (a scene load makes four per part), and taking it locks the maker's global.
  const CCanvasMaker& GetCanvasMaker() const;
  const CGraph& GetGraph() const { return graph_; }

 private:
  enum class Pair { Blend, AlphaBlend, Copy, CopyColor, AlphaPaint };
  enum class Deform { MirrorX, MirrorY, Nearest, Bilinear };
  struct Clipped {
    int32_t x, y, w, h;
  };

  bool ClipRect(int32_t x, int32_t y, int32_t w, int32_t h, Clipped& out) const;
  // Clips the rectangle, takes the surface for writing and calls op(graph, surface, clipped);
  // false when nothing is left to paint or there is no surface or pixel service.
  template <class Op>
  bool PaintClipped(int32_t x, int32_t y, int32_t w, int32_t h, Op op);
  bool DrawPair(Pair kind, int32_t dx, int32_t dy, const CSpriteSurface* source, int32_t w,
                int32_t h);
  bool Combine(bool add, int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g,
               int32_t b);
  bool ApplyDeform(Deform kind, int32_t w, int32_t h);
  bool ApplyLoadMode(uint32_t mode);
  bool TakePicture(common::Ref<ISurface> picture);
  bool CreateDashPiece(int32_t w, int32_t h, int64_t renderFactor, int64_t pieceX);
  // Calls plot(x, y) for each pixel of the line after limiting and clipping; false when the
  // line is rejected (nothing plotted).
  template <class Plot>
  bool WalkLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Plot plot);

  common::Ref<pirrow::CSprite> sprite_;
  mutable std::optional<CCanvasMaker> canvasMaker_;
  CGraph graph_;
  bool shown_ = true;
};

}  // namespace partsengine
