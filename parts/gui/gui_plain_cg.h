// The engine's own look for a control state that has neither a flat nor a CG: a gradient-filled,
// bevelled frame in the control's colour, optionally with an arrow or a check mark on it. The look
// is a list of construction steps appended to the construction sprite of one state of a part; the
// caller has already created the surface and builds the sprite afterwards.
#pragma once

#include <cstdint>

namespace partsengine {

class CLLParts;
class CConstructionSprite;

// Anything that can append a default look to a part state. Controls that embed a button give it
// their own object of this kind per state.
class IAddConstructionPartsProcess {
 public:
  // state: 1 normal, 2 cursor on, 3 key down.
  virtual void AddProcess(CLLParts& parts, int32_t width, int32_t height, int32_t state) = 0;
  virtual bool HasProcess() = 0;
  virtual ~IAddConstructionPartsProcess() = default;
};

class CGUIPlainCG final : public IAddConstructionPartsProcess {
 public:
  using Builder = void (CGUIPlainCG::*)(CLLParts& parts, int32_t width, int32_t height,
                                        int32_t state);

  CGUIPlainCG() = default;
  // Colours are kept as given within -1000..1000 (beyond it every shade the frames derive with
  // their small offsets clamps to the same 0 or 255, and the offsets cannot overflow); the
  // drawing steps clamp them when they run.
  CGUIPlainCG(Builder builder, int32_t red, int32_t green, int32_t blue)
      : armed_(builder != nullptr),
        builder_(builder),
        red_(HoldShade(red)),
        green_(HoldShade(green)),
        blue_(HoldShade(blue)) {}

  // Clears the armed flag, then runs the builder (nothing for a null builder).
  void AddProcess(CLLParts& parts, int32_t width, int32_t height, int32_t state) override;
  // True until the first AddProcess when a builder was given.
  bool HasProcess() override { return armed_; }

  Builder GetBuilder() const { return builder_; }

  // --- the builders: one frame over the whole surface, then at most one figure
  void UpArrowNormal(CLLParts& parts, int32_t width, int32_t height, int32_t state);
  void UpArrowCursorOn(CLLParts& parts, int32_t width, int32_t height, int32_t state);
  void UpArrowKeyDown(CLLParts& parts, int32_t width, int32_t height, int32_t state);
  void UpArrowDisabled(CLLParts& parts, int32_t width, int32_t height, int32_t state);
  void DownArrowNormal(CLLParts& parts, int32_t width, int32_t height, int32_t state);
  void DownArrowCursorOn(CLLParts& parts, int32_t width, int32_t height, int32_t state);
  void DownArrowKeyDown(CLLParts& parts, int32_t width, int32_t height, int32_t state);
  void DownArrowDisabled(CLLParts& parts, int32_t width, int32_t height, int32_t state);
  void LeftArrowNormal(CLLParts& parts, int32_t width, int32_t height, int32_t state);
  void LeftArrowCursorOn(CLLParts& parts, int32_t width, int32_t height, int32_t state);
  void LeftArrowKeyDown(CLLParts& parts, int32_t width, int32_t height, int32_t state);
  void LeftArrowDisabled(CLLParts& parts, int32_t width, int32_t height, int32_t state);
  void RightArrowNormal(CLLParts& parts, int32_t width, int32_t height, int32_t state);
  void RightArrowCursorOn(CLLParts& parts, int32_t width, int32_t height, int32_t state);
  void RightArrowKeyDown(CLLParts& parts, int32_t width, int32_t height, int32_t state);
  void RightArrowDisabled(CLLParts& parts, int32_t width, int32_t height, int32_t state);
  void FrameNormal(CLLParts& parts, int32_t width, int32_t height, int32_t state);
  void FrameCursorOn(CLLParts& parts, int32_t width, int32_t height, int32_t state);
  void FrameKeyDown(CLLParts& parts, int32_t width, int32_t height, int32_t state);
  void CheckNormal(CLLParts& parts, int32_t width, int32_t height, int32_t state);
  void CheckCursorOn(CLLParts& parts, int32_t width, int32_t height, int32_t state);
  void CheckKeyDown(CLLParts& parts, int32_t width, int32_t height, int32_t state);
  void FrameKeyDownCursorOn(CLLParts& parts, int32_t width, int32_t height, int32_t state);
  void FrameDisabled(CLLParts& parts, int32_t width, int32_t height, int32_t state);

  // --- the frames read the base colour; each is a gradient over w x h then a bevel
  void AddRaisedFrame(CLLParts& parts, int32_t width, int32_t height, int32_t state);
  void AddHighlightedFrame(CLLParts& parts, int32_t width, int32_t height, int32_t state);
  void AddPressedFrame(CLLParts& parts, int32_t width, int32_t height, int32_t state);
  void AddPressedHighlightedFrame(CLLParts& parts, int32_t width, int32_t height, int32_t state);
  // Two gradient-and-bevel pairs: a light grey one, then one in the base colour over it.
  void AddDisabledFrame(CLLParts& parts, int32_t width, int32_t height, int32_t state);

  // Nothing below 8 x 8.
  static void AddBevel(CLLParts& parts, int32_t width, int32_t height, int32_t lr, int32_t lg,
                       int32_t lb, int32_t dr, int32_t dg, int32_t db, int32_t state);
  // Figures in single precision from a box of size (sx, sy) at (ox, oy); one line per row or
  // column; every conversion to an integer truncates toward zero.
  static void AddUpArrow(CLLParts& parts, float sx, float sy, float ox, float oy, int32_t r,
                         int32_t g, int32_t b, int32_t state);
  static void AddDownArrow(CLLParts& parts, float sx, float sy, float ox, float oy, int32_t r,
                           int32_t g, int32_t b, int32_t state);
  static void AddLeftArrow(CLLParts& parts, float sx, float sy, float ox, float oy, int32_t r,
                           int32_t g, int32_t b, int32_t state);
  static void AddRightArrow(CLLParts& parts, float sx, float sy, float ox, float oy, int32_t r,
                            int32_t g, int32_t b, int32_t state);
  // Always black, whatever colour is given.
  static void AddCheckMark(CLLParts& parts, float sx, float sy, float ox, float oy, int32_t r,
                           int32_t g, int32_t b, int32_t state);

 private:
  enum class Figure { kUp, kDown, kLeft, kRight, kCheck };
  void AddFrameFigure(CLLParts& parts, int32_t width, int32_t height, int32_t state, Figure figure,
                      bool pressedOffset, bool grey);

  static int32_t HoldShade(int32_t v) { return v < -1000 ? -1000 : (v > 1000 ? 1000 : v); }

  bool armed_ = false;
  Builder builder_ = nullptr;
  int32_t red_ = 0;
  int32_t green_ = 0;
  int32_t blue_ = 0;
};

}  // namespace partsengine
