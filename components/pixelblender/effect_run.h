// One running transition: its type's work memory and counters, the drawing of one frame for an
// elapsed time, and its final frame. The timing loop around it is PixelBlender's Effect.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "components/pixelblender/blend_engine.h"
#include "components/pixelblender/shapes.h"

namespace pixelblender {

struct QuakeParams {
  int32_t mode = 0;
  int32_t radius = 128;
  int32_t amplitudeX = 128;
  int32_t amplitudeY = 128;
  int32_t turns = 3;
};

// The surfaces a type reads.
bool UsesFirst(int32_t type);
bool UsesSecond(int32_t type);

// The effect area: D and the two sources at their corners, w × h.
struct EffectArea {
  View d, s1, s2;
  int32_t w = 0, h = 0;
};

class CEffectRun {
 public:
  enum class Start { kReady, kWorkFailed, kNothingToDraw };

  CEffectRun(int32_t type, const EffectArea& area, CBlendEngine& engine, const QuakeParams& quake,
             IEffectTimer* timer)
      : type_(type), a_(area), engine_(engine), quake_(quake), timer_(timer) {}

  // Work memory, seeds and counters; may shorten `duration` to 0 when the type would divide by
  // half of it and that half is 0 (the final frame is then drawn at once).
  Start Begin(uint32_t& duration);
  void Draw(uint32_t e, uint32_t d);
  void Final();

 private:
  void Blinds(uint32_t e, uint32_t d, bool rows, bool columns);
  void Zoom(uint32_t e, uint32_t d);
  void Blur(uint32_t e, uint32_t d, bool rows);
  void Gradient(uint32_t e, uint32_t d);
  void Star(uint32_t e, uint32_t d);
  void Dissolve(uint32_t t);
  void Quake(uint32_t e, uint32_t d);
  void Wave(uint32_t e, uint32_t d, uint32_t t);
  void Tube(uint32_t e, uint32_t d);
  void Shatter(uint32_t e, uint32_t d);
  void Peel(uint32_t e, uint32_t d);
  void CopyRows(int32_t from, int32_t to);
  void CopyColumns(int32_t from, int32_t to);

  int32_t type_;
  EffectArea a_;
  CBlendEngine& engine_;
  QuakeParams quake_;
  IEffectTimer* timer_;

  int32_t rowCounter_ = 0;
  int32_t columnCounter_ = 0;
  WorkSurfacePtr work_;
  std::unique_ptr<uint8_t[]> table_;
  int32_t tableWidth_ = 0;
  std::unique_ptr<int32_t[]> columnShift_, rowShift_;
  CSpanMask mask_;
  CShardRenderer renderer_;
  std::vector<Shard> shards_;
  float planeDepth_ = 0;
};

}  // namespace pixelblender
