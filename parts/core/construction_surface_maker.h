// The construction surface maker: runs a list of construction steps on a scratch surface holder
// and hands out the finished surface. Built surfaces stay in a cache keyed by the whole list, so
// parts showing equal constructions share one surface and the drawing is done once; an entry is
// dropped at the next insertion after nothing but the cache holds its surface.
//
// A failed step reports through the debugger channel ("【構築手順】..." texts), ends the drawing
// and makes the run report failure; what was drawn before it is still returned and cached, and the
// failure is remembered with the entry so that a later equal run reports it again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ref.h"
#include "foundation/surface.h"
#include "parts/core/construction_process.h"

namespace partsengine {

class CSpriteSurface;

class CConstructionSurfaceMaker {
 public:
  CConstructionSurfaceMaker() = default;
  CConstructionSurfaceMaker(const CConstructionSurfaceMaker&) = delete;
  CConstructionSurfaceMaker& operator=(const CConstructionSurfaceMaker&) = delete;
  virtual ~CConstructionSurfaceMaker();

  // The surface the list draws, with one reference for the caller; null for an empty list or when
  // no step made a surface. `failed` tells whether a step failed (for a cache hit: whether a step
  // failed when the entry was drawn).
  ISurface* Run(const CConstructionProcessList& list, bool& failed);

  // Entries now held (for inspection).
  size_t GetCacheCount() const { return cache_.size(); }

 private:
  struct Entry {
    CConstructionProcessList list;
    common::Ref<ISurface> surface;
    bool failed = false;
  };

  void AddToCache(ISurface* surface, const CConstructionProcessList& list, bool failed);
  void PurgeCache();

  std::vector<Entry> cache_;
};

// How a prepared piece (a glyph, a dash run, a part of a CG) is put onto the target:
// - Blend: colour c += ((s - c) * u) >> 8, target alpha kept;
// - Copy: colour and alpha when the target has an alpha map, else the colour only;
// - AlphaBlend: colour as Blend, alpha the larger of the two;
// - AlphaPaint: alpha only, colour kept.
// The destination rectangle is clipped to the target; the piece is read from its own top-left.
enum class ConstructionDraw { Blend, Copy, AlphaBlend, AlphaPaint };

bool DrawConstructionPiece(ConstructionDraw operation, CSpriteSurface& target,
                           const CSpriteSurface& piece, int32_t x, int32_t y, int32_t width,
                           int32_t height);

// Runs one step on the holder; false when it failed (its message already written). Commands
// outside 0..24 are not steps: they succeed without touching the holder.
bool ExecuteConstructionStep(CSpriteSurface& target, const CConstructionProcess& step);

// The four text commands (7, 8, 23, 24) and the eight CG-part commands (11-14, 19-22).
bool ExecuteConstructionTextStep(CSpriteSurface& target, const CConstructionProcess& step,
                                 ConstructionDraw operation);
bool ExecuteConstructionCGPartStep(CSpriteSurface& target, const CConstructionProcess& step,
                                   ConstructionDraw operation, bool scaled);

// The text's characters for the text commands: a byte from 0x81 to 0xFE starts a two-byte
// character unless it is the last byte; line feeds are characters of their own.
std::vector<std::string> SplitConstructionCharacters(const std::string& text);

// Writes a failure or warning text of a step to the debugger channel.
void ReportConstructionFailure(const std::string& text);

}  // namespace partsengine
